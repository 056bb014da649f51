#include "cAudioCoreDM.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cChannelMapperUSBDriver.h"
#include "audio/cDirectOutput.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cMeteringDriver.h"
#include "audio/cMixerDriver.h"
#include "audio/cNameColourManager.h"
#include "audio/cOutputPolarity.h"
#include "audio/cSourceSelectorController.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "audio/cUnitMicPreInputDriver.h"
#include "audio/cXOverLevelControl.h"
#include "audio/cZerodBInput.h"
#include "cIPCtlrManagerHolderBase.h"
#include "cLariatDriverBase.h"
#include "cMIDISoftControlManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cPortBPlusManager.h"
#include "cSystemBuilder.h"
#include "cUnitMIDIManager.h"
#include "cUnitMeteringRepeater.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "processing/cAECController.h"
#include "processing/cAmbientNoiseCompensator.h"
#include "processing/cDelaySettings.h"
#include "processing/cFPGADelayUnit.h"
#include "system/cMacAddressManager.h"
#include "system/cMixFPGAHighSpeedLinkStatusDriver.h"

#include <QThread>

#include <cstdio>

namespace
{
template <typename T> void DeleteAndClear(T*& pointer)
{
    delete pointer;
    pointer = nullptr;
}

template <typename T, size_t N> void DeleteAndClear(T* (&pointers)[N])
{
    for (T*& pointer : pointers)
        DeleteAndClear(pointer);
}
} // namespace

cAudioCoreDM::cAudioCoreDM(cUSBManager* usb, cNonVolatileStorageManager& storage,
                           cMixerConfigurationBase& configuration, cEthernetSwitchSetup* ethernetSwitch,
                           cMacAddressManager* macAddressManager, SLONG expansionModuleType)
    : mConfiguration(configuration)
    , mStorage(storage)
    , mUSBManager(usb)
    , mMacAddressManager(macAddressManager)
    , mEthernetSwitch(ethernetSwitch)
    , mExpansionModuleType(expansionModuleType)
{
    CreateAudioCoreObjects();
}

cAudioCoreDM::~cAudioCoreDM()
{
    DeleteAndClear(mMIDISoftControlManager);
    DeleteAndClear(mUnitMIDIManager);
    DeleteAndClear(mNoiseCompensators);
    DestroyAudioCoreObjects();
    DeleteAndClear(mZerodBInput);
}

cChannelMapper* cAudioCoreDM::GetChannelMapper() const
{
    return mChannelMapperDriver ? mChannelMapperDriver->GetChannelMapper() : nullptr;
}

