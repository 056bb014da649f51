// A zone's ambient noise compensator editor on the offline application
// against the in-process unit: made once on first show, the metering point
// picked from the channel picker, the point lists, and refused choices. An
// observer net object watches the unit's compensator.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "UnitSettled.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cSystemBuilder.h"
#include "editors/cAmbientCompensatorBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
const char* const COMPENSATOR = "Ambient Noise Compensator 01";

// The -1 for an empty list can't equal an unsigned byte, so a retrying comparison keeps waiting
// until the observer has received something.
int LastOf(const QList<int>& list)
{
    return list.isEmpty() ? -1 : list.last();
}
} // namespace

// The tests share one running application and work on the compensator of zone index 0.
// initTestCase sets up eight named zones and the observer once. Tests that depend on the metering
// point set it with SetPoint first, so they don't rely on what an earlier test left behind.
class tst_AmbientCompensator : public QObject
{
    Q_OBJECT
public:
    explicit tst_AmbientCompensator(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cAmbientCompensatorBackend* Compensator() const
    {
        return Manager()->zoneChannelBackend(0)->ambientCompensatorBackend();
    }
    // The metering point as the unit holds it, and the editor following.
    void SetPoint(int type, int channel)
    {
        // Parameter 4096 carries the point's type and 4097 its channel. The write goes to the unit
        // as another client's would, and the waits below hold the test until the editor has caught
        // up; otherwise a late update could overwrite the test's next choice.
        mObserver->setUBYTE(COMPENSATOR, 4096, type);
        mObserver->setUBYTE(COMPENSATOR, 4097, channel);
        QTRY_COMPARE_WITH_TIMEOUT(int(Compensator()->ambientPointTypeDriver()->value()), type, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(int(Compensator()->ambientPointIndexDriver()->value()), channel, WAIT_MS);
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
    std::unique_ptr<cRecordingLogger> mLogger;
    // Counts driversCreated from just before initTestCase shows the editor. Drivers made earlier
    // than that leave the count at 0.
    std::unique_ptr<QSignalSpy> mCreated;
    // The hub as it was before that first show, or null if there was none. It is kept only for
    // comparison and isn't owned.
    cParamHub* mFirstHub = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // The mark has to precede setZonesConfig. Taken afterwards, it could already include the
        // carry that this change starts, and the wait would then see nothing pending.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // Eight zones make index 7 the last valid one, which the refused row with zone index 8
        // relies on.
        Manager()->setZonesConfig(8, Pairs({}), Ways({}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == 8 && !Manager()->isBusy(), WAIT_MS);
        // The names below must not be put back by the unit's recall of the
        // settings it carried across the change.
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Compensator Test Observer");
        }
        mObserver->subscribe(COMPENSATOR, 4096);
        mObserver->subscribe(COMPENSATOR, 4097);
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
        // Names count from one, so index 2 is "Mic 3" and zone index 3 is "Room 4". The picker
        // test compares against these texts.
        for (int i = 0; i < 8; ++i)
            Manager()->inputChannelBackend(i)->setName(QStringLiteral("Mic %1").arg(i + 1));
        for (int z = 0; z < 8; ++z)
            Manager()->zoneChannelBackend(z)->setName(QStringLiteral("Room %1").arg(z + 1));

        // Nothing before the zone's page first shows; then everything once.
        mCreated = std::make_unique<QSignalSpy>(Compensator(), &cAmbientCompensatorBackend::driversCreated);
        mFirstHub = Compensator()->Hub();
        Compensator()->becameVisible();
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
    }
    void cleanupTestCase()
    {
        {
            // The observer is a net object, so it is destroyed under the dispatch lock, just as it
            // was made. The scope releases the lock before the disconnect is waited for.
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }
    // A fresh logger for each test and each data row means that a message found by Contains was
    // logged during that row.
    void init() { mLogger = std::make_unique<cRecordingLogger>(); }
    void cleanup() { mLogger.reset(); }

    void shownTwiceMakesOneHub()
    {
        // The zone's page or the background linking may have shown it
        // before this test did; either way it was made once.
        QVERIFY(!mFirstHub || mFirstHub == Compensator()->Hub());
        cParamHub* hub = Compensator()->Hub();
        QVERIFY(hub);
        QVERIFY(hub->IsTargeted());
        // Both 0 and 1 are valid, since the drivers may have been made before the spy was
        // attached. A second creation would make it 2.
        QVERIFY(mCreated->count() <= 1);
        Compensator()->becameVisible();
        // Shows the editor by the other route, through its zone, which must also keep the existing
        // hub.
        Manager()->zoneChannelBackend(0)->becameVisible(true);
        QCOMPARE(Compensator()->Hub(), hub);
        QVERIFY(mCreated->count() <= 1);
        QVERIFY(Compensator()->bypassDriver());
        QVERIFY(Compensator()->controlledElementRateDriver());
        // Meter names count zones from one, so the backend at index 0 uses the names ending in 1.
        QCOMPARE(Compensator()->ambientMeterDriver()->netObjectName(), QStringLiteral("SM Ambient Comp Ambient Meter 1"));
        QCOMPARE(Compensator()->gapMeterDriver()->netObjectName(), QStringLiteral("SM Ambient Comp Gap Meter 1"));
        QCOMPARE(Compensator()->gapThresholdDriver()->min(), 0x4200);
        QCOMPARE(Compensator()->ambientGainDriver()->max(), 0xA800);
    }

    // Kind 0 is an input and kind 1 a zone, with indexes from zero. Crossing kinds selects the
    // first type of the other list: input type 2 becomes 11, and zone type 14 becomes 1. Within
    // the same kind the type stays, as 4 and 18 do.
    void pickingAChannelSetsTypeThenChannel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("newType");
        QTest::newRow("zone 5 at I/P Post PEQ") << 2 << 1 << 4 << 11;
        QTest::newRow("input 1 at Zone Post Fader") << 14 << 0 << 0 << 1;
        QTest::newRow("input 3 at I/P Post Delay") << 4 << 0 << 2 << 4;
        QTest::newRow("zone 2 at Zone Post Limiter") << 18 << 1 << 1 << 18;
    }
    void pickingAChannelSetsTypeThenChannel()
    {
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(int, index);
        QFETCH(int, newType);
        // Channel 7 is not the index of any row, so the channel comparisons below can't pass on
        // the starting value.
        SetPoint(type, 7);
        Compensator()->gridItemChosen(0, kind, index);
        // The editor's own drivers are compared without waiting, because the choice must take
        // effect there at once. The observer hears of it through the unit, so those comparisons
        // retry.
        QCOMPARE(int(Compensator()->ambientPointTypeDriver()->value()), newType);
        QCOMPARE(int(Compensator()->ambientPointIndexDriver()->value()), index);
        QTRY_COMPARE_WITH_TIMEOUT(LastOf(mObserver->receivedUBYTE(4097)), index, WAIT_MS);
        // With an unchanged type there need not be a new message for 4096, so the observer's copy
        // is checked only when the row changes it.
        if (type != newType)
            QTRY_COMPARE_WITH_TIMEOUT(LastOf(mObserver->receivedUBYTE(4096)), newType, WAIT_MS);
    }

    // Each row breaks one condition. Inputs run from 0 to 63, so 64 is the first beyond them, and
    // zone 8 is the first beyond the eight configured.
    void refusedChoicesChangeNothing_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::newRow("another grid") << 1 << 0 << 3;
        QTest::newRow("unknown kind") << 0 << 2 << 3;
        QTest::newRow("input 65") << 0 << 0 << 64;
        QTest::newRow("negative input") << 0 << 0 << -1;
        QTest::newRow("zone beyond the configured") << 0 << 1 << 8;
    }
    void refusedChoicesChangeNothing()
    {
        QFETCH(int, grid);
        QFETCH(int, kind);
        QFETCH(int, index);
        SetPoint(2, 5);
        Compensator()->gridItemChosen(grid, kind, index);
        QCOMPARE(int(Compensator()->ambientPointTypeDriver()->value()), 2);
        QCOMPARE(int(Compensator()->ambientPointIndexDriver()->value()), 5);
        // The log message is required only for choices on grid 0. For another grid the test checks
        // just that the point stayed at type 2, channel 5.
        if (grid == 0)
            QVERIFY(mLogger->Contains("metering point choice refused"));
    }

    void pickerShowsPairsOnce()
    {
        SetPoint(14, 3);
        cInputChannelBackend* left = Manager()->inputChannelBackend(2);
        cInputChannelBackend* right = Manager()->inputChannelBackend(3);
        // Inputs 3 and 4 are a stereo pair only while the picker is created. The flags are cleared
        // before the first comparison, since a failing one returns from the test and would leave
        // the pair set for later tests.
        left->SetStereoLHS(true);
        right->SetStereoRHS(true);
        std::unique_ptr<cGridSelectionTabsBackend> tabs(Compensator()->createAmbientPointGridSelection());
        left->SetStereoLHS(false);
        right->SetStereoRHS(false);
        QCOMPARE(tabs->title(), QStringLiteral("Select channel for Ambient Level Metering Point"));
        QCOMPARE(tabs->gridType(), 0);
        QVERIFY(tabs->isSingleSelectionMode());
        // A zone point: the picker opens on the zones.
        QCOMPARE(tabs->initialTab(), 1);
        QCOMPARE(tabs->grids()->count(), 2);
        cGridSelectionBackend* inputs = tabs->grids()->at(0);
        cGridSelectionBackend* zones = tabs->grids()->at(1);
        QCOMPARE(inputs->title(), QStringLiteral("Inputs"));
        QCOMPARE(inputs->items()->count(), 64);
        // The left half stands for the pair, with both numbers and its own name; the right half
        // keeps its place in the list but is hidden.
        QCOMPARE(inputs->items()->at(2)->text(), QStringLiteral("3/4: Mic 3"));
        QVERIFY(inputs->items()->at(2)->visible());
        QVERIFY(!inputs->items()->at(3)->visible());
        // param1 holds the kind and param2 the index, the same pair of values that gridItemChosen
        // takes.
        QCOMPARE(inputs->items()->at(0)->param1(), 0);
        QCOMPARE(inputs->items()->at(5)->param2(), 5);
        // Input index 3 shares its number with the chosen zone, yet must not be highlighted,
        // because type 14 is a zone point.
        QVERIFY(!inputs->items()->at(3)->highlighted());
        QCOMPARE(zones->title(), QStringLiteral("Zones"));
        QCOMPARE(zones->items()->count(), 8);
        QCOMPARE(zones->items()->at(3)->text(), QStringLiteral("4: Room 4"));
        QCOMPARE(zones->items()->at(3)->param1(), 1);
        QVERIFY(zones->items()->at(3)->highlighted());

        // The same channel number with an input type reverses the result: the picker opens on the
        // inputs, and only the input is highlighted.
        SetPoint(1, 3);
        tabs.reset(Compensator()->createAmbientPointGridSelection());
        QCOMPARE(tabs->initialTab(), 0);
        QVERIFY(tabs->grids()->at(0)->items()->at(3)->highlighted());
        QVERIFY(!tabs->grids()->at(1)->items()->at(3)->highlighted());
    }

    void pointLists_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("inputType");
        QTest::addColumn<int>("zoneType");
        QTest::newRow("0") << 0 << 1 << 11;
        QTest::newRow("1") << 1 << 2 << 14;
        QTest::newRow("2") << 2 << 4 << 18;
        // An index past the end gives the last entry of each list. Index 7 therefore yields 4 and
        // 18, and mapping those back gives std::min(7, 2), which is 2.
        QTest::newRow("out of range") << 7 << 4 << 18;
    }
    void pointLists()
    {
        QFETCH(int, index);
        QFETCH(int, inputType);
        QFETCH(int, zoneType);
        QCOMPARE(Compensator()->inputPointModelToMeter(index), inputType);
        QCOMPARE(Compensator()->zonePointModelToMeter(index), zoneType);
        QCOMPARE(Compensator()->meterToInputPointModel(inputType), std::min(index, 2));
        QCOMPARE(Compensator()->meterToZonePointModel(zoneType), std::min(index, 2));
        QVERIFY(Compensator()->isInputPoint(inputType));
        QVERIFY(!Compensator()->isInputPoint(zoneType));
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_AmbientCompensator>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_ambientcompensator.moc"
