// The manager's per-connection backends: made in one pass once the login is
// accepted, torn down when the connection ends, and the offline unit core
// and monitor points.

#include "cSystemManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "routing/cAssignsHub.h"
#include "routing/cChannelStatusBackend.h"
#include "cDiscoveryObject.h"
#include "cMeteringRepeaterBase.h"
#include "audio/cMonitoringNetObject.h"
#include "cParamHub.h"
#include "cSystemBuilder.h"
#include "cTBNetTCPServer.h"
#include "log/cEventLogClient.h"
#include "log/cEventLogView.h"
#include "shell/KeepFromQml.h"
#include "users/cOfflineCredentials.h"

#include "cKVBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{
// The hub and repeater sizes are passed to the constructors in CreateStripsAndBanks; CC_MAX and
// the two temperature values are the limits given to the drivers made with CCDriverForParam.
constexpr UWORD MIXER_HUB_PARAMETERS = 33440;
constexpr UWORD MIX_MIXER_HUB_PARAMETERS = 20480;
constexpr UWORD METER_REPEATER_PARAMETERS = 1663;
constexpr UWORD CC_MAX = 1000;
constexpr UWORD TEMPERATURE_MIN = 0x6C00;
constexpr UWORD TEMPERATURE_MAX = 0xA800;
// Bounds the passes over the deferred deletes: a delete may hand more
// objects to deleteLater, but never without end.
constexpr int DEFERRED_DELETE_PASSES = 64;

// Runs the deletes that deleteLater left for the event loop, then those
// that they left in turn, until a pass finds none. Only those the event
// loop would run here are run: none posted outside a nested loop that is
// still running.
void RunDeferredDeletes()
{
    // Counts the deferred deletes that pass through the application. Installed on the application
    // object, it sees an event before the receiver does, so the count includes objects that are
    // about to vanish.
    class cDeleteCounter : public QObject
    {
    public:
        int mDeletes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::DeferredDelete)
                ++mDeletes;
            // False lets the event go on to its receiver; returning true would swallow the delete
            // and leave the object alive.
            return false;
        }
    };
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is nothing to install the filter on, so the call does
    // nothing.
    if (!application)
        return;
    cDeleteCounter counter;
    application->installEventFilter(&counter);
    // A pass that counted at least one delete is followed by another, since those destructors may
    // have called deleteLater in turn. With 5 deletes in the first pass, 2 in the second and 0 in
    // the third, the loop stops after the third.
    for (int pass = 0; pass < DEFERRED_DELETE_PASSES; ++pass) {
        counter.mDeletes = 0;
        // The null receiver means every object of this thread, not just the manager's own; the
        // event type keeps other posted events in the queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (counter.mDeletes == 0)
            break;
    }
    // The counter lives on the stack, so it is taken off the application before the function
    // returns.
    application->removeEventFilter(&counter);
}

// Queues a link that carries one parameter from the source path to the same parameter number of
// the meter repeater. Without a system builder nothing is queued and the caller isn't told.
void QueueRepeaterLink(const char* sourcePath, UWORD parameter, bool sync)
{
    sParameterLinkingCommand command;
    command.mSourceParameter = parameter;
    command.mDestinationParameter = parameter;
    command.SetSourcePath(sourcePath);
    // The destination is found by name, so this text must stay the same as the name given to
    // mMeterRepeater in CreateStripsAndBanks.
    command.SetDestinationPath("SM Meter Repeater");
    command.mSync = sync;
    if (gSystemBuilder)
        gSystemBuilder->AddLinkCommandToList(command, true);
}
} // namespace

// ---------------------------------------------------------------- building

