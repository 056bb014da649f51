// The identification enquiry against a stand-in identification object:
// order of enquiries, which failures are asked again, find retries stepped
// by tick, what each answer is stored as, and the set requests.
#include "TBNetTestSupport.h"
#include "cDiscoveryObject.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Counts the find replies the enquiry gets (one per find it sent).
class cCountingDiscovery : public cDiscoveryObject
{
public:
    // The empty name goes straight to the base class, and retries is the limit on find attempts
    // that the tests vary.
    cCountingDiscovery(int retries)
        : cDiscoveryObject(QString(), retries)
    {
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // Counted before the base class acts on the reply, and by source alone, so answers from
        // the identification object leave the count unchanged.
        if (message.mSource == REGISTRY_HANDLE)
            ++mFindReplies;
        cDiscoveryObject::EntrypointMessage(message);
    }
    int mFindReplies = 0;
};

// Stands in for one beat of the registry's clock. It also polls, so a find sent on this tick, its
// reply and the enquiries that follow can be checked as soon as it returns.
void Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = 0;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mSource = INVALID_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
}

using Methods = QList<UWORD>;

} // namespace

// Each test builds a logger, then a registry scope, then the objects, and C++ destroys them in
// reverse, so the registry outlives what is registered in it. The enquiry starts in Poll, not in
// the constructor, which leaves room to attach a spy or set answers first.
class tst_DiscoveryObject : public QObject
{
    Q_OBJECT
private slots:
    void enquiriesInOrder_data();
    void enquiriesInOrder();
    void findIsRetriedEvery125Ticks();
    void givesUpAfterMaximumRetries();
    void storesWhatAnswersHold_data();
    void storesWhatAnswersHold();
    void setRequests();
};

// The failing column is the method whose first request is refused once, with 0 for none. The asked
// column is the whole journal expected afterwards, so a method asked again appears twice in it.
void tst_DiscoveryObject::enquiriesInOrder_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<Methods>("asked");
    QTest::addColumn<bool>("complete");
    // The method numbers are not asked in ascending order: 0x101, the boot status, comes last.
    const Methods all{0x100, 0x103, 0x105, 0x107, 0x109, 0x101};
    QTest::newRow("all answered") << 0 << all << true;
    QTest::newRow("unit type fails: asked again at once")
        << 0x100 << Methods{0x100, 0x100, 0x103, 0x105, 0x107, 0x109, 0x101} << true;
    QTest::newRow("DIP switches fail: asked again at once")
        << 0x109 << Methods{0x100, 0x103, 0x105, 0x107, 0x109, 0x109, 0x101} << true;
    // A failure here is not asked again: the journal ends with the refused method and the
    // completion signal never comes.
    QTest::newRow("unit name fails: waits") << 0x103 << Methods{0x100, 0x103} << false;
    QTest::newRow("network settings fail: waits") << 0x105 << Methods{0x100, 0x103, 0x105} << false;
    QTest::newRow("boot status fails: waits") << 0x101 << all << false;
}

void tst_DiscoveryObject::enquiriesInOrder()
{
    QFETCH(int, failing);
    QFETCH(Methods, asked);
    QFETCH(bool, complete);
    cRecordingLogger logger;
    cRegistryScope scope;
    cIdentificationStandIn identification;
    // For the row with 0 this marks a method that is not among the enquiries, so nothing fails.
    identification.mFailures[UWORD(failing)] = 1;
    cCountingDiscovery discovery(0);
    // The spy must exist before Poll, because the whole enquiry can finish inside that call and
    // its signal would be missed.
    QSignalSpy done(&discovery, &cDiscoveryObject::InitialEnquiryCompleteSignal);
    Poll();
    // 300 ticks cover two retry intervals of 125, so a find wrongly repeated after success would
    // raise mFindReplies above 1.
    for (int i = 0; i < 300; ++i) // ticks change nothing once found
        Tick();
    QCOMPARE(identification.mJournal, asked);
    QCOMPARE(discovery.mFindReplies, 1);
    QCOMPARE(done.count(), complete ? 1 : 0);
    QVERIFY(discovery.IsFound());
    // An enquiry that waits stays in the state of the method it last asked, counted from 2 for the
    // first. With the unit name refused the journal holds 2 entries and the state is 3; with the
    // boot status refused it holds 6 and the state is 7.
    QCOMPARE(discovery.GetState(), complete ? int(cDiscoveryObjectBase::FINISHED)
                                            : int(identification.mJournal.size() + 1));
    // Waiting means idle: no request is left queued that could still move the enquiry on.
    if (!complete)
        QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
}

