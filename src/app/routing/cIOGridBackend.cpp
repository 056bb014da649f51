/*
 * Turns a chosen pair of patch type and source type into two header models and one cell per
 * destination, and turns clicks on that matrix into patch requests. The setFor methods translate
 * words into a mode, SetMode stores it, and RefreshCurrentMode rebuilds headers, row table and
 * cells from the channel mapper. After that PatchSourceChanged moves single cells through
 * PlaceCell, which relies on the row table left by the last rebuild. clicked goes the other way,
 * from row and column to source and destination, and leaves the cells alone until the mapper
 * reports back. The pop-up half keeps its own subject and points two parameter hubs at the
 * matching unit object.
 */
#include "cIOGridBackend.h"

#include "cChannelStatusBackend.h"
#include "cInputChannelBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cZoneChannelBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"

#include <QTimer>

#include <cstdio>

namespace
{
// The words QML hands over for a kind of source or output. Inputs name the
// source type of the columns, outputs the patch type of the destinations.
struct sModeWord {
    // Compared exactly and case-sensitively with the string from QML, so a change here must be
    // made in the QML as well.
    const char* mWord;
    int mValue;
};

// Has the same seven source types as IsInputSource. A word added here without a case there is
// accepted by setForInput but refused by RefreshCurrentMode.
constexpr sModeWord INPUT_WORDS[] = {
    {"Local Inputs", LOCAL_INPUT_SOURCE}, {"Mix", MIXER_OUTPUT_SOURCE},  {"Serial I/O", PLAYBACK_SOURCE},
    {"SigGen", SIGNAL_GENERATOR_SOURCE},  {"AEC", AEC_OUTPUT_SOURCE},    {"I/O Port", IO_PORT_INPUT_SOURCE},
    {"Tandem", TANDEM_INPUT_SOURCE},
};

// Some words also occur in INPUT_WORDS with another meaning: "AEC" gives AEC_OUTPUT_SOURCE there
// and PATCH_AEC_OUTPUT here, so the caller must pick the right table.
constexpr sModeWord OUTPUT_WORDS[] = {
    {"Local Outputs", cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT},
    {"Serial I/O", cChannelMapperDiscovery::PATCH_IMX6},
    {"Tandem", cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT},
    {"AEC", cChannelMapperDiscovery::PATCH_AEC_OUTPUT},
    {"I/O Port", cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT},
};

// Linear search that takes the array by reference, so its length comes from the type and a table
// can grow without a separate count.
template <size_t N>
int LookUp(const sModeWord (&table)[N], const QString& word)
{
    for (const sModeWord& entry : table)
        if (word == QLatin1String(entry.mWord))
            return entry.mValue;
    // The callers test for a negative result, so no table value may be negative.
    return -1;
}

// Tests a range, not a list, so it depends on the order of the enumerators: a patch type inserted
// between these two counts as an output target at once.
bool IsOutputTarget(int patchType)
{
    return patchType >= cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT &&
           patchType <= cChannelMapperDiscovery::PATCH_AEC_OUTPUT;
}

// Lists its cases, so the order of the enumerators does not matter. Zones, direct outputs and the
// monitor are left out because they form rows of their own layouts, not source columns.
bool IsInputSource(int sourceType)
{
    switch (sourceType) {
    case LOCAL_INPUT_SOURCE:
    case MIXER_OUTPUT_SOURCE:
    case PLAYBACK_SOURCE:
    case SIGNAL_GENERATOR_SOURCE:
    case AEC_OUTPUT_SOURCE:
    case IO_PORT_INPUT_SOURCE:
    case TANDEM_INPUT_SOURCE:
        return true;
    default:
        return false;
    }
}

constexpr int INPUT_CHANNELS = 64;
// A crossover-way row's index: zone * 256 + WAY_ROW_BASE + way, so that an
// index below 64 is a zone.
constexpr int WAY_ROW_BASE = 64;
} // namespace

// These counts set the number of source columns in the input and tie-line layouts. A source
// numbered at or above its count has no column, and PlaceCell hides its cell.
int cIOGridBackend::SourceCount(int sourceType)
{
    switch (sourceType) {
    case LOCAL_INPUT_SOURCE:
        return 12;
    case MIXER_OUTPUT_SOURCE:
    case INPUT_DIRECT_OUT_SOURCE:
        return 64;
    case PLAYBACK_SOURCE:
        return 2;
    case SIGNAL_GENERATOR_SOURCE:
        return 8;
    case AEC_OUTPUT_SOURCE:
        return 256;
    case IO_PORT_INPUT_SOURCE:
    case TANDEM_INPUT_SOURCE:
        return 128;
    default:
        return 0;
    }
}

