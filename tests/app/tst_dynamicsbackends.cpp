// The dynamics editors' backends on the offline application against the
// in-process unit: the side-chain filter as a two-band source, the gate's
// and compressor's hubs, meters, key source text and chooser, and the zone
// and crossover-way limiters with their meters and faders. An observer net
// object plays another client of the unit's objects.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "DynamicsTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "UnitSettled.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cGridSelectionTabsBackend.h"
#include "cHistoryMeterDriver.h"
#include "routing/cInputChannelBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "routing/cZoneChannelBackend.h"
#include "editors/cCompressorBackend.h"
#include "editors/cGateBackend.h"
#include "editors/cLimiterBackend.h"
#include "editors/cSideChainPEQDriverInterface.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <initializer_list>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
// The cases run one after another on a single connected application with eight zones, so a case
// that changes stereo flags or the zone layout puts them back. Each editor case makes the editors
// of a channel, has them link their hubs to the unit's intermediate objects with RecreateLinks,
// and releases them at the end. Values are then followed both ways: from a driver to the observer,
// and from the observer back to a driver. Links are made in the background by the system builder,
// so counts and writes wait for it to be idle where a pending link could disturb them.
constexpr int WAIT_MS = 60000;

// Subscribers of a parameter of "SM Meter Repeater".
int RepeaterLinks(UWORD param)
{
    // Held over both the lookup and the count, so that the repeater found is still there when it
    // is asked.
    cSyscallPollLocker lock;
    cNetObject* repeater = gRegistryRouter ? gRegistryRouter->FindObjectByName("SM Meter Repeater") : nullptr;
    // A missing repeater gives -1, apart from 0 for one without subscribers. A check for one link
    // more than before then waits for 0 and fails as long as the repeater is missing.
    return repeater ? repeater->GetNumberOfInformListItems(param) : -1;
}

// Something showing each of the meters, as an editor does; a meter is
// linked only while watched so.
QList<QMetaObject::Connection> WatchMeters(std::initializer_list<cQtSignalSlotMeterDriver*> meters)
{
    // The connections do nothing when the value changes; that they exist is what counts as
    // watching.
    QList<QMetaObject::Connection> viewers;
    // Right-hand meters of a mono limiter are null and are skipped, so a caller can pass the full
    // set.
    for (cQtSignalSlotMeterDriver* meter : meters)
        if (meter)
            viewers << QObject::connect(meter, &cQtSignalSlotMeterDriver::FloatValueChanged, meter, [] {});
    // Dropping these handles does not disconnect anything. The caller has to disconnect them to
    // end the watching.
    return viewers;
}

// A running total, compared before and after a RecreateLinks call to show that it asked for no
// link.
ULONG RequestedLinks()
{
    cSyscallPollLocker lock;
    return gSystemBuilder ? gSystemBuilder->GetNumberOfRequestedLinks() : 0;
}

QList<int> Pair(int type, int number)
{
    // The order is channel type, then number counted from 0, with type 0 for inputs and 1 for
    // zones: (1, 2) is zone 3.
    return QList<int>{type, number};
}

// The select driver as the unit would set it.
void SetSourceFromUnit(cParamHubMultiValDriver* select, int type, int number)
{
    // Enters on the hub's side of the driver, as an incoming value does, where gridItemChosen
    // stands for the user's choice.
    select->setValueFromHub(Pair(type, number));
}
} // namespace

