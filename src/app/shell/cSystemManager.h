#pragma once
// The application's controller and the one object QML sees ("systemManager").
// It owns the connection to one unit, or to the unit core run in-process
// (offline), every backend, hub and driver made for that connection, the
// list of units on the LAN with the recent units, the busy flag, the
// channel colour palette, the Shift and Control key state and the help
// viewer.
//
// Threads: every member runs on the GUI thread. The discovery object's
// completion and the network's disconnection and lost-communications
// reports arrive queued. Net objects are made, unregistered and deleted
// under the dispatch lock, which the manager takes itself (recursive).
//
// Connection states: 0 not connected, 1 connecting, 2 connected.

#include "QQmlObjectListModel.h"
#include "TBNetTypes.h"
#include "sTraceEvent.h"
#include "shell/cAvailableUnit.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cConfigurationArchive.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"
#include "audio/cAudioBackendServices.h"
#include "shell/cSystemManagerServices.h"

#include "editors/cAMMManagerBackend.h"
#include "routing/cAssignGridBackend.h"
#include "audio/cAudioPlaybackBackend.h"
#include "audio/cChromaticMeterBackend.h"
#include "editors/cCopyResetBackend.h"
#include "routing/cDirectOutFormBackend.h"
#include "routing/cFLiConfig.h"
#include "routing/cGroupBackend.h"
#include "routing/cIOGridBackend.h"
#include "controllers/cIPCPopoutManager.h"
#include "controllers/cIPCStatusHub.h"
#include "controllers/cIPCUnitManager.h"
#include "routing/cInputChannelBackend.h"
#include "expansion/cLariatStatusBackend.h"
#include "editors/cLibraryManager.h"
#include "audio/cMeteringBallisticsBackend.h"
#include "expansion/cPortBBackend.h"
#include "audio/cRTABackend.h"
#include "midi/cSSLMIDIBackend.h"
#include "scenes/cSceneCrossfadeBackend.h"
#include "scenes/cSceneManagerBackend.h"
#include "scenes/cScheduledEventsManagerBackend.h"
#include "audio/cSignalGeneratorBackend.h"
#include "expansion/cUpdaterBackend.h"
#include "editors/cXOverGraphBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/cZoneInputCrossBackend.h"
#include "routing/cZoneZoneCrossBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHubDrivers.h"
#include "cQtSwitchDrivers.h"
#include "clock/cDateTimeUIManager.h"
#include "users/cUIUserProfileManager.h"
#include "users/cUserProfileQObj.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>

class QProcess;
class cAssignsHub;
class cChannelStatusBackend;
class cDateTimeUIManager;
class cDiscoveryObject;
class cEventLogClient;
class cEventLogView;
class cKVBox;
class cMeteringRepeaterBase;
class cMonitoringNetObject;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;
class cTBNetTCPServer;
class cUIUserProfileManager;
class cUserPermissionsQuery;
class cZoneInputCrossBackend;
class cZoneZoneCrossBackend;