// These counts also size mCellsByDestination, which is indexed by destination number, so a count
// that is too small makes PlaceCell ignore changes to the higher destinations.
int cIOGridBackend::GridTargetCount(int patchType)
{
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_INPUT_CHANNEL:
        return 64;
    case cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT:
        return 12;
    case cChannelMapperDiscovery::PATCH_IMX6:
        return 2;
    case cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT:
    case cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT:
        return 128;
    case cChannelMapperDiscovery::PATCH_AEC_OUTPUT:
        return 256;
    default:
        return 0;
    }
}

// Differs from GridTargetCount in giving 0 for AEC outputs and input channels. setForListenOut
// takes that 0 as a refusal.
int cIOGridBackend::MonitorTargetCount(int patchType)
{
    return patchType == cChannelMapperDiscovery::PATCH_AEC_OUTPUT ? 0
           : patchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL ? 0
                                                                         : GridTargetCount(patchType);
}

// Hubs and drivers are made once and kept; a pop-up only retargets the hubs. The grid itself stays
// empty until a mode is set and it is shown.
cIOGridBackend::cIOGridBackend(cSystemManager& manager)
    : QObject(&manager),
      mManager(manager),
      mLeftAxis(new QQmlObjectListModel<cIOGridLeftAxisItemBackend>(this)),
      mTopAxis(new QQmlObjectListModel<cIOGridTopAxisItemBackend>(this))
{
    mMicPreHub = new cParamHub(MIC_PRE_HUB_NAME, nullptr, 6);
    mSRCBypassHub = new cParamHub(SRC_BYPASS_HUB_NAME, nullptr, 1);
    // The subject's object may be on an expander or option card that is
    // not there; such a link is traced and dropped.
    mMicPreHub->SetDropFailedLinks(true);
    mSRCBypassHub->SetDropFailedLinks(true);
    mPadDriver = mMicPreHub->BoolDriverForParam(4100, false);
    mPhantomDriver = mMicPreHub->BoolDriverForParam(4099, false);
    // 5 dB to 60 dB as encoded gains.
    mGainDriver = mMicPreHub->CCDriverForParam(4097, 0x8500, 0xBC00, false, false);
    mSRCBypassDriver = mSRCBypassHub->BoolDriverForParam(4096, false);

    if (cChannelMapperManager* mapper = mManager.ChannelMapperManager())
        connect(mapper, &cChannelMapperManager::PatchSourceChanged, this, &cIOGridBackend::PatchSourceChanged);
    // A change of presence or input type while the pop-up is open makes QML read the title, text
    // and drivers again, since the getters work out their answers on each call.
    if (cChannelStatusBackend* status = mManager.ChannelStatusBackend()) {
        connect(status, &cChannelStatusBackend::audioSourcePresencesChanged, this,
                &cIOGridBackend::popupDetailsChanged);
        connect(status, &cChannelStatusBackend::audioSourceInputTypesChanged, this,
                &cIOGridBackend::popupDetailsChanged);
    }
}

cIOGridBackend::~cIOGridBackend() = default;

// The driver pointers were obtained from the hubs, so they are cleared together with them. Until
// the deferred deletion runs, the pop-up getters return null for these drivers and preparePopup
// skips the retargeting.
void cIOGridBackend::UnregisterAndDeleteLater()
{
    if (mMicPreHub)
        mMicPreHub->UnregisterAndDeleteLater();
    if (mSRCBypassHub)
        mSRCBypassHub->UnregisterAndDeleteLater();
    mMicPreHub = nullptr;
    mSRCBypassHub = nullptr;
    mPadDriver = nullptr;
    mPhantomDriver = nullptr;
    mGainDriver = nullptr;
    mSRCBypassDriver = nullptr;
    deleteLater();
}

// Showing needs a full rebuild because PatchSourceChanged ignores changes while hidden, so the old
// cells may be out of date. Showing again while already shown also rebuilds.
void cIOGridBackend::setShowing(bool showing)
{
    mShowing = showing;
    if (showing)
        RefreshCurrentMode();
    emit showingChanged();
}

// The delay runs from the first request and later ones do not extend it: requests at 0, 20 and 40
// ms give one rebuild at about 50 ms.
void cIOGridBackend::ScheduleRefresh()
{
    if (!mShowing || mRefreshPending)
        return;
    mRefreshPending = true;
    QTimer::singleShot(REFRESH_DELAY_MS, Qt::PreciseTimer, this, &cIOGridBackend::TimerSlotRefreshCurrentMode);
}