class tst_DynamicsBackends : public QObject
{
    Q_OBJECT
public:
    explicit tst_DynamicsBackends(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSystemStartup& mStartup;
    // A registered net object, so it is made and destroyed under the dispatch lock.
    std::unique_ptr<cPEQObserver> mObserver;
    // Replaced for every test function, so a log line found by Contains was written during that
    // test.
    std::unique_ptr<cRecordingLogger> mLogger;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        // Being connected and being done with the start are separate states, and both are waited
        // for before the zones are changed.
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // Eight zones, zone 4 (index 3) with three crossover ways.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // The mark is taken before the change, so that the wait further down is for the carrying
        // over that this change causes.
        Manager()->setZonesConfig(8, Pairs({}), Ways({{3, 3}}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == 8 && !Manager()->isBusy(), WAIT_MS);
        // The names below must not be put back by the unit's recall of the
        // settings it carried across the change.
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Dynamics Test Observer");
        }
        // The names hub's links bring the unit's names once made; names set
        // before that would be overwritten by them.
        QVERIFY(WaitForBuilderIdle());
        // The chooser and source texts compared later are built from these names, such as "1: Mic
        // 1" and "3: Room 3".
        for (int i = 0; i < 8; ++i)
            Manager()->inputChannelBackend(i)->setName(QStringLiteral("Mic %1").arg(i + 1));
        for (int z = 0; z < 8; ++z)
            Manager()->zoneChannelBackend(z)->setName(QStringLiteral("Room %1").arg(z + 1));
    }
    void cleanupTestCase()
    {
        {
            // The observer leaves the registry while the unit is still connected, and under the
            // lock, so no message is being dispatched to it meanwhile.
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }
    void init() { mLogger = std::make_unique<cRecordingLogger>(); }
    void cleanup() { mLogger.reset(); }

    // ------------------------------------------------- side-chain interface

    void sideChainInterfaceBands()
    {
        // This hub is given no target. The test plays the unit by setting its drivers from the
        // hub's side, so the filter is examined without any link.
        cParamHub* hub;
        {
            cSyscallPollLocker lock;
            hub = new cParamHub("SM Test Side Chain Hub", nullptr, 18);
        }
        // The two large numbers are the lowest and highest value of the driver. The band's limits
        // reported by the filter come from them.
        cParamHubCCDriver* hp = hub->CCDriverForParam(0x1008, 10699, 47406, false, false);
        cParamHubCCDriver* lp = hub->CCDriverForParam(0x1009, 22611, 56622, false, false);
        cParamHubCCDriver* bp = hub->CCDriverForParam(0x1002, 16791, 53226, false, false);
        cParamHubUBYTEDriver* hpType = hub->UBYTEDriverForParam(0x100C);
        cParamHubUBYTEDriver* lpType = hub->UBYTEDriverForParam(0x100D);
        cParamHubBoolDriver* bpOn = hub->BoolDriverForParam(0x1001, false);
        cParamHubBoolDriver* bypass = hub->BoolDriverForParam(0x1000, false);
        // Has no parent and is owned here, so that it can be destroyed ahead of the hub whose
        // drivers it is connected to.
        auto filter = std::make_unique<cSideChainPEQDriverInterface>(nullptr);
        filter->CreateConnections(hp, lp, bp, hpType, lpType, bpOn, bypass);
        hp->setValueFromHub(20000);
        lp->setValueFromHub(50000);
        bp->setValueFromHub(30000);
        hpType->setValueFromHub(10);
        lpType->setValueFromHub(4);

        // With the band-pass off, band 0 stands for the high-pass and band 1 for the low-pass.
        QCOMPARE(filter->GetType(0), UBYTE(10));
        QCOMPARE(filter->GetFreq(0), UWORD(20000));
        QCOMPARE(filter->GetFreq(1), UWORD(50000));
        QCOMPARE(filter->GetFreqMin(0), UWORD(10699));

        // Band-pass on: band 0 is the band-pass.
        bpOn->setValueFromHub(true);
        // The band-pass reports type 0 for band 0, although the high-pass type driver still holds
        // 10.
        QCOMPARE(filter->GetType(0), UBYTE(0));
        QCOMPARE(filter->GetFreq(0), UWORD(30000));
        QCOMPARE(filter->GetFreqMin(0), UWORD(16791));
        QCOMPARE(filter->GetFreqMax(0), UWORD(53226));
        // With the band-pass on, neither type write reaches its driver: the high-pass keeps 10 and
        // the low-pass 4.
        filter->SetBandType(0, 17);
        filter->SetBandType(1, 18);
        QCOMPARE(int(hpType->value()), 10);
        QCOMPARE(int(lpType->value()), 4);
        // Frequencies are held within the band-pass driver's own range: 60000 becomes 53226, and
        // 100 becomes 16791. The high-pass keeps its 20000, as band 0 does not write to it now.
        filter->SetBandFreq(0, 60000);
        QCOMPARE(bp->valueUWORD(), 53226);
        filter->SetBandFreq(0, 100);
        QCOMPARE(bp->valueUWORD(), 16791);
        QCOMPARE(hp->valueUWORD(), 20000);
        // While on, the high-pass band is silent.
        QSignalSpy freq(filter.get(), &cPEQDriverInterface::FreqChanged);
        QSignalSpy type(filter.get(), &cPEQDriverInterface::TypeChanged);
        // The value is taken in without a signal. It appears once the band-pass goes off, as
        // F0:21000 below.
        hp->setValueFromHub(21000);
        QCOMPARE(freq.count(), 0);

        // Off: both bands again, low-pass first, frequencies before types.
        QList<QString> order;
        // Both signals write to one list, because two separate spies would not show in what order
        // a frequency and a type came.
        connect(filter.get(), &cPEQDriverInterface::FreqChanged, this,
                [&order](uint b, UWORD f) { order << QStringLiteral("F%1:%2").arg(b).arg(f); });
        connect(filter.get(), &cPEQDriverInterface::TypeChanged, this,
                [&order](uint b, UBYTE t) { order << QStringLiteral("T%1:%2").arg(b).arg(t); });
        bpOn->setValueFromHub(false);
        QCOMPARE(order, (QList<QString>{"F1:50000", "F0:21000", "T1:4", "T0:10"}));
        // The same call that was ignored above reaches the high-pass type driver again.
        filter->SetBandType(0, 17);
        QCOMPARE(int(hpType->value()), 17);

        QSignalSpy fully(filter.get(), &cPEQDriverInterface::FullyBypassedChanged);
        bypass->setValueFromHub(true);
        QCOMPARE(fully.count(), 1);
        QCOMPARE(fully.first().first().toBool(), true);
        QVERIFY(filter->IsFullyBypassed());

        // The filter goes first, while the drivers it uses still exist; the hub is then
        // unregistered under the lock.
        filter.reset();
        cSyscallPollLocker lock;
        hub->UnregisterAndDeleteLater();
    }

    // --------------------------------------------------------------- gate

    void gateNamesAndLinks()
    {
        // The meter parameters are a base plus the channel index, here 4 for input 5: 0x114C for
        // the key signal and 0x11CC for the gain reduction.
        const UWORD scMeter = 0x1148 + 4;
        const UWORD grMeter = 0x11C8 + 4;
        // The flag chooses between an input (false) and a zone (true), and the number is the
        // channel counted from 0.
        sDynamicsEditors input = MakeDynamicsEditors(*Manager(), false, 4);
        cGateBackend* gate = input.mGate;
        // Names count from 1. The hubs write the number plainly, as in "I 5", and the meters with
        // two digits, as in "05".
        QCOMPARE(QByteArray(gate->GateHub()->GetName()), QByteArray("SM Gate Intermediate I 5"));
        QCOMPARE(QByteArray(gate->SelectHub()->GetName()), QByteArray("SM GateSCSelect Inter Hub Input 5"));
        QCOMPARE(QByteArray(gate->FilterHub()->GetName()), QByteArray("SM GateSCFilter Inter Hub Input 5"));
        QCOMPARE(gate->SideChainMeter()->netObjectName(), QStringLiteral("SM Input Meter GateSC 05"));
        QCOMPARE(gate->GainReductionMeter()->netObjectName(), QStringLiteral("SM Input Meter GateGR 05"));
        QVERIFY(gate->SideChainMeter()->noBallistics());
        QVERIFY(!gate->GainReductionMeter()->noBallistics());
        // Its meters are linked only while something shows them.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        // Other objects may subscribe to the same parameters, so the checks compare with the count
        // found here and do not expect a fixed one.
        const int scBefore = RepeaterLinks(scMeter);
        const int grBefore = RepeaterLinks(grMeter);
        const QList<QMetaObject::Connection> viewers = WatchMeters({gate->SideChainMeter(), gate->GainReductionMeter()});
        QTRY_COMPARE_WITH_TIMEOUT(RepeaterLinks(scMeter), scBefore + 1, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(RepeaterLinks(grMeter), grBefore + 1, WAIT_MS);
        for (const QMetaObject::Connection& viewer : viewers)
            QObject::disconnect(viewer);
        // The editor still exists at this point, so it is the end of the watching, and not its
        // destruction, that removes the links.
        QTRY_COMPARE_WITH_TIMEOUT(RepeaterLinks(scMeter), scBefore, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(RepeaterLinks(grMeter), grBefore, WAIT_MS);

        const QString intermediate = QStringLiteral("Gate Input Channel 05 - Intermediate");
        const QString filter = QStringLiteral("SCF Gate, Input Channel 05 - Intermediate");
        mObserver->subscribe(intermediate, 0x1000);
        mObserver->subscribe(filter, 0x100C);
        QSignalSpy answered(gate->GateHub(), &cParamHub::firstMessageReceivedSignal);
        // Asked for before the links are recreated, so that the first message cannot arrive
        // unnoticed.
        gate->GateHub()->RequestSignalOnFirstMessage(0x1006);
        gate->RecreateLinks();
        QVERIFY(gate->GateHub()->IsTargeted());
        QVERIFY(gate->SelectHub()->IsTargeted());
        QVERIFY(gate->FilterHub()->IsTargeted());
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, WAIT_MS);
        // The input backend may have linked this gate just before: its
        // answer can come before the observer's link is made.
        QVERIFY(WaitForBuilderIdle());
        gate->typeDriver()->setValue(1);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(0x1000).contains(1), WAIT_MS);
        // The end of the list is compared, because a 0 could already have been received before the
        // 1.
        gate->typeDriver()->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(0x1000).endsWith(0), WAIT_MS);
        // The unit's value comes back: threshold from another client.
        mObserver->setUWORD(intermediate, 0x1001, 0x7000);
        QTRY_COMPARE_WITH_TIMEOUT(gate->thresholdDriver()->valueUWORD(), 0x7000, WAIT_MS);
        ReleaseDynamicsEditors(input);
    }

