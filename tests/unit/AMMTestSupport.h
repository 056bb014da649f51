#pragma once
// Fixture of the automatic mic mixer tests: the block fixture (registry,
// storage, fake device, input processor, application probe), a "Mixer"
// stand-in for the mixer links to land on, a watcher that sees relays, and
// the fake device answering the two AMM meter reads from level tables.

#include "BlockTestSupport.h"
#include "ProcessingTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cMeterLevelTodBConvertLookup.h"
#include "cMixerConfiguration.h"
#include "processing/cAutoMicMixer.h"
#include "processing/cCoeffLookup.h"

#include <memory>

namespace nAMMTest {

constexpr UWORD P(int n)
{
    return UWORD(0x1000 + n);
}
constexpr UWORD OUTPUT_GAINS = 4096;
constexpr UWORD ACTIVE = 4097;
constexpr UWORD NUMBER_OF_AMMS = 4161;
constexpr UWORD CHANNELS = 4162;
constexpr UWORD GATE_DEPTH = 4163;
constexpr UWORD HOLD_TIME = 4164;
constexpr UWORD ATTEN = 4165;
constexpr UWORD PRIORITY = 4166;
constexpr UWORD MODE = 4230;
constexpr UWORD HPF = 4231;
constexpr UWORD LPF = 4232;
constexpr UWORD SOLO = 4233;
constexpr UWORD CHAIR = 4297;
constexpr UWORD CHAIR_OVERRIDE = 4361;
constexpr UWORD BMO = 4362;
constexpr UWORD CHAIR_THRESHOLD = 4434;
constexpr UWORD BYPASS = 4435;
constexpr UWORD FOLLOW_FADER = 4443;
constexpr UWORD MUTED = 4444;
constexpr UWORD FADER_GAIN = 4508;
constexpr UWORD SECOND_MUTE = 4572;
constexpr UWORD MIXER_MUTE = 4636;
constexpr UWORD STATUS = 4700;
constexpr UWORD PAFL = 4701;

// The raw 24-bit meter whose level (as the engine reads it) is the highest
// not above level; silence for levels below the table.
inline ULONG RawFor(int level)
{
    ULONG best = 0;
    for (ULONG v = 0; v <= 0x7FFF; ++v)
        if (gMeterTodBLookup.GetdBFromMeter(v) <= level)
            best = v;
        else
            break;
    return best << 6;
}
inline GAIN LevelOf(ULONG raw)
{
    const GAIN g = gMeterTodBLookup.GetdBFromMeter(raw >> 6);
    return g == GAIN_OFF ? GAIN(-24576) : g;
}

inline ULONG OutputWord(GAIN g)
{
    return COEFF_LOOKUP.GetCoeffS3d24(g, false) & ~0xFu;
}

struct sAMMFixture {
    sBlockFixture f;
    cMixerConfiguration mConfiguration;
    cProbeObject mMixer{"Mixer", 0x6140};
    cProbeObject mWatcher{"watcher", 64};
    std::unique_ptr<cAutoMicMixer> mAMM;
    // Raw meters the fake processor reports, per block.
    ULONG mBlock1[64] = {};
    ULONG mBlock2[64] = {};
    std::mutex mMetersMutex;
    int mMeterReads = 0;
    QList<QByteArray> mRequests;

