/*
 * Builds the checkbox grids on which a scene's safes or recall filter is edited, and writes the
 * edited grids back into the filter set. The AREAS table gives each area two tree builders, for
 * rows and columns, and a function that maps a (column leaf, row leaf) cell to the address of one
 * bool in the set. Create walks both trees and copies flags into a new grid; Apply goes the other
 * way through the same mapping, so the two directions can't disagree about where a cell is stored.
 * Mixer state decides which input and zone leaves exist, so Apply needs the stereo pairing and
 * zone count that the grid was built with. Input and zone areas get their own write-back, because
 * flags of right-hand channels and unconfigured zones have no leaf to read.
 */
#include "cRecallScopeEditors.h"

#include "cCombinedSafesFiltersBackend.h"
#include "cUnitSceneSafesOrRecallFilter.h"

#include <QObject>

#include <algorithm>

namespace nRecallScopeEditors {
namespace {

using Node = cCheckBoxGridAxisNode;
using Set = cUnitSceneSafesOrRecallFilter;

constexpr int INPUTS = Set::NUMBER_OF_INPUTS;
constexpr int ZONES = Set::NUMBER_OF_ZONES;
// Also the block size of the input tree, which fills its blocks whole; INPUTS therefore has to be
// a multiple of 8, while the zone tree cuts its last block short at the zone count.
constexpr int ZONES_PER_BLOCK = 8;

// Leaf indices of the three zone families on the mixing grids' columns:
// the crosspoint (send level), on and mute of each destination zone.
constexpr int FAMILIES = 3;
// The starts are 64 apart, so the ranges stay disjoint only while ZONES is at most 64. Indices
// below 16 are left to the plain item columns: with 5 items on the zone mixing grid, 5 to 15 are
// unused. FamilyFlag, ZoneFamilies and both write-back functions index this array in the order
// crosspoint, on, mute.
constexpr int FAMILY_LEAF[FAMILIES] = {16, 80, 144};

Node* Branch(const QString& label, const QList<Node*>& children, bool expanded)
{
    return new Node(label, children, expanded);
}

// The index is the leaf's identity on its axis: Create and Apply address cells by it, never by the
// position in the tree. Leaves can be reordered or regrouped for display without touching the flag
// mapping, as long as each keeps its index and no two leaves on an axis share one.
Node* Leaf(const QString& label, int index)
{
    return new Node(label, index);
}

// Leaves "label n" [first + n - 1]... in blocks of blockSize under
// "blockLabel first-last" (collapsed), all under root.
Node* NumberedBlocks(const QString& rootLabel, bool rootExpanded, const QString& blockLabel,
                     const QString& leafLabel, int count, int blockSize, int firstLeaf)
{
    QList<Node*> blocks;
    // Each block is filled whole, so count must be a multiple of blockSize or the last block would
    // run past it. The label number restarts at 1 in each call while the leaf index goes on from
    // firstLeaf: with firstLeaf 64, the leaf labelled 1 has index 64.
    for (int first = 0; first < count; first += blockSize) {
        QList<Node*> leaves;
        for (int n = first; n < first + blockSize; ++n)
            leaves.append(Leaf(leafLabel.arg(n + 1), firstLeaf + n));
        blocks.append(Branch(blockLabel.arg(first + 1).arg(first + blockSize), leaves, false));
    }
    return Branch(rootLabel, blocks, rootExpanded);
}

// Items appear in the order listed, with their explicit leaf indices, and the branches in more
// follow them. The two orders differ on purpose of display only: on the input processing grid Gate
// is shown third but is leaf 5.
Node* Items(const QString& rootLabel, bool expanded, const QList<QPair<QString, int>>& items,
            const QList<Node*>& more = {})
{
    QList<Node*> children;
    for (const auto& item : items)
        children.append(Leaf(item.first, item.second));
    return Branch(rootLabel, children + more, expanded);
}

// Clamps the reported count to 0..ZONES, so that the loops over used zones and over the remaining
// ones together cover each zone once and stay inside the set's arrays. The tree builders and the
// write-back both take the count from here and so agree on which zones are used.
int ZoneCount(const cRecallScopeMixerState& state)
{
    return std::min(std::max(state.NumberOfZones(), 0), ZONES);
}

// The zone blocks in use: "blockLabel 8b+1-last" for every block whose
// first zone is configured, with a leaf per zone that is not a right-hand
// stereo zone.
QList<Node*> ZoneBlocks(const cRecallScopeMixerState& state, const QString& blockLabel, const QString& leafLabel,
                        int firstLeaf)
{
    const int count = ZoneCount(state);
    QList<Node*> blocks;
    for (int first = 0; first < count; first += ZONES_PER_BLOCK) {
        // The last block ends at the zone count: 10 zones give blocks 1-8 and 9-10.
        const int last = std::min(first + ZONES_PER_BLOCK, count);
        QList<Node*> leaves;
        for (int z = first; z < last; ++z) {
            // A right-hand zone gets no leaf but keeps its index, so the indices have gaps: if
            // zone 4 is the right-hand side of zone 3, leaf 3 is missing and zone 5 is still leaf
            // 4. The name is put in by the last arg() call, so a percent sign in it can't be taken
            // for a place marker.
            if (!state.IsZoneStereoRHS(z))
                leaves.append(Leaf(leafLabel.arg(z + 1).arg(state.ZoneName(z)), firstLeaf + z));
        }
        blocks.append(Branch(blockLabel.arg(first + 1).arg(last), leaves, false));
    }
    return blocks;
}

Node* InputTree(const cRecallScopeMixerState& state)
{
    QList<Node*> blocks;
    for (int first = 0; first < INPUTS; first += ZONES_PER_BLOCK) {
        QList<Node*> leaves;
        for (int i = first; i < first + ZONES_PER_BLOCK; ++i) {
            // As with zones, a right-hand input is left out without renumbering those after it;
            // ApplyInputs later fills its flags from the row before.
            if (!state.IsInputStereoRHS(i))
                leaves.append(Leaf(QStringLiteral("%1: %2").arg(i + 1).arg(state.InputName(i)), i));
        }
        blocks.append(Branch(QStringLiteral("Inputs %1-%2").arg(first + 1).arg(first + ZONES_PER_BLOCK), leaves,
                             false));
    }
    return Branch(QStringLiteral("All Inputs"), blocks, true);
}

Node* ZoneTree(const cRecallScopeMixerState& state)
{
    return Branch(QStringLiteral("All Zones"),
                  ZoneBlocks(state, QStringLiteral("Zones %1-%2"), QStringLiteral("%1: %2"), 0), true);
}

// "All Ons", "All Mutes", "All XPoints" in that order; the crosspoint
// family is named after its grid.
QList<Node*> ZoneFamilies(const cRecallScopeMixerState& state, const QString& xptBlock, const QString& xptLeaf)
{
    // Display order differs from the order of FAMILY_LEAF, hence the indices 1, 2, 0. Each branch
    // must be paired with the start of its own family, or its boxes would edit another family's
    // flags.
    return {Branch(QStringLiteral("All Ons"),
                   ZoneBlocks(state, QStringLiteral("Ons Zones %1-%2"), QStringLiteral("On %1: %2"), FAMILY_LEAF[1]),
                   false),
            Branch(QStringLiteral("All Mutes"),
                   ZoneBlocks(state, QStringLiteral("Mutes Zones %1-%2"), QStringLiteral("Mute %1: %2"),
                              FAMILY_LEAF[2]),
                   false),
            Branch(QStringLiteral("All XPoints"), ZoneBlocks(state, xptBlock, xptLeaf, FAMILY_LEAF[0]), false)};
}

// For an axis with a single entry: the root is itself the leaf, with index 0, a case CollectLeaves
// covers. The matching flag functions accept only 0 on that axis.
Node* SingleLeaf(const QString& label)
{
    return Leaf(label, 0);
}

// ---------------------------------------------------------------- trees

Node* InputProcessingColumns(const cRecallScopeMixerState&)
{
    return Items(QStringLiteral("All Items"), true,
                 {{QStringLiteral("Trim"), 0}, {QStringLiteral("Stereo Image"), 1}, {QStringLiteral("Gate"), 5},
                  {QStringLiteral("Inserts Attr"), 7}, {QStringLiteral("PEQ"), 2}, {QStringLiteral("Compressor"), 6},
                  {QStringLiteral("Delay"), 3}, {QStringLiteral("I/P Direct Out"), 8},
                  {QStringLiteral("Name & Colour"), 4}});
}

Node* InputMixingColumns(const cRecallScopeMixerState& state)
{
    return Items(QStringLiteral("All Items"), true,
                 {{QStringLiteral("Level"), 0}, {QStringLiteral("Mute"), 1}, {QStringLiteral("Control Group Assigns"), 2}},
                 ZoneFamilies(state, QStringLiteral("XPoint Zones %1-%2"), QStringLiteral("XPt %1: %2")));
}

Node* ZoneProcessingColumns(const cRecallScopeMixerState&)
{
    return Items(QStringLiteral("All Items"), true,
                 {{QStringLiteral("Inserts Attr"), 5}, {QStringLiteral("PEQ"), 0}, {QStringLiteral("GEQ/PEQ"), 6},
                  {QStringLiteral("Compressor"), 7}, {QStringLiteral("Delay"), 1}, {QStringLiteral("Limiter"), 2},
                  {QStringLiteral("Name & Colour"), 3}, {QStringLiteral("Source Selector"), 4},
                  {QStringLiteral("ANC"), 8}});
}

Node* ZoneMixingColumns(const cRecallScopeMixerState& state)
{
    return Items(QStringLiteral("All Items"), true,
                 {{QStringLiteral("Level"), 0}, {QStringLiteral("Mute"), 1}, {QStringLiteral("Balance"), 2},
                  {QStringLiteral("Control Group Assigns"), 3}, {QStringLiteral("Priority Inputs"), 4}},
                 ZoneFamilies(state, QStringLiteral("To Zones %1-%2"), QStringLiteral("To %1: %2")));
}

Node* GroupRows(const cRecallScopeMixerState& state)
{
    QList<Node*> blocks;
    // Blocks are filled whole, so NUMBER_OF_GROUPS has to be a multiple of 8.
    for (int first = 0; first < Set::NUMBER_OF_GROUPS; first += 8) {
        QList<Node*> leaves;
        for (int g = first; g < first + 8; ++g)
            leaves.append(Leaf(QStringLiteral("%1: %2").arg(g + 1).arg(state.GroupName(g)), g));
        blocks.append(Branch(QStringLiteral("Ctrl Grps %1-%2").arg(first + 1).arg(first + 8), leaves, false));
    }
    return Branch(QStringLiteral("All Control Groups"), blocks, true);
}

Node* GroupColumns(const cRecallScopeMixerState&)
{
    return Items(QStringLiteral("All Items"), true,
                 {{QStringLiteral("Level"), 0}, {QStringLiteral("Mute"), 1}, {QStringLiteral("Name & Colour"), 2}});
}

Node* UnitPreampRows(const cRecallScopeMixerState&)
{
    QList<Node*> leaves;
    for (int n = 0; n < Set::NUMBER_OF_MIC_PRES; ++n)
        leaves.append(Leaf(QStringLiteral("Preamp %1").arg(n + 1), n));
    return Branch(QStringLiteral("All Unit Preamps"), leaves, true);
}

Node* UnitPreampColumns(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("Preamp")); }

Node* TandemRows(const cRecallScopeMixerState&)
{
    return NumberedBlocks(QStringLiteral("All Tandem"), true, QStringLiteral("Tandem %1-%2"), QStringLiteral("%1"),
                          Set::NUMBER_OF_EXPANDER_INPUTS, 16, 0);
}

Node* TandemColumns(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("Tandem Preamp")); }

