// The application's mirror of the unit's user profiles against the real
// unit store in the same registry: arrival, login, edits, and that no
// password text or value leaks into files or logs.
#include "AppTestSupport.h"
#include "TBNetTestSupport.h"
#include "cEncryption.h"
#include "cEventLoggerController.h"
#include "cFileLocations.h"
#include "ReadOnlyMount.h"
#include "cUserProfile.h"
#include "system/cUserProfileManager.h"
#include "users/cOfflineCredentials.h"
#include "users/cUIUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// Delivers queued messages and queued signals until both are quiet.
void Settle()
{
    // Each round delivers messages first and then the queued Qt events, so an answer that goes
    // back and forth between the two needs one round per exchange. Ten rounds is a fixed bound;
    // the loop does not test for quiet.
    for (int i = 0; i < 10; ++i) {
        Poll();
        QCoreApplication::sendPostedEvents();
    }
}

// A file that cannot be opened gives an empty array, just as an empty file does, so a
// before-and-after comparison tells something only for a profile whose file exists.
QByteArray ProfileFile(UWORD id)
{
    QFile file(cUserProfileManager::GetUserProfileFilePath(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The unit store and a mirror linked to it, settled.
struct sMirrorFixture {
    // The order matters: the old profile directory goes before the unit store is created, prepare
    // edits the store before a mirror exists so that its profiles come over with the first
    // inquiry, and the spy and the recording lambda are connected before Settle delivers the
    // answers. Without prepare the store keeps its defaults.
    explicit sMirrorFixture(const std::function<void(cUserProfileManager&)>& prepare = {})
    {
        QDir(cFileLocations::UserProfilesDirectory()).removeRecursively();
        mUnit = new cUserProfileManager(false);
        if (prepare)
            prepare(*mUnit);
        mMirror = new cUIUserProfileManager(mServices);
        mCompleted = new QSignalSpy(mMirror, &cUIUserProfileManager::InitialInquiryCompleteSignal);
        // The lambda captures the fixture without a context object. The connection ends with
        // mMirror, which the destructor deletes while mArrived still exists.
        QObject::connect(mMirror, &cUIUserProfileManager::UserProfileReceivedSignal,
                         [this](int id, QString, QString, ULONG, QList<bool>, bool) { mArrived << id; });
        Settle();
    }
    // The mirror goes before the unit it is linked to, and both go before mServices and mRegistry,
    // which are destroyed after this body.
    ~sMirrorFixture()
    {
        delete mCompleted;
        delete mMirror;
        delete mUnit;
    }
    // Succeeds only while the administrator's password is blank, so a test can also use the result
    // to show that the blank password holds again.
    bool LogInAsAdmin() { return mMirror->VerifyCredentialsAndSetCurrentUser("Admin", cEncryption::EncryptPasswordText("")); }

    // Declared first and therefore destroyed last, so that the registry outlasts everything the
    // fixture creates in it.
    cRegistryScope mRegistry{true};
    cOfflineManagerServices mServices;
    cUserProfileManager* mUnit = nullptr;
    cUIUserProfileManager* mMirror = nullptr;
    QSignalSpy* mCompleted = nullptr;
    // Ids in order of arrival, with repeats kept, so both the order and the number of deliveries
    // can be checked.
    QList<int> mArrived;
};

// Writes straight into the unit store, past the mirror's checks. The password is stored as its
// encrypted value and the permission is granted, so a user made here is never refused for lack of
// the permission.
void Store(cUserProfileManager& unit, UWORD id, const QString& name, const QString& password, bool active)
{
    unit.SetUserProfile(cUserProfile(name, "", cEncryption::EncryptPasswordText(password), {true}, active), id);
}

} // namespace

// Tests that need the store build their own sMirrorFixture, which clears the profile directory, so
// they do not depend on the order in which they run.
class tst_UserMirror : public QObject
{
    Q_OBJECT
private slots:
    void profilesArriveInOrder();
    void login_data();
    void login();
    void administratorKeepsPermission();
    void administratorEditFromAnotherClient();
    void changePassword();
    void passwordNotStoredComesBack();
    void editsNeedTheAdministrator();
    void namesAndTexts();
    void offlineCredentials();
    void noClearPasswords();
};

void tst_UserMirror::profilesArriveInOrder()
{
    sMirrorFixture f;
    QList<int> expected;
    for (int i = 0; i < 32; ++i)
        expected << i;
    // Comparing the whole list checks the order, the completeness and the absence of repeats in
    // one step.
    QCOMPARE(f.mArrived, expected);
    QCOMPARE(f.mCompleted->count(), 1);
    // Ids count from 0 but the default names from 1, so id 31 is "User 32".
    QCOMPARE(f.mMirror->Profile(31)->userName(), QString("User 32"));
    QVERIFY(!f.mMirror->Profile(31)->isActive());

    // Profile 31 again, as another client's edit passed on by the unit.
    cTBNetMessage again;
    // The record is the unit's current one, so the edit changes no value; the test is about its
    // delivery. The offset added to PARAMETER_BASE selects the profile.
    cUserProfile::PackTBNetMessage(f.mUnit->GetUserProfile(31), again);
    again.mConnectionId = 0;
    again.mDestination = f.mUnit->GetHandle();
    again.mSource = 0xFFF0;
    again.mMethod = PARAMETER_BASE + 31;
    PostAndPoll(again);
    Settle();
    // The first inquiry delivered id 31 once and the edit makes it two. Completion stays at one,
    // because a later update must not count as another initial inquiry.
    QCOMPARE(f.mArrived.count(31), 2);
    QCOMPARE(f.mCompleted->count(), 1);
}

// Qt Test runs login() once for each row. 0xFFFF means that no user is logged in. Ids 4 and 5
// share the name "Twin", so the search has to go on past a matching name whose password differs.
void tst_UserMirror::login_data()
{
    QTest::addColumn<bool>("adminFirst");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("current");

    QTest::newRow("blank administrator") << false << "Admin" << "" << true << 0;
    QTest::newRow("inactive user, right password") << false << "Guest" << "guest" << false << 0xFFFF;
    QTest::newRow("second twin's password") << false << "Twin" << "two" << true << 5;
    QTest::newRow("first twin's password") << false << "Twin" << "one" << true << 4;
    QTest::newRow("name is case-sensitive") << false << "admin" << "" << false << 0xFFFF;
    QTest::newRow("failure keeps the current user") << true << "Twin" << "three" << false << 0;
}

void tst_UserMirror::login()
{
    QFETCH(bool, adminFirst);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(int, current);

    sMirrorFixture f([](cUserProfileManager& unit) {
        Store(unit, 3, "Guest", "guest", false);
        Store(unit, 4, "Twin", "one", true);
        Store(unit, 5, "Twin", "two", true);
    });
    if (adminFirst)
        QVERIFY(f.LogInAsAdmin());
    // Created after the optional administrator login, so that it counts only the signal of the
    // attempt under test.
    QSignalSpy changed(f.mMirror, &cUIUserProfileManager::currentUserProfileChanged);
    QCOMPARE(f.mMirror->VerifyCredentialsAndSetCurrentUser(user, cEncryption::EncryptPasswordText(password)),
             accepted);
    QCOMPARE(int(f.mMirror->CurrentUserIndex()), current);
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE(f.mMirror->currentUserProfile() != nullptr, current != 0xFFFF);
}

void tst_UserMirror::administratorKeepsPermission()
{
    sMirrorFixture f;
    // An administrator record without the permission, sent straight to the
    // mirror, leaves it granted.
    cTBNetMessage none;
    cUserProfile::PackTBNetMessage(cUserProfile("Admin", "", cEncryption::BlankPasswordValue(), {false}, true), none);
    none.mConnectionId = 0;
    // Addressed to the mirror with the unit as source, the record looks like the unit's own update
    // and does not pass through the unit's store.
    none.mDestination = f.mMirror->GetHandle();
    none.mSource = f.mUnit->GetHandle();
    none.mMethod = PARAMETER_BASE;
    PostAndPoll(none);
    Settle();
    QCOMPARE(f.mMirror->Profile(0)->permissions(), QList<bool>({true}));

    QVERIFY(f.LogInAsAdmin());
    // Profile 7 is the counterpart: the same call does take the permission from an ordinary user,
    // so the unchanged administrator is not just the result of an edit that did nothing.
    f.mMirror->setPermissions(0, {false});
    f.mMirror->setPermissions(7, {false});
    Settle();
    QCOMPARE(f.mMirror->Profile(0)->permissions(), QList<bool>({true}));
    QVERIFY(f.mUnit->GetUserProfile(0).HasPermission(cUserProfile::CONFIG_PERMISSION));
    QVERIFY(!f.mUnit->GetUserProfile(7).HasPermission(cUserProfile::CONFIG_PERMISSION));
    // The permission is the last line of the profile file, written as 0 when it is not granted.
    QVERIFY(ProfileFile(7).endsWith("\n0\n"));
}

// Another client's edit of the administrator that the unit takes only in
// part: the mirror shows the administrator as stored, and its name still
// logs in with the new password.
void tst_UserMirror::administratorEditFromAnotherClient()
{
    sMirrorFixture f;
    cProbeObject peer("Peer", 32);
    // Puts the peer on the unit's inform list before it edits, so the edit comes from a linked
    // client.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mUnit->GetHandle(), 0, peer.GetHandle(),
                                PARAMETER_BASE, PARAMETER_BASE, 0, 0));
    const ULONG value = cEncryption::EncryptPasswordText("peer");
    cTBNetMessage edit;
    // Every field differs from the stored administrator. Of these the unit takes the comment and
    // the password, and keeps the name, the permission and the active state.
    cUserProfile::PackTBNetMessage(cUserProfile("Mallory", "by peer", value, {false}, false), edit);
    edit.mConnectionId = 0;
    edit.mDestination = f.mUnit->GetHandle();
    edit.mSource = peer.GetHandle();
    edit.mMethod = PARAMETER_BASE;
    PostAndPoll(edit);
    Settle();

    const cUserProfileQObj* admin = f.mMirror->Profile(0);
    QCOMPARE(admin->userName(), QString("Admin"));
    QVERIFY(admin->isActive());
    QCOMPARE(admin->permissions(), QList<bool>({true}));
    QCOMPARE(admin->comment(), QString("by peer"));
    QCOMPARE(admin->password(), value);
    QVERIFY(f.mMirror->VerifyCredentialsAndSetCurrentUser("Admin", value));
}