void cSystemManager::CreateStripsAndBanks()
{
    char path[PATH_SIZE];
    // Kept in a named local because several constructors below take prefix.constData(); the
    // pointer is good only while this array lives, which is until the function returns.
    const QByteArray prefix = PathPrefixWithSeparator().toLatin1();

    // Held for the whole build and released near the end of the function. There is no return in
    // between; one added later would have to release the lock first.
    SyscallMessagesPollLock();

    mCopyResetBackend = new cCopyResetBackend("SM Copy Reset", *this);
    // Done before the changed signal, so the object has been through KeepFromQml by the time a
    // page can read the property.
    KeepFromQml(mCopyResetBackend);
    emit copyResetBackendChanged();

    mDateTimeManager = new cDateTimeUIManager(*this);
    emit dateTimeManagerChanged();

    mMeterRepeater = new cMeteringRepeaterBase("SM Meter Repeater", true, prefix.constData(),
                                               METER_REPEATER_PARAMETERS);
    // The path buffer is shared: it holds the repeater's source for the four links here and is
    // filled again further down for the Lariat backend.
    SetConnectedUnitPath(path, "Metering Repeater");
    QueueRepeaterLink(path, 0x15FB, true);
    QueueRepeaterLink(path, 0x15FC, true);
    QueueRepeaterLink(path, 0x15FD, true);
    // Unlike the three links before it, this one is queued without sync.
    QueueRepeaterLink(path, 0x15FE, false);

    mIPCHub = new cIPCStatusHub(*this);
    emit ipcHubChanged();
    mInternalGPIOManager =
        new cIPCUnitManager(*this, "SM Internal GPIO Manager", nSystemManagerControllers::INTERNAL_GPIO_TYPE);
    emit internalGPIOManagerChanged();
    mIPCPopoutManager = new cIPCPopoutManager(prefix.constData(), this);
    emit ipcPopoutManagerChanged();
    mAudioPlaybackBackend = new cAudioPlaybackBackend(*this);
    emit audioPlaybackBackendChanged();
    mSceneManager = new cSceneManagerBackend(*this);
    KeepFromQml(mSceneManager);
    emit sceneManagerChanged();
    mScheduledEventsManager = new cScheduledEventsManagerBackend(*this);
    KeepFromQml(mScheduledEventsManager);
    emit scheduledEventsManagerChanged();

    // The in-process unit reports into the application's own logger, which
    // the local client already shows.
    if (!mKVBox && !mUnitEventLogClient)
        MakeUnitEventLogClient();

    mMixerHub = new cParamHub("SM Mixer Hub", ConnectedUnitPath("Mixer"), MIXER_HUB_PARAMETERS);
    mMixMixerHub = new cParamHub("SM Mix Mixer Hub", ConnectedUnitPath("Mix Mixer"), MIX_MIXER_HUB_PARAMETERS);
    // The returned drivers are not kept here, as the hub owns them; the calls are made so that the
    // hub has a driver for each parameter of the range, here 4096 of them.
    for (UWORD p = 0x5000; p <= 0x5FFF; ++p)
        mMixerHub->BoolDriverForParam(p, false);
    // Both ends of a range are included, so 0x7040 to 0x707F gives 64 drivers and 0x7260 to 0x727F
    // gives 32. A range must not end at the largest UWORD value, as the counter would wrap and the
    // loop below would never finish.
    const UWORD ccRanges[][2] = {{0x7040, 0x707F}, {0x7140, 0x717F}, {0x7260, 0x727F}, {0x3000, 0x3FFF}};
    for (const auto& range : ccRanges)
        for (UWORD p = range[0]; p <= range[1]; ++p)
            mMixerHub->CCDriverForParam(p, 0, CC_MAX, false, false);
    for (UWORD p = 0x3000; p <= 0x3FFF; ++p)
        mMixMixerHub->CCDriverForParam(p, 0, CC_MAX, false, false);

    mAssignsHub = new cAssignsHub(*this);

    // The three name hubs start with no source path. They get one through Retarget further down,
    // after the input, zone and group backends have been made.
    mInputNamesHub = new cParamHub("SM Input Names and Colours", nullptr, 128);
    mZoneNamesHub = new cParamHub("SM Zone Names and Colours", nullptr, 128);
    mGroupNamesHub = new cParamHub("SM Group Names and Colours", nullptr, 64);

    // The size matches the range of drivers made next: 0x1000 to 0x107F is 128 parameters. Change
    // both together.
    mPortBSocketTypeHub = new cParamHub("SM PortB Socket Type", ConnectedUnitPath("Port B Socket Type"), 128);
    for (UWORD p = 0x1000; p <= 0x107F; ++p)
        mPortBSocketTypeHub->UBYTEDriverForParam(p);
    // Again the size follows the range: 0x1000 to 0x110B is 0x10C parameters, which is 268.
    mOutputPolarityHub = new cParamHub("SM Output Polarity", ConnectedUnitPath("Output Socket Polarity"), 268);
    for (UWORD p = 0x1000; p <= 0x110B; ++p)
        mOutputPolarityHub->BoolDriverForParam(p, false);

    mClockSourceSelectorDriver = new cQtIntegerSwitchDriver("SM Clock Source Selector", 50, true, nullptr);
    mClockSourceSelectorDriver->Link(ConnectedUnitPath("Audio Clock Source"), 0x1000, 0, 1, true);
    emit clockSourceSelectorDriverChanged();
    mAudioSyncLockDriver = new cQtBooleanSwitchDriver("SM Audio Sync Lock", 50, true, nullptr);
    mAudioSyncLockDriver->Link(ConnectedUnitPath("PLL Locked"), 0x1000, 0, 1, true);
    emit audioSyncLockDriverChanged();

    mSignalGeneratorBackend = new cSignalGeneratorBackend(*this);
    emit signalGeneratorBackendChanged();
    mSceneCrossfadeBackend = new cSceneCrossfadeBackend(*this);
    emit sceneCrossfadeBackendChanged();
    mChannelMapperManager = new cChannelMapperManager(*this, ConnectedUnitPath("Channel Mapper"));
    // Queued, so the slot runs from the event loop and not inside the mapper's own emit.
    connect(mChannelMapperManager, &cChannelMapperManager::PatchSourceChanged, this,
            &cSystemManager::PatchSourceChangedSlot, Qt::QueuedConnection);

    // Four parameters, 0x1000 to 0x1003, one for each driver fetched below. The manager keeps
    // these pointers for its properties, but the hub owns the drivers, so the pointers must be
    // dropped before the hub goes.
    mDelaySettingsHub = new cParamHub("SM DELAY SETTINGS HUB", ConnectedUnitPath("Delay Settings"), 4);
    mDelaySettingsUnitInputDriver = mDelaySettingsHub->UBYTEDriverForParam(0x1000);
    mDelaySettingsUnitZoneDriver = mDelaySettingsHub->UBYTEDriverForParam(0x1001);
    mDelaySettingsUnitXOverDriver = mDelaySettingsHub->UBYTEDriverForParam(0x1002);
    mDelaySettingsTemperatureDriver =
        mDelaySettingsHub->CCDriverForParam(0x1003, TEMPERATURE_MIN, TEMPERATURE_MAX, false, false);
    // Sent only when all four pointers are set, so a handler of the first signal can already read
    // the other three.
    emit delaySettingsUnitInputDriverChanged();
    emit delaySettingsUnitZoneDriverChanged();
    emit delaySettingsUnitXOverDriverChanged();
    emit delaySettingsTemperatureDriverChanged();

    mPriorityDuckerHub = new cParamHub("SM Priority Ducker Hub", ConnectedUnitPath("Multi Priority Ducker"), 320);

    mMonitoring = new cMonitoringNetObject(*this);
    connect(mMonitoring, &cMonitoringNetObject::monitorPointChangedSignal, this,
            &cSystemManager::monitorPointInfoChanged);
    // monitorPointInfo gives an empty string while there is no monitoring object, so its value may
    // change just by this object being made.
    emit monitorPointInfoChanged();

    mChromaticMeterBackend = new cChromaticMeterBackend(*this);
    emit chromaticMeterBackendChanged();
    mSSLMIDIBackend = new cSSLMIDIBackend(*this);
    emit sslMIDIBackendChanged();
    mPortBBackend = new cPortBBackend(*this);
    // Linked before the property is announced, so a page that reacts to the signal finds Link
    // already called.
    mPortBBackend->Link();
    emit portBBackendChanged();
    SetConnectedUnitPath(path, "SB Net Object");
    mLariatStatusBackendUnit = new cLariatStatusBackend(*this, 0, "SM LARIAT BACKEND UNIT", path);
    emit lariatStatusBackendUnitChanged();
    mRTABackend = new cRTABackend(*this);
    emit rtaBackendChanged();
    mChannelStatusBackend = new cChannelStatusBackend(*this);

    // Inputs are built in pairs: an odd input is given the even one before it as partner, an even
    // input gets null. Input 3 receives inputs[2], which exists because the loop runs upwards.
    QList<cInputChannelBackend*> inputs;
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i)
        inputs.append(new cInputChannelBackend(*this, i, (i % 2) ? inputs[i - 1] : nullptr));
    mInputChannelBackends->append(inputs);
    // A second loop, because each InitialiseSource call should find the complete list of inputs in
    // mInputChannelBackends, not just those made before it.
    for (cInputChannelBackend* input : inputs)
        input->InitialiseSource();

    mAMMManagerBackend = new cAMMManagerBackend(*this);
    emit ammManagerBackendChanged();
    mDirectOutFormBackend = new cDirectOutFormBackend(prefix.constData(), mInputChannelBackends, this);
    emit directOutFormBackendChanged();
    mLibraryManager = new cLibraryManager(*this);
    emit libraryManagerChanged();
    mMeteringBallisticsBackend = new cMeteringBallisticsBackend(*this);
    emit meteringBallisticsBackendChanged();

    // Zones pair up as the inputs do: zone 5 is given zone 4 as partner, zone 4 gets null.
    QList<cZoneChannelBackend*> zones;
    for (int z = 0; z < NUMBER_OF_ZONES; ++z)
        zones.append(new cZoneChannelBackend(*this, z, (z % 2) ? zones[z - 1] : nullptr));
    mZoneChannelBackends->append(zones);

    // The crosspoints form a flat table, one row of NUMBER_OF_INPUTS entries per zone, so zone z
    // and input i sit at z * NUMBER_OF_INPUTS + i. InputStereoChanged and
    // CrosspointGroupAssignmentsChanged index it the same way, so the order of the two loops must
    // not change.
    mZoneInputCrossBackends.reserve(NUMBER_OF_ZONES * NUMBER_OF_INPUTS);
    for (int z = 0; z < NUMBER_OF_ZONES; ++z) {
        for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
            // The partner is the same input one zone row up, and exists only for odd zones. For
            // zone 3 and input 5 it is entry 2 * NUMBER_OF_INPUTS + 5, added in an earlier turn of
            // the outer loop.
            cZoneInputCrossBackend* zonePartner =
                (z % 2) ? mZoneInputCrossBackends[(z - 1) * NUMBER_OF_INPUTS + i] : nullptr;
            // The partner is the entry just before this one in the same row, and exists only for
            // odd inputs. For zone 3 and input 5 it is entry 3 * NUMBER_OF_INPUTS + 4.
            cZoneInputCrossBackend* inputPartner =
                (i % 2) ? mZoneInputCrossBackends[z * NUMBER_OF_INPUTS + i - 1] : nullptr;
            mZoneInputCrossBackends.append(
                new cZoneInputCrossBackend(*this, z, i, zonePartner, inputPartner, inputs[i], zones[z]));
        }
    }

    QList<cGroupBackend*> groups;
    for (int g = 0; g < NUMBER_OF_GROUPS; ++g)
        groups.append(new cGroupBackend(*this, g));
    mGroupBackends->append(groups);

    mInputNamesHub->Retarget(ConnectedUnitPath("Input Channel Name Colour Manager"), false);
    mZoneNamesHub->Retarget(ConnectedUnitPath("Zone Channel Name Colour Manager"), false);
    mGroupNamesHub->Retarget(ConnectedUnitPath("Group Channel Name Colour Manager"), false);

    // Holds every ordered pair of zones, a zone with itself included; zone a with zone b sits at a
    // * NUMBER_OF_ZONES + b.
    mZoneZoneCrossBackends.reserve(NUMBER_OF_ZONES * NUMBER_OF_ZONES);
    for (int a = 0; a < NUMBER_OF_ZONES; ++a)
        for (int b = 0; b < NUMBER_OF_ZONES; ++b)
            mZoneZoneCrossBackends.append(new cZoneZoneCrossBackend(*this, a, b));

    // The strips were made before the crosspoints, so they can be given them only now that both
    // crosspoint tables are full.
    for (cInputChannelBackend* input : inputs)
        input->SetCrosspointBackends();
    for (cZoneChannelBackend* zone : zones)
        zone->SetCrosspointBackends();

    mIOGrid = new cIOGridBackend(*this);
    emit ioGridChanged();
    mAssignGrid = new cAssignGridBackend(*this);
    emit assignGridChanged();

    // Made last, so its links are the last the system builder makes: its
    // first value tells that every link before it exists.
    mPSUStatusHub = new cParamHub("SM PSUStatus Hub", ConnectedUnitPath("Unit PSU Status Monitor"), 2);
    // Asks the hub for the signal that ends the connecting phase. The first message leads to
    // unitConnectionCompletedSlot, then after a delay to unitConnectionCompleted, which sets
    // CONNECTED.
    mPSUStatusHub->RequestSignalOnFirstMessage(0);
    mPSU1Driver = mPSUStatusHub->BoolDriverForParam(0x1000, false);
    mPSU2Driver = mPSUStatusHub->BoolDriverForParam(0x1001, false);
    if (mPSU1Driver)
        connect(mPSU1Driver, &cParamHubBoolDriver::valueChanged, this, &cSystemManager::psu1GoodChanged);
    if (mPSU2Driver)
        connect(mPSU2Driver, &cParamHubBoolDriver::valueChanged, this, &cSystemManager::psu2GoodChanged);
    connect(mPSUStatusHub, &cParamHub::firstMessageReceivedSignal, this, &cSystemManager::unitConnectionCompletedSlot);

    SyscallMessagesPollUnLock();

    // Each connection starts with the first input and group. The members are set directly because
    // groupSelected sends no signal when the group is already 0, and the pages should be told here
    // in either case.
    mSelectedInput = 0;
    emit selectedInputChanged();
    mSelectedGroup = 0;
    emit selectedGroupChanged();
}

