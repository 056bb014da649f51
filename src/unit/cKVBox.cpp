/*
 * Builds the unit's objects in dependency order, passes configuration changes between them and
 * takes them down again. Build creates storage and mixer configuration first, then the USB manager
 * and its drivers, the audio core, and the scene and controller objects that work on top. It can
 * stop early on a hardware failure, so the forwarding methods test their pointers before use. A
 * mixer change runs from MixerConfigAboutToChange through CurrentSettingsStored to
 * MixerConfigChanged, with the settings stored before and restored after.
 */
#include "cKVBox.h"

#include "OwnedPointers.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioCoreDM.h"
#include "audio/cChromaticMeter.h"
#include "audio/cClockSourceSelectorDriver.h"
#include "audio/cUSBManager.h"
#include "midi/cConfigManagerTamarind.h"
#include "controllers/cCustomIPSend.h"
#include "scenes/cEmbeddedPatchRecall.h"
#include "cFileLocations.h"
#include "cLariatStatusManager.h"
#include "controllers/cLevelSensingSoftSwitches.h"
#include "cNonVolatileStorageManager.h"
#include "midi/cSceneCustomMIDI.h"
#include "midi/cTCPMidiServerThread.h"
#include "scenes/cScheduledEventManager.h"
#include "cSystemBuilder.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "expansion/cUpdateUploader.h"
#include "controllers/cGPIOUSBDriver.h"
#include "processing/cAEC16ModuleDriver.h"
#include "scenes/cSceneManagerIntermediate.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "system/cDateTimeManager.h"
#include "system/cEthernetSwitchSetup.h"
#include "system/cKVIdentification.h"
#include "system/cMacAddressManager.h"
#include "system/cMainframeFPGAProgramming.h"
#include "system/cMixFPGASensorsDriver.h"
#include "system/cModMiniTestDriver.h"
#include "system/cPSUStatusMonitorDriver.h"
#include "system/cRGBLEDUSBDriver.h"
#include "system/cUserProfileManager.h"
#include "system/ciMX6GPIO.h"

#include <QDir>

#include <cstdio>

namespace
{
// CreateFindMe spells the same version and revision out again in separate parts, so both places
// must change together.
const char* const VERSION_TEXT = "V1.03 - Rev. 62957";
const char* const MICROCONTROLLER_VERSION = "Version 1.1";

// Build reads these once, when it creates the MIDI server. SetTCPMIDIPorts therefore has to be
// called before the box is constructed; a later call does not reach a running server.
quint16 gTCPMIDIPlainPort = cTCPMidiServerThread::PLAIN_PORT;
quint16 gTCPMIDITLSPort = cTCPMidiServerThread::TLS_PORT;
} // namespace

cKVBox::cKVBox(cApplicationBase* application, cUSBDevice* device)
{
    Build(application, device);
}

