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
class cInputChannel;
class cMixChannel;
class cMonitorManagerDriver;
class cNetObject;
class cPlaybackManager;
class cSignalGeneratorDriver;
class cXOverIntermediate;
class cAmbientNoiseCompensator;
class cAutoMicMixer;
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
    // The option slot, whose card driver may carry a net object of its own.
    cPortBPlusManager* GetPortBManager() const { return mPortBManager; }
    cNameColourManager* GetNameColourManager(int index) const
    {
        return index >= 0 && index < 4 ? mNameColourManagers[index] : nullptr;
    }
    cInputChannel* GetInputChannel(int channel) const
    {
        return channel >= 0 && channel < NUMBER_OF_INPUTS ? mInputChannels[channel] : nullptr;
    }
    // Slot n: zone n+1 below the number of zones, else a spare mix channel
    // or nothing.
    cMixChannel* GetMixChannel(int slot) const
    {
        return slot >= 0 && slot < NUMBER_OF_MIXES ? mMixChannels[slot] : nullptr;
    }
    cMixChannel* GetXOverWayChannel(int zone, int way) const
    {
        return zone >= 0 && zone < NUMBER_OF_MIXES && way >= 0 && way < MAX_XOVER_WAYS ? mXOverWayChannels[zone][way]
                                                                                       : nullptr;
    }
    cPlaybackManager* GetPlaybackManager() const { return mPlaybackManager; }
    cUnitMIDIManager* GetUnitMIDIManager() const { return mUnitMIDIManager; }
    qint64 GetMixStorageStart() const { return mMixStorageStart; }
    cAECController* GetAECController() const { return mAECController; }

private:
    enum eNameColourManager { NC_INPUTS = 0, NC_ZONES = 1, NC_GROUPS = 2, NC_XOVERS = 3 };

    // Input intermediate tables, per input channel.
    enum eInputIntermediate {
        II_STEREO_IMAGE = 0,
        II_GATE_SIDE_CHAIN_PEQ,
        II_GATE,
        II_INSERT_1,
        II_INSERT_2,
        II_PEQ,
        II_COMPRESSOR,
        II_GATE_SIDE_CHAIN_SELECT,
        II_COMPRESSOR_SIDE_CHAIN_SELECT,
        II_DELAY,
        NUMBER_OF_INPUT_INTERMEDIATES
    };
    // Zone intermediate tables, per zone.
    enum eZoneIntermediate {
        ZI_PEQ = 0,
        ZI_SECOND_PEQ,
        ZI_GEQ,
        ZI_COMPRESSOR,
        ZI_COMPRESSOR_SIDE_CHAIN_SELECT,
        ZI_INSERT,
        ZI_DELAY,
        ZI_LIMITER,
        NUMBER_OF_ZONE_INTERMEDIATES
    };
    // Crossover-way intermediate tables, per zone and way.
    enum eWayIntermediate { WI_SECOND_PEQ = 0, WI_GEQ, WI_DELAY, WI_LIMITER, NUMBER_OF_WAY_INTERMEDIATES };

    void CreateAudioCoreObjects();
    void DestroyAudioCoreObjects();
    void CreateMixChannelsForZones(bool forceDefaults);
    void CreateMixChannelsForXOvers(bool forceDefaults);
    void CreateStereoInputIntermediates(UBYTE left);
    void CreateMonoInputIntermediates(UBYTE channel);
    void DestroyInputIntermediates(UBYTE pair);
    void DestroyInputIntermediates();
    void CreateStereoMixIntermediates(UBYTE left);
    void CreateMonoMixIntermediates(UBYTE zone);
    void DestroyMixIntermediates(UBYTE pair);
    void DestroyMixIntermediates();
    void CreateZoneIntermediates();
    void CreateIntermediatesForXOvers(UBYTE zone, UBYTE ways);
    void CreateXOverIntermediates();
    void DestroyIntermediatesForXOvers(UBYTE zone);
    void DestroyIntermediatesForXOvers();
    void DestroyMixChannels();
    void RecreateMixChannelsandIntermediates();
    void MixZoneIntermediates(int zone, const char* left, const char* right, int number);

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
    cMonitorManagerDriver* mMonitorManagerDriver = nullptr;
    cSignalGeneratorDriver* mSignalGenerators[NUMBER_OF_SIGNAL_GENERATORS] = {};
    cPlaybackManager* mPlaybackManager = nullptr;
    cInputChannel* mInputChannels[NUMBER_OF_INPUTS] = {};
    cDirectOutputGlobal* mDirectOutputGlobal = nullptr;
    qint64 mMixStorageStart = 0;
    // Where the allocator stood after the last mix channel at construction;
    // every rebuild must end there.
    qint64 mMixStorageEnd = 0;
    cMixChannel* mMixChannels[NUMBER_OF_MIXES] = {};
    cMixChannel* mXOverWayChannels[NUMBER_OF_MIXES][MAX_XOVER_WAYS] = {};
    cNetObject* mInputIntermediates[NUMBER_OF_INPUT_INTERMEDIATES][NUMBER_OF_INPUTS] = {};
    cNetObject* mZoneIntermediates[NUMBER_OF_ZONE_INTERMEDIATES][NUMBER_OF_MIXES] = {};
    cXOverIntermediate* mXOverIntermediates[NUMBER_OF_MIXES] = {};
    cNetObject* mWayIntermediates[NUMBER_OF_WAY_INTERMEDIATES][NUMBER_OF_MIXES][MAX_XOVER_WAYS] = {};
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
    cAutoMicMixer* mAutoMicMixer = nullptr;

    cAudioCoreDM(const cAudioCoreDM&) = delete;
    cAudioCoreDM& operator=(const cAudioCoreDM&) = delete;
};
