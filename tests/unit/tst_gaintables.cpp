// Gain-to-multiplier tables and the stepwise gain ramp.
#include "TBNetTestSupport.h"
#include "processing/cCoeffLookup.h"
#include "processing/sGainXFade.h"
#include "TestMain.h"

#include <QtTest>

#include <cstdlib>

namespace ZRM_TOPIC
{

class tst_GainTables : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void emptyTable();
    void ramp_data();
    void ramp();
    void frameDeltaWithoutTime();
};

void tst_GainTables::lookup_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("gain");
    QTest::addColumn<bool>("negate");
    QTest::addColumn<quint32>("word");

    // Entry values: trunc(10^(g / 5120) x scale) at the entry's gain g.
    const quint32 t1Entry0 = 0x8E43298D; // +25 dB
    // Gains count 256 to the dB, so g / 5120 is dB / 20. The scale is each table's 0 dB word:
    // 2^27, 2^28 and 2^30 for tables 1, 2 and 3.
    const quint32 t1Entry1 = 2360081879; // 6375
    const quint32 t1Last = 54;           // -32742
    const quint32 t2Last = 108;
    const quint32 t3Entry1 = 4226852153; // 3047
    const quint32 t3Last = 432;
    QTest::newRow("t1 top") << 1 << 6400 << false << t1Entry0;
    // A gain between two entries takes the higher one. 6375 lies 25 below the top and still reads
    // entry 0; 6374 lies 26 below and reads entry 1.
    QTest::newRow("t1 within a step of the top") << 1 << 6375 << false << t1Entry0;
    QTest::newRow("t1 one step down") << 1 << 6374 << false << t1Entry1;
    QTest::newRow("t1 above the top") << 1 << 32767 << false << t1Entry0;
    QTest::newRow("t1 0 dB") << 1 << 0 << false << quint32(0x08000000);
    // Only the exact value -32767 means off and gives 0. The next row, -32768, is lower still but
    // is clamped to the last entry, so it is not silent.
    QTest::newRow("t1 off") << 1 << -32767 << false << quint32(0);
    QTest::newRow("t1 below the bottom") << 1 << -32768 << false << t1Last;
    QTest::newRow("t1 at the last entry") << 1 << -32742 << false << t1Last;
    QTest::newRow("t2 -6 dB") << 2 << -1536 << false << quint32(134536423);
    QTest::newRow("t2 -6 dB negated") << 2 << -1536 << true << quint32(0u - 134536423u);
    QTest::newRow("t2 0 dB") << 2 << 0 << false << quint32(0x10000000);
    // The top entry is full scale rather than the formula's value, which would be about 4.254e9
    // for 6144. Negation is two's complement, so the next row expects 1.
    QTest::newRow("t2 top") << 2 << 6144 << false << quint32(0xFFFFFFFF);
    QTest::newRow("t2 top negated") << 2 << 6144 << true << quint32(1);
    QTest::newRow("t2 off") << 2 << -32767 << false << quint32(0);
    QTest::newRow("t2 off negated") << 2 << -32767 << true << quint32(0);
    QTest::newRow("t2 below the bottom") << 2 << -32768 << false << t2Last;
    QTest::newRow("t3 one step down") << 3 << 3046 << false << t3Entry1;
    QTest::newRow("t3 within a step of the top") << 3 << 3047 << false << quint32(0xFFFFFFFF);
    QTest::newRow("t3 0 dB") << 3 << 0 << false << quint32(0x40000000);
    QTest::newRow("t3 off") << 3 << -32767 << false << quint32(0);
    QTest::newRow("t3 below the bottom") << 3 << -32768 << false << t3Last;
}

// Only table 2 takes the negate flag, so rows for tables 1 and 3 must leave it false; a true there
// would be ignored.
void tst_GainTables::lookup()
{
    QFETCH(int, table);
    QFETCH(int, gain);
    QFETCH(bool, negate);
    QFETCH(quint32, word);

    const SWORD g = SWORD(gain);
    ULONG result = 0;
    if (table == 1)
        result = COEFF_LOOKUP.GetCoeffS4d27(g);
    else if (table == 2)
        result = COEFF_LOOKUP.GetCoeffS3d24(g, negate);
    else
        result = COEFF_LOOKUP.GetCoeffS1d23(g);
    QCOMPARE(result, word);
}

// Tables that span nothing (or run upwards) stay empty and answer 0 rather
// than dividing by zero or indexing nothing.
void tst_GainTables::emptyTable()
{
    // Must exist before the table, because the message comes from the table's constructor.
    cRecordingLogger logger;
    const cCoeffLookup lookup(10, 0, 0, 100, -3000);
    QVERIFY(logger.Contains("is empty"));
    for (SWORD g : {SWORD(-32768), SWORD(-32767), SWORD(0), SWORD(32767)}) {
        QCOMPARE(lookup.GetCoeffS4d27(g), ULONG(0));
        QCOMPARE(lookup.GetCoeffS1d23(g), ULONG(0));
    }
}

