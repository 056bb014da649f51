#pragma once
// The unit's audio composition root: builds, owns and tears down every
// audio object (FPGA models and drivers, mixers, channel mapper, metering,
// input and mix channels, the "- Intermediate" objects of stereo pairs,
// source selectors, names, expander drivers, automatic mixing) and rebuilds
// what a mixer-configuration, input-pair or zone-pair change touches.
//
// Construction order is also the non-volatile layout: every persistent
// object claims its blocks as it is built. Mix channels all claim the same,
// so a configuration change winds the allocator back to the first mix
// channel, rebuilds them over their own blocks and puts it back.
//
// No thread and no lock of its own: construction and destruction run inside
// the unit root's, under the dispatch lock; the relays run on the syscall
// thread. Link commands are queued with the system builder, so a relay
// returns before its links exist.

#include "TBNetTypes.h"
#include "audio/cChannelMapper.h"

#include <QtGlobal>

#include <cstdint>

class cAECController;
class cAmbientNoiseCompensator;
class cChannelMapperUSBDriver;
class cDelaySettings;
class cDirectOutputGlobal;
class cEthernetSwitchSetup;
class cFPGADelayUnit;
class cFPGAInputProc;
class cFPGAMixProc;
class cFPGAMixer;
class cFPGAMonitorProc;
class cIPCtlrManagerHolderBase;
class cMIDISoftControlManager;
class cMacAddressManager;
class cMeteringDriver;
class cMixFPGAHighSpeedLinkStatusDriver;
class cMixMixerDriver;
class cMixerConfigurationBase;
class cMixerDriver;
class cNameColourManager;
class cNonVolatileStorageManager;
class cPortBPlusLariatDriver;
class cPortBPlusManager;
class cPortBSocketType;
class cSBDriver;
class cSourceSelectorController;
class cUSBDriverFDSP;
class cUSBManager;
class cUnitMIDIManager;
class cUnitMeteringRepeater;
class cUnitMicPreInputDriver;
class cUnitSceneSafesOrRecallFilter;
class cXOverLevelControl;
class cZerodBInput;
struct sInputSceneSafeRecallFilter;
struct sMixSceneSafeRecallFilter;

class cAudioCoreDM : public cInsertAssignmentListener
{
public:
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_MIXES = 64;
    static constexpr int NUMBER_OF_GROUPS = 32;
    static constexpr int NUMBER_OF_SIGNAL_GENERATORS = 8;
    static constexpr int MAX_XOVER_WAYS = 4;
    static constexpr UBYTE READY_PIN = 73;
    // Module type 1: a 16-channel echo-canceller module is fitted.
    static constexpr SLONG MODULE_AEC16 = 1;

    cAudioCoreDM(cUSBManager* usb, cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                 cEthernetSwitchSetup* ethernetSwitch, cMacAddressManager* macAddressManager,
                 SLONG expansionModuleType);
    ~cAudioCoreDM() override;

    void CreateExpansionModuleObjects(cUSBManager* usb);
    void CreateNetObjects(cNonVolatileStorageManager& storage);

