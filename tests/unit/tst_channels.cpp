// Input and mix channels: the blocks each builds with their names and
// coefficient addresses, and reset, recall filters, stereo and side-chain
// refresh passed on to the right blocks.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cDigitalAttenuator.h"
#include "audio/cDirectOutput.h"
#include "audio/cInputChannel.h"
#include "audio/cMixChannel.h"
#include "cRegistryRouter.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "processing/cCompressor.h"
#include "processing/cDelayDriver.h"
#include "processing/cFPGADelayUnit.h"
#include "processing/cGate.h"
#include "processing/cGraphicEQUnit.h"
#include "processing/cInsertDriver.h"
#include "processing/cLimiter.h"
#include "processing/cParametricEQ.h"
#include "processing/cSideChainPEQNetObject.h"
#include "processing/cSideChainSelect.h"
#include "processing/cStereoImage.h"
#include "processing/cStereoImageDriver.h"
#include "TestMain.h"

#include <functional>
#include <map>
#include <set>

namespace ZRM_TOPIC
{

namespace {

// Builds input and mix channels on a fixture that gathers the processors' coefficient writes, the
// messages that blocks inform and the records that blocks log. Tests look blocks up in the
// registry by name, act through a channel or its drivers, then compare what was gathered with
// fixed offsets and lists. Leftover writes and messages are dropped before an action, so a result
// shows that action alone. The last test builds channels on storages of its own and measures the
// space they claim. An entry's position in this table is its block number in the input tests, so
// the order must stay.
const char* const INPUT_BLOCKS[] = {
    "Stereo Image Input Channel %02d",   "Digital Attenuator Input Channel %02d",
    "SCF Gate, Input Channel %02d",      "Gate Input Channel %02d",
    "Parametric EQ, Input Channel %02d", "Compressor Input Channel %02d",
    "Direct Output, Input Channel %02d", "Insert 1, Input Channel %02d",
    "Insert 2, Input Channel %02d",      "Gate side chain, Input Channel %02d",
    "Compressor side chain, Input Channel %02d", "Delay, Input Channel %02d"};
// These are only the first parts of the names: the tests append a comma, a space and the mix
// channel's own name, as in "Limiter, Zone 03".
const char* const MIX_BLOCKS[] = {"Parametric EQ", "GEQ-PEQ",   "GEQ",       "Compressor",
                                  "Compressor side chain", "Insert", "Mix Delay", "Limiter"};

// The channel counts from 0 but the name from 1: block 9 of channel 5 gives "Gate side chain,
// Input Channel 06". The block number has to be 0 to 11, as the table is indexed without a check.
QString InputBlock(int block, int channel)
{
    return QString::asprintf(INPUT_BLOCKS[block], channel + 1);
}

// The Latin-1 copy lives until the end of the full expression, so the pointer stays valid during
// the lookup. Many callers dereference the result at once, so they must pass a name that is
// registered.
cNetObject* Find(const QString& name)
{
    return gRegistryRouter->FindObjectByName(name.toLatin1().constData());
}

// Channels keep working with the fixture's storage, processors and delay unit, so the tests
// declare the fixture before the channel: locals are destroyed in reverse order and the channel
// goes first.
struct sChannelFixture : sBlockFixture {
    // The direct outputs link to the channel's fader, mute and total gain.
    cProbeObject mMixer{"Mixer", 0x7100 - PARAMETER_BASE};
    // One delay unit serves every channel built from this fixture, input and mix alike.
    cFPGADelayUnit mDelayUnit{nullptr};

    sChannelFixture() { Reopen(true); }

