#pragma once
// The application's mirror of the connected unit's 32 user profiles
// ("SM User Profile Manager", profile i is parameter i). At construction it
// queues 32 bidirectional links with sync to the unit's "User Profile
// Manager", so the unit sends every profile as its link is made, profile 31
// last; InitialInquiryCompleteSignal fires the first time 31 arrives.
//
// Logins are checked here against password values; the unit has no login
// of its own, so any edit this mirror sends is taken as it comes. Every
// edit needs the administrator logged in; password, name and active flag
// also need the administrator's password typed again. Password text lives
// only inside the call that receives it, where it is padded and scrambled.
//
// Threads: EntrypointMessage runs on the syscall thread and only emits the
// queued UserProfileReceivedSignal; everything else runs on the GUI thread
// and informs the unit under the dispatch lock.

#include "QQmlObjectListModel.h"
#include "cNetObject.h"
#include "sHandOver.h"
#include "users/cUserProfileQObj.h"

#include <QList>
#include <QMetaType>
#include <QObject>

class cSystemManagerServices;

// The permission flags of a received user profile, queued from the syscall
// thread to the GUI thread (see sHandOver).
struct sUserProfileFlags : sHandOver<QList<bool>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sUserProfileFlags)

class cUIUserProfileManager : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase* userProfiles READ userProfiles CONSTANT)
    Q_PROPERTY(cUserProfileQObj* currentUserProfile READ currentUserProfile NOTIFY currentUserProfileChanged)
public:
    static constexpr UWORD NUMBER_OF_PROFILES = 32;
    static constexpr UWORD NO_USER = 0xFFFF;

    explicit cUIUserProfileManager(cSystemManagerServices& manager, QObject* parent = nullptr);
    ~cUIUserProfileManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;

    // The first active profile, in index order, with exactly this name and
    // this password value becomes the current user. False leaves the
    // current user as it was.
    bool VerifyCredentialsAndSetCurrentUser(const QString& userName, ULONG passwordValue);
    cUserProfileQObj* currentUserProfile() const;
    UWORD CurrentUserIndex() const { return mCurrentUser; }
    bool InitialInquiryComplete() const { return mInitialInquiryComplete; }
    QQmlObjectListModelBase* userProfiles() const { return mUserProfiles; }
    cUserProfileQObj* Profile(int id) const { return mUserProfiles->at(id); }

    // Unregisters now (under the dispatch lock) and deletes later on this
    // object's thread.
    void UnregisterAndDeleteLater();

    Q_INVOKABLE bool changeUserPassword(int UserID, const QString& CurrentPassword, const QString& NewPassword);
    Q_INVOKABLE bool changeUserName(int UserID, const QString& CurrentPassword, const QString& NewName);
    Q_INVOKABLE bool setUserActive(int UserID, const QString& CurrentPassword, bool Active);
    Q_INVOKABLE void changeComment(int UserID, const QString& Comment);
    Q_INVOKABLE void setPermissions(int UserID, const QList<bool>& permissions);
    Q_INVOKABLE bool verifyNewUserName(int UserID, const QString& NewName) const;
    Q_INVOKABLE QString textForPermission(int Which) const;

signals:
    void InitialInquiryCompleteSignal();
    void currentUserProfileChanged();
    // Declared for QML; the manager object announces permission changes.
    void currentUserPermissionsChanged();
    void UserProfileReceivedSignal(int UserID, QString UserName, QString Comment, ULONG Password,
                                   sUserProfileFlags Permissions, bool IsActive);

private slots:
    void UserProfileReceivedSlot(int UserID, QString UserName, QString Comment, ULONG Password,
                                 const sUserProfileFlags& Permissions, bool IsActive);

private:
    void UserProfileMessage(cTBNetMessage& message, UWORD id);
    void NWUpdateUserProfile(UWORD id);
    void CreateStaticAssignments();
    // True when UserID is a profile and the administrator is logged in.
    bool MayEdit(int UserID) const;
    bool AdminPasswordMatches(const QString& password) const;

    cSystemManagerServices& mManager;
    QQmlObjectListModel<cUserProfileQObj>* mUserProfiles;
    UWORD mCurrentUser = NO_USER;
    bool mInitialInquiryComplete = false;
    cTBNetMessage mMessage;
};