void cIOGridBackend::TimerSlotRefreshCurrentMode()
{
    // Cleared even when the grid has been hidden meanwhile, otherwise ScheduleRefresh would refuse
    // each later request. The missed rebuild is made up by setShowing.
    mRefreshPending = false;
    if (mShowing)
        RefreshCurrentMode();
}

void cIOGridBackend::SetMode(int patchType, int sourceType, bool tieLine)
{
    mPatchType = patchType;
    mSourceType = sourceType;
    mTieLine = tieLine;
    // Set here as well as in the rebuild, so that the shift-line rules QML asks for match the new
    // mode even while the grid is hidden.
    mSourceAxis = tieLine || patchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL;
    if (mShowing)
        RefreshCurrentMode();
}

void cIOGridBackend::setForInput(const QString& WhichType)
{
    const int source = LookUp(INPUT_WORDS, WhichType);
    // An unknown word is traced and leaves the previous mode and grid as they were. The other
    // setFor methods do the same.
    if (source < 0) {
        TRACE_ERR("Invalid param '%s' to cIOGridBackend::setForInput", WhichType.toLocal8Bit().constData());
        return;
    }
    SetMode(cChannelMapperDiscovery::PATCH_INPUT_CHANNEL, source, false);
}

void cIOGridBackend::setForZone(const QString& WhichType)
{
    const int patch = LookUp(OUTPUT_WORDS, WhichType);
    if (patch < 0) {
        TRACE_ERR("Invalid param '%s' to cIOGridBackend::setForZone", WhichType.toLocal8Bit().constData());
        return;
    }
    SetMode(patch, ZONE_SOURCE, false);
}

void cIOGridBackend::setForDirectOut(const QString& WhichType)
{
    const int patch = LookUp(OUTPUT_WORDS, WhichType);
    if (patch < 0) {
        TRACE_ERR("Invalid param '%s' to cIOGridBackend::setForDirectOut", WhichType.toLocal8Bit().constData());
        return;
    }
    SetMode(patch, INPUT_DIRECT_OUT_SOURCE, false);
}

void cIOGridBackend::setForListenOut(const QString& WhichType)
{
    const int patch = LookUp(OUTPUT_WORDS, WhichType);
    // The AEC word is found in the table but has no monitor targets, so it is refused here before
    // it can replace the current mode.
    if (patch < 0 || MonitorTargetCount(patch) == 0) {
        TRACE_ERR("Invalid param '%s' to cIOGridBackend::setForListenOut", WhichType.toLocal8Bit().constData());
        return;
    }
    SetMode(patch, MONITOR_OUT_SOURCE, false);
}

void cIOGridBackend::setForTieLine(const QString& WhichInputType, const QString& WhichOutputType)
{
    const int source = LookUp(INPUT_WORDS, WhichInputType);
    const int patch = LookUp(OUTPUT_WORDS, WhichOutputType);
    if (source < 0 || patch < 0) {
        TRACE_ERR("Invalid param '%s' or '%s' to cIOGridBackend::setForTieLine",
                  WhichOutputType.toLocal8Bit().constData(), WhichInputType.toLocal8Bit().constData());
        return;
    }
    // The tie-line flag is needed because the type pair alone does not select the layout:
    // RefreshCurrentMode tests it first, and PlaceCell, valueAt and clicked use it to leave out
    // the stereo and zone handling.
    SetMode(patch, source, true);
}

// A missing input backend counts as not stereo, so its columns are not paired.
bool cIOGridBackend::IsInputStereoLeft(int input) const
{
    const cInputChannelBackend* backend = mManager.inputChannelBackend(input);
    return backend && backend->IsStereoLHS();
}

