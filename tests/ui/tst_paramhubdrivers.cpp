// The typed hub drivers: conversions between position and raw word, what
// reaches the wire at the next tick, and the order of change signals.
#include "UiTestSupport.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
// First of the consecutive parameter IDs that the tests write to; multiValWrites also uses P0 + 1.
constexpr UWORD P0 = PARAMETER_BASE;

// Owns the hub but only refers to the net, so each test declares the net first and it outlives
// this object.
struct sHubOnTarget {
    sHubOnTarget(cUiNetFixture& net, UWORD params = 4)
        : mNet(net)
        , mHub(new cParamHub("SM Driver Hub", nullptr, params))
    {
        // Subscribes the target to params consecutive IDs, P0 to P0 + 3 by default. A test that
        // uses a higher ID has to pass a larger count.
        for (UWORD p = P0; p < P0 + params; ++p)
            net.SubscribeTarget(mHub->GetHandle(), p);
    }
    ~sHubOnTarget() { delete mHub; }
    // Payloads sent at the next tick.
    QList<QByteArray> TickPayloads()
    {
        // Driver writes reach the wire at the tick, so the messages are collected after it. Tests
        // also call this just to drain earlier writes before checking later ones.
        mNet.Tick();
        QList<QByteArray> payloads;
        for (const auto& m : mNet.TakeParameterMessages())
            payloads.append(cUiNetFixture::Payload(m));
        return payloads;
    }
    cUiNetFixture& mNet;
    cParamHub* mHub;
};

QByteArray Word(UWORD w)
{
    // High byte first, so 0x6700 becomes 67 00. The count-and-char constructor keeps zero bytes,
    // which a plain C string would cut off.
    return QByteArray(1, char(w >> 8)) + QByteArray(1, char(w & 0xFF));
}
} // namespace

// Qt Test runs the private slots as tests. Q_OBJECT in a .cpp file needs the .moc include at the
// end.
class tst_ParamHubDrivers : public QObject
{
    Q_OBJECT
private slots:
    void ccConversions_data();
    void ccConversions();
    void ccSetRange();
    void boolWrites();
    void multiValWrites();
    void rangeDriverDefaults();
};

// Qt Test calls this before ccConversions, which then runs once per row. Column names and types
// must match the QFETCH lines there.
void tst_ParamHubDrivers::ccConversions_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("zeroAtMin");
    QTest::addColumn<bool>("zeroInfAtMax");
    QTest::addColumn<QString>("write"); // value, valueUWORD, networkValue or network
    // A double holds both fractional positions and whole words, up to 70000 here.
    QTest::addColumn<double>("input");
    QTest::addColumn<int>("raw");
    QTest::addColumn<float>("position");

    const int gMin = 0x4400, gMax = 0x8A00;
    // With zeroAtMin, position 0.0 gives the word 0 instead of min, 0x4400.
    QTest::newRow("gain 0.0 sends off") << gMin << gMax << true << false << "value" << 0.0 << 0 << 0.0f;
    QTest::newRow("gain 1.0") << gMin << gMax << true << false << "value" << 1.0 << gMax << 1.0f;
    // The span is 0x8A00 - 0x4400 = 0x4600; half of it, 0x2300, added to min gives 0x6700.
    QTest::newRow("gain 0.5") << gMin << gMax << true << false << "value" << 0.5 << 0x6700 << 0.5f;
    QTest::newRow("gain above 1") << gMin << gMax << true << false << "value" << 1.7 << gMax << 1.0f;
    QTest::newRow("gain below 0") << gMin << gMax << true << false << "value" << -0.3 << 0 << 0.0f;
    QTest::newRow("gain word above max") << gMin << gMax << true << false << "valueUWORD"
                                         << double(0x9000) << gMax << 1.0f;
    // A word below min becomes 0 here, not min, because zeroAtMin is set.
    QTest::newRow("gain word below min") << gMin << gMax << true << false << "valueUWORD"
                                         << double(0x1000) << 0 << 0.0f;
    QTest::newRow("gain network 0") << gMin << gMax << true << false << "network" << 0.0 << 0 << 0.0f;
    // 70000 - 65536 = 4464, so the value wraps to 16 bits and is not clamped to max.
    QTest::newRow("networkValue low 16 bits") << 0 << 0xFFFF << false << false << "networkValue"
                                              << 70000.0 << 4464 << float(4464.0 / 65535.0);
    QTest::newRow("no zeroAtMin keeps min") << 100 << 200 << false << false << "value" << 0.0 << 100 << 0.0f;
    QTest::newRow("inf network 0 is top") << 1 << 500 << false << true << "network" << 0.0 << 0 << 1.0f;
    // With zeroInfAtMax, a word above max is stored as 0, which reads back as position 1.0.
    // Writing position 1.0 itself, as in the next row, gives max, 500.
    QTest::newRow("inf word above max") << 1 << 500 << false << true << "valueUWORD" << 600.0 << 0 << 1.0f;
    QTest::newRow("inf 1.0 is max") << 1 << 500 << false << true << "value" << 1.0 << 500 << 1.0f;
    // A word from the network is kept as received, 900; only the position is limited to 1.0.
    QTest::newRow("network unclamped") << 1 << 500 << false << true << "network" << 900.0 << 900 << 1.0f;
}

