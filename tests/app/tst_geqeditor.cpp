// The graphic EQ editor's backends on the offline application against the
// in-process unit: the form's names and links for a zone and a crossover
// way, the GEQ/PEQ type and the one bypass for both EQs, the graph driver's
// network input (the bands the intermediate sends on linking, refusals of
// short or out-of-range input, equal data) and the reset seek's pending
// resets. The driver and the reset seek are fed on the syscall thread
// while the test reads them on the GUI thread (run under TSan too).
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "processing/GraphicEQConsts.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cGEQGraphBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "editors/cGEQDriver.h"
#include "editors/cGEQFormBackend.h"
#include "editors/cResetSeekObject.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
// Upper bound of each wait. The QTRY macros return as soon as their condition holds, so the large
// value costs time only when a test fails.
constexpr int WAIT_MS = 60000;
const QString ZONE_01 = QStringLiteral("GEQ, Zone Channel 01 - Intermediate");

// A unit object stand-in that counts the resets it is sent.
class cResetTarget : public cNetObject
{
public:
    explicit cResetTarget(const char* name) : cNetObject(name, 0, false, false) {}
    ~cResetTarget() override
    {
        // Unregistering while the syscall thread cannot deliver keeps EntrypointMessage from
        // running on a half-destroyed object. When sLocked deletes the target, this lock is taken
        // a second time on the same thread, so the locker has to allow nesting.
        cSyscallPollLocker lock;
        Unregister();
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // Only the reset method is counted. Anything else goes to the base class, so the target
        // otherwise answers like an ordinary net object.
        if (message.mMethod == M_ALL_COPY_DEFAULT_TO_CURRENT_STORE)
            ++mResets;
        else
            cNetObject::EntrypointMessage(message);
    }
    // Atomic because message delivery increments it on the syscall thread while the test polls it
    // from the GUI thread.
    std::atomic<int> mResets{0};
};

// Deleter for the net objects the tests own. It holds the poll lock for the whole destruction, so
// no message can arrive between the start of the destructor and its end.
struct sLocked {
    template <class T> void operator()(T* object) const
    {
        cSyscallPollLocker lock;
        delete object;
    }
};

// The words expected for one band at 0 dB with the constant-Q bell, in the order A0, A1, A2, B1,
// B2. They come from the same nGraphicEQ design code that the unit's words are compared with, so
// the tests can ask for exact equality.
sGEQBandData FlatBand(int band)
{
    ULONG w[5];
    nGraphicEQ::BandWords(UBYTE(band), GEQ_BELL_CONST_Q, 0.0f, w);
    return sGEQBandData{SLONG(w[0]), SLONG(w[1]), SLONG(w[2]), SLONG(w[3]), SLONG(w[4])};
}

// Builds a band message: one byte of band index, then five big-endian 32-bit words counting up
// from first. A complete message is 1 + 5 * 4 = 21 bytes. BandPayload(27, -5, 21) carries the
// words -5 to -1, and the first of them goes out as FF FF FF FB. A smaller length cuts the tail
// off, which is how the refusal tests get their short input.
QByteArray BandPayload(int band, SLONG first, int length)
{
    QByteArray payload(length, '\0');
    // A payload of length 0 has no band byte to write.
    if (length > 0)
        payload[0] = char(band);
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 4; ++i) {
            // Byte i of word k, most significant first. Word 4 ends at 1 + 16 + 3 = 20, so a
            // length of 20 loses just the last byte of the last word.
            const int at = 1 + 4 * k + i;
            if (at < length)
                payload[at] = char(((first + k) >> (24 - 8 * i)) & 0xFF);
        }
    return payload;
}
} // namespace

