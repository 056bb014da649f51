// MIDI byte streams from outside: random bytes in random tick-sized chunks
// go into a plain stream object's port parser and, as byte-stream messages,
// into "MIDI Manager" on a real mixer and zone mix matrix. The two are
// linked as a TCP MIDI connection is, so batches passed on from the port are
// walked by the map and the map's relays and reports are walked back.
// Everything is built once per run.
//
// Input: records of a control byte and a chunk. Control bit 7: the chunk
// is a stream message to the map (bit 6 picks parameter 1), else it is
// handed to the port, which the next tick drains 1024 bytes at a time.
// Bits 0-5: the chunk length, code + 1 up to 32, then (code - 31) x 128 up
// to 4096, cut at the end of the input. After every record both objects
// tick.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cMixMixer.h"
#include "audio/cMixer.h"
#include "audio/cMixerDriver.h"
#include "audio/cUSBManager.h"
#include "controllers/cMIDISoftControlManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "midi/cAbstractMIDISendReceiver.h"
#include "midi/cMIDIManager.h"
#include "midi/cUnitMIDIManager.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

char gFolder[] = "/tmp/fuzz_midistream_XXXXXX";

class cFuzzPort : public cAbstractMIDISendReceiver
{
public:
    UWORD GetData(UBYTE* buffer) override
    {
        const int n = mIncoming.size() < int(MAX_RECEIVE) ? mIncoming.size() : int(MAX_RECEIVE);
        if (n > 0)
            std::memcpy(buffer, mIncoming.constData(), size_t(n));
        mIncoming.remove(0, n);
        return UWORD(n);
    }
    void SendData(const UBYTE*, UWORD) override {}
    QByteArray mIncoming;
};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_midistream");
        fuzz::MakeScratchFolder(gFolder);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(gFolder) + "/nv", 1 << 21, true, true));
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mFPGAMixer.reset(new cFPGAMixer(mFDSP.get()));
        mMixProc.reset(new cFPGAMixProc(mFDSP.get()));
        // 52 zones, one stereo input pair and one stereo zone pair, so that
        // the pair folding runs.
        *mConfiguration.mNumberOfZones = 52;
        mConfiguration.mInputStereoPairs[2] = true;
        mConfiguration.mZoneStereoPairs[1] = true;
        mMixerDriver.reset(new cMixerDriver(*mStorage, mFPGAMixer.get(), mMixProc.get(), mConfiguration));
        mMixMixerDriver.reset(new cMixMixerDriver(*mStorage, mFPGAMixer.get(), mConfiguration));
        mSoftControls.reset(new cMIDISoftControlManager("MIDI Soft Control Manager", *mStorage));
        mMap.reset(new cUnitMIDIManager("MIDI Manager", mMixerDriver->GetMixer(), mMixMixerDriver->GetMixMixer(),
                                        nullptr, mSoftControls.get(), mConfiguration, nullptr));
        mPlain.reset(new cMIDIManager("TCP MIDI Manager 01", &mPort));
        fuzz::Subscribe(*mPlain, 0x1000, *mMap, 0x1000);
        fuzz::Subscribe(*mMap, 0x1000, *mPlain, 0x1000);
        fuzz::Subscribe(*mMap, 0x1001, *mPlain, 0x1001);
    }
    void Tick()
    {
        mPlain->ActionTick();
        mMap->ActionTick();
        mMixerDriver->GetMixer()->ActionTick();
        gRegistryRouter->SyscallPoll();
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAMixer> mFPGAMixer;
    std::unique_ptr<cFPGAMixProc> mMixProc;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cMixerDriver> mMixerDriver;
    std::unique_ptr<cMixMixerDriver> mMixMixerDriver;
    std::unique_ptr<cMIDISoftControlManager> mSoftControls;
    std::unique_ptr<cUnitMIDIManager> mMap;
    cFuzzPort mPort;
    std::unique_ptr<cMIDIManager> mPlain;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const int code = control & 0x3F;
        size_t length = code < 32 ? size_t(code + 1) : size_t(code - 31) * 128;
        if (length > size - at)
            length = size - at;
        const uint8_t* chunk = data + at;
        at += length;
        if (control & 0x80) {
            cTBNetMessage m{UWORD(length)};
            if (length)
                std::memcpy(m.GetDataBuffer(), chunk, length);
            m.mMethod = (control & 0x40) ? 0x1001 : 0x1000;
            fuzz::Deliver(m, target.mMap->GetHandle());
        } else {
            target.mPort.mIncoming.append(reinterpret_cast<const char*>(chunk), int(length));
        }
        target.Tick();
    }
    // The port drained, so that one input never feeds the next.
    while (!target.mPort.mIncoming.isEmpty())
        target.Tick();
    return 0;
}