Node* PortRows(const cRecallScopeMixerState&)
{
    return NumberedBlocks(QStringLiteral("All I/O Port"), true, QStringLiteral("I/O Port %1-%2"), QStringLiteral("%1"),
                          Set::NUMBER_OF_EXPANDER_INPUTS, 16, 0);
}

Node* PortColumns(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("I/O Port Preamp")); }

Node* IPControllerRows(const cRecallScopeMixerState&)
{
    // The three families share one row axis: WC1 takes leaves 0-63, WC6 64-79 and WC8 80-95. These
    // ranges must stay contiguous and add up to the 96 rows in AREAS, since IPControllerFlag
    // splits them at 64.
    return Branch(QStringLiteral("All IP Controllers"),
                  {NumberedBlocks(QStringLiteral("All WC1"), false, QStringLiteral("WC1 %1-%2"), QStringLiteral("WC1 %1"),
                                  64, 8, 0),
                   NumberedBlocks(QStringLiteral("All WC6"), false, QStringLiteral("WC6 %1-%2"), QStringLiteral("WC6 %1"),
                                  16, 8, 64),
                   NumberedBlocks(QStringLiteral("All WC8"), false, QStringLiteral("WC8 %1-%2"), QStringLiteral("WC8 %1"),
                                  16, 8, 80)},
                  true);
}

