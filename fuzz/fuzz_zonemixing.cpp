// "Mix Mixer", "Channel Mapper", "Source Select Controller 01", the zone
// name and colour manager and "XOver Levels 01" under random valid configurations: random methods
// and payloads, whole status blobs patched with random bytes, crossfade
// ticks, and the router operations other unit objects call
// (ConfigurePatchBay, SetSideChainSelect) with random sources.
//
// Input: 8 bytes of configuration (zones, ways seed, input pairs, zone
// pairs), then records: op byte, two method bytes, a length byte and that
// many payload bytes. op % 8: 0-3 a message to mix mixer, channel mapper,
// selector or names (with op & 16, crossover levels in place of names); 4 a full-length status blob for the object chosen by
// the method's top bits, zeroed, version 1, patched with the payload (op & 8
// honours safes); 5 that many ticks; 6 ConfigurePatchBay from the payload;
// 7 SetSideChainSelect from the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cChannelMapperUSBDriver.h"
#include "audio/cChannelMapper.h"
#include "audio/cMixMixer.h"
#include "audio/cMixerDriver.h"
#include "audio/cNameColourManager.h"
#include "audio/cSourceSelectorController.h"
#include "audio/cUSBManager.h"
#include "audio/cXOverLevelControl.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cUnitSceneSafesOrRecallFilter.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_zonemixing");
        // No system builder: link commands are dropped, as nothing answers.
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 18, true, true));
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mMixMixer.reset(new cMixMixerDriver(*mStorage, nullptr, mConfiguration));
        mChannelMap.reset(new cChannelMapperUSBDriver(mUSB.get(), *mStorage, mConfiguration, nullptr));
        mSelector.reset(
            new cSourceSelectorController("Source Select Controller 01", *mStorage, 0, mConfiguration));
        mNames.reset(new cNameColourManager("Zone Channel Name Colour Manager", 64, 4, "Zone ", *mStorage, 1));
        mXOver.reset(new cXOverLevelControl(*mStorage, mConfiguration, 0));
        for (auto& r : mFilters.mZones)
            std::memset(r.mFlags, 0, sizeof(r.mFlags));
        mMixMixer->SetRecallFilters(&mFilters);
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cMixMixerDriver> mMixMixer;
    std::unique_ptr<cChannelMapperUSBDriver> mChannelMap;
    std::unique_ptr<cSourceSelectorController> mSelector;
    std::unique_ptr<cNameColourManager> mNames;
    std::unique_ptr<cXOverLevelControl> mXOver;
    cUnitSceneSafesOrRecallFilter mFilters;
};

using fuzz::Deliver;

// A valid configuration from 8 seed bytes, told to every object.
void Configure(sTarget& t, const uint8_t* seed)
{
    cMixerConfiguration& c = t.mConfiguration;
    t.mXOver->MixerConfigAboutToChange();
    const int zones = seed[0] % 65;
    *c.mNumberOfZones = UBYTE(zones);
    std::memset(c.mXOverWays, 0, 64);
    int used = zones;
    for (int z = 0; z < zones; z += 5) {
        const int w = (seed[1] + z) % 5;
        if (used + w <= 64) {
            c.mXOverWays[z] = UBYTE(w);
            used += w;
        }
    }
    for (int p = 0; p < 32; ++p) {
        c.mInputStereoPairs[p] = (seed[2 + p / 16] >> (p % 8)) & 1;
        // Zone pairs only where neither half has ways.
        c.mZoneStereoPairs[p] =
            ((seed[4 + p / 16] >> (p % 8)) & 1) && c.mXOverWays[2 * p] == 0 && c.mXOverWays[2 * p + 1] == 0;
    }
    if (!c.IsConfigValid())
        std::memset(c.mXOverWays, 0, 64);
    t.mMixMixer->MixerConfigurationChanged();
    t.mChannelMap->GetChannelMapper()->NewMixerConfiguration();
    t.mSelector->NewMixerConfiguration(c);
    t.mXOver->MixerConfigChanged(c);
}

UWORD Handle(sTarget& t, int which)
{
    switch (which & 3) {
    case 0: return t.mMixMixer->GetMixMixer()->GetHandle();
    case 1: return t.mChannelMap->GetChannelMapper()->GetHandle();
    case 2: return t.mSelector->GetHandle();
    default: return t.mNames->GetHandle();
    }
}

int StatusLength(int which)
{
    switch (which & 3) {
    case 0: return cMixMixer::STATUS_LENGTH;
    case 1: return cChannelMapper::STATUS_LENGTH;
    case 2: return cSourceSelectorController::STATUS_LENGTH;
    default: return 641;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size < 8)
        return 0;
    Configure(target, data);
    cChannelMapper* mapper = target.mChannelMap->GetChannelMapper();
    size_t at = 8;
    while (at + 4 <= size) {
        const uint8_t op = data[at];
        const UWORD method = UWORD((data[at + 1] << 8) | data[at + 2]);
        size_t length = data[at + 3];
        at += 4;
        if (length > size - at)
            length = size - at;
        uint8_t payload[256] = {};
        std::memcpy(payload, data + at, length);
        at += length;
        switch (op & 7) {
        case 0:
        case 1:
        case 2:
        case 3: {
            cTBNetMessage m{UWORD(length)};
            if (length)
                std::memcpy(m.GetDataBuffer(), payload, length);
            m.mMethod = method;
            const bool xover = (op & 3) == 3 && (op & 16);
            Deliver(m, xover ? target.mXOver->GetHandle() : Handle(target, op & 3));
            break;
        }
        case 4: {
            const int which = method >> 14;
            cTBNetMessage blob(UWORD(StatusLength(which)));
            std::memset(blob.GetDataBuffer(), 0, blob.GetLength());
            const size_t start = size_t(method & 0x3FFF) % blob.GetLength();
            for (size_t k = 0; k < length && start + k < blob.GetLength(); ++k)
                blob.SetDataBufferUBYTE(payload[k], int(start + k));
            blob.SetDataBufferUBYTE(1, 0);
            blob.mMethod = (op & 8) ? M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED : M_ALL_SET_CURRENT_STORE;
            Deliver(blob, Handle(target, which));
            break;
        }
        case 5:
            for (size_t k = 0; k < length; ++k) {
                target.mMixMixer->GetMixMixer()->ActionTick();
                target.mSelector->ActionTick();
            }
            gRegistryRouter->SyscallPoll();
            break;
        case 6: {
            sAudioSource source;
            source.mSourceType = payload[0];
            source.mSourceNumber = UWORD((payload[1] << 8) | payload[2]);
            mapper->ConfigurePatchBay(source, UWORD(method % (cChannelMapper::MAP_SIZE + 8)), payload[3],
                                      (op & 8) != 0);
            break;
        }
        default:
            mapper->SetSideChainSelect((op & 8) != 0, eAudioChannelType(payload[0] % 4), payload[1],
                                       eAudioChannelType(payload[2] % 4), payload[3]);
            break;
        }
        target.mUSB->USBStart();
    }
    return 0;
}
