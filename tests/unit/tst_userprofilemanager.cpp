// The unit's store of user profiles: its files, the administrator's fixed
// identity, and what it takes from and passes to linked clients.
#include "TBNetTestSupport.h"
#include "DiskUtilities.h"
#include "FullVolume.h"
#include "ReadOnlyMount.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cUserProfile.h"
#include "system/cUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

QByteArray FileText(UWORD id)
{
    QFile file(cUserProfileManager::GetUserProfileFilePath(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void WriteFile(UWORD id, const QByteArray& text)
{
    QDir().mkpath(cFileLocations::UserProfilesDirectory());
    QFile file(cUserProfileManager::GetUserProfileFilePath(id));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray Blank()
{
    return QByteArray::number(qulonglong(cEncryption::BlankPasswordValue()));
}

cTBNetMessage ProfileMessage(const cUserProfile& profile, UWORD id, UWORD destination, UWORD source)
{
    cTBNetMessage message;
    cUserProfile::PackTBNetMessage(profile, message);
    message.mConnectionId = 0;
    message.mDestination = destination;
    message.mSource = source;
    message.mMethod = UWORD(PARAMETER_BASE + id);
    return message;
}

} // namespace

class tst_UserProfileManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void firstStartWritesDefaults();
    void readsFiles_data();
    void readsFiles();
    void administratorKeepsIdentity();
    void editStoredWrittenAndPassedOn();
    void editNotWrittenKeepsStored_data();
    void editNotWrittenKeepsStored();
    void refusedMessagesChangeNothing();
    void resetAdministrator_data();
    void resetAdministrator();
    void invalidIds();
    void syncSendsStoredProfile();
};

void tst_UserProfileManager::init()
{
    QDir(cFileLocations::UserProfilesDirectory()).removeRecursively();
}

void tst_UserProfileManager::firstStartWritesDefaults()
{
    cRegistryScope registry;
    cUserProfileManager manager(false);

    QStringList expected{"Admin.prof"};
    for (int i = 2; i <= 32; ++i)
        expected << QString("User %1.prof").arg(i, 3, 10, QChar('0'));
    QStringList files = QDir(cFileLocations::UserProfilesDirectory()).entryList(QDir::Files);
    files.sort();
    expected.sort();
    QCOMPARE(files, expected);
    QVERIFY(cUserProfileManager::GetUserProfileFilePath(31).endsWith("/UserProfiles/User 032.prof"));

    QCOMPARE(FileText(0), "1\nAdmin\n" + Blank() + "\n1\n\n65535\n1\n");
    QCOMPARE(FileText(1), "1\nUser 2\n" + Blank() + "\n0\n\n65535\n1\n");
    QCOMPARE(manager.GetUserProfile(31).Name(), QString("User 32"));
    QVERIFY(manager.GetUserProfile(0).mActive);
}

void tst_UserProfileManager::readsFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("password");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("spare");
    QTest::addColumn<bool>("permission");
    QTest::addColumn<QString>("trace");

    QTest::newRow("all seven lines") << QByteArray("1\nbob\n42\n1\nhello\n7\n0\n") << "bob" << 42u
                                     << true << "hello" << 7 << false << "";
    QTest::newRow("line 7 missing grants") << QByteArray("1\nbob\n42\n1\nhello\n7\n") << "bob" << 42u
                                           << true << "hello" << 7 << true << "";
    QTest::newRow("line 7 empty grants") << QByteArray("1\nbob\n42\n0\n\n7\n\n") << "bob" << 42u
                                         << false << "" << 7 << true << "";
    QTest::newRow("not numbers read as 0") << QByteArray("1\nbob\nx\nyes\n\nz\n0\n") << "bob" << 0u
                                           << false << "" << 0 << false << "";
    QTest::newRow("CRLF lines, long name cut")
        << QByteArray("1\r\nABCDEFGHIJKLMNOPQRS\r\n5\r\n2\r\nc\r\n65535\r\n1\r\n")
        << "ABCDEFGHIJKLMNOP" << 5u << true << "c" << 65535 << true << "";
    QTest::newRow("out of range numbers read as 0")
        << QByteArray("1\nbob\n4294967296\n1\n\n65536\n1\n") << "bob" << 0u << true << "" << 0 << true << "";
    QTest::newRow("version 2 gives the default")
        << QByteArray("2\nbob\n42\n1\nhello\n7\n0\n") << "User 5" << uint(cEncryption::BlankPasswordValue())
        << false << "" << 65535 << true << "Bad version number 2. User profile file is corrupt";
    QTest::newRow("cut after line 3 gives the default")
        << QByteArray("1\nbob\n42\n") << "User 5" << uint(cEncryption::BlankPasswordValue()) << false << ""
        << 65535 << true << "is cut at line 4. User profile file is corrupt";
    QTest::newRow("cut inside line 6 gives the default")
        << QByteArray("1\nbob\n42\n1\nhello\n65") << "User 5" << uint(cEncryption::BlankPasswordValue()) << false
        << "" << 65535 << true << "is cut at line 6. User profile file is corrupt";
    QTest::newRow("empty file gives the default")
        << QByteArray() << "User 5" << uint(cEncryption::BlankPasswordValue()) << false << "" << 65535
        << true << "Bad version number 0. User profile file is corrupt";
}

void tst_UserProfileManager::readsFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(uint, password);
    QFETCH(bool, active);
    QFETCH(QString, comment);
    QFETCH(int, spare);
    QFETCH(bool, permission);
    QFETCH(QString, trace);

    WriteFile(4, file);
    cRecordingLogger logger;
    cRegistryScope registry;
    cUserProfileManager manager(false);
    const cUserProfile p = manager.GetUserProfile(4);
    QCOMPARE(p.Name(), name);
    QCOMPARE(uint(p.mPasswordValue), password);
    QCOMPARE(p.mActive, active);
    QCOMPARE(p.Comment(), comment);
    QCOMPARE(int(p.mSpare), spare);
    QCOMPARE(p.HasPermission(cUserProfile::CONFIG_PERMISSION), permission);
    if (!trace.isEmpty()) {
        QVERIFY(logger.Contains(trace.toStdString()));
        // A corrupt file is replaced by the default.
        QCOMPARE(FileText(4), "1\nUser 5\n" + Blank() + "\n0\n\n65535\n1\n");
    }
}

