// "Automatic Mic Mixer", settings side: stored defaults and the start-up
// check, the number of AMMs and the channel table, on/solo/chair rules and
// their refusals, the chair threshold word, status blobs (checked whole
// before anything changes), AMM input gains from fader and mutes, the
// side-chain filter words, stereo drops, and short payloads.
#include "AMMTestSupport.h"
#include "audio/cFPGAMixer.h"
#include "audio/cMixer.h"
#include "audio/cMixerDriver.h"
#include "processing/cBiquadFunctions.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

using namespace nAMMTest;

namespace {

// Returns a copy with the bytes from offset on overwritten. As many bytes go out as come in, so
// the size and all offsets hold and calls can be chained.
QByteArray BlobWith(QByteArray blob, int offset, const QByteArray& bytes)
{
    blob.replace(offset, bytes.size(), bytes);
    return blob;
}

} // namespace

// Two receivers matter here: f.mApp sends the messages, and the watcher is a second subscriber. A
// setting that is taken is normally relayed to the watcher, while a refused one is answered to the
// sender with the value that stands, so looking at both tells the cases apart.
class tst_AutoMicMixer : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndSideChainWords();
    void storedSettingsCheckedAtStartUp();
    void numberOfAMMs();
    void channelTableDuplicate();
    void onSoloChairRefusals();
    void chairThreshold_data();
    void chairThreshold();
    void statusBlob();
    void badBlobs_data();
    void badBlobs();
    void inputGainsFollowFaderAndMutes();
    void stereoDrop_data();
    void stereoDrop();
    void scalarSettingsAndRelays();
    void linkedToTheMixer();
    void newSubscriberAnswers();
    void shortPayloads_data();
    void shortPayloads();
};

// The first writes come from building the fixture. OutputOf takes a block of 128 constants and a
// constant within it, so 0xE000 becomes block 448, constant 0, to which 27 and 32 are added.
void tst_AutoMicMixer::defaultsAndSideChainWords()
{
    sAMMFixture a;
    const std::vector<sFDSPWrite> writes = a.f.Writes();
    // Every output gain at unity, every input gain at 0 dB.
    for (int i = 0; i < 64; ++i) {
        QCOMPARE(sAMMFixture::OutputOf(writes, i), qint64(0x10000000));
        QCOMPARE(sAMMFixture::OutputOf(writes, i, 97), qint64(OutputWord(0)));
    }
    // Side-chain filter at 20 Hz and 20 kHz: b2, b1, b0, r5, r4 at constants
    // 27-31 and 32-36, each trunc(x * 2^28) + 8.
    double h[5], l[5];
    cBiquadFunctions::HPF(0.70710678118654752440, UWORDToFreq(10699), 1.0, 1.0 / 96000, 96000, h[0], h[1], h[2],
                          h[3], h[4]);
    cBiquadFunctions::LPF(0.70710678118654752440, UWORDToFreq(56622), 1.0, 1.0 / 96000, 96000, l[0], l[1], l[2],
                          l[3], l[4]);
    // HPF and LPF give b0, b1, b2, r4, r5, but the constants hold b2, b1, b0, r5, r4. This maps
    // one onto the other, so b0 lies at 27 + 2 = 29 and 32 + 2 = 34.
    const int order[5] = {2, 1, 0, 4, 3};
    for (int j = 0; j < 5; ++j) {
        QCOMPARE(sAMMFixture::OutputOf(writes, 0xE000 / 128, 0xE000 % 128 + 27 + j) & 0xFFFFFFFF,
                 qint64(ULONG(SaturatingDoubleToCoeffWord(h[order[j]]))));
        QCOMPARE(sAMMFixture::OutputOf(writes, 0xE000 / 128, 0xE000 % 128 + 32 + j) & 0xFFFFFFFF,
                 qint64(ULONG(SaturatingDoubleToCoeffWord(l[order[j]]))));
    }
    // A low-pass word below 40 Hz designs at 40 Hz.
    a.SendWord(LPF, 0);
    const std::vector<sFDSPWrite> low = a.f.Writes();
    cBiquadFunctions::LPF(0.70710678118654752440, 40.0, 1.0, 1.0 / 96000, 96000, l[0], l[1], l[2], l[3], l[4]);
    QCOMPARE(sAMMFixture::OutputOf(low, 0xE000 / 128, 0xE000 % 128 + 34), qint64(ULONG(SaturatingDoubleToCoeffWord(l[0]))));

    // The layout as far as the tests below rely on it: version at 0, 64 on flags from 1, eight
    // solo words from 65 (0xFFFF for none), the number of AMMs at 81, 64 slot words from 82 (254
    // for empty), the hold time at 217 and the chair threshold at 422.
    const QByteArray blob = a.Status();
    QCOMPARE(blob.size(), 433);
    QCOMPARE(int(blob[0]), 1);
    QCOMPARE(blob.mid(1, 64), QByteArray(64, '\0'));
    for (int k = 0; k < 8; ++k)
        QCOMPARE(BE16(blob, 65 + 2 * k), 0xFFFF);
    QCOMPARE(int(blob[81]), 2);
    for (int s = 0; s < 64; ++s)
        QCOMPARE(BE16(blob, 82 + 2 * s), 254);
    QCOMPARE(int(blob[210]), 1);
    QCOMPARE(BE16(blob, 211), 10699);
    // The setting stays 0 although the filter was designed at 40 Hz: the limit applies to the
    // design, not to the stored word.
    QCOMPARE(BE16(blob, 213), 0); // as just set
    QCOMPARE(BE16(blob, 215), 0x8000 - 10240);
    QCOMPARE(BE16(blob, 217), 300);
    QCOMPARE(int(blob[219]), 0);
    QCOMPARE(BE16(blob, 412), 0x8000 - 2560);
    QCOMPARE(blob.mid(414, 8), QByteArray(8, 1));
    QCOMPARE(BE16(blob, 422), 0x8050);
    QCOMPARE(blob.mid(424, 8), QByteArray(8, '\0'));
    QCOMPARE(int(blob[432]), 1);
}

