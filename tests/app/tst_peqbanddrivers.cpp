// A unit parametric EQ's band drivers on the offline application against
// the in-process unit: the hub and look-up names of each location, the
// edge cases of the drivers, reset, and links to crossover-way
// intermediates that do not exist, which must not hold up later links. An
// observer net object plays another client of the unit's objects.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cParamHub.h"
#include "cSystemBuilder.h"
#include "editors/cPEQBandDrivers.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
const QString INPUT_01 = QStringLiteral("Parametric EQ, Input Channel 01 - Intermediate");
const QString INPUT_01_PEQ = QStringLiteral("Parametric EQ, Input Channel 01");

struct sInterfaceDeleter {
    void operator()(cPEQBandDriverInterface* peq) const
    {
        // An input backend's own interface stays with its backend.
        if (!peq || peq->parent())
            return;
        cSyscallPollLocker lock;
        delete peq;
    }
};
using tInterface = std::unique_ptr<cPEQBandDriverInterface, sInterfaceDeleter>;
} // namespace

class tst_PEQBandDrivers : public QObject
{
    Q_OBJECT
public:
    explicit tst_PEQBandDrivers(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
    tInterface mInput;

    // The block's status as the unit answers it now.
    QByteArray Status(const QString& block)
    {
        const int before = mObserver->statusReplies();
        mObserver->requestStatus(block);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(mObserver->statusReplies() > before, WAIT_MS); }();
        return mObserver->lastStatus();
    }
    // An interface whose hub holds the unit's values: its links are queued
    // in parameter order, so the answer on the last one (band 8's width
    // range) means every link is made. Then the PEQ object is found.
    tInterface MakeLinked(cPEQBandDriverInterface::ePEQLocation location, int channel, int way)
    {
        tInterface peq(MakePEQInterface(*Manager(), location, channel, way, false));
        QSignalSpy linked(peq->Hub(), &cParamHub::firstMessageReceivedSignal);
        peq->Hub()->RequestSignalOnFirstMessage(4157);
        {
            cSyscallPollLocker lock;
            peq->CreateAssignments();
        }
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(linked.count(), 1, WAIT_MS);
            QTRY_VERIFY_WITH_TIMEOUT(peq->PEQHandle() != INVALID_HANDLE, WAIT_MS);
        }();
        return peq;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>();
        }
        for (int b = 0; b < 8; ++b)
            mObserver->subscribe(INPUT_01, 4102 + b);
        mInput = MakeLinked(cPEQBandDriverInterface::PEQ_LOCATION_INPUT, 0, -1);
        QVERIFY(mInput->PEQHandle() != INVALID_HANDLE);
        // The observer's links are made by the builder in the background,
        // behind the connection's own, and the interface's answer can come
        // first: a value set before a link exists never reaches the observer.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
    }
    void cleanupTestCase()
    {
        mInput.reset();
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    void inputNames()
    {
        QCOMPARE(QByteArray(mInput->Hub()->GetName()), QByteArray("SM PEQ HUB IP 01"));
        QCOMPARE(QByteArray(mInput->GetName()), QByteArray("SM PEQ INTERFACE Input 01"));
        QCOMPARE(mInput->IntermediateName(), INPUT_01.toLatin1());
        QCOMPARE(mInput->PEQObjectName(), INPUT_01_PEQ.toLatin1());
        QCOMPARE(int(mInput->PEQHandle()), mObserver->handleOf(INPUT_01_PEQ));
        QCOMPARE(mInput->Bands().size(), 8);
        // The unit's band values reached the drivers through the links.
        QCOMPARE(mInput->GetFreqMin(0), UWORD(10699));
        QCOMPARE(mInput->GetFreqMax(0), UWORD(56622));
        QVERIFY(mInput->GetFreq(0) >= 10699);
    }

    // An interface has values for a graph to draw only once the unit has
    // sent every one it draws, the last of them included; hidden and shown
    // again, it keeps them.
    void hasValuesOnceTheUnitSentThem()
    {
        const QString intermediate = QStringLiteral("Parametric EQ, Input Channel 41 - Intermediate");
        // Another client leaves band 1 a high pass and band 8 bypassed, as
        // no driver holds by default; a third sees the unit has them.
        std::unique_ptr<cPEQObserver> watcher;
        {
            cSyscallPollLocker lock;
            watcher = std::make_unique<cPEQObserver>("PEQ Values Watcher");
        }
        watcher->subscribe(intermediate, 4126);
        watcher->subscribe(intermediate, 4141);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        mObserver->setUBYTE(intermediate, 4126, 10);
        mObserver->setUBYTE(intermediate, 4141, 1);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->receivedUBYTE(4126).contains(10), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->receivedUBYTE(4141).contains(1), WAIT_MS);

        tInterface peq(MakePEQInterface(*Manager(), cPEQBandDriverInterface::PEQ_LOCATION_INPUT, 40, -1, false));
        QVERIFY(peq);
        QVERIFY(!peq->HasValues());
        QSignalSpy has(peq.get(), &cPEQDriverInterface::HasValuesChanged);
        int type = -1;
        bool bypassed = false;
        connect(peq.get(), &cPEQDriverInterface::HasValuesChanged, this, [&] {
            type = peq->GetType(0);
            bypassed = peq->IsBypassed(7);
        });
        {
            cSyscallPollLocker lock;
            peq->CreateAssignments();
        }
        QTRY_VERIFY_WITH_TIMEOUT(peq->HasValues(), WAIT_MS);
        QCOMPARE(has.count(), 1);
        QCOMPARE(type, 10);
        QVERIFY(bypassed);

        peq->RemoveAssignments();
        QVERIFY(peq->HasValues());
        {
            cSyscallPollLocker lock;
            peq->CreateAssignments();
        }
        QVERIFY(peq->HasValues());
        QCOMPARE(has.count(), 1);

        mObserver->setUBYTE(intermediate, 4126, 0);
        mObserver->setUBYTE(intermediate, 4141, 0);
        QTRY_VERIFY_WITH_TIMEOUT(peq->GetType(0) == 0 && !peq->IsBypassed(7), WAIT_MS);
        peq->RemoveAssignments();
        cSyscallPollLocker lock;
        watcher.reset();
    }

    void crossoverWayNames()
    {
        cSystemManager* m = Manager();
        const sCarryMark mark = MarkSettingsCarry(*m);
        m->setZonesConfig(8, Pairs({}), Ways({{3, 3}}));
        QTRY_VERIFY_WITH_TIMEOUT(m->numberOfZones() == 8 && !m->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*m, mark));
        cZoneChannelBackend* zone = m->zoneChannelBackend(3);
        QVERIFY(zone);
        QCOMPARE(zone->NumberOfXOverWays(), 3);
        tInterface way = MakeLinked(cPEQBandDriverInterface::PEQ_LOCATION_ZONE_SECOND, 3, 1);
        QCOMPARE(QByteArray(way->Hub()->GetName()), QByteArray("SM PEQ HUB ZN SEC XO 02 04"));
        QCOMPARE(way->IntermediateName(), QByteArray("Second Parametric EQ,, XOver 04 Way 02 - Intermediate"));
        QCOMPARE(way->PEQObjectName(), QByteArray("GEQ-PEQ, XOver Zone 04 Way 02 - 03"));
        QCOMPARE(int(way->PEQHandle()), mObserver->handleOf("GEQ-PEQ, XOver Zone 04 Way 02 - 03"));

        tInterface zonePEQ = MakeLinked(cPEQBandDriverInterface::PEQ_LOCATION_ZONE, 3, -1);
        QCOMPARE(QByteArray(zonePEQ->Hub()->GetName()), QByteArray("SM PEQ HUB ZN 04"));
        QCOMPARE(zonePEQ->IntermediateName(), QByteArray("Parametric EQ, Zone Channel 04 - Intermediate"));
        QCOMPARE(zonePEQ->PEQObjectName(), QByteArray("Parametric EQ, Zone 04"));
        tInterface second = MakeLinked(cPEQBandDriverInterface::PEQ_LOCATION_ZONE_SECOND, 3, -1);
        QCOMPARE(QByteArray(second->Hub()->GetName()), QByteArray("SM PEQ HUB ZN SEC 04"));
        QCOMPARE(second->PEQObjectName(), QByteArray("GEQ-PEQ, Zone 04"));
        QCOMPARE(int(second->PEQHandle()), mObserver->handleOf("GEQ-PEQ, Zone 04"));
    }

    void edgeCases_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::newRow("type outside the offered six") << "type 16";
        QTest::newRow("narrowed range clamps the frequency") << "range";
        QTest::newRow("gain above the driver range") << "+20 dB";
        QTest::newRow("band range from the graph") << "SetBandFreqRange";
        QTest::newRow("band index 8") << "band 8";
        QTest::newRow("reset restores the defaults") << "reset";
        QTest::newRow("reset before the look-up") << "reset unfound";
    }
    void edgeCases()
    {
        QFETCH(QString, edge);
        cPEQBandDriverInterface& peq = *mInput;
        QSignalSpy types(&peq, &cPEQDriverInterface::TypeChanged);
        QSignalSpy freqs(&peq, &cPEQDriverInterface::FreqChanged);
        QSignalSpy ranges(&peq, &cPEQDriverInterface::FreqRangeChanged);
        QSignalSpy gains(&peq, &cPEQDriverInterface::GainChanged);
        QStringList order;
        QObject rowScope;
        connect(&peq, &cPEQDriverInterface::FreqChanged, &rowScope, [&order] { order << "freq"; });
        connect(&peq, &cPEQDriverInterface::FreqRangeChanged, &rowScope, [&order] { order << "range"; });
        auto* band2 = static_cast<cPEQBandDrivers*>(peq.Bands().at(2));

        if (edge == "type 16") {
            mObserver->setUBYTE(INPUT_01, 4126 + 2, 16);
            QTRY_VERIFY_WITH_TIMEOUT(!types.isEmpty(), WAIT_MS);
            QCOMPARE(types.last().at(0).toUInt(), 2u);
            QCOMPARE(int(types.last().at(1).value<UBYTE>()), 16);
            QCOMPARE(int(peq.GetType(2)), 16);
            QCOMPARE(band2->peqTypeValue(), -1);
            band2->setPEQTypeValue(5);
            QCOMPARE(int(peq.GetType(2)), 10);
            QCOMPARE(band2->peqTypeValue(), 5);
            band2->setPEQTypeValue(6);
            QCOMPARE(int(peq.GetType(2)), 10);
        } else if (edge == "range") {
            // The unit's range message, as the intermediate sends it.
            peq.SetBandFreq(3, 30000);
            order.clear();
            QByteArray range;
            range.append(char(0x5A)).append(char(0x00)).append(char(0x6A)).append(char(0x00)).append(char(0));
            mObserver->setParameter("SM PEQ HUB IP 01", 4142 + 3, range);
            QTRY_VERIFY_WITH_TIMEOUT(order.size() >= 2, WAIT_MS);
            QCOMPARE(order.mid(0, 2), QStringList({"freq", "range"}));
            QCOMPARE(peq.GetFreq(3), UWORD(0x6A00));
            QCOMPARE(ranges.last().at(1).value<UWORD>(), UWORD(0x5A00));
            QCOMPARE(ranges.last().at(2).value<UWORD>(), UWORD(0x6A00));
        } else if (edge == "+20 dB") {
            // From another value, whatever the unit kept from an earlier run.
            peq.SetBandGain(1, GAIN(-6 * 256));
            peq.SetBandGain(1, GAIN(20 * 256));
            QCOMPARE(peq.GetGain(1), GAIN(15 * 256));
            QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(4102 + 1).contains(0x8F00), WAIT_MS);
            QVERIFY(!mObserver->received(4102 + 1).contains(0x9400));
            QVERIFY(!gains.isEmpty());
        } else if (edge == "SetBandFreqRange") {
            const UWORD freq = peq.GetFreq(0);
            const UWORD min = peq.GetFreqMin(0);
            const UWORD max = peq.GetFreqMax(0);
            peq.SetBandFreqRange(0, 20000, 21000);
            QCOMPARE(peq.GetFreq(0), freq);
            QCOMPARE(peq.GetFreqMin(0), min);
            QCOMPARE(peq.GetFreqMax(0), max);
            QVERIFY(freqs.isEmpty() && ranges.isEmpty());
        } else if (edge == "band 8") {
            peq.SetBandGain(8, 512);
            peq.SetBandFreq(8, 30000);
            peq.SetBandType(8, 3);
            QCOMPARE(int(peq.GetGain(8)), 0);
            QCOMPARE(int(peq.GetFreq(8)), 0);
            QCOMPARE(int(peq.GetType(8)), 0);
            QVERIFY(gains.isEmpty() && freqs.isEmpty() && types.isEmpty());
        } else if (edge == "reset") {
            mObserver->setParameter(INPUT_01_PEQ, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
            const QByteArray defaults = Status(INPUT_01_PEQ);
            QVERIFY(!defaults.isEmpty());
            peq.SetBandGain(4, GAIN(-6 * 256));
            // Band 5's new gain itself, not just any difference from the
            // defaults: the hub sends it on a later tick, and a reset sent
            // before it would be undone by it.
            QTRY_VERIFY_WITH_TIMEOUT(Status(INPUT_01_PEQ) != defaults && mObserver->bandRecord(4).value(0) == -6 * 256,
                                     WAIT_MS);
            peq.reset();
            QTRY_COMPARE_WITH_TIMEOUT(Status(INPUT_01_PEQ), defaults, WAIT_MS);
            // The defaults came back to the drivers as well.
            QTRY_COMPARE_WITH_TIMEOUT(int(peq.GetGain(4)), mObserver->bandRecord(4).value(0), WAIT_MS);
        } else if (edge == "reset unfound") {
            // Neither before its look-up nor after a failed one does a
            // reset go anywhere; the block keeps its state.
            peq.SetBandGain(5, 0);
            peq.SetBandGain(5, GAIN(3 * 256));
            QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(4102 + 5).contains(0x8300), WAIT_MS);
            const QByteArray changed = Status(INPUT_01_PEQ);
            tInterface unfound;
            {
                cSyscallPollLocker lock;
                unfound.reset(new cPEQBandDriverInterface(nullptr, *Manager(), "SM PEQ INTERFACE Unfound 41",
                                                          cPEQBandDriverInterface::PEQ_LOCATION_INPUT, 40, -1));
            }
            QCOMPARE(unfound->PEQHandle(), INVALID_HANDLE);
            unfound->reset();
            QCOMPARE(Status(INPUT_01_PEQ), changed);
        }
    }

    void missingWayLinksAreDropped()
    {
        // Zone 6 has no crossover: its way intermediates do not exist.
        tInterface missing(MakePEQInterface(*Manager(), cPEQBandDriverInterface::PEQ_LOCATION_ZONE_SECOND, 5, 2));
        // The links queued behind the missing ones are made.
        tInterface later = MakeLinked(cPEQBandDriverInterface::PEQ_LOCATION_INPUT, 1, -1);
        QCOMPARE(missing->PEQHandle(), INVALID_HANDLE);
        missing->reset();
        later->SetBandGain(0, GAIN(256));
        mObserver->subscribe("Parametric EQ, Input Channel 02 - Intermediate", 4102);
        // The observer's link is made by the builder in its own time; a
        // value set before it exists never reaches the observer.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        later->SetBandGain(0, GAIN(512));
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(4102).contains(0x8200), WAIT_MS);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_PEQBandDrivers>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_peqbanddrivers.moc"