// Works in a fixed order: check the mode, discard the old grid, build the headers, fill the
// models, then place the cells. The checks come first so that an invalid mode returns with the old
// grid intact. It does not look at mShowing; callers decide whether a rebuild is wanted.
void cIOGridBackend::RefreshCurrentMode()
{
    mRefreshPending = false;

    enum eLayout { NONE, ZONES, DIRECT_OUTS, MONITORS, INPUTS, TIE_LINES };
    eLayout layout = NONE;
    int destinations = 0;
    int sources = 0;
    if (mTieLine) {
        if (!IsOutputTarget(mPatchType)) {
            TRACE_ERR("Invalid PatchType for IO Grid for output target");
            return;
        }
        if (!IsInputSource(mSourceType)) {
            TRACE_ERR("Invalid SourceType for IO Grid for input patch");
            return;
        }
        layout = TIE_LINES;
        destinations = GridTargetCount(mPatchType);
        sources = SourceCount(mSourceType);
    } else if (mPatchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL) {
        if (!IsInputSource(mSourceType)) {
            TRACE_ERR("Invalid SourceType for IO Grid for input patch");
            return;
        }
        layout = INPUTS;
        destinations = INPUT_CHANNELS;
        sources = SourceCount(mSourceType);
    } else if (mSourceType == MONITOR_OUT_SOURCE) {
        if (mPatchType < cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT ||
            mPatchType > cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT) {
            TRACE_ERR("Invalid PatchType for IO Grid for Listens target");
            return;
        }
        layout = MONITORS;
        destinations = MonitorTargetCount(mPatchType);
    } else if (mSourceType == ZONE_SOURCE || mSourceType == INPUT_DIRECT_OUT_SOURCE) {
        if (!IsOutputTarget(mPatchType)) {
            TRACE_ERR("Invalid PatchType for IO Grid for output target");
            return;
        }
        layout = mSourceType == ZONE_SOURCE ? ZONES : DIRECT_OUTS;
        destinations = GridTargetCount(mPatchType);
    }
    // True when columns are sources and rows are destinations. valueAt and clicked swap their two
    // coordinates by it.
    mSourceAxis = layout == INPUTS || layout == TIE_LINES;

    // Discard the old grid.
    for (int i = 0; i < mLeftAxis->count(); ++i)
        mLeftAxis->at(i)->deleteLater();
    mLeftAxis->clear();
    for (int i = 0; i < mTopAxis->count(); ++i)
        mTopAxis->at(i)->deleteLater();
    mTopAxis->clear();
    // mCells holds the same pointers as mCellsByDestination in the form QML reads, so the cells
    // are deleted through one list and both are cleared. Deletion is deferred, so whoever still
    // holds a cell during this call does not see it freed.
    for (cIOGridCellBackend* cell : mCellsByDestination)
        cell->deleteLater();
    mCellsByDestination.clear();
    mCells.clear();
    // Filled again only by the zone and input layouts. In the other layouts the row number is
    // itself the source or destination number.
    mRowStart.clear();

    // A combination that matched none of the branches above ends as an empty grid, and QML is
    // still told that the old cells are gone.
    if (layout == NONE) {
        emit cellsChanged();
        return;
    }

    cChannelStatusBackend* status = mManager.ChannelStatusBackend();
    QList<cIOGridLeftAxisItemBackend*> rows;
    QList<cIOGridTopAxisItemBackend*> columns;
    // The header is the receiver of the connection, so the connection ends by itself when the
    // header is deleted at the next rebuild.
    auto destinationHeader = [&](cIOGridAxisItemBase* header, int destination) {
        header->SetPatchInfo(mPatchType, destination);
        if (status)
            connect(status, &cChannelStatusBackend::outputChannelPresencesChanged, header,
                    &cIOGridAxisItemBase::availableChanged);
    };
    // Also listens for input type changes, which the destination headers do not need.
    auto sourceHeader = [&](cIOGridAxisItemBase* header, int number) {
        sAudioSource source;
        source.mSourceType = ULONG(mSourceType);
        source.mSourceNumber = UWORD(number);
        header->SetAudioSource(source);
        if (status) {
            connect(status, &cChannelStatusBackend::audioSourcePresencesChanged, header,
                    &cIOGridAxisItemBase::availableChanged);
            connect(status, &cChannelStatusBackend::audioSourceInputTypesChanged, header,
                    &cIOGridAxisItemBase::availableChanged);
        }
    };

    // These three layouts have outputs as columns, whose numbers equal the destination numbers.
    // The other two have sources as columns, numbered like the sources.
    if (layout == ZONES || layout == DIRECT_OUTS || layout == MONITORS) {
        for (int d = 0; d < destinations; ++d) {
            auto* column = new cIOGridTopAxisItemBackend(mTopAxis, mManager, d, QString(), QString(), false, QColor());
            destinationHeader(column, d);
            columns.append(column);
        }
    } else {
        for (int n = 0; n < sources; ++n) {
            auto* column = new cIOGridTopAxisItemBackend(mTopAxis, mManager, n, QString(), QString(), false, QColor());
            sourceHeader(column, n);
            columns.append(column);
        }
    }

    switch (layout) {
    case ZONES: {
        const int zones = mManager.numberOfZones();
        for (int z = 0; z < zones; ++z) {
            // Pushed before the null check so that the table stays indexed by zone number even
            // when a zone adds no row. If zone 0 has two ways and zone 1 none, the rows are zone
            // 0, its two ways, zone 1, and the table holds 0 and 3.
            mRowStart.push_back(rows.count());
            const cZoneChannelBackend* zone = mManager.zoneChannelBackend(z);
            if (!zone)
                continue;
            // The right side of a stereo pair is shown with the name and colour of its left
            // neighbour. Without that neighbour it falls back to its own.
            const cZoneChannelBackend* partner = zone->IsStereoRHS() ? mManager.zoneChannelBackend(z - 1) : nullptr;
            QString label = QString::number(z + 1) + QStringLiteral(": ");
            QColor colour = zone->colour();
            if (zone->IsStereoLHS()) {
                label += zone->name() + QStringLiteral(" L");
            } else if (partner) {
                label += partner->name() + QStringLiteral(" R");
                colour = partner->colour();
            } else {
                label += zone->name();
            }
            rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, z, label, zone->name(), true, colour));
            const bool mono = !zone->IsStereoLHS() && !zone->IsStereoRHS();
            // A mono zone gets a space before the way and a stereo one does not: zone 3 named Main
            // gives "3: Main X1" when mono and "3: Main LX1" when left.
            const QString wayBase = label + (mono ? QStringLiteral(" ") : QString());
            // Way rows follow their zone's row directly, which PlaceCell counts on when it adds
            // the way number to the row start. Zone 2, way 1 gets index 2 * 256 + 64 + 1 = 577.
            for (int w = 0; w < zone->NumberOfXOverWays(); ++w)
                rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, z * 256 + WAY_ROW_BASE + w,
                                                           wayBase + QStringLiteral("X%1").arg(w + 1), zone->name(),
                                                           true, colour));
        }
        break;
    }
    case DIRECT_OUTS:
        for (int i = 0; i < INPUT_CHANNELS; ++i) {
            const cInputChannelBackend* input = mManager.inputChannelBackend(i);
            // A missing input still gets an empty row. Without it the rows below would move up and
            // no longer equal the input numbers that PlaceCell and clicked take from them.
            if (!input) {
                rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, i, QString(), QString(), false, QColor()));
                continue;
            }
            const cInputChannelBackend* partner = input->IsStereoRHS() ? mManager.inputChannelBackend(i - 1) : nullptr;
            QString label;
            QString name = input->name();
            QColor colour = input->colour();
            if (input->IsStereoLHS()) {
                label = QStringLiteral("%1: %2 L").arg(i + 1).arg(input->name());
            } else if (partner) {
                label = QStringLiteral("%1: %2 R").arg(i + 1).arg(partner->name());
                name = partner->name();
                colour = partner->colour();
            }
            rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, i, label, name, true, colour));
        }
        break;
    // The order matters, as the row number is used as the monitor source number: 0 for left, 1 for
    // right.
    case MONITORS:
        rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, 0, QStringLiteral("Monitor L"), QString(),
                                                   false, QColor()));
        rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, 1, QStringLiteral("Monitor R"), QString(),
                                                   false, QColor()));
        break;
    case INPUTS:
        for (int i = 0; i < INPUT_CHANNELS; ++i) {
            const cInputChannelBackend* input = mManager.inputChannelBackend(i);
            // The right input adds no row and refers to the one just added for its left partner,
            // so inputs 0 and 1 as a pair and 2 as mono give a table of 0, 0, 1. With no row yet
            // there is nothing to share, and the input gets a row of its own.
            if (input && input->IsStereoRHS() && !rows.isEmpty()) {
                mRowStart.push_back(rows.count() - 1);
                continue;
            }
            mRowStart.push_back(rows.count());
            if (!input) {
                rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, i, QString(), QString(), false, QColor()));
                continue;
            }
            // Numbers are shown from 1, so a pair starting at input 0 reads "1/2: " and then the
            // left input's name.
            const QString label = input->IsStereoLHS()
                                      ? QStringLiteral("%1/%2: %3").arg(i + 1).arg(i + 2).arg(input->name())
                                      : QStringLiteral("%1: %2").arg(i + 1).arg(input->name());
            rows.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, i, label, input->name(), true,
                                                       input->colour()));
        }
        break;
    case TIE_LINES:
        for (int d = 0; d < destinations; ++d) {
            auto* row = new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, d, QString(), QString(), false, QColor());
            destinationHeader(row, d);
            rows.append(row);
        }
        break;
    case NONE:
        break;
    }

    // The models must be filled before the cells are placed, because PlaceCell compares against
    // their counts and would hide each cell of an empty grid.
    mLeftAxis->append(rows);
    mTopAxis->append(columns);

    cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    mCellsByDestination.reserve(destinations);
    for (int d = 0; d < destinations; ++d) {
        auto* cell = new cIOGridCellBackend(this);
        // Appended before PlaceCell runs, which looks the cell up by destination and returns early
        // if the list is still too short.
        mCellsByDestination.append(cell);
        mCells.append(cell);
        if (mapper)
            PlaceCell(d, mapper->GetSourceForPatch(mPatchType, UWORD(d)));
    }
    emit cellsChanged();
}

