// Digital attenuator: the coefficient of trim, phase and mute, gain
// tracking with its running trim, scene methods and storage.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cDigitalAttenuator.h"
#include "processing/cCoeffLookup.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD CHANNEL = 5;

struct sAttenuatorFixture : sBlockFixture {
    std::unique_ptr<cDigitalAttenuatorDriver> mAttDriver;
    sAttenuatorFixture() { Make(false); }
    void Make(bool forceDefaults)
    {
        // The old driver is destroyed before the new one is built. A single reset(new ...) would
        // construct the second while the first still held the same name and storage.
        mAttDriver.reset();
        mAttDriver.reset(new cDigitalAttenuatorDriver("Digital Attenuator Input Channel 06", *mStorage, &mInput,
                                                      mInput.GetInputTrimCoefficientAddress(CHANNEL), forceDefaults));
        Writes();
    }
    cDigitalAttenuator& Att() { return *mAttDriver->GetAttenuator(); }
    // The last coefficient written to the channel's trim address, or -1.
    qint64 LastCoefficient()
    {
        // Writes() hands over the pending writes and empties them, so a second call without a new
        // write answers -1. Tests use that to tell "0 was written" from "nothing was written".
        qint64 last = -1;
        for (const sFDSPWrite& w : Writes())
            if (w.mAddress == mInput.GetInputTrimCoefficientAddress(CHANNEL))
                last = w.mWord;
        return last;
    }
};

qint64 Expected(SWORD gain)
{
    // The table value loses two bits and then has its low four bits cleared: 0x1000000 would
    // become 0x400000.
    return qint64((COEFF_LOOKUP.GetCoeffS3d24(gain, false) >> 2) & ~0xFu);
}

} // namespace

class tst_DigitalAttenuator : public QObject
{
    Q_OBJECT
private slots:
    void coefficient_data();
    void coefficient();
    void muteHoldsWhileTrimStored();
    void gainTracking();
    void sceneMethods();
    void shortWritesIgnored_data();
    void shortWritesIgnored();
    void storage();
};

// Gains count 256 steps per dB, so 38 is about +0.15 dB and 6144 is +24 dB. Small values around 0
// dB share its coefficient, and -64 is the first row outside that band.
void tst_DigitalAttenuator::coefficient_data()
{
    QTest::addColumn<int>("trim");
    QTest::addColumn<bool>("phase");
    QTest::addColumn<qint64>("word");
    const qint64 zero = Expected(0);
    QTest::newRow("+0.15 dB snaps to 0 dB") << 38 << false << zero;
    QTest::newRow("-0.2 dB snaps to 0 dB") << -51 << false << zero;
    QTest::newRow("-0.25 dB has its own") << -64 << false << Expected(-64);
    QTest::newRow("+24 dB") << 6144 << false << Expected(6144);
    // Inverted phase is the negated word in 32-bit two's complement, with the low bits cleared
    // again: 0x400000 would turn into 0xFFC00000.
    QTest::newRow("phase at 0 dB") << 0 << true << qint64((ULONG(0) - ULONG(zero)) & ~0xFu);
}

void tst_DigitalAttenuator::coefficient()
{
    QFETCH(int, trim);
    QFETCH(bool, phase);
    QFETCH(qint64, word);
    sAttenuatorFixture f;
    f.SendByte(f.Att(), 0x1001, phase ? 1 : 0);
    f.SendWord(f.Att(), 0x1000, GainToUWORD(GAIN(trim)));
    QCOMPARE(f.LastCoefficient(), word);
    QVERIFY(f.Att().GetPhase() == phase);
}

void tst_DigitalAttenuator::muteHoldsWhileTrimStored()
{
    sAttenuatorFixture f;
    f.SendByte(f.Att(), 0x1002, 1);
    QCOMPARE(f.LastCoefficient(), qint64(0));
    f.SendWord(f.Att(), 0x1000, GainToUWORD(-1280));
    // The trim change while muted does cause a write, but of 0 again; had nothing been written,
    // this would be -1.
    QCOMPARE(f.LastCoefficient(), qint64(0));
    QCOMPARE(int(f.Att().GetTrim()), -1280);
    f.SendByte(f.Att(), 0x1002, 0);
    QCOMPARE(f.LastCoefficient(), Expected(-1280));
}

