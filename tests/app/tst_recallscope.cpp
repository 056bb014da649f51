// The recall-scope check-box grids and the editors of a recall filter set
// built on them: aggregation, clicks, expansion, the leaf maps and their
// error report, "All Items", then the fourteen area grids over a fixed
// mixer state (inputs 1/2 a stereo pair, 12 zones): trees, flag positions,
// the stereo and zone-count rules, and Create then Apply over random sets.
#include "cEventLogger.h"
#include "scenes/cCombinedSafesFiltersBackend.h"
#include "scenes/cRecallScopeEditors.h"
#include "scenes/cSafesFilterBackend.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "TestMain.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>

namespace ZRM_TOPIC
{

using namespace nRecallScopeEditors;
using Set = cUnitSceneSafesOrRecallFilter;

namespace
{
// Records the error traces while it lives.
class cTraceRecorder : public cEventLogger
{
public:
    // The initializer list reads the current logger before the body installs this one. In the
    // reverse order mPrevious would point at the recorder itself and the destructor could not
    // restore the earlier logger.
    cTraceRecorder() : mPrevious(cEventLogger::Instance()) { cEventLogger::SetInstance(this); }
    // Puts the earlier logger back, so recorders must end in the reverse order of their creation.
    // A local recorder in a test slot does this on an early return from a failed check too.
    ~cTraceRecorder() override { cEventLogger::SetInstance(mPrevious); }
    void EventLoggerReportEvent(const char*) override {}
    void EventLoggerReportNotification(const char*) override {}
    // Keeps error events; the other three report overrides drop their text, so a test can count
    // errors without other traces disturbing the count. The lock allows reports from another
    // thread while the test reads.
    void EventLoggerReportErrorEvent(const char* text) override
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mErrors << QString::fromLocal8Bit(text);
    }
    void EventLoggerReportHistory(const char*) override {}
    // Returns a copy taken under the lock, so the caller's list stays as it was when later errors
    // arrive. A test calls it again to see a new count.
    QStringList Errors() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mErrors;
    }

private:
    cEventLogger* mPrevious;
    // Mutable because Errors() is const but still has to lock.
    mutable std::mutex mMutex;
    QStringList mErrors;
};

// A mixer configuration held in plain values. The two sets hold zero-based indexes of the
// right-hand halves of stereo pairs: {1} makes input index 1 the partner of index 0. Names carry
// the zero-based index as well, which lets treeShapes tell the name from the one-based number
// shown in front of it.
class cFakeMixerState : public cRecallScopeMixerState
{
public:
    cFakeMixerState(int zones, QSet<int> rightInputs, QSet<int> rightZones)
        : mZones(zones), mRightInputs(rightInputs), mRightZones(rightZones)
    {
    }
    int NumberOfZones() const override { return mZones; }
    bool IsInputStereoRHS(int input) const override { return mRightInputs.contains(input); }
    bool IsZoneStereoRHS(int zone) const override { return mRightZones.contains(zone); }
    QString InputName(int input) const override { return QStringLiteral("In %1").arg(input); }
    QString ZoneName(int zone) const override { return QStringLiteral("Zn %1").arg(zone); }
    QString GroupName(int group) const override { return QStringLiteral("Gp %1").arg(group); }

    // Public, since CoveredMask uses the zone count as a loop bound directly.
    int mZones;
    QSet<int> mRightInputs;
    QSet<int> mRightZones;
};

// The fixture's mixer: inputs 1/2 a stereo pair (input index 1 is the
// right-hand side), 12 zones.
cFakeMixerState Fixture()
{
    return cFakeMixerState(12, {1}, {});
}

using Node = cCheckBoxGridAxisNode;

// Columns: "All" (expanded) -> "A" (expanded) -> a0 [0], a1 [1]; "b" [2].
// Rows: "R" (expanded) -> "G1" (collapsed) -> r0 [0], r1 [1];
//                          "G2" (expanded) -> r2 [2], r4 [4] (no leaf 3).
// Column positions: All 0, A 1, a0 2, a1 3, b 4.
// Row positions: R 0, G1 1, r0 2, r1 3, G2 4, r2 5, r4 6.
// Parented to owner, as the scene list backend parents its grids.
cSafesFilterBackend* SmallGrid(QObject& owner, bool fillChecked = true, bool complete = true)
{
    // The number given to a leaf node is its leaf index, which differs from its position in the
    // tree. Positions count the aggregate nodes too, depth first, so leaf 0 of the columns sits at
    // position 2, after "All" and "A".
    Node* columns = new Node(QStringLiteral("All"),
                             {new Node(QStringLiteral("A"), {new Node("a0", 0), new Node("a1", 1)}, true),
                              new Node(QStringLiteral("b"), 2)},
                             true);
    Node* rows = new Node(QStringLiteral("R"),
                          {new Node(QStringLiteral("G1"), {new Node("r0", 0), new Node("r1", 1)}, false),
                           new Node(QStringLiteral("G2"), {new Node("r2", 2), new Node("r4", 4)}, true)},
                          true);
    cSafesFilterBackend* grid = new cSafesFilterBackend(&owner, QStringLiteral("Small"), columns, rows);
    // Fills by leaf index, not by position. Row index 3 is left out because no row node carries
    // it; that gap is what leafMapsAndErrors relies on.
    for (int c : {0, 1, 2}) {
        for (int r : {0, 1, 2, 4})
            grid->SetLeafState(c, r, fillChecked);
    }
    // Until this call the aggregate cells keep their initial unchecked status, whatever the leaves
    // hold. Passing complete as false leaves the grid in that fill phase for
    // fillPhaseKeepsAggregates.
    if (complete)
        grid->LeafInitCompleted();
    return grid;
}