    void MixerConfigAboutToChange();
    void MixerConfigChanged();
    void InputStereoChanged(UBYTE pair);
    void ZoneStereoChanged(UBYTE pair);

    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters);
    void InputRecallFilterChanged(UBYTE channel, const sInputSceneSafeRecallFilter& filter);
    void MixRecallFilterChanged(UBYTE zone, const sMixSceneSafeRecallFilter& filter);

    void AssignInputInsert1(UBYTE channel, bool assigned) override;
    void AssignInputInsert2(UBYTE channel, bool assigned) override;
    void AssignZoneInsert(UBYTE zone, bool assigned) override;
    void NewSourceSelectorSource(UBYTE selector, UBYTE source);
    void RefreshSideChainSources();
    void LinkInputDattens(UBYTE leftChannel, bool remove);

    // For the unit root and for tests.
    cMixerDriver* GetMixerDriver() const { return mMixerDriver; }
    cMixMixerDriver* GetMixMixerDriver() const { return mMixMixerDriver; }
    cChannelMapper* GetChannelMapper() const;
    cAmbientNoiseCompensator* GetNoiseCompensator(int zone) const
    {
        return zone >= 0 && zone < NUMBER_OF_MIXES ? mNoiseCompensators[zone] : nullptr;
    }
    cSourceSelectorController* GetSourceSelector(int zone) const
    {
        return zone >= 0 && zone < NUMBER_OF_MIXES ? mSourceSelectors[zone] : nullptr;
    }
    cSBDriver* GetTandemDriver() const { return mSBDriver; }
    cPortBPlusLariatDriver* GetPortBDriver() const { return mPortBDriver; }
    cNameColourManager* GetNameColourManager(int index) const
    {
        return index >= 0 && index < 4 ? mNameColourManagers[index] : nullptr;
    }
    qint64 GetMixStorageStart() const { return mMixStorageStart; }
    cAECController* GetAECController() const { return mAECController; }

private:
    enum eNameColourManager { NC_INPUTS = 0, NC_ZONES = 1, NC_GROUPS = 2, NC_XOVERS = 3 };

    void CreateAudioCoreObjects();
    void DestroyAudioCoreObjects();

    cMixerConfigurationBase& mConfiguration;
    cNonVolatileStorageManager& mStorage;
    cUSBManager* mUSBManager;
    cMacAddressManager* mMacAddressManager;
    cEthernetSwitchSetup* mEthernetSwitch;
    SLONG mExpansionModuleType;

    cChannelMapperUSBDriver* mChannelMapperDriver = nullptr;
    cUnitMicPreInputDriver* mMicPreDriver = nullptr;
    cMixFPGAHighSpeedLinkStatusDriver* mLinkStatusDriver = nullptr;
    cPortBPlusManager* mPortBManager = nullptr;
    cPortBSocketType* mPortBSocketTypes = nullptr;
    cSBDriver* mSBDriver = nullptr;
    cPortBPlusLariatDriver* mPortBDriver = nullptr;
    cUSBDriverFDSP* mFDSPDriver = nullptr;
    cFPGAMixer* mFPGAMixer = nullptr;
    cFPGAInputProc* mInputProcessor = nullptr;
    cFPGAMixProc* mMixProcessor = nullptr;
    cFPGAMonitorProc* mMonitorProcessor = nullptr;
    cFPGADelayUnit* mDelayUnit = nullptr;
    cMixerDriver* mMixerDriver = nullptr;
    cMixMixerDriver* mMixMixerDriver = nullptr;
    cMeteringDriver* mMeteringDriver = nullptr;
    cDirectOutputGlobal* mDirectOutputGlobal = nullptr;
    qint64 mMixStorageStart = 0;
    cDelaySettings* mDelaySettings = nullptr;
    cAECController* mAECController = nullptr;
    cSourceSelectorController* mSourceSelectors[NUMBER_OF_MIXES] = {};
    cUnitMeteringRepeater* mMeteringRepeater = nullptr;
    cIPCtlrManagerHolderBase* mIPControllerHolder = nullptr;
    cNameColourManager* mNameColourManagers[4] = {};
    cZerodBInput* mZerodBInput = nullptr;
    cMIDISoftControlManager* mMIDISoftControlManager = nullptr;
    cUnitMIDIManager* mUnitMIDIManager = nullptr;
    cAmbientNoiseCompensator* mNoiseCompensators[NUMBER_OF_MIXES] = {};
    cXOverLevelControl* mXOverLevelControls[NUMBER_OF_MIXES] = {};

    cAudioCoreDM(const cAudioCoreDM&) = delete;
    cAudioCoreDM& operator=(const cAudioCoreDM&) = delete;
};
