/*
 * Edits how fast a meter rises, falls and lets go of its peak, and picks one channel as a live
 * example. The three settings go through hub drivers, whereas the peak reset and the defaults are
 * messages sent to the repeater's address once FoundObject has stored it. For the example,
 * createMeterSourceSelection builds a chooser whose items carry a channel index and type, and
 * gridItemChosen takes such a pair back. The zone count can shrink under a chosen zone, in which
 * case the example returns to the first input.
 */
#include "audio/cMeteringBallisticsBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioBackendServices.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"

#include <QVariant>

cMeteringBallisticsBackend::cMeteringBallisticsBackend(cAudioBackendServices& manager)
    : QObject(nullptr)
    , cSeekObject("SM MeterBallistics SeekObject", 0, false, 0)
    , mManager(manager)
{
    {
        cSyscallPollLocker lock;
        SeekObject(REPEATER_NAME);
        mHub = new cParamHub("SM MeterBallistics Hub", REPEATER_NAME, NUMBER_OF_PARAMETERS);
    }
    mAttackDriver = mHub->CCDriverForParam(ATTACK, ATTACK_MIN, ATTACK_MAX, false, false);
    mDecayDriver = mHub->CCDriverForParam(DECAY, DECAY_MIN, DECAY_MAX, false, false);
    // Counted in updates of 20 ms, so 50 holds a peak for one second. The top value, 500, stands
    // for holding until reset.
    mPeakHoldDriver = mHub->CCDriverForParam(PEAK_HOLD, PEAK_HOLD_MIN, PEAK_HOLD_MAX, false, true);
    // Input 0 is the starting example. The index is kept even when that channel has no backend,
    // and exampleChannelBackend is then null.
    SetExample(false, 0);
    // The manager is known here only as a QObject, hence the connection by name. Qt checks such
    // names at run time, so renaming the signal or slot breaks it without a compile error.
    if (QObject* managerObject = mManager.ManagerObject())
        connect(managerObject, SIGNAL(numberOfZonesChanged()), this, SLOT(numberOfZonesChanged()));
}

cMeteringBallisticsBackend::~cMeteringBallisticsBackend()
{
    cSyscallPollLocker lock;
    // Destroyed without UnregisterAndDeleteLater: the hub goes too.
    if (mHub)
        mHub->UnregisterAndDeleteLater();
    Unregister();
}

void cMeteringBallisticsBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        // The destructor still runs later through deleteLater; with the pointer cleared it skips
        // the hub.
        if (mHub) {
            mHub->UnregisterAndDeleteLater();
            mHub = nullptr;
        }
        Unregister();
    }
    deleteLater();
}

void cMeteringBallisticsBackend::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        TRACE_ERR("%s: %s not found", GetName(), path);
    // Stored for a failed search as well, so SendToRepeater sees the invalid values and stays
    // silent.
    mRepeaterConnectionId = connectionId;
    mRepeaterHandle = handle;
}

void cMeteringBallisticsBackend::SendToRepeater(UWORD method)
{
    const UWORD connectionId = mRepeaterConnectionId.load();
    const UWORD handle = mRepeaterHandle.load();
    // Before the repeater is found there is nobody to tell.
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        return;
    cTBNetMessage message(0);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mMethod = method;
    // Taken only for reading the own handle and sending; the rest of the message is local.
    cSyscallPollLocker lock;
    message.mSource = GetHandle();
    SyscallSendMessage(message);
}

void cMeteringBallisticsBackend::peakHoldReset()
{
    SendToRepeater(PEAK_RESET);
}

void cMeteringBallisticsBackend::reset()
{
    SendToRepeater(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
}

void cMeteringBallisticsBackend::SetExample(bool zone, int index)
{
    mExampleIsZone = zone;
    mExampleIndex = index;
    // Held in a QPointer, which turns null by itself if the channel's backend is destroyed.
    mExample = zone ? mManager.ZoneChannelBackendObject(index) : mManager.InputChannelBackendObject(index);
}

cGridSelectionTabsBackend* cMeteringBallisticsBackend::createMeterSourceSelection()
{
    // The 1 or 0 matches the order of the grids below, zones second and inputs first.
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               tr("Select meter source"), this, mExampleIsZone ? 1 : 0,
                                               QString(), false, 0, 0, 0, 0);
    struct sGrid {
        QString mTitle;
        int mCount;
        bool mZone;
    };
    // The zone count is held to 0 to 64, so a reported 70 gives 64 cells and a negative count
    // gives none.
    const sGrid grids[] = {{tr("Inputs"), NUMBER_OF_INPUTS, false},
                           {tr("Zones"), qBound(0, mManager.NumberOfZones(), int(NUMBER_OF_ZONES)), true}};
    for (const sGrid& grid : grids) {
        // A grid whose channels have no backends yet says so instead of
        // showing an empty frame.
        int shown = 0;
        // Counted in a pass of its own, because AddGrid needs the message before the first item is
        // added.
        for (int i = 0; i < grid.mCount; ++i) {
            QObject* channel = grid.mZone ? mManager.ZoneChannelBackendObject(i)
                                          : mManager.InputChannelBackendObject(i);
            // A channel without this property counts as shown, as an invalid QVariant converts to
            // false.
            if (channel && !channel->property("isStereoRHS").toBool())
                ++shown;
        }
        cGridSelectionBackend* g =
            tabs->AddGrid(grid.mTitle, 8, 100, 30,
                          shown == 0 ? tr("Nothing to choose: no %1 yet").arg(grid.mTitle.toLower()) : QString(),
                          true);
        const int type = grid.mZone ? CHANNEL_ZONE : CHANNEL_INPUT;
        for (int i = 0; i < grid.mCount; ++i) {
            QObject* channel = grid.mZone ? mManager.ZoneChannelBackendObject(i)
                                          : mManager.InputChannelBackendObject(i);
            // The right half of a stereo pair (and a channel without a
            // backend) keeps its cell, empty and invisible, so the grid
            // positions still follow the channel numbers.
            if (!channel || channel->property("isStereoRHS").toBool()) {
                g->AddItem(QString(), false, false, false, false, i, type);
                continue;
            }
            // Type and index must both agree, otherwise input 3 and zone 3 would both be marked as
            // current.
            const bool current = grid.mZone == mExampleIsZone && i == mExampleIndex;
            // The last two arguments are the index and type that gridItemChosen resolves to a
            // backend again.
            g->AddItem(channel->property("numberedName").toString(), current, true, false, true, i, type);
        }
    }
    return tabs;
}

void cMeteringBallisticsBackend::gridItemChosen(int, int ChannelIndex, int ChannelType)
{
    // Every type except CHANNEL_INPUT is looked up as a zone.
    const bool zone = ChannelType != CHANNEL_INPUT;
    QObject* channel = zone ? mManager.ZoneChannelBackendObject(ChannelIndex)
                            : mManager.InputChannelBackendObject(ChannelIndex);
    // The channel may have gone since the chooser was built; the old example then stays and
    // nothing is emitted.
    if (!channel) {
        TRACE_ERR("%s: no %s channel %d to meter", GetName(), zone ? "zone" : "input", ChannelIndex);
        return;
    }
    SetExample(zone, ChannelIndex);
    emit exampleChannelBackendChanged();
}

void cMeteringBallisticsBackend::numberOfZonesChanged()
{
    // Indexes start at 0: zone index 5 survives a count of 6 but not of 5. An input example is not
    // affected by the zone count.
    if (!mExampleIsZone || mExampleIndex < mManager.NumberOfZones())
        return;
    SetExample(false, 0);
    emit exampleChannelBackendChanged();
}
