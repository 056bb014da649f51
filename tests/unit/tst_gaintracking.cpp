// Gain tracking through the real parts: the channel mapper links each input
// channel's digital attenuator to the analogue input that feeds it, so a
// preamp gain change moves the channel's trim the other way; and the local
// preamps' digital trim lands in the mapper's input coefficients.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cAnalogueInput.h"
#include "audio/cChannelMapper.h"
#include "audio/cChannelMapperUSBDriver.h"
#include "audio/cDigitalAttenuator.h"
#include "audio/cInputChannel.h"
#include "audio/cUnitMicPreInputDriver.h"
#include "cMixerConfiguration.h"
#include "cRegistryRouter.h"
#include "processing/cCoeffLookup.h"
#include "processing/cFPGADelayUnit.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD GAIN_WITH_TRACKING = 0x1001;
constexpr UWORD ATTENUATOR_TRIM = 0x1000;
constexpr UWORD ATTENUATOR_TRACKING = 0x1003;
// Coefficient pair of local input n: 2 + 2n, then its negative.
constexpr int LOCAL_INPUT_COEFFICIENTS = 2;

// The unit's input side as the audio core builds it: channel mapper, local
// preamps, all 64 input channels (every attenuator a link may name), and
// "Mixer" for the direct outputs' links.
struct sUnitInputs : sBlockFixture {
    cProbeObject mMixer{"Mixer", 0x7100 - PARAMETER_BASE};
    cMixerConfiguration mConfiguration;
    cFPGADelayUnit mDelayUnit{nullptr};
    std::unique_ptr<cNonVolatileStorageManager> mUnitStorage;
    std::unique_ptr<cChannelMapperUSBDriver> mMapperDriver;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPres;
    std::vector<std::unique_ptr<cInputChannel>> mChannels;

    sUnitInputs()
    {
        mUnitStorage.reset(new cNonVolatileStorageManager(mDir.filePath("unit"), 1 << 20, true, true));
        mMapperDriver.reset(new cChannelMapperUSBDriver(&mManager, *mUnitStorage, mConfiguration, nullptr));
        mMicPres.reset(new cUnitMicPreInputDriver(&mManager, Mapper(), *mUnitStorage));
        for (int c = 0; c < 64; ++c)
            mChannels.emplace_back(new cInputChannel(UBYTE(c), *mUnitStorage, false, &mInput, &mDelayUnit, Mapper()));
        SettleAll();
    }
    ~sUnitInputs()
    {
        mChannels.clear();
        mMicPres.reset();
        mMapperDriver.reset();
        SettleAll();
    }
    static void SettleAll()
    {
        for (int i = 0; i < 5000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
            Poll();
        Poll();
    }
    cChannelMapper* Mapper() const { return mMapperDriver->GetChannelMapper(); }
    cAnalogueInput& Preamp(int index) { return *mMicPres->GetAnalogueInput(UWORD(index)); }
    cDigitalAttenuator& Attenuator(int channel)
    {
        return *mChannels[size_t(channel)]->GetDigitalAttenuatorDriver()->GetAttenuator();
    }
    // Input channel sources from the first channel on, the rest unchanged.
    void Patch(std::initializer_list<std::pair<int, int>> first)
    {
        QByteArray table;
        for (int i = 0; i < cChannelMapper::TableSize(cChannelMapper::INPUT_SOURCES); ++i) {
            UBYTE record[3];
            Mapper()->GetTableEntry(cChannelMapper::INPUT_SOURCES, i).ToWire(record);
            table.append(reinterpret_cast<const char*>(record), 3);
        }
        int i = 0;
        for (const auto& e : first) {
            table[3 * i] = char(e.first);
            table[3 * i + 1] = char(e.second >> 8);
            table[3 * i + 2] = char(e.second);
            ++i;
        }
        Send(*Mapper(), 0x1000, table);
        SettleAll();
    }
    void SetPreampGain(int index, int gain)
    {
        SendWord(Preamp(index), GAIN_WITH_TRACKING, GainToUWORD(GAIN(gain)));
        SettleAll();
    }
};

} // namespace

class tst_GainTracking : public QObject
{
    Q_OBJECT
private slots:
    void linksFollowTheInputSourceTable();
    void defaultPatchLinksEveryChannel();
    void expanderInputsLinkedByName();
    void preampTrimThroughChannelMapper();
};

