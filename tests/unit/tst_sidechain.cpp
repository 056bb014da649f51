// Gate key filter (its logic, net object, driver and intermediate) and the
// key source select: defaults and blobs, the band-pass transition on ticks,
// stored-only changes, the low-pass floor, contours, installing foreign
// words, the intermediate's split and partner, and the select's routing and
// flags through a recording router.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "processing/cBiquadFunctions.h"
#include "processing/cSideChainPEQIntermediate.h"
#include "processing/cSideChainPEQNetObject.h"
#include "processing/cSideChainSelect.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

constexpr double T = 1.0 / 96000.0;
constexpr double FS = 96000.0;
const char* const SCF = "SCF Gate, Input Channel 01";
const char* const SCF2 = "SCF Gate, Input Channel 02";

std::unique_ptr<cSideChainPEQDriver> MakeFilter(sBlockFixture& f, const char* name, UBYTE channel)
{
    return std::unique_ptr<cSideChainPEQDriver>(new cSideChainPEQDriver(
        name, 2, *f.mStorage, 1.0, T, FS, 0x10000000, f.mInput.GetGateSideChainPEQAddress(channel), &f.mInput, false));
}

std::vector<SLONG> Flat(double frequency)
{
    double c[5];
    cBiquadFunctions::Bell(0.0, frequency, 2.41, 1.0, T, c[0], c[1], c[2], c[3], c[4]);
    return Words(c);
}
std::vector<SLONG> BandPass(double frequency)
{
    double c[5];
    cBiquadFunctions::BandPass(2.9, frequency, T, c[0], c[1], c[2], c[3], c[4]);
    return Words(c);
}
QByteArray Section(const std::vector<SLONG>& w)
{
    QByteArray out;
    for (SLONG x : w)
        out += Word32(ULONG(x));
    return out;
}

class cRecordingRouter : public cSideChainSelectRouter
{
public:
    bool SetSideChainSelect(bool compressor, eAudioChannelType destinationType, UBYTE destination,
                            eAudioChannelType sourceType, UBYTE source) override
    {
        mCalls << QString("%1 %2 %3 %4 %5")
                      .arg(int(compressor))
                      .arg(int(destinationType))
                      .arg(destination)
                      .arg(int(sourceType))
                      .arg(source);
        return sourceType <= AUDIO_CHANNEL_ZONE;
    }
    QStringList mCalls;
};

} // namespace

class tst_SideChain : public QObject
{
    Q_OBJECT
private slots:
    void freshFilterAndBlob();
    void bandPassTransition();
    void storedOnlyLowPassFloorAndContours();
    void blobsInstallWordsAsTheyAre();
    void intermediateSplitsAndPartner();
    void select();
};

void tst_SideChain::freshFilterAndBlob()
{
    sBlockFixture f;
    auto filter = MakeFilter(f, SCF, 0);
    const std::vector<sFDSPWrite> w = f.Writes();
    const std::vector<SLONG> hp = Flat(UWORDToFreq(16791));
    const std::vector<SLONG> lp = Flat(UWORDToFreq(56622));
    QVERIFY(SectionAt(w, 4) == Written(hp));
    QVERIFY(SectionAt(w, 9) == Written(lp));
    QCOMPARE(int(w.size()), 10);
    // Version; per band the words, gain, frequency, width, type, Q type,
    // bypass; then bypassed, band-pass, band-pass frequency.
    const QByteArray expected = QByteArray(1, 1) + Section(hp) + Word16(0) + Word16(16791) + Word16(3328) + char(10)
                                + char(0) + char(0) + Section(lp) + Word16(0) + Word16(56622) + Word16(3328)
                                + char(4) + char(0) + char(0) + char(1) + char(0) + Word16(26007);
    QCOMPARE(expected.size(), 63);
    QCOMPARE(f.Status(*filter->GetNetObject()), expected);
}

void tst_SideChain::bandPassTransition()
{
    sBlockFixture f;
    auto filter = MakeFilter(f, SCF, 0);
    cSideChainPEQNetObject& scf = *filter->GetNetObject();
    f.SendByte(scf, 0x1000, 0); // not bypassed: high- and low-pass
    f.Writes();
    f.SendByte(scf, 0x1001, 1);
    const std::vector<SLONG> at12k = BandPass(UWORDToFreq(53226)); // 12 kHz
    std::vector<sFDSPWrite> w = f.Writes();
    QVERIFY(SectionAt(w, 4) == Written(at12k));
    QVERIFY(SectionAt(w, 9) == Written(at12k));
    scf.ActionTick();
    scf.ActionTick();
    QVERIFY(f.Writes().empty());
    scf.ActionTick();
    w = f.Writes();
    QVERIFY(SectionAt(w, 4) == Written(BandPass(UWORDToFreq(26007))));
    QVERIFY(SectionAt(w, 9) == SectionAt(w, 4));
    scf.ActionTick();
    QVERIFY(f.Writes().empty());
}