void tst_DigitalAttenuator::gainTracking()
{
    sAttenuatorFixture f;
    f.Subscribe(f.Att(), 0x1000);
    f.SendWord(f.Att(), 0x1000, GainToUWORD(5120));
    // Off: deltas do nothing.
    f.SendWord(f.Att(), 256, 2560);
    QCOMPARE(int(f.Att().GetTrim()), 5120);

    f.SendByte(f.Att(), 0x1003, 1);
    f.mApp.mReceived.clear();
    f.SendWord(f.Att(), 256, 2560);
    // The delta takes the running trim to 5120 + 2560 = 7680, while the trim itself stops at its
    // limit of 6144. Subscribers and the coefficient get the limited value.
    QCOMPARE(int(f.Att().GetTrim()), 6144);
    QCOMPARE(int(f.Att().GetRunningTrim()), 7680);
    QCOMPARE(f.Informed(0x1000), QList<QByteArray>{Word16(GainToUWORD(6144))});
    QCOMPARE(f.LastCoefficient(), Expected(6144));
    f.SendWord(f.Att(), 256, UWORD(-2560));
    // The delta is taken from the running trim, 7680 - 2560 = 5120. Taken from the limited trim it
    // would give 3584, and the up and down steps would not cancel.
    QCOMPARE(int(f.Att().GetTrim()), 5120);

    // The running sum saturates rather than wrapping round.
    for (int n = 0; n < 8; ++n)
        f.SendWord(f.Att(), 256, 0x7FFF);
    // The first of these steps already makes 5120 + 32767 = 37887, which would wrap to -27649 in
    // 16 bits and throw the trim to the wrong end.
    QCOMPARE(int(f.Att().GetRunningTrim()), 32767);
    QCOMPARE(int(f.Att().GetTrim()), 6144);

    // Defaults keep tracking; Reset clears it.
    f.Send(f.Att(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QVERIFY(f.Att().GetGainTracking());
    QCOMPARE(int(f.Att().GetTrim()), 0);
    f.mAttDriver->Reset();
    QVERIFY(!f.Att().GetGainTracking());
}

void tst_DigitalAttenuator::sceneMethods()
{
    cRecordingLogger log;
    sAttenuatorFixture f;
    f.SendWord(f.Att(), 0x1000, GainToUWORD(-768));
    f.SendByte(f.Att(), 0x1001, 1);
    // The blob holds the version, the trim as a big-endian word (0xFD00 is -768, or -3 dB), phase,
    // mute and two more bytes.
    QCOMPARE(f.Status(f.Att()), Bytes({1, 0xFD, 0x00, 1, 0, 0, 0}));

    // A blob that differs only in tracking (not in the blob) changes nothing.
    f.SendByte(f.Att(), 0x1003, 1);
    f.Subscribe(f.Att(), 0x1000);
    f.Writes();
    f.mApp.mReceived.clear();
    // The last two bytes also differ from the status and are ignored: there is no inform and no
    // write, and tracking stays on.
    f.Send(f.Att(), M_ALL_SET_CURRENT_STORE, Bytes({1, 0xFD, 0x00, 1, 0, 0x55, 0x66}));
    QVERIFY(f.Informed(0x1000).isEmpty());
    QCOMPARE(f.LastCoefficient(), qint64(-1));
    QVERIFY(f.Att().GetGainTracking());

    f.Send(f.Att(), M_ALL_SET_CURRENT_STORE, Bytes({2, 0, 0, 0, 0, 0, 0}));
    QVERIFY(log.Contains("Mismatched version numbers"));
    QCOMPARE(int(f.Att().GetTrim()), -768);

    // The filter holds back the recall method alone. The same blob sent as a plain store right
    // after is applied and mutes the channel.
    f.mAttDriver->SetRecallFilter(true);
    f.Send(f.Att(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 0, 0, 0, 1, 0, 0}));
    QVERIFY(!f.Att().GetMute());
    f.Send(f.Att(), M_ALL_SET_CURRENT_STORE, Bytes({1, 0, 0, 0, 1, 0, 0}));
    QVERIFY(f.Att().GetMute());
    QCOMPARE(f.LastCoefficient(), qint64(0));

    // Tracking changes: nothing changed since it began -> refused.
    f.SendByte(f.Att(), M_CURRENT_STORE_TRACKING_CHANGES, 1);
    // Clearing the list first makes sure that back() is the reply to this request and not an
    // earlier one.
    f.mApp.mReceived.clear();
    f.Send(f.Att(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
    QCOMPARE(f.mApp.mReceived.back().mMethod, UWORD(M_REPLY_FAIL));
    QCOMPARE(int(f.mApp.mReceived.back().GetLength()), 0);
    f.SendByte(f.Att(), 0x1002, 0);
    f.mApp.mReceived.clear();
    f.Send(f.Att(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
    QCOMPARE(f.mApp.mReceived.back().mMethod, UWORD(M_REPLY_OK));
}

void tst_DigitalAttenuator::shortWritesIgnored_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::newRow("trim") << 0x1000 << 1;
    QTest::newRow("phase") << 0x1001 << 0;
    QTest::newRow("mute") << 0x1002 << 0;
    QTest::newRow("tracking") << 0x1003 << 0;
    QTest::newRow("delta") << 256 << 1;
    QTest::newRow("status") << int(M_ALL_SET_CURRENT_STORE) << 6;
    QTest::newRow("scene tracking") << int(M_CURRENT_STORE_TRACKING_CHANGES) << 0;
}

void tst_DigitalAttenuator::shortWritesIgnored()
{
    QFETCH(int, method);
    QFETCH(int, length);
    cRecordingLogger log;
    sAttenuatorFixture f;
    // With tracking off a delta does nothing anyway, so the delta row would pass without its
    // length being checked.
    f.SendByte(f.Att(), 0x1003, 1);
    const QByteArray before = f.Status(f.Att());
    f.Send(f.Att(), UWORD(method), QByteArray(length, char(0x7F)));
    QVERIFY(log.Contains("ignored"));
    QCOMPARE(f.Status(f.Att()), before);
    // Tracking is not part of the status blob and has to be checked separately.
    QVERIFY(f.Att().GetGainTracking());
}

void tst_DigitalAttenuator::storage()
{
    sAttenuatorFixture f;
    // Fresh storage: defaults, 0 dB written, sentinels in place.
    UWORD word;
    memcpy(&word, f.Raw(), 2);
    QCOMPARE(word, UWORD(21555));
    // The second sentinel lies at byte 40, after five 8-byte steps. Copying with memcpy avoids any
    // demand on the alignment of the raw storage.
    memcpy(&word, f.Raw() + 5 * 8, 2);
    QCOMPARE(word, UWORD(4386));

    f.SendWord(f.Att(), 0x1000, GainToUWORD(-2560));
    f.SendByte(f.Att(), 0x1001, 1);
    f.SendByte(f.Att(), 0x1003, 1);
    // The driver was given *mStorage by reference, so it has to go before the storage is reopened.
    f.mAttDriver.reset();
    f.Reopen(false);
    f.Make(false);
    QCOMPARE(int(f.Att().GetTrim()), -2560);
    // The running trim is expected to restart from the stored trim.
    QCOMPARE(int(f.Att().GetRunningTrim()), -2560);
    QVERIFY(f.Att().GetPhase());
    QVERIFY(f.Att().GetGainTracking());

    f.mAttDriver.reset();
    f.Reopen(false);
    // Forced defaults override the stored values and clear tracking as well, unlike the
    // copy-defaults message, which leaves it on.
    f.Make(true);
    QCOMPARE(int(f.Att().GetTrim()), 0);
    QVERIFY(!f.Att().GetPhase());
    QVERIFY(!f.Att().GetGainTracking());
}

ZRM_TEST_GUILESS_MAIN(tst_DigitalAttenuator)

} // namespace ZRM_TOPIC

#include "tst_digitalattenuator.moc"
