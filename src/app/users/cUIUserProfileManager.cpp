/*
 * Keeps a list of 32 profile objects in step with the unit and checks logins and edits against
 * that list. Incoming profiles go from EntrypointMessage through UserProfileMessage and a queued
 * signal to UserProfileReceivedSlot, which alone writes received values into the list. An edit
 * passes MayEdit, and for some fields AdminPasswordMatches, then changes the list object, and
 * NWUpdateUserProfile packs that whole object and sends it. Profile 0 is the administrator
 * throughout.
 */
#include "users/cUIUserProfileManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cEncryption.h"
#include "cSystemBuilder.h"
#include "cUserProfile.h"
#include "shell/cSystemManagerServices.h"

#include <QMetaType>

cUIUserProfileManager::cUIUserProfileManager(cSystemManagerServices& manager, QObject* parent)
    : QObject(parent)
    , cNetObject("SM User Profile Manager", NUMBER_OF_PROFILES, false, false)
    , mManager(manager)
    , mUserProfiles(new QQmlObjectListModel<cUserProfileQObj>(this))
{
    // Qt copies the arguments of a queued signal through its meta-type system, so ULONG and
    // sUserProfileFlags must be known to it before the first profile is received.
    qRegisterMetaType<ULONG>("ULONG");
    qRegisterMetaType<QList<bool>>("QList<bool>");
    qRegisterMetaType<sUserProfileFlags>("sUserProfileFlags");
    for (UWORD id = 0; id < NUMBER_OF_PROFILES; ++id)
        mUserProfiles->append(new cUserProfileQObj(id == 0, this));
    connect(this, &cUIUserProfileManager::UserProfileReceivedSignal, this,
            &cUIUserProfileManager::UserProfileReceivedSlot, Qt::QueuedConnection);
    // Comes last: once the links are queued the unit may send profiles, and by then the list must
    // be filled and the slot connected.
    CreateStaticAssignments();
}

cUIUserProfileManager::~cUIUserProfileManager()
{
    // Runs while this class's members still exist. After UnregisterAndDeleteLater this is a second
    // call of Unregister on the same object.
    Unregister();
}

void cUIUserProfileManager::UnregisterAndDeleteLater()
{
    {
        // The inner block gives the lock back before deleteLater, so only the unregistering is
        // done under it.
        cSyscallPollLocker lock;
        Unregister();
    }
    deleteLater();
}

void cUIUserProfileManager::CreateStaticAssignments()
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s", GetName());
        return;
    }
    char unitPath[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(unitPath, "User Profile Manager");
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(GetName()))
        return;
    command.mSync = true;
    // The parameter number is the same on both sides: profile 5 links PARAMETER_BASE + 5 of the
    // unit to PARAMETER_BASE + 5 here. Ascending order puts profile 31 last, which the completion
    // test in UserProfileReceivedSlot relies on.
    for (UWORD id = 0; id < NUMBER_OF_PROFILES; ++id) {
        command.mSourceParameter = UWORD(PARAMETER_BASE + id);
        command.mDestinationParameter = UWORD(PARAMETER_BASE + id);
        gSystemBuilder->AddLinkCommandToList(command, true);
    }
}