// Reacts once per connection: it cuts its own signal so that a further first message can't start
// the delay again. The hub pointer is checked because the slot doesn't rely on the hub still being
// there.
void cSystemManager::unitConnectionCompletedSlot()
{
    if (mPSUStatusHub)
        disconnect(mPSUStatusHub, &cParamHub::firstMessageReceivedSignal, this,
                   &cSystemManager::unitConnectionCompletedSlot);
    // Nothing stops this timer when the connection ends, which is why unitConnectionCompleted
    // checks the state again before it acts.
    QTimer::singleShot(CONNECTION_COMPLETION_DELAY_MS, this, &cSystemManager::unitConnectionCompleted);
}

// Last step of connecting: moves the state from CONNECTING to CONNECTED, tells the pages, and ends
// the busy state when all else is done.
void cSystemManager::unitConnectionCompleted()
{
    // The connection may have ended inside the 100 ms.
    if (mConnectionState != CONNECTING || !mDiscoveryObject)
        return;
    // Must come before the signals: inputChannelBackendsNoRHS and zoneChannelBackendsNoRHS return
    // empty lists in any other state, so pages that read them on an earlier signal would show no
    // strips.
    mConnectionState = CONNECTED;
    emit connectionStatusChanged();
    emit isRunningOfflineChanged();
    emit inputChannelBackendsNoRHSChanged();
    emit zoneChannelBackendsNoRHSChanged();
    // True when the text used to connect is the unit's name. After connecting by address the two
    // normally differ, and the record of last connected units is then not updated here.
    if (mConnectedUnitName == mConnectedUnitNameOrAddress)
        UpdateLastConnected(mConnectedUnitName);
    emit lastConnectedUnitsChanged();
    emit connectedUnitNameChanged();
    if (mMeterRepeater) {
        char path[PATH_SIZE];
        SetConnectedUnitPath(path, "Metering Sources");
        mMeterRepeater->CreateAssignments(path, false, true);
    }
    SetIsBusy(false);
}

