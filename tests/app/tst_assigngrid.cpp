// The assign grid on the offline application against the in-process unit:
// what its cells, clicks, lines, boxes and group pop-ups write to "Mixer",
// what comes back from another client (an observer net object), and how it
// rebuilds.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cGridSelectionTabsBackend.h"
#include "cSystemBuilder.h"
#include "routing/cAssignGridBackend.h"
#include "routing/cAssignsHub.h"
#include "routing/cIOGridItemBackends.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QMap>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
constexpr int ZONES = 8;

QByteArray Flags(std::initializer_list<int> set)
{
    QByteArray bytes(32, '\0');
    for (int g : set)
        bytes[g] = 1;
    return bytes;
}

QVector<bool> FlagVector(std::initializer_list<int> set)
{
    QVector<bool> flags(32, false);
    for (int g : set)
        flags[g] = true;
    return flags;
}
} // namespace

class tst_AssignGrid : public QObject
{
    Q_OBJECT
public:
    explicit tst_AssignGrid(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cAssignsHub* Hub() const { return Manager()->AssignsHub(); }
    cAssignGridBackend* Grid() const { return Manager()->assignGrid(); }

    int RowOf(int channel) const
    {
        for (int r = 0; r < Grid()->leftAxis()->count(); ++r)
            if (Grid()->leftAxis()->at(r)->Index() == channel)
                return r;
        return -1;
    }
    int ColumnOf(int channel) const
    {
        for (int c = 0; c < Grid()->topAxis()->count(); ++c)
            if (Grid()->topAxis()->at(c)->Index() == channel)
                return c;
        return -1;
    }
    QByteArray LastPayload(int param) const
    {
        const QList<QByteArray> payloads = mObserver->receivedPayloads(param);
        return payloads.isEmpty() ? QByteArray() : payloads.last();
    }
    void ClearCrosspointGroups(std::initializer_list<std::pair<int, int>> crosspoints)
    {
        for (const auto& crosspoint : crosspoints)
            Hub()->setCrosspointToGroups(crosspoint.first, crosspoint.second, QVector<bool>(32, false));
    }
    // Shown in one mode, the crosspoint group chosen first for mode 4.
    void Show(int mode, int crosspointGroup = -1)
    {
        Grid()->setShowing(false);
        if (mode == 4)
            Grid()->gridItemChosen(0, crosspointGroup, 0);
        switch (mode) {
        case 0: Grid()->setForInputToGroup(); break;
        case 1: Grid()->setForZoneToGroup(); break;
        case 2: Grid()->setForInputToZone(); break;
        case 3: Grid()->setForZoneToZone(); break;
        default: Grid()->setForCrosspointGroup(); break;
        }
        Grid()->setShowing(true);
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Grid());
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(ZONES, Pairs({}), Ways({}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == ZONES && !Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Assign Grid Observer");
            for (int param : {0x7307, 0x2042, 0x4042, 0x8326, 0x72A0 + 5 * 32 + 10, 0x72A0 + 5 * 32 + 11,
                              0x72A0 + 5 * 32 + 12})
                mObserver->subscribe(QStringLiteral("Mixer"), param);
        }
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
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

    // Group mode: a click writes the unit's flag, and another client
    // clearing it updates that cell in place.
    void inputToGroupClickAndEcho()
    {
        Hub()->setInputToGroup(3, 7, false);
        Show(0);
        QCOMPARE(Grid()->leftAxis()->count() > 0, true);
        QCOMPARE(Grid()->topAxis()->count(), 32);
        QCOMPARE(Grid()->topAxis()->at(7)->label(), QStringLiteral("8"));
        const int row = RowOf(3);
        QVERIFY(row >= 0);
        QVERIFY(!Grid()->valueAt(row, 7));

        QVERIFY(!Grid()->clicked(row, 7));
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x7307), QByteArray(1, '\x01'), WAIT_MS);
        QVERIFY(Grid()->valueAt(row, 7));
        auto* cell = qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(row * 32 + 7));
        QVERIFY(cell);
        QVERIFY(cell->displayed());
        QCOMPARE(cell->row(), row);
        QCOMPARE(cell->column(), 7);

