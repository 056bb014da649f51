#pragma once
// One user account: name, password value, active flag, comment, a spare
// word that is only carried, and the permissions. Profile 0 is "Admin".
//
// Wire form, version 1 (n, m: name and comment lengths without NUL):
//   0        version (1)
//   1        name, NUL-terminated (at most 16 characters)
//   n+2      password value, ULONG big-endian
//   n+6      active, UBYTE 0/1
//   n+7      comment, NUL-terminated (at most 154 characters)
//   n+m+8    spare word, UWORD
//   n+m+10   CONFIG_PERMISSION, UBYTE 0/1
// length n+m+11; profile i travels as method 0x1000 + i.
// Text is Latin-1 in the record and on the wire.

#include "TBNetTypes.h"

#include <QList>
#include <QObject>
#include <QString>

class cTBNetMessage;

// File-name pattern and extension of the unit's profile files.
extern const char* const USER_PROFILE_FILE_PATTERN; // "User %1"
extern const char* const USER_PROFILE_FILE_EXTENSION; // "prof"

class cUserProfile
{
    Q_GADGET
public:
    enum eUserPermissions { CONFIG_PERMISSION = 0, NUMBER_OF_PERMISSIONS = 1 };
    Q_ENUM(eUserPermissions)

    static constexpr int NAME_SIZE = 17;     // 16 characters and the NUL
    static constexpr int COMMENT_SIZE = 155; // 154 characters and the NUL
    static constexpr UBYTE WIRE_VERSION = 1;
    static constexpr UWORD DEFAULT_SPARE = 0xFFFF;

    cUserProfile();
    cUserProfile(const QString& name, const QString& comment, ULONG passwordValue,
                 const QList<bool>& permissions, bool active);

    void CreateAdminProfile();

    void SetPermission(bool granted, int which);
    bool HasPermission(int which) const;
    void CopyPermissions(const cUserProfile& other);

    bool operator==(const cUserProfile& other) const;
    bool operator!=(const cUserProfile& other) const { return !(*this == other); }

    // Writes the wire form and sets the length; the caller sets method and addresses.
    static void PackTBNetMessage(const cUserProfile& profile, cTBNetMessage& message);
    // The record of a wire-form message. A message that is not version 1,
    // is shorter than its fields, or has no NUL within 17 name or 155
    // comment bytes is traced and gives the default record with *valid false.
    static cUserProfile UnpackTBNetMessage(const cTBNetMessage& message, bool* valid = nullptr);

    QString Name() const { return QString::fromLatin1(mName); }
    QString Comment() const { return QString::fromLatin1(mComment); }
    void SetName(const QString& name);
    void SetComment(const QString& comment);

    char mName[NAME_SIZE];
    ULONG mPasswordValue;
    bool mActive;
    char mComment[COMMENT_SIZE];
    UWORD mSpare;
    bool mPermissions[NUMBER_OF_PERMISSIONS];
};