// ---------------------------------------------------------------- tearing down

template <typename T>
void cSystemManager::ReleaseBackend(T*& pointer, void (cSystemManager::*notify)())
{
    // The member is cleared before the signal goes out, so a handler that reads the property gets
    // null, while the object itself is still alive for pages that have yet to let go of it.
    T* object = pointer;
    pointer = nullptr;
    // The signal is sent even when the member was already null. Callers pass null for members that
    // have no change signal to send.
    if (notify)
        emit(this->*notify)();
    // T needs UnregisterAndDeleteLater. Classes that are ended in another way are taken down by
    // hand in ClearModels, in the same order: clear, notify, destroy.
    if (object)
        object->UnregisterAndDeleteLater();
}

// Takes down what CreateStripsAndBanks made. It can also run when there are no backends: null
// members and empty lists pass through each step. Most objects are only queued for deletion here;
// the deletes themselves run later, at the latest in the queued ReleaseConnectionMemory.
void cSystemManager::ClearModels()
{
    // A save or restore cannot outlive the connection it works on.
    if (mConfigurationArchive)
        mConfigurationArchive->Abort();
    // Links of this connection's backends may still be in the builder's
    // queue; let it finish them before their objects go. Without backends
    // there is nothing to wait for.
    if (mCopyResetBackend || mInputChannelBackends->count() > 0)
        WaitForSystemBuilder();

    SyscallMessagesPollLock();
    // A pending forced link refers to an input or zone strip, and the strips are given up below,
    // so it is dropped first.
    ClearPendingForcedLinks();

    ReleaseBackend(mChannelStatusBackend, nullptr);
    ReleaseBackend(mAMMManagerBackend, &cSystemManager::ammManagerBackendChanged);
    ReleaseBackend(mLibraryManager, &cSystemManager::libraryManagerChanged);
    // Has DestroyDrivers in place of an unregister call, so it doesn't go through ReleaseBackend;
    // the order of steps is the same.
    if (cDirectOutFormBackend* directOut = mDirectOutFormBackend) {
        mDirectOutFormBackend = nullptr;
        emit directOutFormBackendChanged();
        directOut->DestroyDrivers();
        directOut->deleteLater();
    }
    ReleaseBackend(mRTABackend, &cSystemManager::rtaBackendChanged);
    ReleaseBackend(mLariatStatusBackendUnit, &cSystemManager::lariatStatusBackendUnitChanged);
    ReleaseBackend(mPortBBackend, &cSystemManager::portBBackendChanged);
    ReleaseBackend(mSSLMIDIBackend, &cSystemManager::sslMIDIBackendChanged);
    ReleaseBackend(mMeteringBallisticsBackend, &cSystemManager::meteringBallisticsBackendChanged);
    ReleaseBackend(mChromaticMeterBackend, &cSystemManager::chromaticMeterBackendChanged);
    // Cuts the object's signals to the manager before it is released, so that its own teardown
    // doesn't add further notices; ReleaseBackend sends the one that is wanted.
    if (mMonitoring)
        disconnect(mMonitoring, nullptr, this, nullptr);
    ReleaseBackend(mMonitoring, &cSystemManager::monitorPointInfoChanged);

    // The hub owns its drivers.
    mDelaySettingsUnitInputDriver = nullptr;
    mDelaySettingsUnitZoneDriver = nullptr;
    mDelaySettingsUnitXOverDriver = nullptr;
    mDelaySettingsTemperatureDriver = nullptr;
    // Sent after all four pointers are null and before the hub is released, so that pages let go
    // of the drivers while these still exist.
    emit delaySettingsUnitInputDriverChanged();
    emit delaySettingsUnitZoneDriverChanged();
    emit delaySettingsUnitXOverDriverChanged();
    emit delaySettingsTemperatureDriverChanged();
    ReleaseBackend(mDelaySettingsHub, nullptr);
    ReleaseBackend(mPriorityDuckerHub, nullptr);
    ReleaseBackend(mIPCHub, &cSystemManager::ipcHubChanged);
    ReleaseBackend(mInternalGPIOManager, &cSystemManager::internalGPIOManagerChanged);
    if (cIPCPopoutManager* popouts = mIPCPopoutManager) {
        mIPCPopoutManager = nullptr;
        emit ipcPopoutManagerChanged();
        popouts->DestroySims();
        popouts->deleteLater();
    }
    ReleaseBackend(mMixerHub, nullptr);
    ReleaseBackend(mMixMixerHub, nullptr);
    // Also cuts the first-message signal, so a connection that ends early can't be reported as
    // completed by a hub on its way out.
    if (mPSUStatusHub)
        disconnect(mPSUStatusHub, nullptr, this, nullptr);
    // These drivers belong to the hub too, so the pointers go before it does.
    mPSU1Driver = nullptr;
    mPSU2Driver = nullptr;
    ReleaseBackend(mPSUStatusHub, nullptr);
    ReleaseBackend(mAudioPlaybackBackend, &cSystemManager::audioPlaybackBackendChanged);
    ReleaseBackend(mSceneManager, &cSystemManager::sceneManagerChanged);
    ReleaseBackend(mScheduledEventsManager, &cSystemManager::scheduledEventsManagerChanged);

    ReleaseUnitEventLogClient();

    ReleaseBackend(mDateTimeManager, &cSystemManager::dateTimeManagerChanged);
    // The repeater is a plain net object: deleting it unregisters it.
    delete mMeterRepeater;
    mMeterRepeater = nullptr;
    // The two switch drivers are not part of a hub. DestroyDriver ends the driver at once, while
    // the QObject around it waits for its deferred delete.
    if (cQtIntegerSwitchDriver* driver = mClockSourceSelectorDriver) {
        mClockSourceSelectorDriver = nullptr;
        emit clockSourceSelectorDriverChanged();
        driver->DestroyDriver();
        driver->deleteLater();
    }
    if (cQtBooleanSwitchDriver* driver = mAudioSyncLockDriver) {
        mAudioSyncLockDriver = nullptr;
        emit audioSyncLockDriverChanged();
        driver->DestroyDriver();
        driver->deleteLater();
    }
    ReleaseBackend(mSignalGeneratorBackend, &cSystemManager::signalGeneratorBackendChanged);
    ReleaseBackend(mSceneCrossfadeBackend, &cSystemManager::sceneCrossfadeBackendChanged);
    ReleaseBackend(mInputNamesHub, nullptr);
    ReleaseBackend(mZoneNamesHub, nullptr);
    ReleaseBackend(mGroupNamesHub, nullptr);
    ReleaseBackend(mPortBSocketTypeHub, nullptr);
    ReleaseBackend(mOutputPolarityHub, nullptr);

    // The configurations outlast the connection: they are told that the unit has gone, but are
    // neither deleted nor removed from their list.
    for (int i = 0; i < mFLiConfigs->count(); ++i)
        mFLiConfigs->at(i)->UnitDisconnected();

    // Each object is queued before the list is cleared, since the list holds the pointers needed
    // to reach them. Qt runs deferred deletes in the order they were posted, so the inputs and
    // zones go before the crosspoints that were given pointers to them; a crosspoint's destructor
    // must not use its input or zone.
    for (int i = 0; i < mInputChannelBackends->count(); ++i)
        mInputChannelBackends->at(i)->deleteLater();
    mInputChannelBackends->clear();
    for (int i = 0; i < mZoneChannelBackends->count(); ++i)
        mZoneChannelBackends->at(i)->deleteLater();
    mZoneChannelBackends->clear();
    for (cZoneInputCrossBackend* crosspoint : mZoneInputCrossBackends)
        crosspoint->deleteLater();
    mZoneInputCrossBackends.clear();
    for (int i = 0; i < mGroupBackends->count(); ++i)
        mGroupBackends->at(i)->deleteLater();
    mGroupBackends->clear();
    for (cZoneZoneCrossBackend* crosspoint : mZoneZoneCrossBackends)
        crosspoint->deleteLater();
    mZoneZoneCrossBackends.clear();

    ReleaseBackend(mChannelMapperManager, nullptr);
    ReleaseBackend(mIOGrid, &cSystemManager::ioGridChanged);
    // Needs no unregister call, so a plain deferred delete is enough.
    if (cAssignGridBackend* grid = mAssignGrid) {
        mAssignGrid = nullptr;
        emit assignGridChanged();
        grid->deleteLater();
    }
    ReleaseBackend(mAssignsHub, nullptr);
    // Made first and released last, so it is set whenever other backends of the connection may
    // exist; the test before WaitForSystemBuilder relies on that. The signal may follow the
    // release because the member is already null and the object lives on until its deferred
    // delete.
    if (cCopyResetBackend* copyReset = mCopyResetBackend) {
        mCopyResetBackend = nullptr;
        copyReset->UnregisterAndDeleteLater();
        emit copyResetBackendChanged();
    }

    // Sent once the lists are empty, so pages that read them again drop their strips.
    emit inputChannelBackendsNoRHSChanged();
    emit zoneChannelBackendsNoRHSChanged();
    SyscallMessagesPollUnLock();

    // The backends above and the pages that showed them go with deferred
    // deletes; glibc then keeps their blocks in its arenas. The release runs
    // in the event loop's next turn, once the disconnect's callers (a page's
    // script among them) have returned, and in one go, so that nothing of
    // it is left to run into the next connection.
    QMetaObject::invokeMethod(this, [this] { ReleaseConnectionMemory(); }, Qt::QueuedConnection);
}