void tst_DiscoveryObject::findIsRetriedEvery125Ticks()
{
    cRecordingLogger logger;
    cRegistryScope scope;
    // No identification object exists yet, so the first find, sent during Poll, is answered with a
    // failure.
    cCountingDiscovery discovery(3);
    QSignalSpy done(&discovery, &cDiscoveryObject::InitialEnquiryCompleteSignal);
    Poll();
    QCOMPARE(discovery.mFindReplies, 1);
    for (int i = 0; i < 124; ++i)
        Tick();
    QCOMPARE(discovery.mFindReplies, 1);
    // Created between ticks 124 and 125, so only a find sent on the next tick can succeed. A retry
    // sent too early would already have shown in the count above.
    std::unique_ptr<cIdentificationStandIn> identification(new cIdentificationStandIn);
    Tick(); // the 125th: found this time
    QCOMPARE(discovery.mFindReplies, 2);
    QCOMPARE(done.count(), 1);
    QVERIFY(discovery.IsFound());
    // The single Tick carried the find and all six enquiries through to the end.
    QCOMPARE(identification->mJournal.size(), 6);
}

void tst_DiscoveryObject::givesUpAfterMaximumRetries()
{
    cRecordingLogger logger;
    cRegistryScope scope;
    // The first find counts towards the limit, so with 1 there is no second attempt.
    cCountingDiscovery once(1);
    QSignalSpy done(&once, &cDiscoveryObject::InitialEnquiryCompleteSignal);
    Poll();
    QCOMPARE(done.count(), 0);
    // Giving up takes one tick after the failed reply, not a full interval of 125.
    Tick();
    QCOMPARE(done.count(), 1);
    // FINISHED and the completion signal mean only that the enquiry has ended. Whether a unit was
    // there has to be read from IsFound.
    QVERIFY(!once.IsFound());
    QCOMPARE(once.GetState(), int(cDiscoveryObjectBase::FINISHED));
    for (int i = 0; i < 300; ++i)
        Tick();
    QCOMPARE(done.count(), 1);
    QCOMPARE(once.mFindReplies, 1);
}

void tst_DiscoveryObject::storesWhatAnswersHold_data()
{
    QTest::addColumn<QByteArray>("unitType");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("expected"); // major.minor.third|letter|ip|mask|gateway|dhcp
    // The settings answer is 49 bytes: the DHCP flag in byte 0, then address, mask and gateway in
    // 16-byte fields at offsets 1, 17 and 33, padded with spaces that must not appear in the
    // stored strings.
    QByteArray settings(49, ' ');
    settings[0] = 0;
    // Twelve characters with an impossible last part: answers are stored as received, not checked
    // as addresses.
    settings.replace(1, 12, "10.0.0.12345");
    settings.replace(17, 15, "255.255.255.255");
    settings.replace(33, 8, "10.0.0.1");
    // Each digit is a number of its own, so V1.03 reads as 1, 0 and 3. The length of 26 includes
    // the closing NUL.
    QTest::newRow("released version") << QByteArray("ZRM-64 V1.03 - Rev. 62957", 26) << settings
                                      << "1.0.3||10.0.0.12345|255.255.255.255|10.0.0.1|0";
    // A letter in the last place is kept as the letter and leaves the third digit 0.
    QTest::newRow("lettered version") << QByteArray("ZRM-64 V1.0a", 13) << settings
                                      << "1.0.0|a|10.0.0.12345|255.255.255.255|10.0.0.1|0";
    QTest::newRow("no V") << QByteArray("ZRM-64", 7) << QByteArray("\x01", 1)
                          << "0.0.0||||" "|1";
    // The version needs four characters after the V. With only three nothing is taken from it, not
    // even the leading 1.
    QTest::newRow("V with three characters") << QByteArray("ZRM V1.0", 9) << QByteArray()
                                             << "0.0.0|||||0";
    // Neither answer has a NUL, so reading must stop at the message length. The literal is split
    // because \x would otherwise take the digits 10 as part of its escape.
    QTest::newRow("unterminated, short answers") << QByteArray("V2.14") << QByteArray("\x01" "10.1", 5)
                                                 << "2.1.4||10.1|||1";
}