void tst_UserMirror::changePassword()
{
    sMirrorFixture f;
    QVERIFY(f.LogInAsAdmin());
    // The file is kept as well as the value, to show that a refused change writes nothing.
    const QByteArray before = ProfileFile(2);
    const ULONG oldValue = f.mUnit->GetUserProfile(2).mPasswordValue;

    // The second argument is the administrator's password, not that of the user being changed.
    QVERIFY(!f.mMirror->changeUserPassword(2, "wrong", "Sixteen-Chars-PwEXTRA"));
    Settle();
    QCOMPARE(f.mUnit->GetUserProfile(2).mPasswordValue, oldValue);
    QCOMPARE(ProfileFile(2), before);

    QVERIFY(f.mMirror->changeUserPassword(2, "", "Sixteen-Chars-PwEXTRA"));
    Settle();
    // Only the first 16 characters count: "Sixteen-Chars-PwEXTRA" has 21, and the last five,
    // "EXTRA", are dropped.
    const ULONG value = cEncryption::EncryptPasswordText("Sixteen-Chars-Pw");
    QCOMPARE(f.mUnit->GetUserProfile(2).mPasswordValue, value);
    // The third line of the file, index 2, holds the password value in decimal.
    QCOMPARE(ProfileFile(2).split('\n').value(2), QByteArray::number(qulonglong(value)));

    // The new administrator password is the one asked for afterwards.
    QVERIFY(f.mMirror->changeUserPassword(0, "", "secret"));
    Settle();
    QVERIFY(!f.mMirror->setUserActive(2, "", true));
    QVERIFY(f.mMirror->setUserActive(2, "secret", true));
    Settle();
    QVERIFY(f.mUnit->GetUserProfile(2).mActive);
    // Id 2 has the default name "User 3". It had to be made active first, since an inactive user
    // cannot log in even with the right password.
    QVERIFY(f.mMirror->VerifyCredentialsAndSetCurrentUser("User 3", value));
}

