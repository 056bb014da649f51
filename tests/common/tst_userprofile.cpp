// The user profile record and its wire form.
#include "TBNetTestSupport.h"
#include "cEncryption.h"
#include "cTBNetMessage.h"
#include "cUserProfile.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

// Checks how a user profile is built, limited in length, packed into a message and read back, and
// how bad input is refused. Packing writes a version byte, the NUL-terminated name, a four-byte
// password value, an active byte, the NUL-terminated comment, a two-byte spare word and a
// permission byte. Unpacking must return a default profile and clear the valid flag when the
// version is wrong or a field is cut short or too long. Qt Test runs refusedPayloads once for each
// row its _data slot adds.
class tst_UserProfile : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void roundTripAtFullLength();
    void wrongVersionGivesDefault();
    void permissions();
    void refusedPayloads_data();
    void refusedPayloads();
};

void tst_UserProfile::defaults()
{
    cUserProfile plain;
    QCOMPARE(plain.mPasswordValue, cEncryption::BlankPasswordValue());
    QVERIFY(!plain.mActive);
    QVERIFY(plain.HasPermission(cUserProfile::CONFIG_PERMISSION));
    QCOMPARE(plain.mSpare, UWORD(0xFFFF));

    cUserProfile admin;
    admin.CreateAdminProfile();
    QCOMPARE(admin.Name(), QString("Admin"));
    QVERIFY(admin.mActive);
    // With the name and the active flag put back, equality shows that an admin profile differs
    // from a default one in nothing else it compares.
    admin.SetName(QString());
    admin.mActive = false;
    QVERIFY(admin == plain);

    // An empty permission list grants nothing, whereas a default profile holds the config
    // permission.
    cUserProfile none("u", "c", 5, {}, true);
    QVERIFY(!none.HasPermission(cUserProfile::CONFIG_PERMISSION));
    cUserProfile cut(QString(20, 'n'), QString(200, 'c'), 5, {true}, true);
    QCOMPARE(cut.Name().size(), 16);
    QCOMPARE(cut.Comment().size(), 154);
}

void tst_UserProfile::roundTripAtFullLength()
{
    cUserProfile profile(QString("ABCDEFGHIJKLMNO\xE9"), QString(154, 'c'), 0xDEADBEEF, {true}, true);
    profile.mSpare = 0x1234;
    cTBNetMessage message;
    cUserProfile::PackTBNetMessage(profile, message);
    // 1 version + 17 name with NUL + 4 password + 1 active + 155 comment with NUL + 2 spare + 1
    // permission = 181 bytes.
    QCOMPARE(message.GetLength(), UWORD(181));
    QCOMPARE(message.GetDataBufferUBYTE(0), UBYTE(1));
    // The password value follows the version byte and the 17 name bytes, so here it starts at
    // offset 18.
    QCOMPARE(message.GetDataBufferULONG(18), ULONG(0xDEADBEEF));

    bool valid = false;
    const cUserProfile back = cUserProfile::UnpackTBNetMessage(message, &valid);
    QVERIFY(valid);
    QVERIFY(back == profile);
    QCOMPARE(back.Name(), profile.Name());
}

void tst_UserProfile::wrongVersionGivesDefault()
{
    cRecordingLogger logger;
    cTBNetMessage message;
    cUserProfile::PackTBNetMessage(cUserProfile("x", "y", 1, {false}, true), message);
    // The value comes first, then the offset: version 2 replaces the 1 at byte 0.
    message.SetDataBufferUBYTE(2, 0);
    // Starts true so that the check below fails unless unpacking itself writes false.
    bool valid = true;
    QVERIFY(cUserProfile::UnpackTBNetMessage(message, &valid) == cUserProfile());
    QVERIFY(!valid);
    QVERIFY(logger.Contains("Version mismatch 2"));
}

void tst_UserProfile::permissions()
{
    cRecordingLogger logger;
    cUserProfile profile;
    QVERIFY(!profile.HasPermission(cUserProfile::NUMBER_OF_PERMISSIONS));
    QVERIFY(logger.Contains("Unknown permission 1"));
    QVERIFY(!profile.HasPermission(-1));
    // An index out of range must change nothing, so the permission is still granted afterwards.
    profile.SetPermission(false, 7);
    QVERIFY(profile.HasPermission(cUserProfile::CONFIG_PERMISSION));
    profile.SetPermission(false, cUserProfile::CONFIG_PERMISSION);
    cUserProfile other;
    other.CopyPermissions(profile);
    QVERIFY(!other.HasPermission(cUserProfile::CONFIG_PERMISSION));
}

void tst_UserProfile::refusedPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    // The literal is split because a hex escape would otherwise take in the b of bob, and its size
    // is given because it holds NULs.
    const QByteArray good = QByteArray("\x01" "bob\0" "\x11\x22\x33\x44" "\x01" "hi\0" "\xFF\xFF" "\x01", 16);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("version only") << QByteArray("\x01", 1);
    QTest::newRow("name without NUL") << QByteArray("\x01" "bob", 4);
    // The 20 zeros more than cover the remaining fields, which leaves the name's length as the
    // only reason to refuse.
    QTest::newRow("name of 17 characters") << (QByteArray("\x01") + QByteArray(17, 'n') + QByteArray(20, '\0'));
    QTest::newRow("cut in the password") << good.left(6);
    QTest::newRow("comment without NUL") << good.left(11);
    // The four zeros supply the NUL, spare word and permission byte, so only the 155th character
    // is wrong.
    QTest::newRow("comment of 155 characters")
        << (QByteArray("\x01" "b\0" "\0\0\0\0" "\x01", 8) + QByteArray(155, 'c') + QByteArray(4, '\0'));
    QTest::newRow("cut in the spare word") << good.left(14);
    QTest::newRow("no permission byte") << good.left(15);
}

void tst_UserProfile::refusedPayloads()
{
    QFETCH(QByteArray, payload);
    cRecordingLogger logger;
    cTBNetMessage message(UWORD(payload.size()));
    if (!payload.isEmpty())
        memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    bool valid = true;
    QVERIFY(cUserProfile::UnpackTBNetMessage(message, &valid) == cUserProfile());
    QVERIFY(!valid);

    // The complete form of the same fields is accepted.
    const QByteArray good = QByteArray("\x01" "bob\0" "\x11\x22\x33\x44" "\x01" "hi\0" "\xFF\xFF" "\x01", 16);
    cTBNetMessage whole(UWORD(good.size()));
    memcpy(whole.GetDataBuffer(), good.constData(), size_t(good.size()));
    const cUserProfile profile = cUserProfile::UnpackTBNetMessage(whole, &valid);
    QVERIFY(valid);
    QCOMPARE(profile.Name(), QString("bob"));
    QCOMPARE(profile.mPasswordValue, ULONG(0x11223344));
    QCOMPARE(profile.Comment(), QString("hi"));
}

ZRM_TEST_GUILESS_MAIN(tst_UserProfile)

} // namespace ZRM_TOPIC

#include "tst_userprofile.moc"
