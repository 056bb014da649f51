/*
 * Keeps one input channel's audio source and moves the preamp and converter links whenever that
 * source changes. A new source arrives from the mapper's mirror, from the unit, or from a local or
 * pop-up choice that the mapper has accepted. All of these meet in SetSourceShared, which unlinks
 * by the old source, stores the new one, links again and then signals. What gets linked depends on
 * the kind of input that the channel-presence backend reports, so a change of kind runs the same
 * path with the source unchanged. On the left of a stereo pair, a pop-up choice also patches the
 * partner object, and the label is built from both halves.
 */
#include "routing/cInputChannelSource.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cMicPreAdaptingDrivers.h"
#include "shell/cChannelMapperDiscovery.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"

#include <QQmlEngine>

#include <cstdio>

namespace {
constexpr UWORD MIC_PRE_HUB_PARAMS = 6;
constexpr UBYTE SRC_BYPASS_READ_EVERY = 50;

// Input kinds of the channel-presence backend.
constexpr int DIGITAL_INPUT = 1;
constexpr int MIC_PRE_INPUT = 2;
constexpr int MIC_PRE_INPUT_OTHER_SOCKET = 3;

// Sources whose right channel of a pair takes the next number.
bool PairsByNumber(ULONG type)
{
    // A signal generator is not listed, so a pair that chooses one gets the same generator on both
    // halves.
    return type == LOCAL_INPUT_SOURCE || type == PLAYBACK_SOURCE || type == IO_PORT_INPUT_SOURCE ||
           type == TANDEM_INPUT_SOURCE;
}

// The types the source pop-up offers (unassigned is its top-level choice).
bool OfferedByPopup(int type)
{
    // gridItemChosen checks against this list, so an AEC output can be a channel's current source
    // but is refused as a choice.
    return type == NO_SOURCE || type == LOCAL_INPUT_SOURCE || type == PLAYBACK_SOURCE ||
           type == SIGNAL_GENERATOR_SOURCE || type == IO_PORT_INPUT_SOURCE || type == TANDEM_INPUT_SOURCE;
}

// One row per tab of the source pop-up. Columns times width is the same for both layouts of a row,
// so the grid keeps its width: 6 * 50 = 3 * 100 for local inputs, 16 * 37 = 8 * 74 for Tandem.
struct sSourceGrid {
    const char* mTitle;
    int mType;
    int mItems;         // mono items; a pair grid has half as many
    bool mPairable;     // pairs show "n/n+1"; otherwise the same items on pairs
    int mMonoColumns;
    int mMonoWidth;
    int mPairColumns;
    int mPairWidth;
    int mHeight;
    // Has to equal the row's index in SOURCE_GRIDS, because the tabs are added in array order.
    int mTab;           // the pop-up tab that shows the current source of this type
};

// In pop-up order; the tab of each grid is its position.
constexpr sSourceGrid SOURCE_GRIDS[] = {
    {"Local Inputs", LOCAL_INPUT_SOURCE, 12, true, 6, 50, 3, 100, 30, 0},
    {"Playback", PLAYBACK_SOURCE, 2, true, 4, 50, 2, 100, 30, 1},
    {"Tandem Inputs", TANDEM_INPUT_SOURCE, 128, true, 16, 37, 8, 74, 25, 2},
    {"I/O Port Inputs", IO_PORT_INPUT_SOURCE, 128, true, 16, 37, 8, 74, 25, 3},
    {"SigGen", SIGNAL_GENERATOR_SOURCE, 8, false, 4, 90, 4, 90, 30, 4},
};

int TabForSource(const sAudioSource& source)
{
    for (const sSourceGrid& grid : SOURCE_GRIDS)
        if (ULONG(grid.mType) == source.mSourceType)
            return grid.mTab;
    // Unassigned and AEC sources have no grid and open the pop-up on the first tab.
    return 0;
}

// The kinds whose label is the kind's name and the source's number.
const char* NumberedKind(ULONG type)
{
    switch (type) {
    case LOCAL_INPUT_SOURCE: return "Local Input";
    case PLAYBACK_SOURCE: return "Playback";
    case AEC_OUTPUT_SOURCE: return "AEC";
    case IO_PORT_INPUT_SOURCE: return "I/O Port Input";
    case TANDEM_INPUT_SOURCE: return "Tandem Input";
    // Unassigned and signal generator sources also end here; SourceString names those two before
    // it asks for a kind.
    default: return nullptr;
    }
}
} // namespace