// Runs in stages and returns early after a USB or FPGA failure. Identification, user profiles and
// the find-me text exist on every path, so a failed unit can still be found and report its state.
// The order also fixes the order of the storage claims, see MarkLayout.
void cKVBox::Build(cApplicationBase* application, cUSBDevice* device)
{
    std::printf("ZRM\r\nVersion - %s\r\nBuild Date - %s, Time - %s\r\n", VERSION_TEXT, __DATE__, __TIME__);
    std::fflush(stdout);

    mGPIO = new ciMX6GPIO();
    // The switch is read before any storage exists, because a reset has to empty the data
    // directory before later objects read from it. The storage manager gets the same flag.
    const bool factoryReset = mGPIO->GetDIPSwitch(0);
    if (factoryReset)
        QDir(cFileLocations::DataDirectory()).removeRecursively();

    mStorage = new cNonVolatileStorageManager(cFileLocations::NonVolatileFilePath(), NON_VOLATILE_SIZE,
                                              factoryReset, true);
    MarkLayout("storage");
    mMixerConfiguration = new cMixerConfigurationNonVolatile(*mStorage, this);
    MarkLayout("mixer configuration");

    // The desktop has no device file; a device stream (tests) stands for one.
    mUSBManager = new cUSBManager(nullptr, MICROCONTROLLER_VERSION, device);
    // Recorded before the identification object is created, which takes the failure as a
    // constructor argument.
    if (mUSBManager->GetHardwareFailure())
        mHardwareFailure = HARDWARE_FAILURE_USB;
    mIdentification = new cKVIdentification(mGPIO, mUSBManager->GetVersion(), mHardwareFailure);
    mUserProfiles = new cUserProfileManager(mGPIO->GetDIPSwitch(1));
    MarkLayout("identification and user profiles");
    if (mHardwareFailure != HARDWARE_FAILURE_NONE) {
        CreateFindMe();
        return;
    }

    mDateTimeManager = new cDateTimeManager("Date Time Manager", mUSBManager);
    TRACE_DIAG("Application Started - %s", VERSION_TEXT);
    mMacAddressManager = new cMacAddressManager(mUSBManager);
    mPSUStatusDriver = new cPSUStatusMonitorDriver(mUSBManager);
    if (mUSBManager->HasDevice()) {
        mEthernetSwitch = new cEthernetSwitchSetup(mUSBManager);
        // The programming object lives only for this block, so its result and the module type are
        // copied into members. The module type then selects at most one module driver and is also
        // handed to the audio core.
        cMainframeFPGAProgramming programming(mUSBManager);
        mHardwareFailure = programming.GetResult();
        mModuleType = programming.GetModuleType();
        if (mModuleType == MODULE_AEC16)
            mAECModuleDriver = new cAEC16ModuleDriver(mUSBManager);
        else if (mModuleType == MODULE_MINI_TEST)
            mModMiniTestDriver = new cModMiniTestDriver(mUSBManager);
    } else {
        mModuleType = NO_MODULE;
    }
    MarkLayout("platform drivers");
    if (mHardwareFailure != HARDWARE_FAILURE_NONE) {
        // The identification object was built while the status was still free of failures, so this
        // later result has to be handed to it separately.
        mIdentification->SetBootStatus(mHardwareFailure);
        CreateFindMe();
        return;
    }

    mEmbeddedPatchRecall = new cEmbeddedPatchRecall(*mIdentification);
    mLariatStatusManager = new cLariatStatusManager(application, LARIAT_LOCATION_TANDEM_PORT,
                                                    "Unit Lariat Status Manager", 10);
    // mEthernetSwitch is set only when a USB device is present, so without one the audio core is
    // given the pointer without a switch behind it.
    mAudioCore = new cAudioCoreDM(mUSBManager, *mStorage, *mMixerConfiguration, mEthernetSwitch,
                                  mMacAddressManager, mModuleType);
    MarkLayout("audio core");
    mGPIODriver = new cGPIOUSBDriver(mUSBManager, *mStorage);
    MarkLayout("GPIO");
    mLevelSensingSoftSwitches = new cLevelSensingSoftSwitches("level Sensing Soft Switch Manager", *mStorage);
    MarkLayout("level sensing");
    mSceneCustomMIDI = new cSceneCustomMIDI("Scene Custom MIDI", "MIDI Manager");
    mCustomIPSend = new cCustomIPSend("Custom IP Send");
    mLariatStatusManager->CreateAssignments("SB Net Object");
    mClockSourceDriver = new cClockSourceSelectorDriver(mUSBManager, *mStorage);
    MarkLayout("clock source");
    mRGBLEDDriver = new cRGBLEDUSBDriver(mUSBManager);
    mChromaticMeter = new cChromaticMeter(*mStorage);
    MarkLayout("chromatic meter");
    mFPGASensorsDriver = new cMixFPGASensorsDriver(mUSBManager, 0x5F, 0xE0, "Kintex", ePrintControl(2), true, false, 0,
                                                   false, 0);

    // The security level read from its file at start: 0 plain, 1 TLS with
    // login, 2 no server.
    const UBYTE security = mIdentification->GetTCPMIDISecurity();
    if (security != 2) {
        mTCPMidiServerThread =
            new cTCPMidiServerThread(security == 1, mUserProfiles, gTCPMIDIPlainPort, gTCPMIDITLSPort);
        mTCPMidiServerThread->start(QThread::InheritPriority);
    }

    mScheduledEventManager = new cScheduledEventManager("Scheduled Events Manager", *mStorage);
    MarkLayout("scheduled events");
    mUpdateUploader = new cUpdateUploader(mUSBManager->GetVersion(), mUserProfiles);
    // Created before the scene manager, which takes it as an argument; the destructor deletes the
    // two in the opposite order.
    mSceneStorage = new cUnitSceneStorageManager();
    mUnitSceneManager =
        new cUnitSceneManager("Unit Scene Manager", this, mSceneStorage, *mStorage, *mMixerConfiguration);
    MarkLayout("unit scene manager");
    mSceneManagerIntermediate = new cSceneManagerIntermediate(this);
    mCustomControllerConfig =
        new CustomController::cConfigManagerTamarind(mUserProfiles, mUnitSceneManager, *mMixerConfiguration);

    mAudioCore->CreateExpansionModuleObjects(mUSBManager);
    mAudioCore->CreateNetObjects(*mStorage);
    MarkLayout("expansion objects");
    // The power-up scene is recalled only after the audio core has created its expansion and net
    // objects, so that they exist when the settings arrive.
    mUnitSceneManager->RecallPowerupScene();

    CreateAssignments();
    CreateFindMe();
}

