/*
 * Keeps the user profiles in a table in memory and in one text file each, and serves them to net
 * clients. At start the table is filled with defaults, missing files are created and the files are
 * then read over the defaults. A received profile is unpacked, merged with the stored one, written
 * to its file and only then put in the table, from which the other clients are informed. Readers
 * on other threads get copies made under the table's mutex; file work is done outside it.
 */
#include "cUserProfileManager.h"

#include "DiskUtilities.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cEncryption.h"
#include "cFileLocations.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace {

constexpr UBYTE FILE_VERSION = 1;
// A profile file is a few hundred bytes; a line is read up to this many
// bytes and the rest of it skipped.
constexpr int MAX_LINE_BYTES = 1024;
constexpr int FILE_LINES = 7;

// The next line without its LF (and a CR before it); false at the end.
// ended tells whether the line's LF was there.
bool ReadLine(QFile& file, QByteArray& line, bool& ended)
{
    line.clear();
    ended = false;
    // Tested before reading, so that an empty line (true, no bytes) differs from a missing one
    // (false). The LF that ends the last line does not start another.
    if (file.atEnd())
        return false;
    char c = 0;
    // Reading goes on to the LF even when the line is full, or the rest of a long line would be
    // taken as the next field.
    while (file.getChar(&c)) {
        if (c == '\n') {
            ended = true;
            break;
        }
        if (line.size() < MAX_LINE_BYTES)
            line.append(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// A line as a number; a text that is not a number reads as 0.
qulonglong Number(const QByteArray& line)
{
    bool ok = false;
    const qulonglong value = line.trimmed().toULongLong(&ok, 10);
    return ok ? value : 0;
}

void CopyField(char* destination, int size, const QByteArray& bytes)
{
    // Stops at the first NUL byte or at size - 1, whichever comes first, which leaves room for the
    // terminator. A size of 8 takes at most 7 bytes.
    const int n = qMin(int(qstrnlen(bytes.constData(), uint(bytes.size()))), size - 1);
    memcpy(destination, bytes.constData(), size_t(n));
    destination[n] = '\0';
}

QByteArray OneLine(const char* text)
{
    QByteArray bytes(text);
    // A line break inside a name or comment would shift every later field when the file is read
    // back.
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

cUserProfileManager::cUserProfileManager(bool resetAdministrator)
    : cStoringNetObject("User Profile Manager", NUMBER_OF_PROFILES, false, false)
{
    // Gives each slot a usable record before any file is touched; these stay in place if the
    // folder cannot be created.
    for (UWORD id = 0; id < NUMBER_OF_PROFILES; ++id)
        mProfiles[id] = GetDefaultUserProfile(id);
    // Must come before CreateMissingUserProfiles, which writes the default administrator only when
    // its file is absent.
    if (resetAdministrator)
        RemoveAdminUserProfileFile();
    CreateMissingUserProfiles();
    ReadAndStoreAllUserProfiles();
}

cUserProfileManager::~cUserProfileManager()
{
    Unregister();
}

bool cUserProfileManager::IsValidId(UWORD id)
{
    if (id < NUMBER_OF_PROFILES)
        return true;
    TRACE_ERR("Invalid User ID %d", int(id));
    return false;
}

cUserProfile cUserProfileManager::GetUserProfile(UWORD id) const
{
    if (!IsValidId(id))
        return cUserProfile();
    std::lock_guard<std::mutex> lock(mTableMutex);
    return mProfiles[id];
}

cUserProfile cUserProfileManager::Merged(const cUserProfile& stored, const cUserProfile& profile, UWORD id)
{
    if (id != 0)
        return profile;
    // Starting from the stored record keeps the administrator's name, active flag and permissions
    // whatever the new profile says.
    cUserProfile admin = stored;
    admin.mPasswordValue = profile.mPasswordValue;
    admin.mSpare = profile.mSpare;
    memcpy(admin.mComment, profile.mComment, sizeof admin.mComment);
    // The whole array is copied, so the last byte is set in case the source had no terminator.
    admin.mComment[cUserProfile::COMMENT_SIZE - 1] = '\0';
    return admin;
}

void cUserProfileManager::SetUserProfile(const cUserProfile& profile, UWORD id)
{
    if (!IsValidId(id))
        return;
    // One lock covers both reading the old record and storing the merged one. Only the table
    // changes here: no file is written and no client informed.
    std::lock_guard<std::mutex> lock(mTableMutex);
    mProfiles[id] = Merged(mProfiles[id], profile, id);
}

cUserProfile cUserProfileManager::GetDefaultUserProfile(UWORD id)
{
    cUserProfile profile;
    if (id == 0)
        profile.CreateAdminProfile();
    else
        profile.SetName(QString(USER_PROFILE_FILE_PATTERN).arg(int(id) + 1));
    return profile;
}

void cUserProfileManager::SetDefaultUserProfile(UWORD id)
{
    if (!IsValidId(id))
        return;
    std::lock_guard<std::mutex> lock(mTableMutex);
    // Does not go through Merged, so for id 0 this also puts back the name, active flag and
    // permissions.
    mProfiles[id] = GetDefaultUserProfile(id);
}

QString cUserProfileManager::GetUserProfileFilePath(UWORD id)
{
    // Ids count from 0 and file names from 1, padded to three digits: id 1 gives 002 and id 31
    // gives 032.
    const QString name = id == 0
        ? QStringLiteral("Admin")
        : QString(USER_PROFILE_FILE_PATTERN).arg(QString::number(int(id) + 1).rightJustified(3, '0'));
    QString path = cFileLocations::UserProfilesDirectory() + name + "." + USER_PROFILE_FILE_EXTENSION;
    path.replace('\\', '/');
    return path;
}

bool cUserProfileManager::ReadUserProfile(const QString& path, cUserProfile& profile)
{
    QFile file(path);
    // The caller's profile stays as passed in, which is why ReadAndStoreUserProfile fills it with
    // the default first.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE_ERR("Could not open file %s", qPrintable(path));
        return false;
    }
    QByteArray lines[FILE_LINES];
    bool present[FILE_LINES] = {};
    bool ended[FILE_LINES] = {};
    // All lines are collected before any is judged, so the checks below can refuse the file
    // without having changed profile.
    for (int i = 0; i < FILE_LINES; ++i)
        present[i] = ReadLine(file, lines[i], ended[i]);

    // An empty file or a first line that is no number gives 0 and is refused.
    const UBYTE version = UBYTE(Number(lines[0]));
    if (version != FILE_VERSION) {
        TRACE_ERR("Bad version number %d. User profile file is corrupt", int(version));
        return false;
    }
    // Lines 1 to 6 are each ended by their LF; a file cut before that is
    // damaged (only line 7 may be missing, as older files have no line 7).
    for (int i = 0; i < FILE_LINES - 1; ++i) {
        if (!ended[i]) {
            TRACE_ERR("User profile file %s is cut at line %d. User profile file is corrupt", qPrintable(path),
                      i + 1);
            return false;
        }
    }
    // Nothing fails from here on: a bad number falls back to a value instead of refusing the file.
    CopyField(profile.mName, cUserProfile::NAME_SIZE, lines[1]);
    const qulonglong password = Number(lines[2]);
    profile.mPasswordValue = password <= 0xFFFFFFFFull ? ULONG(password) : 0;
    profile.mActive = Number(lines[3]) != 0;
    CopyField(profile.mComment, cUserProfile::COMMENT_SIZE, lines[4]);
    const qulonglong spare = Number(lines[5]);
    // A value too large for the word becomes 0 rather than its low bits: 65537 gives 0, not 1.
    profile.mSpare = spare <= 0xFFFF ? UWORD(spare) : 0;
    // Text that is not a number reads as 0 and so denies the permission, unlike an empty or
    // missing line.
    const bool granted = !present[6] || lines[6].trimmed().isEmpty() || Number(lines[6]) != 0;
    profile.mPermissions[cUserProfile::CONFIG_PERMISSION] = granted;
    return true;
}

bool cUserProfileManager::WriteUserProfile(const QString& path, const cUserProfile& profile)
{
    // The order of these lines must match the indexes used in ReadUserProfile: a field added in
    // between would shift all those after it.
    QByteArray text;
    text += QByteArray::number(FILE_VERSION) + '\n';
    text += OneLine(profile.mName) + '\n';
    text += QByteArray::number(qulonglong(profile.mPasswordValue)) + '\n';
    text += QByteArray(profile.mActive ? "1" : "0") + '\n';
    text += OneLine(profile.mComment) + '\n';
    text += QByteArray::number(uint(profile.mSpare)) + '\n';
    text += QByteArray(profile.mPermissions[cUserProfile::CONFIG_PERMISSION] ? "1" : "0") + '\n';

    // Written beside the file and renamed over it, so a failed write never
    // leaves half a profile. commit() alone does not see a failed flush of
    // the file's buffer (a full disk): flushed first, a failure drops the
    // temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() || !file.commit()) {
        TRACE_ERR("Could not open file %s", qPrintable(path));
        return false;
    }
    return true;
}

void cUserProfileManager::WriteDefaultUserProfile(UWORD id)
{
    // A failed write is traced by the static overload but not reported to the caller.
    if (IsValidId(id))
        WriteUserProfile(GetUserProfileFilePath(id), GetDefaultUserProfile(id));
}

void cUserProfileManager::WriteUserProfile(UWORD id)
{
    if (IsValidId(id))
        WriteUserProfile(GetUserProfileFilePath(id), GetUserProfile(id));
}

void cUserProfileManager::ReadAndStoreUserProfile(UWORD id)
{
    if (!IsValidId(id))
        return;
    // With no file this default is what gets stored. For id 0 SetUserProfile then takes only the
    // password value, spare word and comment from the file.
    cUserProfile profile = GetDefaultUserProfile(id);
    if (ReadUserProfile(GetUserProfileFilePath(id), profile)) {
        SetUserProfile(profile, id);
        return;
    }
    // The damaged file is overwritten, so the next start reads a good one; the table gets the same
    // default even if this write fails.
    WriteDefaultUserProfile(id);
    SetDefaultUserProfile(id);
}

void cUserProfileManager::ReadAndStoreAllUserProfiles()
{
    for (UWORD id = 0; id < NUMBER_OF_PROFILES; ++id)
        ReadAndStoreUserProfile(id);
}

void cUserProfileManager::CreateMissingUserProfiles()
{
    const QString folder = cFileLocations::UserProfilesDirectory();
    if (!QDir().mkpath(folder)) {
        TRACE_ERR("Could not create directory %s", qPrintable(folder));
        return;
    }
    for (UWORD id = 0; id < NUMBER_OF_PROFILES; ++id) {
        // Only presence counts here; a damaged file is left for ReadAndStoreUserProfile to
        // replace.
        if (QFile::exists(GetUserProfileFilePath(id)))
            continue;
        WriteDefaultUserProfile(id);
        SetDefaultUserProfile(id);
    }
}

void cUserProfileManager::RemoveAdminUserProfileFile()
{
    // Removes the file only. The table and a fresh file follow from the later steps of the
    // constructor.
    const QString path = GetUserProfileFilePath(0);
    if (QFile::exists(path) && !QFile::remove(path))
        TRACE_ERR("Failed to delete file %s", qPrintable(path));
    TRACE_HISTORY("Admin User Profile reset");
}

void cUserProfileManager::RemoveAllUserProfilesFiles()
{
    // The table is not touched, so the profiles in memory stay in use.
    RecursivelyRemoveDirectory(cFileLocations::UserProfilesDirectory());
}

void cUserProfileManager::SendUserProfileMessage(UWORD id)
{
    if (!IsValidId(id))
        return;
    // Connection, destination and method are not set here: they are those last put into mMessage,
    // for instance by UpdateNewObject.
    cUserProfile::PackTBNetMessage(GetUserProfile(id), mMessage);
    mMessage.mSource = mHandle;
    SyscallSendMessage(mMessage);
}

bool cUserProfileManager::StoreProfileMessage(cTBNetMessage& message)
{
    // Both callers check the method's range first; without that the subtraction could give an id
    // outside the table. Method PARAMETER_BASE + 3 is profile 3.
    const UWORD id = UWORD(message.mMethod - PARAMETER_BASE);
    bool valid = false;
    const cUserProfile profile = cUserProfile::UnpackTBNetMessage(message, &valid);
    if (!valid) {
        TRACE_ERR("User profile %d from connection %d handle %d refused", int(id),
                  int(message.mConnectionId), int(message.mSource));
        return false;
    }
    // Written first: the table (served, informed and used to check logins)
    // holds only what its file holds.
    const cUserProfile stored = Merged(GetUserProfile(id), profile, id);
    if (!WriteUserProfile(GetUserProfileFilePath(id), stored)) {
        TRACE_ERR("User profile %d not stored", int(id));
        return false;
    }
    // SetUserProfile merges once more, which leaves an already merged administrator record as it
    // was written.
    SetUserProfile(stored, id);
    return true;
}

void cUserProfileManager::NewUserProfileMessage(cTBNetMessage& message)
{
    // Other methods are ignored, and a refused profile is only traced: its sender is not sent the
    // stored one.
    if (message.mMethod >= PARAMETER_BASE && message.mMethod < PARAMETER_BASE + NUMBER_OF_PROFILES)
        StoreProfileMessage(message);
}

void cUserProfileManager::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod >= PARAMETER_BASE && message.mMethod < PARAMETER_BASE + NUMBER_OF_PROFILES) {
        // The other clients are told the profile as stored, not as sent: of
        // an administrator's record only part is taken. An edit whose file
        // could not be written reaches nobody, and its sender gets the
        // stored profile back.
        if (!StoreProfileMessage(message)) {
            SyncSender(message);
            return;
        }
        // The copy keeps the sender and method of the edit; its payload is then packed afresh from
        // the table.
        cTBNetMessage stored = message;
        cUserProfile::PackTBNetMessage(GetUserProfile(UWORD(message.mMethod - PARAMETER_BASE)), stored);
        InformOtherObjects(stored);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cUserProfileManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                          UWORD sourceMethod)
{
    // Set before the range check, so mMessage holds this addressing even when the base class
    // answers. SyncSender also comes through here to send a refused editor the stored profile.
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mMethod = destinationMethod;
    if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + NUMBER_OF_PROFILES) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    cUserProfile::PackTBNetMessage(GetUserProfile(UWORD(sourceMethod - PARAMETER_BASE)), mMessage);
    mMessage.mSource = mHandle;
    SyscallSendMessage(mMessage);
}