// The hub and its drivers have to exist before the adapting drivers, whose constructors fetch them
// through this object and connect only to those they find.
cInputChannelSource::cInputChannelSource(cSystemManager& manager, int channel, QObject* parent)
    : QObject(parent)
    , mManager(manager)
    , mChannel(channel)
{
    char name[64];
    {
        cSyscallPollLocker lock;
        // Channel indexes count from 0 and object names from 1, so channel 0 gets the hub "SM
        // Input MicPreHub 01".
        std::snprintf(name, sizeof name, "SM Input MicPreHub %02d", channel + 1);
        mMicPreHub = new cParamHub(name, nullptr, MIC_PRE_HUB_PARAMS);
        mPadDriver = mMicPreHub->BoolDriverForParam(PAD_PARAM, false);
        mPhantomDriver = mMicPreHub->BoolDriverForParam(PHANTOM_PARAM, false);
        mGainDriver = mMicPreHub->CCDriverForParam(GAIN_PARAM, cMicPreGainAdaptingDriver::GAIN_MIN,
                                                   cMicPreGainAdaptingDriver::GAIN_MAX, false, false);
    }
    mPadAdapter = new cMicPrePadAdaptingDriver(*this);
    mPhantomAdapter = new cMicPre48VAdaptingDriver(*this);
    mGainAdapter = new cMicPreGainAdaptingDriver(*this);
    std::snprintf(name, sizeof name, "SM Input SRCBypass %02d", channel + 1);
    mSRCBypassDriver = new cQtSignalSlotSwitchDriver(name, SRC_BYPASS_READ_EVERY, true);
    // The destructor deletes these four itself, so the QML engine must not take ownership of them
    // when a property hands them to QML.
    for (QObject* driver : {static_cast<QObject*>(mPadAdapter), static_cast<QObject*>(mPhantomAdapter),
                            static_cast<QObject*>(mGainAdapter), static_cast<QObject*>(mSRCBypassDriver)})
        QQmlEngine::setObjectOwnership(driver, QQmlEngine::CppOwnership);

    // Without a presence backend there is nothing to follow, and InputType then reports 0 for
    // every source.
    if (cChannelStatusBackend* presence = manager.ChannelStatusBackend())
        connect(presence, &cChannelStatusBackend::audioSourceInputTypesChanged, this,
                &cInputChannelSource::audioSourceInputTypesChangedSlot);
}

cInputChannelSource::~cInputChannelSource()
{
    cSyscallPollLocker lock;
    // The adapting drivers are children of this object; deleting them here takes them off the
    // child list, so QObject does not delete them again. They go before the hub whose drivers they
    // read.
    delete mPadAdapter;
    delete mPhantomAdapter;
    delete mGainAdapter;
    delete mSRCBypassDriver;
    mMicPreHub->UnregisterAndDeleteLater();
}

int cInputChannelSource::InputType(const sAudioSource& source) const
{
    const cChannelStatusBackend* presence = mManager.ChannelStatusBackend();
    // 0 is neither digital nor a mic preamp, so without the backend no link is made for the
    // source.
    return presence ? presence->AudioSourceInputType(source) : 0;
}

bool cInputChannelSource::SourceIsAES(const sAudioSource& source) const
{
    return InputType(source) == DIGITAL_INPUT;
}

