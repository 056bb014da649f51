/*
 * Mirrors the unit's mixer parameters through one hub and carries the assignment of inputs to AMMs
 * in both directions. A table from the unit is spread by InputUpdateReceived over the AMM
 * backends, which rebuild their input lists; a choice made in a grid goes from gridItemsChosen
 * through ChangedAssignedInputs into a new table. Each AMM keeps its own flags and the manager
 * keeps mAssigned, and ammPresence reads both. Either direction ends by telling the input backends
 * that their AMM and bypass state may have changed. No table is read or sent until the number of
 * AMMs is valid.
 */
#include "editors/cAMMManagerBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "editors/cFilterPEQDriverInterface.h"
#include "routing/cInputChannelBackend.h"
#include "shell/KeepFromQml.h"
#include "shell/cSystemManager.h"

#include <QPointer>

#include <algorithm>

namespace {
// Output gains in 1/256 dB: the bar runs from -60 dB to +10 dB.
constexpr int BAR_BOTTOM = -15360;
constexpr int BAR_TOP = 2560;

// Each accepted count divides 64 without remainder, so the shares of the AMMs fill the channel
// table exactly.
bool IsValidNumberOfAMMs(int n)
{
    return n == 1 || n == 2 || n == 4 || n == 8;
}
} // namespace

// ---------------------------------------------------------------- input backend

cAMMInputBackend::cAMMInputBackend(cAMMManagerBackend& manager, cInputChannelBackend* input, int index,
                                   int initialGain)
    : mManager(manager), mInput(input), mIndex(index)
{
    // The manager fetches these drivers from its hub, so the hub must exist before an input
    // backend is made.
    mOn = manager.onDriver(index);
    mSolo = manager.soloDriver(index);
    mChair = manager.chairDriver(index);
    mPriorityLevel = manager.priorityLevelDriver(index);
    // The stored value starts at -1, outside the bar's range, so this first call always takes
    // effect. A gain of 0 gives 15360 / 17920, about 0.857.
    SetOutputGain(initialGain);
    // Only the input's own switch is connected here. A change of its AMM's bypass arrives through
    // cAMMBackend::bypassedChangedSlot, because the AMM an input belongs to can change.
    if (mOn)
        connect(mOn, &cParamHubBoolDriver::valueChanged, this, &cAMMInputBackend::bypassedChanged);
    if (mInput) {
        mInput->SetAMMInputBackend(this);
        // The input's backend may outlive this one within a connection's
        // teardown: it must not keep a pointer to a deleted object.
        QPointer<cInputChannelBackend> channel(mInput);
        connect(this, &QObject::destroyed, channel, [channel, this] {
            // If another backend has registered with the channel meanwhile, its pointer must stay.
            // Only the address of this is compared, since QObject emits destroyed after the
            // derived part is gone.
            if (channel && channel->ammInputBackend() == this)
                channel->SetAMMInputBackend(nullptr);
        });
    }
}

QObject* cAMMInputBackend::inputChannelBackend() const
{
    return mInput;
}

int cAMMInputBackend::ammPresence() const
{
    return mManager.ammPresence(mIndex);
}

// An input counts as bypassed when it is in no AMM, when its AMM is bypassed or when its own
// switch is off. A missing AMM bypass driver reads as not bypassed, a missing on driver as off.
bool cAMMInputBackend::bypassed() const
{
    const int amm = ammPresence();
    if (amm < 0)
        return true;
    cParamHubBoolDriver* bypass = mManager.bypassDriver(amm);
    if (bypass && bypass->value())
        return true;
    return !mOn || !mOn->value();
}

void cAMMInputBackend::SetOutputGain(int g)
{
    // Clamping before scaling keeps x within 0 to 1: -6400 (-25 dB) gives 8960 / 17920 = 0.5, and
    // 5000 is cut to 2560 and gives 1.
    const float x = float(std::min(std::max(g, BAR_BOTTOM), BAR_TOP) - BAR_BOTTOM) / float(BAR_TOP - BAR_BOTTOM);
    if (x == mOutputGainZeroToOne)
        return;
    mOutputGainZeroToOne = x;
    emit outputGainZeroToOneChanged();
}

// ---------------------------------------------------------------- AMM backend