// A valid table must survive the restart together with what is derived from it: two AMMs have 32
// slots each, so slot 40 lies in AMM 1 and input 9 is the one input that AMM processes.
void tst_AutoMicMixer::storedSettingsCheckedAtStartUp()
{
    sAMMFixture a;
    a.Table({{0, 5}, {40, 9}});
    const QByteArray assigned = a.Status();
    a.Restart();
    QCOMPARE(a.Status(), assigned);
    QCOMPARE(int(a.mAMM->GetSyscallMembers().mAMMNumber[9]), 1);
    QCOMPARE(int(a.mAMM->GetSyscallMembers().mNumberOfInputsToProcess[1]), 1);

    // Storage that passes its sentinels but would divide by 3 loads the
    // defaults.
    *a.mAMM->GetSyscallMembers().mNumberOfAMMs = 3;
    cRecordingLogger logger;
    a.Restart();
    QVERIFY(logger.Contains("settings refused"));
    QCOMPARE(int(a.Status()[81]), 2);
    QCOMPARE(BE16(a.Status(), 82), 254);
}

// The 64 slots are shared out equally, 32 per AMM for two and 16 for four. When the count changes,
// an input keeps its AMM and its position within it, which may mean another slot, and drops out if
// that AMM or position no longer exists.
void tst_AutoMicMixer::numberOfAMMs()
{
    sAMMFixture a;
    a.Watch(NUMBER_OF_AMMS);
    {
        cRecordingLogger logger;
        a.SendByte(NUMBER_OF_AMMS, 3);
        QVERIFY(logger.Contains("Invalid number of AMMs: 3"));
        a.SendByte(NUMBER_OF_AMMS, 2);
        QVERIFY(a.mWatcher.mReceived.empty());
    }
    // Twenty inputs in AMM 0's slots 0-19 and one in AMM 1's first slot.
    std::vector<std::pair<int, int>> table;
    for (int s = 0; s < 20; ++s)
        table.push_back({s, s});
    table.push_back({32, 40});
    a.Table(table);
    a.SendByte(SOLO + 17, 1);
    a.SendByte(CHAIR + 18, 1);
    a.Watch(CHANNELS);
    for (int i : {16, 17, 18, 19}) {
        a.Watch(UWORD(ACTIVE + i));
        a.Watch(UWORD(SOLO + i));
        a.Watch(UWORD(CHAIR + i));
        a.Watch(UWORD(PRIORITY + i));
    }
    for (int k = 0; k < 8; ++k) {
        a.Watch(UWORD(BYPASS + k));
        a.Watch(UWORD(BMO + k));
    }
    a.SendByte(NUMBER_OF_AMMS, 4);
    QCOMPARE(a.Watched(NUMBER_OF_AMMS), QList<QByteArray>() << Byte(4));
    // Inputs 16 to 19 sat at positions 16 to 19 of AMM 0, which now ends at position 15. They are
    // switched off and their priority goes back to 0x8000, which is 0 dB.
    for (int i : {16, 17, 18, 19}) {
        QCOMPARE(a.Watched(UWORD(ACTIVE + i)), QList<QByteArray>() << Byte(0));
        QCOMPARE(a.Watched(UWORD(PRIORITY + i)), QList<QByteArray>() << Word(0x8000));
    }
    QCOMPARE(a.Watched(UWORD(SOLO + 17)), QList<QByteArray>() << Byte(0));
    QCOMPARE(a.Watched(UWORD(CHAIR + 18)), QList<QByteArray>() << Byte(0));
    QVERIFY(a.Watched(UWORD(SOLO + 16)).isEmpty());
    // AMMs 2 and 3 come into use, so their bypass goes off and their BMO on. AMM 0 was in use
    // before and its bypass is left alone.
    for (int k : {2, 3}) {
        QCOMPARE(a.Watched(UWORD(BYPASS + k)), QList<QByteArray>() << Byte(0));
        QCOMPARE(a.Watched(UWORD(BMO + k)), QList<QByteArray>() << Byte(1));
    }
    QVERIFY(a.Watched(UWORD(BYPASS + 0)).isEmpty());
    QByteArray expected(64, char(254));
    for (int s = 0; s < 16; ++s)
        expected[s] = char(s);
    expected[16] = char(40); // AMM 1 keeps its first position
    QCOMPARE(a.Watched(CHANNELS), QList<QByteArray>() << expected);
    const cAutoMicMixer::sCrossThreadMembers& m = a.mAMM->GetSyscallMembers();
    // The index counts over all 64 slots, not within the AMM: input 40 has index 16 although it is
    // the first input of AMM 1.
    QCOMPARE(int(m.mAMMChannelIndex[40]), 16);
    QCOMPARE(int(m.mAMMNumber[40]), 1);
    QCOMPARE(int(m.mNumberOfInputsToProcess[0]), 16);
    QCOMPARE(int(m.mNumberOfActiveInputs[0]), 16);

    // Back to one AMM: every input of AMMs 1-3 goes; AMMs 1-7 bypassed.
    a.mWatcher.mReceived.clear();
    // Slot 16 would fit within the single AMM's 64 slots, yet it is emptied: the inputs of a
    // removed AMM are not taken over by the one that stays. An index of 255 marks an input without
    // a slot.
    a.SendByte(NUMBER_OF_AMMS, 1);
    QCOMPARE(a.Watched(UWORD(BYPASS + 1)), QList<QByteArray>() << Byte(1));
    QCOMPARE(a.Watched(UWORD(BMO + 3)), QList<QByteArray>() << Byte(0));
    expected[16] = char(254);
    QCOMPARE(a.Watched(CHANNELS), QList<QByteArray>() << expected);
    QCOMPARE(int(m.mAMMChannelIndex[40]), 255);
    QVERIFY(!m.mActiveIPs[40]);
}