void tst_ParamHubDrivers::ccConversions()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(bool, zeroAtMin);
    QFETCH(bool, zeroInfAtMax);
    QFETCH(QString, write);
    QFETCH(double, input);
    QFETCH(int, raw);
    QFETCH(float, position);

    cUiNetFixture net;
    sHubOnTarget hub(net);
    cParamHubCCDriver* cc =
        hub.mHub->CCDriverForParam(P0, UWORD(min), UWORD(max), zeroAtMin, zeroInfAtMax);
    // Start inside the range, so every write below is a change.
    cc->setValue(0.25f);
    // Drains the starting value so that the later tick shows only the write under test. The spy is
    // created afterwards for the same reason.
    hub.TickPayloads();
    QSignalSpy changed(cc, &cParamHubCCDriver::valueChanged);

    // The value path converts to float first. Names other than value and network are used directly
    // as property names with an int.
    if (write == "value")
        QVERIFY(cc->setProperty("value", float(input)));
    else if (write == "network")
        net.Send(hub.mHub->GetHandle(), P0, Word(UWORD(input)));
    else
        QVERIFY(cc->setProperty(write.toLatin1().constData(), int(input)));

    QCOMPARE(cc->valueUWORD(), raw);
    QCOMPARE(cc->property("networkValue").toInt(), raw);
    QCOMPARE(cc->value(), position);
    QCOMPARE(changed.count(), 1);
    const QList<QByteArray> sent = hub.TickPayloads();
    // A change that came from the network must not be sent back to it.
    if (write == "network")
        QVERIFY(sent.isEmpty());
    else
        QCOMPARE(sent, QList<QByteArray>{Word(UWORD(raw))});
}

void tst_ParamHubDrivers::ccSetRange()
{
    cUiNetFixture net;
    sHubOnTarget hub(net);
    cParamHubCCDriver* cc = hub.mHub->GainDriverForParam(P0, 0x4400, 0x8A00, true);
    // 0x8000 lies inside both the first range and the wider one below, so only the position
    // changes when the range grows.
    cc->setValueUWORD(0x8000);
    hub.TickPayloads();
    QStringList order;
    connect(cc, &cParamHubCCDriver::rangeChanged, [&] { order << "range"; });
    connect(cc, &cParamHubCCDriver::valueChanged, [&] { order << "value"; });

    // Setting an identical range must emit nothing and send nothing.
    cc->setRange(0x4400, 0x8A00, true);
    QVERIFY(order.isEmpty());
    QVERIFY(hub.TickPayloads().isEmpty());

    cc->setRange(0x4400, 0x8C00, true);
    QCOMPARE(order, (QStringList{"range", "value"}));
    QCOMPARE(cc->range(), 0x4800);
    QCOMPARE(cc->valueUWORD(), 0x8000);
    // 0x8000 - 0x4400 = 0x3C00 over the new span 0x4800, about 0.833; with the old span 0x4600 it
    // was about 0.857.
    QCOMPARE(cc->value(), float(0x3C00) / float(0x4800));
    // The word goes out again after a range change even though it is still 0x8000.
    QCOMPARE(hub.TickPayloads(), QList<QByteArray>{Word(0x8000)});

    // A range that leaves the value above max moves it to the new top.
    cc->setRange(0x4400, 0x7000, true);
    QCOMPARE(cc->valueUWORD(), 0x7000);
    QCOMPARE(cc->value(), 1.0f);
}

