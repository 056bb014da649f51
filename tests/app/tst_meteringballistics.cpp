// The meter ballistics backend against the application's real metering
// repeater "SM Meter Repeater" (settings of its own, as the application
// builds it) or a recording stand-in where the commands must be seen.
#include "AudioTestSupport.h"
#include "TBNetTestSupport.h"
#include "audio/cMeteringBallisticsBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cMeteringRepeaterBase.h"
#include "cParamHubDrivers.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

// Exercises the meter ballistics backend in four steps: its drivers, its two commands, the
// selection grid it builds, and the example channel it offers. Each test sets up a logger, a
// registry scope and fake audio services before the backend, since the backend takes the services
// as its manager and finds the repeater by name through messages. Those messages move only while
// the test settles or ticks, so the place of each AudioSettle decides what the backend already
// knows. The grid and example tests run with no repeater present.
class tst_MeteringBallistics : public QObject
{
    Q_OBJECT
private slots:
    void driversFollowTheRepeaterAndResetRestoresDefaults();
    void commandsWaitForTheRepeater();
    void selectionGrid();
    void exampleFollowsChoiceAndZoneCount_data();
    void exampleFollowsChoiceAndZoneCount();
};

void tst_MeteringBallistics::driversFollowTheRepeaterAndResetRestoresDefaults()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager;
    // The repeater links the input total gains from "Mixer"; a link end
    // that never appears would keep the builder seeking.
    cProbeObject mixer("Mixer", 0x7100 - PARAMETER_BASE);
    cMeteringRepeaterBase repeater("SM Meter Repeater", true, "", cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
    cMeteringBallisticsBackend backend(manager);
    // The look-up of the repeater and its first values are answered during this settling; without
    // it the drivers would not yet hold the repeater's defaults.
    AudioSettle();
    QVERIFY(backend.IsRepeaterFound());
    // Attack +40 dB, release -1.5 dB and 25 updates per step: the page
    // shows 5.00 ms, 133 ms and 500 ms.
    QCOMPARE(backend.attackDriver()->valueUWORD(), 0x8000 + 10240);
    // Levels are offset by 0x8000 with 256 steps to a dB: 40 * 256 = 10240 above it for the
    // attack, 1.5 * 256 = 384 below it for the release.
    QCOMPARE(backend.decayDriver()->valueUWORD(), 0x8000 - 384);
    QCOMPARE(backend.peakHoldDriver()->valueUWORD(), 25);

    // +4 dB and 100 updates both differ from the defaults, so the checks after the reset cannot
    // pass on values that never moved.
    backend.attackDriver()->setValueUWORD(0x8000 + 1024);
    backend.peakHoldDriver()->setValueUWORD(100);
    AudioTick();
    QCOMPARE(backend.attackDriver()->valueUWORD(), 0x8000 + 1024);

    backend.reset();
    // The reset is a command to the repeater, so the defaults return to the drivers only once its
    // messages have been handled.
    AudioSettle();
    QCOMPARE(backend.attackDriver()->valueUWORD(), 0x8000 + 10240);
    QCOMPARE(backend.decayDriver()->valueUWORD(), 0x8000 - 384);
    QCOMPARE(backend.peakHoldDriver()->valueUWORD(), 25);
}

void tst_MeteringBallistics::commandsWaitForTheRepeater()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager;
    // A probe under the repeater's name answers the look-up and records the commands, which the
    // real repeater would simply carry out.
    cProbeObject repeater("SM Meter Repeater", cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
    cMeteringBallisticsBackend backend(manager);
    // The look-up has not been answered yet: nothing may go anywhere.
    backend.peakHoldReset();
    backend.reset();
    AudioSettle();
    // The settling above also completed the look-up, so empty lists here prove that early commands
    // are dropped rather than kept and sent later.
    QVERIFY(TakeMethod(repeater, cMeteringBallisticsBackend::PEAK_RESET).isEmpty());
    QVERIFY(TakeMethod(repeater, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE).isEmpty());

    backend.peakHoldReset();
    backend.reset();
    AudioSettle();
    // One empty entry means the command arrived exactly once and carried no data.
    QCOMPARE(TakeMethod(repeater, cMeteringBallisticsBackend::PEAK_RESET), QList<QByteArray>({QByteArray()}));
    QCOMPARE(TakeMethod(repeater, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE), QList<QByteArray>({QByteArray()}));
}

