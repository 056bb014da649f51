// Direct outputs: the effective trim and its coefficient, the links to the
// channel's fader, mute and total gain in "Mixer", and the global source
// point and follow options.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cDirectOutput.h"
#include "processing/cCoeffLookup.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

// Channels count from 0 here, while the object's name counts from 1, hence "Input Channel 06".
constexpr UBYTE CHANNEL = 5;

// A direct output on channel 5 together with a probe that plays the "Mixer" object. Tests change
// the probe's parameters to move the channel's fader, mute or total gain, then read the effective
// trim and the coefficient written.
struct sDirectFixture : sBlockFixture {
    // The size makes 0x70FF the last parameter, which covers the faders from 0x7000, the mutes
    // from 0x7080 and the total gains from 0x70C0 used in stereoRelinks().
    cProbeObject mMixer{"Mixer", 0x7100 - PARAMETER_BASE};
    std::unique_ptr<cDirectOutputDriver> mOut;
    sDirectFixture(bool stereo = false)
    {
        mOut.reset(new cDirectOutputDriver("Direct Output, Input Channel 06", CHANNEL, stereo, *mStorage, &mInput,
                                           TrimAddress()));
        Settle();
    }
    // Each channel has a stride of 128 addresses with the trim at 96, so channel 5 gives 5 * 128 +
    // 96 = 736. It is static because it depends on the channel alone.
    static UWORD TrimAddress() { return UWORD(CHANNEL * 128 + 96); }
    cDirectOutput& Out() { return *mOut->GetDirectOutput(); }
    // Gives the last word written to the trim address since the previous look, or -1 when there
    // was none. Writes() hands over what was gathered and starts afresh, so a second call without
    // new activity returns -1.
    qint64 LastCoefficient()
    {
        qint64 last = -1;
        for (const sFDSPWrite& w : Writes())
            if (w.mAddress == TrimAddress())
                last = w.mWord;
        return last;
    }
};

// The word a gain should produce: 0 at or below GAIN_OFF, otherwise the looked-up coefficient with
// its lowest four bits cleared.
qint64 Expected(SWORD gain)
{
    return gain <= GAIN_OFF ? 0 : qint64(COEFF_LOOKUP.GetCoeffS3d24(gain, false) & ~0xFu);
}

} // namespace

class tst_DirectOutput : public QObject
{
    Q_OBJECT
private slots:
    void silentUntilFollowMute();
    void effectiveTrim_data();
    void effectiveTrim();
    void stereoRelinks();
    void statusAndRefusals();
    void globalSettings();
};

// The object writes silence when built and then nothing more until a follow mute value arrives.
// Otherwise a trim could become audible before the object knows whether the mute applies to it.
void tst_DirectOutput::silentUntilFollowMute()
{
    sDirectFixture f;
    QCOMPARE(f.LastCoefficient(), qint64(0)); // silent from construction
    f.SendWord(f.Out(), 0x1001, GainToUWORD(768));
    QCOMPARE(f.LastCoefficient(), qint64(-1)); // not initialised: nothing written
    QVERIFY(!f.Out().IsInitialised());
    // The value 0 turns following off, yet its arrival is what completes initialisation and writes
    // the trim received earlier.
    f.SendByte(f.Out(), 0x1003, 0);
    QCOMPARE(f.LastCoefficient(), Expected(768));
}

// Gains are in steps of 1/256 dB, so 768 is +3 dB and -2560 is -10 dB. The value -32767 stands for
// off.
void tst_DirectOutput::effectiveTrim_data()
{
    QTest::addColumn<int>("trim");
    QTest::addColumn<int>("fader");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("followFader");
    QTest::addColumn<int>("followMute");
    QTest::addColumn<int>("followAll");
    QTest::addColumn<int>("effective");
    QTest::newRow("+3 dB plain") << 768 << -2560 << 0 << false << 0 << 0 << 0 << 768;
    // 768 - 2560 = -1792, which is -7 dB.
    QTest::newRow("+3 dB follows -10 dB fader") << 768 << -2560 << 0 << false << 1 << 0 << 0 << -1792;
    QTest::newRow("fader off") << 768 << -32767 << 0 << false << 1 << 0 << 0 << -32767;
    QTest::newRow("follow all, muted") << 768 << 0 << 0 << true << 0 << 0 << 1 << -32767;
    // Follow all adds the total gain instead of the fader: 768 - 1280 = -512.
    QTest::newRow("follow all, total gain") << 768 << 0 << -1280 << false << 0 << 0 << 1 << -512;
    QTest::newRow("follow mute and fader, muted") << 768 << 0 << 0 << true << 1 << 1 << 0 << -32767;
    QTest::newRow("muted, not following") << 768 << 0 << 0 << true << 0 << 0 << 0 << 768;
    // 51 / 256 is just under 0.2 dB. The effective trim keeps the 51, but the coefficient written
    // is that of 0 dB.
    QTest::newRow("+0.2 dB writes 0 dB") << 51 << 0 << 0 << false << 0 << 0 << 0 << 51;
    QTest::newRow("-0.2 dB writes 0 dB") << -51 << 0 << 0 << false << 0 << 0 << 0 << -51;
    // 6144 + 32767 = 38911 does not fit a 16-bit gain, so the sum stops at 32767 instead of
    // wrapping to a negative value.
    QTest::newRow("sum saturates") << 6144 << 0 << 32767 << false << 0 << 0 << 1 << 32767;
    // -32000 - 767 = -32767, so the sum lands exactly on off and the coefficient is 0.
    QTest::newRow("sum at off") << -32000 << -767 << 0 << false << 1 << 0 << 0 << -32767;
}

