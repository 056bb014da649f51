/*
 * Keeps a bounded private copy of the version text; a null version leaves it empty.
 */
#include "cUpdateUploader.h"

#include <cstring>

cUpdateUploader::cUpdateUploader(const char* microcontrollerVersion, cUserProfileManager* profiles)
    : cNetObject("Update Uploader", 1, false, false)
    , mProfiles(profiles)
{
    // Clearing all 13 bytes guarantees termination, since strncpy adds no terminator when the
    // source has 12 or more characters.
    std::memset(mVersion, 0, sizeof(mVersion));
    if (microcontrollerVersion)
        std::strncpy(mVersion, microcontrollerVersion, VERSION_LENGTH);
}

cUpdateUploader::~cUpdateUploader()
{
    Unregister();
}