void tst_GainTables::ramp_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("fade");
    QTest::addColumn<bool>("fading");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("calls");

    // The expected steps fit the difference divided by time, cut to a whole number, then times 4:
    // -1536 / 100 gives -15 and a step of -60. After 25 calls the gain is -1500, and call 26 lands
    // on the target instead of passing it.
    const int off = GAIN_OFF;
    // current, time, target, fade -> SetGain's answer, current and step after
    // it, RampGain calls until the target is reached.
    QTest::newRow("no time: at once") << 0 << 0 << -1536 << true << false << -1536 << 0 << 0;
    QTest::newRow("fade off: at once") << 0 << 100 << -1536 << false << false << -1536 << 0 << 0;
    QTest::newRow("same gain") << -1536 << 100 << -1536 << true << true << -1536 << 0 << 0;
    QTest::newRow("0 to -6 dB") << 0 << 100 << -1536 << true << true << 0 << -60 << 26;
    // A fade from off begins at -18432 (-72 dB), not at -32767. 18432 / 100 gives 184 and a step
    // of 736. Fading to off in the next row runs down to the same floor, then switches to off
    // within the same call.
    QTest::newRow("off to 0 starts at -72 dB") << off << 100 << 0 << true << true << -18432 << 736 << 26;
    QTest::newRow("0 to off") << 0 << 100 << off << true << true << 0 << -736 << 26;
    // 50 / 100 cuts to 0, which would never arrive, so the step is at least 1 in the direction of
    // the target.
    QTest::newRow("small rise steps +1") << 0 << 100 << 50 << true << true << 0 << 1 << 50;
    QTest::newRow("small fall steps -1") << 0 << 100 << -50 << true << true << 0 << -1 << 50;
    QTest::newRow("short time, big rise: saturated step")
        << -16000 << 1 << 16000 << true << true << -16000 << 32767 << 1;
    QTest::newRow("short time, big fall: saturated step")
        << 9000 << 1 << -9000 << true << true << 9000 << -32768 << 1;
    // The difference of 65535 exceeds a 16-bit step, so the step is held at 32767: -32768, -1,
    // 32766, then the target on the third call.
    QTest::newRow("widest difference saturates")
        << -32768 << 1 << 32767 << true << true << -32768 << 32767 << 3;
    QTest::newRow("off to -72 dB is already there") << off << 100 << -18432 << true << true << -18432 << 0 << 0;
    // The gain is already at or below the floor, so there is no distance to fade. A step of -1
    // still gets it to off in one call, even from -32768, which lies below off.
    QTest::newRow("-72 dB to off: one step") << -18432 << 100 << off << true << true << -18432 << -1 << 1;
    QTest::newRow("below -72 dB to off: one step") << -20000 << 1 << off << true << true << -20000 << -1 << 1;
    QTest::newRow("lowest word to off") << -32768 << 1 << off << true << true << -32768 << -1 << 1;
}

void tst_GainTables::ramp()
{
    QFETCH(int, current);
    QFETCH(int, time);
    QFETCH(int, target);
    QFETCH(bool, fade);
    QFETCH(bool, fading);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, calls);

    sGainXFade x;
    // Current and target start equal, so no fade is under way when SetGain is called.
    x.mCurrentGain = SWORD(current);
    x.mTargetGain = SWORD(current);
    x.mCrossFadeTime = UWORD(time);
    QCOMPARE(x.SetGain(SWORD(target), fade), fading);
    QCOMPARE(int(x.mTargetGain), target);
    // Checked after SetGain because the call itself can move the current gain: to the target when
    // there is no fade, or to -18432 when leaving off.
    QCOMPARE(int(x.mCurrentGain), start);
    QCOMPARE(int(x.mStep), step);

    // Every call moves towards the target and none passes it; a fade to off
    // ends at off.
    int made = 0;
    // The limit lies above 65535, the widest distance at one unit a call, so a ramp that stalls
    // ends in a failed check rather than a hang.
    while (x.mCurrentGain != x.mTargetGain && made < 70000) {
        const int before = x.mCurrentGain;
        x.RampGain();
        ++made;
        const int now = x.mCurrentGain;
        if (target == GAIN_OFF && now == GAIN_OFF)
            continue;
        QVERIFY2(std::abs(target - now) < std::abs(target - before),
                 qPrintable(QString("%1 -> %2").arg(before).arg(now)));
        // The two remaining distances have opposite signs only if the call passed the target,
        // which makes the product negative. Landing exactly gives 0.
        QVERIFY2((target - now) * (target - before) >= 0,
                 qPrintable(QString("%1 -> %2 passes %3").arg(before).arg(now).arg(target)));
    }
    QCOMPARE(made, calls);
    QCOMPARE(int(x.mCurrentGain), target);
}

void tst_GainTables::frameDeltaWithoutTime()
{
    cRecordingLogger logger;
    sGainXFade x;
    x.mCurrentGain = 0;
    x.mTargetGain = -1536;
    // A non-zero step, so that the check below can tell an untouched step from one that was reset.
    x.mStep = 7;
    x.CalculateFrameDelta();
    QVERIFY(logger.Contains("No Crossfade time set"));
    QCOMPARE(int(x.mCurrentGain), 0);
    QCOMPARE(int(x.mTargetGain), -1536);
    QCOMPARE(int(x.mStep), 7);

    // With a time, the owner's new target gets its step.
    x.mCrossFadeTime = 100;
    // The target was set directly, without SetGain, so this call alone derives the step from the
    // gains and the time.
    x.CalculateFrameDelta();
    QCOMPARE(int(x.mStep), -60);
}

ZRM_TEST_GUILESS_MAIN(tst_GainTables)

} // namespace ZRM_TOPIC

#include "tst_gaintables.moc"