Node* IPControllerColumns(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("Controller State")); }

Node* GPIORows(const cRecallScopeMixerState&)
{
    QList<Node*> leaves;
    for (int n = 0; n < Set::NUMBER_OF_GPIO_CONTROLLERS; ++n)
        leaves.append(Leaf(QStringLiteral("GPIO %1").arg(n + 1), n));
    return Branch(QStringLiteral("All GPIO"), leaves, true);
}

// "All<prefix> GPI" over inputs 1..count, then "All<prefix> GPO" over the
// outputs, leaves numbered on from the inputs.
QList<Node*> GPIOPorts(const QString& prefix, int count)
{
    QList<Node*> inputs;
    QList<Node*> outputs;
    // Outputs start at count, so with 8 ports GPI 1 is leaf 0, GPO 1 is leaf 8 and GPO 8 is leaf
    // 15. The total, twice count, must equal the area's column count in AREAS: 16 here, 4 for the
    // unit's 2 ports.
    for (int n = 0; n < count; ++n) {
        inputs.append(Leaf(QStringLiteral("%1GPI %2").arg(prefix).arg(n + 1), n));
        outputs.append(Leaf(QStringLiteral("%1GPO %2").arg(prefix).arg(n + 1), count + n));
    }
    return {Branch(QStringLiteral("All %1GPI").arg(prefix), inputs, false),
            Branch(QStringLiteral("All %1GPO").arg(prefix), outputs, false)};
}