    void gateRightHalfKeepsItsHubs()
    {
        cInputChannelBackend* left = Manager()->inputChannelBackend(6);
        cInputChannelBackend* right = Manager()->inputChannelBackend(7);
        // The flags are set directly on the two backends, without changing the unit's
        // configuration, and are cleared again at the end of the case.
        left->SetStereoLHS(true);
        right->SetStereoRHS(true);
        sDynamicsEditors input = MakeDynamicsEditors(*Manager(), false, 7);
        // The backend may have linked input 8 as a mono channel already;
        // as a right half, recreating the links retargets nothing.
        QVERIFY(WaitForBuilderIdle());
        // Taken as found and not assumed to be false, since an earlier link as a mono channel may
        // have left the hubs targeted.
        const bool gateTargeted = input.mGate->GateHub()->IsTargeted();
        const bool compressorTargeted = input.mCompressor->CompressorHub()->IsTargeted();
        // Read once the builder is idle, so a difference afterwards could come only from the two
        // calls that follow.
        const ULONG requested = RequestedLinks();
        input.mGate->RecreateLinks();
        input.mCompressor->RecreateLinks();
        QCOMPARE(RequestedLinks(), requested);
        QCOMPARE(input.mGate->GateHub()->IsTargeted(), gateTargeted);
        QCOMPARE(input.mCompressor->CompressorHub()->IsTargeted(), compressorTargeted);
        ReleaseDynamicsEditors(input);
        // The backends outlive this case, and later cases expect inputs 7 and 8 to be mono.
        left->SetStereoLHS(false);
        right->SetStereoRHS(false);
    }

