#pragma once
// The unit core's composition root. The constructor builds every object of
// the unit in one fixed order - objects look up and link to those built
// before them, and every persistent object claims its non-volatile blocks
// as it is built, so the order is also the layout of the non-volatile file.
// The root owns all it builds, relays the mixer-configuration, stereo and
// recall-filter changes that concern several objects, and tears everything
// down in a fixed order.
//
// Constructor and destructor run on one thread holding the dispatch lock
// (SyscallMessagesPollLock): they create, link and delete net objects. The
// relays run on their caller's thread, the syscall thread. A hardware
// failure does not stop construction early in the sense of an error: the
// root ends with the failure code as the boot status that "Box
// Identification" answers.

#include "TBNetTypes.h"
#include "audio/cMixerConfigurationNonVolatile.h"
#include "system/eHardwareFailure.h"

#include <QString>

#include <vector>

class cApplicationBase;
class cAudioCoreDM;
class cChromaticMeter;
class cClockSourceSelectorDriver;
class cCustomIPSend;
class cDateTimeManager;
class cEmbeddedPatchRecall;
class cEthernetSwitchSetup;
class cGPIOUSBDriver;
class cKVIdentification;
class cLariatStatusManager;
class cLevelSensingSoftSwitches;
class cMacAddressManager;
class cMixFPGASensorsDriver;
class cModMiniTestDriver;
class cAEC16ModuleDriver;
class cNonVolatileStorageManager;
class cPSUStatusMonitorDriver;
class cRGBLEDUSBDriver;
class cSceneCustomMIDI;
class cSceneManagerIntermediate;
class cScheduledEventManager;
class cTCPMidiServerThread;
class cUSBDevice;
class cUSBManager;
class cUnitSceneManager;
class cUnitSceneSafesOrRecallFilter;
class cUnitSceneStorageManager;
class cUpdateUploader;
class cUserProfileManager;
class ciMX6GPIO;
namespace CustomController
{
class cConfigManagerTamarind;
}

class cKVBox : public cMixerConfigurationRelay
{
public:
    static constexpr qint64 NON_VOLATILE_SIZE = 0x200000;
    // Module type when no expansion module is fitted (or no device exists).
    static constexpr SLONG NO_MODULE = 63;
    static constexpr SLONG MODULE_AEC16 = 1;
    static constexpr SLONG MODULE_MINI_TEST = 33;
    static constexpr UBYTE READY_PIN = 73;

    // application: the application object (its status-parent part becomes
    // the Lariat status manager's parent), or null. device: the USB device
    // stream to use (tests); null means none, as in the desktop offline mode.
    explicit cKVBox(cApplicationBase* application, cUSBDevice* device = nullptr);
    ~cKVBox() override;

    // One call per object-network tick on a unit; nothing calls it in the
    // desktop application.
    void TickEvent();
    void DestroyTCPMIDIServerThread();

    // The TCP MIDI server's ports (plain and TLS) for every unit core built
    // from now on; 0 binds any free port (the server thread reports the
    // port bound). Set before the unit is built, like the data root: it is
    // read without a lock.
    static void SetTCPMIDIPorts(quint16 plainPort, quint16 tlsPort);