Node* GPIOColumns(const cRecallScopeMixerState&)
{
    return Branch(QStringLiteral("All Items"), GPIOPorts(QString(), 8), true);
}

Node* UnitGPIORows(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("Unit GPIO")); }

Node* UnitGPIOColumns(const cRecallScopeMixerState&)
{
    return Branch(QStringLiteral("All Unit GPIO"), GPIOPorts(QStringLiteral("Unit "), 2), true);
}

Node* PatchbayRows(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("I/O Patchbay")); }

Node* PatchbayColumns(const cRecallScopeMixerState&)
{
    return Items(QStringLiteral("All Items"), true,
                 {{QStringLiteral("Input Patchbay"), 0}, {QStringLiteral("Insert Patchbay"), 1},
                  {QStringLiteral("Output Patchbay"), 2}});
}

Node* LevelSensingRows(const cRecallScopeMixerState&)
{
    QList<Node*> leaves;
    for (int n = 0; n < 10; ++n)
        leaves.append(Leaf(QStringLiteral("Switch %1").arg(n + 1), n));
    return Branch(QStringLiteral("All Level Switches"), leaves, true);
}

Node* LevelSensingColumns(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("Setup")); }

Node* OtherRows(const cRecallScopeMixerState&) { return SingleLeaf(QStringLiteral("Other")); }

Node* OtherColumns(const cRecallScopeMixerState&)
{
    return Items(QStringLiteral("All Items"), true,
                 {{QStringLiteral("I/O Port Setup"), 0}, {QStringLiteral("Output polarity"), 1},
                  {QStringLiteral("AMM"), 2}, {QStringLiteral("Priority I/P Settings"), 3}});
}

// ---------------------------------------------------------------- flags
// Each returns the flag of leaf cell (column leaf c, row leaf r), or null
// where the cell stands for none.

bool* ItemFlag(bool* flags, const int* bytes, int count, int c)
{
    // Looks up the byte position of item column c. A null result for a column outside the table is
    // what lets the mixing grids go on to try FamilyFlag.
    return c >= 0 && c < count ? &flags[bytes[c]] : nullptr;
}

// A mixing grid's zone-family column c, with the family's first byte for
// each of crosspoint, on and mute.
bool* FamilyFlag(bool* flags, const int (&firstByte)[FAMILIES], int c)
{
    // Finds the family whose range holds c and carries the zone offset over to the set's layout.
    // Input mixing column 85 lies in the range from 80, so it is the on flag of zone index 5, at
    // byte 76 + 5 = 81. Columns between the items and 16 match no family and give null.
    for (int f = 0; f < FAMILIES; ++f) {
        if (c >= FAMILY_LEAF[f] && c < FAMILY_LEAF[f] + ZONES)
            return &flags[firstByte[f] + c - FAMILY_LEAF[f]];
    }
    return nullptr;
}