void tst_DiscoveryObject::storesWhatAnswersHold()
{
    QFETCH(QByteArray, unitType);
    QFETCH(QByteArray, settings);
    QFETCH(QString, expected);
    cRecordingLogger logger;
    cRegistryScope scope;
    cIdentificationStandIn identification;
    identification.mAnswers[0x100] = unitType;
    identification.mAnswers[0x105] = settings;
    cCountingDiscovery discovery(0);
    Poll();
    QCOMPARE(discovery.GetState(), int(cDiscoveryObjectBase::FINISHED));
    const QString got =
        QString("%1.%2.%3|%4|%5|%6|%7|%8")
            .arg(discovery.GetFirmwareMajor())
            .arg(discovery.GetFirmwareMinor())
            .arg(discovery.GetFirmwareThirdDigit())
            .arg(discovery.HasFirmwareLetter() ? QString(QChar(discovery.GetFirmwareLetter())) : "")
            .arg(discovery.GetIPAddress(), discovery.GetSubnetMask(), discovery.GetGateway())
            .arg(discovery.GetDHCP());
    QCOMPARE(got, expected);
    QCOMPARE(QByteArray(discovery.GetUnitName()), QByteArray("Front Of House"));
    QCOMPARE(QByteArray(discovery.GetLPCVersion()), QByteArray("LPC 2.1"));
    QVERIFY(discovery.GetDIPSwitch(0) && !discovery.GetDIPSwitch(1) && discovery.GetDIPSwitch(2));
    QCOMPARE(discovery.GetBootStatus(), 0);
}

void tst_DiscoveryObject::setRequests()
{
    cRecordingLogger logger;
    cRegistryScope scope;
    cIdentificationStandIn identification;
    cCountingDiscovery discovery(0);
    Poll();
    // Drops the enquiry's own requests, so the indices below count set requests only.
    identification.mRequests.clear();

    // 21 characters, cut to 16 plus a NUL, which gives the length of 17 checked below.
    discovery.SetUnitName("A very long unit name");
    QVERIFY(discovery.SetNetworkSettings(false, "192.168.100.200", "255.255.0.0", "192.168.0.1"));
    // Too few parts, a part above 255, too many parts, 16 characters in all, and letters. Mask and
    // gateway are valid, so the address alone causes each refusal.
    for (const char* bad : {"192.168.1", "192.168.1.256", "1.2.3.4.5", "192.168.001.0010", "a.b.c.d"})
        QVERIFY2(!discovery.SetNetworkSettings(true, bad, "255.255.0.0", "192.168.0.1"), bad);
    discovery.RequestSyncFS();
    discovery.RequestReboot();
    Poll();

    const auto& r = identification.mRequests;
    // The five refused calls sent nothing; each left only its log line, counted at the end.
    QCOMPARE(r.size(), size_t(4));
    QCOMPARE(r[0].mMethod, UWORD(0x104));
    QCOMPARE(r[0].GetLength(), UWORD(17));
    QCOMPARE(QByteArray(r[0].GetDataBufferString(0)), QByteArray("A very long unit"));
    QCOMPARE(r[1].mMethod, UWORD(0x106));
    // Compared by length because the leading DHCP byte is 0 and would end a C string at once. The
    // fields carry spaces and no NUL: 1 + 3 * 16 = 49.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(r[1].GetDataBuffer()), r[1].GetLength()),
             QByteArray("\x00" "192.168.100.200 255.255.0.0     192.168.0.1     ", 49));
    QCOMPARE(r[2].mMethod, UWORD(0x108));
    QCOMPARE(r[3].mMethod, UWORD(0x10A));
    QCOMPARE(r[3].GetLength(), UWORD(0));
    QCOMPARE(logger.Count("Network settings refused"), 5);
}

ZRM_TEST_MAIN(tst_DiscoveryObject)

} // namespace ZRM_TOPIC

#include "tst_discoveryobject.moc"
