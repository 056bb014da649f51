/*
 * Builds, rewires and tears down the audio core. The constructor makes the FPGA models, the
 * drivers, the channels and then the intermediates, each of which is given the name of one
 * channel's block or of the same block in a left and right channel. When a stereo flag or the
 * mixer configuration changes, the handlers delete the intermediates concerned, build new ones
 * from mConfiguration and pass the news to mixers, selectors and level controls. A configuration
 * change takes two calls, MixerConfigAboutToChange and then MixerConfigChanged, and the rebuilt
 * mix channels claim the same stretch of storage again.
 */
#include "cAudioCoreDM.h"

#include "OwnedPointers.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cChannelMapperUSBDriver.h"
#include "audio/cDirectOutput.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cInputChannel.h"
#include "audio/cMixChannel.h"
#include "audio/cMonitorManagerDriver.h"
#include "audio/cPlaybackManager.h"
#include "audio/cRTAControl.h"
#include "audio/cSignalGeneratorDriver.h"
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
#include "controllers/cIPCtlrManagerHolderBase.h"
#include "expansion/cPortBPlusLariatDriver.h"
#include "controllers/cMIDISoftControlManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cPortBPlusManager.h"
#include "expansion/cPortBSocketType.h"
#include "expansion/cSBDriver.h"
#include "cSystemBuilder.h"
#include "midi/cUnitMIDIManager.h"
#include "cUnitMeteringRepeater.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "processing/cAECController.h"
#include "processing/cAmbientNoiseCompensator.h"
#include "processing/cAutoMicMixer.h"
#include "processing/cCompressorIntermediate.h"
#include "processing/cDelayIntermediate.h"
#include "processing/cGate.h"
#include "processing/cGraphicEqIntermediate.h"
#include "processing/cInsertIntermediate.h"
#include "processing/cLimiter.h"
#include "processing/cParametricEqIntermediate.h"
#include "processing/cSideChainPEQIntermediate.h"
#include "processing/cSideChainSelect.h"
#include "processing/cStereoImageIntermediate.h"
#include "processing/cXOverIntermediate.h"
#include "processing/cDelaySettings.h"
#include "processing/cFPGADelayUnit.h"
#include "system/cMacAddressManager.h"
#include "system/cMixFPGAHighSpeedLinkStatusDriver.h"

#include <QThread>

#include <cstdio>
#include <string>