    void gateSourceTable()
    {
        sDynamicsEditors first = MakeDynamicsEditors(*Manager(), false, 0);
        sDynamicsEditors second = MakeDynamicsEditors(*Manager(), false, 1);
        // Both keyed by input 1.
        SetSourceFromUnit(first.mGate->SelectDriver(), 0, 0);
        SetSourceFromUnit(second.mGate->SelectDriver(), 0, 0);
        QCOMPARE(first.mGate->SelectDriver()->value(), Pair(0, 0));
        // The same source reads differently by channel: input 1 is keyed by itself, while for
        // input 2 it is another channel and is given by number and name.
        QCOMPARE(first.mGate->sideChainSourceString(), QStringLiteral("Self Keyed"));
        QCOMPARE(second.mGate->sideChainSourceString(), QStringLiteral("1: Mic 1"));

        // Stereo 3/4: the left listed with both numbers, the right hidden.
        Manager()->inputChannelBackend(2)->SetStereoLHS(true);
        Manager()->inputChannelBackend(3)->SetStereoRHS(true);
        // The caller owns the chooser. It is made after the stereo flags are set, as its texts and
        // hidden items depend on them.
        std::unique_ptr<cGridSelectionTabsBackend> grid(second.mGate->createSideChainSelectGrid());
        QCOMPARE(grid->title(), QStringLiteral("Side Chain Source for Input 2 Gate"));
        QCOMPARE(grid->gridType(), 2);
        QVERIFY(grid->isSingleSelectionMode());
        QCOMPARE(grid->initialTab(), 0);
        QVERIFY(!grid->topLevelChoiceActive());
        // The items carry number and then type, the reverse of the driver's pair: (1, 0) is input
        // 2 itself, held by the driver as (0, 1).
        QCOMPARE(grid->topLevelChoiceParam1(), 1);
        QCOMPARE(grid->topLevelChoiceParam2(), 0);
        QCOMPARE(grid->grids()->count(), 2);
        cGridSelectionBackend* inputs = grid->grids()->at(0);
        cGridSelectionBackend* zones = grid->grids()->at(1);
        QCOMPARE(inputs->title(), QStringLiteral("Inputs"));
        QCOMPARE(inputs->items()->count(), 64);
        QCOMPARE(zones->items()->count(), 8);
        QCOMPARE(inputs->items()->at(0)->text(), QStringLiteral("1: Mic 1"));
        QVERIFY(inputs->items()->at(0)->highlighted());
        QCOMPARE(inputs->items()->at(2)->text(), QStringLiteral("3/4: Mic 3"));
        // The right half keeps its place in the list with an empty text, so a position in the list
        // remains the channel index.
        QCOMPARE(inputs->items()->at(3)->text(), QString());
        QVERIFY(!inputs->items()->at(3)->visible());
        // Zone items have type 1 as their second value, which tells zone 3 from input 3.
        QCOMPARE(zones->items()->at(2)->param1(), 2);
        QCOMPARE(zones->items()->at(2)->param2(), 1);
        Manager()->inputChannelBackend(2)->SetStereoLHS(false);
        Manager()->inputChannelBackend(3)->SetStereoRHS(false);

        // Choosing the own item or "Self Keyed" sends (0, own index).
        second.mGate->gridItemChosen(2, 1, 0);
        // The choice (number 1, type 0) has been turned round into (type 0, number 1), the gate's
        // own input.
        QCOMPARE(second.mGate->SelectDriver()->value(), Pair(0, 1));
        QCOMPARE(second.mGate->sideChainSourceString(), QStringLiteral("Self Keyed"));

        // A source without a channel backend: empty and traced; choices
        // outside the inputs and configured zones are refused.
        SetSourceFromUnit(second.mGate->SelectDriver(), 0, 70);
        QCOMPARE(second.mGate->sideChainSourceString(), QString());
        // The log counts the channel from 0, so input 2 appears as INPUT 1.
        QVERIFY(mLogger->Contains("INPUT 1: Gate for SideChainSelectDriver received bad data: Channel Type 0, Channel Number 70"));
        // One refusal of each kind: input number 70, zone number 8 where the eight zones are 0 to
        // 7, and type 2, which is neither an input nor a zone.
        second.mGate->gridItemChosen(2, 70, 0);
        second.mGate->gridItemChosen(2, 8, 1);
        second.mGate->gridItemChosen(2, 1, 2);
        // The bad value from before still stands, which shows that none of the three choices was
        // sent on.
        QCOMPARE(second.mGate->SelectDriver()->value(), Pair(0, 70));
        ReleaseDynamicsEditors(first);
        ReleaseDynamicsEditors(second);
    }

    // ---------------------------------------------------------- compressor