class cSystemManager : public QObject,
                       public cAudioBackendServices,
                       public cMixerConfigurationListener,
                       public cPatchManagerHost,
                       public cConfigurationArchiveHost,
                       public cLariatStatusManagerParent
{
    Q_OBJECT

    Q_PROPERTY(bool isDebugApp READ isDebugApp CONSTANT)
    Q_PROPERTY(bool showSplashScreen READ showSplashScreen CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase* availableUnitsForConnection READ availableUnitsForConnection CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase* availableRecentUnits READ availableRecentUnits CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase* availableUnitsExcludingRecent READ availableUnitsExcludingRecent CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase* inputChannelBackends READ inputChannelBackends CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase* zoneChannelBackends READ zoneChannelBackends CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase* groupBackends READ groupBackends CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase* fliConfigs READ fliConfigs CONSTANT)
    Q_PROPERTY(cXOverGraphBackend* xoverGraphBackend READ xoverGraphBackend CONSTANT)
    Q_PROPERTY(QString templateLocation READ templateLocation CONSTANT)
    Q_PROPERTY(QStringList templateConfigList READ templateConfigList CONSTANT)

    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool connectingToUnit READ connectingToUnit NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool connectedToUnit READ connectedToUnit NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitName READ connectedUnitName NOTIFY connectedUnitNameChanged)
    Q_PROPERTY(QString connectedUnitNameOrAddress READ connectedUnitNameOrAddress NOTIFY connectedUnitNameChanged)
    Q_PROPERTY(bool connectedUnitDHCPEnabled READ connectedUnitDHCPEnabled NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitIPAddress READ connectedUnitIPAddress NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitSubnet READ connectedUnitSubnet NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitGateway READ connectedUnitGateway NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitFirmwareVersion READ connectedUnitFirmwareVersion NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitM4Version READ connectedUnitM4Version NOTIFY connectionStatusChanged)
    Q_PROPERTY(QStringList unavailableRecentUnits READ unavailableRecentUnits NOTIFY unavailableRecentUnitsChanged)
    Q_PROPERTY(QStringList lastConnectedUnits READ lastConnectedUnits NOTIFY lastConnectedUnitsChanged)
    Q_PROPERTY(QList<QObject*> inputChannelBackendsNoRHS READ inputChannelBackendsNoRHS NOTIFY inputChannelBackendsNoRHSChanged)
    Q_PROPERTY(QList<QObject*> zoneChannelBackendsNoRHS READ zoneChannelBackendsNoRHS NOTIFY zoneChannelBackendsNoRHSChanged)
    Q_PROPERTY(int selectedZone READ selectedZone NOTIFY selectedZoneChanged)
    Q_PROPERTY(int selectedInput READ selectedInput NOTIFY selectedInputChanged)
    Q_PROPERTY(int selectedGroup READ selectedGroup NOTIFY selectedGroupChanged)
    Q_PROPERTY(QList<QObject*> eventLogUnit READ eventLogUnit NOTIFY eventLogUnitChanged)
    Q_PROPERTY(QList<QObject*> eventLogLocal READ eventLogLocal NOTIFY eventLogLocalChanged)
    Q_PROPERTY(QList<QObject*> eventLogCombined READ eventLogCombined NOTIFY eventLogCombinedChanged)
    Q_PROPERTY(cUIUserProfileManager* userProfileManager READ userProfileManager NOTIFY userProfileManagerChanged)
    Q_PROPERTY(cUserPermissionsQuery* currentUserPermissions READ currentUserPermissions NOTIFY currentUserPermissionsChanged)
    Q_PROPERTY(bool psu1Good READ psu1Good NOTIFY psu1GoodChanged)
    Q_PROPERTY(bool psu2Good READ psu2Good NOTIFY psu2GoodChanged)
    Q_PROPERTY(int numberOfZones READ numberOfZones NOTIFY numberOfZonesChanged)
    Q_PROPERTY(int numberOfSpareChannels READ numberOfSpareChannels NOTIFY numberOfSpareChannelsChanged)
    Q_PROPERTY(bool shiftKeyDown READ shiftKeyDown NOTIFY shiftKeyDownChanged)
    Q_PROPERTY(bool controlKeyDown READ controlKeyDown NOTIFY controlKeyDownChanged)
    Q_PROPERTY(bool isRunningOffline READ isRunningOffline NOTIFY isRunningOfflineChanged)
    Q_PROPERTY(QString monitorPointInfo READ monitorPointInfo NOTIFY monitorPointInfoChanged)
    Q_PROPERTY(cUpdaterBackend* updaterBackend READ updaterBackend NOTIFY updaterBackendChanged)

    Q_PROPERTY(cIOGridBackend* ioGrid READ ioGrid NOTIFY ioGridChanged)
    Q_PROPERTY(cAssignGridBackend* assignGrid READ assignGrid NOTIFY assignGridChanged)
    Q_PROPERTY(cIPCStatusHub* ipcHub READ ipcHub NOTIFY ipcHubChanged)
    Q_PROPERTY(cIPCUnitManager* internalGPIOManager READ internalGPIOManager NOTIFY internalGPIOManagerChanged)
    Q_PROPERTY(cIPCPopoutManager* ipcPopoutManager READ ipcPopoutManager NOTIFY ipcPopoutManagerChanged)
    Q_PROPERTY(cAudioPlaybackBackend* audioPlaybackBackend READ audioPlaybackBackend NOTIFY audioPlaybackBackendChanged)
    Q_PROPERTY(cSceneManagerBackend* sceneManager READ sceneManager NOTIFY sceneManagerChanged)
    Q_PROPERTY(cScheduledEventsManagerBackend* scheduledEventsManager READ scheduledEventsManager NOTIFY scheduledEventsManagerChanged)
    Q_PROPERTY(cQtIntegerSwitchDriver* clockSourceSelectorDriver READ clockSourceSelectorDriver NOTIFY clockSourceSelectorDriverChanged)
    Q_PROPERTY(cQtBooleanSwitchDriver* audioSyncLockDriver READ audioSyncLockDriver NOTIFY audioSyncLockDriverChanged)
    Q_PROPERTY(cSignalGeneratorBackend* signalGeneratorBackend READ signalGeneratorBackend NOTIFY signalGeneratorBackendChanged)
    Q_PROPERTY(cSceneCrossfadeBackend* sceneCrossfadeBackend READ sceneCrossfadeBackend NOTIFY sceneCrossfadeBackendChanged)
    Q_PROPERTY(cParamHubUBYTEDriver* delaySettingsUnitInputDriver READ delaySettingsUnitInputDriver NOTIFY delaySettingsUnitInputDriverChanged)
    Q_PROPERTY(cParamHubUBYTEDriver* delaySettingsUnitZoneDriver READ delaySettingsUnitZoneDriver NOTIFY delaySettingsUnitZoneDriverChanged)
    Q_PROPERTY(cParamHubUBYTEDriver* delaySettingsUnitXOverDriver READ delaySettingsUnitXOverDriver NOTIFY delaySettingsUnitXOverDriverChanged)
    Q_PROPERTY(cParamHubCCDriver* delaySettingsTemperatureDriver READ delaySettingsTemperatureDriver NOTIFY delaySettingsTemperatureDriverChanged)
    Q_PROPERTY(cCopyResetBackend* copyResetBackend READ copyResetBackend NOTIFY copyResetBackendChanged)
    Q_PROPERTY(cChromaticMeterBackend* chromaticMeterBackend READ chromaticMeterBackend NOTIFY chromaticMeterBackendChanged)
    Q_PROPERTY(cMeteringBallisticsBackend* meteringBallisticsBackend READ meteringBallisticsBackend NOTIFY meteringBallisticsBackendChanged)
    Q_PROPERTY(cDateTimeUIManager* dateTimeManager READ dateTimeManager NOTIFY dateTimeManagerChanged)
    Q_PROPERTY(cSSLMIDIBackend* sslMIDIBackend READ sslMIDIBackend NOTIFY sslMIDIBackendChanged)
    Q_PROPERTY(cPortBBackend* portBBackend READ portBBackend NOTIFY portBBackendChanged)
    Q_PROPERTY(cLariatStatusBackend* lariatStatusBackendUnit READ lariatStatusBackendUnit NOTIFY lariatStatusBackendUnitChanged)
    Q_PROPERTY(cRTABackend* rtaBackend READ rtaBackend NOTIFY rtaBackendChanged)
    Q_PROPERTY(cAMMManagerBackend* ammManagerBackend READ ammManagerBackend NOTIFY ammManagerBackendChanged)
    Q_PROPERTY(cDirectOutFormBackend* directOutFormBackend READ directOutFormBackend NOTIFY directOutFormBackendChanged)
    Q_PROPERTY(cLibraryManager* libraryManager READ libraryManager NOTIFY libraryManagerChanged)