// Takes positions, aggregates included. CellAt gives null outside the grid and the result is used
// unchecked, so x and y must lie inside: 0-4 and 0-6 for SmallGrid.
int StatusAt(const cSafesFilterBackend& grid, int x, int y)
{
    return grid.CellAt(x, y)->cellStatus();
}

// Every flag of a set in flag order.
QVector<bool> Flags(const Set& set)
{
    // The order of the appends defines the flag numbers used by the section constants and by
    // flagPositions_data. Moving one append shifts the expected numbers of the sections behind it.
    QVector<bool> flags;
    // 64 inputs with 204 flags each take the numbers 0 to 13055, so flag b of input index i is i *
    // 204 + b.
    for (const auto& input : set.mInputs)
        flags += QVector<bool>(std::begin(input.mFlags), std::end(input.mFlags));
    // 64 zones with 206 flags each follow, from 13056 up to 26239. The groups therefore start at
    // 26240.
    for (const auto& zone : set.mZones)
        flags += QVector<bool>(std::begin(zone.mFlags), std::end(zone.mFlags));
    for (const auto& group : set.mGroups)
        flags += QVector<bool>(std::begin(group.mFlags), std::end(group.mFlags));
    flags += QVector<bool>(std::begin(set.mUnitMicPres), std::end(set.mUnitMicPres));
    flags += QVector<bool>(std::begin(set.mTandemIO), std::end(set.mTandemIO));
    flags += QVector<bool>(std::begin(set.mPortBIO), std::end(set.mPortBIO));
    flags += QVector<bool>(std::begin(set.mIPControllers.mFlags), std::end(set.mIPControllers.mFlags));
    for (const auto& gpio : set.mGPIOControllers)
        flags += QVector<bool>(std::begin(gpio.mFlags), std::end(gpio.mFlags));
    flags += QVector<bool>(std::begin(set.mChannelMapper.mFlags), std::end(set.mChannelMapper.mFlags));
    flags += QVector<bool>(std::begin(set.mOther.mFlags), std::end(set.mOther.mFlags));
    // The ANC flags form a section of their own at the end, from 26850, although the zone
    // processing grid shows them as a column beside flags from the zone section.
    flags += QVector<bool>(std::begin(set.mANC), std::end(set.mANC));
    return flags;
}

// Section starts in flag order.
constexpr int ZONE_SECTION = 13056;
// The 128 I/O port flags start at 26476, and 26476 + 128 = 26604.
constexpr int IP_SECTION = 26604;
// From 26604, 96 IP controller flags lead to 26700, 128 GPIO controller flags to 26828 and 3
// patchbay flags to 26831.
constexpr int OTHER_SECTION = 26831;

// The flags that have a leaf cell under this mixer state.
Set CoveredMask(const cFakeMixerState& state)
{
    // Starts from a fresh set, whose flags are all true. The sections not touched below, such as
    // groups, preamps and controllers, thus count as covered in full; just inputs, zones, ANC and
    // one other flag need work.
    Set mask;
    for (int i = 0; i < Set::NUMBER_OF_INPUTS; ++i) {
        std::fill(std::begin(mask.mInputs[i].mFlags), std::end(mask.mInputs[i].mFlags), false);
        // A right-hand input has no row. Apply overwrites its flags with those of its partner, so
        // its source values cannot come back and its mask stays false.
        if (state.IsInputStereoRHS(i))
            continue;
        // Flags 0-11 of an input do not depend on a zone, so they have a cell whatever the zone
        // count.
        for (int b = 0; b < 12; ++b)
            mask.mInputs[i].mFlags[b] = true;
        for (int z = 0; z < state.mZones; ++z) {
            if (state.IsZoneStereoRHS(z))
                continue;
            // Three families of 64 zone flags follow the first 12: 12-75, 76-139 and 140-203. With
            // 12 zones and no zone pairs just the first 12 of each family are covered, for example
            // 76-87 of the second.
            for (int base : {12, 76, 140})
                mask.mInputs[i].mFlags[base + z] = true;
        }
    }
    for (int n = 0; n < Set::NUMBER_OF_ZONES; ++n) {
        std::fill(std::begin(mask.mZones[n].mFlags), std::end(mask.mZones[n].mFlags), false);
        mask.mANC[n] = false;
        // Zones beyond the count and right-hand zones have no row. Apply derives their flags from
        // other zones, so a round trip cannot be expected to return them.
        if (n >= state.mZones || state.IsZoneStereoRHS(n))
            continue;
        mask.mANC[n] = true;
        // Covers flags 0-12. Flag 13 is on no grid, which is why the families below start at 14
        // and not at 13.
        for (int b = 0; b < 13; ++b)
            mask.mZones[n].mFlags[b] = true;
        // The columns of zone mixing are zones as well, so the zone count and the pair rule apply
        // a second time, now to the target zone t.
        for (int t = 0; t < state.mZones; ++t) {
            if (state.IsZoneStereoRHS(t))
                continue;
            for (int base : {14, 78, 142})
                mask.mZones[n].mFlags[base + t] = true;
        }
    }
    // Apply leaves this flag as the target set had it, so source and result may differ here.
    mask.mOther.mFlags[4] = false;
    return mask;
}