// Translates a source into a row and column for the current layout. Whatever cannot be shown, such
// as a source of another kind than the grid displays, leaves a coordinate at -1 and hides the
// cell. Used both by the rebuild and for single changes.
void cIOGridBackend::PlaceCell(int destination, const sAudioSource& source)
{
    // Change notifications bring their own index, which may lie outside the current grid.
    if (destination < 0 || destination >= mCellsByDestination.count())
        return;
    cIOGridCellBackend* cell = mCellsByDestination[destination];
    const int rowCount = mLeftAxis->count();
    const int columnCount = mTopAxis->count();
    int row = -1;
    int column = -1;
    const int number = source.mSourceNumber;
    const int tableSize = int(mRowStart.size());
    // Handled before the comparison of types because this layout shows two of them, zones and
    // crossover ways, while mSourceType names just the first.
    if (mSourceType == ZONE_SOURCE && !mTieLine) {
        column = destination;
        if (source.mSourceType == XOVER_WAY_SOURCE) {
            // A way source carries the zone in the high byte and the way in the low byte: 513 is
            // 0x201, zone 2, way 1.
            const int zone = number >> 8;
            const int way = number & 0xFF;
            if (zone < tableSize) {
                // The last zone's ways end with the grid.
                const int end = zone + 1 < tableSize ? mRowStart[size_t(zone + 1)] : rowCount;
                // The added 1 steps over the zone's own row. With row starts 0 and 3, way 1 of
                // zone 0 lands on row 2, while way 2 would reach row 3, which belongs to zone 1,
                // and is hidden instead.
                const int candidate = mRowStart[size_t(zone)] + way + 1;
                if (candidate < end)
                    row = candidate;
            }
        } else if (source.mSourceType == ZONE_SOURCE) {
            if (number < tableSize)
                row = mRowStart[size_t(number)];
        }
    } else if (int(source.mSourceType) == mSourceType) {
        if (mPatchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL && !mTieLine) {
            // Goes through the table because stereo pairs share a row, so the rows can be fewer
            // than the inputs.
            if (destination < tableSize)
                row = mRowStart[size_t(destination)];
            column = number;
        } else if (mTieLine) {
            row = destination;
            column = number;
        } else {
            row = number;
            column = destination;
        }
    }
    if (row >= 0 && row < rowCount && column >= 0 && column < columnCount)
        cell->Place(row, column);
    else
        cell->Hide();
}