public:
    static constexpr int NOT_CONNECTED = 0;
    static constexpr int CONNECTING = 1;
    static constexpr int CONNECTED = 2;
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_ZONES = 64;
    static constexpr int NUMBER_OF_GROUPS = 32;
    static constexpr int MAX_RECENT_UNITS = 10;
    // The unit path prefix holds at most this many characters.
    static constexpr int MAX_UNIT_NAME_OR_ADDRESS = 23;
    static constexpr int AUTO_TIME_SYNC_MAX_DISCREPANCY_SECONDS = 120;
    static constexpr int MAX_BYTE_STRING_LENGTH = 50;
    static constexpr int CONNECTION_COMPLETION_DELAY_MS = 100;
    static constexpr int PRIOR_EVENTS_RETRY_MS = 1000;
    // Bound on waiting for the system builder's queue, in wall-clock time:
    // a count of 1 ms sleeps stretches without limit on a loaded machine.
    static constexpr int BUILDER_WAIT_MS = 10000;
    static constexpr int HELP_START_TIMEOUT_MS = 30000;
    static constexpr int HELP_FINISH_TIMEOUT_MS = 3000;
    static const char* const FIND_STRING;

    // offlineServerPort: where the offline TBNet server listens (tests use
    // a free port or 0).
    explicit cSystemManager(quint16 offlineServerPort = 51321);
    ~cSystemManager() override;

    // Constants.
    bool isDebugApp() const { return false; }
    bool showSplashScreen() const { return true; }
    QString version() const;
    QQmlObjectListModelBase* availableUnitsForConnection() const { return mAvailableUnitsForConnection; }
    QQmlObjectListModelBase* availableRecentUnits() const { return mAvailableRecentUnits; }
    QQmlObjectListModelBase* availableUnitsExcludingRecent() const { return mAvailableUnitsExcludingRecent; }
    QQmlObjectListModelBase* inputChannelBackends() const { return mInputChannelBackends; }
    QQmlObjectListModelBase* zoneChannelBackends() const { return mZoneChannelBackends; }
    QQmlObjectListModelBase* groupBackends() const { return mGroupBackends; }
    QQmlObjectListModelBase* fliConfigs() const { return mFLiConfigs; }
    cXOverGraphBackend* xoverGraphBackend() const { return mXOverGraphBackend; }
    QString templateLocation() const;
    QStringList templateConfigList() const { return mTemplateConfigList; }

    // Busy.
    bool isBusy() const;
    void SetIsBusy(bool busy) override;
    void SetZoneMixConfigChangedBusy() override;

    // Connection state.
    int ConnectionState() const { return mConnectionState; }
    bool connectingToUnit() const { return mConnectionState == CONNECTING; }
    bool connectedToUnit() const { return mConnectionState == CONNECTED; }
    QString connectedUnitName() const { return mConnectedUnitName; }
    QString connectedUnitNameOrAddress() const { return mConnectedUnitNameOrAddress; }
    bool connectedUnitDHCPEnabled() const;
    QString connectedUnitIPAddress() const;
    QString connectedUnitSubnet() const;
    QString connectedUnitGateway() const;
    QString connectedUnitFirmwareVersion() const;
    QString connectedUnitM4Version() const;
    bool isRunningOffline() const;
    bool IsUnitCoreInProcess() const { return mKVBox != nullptr; }

    // Recent units and the unit lists.
    QStringList unavailableRecentUnits() const { return mUnavailableRecentUnits; }
    QStringList lastConnectedUnits() const { return mLastConnectedUnits; }
    void ReadLastConnectedUnits();
    // Writes units as the recent-units file, aside and renamed over it once
    // whole; false, traced, when not written (the file stays as it was).
    static bool WriteLastConnectedUnits(const QStringList& units);
    // A list not written leaves the list in memory as the file is; a
    // removal or clearing the user asked for then says so in the main
    // dialog.
    void UpdateLastConnected(const QString& name);
    // The version text "%1.%2%3" of a finder's information text (0.0X when
    // shorter than 16 characters) and its revision text.
    static QString VersionFromInformation(const QString& information);
    static QString RevisionFromInformation(const QString& information);

    // Backends.
    QList<QObject*> inputChannelBackendsNoRHS() const;
    QList<QObject*> zoneChannelBackendsNoRHS() const;
    int selectedZone() const { return mSelectedZone; }
    int selectedInput() const { return mSelectedInput; }
    int selectedGroup() const { return mSelectedGroup; }
    void CreateStripsAndBanks();
    void ClearModels();
    void CleanupAfterConnectionFailed();
    const char* ConnectedUnitPath(const char* objectName);
    void SetConnectedUnitPath(char* destination, const char* objectName) override;
    void InputStereoChanged(int pair, bool stereo) override;
    void InputStereoRebuilt(int pair) override;
    // Spreads a structure the mixer mirror received over the zone and
    // crosspoint backends and the grids.
    void ZonesMixConfigChanged(int previousNumberOfZones) override;
    cChannelMapperManager* ChannelMapperManager() const { return mChannelMapperManager; }
    cConfigurationArchive* ConfigurationArchive() const { return mConfigurationArchive; }
    cParamHub* OutputPolarityHub() const { return mOutputPolarityHub; }
    // "SM Mixer Hub" on the unit's "Mixer" (zone levels at 0x7100 + zone);
    // null while not connected.
    cParamHub* MixerHub() const { return mMixerHub; }
    // The connection's other hubs and routing helpers; null while not
    // connected.
    cParamHub* MixMixerHub() const { return mMixMixerHub; }
    cParamHub* InputNamesHub() const { return mInputNamesHub; }
    cParamHub* ZoneNamesHub() const { return mZoneNamesHub; }
    cParamHub* GroupNamesHub() const { return mGroupNamesHub; }
    cParamHub* PortBSocketTypeHub() const { return mPortBSocketTypeHub; }
    cParamHub* PriorityDuckerHub() const { return mPriorityDuckerHub; }
    cAssignsHub* AssignsHub() const { return mAssignsHub; }
    cChannelStatusBackend* ChannelStatusBackend() const { return mChannelStatusBackend; }

    // Patch manager's questions.
    bool IsInputStereoLeft(int input) const override;
    // The right half of an input pair, from the mixer-configuration mirror.
    bool IsInputStereoRight(int input) const;
    int NumberOfZones() const override { return numberOfZones(); }
    QString LabelForPatch(int patchType, int index) const override;
    QString LabelForAudioSource(const sAudioSource& source) const override;
    int NumberOfZoneBackends() const override;
    bool IsZoneBackendStereoRHS(int zone) const override;
    void ZoneOutputChangedNotification(int zone) override;

    // Configuration archive steps.
    void ShowArchiveMessage(const QString& text) override;
    void ClearMonitoringPoint() override;
    cSystemManagerMixerConfigurationDiscovery* ArchiveMixerConfiguration() override { return mMixerConfiguration; }
    cParamHub* ArchivePSUStatusHub() override { return mPSUStatusHub; }
    void ObjectPath(char* destination, const char* objectName) override;

    // Expander record changes: nothing to do here.
    void DeviceRecordChanging(eLariatLocation, const sLariatDeviceStatus&) override {}
    void DeviceRecordChanged(eLariatLocation, const sLariatDeviceStatus&) override {}

    // Selection pop-ups. The scene pop-up is asked for by the scene,
    // scheduled-event, soft-control and source-selector backends.
    cGridSelectionTabsBackend* createSceneGridSelection(QString Title, QObject* ResultObject, int GridType,
                                                       int CurrentScene, bool WithNone, bool NoneActive,
                                                       bool AllScenes, bool Several);
    // The polarity bool driver of an output (patch type 4, 6 or 7), or null.
    cParamHubBoolDriver* OutputPolarityDriver(int patchType, int index);
    // What the unit utility backends read of the manager.
    QObject* ManagerObject() override { return this; }
    QObject* InputChannelBackendObject(int index) const override;
    QObject* ZoneChannelBackendObject(int index) const override;
    bool ZoneIsXOverWay(int index, int* zone, int* way) const override;
    void CrosspointGroupAssignmentsChanged(int input, int zone);
    void InputNameColourChanged(int input);
    void ZoneNameColourChanged(int zone);
    void GroupNameColourChanged(int group);
    const QList<cZoneInputCrossBackend*>& ZoneInputCrossBackends() const { return mZoneInputCrossBackends; }
    const QList<cZoneZoneCrossBackend*>& ZoneZoneCrossBackends() const { return mZoneZoneCrossBackends; }
    cMonitoringNetObject* MonitoringObject() const { return mMonitoring; }
    cSystemManagerMixerConfigurationDiscovery* MixerConfiguration() const { return mMixerConfiguration; }
    cDiscoveryObject* DiscoveryObject() const { return mDiscoveryObject; }
    cKVBox* UnitCore() const { return mKVBox; }
    cTBNetTCPServer* OfflineServer() const { return mTCPServer; }
    cEventLogClient* UnitEventLogClient() const { return mUnitEventLogClient; }
    cEventLogView* EventLogView() const { return mEventLogView; }

    // Event logs.
    QList<QObject*> eventLogUnit() const;
    QList<QObject*> eventLogLocal() const;
    QList<QObject*> eventLogCombined() const;

    cUIUserProfileManager* userProfileManager() const { return mUserProfileManager; }
    cUserPermissionsQuery* currentUserPermissions() const { return mCurrentUserPermissions; }
    bool psu1Good() const;
    bool psu2Good() const;
    int numberOfZones() const;
    int numberOfSpareChannels() const;
    bool shiftKeyDown() const { return mShiftKeyDown; }
    bool controlKeyDown() const { return mControlKeyDown; }
    QString monitorPointInfo() const;
    cUpdaterBackend* updaterBackend() const { return mUpdaterBackend; }

    // Per-connection backends (null while not connected).
    cIOGridBackend* ioGrid() const { return mIOGrid; }
    cAssignGridBackend* assignGrid() const { return mAssignGrid; }
    cIPCStatusHub* ipcHub() const { return mIPCHub; }
    cIPCUnitManager* internalGPIOManager() const { return mInternalGPIOManager; }
    cIPCPopoutManager* ipcPopoutManager() const { return mIPCPopoutManager; }
    cAudioPlaybackBackend* audioPlaybackBackend() const { return mAudioPlaybackBackend; }
    cSceneManagerBackend* sceneManager() const { return mSceneManager; }
    cScheduledEventsManagerBackend* scheduledEventsManager() const { return mScheduledEventsManager; }
    cQtIntegerSwitchDriver* clockSourceSelectorDriver() const { return mClockSourceSelectorDriver; }
    cQtBooleanSwitchDriver* audioSyncLockDriver() const { return mAudioSyncLockDriver; }
    cSignalGeneratorBackend* signalGeneratorBackend() const { return mSignalGeneratorBackend; }
    cSceneCrossfadeBackend* sceneCrossfadeBackend() const { return mSceneCrossfadeBackend; }
    cParamHubUBYTEDriver* delaySettingsUnitInputDriver() const { return mDelaySettingsUnitInputDriver; }
    cParamHubUBYTEDriver* delaySettingsUnitZoneDriver() const { return mDelaySettingsUnitZoneDriver; }
    cParamHubUBYTEDriver* delaySettingsUnitXOverDriver() const { return mDelaySettingsUnitXOverDriver; }
    cParamHubCCDriver* delaySettingsTemperatureDriver() const { return mDelaySettingsTemperatureDriver; }
    cCopyResetBackend* copyResetBackend() const { return mCopyResetBackend; }
    cChromaticMeterBackend* chromaticMeterBackend() const { return mChromaticMeterBackend; }
    cMeteringBallisticsBackend* meteringBallisticsBackend() const { return mMeteringBallisticsBackend; }
    cDateTimeUIManager* dateTimeManager() const { return mDateTimeManager; }
    cSSLMIDIBackend* sslMIDIBackend() const { return mSSLMIDIBackend; }
    cPortBBackend* portBBackend() const { return mPortBBackend; }
    cLariatStatusBackend* lariatStatusBackendUnit() const { return mLariatStatusBackendUnit; }
    cRTABackend* rtaBackend() const { return mRTABackend; }
    cAMMManagerBackend* ammManagerBackend() const { return mAMMManagerBackend; }
    cDirectOutFormBackend* directOutFormBackend() const { return mDirectOutFormBackend; }
    cLibraryManager* libraryManager() const { return mLibraryManager; }

    // Passwords: the 32-bit value of a typed password.
    static ULONG EncryptPassword(const QString& password);
    // The offline login: the in-process unit is reached with a password
    // value, never with its text.
    void ConnectToUnitWithPasswordValue(const QString& unitName, const QString& userName,
                                        ULONG passwordValue);

    // Help viewer.
    bool StartQtAssistant();
    // The viewer program (tests point it at a fake one).
    void SetHelpViewerPath(const QString& path) { mHelpViewerPath = path; }
    // Ticks between identification tries of the next connection (0: the
    // discovery object's own); tests shorten them.
    void SetIdentificationRetryTicks(int ticks) { mIdentificationRetryTicks = ticks; }
    QProcess* HelpViewer() const { return mHelpViewer; }
    static QString HelpCollectionFile();
    static const char* const HELP_VIEWER_MISSING_MESSAGE;
    // %1: the collection file's name (its folder is the installation's
    // business, not the user's).
    static const char* const HELP_COLLECTION_MISSING_MESSAGE;

    // Unit settings.
    void CheckUnitTimeAutoSync() override;
    // The clock check against a given unit time (the date and time manager
    // reports year, month, day, hour, minute and second).
    void CheckUnitTimeAutoSync(int year, int month, int day, int hour, int minute, int second);
    void NotifyOfCurrentUserPermissionsChanged();

    // Byte strings.
    static QList<int> convertMIDIOrCustomIPFromQStringWithError(const QString& text, bool isMIDI,
                                                                int& error);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Dormant timing hooks.
    void StartTimeDelta(const char*) {}
    void ShowTimeDelta(const char*) {}

    // From any thread (the syscall thread's net objects report failed steps
    // here): the message reaches the main dialog on the GUI thread.
    void ShowMainDialogLater(const QString& dialogMessage);

    // The monitoring object of the connection (for the main window's
    // shut-down): clears the monitor point.
    Q_INVOKABLE void monitorClear();
    // The user's documents folder, made when it does not exist yet, where
    // the file dialogs open (a fresh account has none).
    Q_INVOKABLE QUrl documentsFolder() const;