// Builds the grids of all areas from the set and hands them to a combined backend, which releases
// them when it ends; hence the null parents. Callers pass a temporary Set(), gone after the
// statement, so the grids must hold the flag values themselves.
std::unique_ptr<cCombinedSafesFiltersBackend> Editor(const cRecallScopeMixerState& state, const Set& set)
{
    return std::unique_ptr<cCombinedSafesFiltersBackend>(
        new cCombinedSafesFiltersBackend(nullptr, CreateAll(state, set, nullptr)));
}

// Unchecks the leaf cell (column, row) of one area and applies every area
// to a fresh set.
Set ApplyWithOneUnchecked(eArea area, int columnLeaf, int rowLeaf)
{
    // The state outlives the editor and serves both calls. Create and Apply must see the same zone
    // count and pairs, or the leaf cells would be matched to other rows and columns.
    const cFakeMixerState state = Fixture();
    auto editor = Editor(state, Set());
    editor->Grid(area)->SetLeafState(columnLeaf, rowLeaf, false);
    // A fresh set has its flags at true, so a false one in the result comes from the cleared cell.
    // A row with a stereo partner would give two: clearing Level of input 1 clears it for input 2
    // as well.
    Set result;
    ApplyAll(state, result, *editor);
    return result;
}

// Lists the direct children, not deeper levels, and reads them whether the node is expanded or
// collapsed.
QStringList Labels(const cCheckBoxGridAxisNode* node)
{
    QStringList labels;
    for (const cCheckBoxGridAxisNode* child : node->Children())
        labels << child->label();
    return labels;
}
} // namespace

// Two kinds of coordinates occur in the tests. CellAt, setStatusAt and the toggle methods take
// positions in the trees, aggregates included, while SetLeafState and GetLeafState take leaf
// indexes. In SmallGrid the cell a0 x r2 is position (2, 5) but leaf (0, 2). Mixing them up often
// still hits a cell, just the wrong one.
class tst_RecallScope : public QObject
{
    Q_OBJECT

private slots:
    // ---------------------------------------------------------- grid model

    void aggregatesFollowLeaves()
    {
        QObject owner;
        auto grid = SmallGrid(owner);
        QCOMPARE(StatusAt(*grid, 0, 0), int(CELL_CHECKED));
        QCOMPARE(StatusAt(*grid, 1, 1), int(CELL_CHECKED)); // A x G1
        // One of the four leaves under A x G1 goes, which must show in the parents along both
        // axes: A x G1, a0 x G1 and the root.
        grid->setStatusAt(2, 2, false); // a0 x r0
        QCOMPARE(StatusAt(*grid, 1, 1), int(CELL_PARTIAL));
        QCOMPARE(StatusAt(*grid, 0, 0), int(CELL_PARTIAL));
        QCOMPARE(StatusAt(*grid, 2, 1), int(CELL_PARTIAL)); // a0 x G1
        // Clears the other three leaves of A x G1. That aggregate becomes unchecked, while the
        // root stays partial because column b and the rows of G2 are still checked.
        grid->setStatusAt(2, 3, false);
        grid->setStatusAt(3, 2, false);
        grid->setStatusAt(3, 3, false);
        QCOMPARE(StatusAt(*grid, 1, 1), int(CELL_UNCHECKED));
        QCOMPARE(StatusAt(*grid, 0, 0), int(CELL_PARTIAL));
        QCOMPARE(StatusAt(*grid, 4, 1), int(CELL_CHECKED)); // b x G1 untouched
    }

    void aggregateClicks_data()
    {
        QTest::addColumn<QList<int>>("uncheckedRows"); // row positions under G1 unchecked first
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // Row position 2 is r0. Clearing A x r0 takes two of the four leaves under A x G1, hence
        // partial. With rows 2 and 3 all four are gone, hence unchecked.
        QTest::newRow("partial checks") << QList<int>{2} << int(CELL_PARTIAL) << int(CELL_CHECKED);
        QTest::newRow("checked unchecks") << QList<int>{} << int(CELL_CHECKED) << int(CELL_UNCHECKED);
        QTest::newRow("unchecked checks") << QList<int>{2, 3} << int(CELL_UNCHECKED) << int(CELL_CHECKED);
    }

    // Clicks A x G1 once from each of the three states. Just a checked cell turns unchecked;
    // partial and unchecked both become checked. The leaves are compared too, so an aggregate that
    // changed its own status alone would fail.
    void aggregateClicks()
    {
        QFETCH(QList<int>, uncheckedRows);
        QFETCH(int, before);
        QFETCH(int, after);
        QObject owner;
        auto grid = SmallGrid(owner);
        // Column position 1 is the aggregate A, so one call clears both a0 and a1 in that row.
        for (int y : uncheckedRows)
            grid->setStatusAt(1, y, false);
        QCOMPARE(StatusAt(*grid, 1, 1), before);
        grid->CellAt(1, 1)->clicked();
        QCOMPARE(StatusAt(*grid, 1, 1), after);
        for (int x : {2, 3}) {
            for (int y : {2, 3})
                QCOMPARE(StatusAt(*grid, x, y), after);
        }
    }

