/*
 * Finds, changes and offers the patching of insert sends and returns through the channel mapper,
 * which records a source for each destination. A send is such a source, so its destination has to
 * be found by scanning the output tables, while a return is itself a destination and is read
 * directly. The Create functions build the tabbed pop-ups, and the Choose functions take the two
 * parameters of the picked entry, check them and write the patch. Both sides must therefore agree
 * on how those parameters are encoded.
 */
#include "routing/nInsertPatches.h"

#include "TBNetTrace.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cInputChannelSource.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/nPatchWarning.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"

#include <iterator>

namespace
{
// One group of outputs a send can feed; mCount is how many destination numbers are scanned,
// starting at 0.
struct sSendKind {
    const char* mTitle;
    int mPatchType;
    int mCount;
};
// Scan order of sends; the pop-up offers the first OFFERED kinds.
constexpr sSendKind SEND_KINDS[] = {{"Local Outputs", cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 12},
                                    {"Tandem Outputs", cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 128},
                                    {"I/O Port Outputs", cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 128},
                                    {"AEC Outputs", cChannelMapperDiscovery::PATCH_AEC_OUTPUT, 256}};
// Depends on the order of SEND_KINDS: a kind to be offered must stand before the AEC outputs. ALL
// must equal the table's length, as FindSend uses it as its loop bound.
constexpr int OFFERED = 3;
constexpr int ALL = 4;

// Separate columns and widths for single and paired entries keep a grid equally wide: 6 * 50 and 3
// * 100 both make 300, 16 * 37 and 8 * 74 both make 592.
struct sReturnKind {
    const char* mTitle;
    ULONG mSourceType;
    int mCount;
    int mMonoColumns;
    int mMonoWidth;
    int mPairColumns;
    int mPairWidth;
    int mHeight;
};
// The position in this table is also the tab number in the return pop-up.
constexpr sReturnKind RETURN_KINDS[] = {{"Local Inputs", LOCAL_INPUT_SOURCE, 12, 6, 50, 3, 100, 30},
                                        {"Tandem Inputs", TANDEM_INPUT_SOURCE, 128, 16, 37, 8, 74, 25},
                                        {"I/O Port Inputs", IO_PORT_INPUT_SOURCE, 128, 16, 37, 8, 74, 25}};

constexpr int POPUP_WIDTH = 200;
constexpr int POPUP_HEIGHT = 100;
constexpr int POPUP_MIN_PIXEL_SIZE = 10;

sAudioSource Current(const cSystemManager& manager, int patchType, int index)
{
    const cChannelMapperManager* mapper = manager.ChannelMapperManager();
    return mapper ? mapper->GetSourceForPatch(patchType, UWORD(index)) : sAudioSource();
}

// The first destination of the first `kinds` kinds fed by send.
bool FindSend(const cSystemManager& manager, const sAudioSource& send, int kinds, int* kind, int* index)
{
    // A send patched to several destinations is reported at the first one in table order. kind
    // receives the position in SEND_KINDS, not the patch type, and neither result is written when
    // nothing matches.
    for (int k = 0; k < kinds; ++k)
        for (int d = 0; d < SEND_KINDS[k].mCount; ++d)
            if (Current(manager, SEND_KINDS[k].mPatchType, d) == send) {
                *kind = k;
                *index = d;
                return true;
            }
    return false;
}

// Whether a destination's current source (not ours, not unassigned) still
// sounds: a zone or a crossover way only while that zone, and that way,
// are in use.
bool IsLive(const cSystemManager& manager, const sAudioSource& source)
{
    const int zones = manager.numberOfZones();
    if (source.mSourceType == ZONE_SOURCE)
        return source.mSourceNumber < zones;
    if (source.mSourceType == XOVER_WAY_SOURCE) {
        // A crossover way packs its zone into the high byte and the way into the low byte, both
        // from 0: 0x0302 is way 2 of zone 3, live only with more than three zones and more than
        // two ways in that zone.
        const int zone = source.mSourceNumber >> 8;
        const int way = source.mSourceNumber & 0xFF;
        // The zone number is checked before the lookup, so a zone out of use is never asked for.
        const cZoneChannelBackend* backend = zone < zones ? manager.zoneChannelBackend(zone) : nullptr;
        return backend && way < backend->NumberOfXOverWays();
    }
    return true;
}

// Number sizes of a pop-up parameter before it becomes a 16-bit router
// number.
bool FitsUWORD(int value)
{
    return value >= 0 && value <= 0xFFFF;
}
} // namespace