void tst_GainTracking::linksFollowTheInputSourceTable()
{
    sUnitInputs u;
    // Input channel 0 fed by local input 1 ("Unit Analogue Input, Number 02").
    u.Patch({{LOCAL_INPUT_SOURCE, 1}});
    u.SendByte(u.Attenuator(0), ATTENUATOR_TRACKING, 1);
    u.Subscribe(u.Attenuator(0), ATTENUATOR_TRIM);
    QCOMPARE(int(u.Preamp(1).GetGain()), 6912); // +27 dB

    u.mApp.mReceived.clear();
    u.SetPreampGain(1, 7808); // +30.5 dB: whole dB 27 -> 30
    QCOMPARE(int(u.Attenuator(0).GetTrim()), -768);
    QCOMPARE(u.Informed(ATTENUATOR_TRIM), QList<QByteArray>{Word16(GainToUWORD(-768))});
    QCOMPARE(u.Writes().back().mWord, cDigitalAttenuatorDriver::CoefficientWord(-768, false) & ~0xFu);

    // The channel's former source no longer moves it.
    u.SetPreampGain(0, 9984);
    QCOMPARE(int(u.Attenuator(0).GetTrim()), -768);

    // Repatched to local input 3: the link moves with it.
    u.Patch({{LOCAL_INPUT_SOURCE, 3}});
    QCOMPARE(int(u.Mapper()->GetGainTrackingSource(0).mSourceNumber), 3);
    u.SetPreampGain(1, 6912);
    QCOMPARE(int(u.Attenuator(0).GetTrim()), -768);
    u.SetPreampGain(3, 6912 - 1024); // -4 dB
    QCOMPARE(int(u.Attenuator(0).GetTrim()), -768 + 1024);

    // A source that is not an analogue input: no link at all.
    u.Patch({{PLAYBACK_SOURCE, 0}});
    QCOMPARE(int(u.Mapper()->GetGainTrackingSource(0).mSourceType), int(NO_SOURCE));
    u.SetPreampGain(3, 6912);
    QCOMPARE(int(u.Attenuator(0).GetTrim()), 256);

    // A pair made stereo over sources that do not form a pair loses them,
    // and with them its links.
    u.Patch({{LOCAL_INPUT_SOURCE, 3}, {LOCAL_INPUT_SOURCE, 5}});
    QCOMPARE(int(u.Mapper()->GetGainTrackingSource(1).mSourceNumber), 5);
    u.mConfiguration.mInputStereoPairs[0] = true;
    u.Mapper()->InputsStereoed(0);
    u.SettleAll();
    QCOMPARE(int(u.Mapper()->GetGainTrackingSource(0).mSourceType), int(NO_SOURCE));
    QCOMPARE(int(u.Mapper()->GetGainTrackingSource(1).mSourceType), int(NO_SOURCE));
    u.SetPreampGain(3, 6912 + 2560);
    QCOMPARE(int(u.Attenuator(0).GetTrim()), 256);
}

void tst_GainTracking::defaultPatchLinksEveryChannel()
{
    sUnitInputs u;
    // Channel c starts fed by local input c mod 12: local input 5 feeds
    // channels 4, 16, 28, 40 and 52; channel 52 has gain tracking off.
    for (int c : {4, 16, 28, 40, 5})
        u.SendByte(u.Attenuator(c), ATTENUATOR_TRACKING, 1);
    u.SetPreampGain(4, 6912 + 2560); // +10 dB
    for (int c : {4, 16, 28, 40})
        QCOMPARE(int(u.Attenuator(c).GetTrim()), -2560);
    QCOMPARE(int(u.Attenuator(52).GetTrim()), 0);
    QCOMPARE(int(u.Attenuator(5).GetTrim()), 0);
}

void tst_GainTracking::expanderInputsLinkedByName()
{
    sUnitInputs u;
    cRecordingLogger log;
    // No expander: their inputs do not exist. The links are refused and
    // dropped, and the system builder goes idle instead of seeking them.
    u.Patch({{TANDEM_INPUT_SOURCE, 4}, {IO_PORT_INPUT_SOURCE, 127}});
    QVERIFY(!gSystemBuilder->IsBusy());
    QVERIFY(log.Contains(
        "Gain tracking link \"Unit Tandem Analogue Input, Number 05\" to \"Digital Attenuator Input Channel 01\""));
    QVERIFY(log.Contains(
        "Gain tracking link \"Port B Analogue Input, Number 128\" to \"Digital Attenuator Input Channel 02\""));

    // With the Tandem input there, the link is made.
    cProbeObject tandem("Unit Tandem Analogue Input, Number 07", 6);
    u.Patch({{TANDEM_INPUT_SOURCE, 6}});
    u.SendByte(u.Attenuator(0), ATTENUATOR_TRACKING, 1);
    tandem.Change(0x1005 - PARAMETER_BASE, UWORD(SWORD(-512)));
    u.SettleAll();
    QCOMPARE(int(u.Attenuator(0).GetTrim()), -512);
}

void tst_GainTracking::preampTrimThroughChannelMapper()
{
    sUnitInputs u;
    const auto coefficient = [&](int input) {
        return u.Mapper()->GetCoefficient(LOCAL_INPUT_COEFFICIENTS + 2 * input);
    };
    const auto negative = [&](int input) {
        return u.Mapper()->GetCoefficient(LOCAL_INPUT_COEFFICIENTS + 2 * input + 1);
    };
    // +27 dB at start: row 27's trim, -25.
    QCOMPARE(coefficient(2), COEFF_LOOKUP.GetCoeffS4d27(-25));
    u.SendWord(u.Preamp(2), 0x1002, GainToUWORD(8960)); // +35 dB, trim +25
    QCOMPARE(coefficient(2), COEFF_LOOKUP.GetCoeffS4d27(25));
    QCOMPARE(negative(2), ULONG(-SLONG(COEFF_LOOKUP.GetCoeffS4d27(25))));
    QCOMPARE(coefficient(3), COEFF_LOOKUP.GetCoeffS4d27(-25));

    // A pad change mutes the input in the mapper at the first tick and
    // restores the trim 20 ticks after the switch.
    u.SendByte(u.Preamp(2), 0x1004, 1);
    u.Preamp(2).ActionTick();
    QCOMPARE(coefficient(2), ULONG(0));
    for (int tick = 2; tick <= 25; ++tick)
        u.Preamp(2).ActionTick();
    QCOMPARE(coefficient(2), ULONG(0));
    u.Preamp(2).ActionTick();
    QCOMPARE(coefficient(2), COEFF_LOOKUP.GetCoeffS4d27(25));
}

ZRM_TEST_GUILESS_MAIN(tst_GainTracking)

} // namespace ZRM_TOPIC

#include "tst_gaintracking.moc"