    void compressorTable()
    {
        // Three channels are needed: input 1 for most checks, input 2 as the right half of its
        // pair, and zone 2 for the names and texts of the zone form.
        sDynamicsEditors input = MakeDynamicsEditors(*Manager(), false, 0);
        sDynamicsEditors pairRight = MakeDynamicsEditors(*Manager(), false, 1);
        sDynamicsEditors zone = MakeDynamicsEditors(*Manager(), true, 1);
        cCompressorBackend* comp = input.mCompressor;
        QCOMPARE(QByteArray(comp->CompressorHub()->GetName()), QByteArray("SM Comp Intermediate I 1"));
        QCOMPARE(QByteArray(comp->SelectHub()->GetName()), QByteArray("SM CompSCSelect Inter Hub Input 1"));
        QCOMPARE(QByteArray(zone.mCompressor->CompressorHub()->GetName()), QByteArray("SM Comp Intermediate Z 2"));
        QCOMPARE(QByteArray(zone.mCompressor->SelectHub()->GetName()), QByteArray("SM CompSCSelect Inter Hub Zone 2"));
        QCOMPARE(zone.mCompressor->SideChainMeter()->netObjectName(), QStringLiteral("SM Zone Meter CompSC 02"));
        QCOMPARE(comp->GainReductionMeter()->netObjectName(), QStringLiteral("SM Input Meter CompGR 01"));
        // Static functions of a table position, so they are called without an editor: position 20
        // gives a ratio of 3.0.
        QCOMPARE(cCompressorBackend::GetRatio(20), 3.0);
        QCOMPARE(cCompressorBackend::GetRatioCoeff(16), -0.5);

        // Own input: "Self Keyed", chooser on Inputs with it active and the
        // own item highlighted (the unit keeps its settings between runs).
        SetSourceFromUnit(comp->SelectDriver(), 0, 0);
        QCOMPARE(comp->sideChainSourceString(), QStringLiteral("Self Keyed"));
        {
            // The chooser is confined to this block; a new one is made after the source has
            // changed.
            std::unique_ptr<cGridSelectionTabsBackend> grid(comp->createSideChainSelectGrid());
            QCOMPARE(grid->title(), QStringLiteral("Side Chain Source for Input 1 Compressor"));
            QCOMPARE(grid->initialTab(), 0);
            QVERIFY(grid->topLevelChoiceActive());
            QCOMPARE(grid->topLevelChoice(), QStringLiteral("Self Keyed"));
            QVERIFY(grid->grids()->at(0)->items()->at(0)->highlighted());
            QVERIFY(!grid->grids()->at(0)->items()->at(1)->highlighted());
        }

        // Input 2 of pair 1/2 stays untargeted; input 1 drives both.
        Manager()->inputChannelBackend(0)->SetStereoLHS(true);
        Manager()->inputChannelBackend(1)->SetStereoRHS(true);
        {
            QVERIFY(WaitForBuilderIdle());
            // Changing the stereo flags can itself start links. The count is read after those are
            // done, so it covers the right half's call alone.
            const ULONG requested = RequestedLinks();
            pairRight.mCompressor->RecreateLinks();
            QCOMPARE(RequestedLinks(), requested);
        }

        // initialLinksCompleted once, on the first message after the links.
        QSignalSpy completed(comp, &cCompressorBackend::initialLinksCompleted);
        const QString intermediate = QStringLiteral("Compressor Input Channel 01 - Intermediate");
        const QString select = QStringLiteral("SC Select Compressor, Input Channel 01 - Intermediate");
        mObserver->subscribe(intermediate, 0x1007);
        // This second observation is for the source choice further down, where the unit's select
        // object has to receive the chosen pair.
        mObserver->subscribe(select, 0x1000);
        // The input backend linked its compressor before: ask again.
        comp->CompressorHub()->RequestSignalOnFirstMessage(0);
        comp->RecreateLinks();
        QVERIFY(comp->CompressorHub()->IsTargeted());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, WAIT_MS);
        // A further message after the first one. It must change the bypass but not signal
        // completion again, so the count stays at 1.
        mObserver->setUBYTE(intermediate, 0x1007, 1);
        QTRY_COMPARE_WITH_TIMEOUT(comp->bypassDriver()->value(), false, WAIT_MS);
        QCOMPARE(completed.count(), 1);
        Manager()->inputChannelBackend(0)->SetStereoLHS(false);
        Manager()->inputChannelBackend(1)->SetStereoRHS(false);
        // Leaving the pair relinks input 1's intermediates in the background:
        // a value written while its link is remade goes nowhere.
        QVERIFY(WaitForBuilderIdle());