// The ready pin goes low first, while the USB manager can still drive it. After that, users go
// before what they use: the objects given the USB manager are deleted ahead of it, the scene
// manager ahead of its scene storage, and the non-volatile storage comes last because many of the
// others were built on a reference to it.
cKVBox::~cKVBox()
{
    if (mUSBManager)
        mUSBManager->USBSetPortPin(READY_PIN, false);
    DeleteAndClear(mIdentification);
    DeleteAndClear(mUpdateUploader);
    DeleteAndClear(mScheduledEventManager);
    DeleteAndClear(mModMiniTestDriver);
    DeleteAndClear(mAECModuleDriver);
    DeleteAndClear(mCustomControllerConfig);
    DeleteAndClear(mFPGASensorsDriver);
    DeleteAndClear(mGPIODriver);
    DeleteAndClear(mLevelSensingSoftSwitches);
    DeleteAndClear(mChromaticMeter);
    DeleteAndClear(mRGBLEDDriver);
    DeleteAndClear(mAudioCore);
    DeleteAndClear(mSceneManagerIntermediate);
    DeleteAndClear(mUnitSceneManager);
    DeleteAndClear(mSceneStorage);
    // The MIDI server reads the user profiles for its logins: it stops
    // before they go.
    DestroyTCPMIDIServerThread();
    DeleteAndClear(mUserProfiles);
    DeleteAndClear(mClockSourceDriver);
    DeleteAndClear(mEmbeddedPatchRecall);
    DeleteAndClear(mDateTimeManager);
    DeleteAndClear(mGPIO);
    DeleteAndClear(mEthernetSwitch);
    DeleteAndClear(mMacAddressManager);
    DeleteAndClear(mPSUStatusDriver);
    DeleteAndClear(mUSBManager);
    DeleteAndClear(mMixerConfiguration);
    DeleteAndClear(mLariatStatusManager);
    DeleteAndClear(mSceneCustomMIDI);
    DeleteAndClear(mCustomIPSend);
    DeleteAndClear(mStorage);
}

void cKVBox::TickEvent()
{
    if (mUSBManager)
        mUSBManager->KickerTick();
}

// The thread is stopped before its object is deleted. There is no thread when security is 2 or
// Build returned early, and clearing the pointer makes a second call harmless.
void cKVBox::DestroyTCPMIDIServerThread()
{
    if (!mTCPMidiServerThread)
        return;
    mTCPMidiServerThread->Stop();
    DeleteAndClear(mTCPMidiServerThread);
}

void cKVBox::SetTCPMIDIPorts(quint16 plainPort, quint16 tlsPort)
{
    gTCPMIDIPlainPort = plainPort;
    gTCPMIDITLSPort = tlsPort;
}

// First step of a mixer change. With a scene intermediate the current settings are stored first,
// and this method does not go on by itself; without one there is nothing to store, so the next
// step follows at once with false.
void cKVBox::MixerConfigAboutToChange()
{
    if (mSceneManagerIntermediate)
        mSceneManagerIntermediate->StoreCurrentSettings();
    else
        CurrentSettingsStored(false);
}

// Second step. The mixer configuration is told last, after the scene manager and the audio core
// have had their turn with the old layout.
void cKVBox::CurrentSettingsStored(bool flag)
{
    if (mUnitSceneManager)
        mUnitSceneManager->NewMixerConfiguration(flag);
    if (mAudioCore)
        mAudioCore->MixerConfigAboutToChange();
    if (mMixerConfiguration)
        mMixerConfiguration->CurrentSettingsStored(flag);
}

// The way out when storing failed: the pending change is dropped, and the audio core and scene
// manager are not told.
void cKVBox::CurrentSettingsNotStored()
{
    if (mMixerConfiguration)
        mMixerConfiguration->AbandonPendingChange();
}