void tst_SideChain::storedOnlyLowPassFloorAndContours()
{
    sBlockFixture f;
    auto filter = MakeFilter(f, SCF, 0);
    cSideChainPEQNetObject& scf = *filter->GetNetObject();
    f.Subscribe(scf, 0x1003);
    f.SendByte(scf, 0x1000, 0);
    Poll();
    f.Writes();
    f.mApp.mReceived.clear();

    // Band-pass frequency while the band-pass is off: stored, silent.
    f.SendWord(scf, 0x1002, 36707);
    QVERIFY(f.Writes().empty());
    QVERIFY(f.Informed(0x1003).isEmpty());
    QCOMPARE(BE16(f.Status(scf), 61), 36707);

    // Low-pass below 40 Hz: designed at 40 Hz, the word kept.
    f.SendWord(scf, 0x1009, 5000);
    double c[5];
    cBiquadFunctions::LPF(0.707106781187, 40.0, 1.0, T, FS, c[0], c[1], c[2], c[3], c[4]);
    QVERIFY(SectionAt(f.Writes(), 9) == Written(Words(c)));
    QCOMPARE(BE16(f.Status(scf), 30 + 22), 5000);

    // Contours are -9 dB shelves whatever the band gain.
    f.SendWord(scf, 0x1006, GainToUWORD(1536));
    f.Writes();
    f.SendByte(scf, 0x100C, 17);
    cBiquadFunctions::LFShelf(-9.0, UWORDToFreq(16791), 1.0, T, c[0], c[1], c[2], c[3], c[4]);
    QVERIFY(SectionAt(f.Writes(), 4) == Written(Words(c)));
    f.SendByte(scf, 0x100D, 18);
    cBiquadFunctions::HFShelf(-9.0, UWORDToFreq(5000), 1.0, T, c[0], c[1], c[2], c[3], c[4]);
    QVERIFY(SectionAt(f.Writes(), 9) == Written(Words(c)));

    // An undesigned type keeps the band's words and writes nothing.
    cRecordingLogger logger;
    const QByteArray before = f.Status(scf);
    f.SendByte(scf, 0x100C, 3);
    QVERIFY(logger.Contains("Unknown filter type: 3"));
    QVERIFY(f.Writes().empty());
    QCOMPARE(f.Status(scf).mid(1, 20), before.mid(1, 20));
}

void tst_SideChain::blobsInstallWordsAsTheyAre()
{
    sBlockFixture f;
    auto filter = MakeFilter(f, SCF, 0);
    cSideChainPEQNetObject& scf = *filter->GetNetObject();
    f.Subscribe(scf, 0x1003);
    f.Writes();
    const QByteArray fresh = f.Status(scf);

    // The same blob: nothing written, nothing informed.
    f.Send(scf, M_ALL_SET_CURRENT_STORE, fresh);
    QVERIFY(f.Writes().empty());
    QVERIFY(f.mApp.mReceived.empty());

    // Foreign words with a state that would design other ones: installed.
    QByteArray foreign = fresh;
    const std::vector<SLONG> words = {0x01234568, 0x02345678, 0x03456788, 0x04567898, 0x056789A8};
    foreign.replace(1, 20, Section(words));
    foreign[59] = 0; // not bypassed
    f.Send(scf, M_ALL_SET_CURRENT_STORE, foreign);
    QCOMPARE(f.Informed(0x1003).size(), 1);
    QVERIFY(SectionAt(f.Writes(), 4) == Written(words));
    QCOMPARE(f.Status(scf), foreign);

    // A band record installs its words too.
    QByteArray record = Word16(0x8000) + Word16(20000) + Word16(3328) + char(10) + char(0) + char(0);
    record += Section({0x11111118, 8, 8, 8, 8});
    f.Send(scf, 0x1004, record);
    QCOMPARE(SectionAt(f.Writes(), 4)[0], SLONG(0x11111110));
}

