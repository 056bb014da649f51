// "AMM", the automatic mic mixer's gain engine, run through the USB manager
// against the fake device: the two meter reads, gated NOM decisions with
// hold, last-mic hold, chair override and best mic, solo, gain sharing with
// its 6 dB hold window, the output words of muted, unassigned and bypassed
// inputs, the reset of the working state on a status load, and settings
// handlers racing engine passes on two threads.
#include "AMMTestSupport.h"
#include "TestMain.h"

#include <atomic>
#include <thread>

namespace ZRM_TOPIC
{

using namespace nAMMTest;

namespace {

constexpr int DB = 256;

// AMM 0 in NOM with best mic off and the given inputs in its first slots.
void NOMWith(sAMMFixture& a, const std::vector<int>& inputs, bool bestMic = false)
{
    std::vector<std::pair<int, int>> table;
    for (size_t s = 0; s < inputs.size(); ++s)
        table.push_back({int(s), inputs[s]});
    a.Table(table);
    a.SendByte(BMO, bestMic ? 1 : 0);
    for (int i = 0; i < 64; ++i)
        a.Level(i, -120 * DB);
}

} // namespace

class tst_AMMEngine : public QObject
{
    Q_OBJECT
private slots:
    void meterRequests();
    void nomOpenHoldAndClose();
    void lastMicHold();
    void openCountAndChairOverride();
    void chairOverrideAtOff();
    void bestMicAndChairHold();
    void solo();
    void gainSharing();
    void outputWords();
    void statusLoadResetsWorkingState();
    void settingsRaceEnginePasses();
};

void tst_AMMEngine::meterRequests()
{
    sAMMFixture a;
    a.Pass();
    // No input on: no meter is read.
    QCOMPARE(a.mMeterReads, 0);
    a.Table({{0, 0}});
    a.Pass();
    QCOMPARE(a.mMeterReads, 2);
    const QList<QByteArray> requests = a.mRequests;
    QCOMPARE(requests.size(), 2);
    QByteArray expected = Bytes({0x01, 0x90, 0x02, 0x00, 0x00, 0x01, 0x86, 0x5F, 0x00, 0x00, 0x68, 0x00, 0xE4, 0x80});
    expected.append(QByteArray(386, '\0'));
    QCOMPARE(requests[0], expected);
    expected[12] = char(0xE5);
    expected[13] = char(0x00);
    QCOMPARE(requests[1], expected);
}

void tst_AMMEngine::nomOpenHoldAndClose()
{
    sAMMFixture a;
    NOMWith(a, {0, 1, 2});
    for (int i : {0, 1, 2})
        a.Level(i, -9 * DB);
    a.Pass();
    QVERIFY(a.mAMM->IsGateOpen(2));
    QCOMPARE(a.Published()[2], GAIN(-1221));
    // Input 2 falls below -10 dB: held open for 149 passes.
    a.Level(2, -30 * DB);
    a.Passes(149);
    QVERIFY(a.mAMM->IsGateOpen(2));
    QCOMPARE(int(a.mAMM->GetHoldCounter(2)), 1);
    std::vector<GAIN> g = a.Published();
    QCOMPARE(g[0], GAIN(-1221));
    QCOMPARE(g[2], GAIN(-1221));
    // It closes in the 150th; that pass counts one mic too few.
    a.Pass();
    QVERIFY(!a.mAMM->IsGateOpen(2));
    QCOMPARE(int(a.mAMM->GetLastOpenChannel(0)), 2);
    g = a.Published();
    QCOMPARE(g[0], GAIN(0));
    QCOMPARE(g[1], GAIN(0));
    QCOMPARE(g[2], GAIN(-10240));
    a.Pass();
    g = a.Published();
    QCOMPARE(g[0], GAIN(-770));
    QCOMPARE(g[1], GAIN(-770));
    QCOMPARE(g[2], GAIN(-10240));
}

void tst_AMMEngine::lastMicHold()
{
    sAMMFixture a;
    a.SendWord(HOLD_TIME, 3);
    NOMWith(a, {4, 5});
    a.Level(4, -9 * DB);
    a.Pass();
    QCOMPARE(a.Published()[5], GAIN(-10240));
    a.Level(4, -30 * DB);
    a.Passes(3);
    QVERIFY(!a.mAMM->IsGateOpen(4));
    // No mic open: the last one to close stays at 0 dB.
    a.Passes(5);
    const std::vector<GAIN> g = a.Published();
    QCOMPARE(g[4], GAIN(0));
    QCOMPARE(g[5], GAIN(-10240));
    QCOMPARE(int(a.mAMM->GetLastOpenChannel(0)), 4);
}

void tst_AMMEngine::openCountAndChairOverride()
{
    sAMMFixture a;
    NOMWith(a, {0, 1, 2, 3});
    a.Level(0, -9 * DB);
    a.Level(1, -9 * DB);
    a.Level(2, -30 * DB);
    a.Pass();
    std::vector<GAIN> g = a.Published();
    QCOMPARE(g[0], GAIN(-770));
    QCOMPARE(g[1], GAIN(-770));
    QCOMPARE(g[2], GAIN(-10240));
    // A chair above its threshold (-40 dB) counts and adds the override to
    // the other open mics.
    a.SendByte(CHAIR + 3, 1);
    a.Level(3, -120 * DB, -30 * DB);
    a.Pass();
    QCOMPARE(int(a.mAMM->GetNumberOfChairsOpen(0)), 1);
    g = a.Published();
    QCOMPARE(g[0], GAIN(-1221 - 2560));
    QCOMPARE(g[1], GAIN(-1221 - 2560));
    QCOMPARE(g[2], GAIN(-10240));
    QCOMPARE(g[3], GAIN(-1221));
    // 4.5 and 6 dB steps.
    a.SendByte(ATTEN, 2);
    a.Pass();
    QCOMPARE(a.Published()[3], GAIN(std::trunc(std::log10(3.0) * 10 / 3 * -1536)));
    cRecordingLogger logger;
    a.SendByte(ATTEN, 7);
    a.Pass();
    QVERIFY(logger.Contains("Unhandled mAttenPerOpenMic: 7"));
    QCOMPARE(a.Published()[3], GAIN(-1221));
}

void tst_AMMEngine::chairOverrideAtOff()
{
    sAMMFixture a;
    NOMWith(a, {0, 1, 2});
    a.SendByte(CHAIR + 2, 1);
    a.SendWord(CHAIR_OVERRIDE, 0); // off
    a.Level(0, -9 * DB);
    a.Level(1, -9 * DB);
    a.Level(2, -9 * DB);
    const std::vector<sFDSPWrite> writes = a.Pass();
    // -1221 + off saturates at the bottom of the gain range: the lowest
    // word, not a wrapped positive gain.
    QCOMPARE(a.Published()[0], GAIN(-32768));
    QCOMPARE(sAMMFixture::OutputOf(writes, 0), qint64(OutputWord(-32768)));
    QVERIFY(OutputWord(-32768) < OutputWord(-24576));
    QCOMPARE(sAMMFixture::OutputOf(writes, 2), qint64(OutputWord(-1221)));
}

void tst_AMMEngine::bestMicAndChairHold()
{
    sAMMFixture a;
    NOMWith(a, {0, 1, 2}, true);
    a.Level(0, -20 * DB);
    a.Level(1, -20 * DB, -19 * DB); // 1 dB louder, handicapped by 2 dB
    a.Level(2, -20 * DB, -30 * DB);
    a.Pass();
    QCOMPARE(int(a.mAMM->GetBestMic(0)), 0);
    QVERIFY(a.mAMM->IsGateOpen(0));
    QVERIFY(!a.mAMM->IsGateOpen(1));
    QVERIFY(!a.mAMM->IsGateOpen(2));
    std::vector<GAIN> g = a.Published();
    QCOMPARE(g[0], GAIN(0));
    QCOMPARE(g[1], GAIN(-10240));
    // 3 dB louder beats the handicap.
    a.Level(1, -20 * DB, -17 * DB);
    a.Pass();
    QCOMPARE(int(a.mAMM->GetBestMic(0)), 1);
    QVERIFY(a.mAMM->IsGateOpen(1));

    // A chair opens on its second-block level alone and holds 50 passes.
    a.SendByte(CHAIR + 2, 1);
    a.Pass();
    QVERIFY(a.mAMM->IsGateOpen(2));
    QCOMPARE(int(a.mAMM->GetHoldCounter(2)), 50);
    a.Level(2, -20 * DB, -60 * DB);
    a.Passes(49);
    QVERIFY(a.mAMM->IsGateOpen(2));
    a.Pass();
    QVERIFY(!a.mAMM->IsGateOpen(2));
}

void tst_AMMEngine::solo()
{
    sAMMFixture a;
    NOMWith(a, {0, 1, 2, 3});
    a.Level(0, -9 * DB);
    a.SendByte(ACTIVE + 3, 0);
    a.SendByte(SOLO + 1, 1);
    a.Pass();
    std::vector<GAIN> g = a.Published();
    QCOMPARE(g[1], GAIN(0));
    QCOMPARE(g[0], GAIN(-24576));
    QCOMPARE(g[2], GAIN(-24576));
    QCOMPARE(g[3], GAIN(0)); // off: left alone
    a.SendByte(SOLO + 1, 0);
    a.Pass();
    g = a.Published();
    QCOMPARE(g[0], GAIN(0));
    QCOMPARE(g[1], GAIN(-10240));
}

void tst_AMMEngine::gainSharing()
{
    sAMMFixture a;
    a.Table({{0, 0}, {1, 1}});
    a.SendByte(MODE, 0);
    a.Level(0, -20 * DB);
    a.Level(1, -20 * DB);
    std::vector<sFDSPWrite> writes = a.Pass();
    std::vector<GAIN> g = a.Published();
    QCOMPARE(g[0], GAIN(-771));
    QCOMPARE(g[1], GAIN(-771));
    // Switched on, the last written gain counts as 0 dB: a share less than
    // 6 dB below it is held there.
    QCOMPARE(sAMMFixture::OutputOf(writes, 0), qint64(OutputWord(0)));

    // Input 1 dominant: input 0's share follows its own level.
    a.Level(0, -30 * DB);
    a.Level(1, -6 * DB);
    a.Pass();
    const GAIN written = a.Published()[0];
    // A 5 dB fall keeps the gain last written.
    a.Level(0, -35 * DB);
    writes = a.Pass();
    g = a.Published();
    QVERIFY(g[0] < written - 4 * DB && g[0] > written - 6 * DB);
    QCOMPARE(sAMMFixture::OutputOf(writes, 0), qint64(-1));
    QCOMPARE(a.mAMM->GetEngineMembers().mSendGain[0], written);
    // A 7 dB fall is written.
    a.Level(0, -37 * DB);
    writes = a.Pass();
    g = a.Published();
    QCOMPARE(sAMMFixture::OutputOf(writes, 0), qint64(OutputWord(g[0])));
    // Any rise is written at once.
    a.Level(0, -36 * DB);
    writes = a.Pass();
    g = a.Published();
    QCOMPARE(sAMMFixture::OutputOf(writes, 0), qint64(OutputWord(g[0])));
    // A priority offset counts as level.
    a.Level(0, -20 * DB);
    a.Level(1, -20 * DB);
    a.SendWord(PRIORITY + 0, GainToUWORD(6 * DB));
    a.Pass();
    g = a.Published();
    QVERIFY(g[0] > -771 && g[1] < -771);
}

void tst_AMMEngine::outputWords()
{
    sAMMFixture a;
    a.Table({{0, 0}, {1, 1}, {32, 33}});
    a.SendByte(BMO, 0);
    a.SendByte(BYPASS + 1, 1);
    a.SendByte(MIXER_MUTE + 0, 1);
    a.Level(0, -9 * DB);
    a.Level(1, -9 * DB);
    a.Level(33, -9 * DB);
    const std::vector<sFDSPWrite> writes = a.Pass();
    QCOMPARE(sAMMFixture::OutputOf(writes, 0), qint64(0));         // muted
    QCOMPARE(sAMMFixture::OutputOf(writes, 33), qint64(0x10000000)); // bypassed AMM
    QCOMPARE(sAMMFixture::OutputOf(writes, 5), qint64(0x10000000));  // in no AMM
    QCOMPARE(sAMMFixture::OutputOf(writes, 1), qint64(OutputWord(0)));
    // Nothing changed: nothing written.
    QCOMPARE(sAMMFixture::OutputOf(a.Pass(), 1), qint64(-1));
}

void tst_AMMEngine::statusLoadResetsWorkingState()
{
    sAMMFixture a;
    NOMWith(a, {0, 1});
    a.Level(0, -9 * DB);
    a.Pass();
    a.Level(0, -30 * DB);
    a.Pass();
    QVERIFY(a.mAMM->IsGateOpen(0));
    QCOMPARE(int(a.mAMM->GetHoldCounter(0)), 149);
    a.Send(M_ALL_SET_CURRENT_STORE, a.Status());
    a.Pass();
    QVERIFY(!a.mAMM->IsGateOpen(0));
    QCOMPARE(int(a.mAMM->GetHoldCounter(0)), 0);
}

void tst_AMMEngine::settingsRaceEnginePasses()
{
    sAMMFixture a;
    NOMWith(a, {0, 1, 2, 3, 40});
    for (int i = 0; i < 64; ++i)
        a.Level(i, (i % 3 == 0 ? -9 : -30) * DB);
    const QByteArray blob = a.Status();
    constexpr int PASSES = 300;
    std::atomic<int> passes{0};
    std::thread engine([&]() {
        for (int k = 0; k < PASSES; ++k) {
            {
                std::lock_guard<std::recursive_mutex> lock(a.f.mManager.Mutex());
                a.mAMM->SetKicked(true);
            }
            a.f.mManager.USBStart();
            passes.fetch_add(1);
        }
    });
    for (int k = 0; k < 60; ++k) {
        a.SendByte(UWORD(ACTIVE + (k % 4)), k % 2);
        a.SendByte(UWORD(SOLO + 1), k % 3 == 0);
        a.SendByte(UWORD(MIXER_MUTE + (k % 5)), k % 2);
        a.SendWord(UWORD(FADER_GAIN + 2), GainToUWORD(GAIN(-k * 64)));
        a.SendByte(MODE, k % 7 != 0);
        a.SendByte(NUMBER_OF_AMMS, (k % 10 == 5) ? 4 : 2);
        a.Table({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {32, 40}});
        a.SendByte(UWORD(BYPASS + 1), k % 4 == 0);
        if (k % 20 == 0)
            a.Send(M_ALL_SET_CURRENT_STORE, blob);
        a.mAMM->ActionTick();
        Poll();
    }
    engine.join();
    QCOMPARE(passes.load(), PASSES);
    // One more pass brings the engine level with the settings.
    a.Pass();
    const cAutoMicMixer::sCrossThreadMembers& s = a.mAMM->GetSyscallMembers();
    const cAutoMicMixer::sCrossThreadMembers& e = a.mAMM->GetEngineMembers();
    QCOMPARE(int(*e.mNumberOfAMMs), int(*s.mNumberOfAMMs));
    for (int i = 0; i < 64; ++i) {
        QCOMPARE(e.mAMMChannels[i], s.mAMMChannels[i]);
        QCOMPARE(e.mActiveIPs[i], s.mActiveIPs[i]);
        QCOMPARE(e.mChannelMuted[i], s.mChannelMuted[i]);
        QCOMPARE(int(e.mAMMNumber[i]), int(s.mAMMNumber[i]));
    }
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(e.mBypass[k], s.mBypass[k]);
        QCOMPARE(e.mNumberOfActiveInputs[k], s.mNumberOfActiveInputs[k]);
    }
}

ZRM_TEST_GUILESS_MAIN(tst_AMMEngine)

} // namespace ZRM_TOPIC

#include "tst_ammengine.moc"