void tst_UserProfileManager::administratorKeepsIdentity()
{
    cRegistryScope registry;
    cUserProfileManager manager(false);
    cProbeObject first("First", 32), second("Second", 32);
    for (cProbeObject* probe : {&first, &second})
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, manager.GetHandle(), 0, probe->GetHandle(),
                                    PARAMETER_BASE, PARAMETER_BASE, 0, 0));
    first.mReceived.clear();
    second.mReceived.clear();

    cUserProfile edit("Mallory", "new\ncomment", 1234, {false}, false);
    edit.mSpare = 77;
    PostAndPoll(ProfileMessage(edit, 0, manager.GetHandle(), first.GetHandle()));

    const cUserProfile admin = manager.GetUserProfile(0);
    QCOMPARE(admin.Name(), QString("Admin"));
    QVERIFY(admin.mActive);
    QVERIFY(admin.HasPermission(cUserProfile::CONFIG_PERMISSION));
    QCOMPARE(admin.mPasswordValue, ULONG(1234));
    QCOMPARE(admin.mSpare, UWORD(77));
    QCOMPARE(admin.Comment(), QString("new\ncomment"));
    QCOMPARE(FileText(0), QByteArray("1\nAdmin\n1234\n1\nnew comment\n77\n1\n"));

    // The other client is told the record as stored, not as sent; the
    // sender is not echoed.
    QCOMPARE(int(first.mReceived.size()), 0);
    QCOMPARE(int(second.mReceived.size()), 1);
    const cTBNetMessage& got = second.mReceived.front();
    QCOMPARE(got.mMethod, UWORD(PARAMETER_BASE));
    bool valid = false;
    QVERIFY(cUserProfile::UnpackTBNetMessage(got, &valid) == admin);
    QVERIFY(valid);
}

void tst_UserProfileManager::editStoredWrittenAndPassedOn()
{
    cRegistryScope registry;
    {
        cUserProfileManager manager(false);
        PostAndPoll(ProfileMessage(cUserProfile("Operator", "a\nb", 99, {}, true), 6, manager.GetHandle(), 1));
        QCOMPARE(FileText(6), QByteArray("1\nOperator\n99\n1\na b\n65535\n0\n"));
    }
    // Read back at the next start.
    cUserProfileManager manager(false);
    const cUserProfile p = manager.GetUserProfile(6);
    QCOMPARE(p.Name(), QString("Operator"));
    QCOMPARE(p.Comment(), QString("a b"));
    QCOMPARE(p.mSpare, UWORD(65535));
    QVERIFY(!p.HasPermission(cUserProfile::CONFIG_PERMISSION));
    QVERIFY(p.mActive);
}

void tst_UserProfileManager::editNotWrittenKeepsStored_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("id");
    QTest::newRow("read-only Admin.prof") << "read-only file" << 0;
    QTest::newRow("read-only user file") << "read-only file" << 6;
    QTest::newRow("read-only folder") << "read-only" << 0;
    QTest::newRow("full volume") << "full" << 0;
}