    // A row leaf by a column aggregate sets that row's leaves only.
    void rowLeafColumnAggregateClick()
    {
        QObject owner;
        auto grid = SmallGrid(owner);
        grid->CellAt(1, 2)->clicked(); // A x r0
        QCOMPARE(StatusAt(*grid, 2, 2), int(CELL_UNCHECKED));
        QCOMPARE(StatusAt(*grid, 3, 2), int(CELL_UNCHECKED));
        QCOMPARE(StatusAt(*grid, 4, 2), int(CELL_CHECKED));
        // Positions 3, 5 and 6 are the remaining leaf rows r1, r2 and r4; position 4 is the
        // aggregate G2 and is skipped.
        for (int y : {3, 5, 6}) {
            QCOMPARE(StatusAt(*grid, 2, y), int(CELL_CHECKED));
            QCOMPARE(StatusAt(*grid, 3, y), int(CELL_CHECKED));
        }
        // r0 is cleared and r1 still checked, so A x G1 must have been recomputed to partial.
        QCOMPARE(StatusAt(*grid, 1, 1), int(CELL_PARTIAL));
    }

    void singleLeafAxes()
    {
        // With a lone leaf as its column tree, the grid's root cell is a leaf on one axis and an
        // aggregate on the other. It must still sum up both rows.
        Node* rows = new Node(QStringLiteral("R"), {new Node("r0", 0), new Node("r1", 1)}, true);
        cSafesFilterBackend grid(nullptr, QStringLiteral("One column"), new Node(QStringLiteral("c"), 0), rows);
        grid.SetLeafState(0, 0, true);
        grid.SetLeafState(0, 1, false);
        grid.LeafInitCompleted();
        QCOMPARE(grid.Columns(), 1);
        QCOMPARE(grid.rootCell()->cellStatus(), int(CELL_PARTIAL));
        // The root is partial here, r0 set and r1 clear, so the click has to check both rows.
        grid.rootCell()->clicked();
        QVERIFY(grid.GetLeafState(0, 0) && grid.GetLeafState(0, 1));

        // Here the root cell is itself the one leaf cell. No leaf state is set before completion,
        // so it must start unchecked, and a click must change the leaf that GetLeafState reads.
        cSafesFilterBackend leaves(nullptr, QStringLiteral("One cell"), new Node("c", 0), new Node("r", 0));
        leaves.LeafInitCompleted();
        QCOMPARE(leaves.rootCell()->cellStatus(), int(CELL_UNCHECKED));
        leaves.rootCell()->clicked();
        QVERIFY(leaves.GetLeafState(0, 0));
        QCOMPARE(leaves.rootCell()->cellStatus(), int(CELL_CHECKED));
    }

    void fillPhaseKeepsAggregates()
    {
        QObject owner;
        auto grid = SmallGrid(owner, true, false);
        QSignalSpy root(grid, &cSafesFilterBackend::rootCellStatusChanged);
        // The combined backend is attached before the fill ends, so that it has to follow the
        // grid's first computed status through the signal.
        cCombinedSafesFiltersBackend combined(nullptr, {grid});
        QSignalSpy all(&combined, &cCombinedSafesFiltersBackend::statusAllChanged);
        // Leaves one clear cell among checked ones. The completed root is then partial, which
        // differs from both the initial unchecked status and a full check.
        grid->SetLeafState(0, 0, false);
        for (int x = 0; x < grid->Columns(); ++x) {
            for (int y = 0; y < grid->Rows(); ++y) {
                // A cell is a leaf cell when both its nodes are leaves. The others must still be
                // unchecked, although most leaves under them are checked by now.
                if (!grid->xAxisNodes()->at(x)->isLeaf() || !grid->yAxisNodes()->at(y)->isLeaf())
                    QCOMPARE(StatusAt(*grid, x, y), int(CELL_UNCHECKED));
            }
        }
        QCOMPARE(root.count(), 0);
        grid->LeafInitCompleted();
        QCOMPARE(StatusAt(*grid, 0, 0), int(CELL_PARTIAL));
        // The root goes from unchecked to partial in one step, so one signal is expected here and
        // one from the combined backend, with none for the aggregates in between.
        QCOMPARE(root.count(), 1);
        QCOMPARE(all.count(), 1);
        QCOMPARE(combined.statusAll(), int(CELL_PARTIAL));
    }

    void collapseAndExpand()
    {
        QObject owner;
        auto grid = SmallGrid(owner);
        // Rows shown: R, G1, G2, r2, r4 (G1 collapsed); columns all five.
        QCOMPARE(grid->yAxisNodesTotalVisible(), 5);
        QCOMPARE(grid->xAxisNodesTotalVisible(), 5);
        // cells() holds the visible cells: 5 rows by 5 columns. The grid's full size is 7 by 5, as
        // r0 and r1 are hidden under the collapsed G1.
        QCOMPARE(grid->cells().count(), 25);
        QSignalSpy cells(grid, &cSafesFilterBackend::cellsChanged);
        // A click on an aggregate axis node toggles it, as toggleOpenY does with its position.
        // With R collapsed one row remains, so 1 x 5 cells are shown.
        grid->yAxisNodes()->at(0)->clicked(); // collapse R
        QCOMPARE(grid->yAxisNodesTotalVisible(), 1);
        QCOMPARE(grid->cells().count(), 5);
        QVERIFY(!grid->yAxisNodes()->at(4)->visible());
        QCOMPARE(cells.count(), 1);
        // Opening R must bring back the earlier state of its children instead of opening the whole
        // tree: G2's rows return and G1's stay hidden.
        grid->toggleOpenY(0); // expand again: G1 still collapsed, G2 still open
        QCOMPARE(grid->yAxisNodesTotalVisible(), 5);
        QVERIFY(!grid->yAxisNodes()->at(2)->visible());
        QVERIFY(grid->yAxisNodes()->at(5)->visible());
        // Hides a0 and a1, leaving All, A and b. Three columns by five rows give 15 cells.
        grid->toggleOpenX(1); // collapse A
        QCOMPARE(grid->xAxisNodesTotalVisible(), 3);
        QCOMPARE(grid->cells().count(), 15);
        grid->yAxisNodes()->at(2)->clicked(); // a leaf: nothing
        QCOMPARE(grid->yAxisNodesTotalVisible(), 5);
    }