cAMMBackend::cAMMBackend(cAMMManagerBackend& manager, int index) : mManager(manager), mIndex(index)
{
    mBypass = manager.bypassDriver(index);
    if (manager.Hub())
        mBestMic = manager.Hub()->BoolDriverForParam(UWORD(cAMMManagerBackend::BEST_MIC_BASE + index), false);
    // All 64 flags exist from the start, so a first table without inputs for this AMM compares
    // equal and causes no signal.
    for (int i = 0; i < cAMMManagerBackend::INPUTS; ++i)
        mAssigns.append(false);
    if (mBypass)
        connect(mBypass, &cParamHubBoolDriver::valueChanged, this, &cAMMBackend::bypassedChangedSlot);
}

void cAMMBackend::SetInputAssignsFromManager(const QList<bool>& assigns)
{
    // Stops an unchanged assignment from rebuilding the list and signalling QML. If the unit
    // returns the very assignment that gridItemsChosen has just stored, it ends here.
    if (assigns == mAssigns)
        return;
    mAssigns = assigns;
    SetInputBackends();
}

// Rebuilds the list from the flags in ascending input order and leaves out inputs for which the
// manager has no backend.
void cAMMBackend::SetInputBackends()
{
    mInputBackends.clear();
    for (int i = 0; i < mAssigns.size(); ++i)
        if (mAssigns[i])
            if (cAMMInputBackend* input = mManager.InputBackend(i))
                mInputBackends.append(input);
    emit inputBackendsChanged();
}

cGridSelectionTabsBackend* cAMMBackend::createAssignedInputsGridSelection()
{
    const int n = mManager.ValidNumberOfAMMs();
    if (n == 0) {
        TRACE_ERR("AMM %d: no input selection while the number of AMMs is unknown", mIndex + 1);
        return nullptr;
    }
    // With 4 AMMs the title names a maximum of 64 / 4 = 16. A single AMM's share is the whole
    // table, so no maximum is shown.
    const QString title = n == 1 ? QStringLiteral("Select Inputs for AMM %1").arg(mIndex + 1)
                                 : QStringLiteral("Select Inputs for AMM %1 (Maximum %2)")
                                       .arg(mIndex + 1)
                                       .arg(cAMMManagerBackend::INPUTS / n);
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM,
                                               title, this, 0, QString(), false, 0, 0, 200, 100);
    tabs->SetHasValidation(true);
    cGridSelectionBackend* grid = tabs->AddGrid(QString(), 8, 100, 30, QString(), true);
    for (int i = 0; i < cAMMManagerBackend::INPUTS; ++i) {
        cInputChannelBackend* input = mManager.Manager().inputChannelBackend(i);
        // Stereo inputs cannot join an AMM: both halves stay empty cells.
        if (!input || input->IsStereoLHS() || input->IsStereoRHS()) {
            grid->AddItem(QString(), false, true, false, false, i, 0, 10);
            continue;
        }
        const int presence = mManager.ammPresence(i);
        // An input that is free or already in this AMM is available. One held by another AMM keeps
        // its cell and text but is passed as unavailable, because an input belongs to one AMM at a
        // time.
        const bool mine = presence == mIndex;
        const QString text = QStringLiteral("%1: %2").arg(i + 1).arg(input->name());
        cGridSelectionBackendItem* item = grid->AddItem(text, mine, presence < 0 || mine, false, true, i, 0, 10);
        Q_UNUSED(item);
    }
    return tabs;
}

// An empty result accepts the choice; other text is the reason for refusing it. With 8 AMMs the
// maximum is 8, so a choice of 9 inputs is refused.
QString cAMMBackend::validateGridItemsChosen(int, QList<int> params)
{
    const int n = mManager.ValidNumberOfAMMs();
    if (n == 0)
        return QStringLiteral("The number of AMMs is not known yet");
    const int maximum = cAMMManagerBackend::INPUTS / n;
    if (params.size() <= maximum)
        return QString();
    return QStringLiteral("Invalid selection: %1 Inputs selected, maximum for current AMM configuration is %2")
        .arg(params.size())
        .arg(maximum);
}

void cAMMBackend::gridItemsChosen(int, QList<int> params)
{
    // Starting with all flags clear means that inputs left out of the choice lose their
    // assignment.
    QList<bool> assigns;
    for (int i = 0; i < cAMMManagerBackend::INPUTS; ++i)
        assigns.append(false);
    for (int param : params) {
        if (param < 0 || param >= cAMMManagerBackend::INPUTS) {
            TRACE_ERR("AMM %d: chosen input %d refused", mIndex + 1, param);
            continue;
        }
        // A repeated input sets the same flag again and so counts once.
        assigns[param] = true;
    }
    // The flags must be stored before the manager is called, since ChangedAssignedInputs builds
    // the table from them.
    mAssigns = assigns;
    SetInputBackends();
    mManager.ChangedAssignedInputs();
}