    // Hands the caller a channel, numbered from 0, whose construction traffic has already been
    // worked off.
    std::unique_ptr<cInputChannel> Input(UBYTE channel, bool stereo = false)
    {
        std::unique_ptr<cInputChannel> c(
            new cInputChannel(channel, *mStorage, stereo, &mInput, &mDelayUnit, nullptr));
        // Settling has to come before the writes are fetched and discarded, so that coefficients
        // sent by queued start-up work are dropped too and cannot show up in a later check.
        Settle();
        Writes();
        return c;
    }
    // The way counts from 0 while the names count from 1: "Way 02 - 03" is built with 3 ways and
    // way 1. An ordinary channel leaves both at 0.
    std::unique_ptr<cMixChannel> Mix(const char* name, UBYTE mix, bool stereo = false, bool xover = false,
                                     UBYTE ways = 0, UBYTE way = 0)
    {
        std::unique_ptr<cMixChannel> c(new cMixChannel(name, mix, *mStorage, stereo, &mMix, &mDelayUnit, nullptr,
                                                       false, xover, ways, way));
        Settle();
        Writes();
        return c;
    }
    // The coefficient addresses of processor that action writes, relative
    // to base.
    std::set<int> AddressesOf(const cFPGAAudioProc& processor, int base, const std::function<void()>& action)
    {
        // Drops whatever was written before, so only the writes of the action are counted.
        Writes();
        action();
        std::set<int> out;
        // Writes to the other processor and those at 0xE000 or above are left out. With base 4736,
        // channel 37's, a write to 4739 is reported as 3.
        for (const sFDSPWrite& w : Writes())
            if (w.mProcessor == int(processor.GetProcessor()) && w.mAddress < 0xE000)
                out.insert(int(w.mAddress) - base);
        // Being a set, the result shows which words were touched but neither their order nor
        // repeated writes to the same word.
        return out;
    }
    // Blocks (of names) that inform anything on 0x1000-0x1003 while action
    // runs.
    QStringList Informing(const QStringList& names, const std::function<void()>& action)
    {
        // Each name must be registered, as the result of the lookup is dereferenced without a
        // check.
        for (const QString& n : names)
            for (UWORD p = 0x1000; p <= 0x1003; ++p)
                Subscribe(*Find(n), p);
        // Cleared after subscribing, so that messages caused by the subscriptions themselves are
        // not taken for the action's.
        mApp.mReceived.clear();
        action();
        Settle();
        QStringList out;
        // Walking the names rather than the messages keeps the result in the order of the names,
        // so it can be compared with a plain list whatever order the blocks informed in.
        for (const QString& n : names)
            for (const cTBNetMessage& m : mApp.mReceived)
                if (m.mSource == Find(n)->GetHandle()) {
                    // One message is enough: a block that informs all four parameters is still
                    // listed once.
                    out << n;
                    break;
                }
        return out;
    }
    // Blocks (of names) that still take a scene recall honouring safes: an
    // empty method 14 reaches a block that is not safe and is traced there
    // as too short.
    QStringList Recalled(const QStringList& names)
    {
        QStringList out;
        for (const QString& n : names) {
            // A fresh logger for each block, so that a record left by one block is not credited to
            // the next.
            cRecordingLogger log;
            Send(*Find(n), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray());
            if (!log.Records().empty())
                out << n;
        }
        return out;
    }
};

using sAddresses = std::set<int>;

} // namespace

// Qt Test runs a test once for each row of the function with the same name plus "_data". Every
// test creates its own fixture, so no channel state passes from one row or test to another.
class tst_Channels : public QObject
{
    Q_OBJECT
private slots:
    void inputChannelBlocks_data();
    void inputChannelBlocks();
    void inputChannelResetAndRecallFilters();
    void inputChannelStereoAndSideChains();
    void mixChannelBlocks_data();
    void mixChannelBlocks();
    void mixChannelWays_data();
    void mixChannelWays();
    void mixChannelResetAndRecallFilters();
    void storageLayout();
};

// Both ends of the 64 input channels and an odd one between them; their coefficient bases are 0,
// 4736 and 8064.
void tst_Channels::inputChannelBlocks_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("first") << 0;
    QTest::newRow("odd") << 37;
    QTest::newRow("last") << 63;
}