// Indexed by column leaf, not by display position: leaf 4, Name & Colour, is byte 8. Together with
// INPUT_MIXING_BYTES this uses each of the bytes 0-11 once, so the two input grids write to
// separate flags of the same record and can be applied in either order.
const int INPUT_PROCESSING_BYTES[] = {0, 1, 3, 5, 8, 2, 4, 9, 10};
const int INPUT_MIXING_BYTES[] = {6, 7, 11};
const int INPUT_FAMILY_BYTES[FAMILIES] = {12, 76, 140};
// The zone record has its own layout: leaf 0, PEQ, is byte 2, and Priority Inputs on the mixing
// grid is byte 0. The two zone tables share no byte, and byte 13 is in neither, so applying the
// zone grids leaves it as it was.
const int ZONE_PROCESSING_BYTES[] = {2, 5, 6, 10, 11, 1, 3, 4};
const int ZONE_MIXING_BYTES[] = {7, 8, 9, 12, 0};
const int ZONE_FAMILY_BYTES[FAMILIES] = {14, 78, 142};
// The leaf just past the 8 entries of ZONE_PROCESSING_BYTES. ANC flags live in an array of their
// own instead of the zone record, so this column is handled before the table look-up.
constexpr int ZONE_ANC_COLUMN = 8;

bool* InputProcessingFlag(Set& set, int c, int r)
{
    return r >= 0 && r < INPUTS ? ItemFlag(set.mInputs[r].mFlags, INPUT_PROCESSING_BYTES, 9, c) : nullptr;
}

bool* InputMixingFlag(Set& set, int c, int r)
{
    if (r < 0 || r >= INPUTS)
        return nullptr;
    // Item columns are tried first; they lie below 16, so they can't hide a family column.
    if (bool* flag = ItemFlag(set.mInputs[r].mFlags, INPUT_MIXING_BYTES, 3, c))
        return flag;
    return FamilyFlag(set.mInputs[r].mFlags, INPUT_FAMILY_BYTES, c);
}

bool* ZoneProcessingFlag(Set& set, int c, int r)
{
    if (r < 0 || r >= ZONES)
        return nullptr;
    if (c == ZONE_ANC_COLUMN)
        return &set.mANC[r];
    return ItemFlag(set.mZones[r].mFlags, ZONE_PROCESSING_BYTES, 8, c);
}

bool* ZoneMixingFlag(Set& set, int c, int r)
{
    if (r < 0 || r >= ZONES)
        return nullptr;
    if (bool* flag = ItemFlag(set.mZones[r].mFlags, ZONE_MIXING_BYTES, 5, c))
        return flag;
    return FamilyFlag(set.mZones[r].mFlags, ZONE_FAMILY_BYTES, c);
}

bool* GroupFlag(Set& set, int c, int r)
{
    return r >= 0 && r < Set::NUMBER_OF_GROUPS && c >= 0 && c < 3 ? &set.mGroups[r].mFlags[c] : nullptr;
}

bool* UnitPreampFlag(Set& set, int c, int r)
{
    return c == 0 && r >= 0 && r < Set::NUMBER_OF_MIC_PRES ? &set.mUnitMicPres[r] : nullptr;
}

bool* TandemFlag(Set& set, int c, int r)
{
    return c == 0 && r >= 0 && r < Set::NUMBER_OF_EXPANDER_INPUTS ? &set.mTandemIO[r] : nullptr;
}

bool* PortFlag(Set& set, int c, int r)
{
    return c == 0 && r >= 0 && r < Set::NUMBER_OF_EXPANDER_INPUTS ? &set.mPortBIO[r] : nullptr;
}

// Rows 0-63 are the WC1s (bytes 32-95), rows 64-95 the WC6s then the WC8s
// (bytes 0-31).
bool* IPControllerFlag(Set& set, int c, int r)
{
    if (c != 0 || r < 0 || r >= sIPControllersSceneSafeRecallFilter::NUMBER_OF_FLAGS)
        return nullptr;
    // The flags hold the last 32 rows first: row 0 is byte 32, row 63 is byte 95, row 64 is byte 0
    // and row 95 is byte 31.
    return &set.mIPControllers.mFlags[r < 64 ? r + 32 : r - 64];
}