void cAudioCoreDM::CreateAudioCoreObjects()
{
    cNonVolatileStorageManager& storage = mStorage;
    cUSBManager* usb = mUSBManager;

    mZerodBInput = new cZerodBInput("Zero dB Mic-Pre");
    mLinkStatusDriver = new cMixFPGAHighSpeedLinkStatusDriver(usb);

    mPortBSocketTypes = new cPortBSocketType("Port B Socket Type");
    mPortBManager = new cPortBPlusManager(usb, 40, 77, 83, 41, 56, mPortBSocketTypes, mEthernetSwitch);
    if (mPortBManager->GetHardwareFailure() != 0)
        TRACE_NOTIF("I/O Port H/W failed = %d", int(mPortBManager->GetHardwareFailure()));
    mLinkStatusDriver->SetMaskByte(mPortBManager->GetMaskByte());

    mNameColourManagers[NC_INPUTS] =
        new cNameColourManager("Input Channel Name Colour Manager", 64, 2, "Input ", storage, 1);
    mNameColourManagers[NC_ZONES] =
        new cNameColourManager("Zone Channel Name Colour Manager", 64, 4, "Zone ", storage, 1);
    mNameColourManagers[NC_GROUPS] =
        new cNameColourManager("Group Channel Name Colour Manager", 32, 1, "Group ", storage, 1);
    mNameColourManagers[NC_XOVERS] =
        new cNameColourManager("XOver Channel Name Colour Manager", 64, 5, "XOver ", storage, 1);

    // Each FPGA model loads its program and constants as it is built.
    mFDSPDriver = new cUSBDriverFDSP(usb);
    mFPGAMixer = new cFPGAMixer(mFDSPDriver);
    mInputProcessor = new cFPGAInputProc(mFDSPDriver);
    mMonitorProcessor = new cFPGAMonitorProc(mFDSPDriver);
    mDelayUnit = new cFPGADelayUnit(mFDSPDriver);
    mMixProcessor = new cFPGAMixProc(mFDSPDriver);

    mChannelMapperDriver = new cChannelMapperUSBDriver(usb, storage, mConfiguration, this);
    cChannelMapper* mapper = mChannelMapperDriver->GetChannelMapper();
    mMicPreDriver = new cUnitMicPreInputDriver(usb, mapper, storage);

    mMixerDriver = new cMixerDriver(storage, mFPGAMixer, mMixProcessor, mConfiguration);
    mMixMixerDriver = new cMixMixerDriver(storage, mFPGAMixer, mConfiguration);

    // The echo-canceller controller comes later (CreateExpansionModuleObjects):
    // the metering sources start without it.
    mMeteringDriver = new cMeteringDriver("Metering Sources", usb, nullptr);
    mDelaySettings = new cDelaySettings(storage);

    const uint64_t mac = mMacAddressManager ? mMacAddressManager->GetMacAddress() : 0;
    mSBDriver = new cSBDriver(usb, "SB Net Object", this, storage, mapper, mac, 43,
                              "Unit Tandem Analogue Input, Number %02d", "Unit Tandem Digital Input, Number %02d",
                              "Unit Tandem Digital Output, Number %02d");
    mPortBDriver = new cPortBPlusLariatDriver(usb, storage, mapper, this, 0, "Port B Plus Lariat Option Card",
                                              "Port B Analogue Input, Number %02d",
                                              "Port B Digital Input, Number %02d",
                                              "Port B Digital Output, Number %02d", 41, mPortBManager,
                                              mPortBSocketTypes);

    mMeteringRepeater = new cUnitMeteringRepeater("Metering Repeater", "", storage);
    mMeteringRepeater->CreateAssignments("Metering Sources", false, false);

    mIPControllerHolder = new cIPCtlrManagerHolderBase("IP Controller Holder", storage);

    for (int n = 0; n < NUMBER_OF_MIXES; ++n) {
        char name[64];
        std::snprintf(name, sizeof(name), "Source Select Controller %02d", n + 1);
        mSourceSelectors[n] = new cSourceSelectorController(name, storage, UBYTE(n), mConfiguration);
    }

    mDirectOutputGlobal = new cDirectOutputGlobal(storage);

    mMixStorageStart = storage.GetNextFreeOffset();

    for (int n = 0; n < NUMBER_OF_MIXES; ++n)
        mXOverLevelControls[n] = new cXOverLevelControl(storage, mConfiguration, UBYTE(n));

    mapper->SetInsertAssignments();

    mMIDISoftControlManager = new cMIDISoftControlManager("MIDI Soft Control Manager", storage);

    mUnitMIDIManager = new cUnitMIDIManager("MIDI Manager", mMixerDriver->GetMixer(),
                                            mMixMixerDriver->GetMixMixer(), nullptr, mMIDISoftControlManager,
                                            mConfiguration, this);
    for (cSourceSelectorController* selector : mSourceSelectors)
        selector->SetUnitMIDIManager(mUnitMIDIManager);

    for (int z = 0; z < NUMBER_OF_MIXES; ++z) {
        char name[64];
        std::snprintf(name, sizeof(name), "Ambient Noise Compensator %02d", z + 1);
        mNoiseCompensators[z] = new cAmbientNoiseCompensator(name, storage, UBYTE(z), mConfiguration.IsZoneRightHalf(z));
    }

    // On a unit the converters settle before the outputs are released; the
    // in-process unit has no device, and the wait would hold the dispatch
    // lock for nothing.
    if (usb && usb->HasDevice()) {
        QThread::msleep(1000);
        usb->USBSetPortPin(READY_PIN, true);
    }
}

void cAudioCoreDM::DestroyAudioCoreObjects()
{
    DeleteAndClear(mXOverLevelControls);
    DeleteAndClear(mDirectOutputGlobal);
    DeleteAndClear(mDelaySettings);
    DeleteAndClear(mMeteringDriver);
    DeleteAndClear(mMicPreDriver);
    DeleteAndClear(mChannelMapperDriver);
    DeleteAndClear(mMixMixerDriver);
    DeleteAndClear(mMixerDriver);
    DeleteAndClear(mMixProcessor);
    DeleteAndClear(mInputProcessor);
    DeleteAndClear(mFPGAMixer);
    DeleteAndClear(mMonitorProcessor);
    DeleteAndClear(mDelayUnit);
    DeleteAndClear(mFDSPDriver);
    DeleteAndClear(mPortBManager);
    DeleteAndClear(mPortBSocketTypes);
    DeleteAndClear(mPortBDriver);
    DeleteAndClear(mSBDriver);
    DeleteAndClear(mLinkStatusDriver);
    DeleteAndClear(mSourceSelectors);
    DeleteAndClear(mMeteringRepeater);
    DeleteAndClear(mIPControllerHolder);
    DeleteAndClear(mNameColourManagers);
    DeleteAndClear(mAECController);
}

