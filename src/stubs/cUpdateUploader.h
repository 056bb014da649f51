#pragma once
// Stand-in for "Update Uploader": registers under its name and keeps the
// microcontroller version text (at most 12 characters). Accepts no
// firmware.

#include "cNetObject.h"

class cUserProfileManager;

class cUpdateUploader : public cNetObject
{
public:
    static constexpr int VERSION_LENGTH = 12;

    cUpdateUploader(const char* microcontrollerVersion, cUserProfileManager* profiles);
    ~cUpdateUploader() override;

    const char* GetMicrocontrollerVersion() const { return mVersion; }

private:
    char mVersion[VERSION_LENGTH + 1];
    cUserProfileManager* mProfiles;
};