// The prior source is not needed: the cell belongs to the destination, so placing it anew also
// takes it off its old position.
void cIOGridBackend::PatchSourceChanged(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                                        int /*PriorSourceType*/, int /*PriorSourceNumber*/)
{
    if (!mShowing || PatchType != mPatchType)
        return;
    sAudioSource source;
    source.mSourceType = ULONG(SourceType);
    source.mSourceNumber = UWORD(SourceNumber);
    PlaceCell(IndexNumber, source);
}

bool cIOGridBackend::InsideGrid(int row, int column) const
{
    return row >= 0 && column >= 0 && row < mLeftAxis->count() && column < mTopAxis->count();
}

// Returns the header's index as it was given at the rebuild. That is an input channel in the input
// layout, but in the zone layout clicked uses it to get a zone or an encoded way. Callers check
// the row with InsideGrid first.
int cIOGridBackend::RowInput(int row) const
{
    const cIOGridLeftAxisItemBackend* header = mLeftAxis->at(row);
    return header ? header->Index() : -1;
}

// Answers from the placed cells and not from the mapper, so a click shows up only after its change
// notification has arrived.
bool cIOGridBackend::valueAt(int Row, int Column) const
{
    if (!InsideGrid(Row, Column))
        return false;
    if (mSourceAxis) {
        int destination = Row;
        int column = Column;
        if (mPatchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL && !mTieLine) {
            destination = RowInput(Row);
            // On a stereo row the columns work in pairs: with the left input fed from source 4,
            // columns 4 and 5 both read as patched. The signal generator is exempt, and its
            // columns stay separate.
            if (IsInputStereoLeft(destination) && mSourceType != SIGNAL_GENERATOR_SOURCE)
                column &= ~1;
        }
        if (destination < 0 || destination >= mCellsByDestination.count())
            return false;
        const cIOGridCellBackend* cell = mCellsByDestination[destination];
        return cell->active() && cell->column() == column;
    }
    if (Column >= mCellsByDestination.count())
        return false;
    const cIOGridCellBackend* cell = mCellsByDestination[Column];
    return cell->active() && cell->row() == Row;
}

QString cIOGridBackend::textAt(int, int) const
{
    return QString();
}