// Reached through the queued call at the end of ClearModels, so the poll lock has been released
// and the deletes posted there are due.
void cSystemManager::ReleaseConnectionMemory()
{
    // The order is what was measured to give back what the connection took:
    // the backends and pages go; the engines collect what the pages'
    // scripts held, and the collector hands the objects it owned to
    // deleteLater; those go; then the engines drop the compiled types that
    // only they still used.
    RunDeferredDeletes();
    // Handlers must do their collecting inside this emit, as the next pass follows at once;
    // objects handed to deleteLater after it would miss that pass.
    emit connectionObjectsReleased();
    RunDeferredDeletes();
    // By now the collected objects have gone, and handlers may drop what only those were still
    // using. This too has to happen within the emit, before the log entries are made again.
    emit collectedObjectsDeleted();
    // The event logs' entries that came while the pages were there sit among
    // the pages' former blocks; made again now, after the former ones have
    // gone, they sit together. Between the entries' going and their copies
    // the heap is trimmed, once: glibc merges the small blocks just freed
    // with their free neighbours (so that no copy fills a gap beside a
    // former entry) and hands the free pages back.
    mEventLogView->MakeEntriesAgain([] {
#ifdef __GLIBC__
        // Zero asks glibc to keep no spare memory at the top of the heap. Other C libraries have
        // no such call, so there the callback is empty.
        malloc_trim(0);
#endif
    });
}

