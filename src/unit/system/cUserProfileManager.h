#pragma once
// The unit's store of user accounts: the net object "User Profile Manager"
// with 32 profiles as its parameters (profile i is method 0x1000 + i).
// Profile 0 is the administrator "Admin", whose name, active flag and
// permissions never change: storing under id 0 takes only the password
// value, the spare word and the comment.
//
// Each profile lives in a seven-line text file of its own in the
// user-profiles folder ("Admin.prof", "User 002.prof" ... "User 032.prof"):
//   1 version (1)        5 comment
//   2 name               6 spare word (decimal)
//   3 password value     7 CONFIG_PERMISSION (1/0; empty or missing grants)
//   4 active (1/0)
// each ended by a line feed. Name and comment are Latin-1 bytes, written
// with every CR and LF replaced by a blank so that a line stays a line.
//
// There is no login at this level: any linked peer may read and overwrite
// every profile; the application checks credentials. A message that does
// not unpack as a valid version-1 profile is traced and dropped: nothing is
// stored, written or passed on. An edit is written first and stored and
// passed on only once its file is written; otherwise its sender is sent the
// stored profile back. The other linked clients are told the profile as
// stored.
//
// A file that cannot be read, holds another version or is cut before its
// sixth line is replaced by the default profile of its id.
//
// Threads: EntrypointMessage and UpdateNewObject run on the syscall thread;
// GetUserProfile may be called from any thread (the table has its own
// mutex, held only to copy one record).

#include "cStoringNetObject.h"
#include "cUserProfile.h"

#include <QString>

#include <mutex>

class cUserProfileManager : public cStoringNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PROFILES = 32;

    // resetAdministrator: the unit's administrator-reset input at start;
    // Admin.prof is then removed and recreated with the blank password.
    explicit cUserProfileManager(bool resetAdministrator);
    ~cUserProfileManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // A copy of profile id; an id above 31 is traced and gives a default record.
    cUserProfile GetUserProfile(UWORD id) const;
    void SetUserProfile(const cUserProfile& profile, UWORD id);
    static cUserProfile GetDefaultUserProfile(UWORD id);
    void SetDefaultUserProfile(UWORD id);

    static QString GetUserProfileFilePath(UWORD id);
    // A missing file is success and leaves profile as given.
    static bool ReadUserProfile(const QString& path, cUserProfile& profile);
    static bool WriteUserProfile(const QString& path, const cUserProfile& profile);
    void WriteDefaultUserProfile(UWORD id);
    void WriteUserProfile(UWORD id);
    void ReadAndStoreUserProfile(UWORD id);
    void ReadAndStoreAllUserProfiles();
    void CreateMissingUserProfiles();
    static void RemoveAdminUserProfileFile();
    static void RemoveAllUserProfilesFiles();

    // Packs profile id into the own message with its present addressing and sends it.
    void SendUserProfileMessage(UWORD id);
    // Stores and writes a received profile without informing anyone.
    void NewUserProfileMessage(cTBNetMessage& message);

private:
    // Unpacks and writes the profile of a 0x1000..0x101F message, and
    // stores it once written; false (traced, the stored profile kept) when
    // the payload is refused or the file not written.
    bool StoreProfileMessage(cTBNetMessage& message);
    // profile as stored under id: for the administrator only the password
    // value, spare word and comment of profile change stored.
    static cUserProfile Merged(const cUserProfile& stored, const cUserProfile& profile, UWORD id);
    static bool IsValidId(UWORD id);

    mutable std::mutex mTableMutex;
    cUserProfile mProfiles[NUMBER_OF_PROFILES];
    cTBNetMessage mMessage;
};