// A table that names an input twice is corrected, not refused: the first slot keeps input 7 and
// the second becomes empty, because an input has room for just one AMM number and one index.
void tst_AutoMicMixer::channelTableDuplicate()
{
    sAMMFixture a;
    a.Watch(CHANNELS);
    a.Table({{0, 7}, {1, 7}, {2, 8}});
    QByteArray actual(64, char(254));
    actual[0] = 7;
    actual[2] = 8;
    // Not relayed as sent: every subscriber learns the table applied.
    QCOMPARE(a.Watched(CHANNELS), QList<QByteArray>() << actual);
    a.mWatcher.mReceived.clear();
    a.Table({{0, 7}, {2, 8}});
    QCOMPARE(a.Watched(CHANNELS), QList<QByteArray>() << actual);
    // Entries past the inputs are taken as empty.
    cRecordingLogger logger;
    a.Table({{0, 7}, {2, 8}, {3, 200}});
    QVERIFY(logger.Contains("Invalid input number: 200"));
    QCOMPARE(BE16(a.Status(), 82 + 6), 254);
}

// Takes one AMM with inputs 1, 2 and 3 through the rules. Getting a slot switches an input on, so
// no ACTIVE message is needed before the solos. The steps build on each other: input 3, switched
// off early, serves both the solo and the chair refusal.
void tst_AutoMicMixer::onSoloChairRefusals()
{
    sAMMFixture a(2); // inputs 4 and 5 stereo
    a.Table({{0, 1}, {1, 2}, {2, 3}});
    for (int i : {1, 2, 3, 4, 9}) {
        a.Subscribe(UWORD(ACTIVE + i));
        a.Subscribe(UWORD(SOLO + i));
        a.Subscribe(UWORD(CHAIR + i));
    }
    // No slot, or a stereo input: answered off.
    a.SendByte(UWORD(ACTIVE + 9), 1);
    QCOMPARE(a.f.Informed(UWORD(ACTIVE + 9)), QList<QByteArray>() << Byte(0));
    a.SendByte(UWORD(ACTIVE + 4), 1);
    QCOMPARE(a.f.Informed(UWORD(ACTIVE + 4)), QList<QByteArray>() << Byte(0));

    // Solo of an input that is off: answered off.
    a.SendByte(UWORD(ACTIVE + 3), 0);
    a.f.mApp.mReceived.clear();
    a.SendByte(UWORD(SOLO + 3), 1);
    QCOMPARE(a.f.Informed(UWORD(SOLO + 3)), QList<QByteArray>() << Byte(0));
    QCOMPARE(int(a.mAMM->GetSyscallMembers().mSoloChannel[0]), -1);
    // A second solo in the same AMM takes the first one's place.
    a.SendByte(UWORD(SOLO + 1), 1);
    a.f.mApp.mReceived.clear();
    a.SendByte(UWORD(SOLO + 2), 1);
    // An AMM has a single solo entry, an input number or -1 for none, so a new solo must push out
    // the old one, and input 1's subscribers are told.
    QCOMPARE(a.f.Informed(UWORD(SOLO + 1)), QList<QByteArray>() << Byte(0));
    QCOMPARE(int(a.mAMM->GetSyscallMembers().mSoloChannel[0]), 2);

    // Chair of an input that is off: answered off.
    a.f.mApp.mReceived.clear();
    a.SendByte(UWORD(CHAIR + 3), 1);
    QCOMPARE(a.f.Informed(UWORD(CHAIR + 3)), QList<QByteArray>() << Byte(0));
    // Switching off a soloed chair clears both.
    a.SendByte(UWORD(CHAIR + 2), 1);
    QVERIFY(a.mAMM->GetSyscallMembers().mChairChannel[2]);
    a.f.mApp.mReceived.clear();
    a.SendByte(UWORD(ACTIVE + 2), 0);
    QCOMPARE(a.f.Informed(UWORD(CHAIR + 2)), QList<QByteArray>() << Byte(0));
    QCOMPARE(a.f.Informed(UWORD(SOLO + 2)), QList<QByteArray>() << Byte(0));
    QVERIFY(!a.mAMM->GetSyscallMembers().mChairChannel[2]);
    QCOMPARE(int(a.mAMM->GetSyscallMembers().mSoloChannel[0]), -1);
    QCOMPARE(int(a.mAMM->GetSyscallMembers().mNumberOfActiveInputs[0]), 1);

    // The input pair turning stereo takes both halves out of their AMM.
    a.Table({{0, 1}, {1, 6}});
    a.Subscribe(CHANNELS);
    // The configuration changes first and the AMM is told afterwards; Poll then delivers what it
    // sends. Pair 3 is inputs 6 and 7, so slot 1 is emptied while input 1 stays in slot 0.
    a.mConfiguration.mInputStereoPairs[3] = true;
    a.mAMM->NewInputStereo(3, true);
    Poll();
    QByteArray expected(64, char(254));
    expected[0] = 1;
    QCOMPARE(a.f.Informed(CHANNELS), QList<QByteArray>() << expected);
}