bool* GPIOFlag(Set& set, int c, int r)
{
    if (r < 0 || r >= Set::NUMBER_OF_GPIO_CONTROLLERS || c < 0 || c >= sGPIOControllerSceneSafeRecallFilter::NUMBER_OF_FLAGS)
        return nullptr;
    return &set.mGPIOControllers[r].mFlags[c];
}

bool* UnitGPIOFlag(Set& set, int c, int r)
{
    // The four columns, two inputs then two outputs, are taken as consecutive flags from
    // UNIT_GPI_1, so the order of the leaves made by GPIOPorts must match the order of those
    // flags.
    return r == 0 && c >= 0 && c < 4 ? &set.mOther.mFlags[sOtherSceneSafeRecallFilter::UNIT_GPI_1 + c] : nullptr;
}

bool* PatchbayFlag(Set& set, int c, int r)
{
    return r == 0 && c >= 0 && c < 3 ? &set.mChannelMapper.mFlags[c] : nullptr;
}

bool* LevelSensingFlag(Set& set, int c, int r)
{
    return c == 0 && r >= 0 && r < 10 ? &set.mOther.mFlags[sOtherSceneSafeRecallFilter::LEVEL_SENSING_SWITCH + r]
                                      : nullptr;
}

// Byte 4 (between the priority inputs and the unit GPI) is on no grid.
bool* OtherFlag(Set& set, int c, int r)
{
    return r == 0 && c >= 0 && c < 4 ? &set.mOther.mFlags[c] : nullptr;
}

// ----------------------------------------------------------------- table

struct sArea {
    // Converted with fromLatin1 in Create, so labels have to stay within Latin-1.
    const char* mLabel;
    Node* (*mRows)(const cRecallScopeMixerState&);
    Node* (*mColumns)(const cRecallScopeMixerState&);
    // Returns an address inside the given set, valid as long as the set is, or null for a cell
    // without a flag. Create tests for null, but the write-back dereferences the result directly.
    bool* (*mFlag)(Set&, int column, int row);
    // Leaf indices 0..count-1 on each axis, for the areas written back
    // cell by cell.
    int mRowLeaves;
    int mColumnLeaves;
};

// Indexed by eArea, so the entries must stand in the order of that enum. Input Mixing has 0
// columns because ApplyInputs uses its own count of 3 items there; Zone Mixing gives its 5 items,
// and in both the family columns come on top. For the other areas the counts must match the leaves
// of the trees and stay within what the flag function accepts.
const sArea AREAS[NUMBER_OF_AREAS] = {
    {"Input Processing", InputTree, InputProcessingColumns, InputProcessingFlag, INPUTS, 9},
    {"Input Mixing", InputTree, InputMixingColumns, InputMixingFlag, INPUTS, 0},
    {"Zone Processing", ZoneTree, ZoneProcessingColumns, ZoneProcessingFlag, ZONES, 9},
    {"Zone Mixing", ZoneTree, ZoneMixingColumns, ZoneMixingFlag, ZONES, 5},
    {"Control Groups", GroupRows, GroupColumns, GroupFlag, Set::NUMBER_OF_GROUPS, 3},
    {"Unit Preamps", UnitPreampRows, UnitPreampColumns, UnitPreampFlag, Set::NUMBER_OF_MIC_PRES, 1},
    {"Tandem Preamps", TandemRows, TandemColumns, TandemFlag, Set::NUMBER_OF_EXPANDER_INPUTS, 1},
    {"I/O Port Preamps", PortRows, PortColumns, PortFlag, Set::NUMBER_OF_EXPANDER_INPUTS, 1},
    {"IP Controllers", IPControllerRows, IPControllerColumns, IPControllerFlag, 96, 1},
    {"GPIO Controllers", GPIORows, GPIOColumns, GPIOFlag, Set::NUMBER_OF_GPIO_CONTROLLERS, 16},
    {"Unit GPIO", UnitGPIORows, UnitGPIOColumns, UnitGPIOFlag, 1, 4},
    {"I/O Patchbay", PatchbayRows, PatchbayColumns, PatchbayFlag, 1, 3},
    {"Level Sensing Switches", LevelSensingRows, LevelSensingColumns, LevelSensingFlag, 10, 1},
    {"Other", OtherRows, OtherColumns, OtherFlag, 1, 4},
};