// The administrator's new password, refused by the unit's store, goes back
// to the old one in the mirror too: the old password still logs in, the new
// one does not, here and at the unit's next start.
void tst_UserMirror::passwordNotStoredComesBack()
{
    sMirrorFixture f;
    QVERIFY(f.LogInAsAdmin());
    const QByteArray before = ProfileFile(0);
    {
        // The mount lasts only for this block, so later edits are stored normally.
        cReadOnlyMount readOnly(cUserProfileManager::GetUserProfileFilePath(0));
        QVERIFY2(readOnly.Holds(), readOnly.Why());
        // Returns true although the password will not be stored: the mirror accepts the request,
        // and the unit's refusal arrives only with the messages that Settle delivers.
        QVERIFY(f.mMirror->changeUserPassword(0, "", "secret"));
        // Must run inside the block, while the file is still read-only; otherwise the unit would
        // store the new password.
        Settle();
    }
    QCOMPARE(ProfileFile(0), before);
    QCOMPARE(f.mUnit->GetUserProfile(0).mPasswordValue, cEncryption::BlankPasswordValue());
    QCOMPARE(f.mMirror->Profile(0)->password(), cEncryption::BlankPasswordValue());
    QVERIFY(!f.mMirror->VerifyCredentialsAndSetCurrentUser("Admin", cEncryption::EncryptPasswordText("secret")));
    QVERIFY(f.LogInAsAdmin());
    // Asked for the administrator's password, the mirror takes the stored one.
    QVERIFY(!f.mMirror->setUserActive(2, "secret", true));
    QVERIFY(f.mMirror->setUserActive(2, "", true));
    Settle();
    QVERIFY(f.mUnit->GetUserProfile(2).mActive);
}