bool cInputChannelSource::SourceHasMicPre(const sAudioSource& source) const
{
    const int type = InputType(source);
    return type == MIC_PRE_INPUT || type == MIC_PRE_INPUT_OTHER_SOCKET;
}

// Source numbers count from 0 and labels from 1. Unassigned and generator sources ignore the
// stereo flag, since both halves of a pair share them.
QString cInputChannelSource::SourceString(const sAudioSource& source, bool stereo)
{
    if (source.mSourceType == NO_SOURCE)
        return QStringLiteral("Unassigned");
    if (source.mSourceType == SIGNAL_GENERATOR_SOURCE)
        return QStringLiteral("Sig Gen %1").arg(source.mSourceNumber + 1);
    const char* kind = NumberedKind(source.mSourceType);
    // A kind without a name gives an empty label.
    if (!kind)
        return QString();
    const int n = source.mSourceNumber;
    // Number 2 of the local inputs gives "Local Input 3/4".
    if (stereo)
        return QStringLiteral("%1 %2/%3").arg(QLatin1String(kind)).arg(n + 1).arg(n + 2);
    return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(n + 1);
}

QString cInputChannelSource::PairSourceString(const sAudioSource& left, const sAudioSource& right)
{
    // Left AEC number 0 with right AEC number 2 skips the shortcut for consecutive numbers and
    // gives "AEC 1/3".
    const char* kind = NumberedKind(left.mSourceType);
    if (kind && left.mSourceType == right.mSourceType) {
        // Patched as a pair choice patches: the left's number and the next.
        if (right.mSourceNumber == left.mSourceNumber + 1)
            return SourceString(left, true);
        return QStringLiteral("%1 %2/%3")
            .arg(QLatin1String(kind))
            .arg(left.mSourceNumber + 1)
            .arg(right.mSourceNumber + 1);
    }
    const QString leftText = SourceString(left, false);
    const QString rightText = SourceString(right, false);
    // Both halves on one unnumbered source (unassigned, one generator).
    if (leftText == rightText)
        return leftText;
    // Two different generators land here, since they have no numbered kind: "Sig Gen 1/Sig Gen 2".
    return leftText + QLatin1Char('/') + rightText;
}

QString cInputChannelSource::sourceString() const
{
    if (mStereoLHS && mPartner)
        return PairSourceString(mSource, mPartner->mSource);
    // Without a partner object the label of a left half assumes that the right half holds the next
    // number.
    return SourceString(mSource, mStereoLHS);
}

void cInputChannelSource::InitialiseSource()
{
    const cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    if (!mapper) {
        TRACE_ERR("Input %d: no channel mapper to read the source from", mChannel + 1);
        return;
    }
    // Applied without comparing it to mSource, unlike SetSourceFromNW, so the links are set up
    // even when the mirror holds the value this object started with.
    SetSourceShared(mapper->GetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_CHANNEL, UWORD(mChannel)));
}

void cInputChannelSource::SetSourceFromNW(int sourceType, int sourceNumber)
{
    // A local choice comes back here once the patch manager has stored it:
    // applying it again would take the preamp hub's links down and make
    // them anew, and their first sync would put back the unit's old values
    // over anything written in between.
    const sAudioSource source = MakeSource(ULONG(sourceType), UWORD(sourceNumber));
    if (source == mSource)
        return;
    SetSourceShared(source);
}

// The mapper is asked first; when it refuses, the stored source, the links and the label all stay
// as they were.
bool cInputChannelSource::SetSource(const sAudioSource& source)
{
    cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    if (!mapper || !mapper->SetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_CHANNEL, UWORD(mChannel), source))
        return false;
    SetSourceShared(source);
    return true;
}