namespace
{
// One object name from a format of ours and one or three numbers.
struct sName {
    // A longer name is cut to 127 characters and still terminated. The text lives in the object,
    // so a pointer from the conversion below lasts only as long as the sName: for a temporary, to
    // the end of the full expression.
    char mText[128];
    sName(const char* format, int number) { std::snprintf(mText, sizeof(mText), format, number); }
    sName(const char* format, int a, int b) { std::snprintf(mText, sizeof(mText), format, a, b); }
    sName(const char* format, int a, int b, int c) { std::snprintf(mText, sizeof(mText), format, a, b, c); }
    // format holds one "%s", which text replaces.
    sName(const char* format, const char* text)
    {
        // The format is not run through snprintf here, so only the first "%s" is replaced and
        // other text stays as it is: "Insert, %s" with "Zone 03" gives "Insert, Zone 03".
        std::string name(format);
        const size_t at = name.find("%s");
        if (at != std::string::npos)
            name.replace(at, 2, text ? text : "");
        const size_t length = name.size() < sizeof(mText) - 1 ? name.size() : sizeof(mText) - 1;
        name.copy(mText, length);
        // std::string::copy writes no terminator.
        mText[length] = 0;
    }
    operator const char*() const { return mText; }
};

// Every parametric EQ of the audio core: 8 bands, divisor 1, the full
// frequency range allowed, the 96 kHz sample rate and period, the linear
// Q mapping and unity at 0x10000000.
cParametricEqIntermediate* NewPEQIntermediate(const char* name, const char* left, const char* right)
{
    // Callers pass a null right for a mono channel.
    return new cParametricEqIntermediate(name, 8, left, right, 1.0, true, false, 96000.0, 1.0 / 96000.0,
                                         0x10000000);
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
    // Stands in the body because it reads the members set above, among them the storage and the
    // configuration.
    CreateAudioCoreObjects();
}

cAudioCoreDM::~cAudioCoreDM()
{
    // These objects were made at the end of the build and go before the core; the zero dB input
    // was made first and goes last.
    DeleteAndClear(mMIDISoftControlManager);
    DeleteAndClear(mPlaybackManager);
    DeleteAndClear(mUnitMIDIManager);
    DeleteAndClear(mNoiseCompensators);
    DestroyAudioCoreObjects();
    DeleteAndClear(mZerodBInput);
}

cChannelMapper* cAudioCoreDM::GetChannelMapper() const
{
    // Null before the mapper's driver is built and after it is deleted. The stereo, configuration
    // and recall handlers use the mapper directly, so they may run only while the core stands.
    return mChannelMapperDriver ? mChannelMapperDriver->GetChannelMapper() : nullptr;
}

void cAudioCoreDM::CreateAudioCoreObjects()
{
    // Storage is claimed at a running offset, so the order in which the objects below are built
    // also decides where their stored data lies. A new claim in the middle moves all that follow
    // it.
    cNonVolatileStorageManager& storage = mStorage;
    cUSBManager* usb = mUSBManager;

    mZerodBInput = new cZerodBInput("Zero dB Mic-Pre");
    mLinkStatusDriver = new cMixFPGAHighSpeedLinkStatusDriver(usb);

    mPortBSocketTypes = new cPortBSocketType("Port B Socket Type");
    mPortBManager = new cPortBPlusManager(usb, 40, 77, 83, 41, 56, mPortBSocketTypes, mEthernetSwitch);
    if (mPortBManager->GetHardwareFailure() != 0)
        TRACE_NOTIF("I/O Port H/W failed = %d", int(mPortBManager->GetHardwareFailure()));
    // The link status driver is built before the slot manager, so it gets the mask byte
    // afterwards.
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
    // All five models are given mFDSPDriver, so it is built before them and deleted after them.
    mFPGAMixer = new cFPGAMixer(mFDSPDriver);
    mInputProcessor = new cFPGAInputProc(mFDSPDriver);
    mMonitorProcessor = new cFPGAMonitorProc(mFDSPDriver);
    mDelayUnit = new cFPGADelayUnit(mFDSPDriver);
    mMixProcessor = new cFPGAMixProc(mFDSPDriver);

    mChannelMapperDriver = new cChannelMapperUSBDriver(usb, storage, mConfiguration, this);
    // The mapper belongs to its driver. The monitor manager, the port drivers and the channels
    // below are given this pointer, so the driver has to be built ahead of them.
    cChannelMapper* mapper = mChannelMapperDriver->GetChannelMapper();
    mMicPreDriver = new cUnitMicPreInputDriver(usb, mapper, storage);

    mMonitorManagerDriver = new cMonitorManagerDriver(storage, mInputProcessor, mMixProcessor, nullptr, mFPGAMixer,
                                                      mMonitorProcessor, mapper);
    mMixerDriver = new cMixerDriver(storage, mFPGAMixer, mMixProcessor, mConfiguration);
    mMixMixerDriver = new cMixMixerDriver(storage, mFPGAMixer, mConfiguration);
    for (int n = 0; n < NUMBER_OF_SIGNAL_GENERATORS; ++n)
        mSignalGenerators[n] = new cSignalGeneratorDriver(mMonitorProcessor, storage, UBYTE(n));
    cRTAControl::InitaliseRTA(mMonitorProcessor);

    // The echo-canceller controller comes later (CreateExpansionModuleObjects):
    // the metering sources start without it.
    mMeteringDriver = new cMeteringDriver("Metering Sources", usb, nullptr);
    mDelaySettings = new cDelaySettings(storage);

    // Without a MAC address manager the driver gets 0.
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

    // Object names count from 1 while indices count from 0, here and throughout the core: index 0
    // is "Source Select Controller 01".
    for (int n = 0; n < NUMBER_OF_MIXES; ++n)
        mSourceSelectors[n] = new cSourceSelectorController(sName("Source Select Controller %02d", n + 1), storage,
                                                            UBYTE(n), mConfiguration);

    // Channels 2p and 2p + 1 share the flag of pair p; channels 4 and 5 both read flag 2.
    for (int n = 0; n < NUMBER_OF_INPUTS; ++n)
        mInputChannels[n] = new cInputChannel(UBYTE(n), storage, mConfiguration.mInputStereoPairs[n / 2],
                                              mInputProcessor, mDelayUnit, mapper);

    mDirectOutputGlobal = new cDirectOutputGlobal(storage);

    // A stereo pair gets one set of intermediates, kept under its even channel, and the loop
    // passes over the odd one. With only pair 1 stereo, n runs 0, 1, 2, 4, 5 and so on.
    for (int n = 0; n < NUMBER_OF_INPUTS;) {
        if ((n & 1) == 0 && mConfiguration.mInputStereoPairs[n / 2]) {
            // Queues nothing while gSystemBuilder is null.
            LinkInputDattens(UBYTE(n), false);
            CreateStereoInputIntermediates(UBYTE(n));
            n += 2;
        } else {
            CreateMonoInputIntermediates(UBYTE(n));
            n += 1;
        }
    }

    // mMixStorageStart and mMixStorageEnd enclose the claims of the mix channels, which a
    // configuration change repeats from the same start. The zone intermediates built in between
    // are given no storage; an object that claimed some there would upset the comparison in
    // RecreateMixChannelsandIntermediates.
    mMixStorageStart = storage.GetNextFreeOffset();
    CreateMixChannelsForZones(false);
    CreateZoneIntermediates();
    CreateMixChannelsForXOvers(false);
    mMixStorageEnd = storage.GetNextFreeOffset();
    CreateXOverIntermediates();

    mAutoMicMixer = new cAutoMicMixer(storage, mConfiguration, mInputProcessor, usb);

    for (int n = 0; n < NUMBER_OF_MIXES; ++n)
        mXOverLevelControls[n] = new cXOverLevelControl(storage, mConfiguration, UBYTE(n));

    // Follows the building of the input and mix channels, because AssignInputInsert1,
    // AssignInputInsert2 and AssignZoneInsert pass over a channel that does not exist yet.
    mapper->SetInsertAssignments();

    mMIDISoftControlManager = new cMIDISoftControlManager("MIDI Soft Control Manager", storage);
    mPlaybackManager = new cPlaybackManager(storage);

    // Takes the mixers, the playback manager and the soft control manager as arguments, so it
    // comes after all of them.
    mUnitMIDIManager = new cUnitMIDIManager("MIDI Manager", mMixerDriver->GetMixer(),
                                            mMixMixerDriver->GetMixMixer(), mPlaybackManager,
                                            mMIDISoftControlManager, mConfiguration, this);
    // The selectors were built long before the MIDI manager, so they are handed it now.
    for (cSourceSelectorController* selector : mSourceSelectors)
        selector->SetUnitMIDIManager(mUnitMIDIManager);

    // The last argument is true for the right half of a stereo zone pair. MixerConfigChanged and
    // ZoneStereoChanged keep that state up to date through SetDisabled.
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        mNoiseCompensators[z] = new cAmbientNoiseCompensator(sName("Ambient Noise Compensator %02d", z + 1), storage,
                                                             UBYTE(z), mConfiguration.IsZoneRightHalf(z));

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
    // Goes from the users to what they use: intermediates before channels, channels before the
    // mapper and the FPGA models, models before mFDSPDriver. Objects that were given a pointer at
    // construction are thus gone before its target. A pointer that is already null is harmless, as
    // delete ignores it.
    DeleteAndClear(mXOverLevelControls);
    DeleteAndClear(mAutoMicMixer);
    DestroyInputIntermediates();
    DestroyMixIntermediates();
    DestroyIntermediatesForXOvers();
    DestroyMixChannels();
    DeleteAndClear(mDirectOutputGlobal);
    DeleteAndClear(mInputChannels);
    DeleteAndClear(mDelaySettings);
    DeleteAndClear(mMeteringDriver);
    DeleteAndClear(mMonitorManagerDriver);
    DeleteAndClear(mMicPreDriver);
    // The Tandem-port driver applies trims to the mapper from the exchange
    // loop: it leaves the poll table and lets go of the mapper first.
    if (mSBDriver) {
        mSBDriver->RemoveDriver();
        mSBDriver->SetChannelMapper(nullptr);
    }
    DeleteAndClear(mChannelMapperDriver);
    DeleteAndClear(mSignalGenerators);
    DeleteAndClear(mMixMixerDriver);
    DeleteAndClear(mMixerDriver);
    DeleteAndClear(mMixProcessor);
    DeleteAndClear(mInputProcessor);
    DeleteAndClear(mFPGAMixer);
    DeleteAndClear(mMonitorProcessor);
    DeleteAndClear(mDelayUnit);
    DeleteAndClear(mFDSPDriver);
    // The Port B driver asks the slot manager at every transaction and
    // writes socket types: it leaves the poll table and lets go of both
    // before they are deleted.
    if (mPortBDriver)
        mPortBDriver->Detach();
    DeleteAndClear(mPortBManager);
    DeleteAndClear(mPortBSocketTypes);
    DeleteAndClear(mPortBDriver);
    DeleteAndClear(mSBDriver);
    DeleteAndClear(mLinkStatusDriver);
    DeleteAndClear(mSourceSelectors);
    DeleteAndClear(mMeteringRepeater);
    DeleteAndClear(mIPControllerHolder);
    DeleteAndClear(mNameColourManagers);
    // Stays null unless CreateExpansionModuleObjects built the controller.
    DeleteAndClear(mAECController);
}

void cAudioCoreDM::CreateExpansionModuleObjects(cUSBManager* usb)
{
    // Other module types build nothing, and a second call keeps the controller that is there. It
    // claims storage behind the core's own, since the constructor has already run.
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
    // Empties the tables of mix channels, zone intermediates and crossover intermediates; they
    // stay empty until MixerConfigChanged. In between, the methods that test a channel pointer,
    // such as AssignZoneInsert, simply do nothing for it. The input channels and their
    // intermediates are not touched.
    DestroyMixIntermediates();
    DestroyMixChannels();
    DestroyIntermediatesForXOvers();
    for (cXOverLevelControl* control : mXOverLevelControls)
        if (control)
            control->MixerConfigAboutToChange();
}

void cAudioCoreDM::MixerConfigChanged()
{
    // The channels come back first, because the side chain refresh at the end goes through them.
    RecreateMixChannelsandIntermediates();
    mMixMixerDriver->MixerConfigurationChanged();
    GetChannelMapper()->NewMixerConfiguration();
    for (int z = 0; z < NUMBER_OF_MIXES; ++z) {
        if (mXOverLevelControls[z])
            mXOverLevelControls[z]->MixerConfigChanged(mConfiguration);
        // A stereo zone pair works with the compensator of its left half; that of the right half
        // is disabled.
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
    // pair counts pairs, not channels: pair 3 means channels 6 and 7.
    const UBYTE left = UBYTE(pair * 2);
    const UBYTE right = UBYTE(left + 1);
    const bool stereo = mConfiguration.mInputStereoPairs[pair];
    if (stereo) {
        // Only joining resets the two channels; a split does not call Reset.
        mInputChannels[left]->Reset();
        mInputChannels[right]->Reset();
        // Clears both slots of the pair, so it fits whether they held one stereo set or two mono
        // sets. It must come before the new set is built, which would otherwise overwrite live
        // pointers.
        DestroyInputIntermediates(pair);
        CreateStereoInputIntermediates(left);
        // No intermediate covers the digital attenuators, so parameter links make the right one
        // follow the left.
        LinkInputDattens(left, false);
        GetChannelMapper()->InputsStereoed(pair);
    } else {
        DestroyInputIntermediates(pair);
        CreateMonoInputIntermediates(left);
        CreateMonoInputIntermediates(right);
        // Passing true takes away the links made when the pair was joined.
        LinkInputDattens(left, true);
    }
    mInputChannels[left]->SetStereo(stereo);
    mInputChannels[right]->SetStereo(stereo);
    mMixerDriver->InputStereoChanged(pair);
    // All selectors are told, not just those of one pair, since an input pair can concern the
    // sources of each of them.
    for (cSourceSelectorController* selector : mSourceSelectors)
        if (selector)
            selector->NewMixerConfiguration(mConfiguration);
    mAutoMicMixer->NewInputStereo(pair, stereo);
    // Done last, when channels, mixer and selectors have the new layout.
    RefreshSideChainSources();
}

void cAudioCoreDM::ZoneStereoChanged(UBYTE pair)
{
    if (pair >= NUMBER_OF_MIXES / 2)
        return;
    const int left = pair * 2;
    const int right = left + 1;
    const bool stereo = mConfiguration.mZoneStereoPairs[pair];
    // A pair beyond the configured zones has spare mix channels in its
    // slots: only configured zones get zone intermediates.
    const int zones = mConfiguration.GetNumberOfZones();
    if (stereo) {
        // Only configured zones are reset; way channels are not in mMixChannels and follow below.
        for (int z : {left, right})
            if (z < zones && mMixChannels[z])
                mMixChannels[z]->Reset();
        // The way count of the left zone serves both halves. The null test covers ways that were
        // not built, for instance because the configuration did not fit.
        const int ways = left < zones ? mConfiguration.mXOverWays[left] : 0;
        for (int k = 0; k < ways && k < MAX_XOVER_WAYS; ++k)
            for (int z : {left, right})
                if (mXOverWayChannels[z][k])
                    mXOverWayChannels[z][k]->Reset();
        // As with the inputs, both slots are emptied before new intermediates go in.
        DestroyMixIntermediates(pair);
        if (left < zones)
            CreateStereoMixIntermediates(UBYTE(left));
        GetChannelMapper()->ZonesStereoed(pair);
    } else {
        DestroyMixIntermediates(pair);
        // After a split each half gets its own mono set, provided the zone is configured. With 5
        // zones, pair 2 is zones 4 and 5 by index, and only index 4 gets one.
        if (left < zones)
            CreateMonoMixIntermediates(UBYTE(left));
        if (right < zones)
            CreateMonoMixIntermediates(UBYTE(right));
    }
    for (int z : {left, right})
        if (z < zones && mMixChannels[z])
            mMixChannels[z]->SetStereo(stereo);
    mMixerDriver->ZoneStereoChanged(pair);
    mMixMixerDriver->ZoneStereoChanged(pair);
    // Crossover intermediates carry the name of the right channel only when stereo, so they too
    // must be rebuilt. CreateIntermediatesForXOvers reads the stereo flag itself: after joining,
    // the one call for the left zone covers both halves, and after a split the right zone needs
    // its own call.
    if (left < zones && mConfiguration.mXOverWays[left] != 0) {
        DestroyIntermediatesForXOvers(UBYTE(left));
        DestroyIntermediatesForXOvers(UBYTE(right));
        CreateIntermediatesForXOvers(UBYTE(left), mConfiguration.mXOverWays[left]);
        if (!stereo && right < zones)
            CreateIntermediatesForXOvers(UBYTE(right), mConfiguration.mXOverWays[right]);
    }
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

    // InputRecallFilterChanged applies the filter to both halves of a stereo pair, so the loop
    // skips the right half. The filter entry of a right half has no effect while the pair is
    // stereo.
    for (int n = 0; n < NUMBER_OF_INPUTS;) {
        InputRecallFilterChanged(UBYTE(n), filters.mInputs[n]);
        n += mConfiguration.IsInputLeftHalf(n) ? 2 : 1;
    }
    // Only configured zones are visited, again with a stereo pair taken as one under the filter of
    // its left zone.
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
        // One filter entry serves an analogue input, and each even entry also serves a digital
        // input of half its number: entry 6 goes to analogue input 6 and digital input 3. Odd
        // entries touch only their analogue input. Port B below works the same way.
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
    // The mapper may have no output polarity object.
    if (mapper->GetOutputPolarity())
        mapper->GetOutputPolarity()->SetRecallFilter(
            filters.mOther.mFlags[sOtherSceneSafeRecallFilter::OUTPUT_POLARITY]);
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        if (mNoiseCompensators[z])
            mNoiseCompensators[z]->SetSceneSafe(filters.mANC[z]);
    mAutoMicMixer->SetSceneSafe(filters.mOther.mFlags[sOtherSceneSafeRecallFilter::AMM]);
    if (mPortBManager)
        mPortBManager->SetRecallFilter(filters.mOther.mFlags[sOtherSceneSafeRecallFilter::IO_PORT_SETUP]);
}

void cAudioCoreDM::InputRecallFilterChanged(UBYTE channel, const sInputSceneSafeRecallFilter& filter)
{
    if (channel >= NUMBER_OF_INPUTS)
        return;
    const bool nameSafe = filter.mFlags[sInputSceneSafeRecallFilter::NAME_AND_COLOUR];
    // Called with the left half of a stereo pair, it covers both channels; called with a mono
    // channel or a right half, only that one.
    const int last = mConfiguration.IsInputLeftHalf(channel) ? channel + 1 : channel;
    for (int n = channel; n <= last; ++n) {
        if (mInputChannels[n])
            mInputChannels[n]->RecallFilterChanged(filter);
        mNameColourManagers[NC_INPUTS]->SetChannelRecallFilter(UBYTE(n), nameSafe);
    }
}

void cAudioCoreDM::MixRecallFilterChanged(UBYTE zone, const sMixSceneSafeRecallFilter& filter)
{
    if (zone >= NUMBER_OF_MIXES)
        return;
    const bool selectorSafe = filter.mFlags[sMixSceneSafeRecallFilter::SOURCE_SELECTOR];
    const bool nameSafe = filter.mFlags[sMixSceneSafeRecallFilter::NAME_AND_COLOUR];
    // The second test keeps last inside the tables, whatever the configuration says of the final
    // zone.
    const int last = mConfiguration.IsZoneLeftHalf(zone) && zone + 1 < NUMBER_OF_MIXES ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        if (mSourceSelectors[z])
            mSourceSelectors[z]->SetSafe(selectorSafe);
        // Null for a mix that a crossover way uses, and for all mixes between the two calls of a
        // configuration change; selector and name are still set.
        if (mMixChannels[z])
            mMixChannels[z]->RecallFilterChanged(filter);
        mNameColourManagers[NC_ZONES]->SetChannelRecallFilter(UBYTE(z), nameSafe);
    }
}

void cAudioCoreDM::AssignInputInsert1(UBYTE channel, bool assigned)
{
    if (channel < NUMBER_OF_INPUTS && mInputChannels[channel])
        mInputChannels[channel]->AssignInsert1(assigned);
}

void cAudioCoreDM::AssignInputInsert2(UBYTE channel, bool assigned)
{
    if (channel < NUMBER_OF_INPUTS && mInputChannels[channel])
        mInputChannels[channel]->AssignInsert2(assigned);
}

void cAudioCoreDM::AssignZoneInsert(UBYTE zone, bool assigned)
{
    // The zone count matters besides the null test: past the configured zones the table also holds
    // spare channels, which must not get an insert.
    if (zone >= mConfiguration.GetNumberOfZones() || zone >= NUMBER_OF_MIXES || !mMixChannels[zone])
        return;
    mMixChannels[zone]->AssignInsert(assigned);
}

void cAudioCoreDM::NewSourceSelectorSource(UBYTE selector, UBYTE source)
{
    // An unknown selector number is ignored; the source number is passed on unchecked here.
    if (selector < NUMBER_OF_MIXES && mSourceSelectors[selector])
        mSourceSelectors[selector]->MIDISetSource(source);
}

void cAudioCoreDM::RefreshSideChainSources()
{
    for (cInputChannel* channel : mInputChannels)
        if (channel)
            channel->RefreshSideChainSources();
    // Stops at the configured zones, so spare mix channels and crossover way channels are not
    // refreshed.
    const int zones = mConfiguration.GetNumberOfZones();
    for (int z = 0; z < zones && z < NUMBER_OF_MIXES; ++z)
        if (mMixChannels[z])
            mMixChannels[z]->RefreshSideChainSources();
}

void cAudioCoreDM::LinkInputDattens(UBYTE leftChannel, bool remove)
{
    // Does nothing without a system builder or when the channel has no right neighbour.
    if (!gSystemBuilder || leftChannel + 1 >= NUMBER_OF_INPUTS)
        return;
    char source[64];
    char destination[64];
    // The channel index counts from 0 and the names from 1, hence + 1 for the left and + 2 for the
    // right: index 4 links "Digital Attenuator Input Channel 05" to "Digital Attenuator Input
    // Channel 06".
    std::snprintf(source, sizeof(source), "Digital Attenuator Input Channel %02d", leftChannel + 1);
    std::snprintf(destination, sizeof(destination), "Digital Attenuator Input Channel %02d", leftChannel + 2);
    // Four commands, one for each parameter from 4096 to 4099. Source and destination use the same
    // number, so each parameter drives its own counterpart.
    for (UWORD parameter = 4096; parameter <= 4099; ++parameter) {
        sParameterLinkingCommand command;
        command.SetSourcePath(source);
        command.SetDestinationPath(destination);
        command.mSourceParameter = parameter;
        command.mDestinationParameter = parameter;
        command.mSync = true;
        command.mDataGram = false;
        // The same command with this flag set undoes the link, so names and parameters must match
        // those used when it was made.
        command.mRemove = remove;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cAudioCoreDM::CreateMixChannelsForZones(bool forceDefaults)
{
    cChannelMapper* mapper = GetChannelMapper();
    // A zone plays the mix of its own index; crossover ways and spare channels take the mixes
    // behind the zones.
    const int zones = mConfiguration.GetNumberOfZones();
    for (int z = 0; z < zones && z < NUMBER_OF_MIXES; ++z)
        mMixChannels[z] = new cMixChannel(sName("Zone %02d", z + 1), UBYTE(z), mStorage,
                                          mConfiguration.mZoneStereoPairs[z / 2], mMixProcessor, mDelayUnit, mapper,
                                          forceDefaults, false, 0, 0);
}

void cAudioCoreDM::CreateMixChannelsForXOvers(bool forceDefaults)
{
    cChannelMapper* mapper = GetChannelMapper();
    const int zones = mConfiguration.GetNumberOfZones();
    // next is the first free mix. With 4 zones, 2 ways on zone index 0 and 3 ways on index 2, the
    // ways take mixes 4 and 5, then 6 to 8, and spare channels fill the rest from 9.
    int next = zones < NUMBER_OF_MIXES ? zones : NUMBER_OF_MIXES;
    for (int z = 0; z < zones && z < NUMBER_OF_MIXES; ++z) {
        const int ways = mConfiguration.mXOverWays[z];
        if (ways == 0)
            continue;
        // A validated configuration always fits; anything else stops at the
        // last mix instead of building past it.
        if (ways > MAX_XOVER_WAYS || next + ways > NUMBER_OF_MIXES) {
            TRACE_ERR("Crossover ways of zone %d do not fit the mixes", z + 1);
            break;
        }
        // Way channels are kept by zone and way, although each plays mix next + k. The slot of
        // that mix in mMixChannels stays null.
        for (int k = 0; k < ways; ++k)
            mXOverWayChannels[z][k] =
                new cMixChannel(sName("XOver Zone %02d Way %02d - %02d", z + 1, k + 1, ways), UBYTE(next + k), mStorage,
                                false, mMixProcessor, mDelayUnit, mapper, forceDefaults, true, UBYTE(ways), UBYTE(k));
        next += ways;
    }
    // Fills the remaining mixes so that each mix has one channel whatever the layout, which keeps
    // the total storage claim constant. forceDefaults is false here even during a rebuild.
    for (int m = next; m < NUMBER_OF_MIXES; ++m)
        mMixChannels[m] = new cMixChannel(sName("Unused Mix %02d", m + 1), UBYTE(m), mStorage, false, mMixProcessor,
                                          mDelayUnit, mapper, false, false, 0, 0);
}

void cAudioCoreDM::CreateStereoInputIntermediates(UBYTE left)
{
    if (left + 1 >= NUMBER_OF_INPUTS)
        return;
    // Numbers as they appear in the names: for left = 4 the names say 05 and 06. The intermediates
    // are numbered by the left channel and stored in its slot, so the right slot stays null.
    const int l = left + 1;
    const int r = left + 2;
    auto& t = mInputIntermediates;
    // Only a stereo pair has this one. It is given the channel index instead of block names.
    t[II_STEREO_IMAGE][left] =
        new cStereoImageIntermediate(sName("Stereo Image Input Channel %02d - Intermediate", l), left);
    // The names have to match those of the channel blocks letter for letter, with their uneven
    // commas: "SCF Gate, Input Channel 05" but "Gate Input Channel 05".
    t[II_GATE_SIDE_CHAIN_PEQ][left] =
        new cSideChainPEQIntermediate(sName("SCF Gate, Input Channel %02d - Intermediate", l), 2,
                                      sName("SCF Gate, Input Channel %02d", l), sName("SCF Gate, Input Channel %02d", r));
    t[II_GATE][left] = new cGateIntermediate(sName("Gate Input Channel %02d - Intermediate", l),
                                             sName("Gate Input Channel %02d", l), sName("Gate Input Channel %02d", r));
    t[II_GATE_SIDE_CHAIN_SELECT][left] = new cSideChainSelectIntermediate(
        sName("SC Select Gate, Input Channel %02d - Intermediate", l), sName("Gate side chain, Input Channel %02d", l),
        sName("Gate side chain, Input Channel %02d", r));
    t[II_PEQ][left] = NewPEQIntermediate(sName("Parametric EQ, Input Channel %02d - Intermediate", l),
                                         sName("Parametric EQ, Input Channel %02d", l),
                                         sName("Parametric EQ, Input Channel %02d", r));
    t[II_COMPRESSOR][left] =
        new cCompressorIntermediate(sName("Compressor Input Channel %02d - Intermediate", l),
                                    sName("Compressor Input Channel %02d", l), sName("Compressor Input Channel %02d", r));
    t[II_COMPRESSOR_SIDE_CHAIN_SELECT][left] =
        new cSideChainSelectIntermediate(sName("SC Select Compressor, Input Channel %02d - Intermediate", l),
                                         sName("Compressor side chain, Input Channel %02d", l),
                                         sName("Compressor side chain, Input Channel %02d", r));
    t[II_INSERT_1][left] =
        new cInsertIntermediate(sName("Insert 1, Input Channel %02d - Intermediate", l),
                                sName("Insert 1, Input Channel %02d", l), sName("Insert 1, Input Channel %02d", r));
    t[II_INSERT_2][left] =
        new cInsertIntermediate(sName("Insert 2, Input Channel %02d - Intermediate", l),
                                sName("Insert 2, Input Channel %02d", l), sName("Insert 2, Input Channel %02d", r));
    t[II_DELAY][left] = new cDelayIntermediate(sName("Delay, Input Channel %02d - Intermediate", l),
                                               sName("Delay, Input Channel %02d", l), sName("Delay, Input Channel %02d", r));
}

void cAudioCoreDM::CreateMonoInputIntermediates(UBYTE channel)
{
    if (channel >= NUMBER_OF_INPUTS)
        return;
    // Same blocks and names as in the stereo case, but with a null right name and without a stereo
    // image, whose slot stays null.
    const int n = channel + 1;
    auto& t = mInputIntermediates;
    t[II_PEQ][channel] = NewPEQIntermediate(sName("Parametric EQ, Input Channel %02d - Intermediate", n),
                                            sName("Parametric EQ, Input Channel %02d", n), nullptr);
    t[II_GATE_SIDE_CHAIN_PEQ][channel] =
        new cSideChainPEQIntermediate(sName("SCF Gate, Input Channel %02d - Intermediate", n), 2,
                                      sName("SCF Gate, Input Channel %02d", n), nullptr);
    t[II_GATE][channel] = new cGateIntermediate(sName("Gate Input Channel %02d - Intermediate", n),
                                                sName("Gate Input Channel %02d", n), nullptr);
    t[II_GATE_SIDE_CHAIN_SELECT][channel] =
        new cSideChainSelectIntermediate(sName("SC Select Gate, Input Channel %02d - Intermediate", n),
                                         sName("Gate side chain, Input Channel %02d", n), nullptr);
    t[II_COMPRESSOR][channel] = new cCompressorIntermediate(sName("Compressor Input Channel %02d - Intermediate", n),
                                                            sName("Compressor Input Channel %02d", n), nullptr);
    t[II_COMPRESSOR_SIDE_CHAIN_SELECT][channel] =
        new cSideChainSelectIntermediate(sName("SC Select Compressor, Input Channel %02d - Intermediate", n),
                                         sName("Compressor side chain, Input Channel %02d", n), nullptr);
    t[II_INSERT_1][channel] = new cInsertIntermediate(sName("Insert 1, Input Channel %02d - Intermediate", n),
                                                      sName("Insert 1, Input Channel %02d", n), nullptr);
    t[II_INSERT_2][channel] = new cInsertIntermediate(sName("Insert 2, Input Channel %02d - Intermediate", n),
                                                      sName("Insert 2, Input Channel %02d", n), nullptr);
    t[II_DELAY][channel] = new cDelayIntermediate(sName("Delay, Input Channel %02d - Intermediate", n),
                                                  sName("Delay, Input Channel %02d", n), nullptr);
}

void cAudioCoreDM::DestroyInputIntermediates(UBYTE pair)
{
    if (pair >= NUMBER_OF_INPUTS / 2)
        return;
    // Each table holds one kind of intermediate for all channels. Both halves are deleted because
    // a mono pair uses both slots; in a stereo pair the right one is null already.
    for (auto& table : mInputIntermediates) {
        DeleteAndClear(table[pair * 2]);
        DeleteAndClear(table[pair * 2 + 1]);
    }
}

void cAudioCoreDM::DestroyInputIntermediates()
{
    // Takes the array overload of DeleteAndClear, which empties the whole table.
    for (auto& table : mInputIntermediates)
        DeleteAndClear(table);
}

void cAudioCoreDM::MixZoneIntermediates(int zone, const char* left, const char* right, int number)
{
    // left and right are the mix channels' names; right is null for a mono
    // zone. The intermediates are numbered by the (left) zone.
    auto& t = mZoneIntermediates;
    // A null right name is the only sign of a mono zone.
    const bool stereo = right != nullptr;
    auto block = [&](const char* format, const char* channel) { return sName(format, channel); };
    // For a mono zone the right-hand names are still formed, from an empty text, but partner keeps
    // them from being passed on.
    const sName peqL = block("Parametric EQ, %s", left), peqR = block("Parametric EQ, %s", stereo ? right : "");
    const sName geqPeqL = block("GEQ-PEQ, %s", left), geqPeqR = block("GEQ-PEQ, %s", stereo ? right : "");
    const sName geqL = block("GEQ, %s", left), geqR = block("GEQ, %s", stereo ? right : "");
    const sName compL = block("Compressor, %s", left), compR = block("Compressor, %s", stereo ? right : "");
    const sName scL = block("Compressor side chain, %s", left),
                scR = block("Compressor side chain, %s", stereo ? right : "");
    const sName delayL = block("Mix Delay, %s", left), delayR = block("Mix Delay, %s", stereo ? right : "");
    const sName limL = block("Limiter, %s", left), limR = block("Limiter, %s", stereo ? right : "");
    const sName insL = block("Insert, %s", left), insR = block("Insert, %s", stereo ? right : "");
    // Returns a pointer into the sName it is given. That is sound because the names are locals of
    // this method, not temporaries, and so outlive the calls below.
    auto partner = [stereo](const sName& name) -> const char* { return stereo ? static_cast<const char*>(name) : nullptr; };

    t[ZI_PEQ][zone] =
        NewPEQIntermediate(sName("Parametric EQ, Zone Channel %02d - Intermediate", number), peqL, partner(peqR));
    // The second parametric EQ works on the block named "GEQ-PEQ", not on the zone's "Parametric
    // EQ".
    t[ZI_SECOND_PEQ][zone] = NewPEQIntermediate(sName("Second Parametric EQ, Zone Channel %02d - Intermediate", number),
                                                geqPeqL, partner(geqPeqR));
    t[ZI_GEQ][zone] =
        new cGraphicEqIntermediate(sName("GEQ, Zone Channel %02d - Intermediate", number), geqL, partner(geqR));
    t[ZI_COMPRESSOR][zone] =
        new cCompressorIntermediate(sName("Compressor, Zone Channel %02d - Intermediate", number), compL, partner(compR));
    t[ZI_COMPRESSOR_SIDE_CHAIN_SELECT][zone] = new cSideChainSelectIntermediate(
        sName("SC Select Compressor, Zone Channel %02d - Intermediate", number), scL, partner(scR));
    t[ZI_DELAY][zone] =
        new cDelayIntermediate(sName("Delay, ZoneChannel %02d - Intermediate", number), delayL, partner(delayR));
    t[ZI_LIMITER][zone] =
        new cLimiterIntermediate(sName("Limiter, ZoneChannel %02d - Intermediate", number), limL, partner(limR));
    t[ZI_INSERT][zone] =
        new cInsertIntermediate(sName("Insert, Zone Channel %02d - Intermediate", number), insL, partner(insR));
}

void cAudioCoreDM::CreateStereoMixIntermediates(UBYTE left)
{
    if (left + 1 >= NUMBER_OF_MIXES)
        return;
    // The zone names must equal those CreateMixChannelsForZones gives its channels: left = 2
    // yields "Zone 03" and "Zone 04", and from them block names such as "Limiter, Zone 03".
    MixZoneIntermediates(left, sName("Zone %02d", left + 1), sName("Zone %02d", left + 2), left + 1);
}

void cAudioCoreDM::CreateMonoMixIntermediates(UBYTE zone)
{
    if (zone >= NUMBER_OF_MIXES)
        return;
    MixZoneIntermediates(zone, sName("Zone %02d", zone + 1), nullptr, zone + 1);
}

void cAudioCoreDM::DestroyMixIntermediates(UBYTE pair)
{
    if (pair >= NUMBER_OF_MIXES / 2)
        return;
    // Both slots again, so the call fits a pair that was mono as well as one that was stereo.
    for (auto& table : mZoneIntermediates) {
        DeleteAndClear(table[pair * 2]);
        DeleteAndClear(table[pair * 2 + 1]);
    }
}

void cAudioCoreDM::DestroyMixIntermediates()
{
    for (auto& table : mZoneIntermediates)
        DeleteAndClear(table);
}

void cAudioCoreDM::CreateZoneIntermediates()
{
    const int zones = mConfiguration.GetNumberOfZones();
    for (int z = 0; z < zones && z < NUMBER_OF_MIXES;) {
        // A stereo flag counts only if the right zone is configured too. With 5 zones and pair 2
        // flagged, index 4 is built as mono.
        if ((z & 1) == 0 && mConfiguration.mZoneStereoPairs[z / 2] && z + 1 < zones) {
            CreateStereoMixIntermediates(UBYTE(z));
            z += 2;
        } else {
            CreateMonoMixIntermediates(UBYTE(z));
            z += 1;
        }
    }
}

void cAudioCoreDM::CreateIntermediatesForXOvers(UBYTE zone, UBYTE ways)
{
    // ways must lie between 1 and MAX_XOVER_WAYS, the number of way slots a zone has.
    if (zone >= NUMBER_OF_MIXES || ways == 0 || ways > MAX_XOVER_WAYS)
        return;
    // Read from the configuration at the time of the call, so a caller must have the new stereo
    // flag in place first.
    const bool stereo = (zone & 1) == 0 && mConfiguration.mZoneStereoPairs[zone / 2] && zone + 1 < NUMBER_OF_MIXES;
    // Here and for each way, the old object is deleted before its successor is made, so a repeated
    // call replaces the set. Ways above the new count are not cleared;
    // DestroyIntermediatesForXOvers does that.
    DeleteAndClear(mXOverIntermediates[zone]);
    mXOverIntermediates[zone] = new cXOverIntermediate(sName("XOver %02d - Intermediate", zone + 1), zone, ways, stereo);
    for (int k = 1; k <= ways; ++k) {
        // The same pattern as the channel names in CreateMixChannelsForXOvers: zone 0, first of 2
        // ways, is "XOver Zone 01 Way 01 - 02". The right name uses the left zone's way count, so
        // both halves need the same number of ways.
        const sName left("XOver Zone %02d Way %02d - %02d", zone + 1, k, ways);
        const sName right("XOver Zone %02d Way %02d - %02d", zone + 2, k, ways);
        auto partner = [stereo](const sName& name) -> const char* {
            return stereo ? static_cast<const char*>(name) : nullptr;
        };
        // Named locals, because partner returns pointers into them.
        const sName geqPeqR("GEQ-PEQ, %s", right), geqR("GEQ, %s", right), delayR("Mix Delay, %s", right),
            limR("Limiter, %s", right);
        // Names count the ways from 1, the tables from 0.
        const int way = k - 1;
        DeleteAndClear(mWayIntermediates[WI_SECOND_PEQ][zone][way]);
        mWayIntermediates[WI_SECOND_PEQ][zone][way] =
            NewPEQIntermediate(sName("Second Parametric EQ,, XOver %02d Way %02d - Intermediate", zone + 1, k),
                               sName("GEQ-PEQ, %s", left), partner(geqPeqR));
        DeleteAndClear(mWayIntermediates[WI_GEQ][zone][way]);
        mWayIntermediates[WI_GEQ][zone][way] =
            new cGraphicEqIntermediate(sName("GEQ, XOver %02d Way %02d - Intermediate", zone + 1, k),
                                       sName("GEQ, %s", left), partner(geqR));
        DeleteAndClear(mWayIntermediates[WI_DELAY][zone][way]);
        mWayIntermediates[WI_DELAY][zone][way] =
            new cDelayIntermediate(sName("Delay, XOver %02d Way %02d - Intermediate", zone + 1, k),
                                   sName("Mix Delay, %s", left), partner(delayR));
        DeleteAndClear(mWayIntermediates[WI_LIMITER][zone][way]);
        mWayIntermediates[WI_LIMITER][zone][way] =
            new cLimiterIntermediate(sName("Limiter, XOver %02d Way %02d - Intermediate", zone + 1, k),
                                     sName("Limiter, %s", left), partner(limR));
    }
}

void cAudioCoreDM::CreateXOverIntermediates()
{
    const int zones = mConfiguration.GetNumberOfZones();
    for (int z = 0; z < zones && z < NUMBER_OF_MIXES;) {
        const int ways = mConfiguration.mXOverWays[z];
        // Only zones whose way channels were built (a configuration that
        // does not fit stops early).
        if (ways != 0 && mXOverWayChannels[z][0])
            CreateIntermediatesForXOvers(UBYTE(z), UBYTE(ways));
        // CreateIntermediatesForXOvers has built the right half along with the left, so a stereo
        // pair is passed in one step.
        z += mConfiguration.IsZoneLeftHalf(z) ? 2 : 1;
    }
}

void cAudioCoreDM::DestroyIntermediatesForXOvers(UBYTE zone)
{
    if (zone >= NUMBER_OF_MIXES)
        return;
    DeleteAndClear(mXOverIntermediates[zone]);
    // Clears all way slots of the zone, not just as many as are configured now, since the way
    // count may have changed since they were filled.
    for (auto& table : mWayIntermediates)
        for (cNetObject*& intermediate : table[zone])
            DeleteAndClear(intermediate);
}

void cAudioCoreDM::DestroyIntermediatesForXOvers()
{
    // Every zone, not only those below the number of zones: the count may
    // already differ from the one the intermediates were built for.
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        DestroyIntermediatesForXOvers(UBYTE(z));
}

void cAudioCoreDM::DestroyMixChannels()
{
    // Way channels are not in mMixChannels, so both tables must be emptied to delete each mix
    // channel.
    for (auto& ways : mXOverWayChannels)
        DeleteAndClear(ways);
    DeleteAndClear(mMixChannels);
}

void cAudioCoreDM::RecreateMixChannelsandIntermediates()
{
    // The offset now lies behind everything claimed after the mix channels. It is kept aside while
    // the claims go back to the start of their stretch, and put back below.
    const qint64 position = mStorage.GetNextFreeOffset();
    mStorage.SetNextFreeOffset(mMixStorageStart);
    // Passing true makes the zone and way channels load their defaults, because the stored bytes
    // may have belonged to a channel in another role.
    CreateMixChannelsForZones(true);
    CreateMixChannelsForXOvers(true);
    // Holds only while every mix channel claims the same whatever its role.
    const qint64 end = mStorage.GetNextFreeOffset();
    // A different end means the rebuilt channels overlap the data stored behind them or leave a
    // gap. The trace reports it in each build, while Q_ASSERT_X stops only builds with assertions
    // on.
    if (end != mMixStorageEnd) {
        TRACE_ERR("Mix channels rebuilt to %d, built to %d", int(end), int(mMixStorageEnd));
        Q_ASSERT_X(false, "cAudioCoreDM", "mix channel storage moved");
    }
    // Without this, the next object to claim storage would get bytes that already belong to
    // another.
    mStorage.SetNextFreeOffset(position);
    // The same order as in the first build, channels before intermediates.
    // CreateXOverIntermediates also looks at the way channels to see which zones were built.
    CreateZoneIntermediates();
    CreateXOverIntermediates();
}