void tst_DirectOutput::effectiveTrim()
{
    QFETCH(int, trim);
    QFETCH(int, fader);
    QFETCH(int, total);
    QFETCH(bool, muted);
    QFETCH(int, followFader);
    QFETCH(int, followMute);
    QFETCH(int, followAll);
    QFETCH(int, effective);
    sDirectFixture f;
    f.SendWord(f.Out(), 0x1001, GainToUWORD(GAIN(trim)));
    f.SendWord(f.Out(), 256, GainToUWORD(GAIN(fader)));
    f.SendByte(f.Out(), 257, muted ? 1 : 0);
    f.SendWord(f.Out(), 0x1005, GainToUWORD(GAIN(total)));
    f.SendByte(f.Out(), 0x1002, followFader);
    f.SendByte(f.Out(), 0x1004, followAll);
    // Follow mute goes last because it is the value that initialises the object. By then the other
    // inputs are in place, so the coefficient is computed from the complete set.
    f.SendByte(f.Out(), 0x1003, followMute);
    QCOMPARE(int(f.Out().EffectiveTrim()), effective);
    // Within 51 steps either side of 0 the coefficient written is that of 0 dB, although
    // EffectiveTrim() still reports the exact value.
    const int written = qAbs(effective) <= 51 ? 0 : effective;
    QCOMPARE(f.LastCoefficient(), Expected(SWORD(written)));
}

// Follows the links as a mono channel turns stereo. Channel 5 then takes its fader, mute and total
// gain from channel 4, the even half of the pair.
void tst_DirectOutput::stereoRelinks()
{
    sDirectFixture f;
    f.SendByte(f.Out(), 0x1002, 1);
    f.SendByte(f.Out(), 0x1003, 0);
    // Mono: channel 5's own fader.
    f.mMixer.Change(0x7005 - PARAMETER_BASE, GainToUWORD(-1280));
    Poll();
    QCOMPARE(int(f.Out().EffectiveTrim()), -1280);

    f.mOut->SetStereo(true);
    f.Settle();
    // Channel 5's own fader must no longer count. If the old link had survived, the result could
    // be -2560 instead of channel 4's -512.
    f.mMixer.Change(0x7005 - PARAMETER_BASE, GainToUWORD(-2560));
    f.mMixer.Change(0x7004 - PARAMETER_BASE, GainToUWORD(-512));
    Poll();
    QCOMPARE(int(f.Out().EffectiveTrim()), -512);
    f.SendByte(f.Out(), 0x1003, 1);
    f.mMixer.Change(0x7084 - PARAMETER_BASE, 0x0100); // the mute is the first byte
    Poll();
    QCOMPARE(int(f.Out().EffectiveTrim()), -32767);
    f.SendByte(f.Out(), 0x1003, 0);
    f.SendByte(f.Out(), 0x1004, 1);
    // Follow all also obeys the mute, so channel 4 has to be unmuted before the total gain can
    // show.
    f.mMixer.Change(0x7084 - PARAMETER_BASE, 0);
    f.mMixer.Change(0x70C4 - PARAMETER_BASE, GainToUWORD(-256));
    Poll();
    // Follow fader is still on and channel 4's fader is at -512, yet the result is just the total
    // gain of -256. Follow all replaces the fader and does not add to it, which would have given
    // -768.
    QCOMPARE(int(f.Out().EffectiveTrim()), -256);
}