    // Relays from the mixer configuration and the scene side.
    void MixerConfigAboutToChange() override;
    void CurrentSettingsStored(bool flag) override;
    void MixerConfigChanged(bool flag) override;
    // The current settings could not be captured: the pending configuration
    // change is dropped and the unchanged configuration informed.
    void CurrentSettingsNotStored();
    void InputStereoChanged(UBYTE pair) override;
    void ZoneStereoChanged(UBYTE pair) override;
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters);

    eHardwareFailure GetHardwareFailure() const { return mHardwareFailure; }
    SLONG GetModuleType() const { return mModuleType; }
    const QString& GetFindMeText() const { return mFindMeText; }
    cNonVolatileStorageManager* GetStorage() const { return mStorage; }
    cMixerConfigurationNonVolatile* GetMixerConfiguration() const { return mMixerConfiguration; }
    cAudioCoreDM* GetAudioCore() const { return mAudioCore; }
    cUSBManager* GetUSBManager() const { return mUSBManager; }
    cKVIdentification* GetIdentification() const { return mIdentification; }
    cEthernetSwitchSetup* GetEthernetSwitch() const { return mEthernetSwitch; }
    cTCPMidiServerThread* GetTCPMIDIServerThread() const { return mTCPMidiServerThread; }
    cUserProfileManager* GetUserProfiles() const { return mUserProfiles; }
    cUnitSceneManager* GetUnitSceneManager() const { return mUnitSceneManager; }
    cSceneManagerIntermediate* GetSceneManagerIntermediate() const { return mSceneManagerIntermediate; }
    cScheduledEventManager* GetScheduledEventManager() const { return mScheduledEventManager; }
    CustomController::cConfigManagerTamarind* GetCustomControllerConfig() const { return mCustomControllerConfig; }

    // The allocator's position after each top-level step of construction,
    // in order, with the step's name (layout checks).
    struct sLayoutMark {
        const char* mStep;
        qint64 mOffset;
    };
    const std::vector<sLayoutMark>& GetLayoutMarks() const { return mLayoutMarks; }

private:
    void Build(cApplicationBase* application, cUSBDevice* device);
    void MarkLayout(const char* step);
    void CreateAssignments();
    void CreateFindMe();

    eHardwareFailure mHardwareFailure = HARDWARE_FAILURE_NONE;
    SLONG mModuleType = NO_MODULE;
    QString mFindMeText;
    std::vector<sLayoutMark> mLayoutMarks;

    ciMX6GPIO* mGPIO = nullptr;
    cNonVolatileStorageManager* mStorage = nullptr;
    cMixerConfigurationNonVolatile* mMixerConfiguration = nullptr;
    cUSBManager* mUSBManager = nullptr;
    cKVIdentification* mIdentification = nullptr;
    cUserProfileManager* mUserProfiles = nullptr;
    cDateTimeManager* mDateTimeManager = nullptr;
    cMacAddressManager* mMacAddressManager = nullptr;
    cPSUStatusMonitorDriver* mPSUStatusDriver = nullptr;
    cEthernetSwitchSetup* mEthernetSwitch = nullptr;
    cAEC16ModuleDriver* mAECModuleDriver = nullptr;
    cModMiniTestDriver* mModMiniTestDriver = nullptr;
    cEmbeddedPatchRecall* mEmbeddedPatchRecall = nullptr;
    cLariatStatusManager* mLariatStatusManager = nullptr;
    cAudioCoreDM* mAudioCore = nullptr;
    cGPIOUSBDriver* mGPIODriver = nullptr;
    cLevelSensingSoftSwitches* mLevelSensingSoftSwitches = nullptr;
    cSceneCustomMIDI* mSceneCustomMIDI = nullptr;
    cCustomIPSend* mCustomIPSend = nullptr;
    cClockSourceSelectorDriver* mClockSourceDriver = nullptr;
    cRGBLEDUSBDriver* mRGBLEDDriver = nullptr;
    cChromaticMeter* mChromaticMeter = nullptr;
    cMixFPGASensorsDriver* mFPGASensorsDriver = nullptr;
    cTCPMidiServerThread* mTCPMidiServerThread = nullptr;
    cScheduledEventManager* mScheduledEventManager = nullptr;
    cUpdateUploader* mUpdateUploader = nullptr;
    cUnitSceneStorageManager* mSceneStorage = nullptr;
    cUnitSceneManager* mUnitSceneManager = nullptr;
    cSceneManagerIntermediate* mSceneManagerIntermediate = nullptr;
    CustomController::cConfigManagerTamarind* mCustomControllerConfig = nullptr;

    cKVBox(const cKVBox&) = delete;
    cKVBox& operator=(const cKVBox&) = delete;
};
