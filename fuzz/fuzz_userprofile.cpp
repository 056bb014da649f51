// User profile payloads as a linked peer may send them: an accepted one
// must pack back into a message that unpacks to the same record, with its
// texts terminated within their fields.
#include "cTBNetMessage.h"
#include "cUserProfile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    cTBNetMessage message{UWORD(size)};
    if (size > 0)
        memcpy(message.GetDataBuffer(), data, size);
    bool valid = false;
    const cUserProfile profile = cUserProfile::UnpackTBNetMessage(message, &valid);
    if (!valid)
        return 0;
    if (strnlen(profile.mName, cUserProfile::NAME_SIZE) >= size_t(cUserProfile::NAME_SIZE)
        || strnlen(profile.mComment, cUserProfile::COMMENT_SIZE) >= size_t(cUserProfile::COMMENT_SIZE))
        __builtin_trap();
    cTBNetMessage again;
    cUserProfile::PackTBNetMessage(profile, again);
    if (again.GetLength() > message.GetLength())
        __builtin_trap();
    bool validAgain = false;
    if (!(cUserProfile::UnpackTBNetMessage(again, &validAgain) == profile) || !validAgain)
        __builtin_trap();
    return 0;
}