void tst_Channels::inputChannelBlocks()
{
    QFETCH(int, channel);
    sChannelFixture f;
    std::unique_ptr<cInputChannel> c = f.Input(UBYTE(channel), true);

    for (int b = 0; b < 12; ++b)
        QVERIFY2(Find(InputBlock(b, channel)), qPrintable(InputBlock(b, channel)));
    // Both sides are cast to the common base class because QCOMPARE needs equal types. Matching
    // pointers prove that the registered object is the very one the channel's driver uses.
    QCOMPARE(static_cast<cNetObject*>(c->GetStereoImageDriver()->GetStereoImage()), Find(InputBlock(0, channel)));
    QCOMPARE(static_cast<cNetObject*>(c->GetDigitalAttenuatorDriver()->GetAttenuator()), Find(InputBlock(1, channel)));
    QCOMPARE(static_cast<cNetObject*>(c->GetDirectOutputDriver()->GetDirectOutput()), Find(InputBlock(6, channel)));
    QCOMPARE(int(c->GetDelayDriver()->GetChannel()), channel);
    QCOMPARE(c->GetCompressorDriver()->GetChannel(), ULONG(channel));

    // Each input channel owns 128 words, so the offsets below hold for every row: the attenuator's
    // word 3 is address 3 on channel 0 and 4739 on channel 37.
    const int base = channel * 128;
    const cFPGAAudioProc& in = f.mInput;
    QCOMPARE(int(c->GetBaseAddress()), base);
    QCOMPARE(f.AddressesOf(in, base, [&] { c->GetStereoImageDriver()->SetStereoImage(50, STEREO_IMAGE_MS); }),
             (sAddresses{1, 2}));
    QCOMPARE(f.AddressesOf(in, base, [&] { c->GetDigitalAttenuatorDriver()->ChangeDatt(0, false); }),
             (sAddresses{3}));
    // The five values after the index land in five consecutive words. Only the addresses are
    // checked, so the values themselves do not matter.
    QCOMPARE(f.AddressesOf(in, base, [&] { c->GetGateSideChainPEQDriver()->UpdateCoefficients(1, 1, 2, 3, 4, 5); }),
             (sAddresses{9, 10, 11, 12, 13}));
    QCOMPARE(f.AddressesOf(in, base, [&] { c->GetGateDriver()->ChangeThreshold(-2560); }),
             (sAddresses{cGateDriver::THRESHOLD1, cGateDriver::THRESHOLD2}));
    QCOMPARE(f.AddressesOf(in, base, [&] { c->GetParametricEQDriver()->UpdateCoefficients(0, 1, 2, 3, 4, 5); }),
             (sAddresses{24, 25, 26, 27, 28}));
    QCOMPARE(f.AddressesOf(in, base, [&] { c->GetCompressorDriver()->UpdateCoefficients(0, 1, 2, 3, 4, 5); }),
             (sAddresses{64, 65, 66, 67, 68}));
    // The compressor's own words come from the processor's list for the
    // channel.
    QCOMPARE(f.AddressesOf(in, 0, [&] { c->GetCompressorDriver()->ChangeThreshold(-2560); }),
             (sAddresses{f.mInput.GetCompressorParamAddressList(UBYTE(channel))
                             ->mAddresses[cCompressorDriver::THRESHOLD]}));
    QCOMPARE(f.AddressesOf(in, base, [&] { c->GetDirectOutputDriver()->SetTrim(0); }), (sAddresses{96}));
    // Unassigned: return 0, bypass unity, send unity, three distinct words.
    const auto insertWords = [&](cInsertDriver* d, int send, int ret, int bypass) {
        f.Writes();
        d->SetBypassAndLevel(false, false, INSERT_LEVEL_DIGITAL);
        std::map<int, ULONG> words;
        for (const sFDSPWrite& w : f.Writes())
            words[int(w.mAddress) - base] = w.mWord;
        // The count is checked before the lookups, because operator[] adds a zero entry for an
        // address that was not written and would change the size.
        QCOMPARE(words.size(), size_t(3));
        QCOMPARE(words[send], cInsertDriver::SEND_UNITY);
        QCOMPARE(words[ret], ULONG(0));
        QCOMPARE(words[bypass], cInsertDriver::UNITY_BYPASS);
    };
    // Arguments are send, return and bypass. On channel 37 insert 1 therefore writes 4830, 4758
    // and 4759.
    insertWords(c->GetInsert1Driver(), 94, 22, 23);
    insertWords(c->GetInsert2Driver(), 95, 92, 93);
}