// Toggles one crosspoint. The result is false on each path, so it does not tell whether something
// was patched.
bool cIOGridBackend::clicked(int Row, int Column)
{
    cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    if (!mapper || !InsideGrid(Row, Column))
        return false;
    sAudioSource source;
    source.mSourceType = ULONG(mSourceType);
    int number = mSourceAxis ? Column : Row;
    int destination = mSourceAxis ? Row : Column;
    if (mPatchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL && !mTieLine) {
        destination = RowInput(Row);
        if (destination < 0)
            return false;
        // Must round the same way as valueAt, or a click on the odd column of a pair would not
        // match what is displayed. Column 5 on a stereo row asks for source 4.
        if (IsInputStereoLeft(destination) && mSourceType != SIGNAL_GENERATOR_SOURCE)
            number &= ~1;
    } else if (mSourceType == ZONE_SOURCE && !mTieLine) {
        const int index = RowInput(Row);
        if (index < 0)
            return false;
        if (index < WAY_ROW_BASE) {
            number = index;
        } else {
            source.mSourceType = XOVER_WAY_SOURCE;
            // Taking off the base leaves the number in the form PlaceCell decodes: 577 - 64 = 513,
            // which is zone 2, way 1.
            number = index - WAY_ROW_BASE;
        }
    }
    source.mSourceNumber = UWORD(number);
    // Asks the mapper, not the cell, whether this is already the source. If so a default source is
    // set, which unpatches; otherwise the new source replaces the present one.
    const sAudioSource current = mapper->GetSourceForPatch(mPatchType, UWORD(destination));
    if (current == source)
        mapper->SetSourceForPatch(mPatchType, UWORD(destination), sAudioSource());
    else
        mapper->SetSourceForPatch(mPatchType, UWORD(destination), source);
    return false;
}

// Gives 1 when at least one point inside the grid is unpatched, so the line would patch, and 0
// when it would unpatch. Points outside are skipped, and lists of unequal length are cut to the
// shorter.
int cIOGridBackend::getLineColour(const QVector<int>& Rows, const QVector<int>& Columns) const
{
    const int points = qMin(Rows.count(), Columns.count());
    for (int i = 0; i < points; ++i)
        if (InsideGrid(Rows[i], Columns[i]) && !valueAt(Rows[i], Columns[i]))
            return 1;
    return 0;
}

cGridSelectionTabsBackend* cIOGridBackend::shiftLineClick(const QVector<int>& Rows, const QVector<int>& Columns)
{
    // Decided once before the loop, since the clicks may change the cells it is based on. With
    // three of four points patched the result is 1 and only the fourth is clicked; a second pass
    // then gives 0 and unpatches all four.
    const int colour = getLineColour(Rows, Columns);
    const int points = qMin(Rows.count(), Columns.count());
    for (int i = 0; i < points; ++i) {
        if (!InsideGrid(Rows[i], Columns[i]))
            continue;
        const bool patched = valueAt(Rows[i], Columns[i]);
        // clicked toggles, so points already in the wanted state must be left out or they would be
        // switched back.
        if ((colour == 1 && !patched) || (colour == 0 && patched))
            clicked(Rows[i], Columns[i]);
    }
    return nullptr;
}

// Here 2 and 3 lead to the mic preamp drivers and 1 to the converter bypass. The 0 given without a
// status backend or source leads to neither.
int cIOGridBackend::PopupInputType() const
{
    const cChannelStatusBackend* status = mManager.ChannelStatusBackend();
    if (!status || mPopupSource.mSourceType == NO_SOURCE)
        return 0;
    return status->AudioSourceInputType(mPopupSource);
}