namespace nInsertPatches
{
QString SendLabel(const cSystemManager& manager, const sAudioSource& send)
{
    int kind = 0;
    int index = 0;
    // Searches the AEC outputs as well, so a send patched there still gets its label although the
    // pop-up does not offer that kind.
    if (!FindSend(manager, send, ALL, &kind, &index))
        return QStringLiteral("Unassigned");
    return manager.LabelForPatch(SEND_KINDS[kind].mPatchType, index);
}

bool SendAssigned(const cSystemManager& manager, const sAudioSource& send)
{
    int kind = 0;
    int index = 0;
    // Looks only at the offered kinds, in line with the pop-up: a send that feeds nothing but an
    // AEC output counts as unassigned here.
    return FindSend(manager, send, OFFERED, &kind, &index);
}

void UnpatchSend(cSystemManager& manager, const sAudioSource& send)
{
    cChannelMapperManager* mapper = manager.ChannelMapperManager();
    if (!mapper)
        return;
    // Does not stop at the first match, so a send that feeds several destinations is removed from
    // each of them, AEC outputs included.
    for (const sSendKind& kind : SEND_KINDS)
        for (int d = 0; d < kind.mCount; ++d)
            if (mapper->GetSourceForPatch(kind.mPatchType, UWORD(d)) == send)
                mapper->SetSourceForPatch(kind.mPatchType, UWORD(d), cInputChannelSource::MakeSource(NO_SOURCE, 0));
}

cGridSelectionTabsBackend* CreateSendPopup(const cSystemManager& manager, const sAudioSource& send, int gridType,
                                           QObject* resultObject)
{
    int kind = 0;
    int index = 0;
    // The kind found doubles as the initial tab, because the tabs are added below in SEND_KINDS
    // order. The -1, -1 passed for "Unassigned" is what ChooseSend recognises by its negative
    // first parameter.
    const bool found = FindSend(manager, send, OFFERED, &kind, &index);
    auto* tabs = new cGridSelectionTabsBackend(nullptr, gridType, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               QStringLiteral("Insert Send"), resultObject, found ? kind : 0,
                                               QStringLiteral("Unassigned"), !found, -1, -1, POPUP_WIDTH,
                                               POPUP_HEIGHT);
    const cChannelStatusBackend* status = manager.ChannelStatusBackend();
    for (int k = 0; k < OFFERED; ++k) {
        const sSendKind& spec = SEND_KINDS[k];
        int columns = 16;
        int width = 37;
        int height = 25;
        // The 12 local outputs get 4 wide columns; kinds with 128 outputs keep the 16 narrow
        // columns set above.
        if (spec.mCount <= 16) {
            columns = 4;
            width = 100;
            height = 30;
        } else if (spec.mCount <= 64) {
            columns = 8;
            width = 100;
            height = 30;
        }
        cGridSelectionBackend* grid =
            tabs->AddGrid(QLatin1String(spec.mTitle), columns, width, height, QString(), true);
        for (int d = 0; d < spec.mCount; ++d) {
            const sAudioSource current = Current(manager, spec.mPatchType, d);
            const bool ours = current == send;
            // Without a status backend each output is marked as absent.
            const bool present = status && status->OutputChannelPresent(spec.mPatchType, d);
            // An output whose recorded source is a zone or way no longer in use counts as free, so
            // it gets no star.
            const bool taken = !ours && current.mSourceType != NO_SOURCE && IsLive(manager, current);
            // Labels count from 1 while param2 carries the number from 0: output 4, taken and
            // absent, reads "5*!".
            QString text = QString::number(d + 1);
            if (taken)
                text += QLatin1Char('*');
            if (!present)
                text += QLatin1Char('!');
            // The warnings travel inside the patch type. ChooseSend recovers it with % TAKEN, so
            // patch types must stay below TAKEN and ABSENT must be a multiple of it.
            const int param1 = spec.mPatchType + (taken ? nPatchWarning::TAKEN : 0)
                               + (present ? 0 : nPatchWarning::ABSENT);
            grid->AddItem(text, false, true, ours, true, param1, d, POPUP_MIN_PIXEL_SIZE);
        }
    }
    tabs->SetMayNeedConfirm(true);
    return tabs;
}

bool ChooseSend(cSystemManager& manager, const sAudioSource& send, int param1, int param2)
{
    cChannelMapperManager* mapper = manager.ChannelMapperManager();
    if (!mapper)
        return false;
    if (param1 < 0) {
        UnpatchSend(manager, send);
        return true;
    }
    // Checked before the send leaves where it is now, so that a bad choice
    // loses nothing.
    const int patchType = param1 % nPatchWarning::TAKEN;
    bool output = false;
    // Accepts each kind in the table, not just the offered ones, and rejects a patch type that is
    // no send output.
    for (const sSendKind& kind : SEND_KINDS)
        output = output || kind.mPatchType == patchType;
    if (!output || !FitsUWORD(param2) || param2 >= cChannelMapperDiscovery::TableSize(patchType)) {
        TRACE_ERR("Insert send: no destination %d of patch type %d", param2, patchType);
        return false;
    }
    // Must come before the new patch: the other way round, the scan would find the send at its new
    // destination and clear that too.
    UnpatchSend(manager, send);
    return mapper->SetSourceForPatch(patchType, UWORD(param2), send);
}

sAudioSource ReturnSource(const cSystemManager& manager, int patchType, int channel)
{
    return Current(manager, patchType, channel);
}

cGridSelectionTabsBackend* CreateReturnPopup(const cSystemManager& manager, int patchType, int channel,
                                             bool stereoLeft, const QString& title, int gridType,
                                             QObject* resultObject)
{
    const sAudioSource current = ReturnSource(manager, patchType, channel);
    const bool unassigned = current.mSourceType == NO_SOURCE;
    // An AEC return, or any type the pop-up does not offer, opens on the
    // first tab and highlights nothing.
    int initialTab = 0;
    // The tab is found by source type alone; the channel number matters only for the highlight.
    for (int k = 0; k < int(std::size(RETURN_KINDS)); ++k)
        if (RETURN_KINDS[k].mSourceType == current.mSourceType)
            initialTab = k;
    // "Unassigned" is sent back as NO_SOURCE with number 0, which ChooseReturn treats as a source
    // type of its own.
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, gridType, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE, title, resultObject, initialTab,
        cInputChannelSource::SourceString(cInputChannelSource::MakeSource(NO_SOURCE, 0), false), unassigned,
        int(NO_SOURCE), 0, POPUP_WIDTH, POPUP_HEIGHT);
    for (const sReturnKind& spec : RETURN_KINDS) {
        cGridSelectionBackend* grid =
            tabs->AddGrid(QLatin1String(spec.mTitle), stereoLeft ? spec.mPairColumns : spec.mMonoColumns,
                          stereoLeft ? spec.mPairWidth : spec.mMonoWidth, spec.mHeight, QString(), true);
        const bool currentKind = spec.mSourceType == current.mSourceType;
        // Pairs start at even numbers, so the entries read "1/2", "3/4" and so on, and param2 is
        // the left channel counted from 0. The counts in RETURN_KINDS must stay even, or the last
        // pair would name a channel that does not exist.
        const int step = stereoLeft ? 2 : 1;
        for (int n = 0; n < spec.mCount; n += step) {
            const QString text =
                stereoLeft ? QStringLiteral("%1/%2").arg(n + 1).arg(n + 2) : QString::number(n + 1);
            // For a pair only the left channel's source is compared. A left half fed from an odd
            // number, such as 1, matches no entry and nothing is highlighted.
            grid->AddItem(text, false, true, currentKind && n == current.mSourceNumber, true, int(spec.mSourceType),
                          n, POPUP_MIN_PIXEL_SIZE);
        }
    }
    return tabs;
}

