// "Chromatic Meter": meter levels to LED colours through the five steps and
// their intensity modes, the settings with their relays, blob and defaults,
// and what crafted settings must not break.
#include "ParamWriteWatch.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cChromaticMeter.h"
#include "cNonVolatileStorageManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// The defaults as the status blob carries them.
const QByteArray DEFAULT_BLOB = Bytes({1,                                //
                                       0xFA, 0x00, 255, 102, 0, 2,       //
                                       0xF1, 0x00, 210, 159, 0, 2,       //
                                       0xDA, 0x00, 0, 210, 0, 2,         //
                                       0xC6, 0x00, 0, 153, 99, 2,        //
                                       0xBC, 0x00, 0, 153, 99, 2});

struct sFixture {
    cRecordingLogger mLogger;
    cRegistryScope mScope;
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 12, false, true};
    cProbeObject mApp{"app", 16};
    cProbeObject mLED{"Front Panel RGB LED", 16};
    std::unique_ptr<cChromaticMeter> mMeter;

    sFixture()
    {
        mMeter.reset(new cChromaticMeter(mStorage));
        // The LED colour to the LED, every setting to the application.
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mMeter->GetHandle(), 0,
                                    mLED.GetHandle(), 0x1003, cChromaticMeter::LED_COLOUR, 0, 0));
        for (UWORD p = 0x1000; p < cChromaticMeter::LED_COLOUR; ++p)
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mMeter->GetHandle(), 0,
                                        mApp.GetHandle(), p, p, 0, 0));
        mApp.mReceived.clear();
        mLED.mReceived.clear();
    }
    void Send(UWORD method, const QByteArray& payload, cProbeObject* from = nullptr)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mMeter->GetHandle();
        m.mSource = (from ? from : &mLED)->GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    }
    // The colour the LED gets for level, or "<none>".
    QByteArray Colour(int level)
    {
        mLED.mReceived.clear();
        Send(cChromaticMeter::METER_LEVEL, Bytes({(level >> 8) & 0xFF, level & 0xFF}));
        for (const cTBNetMessage& m : mLED.mReceived)
            if (m.mMethod == 0x1003)
                return Payload(m);
        return "<none>";
    }
    QByteArray Status()
    {
        mLED.mReceived.clear();
        Send(M_ALL_GET_CURRENT_STORE, QByteArray());
        for (const cTBNetMessage& m : mLED.mReceived)
            if (m.mMethod == M_REPLY_OK)
                return Payload(m);
        return "<none>";
    }
    // The settings the application was told, as "method:payload-hex".
    QStringList Informed()
    {
        QStringList out;
        for (const cTBNetMessage& m : mApp.mReceived)
            if (m.mMethod >= PARAMETER_BASE)
                out << QString::number(m.mMethod, 16) + ":" + Payload(m).toHex();
        mApp.mReceived.clear();
        return out;
    }
};

} // namespace

class tst_ChromaticMeter : public QObject
{
    Q_OBJECT

private slots:
    void defaultColours_data();
    void defaultColours();
    void variableOneRamp();
    void settingsRelayedAndApplied();
    void blobDefaultsAndRestart();
    void resetToDefaults();
    void shortInputsIgnored();
    void craftedSettings();
};

void tst_ChromaticMeter::defaultColours_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("colour");

    QTest::newRow("just above -3 dB") << -767 << Bytes({255, 0, 0});
    QTest::newRow("full scale") << 32767 << Bytes({255, 0, 0});
    // 16640 / 17408 of step 0's colour.
    QTest::newRow("-3 dB") << -768 << Bytes({243, 97, 0});
    // The lookup is per whole dB: -3.1 dB uses -3 dB's factor.
    QTest::newRow("between dB") << -800 << Bytes({243, 97, 0});
    // Step 2 at -38 dB: 7680 / 17408.
    QTest::newRow("-38 dB") << -9728 << Bytes({0, 92, 0});
    // Step 4 at -67 dB: 256 / 17408.
    QTest::newRow("-67 dB") << -17152 << Bytes({0, 2, 1});
    QTest::newRow("-68 dB") << -17408 << Bytes({0, 0, 0});
    QTest::newRow("-70 dB") << -17920 << Bytes({0, 0, 0});
    QTest::newRow("floor") << -32768 << Bytes({0, 0, 0});
}

