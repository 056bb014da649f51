// "Mixer" and "Mixer Configuration" under random valid configurations:
// random methods and payloads, status blobs of random length, stereo
// changes relayed as the unit root relays them, and crossfade ticks.
//
// Input: 8 bytes of configuration (zones, ways seed, input pairs, zone
// pairs), then records: op byte, two method bytes, a length byte and that
// many payload bytes. op & 3: 0 a write to the mixer, 1 a write to the
// configuration, 2 a status blob (length 45921 minus the length byte, zeroed
// and patched with the payload; op & 4 honours safes), 3 that many ticks.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cMixer.h"
#include "audio/cMixerConfigurationNonVolatile.h"
#include "audio/cMixerDriver.h"
#include "audio/cUSBManager.h"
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

// Relays as the unit root does: commits at once, re-pairs the mixer.
class cRelay : public cMixerConfigurationRelay
{
public:
    void MixerConfigAboutToChange() override { mConfiguration->CurrentSettingsStored(false); }
    void CurrentSettingsStored(bool flag) override { mConfiguration->CurrentSettingsStored(flag); }
    void MixerConfigChanged(bool) override
    {
        if (mDriver)
            mDriver->GetMixer()->CalculateAndSetGains();
    }
    void InputStereoChanged(UBYTE pair) override
    {
        if (mDriver)
            mDriver->InputStereoChanged(pair);
    }
    void ZoneStereoChanged(UBYTE pair) override
    {
        if (mDriver)
            mDriver->ZoneStereoChanged(pair);
    }
    cMixerConfigurationNonVolatile* mConfiguration = nullptr;
    cMixerDriver* mDriver = nullptr;
};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_mixer");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 20, true, true)); // aligned, as on the unit
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mFPGAMixer.reset(new cFPGAMixer(mFDSP.get()));
        mMixProc.reset(new cFPGAMixProc(mFDSP.get()));
        mConfiguration.reset(new cMixerConfigurationNonVolatile(*mStorage, &mRelay));
        mRelay.mConfiguration = mConfiguration.get();
        mDriver.reset(new cMixerDriver(*mStorage, mFPGAMixer.get(), mMixProc.get(), *mConfiguration));
        mRelay.mDriver = mDriver.get();
        for (auto& r : mFilters.mInputs)
            std::memset(r.mFlags, 0, sizeof(r.mFlags));
        for (auto& r : mFilters.mZones)
            std::memset(r.mFlags, 0, sizeof(r.mFlags));
        mDriver->SetRecallFilters(&mFilters);
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAMixer> mFPGAMixer;
    std::unique_ptr<cFPGAMixProc> mMixProc;
    cRelay mRelay;
    std::unique_ptr<cMixerConfigurationNonVolatile> mConfiguration;
    std::unique_ptr<cMixerDriver> mDriver;
    cUnitSceneSafesOrRecallFilter mFilters;
};

using fuzz::Deliver;

// A valid configuration message from 8 seed bytes, committed at once.
void Configure(sTarget& t, const uint8_t* seed)
{
    cTBNetMessage m(98);
    std::memset(m.GetDataBuffer(), 0, 98);
    int zones = seed[0] % 65;
    UBYTE ways[64] = {};
    int used = zones;
    for (int z = 0; z < zones && used < 64; z += 8) {
        const int w = (seed[1] >> (z % 8)) & 3; // 0-3 ways on every eighth zone
        if (w >= 2 && used + w <= 64) {
            ways[z] = UBYTE(w);
            used += w;
        }
    }
    m.SetDataBufferUBYTE(UBYTE(zones), 0);
    for (int z = 0; z < 64; ++z)
        m.SetDataBufferUBYTE(ways[z], 1 + z);
    // Zone pairs only where neither half has ways.
    for (int p = 0; p < 32; ++p)
        if ((seed[2 + p / 8] >> (p % 8)) & 1 && ways[2 * p] == 0 && ways[2 * p + 1] == 0)
            m.SetDataBufferUBYTE(1, 65 + p);
    m.SetDataBufferUBYTE(1, 97);
    m.mMethod = 0x1000;
    Deliver(m, t.mConfiguration->GetHandle());
    for (int p = 0; p < 32; ++p) {
        cTBNetMessage flag(1);
        flag.SetDataBufferUBYTE((seed[6 + p / 16] >> (p % 8)) & 1, 0);
        flag.mMethod = UWORD(0x1001 + p);
        Deliver(flag, t.mConfiguration->GetHandle());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size < 8)
        return 0;
    Configure(target, data);
    size_t at = 8;
    while (at + 4 <= size) {
        const uint8_t op = data[at];
        const UWORD method = UWORD((data[at + 1] << 8) | data[at + 2]);
        size_t length = data[at + 3];
        at += 4;
        if (length > size - at)
            length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        cMixer* mixer = target.mDriver->GetMixer();
        switch (op & 3) {
        case 0:
        case 1: {
            cTBNetMessage m{UWORD(length)};
            if (length)
                std::memcpy(m.GetDataBuffer(), payload, length);
            m.mMethod = method;
            Deliver(m, (op & 3) == 0 ? mixer->GetHandle() : target.mConfiguration->GetHandle());
            break;
        }
        case 2: {
            // A zeroed blob of version 1, patched at a method-chosen offset.
            cTBNetMessage blob(UWORD(cMixer::STATUS_LENGTH - length));
            std::memset(blob.GetDataBuffer(), 0, blob.GetLength());
            const size_t start = size_t(method) % cMixer::STATUS_LENGTH;
            for (size_t k = 0; k < length && start + k < blob.GetLength(); ++k)
                blob.SetDataBufferUBYTE(payload[k], int(start + k));
            blob.SetDataBufferUBYTE(1, 0);
            blob.mMethod = (op & 4) ? M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED : M_ALL_SET_CURRENT_STORE;
            Deliver(blob, mixer->GetHandle());
            break;
        }
        default:
            for (size_t k = 0; k < length; ++k)
                mixer->ActionTick();
            gRegistryRouter->SyscallPoll();
            break;
        }
    }
    return 0;
}