    void leafMapsAndErrors()
    {
        QObject owner;
        auto grid = SmallGrid(owner);
        cTraceRecorder traces;
        // Index 3 lies inside the row range 0-4 but has no node. Such a gap reads as false without
        // a trace, unlike an index outside the range.
        QVERIFY(!grid->GetLeafState(0, 3)); // no leaf 3: silent
        QVERIFY(traces.Errors().isEmpty());
        // Neither write may leave a trace: the count of 1 checked below belongs to the later
        // GetLeafState call.
        grid->SetLeafState(0, 3, true);  // silent, nothing
        grid->SetLeafState(7, 0, false); // outside: nothing
        QVERIFY(grid->GetLeafState(0, 0));
        // Column 3 is the first index past the end. The text shows each index with its axis size
        // in brackets: 3 columns, and 5 rows because the highest row leaf is 4, though just four
        // rows exist.
        QVERIFY(!grid->GetLeafState(3, 4));
        QCOMPARE(traces.Errors().count(), 1);
        QVERIFY2(traces.Errors().first().contains(QStringLiteral("GetLeafState error, XLeafIndex 3(3) YLeafIndex 4(5)")),
                 qPrintable(traces.Errors().first()));
        QVERIFY(!grid->GetLeafState(-1, 0));
        QCOMPARE(traces.Errors().count(), 2);
    }

    void positionsOutsideIgnored()
    {
        QObject owner;
        auto grid = SmallGrid(owner);
        QSignalSpy root(grid, &cSafesFilterBackend::rootCellStatusChanged);
        QSignalSpy cells(grid, &cSafesFilterBackend::cellsChanged);
        // Each call lies one step outside a 5 by 7 grid, on either side. No status and no
        // visibility may change, so both spies must stay at 0.
        grid->setStatusAt(5, 0, false);
        grid->setStatusAt(0, -1, false);
        grid->toggleOpenX(-1);
        grid->toggleOpenY(7);
        QVERIFY(!grid->CellAt(5, 0));
        QVERIFY(!grid->CellAt(0, 7));
        QCOMPARE(root.count(), 0);
        QCOMPARE(cells.count(), 0);
        QCOMPARE(StatusAt(*grid, 0, 0), int(CELL_CHECKED));
    }

    void allItems()
    {
        cCombinedSafesFiltersBackend none(nullptr, {});
        // With no grids there is nothing unchecked, so the sum is checked, and a click cannot
        // change it.
        QCOMPARE(none.statusAll(), int(CELL_CHECKED));
        none.statusAllClick();
        QCOMPARE(none.statusAll(), int(CELL_CHECKED));

        QObject owner;
        // QPointer turns null when its object is deleted, which is how the end of this test
        // observes the release of the grids.
        QPointer<cSafesFilterBackend> first = SmallGrid(owner);
        QPointer<cSafesFilterBackend> second = SmallGrid(owner);
        {
            cCombinedSafesFiltersBackend combined(nullptr, {first, second});
            QSignalSpy all(&combined, &cCombinedSafesFiltersBackend::statusAllChanged);
            QCOMPARE(combined.statusAll(), int(CELL_CHECKED));
            combined.statusAllClick();
            QCOMPARE(combined.statusAll(), int(CELL_UNCHECKED));
            QVERIFY(!first->GetLeafState(2, 4) && !second->GetLeafState(0, 0));
            // One click on two grids gives two signals.
            QCOMPARE(all.count(), 2);
            // Position (2, 5) is a0 x r2. One checked leaf makes the first grid partial, and with
            // it the whole; the next click then checks both grids.
            first->setStatusAt(2, 5, true);
            QCOMPARE(combined.statusAll(), int(CELL_PARTIAL));
            combined.statusAllClick();
            QCOMPARE(combined.statusAll(), int(CELL_CHECKED));
            // Clears the whole second grid through its root position. Neither grid is partial now,
            // yet the sum must be.
            second->setStatusAt(0, 0, false);
            QCOMPARE(combined.statusAll(), int(CELL_PARTIAL)); // one checked, one unchecked
        }
        // The combined editor releases its grids, deferred.
        QVERIFY(first && second);
        // The grids are still alive right after the combined backend ends and go once events are
        // processed, which QTRY_VERIFY does while it waits. owner still exists, so it is not what
        // deletes them.
        QTRY_VERIFY(!first && !second);
    }

    // ------------------------------------------------------------- editors

    void freshSetAllChecked()
    {
        const cFakeMixerState state = Fixture();
        auto editor = Editor(state, Set());
        QCOMPARE(editor->Count(), int(NUMBER_OF_AREAS));
        // The order must match the area enumeration, since other tests use the area values as
        // indexes into Grid().
        const QStringList labels = {"Input Processing", "Input Mixing",  "Zone Processing",
                                    "Zone Mixing",      "Control Groups", "Unit Preamps",
                                    "Tandem Preamps",   "I/O Port Preamps", "IP Controllers",
                                    "GPIO Controllers", "Unit GPIO",     "I/O Patchbay",
                                    "Level Sensing Switches", "Other"};
        for (int i = 0; i < editor->Count(); ++i) {
            QCOMPARE(editor->Grid(i)->label(), labels[i]);
            QCOMPARE(editor->Grid(i)->rootCell()->cellStatus(), int(CELL_CHECKED));
        }
        QCOMPARE(editor->statusAll(), int(CELL_CHECKED));
    }