public slots:
    void connectToUnit(QString UnitName, QString UserName, QString Password);
    void changeUser(QString UserName, QString Password);
    void disconnectFromUnit();
    void showMainDialog(QString dialogMessage, bool jumpToUnitTab = false);
    void InitialEnquiryCompleteSlot();
    void HostLostComms(UWORD ConnectionId, std::string HostName);
    void HostDisconnected(UWORD ConnectionId, std::string HostName);
    void UserProfilesReceivedSlot();
    void unitConnectionCompletedSlot();
    void unitConnectionCompleted();
    void InputLinkCompletionForced(cInputChannelBackend& backend);
    // The input whose links the window waits for, or null.
    cInputChannelBackend* InputLinkAwaited() const { return mPendingInputBackend; }
    cZoneChannelBackend* ZoneLinkAwaited() const { return mPendingZoneBackend; }
    void ZoneLinkCompletionForced(cZoneChannelBackend& backend);
    void NotifyInputChannelLinkCompleted(cInputChannelBackend& backend);
    void NotifyZoneChannelLinkCompleted(cZoneChannelBackend& backend);
    void groupSelected(int Group);
    void setInputsStereoConfig(QList<bool> StereoPairs);
    void PatchSourceChangedSlot(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                                int PriorSourceType, int PriorSourceNumber);
    void PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool Complete);
    void EventOccurredLocal(sTraceEvent Event);
    void PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Complete);
    void EventOccurredUnit(sTraceEvent Event);
    void AvailableUnitsForConnectionChangedSlot();
    void errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText);