// ---------------------------------------------------------------- forced links and stereo

void cSystemManager::InputLinkCompletionForced(cInputChannelBackend& backend)
{
    if (backend.IsInitialLinkingComplete())
        return;
    // There is one slot for inputs, so a later forced input replaces an earlier one, and only the
    // completion of the one held here clears it. A backend that has already finished linking never
    // enters the slot, as no completion would follow to clear it.
    mPendingInputBackend = &backend;
    emit isBusyChanged();
}

// Same scheme as for inputs, with a slot of its own, so one input and one zone can be pending at
// the same time.
void cSystemManager::ZoneLinkCompletionForced(cZoneChannelBackend& backend)
{
    if (backend.IsInitialLinkingComplete())
        return;
    mPendingZoneBackend = &backend;
    emit isBusyChanged();
}

void cSystemManager::NotifyInputChannelLinkCompleted(cInputChannelBackend& backend)
{
    // Without a connection the notice is ignored. While CONNECTING it still counts, since strips
    // finish their links in that phase too.
    if (mConnectionState == NOT_CONNECTED)
        return;
    // Strips report completion whether or not they were forced; only the one being waited for
    // changes the busy state.
    if (mPendingInputBackend == &backend) {
        mPendingInputBackend = nullptr;
        emit isBusyChanged();
    }
}