void tst_ChromaticMeter::defaultColours()
{
    QFETCH(int, level);
    QFETCH(QByteArray, colour);
    sFixture f;
    QCOMPARE(f.Colour(level), colour);
}

void tst_ChromaticMeter::variableOneRamp()
{
    sFixture f;
    // Steps 3 and 4 share 0, 153, 99: with mode 1 on step 3 its ramp runs
    // from step 2's threshold - 1 (-9729) down to step 4's (-17408).
    f.Send(cChromaticMeter::MODE_BASE + 3, Bytes({1}));
    SWORD top = 0;
    SWORD bottom = 0;
    f.mMeter->GetMaxMinLevelRange(3, top, bottom);
    QCOMPARE(top, SWORD(-9729));
    QCOMPARE(bottom, SWORD(-17408));
    // -39 dB: 7424 / 7679 x 0.89 + 0.01 = 0.8704; -58 dB: 2560 / 7679 -> 0.3067.
    QCOMPARE(f.Colour(-9984), Bytes({0, 133, 86}));
    QCOMPARE(f.Colour(-14848), Bytes({0, 46, 30}));
    // Step 4 keeps its own mode.
    QCOMPARE(f.Colour(-17152), Bytes({0, 2, 1}));

    // Step 2 turning the same colour widens the run up to step 1's
    // threshold - 1: 2560 / 13567 -> 0.1779, through the rebuilt lookup.
    f.Send(cChromaticMeter::COLOUR_BASE + 2, Bytes({0, 153, 99}));
    f.mMeter->GetMaxMinLevelRange(3, top, bottom);
    QCOMPARE(top, SWORD(-3841));
    QCOMPARE(f.Colour(-14848), Bytes({0, 27, 17}));

    // Fixed intensity: the step's own colour.
    f.Send(cChromaticMeter::MODE_BASE + 3, Bytes({0}));
    QCOMPARE(f.Colour(-14848), Bytes({0, 153, 99}));
    // An unknown mode gives no light.
    f.Send(cChromaticMeter::MODE_BASE + 3, Bytes({9}));
    QCOMPARE(f.Colour(-14848), Bytes({0, 0, 0}));
}

void tst_ChromaticMeter::settingsRelayedAndApplied()
{
    sFixture f;
    // Step 4 threshold to -60 dB (GAIN word 0x8000 - 15360): -63 dB turns dark.
    QCOMPARE(f.Colour(-16128), Bytes({0, 11, 7}));
    f.Send(cChromaticMeter::THRESHOLD_BASE + 4, Bytes({0x44, 0x00}));
    QCOMPARE(f.mMeter->GetStep(4).mThreshold, SWORD(-15360));
    QCOMPARE(f.Colour(-16128), Bytes({0, 0, 0}));
    // Relayed to the other subscribers, not to the sender.
    QCOMPARE(f.Informed(), QStringList{"1004:4400"});
    f.Send(cChromaticMeter::THRESHOLD_BASE + 1, Bytes({0x44, 0x00}), &f.mApp);
    QCOMPARE(f.Informed(), QStringList{});
}

void tst_ChromaticMeter::blobDefaultsAndRestart()
{
    sFixture f;
    QCOMPARE(f.Status(), DEFAULT_BLOB);

    QByteArray blob = DEFAULT_BLOB;
    blob[3] = char(0);    // step 0 red
    blob[6] = char(0);    // step 0 fixed
    blob[25] = char(0xFF); // step 4 threshold 0xFF00 (-1 dB)
    f.Send(M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(f.Status(), blob);
    QCOMPARE(f.Colour(-768), Bytes({0, 102, 0}));
    // Every setting is informed, step by step.
    const QStringList informed = f.Informed();
    QCOMPARE(informed.size(), 15);
    QCOMPARE(informed.mid(0, 3), (QStringList{"1000:7a00", "1005:006600", "100a:00"}));
    QCOMPARE(informed.at(12), QString("1004:7f00"));

    // Version 0 is ignored.
    QByteArray wrong = DEFAULT_BLOB;
    wrong[0] = char(0);
    f.Send(M_ALL_SET_CURRENT_STORE, wrong);
    QCOMPARE(f.Status(), blob);
    QVERIFY(f.mLogger.Contains("Mismatch version numbers"));
    QVERIFY(f.Informed().isEmpty());

    // Method 14 is not this object's: nothing changes.
    f.Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, DEFAULT_BLOB);
    QCOMPARE(f.Status(), blob);

    // The settings survive a restart.
    {
        cNonVolatileStorageManager again(f.mDir.filePath("nv"), 1 << 12, false, true);
        f.mMeter.reset();
        cChromaticMeter restarted(again);
        QCOMPARE(restarted.GetStep(4).mThreshold, SWORD(-256));
        QCOMPARE(restarted.GetStep(0).mRed, UBYTE(0));
        QCOMPARE(restarted.GetStep(0).mIntensityMode, SLONG(0));
    }
}