void cAudioCoreDM::CreateExpansionModuleObjects(cUSBManager* usb)
{
    if (mExpansionModuleType == MODULE_AEC16 && !mAECController)
        mAECController = new cAECController(usb, mStorage, "AEC Channel %d");
}

void cAudioCoreDM::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    if (mPortBManager)
        mPortBManager->CreateNetObjects(storage);
}

void cAudioCoreDM::MixerConfigAboutToChange()
{
    for (cXOverLevelControl* control : mXOverLevelControls)
        if (control)
            control->MixerConfigAboutToChange();
}

void cAudioCoreDM::MixerConfigChanged()
{
    mMixMixerDriver->MixerConfigurationChanged();
    GetChannelMapper()->NewMixerConfiguration();
    for (int z = 0; z < NUMBER_OF_MIXES; ++z) {
        if (mXOverLevelControls[z])
            mXOverLevelControls[z]->MixerConfigChanged(mConfiguration);
        if (mNoiseCompensators[z])
            mNoiseCompensators[z]->SetDisabled(mConfiguration.IsZoneRightHalf(z));
    }
    for (cSourceSelectorController* selector : mSourceSelectors)
        if (selector)
            selector->NewMixerConfiguration(mConfiguration);
    RefreshSideChainSources();
}

void cAudioCoreDM::InputStereoChanged(UBYTE pair)
{
    if (pair >= NUMBER_OF_INPUTS / 2)
        return;
    const UBYTE left = UBYTE(pair * 2);
    const bool stereo = mConfiguration.mInputStereoPairs[pair];
    if (stereo) {
        LinkInputDattens(left, false);
        GetChannelMapper()->InputsStereoed(pair);
    } else {
        LinkInputDattens(left, true);
    }
    mMixerDriver->InputStereoChanged(pair);
    for (cSourceSelectorController* selector : mSourceSelectors)
        if (selector)
            selector->NewMixerConfiguration(mConfiguration);
    RefreshSideChainSources();
}

void cAudioCoreDM::ZoneStereoChanged(UBYTE pair)
{
    if (pair >= NUMBER_OF_MIXES / 2)
        return;
    const int left = pair * 2;
    const int right = left + 1;
    const bool stereo = mConfiguration.mZoneStereoPairs[pair];
    if (stereo)
        GetChannelMapper()->ZonesStereoed(pair);
    mMixerDriver->ZoneStereoChanged(pair);
    mMixMixerDriver->ZoneStereoChanged(pair);
    for (int z : {left, right}) {
        if (mSourceSelectors[z])
            mSourceSelectors[z]->NewMixerConfiguration(mConfiguration);
        if (mXOverLevelControls[z])
            mXOverLevelControls[z]->ZoneStereoChanged(mConfiguration);
    }
    RefreshSideChainSources();
    if (mNoiseCompensators[right])
        mNoiseCompensators[right]->SetDisabled(stereo);
}