void cSystemManager::NotifyZoneChannelLinkCompleted(cZoneChannelBackend& backend)
{
    if (mConnectionState == NOT_CONNECTED)
        return;
    if (mPendingZoneBackend == &backend) {
        mPendingZoneBackend = nullptr;
        emit isBusyChanged();
    }
}

// Lists the strips to show, with a stereo pair represented by its left half. If inputs 0 and 1 are
// a pair and 2 and 3 are mono, the list holds 0, 2 and 3. It is empty until the state is
// CONNECTED.
QList<QObject*> cSystemManager::inputChannelBackendsNoRHS() const
{
    QList<QObject*> list;
    if (mConnectionState != CONNECTED)
        return list;
    for (int i = 0; i < mInputChannelBackends->count(); ++i) {
        cInputChannelBackend* backend = mInputChannelBackends->at(i);
        if (!backend->IsStereoRHS())
            list.append(backend);
    }
    return list;
}

QList<QObject*> cSystemManager::zoneChannelBackendsNoRHS() const
{
    QList<QObject*> list;
    const int zones = numberOfZones();
    // The loop runs to numberOfZones(), which need not equal the number of backends made, so a
    // list that is too short is refused before it is indexed.
    if (mConnectionState != CONNECTED || mZoneChannelBackends->count() < zones)
        return list;
    for (int z = 0; z < zones; ++z) {
        cZoneChannelBackend* backend = mZoneChannelBackends->at(z);
        if (!backend->IsStereoRHS())
            list.append(backend);
    }
    return list;
}

// Names and pairings can change while the grids don't exist, during the build or after the
// teardown, hence the null checks.
void cSystemManager::ScheduleGridRefreshes()
{
    if (mIOGrid)
        mIOGrid->ScheduleRefresh();
    if (mAssignGrid)
        mAssignGrid->ScheduleRefresh();
}

// Pair p covers inputs 2p and 2p + 1, so pair 3 is inputs 6 and 7. The strips and the crosspoints
// are updated first and the signals sent last, so handlers read the new pairing.
void cSystemManager::InputStereoChanged(int pair, bool stereo)
{
    if (pair < 0 || pair >= NUMBER_OF_INPUTS / 2)
        return;
    const int left = 2 * pair;
    const int right = left + 1;
    if (mInputChannelBackends->count() > right) {
        mInputChannelBackends->at(left)->SetStereoLHS(stereo);
        mInputChannelBackends->at(right)->SetStereoRHS(stereo);
        // Only a complete table is touched: while it is still being filled, or has been cleared,
        // the indices below could lie outside it.
        if (mZoneInputCrossBackends.size() == NUMBER_OF_ZONES * NUMBER_OF_INPUTS) {
            for (int z = 0; z < NUMBER_OF_ZONES; ++z) {
                mZoneInputCrossBackends[z * NUMBER_OF_INPUTS + left]->SetInputStereoLHS(stereo);
                mZoneInputCrossBackends[z * NUMBER_OF_INPUTS + right]->SetInputStereoRHS(stereo);
            }
        }
    }
    ScheduleGridRefreshes();
    // These go out even when there are no strips, so a pairing that changes without backends is
    // still announced.
    emit inputStereosChanged();
    emit inputPairingChanged(pair);
    emit inputChannelBackendsNoRHSChanged();
}

// Tells both halves of the pair; the count check makes sure that the right half exists, and with
// it the left.
void cSystemManager::InputStereoRebuilt(int pair)
{
    if (pair < 0 || pair >= NUMBER_OF_INPUTS / 2 || mInputChannelBackends->count() <= 2 * pair + 1)
        return;
    mInputChannelBackends->at(2 * pair)->IntermediatesRebuilt();
    mInputChannelBackends->at(2 * pair + 1)->IntermediatesRebuilt();
}

void cSystemManager::CrosspointGroupAssignmentsChanged(int input, int zone)
{
    const int index = zone * NUMBER_OF_INPUTS + input;
    // The input needs its own range check because a wrong one can still give a valid index: input
    // NUMBER_OF_INPUTS of zone 0 would land on input 0 of zone 1. A wrong zone is caught by the
    // test on the index.
    if (input >= 0 && input < NUMBER_OF_INPUTS && index >= 0 && index < mZoneInputCrossBackends.size())
        mZoneInputCrossBackends[index]->GroupAssignmentsChanged();
}

void cSystemManager::InputNameColourChanged(int input)
{
    ScheduleGridRefreshes();
    if (mMonitoring) {
        // Channel type 0 means an input, as set by monitorInputPoint. The monitor text is
        // announced again only if this input is the one being listened to.
        if (mMonitoring->Point() != nMonitor::MONITOR_OFF && mMonitoring->ChannelType() == 0 &&
            mMonitoring->Channel() == input)
            emit monitorPointInfoChanged();
    }
}