// The word is 0x8000 plus 16 times the step: 0x80A0 - 0x8000 = 160 gives step 10. Steps 1, 3, 5
// and 10 stand for -20, -30, -40 and -72 dB in units of 1/256 dB. They do not lie on one straight
// line, so a formula fitted to the low steps would miss the last.
void tst_AutoMicMixer::chairThreshold_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("gain");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("step 5") << 0x8050 << 5 << -10240 << true;
    QTest::newRow("step 1") << 0x8010 << 1 << -5120 << true;
    QTest::newRow("step 10") << 0x80A0 << 10 << -18432 << true;
    QTest::newRow("step 0") << 0x8000 << 3 << -7680 << false;
    QTest::newRow("step 11") << 0x80B0 << 3 << -7680 << false;
    QTest::newRow("below") << 0x7FF0 << 3 << -7680 << false;
}

void tst_AutoMicMixer::chairThreshold()
{
    QFETCH(int, word);
    QFETCH(int, step);
    QFETCH(int, gain);
    QFETCH(bool, accepted);
    sAMMFixture a;
    // Step 3 is neither the default 5 nor a step in an accepted row, so a refused word that
    // changed the setting or put back the default would show.
    a.SendWord(CHAIR_THRESHOLD, 0x8030);
    a.Watch(CHAIR_THRESHOLD);
    a.f.mApp.mReceived.clear();
    a.SendWord(CHAIR_THRESHOLD, UWORD(word));
    const cAutoMicMixer::sCrossThreadMembers& m = a.mAMM->GetSyscallMembers();
    QCOMPARE(int(*m.mChairThreshold), step);
    QCOMPARE(int(m.mChairThresholdGain), gain);
    if (accepted) {
        QCOMPARE(a.Watched(CHAIR_THRESHOLD), QList<QByteArray>() << Word(word));
        // A new subscriber is answered with the word as sent.
        a.f.mApp.mReceived.clear();
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, a.mAMM->GetHandle(), 0, a.f.mApp.GetHandle(),
                                    CHAIR_THRESHOLD, CHAIR_THRESHOLD, 0, 1));
        QCOMPARE(a.f.Informed(CHAIR_THRESHOLD), QList<QByteArray>() << Word(word));
    } else {
        QVERIFY(a.Watched(CHAIR_THRESHOLD).isEmpty());
        QCOMPARE(a.f.Informed(CHAIR_THRESHOLD), QList<QByteArray>() << Word(0x8030));
    }
}