// Depth first, appending to what the list already holds. The result is in display order and
// contains only indices that really have a leaf, so right-hand channels and unused zones are
// absent.
void CollectLeaves(const Node* node, QVector<int>& leaves)
{
    if (node->isLeaf()) {
        leaves.append(node->LeafIndex());
        return;
    }
    for (const Node* child : node->Children())
        CollectLeaves(child, leaves);
}

// A stereo pair is two neighbouring indices with the left one first, so index 5 reads leaf 4 when
// it is a right-hand side. The test for index 0 keeps a right-hand flag on the first channel from
// giving leaf -1.
int SourceRow(bool rightHandSide, int index)
{
    return rightHandSide && index > 0 ? index - 1 : index;
}

// Input rows: a right-hand input reads its left partner's row. With zone
// families, used zones read their columns (a right-hand zone its partner's)
// and the zones beyond the zone count take 1 where any used zone of the row
// has 1 in that family.
void ApplyInputs(const sArea& area, const cRecallScopeMixerState& state, Set& set, const cSafesFilterBackend& grid,
                 bool families)
{
    const int zones = ZoneCount(state);
    for (int i = 0; i < INPUTS; ++i) {
        // Only the source row is shifted; the write still goes to row i. Both sides of a pair thus
        // end up with the same flags, whatever the right-hand input held before.
        const int row = SourceRow(state.IsInputStereoRHS(i), i);
        const int items = families ? 3 : area.mColumnLeaves;
        for (int c = 0; c < items; ++c)
            *area.mFlag(set, c, i) = grid.GetLeafState(c, row);
        if (!families)
            continue;
        for (int f = 0; f < FAMILIES; ++f) {
            bool any = false;
            for (int z = 0; z < zones; ++z) {
                // Reading is shifted here as well, now on the column axis: if zone index 3 is a
                // right-hand zone, its crosspoint is read from leaf 18 and written through column
                // 19, which is byte 15 of the input.
                const bool value = grid.GetLeafState(FAMILY_LEAF[f] + SourceRow(state.IsZoneStereoRHS(z), z), row);
                *area.mFlag(set, FAMILY_LEAF[f] + z, i) = value;
                any = any || value;
            }
            // Unconfigured zones have no column on the grid, so they follow the row: one ticked
            // zone sets them all, none ticked clears them. With a zone count of 0 nothing is read
            // and the whole family is cleared.
            for (int z = zones; z < ZONES; ++z)
                *area.mFlag(set, FAMILY_LEAF[f] + z, i) = any;
        }
    }
}

// Zone rows: used zones read their rows (a right-hand zone its partner's);
// zones beyond the zone count take, per flag, 1 where any used zone has 1.
// With zone families, columns work as on the input mixing grid, and every
// family flag of an unused zone's row is 1 where any used cell of that
// family is 1.
void ApplyZones(const sArea& area, const cRecallScopeMixerState& state, Set& set, const cSafesFilterBackend& grid,
                bool families)
{
    const int zones = ZoneCount(state);
    // Holds one entry per item column, so mColumnLeaves of a zone area may not exceed 16; the two
    // areas have 9 and 5. Unlike the per-row any below, these two arrays gather over all used rows
    // and serve the rows that have no leaves.
    bool anyItem[16] = {};
    bool anyFamily[FAMILIES] = {};
    for (int n = 0; n < zones; ++n) {
        const int row = SourceRow(state.IsZoneStereoRHS(n), n);
        for (int c = 0; c < area.mColumnLeaves; ++c) {
            const bool value = grid.GetLeafState(c, row);
            *area.mFlag(set, c, n) = value;
            anyItem[c] = anyItem[c] || value;
        }
        if (!families)
            continue;
        for (int f = 0; f < FAMILIES; ++f) {
            bool any = false;
            for (int t = 0; t < zones; ++t) {
                // Zones are on both axes here, so the row and the column are each moved to their
                // left partner independently. With zones 3 and 4 a pair, the four cells between
                // them are all read from the one cell at row 2, column offset 2.
                const bool value = grid.GetLeafState(FAMILY_LEAF[f] + SourceRow(state.IsZoneStereoRHS(t), t), row);
                *area.mFlag(set, FAMILY_LEAF[f] + t, n) = value;
                any = any || value;
            }
            for (int t = zones; t < ZONES; ++t)
                *area.mFlag(set, FAMILY_LEAF[f] + t, n) = any;
            anyFamily[f] = anyFamily[f] || any;
        }
    }
    // Has to run after the loop over the used zones, when the any values are complete. With no
    // used zones they are all still false, and every flag of the area is cleared.
    for (int n = zones; n < ZONES; ++n) {
        for (int c = 0; c < area.mColumnLeaves; ++c)
            *area.mFlag(set, c, n) = anyItem[c];
        if (!families)
            continue;
        for (int f = 0; f < FAMILIES; ++f) {
            // Runs over all target zones, not just the unused ones, since an unused source row has
            // no cell of its own. With 2 zones in use and only the on flag from zone 1 to zone 2
            // ticked, rows 3 and up get all their on flags set and their mute and crosspoint flags
            // cleared.
            for (int t = 0; t < ZONES; ++t)
                *area.mFlag(set, FAMILY_LEAF[f] + t, n) = anyFamily[f];
        }
    }
}

} // namespace