void cAMMBackend::bypassedChangedSlot()
{
    // Each assigned input's bypassed value depends on this AMM's bypass. The cast holds because
    // SetInputBackends alone fills the list, and only with cAMMInputBackend pointers.
    for (QObject* object : mInputBackends)
        emit static_cast<cAMMInputBackend*>(object)->bypassedChanged();
}

// ---------------------------------------------------------------- manager backend

cAMMManagerBackend::cAMMManagerBackend(cSystemManager& manager) : mManager(manager)
{
    {
        cSyscallPollLocker lock;
        mHub = new cParamHub("SM AMM MANAGER BACKEND HUB", manager.ConnectedUnitPath("Automatic Mic Mixer"),
                             PARAMETERS);
    }
    // The AMM backends fetch their drivers from this object, so they come after the hub. mAMMList
    // holds the same objects as mAMMs, as QObject pointers for QML.
    for (int k = 0; k < AMMS; ++k) {
        auto* amm = new cAMMBackend(*this, k);
        KeepFromQml(amm);
        mAMMList.append(amm);
        mAMMs.append(amm);
    }
    // This is connected before the inputs exist; an early signal finds mInputs empty and
    // OutputGainsReceived then does nothing.
    mOutputGains = mHub->MultiSWORDDriverForParam(OUTPUT_GAINS_PARAM, INPUTS);
    if (mOutputGains)
        connect(mOutputGains, &cParamHubMultiValDriver::valueChanged, this, &cAMMManagerBackend::OutputGainsReceived);
    for (int i = 0; i < INPUTS; ++i) {
        auto* input = new cAMMInputBackend(*this, manager.inputChannelBackend(i), i, 0);
        KeepFromQml(input);
        mInputs.append(input);
        mAssigned.append(false);
    }
    // The result is dropped. The call asks the hub for the number of AMMs ahead of the channel
    // table, which InputUpdateReceived cannot divide without that number.
    numberOfAMMsDriver();
    // Connected after both loops, because InputUpdateReceived indexes mAMMs and mAssigned up to
    // their full sizes.
    mChannelTable = mHub->MultiUBYTEDriverForParam(CHANNEL_TABLE_PARAM, INPUTS);
    if (mChannelTable)
        connect(mChannelTable, &cParamHubMultiValDriver::valueChanged, this, &cAMMManagerBackend::InputUpdateReceived);
    mFilter = new cFilterPEQDriverInterface(nullptr);
    KeepFromQml(mFilter);
    mFilter->CreateConnections(hpfDriver(), lpfDriver());
}

// A null hub here means that UnregisterAndDeleteLater has run and has already scheduled the
// filter, the AMMs and the inputs for deletion.
cAMMManagerBackend::~cAMMManagerBackend()
{
    // Released without UnregisterAndDeleteLater (a test's own instance):
    // the hub and the objects it hands out still go.
    if (mHub) {
        cSyscallPollLocker lock;
        mHub->UnregisterAndDeleteLater();
        mHub = nullptr;
        delete mFilter;
        qDeleteAll(mAMMs);
        qDeleteAll(mInputs);
    }
}

// Call this once, while the hub exists: mHub is used without a null check.
void cAMMManagerBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        mHub->UnregisterAndDeleteLater();
        // This object lives on until the event loop deletes it. With the hub cleared, the driver
        // getters return null in the meantime.
        mHub = nullptr;
    }
    mFilter->deleteLater();
    deleteLater();
    for (cAMMBackend* amm : mAMMs)
        amm->deleteLater();
    for (cAMMInputBackend* input : mInputs)
        input->deleteLater();
}

// This getter and those below ask the hub at each call and return null once the hub is released,
// so callers must check the result.
cParamHubUBYTEDriver* cAMMManagerBackend::numberOfAMMsDriver() const
{
    return mHub ? mHub->UBYTEDriverForParam(NUMBER_OF_AMMS_PARAM) : nullptr;
}

cParamHubBoolDriver* cAMMManagerBackend::modeDriver() const
{
    return mHub ? mHub->BoolDriverForParam(MODE_PARAM, false) : nullptr;
}

cParamHubBoolDriver* cAMMManagerBackend::followFaderDriver() const
{
    return mHub ? mHub->BoolDriverForParam(FOLLOW_FADER_PARAM, false) : nullptr;
}

cParamHubCCDriver* cAMMManagerBackend::hpfDriver() const
{
    // 20 Hz to 5 kHz.
    return mHub ? mHub->CCDriverForParam(HPF_PARAM, 10699, 47406, false, false) : nullptr;
}