// A blob is applied as a whole: it may switch one input off and bring in another at once, provided
// the result fits together. Status must then give back the very bytes that were sent.
void tst_AutoMicMixer::statusBlob()
{
    sAMMFixture a;
    a.Table({{0, 3}, {1, 4}});
    const QByteArray before = a.Status();
    a.Watch(STATUS);
    a.Watch(ACTIVE + 3);
    // Another version changes nothing.
    a.Send(M_ALL_SET_CURRENT_STORE, BlobWith(before, 0, Byte(2)));
    QCOMPARE(a.Status(), before);
    QVERIFY(a.mWatcher.mReceived.empty());

    // The blob carries the hold time doubled.
    QByteArray blob = BlobWith(before, 217, Word(300));
    blob = BlobWith(blob, 1 + 3, Byte(0)); // input 3 off
    // Slot 40 lies in AMM 1. Input 9's slot and its on flag have to come in the same blob, since a
    // flag without a slot gets the blob refused.
    blob = BlobWith(blob, 82 + 2 * 40, Word(9));
    blob = BlobWith(blob, 1 + 9, Byte(1));
    blob = BlobWith(blob, 65, Word(4)); // the first AMM solos its own input 4
    a.Send(M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(int(*a.mAMM->GetSyscallMembers().mHoldTime), 150);
    QCOMPARE(a.Status(), blob);
    QCOMPARE(a.Watched(STATUS), QList<QByteArray>() << blob);
    QCOMPARE(a.Watched(UWORD(ACTIVE + 3)), QList<QByteArray>() << Byte(0));
    const cAutoMicMixer::sCrossThreadMembers& m = a.mAMM->GetSyscallMembers();
    QCOMPARE(int(m.mAMMNumber[9]), 1);
    QCOMPARE(int(m.mNumberOfActiveInputs[0]), 1);
    QCOMPARE(int(m.mNumberOfActiveInputs[1]), 1);
    QVERIFY(m.mAnyAMMActive);

    // Scene recall honours the scene-safe flag.
    a.mAMM->SetSceneSafe(true);
    a.Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, before);
    QCOMPARE(a.Status(), blob);
    a.mAMM->SetSceneSafe(false);
    a.Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, before);
    QCOMPARE(a.Status(), before);

    // The parameter form is not informed back to the blob's subscribers.
    a.mWatcher.mReceived.clear();
    a.Send(STATUS, blob);
    QCOMPARE(a.Status(), blob);
    QVERIFY(a.Watched(STATUS).isEmpty());
}

// Each row spoils one field of a blob that is otherwise good, so a refusal can be put down to that
// field.
void tst_AutoMicMixer::badBlobs_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("3 AMMs") << 81 << Byte(3);
    QTest::newRow("0 AMMs") << 81 << Byte(0);
    // 16 divides 64 evenly, but the blob has solo words for just eight AMMs, so an even split is
    // not enough.
    QTest::newRow("16 AMMs") << 81 << Byte(16);
    QTest::newRow("slot 64") << 82 + 2 * 5 << Word(64);
    QTest::newRow("slot 253") << 82 + 2 * 5 << Word(253);
    // 0xFFFF means none in a solo word, but not in a slot word, where 254 marks an empty slot.
    QTest::newRow("slot 0xFFFF") << 82 << Word(0xFFFF);
    // Input 3 already has slot 0. The channel table message would be corrected in this case; the
    // blob is refused.
    QTest::newRow("input in two slots") << 82 + 2 * 5 << Word(3);
    QTest::newRow("step 0") << 422 << Word(0x8000);
    QTest::newRow("step 11") << 422 << Word(0x80B0);
    QTest::newRow("step negative") << 422 << Word(0x7FF0);
    QTest::newRow("on without slot") << 1 + 20 << Byte(1);
    // Inputs 3 and 4 sit in the first AMM's slots; two AMMs are in use.
    QTest::newRow("solo of another AMM's input") << 65 + 2 << Word(3);
    QTest::newRow("solo of an input in no slot") << 65 << Word(7);
    QTest::newRow("solo 64") << 65 << Word(64);
    QTest::newRow("solo -2") << 65 << Word(0xFFFE);
    QTest::newRow("solo in an AMM not in use") << 65 + 2 * 2 << Word(3);
}