void cUIUserProfileManager::EntrypointMessage(cTBNetMessage& message)
{
    // The subtraction below gives an id of 0 to 31 only because both ends are tested here.
    // Messages for other methods belong to the base class.
    if (message.mMethod >= PARAMETER_BASE && message.mMethod < PARAMETER_BASE + NUMBER_OF_PROFILES) {
        UserProfileMessage(message, UWORD(message.mMethod - PARAMETER_BASE));
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cUIUserProfileManager::UserProfileMessage(cTBNetMessage& message, UWORD id)
{
    if (id >= NUMBER_OF_PROFILES) {
        TRACE_ERR("Unknown User ID %d", int(id));
        return;
    }
    bool valid = false;
    const cUserProfile profile = cUserProfile::UnpackTBNetMessage(message, &valid);
    if (!valid) {
        TRACE_ERR("User profile %d from connection %d dropped", int(id), int(message.mConnectionId));
        // Nothing is emitted, so the list keeps its previous values for this profile. For profile
        // 31 the initial inquiry also stays open until a valid one arrives.
        return;
    }
    // The packed profile's permissions are narrowed to a list of one flag, the configuration
    // permission, which is the form the profile objects hold.
    const QList<bool> permissions({profile.mPermissions[cUserProfile::CONFIG_PERMISSION]});
    emit UserProfileReceivedSignal(int(id), profile.Name(), profile.Comment(), profile.mPasswordValue,
                                   sUserProfileFlags(permissions), profile.mActive);
}

// Calls the objects' setters directly and not the change methods, so a received profile is neither
// checked against the current user nor sent back to the unit. For profile 0 the permissions have
// no effect, as its object ignores them.
void cUIUserProfileManager::UserProfileReceivedSlot(int UserID, QString UserName, QString Comment,
                                                    ULONG Password, const sUserProfileFlags& Permissions,
                                                    bool IsActive)
{
    cUserProfileQObj* profile = mUserProfiles->at(UserID);
    if (!profile)
        return;
    profile->setUserName(UserName);
    profile->setComment(Comment);
    profile->setPassword(Password);
    profile->setPermissions(Permissions.Value());
    profile->setIsActive(IsActive);
    // Later updates of profile 31 must not announce completion again. The flag is set before the
    // signal, so a handler that asks InitialInquiryComplete already gets true.
    if (UserID == NUMBER_OF_PROFILES - 1 && !mInitialInquiryComplete) {
        mInitialInquiryComplete = true;
        emit InitialInquiryCompleteSignal();
    }
}

bool cUIUserProfileManager::VerifyCredentialsAndSetCurrentUser(const QString& userName, ULONG passwordValue)
{
    for (int id = 0; id < NUMBER_OF_PROFILES; ++id) {
        const cUserProfileQObj* profile = mUserProfiles->at(id);
        // Profile objects start inactive, so a login cannot match a profile before it has been
        // received or made active. The name comparison is case-sensitive.
        if (!profile->isActive() || profile->userName() != userName
            || profile->password() != passwordValue)
            continue;
        mCurrentUser = UWORD(id);
        emit currentUserProfileChanged();
        return true;
    }
    return false;
}

cUserProfileQObj* cUIUserProfileManager::currentUserProfile() const
{
    // NO_USER is 0xFFFF, which is no index into the list, so it must be caught before the lookup.
    return mCurrentUser == NO_USER ? nullptr : mUserProfiles->at(mCurrentUser);
}

bool cUIUserProfileManager::MayEdit(int UserID) const
{
    // Callers index the list with UserID straight after this test, so the range check guards that
    // access as well. With nobody logged in mCurrentUser is NO_USER, not 0, and the result is
    // false.
    return UserID >= 0 && UserID < NUMBER_OF_PROFILES && mCurrentUser == 0;
}

bool cUIUserProfileManager::AdminPasswordMatches(const QString& password) const
{
    // Compares scrambled values, never texts, and always with profile 0, whichever profile is
    // being edited.
    return cEncryption::EncryptPasswordText(password) == mUserProfiles->at(0)->password();
}

bool cUIUserProfileManager::changeUserPassword(int UserID, const QString& CurrentPassword,
                                               const QString& NewPassword)
{
    if (!MayEdit(UserID) || !AdminPasswordMatches(CurrentPassword))
        return false;
    // The list object must change before the update is sent, since NWUpdateUserProfile reads the
    // new value from it. When UserID is 0, the next edit that asks for a password already needs
    // the new one.
    mUserProfiles->at(UserID)->setPassword(cEncryption::EncryptPasswordText(NewPassword));
    NWUpdateUserProfile(UWORD(UserID));
    return true;
}

bool cUIUserProfileManager::changeUserName(int UserID, const QString& CurrentPassword, const QString& NewName)
{
    if (!MayEdit(UserID) || !AdminPasswordMatches(CurrentPassword))
        return false;
    mUserProfiles->at(UserID)->setUserName(NewName);
    NWUpdateUserProfile(UWORD(UserID));
    return true;
}

bool cUIUserProfileManager::setUserActive(int UserID, const QString& CurrentPassword, bool Active)
{
    if (!MayEdit(UserID) || !AdminPasswordMatches(CurrentPassword))
        return false;
    mUserProfiles->at(UserID)->setIsActive(Active);
    NWUpdateUserProfile(UWORD(UserID));
    return true;
}

void cUIUserProfileManager::changeComment(int UserID, const QString& Comment)
{
    if (!MayEdit(UserID))
        return;
    mUserProfiles->at(UserID)->setComment(Comment);
    NWUpdateUserProfile(UWORD(UserID));
}

void cUIUserProfileManager::setPermissions(int UserID, const QList<bool>& permissions)
{
    if (!MayEdit(UserID))
        return;
    // On profile 0 this call changes nothing, but the update still goes out with the permissions
    // it had.
    mUserProfiles->at(UserID)->setPermissions(permissions);
    NWUpdateUserProfile(UWORD(UserID));
}

bool cUIUserProfileManager::verifyNewUserName(int UserID, const QString& NewName) const
{
    if (UserID < 0 || UserID >= NUMBER_OF_PROFILES || NewName.isEmpty())
        return false;
    // The profile's own entry is skipped, so keeping the present name is accepted. Inactive
    // profiles count too: their names are taken.
    for (int id = 0; id < NUMBER_OF_PROFILES; ++id)
        if (id != UserID && mUserProfiles->at(id)->userName() == NewName)
            return false;
    return true;
}

QString cUIUserProfileManager::textForPermission(int Which) const
{
    return Which == cUserProfile::CONFIG_PERMISSION ? QStringLiteral("Unit configuration")
                                                    : QStringLiteral("Unknown Permission Item");
}

void cUIUserProfileManager::NWUpdateUserProfile(UWORD id)
{
    if (id >= NUMBER_OF_PROFILES) {
        TRACE_ERR("Unknown User ID %d", int(id));
        return;
    }
    // The profile is copied out of the GUI object before the lock is taken, which keeps the locked
    // part to filling and sending the message.
    const cUserProfileQObj* object = mUserProfiles->at(id);
    const cUserProfile profile(object->userName(), object->comment(), object->password(),
                               object->permissions(), object->isActive());
    cSyscallPollLocker lock;
    // mMessage is one member reused for each update, so its address fields are set afresh every
    // time. The method number matches the links: profile 5 goes out as PARAMETER_BASE + 5.
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = UWORD(PARAMETER_BASE + id);
    cUserProfile::PackTBNetMessage(profile, mMessage);
    InformOtherObjects(mMessage);
}