// The subject is stored first because PopupInputType reads it. Returns false when there is neither
// a source nor a patch point, so there is nothing to show.
bool cIOGridBackend::preparePopup(int AudioSourceType, int AudioSourceChannel, int PatchType, int PatchChannel)
{
    mPopupSource.mSourceType = ULONG(AudioSourceType);
    mPopupSource.mSourceNumber = UWORD(AudioSourceChannel);
    mPopupPatchType = PatchType;
    mPopupPatchChannel = PatchChannel;

    const int inputType = PopupInputType();
    char name[64] = {};
    if (inputType == 2 || inputType == 3) {
        const char* format = AudioSourceType == LOCAL_INPUT_SOURCE     ? "Unit Analogue Input, Number %02d"
                             : AudioSourceType == TANDEM_INPUT_SOURCE  ? "Unit Tandem Analogue Input, Number %02d"
                             : AudioSourceType == IO_PORT_INPUT_SOURCE ? "Port B Analogue Input, Number %02d"
                                                                       : nullptr;
        if (format && mMicPreHub) {
            // Unit objects are numbered from 1 with at least two digits, so source 4 of the local
            // inputs becomes "Unit Analogue Input, Number 05".
            std::snprintf(name, sizeof(name), format, int(mPopupSource.mSourceNumber) + 1);
            mMicPreHub->Retarget(mManager.ConnectedUnitPath(name), false);
        }
    } else if (inputType == 1 && (AudioSourceType == IO_PORT_INPUT_SOURCE || AudioSourceType == TANDEM_INPUT_SOURCE)) {
        // One converter object serves each pair of digital channels.
        const char* format = AudioSourceType == IO_PORT_INPUT_SOURCE ? "Port B Digital Input, Number %02d"
                                                                     : "Unit Tandem Digital Input, Number %02d";
        if (mSRCBypassHub) {
            // The integer division puts both channels of a pair on one object: sources 4 and 5
            // both give 4 / 2 + 1 = 3, "Number 03".
            std::snprintf(name, sizeof(name), format, int(mPopupSource.mSourceNumber) / 2 + 1);
            mSRCBypassHub->Retarget(mManager.ConnectedUnitPath(name), false);
        }
    }
    // Emitted after the retargeting, so QML reads the drivers when their hub already points at the
    // new subject.
    emit popupDetailsChanged();
    return !(AudioSourceType == NO_SOURCE && PatchType == cIOGridAxisItemBase::NO_PATCH_POINT);
}

// Resets the subject to none and takes the mic preamp hub off its unit object, then has QML read
// the now empty details.
void cIOGridBackend::popupClosed()
{
    mPopupSource = sAudioSource();
    mPopupPatchType = cIOGridAxisItemBase::NO_PATCH_POINT;
    mPopupPatchChannel = -1;
    if (mMicPreHub)
        mMicPreHub->Retarget(nullptr, false);
    emit popupDetailsChanged();
}

// A source takes precedence: the patch point gives the title only when no source is set.
QString cIOGridBackend::popupTitle() const
{
    if (mPopupSource.mSourceType == NO_SOURCE)
        return mPopupPatchType == cIOGridAxisItemBase::NO_PATCH_POINT
                   ? QString()
                   : mManager.LabelForPatch(mPopupPatchType, mPopupPatchChannel);
    return mManager.LabelForAudioSource(mPopupSource);
}

QString cIOGridBackend::popupInfo() const
{
    const cChannelStatusBackend* status = mManager.ChannelStatusBackend();
    const cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    bool present = false;
    QString text;
    if (mPopupSource.mSourceType == NO_SOURCE) {
        if (mPopupPatchType != cIOGridAxisItemBase::NO_PATCH_POINT) {
            // Without a status backend the subject counts as present, so the text does not claim
            // it is unavailable merely because nothing is known.
            present = status ? status->OutputChannelPresent(mPopupPatchType, mPopupPatchChannel) : true;
            if (mapper)
                text = mapper->assignmentForPatch(mPopupPatchType, mPopupPatchChannel);
        }
    } else {
        present = status ? status->AudioSourcePresent(mPopupSource) : true;
        if (mapper)
            text = mapper->assignmentsForSource(mPopupSource, 4, QStringLiteral("\n"));
    }
    const QString assignment = text.isEmpty() ? QStringLiteral("Unassigned") : QStringLiteral("Assigned to:\n") + text;
    // The assignment is kept even for an absent subject, for instance "Unavailable", a blank line
    // and then "Unassigned".
    return present ? assignment : QStringLiteral("Unavailable\n\n") + assignment;
}

cParamHubBoolDriver* cIOGridBackend::popupOutputPolarityDriver() const
{
    return mManager.OutputPolarityDriver(mPopupPatchType, mPopupPatchChannel);
}

// The same driver object serves whichever input the hub is targeted at. Null tells QML that the
// subject has no mic preamp, and the type is read afresh on each call.
cParamHubBoolDriver* cIOGridBackend::popupMicPrePadDriver() const
{
    const int type = PopupInputType();
    return (type == 2 || type == 3) ? mPadDriver : nullptr;
}

cParamHubBoolDriver* cIOGridBackend::popupMicPre48VDriver() const
{
    const int type = PopupInputType();
    return (type == 2 || type == 3) ? mPhantomDriver : nullptr;
}

cParamHubCCDriver* cIOGridBackend::popupMicPreGainDriver() const
{
    const int type = PopupInputType();
    return (type == 2 || type == 3) ? mGainDriver : nullptr;
}

// Tests the input type alone, though preparePopup retargets the converter hub just for Port B and
// Tandem sources.
cParamHubBoolDriver* cIOGridBackend::popupSRCBypassDriver() const
{
    return PopupInputType() == 1 ? mSRCBypassDriver : nullptr;
}