// A refused blob must leave no trace: the same status, nothing to the watcher and no writes. The
// STATUS parameter also sends the standing blob back, so the sender does not go on showing
// settings that were never applied.
void tst_AutoMicMixer::badBlobs()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    sAMMFixture a;
    a.Table({{0, 3}, {1, 4}});
    const QByteArray before = a.Status();
    const QByteArray bad = BlobWith(before, offset, bytes);
    a.Watch(STATUS);
    a.Watch(ACTIVE + 3);
    // Discards the writes made so far, so that the check below sees just those the bad blob might
    // cause.
    a.f.Writes();
    {
        cRecordingLogger logger;
        a.Send(M_ALL_SET_CURRENT_STORE, bad);
        QVERIFY(logger.Contains("settings refused"));
    }
    QCOMPARE(a.Status(), before);
    QVERIFY(a.mWatcher.mReceived.empty());
    QVERIFY(a.f.Writes().empty());
    // Through the parameter, the sender gets the blob that stands.
    a.f.mApp.mReceived.clear();
    a.Send(STATUS, bad);
    QCOMPARE(a.f.Informed(STATUS), QList<QByteArray>() << before);
    QCOMPARE(a.Status(), before);
    QVERIFY(a.mWatcher.mReceived.empty());
}

// Constant 97 of block 3 is the gain with which input 3 enters the AMM. It follows from the fader,
// two mute sources and the follow switch, and the steps change these one after another, each
// relying on the state before it.
void tst_AutoMicMixer::inputGainsFollowFaderAndMutes()
{
    sAMMFixture a;
    a.Subscribe(UWORD(MUTED + 3));
    a.f.Writes();
    // Follow fader on: the fader's total gain is the AMM input gain.
    a.SendWord(UWORD(FADER_GAIN + 3), GainToUWORD(-2560));
    QCOMPARE(sAMMFixture::OutputOf(a.f.Writes(), 3, 97), qint64(OutputWord(-2560)));
    // A fader at off is -96 dB, not 0.
    a.SendWord(UWORD(FADER_GAIN + 3), 0);
    QCOMPARE(sAMMFixture::OutputOf(a.f.Writes(), 3, 97), qint64(OutputWord(-24576)));
    // If the word for -96 dB were itself 0, the line above could not tell -96 dB from a gain of
    // zero.
    QVERIFY(OutputWord(-24576) != 0);
    a.SendWord(UWORD(FADER_GAIN + 3), GainToUWORD(-2560));
    a.f.Writes();
    // The mixer muting the input: published, and the input gain at -96 dB.
    a.SendByte(UWORD(MIXER_MUTE + 3), 1);
    QCOMPARE(a.f.Informed(UWORD(MUTED + 3)), QList<QByteArray>() << Byte(1));
    QCOMPARE(sAMMFixture::OutputOf(a.f.Writes(), 3, 97), qint64(OutputWord(-24576)));
    // The second mute source keeps it muted after the mixer unmutes.
    a.SendByte(UWORD(SECOND_MUTE + 3), 1);
    a.SendByte(UWORD(MIXER_MUTE + 3), 0);
    // MUTED is published when the two sources taken together change: with the mixer at 0 and the
    // second at 1 the input is still muted, so there is just the one message from before.
    QCOMPARE(a.f.Informed(UWORD(MUTED + 3)).size(), 1);
    a.SendByte(UWORD(SECOND_MUTE + 3), 0);
    QCOMPARE(a.f.Informed(UWORD(MUTED + 3)), QList<QByteArray>() << Byte(1) << Byte(0));
    QCOMPARE(sAMMFixture::OutputOf(a.f.Writes(), 3, 97), qint64(OutputWord(-2560)));
    // Follow fader off: 0 dB whatever the fader.
    a.SendByte(FOLLOW_FADER, 0);
    QCOMPARE(sAMMFixture::OutputOf(a.f.Writes(), 3, 97), qint64(OutputWord(0)));
}

void tst_AutoMicMixer::stereoDrop_data()
{
    QTest::addColumn<int>("solo");
    QTest::addColumn<int>("soloAfter");
    QTest::newRow("another input's solo stays") << 0 << 0;
    QTest::newRow("the dropped input's solo goes") << 2 << -1;
}