void tst_UserMirror::editsNeedTheAdministrator()
{
    // "Op" is active and has the permission, so the refusals below come from not being the
    // administrator.
    sMirrorFixture f([](cUserProfileManager& unit) { Store(unit, 1, "Op", "op", true); });
    const QByteArray before = ProfileFile(1);
    // Nobody logged in.
    QVERIFY(!f.mMirror->changeUserName(1, "", "Other"));
    f.mMirror->changeComment(1, "note");
    // A user other than the administrator.
    QVERIFY(f.mMirror->VerifyCredentialsAndSetCurrentUser("Op", cEncryption::EncryptPasswordText("op")));
    // The blank administrator password given here is correct, yet it does not help while another
    // user is logged in.
    QVERIFY(!f.mMirror->changeUserPassword(1, "", "x"));
    f.mMirror->setPermissions(1, {false});
    Settle();
    QCOMPARE(ProfileFile(1), before);

    QVERIFY(f.LogInAsAdmin());
    // The highest id is 31, so 32 is the first one out of range.
    QVERIFY(!f.mMirror->changeUserName(32, "", "Other"));
    QVERIFY(f.mMirror->changeUserName(1, "", "Other"));
    f.mMirror->changeComment(1, "two\nlines");
    Settle();
    QCOMPARE(f.mUnit->GetUserProfile(1).Name(), QString("Other"));
    // The file holds one field per line, so the line break in the comment is stored as a space.
    QVERIFY(ProfileFile(1).contains("\ntwo lines\n"));
}