public:
    Q_INVOKABLE QColor colourForIndex(UBYTE Index) const;
    Q_INVOKABLE QColor contrastColourForIndex(UBYTE Index) const;
    Q_INVOKABLE void removeRecentUnit(QString Name);
    Q_INVOKABLE void clearRecentUnits();
    // The name of a chosen file without its folder: what the pages show
    // of a chosen file. Empty for an empty or non-local URL.
    Q_INVOKABLE QString fileNameForQUrl(QUrl Url) const;
    Q_INVOKABLE void jumpToZonesConfig() { emit jumpToZonesConfigSignal(); }
    Q_INVOKABLE void monitorZonePoint(int WhichZone, int WhichPoint);
    Q_INVOKABLE void monitorInputPoint(int WhichInput, int WhichPoint);
    Q_INVOKABLE void monitorXOverPoint(int WhichZone, int WhichWay, int WhichPoint);
    Q_INVOKABLE void runOffline();
    Q_INVOKABLE void showHelp(QString page);
    Q_INVOKABLE QString disconnectFromUnitConfirm() const;
    Q_INVOKABLE void writeEventLogs(QUrl Location);
    Q_INVOKABLE void suppressOldEvents();
    Q_INVOKABLE QList<bool> inputsStereoConfig() const;
    Q_INVOKABLE QList<bool> zonesStereoConfig() const;
    Q_INVOKABLE QList<int> zonesXOverConfig() const;
    Q_INVOKABLE void setZonesConfig(int NumberOfZones, QList<bool> StereoPairs, QList<int> XOvers);
    Q_INVOKABLE void writeConfig(QUrl Location);
    Q_INVOKABLE void restoreConfig(QUrl Location);
    Q_INVOKABLE void restoreTemplateConfig(int Index);
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection(QObject* ResultObject, int GridID,
                                                                   int CurrentUniqueIndex);
    Q_INVOKABLE cGridSelectionTabsBackend* createGenericNumberedGridSelection(
        QObject* ResultObject, QString Title, int GridID, int Min, int Max, int Columns, int CurrentValue,
        bool EvenOnly);
    Q_INVOKABLE cGridSelectionTabsBackend* createOutputPolaritySelection();
    Q_INVOKABLE void gridItemsChanged(int GridType, QList<int> Params, QList<bool> States);
    Q_INVOKABLE bool isIPAddressValid(QString IPAddress) const;
    Q_INVOKABLE bool isUnitNameValid(QString Name) const;
    Q_INVOKABLE bool isIPControllerNameValid(QString Name) const;
    Q_INVOKABLE void requestUnitRestart();
    Q_INVOKABLE void syncUnitToLocalTime();
    Q_INVOKABLE void changeUnitName(QString Name);
    Q_INVOKABLE void changeNetworkConfig(bool DHCPEnabled, QString NewIPAddress, QString NewSubnetMask,
                                         QString NewGateway);
    Q_INVOKABLE cInputChannelBackend* inputChannelBackend(int InputChannel) const;
    Q_INVOKABLE cZoneChannelBackend* zoneChannelBackend(int ZoneChannel) const;
    Q_INVOKABLE cZoneInputCrossBackend* zoneInputCrossBackend(int ZoneChannel, int InputChannel) const;
    Q_INVOKABLE cZoneZoneCrossBackend* zoneZoneCrossBackend(int ZoneToChannel, int ZoneFromChannel) const;
    Q_INVOKABLE cGroupBackend* groupBackend(int WhichGroup) const;
    Q_INVOKABLE int verifyMIDIFromQString(QString Text) const;
    Q_INVOKABLE int verifyCustomIPMessageFromQString(QString Text) const;
    Q_INVOKABLE QList<int> convertMIDIFromQString(QString Text) const;
    Q_INVOKABLE QList<int> convertCustomIPFromQString(QString Text) const;
    Q_INVOKABLE QString convertMIDIOrCustomIPToQString(QList<int> Bytes) const;