// Fills path, which must have room for PATH_SIZE characters. It is left untouched when the result
// is false.
bool cInputChannelSource::DigitalInputPath(const sAudioSource& source, char* path) const
{
    const char* format = nullptr;
    if (source.mSourceType == TANDEM_INPUT_SOURCE)
        format = "Unit Tandem Digital Input, Number %02d";
    else if (source.mSourceType == IO_PORT_INPUT_SOURCE)
        format = "Port B Digital Input, Number %02d";
    if (!format) {
        TRACE_ERR("Invalid channel source requesting digital input links %d", int(source.mSourceType));
        return false;
    }
    char name[64];
    // Integer division puts two channels on one object: numbers 6 and 7 both give "Number 04".
    std::snprintf(name, sizeof name, format, source.mSourceNumber / 2 + 1);
    mManager.SetConnectedUnitPath(path, name);
    return true;
}

// Links or unlinks the bypass switch. For an unlink, source must be the one the link was made
// with, as the path is built from it again.
void cInputChannelSource::LinkSRCBypass(const sAudioSource& source, bool remove)
{
    char path[cSystemManagerServices::PATH_SIZE] = {};
    if (!DigitalInputPath(source, path))
        return;
    mSRCBypassDriver->Link(path, SRC_BYPASS_PARAM, remove ? 1 : 0, 1, true);
    // Reached only when a path was found; after a failure the flag keeps its earlier value.
    mDigitalInputLinked = !remove;
}

void cInputChannelSource::SetSourceShared(const sAudioSource& source)
{
    // Has to run while mSource is still the old source, because the unlink needs the old input's
    // path. The test uses the stored flag and not the input's present kind, which may have changed
    // since the link was made.
    if (mDigitalInputLinked) {
        LinkSRCBypass(mSource, true);
        mDigitalInputLinked = false;
    }
    // Stored before the next steps because HandleMicPreLinks reads mSource, as do the property
    // getters that the signals below make listeners call.
    mSource = source;
    HandleMicPreLinks();
    if (InputType(mSource) == DIGITAL_INPUT)
        LinkSRCBypass(mSource, false);
    emit sourceStringChanged();
    // The left of a pair names this half's source too.
    if (mPartner && mPartner->mStereoLHS)
        emit mPartner->sourceStringChanged();
    // Sent whether or not the answer changed; listeners read the property again.
    emit micPreActiveChanged();
    emit isAESChanged();
}