// Last step. The audio core adapts to the new layout before the settings are restored into it, and
// a true flag skips that restore. The controller configuration follows at the end.
void cKVBox::MixerConfigChanged(bool flag)
{
    if (mAudioCore)
        mAudioCore->MixerConfigChanged();
    if (!flag && mSceneManagerIntermediate)
        mSceneManagerIntermediate->RestoreCurrentSettings();
    if (mCustomControllerConfig)
        mCustomControllerConfig->NewZoneConfiguration(*mMixerConfiguration);
}

// The audio core gets just the pair that changed, while the controller configuration is given the
// whole mixer configuration again.
void cKVBox::InputStereoChanged(UBYTE pair)
{
    if (mAudioCore)
        mAudioCore->InputStereoChanged(pair);
    if (mCustomControllerConfig)
        mCustomControllerConfig->NewInputConfiguration(*mMixerConfiguration);
}

void cKVBox::ZoneStereoChanged(UBYTE pair)
{
    if (mAudioCore)
        mAudioCore->ZoneStereoChanged(pair);
    if (mCustomControllerConfig)
        mCustomControllerConfig->NewZoneConfiguration(*mMixerConfiguration);
}

void cKVBox::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    if (mAudioCore)
        mAudioCore->SetRecallFilters(filters);
    // The second GPI and GPO flags are read at first index + 1, so the enumerators of each pair
    // must stay next to each other.
    const bool* other = filters.mOther.mFlags;
    if (mGPIODriver) {
        // Unit GPI 1 and 2, then GPO 1 and 2, in the unit-wide section.
        const bool inputs[2] = {other[sOtherSceneSafeRecallFilter::UNIT_GPI_1],
                                other[sOtherSceneSafeRecallFilter::UNIT_GPI_1 + 1]};
        const bool outputs[2] = {other[sOtherSceneSafeRecallFilter::UNIT_GPO_1],
                                 other[sOtherSceneSafeRecallFilter::UNIT_GPO_1 + 1]};
        mGPIODriver->SetSceneFilters(inputs, outputs);
    }
    // Passes the address of the first switch flag inside filters rather than a copy, so the flags
    // for these switches must stay together from that index on.
    if (mLevelSensingSoftSwitches)
        mLevelSensingSoftSwitches->SetPresetFilters(&other[sOtherSceneSafeRecallFilter::LEVEL_SENSING_SWITCH]);
}

// Notes the next free storage offset after a construction step, so the difference between two
// marks is what the step between them claimed: with "audio core" at 4000 and "GPIO" at 4060, the
// GPIO driver took 60. Moving a step in Build, or changing its claims, shifts the offsets of the
// steps after it, and sentinel checks like the one in cXOverLevelControl would then no longer find
// their values.
void cKVBox::MarkLayout(const char* step)
{
    mLayoutMarks.push_back({step, mStorage ? mStorage->GetNextFreeOffset() : 0});
}

void cKVBox::CreateAssignments()
{
    if (!gSystemBuilder)
        return;
    // The chromatic meter drives the front-panel LED's colour; the metering
    // repeater's tuner level drives the chromatic meter.
    const struct {
        const char* mSource;
        UWORD mSourceMethod;
        const char* mDestination;
        UWORD mDestinationMethod;
    } links[] = {{"Chromatic Meter", 0x100F, "Front Panel RGB LED", 0x1003},
                 {"Metering Repeater", 0x15FA, "Chromatic Meter", 0x0100}};
    // Objects are named by path, not by pointer, so a renamed net object must be renamed in the
    // table above as well.
    for (const auto& link : links) {
        sParameterLinkingCommand command;
        command.SetSourcePath(link.mSource);
        command.SetDestinationPath(link.mDestination);
        command.mSourceParameter = link.mSourceMethod;
        command.mDestinationParameter = link.mDestinationMethod;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

// Gives {"V":["1","0","3"], "N":"ZRM-64", "REV":" - Rev. 62957"}. Passing the five strings in one
// arg call fills the places in a single pass, so a percent sign in a value would not be taken for
// another place.
void cKVBox::CreateFindMe()
{
    mFindMeText = QStringLiteral("{\"V\":[\"%1\",\"%2\",\"%3\"], \"N\":\"%4\", \"REV\":\"%5\"}")
                      .arg(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("3"),
                           QStringLiteral("ZRM-64"), QStringLiteral(" - Rev. 62957"));
}