void cSystemManager::ZoneNameColourChanged(int zone)
{
    ScheduleGridRefreshes();
    if (mMonitoring) {
        // Channel type 1 is the one that monitorZonePoint sets.
        if (mMonitoring->Point() != nMonitor::MONITOR_OFF && mMonitoring->ChannelType() == 1 &&
            mMonitoring->Channel() == zone)
            emit monitorPointInfoChanged();
    }
}

void cSystemManager::GroupNameColourChanged(int)
{
    ScheduleGridRefreshes();
}

void cSystemManager::groupSelected(int Group)
{
    if (Group < 0 || Group >= NUMBER_OF_GROUPS) {
        TRACE_ERR("Control group %d out of range", Group);
        return;
    }
    // Choosing the same group again sends no signal, so a page that writes the value back on a
    // change doesn't start a loop.
    if (Group == mSelectedGroup)
        return;
    mSelectedGroup = Group;
    emit selectedGroupChanged();
}

// ---------------------------------------------------------------- offline

void cSystemManager::MakeUnitCore()
{
    // Makes the unit that runs inside this process, then the server that lets the manager connect
    // to it. A set mKVBox also marks offline running: CreateStripsAndBanks then makes no event log
    // client for the unit.
    mKVBox = new cKVBox(nullptr);
    mTCPServer = new cTBNetTCPServer(this, mOfflineServerPort);
}

void cSystemManager::DeleteUnitCore()
{
    // Reverse order of making: the server goes first, so no client is served while the core is
    // being deleted. Both deletes accept null, so calling this twice does no harm.
    delete mTCPServer;
    mTCPServer = nullptr;
    delete mKVBox;
    mKVBox = nullptr;
}

void cSystemManager::runOffline()
{
    // A second unit core would register the same names twice.
    if (mDiscoveryObject || mKVBox)
        return;
    TRACE_DIAG("Running Offline...");
    // The lock covers only the making of the core and is released before the connection starts.
    SyscallMessagesPollLock();
    MakeUnitCore();
    SyscallMessagesPollUnLock();
    TRACE_DIAG("About to connect to Offline...");
    cOfflineCredentials credentials;
    // The offline unit is reached over the loopback address through the ordinary connection call,
    // so from here on the same path is taken as for a unit on the network.
    ConnectToUnitInternal(QStringLiteral("127.0.0.1"), credentials.UserName(), credentials.PasswordValue());
}

QString cSystemManager::monitorPointInfo() const
{
    return mMonitoring ? mMonitoring->monitoringPointInfo() : QString();
}

// All the monitor calls that set a point end here. The first and second numbers are the two
// channels to hear, equal for a mono source; channelType is 0 for inputs and 1 for zones and
// crossover mixes.
void cSystemManager::SetMonitorPoint(int point, int channelType, int first, int second)
{
    if (!mMonitoring)
        return;
    // Handled before the range check, so that switching off clears the point and is not judged as
    // a tap point.
    if (point == nMonitor::MONITOR_OFF) {
        mMonitoring->ClearMonitoringPoint();
        return;
    }
    // The point type is one byte wide: a value outside the tap points would
    // wrap onto one of them.
    if (point < nMonitor::POST_PREAMP || point > nMonitor::POST_LIMITER) {
        TRACE_ERR("Monitor point %d refused", point);
        return;
    }
    mMonitoring->SetMonitoringPoint(static_cast<nMonitor::eMonitorSourcePoint>(point), channelType, first,
                                    second);
}

void cSystemManager::monitorInputPoint(int WhichInput, int WhichPoint)
{
    if (!mMonitoring)
        return;
    cInputChannelBackend* backend = inputChannelBackend(WhichInput);
    if (!backend)
        return;
    const int n = backend->InputNumber();
    // The left half of a pair monitors both halves: input 4 gives 4 and 5. A mono input, or the
    // right half chosen by itself, gives its own number twice.
    SetMonitorPoint(WhichPoint, 0, n, n + (backend->IsStereoLHS() ? 1 : 0));
}

void cSystemManager::monitorZonePoint(int WhichZone, int WhichPoint)
{
    if (!mMonitoring)
        return;
    cZoneChannelBackend* backend = zoneChannelBackend(WhichZone);
    if (!backend)
        return;
    const int n = backend->ZoneNumber();
    // As for inputs: a left zone 2 gives 2 and 3, any other zone gives its own number twice.
    SetMonitorPoint(WhichPoint, 1, n, n + (backend->IsStereoLHS() ? 1 : 0));
}

void cSystemManager::monitorXOverPoint(int WhichZone, int WhichWay, int WhichPoint)
{
    if (!mMonitoring || !mMixerConfiguration)
        return;
    cZoneChannelBackend* backend = zoneChannelBackend(WhichZone);
    if (!backend)
        return;
    const int mix = mMixerConfiguration->GetMixNumberForXOver(WhichZone, WhichWay);
    // The right zone's mixes are taken to follow the left zone's, one per crossover way, so the
    // matching way lies NumberOfXOverWays() further on. With mix 8 and three ways the second
    // channel is 11; a zone that isn't a left half uses mix 8 for both.
    const int second = backend->IsStereoLHS() ? mix + backend->NumberOfXOverWays() : mix;
    SetMonitorPoint(WhichPoint, 1, mix, second);
}

void cSystemManager::monitorClear()
{
    if (mMonitoring)
        mMonitoring->ClearMonitoringPoint();
}