class tst_GEQEditor : public QObject
{
    Q_OBJECT
public:
    explicit tst_GEQEditor(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    // Picks a form of zone 1: -1 is the zone's own EQ, 0 to 3 are its crossover ways counted from
    // zero. The object names count from one, so Form(1) is the form whose names say way 02. Any
    // other value ends up at the last way.
    cGEQFormBackend* Form(int way) const
    {
        cZoneChannelBackend* zone = Manager()->zoneChannelBackend(0);
        switch (way) {
        case -1: return zone->geqFormBackend();
        case 0: return zone->xover0GEQFormBackend();
        case 1: return zone->xover1GEQFormBackend();
        case 2: return zone->xover2GEQFormBackend();
        default: return zone->xover3GEQFormBackend();
        }
    }
    // Links the zone's own form again and waits for the links to be made.
    cGEQFormBackend* LinkedForm()
    {
        cGEQFormBackend* form = Form(-1);
        form->RecreateLinks();
        // QVERIFY returns without a value when it fails, which does not compile in a function that
        // returns a pointer, hence the lambda. A time-out is recorded as a failure, but the form
        // is still returned and the caller goes on.
        [&] { QVERIFY(WaitForBuilderIdle(WAIT_MS)); }();
        return form;
    }

    cSystemStartup& mStartup;
    // One observer serves all tests, and the values it has received pile up from one to the next.
    // Tests therefore look at its last value or at what it contains, not at a count.
    std::unique_ptr<cPEQObserver> mObserver;
    std::unique_ptr<cRecordingLogger> mLogger;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        // The start-up finishes in the background: first the connection, then the work that keeps
        // the manager busy. Both must be over before the zones are configured.
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // Four zones, zone 1 with two crossover ways.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // The pair {0, 2} gives zone index 0 two crossover ways. Later tests depend on it: Form(1)
        // has something to link to and Form(2) has not.
        Manager()->setZonesConfig(4, Pairs({}), Ways({{0, 2}}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == 4 && !Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->zoneChannelBackend(0)->NumberOfXOverWays(), 2, WAIT_MS);
        {
            // Held for the construction alone. The block ends before the waits below, which need
            // the syscall thread to run.
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("GEQ Test Observer");
        }
        // Subscribed to the type parameter, so that typeSwitch can see what the form sends.
        mObserver->subscribe(ZONE_01, 0x1002);
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
    }
    void cleanupTestCase()
    {
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }
    // A fresh logger for each test or data row, so that a trace left by an earlier one cannot
    // satisfy a check on the log.
    void init() { mLogger = std::make_unique<cRecordingLogger>(); }
    void cleanup() { mLogger.reset(); }

    // ------------------------------------------------------------- form

    void namesAndLinks()
    {
        cGEQFormBackend* zone = Form(-1);
        cGEQFormBackend* way = Form(1);
        // The names are there before any link is made. The spelling of the way differs between the
        // objects, "XO02" in the hub and "XO 02" in the reset seek, and each is pinned as it
        // stands because look-ups go by name.
        QCOMPARE(QByteArray(zone->Hub()->GetName()), QByteArray("SM GEQ Hub Zone 01"));
        QCOMPARE(QByteArray(way->Hub()->GetName()), QByteArray("SM GEQ Hub Zone 01 XO02"));
        QCOMPARE(zone->geqGraphDriver()->NetObjectName(), QByteArray("SM GEQ Graph Driver 01"));
        QCOMPARE(way->geqGraphDriver()->NetObjectName(), QByteArray("SM GEQ Graph Driver 01 XO02"));
        QCOMPARE(QByteArray(zone->ResetSeek()->GetName()), QByteArray("SM Reset GEQ 01"));
        QCOMPARE(QByteArray(way->ResetSeek()->GetName()), QByteArray("SM Reset GEQ 01 XO 02"));
        QCOMPARE(QByteArray(zone->peqBackend()->GetName()), QByteArray("SM PEQ INTERFACE ZN SEC 01"));
        QCOMPARE(QByteArray(way->peqBackend()->GetName()), QByteArray("SM PEQ INTERFACE XO 02 01"));
        QCOMPARE(zone->geqBackend()->faderDrivers().size(), 28);

        zone->RecreateLinks();
        way->RecreateLinks();
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
        QVERIFY(zone->Hub()->IsTargeted());
        QVERIFY(way->Hub()->IsTargeted());
        QCOMPARE(way->peqBackend()->IntermediateName(),
                 QByteArray("Second Parametric EQ,, XOver 01 Way 02 - Intermediate"));
        // Unlike the names above, the meter's name comes with linking: on a way that does not
        // exist it stays empty, as wayBeyondTheWaysLinksNothing checks.
        QCOMPARE(zone->meterOutputDriver()->netObjectName(), QStringLiteral("SM Zone Meter GEQ 01"));
        QCOMPARE(way->meterOutputDriver()->netObjectName(), QStringLiteral("SM ZoneXOver GEQMeter Out 1 2"));
        QVERIFY(!zone->meterOutputRHSDriver());
        QTRY_VERIFY_WITH_TIMEOUT(zone->ResetSeek()->IsFound(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(way->ResetSeek()->IsFound(), WAIT_MS);
        // The faders follow the unit's (flat) faders.
        auto* fader = qobject_cast<cParamHubCCDriver*>(way->geqBackend()->faderDrivers().at(15));
        QVERIFY(fader);
        QTRY_COMPARE_WITH_TIMEOUT(fader->valueUWORD(), 0x8000, WAIT_MS);
        // The range reaches 0x0C00 to either side of the flat word 0x8000. The graph tests use the
        // upper end, 0x8C00, as +12 dB.
        QCOMPARE(fader->min(), 0x7400);
        QCOMPARE(fader->max(), 0x8C00);
    }

    void linkingBringsTheWholeGraph()
    {
        // A driver of its own on zone 1's intermediate: one link answers
        // with the bypass, all 28 bands and a redraw.
        std::unique_ptr<cGEQDriver, sLocked> driver(new cGEQDriver("Test GEQ Driver", 28));
        // Both spies are in place before Link, since the answers can start to arrive as soon as it
        // is called.
        QSignalSpy bands(driver.get(), &cGEQDriverInterface::BandDataChanged);
        QSignalSpy redraws(driver.get(), &cGEQDriverInterface::RedrawRequested);
        driver->Link(ZONE_01.toLatin1().constData(), 4096, 4099, 4100, 0);
        // A new driver holds zeroed words and signals only data that differs from what it has.
        // Each flat band therefore signals once, and the count is exact even if a band were sent
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(bands.count(), 28, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(redraws.count() >= 1, WAIT_MS);
        for (int b = 0; b < 28; ++b)
            QCOMPARE(driver->GetBandData(b), FlatBand(b));
        QVERIFY(!driver->IsBypassed());

        // And a graph on it draws the flat curve.
        cGEQGraphBackend graph;
        // The size is set first, because the graph needs a width of at least two columns to
        // compute a curve. The driver then triggers the pass that is waited for below.
        graph.setHeight(150.0);
        graph.setWidth(700.0);
        graph.setDriver(driver.get());
        QTRY_VERIFY_WITH_TIMEOUT(!graph.IsPassPending(), WAIT_MS);
        // 0 dB, down to the lowest band.
        for (double total : graph.Total())
            QVERIFY(std::fabs(total) < 0.05);
        // The graph is taken off the driver before the last Link call, so nothing that arrives
        // from here on can start another pass.
        graph.setDriver(nullptr);
        driver->Link(ZONE_01.toLatin1().constData(), 4096, 4099, 4100, 1);
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
    }

    void typeSwitch()
    {
        cGEQFormBackend* form = Form(-1);
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(form->unitTypeIsGEQ(), WAIT_MS);
        // The spies start after the wait for the GEQ type, so changes left over from start-up are
        // not counted.
        QSignalSpy changed(form, &cGEQFormBackend::geqTypeChanged);
        QSignalSpy typeValues(form->TypeDriver(), &cParamHubUBYTEDriver::valueChanged);
        // The current mode writes nothing.
        form->setUnitTypeIsGEQ(true);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(typeValues.count(), 0);

        form->setUnitTypeIsGEQ(false);
        // The form shows the new type at once, without waiting for the unit. The round trip is
        // checked separately, through the observer.
        QVERIFY(!form->unitTypeIsGEQ());
        QVERIFY(changed.count() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(0x1002).contains(4), WAIT_MS);
        // The number of signals for one switch is left open. What counts is that repeating the
        // same mode adds none.
        const int writes = typeValues.count();
        form->setUnitTypeIsGEQ(false);
        QCOMPARE(typeValues.count(), writes);

        form->setUnitTypeIsGEQ(true);
        // The last value is needed here, because a 0 may already be in the history from before the
        // switch. The check for an empty list protects last().
        QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedUBYTE(0x1002).isEmpty()
                                     && mObserver->receivedUBYTE(0x1002).last() == 0,
                                 WAIT_MS);
        // Only types 0 and 4 ever go out from the editor.
        for (int type : mObserver->receivedUBYTE(0x1002))
            QVERIFY(type == 0 || type == 4);
        // Another client's type reaches the form.
        mObserver->setUBYTE(ZONE_01, 0x1002, 4);
        QTRY_VERIFY_WITH_TIMEOUT(!form->unitTypeIsGEQ(), WAIT_MS);
        // Back to the GEQ type, since the later tests use the same form and unit.
        mObserver->setUBYTE(ZONE_01, 0x1002, 0);
        QTRY_VERIFY_WITH_TIMEOUT(form->unitTypeIsGEQ(), WAIT_MS);
    }

    void combinedBypass_data()
    {
        QTest::addColumn<bool>("geq");
        QTest::addColumn<bool>("peq");
        QTest::newRow("neither") << false << false;
        QTest::newRow("GEQ only") << true << false;
        QTest::newRow("GEQ-PEQ only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void combinedBypass()
    {
        QFETCH(bool, geq);
        QFETCH(bool, peq);
        cGEQFormBackend* form = Form(-1);
        auto* both = qobject_cast<cGEQPEQBypassDriver*>(form->bypassDriver());
        QVERIFY(both);
        QCOMPARE(both->parent(), form);
        QSignalSpy changed(both, &cGEQPEQBypassDriver::valueChanged);
        // Both parts are first set to the opposite, so the next two writes are real changes
        // whatever state came before. In the row "GEQ-PEQ only" the pair goes true/false,
        // false/false, false/true: the combined value is never true, yet at least two signals are
        // expected. The signal thus follows the parts, not just the combined result.
        form->GEQBypassDriver()->setValue(!geq);
        form->peqBackend()->SetFullyBypassed(!peq);
        form->GEQBypassDriver()->setValue(geq);
        form->peqBackend()->SetFullyBypassed(peq);
        QVERIFY(changed.count() >= 2);
        QCOMPARE(both->value(), geq && peq);
        QCOMPARE(form->bypassed(), geq && peq);

        // Reading is an AND of the two, but writing sets both. With GEQ bypassed and PEQ not, the
        // value reads false, so true is written here and both must end up bypassed.
        both->setValue(!(geq && peq));
        QCOMPARE(form->GEQBypassDriver()->value(), !(geq && peq));
        QCOMPARE(form->peqBackend()->IsFullyBypassed(), !(geq && peq));
        // Also leaves both EQs active for the next row and the tests after it.
        form->setBypassed(false);
        QVERIFY(!form->GEQBypassDriver()->value());
        QVERIFY(!form->peqBackend()->IsFullyBypassed());
    }

    void wayBeyondTheWaysLinksNothing()
    {
        // Zone 1 has two ways: ways 2 and 3 link nothing.
        cGEQFormBackend* way = Form(2);
        QSignalSpy meters(way, &cGEQFormBackend::meterOutputRHSDriverChanged);
        way->RecreateLinks();
        // Checked without a wait: with no such way no link is started, so there is no answer to
        // wait for.
        QVERIFY(!way->Hub()->IsTargeted());
        QCOMPARE(way->meterOutputDriver()->netObjectName(), QString());
        QCOMPARE(meters.count(), 0);
        QVERIFY(way->peqBackend()->IntermediateName().isEmpty());
        QVERIFY(!way->ResetSeek()->IsFound());
    }

    // ----------------------------------------------------- graph driver

    void driverRefusesBadInput_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("trace");
        // No data at all, a band index without words, and one byte less than the full 21.
        for (int length : {0, 1, 20})
            QTest::addRow("band data of %d bytes", length)
                << 0x1001 << BandPayload(3, 100, length) << QStringLiteral("band data of %1 bytes").arg(length);
        // The valid bands are 0 to 27, so 28 is the first one past the end and 255 the largest a
        // byte can hold. Both rows have the full length, so the index alone causes the refusal.
        QTest::newRow("band 28") << 0x1001 << BandPayload(28, 100, 21) << QStringLiteral("band 28 refused");
        QTest::newRow("band 255") << 0x1001 << BandPayload(255, 100, 21) << QStringLiteral("band 255 refused");
        QTest::newRow("empty bypass") << 0x1000 << QByteArray() << QStringLiteral("bypass of 0 bytes");
    }
    void driverRefusesBadInput()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, payload);
        QFETCH(QString, trace);
        std::unique_ptr<cGEQDriver, sLocked> driver(new cGEQDriver("Test GEQ Input Driver", 28));
        QSignalSpy bands(driver.get(), &cGEQDriverInterface::BandDataChanged);
        QSignalSpy bypass(driver.get(), &cGEQDriverInterface::BypassedChanged);
        QSignalSpy redraws(driver.get(), &cGEQDriverInterface::RedrawRequested);
        mObserver->setParameter(QStringLiteral("Test GEQ Input Driver"), method, payload);
        // Delivered in order: once the redraw is through, so is the refusal.
        mObserver->setParameter(QStringLiteral("Test GEQ Input Driver"), 0x1002, QByteArray());
        // Exactly one redraw: the refused message must not ask for one either.
        QTRY_COMPARE_WITH_TIMEOUT(redraws.count(), 1, WAIT_MS);
        QCOMPARE(bands.count(), 0);
        QCOMPARE(bypass.count(), 0);
        QVERIFY2(mLogger->Contains(trace.toStdString()), qPrintable(trace));
        // A refusal leaves no partial write behind; the words of all bands are still the default
        // ones.
        for (int b = 0; b < 28; ++b)
            QCOMPARE(driver->GetBandData(b), sGEQBandData());
    }

    void driverTakesBandsOnce()
    {
        std::unique_ptr<cGEQDriver, sLocked> driver(new cGEQDriver("Test GEQ Input Driver", 28));
        QSignalSpy bands(driver.get(), &cGEQDriverInterface::BandDataChanged);
        QSignalSpy bypass(driver.get(), &cGEQDriverInterface::BypassedChanged);
        const QString name = QStringLiteral("Test GEQ Input Driver");
        mObserver->setParameter(name, 0x1001, BandPayload(27, -5, 21));
        mObserver->setParameter(name, 0x1001, BandPayload(27, -5, 21));
        // The values 2 and 1 together may give just one change. Being sent after the bands, the
        // bypass also marks the point where both band messages have been handled, so their count
        // can be compared without waiting.
        mObserver->setParameter(name, 0x1000, QByteArray(1, '\x02'));
        mObserver->setParameter(name, 0x1000, QByteArray(1, '\x01'));
        QTRY_COMPARE_WITH_TIMEOUT(bypass.count(), 1, WAIT_MS);
        // Equal data a second time emits nothing.
        QCOMPARE(bands.count(), 1);
        // Argument 0 is the band and arguments 1 to 5 are its words, so argument 5 is B2, here -5
        // + 4 = -1. The negative words show that the sign survives the four bytes.
        QCOMPARE(bands.at(0).at(0).value<UBYTE>(), UBYTE(27));
        QCOMPARE(bands.at(0).at(5).value<SLONG>(), SLONG(-1));
        QCOMPARE(driver->GetBandData(27), (sGEQBandData{-5, -4, -3, -2, -1}));
        QVERIFY(driver->IsBypassed());
    }

    void driverAcrossThreads()
    {
        // The syscall thread writes the cache while the GUI thread's graph
        // reads it on every redraw.
        std::unique_ptr<cGEQDriver, sLocked> driver(new cGEQDriver("Test GEQ Thread Driver", 28));
        cGEQGraphBackend graph;
        graph.setHeight(150.0);
        graph.setWidth(200.0);
        graph.setDriver(driver.get());
        const QString name = QStringLiteral("Test GEQ Thread Driver");
        for (int round = 0; round < 20; ++round) {
            for (int b = 0; b < 28; ++b) {
                const sGEQBandData flat = FlatBand(b);
                // BandPayload can only make words that count up, so just its band byte is kept and
                // the twenty bytes after it are overwritten.
                QByteArray payload = BandPayload(b, 0, 21);
                // Adding the round to A0 makes each round's data new. Equal data would be dropped
                // and the cache written in the first round only. The change is so small that the
                // curve stays at 0 dB.
                const SLONG words[5] = {flat.A0 + round, flat.A1, flat.A2, flat.B1, flat.B2};
                for (int k = 0; k < 5; ++k)
                    for (int i = 0; i < 4; ++i)
                        payload[1 + 4 * k + i] = char((words[k] >> (24 - 8 * i)) & 0xFF);
                mObserver->setParameter(name, 0x1001, payload);
            }
            // Alternates the bypass. The last round is 19, an odd number, so the graph must end up
            // bypassed.
            mObserver->setParameter(name, 0x1000, QByteArray(1, char(round & 1)));
            mObserver->setParameter(name, 0x1002, QByteArray());
            // Lets the graph's passes run between the rounds, so its reads overlap with the writes
            // still arriving.
            QCoreApplication::processEvents();
        }
        // The last message for the last band carries round 19, so this value shows that all band
        // data has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(driver->GetBandData(27).A0, FlatBand(27).A0 + 19, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(graph.bypassed(), WAIT_MS);
        // Band data alone does not make the graph recompute. This redraw comes after the final
        // words, so the curve checked next is built from them.
        mObserver->setParameter(name, 0x1002, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(!graph.IsPassPending() && std::fabs(graph.Total().back()) < 0.01, WAIT_MS);
        graph.setDriver(nullptr);
    }

    // ------------------------------------------------------- reset seek

    void resetBeforeTheObjectIsFound()
    {
        // Declared outside the locked block so that they live to the end of the test. The seek
        // comes second and is therefore destroyed first, before the target it may have found.
        std::unique_ptr<cResetTarget, sLocked> target;
        std::unique_ptr<cResetSeekObject, sLocked> seek;
        {
            cSyscallPollLocker lock;
            target.reset(new cResetTarget("GEQ Test Reset Target"));
            seek.reset(new cResetSeekObject("GEQ Test Reset Seek"));
        }
        // Two presses before any look-up: one reset once found.
        seek->SendResetMessage();
        seek->SendResetMessage();
        // Pending is a state and not a count, which is why two presses end in a single reset
        // below.
        QVERIFY(seek->IsResetPending());
        // A failed look-up keeps it pending.
        seek->Link("GEQ Test No Such Object");
        // The log line is the one sign that the look-up has ended; the pending and found states
        // read the same before and after it.
        QTRY_VERIFY_WITH_TIMEOUT(mLogger->Contains("GEQ Test No Such Object not found"), WAIT_MS);
        QVERIFY(seek->IsResetPending());
        QVERIFY(!seek->IsFound());
        seek->Link("GEQ Test Reset Target");
        QTRY_COMPARE_WITH_TIMEOUT(target->mResets.load(), 1, WAIT_MS);
        QVERIFY(seek->IsFound());
        QVERIFY(!seek->IsResetPending());
        // With the object found, a press is sent without becoming pending first, which brings the
        // count to 2.
        seek->SendResetMessage();
        QTRY_COMPARE_WITH_TIMEOUT(target->mResets.load(), 2, WAIT_MS);

        // Presses racing the look-up's answer (syscall thread) are never
        // lost and never doubled.
        for (int round = 0; round < 30; ++round) {
            // Linking again starts a new look-up, and the press right after it can come before or
            // after the answer. Either way it must give one reset.
            seek->Link("GEQ Test Reset Target");
            seek->SendResetMessage();
            QTRY_VERIFY_WITH_TIMEOUT(seek->IsFound() && !seek->IsResetPending(), WAIT_MS);
            // Two resets came before the loop, so round 0 expects 3 and round 29 expects 32. A
            // lost reset would leave the count short, and a doubled one would push it past the
            // value a later round waits for.
            QTRY_COMPARE_WITH_TIMEOUT(target->mResets.load(), 3 + round, WAIT_MS);
        }
    }

    void formResetReachesTheUnit()
    {
        cGEQFormBackend* form = LinkedForm();
        // The reset needs both EQs reachable: the seek must have found its object and the PEQ must
        // have its handle.
        QTRY_VERIFY_WITH_TIMEOUT(form->ResetSeek()->IsFound(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(form->peqBackend()->PEQHandle() != INVALID_HANDLE, WAIT_MS);
        auto* fader = qobject_cast<cParamHubCCDriver*>(form->geqBackend()->faderDrivers().at(4));
        // Moves the fader at index 4 off its flat position. Without this, the final comparison
        // with 0x8000 would pass even if no reset were sent.
        mObserver->setUWORD(ZONE_01, 0x1025, 0x7800);
        // The change must have reached the form before the reset; otherwise the fader might still
        // read 0x8000 from before and end the last wait too early.
        QTRY_COMPARE_WITH_TIMEOUT(fader->valueUWORD(), 0x7800, WAIT_MS);
        form->reset();
        QTRY_COMPARE_WITH_TIMEOUT(fader->valueUWORD(), 0x8000, WAIT_MS);
    }
};

// The test class takes a running start-up in its constructor, so it is launched through
// RunOnStartup, which supplies one.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_GEQEditor>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_geqeditor.moc"