    void treeShapes()
    {
        const cFakeMixerState state = Fixture();
        auto editor = Editor(state, Set());
        const cSafesFilterBackend* mixing = editor->Grid(INPUT_MIXING);
        // 73 input nodes less the right-hand input; columns 4 + 3 families
        // of 1 + 2 blocks + 12 zones.
        QCOMPARE(mixing->Rows(), 72);
        QCOMPARE(mixing->Columns(), 4 + 3 * 15);
        const cCheckBoxGridAxisNode* inputs = mixing->yAxisNodes()->at(0);
        // Index 1 is the right-hand input and has no row, but the numbering keeps its gap: 3
        // follows 1. The number is one-based and the name comes from the zero-based index.
        QCOMPARE(Labels(inputs->Children().first()), QStringList({"1: In 0", "3: In 2", "4: In 3", "5: In 4", "6: In 5",
                                                                  "7: In 6", "8: In 7"}));
        const cCheckBoxGridAxisNode* zones = editor->Grid(ZONE_PROCESSING)->yAxisNodes()->at(0);
        QCOMPARE(zones->label(), QStringLiteral("All Zones"));
        QCOMPARE(Labels(zones), QStringList({"Zones 1-8", "Zones 9-12"}));
        const cCheckBoxGridAxisNode* columns = mixing->xAxisNodes()->at(0);
        QCOMPARE(Labels(columns), QStringList({"Level", "Mute", "Control Group Assigns", "All Ons", "All Mutes",
                                               "All XPoints"}));
        QCOMPARE(Labels(columns->Children().at(5)), QStringList({"XPoint Zones 1-8", "XPoint Zones 9-12"}));
        QCOMPARE(Labels(editor->Grid(ZONE_MIXING)->xAxisNodes()->at(0)->Children().at(7)),
                 QStringList({"To Zones 1-8", "To Zones 9-12"}));
        QVERIFY(columns->childrenVisible());
        QVERIFY(!columns->Children().at(3)->childrenVisible());
        // Packs both sizes into one comparison: 9 rows and 19 columns give 919.
        QCOMPARE(editor->Grid(GPIO_CONTROLLERS)->Rows() * 100 + editor->Grid(GPIO_CONTROLLERS)->Columns(), 9 * 100 + 19);
        QCOMPARE(editor->Grid(IP_CONTROLLERS)->Rows(), 112);
        QCOMPARE(editor->Grid(TANDEM_PREAMPS)->Rows(), 137);
        QCOMPARE(Labels(editor->Grid(UNIT_GPIO)->xAxisNodes()->at(0)), QStringList({"All Unit GPI", "All Unit GPO"}));
    }

    void stereoInputWrittenAsItsPartner()
    {
        const cFakeMixerState state = Fixture();
        Set source;
        source.mInputs[0].mFlags[sInputSceneSafeRecallFilter::LEVEL] = false;
        source.mInputs[0].mFlags[sInputSceneSafeRecallFilter::PEQ] = false;
        // Zone 4 lies within the 12 used zones, so this flag has a cell and tests the copying of
        // crosspoint flags too.
        source.mInputs[0].mFlags[sInputSceneSafeRecallFilter::SEND_ON + 3] = false;
        source.mInputs[1].mFlags[sInputSceneSafeRecallFilter::MUTE] = false; // not read: no row
        auto editor = Editor(state, source);
        Set result;
        ApplyAll(state, result, *editor);
        // Compares all flags of the pair, those beyond the zone count included. The checks below
        // then prove that the values came from input 1 and not from the flags of input 2.
        for (int b = 0; b < sInputSceneSafeRecallFilter::NUMBER_OF_FLAGS; ++b)
            QCOMPARE(result.mInputs[1].mFlags[b], result.mInputs[0].mFlags[b]);
        QVERIFY(!result.mInputs[1].mFlags[sInputSceneSafeRecallFilter::LEVEL]);
        QVERIFY(!result.mInputs[1].mFlags[sInputSceneSafeRecallFilter::PEQ]);
        QVERIFY(result.mInputs[1].mFlags[sInputSceneSafeRecallFilter::MUTE]);
    }

    // Zones 13-64 of an input's crosspoints follow its used zones.
    void crosspointsBeyondZoneCount()
    {
        const cFakeMixerState state = Fixture();
        auto editor = Editor(state, Set());
        cSafesFilterBackend* mixing = editor->Grid(INPUT_MIXING);
        // In this grid the crosspoint column of zone index z is leaf 16 + z, and its On column 80
        // + z. The loop also passes row 1, which has no node; SetLeafState ignores that.
        for (int i = 0; i < 64; ++i)
            mixing->SetLeafState(16 + 2, i, false); // XPt zone 3
        for (int z = 0; z < 12; ++z)
            mixing->SetLeafState(16 + z, 5, false); // every XPt of input 6
        mixing->SetLeafState(80 + 4, 5, false);     // and its On of zone 5
        Set result;
        ApplyAll(state, result, *editor);
        // A flag beyond the count is set when at least one used zone of the same input and family
        // is. Input 1 lost one crosspoint of 12, so it stays set; input 6 lost all 12, so it
        // clears. Its On family lost just zone 5 and stays set.
        for (int z = 12; z < 64; ++z) {
            QVERIFY(result.mInputs[0].mFlags[12 + z]);
            QVERIFY(result.mInputs[4].mFlags[12 + z]);
            QVERIFY(!result.mInputs[5].mFlags[12 + z]);
            QVERIFY(result.mInputs[5].mFlags[76 + z]);
            QVERIFY(result.mInputs[5].mFlags[140 + z]);
        }
        QVERIFY(!result.mInputs[0].mFlags[12 + 2]);
        QVERIFY(!result.mInputs[5].mFlags[76 + 4]);
    }