cParamHubCCDriver* cAMMManagerBackend::lpfDriver() const
{
    // 120 Hz to 20 kHz.
    return mHub ? mHub->CCDriverForParam(LPF_PARAM, 22611, 56622, false, false) : nullptr;
}

cParamHubCCDriver* cAMMManagerBackend::holdTimeDriver() const
{
    // In 20 ms frames: 1 s to 5 s.
    return mHub ? mHub->CCDriverForParam(HOLD_TIME_PARAM, 50, 250, false, false) : nullptr;
}

cParamHubUBYTEDriver* cAMMManagerBackend::onAttenuationDriver() const
{
    return mHub ? mHub->UBYTEDriverForParam(ON_ATTENUATION_PARAM) : nullptr;
}

// The gain limits here, in chairOverrideDriver and in priorityLevelDriver are 0x8000 plus 256 per
// dB: 9728 is 32768 - 90 x 256.
cParamHubCCDriver* cAMMManagerBackend::offAttenuationDriver() const
{
    // -90 dB to -10 dB.
    return mHub ? mHub->GainDriverForParam(OFF_ATTENUATION_PARAM, 9728, 0x7600, false) : nullptr;
}

cParamHubCCDriver* cAMMManagerBackend::chairThresholdDriver() const
{
    // Steps 1 to 10, as 0x8000 + 16 x step.
    return mHub ? mHub->CCDriverForParam(CHAIR_THRESHOLD_PARAM, 32784, 32928, false, false) : nullptr;
}

cParamHubCCDriver* cAMMManagerBackend::chairOverrideDriver() const
{
    // -40 dB to -3 dB.
    return mHub ? mHub->GainDriverForParam(CHAIR_OVERRIDE_PARAM, 0x5800, 32000, false) : nullptr;
}

// Each input has its own parameter counted from the base: input 63 is 4097 + 63 = 4160, just below
// the number of AMMs at 4161.
cParamHubBoolDriver* cAMMManagerBackend::onDriver(int input) const
{
    if (!mHub || input < 0 || input >= INPUTS)
        return nullptr;
    return mHub->BoolDriverForParam(UWORD(ON_BASE + input), false);
}

cParamHubBoolDriver* cAMMManagerBackend::soloDriver(int input) const
{
    if (!mHub || input < 0 || input >= INPUTS)
        return nullptr;
    return mHub->BoolDriverForParam(UWORD(SOLO_BASE + input), false);
}

cParamHubBoolDriver* cAMMManagerBackend::chairDriver(int input) const
{
    if (!mHub || input < 0 || input >= INPUTS)
        return nullptr;
    return mHub->BoolDriverForParam(UWORD(CHAIR_BASE + input), false);
}

cParamHubCCDriver* cAMMManagerBackend::priorityLevelDriver(int input) const
{
    if (!mHub || input < 0 || input >= INPUTS)
        return nullptr;
    // -15 dB to +15 dB.
    return mHub->GainDriverForParam(UWORD(PRIORITY_LEVEL_BASE + input), 0x7100, 0x8F00, false);
}

cParamHubBoolDriver* cAMMManagerBackend::bypassDriver(int amm) const
{
    // Without the upper limit, amm 8 would address 4435 + 8 = 4443, the follow-fader switch.
    if (!mHub || amm < 0 || amm >= AMMS)
        return nullptr;
    return mHub->BoolDriverForParam(UWORD(BYPASS_BASE + amm), false);
}

cAMMBackend* cAMMManagerBackend::AMM(int amm) const
{
    return amm >= 0 && amm < mAMMs.size() ? mAMMs[amm] : nullptr;
}

cAMMInputBackend* cAMMManagerBackend::InputBackend(int input) const
{
    return input >= 0 && input < mInputs.size() ? mInputs[input] : nullptr;
}

QObject* cAMMManagerBackend::inputBackend(int input) const
{
    return InputBackend(input);
}

// The result 0 covers both a missing driver and an unusable value. Callers must test for it before
// dividing the 64 inputs by it.
int cAMMManagerBackend::ValidNumberOfAMMs() const
{
    cParamHubUBYTEDriver* driver = numberOfAMMsDriver();
    const int n = driver ? driver->value() : 0;
    return IsValidNumberOfAMMs(n) ? n : 0;
}

// A clear flag in mAssigned answers at once; otherwise the AMMs are searched by index and the
// first holder wins. Both records must be updated together, or an input reads as free while an AMM
// still lists it.
int cAMMManagerBackend::ammPresence(int input) const
{
    if (input < 0 || input >= mAssigned.size() || !mAssigned[input])
        return -1;
    for (cAMMBackend* amm : mAMMs)
        if (amm->InputAssigns().value(input))
            return amm->Index();
    return -1;
}