void tst_DirectOutput::statusAndRefusals()
{
    cRecordingLogger log;
    sDirectFixture f;
    f.SendWord(f.Out(), 0x1001, GainToUWORD(-512));
    // The blob is the version 1 and then the trim as a signed word, high byte first: -512 is
    // 0xFE00.
    QCOMPARE(f.Status(f.Out()), Bytes({1, 0xFE, 0x00}));
    f.Send(f.Out(), M_ALL_SET_CURRENT_STORE, Bytes({2, 0, 0}));
    QVERIFY(log.Contains("Direct output version mismatch"));
    // One byte short: the version fits but the trim has only half its word, so the stored -512
    // must stay.
    f.Send(f.Out(), M_ALL_SET_CURRENT_STORE, Bytes({1, 0}));
    QCOMPARE(int(f.Out().GetTrim()), -512);
    for (UWORD m : {UWORD(0x1001), UWORD(0x1005), UWORD(256)})
        f.Send(f.Out(), m, Bytes({1}));
    for (UWORD m : {UWORD(0x1000), UWORD(0x1002), UWORD(0x1003), UWORD(0x1004), UWORD(257)})
        f.Send(f.Out(), m, QByteArray());
    // Three word parameters were sent with one byte and five byte parameters with none, which
    // makes eight refusals, one log record each.
    QCOMPARE(log.Count("Direct output 0x"), 8);
    // An empty follow mute was among the refused messages. It must not count as the value that
    // initialises the object.
    QVERIFY(!f.Out().IsInitialised());
    // The filter stops only the "if not safed" recall. The same blob sent as a plain recall sets
    // the trim to 0.
    f.mOut->SetRecallFilter(true);
    f.Send(f.Out(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 0, 0}));
    QCOMPARE(int(f.Out().GetTrim()), -512);
    f.Send(f.Out(), M_ALL_SET_CURRENT_STORE, Bytes({1, 0, 0}));
    QCOMPARE(int(f.Out().GetTrim()), 0);

    // Stored across a restart.
    f.SendWord(f.Out(), 0x1001, GainToUWORD(300));
    // The driver holds a reference to the storage, so it has to go before the storage is reopened.
    f.mOut.reset();
    f.Reopen(false);
    f.mOut.reset(new cDirectOutputDriver("Direct Output, Input Channel 06", CHANNEL, false, *f.mStorage, &f.mInput,
                                         sDirectFixture::TrimAddress()));
    QCOMPARE(int(f.Out().GetTrim()), 300);
    // The trim of 300 is back, but the new object is not initialised yet and so starts silent like
    // a fresh one.
    QCOMPARE(f.LastCoefficient(), qint64(0));
}

// One global object holds the source point and the follow options and passes them to the direct
// outputs of all 64 channels. The test checks the sync at link time, later changes, and recalls.
void tst_DirectOutput::globalSettings()
{
    cRecordingLogger log;
    sDirectFixture f;
    // Every channel's direct output, so that every link finds its object.
    std::vector<std::unique_ptr<cDirectOutputDriver>> others;
    for (int c = 0; c < 64; ++c)
        if (c != CHANNEL) {
            char name[48];
            // The links look the objects up by name, so the number must have two digits and count
            // from 1. Channel 5 is left out of the loop because the fixture already owns "Input
            // Channel 06".
            snprintf(name, sizeof name, "Direct Output, Input Channel %02d", c + 1);
            others.emplace_back(new cDirectOutputDriver(name, UBYTE(c), false, *f.mStorage, &f.mInput,
                                                        UWORD(c * 128 + 96)));
        }
    f.Settle();
    cDirectOutputGlobal global(*f.mStorage);
    f.Settle();
    // The sync at link time: the default source point and options, which
    // initialise the direct output.
    QCOMPARE(int(global.GetSourcePoint()), 2);
    // No follow mute was sent by the test itself. It came from the global object's sync, which is
    // enough to initialise the direct output.
    QVERIFY(f.Out().IsInitialised());
    QCOMPARE(f.Status(global), Bytes({1, 2, 0, 0, 0, 0}));

    // Discards the writes from construction and linking, so that the next batch holds only those
    // of the source point change.
    f.Writes();
    f.SendByte(global, 0x1000, 5);
    const std::vector<sFDSPWrite> moved = f.Writes();
    // Setting the same source point directly on the input gives the one write to compare with.
    f.mInput.SetDirectOutSourcePoint(eInputChannelSourcePoint(5));
    const std::vector<sFDSPWrite> reference = f.Writes();
    // Every direct output sets the one selector to the same value.
    QCOMPARE(reference.size(), size_t(1));
    QVERIFY(!moved.empty());
    for (const sFDSPWrite& w : moved)
        QVERIFY(w == reference[0]);

    f.SendByte(global, 0x1001, 1);
    f.SendWord(f.Out(), 0x1001, GainToUWORD(768));
    f.SendWord(f.Out(), 256, GainToUWORD(-2560));
    // Follow fader was set on the global object only, so 768 - 2560 = -1792 proves that the option
    // reached the channel.
    QCOMPARE(int(f.Out().EffectiveTrim()), -1792);

    f.Send(global, M_ALL_SET_CURRENT_STORE, Bytes({1, 4, 0, 1, 1, 0}));
    QCOMPARE(f.Status(global), Bytes({1, 4, 0, 1, 1, 0}));
    f.Send(global, M_ALL_SET_CURRENT_STORE, Bytes({3, 4, 0, 1, 1, 0}));
    QVERIFY(log.Contains("Version number mismatch"));
    // One byte short of the six in a full blob. None of it may be applied, not even the source
    // point 7 that did arrive.
    f.Send(global, M_ALL_SET_CURRENT_STORE, Bytes({1, 7, 1, 0, 0}));
    QCOMPARE(f.Status(global), Bytes({1, 4, 0, 1, 1, 0}));
}

ZRM_TEST_GUILESS_MAIN(tst_DirectOutput)

} // namespace ZRM_TOPIC

#include "tst_directoutput.moc"