signals:
    void isBusyChanged();
    void connectionStatusChanged();
    void connectedUnitNameChanged();
    void unavailableRecentUnitsChanged();
    void lastConnectedUnitsChanged();
    void inputChannelBackendsNoRHSChanged();
    void zoneChannelBackendsNoRHSChanged();
    void selectedZoneChanged();
    void selectedInputChanged();
    void selectedGroupChanged();
    void eventLogUnitChanged();
    void eventLogLocalChanged();
    void eventLogCombinedChanged();
    void userProfileManagerChanged();
    void currentUserPermissionsChanged();
    void psu1GoodChanged();
    void psu2GoodChanged();
    void numberOfZonesChanged();
    void numberOfSpareChannelsChanged();
    void shiftKeyDownChanged();
    void controlKeyDownChanged();
    void isRunningOfflineChanged();
    void monitorPointInfoChanged();
    void updaterBackendChanged();
    void ioGridChanged();
    void assignGridChanged();
    void ipcHubChanged();
    void internalGPIOManagerChanged();
    void ipcPopoutManagerChanged();
    void audioPlaybackBackendChanged();
    void sceneManagerChanged();
    void scheduledEventsManagerChanged();
    void clockSourceSelectorDriverChanged();
    void audioSyncLockDriverChanged();
    void signalGeneratorBackendChanged();
    void sceneCrossfadeBackendChanged();
    void delaySettingsUnitInputDriverChanged();
    void delaySettingsUnitZoneDriverChanged();
    void delaySettingsUnitXOverDriverChanged();
    void delaySettingsTemperatureDriverChanged();
    void copyResetBackendChanged();
    void chromaticMeterBackendChanged();
    void meteringBallisticsBackendChanged();
    void dateTimeManagerChanged();
    void sslMIDIBackendChanged();
    void portBBackendChanged();
    void lariatStatusBackendUnitChanged();
    void rtaBackendChanged();
    void ammManagerBackendChanged();
    void directOutFormBackendChanged();
    void libraryManagerChanged();

    void showMainDialogSignal(QString dialogMessage, bool jumpToUnitTab);
    void jumpToZonesConfigSignal();
    void errorOccurred(int whichComboEntry, QString errorText);
    void notificationOccurred();
    void errorOccurredBeforeStartedSignal(int whichComboEntry, QString errorText);
    void forceViewToLatestError();
    void forceViewToLatestNotification();
    void unitEventOccurred();
    void localEventOccurred();
    void oldEventsSuppressed();
    void unitTimeSyncNeededSignal();
    void inputStereosChanged();
    void zoneStereosChanged();
    // Open pop-ups close. structureChange: the unit's zone pairing or its
    // number of zones changed (another client's, or the unit's answer to a
    // change from here); the connection stays. The dialogs that edit that
    // structure stay open through it, keeping the user's choices.
    void forceCloseAllPopups(bool structureChange);
    // Input pair `pair` (inputs 2 * pair and 2 * pair + 1) was made or
    // undone. Only the pop-ups it makes wrong close: those about one of the
    // two inputs, and those that show the inputs without saying which.
    void inputPairingChanged(int pair);
    // A disconnect's backends and pages are gone (their deferred deletes
    // have run, in the event loop's turn after the disconnect); the freed
    // memory is handed back once the release's last step has run. The QML
    // engines collect their garbage here: the unloaded pages' scripts still
    // hold blocks scattered over the heap, and each such block keeps a
    // whole page of freed memory from going back.
    void connectionObjectsReleased();
    // Next in the same release: what the collector handed to deleteLater
    // has gone too. The engines drop the compiled types that nothing uses
    // any more here; the freed memory is handed back once the slots have
    // run.
    void collectedObjectsDeleted();
    // The network's connection ends, to the GUI thread: the id alone, the
    // host name (a plain string) is not queued across threads.
    void HostDisconnectedInternalSignal(UWORD ConnectionId);
    void HostLostCommsInternalSignal(UWORD ConnectionId);