    explicit sAMMFixture(int stereoPair = -1)
    {
        *mConfiguration.mNumberOfZones = 8;
        if (stereoPair >= 0)
            mConfiguration.mInputStereoPairs[stereoPair] = true;
        f.mDevice.mResponder = [this](const QByteArray& p) { return Reply(p); };
        // The mixer's sync answers: every input unmuted at 0 dB.
        for (int i = 0; i < 64; ++i)
            mMixer.mValues[0x70C0 - 0x1000 + i] = 0x8000;
        Make();
    }
    ~sAMMFixture()
    {
        mAMM.reset();
        f.mDevice.mResponder = nullptr;
    }
    void Make()
    {
        mAMM.reset(new cAutoMicMixer(*f.mStorage, mConfiguration, &f.mInput, &f.mManager));
        sBlockFixture::Settle();
        f.Subscribe(*mAMM, OUTPUT_GAINS);
        f.mApp.mReceived.clear();
    }
    // As after a power cycle with the storage kept.
    void Restart()
    {
        mAMM.reset();
        f.Reopen(false);
        Make();
    }
    QByteArray Reply(const QByteArray& p)
    {
        if (p.size() != 400 || UBYTE(p[8]) != 0x00 || UBYTE(p[10]) != 0x68)
            return QByteArray();
        const int address = (UBYTE(p[12]) << 8) | UBYTE(p[13]);
        std::lock_guard<std::mutex> lock(mMetersMutex);
        const ULONG* values = address == 0xE480 ? mBlock1 : mBlock2;
        ++mMeterReads;
        mRequests << p;
        QByteArray reply(386, '\0');
        for (int i = 0; i < 64; ++i) {
            reply[2 + 6 * i] = char(0xEE); // padding, not part of the value
            reply[5 + 6 * i] = char(values[i] >> 16);
            reply[6 + 6 * i] = char(values[i] >> 8);
            reply[7 + 6 * i] = char(values[i]);
        }
        return reply;
    }
    // Both blocks of input at level (1/256 dB); block 2 may differ.
    void Level(int input, int level1, int level2)
    {
        std::lock_guard<std::mutex> lock(mMetersMutex);
        mBlock1[input] = RawFor(level1);
        mBlock2[input] = RawFor(level2);
    }
    void Level(int input, int level) { Level(input, level, level); }
    // One engine pass as the USB manager runs it on a kick; the FPGA words
    // it wrote.
    std::vector<sFDSPWrite> Pass()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(f.mManager.Mutex());
            mAMM->SetKicked(true);
        }
        return f.Writes();
    }
    void Passes(int n)
    {
        for (int k = 0; k < n; ++k)
            Pass();
    }
    // The gains published by the next tick.
    std::vector<GAIN> Published()
    {
        f.mApp.mReceived.clear();
        mAMM->ActionTick();
        Poll();
        const QList<QByteArray> got = f.Informed(OUTPUT_GAINS);
        std::vector<GAIN> out(64, GAIN(0x7FFF));
        if (got.isEmpty() || got.last().size() != 128)
            return out;
        out.clear();
        for (int i = 0; i < 64; ++i)
            out.push_back(GAIN(BE16(got.last(), 2 * i)));
        return out;
    }
    void Send(UWORD method, const QByteArray& payload) { f.Send(*mAMM, method, payload); }
    void SendWord(UWORD method, UWORD v) { f.SendWord(*mAMM, method, v); }
    void SendByte(UWORD method, int v) { f.SendByte(*mAMM, method, v); }
    // Assigns inputs to slots through the channel table (others empty).
    void Table(const std::vector<std::pair<int, int>>& slotInput)
    {
        QByteArray t(64, char(254));
        for (auto& si : slotInput)
            t[si.first] = char(si.second);
        Send(CHANNELS, t);
    }
    void Watch(UWORD method)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mAMM->GetHandle(), 0, mWatcher.GetHandle(), method,
                                    method, 0, 0));
        mWatcher.mReceived.clear();
    }
    void Subscribe(UWORD method)
    {
        f.Subscribe(*mAMM, method);
        f.mApp.mReceived.clear();
    }
    QList<QByteArray> Watched(UWORD method) const
    {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : mWatcher.mReceived)
            if (m.mMethod == method)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return out;
    }
    // The word written to input's output gain (base + 0) among writes, or -1.
    static qint64 OutputOf(const std::vector<sFDSPWrite>& writes, int input, int offset = 0)
    {
        qint64 word = -1;
        for (const sFDSPWrite& w : writes)
            if (w.mProcessor == 1 && w.mAddress == input * 128 + offset)
                word = w.mWord;
        return word;
    }
    QByteArray Status() { return f.Status(*mAMM); }
};

} // namespace nAMMTest
