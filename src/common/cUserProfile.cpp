/*
 * Keeps a user account in fixed-size Latin-1 buffers and converts it to and from its network
 * message. Text enters through setters that cut it to fit, so the buffers stay NUL-terminated and
 * can be compared and measured as C strings. Packing derives each offset from the two text
 * lengths; unpacking recovers those lengths by searching for the terminators and fills the record
 * only once every check has passed.
 */
#include "cUserProfile.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cEncryption.h"
#include "cTBNetMessage.h"

#include <cstring>

const char* const USER_PROFILE_FILE_PATTERN = "User %1";
const char* const USER_PROFILE_FILE_EXTENSION = "prof";

namespace {
// Cuts the text to size - 1 bytes and then ends it, so size must be at least 1. Bytes after the
// NUL keep whatever they held before.
void CopyLatin1(char* destination, int size, const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const int n = qMin(bytes.size(), size - 1);
    memcpy(destination, bytes.constData(), size_t(n));
    destination[n] = '\0';
}
} // namespace

// The starting record is inactive and has the permission granted; UnpackTBNetMessage returns this
// same state for a message it refuses.
cUserProfile::cUserProfile()
    : mPasswordValue(cEncryption::BlankPasswordValue())
    , mActive(false)
    , mSpare(DEFAULT_SPARE)
{
    mName[0] = '\0';
    mComment[0] = '\0';
    for (bool& p : mPermissions)
        p = true;
}

cUserProfile::cUserProfile(const QString& name, const QString& comment, ULONG passwordValue,
                           const QList<bool>& permissions, bool active)
    : mPasswordValue(passwordValue)
    , mActive(active)
    , mSpare(DEFAULT_SPARE)
{
    SetName(name);
    SetComment(comment);
    // Only the first list entry counts, and an empty list denies the permission, whereas the
    // default constructor grants it.
    mPermissions[CONFIG_PERMISSION] = permissions.isEmpty() ? false : permissions.first();
}

void cUserProfile::SetName(const QString& name)
{
    CopyLatin1(mName, NAME_SIZE, name);
}

void cUserProfile::SetComment(const QString& comment)
{
    CopyLatin1(mComment, COMMENT_SIZE, comment);
}

void cUserProfile::CreateAdminProfile()
{
    SetName("Admin");
    mPasswordValue = cEncryption::BlankPasswordValue();
    mActive = true;
    mComment[0] = '\0';
    mSpare = DEFAULT_SPARE;
    mPermissions[CONFIG_PERMISSION] = true;
}

void cUserProfile::SetPermission(bool granted, int which)
{
    if (which < 0 || which >= NUMBER_OF_PERMISSIONS) {
        TRACE_ERR("Unknown permission %d", which);
        return;
    }
    mPermissions[which] = granted;
}

bool cUserProfile::HasPermission(int which) const
{
    if (which < 0 || which >= NUMBER_OF_PERMISSIONS) {
        TRACE_ERR("Unknown permission %d", which);
        return false;
    }
    return mPermissions[which];
}

void cUserProfile::CopyPermissions(const cUserProfile& other)
{
    for (int i = 0; i < NUMBER_OF_PERMISSIONS; ++i)
        mPermissions[i] = other.mPermissions[i];
}

bool cUserProfile::operator==(const cUserProfile& other) const
{
    // Compared as strings, because the bytes after the NUL can differ between records that hold
    // the same text.
    if (strcmp(mName, other.mName) != 0 || strcmp(mComment, other.mComment) != 0)
        return false;
    if (mPasswordValue != other.mPasswordValue || mActive != other.mActive
        || mSpare != other.mSpare)
        return false;
    for (int i = 0; i < NUMBER_OF_PERMISSIONS; ++i)
        if (mPermissions[i] != other.mPermissions[i])
            return false;
    return true;
}

void cUserProfile::PackTBNetMessage(const cUserProfile& profile, cTBNetMessage& message)
{
    // The bounds leave out the last byte of each buffer, so n is at most 16 and m at most 154; the
    // terminators are written separately below.
    const int n = int(strnlen(profile.mName, NAME_SIZE - 1));
    const int m = int(strnlen(profile.mComment, COMMENT_SIZE - 1));
    // For "Admin" with no comment, n is 5 and m is 0: 16 bytes, with the password value at 7,
    // active at 11, the comment's NUL at 12, the spare word at 13 and the permission at 15.
    message.SetLength(UWORD(n + m + 11));
    UBYTE* data = message.GetDataBuffer();
    data[0] = WIRE_VERSION;
    memcpy(data + 1, profile.mName, size_t(n));
    data[1 + n] = 0;
    message.SetDataBufferULONG(profile.mPasswordValue, n + 2);
    message.SetDataBufferUBYTE(BoolToUBYTE(profile.mActive), n + 6);
    memcpy(data + n + 7, profile.mComment, size_t(m));
    data[n + 7 + m] = 0;
    message.SetDataBufferUWORD(profile.mSpare, n + m + 8);
    message.SetDataBufferUBYTE(BoolToUBYTE(profile.mPermissions[CONFIG_PERMISSION]), n + m + 10);
}

cUserProfile cUserProfile::UnpackTBNetMessage(const cTBNetMessage& message, bool* valid)
{
    cUserProfile profile;
    if (valid)
        *valid = false;
    const int length = message.GetLength();
    if (length < 1) {
        TRACE_ERR("User profile message of %d bytes refused", length);
        return profile;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != WIRE_VERSION) {
        TRACE_ERR("Version mismatch %d", int(version));
        return profile;
    }
    const char* data = reinterpret_cast<const char*>(message.GetDataBuffer());
    // The search covers at most the 17 bytes that mName can hold and never passes the end of the
    // message; a message of only the version byte searches nothing and is refused.
    const void* nameEnd = memchr(data + 1, 0, size_t(qMin(NAME_SIZE, length - 1)));
    if (!nameEnd) {
        TRACE_ERR("User profile name without terminator within %d bytes refused", NAME_SIZE);
        return profile;
    }
    const int n = int(static_cast<const char*>(nameEnd) - (data + 1));
    const int commentStart = n + 7;
    // Must come before the comment search: with n = 5 and a length of 10, length - commentStart
    // would be -2, which becomes a huge size_t.
    if (length < commentStart + 1) {
        TRACE_ERR("User profile message of %d bytes too short", length);
        return profile;
    }
    const void* commentEnd =
        memchr(data + commentStart, 0, size_t(qMin(COMMENT_SIZE, length - commentStart)));
    if (!commentEnd) {
        TRACE_ERR("User profile comment without terminator within %d bytes refused", COMMENT_SIZE);
        return profile;
    }
    const int m = int(static_cast<const char*>(commentEnd) - (data + commentStart));
    // The three bytes after the comment's NUL, spare word and permission, must be present too.
    // Extra bytes beyond them are accepted and ignored.
    if (length < n + m + 11) {
        TRACE_ERR("User profile message of %d bytes too short, %d needed", length, n + m + 11);
        return profile;
    }
    memcpy(profile.mName, data + 1, size_t(n + 1));
    profile.mPasswordValue = message.GetDataBufferULONG(n + 2);
    profile.mActive = UBYTEToBool(message.GetDataBufferUBYTE(n + 6));
    memcpy(profile.mComment, data + commentStart, size_t(m + 1));
    profile.mSpare = message.GetDataBufferUWORD(n + m + 8);
    profile.mPermissions[CONFIG_PERMISSION] = UBYTEToBool(message.GetDataBufferUBYTE(n + m + 10));
    if (valid)
        *valid = true;
    return profile;
}