void tst_Channels::inputChannelResetAndRecallFilters()
{
    sChannelFixture f;
    // Channel 6 counted from 0, so its blocks are named "Input Channel 07".
    std::unique_ptr<cInputChannel> c = f.Input(6);
    QStringList all;
    for (int b = 0; b < 12; ++b)
        all << InputBlock(b, 6);
    const QString gateSelect = InputBlock(9, 6), compSelect = InputBlock(10, 6);

    // Reset reaches every block but the two side-chain selects.
    QStringList resetting = all;
    resetting.removeAll(gateSelect);
    resetting.removeAll(compSelect);
    // An insert informs only what its reset changes: bypass both first.
    f.SendByte(*Find(InputBlock(7, 6)), 0x1001, 1);
    f.SendByte(*Find(InputBlock(8, 6)), 0x1001, 1);
    // Removing names keeps the order of the rest, so the expected list lines up with what
    // Informing returns.
    QCOMPARE(f.Informing(all, [&] { c->Reset(); }), resetting);

    // Nothing safe: every block takes the recall.
    sInputSceneSafeRecallFilter none;
    for (bool& flag : none.mFlags)
        flag = false;
    c->RecallFilterChanged(none);
    QCOMPARE(f.Recalled(all), all);

    // One filter flag and the numbers of the blocks it must make safe.
    struct sItem {
        int mFlag;
        QList<int> mBlocks;
    };
    // A flag may cover several blocks: GATE takes the side-chain filter, the gate and the gate's
    // side-chain select, COMPRESSOR the compressor and its select.
    const sItem items[] = {{sInputSceneSafeRecallFilter::TRIM, {1}},
                           {sInputSceneSafeRecallFilter::STEREO_IMAGE, {0}},
                           {sInputSceneSafeRecallFilter::GATE, {2, 3, 9}},
                           {sInputSceneSafeRecallFilter::PEQ, {4}},
                           {sInputSceneSafeRecallFilter::COMPRESSOR, {5, 10}},
                           {sInputSceneSafeRecallFilter::DELAY, {11}},
                           {sInputSceneSafeRecallFilter::INSERTS, {7, 8}},
                           {sInputSceneSafeRecallFilter::DIRECT_OUT, {6}}};
    // The channel is kept from item to item while the expected list starts again from all blocks.
    // A new filter must therefore also release the blocks that the previous one made safe.
    for (const sItem& item : items) {
        sInputSceneSafeRecallFilter filter;
        for (bool& flag : filter.mFlags)
            flag = false;
        // A set flag means safe: the blocks behind it must ignore the recall and drop out of the
        // list.
        filter.mFlags[item.mFlag] = true;
        c->RecallFilterChanged(filter);
        QStringList expected = all;
        for (int b : item.mBlocks)
            expected.removeAll(InputBlock(b, 6));
        QCOMPARE(f.Recalled(all), expected);
    }
    // Items that belong to the mixer or the name manager reach no block.
    sInputSceneSafeRecallFilter others;
    for (bool& flag : others.mFlags)
        flag = true;
    // These eight indexes are cleared and every other flag stays set, yet all twelve blocks must
    // still take the recall.
    for (int i : {0, 1, 2, 3, 4, 5, 9, 10})
        others.mFlags[i] = false;
    c->RecallFilterChanged(others);
    QCOMPARE(f.Recalled(all), all);
}