void tst_MeteringBallistics::selectionGrid()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager(6);
    // Channel numbers count from 0 and name the left half: inputs 2 and 3 become a pair here,
    // zones 4 and 5 below.
    manager.SetInputStereo(2);
    manager.SetZoneStereo(4);
    cMeteringBallisticsBackend backend(manager);
    // The caller owns the returned tabs, hence the unique_ptr.
    std::unique_ptr<cGridSelectionTabsBackend> tabs(backend.createMeterSourceSelection());
    QCOMPARE(tabs->title(), QString("Select meter source"));
    QVERIFY(tabs->isSingleSelectionMode());
    QCOMPARE(tabs->resultObject(), static_cast<QObject*>(&backend));
    QCOMPARE(tabs->grids()->count(), 2);
    cGridSelectionBackend* inputs = tabs->grids()->at(0);
    cGridSelectionBackend* zones = tabs->grids()->at(1);
    QCOMPARE(inputs->title(), QString("Inputs"));
    QCOMPARE(inputs->columns(), 8);
    QCOMPARE(inputs->itemWidth(), 100);
    QCOMPARE(inputs->itemHeight(), 30);
    QCOMPARE(inputs->items()->count(), 64);
    QCOMPARE(zones->items()->count(), 6);

    cGridSelectionBackendItem* first = inputs->items()->at(0);
    // Input 0 is preselected because it is the example until something is chosen.
    QVERIFY(first->selected() && first->initialSelected() && first->visible() && first->selectable());
    QCOMPARE(first->text(), QString("In 1"));
    cGridSelectionBackendItem* left = inputs->items()->at(2);
    QVERIFY(left->visible() && !left->selected());
    // param1 is the channel's index from 0 and param2 its type, 0 for an input and 1 for a zone;
    // gridItemChosen takes them in the same order.
    QCOMPARE(left->param1(), 2);
    QCOMPARE(left->param2(), 0);
    // The right half keeps its cell, empty and invisible.
    cGridSelectionBackendItem* right = inputs->items()->at(3);
    QVERIFY(!right->visible() && !right->selectable());
    QVERIFY(right->text().isEmpty());
    QVERIFY(!zones->items()->at(5)->visible());
    QCOMPARE(zones->items()->at(4)->param2(), 1);
    // Texts count from 1, so index 4 reads "Zone 5".
    QCOMPARE(zones->items()->at(4)->text(), QString("Zone 5"));
    QVERIFY(inputs->emptyInfoString().isEmpty());
    QVERIFY(zones->emptyInfoString().isEmpty());

    // Without zones the grid says there is nothing to choose.
    cFakeAudioServices noZones(0);
    cMeteringBallisticsBackend bare(noZones);
    std::unique_ptr<cGridSelectionTabsBackend> bareTabs(bare.createMeterSourceSelection());
    QCOMPARE(bareTabs->grids()->at(1)->items()->count(), 0);
    QCOMPARE(bareTabs->grids()->at(1)->emptyInfoString(), QString("Nothing to choose: no zones yet"));
    QVERIFY(bareTabs->grids()->at(0)->emptyInfoString().isEmpty());
}

void tst_MeteringBallistics::exampleFollowsChoiceAndZoneCount_data()
{
    QTest::addColumn<int>("chosenType");
    QTest::addColumn<int>("chosenIndex");
    QTest::addColumn<int>("zones");
    QTest::addColumn<bool>("exampleIsZone");
    QTest::addColumn<int>("exampleIndex");
    // Expected number of change signals: one for an accepted choice, one more if the new zone
    // count forces a fallback to input 0.
    QTest::addColumn<int>("changes");
    QTest::newRow("input stays") << 0 << 7 << 2 << false << 7 << 1;
    QTest::newRow("zone below the count stays") << 1 << 5 << 6 << true << 5 << 1;
    // Valid zone indices end at count - 1, so with 5 zones index 5 is already gone.
    QTest::newRow("zone at the count falls back") << 1 << 5 << 5 << false << 0 << 2;
    QTest::newRow("zone above the count falls back") << 1 << 5 << 0 << false << 0 << 2;
    // Inputs run from 0 to 63; 64 is refused without a signal and the example stays at input 0.
    QTest::newRow("missing channel refused") << 0 << 64 << 8 << false << 0 << 0;
}

void tst_MeteringBallistics::exampleFollowsChoiceAndZoneCount()
{
    QFETCH(int, chosenType);
    QFETCH(int, chosenIndex);
    QFETCH(int, zones);
    QFETCH(bool, exampleIsZone);
    QFETCH(int, exampleIndex);
    QFETCH(int, changes);
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager(8);
    cMeteringBallisticsBackend backend(manager);
    QCOMPARE(backend.exampleChannelBackend(), static_cast<QObject*>(manager.mInputs[0]));
    QSignalSpy changed(&backend, &cMeteringBallisticsBackend::exampleChannelBackendChanged);
    // The choice must come before the zone count changes: zone 5 exists among the 8 zones set up
    // above, so it is accepted first and then kept or lost.
    backend.gridItemChosen(0, chosenIndex, chosenType);
    manager.SetNumberOfZones(zones);
    QCOMPARE(changed.count(), changes);
    QCOMPARE(backend.ExampleIsZone(), exampleIsZone);
    QCOMPARE(backend.ExampleIndex(), exampleIndex);
    QCOMPARE(backend.exampleChannelBackend(),
             exampleIsZone ? manager.ZoneChannelBackendObject(exampleIndex) : manager.InputChannelBackendObject(exampleIndex));
}

ZRM_TEST_GUILESS_MAIN(tst_MeteringBallistics)

} // namespace ZRM_TOPIC

#include "tst_meteringballistics.moc"