void cInputChannelSource::HandleMicPreLinks()
{
    if (!SourceHasMicPre(mSource)) {
        // Leaves the hub without a target, so the controls no longer reach the preamp of the
        // previous source.
        mMicPreHub->Retarget(nullptr, false);
        return;
    }
    const char* format = nullptr;
    switch (mSource.mSourceType) {
    case LOCAL_INPUT_SOURCE: format = "Unit Analogue Input, Number %02d"; break;
    case TANDEM_INPUT_SOURCE: format = "Unit Tandem Analogue Input, Number %02d"; break;
    case IO_PORT_INPUT_SOURCE: format = "Port B Analogue Input, Number %02d"; break;
    default: break;
    }
    if (!format) {
        TRACE_ERR("Invalid channel source requesting mic pre links %d", int(mSource.mSourceType));
        mMicPreHub->Retarget(nullptr, false);
        return;
    }
    char name[64];
    // Analogue inputs have one object per channel, unlike the digital ones: number 6 gives "Number
    // 07" here.
    std::snprintf(name, sizeof name, format, mSource.mSourceNumber + 1);
    char path[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(path, name);
    mMicPreHub->Retarget(path, false);
}

void cInputChannelSource::audioSourceInputTypesChangedSlot()
{
    // Applying the same source again moves the links to the new kind: an input that turned from
    // digital to analogue first loses its bypass link, then the hub is aimed at its preamp.
    if (mSource.mSourceType == IO_PORT_INPUT_SOURCE || mSource.mSourceType == TANDEM_INPUT_SOURCE)
        SetSourceShared(mSource);
}

cGridSelectionTabsBackend* cInputChannelSource::CreateSourceSelectGrid(QObject* resultObject)
{
    const bool pair = mStereoLHS;
    const bool unassigned = mSource.mSourceType == NO_SOURCE;
    const int currentTab = TabForSource(mSource);
    const QString title = pair ? QStringLiteral("Select Sources for Stereo Input Channels %1/%2")
                                     .arg(mChannel + 1)
                                     .arg(mChannel + 2)
                               : QStringLiteral("Select Source for Input Channel %1").arg(mChannel + 1);
    auto* tabs = new cGridSelectionTabsBackend(nullptr, SOURCE_GRID, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               title, resultObject ? resultObject : this, currentTab,
                                               SourceString(MakeSource(NO_SOURCE, 0), false), unassigned,
                                               int(NO_SOURCE), 0, 200, 100);
    for (const sSourceGrid& spec : SOURCE_GRIDS) {
        // Generators are not pairable, so a stereo channel gets the mono layout for them.
        const bool paired = pair && spec.mPairable;
        cGridSelectionBackend* grid =
            tabs->AddGrid(QLatin1String(spec.mTitle), paired ? spec.mPairColumns : spec.mMonoColumns,
                          paired ? spec.mPairWidth : spec.mMonoWidth, spec.mHeight, QString(), true);
        // Only the grid of the current source's own type highlights: tab 0
        // also stands for unassigned and for sources no grid offers (an
        // AEC output, say), which must not light a local input.
        const bool current = ULONG(spec.mType) == mSource.mSourceType;
        // A pair item carries the left half's number: the item "3/4" has n = 2.
        const int step = paired ? 2 : 1;
        for (int n = 0; n < spec.mItems; n += step) {
            QString text;
            if (spec.mType == SIGNAL_GENERATOR_SOURCE)
                text = SourceString(MakeSource(SIGNAL_GENERATOR_SOURCE, UWORD(n)), false);
            else if (paired)
                text = QStringLiteral("%1/%2").arg(n + 1).arg(n + 2);
            else
                text = QString::number(n + 1);
            // On a pair grid n is even, so a left half that holds an odd number highlights no
            // item.
            grid->AddItem(text, false, true, current && n == mSource.mSourceNumber, true, spec.mType, n, 10);
        }
    }
    return tabs;
}

bool cInputChannelSource::gridItemChosen(int GridType, int SourceType, int SourceNumber)
{
    if (GridType != SOURCE_GRID)
        return false;
    const bool pair = mStereoLHS && mPartner;
    // A type the pop-up does not offer gets limit 0, which the test below refuses.
    const int limit = OfferedByPopup(SourceType) ? cChannelMapperManager::SourceNumberLimit(SourceType) : 0;
    const int partnerNumber =
        pair && PairsByNumber(ULONG(SourceType)) ? SourceNumber + 1 : SourceNumber;
    // Checked as ints before the casts to UWORD, where 65536 would become 0. On a pair the
    // partner's number must fit too: with a limit of 12, number 11 is refused because the right
    // half would need 12.
    if (limit <= 0 || SourceNumber < 0 || SourceNumber >= limit || partnerNumber >= limit) {
        TRACE_ERR("Input %d: source choice refused: type %d, number %d", mChannel + 1, SourceType, SourceNumber);
        return false;
    }
    if (!SetSource(MakeSource(ULONG(SourceType), UWORD(SourceNumber))))
        return false;
    if (!pair)
        return true;
    const sAudioSource partnerSource = MakeSource(ULONG(SourceType), UWORD(partnerNumber));
    // Not tested for null, since SetSource succeeds only with a mapper.
    cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    if (!mapper->SetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_CHANNEL, UWORD(mChannel + 1), partnerSource))
        return false;
    // The patch is already made, so the partner only applies it. If the partner points back to
    // this object, this also announces the pair's label again, now with both new halves.
    mPartner->SetSourceShared(partnerSource);
    return true;
}