// For a pair, channel must be the left half, since the right half is taken to be channel + 1.
bool ChooseReturn(cSystemManager& manager, int patchType, int channel, bool stereoLeft, int param1, int param2)
{
    cChannelMapperManager* mapper = manager.ChannelMapperManager();
    if (!mapper)
        return false;
    // 0: no such type; -1: a type whose numbers are not checked.
    const int limit = param1 >= 0 ? cChannelMapperManager::SourceNumberLimit(param1) : 0;
    const bool none = param1 == int(NO_SOURCE);
    // Clearing a pair gives both halves number 0; otherwise the right half takes the next input,
    // so a choice of 4 patches 4 and 5.
    const int rightNumber = none ? 0 : param2 + 1;
    // With a limit of 12, a stereo choice of 11 fails because its right half would be 12. A
    // negative limit leaves only the 16-bit range to check.
    auto fits = [limit](int number) { return FitsUWORD(number) && (limit < 0 || number < limit); };
    // Both halves are checked before either is patched.
    if (limit == 0 || !fits(param2) || (stereoLeft && !fits(rightNumber))) {
        TRACE_ERR("Insert return of patch type %d, %d: source %d, %d refused", patchType, channel + 1, param1, param2);
        return false;
    }
    // The left half goes first, and if the mapper refuses it the right half is not touched.
    if (!mapper->SetSourceForPatch(patchType, UWORD(channel),
                                   cInputChannelSource::MakeSource(ULONG(param1), UWORD(param2))))
        return false;
    if (!stereoLeft)
        return true;
    return mapper->SetSourceForPatch(patchType, UWORD(channel + 1),
                                     cInputChannelSource::MakeSource(ULONG(param1), UWORD(rightNumber)));
}
} // namespace nInsertPatches