void cAudioCoreDM::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    mMixerDriver->SetRecallFilters(&filters);
    mMixMixerDriver->SetRecallFilters(&filters);

    for (int n = 0; n < NUMBER_OF_INPUTS;) {
        InputRecallFilterChanged(UBYTE(n), filters.mInputs[n]);
        n += mConfiguration.IsInputLeftHalf(n) ? 2 : 1;
    }
    const int zones = mConfiguration.GetNumberOfZones();
    for (int z = 0; z < zones && z < NUMBER_OF_MIXES;) {
        MixRecallFilterChanged(UBYTE(z), filters.mZones[z]);
        z += mConfiguration.IsZoneLeftHalf(z) ? 2 : 1;
    }
    for (int g = 0; g < NUMBER_OF_GROUPS; ++g)
        mNameColourManagers[NC_GROUPS]->SetChannelRecallFilter(
            UBYTE(g), filters.mGroups[g].mFlags[sGroupSceneSafeRecallFilter::NAME_AND_COLOUR]);
    for (int n = 0; n < cUnitSceneSafesOrRecallFilter::NUMBER_OF_MIC_PRES; ++n)
        mMicPreDriver->SetRecallFilter(UWORD(n), filters.mUnitMicPres[n]);
    for (int n = 0; n < cUnitSceneSafesOrRecallFilter::NUMBER_OF_EXPANDER_INPUTS; ++n) {
        mSBDriver->SetAnalogueInputRecallFilter(UWORD(n), filters.mTandemIO[n]);
        if ((n & 1) == 0)
            mSBDriver->SetDigitalInputRecallFilter(UWORD(n / 2), filters.mTandemIO[n]);
    }
    for (int n = 0; n < cUnitSceneSafesOrRecallFilter::NUMBER_OF_EXPANDER_INPUTS; ++n) {
        mPortBDriver->SetAnalogueInputRecallFilter(UWORD(n), filters.mPortBIO[n]);
        if ((n & 1) == 0)
            mPortBDriver->SetDigitalInputRecallFilter(UWORD(n / 2), filters.mPortBIO[n]);
    }
    mIPControllerHolder->SetRecallFilters(filters.mIPControllers);
    for (int n = 0; n < cUnitSceneSafesOrRecallFilter::NUMBER_OF_GPIO_CONTROLLERS; ++n)
        mIPControllerHolder->SetRecallFilters(n, filters.mGPIOControllers[n]);

    cChannelMapper* mapper = GetChannelMapper();
    mapper->SetRecallFilter(filters.mChannelMapper);
    if (mapper->GetOutputPolarity())
        mapper->GetOutputPolarity()->SetRecallFilter(
            filters.mOther.mFlags[sOtherSceneSafeRecallFilter::OUTPUT_POLARITY]);
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        if (mNoiseCompensators[z])
            mNoiseCompensators[z]->SetSceneSafe(filters.mANC[z]);
    if (mPortBManager)
        mPortBManager->SetRecallFilter(filters.mOther.mFlags[sOtherSceneSafeRecallFilter::IO_PORT_SETUP]);
}

void cAudioCoreDM::InputRecallFilterChanged(UBYTE channel, const sInputSceneSafeRecallFilter& filter)
{
    if (channel >= NUMBER_OF_INPUTS)
        return;
    const bool nameSafe = filter.mFlags[sInputSceneSafeRecallFilter::NAME_AND_COLOUR];
    mNameColourManagers[NC_INPUTS]->SetChannelRecallFilter(channel, nameSafe);
    if (mConfiguration.IsInputLeftHalf(channel))
        mNameColourManagers[NC_INPUTS]->SetChannelRecallFilter(UBYTE(channel + 1), nameSafe);
}

void cAudioCoreDM::MixRecallFilterChanged(UBYTE zone, const sMixSceneSafeRecallFilter& filter)
{
    if (zone >= NUMBER_OF_MIXES)
        return;
    const bool selectorSafe = filter.mFlags[sMixSceneSafeRecallFilter::SOURCE_SELECTOR];
    const bool nameSafe = filter.mFlags[sMixSceneSafeRecallFilter::NAME_AND_COLOUR];
    const int last = mConfiguration.IsZoneLeftHalf(zone) && zone + 1 < NUMBER_OF_MIXES ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        if (mSourceSelectors[z])
            mSourceSelectors[z]->SetSafe(selectorSafe);
        mNameColourManagers[NC_ZONES]->SetChannelRecallFilter(UBYTE(z), nameSafe);
    }
}

void cAudioCoreDM::AssignInputInsert1(UBYTE, bool) {}

void cAudioCoreDM::AssignInputInsert2(UBYTE, bool) {}

void cAudioCoreDM::AssignZoneInsert(UBYTE zone, bool)
{
    if (zone >= mConfiguration.GetNumberOfZones())
        return;
}

void cAudioCoreDM::NewSourceSelectorSource(UBYTE selector, UBYTE source)
{
    if (selector < NUMBER_OF_MIXES && mSourceSelectors[selector])
        mSourceSelectors[selector]->MIDISetSource(source);
}

void cAudioCoreDM::RefreshSideChainSources() {}

void cAudioCoreDM::LinkInputDattens(UBYTE leftChannel, bool remove)
{
    if (!gSystemBuilder || leftChannel + 1 >= NUMBER_OF_INPUTS)
        return;
    char source[64];
    char destination[64];
    std::snprintf(source, sizeof(source), "Digital Attenuator Input Channel %02d", leftChannel + 1);
    std::snprintf(destination, sizeof(destination), "Digital Attenuator Input Channel %02d", leftChannel + 2);
    for (UWORD parameter = 4096; parameter <= 4099; ++parameter) {
        sParameterLinkingCommand command;
        command.SetSourcePath(source);
        command.SetDestinationPath(destination);
        command.mSourceParameter = parameter;
        command.mDestinationParameter = parameter;
        command.mSync = true;
        command.mDataGram = false;
        command.mRemove = remove;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}