void tst_Channels::inputChannelStereoAndSideChains()
{
    sChannelFixture f;
    // The right half of the pair 4/5.
    std::unique_ptr<cInputChannel> c = f.Input(5);
    // Parameter 0x1000 of a side-chain select carries its key source, which the stereo switch
    // below has to change.
    f.Subscribe(*Find(InputBlock(9, 5)), 0x1000);
    f.Subscribe(*Find(InputBlock(10, 5)), 0x1000);

    c->RefreshSideChainSources();
    // Self-keyed and mono: self-key bits 1 and 3 of flag word 5, stereo bits
    // 0 and 2 clear.
    QCOMPARE(f.mInput.GetFlagShadow(5) & 0xFu, 0xAu);

    // Drops earlier messages, so the two payloads expected below can only come from the stereo
    // switch.
    f.mApp.mReceived.clear();
    c->SetStereo(true);
    f.Settle();
    // Both selects now key from the pair's left channel.
    QCOMPARE(f.Informed(0x1000), (QList<QByteArray>{QByteArray("\x00\x04", 2), QByteArray("\x00\x04", 2)}));
    // The direct output follows channel 4's fader, mute and total gain.
    f.mMixer.Change(0x7004 - PARAMETER_BASE, GainToUWORD(-2560));
    f.mMixer.Change(0x7084 - PARAMETER_BASE, 0);
    // Only writes made after the direct output is told to follow the fader count below.
    f.Writes();
    f.SendByte(*Find(InputBlock(6, 5)), 0x1002, 1); // follow fader
    f.SendByte(*Find(InputBlock(6, 5)), 0x1003, 0); // follow mute: initialised
    // This start value can never match the expected word, whose low four bits are cleared, so the
    // check fails if no trim is written.
    ULONG trim = 0xFFFFFFFF;
    // Several writes may reach the trim word, 5 * 128 + 96 = 736; the last one is the level that
    // stays in force.
    for (const sFDSPWrite& w : f.Writes())
        if (w.mAddress == 5 * 128 + 96)
            trim = w.mWord;
    QCOMPARE(trim, cDirectOutputDriver::CoefficientWord(-2560) & ~0xFu);

    // The flag word is checked after another refresh. Stereo adds bits 0 and 2 to the self-key
    // bits: 0xA | 0x5 = 0xF.
    c->RefreshSideChainSources();
    QCOMPARE(f.mInput.GetFlagShadow(5) & 0xFu, 0xFu);
}

// The mix index counts from 0 and the number in a zone or spare name from 1. The name is handed to
// the channel separately, so a crossover way can sit at any index.
void tst_Channels::mixChannelBlocks_data()
{
    QTest::addColumn<int>("mix");
    QTest::addColumn<QString>("name");
    QTest::newRow("zone 6") << 5 << "Zone 06";
    QTest::newRow("crossover way") << 17 << "XOver Zone 02 Way 02 - 03";
    QTest::newRow("last spare") << 63 << "Unused Mix 64";
}