// A blob may place a stereo input: it is accepted, and the input is then taken out again along
// with its on flag and its solo. Here input 0 gets slot 0 and input 2, half of a stereo pair, gets
// slot 1, so one active input is left.
void tst_AutoMicMixer::stereoDrop()
{
    QFETCH(int, solo);
    QFETCH(int, soloAfter);
    sAMMFixture a(1); // inputs 2 and 3 stereo
    QByteArray blob = a.Status();
    blob = BlobWith(blob, 82, Word(0));
    blob = BlobWith(blob, 84, Word(2));
    blob = BlobWith(blob, 1 + 0, Byte(1));
    blob = BlobWith(blob, 1 + 2, Byte(1));
    blob = BlobWith(blob, 65, Word(solo));
    a.Send(M_ALL_SET_CURRENT_STORE, blob);
    const cAutoMicMixer::sCrossThreadMembers& m = a.mAMM->GetSyscallMembers();
    QCOMPARE(int(m.mAMMChannels[1]), 254);
    QCOMPARE(int(m.mAMMChannelIndex[2]), 255);
    QVERIFY(!m.mActiveIPs[2]);
    QCOMPARE(int(m.mSoloChannel[0]), soloAfter);
    QCOMPARE(int(m.mNumberOfActiveInputs[0]), 1);
}

// Each setting sent here must reach the watcher exactly once. HOLD_TIME carries 77 as it is, where
// the status blob would carry 154.
void tst_AutoMicMixer::scalarSettingsAndRelays()
{
    sAMMFixture a;
    const UWORD relayed[] = {GATE_DEPTH, HOLD_TIME, MODE, PRIORITY + 2, CHAIR_OVERRIDE, 4370 + 5, PAFL};
    for (UWORD m : relayed)
        a.Watch(m);
    a.SendWord(GATE_DEPTH, GainToUWORD(-5120));
    a.SendWord(HOLD_TIME, 77);
    a.SendByte(MODE, 0);
    // 40 / 256 is about 0.16 dB, which falls inside the 0.2 dB around zero.
    a.SendWord(UWORD(PRIORITY + 2), GainToUWORD(40)); // within 0.2 dB: 0
    a.SendWord(CHAIR_OVERRIDE, GainToUWORD(-1280));
    a.SendWord(4370 + 5, 0x1234);
    a.SendByte(PAFL, 7);
    const cAutoMicMixer::sCrossThreadMembers& m = a.mAMM->GetSyscallMembers();
    QCOMPARE(int(*m.mGateDepth), -5120);
    QCOMPARE(int(*m.mHoldTime), 77);
    QVERIFY(!*m.mMode);
    QCOMPARE(int(m.mPriorityLevel[2]), 0);
    QCOMPARE(int(*m.mChairOverrideGain), -1280);
    QCOMPARE(int(a.mAMM->GetPAFLSource()), 7);
    for (UWORD method : relayed)
        QCOMPARE(a.Watched(method).size(), 1);
    // The same PAFL point again, or one the unit lacks: not relayed.
    cRecordingLogger logger;
    a.SendByte(PAFL, 7);
    a.SendByte(PAFL, 5);
    QVERIFY(logger.Contains("Unhandled PAFL Source Point 5"));
    QCOMPARE(a.Watched(PAFL).size(), 1);
    // Best mic of an AMM beyond the count: snapped back, not relayed.
    a.Watch(BMO + 5);
    a.f.mApp.mReceived.clear();
    a.Subscribe(BMO + 5);
    a.SendByte(BMO + 5, 0);
    QVERIFY(m.mBMO[5]);
    QCOMPARE(a.f.Informed(BMO + 5), QList<QByteArray>() << Byte(1));
    // AMM 5 lies beyond the default count of 2. Sender and watcher both hear 1, the value that
    // stands; the 0 that was sent reaches neither.
    QCOMPARE(a.Watched(BMO + 5), QList<QByteArray>() << Byte(1));
}

// The messages go to the mixer, not to the AMM, so a mute or gain can arrive by way of the links
// alone.
void tst_AutoMicMixer::linkedToTheMixer()
{
    // The real mixer: its input mutes and total input gains reach the AMM
    // through the links the AMM queues itself.
    sBlockFixture f;
    cMixerConfiguration configuration;
    *configuration.mNumberOfZones = 8;
    cFPGAMixer fpgaMixer(&f.mDriver);
    cMixerDriver mixer(*f.mStorage, &fpgaMixer, &f.mMix, configuration);
    cAutoMicMixer amm(*f.mStorage, configuration, &f.mInput, &f.mManager);
    // The links are queued while the AMM is built; they must be delivered before the mixer is
    // changed, or the change would not reach the AMM.
    sBlockFixture::Settle();
    f.Subscribe(amm, MUTED + 3);
    f.mApp.mReceived.clear();
    f.Writes();
    f.SendByte(*mixer.GetMixer(), 0x7080 + 3, 1);
    sBlockFixture::Settle();
    QCOMPARE(f.Informed(MUTED + 3), QList<QByteArray>() << Byte(1));
    QCOMPARE(sAMMFixture::OutputOf(f.Writes(), 3, 97), qint64(OutputWord(-24576)));
    f.SendByte(*mixer.GetMixer(), 0x7080 + 3, 0);
    f.SendWord(*mixer.GetMixer(), 0x7000 + 3, GainToUWORD(-2560));
    sBlockFixture::Settle();
    QCOMPARE(int(amm.GetSyscallMembers().mAMMFaderGain[3]), -2560);
    QCOMPARE(sAMMFixture::OutputOf(f.Writes(), 3, 97), qint64(OutputWord(-2560)));
}