        QSignalSpy rebuilt(Grid(), &cAssignGridBackend::cellsChanged);
        mObserver->setParameter(QStringLiteral("Mixer"), 0x7307, QByteArray(1, '\0'));
        QTRY_VERIFY_WITH_TIMEOUT(!Grid()->valueAt(row, 7), WAIT_MS);
        QVERIFY(!cell->displayed());
        QCOMPARE(qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(row * 32 + 7)), cell);
        QCOMPARE(rebuilt.count(), 0);
    }

    // Crosspoint cells carry the crosspoint's fader and mute.
    void crosspointFaderAndMute()
    {
        Show(2);
        QVERIFY(Grid()->allowControls());
        const int row = RowOf(1);
        const int column = ColumnOf(2);
        QVERIFY(row >= 0 && column >= 0);
        QCOMPARE(Grid()->topAxis()->count(), ZONES);

        // The driver sends only a change: start from the value it lacks.
        auto* cell = qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(row * Grid()->Columns() + column));
        QVERIFY(cell && cell->muteSwitchDriver() && cell->faderDriver());
        if (cell->faderDriver()->valueUWORD() == 0x8000) {
            Grid()->setMInfdB(row, column);
            QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x2042), QByteArray("\x00\x00", 2), WAIT_MS);
        }
        Grid()->set0dB(row, column);
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x2042), QByteArray("\x80\x00", 2), WAIT_MS);
        Grid()->setMInfdB(row, column);
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x2042), QByteArray("\x00\x00", 2), WAIT_MS);

        const bool muted = cell->muteSwitchDriver()->value();
        Grid()->toggleMute(row, column);
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x4042), QByteArray(1, muted ? '\0' : '\x01'), WAIT_MS);
        Grid()->toggleMute(row, column);
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x4042), QByteArray(1, muted ? '\x01' : '\0'), WAIT_MS);
    }

    // Mode 4 on one group: a click adds the crosspoint to that group.
    void crosspointToOneGroup()
    {
        ClearCrosspointGroups({{2, 6}});
        Show(4, 0);
        QVERIFY(Grid()->showText());
        QVERIFY(!Grid()->allowControls());
        QCOMPARE(Grid()->crosspointGroup(), 0);
        const int row = RowOf(2);
        const int column = ColumnOf(6);
        QVERIFY(!Grid()->clicked(row, column));
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x8326), Flags({0}), WAIT_MS);
        QVERIFY(Grid()->valueAt(row, column));
        QCOMPARE(Grid()->textAt(row, column), QString());
    }

    // Mode 4 with all groups combined: a click only asks for the pop-up,
    // whose result sets exactly the chosen groups; cells show the single
    // group's number.
    void crosspointGroupsCombined()
    {
        ClearCrosspointGroups({{2, 6}});
        Show(4, -1);
        const int row = RowOf(2);
        const int column = ColumnOf(6);
        QSignalSpy changes(Hub(), &cAssignsHub::crosspointToGroupsChanged);
        QVERIFY(Grid()->clicked(row, column));
        QCOMPARE(changes.count(), 0);

        std::unique_ptr<cGridSelectionTabsBackend> popup(Grid()->clickedGridSelection(row, column));
        QVERIFY(popup);
        QCOMPARE(popup->title(), QStringLiteral("Select Control Groups affecting crosspoint for Input 3 to Zone 7"));
        QCOMPARE(popup->gridType(), 2 * 64 + 6);
        QCOMPARE(popup->grids()->at(0)->items()->count(), 32);
        QVERIFY(popup->resultObject() == Grid());

        Grid()->gridItemsChosen(134, {0, 4});
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x8326), Flags({0, 4}), WAIT_MS);
        QVERIFY(Grid()->valueAt(row, column));
        QCOMPARE(Grid()->textAt(row, column), QString());
        popup.reset(Grid()->clickedGridSelection(row, column));
        QVERIFY(popup->grids()->at(0)->items()->at(4)->selected());
        QVERIFY(!popup->grids()->at(0)->items()->at(3)->selected());

        struct sCase { std::initializer_list<int> groups; bool on; const char* text; };
        for (const sCase& c : {sCase{{3}, true, "4"}, sCase{{3, 5}, true, ""}, sCase{{}, false, ""}}) {
            Hub()->setCrosspointToGroups(2, 6, FlagVector(c.groups));
            QCOMPARE(Grid()->valueAt(row, column), c.on);
            QCOMPARE(Grid()->textAt(row, column), QString::fromLatin1(c.text));
        }
        // A rebuild shows the same.
        Hub()->setCrosspointToGroups(2, 6, FlagVector({3}));
        Show(4, -1);
        QCOMPARE(Grid()->textAt(RowOf(2), ColumnOf(6)), QStringLiteral("4"));
        ClearCrosspointGroups({{2, 6}});
    }

    // Lines and boxes are set entirely unless all their cells are on, then
    // cleared.
    void linesAndBoxes()
    {
        for (int g = 10; g <= 12; ++g)
            Hub()->setInputToGroup(5, g, g != 11);
        Show(0);
        const int row = RowOf(5);
        const QVector<int> rows{row, row, row};
        const QVector<int> columns{10, 11, 12};
        QCOMPARE(Grid()->getLineColour(rows, columns), 1);
        QVERIFY(!Grid()->shiftLineClick(rows, columns));
        for (int g = 10; g <= 12; ++g)
            QVERIFY(Hub()->inputToGroup(5, g));
        QCOMPARE(Grid()->getLineColour(rows, columns), 0);
        QVERIFY(!Grid()->shiftLineClick(rows, columns));
        for (int g = 10; g <= 12; ++g)
            QVERIFY(!Hub()->inputToGroup(5, g));
        QTRY_COMPARE_WITH_TIMEOUT(LastPayload(0x72A0 + 5 * 32 + 11), QByteArray(1, '\0'), WAIT_MS);

        // Box: zero rows does nothing, otherwise the same rule.
        QSignalSpy changes(Hub(), &cAssignsHub::inputToGroupChanged);
        QVERIFY(!Grid()->shiftBoxClick(row, 10, 0, 3));
        QCOMPARE(Grid()->getBoxColour(row, 10, 0, 3), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(Grid()->getBoxColour(row, 10, 1, 3), 1);
        QVERIFY(!Grid()->shiftBoxClick(row, 10, 1, 3));
        QCOMPARE(changes.count(), 3);
        QCOMPARE(Grid()->getBoxColour(row, 10, 1, 3), 0);
        QVERIFY(!Grid()->shiftBoxClick(row, 10, 1, 3));
        for (int g = 10; g <= 12; ++g)
            QVERIFY(!Hub()->inputToGroup(5, g));
    }

    // In the combined view a line or box asks for the groups, and the
    // answer goes to the crosspoints it was made for even after a rebuild.
    void combinedLineAndBoxPopups()
    {
        ClearCrosspointGroups({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 1}});
        Hub()->setCrosspointToGroup(1, 1, 9, true);
        Show(4, -1);
        const QVector<int> rows{RowOf(0), RowOf(1)};
        const QVector<int> columns{ColumnOf(0), ColumnOf(1)};
        QCOMPARE(Grid()->getLineColour(rows, columns), 2);
        std::unique_ptr<cGridSelectionTabsBackend> line(Grid()->shiftLineClick(rows, columns));
        QVERIFY(line);
        QCOMPARE(line->title(), QStringLiteral("Select Control Groups to use for selected cells"));
        QCOMPARE(line->gridType(), 4096);
        QVERIFY(line->grids()->at(0)->items()->at(9)->selected());
        Show(4, -1);
        Grid()->gridItemsChosen(4096, {2});
        QCOMPARE(Hub()->crosspointToGroupsVector(0, 0), FlagVector({2}));
        QCOMPARE(Hub()->crosspointToGroupsVector(1, 1), FlagVector({2}));
        QVERIFY(!Hub()->crosspointToGroups(0, 1));

        std::unique_ptr<cGridSelectionTabsBackend> box(Grid()->shiftBoxClick(RowOf(1), ColumnOf(0), 2, 2));
        QVERIFY(box);
        QCOMPARE(box->gridType(), 4097);
        QVERIFY(box->grids()->at(0)->items()->at(2)->selected());
        Grid()->gridItemsChosen(4097, {});
        for (const auto& crosspoint : {std::pair<int, int>{1, 0}, {1, 1}, {2, 0}, {2, 1}})
            QVERIFY(!Hub()->crosspointToGroups(crosspoint.first, crosspoint.second));
        QCOMPARE(Hub()->crosspointToGroupsVector(0, 0), FlagVector({2}));
        ClearCrosspointGroups({{0, 0}});
    }

    // Mode switches, the view choice and change reports outside the grid.
    void modesAndViewChoice()
    {
        Show(4, 3);
        Show(2);
        QSignalSpy rebuilt(Grid(), &cAssignGridBackend::cellsChanged);
        QSignalSpy group(Grid(), &cAssignGridBackend::crosspointGroupChanged);
        Grid()->setForCrosspointGroup();
        QCOMPARE(rebuilt.count(), 1);
        QVERIFY(Grid()->showText());
        QVERIFY(!Grid()->allowControls());
        QCOMPARE(Grid()->crosspointGroup(), 3);

        std::unique_ptr<cGridSelectionTabsBackend> view(Grid()->createCrosspointGroupSelectionGrid());
        QCOMPARE(view->title(), QStringLiteral("View Individual Control Group or Combined"));
        QCOMPARE(view->topLevelChoice(), QStringLiteral("Combined"));
        QVERIFY(!view->topLevelChoiceActive());
        QVERIFY(view->grids()->at(0)->items()->at(3)->highlighted());

        Grid()->gridItemChosen(0, -1, 0);
        QCOMPARE(group.count(), 1);
        QCOMPARE(rebuilt.count(), 2);
        QSignalSpy showText(Grid(), &cAssignGridBackend::showTextChanged);
        Grid()->gridItemChosen(0, -1, 0);
        QCOMPARE(group.count(), 1);
        QCOMPARE(rebuilt.count(), 2);
        QCOMPARE(showText.count(), 0);

        // Zone reports beyond the configured zones are ignored.
        Show(2);
        Grid()->inputToZoneChangedSlot(0, ZONES + 3);
        Grid()->inputToZoneChangedSlot(0, 64);
        Grid()->zoneToZoneChangedSlot(-1, 2);
        Show(4, -1);
        Grid()->crosspointToGroupsChangedSlot(0, ZONES + 3);
        QCOMPARE(Grid()->cells().size(), Grid()->Rows() * Grid()->Columns());
    }

    // Shows and mode changes rebuild the grid over the same cell objects:
    // none is made or deleted again, and a reused cell takes the new mode's
    // drivers, text and value.
    void cellsReusedAcrossModes()
    {
        ClearCrosspointGroups({{2, 6}});
        Hub()->setCrosspointToGroups(2, 6, FlagVector({3}));
        QMap<int, QList<QObject*>> cells;
        QVector<QPointer<QObject>> alive;
        for (int mode : {0, 1, 2, 3, 4}) {
            Show(mode, -1);
            cells[mode] = Grid()->cells();
            for (QObject* cell : cells[mode])
                alive.append(cell);
        }
        const int index = RowOf(2) * Grid()->Columns() + ColumnOf(6);
        auto* cell = qobject_cast<cIOGridCellBackend*>(cells[4].at(index));
        QVERIFY(cell && cell->displayed() && !cell->faderDriver());
        QCOMPARE(cell->text(), QStringLiteral("4"));

        Show(2);
        QCOMPARE(Grid()->cells(), cells[2]);
        QVERIFY(cell->faderDriver() && cell->muteSwitchDriver());
        QCOMPARE(cell->text(), QString());
        QCOMPARE(cell->displayed(), Hub()->inputToZone(2, 6));

        for (int mode : {3, 1, 0, 4, 2}) {
            Show(mode, -1);
            QCOMPARE(Grid()->cells(), cells[mode]);
            if (mode != 2 && mode != 3)
                for (QObject* object : Grid()->cells())
                    QVERIFY(!qobject_cast<cIOGridCellBackend*>(object)->faderDriver());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QObject>& object : alive)
            QVERIFY(object);
        ClearCrosspointGroups({{2, 6}});
    }

    // Refresh requests while showing are coalesced; hidden, none rebuild.
    // A later single-shot timer marks the time by which a stray rebuild
    // would have run: timers fire in the order of their deadlines.
    void refreshCoalesced()
    {
        Show(0);
        QSignalSpy rebuilt(Grid(), &cAssignGridBackend::cellsChanged);
        Manager()->InputNameColourChanged(0);
        Manager()->GroupNameColourChanged(1);
        Manager()->InputNameColourChanged(2);
        QCOMPARE(rebuilt.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, WAIT_MS);
        bool marked = false;
        QTimer::singleShot(4 * cAssignGridBackend::REFRESH_MS, this, [&marked] { marked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(marked, WAIT_MS);
        QCOMPARE(rebuilt.count(), 1);

        Grid()->setShowing(false);
        Manager()->InputNameColourChanged(0);
        Manager()->GroupNameColourChanged(1);
        marked = false;
        QTimer::singleShot(4 * cAssignGridBackend::REFRESH_MS, this, [&marked] { marked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(marked, WAIT_MS);
        QCOMPARE(rebuilt.count(), 1);
    }

    // Positions from QML outside the grid, and lists of unequal length.
    void positionsChecked_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("negative row") << 2 << -1 << 0;
        QTest::newRow("negative column") << 0 << 0 << -1;
        QTest::newRow("row past the end") << 0 << 64 << 0;
        QTest::newRow("column past the zones") << 2 << 0 << ZONES;
        QTest::newRow("column past the groups") << 1 << 0 << 32;
        QTest::newRow("combined, huge") << 4 << 0x7FFFFFFF << 0x7FFFFFFF;
    }
    void positionsChecked()
    {
        QFETCH(int, mode);
        QFETCH(int, row);
        QFETCH(int, column);
        Show(mode, -1);
        QSignalSpy z(Hub(), &cAssignsHub::inputToZoneChanged);
        QSignalSpy zz(Hub(), &cAssignsHub::zoneToZoneChanged);
        QSignalSpy g(Hub(), &cAssignsHub::inputToGroupChanged);
        QSignalSpy zg(Hub(), &cAssignsHub::zoneToGroupChanged);
        QSignalSpy x(Hub(), &cAssignsHub::crosspointToGroupsChanged);
        QVERIFY(!Grid()->valueAt(row, column));
        QCOMPARE(Grid()->textAt(row, column), QString());
        QVERIFY(!Grid()->clicked(row, column));
        QVERIFY(!Grid()->clickedGridSelection(row, column));
        Grid()->set0dB(row, column);
        Grid()->setMInfdB(row, column);
        Grid()->toggleMute(row, column);
        QVERIFY(!Grid()->shiftLineClick({row}, {column}));
        QVERIFY(!Grid()->shiftLineClick({row, row}, {column}));
        QVERIFY(!Grid()->shiftBoxClick(row, column, 1, 1));
        QVERIFY(!Grid()->shiftBoxClick(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF));
        QCOMPARE(Grid()->getLineColour({0, 0}, {0}), mode == 4 ? 2 : (Grid()->valueAt(0, 0) ? 0 : 1));
        QCOMPARE(z.count() + zz.count() + g.count() + zg.count() + x.count(), 0);
    }

    // The manager selects only control groups that exist.
    void groupSelectionChecked_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("selected");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 31 << 31;
        QTest::newRow("one past") << 32 << 31;
        QTest::newRow("negative") << -1 << 31;
    }
    void groupSelectionChecked()
    {
        QFETCH(int, group);
        QFETCH(int, selected);
        Manager()->groupSelected(group);
        QCOMPARE(Manager()->selectedGroup(), selected);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_AssignGrid>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_assigngrid.moc"