void tst_ParamHubDrivers::boolWrites()
{
    cUiNetFixture net;
    sHubOnTarget hub(net);
    cParamHubBoolDriver* mute = hub.mHub->BoolDriverForParam(P0, false);
    QSignalSpy changed(mute, &cParamHubBoolDriver::valueChanged);
    mute->setValue(true);
    // Repeating the current value emits no second signal.
    mute->setValue(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(hub.TickPayloads(), QList<QByteArray>{QByteArray("\x01", 1)});

    mute->setValue(false);
    mute->setValue(true);
    mute->setValue(false);
    // Three writes between ticks collapse into one message with the last value. The explicit
    // length keeps the zero byte in the expected payload.
    QCOMPARE(hub.TickPayloads(), QList<QByteArray>{QByteArray("\x00", 1)});
}

void tst_ParamHubDrivers::multiValWrites()
{
    cUiNetFixture net;
    sHubOnTarget hub(net);
    cParamHubMultiValDriver* bytes = hub.mHub->MultiUBYTEDriverForParam(P0, 1);
    cParamHubMultiValDriver* words = hub.mHub->MultiUWORDDriverForParam(P0 + 1, 2);
    QSignalSpy changed(bytes, &cParamHubMultiValDriver::valueChanged);

    // 300 does not fit a byte: the driver logs it and keeps 300 as its value, but sends only the
    // low byte, 300 - 256 = 44 = 0x2C.
    bytes->setValue({300});
    QVERIFY(net.mLogger.Contains("cParamHubMultiValDriver::setValue non-byte value submitted"));
    QCOMPARE(bytes->value(), QList<int>{300});
    words->setValue({70000, 1, 2}); // another length travels whole
    QVERIFY(net.mLogger.Contains("cParamHubMultiValDriver::setValue non-UWORD value submitted"));
    // 70000 is cut to 16 bits, 4464 = 0x1170, and each word is sent high byte first. All three
    // words go out although the driver was requested with 2.
    QCOMPARE(hub.TickPayloads(),
             (QList<QByteArray>{QByteArray("\x2C", 1), QByteArray("\x11\x70\x00\x01\x00\x02", 6)}));

    // The same list again is no change, since the driver still holds 300 and not the truncated 44.
    bytes->setValue({300});
    QCOMPARE(changed.count(), 1);
    QVERIFY(hub.TickPayloads().isEmpty());
}

void tst_ParamHubDrivers::rangeDriverDefaults()
{
    cUiNetFixture net;
    sHubOnTarget hub(net);
    cParamHubRangeDriver* range = hub.mHub->RangeDriverForParam(P0);
    // The casts give both sides of QCOMPARE the same type.
    QCOMPARE(range->min(), UWORD(0));
    QCOMPARE(range->max(), UWORD(255));
    QCOMPARE(range->zeroAtMin(), false);
    QCOMPARE(range->property("max").toInt(), 255);
}

ZRM_TEST_GUILESS_MAIN(tst_ParamHubDrivers)

} // namespace ZRM_TOPIC

#include "tst_paramhubdrivers.moc"
