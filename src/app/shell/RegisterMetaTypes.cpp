/*
 * Makes C++ types known by name to Qt's runtime type system and to QML. qRegisterMetaType lets a
 * type travel in queued signals, properties and QVariants, while the qmlRegister calls give QML a
 * name to import, either for elements it may create or for types it may merely refer to.
 * RegisterMetaTypes runs the local functions in turn; they pass nothing to each other, and their
 * effect lies in Qt's global registry. QML and text-based connections look up the strings given
 * here, so a changed name or import version breaks its users at run time, not at compile time.
 */
#include "RegisterMetaTypes.h"

#include "ControlDriverTypes.h"
#include "QmlSupportTypes.h"
#include "TBNetTypes.h"
#include "log/cEventLogItem.h"
#include "cMultiUnitFinder.h"
#include "cNetworkConnection.h"
#include "cUserProfile.h"
#include "sTraceEvent.h"
#include "shell/cDoubleClickThief.h"
#include "shell/cFileDialog.h"
#include "shell/cSystemManager.h"
#include "users/cUIUserProfileManager.h"
#include "users/cUserProfileQObj.h"

#include "audio/cMonitoringNetObject.h"
#include "routing/cAssignsHub.h"
#include "cChannelMapperManager.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cGridCellsItem.h"
#include "routing/cIOGridItemBackends.h"
#include "routing/cInputChannelSource.h"
#include "routing/cMicPreAdaptingDrivers.h"
#include "routing/cSourceSelectorBackend.h"
#include "cSystemManagerMixerConfigurationDiscovery.h"
#include "controllers/nSystemManagerControllers.h"
#include "controllers/cIPCContinuousControlSettingBackend.h"
#include "controllers/cIPCItemDisplay.h"
#include "controllers/cIPCSoftControlSettingBackend.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"
#include "controllers/cIPCSimulatorBackend.h"
#include "cQtSwitchDrivers.h"
#include "PEQGraphTypes.h"
#include "editors/cPEQBandDriverInterface.h"
#include "editors/cPEQBandDrivers.h"
#include "cBandPassQmlBand.h"
#include "cCompQmlBackEnd.h"
#include "cHistoryMeterDriver.h"
#include "cLimiterQMLBackEnd.h"
#include "editors/cCompressorBackend.h"
#include "editors/cGateBackend.h"
#include "editors/cLimiterBackend.h"
#include "editors/cAmbientCompensatorBackend.h"
#include "editors/cGEQFormBackend.h"
#include "cGEQGraphBackend.h"
#include "editors/cSideChainPEQDriverInterface.h"
#include "editors/cFilterPEQDriverInterface.h"
#include "expansion/cLariatDeviceStatusBackend.h"
#include "processing/nPEQ.h"

#include <QPainterPath>
#include <QQmlEngine>
#include <QtQml>

#include <string>