private:
    // The user's change of the recent units: taken once written, else
    // told in the main dialog.
    void SetRecentUnits(const QStringList& units);
    // Under the dispatch lock: the offline TCP server and the in-process
    // unit core.
    void MakeUnitCore();
    void DeleteUnitCore();
    void ConnectToUnitInternal(const QString& unitName, const QString& userName, ULONG passwordValue);
    void ConnectionFailed(const QString& message);
    void ReleaseUnitEventLogClient();
    void MakeUnitEventLogClient();
    void WaitForSystemBuilder();
    void ClearPendingForcedLinks();
    void ScheduleGridRefreshes();
    void SetMonitorPoint(int point, int channelType, int first, int second);
    QString PathPrefixWithSeparator() const;
    template <typename T>
    void ReleaseBackend(T*& pointer, void (cSystemManager::*notify)());
    // After a disconnect, from the event loop: runs the deferred deletes of
    // the connection's objects and hands the freed memory back, in one go.
    void ReleaseConnectionMemory();

    // Connection.
    int mConnectionState = NOT_CONNECTED;
    QString mConnectedUnitName;
    QString mConnectedUnitNameOrAddress;
    char mUnitPathPrefix[MAX_UNIT_NAME_OR_ADDRESS + 1] = {};
    char mSharedPath[PATH_SIZE] = {};
    QString mUserName;
    ULONG mPasswordValue = 0;
    bool mBusy = false;
    bool mDisconnectRequested = false;
    bool mZoneMixConfigChangePending = false;
    quint16 mOfflineServerPort;

    cKVBox* mKVBox = nullptr;
    cTBNetTCPServer* mTCPServer = nullptr;
    cDiscoveryObject* mDiscoveryObject = nullptr;
    cUIUserProfileManager* mUserProfileManager = nullptr;
    cSystemManagerMixerConfigurationDiscovery* mMixerConfiguration = nullptr;
    cUserPermissionsQuery* mCurrentUserPermissions = nullptr;

    // Event logs.
    cEventLogView* mEventLogView = nullptr;
    cEventLogClient* mLocalEventLogClient = nullptr;
    cEventLogClient* mUnitEventLogClient = nullptr;
    int mIdentificationRetryTicks = 0;

    // Units.
    QStringList mLastConnectedUnits;
    QStringList mUnavailableRecentUnits;
    QQmlObjectListModel<cAvailableUnit>* mAvailableUnitsForConnection = nullptr;
    QQmlObjectListModel<cAvailableUnit>* mAvailableRecentUnits = nullptr;
    QQmlObjectListModel<cAvailableUnit>* mAvailableUnitsExcludingRecent = nullptr;

    // Backends.
    QQmlObjectListModel<cFLiConfig>* mFLiConfigs = nullptr;
    QQmlObjectListModel<cInputChannelBackend>* mInputChannelBackends = nullptr;
    QQmlObjectListModel<cZoneChannelBackend>* mZoneChannelBackends = nullptr;
    QQmlObjectListModel<cGroupBackend>* mGroupBackends = nullptr;
    QList<cZoneInputCrossBackend*> mZoneInputCrossBackends;
    QList<cZoneZoneCrossBackend*> mZoneZoneCrossBackends;
    cInputChannelBackend* mPendingInputBackend = nullptr;
    cZoneChannelBackend* mPendingZoneBackend = nullptr;
    int mSelectedZone = 0;
    int mSelectedInput = 0;
    int mSelectedGroup = 0;
    bool mShiftKeyDown = false;
    bool mControlKeyDown = false;

    cUpdaterBackend* mUpdaterBackend = nullptr;
    cXOverGraphBackend* mXOverGraphBackend = nullptr;
    QStringList mTemplateConfigList;

    cCopyResetBackend* mCopyResetBackend = nullptr;
    cDateTimeUIManager* mDateTimeManager = nullptr;
    cMeteringRepeaterBase* mMeterRepeater = nullptr;
    cIPCStatusHub* mIPCHub = nullptr;
    cIPCUnitManager* mInternalGPIOManager = nullptr;
    cIPCPopoutManager* mIPCPopoutManager = nullptr;
    cAudioPlaybackBackend* mAudioPlaybackBackend = nullptr;
    cSceneManagerBackend* mSceneManager = nullptr;
    cScheduledEventsManagerBackend* mScheduledEventsManager = nullptr;
    cParamHub* mMixerHub = nullptr;
    cParamHub* mMixMixerHub = nullptr;
    cAssignsHub* mAssignsHub = nullptr;
    cParamHub* mInputNamesHub = nullptr;
    cParamHub* mZoneNamesHub = nullptr;
    cParamHub* mGroupNamesHub = nullptr;
    cParamHub* mPortBSocketTypeHub = nullptr;
    cParamHub* mOutputPolarityHub = nullptr;
    cQtIntegerSwitchDriver* mClockSourceSelectorDriver = nullptr;
    cQtBooleanSwitchDriver* mAudioSyncLockDriver = nullptr;
    cSignalGeneratorBackend* mSignalGeneratorBackend = nullptr;
    cSceneCrossfadeBackend* mSceneCrossfadeBackend = nullptr;
    cChannelMapperManager* mChannelMapperManager = nullptr;
    cConfigurationArchive* mConfigurationArchive = nullptr;
    cParamHub* mDelaySettingsHub = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitInputDriver = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitZoneDriver = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitXOverDriver = nullptr;
    cParamHubCCDriver* mDelaySettingsTemperatureDriver = nullptr;
    cParamHub* mPriorityDuckerHub = nullptr;
    cMonitoringNetObject* mMonitoring = nullptr;
    cChromaticMeterBackend* mChromaticMeterBackend = nullptr;
    cSSLMIDIBackend* mSSLMIDIBackend = nullptr;
    cPortBBackend* mPortBBackend = nullptr;
    cLariatStatusBackend* mLariatStatusBackendUnit = nullptr;
    cRTABackend* mRTABackend = nullptr;
    cChannelStatusBackend* mChannelStatusBackend = nullptr;
    cAMMManagerBackend* mAMMManagerBackend = nullptr;
    cDirectOutFormBackend* mDirectOutFormBackend = nullptr;
    cLibraryManager* mLibraryManager = nullptr;
    cMeteringBallisticsBackend* mMeteringBallisticsBackend = nullptr;
    cIOGridBackend* mIOGrid = nullptr;
    cAssignGridBackend* mAssignGrid = nullptr;
    cParamHub* mPSUStatusHub = nullptr;
    cParamHubBoolDriver* mPSU1Driver = nullptr;
    cParamHubBoolDriver* mPSU2Driver = nullptr;

    // Help viewer.
    QProcess* mHelpViewer = nullptr;
    QString mHelpViewerPath;
};