void tst_ChromaticMeter::resetToDefaults()
{
    sFixture f;
    QByteArray blob = DEFAULT_BLOB;
    blob[4] = char(1);
    f.Send(M_ALL_SET_CURRENT_STORE, blob);
    f.Informed();
    // Method 12 restores the defaults and informs every setting.
    f.Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(f.Status(), DEFAULT_BLOB);
    const QStringList informed = f.Informed();
    QCOMPARE(informed.size(), 15);
    QCOMPARE(informed.mid(0, 3), (QStringList{"1000:7a00", "1005:ff6600", "100a:02"}));
    QCOMPARE(informed.mid(12, 3), (QStringList{"1004:3c00", "1009:009963", "100e:02"}));
    QCOMPARE(f.Colour(-768), Bytes({243, 97, 0}));
}

void tst_ChromaticMeter::shortInputsIgnored()
{
    sFixture f;
    f.Send(cChromaticMeter::THRESHOLD_BASE, Bytes({0x44}));
    f.Send(cChromaticMeter::COLOUR_BASE, Bytes({1, 2}));
    f.Send(cChromaticMeter::MODE_BASE, QByteArray());
    f.Send(M_ALL_SET_CURRENT_STORE, DEFAULT_BLOB.left(30));
    QCOMPARE(f.Status(), DEFAULT_BLOB);
    QVERIFY(f.Informed().isEmpty());
    f.mLED.mReceived.clear();
    f.Send(cChromaticMeter::METER_LEVEL, Bytes({0xFD}));
    QVERIFY(f.mLED.mReceived.empty());
}

void tst_ChromaticMeter::craftedSettings()
{
    sFixture f;
    // Step 1 in mode 1 between neighbours of other colours whose thresholds
    // leave it no ramp (step 0 at -6 dB, step 2 two steps below it).
    QByteArray blob = DEFAULT_BLOB;
    blob[7] = char(0xF8);   // step 1 threshold -2048
    blob[8] = char(0x00);
    blob[12] = char(1);     // step 1 mode 1
    blob[13] = char(0xF9);  // step 2 threshold -1538
    blob[14] = char(0xFE);
    f.Send(M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(f.Colour(-1792), Bytes({0, 0, 0}));

    // Every threshold equal and every step in mode 1 with its own colour,
    // then thresholds at both ends of the scale: every factor stays finite
    // and every colour a byte.
    const int thresholds[] = {0, -32768, 32767, -17408};
    for (int t : thresholds) {
        QByteArray all(1, char(1));
        for (int s = 0; s < 5; ++s)
            all += Bytes({(t >> 8) & 0xFF, t & 0xFF, 50 * s, 255, 255 - 50 * s, 1});
        f.Send(M_ALL_SET_CURRENT_STORE, all);
        for (int n = 0; n < cChromaticMeter::LOOKUP_ENTRIES; ++n)
            QVERIFY2(std::isfinite(f.mMeter->GetLookupEntry(n)), qPrintable(QString::number(n)));
        for (int level : {-768, -1000, -17000, -32768})
            QCOMPARE(f.Colour(level).size(), 3);
    }
    // Misordered thresholds give negative factors: dark, not wrapped.
    QByteArray misordered = DEFAULT_BLOB;
    misordered[1] = char(0xB0);  // step 0 at -80 dB, in mode 1
    misordered[2] = char(0x00);
    misordered[6] = char(1);
    f.Send(M_ALL_SET_CURRENT_STORE, misordered);
    QCOMPARE(f.Colour(-17000), Bytes({0, 0, 0}));
}

ZRM_TEST_GUILESS_MAIN(tst_ChromaticMeter)

} // namespace ZRM_TOPIC

#include "tst_chromaticmeter.moc"