        // Bypass reads true for enable 0; switching it off sends 1.
        mObserver->setUBYTE(intermediate, 0x1007, 0);
        // The unit stores an enable and the driver shows a bypass, so the values are opposite: 0
        // reads as true, and setting false sends 1.
        QTRY_COMPARE_WITH_TIMEOUT(comp->bypassDriver()->value(), true, WAIT_MS);
        comp->bypassDriver()->setValue(false);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(0x1007).contains(1), WAIT_MS);

        // Zone 3 chosen: (1, 2) to the select intermediate (the unit keeps
        // its settings between runs: start from another source).
        SetSourceFromUnit(comp->SelectDriver(), 0, 0);
        QSignalSpy text(comp, &cCompressorBackend::sideChainSourceStringChanged);
        comp->gridItemChosen(2, 2, 1);
        // The number of signals is left open, as the unit's answer to the choice may cause
        // another.
        QVERIFY(text.count() >= 1);
        QCOMPARE(comp->sideChainSourceString(), QStringLiteral("3: Room 3"));
        // The pair travels as one word, type in the high byte and number in the low byte, so (1,
        // 2) is 0x0102.
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(0x1000).contains(0x0102), WAIT_MS);
        {
            std::unique_ptr<cGridSelectionTabsBackend> grid(comp->createSideChainSelectGrid());
            // The chooser opens on the tab of the current source, here the zones, and "Self Keyed"
            // is no longer the active choice.
            QCOMPARE(grid->initialTab(), 1);
            QVERIFY(!grid->topLevelChoiceActive());
            QVERIFY(grid->grids()->at(1)->items()->at(2)->highlighted());
        }

        // Bad data, input and zone forms.
        SetSourceFromUnit(comp->SelectDriver(), 0, 70);
        QCOMPARE(comp->sideChainSourceString(), QString());
        QVERIFY(mLogger->Contains(
            "INPUT 0: Compressor for SideChainSelectDriver received bad data: Channel Type 0, Channel Number 70"));
        // The number 40 is beyond the eight configured zones. The message has the same form as for
        // an input, but starts with the zone index.
        SetSourceFromUnit(zone.mCompressor->SelectDriver(), 1, 40);
        QCOMPARE(zone.mCompressor->sideChainSourceString(), QString());
        QVERIFY(mLogger->Contains(
            "ZONE 1: Compressor for SideChainSelectDriver received bad data: Channel Type 1, Channel Number 40"));
        // For a zone, its own source has type 1: the pair (1, 1) is zone 2 keyed by itself.
        SetSourceFromUnit(zone.mCompressor->SelectDriver(), 1, 1);
        QCOMPARE(zone.mCompressor->sideChainSourceString(), QStringLiteral("Self Keyed"));
        {
            std::unique_ptr<cGridSelectionTabsBackend> grid(zone.mCompressor->createSideChainSelectGrid());
            QCOMPARE(grid->title(), QStringLiteral("Side Chain Source for Zone 2 Compressor"));
            // The second value of "Self Keyed" follows the kind of channel: 1 here, 0 in the
            // chooser of an input.
            QCOMPARE(grid->topLevelChoiceParam2(), 1);
            QVERIFY(grid->topLevelChoiceActive());
        }
        // A zone beyond the configured ones is not retargeted (it may have
        // been linked while the unit had more zones): no link is asked for.
        sDynamicsEditors far = MakeDynamicsEditors(*Manager(), true, 20);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        {
            // Held from the first count to the second, so that no command is queued or taken by
            // another thread between them.
            cSyscallPollLocker lock;
            const ULONG before = gSystemBuilder->GetNumberOfQueuedCommands();
            far.mCompressor->RecreateLinks();
            QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), before);
        }
        // The counterpart to the zone beyond the configured ones: zone 2 exists, so the same call
        // does target its hub.
        zone.mCompressor->RecreateLinks();
        QVERIFY(zone.mCompressor->CompressorHub()->IsTargeted());

        // The editors are released in the reverse of the order in which they were made.
        ReleaseDynamicsEditors(far);
        ReleaseDynamicsEditors(zone);
        ReleaseDynamicsEditors(pairRight);
        ReleaseDynamicsEditors(input);
    }

    // ------------------------------------------------------------- limiter

    void limiterZoneMono()
    {
        // Entry 0 holds the limiter of the zone itself and entry n that of crossover way n, so
        // entry 2 is named "1 2" for zone 1, way 2.
        sDynamicsEditors zone = MakeDynamicsEditors(*Manager(), true, 0);
        cLimiterBackend* limiter = zone.mLimiters[0];
        QCOMPARE(QByteArray(limiter->Hub()->GetName()), QByteArray("SM Zone Limiter Inter Hub 1"));
        QCOMPARE(QByteArray(zone.mLimiters[2]->Hub()->GetName()), QByteArray("SM ZoneXOver Limiter Inter Hub 1 2"));
        QVERIFY(qobject_cast<cHistoryMeterDriver*>(limiter->meterGRDriver()));
        // The zone's view shows: the zone links its own limiters.
        Manager()->zoneChannelBackend(0)->becameVisible(false);
        // The zone's own linking must be over before the counts are taken, or its links would be
        // mistaken for those of RecreateLinks.
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->zoneChannelBackend(0)->IsInitialLinkingComplete(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        const int grBefore = RepeaterLinks(cLimiterBackend::GR_METER_PARAM);
        // The parameter after the zone's own would be the right half's meter if the zone were
        // stereo. For a mono zone its count must not change.
        const int rightBefore = RepeaterLinks(cLimiterBackend::GR_METER_PARAM + 1);

        QSignalSpy recreated(limiter, &cLimiterBackend::linksRecreated);
        limiter->RecreateLinks();
        // Compared without waiting, so the signal has to come from within the call.
        QCOMPARE(recreated.count(), 1);
        const QList<QMetaObject::Connection> viewers = WatchMeters({limiter->meterGRDriver()});
        QCOMPARE(limiter->meterGRDriver()->netObjectName(), QStringLiteral("SM Zone Meter LimiterGR 01"));
        QCOMPARE(limiter->meterInputDriver()->netObjectName(), QStringLiteral("SM Zone Meter LimiterIn 01"));
        // This meter has its name even in a mono zone, while the right-hand drivers offered below
        // are null.
        QCOMPARE(limiter->OutputRHS()->netObjectName(), QStringLiteral("SM Zone Meter LimiterOutRHS 01"));
        QCOMPARE(limiter->meterInputRHSDriver(), nullptr);
        QCOMPARE(limiter->meterGRRHSDriver(), nullptr);
        QCOMPARE(limiter->meterOutputRHSDriver(), nullptr);
        // Linked once, whether it was linked before or not.
        QTRY_COMPARE_WITH_TIMEOUT(RepeaterLinks(cLimiterBackend::GR_METER_PARAM), qMax(grBefore, 1), WAIT_MS);
        // Checked after the left meter's link is seen, when a link wrongly made for the right half
        // would have been asked for as well.
        QCOMPARE(RepeaterLinks(cLimiterBackend::GR_METER_PARAM + 1), rightBefore);
        for (const QMetaObject::Connection& viewer : viewers)
            QObject::disconnect(viewer);
        QVERIFY(limiter->Hub()->IsTargeted());
        QVERIFY(limiter->faderDriver());
        // Compares addresses, not values: the limiter's fader must be the very driver the mixer
        // hub holds for this parameter, so both show one level.
        QCOMPARE(limiter->faderDriver(),
                 Manager()->MixerHub()->GainDriverForParam(0x7100, 0x4400, 0x8A00, true));

        const QString intermediate = QStringLiteral("Limiter, ZoneChannel 01 - Intermediate");
        mObserver->subscribe(intermediate, 0x1000);
        QSignalSpy answered(limiter->Hub(), &cParamHub::firstMessageReceivedSignal);
        // Requested again for this hub before its links are recreated, since the answer is awaited
        // below.
        limiter->Hub()->RequestSignalOnFirstMessage(0x1000);
        // Renamed again on the next links, and still one link each.
        limiter->RecreateLinks();
        QCOMPARE(limiter->meterGRDriver()->netObjectName(), QStringLiteral("SM Zone Meter LimiterGR 01"));
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, WAIT_MS);
        // Written at once, while the links may still be remade: the writes
        // hold against the syncs of the new links. First another value than
        // the unit kept from an earlier run.
        const UWORD primed = limiter->thresholdDriver()->valueUWORD() == 0x7000 ? 0x7100 : 0x7000;
        // A driver already holding 0x7000 gets 0x7100 instead, so that the write is a change. The
        // next value, 0x7600, differs from both.
        limiter->thresholdDriver()->setValueUWORD(primed);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(0x1000).contains(primed), WAIT_MS);
        limiter->thresholdDriver()->setValueUWORD(0x7600);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(0x1000).contains(0x7600), WAIT_MS);
        ReleaseDynamicsEditors(zone);
    }

    void limiterStereoAndWays_data()
    {
        QTest::addColumn<int>("zone");
        // Way -1 stands for the limiter of the zone itself; 0 and up are its crossover ways,
        // counted from 0 like the zone.
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("ways");
        QTest::addColumn<bool>("stereoLeft");
        QTest::newRow("stereo zone: right one mix up") << 4 << -1 << 0 << true;
        QTest::newRow("stereo way: right one way count up") << 2 << 1 << 3 << true;
        // This row uses the three ways that zone 4 has in the common layout and needs no stereo
        // pair.
        QTest::newRow("mono way") << 3 << 2 << 3 << false;
    }
    void limiterStereoAndWays()
    {
        QFETCH(int, zone);
        QFETCH(int, way);
        QFETCH(int, ways);
        QFETCH(bool, stereoLeft);
        // The pair of the zone stereo or not, the zone (and its partner)
        // with the ways; zone 4 keeps its three ways.
        std::initializer_list<int> noPairs = {};
        // Zones pair up from an even index: zones 4 and 5 give pair 2, zones 2 and 3 give pair 1.
        const int pair = zone / 2;
        QList<int> allWays = Ways({{3, 3}});
        allWays[zone] = ways;
        // Both halves of a stereo pair get the same number of ways. For zone index 2 this sets
        // index 3 to 3, the value it already has.
        if (stereoLeft)
            allWays[zone + 1] = ways;
        QList<bool> pairs = Pairs(noPairs);
        pairs[pair] = stereoLeft;
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(8, pairs, allWays);
        cZoneChannelBackend* backend = Manager()->zoneChannelBackend(zone);
        // The backend has to show the new layout before editors are made for it, as their meters
        // and mixes follow from the pair and the ways.
        QTRY_VERIFY_WITH_TIMEOUT(backend->IsStereoLHS() == stereoLeft && backend->NumberOfXOverWays() == ways
                                     && !Manager()->isBusy(),
                                 WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        sDynamicsEditors editors = MakeDynamicsEditors(*Manager(), true, zone);
        // Shifted by one because entry 0 is the zone's own limiter: way -1 gives entry 0 and way 2
        // gives entry 3.
        cLimiterBackend* limiter = editors.mLimiters[way + 1];
        // A zone's own limiter is metered at its zone index, while a way has a mix number that
        // depends on the layout and is looked up.
        const int mix = way < 0 ? zone : Manager()->MixerConfiguration()->GetMixNumberForXOver(zone, way);
        QVERIFY(mix < 64);
        // The right half's mix is next to the left for a whole zone, 4 and 5. With ways, those of
        // the left zone come first, so with three ways the right partner is three further on.
        const int right = mix + (way < 0 ? 1 : ways);
        const UWORD params[] = {cLimiterBackend::GR_METER_PARAM, cLimiterBackend::INPUT_METER_PARAM,
                                cLimiterBackend::OUTPUT_METER_PARAM};
        // The zone's view shows: the zone links its limiters.
        backend->becameVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(backend->IsInitialLinkingComplete(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        // One entry for each of the three meter kinds, in the order of params, so the loop below
        // can compare by index.
        QList<int> leftBefore, rightBefore;
        for (UWORD p : params) {
            leftBefore << RepeaterLinks(UWORD(p + mix));
            rightBefore << RepeaterLinks(UWORD(p + right));
        }
        limiter->RecreateLinks();
        // Fetched after RecreateLinks, and with null right-hand drivers for the mono row, which
        // WatchMeters skips.
        const QList<QMetaObject::Connection> viewers =
            WatchMeters({limiter->meterGRDriver(), limiter->meterInputDriver(), limiter->meterOutputDriver(),
                         limiter->meterGRRHSDriver(), limiter->meterInputRHSDriver(), limiter->meterOutputRHSDriver()});
        for (int i = 0; i < 3; ++i) {
            // The zone's own links may stand already: linked once.
            QTRY_COMPARE_WITH_TIMEOUT(RepeaterLinks(UWORD(params[i] + mix)), qMax(leftBefore[i], 1), WAIT_MS);
            // For a stereo limiter the right mix must be linked once as well. For a mono one that
            // parameter belongs to something else, so its count has to stay as it was.
            QTRY_COMPARE_WITH_TIMEOUT(RepeaterLinks(UWORD(params[i] + right)),
                                      stereoLeft ? qMax(rightBefore[i], 1) : rightBefore[i], WAIT_MS);
        }
        for (const QMetaObject::Connection& viewer : viewers)
            QObject::disconnect(viewer);
        // The right-hand driver exists exactly when the limiter is stereo.
        QCOMPARE(limiter->meterGRRHSDriver() != nullptr, stereoLeft);
        if (way >= 0)
            QCOMPARE(limiter->meterGRDriver()->netObjectName(),
                     QStringLiteral("SM ZoneXOver LtrMeter GR %1 %2").arg(zone + 1).arg(way + 1));
        QVERIFY(limiter->Hub()->IsTargeted());
        // Released before the layout changes back, so these editors do not live through the change
        // of ways.
        ReleaseDynamicsEditors(editors);
        // A new mark for the change back. The one taken earlier belongs to a carry that has
        // already finished.
        const sCarryMark restored = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(8, Pairs(noPairs), Ways({{3, 3}}));
        QTRY_VERIFY_WITH_TIMEOUT(!backend->IsStereoLHS() && Manager()->zoneChannelBackend(3)->NumberOfXOverWays() == 3
                                     && !Manager()->isBusy(),
                                 WAIT_MS);
        // Waited for here so that the carried settings do not arrive in the middle of the next row
        // or case.
        QVERIFY(WaitForSettingsCarried(*Manager(), restored));
    }

    void limiterWayBeyondTheWays()
    {
        // Zone 6 has no ways: its way limiters find no meters, and their
        // faders are the zone's crossover levels.
        cZoneChannelBackend* backend = Manager()->zoneChannelBackend(5);
        // Taken from the zone's backend, so that the fader comparison below uses the same hub as
        // the limiter.
        cParamHub* levels = backend->XOverLevelsHub();
        QVERIFY(levels);
        sDynamicsEditors editors = MakeDynamicsEditors(*Manager(), true, 5);
        // Entry 3 is the third way, index 2, of a zone that has no ways in the common layout.
        cLimiterBackend* limiter = editors.mLimiters[3];
        limiter->RecreateLinks();
        // No mix belongs to this way, so its meters stay without a name and its hub without a
        // target, even after RecreateLinks.
        QCOMPARE(limiter->meterGRDriver()->netObjectName(), QString());
        QCOMPARE(limiter->meterInputDriver()->netObjectName(), QString());
        QVERIFY(!limiter->Hub()->IsTargeted());
        QVERIFY(limiter->faderDriver());
        // The level's parameter is 4096 plus the way index, here 4098. As with the mixer fader,
        // the two must be the same driver object.
        QCOMPARE(limiter->faderDriver(), levels->GainDriverForParam(4096 + 2, 0x4400, 0x8A00, true));
        QVERIFY(limiter->faderDriver()->zeroAtMin());
        // Zone and way are given back counted from 0: 5 for zone 6 and 2 for the third way.
        QCOMPARE(limiter->zoneNumber(), 5);
        QCOMPARE(limiter->wayNumber(), 2);
        ReleaseDynamicsEditors(editors);
    }
};

// The test class has no default constructor: it is given the start-up that owns the manager, so
// the application has to exist before the tests are made.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_DynamicsBackends>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_dynamicsbackends.moc"