void tst_AutoMicMixer::newSubscriberAnswers()
{
    sAMMFixture a;
    a.Table({{0, 6}, {1, 7}});
    a.SendByte(SOLO + 7, 1);
    a.Watch(CHANNELS);
    cProbeObject fresh("fresh", 64);
    // Clears, subscribes, polls and returns what came in for that one method, so each result is
    // the answer to this subscription and nothing older.
    auto syncSubscribe = [&](UWORD method) {
        fresh.mReceived.clear();
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, a.mAMM->GetHandle(), 0, fresh.GetHandle(), method,
                                    method, 0, 1));
        return Received(fresh, method);
    };
    // The published gains: on inputs start at off, the rest at 0 dB; the
    // answer takes the pending change, so the next tick sends nothing.
    QList<QByteArray> got = syncSubscribe(OUTPUT_GAINS);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].size(), 128);
    QCOMPARE(BE16(got[0], 0), 0);
    a.f.mApp.mReceived.clear();
    a.mAMM->ActionTick();
    Poll();
    QVERIFY(a.f.Informed(OUTPUT_GAINS).isEmpty());
    QCOMPARE(syncSubscribe(UWORD(SOLO + 7)), QList<QByteArray>() << Byte(1));
    QCOMPARE(syncSubscribe(UWORD(SOLO + 6)), QList<QByteArray>() << Byte(0));
    QCOMPARE(syncSubscribe(UWORD(ACTIVE + 6)), QList<QByteArray>() << Byte(1));
    QCOMPARE(syncSubscribe(UWORD(4370 + 6)), QList<QByteArray>() << Word(0x8000));
    QCOMPARE(syncSubscribe(HOLD_TIME), QList<QByteArray>() << Word(150));
    QCOMPARE(syncSubscribe(STATUS), QList<QByteArray>() << a.Status());
    // The channel table goes to every subscriber, not only the new one.
    QByteArray table(64, char(254));
    table[0] = 6;
    table[1] = 7;
    QCOMPARE(syncSubscribe(CHANNELS), QList<QByteArray>() << table);
    QCOMPARE(a.Watched(CHANNELS), QList<QByteArray>() << table);
}

// The length is the full payload of the method; the test tries every size below it, starting with
// an empty message.
void tst_AutoMicMixer::shortPayloads_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    const int rows[][2] = {{ACTIVE + 1, 1},     {NUMBER_OF_AMMS, 1}, {CHANNELS, 64},     {GATE_DEPTH, 2},
                           {HOLD_TIME, 2},      {ATTEN, 1},          {PRIORITY, 2},      {MODE, 1},
                           {HPF, 2},            {SOLO + 1, 1},       {CHAIR + 1, 1},     {CHAIR_OVERRIDE, 2},
                           {BMO, 1},            {4370, 2},           {CHAIR_THRESHOLD, 2}, {BYPASS, 1},
                           {FOLLOW_FADER, 1},   {FADER_GAIN + 1, 2}, {SECOND_MUTE + 1, 1}, {MIXER_MUTE + 1, 1},
                           {STATUS, 433},       {PAFL, 1},           {M_ALL_SET_CURRENT_STORE, 433},
                           {M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, 433}};
    for (const auto& r : rows)
        QTest::newRow(qPrintable(QString::number(r[0]))) << r[0] << r[1];
}

void tst_AutoMicMixer::shortPayloads()
{
    QFETCH(int, method);
    QFETCH(int, length);
    sAMMFixture a;
    a.Table({{0, 1}});
    if (method >= PARAMETER_BASE)
        a.Watch(UWORD(method));
    const QByteArray before = a.Status();
    a.f.Writes();
    for (int n = 0; n < length; ++n) {
        // A new logger for each size, so that every one has to log a refusal of its own.
        cRecordingLogger logger;
        a.f.mApp.mReceived.clear();
        // The filler 1 is also the blob's valid version, so a short blob cannot be turned down for
        // its version instead of its length.
        a.Send(UWORD(method), QByteArray(n, 1));
        QVERIFY2(logger.Contains("refused"), qPrintable(QString::number(n)));
        QVERIFY(a.mWatcher.mReceived.empty());
        QVERIFY(a.f.mApp.mReceived.empty());
        QVERIFY(a.f.Writes().empty());
    }
    QCOMPARE(a.Status(), before);
}

ZRM_TEST_GUILESS_MAIN(tst_AutoMicMixer)

} // namespace ZRM_TOPIC

#include "tst_automicmixer.moc"