void tst_Channels::mixChannelBlocks()
{
    QFETCH(int, mix);
    QFETCH(QString, name);
    sChannelFixture f;
    std::unique_ptr<cMixChannel> c = f.Mix(name.toLatin1().constData(), UBYTE(mix));

    for (const char* block : MIX_BLOCKS)
        QVERIFY2(Find(QString("%1, %2").arg(block, name)), block);
    QCOMPARE(static_cast<cNetObject*>(c->GetParametricEQDriver()->GetParametricEQ()), Find("Parametric EQ, " + name));
    QCOMPARE(static_cast<cNetObject*>(c->GetSecondParametricEQDriver()->GetParametricEQ()), Find("GEQ-PEQ, " + name));
    QCOMPARE(static_cast<cNetObject*>(c->GetLimiterDriver()->GetLimiter()), Find("Limiter, " + name));
    QCOMPARE(int(c->GetDelayDriver()->GetChannel()), mix);

    // Each mix channel owns 256 words, twice an input channel's share. The last one starts at 63 *
    // 256 = 16128, well below the 0xE000 limit in AddressesOf.
    const int base = mix * 256;
    const cFPGAAudioProc& mp = f.mMix;
    // Mix channel 5's parametric EQ starts at 1283.
    QCOMPARE(f.AddressesOf(mp, 0, [&] { c->GetParametricEQDriver()->UpdateCoefficients(0, 1, 2, 3, 4, 5); }),
             (sAddresses{base + 3, base + 4, base + 5, base + 6, base + 7}));
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetSecondParametricEQDriver()->UpdateCoefficients(1, 1, 2, 3, 4, 5); }),
             (sAddresses{48, 49, 50, 51, 52}));
    // These are the same words the second parametric EQ wrote just above. Both blocks share this
    // coefficient space, so whichever writes last decides what the processor holds.
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetGraphicEQDriver()->UpdateCoeff(1, 1, 2, 3, 4, 5); }),
             (sAddresses{48, 49, 50, 51, 52}));
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetGraphicEQDriver()->SetBypass(true); }), (sAddresses{183, 184}));
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetCompressorDriver()->UpdateCoefficients(0, 1, 2, 3, 4, 5); }),
             (sAddresses{185, 186, 187, 188, 189}));
    QCOMPARE(f.AddressesOf(mp, 0, [&] { c->GetCompressorDriver()->ChangeThreshold(-2560); }),
             (sAddresses{f.mMix.GetCompressorParamAddressList(UBYTE(mix))->mAddresses[cCompressorDriver::THRESHOLD]}));
    // The limiter has four consecutive words, 215 to 218, and each setter may touch only its own.
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetLimiterDriver()->ChangeThreshold(0); }), (sAddresses{215}));
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetLimiterDriver()->ChangeAttack(0.001); }), (sAddresses{216}));
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetLimiterDriver()->ChangeRelease(0.05); }), (sAddresses{217}));
    QCOMPARE(f.AddressesOf(mp, base, [&] { c->GetLimiterDriver()->ChangeBypass(true); }), (sAddresses{218}));
    // Clears the limiter's writes first, since the map below takes in everything written and must
    // end up with exactly three addresses.
    f.Writes();
    c->GetInsertDriver()->SetBypassAndLevel(false, false, INSERT_LEVEL_DIGITAL);
    std::map<int, ULONG> words;
    for (const sFDSPWrite& w : f.Writes())
        words[int(w.mAddress) - base] = w.mWord;
    QCOMPARE(words.size(), size_t(3));
    // A mix channel has a single insert: send at 213, return at 1 and bypass at 2.
    QCOMPARE(words[213], cInsertDriver::SEND_UNITY);
    QCOMPARE(words[1], ULONG(0));
    QCOMPARE(words[2], cInsertDriver::UNITY_BYPASS);
}

// The three roles a mix channel can be built in. Only the crossover way has way numbers, and its
// way 1 is the second of three.
void tst_Channels::mixChannelWays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("xover");
    QTest::addColumn<int>("ways");
    QTest::addColumn<int>("way");
    QTest::newRow("zone") << "Zone 01" << false << 0 << 0;
    QTest::newRow("way 2 of 3") << "XOver Zone 01 Way 02 - 03" << true << 3 << 1;
    QTest::newRow("spare") << "Unused Mix 40" << false << 0 << 0;
}