    void flagPositions_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("columnLeaf");
        QTest::addColumn<int>("rowLeaf");
        QTest::addColumn<int>("flag");
        // Grid order and flag order differ for IP controllers: row leaves 64-95 map to flags 0-31,
        // while row leaf 0 maps to flag 32. These three rows check both ranges and the end of the
        // first.
        QTest::newRow("WC6 1") << int(IP_CONTROLLERS) << 0 << 64 << IP_SECTION + 0;
        QTest::newRow("WC1 1") << int(IP_CONTROLLERS) << 0 << 0 << IP_SECTION + 32;
        QTest::newRow("WC8 16") << int(IP_CONTROLLERS) << 0 << 95 << IP_SECTION + 31;
        QTest::newRow("Unit GPO 2") << int(UNIT_GPIO) << 3 << 0 << OTHER_SECTION + 8;
        QTest::newRow("Switch 1") << int(LEVEL_SENSING) << 0 << 0 << OTHER_SECTION + 9;
        QTest::newRow("Priority I/P Settings") << int(OTHER) << 3 << 0 << OTHER_SECTION + 3;
        // The column leaf is not the flag offset: leaf 5 is offset 2 here. Input 3 has index 2, so
        // the flag is 2 * 204 + 2 = 410.
        QTest::newRow("input 3 Gate") << int(INPUT_PROCESSING) << 5 << 2 << 2 * 204 + 2;
        QTest::newRow("input 4 Direct Out") << int(INPUT_PROCESSING) << 8 << 3 << 3 * 204 + 10;
        // The cell is in a zone row but its flag is in the ANC section: 26850 + 1 = 26851, not a
        // number within zone 2's own 206 flags.
        QTest::newRow("zone 2 ANC") << int(ZONE_PROCESSING) << 8 << 1 << 26850 + 1;
        QTest::newRow("zone 2 Name") << int(ZONE_PROCESSING) << 3 << 1 << ZONE_SECTION + 206 + 10;
        QTest::newRow("group 5 Mute") << int(CONTROL_GROUPS) << 1 << 4 << 26240 + 4 * 3 + 1;
        QTest::newRow("GPIO 2 GPO 1") << int(GPIO_CONTROLLERS) << 8 << 1 << 26700 + 16 + 8;
        QTest::newRow("Insert Patchbay") << int(IO_PATCHBAY) << 1 << 0 << 26828 + 1;
        // 26476 + 127 = 26603, the last flag before the IP controller section.
        QTest::newRow("Port 128") << int(PORT_PREAMPS) << 0 << 127 << 26476 + 127;
    }

    void flagPositions()
    {
        QFETCH(int, area);
        QFETCH(int, columnLeaf);
        QFETCH(int, rowLeaf);
        QFETCH(int, flag);
        const QVector<bool> flags = Flags(ApplyWithOneUnchecked(eArea(area), columnLeaf, rowLeaf));
        QCOMPARE(flags.count(), Set::NUMBER_OF_FLAGS);
        // Exactly one flag may be false. The rows above avoid the stereo pair, and the other used
        // zones keep the derived flags of zones 13-64 set, so no second flag follows the cleared
        // one.
        QCOMPARE(flags.count(false), 1);
        QCOMPARE(flags.indexOf(false), flag);
    }

    // Zone byte 13 and other byte 4 are on no grid: Apply leaves them.
    void flagsOnNoGrid_data()
    {
        QTest::addColumn<bool>("value");
        QTest::newRow("set") << true;
        QTest::newRow("clear") << false;
    }

    void flagsOnNoGrid()
    {
        QFETCH(bool, value);
        const cFakeMixerState state = Fixture();
        Set source;
        // The source's other flags are false while its zone flags stay true. In the "set" row
        // other flag 4, and in the "clear" row zone flag 13, thus differ from the source, which
        // would show if Apply copied them.
        std::fill(std::begin(source.mOther.mFlags), std::end(source.mOther.mFlags), false);
        auto editor = Editor(state, source);
        Set result;
        // Written into the target before Apply, over all 64 zones, so zones without a row are
        // checked as well.
        for (auto& zone : result.mZones)
            zone.mFlags[13] = value;
        result.mOther.mFlags[4] = value;
        ApplyAll(state, result, *editor);
        for (const auto& zone : result.mZones)
            QCOMPARE(zone.mFlags[13], value);
        QCOMPARE(result.mOther.mFlags[4], value);
    }

    // Zones beyond the zone count take 1 where any used zone has 1.
    void zoneRowsBeyondZoneCount()
    {
        const cFakeMixerState state = Fixture();
        Set source;
        for (int n = 0; n < 64; ++n) {
            source.mZones[n].mFlags[sMixSceneSafeRecallFilter::LIMITER] = false;
            // Offset 20 is zone 21, beyond the 12 used zones. The flag has no cell, so clearing it
            // in the source must have no effect on the result.
            source.mZones[n].mFlags[sMixSceneSafeRecallFilter::SEND_MUTE + 20] = false;
            for (int t = 0; t < 64; ++t)
                source.mZones[n].mFlags[sMixSceneSafeRecallFilter::SEND_ON + t] = false;
        }
        // Zone 8 is the one used zone with the limiter flag set. That is enough for zone 41 to get
        // it, while zone 7 must keep its own clear flag.
        source.mZones[7].mFlags[sMixSceneSafeRecallFilter::LIMITER] = true;
        auto editor = Editor(state, source);
        Set result;
        ApplyAll(state, result, *editor);
        QVERIFY(result.mZones[40].mFlags[sMixSceneSafeRecallFilter::LIMITER]);
        QVERIFY(!result.mZones[6].mFlags[sMixSceneSafeRecallFilter::LIMITER]);
        // Runs over all 64 targets, since both rules meet for zone 41: its row is beyond the
        // count, and from target 13 on so is the column.
        for (int t = 0; t < 64; ++t) {
            QVERIFY(!result.mZones[40].mFlags[sMixSceneSafeRecallFilter::SEND_ON + t]);
            QVERIFY(result.mZones[40].mFlags[sMixSceneSafeRecallFilter::SEND_LEVEL + t]);
            QVERIFY(!result.mZones[3].mFlags[sMixSceneSafeRecallFilter::SEND_ON + t]);
        }
        // Column 21 is beyond the count: rows of used zones take their own
        // used mutes (all set), not the source's clear flag.
        QVERIFY(result.mZones[3].mFlags[sMixSceneSafeRecallFilter::SEND_MUTE + 20]);
    }

    // Create then Apply gives back every flag that has a cell.
    void roundTrip_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<QList<int>>("rightInputs");
        QTest::addColumn<QList<int>>("rightZones");
        QTest::newRow("12 zones, inputs 1/2") << 12 << QList<int>{1} << QList<int>{};
        QTest::newRow("64 zones, mono") << 64 << QList<int>{} << QList<int>{};
        // Odd cases together: the last input as a right-hand half, and 13 zones with two
        // right-hand ones, so that skipped zones lie inside the used range.
        QTest::newRow("13 zones, pairs") << 13 << QList<int>{1, 7, 63} << QList<int>{3, 11};
        QTest::newRow("64 zones, pairs") << 64 << QList<int>{9, 33} << QList<int>{1, 63};
        QTest::newRow("1 zone") << 1 << QList<int>{} << QList<int>{};
        // Before the mixer configuration is known: empty zone trees.
        QTest::newRow("no zones") << 0 << QList<int>{1} << QList<int>{};
    }

    void roundTrip()
    {
        QFETCH(int, zones);
        QFETCH(QList<int>, rightInputs);
        QFETCH(QList<int>, rightZones);
        const cFakeMixerState state(zones, QSet<int>(rightInputs.begin(), rightInputs.end()),
                                    QSet<int>(rightZones.begin(), rightZones.end()));
        const QVector<bool> covered = Flags(CoveredMask(state));
        // The seed depends on the row's data alone, so a failing flag shows up again on the next
        // run. The three rounds continue one sequence and thus use different sets.
        QRandomGenerator random(quint32(zones * 131 + rightInputs.count()));
        for (int round = 0; round < 3; ++round) {
            Set source;
            for (auto& input : source.mInputs)
                for (bool& f : input.mFlags)
                    f = random.bounded(2);
            for (auto& zone : source.mZones)
                for (bool& f : zone.mFlags)
                    f = random.bounded(2);
            for (auto& group : source.mGroups)
                for (bool& f : group.mFlags)
                    f = random.bounded(2);
            // 12 is the part these four arrays are filled for together; the two loops below go on
            // with index 12 for the longer ones.
            for (bool* section : {source.mUnitMicPres, source.mTandemIO, source.mPortBIO, source.mANC})
                for (int i = 0; i < 12; ++i)
                    section[i] = random.bounded(2);
            for (int i = 12; i < 128; ++i) {
                source.mTandemIO[i] = random.bounded(2);
                source.mPortBIO[i] = random.bounded(2);
            }
            for (int i = 12; i < 64; ++i)
                source.mANC[i] = random.bounded(2);
            for (bool& f : source.mIPControllers.mFlags)
                f = random.bounded(2);
            for (auto& gpio : source.mGPIOControllers)
                for (bool& f : gpio.mFlags)
                    f = random.bounded(2);
            for (bool& f : source.mChannelMapper.mFlags)
                f = random.bounded(2);
            for (bool& f : source.mOther.mFlags)
                f = random.bounded(2);

            auto editor = Editor(state, source);
            Set result;
            ApplyAll(state, result, *editor);
            const QVector<bool> before = Flags(source);
            const QVector<bool> after = Flags(result);
            for (int f = 0; f < Set::NUMBER_OF_FLAGS; ++f) {
                // Flags without a cell are skipped, because Apply derives them or leaves them
                // alone. QFAIL returns from the test, so the number reported is the first that
                // differs.
                if (covered[f] && before[f] != after[f])
                    QFAIL(qPrintable(QStringLiteral("flag %1 differs").arg(f)));
            }
        }
    }
};

ZRM_TEST_MAIN(tst_RecallScope)

} // namespace ZRM_TOPIC

#include "tst_recallscope.moc"