// An edit whose file is not written is not stored: the table, the logins
// and the other clients keep the stored profile, the sender is sent it back,
// and the next start reads the same.
void tst_UserProfileManager::editNotWrittenKeepsStored()
{
    QFETCH(QString, refusal);
    QFETCH(int, id);
    const QString folder = cFileLocations::UserProfilesDirectory();
    std::unique_ptr<cFullVolume> volume;
    if (refusal == "full") {
        volume.reset(new cFullVolume(folder, 512 * 1024));
        QVERIFY2(volume->Holds(), volume->Why());
    }
    cRegistryScope registry;
    const UWORD method = UWORD(PARAMETER_BASE + id);
    {
        cUserProfileManager manager(false);
        cProbeObject sender("Sender", 32), other("Other", 32);
        for (cProbeObject* probe : {&sender, &other})
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, manager.GetHandle(), 0, probe->GetHandle(),
                                        method, method, 0, 0));
        const cUserProfile stored = manager.GetUserProfile(UWORD(id));
        const QByteArray storedFile = FileText(UWORD(id));
        sender.mReceived.clear();
        other.mReceived.clear();

        cRecordingLogger logger;
        {
            std::unique_ptr<cReadOnlyMount> readOnly;
            if (refusal != "full") {
                readOnly.reset(new cReadOnlyMount(refusal == "read-only file"
                                                      ? cUserProfileManager::GetUserProfileFilePath(UWORD(id))
                                                      : folder));
                QVERIFY2(readOnly->Holds(), readOnly->Why());
            } else {
                QVERIFY(volume->Fill(0));
            }
            PostAndPoll(ProfileMessage(cUserProfile("Operator", "new", 4321, {true}, true), UWORD(id),
                                       manager.GetHandle(), sender.GetHandle()));
        }
        QVERIFY(manager.GetUserProfile(UWORD(id)) == stored);
        QCOMPARE(FileText(UWORD(id)), storedFile);
        QCOMPARE(int(other.mReceived.size()), 0);
        // The sender's view goes back to the stored profile.
        QCOMPARE(int(sender.mReceived.size()), 1);
        QCOMPARE(sender.mReceived.front().mMethod, method);
        bool valid = false;
        QVERIFY(cUserProfile::UnpackTBNetMessage(sender.mReceived.front(), &valid) == stored);
        QVERIFY(valid);
        QVERIFY(QDir(folder).entryList(QDir::Files).size() == int(cUserProfileManager::NUMBER_OF_PROFILES));
        QVERIFY(logger.Contains("not stored"));
    }
    cUserProfileManager again(false);
    QCOMPARE(again.GetUserProfile(UWORD(id)).mPasswordValue, cEncryption::BlankPasswordValue());
}

void tst_UserProfileManager::refusedMessagesChangeNothing()
{
    cRegistryScope registry;
    cUserProfileManager manager(false);
    cProbeObject client("Client", 32);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, manager.GetHandle(), 0, client.GetHandle(),
                                PARAMETER_BASE + 3, PARAMETER_BASE + 3, 0, 0));
    client.mReceived.clear();
    const QByteArray before = FileText(3);

    cTBNetMessage versionTwo = ProfileMessage(cUserProfile("x", "", 1, {true}, true), 3, manager.GetHandle(), 1);
    versionTwo.SetDataBufferUBYTE(2, 0);
    cTBNetMessage cut = ProfileMessage(cUserProfile("x", "", 1, {true}, true), 3, manager.GetHandle(), 1);
    cut.SetLength(6);
    cRecordingLogger logger;
    PostAndPoll(versionTwo);
    PostAndPoll(cut);

    QVERIFY(logger.Contains("Version mismatch 2"));
    QCOMPARE(FileText(3), before);
    QCOMPARE(manager.GetUserProfile(3).Name(), QString("User 4"));
    QCOMPARE(int(client.mReceived.size()), 0);
}

void tst_UserProfileManager::resetAdministrator_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("changed Admin.prof") << true;
    QTest::newRow("no Admin.prof") << false;
}

void tst_UserProfileManager::resetAdministrator()
{
    QFETCH(bool, fileExists);
    if (fileExists)
        WriteFile(0, "1\nAdmin\n5\n1\nold\n65535\n1\n");
    cRecordingLogger logger;
    cRegistryScope registry;
    cUserProfileManager manager(true);
    QCOMPARE(logger.Count("Admin User Profile reset"), 1);
    QCOMPARE(FileText(0), "1\nAdmin\n" + Blank() + "\n1\n\n65535\n1\n");
    QCOMPARE(manager.GetUserProfile(0).mPasswordValue, cEncryption::BlankPasswordValue());
}

void tst_UserProfileManager::invalidIds()
{
    cRegistryScope registry;
    cUserProfileManager manager(false);
    cRecordingLogger logger;
    QVERIFY(manager.GetUserProfile(32) == cUserProfile());
    QVERIFY(logger.Contains("Invalid User ID 32"));
    manager.SetUserProfile(cUserProfile("x", "", 1, {true}, true), 40);
    QVERIFY(logger.Contains("Invalid User ID 40"));
}

void tst_UserProfileManager::syncSendsStoredProfile()
{
    cRegistryScope registry;
    cUserProfileManager manager(false);
    cProbeObject client("Client", 32);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, manager.GetHandle(), 0, client.GetHandle(),
                                PARAMETER_BASE + 2, PARAMETER_BASE + 31, 0, 1));
    // The link handshake, then the profile.
    QCOMPARE(int(client.mReceived.size()), 2);
    const cTBNetMessage& got = client.mReceived.back();
    QCOMPARE(got.mMethod, UWORD(PARAMETER_BASE + 2));
    bool valid = false;
    QCOMPARE(cUserProfile::UnpackTBNetMessage(got, &valid).Name(), QString("User 32"));
    QVERIFY(valid);
}

ZRM_TEST_GUILESS_MAIN(tst_UserProfileManager)

} // namespace ZRM_TOPIC

#include "tst_userprofilemanager.moc"
