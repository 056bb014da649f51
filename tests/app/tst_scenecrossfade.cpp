// The crossfade page's backends on the offline application: the selection
// grids' items and labels, selections kept across tabs, the crosspoint
// grid's cells, line and box gestures, times applied and received, the
// drivers shared with the manager's hubs, and indices from outside.
// Inputs 1/2 are a stereo pair; 12 zones.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "routing/cInputChannelBackend.h"
#include "scenes/cCrossfadeGridBackend.h"
#include "scenes/cSceneCrossfadeBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace
{
// Upper bound for the QTRY waits below, which poll and go on as soon as their condition holds, so
// a large value costs time only when a test fails.
constexpr int WAIT_MS = 60000;
// The tests click columns up to 5 and use zone index 40 as one without a column, so this has to
// stay between those.
constexpr int ZONES = 12;
} // namespace

// Every test runs on one offline application that initTestCase configures once, and talks to the
// same backend. Selections and times outlive the grids that set them, so a test that changes
// either puts it back before it calls clearGrids; otherwise the next test would start with cells
// already selected or times already set. Two index spaces are in play: drivers and selection items
// count raw inputs, while grid rows skip the right-hand side of a stereo pair.
class tst_SceneCrossfade : public QObject
{
    Q_OBJECT
public:
    explicit tst_SceneCrossfade(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSceneCrossfadeBackend* Backend() const { return Manager()->sceneCrossfadeBackend(); }
    // An index outside the list gives a null driver through value() instead of an assertion;
    // SetTime checks for it.
    cParamHubCCDriver* Driver(cSceneCrossfadeBackend::eMode mode, int index) const
    {
        return Backend()->Drivers(mode).value(index);
    }

    // Sets a time as the user does: it holds against a late sync from the
    // link.
    void SetTime(cSceneCrossfadeBackend::eMode mode, int index, int frames)
    {
        cParamHubCCDriver* driver = Driver(mode, index);
        // A failed check here marks the test as failed but returns only from this helper, so the
        // calling test carries on.
        QVERIFY(driver);
        driver->setValueUWORD(UWORD(frames));
        QCOMPARE(driver->valueUWORD(), frames);
    }

    cSystemStartup& mStartup;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // The pair starts at index 0, which makes input index 1 its right-hand side; the next wait
        // looks for exactly that.
        Manager()->setInputsStereoConfig(Pairs({0}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->inputChannelBackend(1)->IsStereoRHS(), WAIT_MS);
        // The mark must be taken before the zone change, because the wait for carried settings
        // further down is measured against it.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(ZONES, Pairs({}), Ways({}));
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->numberOfZones(), ZONES, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        QVERIFY(Backend());
    }

    void cleanupTestCase()
    {
        Backend()->clearGrids();
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // The backend holds the manager's own drivers, one per parameter.
    void driversAreTheHubs()
    {
        using M = cSceneCrossfadeBackend;
        QCOMPARE(Backend()->Drivers(M::INPUTS).count(), 64);
        QCOMPARE(Backend()->Drivers(M::ZONES).count(), 64);
        QCOMPARE(Backend()->Drivers(M::GROUPS).count(), 32);
        // One driver for each of 64 x 64 crosspoints, whatever number of zones is configured.
        QCOMPARE(Backend()->Drivers(M::INPUT_ZONE).count(), 4096);
        QCOMPARE(Backend()->Drivers(M::ZONE_ZONE).count(), 4096);
        cParamHub* mixer = Manager()->MixerHub();
        cParamHub* mix = Manager()->MixMixerHub();
        QCOMPARE(Driver(M::INPUTS, 3), mixer->CCDriverForParam(0x7043, 0, 1000, false, false));
        QCOMPARE(Driver(M::ZONES, 11), mixer->CCDriverForParam(0x714B, 0, 1000, false, false));
        QCOMPARE(Driver(M::GROUPS, 31), mixer->CCDriverForParam(0x727F, 0, 1000, false, false));
        // Both crosspoint modes use the same parameter number here and differ only in the hub
        // asked, so the last check shows that the two modes do not share a driver.
        QCOMPARE(Driver(M::INPUT_ZONE, 65), mixer->CCDriverForParam(0x3041, 0, 1000, false, false));
        QCOMPARE(Driver(M::ZONE_ZONE, 65), mix->CCDriverForParam(0x3041, 0, 1000, false, false));
        QVERIFY(Driver(M::INPUT_ZONE, 65) != Driver(M::ZONE_ZONE, 65));
    }

    void stereoPairShowsOnce()
    {
        cGridSelectionBackend* inputs = Backend()->createInputGrid();
        // The list keeps an item for all 64 inputs and only hides the right-hand one, so item 2 is
        // still input 3. The crosspoint grid drops that input instead: it has 63 rows, and row 1
        // is input 3.
        QCOMPARE(inputs->items()->count(), 64);
        QVERIFY(inputs->items()->at(0)->visible());
        QVERIFY(inputs->items()->at(0)->text().startsWith(QStringLiteral("1/2: ")));
        QVERIFY(!inputs->items()->at(1)->visible());
        QVERIFY(inputs->items()->at(2)->text().startsWith(QStringLiteral("3: ")));
        QCOMPARE(Backend()->createZoneGrid()->items()->count(), ZONES);
        QCOMPARE(Backend()->createGroupGrid()->items()->count(), 32);
        cCrossfadeGridBackend* grid = Backend()->createInputZoneGrid();
        QCOMPARE(grid->Rows(), 63);
        QCOMPARE(grid->Columns(), ZONES);
        QCOMPARE(grid->leftAxis()->at(0)->label(), QStringLiteral("1/2"));
        QCOMPARE(grid->leftAxis()->at(1)->label(), QStringLiteral("3"));
        QCOMPARE(grid->cells().count(), 63 * ZONES);
        QVERIFY(!grid->clicked(0, 0)); // selects, opens nothing
        QVERIFY(grid->valueAt(0, 0));
        // A second click on the same cell toggles it off again, which also leaves nothing selected
        // for later tests.
        QVERIFY(!grid->clicked(0, 0));
        QVERIFY(!grid->valueAt(0, 0));
        Backend()->clearGrids();
    }

    void selectionSurvivesTabs()
    {
        cGridSelectionBackend* inputs = Backend()->createInputGrid();
        inputs->items()->at(2)->setSelected(true);
        inputs->items()->at(4)->setSelected(true);
        Backend()->createZoneGrid();
        Backend()->createInputZoneGrid();
        // The input grid is made anew after two other tabs, so the selected items must come from
        // state the backend keeps, not from the first grid.
        inputs = Backend()->createInputGrid();
        QVERIFY(inputs->items()->at(2)->selected());
        QVERIFY(inputs->items()->at(4)->selected());
        QVERIFY(!inputs->items()->at(3)->selected());
        inputs->items()->at(2)->setSelected(false);
        inputs->items()->at(4)->setSelected(false);
        Backend()->clearGrids();
    }

    // Times from QML: inside the current list only.
    void indicesFromOutside()
    {
        Backend()->createInputGrid();
        // Valid indices run from 0 to 63, so 64 is the first one past the end.
        QVERIFY(!Backend()->setCrossFadeTimeForItem(10, 64));
        QVERIFY(!Backend()->setCrossFadeTimeForItem(10, -1));
        Backend()->clearGrids();
        QVERIFY(!Backend()->setCrossFadeTimeForItem(10, 0)); // no tab
        cCrossfadeGridBackend* grid = Backend()->createZoneZoneGrid();
        QVERIFY(!grid->valueAt(ZONES, 0));
        QVERIFY(grid->textAt(-1, 0).isEmpty());
        QVERIFY(!grid->clicked(0, ZONES));
        // The box starts at the last row and column (11, 11) and extends to 13, so all but its
        // first cell lie outside the grid and must be ignored.
        grid->shiftBoxClick(ZONES - 1, ZONES - 1, 3, 3); // one cell inside
        QVERIFY(grid->valueAt(ZONES - 1, ZONES - 1));
        grid->deselectAll();
        Backend()->clearGrids();
    }

    void labelsFollowTimes()
    {
        using M = cSceneCrossfadeBackend;
        cGridSelectionBackend* inputs = Backend()->createInputGrid();
        // The time comes first, then the item index. 75 frames show as 1.5s, and 50 as 1.0s
        // further down: 50 frames to the second.
        QVERIFY(Backend()->setCrossFadeTimeForItem(75, 2));
        QTRY_COMPARE_WITH_TIMEOUT(inputs->items()->at(2)->text(),
                                  QStringLiteral("3: %1 1.5s").arg(Manager()->inputChannelBackend(2)->name()), WAIT_MS);
        SetTime(M::INPUTS, 2, 75);
        QVERIFY(Backend()->setCrossFadeTimeForItem(0, 2));
        // At zero the time disappears from the label but the space after the name stays.
        QTRY_COMPARE_WITH_TIMEOUT(inputs->items()->at(2)->text(),
                                  QStringLiteral("3: %1 ").arg(Manager()->inputChannelBackend(2)->name()), WAIT_MS);
        Backend()->clearGrids();
    }

    void crosspointTimes()
    {
        using M = cSceneCrossfadeBackend;
        cCrossfadeGridBackend* grid = Backend()->createInputZoneGrid();
        grid->setShowing(true); // rebuilt from the lists
        grid->clicked(1, 2); // input 3 to zone 3
        grid->setCrossfades(50);
        QTRY_COMPARE_WITH_TIMEOUT(grid->textAt(1, 2), QStringLiteral("1.0s"), WAIT_MS);
        QVERIFY(grid->CellAt(1, 2)->displayed() && grid->CellAt(1, 2)->active());
        QVERIFY(!grid->CellAt(1, 3)->displayed());
        // Drivers are indexed by raw input times 64 plus zone: input 3 to zone 3 is 2 * 64 + 2 =
        // 130, although the cell's row is 1.
        SetTime(M::INPUT_ZONE, 2 * 64 + 2, 50);
        // Zero: no text, still selected and shown until deselected.
        grid->setCrossfades(0);
        QTRY_VERIFY_WITH_TIMEOUT(grid->textAt(1, 2).isEmpty(), WAIT_MS);
        SetTime(M::INPUT_ZONE, 2 * 64 + 2, 0);
        QVERIFY(grid->CellAt(1, 2)->displayed() && grid->CellAt(1, 2)->active());
        grid->clicked(1, 2);
        QVERIFY(!grid->CellAt(1, 2)->displayed() && !grid->CellAt(1, 2)->active());

        // A time for a crosspoint of the right-hand input has no cell.
        QSignalSpy spy(grid, &cCrossfadeGridBackend::cellsChanged);
        // Each cell gets its own spy, since a time landing on the wrong cell would change that
        // cell's text without necessarily emitting cellsChanged.
        QList<QSignalSpy*> texts;
        for (QObject* cell : grid->cells())
            texts << new QSignalSpy(cell, SIGNAL(textChanged()));
        SetTime(M::INPUT_ZONE, 1 * 64 + 0, 30);
        // The slot is called directly so that the lookup has certainly run before the counts are
        // checked.
        grid->CrossfadeTimeNotificationSlot(1 * 64 + 0);
        grid->CrossfadeTimeNotificationSlot(5 * 64 + 40); // zone beyond the count
        for (QSignalSpy* text : texts)
            QCOMPARE(text->count(), 0);
        qDeleteAll(texts);
        QCOMPARE(spy.count(), 0);
        SetTime(M::INPUT_ZONE, 1 * 64 + 0, 0);
        Backend()->clearGrids();
    }

    void lineAndBoxGestures()
    {
        cCrossfadeGridBackend* grid = Backend()->createInputZoneGrid();
        const QVector<int> rows{3, 3, 3};
        const QVector<int> columns{0, 1, 2};
        grid->clicked(3, 0);
        grid->clicked(3, 2);
        // A partly selected line gives 1 and the click then selects all of it; a fully selected
        // line gives 0 and the click clears it. Boxes follow the same rule below.
        QCOMPARE(grid->getLineColour(rows, columns), 1);
        grid->shiftLineClick(rows, columns);
        QVERIFY(grid->valueAt(3, 0) && grid->valueAt(3, 1) && grid->valueAt(3, 2));
        QCOMPARE(grid->getLineColour(rows, columns), 0);
        grid->shiftLineClick(rows, columns);
        QVERIFY(!grid->valueAt(3, 0) && !grid->valueAt(3, 1) && !grid->valueAt(3, 2));
        // An empty line or a box with a zero side has no cells: the gesture must be harmless and
        // the colour 0.
        grid->shiftLineClick({}, {});
        QCOMPARE(grid->getLineColour({}, {}), 0);

        grid->clicked(5, 5);
        QCOMPARE(grid->getBoxColour(4, 4, 2, 2), 1);
        grid->shiftBoxClick(4, 4, 2, 2);
        QVERIFY(grid->valueAt(4, 4) && grid->valueAt(5, 5) && grid->valueAt(4, 5) && grid->valueAt(5, 4));
        grid->shiftBoxClick(4, 4, 2, 2);
        QVERIFY(!grid->valueAt(4, 4) && !grid->valueAt(5, 5));
        grid->shiftBoxClick(4, 4, 0, 2);
        QCOMPARE(grid->getBoxColour(4, 4, 0, 2), 0);

        grid->selectAll();
        QVERIFY(grid->valueAt(0, 0) && grid->valueAt(62, ZONES - 1));
        // The grid shows only 63 x 12 = 756 cells, but selecting all marks the whole 64 x 64
        // selection, including the right-hand input and zones beyond the count.
        QCOMPARE(Backend()->Selection(cSceneCrossfadeBackend::INPUT_ZONE).count(true), 4096);
        grid->deselectAll();
        QVERIFY(!grid->valueAt(0, 0));
        Backend()->clearGrids();
    }
};

// The test class needs a cSystemStartup in its constructor, so it is run through RunOnStartup
// rather than default-constructed.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_SceneCrossfade>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_scenecrossfade.moc"