void tst_Channels::mixChannelWays()
{
    QFETCH(QString, name);
    QFETCH(bool, xover);
    QFETCH(int, ways);
    QFETCH(int, way);
    sChannelFixture f;
    // Every row uses mix index 39, so only the role differs between them.
    std::unique_ptr<cMixChannel> c = f.Mix(name.toLatin1().constData(), 39, false, xover, UBYTE(ways), UBYTE(way));
    const cParametricEQ* peq = c->GetParametricEQDriver()->GetParametricEQ();
    QCOMPARE(peq->IsXOver(), xover);
    QCOMPARE(int(peq->GetNumberOfXOverWays()), ways);
    QCOMPARE(int(peq->GetXOverBandNumber()), way);
    QVERIFY(peq->IsEnabled());
    // The crossover role belongs to the first parametric EQ alone; the second must stay an
    // ordinary one even on a crossover way.
    const cParametricEQ* second = c->GetSecondParametricEQDriver()->GetParametricEQ();
    QVERIFY(!second->IsXOver());
    QCOMPARE(int(second->GetNumberOfXOverWays()), 0);
    QCOMPARE(int(second->GetXOverBandNumber()), 0);

    // Mono: the compressor keys from its own channel without the stereo
    // flag (self-key bit 1, stereo bit 0 of flag word 39).
    c->RefreshSideChainSources();
    // Masked to the two lowest bits, the word reads binary 10 in mono and 11 once the channel is
    // stereo and the sources have been refreshed again.
    QCOMPARE(f.mMix.GetFlagShadow(39) & 0x3u, 0x2u);
    c->SetStereo(true);
    c->RefreshSideChainSources();
    QCOMPARE(f.mMix.GetFlagShadow(39) & 0x3u, 0x3u);
}

void tst_Channels::mixChannelResetAndRecallFilters()
{
    sChannelFixture f;
    // Index 2 goes with "Zone 03", the name used in every lookup of this test.
    std::unique_ptr<cMixChannel> c = f.Mix("Zone 03", 2);
    QStringList all;
    for (const char* block : MIX_BLOCKS)
        all << QString("%1, Zone 03").arg(block);

    // The insert is bypassed first so that the reset has something to change and therefore to
    // inform.
    f.SendByte(*Find("Insert, Zone 03"), 0x1001, 1);
    // Unlike on an input channel, the reset reaches every block here, the compressor's side-chain
    // select included.
    QCOMPARE(f.Informing(all, [&] { c->Reset(); }), all);
    sMixSceneSafeRecallFilter none;
    for (bool& flag : none.mFlags)
        flag = false;
    c->RecallFilterChanged(none);
    QCOMPARE(f.Recalled(all), all);

    struct sItem {
        int mFlag;
        QStringList mBlocks;
    };
    // GEQ_PEQ makes both the second parametric EQ and the graphic EQ safe, and COMPRESSOR takes
    // its side-chain select along.
    const sItem items[] = {{sMixSceneSafeRecallFilter::INSERTS, {"Insert"}},
                           {sMixSceneSafeRecallFilter::PEQ, {"Parametric EQ"}},
                           {sMixSceneSafeRecallFilter::GEQ_PEQ, {"GEQ-PEQ", "GEQ"}},
                           {sMixSceneSafeRecallFilter::COMPRESSOR, {"Compressor", "Compressor side chain"}},
                           {sMixSceneSafeRecallFilter::DELAY, {"Mix Delay"}},
                           {sMixSceneSafeRecallFilter::LIMITER, {"Limiter"}}};
    for (const sItem& item : items) {
        sMixSceneSafeRecallFilter filter;
        for (bool& flag : filter.mFlags)
            flag = false;
        filter.mFlags[item.mFlag] = true;
        c->RecallFilterChanged(filter);
        QStringList expected = all;
        for (const QString& b : item.mBlocks)
            expected.removeAll(b + ", Zone 03");
        QCOMPARE(f.Recalled(all), expected);
    }
    sMixSceneSafeRecallFilter others;
    for (bool& flag : others.mFlags)
        flag = true;
    // On a mix channel the flags that reach blocks are numbered differently from an input
    // channel's: 1 to 6 are cleared here, while 0 stays set and must have no effect.
    for (int i : {1, 2, 3, 4, 5, 6})
        others.mFlags[i] = false;
    c->RecallFilterChanged(others);
    QCOMPARE(f.Recalled(all), all);
}