namespace
{
// Subsystem 1: the wire types that queued signals carry.
void RegisterObjectNetworkTypes()
{
    // The string has to be the spelling used in the signal's signature. A queued connection made
    // with SIGNAL and SLOT text looks its argument types up by name, and an argument whose type is
    // not found cannot be queued.
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<SLONG>("SLONG");
    qRegisterMetaType<std::string>("std::string");
    // Queued by value: Qt copies the argument into the event, so sUnit has to stay copyable.
    qRegisterMetaType<sUnit>("sUnit");
}

// Subsystem 2: the parts of the unit audio core QML sees.
void RegisterUnitAudioTypes()
{
    // What is registered is the pointer, so a queued signal or a QVariant carries the address and
    // not a copy of the object, and the object has to outlive the delivery. The class must be
    // fully defined at this point, as Qt works out from it that the pointer leads to a QObject.
    qRegisterMetaType<cAudioPlaybackBackend*>("cAudioPlaybackBackend*");
    qRegisterMetaType<cSignalGeneratorBackend*>("cSignalGeneratorBackend*");
    qRegisterMetaType<cChromaticMeterBackend*>("cChromaticMeterBackend*");
    qRegisterMetaType<cMeteringBallisticsBackend*>("cMeteringBallisticsBackend*");
    qRegisterMetaType<cRTABackend*>("cRTABackend*");
    qRegisterMetaType<cMonitoringNetObject*>("cMonitoringNetObject*");
    qRegisterMetaType<cPlayingTrack*>("cPlayingTrack*");
    qRegisterMetaType<cAudioPlaybackTrack*>("cAudioPlaybackTrack*");
    // The template argument is the item class itself, without a star. This is a step apart from
    // the pointer registrations above, and a class may need both.
    RegisterObjectListModelType<cPlayingTrack>();
    RegisterObjectListModelType<cAudioPlaybackTrack>();
    RegisterObjectListModelType<cRTABand>();
    // Lets QML name the type, for instance to declare a property of it, but not instantiate it: an
    // RTABand element in a QML document fails with this text as its error.
    qmlRegisterUncreatableType<cRTABand>("Tamarind", 1, 0, "RTABand",
                                         QStringLiteral("Created and owned by the RTABackend"));
    // The names are qualified by their class because they are matched as text: a signature that
    // says plain eChannel would not find this entry.
    qRegisterMetaType<cPlayback::eChannel>("cPlayback::eChannel");
    qRegisterMetaType<cPlayback::ePlaybackState>("cPlayback::ePlaybackState");
    // Gives QML the enumerators, where the two calls above let the values travel. It sits in the
    // module TamarindEnums, so a document that imports Tamarind alone does not see Playback.
    qmlRegisterUncreatableMetaObject(cPlayback::staticMetaObject, "TamarindEnums", 1, 0, "Playback",
                                     QStringLiteral("Not creatable as it is an enum type"));
    qmlRegisterUncreatableMetaObject(cMonitorPointEnum::staticMetaObject, "Tamarind", 1, 0, "MonitorPointEnum",
                                     QStringLiteral("Monitor Enum definitions only"));
}

// Subsystem 3: event log, user accounts and clock.
void RegisterEventLogAndAccountTypes()
{
    // Registers trace event types through a function of their own; the calls after it cover the
    // log items and accounts.
    RegisterTraceEventMetaTypes();
    qRegisterMetaType<cEventLogItem*>("cEventLogItem*");
    RegisterObjectListModelType<cEventLogItem>();
    qRegisterMetaType<cUserPermissionsQuery*>("cUserPermissionsQuery*");
    qRegisterMetaType<cUIUserProfileManager*>("cUIUserProfileManager*");
    RegisterObjectListModelType<cUserProfileQObj>();
    qRegisterMetaType<cDateTimeUIManager*>("cDateTimeUIManager*");
    // QML knows the enums of cUserProfile as UserPermissions, so a search of the QML code for the
    // C++ name does not find their users.
    qmlRegisterUncreatableMetaObject(cUserProfile::staticMetaObject, "TamarindEnums", 1, 0, "UserPermissions",
                                     QStringLiteral("Not creatable as it is an enum type"));
}

// Subsystem 4: the application shell.
void RegisterShellTypes()
{
    qRegisterMetaType<cSystemManagerMixerConfigurationDiscovery*>("cSystemManagerMixerConfigurationDiscovery*");
    // QML creates these elements itself, one C++ object for each element in a document, so the
    // class needs a constructor that can be called without arguments. The same holds for the other
    // qmlRegisterType calls.
    qmlRegisterType<cDoubleClickThief>("Tamarind", 1, 0, "DoubleClickThief");
    qmlRegisterType<cGridCellsItem>("Tamarind", 1, 0, "GridCellsItem");
    // The QML name keeps this type distinct from the FileDialog of Qt's own dialogs module.
    qmlRegisterType<cFileDialog>("Tamarind", 1, 0, "TamarindFileDialog");
    // Gets no QML element name here: its constructor needs the unit's data, so the objects are
    // made in C++ and QML reads them through pointers and the list model.
    qRegisterMetaType<cAvailableUnit*>("cAvailableUnit*");
    RegisterObjectListModelType<cAvailableUnit>();
    // Carried by value, unlike the object pointers around it.
    qRegisterMetaType<QPainterPath>("QPainterPath");
}

// Subsystem 5: QML support and control binding.
void RegisterQmlSupportAndDriverTypes()
{
    // Adds nothing of its own: a new support or driver type belongs in one of the two functions
    // called.
    RegisterQmlSupportTypes();
    RegisterControlDriverTypes();
}

// Subsystem 6: zones, inputs and routing.
void RegisterRoutingTypes()
{
    qRegisterMetaType<cInputChannelBackend*>("cInputChannelBackend*");
    qRegisterMetaType<cZoneChannelBackend*>("cZoneChannelBackend*");
    qRegisterMetaType<cGroupBackend*>("cGroupBackend*");
    qRegisterMetaType<cIOGridBackend*>("cIOGridBackend*");
    qRegisterMetaType<cAssignGridBackend*>("cAssignGridBackend*");
    qRegisterMetaType<cDirectOutFormBackend*>("cDirectOutFormBackend*");
    qRegisterMetaType<cZoneInputCrossBackend*>("cZoneInputCrossBackend*");
    qRegisterMetaType<cZoneZoneCrossBackend*>("cZoneZoneCrossBackend*");
    qRegisterMetaType<cAssignsHub*>("cAssignsHub*");
    qRegisterMetaType<cChannelStatusBackend*>("cChannelStatusBackend*");
    qRegisterMetaType<cAdaptingCCDriver*>("cAdaptingCCDriver*");
    qRegisterMetaType<cAdaptingBoolDriver*>("cAdaptingBoolDriver*");
    qRegisterMetaType<cInputChannelSource*>("cInputChannelSource*");
    // The template argument is part of the name, so a signature has to spell out QVector<bool> to
    // match.
    qRegisterMetaType<QVector<bool>>("QVector<bool>");
    qRegisterMetaType<cChannelMapperManager*>("cChannelMapperManager*");
    qRegisterMetaType<cFLiConfig*>("cFLiConfig*");
    qRegisterMetaType<cSourceSelectorBackend*>("cSourceSelectorBackend*");
    qRegisterMetaType<cSourceSelectorSourceBackend*>("cSourceSelectorSourceBackend*");
    qRegisterMetaType<eSourceSelectorChannelTypes>("eSourceSelectorChannelTypes");
    // The rows of the routing lists. Each of these classes also has its pointer registered above,
    // so a single item can be passed on its own as well.
    RegisterObjectListModelType<cInputChannelBackend>();
    RegisterObjectListModelType<cZoneChannelBackend>();
    RegisterObjectListModelType<cGroupBackend>();
    RegisterObjectListModelType<cZoneInputCrossBackend>();
    RegisterObjectListModelType<cZoneZoneCrossBackend>();
    RegisterObjectListModelType<cFLiConfig>();
    RegisterObjectListModelType<cSourceSelectorSourceBackend>();
    // The second registration of this class. The pointer type above lets a property or signal hand
    // the object over; this one adds the name DirectOutFormBackend, which QML needs to refer to
    // the type itself.
    qmlRegisterUncreatableType<cDirectOutFormBackend>("Tamarind", 1, 0, "DirectOutFormBackend",
                                                      QStringLiteral("Created and owned by System Manager"));
    // The items of every patch-like grid.
    qRegisterMetaType<cIOGridLeftAxisItemBackend*>("cIOGridLeftAxisItemBackend*");
    qRegisterMetaType<cIOGridTopAxisItemBackend*>("cIOGridTopAxisItemBackend*");
    // The cell class has its pointer registered but no list model here, unlike the two axis
    // classes.
    qRegisterMetaType<cIOGridCellBackend*>("cIOGridCellBackend*");
    RegisterObjectListModelType<cIOGridLeftAxisItemBackend>();
    RegisterObjectListModelType<cIOGridTopAxisItemBackend>();
}

// Subsystem 8: processing editors and the preset library.
void RegisterEditorTypes()
{
    qRegisterMetaType<cCopyResetBackend*>("cCopyResetBackend*");
    qRegisterMetaType<cXOverGraphBackend*>("cXOverGraphBackend*");
    qRegisterMetaType<cAMMManagerBackend*>("cAMMManagerBackend*");
    qRegisterMetaType<cLibraryManager*>("cLibraryManager*");
    // Registered under a name for its modes, not for the backend: QML reads the enum values
    // through ChannelCopyResetMode, while the object itself arrives as the pointer type registered
    // above.
    qmlRegisterUncreatableType<cCopyResetBackend>("TamarindEnums", 1, 0, "ChannelCopyResetMode",
                                                  QStringLiteral("Not creatable as it is an enum type"));
    qmlRegisterUncreatableMetaObject(nLibraryEntryType::staticMetaObject, "Tamarind", 1, 0, "LibraryEntryType",
                                     QStringLiteral("Library Enum definitions only"));
    qRegisterMetaType<cLibraryEntry*>("cLibraryEntry*");
    RegisterPEQGraphTypes();
    qRegisterMetaType<cPEQBandDriverInterface*>("cPEQBandDriverInterface*");
    qRegisterMetaType<cPEQBandDrivers*>("cPEQBandDrivers*");
    // Takes the namespace's meta-object, as there is no class to register. Enums reach QML this
    // way when they are declared to Qt's meta-object system.
    qmlRegisterUncreatableMetaObject(nPEQ::staticMetaObject, "TamarindEnums", 1, 0, "PEQTypes",
                                     QStringLiteral("PEQ Enum definitions only"));
    // The module here is TBQml at version 2.0, while the types after it are in Tamarind 1.0, so a
    // document that uses both needs both imports.
    qmlRegisterType<cBandPassQmlBand>("TBQml", 2, 0, "BandPassQmlBand");
    qmlRegisterType<cCompQmlBackEnd>("Tamarind", 1, 0, "CompQmlBackEnd");
    qmlRegisterType<cLimiterQMLBackEnd>("Tamarind", 1, 0, "LimiterQmlBackEnd");
    // Not the class registered as LimiterQmlBackEnd just above, despite the similar name: that one
    // is created by QML, this one reaches QML as a pointer from C++.
    qRegisterMetaType<cLimiterBackend*>("cLimiterBackend*");
    qRegisterMetaType<cGateBackend*>("cGateBackend*");
    qRegisterMetaType<cCompressorBackend*>("cCompressorBackend*");
    qRegisterMetaType<cGEQFormBackend*>("cGEQFormBackend*");
    qRegisterMetaType<cGEQDriverInterface*>("cGEQDriverInterface*");
    qRegisterMetaType<cGEQBackend*>("cGEQBackend*");
    qRegisterMetaType<cGEQDriver*>("cGEQDriver*");
    qmlRegisterType<cGEQGraphBackend>("Tamarind", 1, 0, "GEQGraphBackend");
    // An abstract class cannot go through qmlRegisterType, whose creation code has to construct an
    // object. The uncreatable form needs no constructor and still gives QML the type's name.
    qmlRegisterUncreatableType<cGEQDriverInterface>("Tamarind", 1, 0, "GEQDriverInterface",
                                                    QStringLiteral("Cannot instantiate this abstract interface"));
    qmlRegisterUncreatableType<cGEQDriver>("Tamarind", 1, 0, "GEQDriver",
                                           QStringLiteral("Cannot instantiate this driver"));
    qmlRegisterUncreatableType<cGEQFormBackend>("Tamarind", 1, 0, "GEQFormBackend",
                                                QStringLiteral("GEQ Form Backend"));
    qmlRegisterUncreatableType<cGEQBackend>("Tamarind", 1, 0, "GEQBackend", QStringLiteral("GEQ Backend"));
    qRegisterMetaType<cAmbientCompensatorBackend*>("cAmbientCompensatorBackend*");
    qRegisterMetaType<cAMMBackend*>("cAMMBackend*");
    qRegisterMetaType<cAMMInputBackend*>("cAMMInputBackend*");
    qRegisterMetaType<cFilterPEQDriverInterface*>("cFilterPEQDriverInterface*");
    qRegisterMetaType<cSideChainPEQDriverInterface*>("cSideChainPEQDriverInterface*");
    qRegisterMetaType<cHistoryMeterDriver*>("cHistoryMeterDriver*");
}

// Subsystem 9: scenes.
void RegisterSceneTypes()
{
    qRegisterMetaType<cSceneManagerBackend*>("cSceneManagerBackend*");
    qRegisterMetaType<cSceneBackend*>("cSceneBackend*");
    // The list models are registered directly here, under the full template spelling with its
    // star. A property or signal that carries such a list has to use the same spelling.
    qRegisterMetaType<QQmlObjectListModel<cSceneBackend>*>("QQmlObjectListModel<cSceneBackend>*");
    qRegisterMetaType<cEmbeddedRecallFormBackend*>("cEmbeddedRecallFormBackend*");
    qRegisterMetaType<QQmlObjectListModel<cUnitInfo>*>("QQmlObjectListModel<cUnitInfo>*");
    qRegisterMetaType<QQmlObjectListModel<cEmbeddedRecallInfo>*>("QQmlObjectListModel<cEmbeddedRecallInfo>*");
    // Lets the loop-search status travel in signals and properties as its own type. The numbers
    // behind its enumerators become readable in QML through the EmbeddedRecall registration below.
    qRegisterMetaType<nEmbeddedRecall::eLoopSearcherStatus>("nEmbeddedRecall::eLoopSearcherStatus");
    qmlRegisterUncreatableType<cEmbeddedRecallFormBackend>(
        "Tamarind", 1, 0, "EmbeddedRecallFormBackend",
        QStringLiteral("Embedded Recall Form Backend Created by SceneManagerBackend"));
    // After this, EmbeddedRecall.LS_LOOP_DETECTED reads as 2 in QML. Q_ENUM_NS is what puts an
    // enum into this meta-object: eLoopSearcherStatus has it, eWalkResult does not and stays
    // unknown to QML.
    qmlRegisterUncreatableMetaObject(nEmbeddedRecall::staticMetaObject, "Tamarind", 1, 0, "EmbeddedRecall",
                                     QStringLiteral("Enum definitions only"));
    qRegisterMetaType<cCombinedSafesFiltersBackend*>("cCombinedSafesFiltersBackend*");
    qmlRegisterUncreatableType<cSceneBackend>("Tamarind", 1, 0, "SceneBackend",
                                              QStringLiteral("SceneBackend is made by the scene-manager backend"));
    qRegisterMetaType<cScheduledEventsManagerBackend*>("cScheduledEventsManagerBackend*");
    qRegisterMetaType<cScheduledEventBackend*>("cScheduledEventBackend*");
    qRegisterMetaType<QQmlObjectListModel<cScheduledEventBackend>*>("QQmlObjectListModel<cScheduledEventBackend>*");
    qRegisterMetaType<cSceneCrossfadeBackend*>("cSceneCrossfadeBackend*");
    qRegisterMetaType<cCrossfadeGridBackend*>("cCrossfadeGridBackend*");
    qRegisterMetaType<cSafesFilterBackend*>("cSafesFilterBackend*");
    // Axis nodes and cells are registered twice, as single pointers here and as list models below;
    // the two entries are independent, and one does not bring the other.
    qRegisterMetaType<cCheckBoxGridAxisNode*>("cCheckBoxGridAxisNode*");
    qRegisterMetaType<cCheckBoxGridCell*>("cCheckBoxGridCell*");
    qRegisterMetaType<QQmlObjectListModel<cCheckBoxGridAxisNode>*>("QQmlObjectListModel<cCheckBoxGridAxisNode>*");
    qRegisterMetaType<QQmlObjectListModel<cCheckBoxGridCell>*>("QQmlObjectListModel<cCheckBoxGridCell>*");
    qRegisterMetaType<QQmlObjectListModel<cSafesFilterBackend>*>("QQmlObjectListModel<cSafesFilterBackend>*");
}

// Subsystem 10: wall controllers and GPIO.
void RegisterControllerTypes()
{
    // The enum as a value type; its enumerators get their QML name at the end of this function. A
    // new enumerator needs no change in either place.
    qRegisterMetaType<nSystemManagerControllers::eControllerType>("nSystemManagerControllers::eControllerType");
    qRegisterMetaType<cIPCStatusHub*>("cIPCStatusHub*");
    qRegisterMetaType<cIPCUnitManager*>("cIPCUnitManager*");
    qRegisterMetaType<cIPCStatusManager*>("cIPCStatusManager*");
    qRegisterMetaType<cIPCStatusManagerList*>("cIPCStatusManagerList*");
    qRegisterMetaType<QQmlObjectListModel<cIPCStatusManagerList>*>("QQmlObjectListModel<cIPCStatusManagerList>*");
    qRegisterMetaType<QQmlObjectListModel<cIPCStatusManager>*>("QQmlObjectListModel<cIPCStatusManager>*");
    qRegisterMetaType<cIPCItemDisplay*>("cIPCItemDisplay*");
    qRegisterMetaType<cIPCSoftControlSettingBackend*>("cIPCSoftControlSettingBackend*");
    qRegisterMetaType<cIPCContinuousControlSettingBackend*>("cIPCContinuousControlSettingBackend*");
    // The simulated controller screens.
    qRegisterMetaType<cQtSignalSlotLCDScreenDriver*>("cQtSignalSlotLCDScreenDriver*");
    qRegisterMetaType<cIPCPopoutManager*>("cIPCPopoutManager");
    qmlRegisterUncreatableType<cIPCPopoutManager>("Tamarind", 1, 0, "IPCPopoutManager",
                                                  QStringLiteral("Created and owned by system manager"));
    // The simulator windows' backends and their lists of drivers.
    qRegisterMetaType<cIPCSimulatorBackend*>("cIPCSimulatorBackend*");
    qRegisterMetaType<cIPCtlrSimUtilityStripBackend*>("cIPCtlrSimUtilityStripBackend*");
    qRegisterMetaType<cIPCSimulatorStripBackend*>("cIPCSimulatorStripBackend");
    qRegisterMetaType<QQmlObjectListModel<cIPCSimulatorStripBackend>*>("QQmlObjectListModel<cIPCSimulatorStripBackend>*");
    qRegisterMetaType<QQmlObjectListModel<cQtBooleanSwitchDriver>*>("QQmlObjectListModel<cQtBooleanSwitchDriver>*");
    qRegisterMetaType<QQmlObjectListModel<cQtIntegerSwitchDriver>*>("QQmlObjectListModel<cQtIntegerSwitchDriver>*");
    qmlRegisterUncreatableMetaObject(nSystemManagerControllers::staticMetaObject, "Tamarind", 1, 0,
                                     "SystemManagerControllers",
                                     QStringLiteral("WC GPIO controller enum definitions"));
}

// Subsystem 11: MIDI.
void RegisterMIDITypes()
{
    // A pointer registration alone: QML can use an object it is handed through a property or
    // signal, but has no name by which to create one or declare a property of its type.
    qRegisterMetaType<cSSLMIDIBackend*>("cSSLMIDIBackend*");
}

// Subsystem 12: expansion and firmware update.
void RegisterExpansionTypes()
{
    // As with MIDI, these backends get pointer types but no QML names, so their objects have to
    // come from C++.
    qRegisterMetaType<cUpdaterBackend*>("cUpdaterBackend*");
    qRegisterMetaType<cPortBBackend*>("cPortBBackend*");
    qRegisterMetaType<cLariatStatusBackend*>("cLariatStatusBackend*");
    qRegisterMetaType<cLariatDeviceStatusBackend*>("cLariatDeviceStatusBackend*");
}
} // namespace

// The local functions are invisible outside this source file, so a new one takes effect only when
// it is called from here. Registration has to precede the first use of a type: a QML document that
// is loaded earlier fails on the unknown name.
void RegisterMetaTypes()
{
    RegisterObjectNetworkTypes();
    RegisterUnitAudioTypes();
    RegisterEventLogAndAccountTypes();
    RegisterShellTypes();
    RegisterQmlSupportAndDriverTypes();
    RegisterRoutingTypes();
    RegisterEditorTypes();
    RegisterSceneTypes();
    RegisterControllerTypes();
    RegisterMIDITypes();
    RegisterExpansionTypes();
}