void tst_SideChain::intermediateSplitsAndPartner()
{
    sBlockFixture f;
    auto left = MakeFilter(f, SCF, 0);
    auto right = MakeFilter(f, SCF2, 1);
    cSideChainPEQIntermediate inter("SCF Gate, Input Channel 01 - Intermediate", 2, SCF, SCF2);
    sBlockFixture::Settle();
    for (UWORD p : {0x1000, 0x1002, 0x1006, 0x1008, 0x100A, 0x100C})
        f.Subscribe(inter, p);
    Poll();
    f.mApp.mReceived.clear();

    // The cache follows the block: the answer to the sync link.
    cProbeObject other("other", 32);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, inter.GetHandle(), 0, other.GetHandle(), 0x1008,
                                0x1008, 0, 1));
    QCOMPARE(other.mReceived.back().GetDataBufferUWORD(0), UWORD(16791));

    // Equal to the cache: dropped; the block sees nothing.
    f.Writes();
    f.SendWord(inter, 0x1008, 16791);
    QVERIFY(f.Writes().empty());

    // A change: reaches the left block, whose record comes back; only the
    // changed field is informed, and the right block takes the left words.
    f.SendByte(inter, 0x1000, 0);
    Poll();
    f.mApp.mReceived.clear();
    f.SendWord(inter, 0x1008, 20000);
    Poll();
    QVERIFY(f.Informed(0x1008).isEmpty()); // the sender is not echoed
    QVERIFY(f.Informed(0x1006).isEmpty());
    QVERIFY(f.Informed(0x100C).isEmpty());
    const QByteArray l = f.Status(*left->GetNetObject());
    const QByteArray r = f.Status(*right->GetNetObject());
    QCOMPARE(BE16(l, 23), 20000);
    QCOMPARE(r, l);

    // A change made on the left block itself reaches the application.
    f.mApp.mReceived.clear();
    f.SendWord(*left->GetNetObject(), 0x100A, 256);
    Poll();
    QCOMPARE(f.Informed(0x100A), QList<QByteArray>{Word16(256)});
    QVERIFY(f.Informed(0x1008).isEmpty());
    QCOMPARE(f.Status(*right->GetNetObject()), f.Status(*left->GetNetObject()));
}

void tst_SideChain::select()
{
    sBlockFixture f;
    cRecordingRouter router;
    // Input 3 (index 2) and its right partner 4 (index 3); gate flags 0/1.
    cSideChainSelectDriver mono("Gate side chain, Input Channel 03", &router, AUDIO_CHANNEL_INPUT, 2, false, false,
                                *f.mStorage, &f.mInput, 0, 1, false);
    QCOMPARE(mono.GetSelect()->GetSourceNumber(), UBYTE(2));
    QCOMPARE(f.mInput.GetFlagShadow(2), ULONG(0x2)); // self keyed, mono
    QVERIFY(router.mCalls.isEmpty());
    cSideChainSelectDriver right("Gate side chain, Input Channel 04", &router, AUDIO_CHANNEL_INPUT, 3, true, false,
                                 *f.mStorage, &f.mInput, 0, 1, false);
    QCOMPARE(right.GetSelect()->GetSourceNumber(), UBYTE(2)); // the left of its pair
    QCOMPARE(f.mInput.GetFlagShadow(3), ULONG(0x3));

    // Stereo to mono and back moves the right channel's self key; informed.
    cSideChainSelect& sel = *right.GetSelect();
    f.Subscribe(sel, 0x1000);
    f.mApp.mReceived.clear();
    right.SetStereo(false);
    Poll();
    QCOMPARE(sel.GetSourceNumber(), UBYTE(3));
    right.SetStereo(true);
    Poll();
    QCOMPARE(f.Informed(0x1000), (QList<QByteArray>{QByteArray("\x00\x03", 2), QByteArray("\x00\x02", 2)}));

    // Another source routes; the same value again re-routes and relays.
    cProbeObject other("other", 4);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, sel.GetHandle(), 0, other.GetHandle(), 0x1000, 0x1000,
                                0, 0));
    f.Send(sel, 0x1000, QByteArray("\x01\x05", 2));
    f.Send(sel, 0x1000, QByteArray("\x01\x05", 2));
    QCOMPARE(router.mCalls, (QStringList{"0 0 3 1 5", "0 0 3 1 5"}));
    QCOMPARE(int(other.mReceived.size()) >= 2, true);
    QCOMPARE(f.mInput.GetFlagShadow(3), ULONG(0x1)); // stereo, not self keyed
    QCOMPARE(f.Status(sel), QByteArray("\x01\x01\x05", 3));

    // A source the router refuses keeps the selection, self-key flag 0.
    f.Send(sel, 0x1000, QByteArray("\x02\x00", 2));
    f.Send(sel, 0x1000, QByteArray("\x10\x00", 2)); // no such kind of channel
    QCOMPARE(router.mCalls.mid(2), (QStringList{"0 0 3 2 0", "0 0 3 16 0"}));
    QCOMPARE(f.mInput.GetFlagShadow(3) & 0x2, ULONG(0));
    QCOMPARE(sel.GetSourceType(), ULONG(16));

    // Version 2 refused; defaults go back to self key and inform everybody.
    cRecordingLogger logger;
    f.Send(sel, M_ALL_SET_CURRENT_STORE, QByteArray("\x02\x00\x03", 3));
    QVERIFY(logger.Contains("Side chain select version mismatch: 2"));
    f.mApp.mReceived.clear();
    f.Send(sel, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    Poll();
    QCOMPARE(f.Informed(0x1000), QList<QByteArray>{QByteArray("\x00\x02", 2)});
    QCOMPARE(f.mInput.GetFlagShadow(3), ULONG(0x3));
}

ZRM_TEST_GUILESS_MAIN(tst_SideChain)

} // namespace ZRM_TOPIC

#include "tst_sidechain.moc"