// Where the storage allocator stands after the channels claimed their
// blocks. The unit finds its settings again after a restart only when every
// block claims the same sizes in the same order, so these figures change
// only with a deliberate change of the stored layout.
void tst_Channels::storageLayout()
{
    // Supplies the processors and the delay unit only; the channels measured here claim from a
    // storage made for each build.
    sChannelFixture f;
    QTemporaryDir dir;
    // Numbers the backing files, so that each build starts on a new one instead of reopening the
    // last.
    int file = 0;
    // Finds the allocator's place by claiming one byte and taking its offset from the start. The
    // claim itself moves the allocator on, so it is made once, after all the channels.
    const auto position = [](cNonVolatileStorageManager& s) {
        return qint64(static_cast<UBYTE*>(s.AllocateBBSRAM(1)) - s.GetStartAddress());
    };
    // Polls until the system builder is idle. It gives up after 5000 rounds, so a builder that
    // stays busy cannot hang the test, and it stops at once if there is no builder.
    const auto settle = [] {
        for (int i = 0; i < 5000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
            Poll();
    };
    // Claims the inputs first and then the mixes, both in rising order, and returns the number of
    // bytes up to the next free claim.
    const auto build = [&](int inputs, int mixes, bool xover = false) {
        // One megabyte leaves ample room for the largest build, which needs 187392 bytes.
        cNonVolatileStorageManager storage(dir.filePath(QString::number(++file)), 1 << 20, true, true);
        std::vector<std::unique_ptr<cInputChannel>> in;
        std::vector<std::unique_ptr<cMixChannel>> mix;
        for (int c = 0; c < inputs; ++c)
            in.emplace_back(new cInputChannel(UBYTE(c), storage, false, &f.mInput, &f.mDelayUnit, nullptr));
        // A crossover build gives each channel 3 ways and cycles the way through 0, 1 and 2;
        // otherwise both are 0.
        for (int m = 0; m < mixes; ++m)
            mix.emplace_back(new cMixChannel(qPrintable(QString::asprintf("Zone %02d", m + 1)), UBYTE(m), storage,
                                             false, &f.mMix, &f.mDelayUnit, nullptr, false, xover,
                                             UBYTE(xover ? 3 : 0), UBYTE(xover ? m % 3 : 0)));
        settle();
        const qint64 at = position(storage);
        // The channels are destroyed and the builder allowed to finish while the storage they were
        // given still exists; it goes away when the lambda returns.
        mix.clear();
        in.clear();
        settle();
        return at;
    };
    // One channel of each kind gives the unit sizes against which the full set of 64 and 64 is
    // checked.
    const qint64 input = build(1, 0);
    const qint64 mix = build(0, 1);
    const qint64 all = build(64, 64);
    // Every claim starts on a multiple of 8. Input channel: stereo image 32,
    // attenuator 48, gate side-chain filter 152, gate 96, parametric EQ
    // 248, compressor 440, direct output 24, two inserts, two side-chain
    // selects and the delay 32 each.
    QCOMPARE(input, qint64(1200));
    // Mix channel: two parametric EQs 248 each, graphic EQ 648, compressor
    // 440, side-chain select, insert and delay 32 each, limiter 48.
    QCOMPARE(mix, qint64(1728));
    // A rebuild after a configuration change reuses every mix channel's
    // blocks whatever its new role, so a crossover way claims the same.
    QCOMPARE(build(0, 1, true), mix);
    // Every channel starts on a multiple of 8, so each repeats the first
    // one's claims.
    QCOMPARE(all, 64 * input + 64 * mix);
    // 64 * 1200 = 76800 for the inputs and 64 * 1728 = 110592 for the mixes. The fixed total pins
    // the full layout as well as the ratio checked above.
    QCOMPARE(all, qint64(187392));
}

ZRM_TEST_GUILESS_MAIN(tst_Channels)

} // namespace ZRM_TOPIC

#include "tst_channels.moc"