bool cAMMManagerBackend::changeToNumberOfAMMsIsDestructive(int m) const
{
    const int n = ValidNumberOfAMMs();
    if (!IsValidNumberOfAMMs(m) || n == 0 || m == n)
        return false;
    if (m < n) {
        // Going down, AMMs m to n - 1 disappear: from 4 to 2, one input in AMM 2 or 3 is enough to
        // make the change destructive.
        for (int k = m; k < n; ++k)
            if (!mAMMs[k]->inputBackends().isEmpty())
                return true;
        return false;
    }
    // Going up, the share shrinks to 64 / m: from 2 to 4 AMMs, an AMM with 17 inputs exceeds the
    // new share of 16.
    for (int k = 0; k < n; ++k)
        if (mAMMs[k]->inputBackends().size() > INPUTS / m)
            return true;
    return false;
}

void cAMMManagerBackend::InputUpdateReceived()
{
    const int n = ValidNumberOfAMMs();
    if (n == 0) {
        TRACE_ERR("channel table ignored: the number of AMMs is not 1, 2, 4 or 8");
        return;
    }
    const QList<int> table = mChannelTable->value();
    if (table.size() != INPUTS) {
        TRACE_ERR("channel table of %d slots ignored", int(table.size()));
        return;
    }
    // With n = 4 the share is 16, so AMM 2 is read from slots 32 to 47.
    const int share = INPUTS / n;
    for (int i = 0; i < INPUTS; ++i)
        mAssigned[i] = false;
    // Runs over all eight AMMs, not just the first n, so that those beyond the current number are
    // emptied.
    for (int k = 0; k < AMMS; ++k) {
        QList<bool> assigns;
        for (int i = 0; i < INPUTS; ++i)
            assigns.append(false);
        if (k < n) {
            for (int s = k * share; s < k * share + share; ++s) {
                const int v = table[s];
                if (v == EMPTY_SLOT)
                    continue;
                if (v < 0 || v >= INPUTS) {
                    TRACE_ERR("channel table slot %d holds %d: ignored", s, v);
                    continue;
                }
                assigns[v] = true;
                mAssigned[v] = true;
            }
        }
        mAMMs[k]->SetInputAssignsFromManager(assigns);
    }
    // Sent once every AMM has its new flags, because ammPresence searches across them.
    NotifyInputChannelsOfAMMChanges();
}

void cAMMManagerBackend::ChangedAssignedInputs()
{
    const int n = ValidNumberOfAMMs();
    if (n == 0) {
        TRACE_ERR("no channel table sent while the number of AMMs is not 1, 2, 4 or 8");
        return;
    }
    const int share = INPUTS / n;
    QList<int> table;
    for (int s = 0; s < INPUTS; ++s)
        table.append(EMPTY_SLOT);
    for (int i = 0; i < INPUTS; ++i)
        mAssigned[i] = false;
    // Only the first n AMMs are written; flags held by later ones neither enter the table nor mark
    // an input as assigned.
    for (int j = 0; j < n; ++j) {
        int placed = 0;
        const QList<bool>& assigns = mAMMs[j]->InputAssigns();
        // Inputs are packed in ascending order from the start of the AMM's share. With n = 8,
        // inputs 3 and 10 of AMM 1 go to slots 8 and 9, and slots 10 to 15 stay at 254.
        for (int l = 0; l < INPUTS; ++l) {
            if (!assigns.value(l))
                continue;
            mAssigned[l] = true;
            // Inputs beyond the AMM's share do not reach the unit.
            if (placed < share)
                table[j * share + placed++] = l;
        }
    }
    mChannelTable->setValue(table);
    NotifyInputChannelsOfAMMChanges();
}

// Both signals go to every input, changed or not, since bypassed is computed from ammPresence.
void cAMMManagerBackend::NotifyInputChannelsOfAMMChanges()
{
    for (cAMMInputBackend* input : mInputs) {
        emit input->ammPresenceChanged();
        emit input->bypassedChanged();
    }
}

void cAMMManagerBackend::OutputGainsReceived()
{
    const QList<int> gains = mOutputGains->value();
    // Bounded by both lists: a short gain list updates the first inputs and leaves the others at
    // their last value.
    for (int i = 0; i < mInputs.size() && i < gains.size(); ++i)
        mInputs[i]->SetOutputGain(gains[i]);
}
