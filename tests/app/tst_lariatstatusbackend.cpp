// The application's expander status backend: the router's questions under
// the dispatch lock, the rebuild of its device views, and the display texts
// of products, locations, positions and cards.
#include "TBNetTestSupport.h"
#include "expansion/LariatUtils.h"
#include "expansion/cLariatDeviceStatusBackend.h"
#include "expansion/cLariatStatusBackend.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

namespace
{
// Builds a device record that is zero apart from byte 9, the cards, the first input, the first
// output and the product. The cards fill the bytes from 22 up to 27, so six fit: a seventh would
// land on byte 28 and be overwritten by the first input.
QByteArray Record(int product, std::initializer_list<int> cards, int firstInput, int firstOutput)
{
    QByteArray r(cLariatStatusManager::DEVICE_RECORD_LENGTH, 0);
    r[9] = 1;
    int i = 22;
    for (int c : cards)
        r[i++] = char(c);
    r[28] = char(firstInput);
    r[29] = char(firstOutput);
    r[30] = char(product);
    return r;
}

// The number counts through the whole tandem input range, not within one device: with the first
// input at 32, number 40 is that device's ninth input.
sAudioSource Source(int number)
{
    sAudioSource s;
    s.mSourceType = TANDEM_INPUT_SOURCE;
    s.mSourceNumber = UWORD(number);
    return s;
}
} // namespace

class tst_LariatStatusBackend : public QObject
{
    Q_OBJECT
private slots:
    void routerQuestions();
    void rebuildSkipsDualMasters();
    void texts_data();
    void texts();
};

// Hands one record straight to the message hook and asks at once, without running the event loop,
// so the answers can't depend on the queued rebuild of the device views.
void tst_LariatStatusBackend::routerQuestions()
{
    cRegistryScope registry(true);
    cLariatStatusBackend backend(nullptr, 0, "SM LARIAT BACKEND TEST", "Unit/SB Net Object");
    // An RB32 at inputs 32-63 and outputs 0-31 with cards mic, digital in,
    // line out and not fitted.
    const QByteArray rb32 = Record(0, {1, 3, 2, 0}, 32, 0);
    backend.DeviceStatusMessageRecieved(2, reinterpret_cast<const UBYTE*>(rb32.constData()), UWORD(rb32.size()));
    // Four cards share the 32 inputs, eight each. Input 32 falls on the mic card and gives 2,
    // input 40 on the digital card and gives 1. Input 50 lies at (50 - 32) / 8 = 2, the line out
    // card, and gives 0, as does input 31 just before the device.
    QCOMPARE(int(backend.audioSourceInputType(Source(31))), 0);
    QCOMPARE(int(backend.audioSourceInputType(Source(32))), 2);
    QCOMPARE(int(backend.audioSourceInputType(Source(40))), 1);
    QCOMPARE(int(backend.audioSourceInputType(Source(50))), 0);
    // Both ranges are checked at their edges: 63 and 31 are the last input and output of the
    // device, 64 and 32 the first past it.
    QVERIFY(backend.deviceConnected(Source(63)));
    QVERIFY(!backend.deviceConnected(Source(64)));
    QVERIFY(backend.outputConnected(31));
    QVERIFY(!backend.outputConnected(32));
}

// Two devices report, a dual master (product 9) and an LB84 (product 5), and a single view must
// come out of the rebuild.
void tst_LariatStatusBackend::rebuildSkipsDualMasters()
{
    cRegistryScope registry(true);
    cLariatStatusBackend backend(nullptr, 0, "SM LARIAT BACKEND TEST", "Unit/SB Net Object");
    QSignalSpy rebuilt(&backend, &cLariatStatusBackend::statusChanged);
    const QByteArray master = Record(9, {0xFD, 0xFD, 0xFD, 0xFD}, 0, 0);
    const QByteArray lb84 = Record(5, {0xFE}, 128, 128);
    // A length of 31 covers bytes 0 to 30, so the product is the last byte handed over.
    backend.DeviceStatusMessageRecieved(0, reinterpret_cast<const UBYTE*>(master.constData()), 31);
    backend.DeviceStatusMessageRecieved(3, reinterpret_cast<const UBYTE*>(lb84.constData()), 31);
    // The hooks only queue the rebuild; it runs on the event loop.
    QVERIFY(backend.deviceBackends().isEmpty());
    // The rebuild needs a running event loop, which the wait provides; the call after it lets
    // anything else still queued finish before the views are counted.
    QTRY_VERIFY_WITH_TIMEOUT(!rebuilt.isEmpty(), 60000);
    QCoreApplication::processEvents();
    QVERIFY(backend.hasConnections());
    QCOMPARE(backend.deviceBackends().size(), 1);
    auto* view = qobject_cast<cLariatDeviceStatusBackend*>(backend.deviceBackends().first());
    QVERIFY(view);
    QCOMPARE(view->productType(), QString("LB84"));
    QCOMPARE(view->deviceType(), QString());
    QVERIFY(!view->showAudioSyncLocked());
    QVERIFY(!view->showPSUStatus());
}

// The texts are worked out here, while the table is filled, so texts() has just two strings to
// compare. Port numbers go through QString::number to fit the same columns.
void tst_LariatStatusBackend::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("rb168") << LariatUtils::GetRBUnitTypeString(1) << "RB168";
    QTest::newRow("dual master") << LariatUtils::GetRBUnitTypeString(9) << "Tandem Dual Master";
    // Product 9 has a name of its own, while 10 gets the same fallback as 12.
    QTest::newRow("rb dual master") << LariatUtils::GetRBUnitTypeString(10) << "Unknown";
    QTest::newRow("no product") << LariatUtils::GetRBUnitTypeString(12) << "Unknown";
    QTest::newRow("port") << LariatUtils::GetLariatPortDescription(1, 9) << "I/O Port 1 Secondary Hub";
    QTest::newRow("bad location") << LariatUtils::GetLariatLocationString(3) << "Unknown";
    QTest::newRow("bad device") << LariatUtils::GetLariatDeviceString(10) << "Unknown";
    QTest::newRow("card 6") << LariatUtils::GetLariatCardDescription(6) << "Deluxe Line Out";
    QTest::newRow("card 13") << LariatUtils::GetLariatCardDescription(13) << "RB168 IO";
    QTest::newRow("card 12") << LariatUtils::GetLariatCardDescription(12) << "RB012 Out";
    QTest::newRow("card 5") << LariatUtils::GetLariatCardDescription(5) << "Card not recognised";
    QTest::newRow("card 0xFE") << LariatUtils::GetLariatCardDescription(0xFE) << "Card not recognised";
    QTest::newRow("update 1") << cLariatDeviceStatusBackend::UpdateStateText(1) << "Update Waiting to Start";
    QTest::newRow("update 4") << cLariatDeviceStatusBackend::UpdateStateText(4) << "Update Failed";
    QTest::newRow("update 0") << cLariatDeviceStatusBackend::UpdateStateText(0) << "";
    QTest::newRow("io port 2") << QString::number(LariatUtils::GetIOPortNumberForLariatLocation(2)) << "1";
    QTest::newRow("io port tandem") << QString::number(LariatUtils::GetIOPortNumberForLariatLocation(0)) << "0";
}

void tst_LariatStatusBackend::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

ZRM_TEST_GUILESS_MAIN(tst_LariatStatusBackend)

} // namespace ZRM_TOPIC

#include "tst_lariatstatusbackend.moc"
