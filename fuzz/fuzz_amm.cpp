// The automatic mic mixer under random messages (status blob by method 10,
// 14 and parameter 4700, number of AMMs, channel table and every other
// parameter), random meter blocks through engine passes, stereo changes and
// ticks: no crash, no undefined behaviour.
//
// Input: records. Op byte: op % 4 picks what happens.
//   0, 1  a message: two method bytes, two length bytes (big-endian), payload
//   2     an engine pass; the next byte b sets every meter of both blocks to
//         a value derived from b and the meter's number
//   3     the next byte: input pair (bits 0-4) turns stereo (bit 7) or mono;
//         then a tick
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cUSBDevice.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "processing/cAutoMicMixer.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Answers the version request and the AMM meter reads; swallows the rest.
class cFuzzDevice : public cUSBDevice
{
public:
    size_t Write(const UBYTE* data, size_t count) override
    {
        if (count == 3 && data[2] == 0x01) {
            static const char version[] = "Version 1.1";
            mReadBuffer.insert(mReadBuffer.end(), version, version + sizeof version);
        } else if (count == 400 && data[2] == 0x02 && data[8] == 0x00 && data[10] == 0x68) {
            UBYTE block[386] = {};
            for (int i = 0; i < 64; ++i) {
                const ULONG v = (ULONG(mSeed) * 2654435761u + ULONG(i) * 40503u + data[13]) & 0xFFFFFFu;
                block[5 + 6 * i] = UBYTE(v >> 16);
                block[6 + 6 * i] = UBYTE(v >> 8);
                block[7 + 6 * i] = UBYTE(v);
            }
            mReadBuffer.insert(mReadBuffer.end(), block, block + sizeof block);
        }
        return count;
    }
    bool Flush() override { return true; }
    size_t Read(UBYTE* data, size_t count) override
    {
        const size_t n = count < mReadBuffer.size() ? count : mReadBuffer.size();
        std::memcpy(data, mReadBuffer.data(), n);
        mReadBuffer.erase(mReadBuffer.begin(), mReadBuffer.begin() + long(n));
        return n;
    }
    UBYTE mSeed = 0;
    std::vector<UBYTE> mReadBuffer;
};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_amm");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 16, true, true));
        mUSB.reset(new cUSBManager("/dev/fuzz", "Version 1.1", &mDevice));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mInput.reset(new cFPGAInputProc(mFDSP.get()));
        *mConfiguration.mNumberOfZones = 4;
        mConfiguration.mInputStereoPairs[2] = true;
        mAMM.reset(new cAutoMicMixer(*mStorage, mConfiguration, mInput.get(), mUSB.get()));
    }
    void Pass(UBYTE seed)
    {
        mDevice.mSeed = seed;
        {
            std::lock_guard<std::recursive_mutex> lock(mUSB->Mutex());
            mAMM->SetKicked(true);
        }
        mUSB->USBStart();
        mDevice.mReadBuffer.clear();
    }
    QCoreApplication* mApp;
    cFuzzDevice mDevice;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAInputProc> mInput;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cAutoMicMixer> mAMM;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        switch (op % 4) {
        case 2:
            if (at < size)
                target.Pass(data[at++]);
            continue;
        case 3:
            if (at < size) {
                const UBYTE b = data[at++];
                const UBYTE pair = b & 31;
                const bool stereo = (b & 0x80) != 0;
                target.mConfiguration.mInputStereoPairs[pair] = stereo;
                target.mAMM->NewInputStereo(pair, stereo);
            }
            target.mAMM->ActionTick();
            gRegistryRouter->SyscallPoll();
            continue;
        default:
            break;
        }
        if (size - at < 4)
            break;
        const UWORD method = UWORD((data[at] << 8) | data[at + 1]);
        size_t length = size_t((data[at + 2] << 8) | data[at + 3]);
        at += 4;
        if (length > size - at)
            length = size - at;
        cTBNetMessage m{UWORD(length)};
        if (length)
            std::memcpy(m.GetDataBuffer(), data + at, length);
        at += length;
        m.mMethod = method;
        fuzz::Deliver(m, target.mAMM->GetHandle());
    }
    return 0;
}