cSafesFilterBackend* Create(eArea area, const cRecallScopeMixerState& state, const cUnitSceneSafesOrRecallFilter& set,
                            QObject* parent)
{
    const sArea& entry = AREAS[area];
    Node* rows = entry.mRows(state);
    Node* columns = entry.mColumns(state);
    QVector<int> rowLeaves;
    QVector<int> columnLeaves;
    CollectLeaves(rows, rowLeaves);
    CollectLeaves(columns, columnLeaves);
    cSafesFilterBackend* grid = new cSafesFilterBackend(parent, QString::fromLatin1(entry.mLabel), columns, rows);
    // The flag table only reads the set here.
    Set& source = const_cast<Set&>(set);
    for (int r : rowLeaves) {
        // Looping over collected leaves rather than 0..count-1 skips the gaps left by right-hand
        // channels and the unused indices before the families. Flags without a leaf aren't shown,
        // so a right-hand flag that differs from its partner's is replaced by the partner's value
        // on Apply.
        for (int c : columnLeaves) {
            if (const bool* flag = entry.mFlag(source, c, r))
                grid->SetLeafState(c, r, *flag);
        }
    }
    grid->LeafInitCompleted();
    return grid;
}

void Apply(eArea area, const cRecallScopeMixerState& state, cUnitSceneSafesOrRecallFilter& set,
           const cSafesFilterBackend& grid)
{
    const sArea& entry = AREAS[area];
    // These four areas can't use the plain loop below, as part of their indices have no leaf in
    // the grid and their values must be derived.
    switch (area) {
    case INPUT_PROCESSING:
    case INPUT_MIXING:
        ApplyInputs(entry, state, set, grid, area == INPUT_MIXING);
        return;
    case ZONE_PROCESSING:
    case ZONE_MIXING:
        ApplyZones(entry, state, set, grid, area == ZONE_MIXING);
        return;
    default:
        break;
    }
    // The remaining areas have a leaf for each index on both axes, so cells are copied one to one.
    // The result of mFlag isn't tested, so the counts in AREAS must stay inside the range it
    // accepts: 96 rows for the IP controllers, for example, end at byte 31.
    for (int r = 0; r < entry.mRowLeaves; ++r) {
        for (int c = 0; c < entry.mColumnLeaves; ++c)
            *entry.mFlag(set, c, r) = grid.GetLeafState(c, r);
    }
}

QList<cSafesFilterBackend*> CreateAll(const cRecallScopeMixerState& state, const cUnitSceneSafesOrRecallFilter& set,
                                      QObject* parent)
{
    QList<cSafesFilterBackend*> grids;
    // Grids are made in eArea order, and ApplyAll relies on that order when it takes grid number
    // area for that area.
    for (int area = 0; area < NUMBER_OF_AREAS; ++area)
        grids.append(Create(eArea(area), state, set, parent));
    return grids;
}

void ApplyAll(const cRecallScopeMixerState& state, cUnitSceneSafesOrRecallFilter& set,
              const cCombinedSafesFiltersBackend& editor)
{
    // With a different number of grids the positions can't be matched to areas, so the set is left
    // entirely unchanged instead of being partly written; the caller gets no sign of it.
    if (editor.Count() != NUMBER_OF_AREAS)
        return;
    for (int area = 0; area < NUMBER_OF_AREAS; ++area)
        Apply(eArea(area), state, set, *editor.Grid(area));
}

} // namespace nRecallScopeEditors