void tst_UserMirror::namesAndTexts()
{
    sMirrorFixture f([](cUserProfileManager& unit) { Store(unit, 9, "Sleeper", "", false); });
    // "User 5" is the name id 4 already has, and a user may keep its own name. "Sleeper" is taken
    // even though that user is inactive.
    QVERIFY(f.mMirror->verifyNewUserName(4, "User 5"));
    QVERIFY(!f.mMirror->verifyNewUserName(4, "Sleeper"));
    QVERIFY(!f.mMirror->verifyNewUserName(4, ""));
    QVERIFY(!f.mMirror->verifyNewUserName(32, "Fresh"));
    QVERIFY(f.mMirror->verifyNewUserName(4, "Fresh"));
    QCOMPARE(f.mMirror->textForPermission(0), QString("Unit configuration"));
    QCOMPARE(f.mMirror->textForPermission(1), QString("Unknown Permission Item"));
    QCOMPARE(f.mMirror->textForPermission(-1), QString("Unknown Permission Item"));
}

void tst_UserMirror::offlineCredentials()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        // The inner block destroys the QSettings object, which writes its changes to the file
        // before the test reads it.
        QSettings settings(path, QSettings::IniFormat);
        cOfflineCredentials credentials(settings);
        QCOMPARE(credentials.UserName(), QString("Admin"));
        QCOMPARE(credentials.PasswordValue(), cEncryption::BlankPasswordValue());
        credentials.SetPassword("offline-pass");
        credentials.SetUserName("Keeper");
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("offline-pass"));
    const ULONG value = cEncryption::EncryptPasswordText("offline-pass");
    QVERIFY(text.contains("PasswordValue=" + QByteArray::number(qulonglong(value))));
    {
        QSettings settings(path, QSettings::IniFormat);
        cOfflineCredentials credentials(settings);
        QCOMPARE(credentials.UserName(), QString("Keeper"));
        QCOMPARE(credentials.PasswordValue(), value);
        // A stored value that is not a number counts as the blank password.
        settings.setValue(cOfflineCredentials::PASSWORD_VALUE_KEY, "not a number");
        cRecordingLogger logger;
        QCOMPARE(credentials.PasswordValue(), cEncryption::BlankPasswordValue());
    }
}

void tst_UserMirror::noClearPasswords()
{
    const QString password = "Pl41n-T3xt-Pw";
    // The encrypted value is searched for only in the logs, because the profile files and the
    // settings hold it by design.
    const QByteArray value = QByteArray::number(qulonglong(cEncryption::EncryptPasswordText(password)));
    cEventLoggerController* logger = cEventLoggerController::InitEventLogger();
    {
        sMirrorFixture f;
        QVERIFY(f.LogInAsAdmin());
        QVERIFY(f.mMirror->changeUserPassword(0, "", password));
        QVERIFY(f.mMirror->setUserActive(6, password, true));
        // The rejected text contains the real password, so a log line quoting a failed attempt
        // would be found too.
        QVERIFY(!f.mMirror->changeUserName(6, "wrong-" + password, "x"));
        Settle();
        QVERIFY(f.mMirror->VerifyCredentialsAndSetCurrentUser("Admin", cEncryption::EncryptPasswordText(password)));
        // Puts the offline password into the user's own settings as well, so that file is part of
        // the search when it lies under one of the two roots.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Tollan & Brisk", "ZRM");
        cOfflineCredentials(settings).SetPassword(password);
    }
    delete logger;

    int files = 0;
    int logFiles = 0;
    // Each file found must open, so the test needs a home and a temporary directory that hold
    // nothing unreadable. Hidden files are included.
    for (const QString& root : {QDir::homePath(), QDir::tempPath()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            QVERIFY2(!content.contains(password.toLatin1()), qPrintable(file.fileName()));
            if (file.fileName().startsWith(cFileLocations::EventLogDirectory())) {
                ++logFiles;
                QVERIFY2(!content.contains(value), qPrintable(file.fileName()));
            }
        }
    }
    // There are 32 profiles, so a higher count shows that the search reached more than the profile
    // files. Without these two checks an empty search would pass.
    QVERIFY(files > 32);
    QVERIFY(logFiles > 0);
}

ZRM_TEST_GUILESS_MAIN(tst_UserMirror)

} // namespace ZRM_TOPIC

#include "tst_usermirror.moc"
