// "Channel Mapper" and its "Channel Map" driver: source resolution into the
// router image, the fixed routing and side-chain keys, the patch tables with
// their messages, stereo rules, recall and persistence, and the packets that
// carry the image into the FPGA.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cChannelMapper.h"
#include "audio/cChannelMapperUSBDriver.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"
#include "processing/cSideChainSelect.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

using RouterStructures::sChannelMap;

namespace {

// Turns each assignment callback into a short text and keeps them in call order, so a test can
// check which inserts were told, in what order and how often. The letter separates the callbacks:
// A and B for the two input inserts, Z for zones.
class cInsertRecorder : public cInsertAssignmentListener
{
public:
    void AssignInputInsert1(UBYTE input, bool assigned) override { Add("A", input, assigned); }
    void AssignInputInsert2(UBYTE input, bool assigned) override { Add("B", input, assigned); }
    void AssignZoneInsert(UBYTE zone, bool assigned) override { Add("Z", zone, assigned); }
    QStringList mCalls;

private:
    void Add(const char* kind, int channel, bool assigned)
    {
        // Input 3 becoming assigned on insert 1 is stored as "A3=1", and zone 0 losing its insert
        // as "Z0=0".
        mCalls << QString("%1%2=%3").arg(kind).arg(channel).arg(assigned ? 1 : 0);
    }
};

// Member order matters. Members are built from top to bottom and destroyed in reverse, so the
// driver goes before the core, manager, configuration and storage it was given by pointer or
// reference, and the registry scope outlives every object declared after it.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cMixerConfiguration mConfiguration;
    cFakeUSBDevice mDevice;
    cUSBManager mManager;
    cInsertRecorder mCore;
    std::unique_ptr<cChannelMapperUSBDriver> mDriver;
    cChannelMapper* mMapper = nullptr;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};

    // Without a device the manager gets a null path and a null device, which is enough for tests
    // that only look at the router image. The zone count is written before Build so that the
    // driver and its defaults are made with it.
    explicit sFixture(bool device = false, int zones = 16)
        : mManager(device ? "/dev/fake" : nullptr, "Version 1.1", device ? &mDevice : nullptr)
    {
        *mConfiguration.mNumberOfZones = UBYTE(zones);
        Build(true);
    }
    // Makes storage (fresh or the same file again) and the driver.
    void Build(bool clear)
    {
        // The driver holds a reference to the storage, so it must go first. The storage is then
        // released on its own line, because reset(new ...) would build the new manager while the
        // old one still had the same file. Pointers taken from mMapper before a Build are dead
        // afterwards.
        mDriver.reset();
        mStorage.reset();
        mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 16, clear, true));
        mDriver.reset(new cChannelMapperUSBDriver(&mManager, *mStorage, mConfiguration, &mCore));
        mMapper = mDriver->GetChannelMapper();
    }
    // Links the mapper's method to the same method on the subscriber. Clearing the probe drops
    // what the link itself caused, but also anything received earlier, so tests subscribe before
    // they send what they want to count.
    void Subscribe(UWORD method)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mMapper->GetHandle(), 0, mSubscriber.GetHandle(),
                                    method, method, 0, 0));
        mSubscriber.mReceived.clear();
    }
    // Posts raw bytes to the mapper and polls until they are handled. The source is mApp, so that
    // is where a reply arrives. The payload length is passed on as given, which lets
    // refusedPayloads send blocks that are one byte short.
    void Send(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mMapper->GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    }
    // Asks for the mapper's stored state and returns a deep copy of the reply, so the result
    // outlives the next clearing of mApp. It relies on the reply being the last message mApp holds
    // once Send has polled.
    QByteArray Status()
    {
        mApp.mReceived.clear();
        Send(M_ALL_GET_CURRENT_STORE, QByteArray());
        const cTBNetMessage& m = mApp.mReceived.back();
        return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
    }
    // Returns the payloads in arrival order, one for each inform, so size() counts the informs and
    // back() is the newest table.
    QList<QByteArray> Informed(UWORD method) const
    {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : mSubscriber.mReceived)
            if (m.mMethod == method)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return out;
    }
    // The wire form of a whole table, from a list of (type, number).
    QByteArray Table(int table, std::initializer_list<std::pair<int, int>> first) const
    {
        // The stored table is serialised first and the listed entries are laid over its start, so
        // all entries not listed equal what the mapper already holds. An empty list therefore
        // gives a table that changes nothing.
        QByteArray out;
        for (int i = 0; i < cChannelMapper::TableSize(table); ++i) {
            const sAudioSource& s = mMapper->GetTableEntry(table, i);
            UBYTE record[3];
            s.ToWire(record);
            out.append(reinterpret_cast<const char*>(record), 3);
        }
        int i = 0;
        // Each record is three bytes: the type, then the number with its high byte first. {6, 200}
        // becomes 06 00 C8. The list must not be longer than the table, since the index is not
        // checked here.
        for (const auto& e : first) {
            out[3 * i] = char(e.first);
            out[3 * i + 1] = char(e.second >> 8);
            out[3 * i + 2] = char(e.second);
            ++i;
        }
        return out;
    }
    sAudioSource Entry(int table, int i) const { return mMapper->GetTableEntry(table, i); }
    // Delivers one regular tick by hand. The system builder's queue is worked this way in the link
    // tests, so they do not depend on real time.
    void Tick()
    {
        cTBNetMessage tick;
        tick.mConnectionId = 0;
        tick.mDestination = 0;
        tick.mSource = 0;
        tick.mMethod = M_REG_TICK;
        PostAndPoll(tick);
    }
};

sAudioSource Source(int type, int number)
{
    sAudioSource s;
    s.mSourceType = ULONG(type);
    s.mSourceNumber = UWORD(number);
    return s;
}

// Input channel c's source slot, and the AEC input slot used as a scratch
// destination by the resolution table.
constexpr UWORD INPUT_SOURCE_SLOT = 22 + 128;
// This is slot 2718, AEC input 200. The constant above is slot 150, which shows up as address
// 0x0096 in the packets checked by driverWords.
constexpr UWORD SCRATCH_SLOT = 2518 + 200;

// Bus transfers and their continuations, without the manager's own
// version request.
QList<QByteArray> RouterPackets(const cFakeUSBDevice& device)
{
    // Byte 2 tells the kind of packet. The size test comes first so that a very short packet is
    // skipped and not read past its end.
    QList<QByteArray> out;
    for (const QByteArray& p : device.Packets())
        if (p.size() > 2 && (UBYTE(p[2]) == 0x02 || UBYTE(p[2]) == 0x03))
            out << p;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and calls the matching _data slot first for its rows.
// Every test makes its own sFixture, so no routing, storage or packet carries over from one to the
// next.
class tst_ChannelMapper : public QObject
{
    Q_OBJECT

private slots:
    void resolution_data();
    void resolution();
    void samePatchStaysClean();
    void sequenceAndFixedRouting();
    void sideChain_data();
    void sideChain();
    void sideChainFromItsSelect();
    void patchMessages();
    void insertFollowUp();
    void linksOfTablesWrittenMeanwhileMerge_data();
    void linksOfTablesWrittenMeanwhileMerge();
    void stereoRules();
    void recall_data();
    void recall();
    void persistence();
    void outputsFollowPolarityAndConfiguration();
    void refusedPayloads();
    void driverWords();
    void driverPasses();
    void driverWhilePatching();
};

// Each row gives a source and the router entry it must resolve to. Silence is port 16, channel 0,
// muted. An empty trace means that nothing at all may be logged, so silent rows also tell the
// quiet refusals from the traced ones.
void tst_ChannelMapper::resolution_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("zone1Ways");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("coefficient");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<QString>("trace");

    QTest::newRow("no source 5") << 1 << 5 << 0 << false << 0 << 16 << 0 << 0 << true
                                 << "Forcing Muted audio source to 0 from 5";
    // The test runs with four zones, so zone 4 is the first one past the count and becomes
    // silence, while zone 3 in the next row still resolves to channel 640 + 3 = 643.
    QTest::newRow("zone past count") << 9 << 4 << 0 << false << 0 << 16 << 0 << 0 << true << "";
    QTest::newRow("zone 3") << 9 << 3 << 0 << false << 0 << 2 << 643 << 0 << false << "";
    // The number packs the zone in the high byte and the way in the low byte: 0x0102 is zone 1,
    // way 2. With two ways only 0 and 1 exist, so the entry is muted. With three ways it becomes
    // 640 + 4 + 2 = 646.
    QTest::newRow("way missing") << 10 << 0x0102 << 0 << false << 2 << 16 << 0 << 0 << true << "";
    // Zones 0-3, then zone 1's three way mixes 4-6: way 2 is mix 6.
    QTest::newRow("way present") << 10 << 0x0102 << 0 << false << 3 << 2 << 646 << 0 << false << "";
    // Local input n uses coefficient 2(n + 1), and inversion adds one: input 7 gives 16, or 17
    // inverted. The offset is added before this, so local 2 with offset 1 acts as input 3 and
    // gives 8. The router channel is not the input number: 7 lands on channel 9.
    QTest::newRow("local 7") << 0 << 7 << 0 << false << 0 << 5 << 9 << 16 << false << "";
    QTest::newRow("local 7 inverted") << 0 << 7 << 0 << true << 0 << 5 << 9 << 17 << false << "";
    QTest::newRow("local 2 offset 1") << 0 << 2 << 1 << false << 0 << 5 << 3 << 8 << false << "";
    // Tandem inputs follow the twelve local ones in the coefficient table: 2(13 + 3) = 32, plus
    // one for inversion. The I/O port comes after 128 tandem inputs, so its input 127 gives 2(141
    // + 127) = 536.
    QTest::newRow("tandem 3 inverted") << 8 << 3 << 0 << true << 0 << 9 << 3 << 33 << false << "";
    QTest::newRow("io port 127") << 7 << 127 << 0 << false << 0 << 6 << 127 << 536 << false << "";
    QTest::newRow("monitor out 3") << 11 << 3 << 0 << false << 0 << 10 << 17 << 0 << false << "";
    QTest::newRow("monitor out 0") << 11 << 0 << 0 << false << 0 << 10 << 8 << 0 << false << "";
    // Source 2 with offset 3 still gives channel 2, unlike the local input row, where the offset
    // moves the channel.
    QTest::newRow("generator ignores offset") << 5 << 2 << 3 << false << 0 << 10 << 2 << 0 << false << "";
    // Playback has no gain of its own, so it shares the first coefficient pair: index 0 as is,
    // index 1 inverted.
    QTest::newRow("playback inverted") << 4 << 1 << 0 << true << 0 << 4 << 1 << 1 << false << "";
    QTest::newRow("zone insert send") << 14 << 5 << 0 << false << 0 << 2 << 133 << 0 << false << "";
    QTest::newRow("not implemented") << 15 << 0 << 0 << false << 0 << 16 << 0 << 0 << true
                                     << "Audio Source Type NYI - 15";
    QTest::newRow("unknown type") << 200 << 0 << 0 << false << 0 << 16 << 0 << 0 << true << "";
}

void tst_ChannelMapper::resolution()
{
    QFETCH(int, type);
    QFETCH(int, number);
    QFETCH(int, offset);
    QFETCH(bool, invert);
    QFETCH(int, zone1Ways);
    QFETCH(int, port);
    QFETCH(int, channel);
    QFETCH(int, coefficient);
    QFETCH(bool, mute);
    QFETCH(QString, trace);

    sFixture f(false, 4);
    // The way count is set after the driver was made, so these rows also show that zone ways are
    // read when a source is resolved and not when the mapper is built.
    f.mConfiguration.mXOverWays[1] = UBYTE(zone1Ways);
    // The logger starts after the fixture is complete, so records made during construction cannot
    // spoil the check for an empty log.
    cRecordingLogger logger;
    f.mMapper->ConfigurePatchBay(Source(type, number), SCRATCH_SLOT, UBYTE(offset), invert);
    const sChannelMap e = f.mMapper->GetChannelMap(SCRATCH_SLOT);
    QCOMPARE(int(e.mSourcePort), port);
    QCOMPARE(int(e.mSourceChannel), channel);
    QCOMPARE(int(e.mCoefficientIndex), coefficient);
    QCOMPARE(e.mMute, mute);
    if (trace.isEmpty())
        QCOMPARE(int(logger.Records().size()), 0);
    else
        QVERIFY(logger.Contains(trace.toStdString()));
}

void tst_ChannelMapper::samePatchStaysClean()
{
    // A device is needed here because dirty flags are cleared by writing entries out. Without one
    // the checks on a clean entry would have nothing to rest on.
    sFixture f(true);
    const UWORD slot = SCRATCH_SLOT;
    f.mMapper->ConfigurePatchBay(Source(0, 4), slot, 0, false);
    const sChannelMap before = f.mMapper->GetChannelMap(slot);

    // Out of range: traced, the entry keeps its source.
    {
        cRecordingLogger logger;
        f.mMapper->ConfigurePatchBay(Source(0, 12), slot, 0, false);
        f.mMapper->ConfigurePatchBay(Source(11, 16), slot, 0, false);
        f.mMapper->ConfigurePatchBay(Source(2, 64), slot, 0, false);
        QCOMPARE(logger.Count("Source number out of range"), 3);
        QVERIFY(f.mMapper->GetChannelMap(slot) == before);
    }

    // Once written, the same source and polarity again leave it clean.
    f.mDriver->USBSetup();
    QVERIFY(!f.mMapper->IsEntryDirty(slot));
    f.mMapper->ConfigurePatchBay(Source(0, 4), slot, 0, false);
    QVERIFY(!f.mMapper->IsEntryDirty(slot));
    // The source is the same and only the polarity differs. That changes the coefficient index, so
    // the entry has to be written again.
    f.mMapper->ConfigurePatchBay(Source(0, 4), slot, 0, true);
    QVERIFY(f.mMapper->IsEntryDirty(slot));
}

void tst_ChannelMapper::sequenceAndFixedRouting()
{
    sFixture f;
    // A word is a multiple of 2048 plus a position, with the top bit toggled: slot 0 is (13 *
    // 2048) ^ 0x8000 = 0xE800 and slot 22 is 2048 ^ 0x8000 = 0x8800. Slot 2773 is the last AEC
    // input, 2518 + 255, and the word after it is zero.
    QCOMPARE(f.mMapper->GetSequenceWord(0), UWORD(0xE800));
    QCOMPARE(f.mMapper->GetSequenceWord(22), UWORD(0x8800));
    QCOMPARE(f.mMapper->GetSequenceWord(2773), UWORD((14 * 2048 + 255) ^ 0x8000));
    QCOMPARE(f.mMapper->GetSequenceWord(2774), UWORD(0));
    QCOMPARE(f.mMapper->GetChannelMapIndex(cChannelMapper::MIX_PROCESSOR_PORT), UWORD(1814));

    // Accepts only an audible entry at the plain coefficient 0. It reads the map on each call, so
    // it also sees the changes made by the monitor calls further down.
    auto is = [&f](int slot, int port, int channel) {
        const sChannelMap e = f.mMapper->GetChannelMap(UWORD(slot));
        return !e.mMute && e.mSourcePort == port && e.mSourceChannel == channel && e.mCoefficientIndex == 0;
    };
    // Mixer inputs 4i..4i+3 from input processor channel i; zone z's four
    // from mix processor 768 + z; mix channel inputs from the mixer.
    QVERIFY(is(1046 + 4 * 10 + 3, 1, 10));
    // Zone 63 is routed although the fixture has 16 zones: the fixed routing does not depend on
    // the zone count.
    QVERIFY(is(1046 + 256 + 4 * 63, 2, 768 + 63));
    QVERIFY(is(1814 + 128 + 5, 0, 5));
    // Delays both ways.
    QVERIFY(is(2198 + 64, 1, 160));
    QVERIFY(is(22 + 40, 3, 72));
    QVERIFY(is(2198 + 192, 2, 32));
    QVERIFY(is(1814 + 40, 3, 200));

    // The monitor inputs have two alternative feeds that are switched as a whole. Slot 2454 + 24
    // is checked after the second call to show that silence replaces the routing with muted
    // entries.
    f.mMapper->MonitorInputsFromMixProcListens();
    QVERIFY(is(2454 + 16, 2, 64));
    QVERIFY(is(2454 + 3, 2, 192));
    f.mMapper->MonitorInputsFromSilence();
    QVERIFY(f.mMapper->GetChannelMap(2454 + 24).mMute);
}

// A key sets two slots, left and right. A stereo source puts its even channel left and its odd one
// right, while a mono source goes to both. Slots are a base plus the keyed channel: 640 + 5 and
// 768 + 5 for the input compressor, 256 + 1 and 384 + 1 for the input gate.
void tst_ChannelMapper::sideChain_data()
{
    QTest::addColumn<bool>("compressor");
    QTest::addColumn<int>("channelType");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<int>("sourceChannel");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("leftSlot"); // -1: nothing changes
    QTest::addColumn<int>("leftChannel");
    QTest::addColumn<int>("rightSlot");
    QTest::addColumn<int>("rightChannel");

    // Input pair 2 (channels 4/5) and zone pair 0 are stereo.
    QTest::newRow("compressor from stereo input") << true << 0 << 5 << 0 << 4 << true << 22 + 645 << 4
                                                  << 22 + 773 << 5;
    QTest::newRow("gate from mono input") << false << 0 << 1 << 0 << 9 << true << 22 + 257 << 9 << 22 + 385 << 9;
    // Zone 3 itself is not stereo, since only pair 0 is. The source decides: zone 0 belongs to the
    // stereo pair, so left gets 768 and right gets 769.
    QTest::newRow("zone compressor from stereo zone") << true << 1 << 3 << 1 << 0 << true << 1814 + 259 << 768
                                                      << 1814 + 323 << 769;
    QTest::newRow("gate for a zone") << false << 1 << 3 << 0 << 4 << false << -1 << 0 << -1 << 0;
    // The test has eight zones, so zone 8 is the first that does not exist. This row and the other
    // refused ones must return false and leave the whole map alone.
    QTest::newRow("zone past count") << true << 0 << 3 << 1 << 8 << false << -1 << 0 << -1 << 0;
    QTest::newRow("unsupported source") << true << 0 << 3 << 2 << 0 << false << -1 << 0 << -1 << 0;
    QTest::newRow("no channel kind") << true << 2 << 3 << 0 << 0 << false << -1 << 0 << -1 << 0;
    QTest::newRow("source 64") << true << 0 << 3 << 0 << 64 << false << -1 << 0 << -1 << 0;
    QTest::newRow("channel 64") << true << 0 << 64 << 0 << 1 << false << -1 << 0 << -1 << 0;
}

void tst_ChannelMapper::sideChain()
{
    QFETCH(bool, compressor);
    QFETCH(int, channelType);
    QFETCH(int, channel);
    QFETCH(int, sourceType);
    QFETCH(int, sourceChannel);
    QFETCH(bool, result);
    QFETCH(int, leftSlot);
    QFETCH(int, leftChannel);
    QFETCH(int, rightSlot);
    QFETCH(int, rightChannel);

    sFixture f(false, 8);
    // The pair flags are set directly, without telling the mapper. No stereo rule runs on the
    // patch tables, and SetSideChainSelect has to read the flags itself.
    f.mConfiguration.mInputStereoPairs[2] = true;
    f.mConfiguration.mZoneStereoPairs[0] = true;
    sChannelMap before[cChannelMapper::MAP_SIZE];
    for (int i = 0; i < cChannelMapper::MAP_SIZE; ++i)
        before[i] = f.mMapper->GetChannelMap(UWORD(i));

    QCOMPARE(f.mMapper->SetSideChainSelect(compressor, eAudioChannelType(channelType), UBYTE(channel),
                                           eAudioChannelType(sourceType), UBYTE(sourceChannel)),
             result);
    // Comparing the whole map catches stray writes as well as missing ones: a refused key changes
    // no entry and an accepted key changes exactly two.
    int changed = 0;
    for (int i = 0; i < cChannelMapper::MAP_SIZE; ++i)
        if (f.mMapper->GetChannelMap(UWORD(i)) != before[i])
            ++changed;
    if (leftSlot < 0) {
        QCOMPARE(changed, 0);
        return;
    }
    QCOMPARE(changed, 2);
    QCOMPARE(int(f.mMapper->GetChannelMap(UWORD(leftSlot)).mSourceChannel), leftChannel);
    QCOMPARE(int(f.mMapper->GetChannelMap(UWORD(rightSlot)).mSourceChannel), rightChannel);
    QVERIFY(!f.mMapper->GetChannelMap(UWORD(rightSlot)).mMute);
}

void tst_ChannelMapper::sideChainFromItsSelect()
{
    sFixture f(false, 8);
    f.mConfiguration.mInputStereoPairs[2] = true;
    // Runs the first row of sideChain_data through the real parameter object: keyed channel 5,
    // source input 4. It is declared after the fixture and so destroyed before the mapper and
    // storage it was given.
    cSideChainSelectDriver select("Compressor side chain, Input Channel 06", f.mMapper, AUDIO_CHANNEL_INPUT, 5,
                                  false, true, *f.mStorage, nullptr, 0, 1, false);
    cTBNetMessage m(2);
    // The two payload bytes are the source type and then the source channel. The second argument
    // is the byte offset.
    m.SetDataBufferUBYTE(AUDIO_CHANNEL_INPUT, 0);
    m.SetDataBufferUBYTE(4, 1);
    m.mConnectionId = 0;
    m.mDestination = select.GetSelect()->GetHandle();
    m.mSource = f.mApp.GetHandle();
    m.mMethod = 0x1000;
    PostAndPoll(m);
    QCOMPARE(int(f.mMapper->GetChannelMap(22 + 645).mSourceChannel), 4);
    QCOMPARE(int(f.mMapper->GetChannelMap(22 + 773).mSourceChannel), 5);
}

void tst_ChannelMapper::patchMessages()
{
    sFixture f;
    // Both links are made before the first patch, because Subscribe empties the probe and would
    // wipe informs already received.
    f.Subscribe(0x1000);
    f.Subscribe(0x1001);

    // Input channel 0 from local 7: its slot follows.
    f.Send(0x1000, f.Table(0, {{0, 7}}));
    QCOMPARE(f.Entry(0, 0), Source(0, 7));
    QCOMPARE(int(f.mMapper->GetChannelMap(INPUT_SOURCE_SLOT).mSourceChannel), 9);
    QCOMPARE(f.Informed(0x1000).size(), 1);

    // A 4097 equal to the stored table: no assignment, still informed.
    f.mCore.mCalls.clear();
    f.Send(0x1001, f.Table(1, {}));
    QVERIFY(f.mCore.mCalls.isEmpty());
    QCOMPARE(f.Informed(0x1001).size(), 1);

    // A stereo-breaking patch is applied as received.
    f.mConfiguration.mInputStereoPairs[1] = true;
    // Entries 2 and 3 hold local 3 and local 4, which stereoRules shows to be a broken pair. The
    // table message does not enforce the rule: entries are silenced when the mapper is told about
    // stereo or a new configuration.
    f.Send(0x1000, f.Table(0, {{0, 7}, {0, 1}, {0, 3}, {0, 4}}));
    QCOMPARE(f.Entry(0, 2), Source(0, 3));
    QCOMPARE(f.Entry(0, 3), Source(0, 4));

    // Sync-up: the whole table in the patch format.
    f.mApp.mReceived.clear();
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mMapper->GetHandle(), 0, f.mApp.GetHandle(), 0x1005,
                                0x1005, 0, 1));
    // The flag is needed because the loop alone would pass if no reply came. The 12 bytes are four
    // entries of three bytes.
    bool found = false;
    for (const cTBNetMessage& m : f.mApp.mReceived)
        if (m.mMethod == 0x1005) {
            QCOMPARE(int(m.GetLength()), 12);
            found = true;
        }
    QVERIFY(found);
}

void tst_ChannelMapper::insertFollowUp()
{
    sFixture f;
    // The links find their objects by name, so the probes carry the names the mapper asks for.
    // Names count from 1, so local input 4 is "Number 05".
    cProbeObject zeroDB("Zero dB Mic-Pre");
    cProbeObject input("Unit Analogue Input, Number 05", 5);

    f.Send(0x1001, f.Table(1, {{1, 0}, {1, 0}, {1, 0}, {0, 4}}));
    QVERIFY(f.mCore.mCalls.contains("A3=1"));
    QVERIFY(f.mCore.mCalls.contains("A0=0"));
    // A changed table reports all its 64 entries, including those that were unassigned before, so
    // the listener gets the full state each time.
    QCOMPARE(f.mCore.mCalls.size(), 64);
    Poll();
    auto count = [](const cProbeObject& p, UWORD method) {
        int n = 0;
        for (const cTBNetMessage& m : p.mReceived)
            n += m.mMethod == method;
        return n;
    };
    // Three links are made and taken down again for the one analogue return, one for each of the
    // three methods checked below. They only carry the current value across once.
    QCOMPARE(count(zeroDB, M_OBJECT_ADD_TO_INFORM_LIST), 3);
    QCOMPARE(count(zeroDB, M_OBJECT_REMOVE_FROM_INFORM_LIST), 3);
    // The synced values land on the mic-pre's 0x1001, 0x1003, 0x1004.
    QStringList synced;
    // Methods below 0x1000 are link traffic and are left out. The comparison is exact, so a
    // repeated or reordered value fails too.
    for (const cTBNetMessage& m : input.mReceived)
        if (m.mMethod >= 0x1000)
            synced << QString::number(m.mMethod, 16);
    QCOMPARE(synced, QStringList({"1001", "1003", "1004"}));

    // From playback: assigned, no links.
    zeroDB.mReceived.clear();
    f.mCore.mCalls.clear();
    f.Send(0x1001, f.Table(1, {{1, 0}, {1, 0}, {1, 0}, {4, 1}}));
    QVERIFY(f.mCore.mCalls.contains("A3=1"));
    Poll();
    QCOMPARE(count(zeroDB, M_OBJECT_ADD_TO_INFORM_LIST), 0);

    f.mCore.mCalls.clear();
    // Reports input inserts A and B and the zone inserts, 3 * 64 = 192 calls, whether or not they
    // changed. Only the return fed from playback counts as assigned.
    f.mMapper->SetInsertAssignments();
    QCOMPARE(f.mCore.mCalls.size(), 192);
    QCOMPARE(f.mCore.mCalls.filter("=1"), QStringList({"A3=1"}));
}

void tst_ChannelMapper::linksOfTablesWrittenMeanwhileMerge_data()
{
    QTest::addColumn<int>("table");
    QTest::newRow("input sources: gain tracking") << 0;
    QTest::newRow("insert A returns: zero-dB mic-pres") << 1;
}

// While the links one table moved wait in the system builder's queue
// (behind a link to an object that does not exist yet), the tables written
// after it are applied and informed but queue nothing; once those links are
// worked, the links of the last table written are queued, once.
void tst_ChannelMapper::linksOfTablesWrittenMeanwhileMerge()
{
    QFETCH(int, table);
    sFixture f;
    f.Subscribe(UWORD(0x1000 + table));
    cProbeObject zeroDB("Zero dB Mic-Pre", 3);
    std::vector<std::unique_ptr<cProbeObject>> inputs;
    // Creates the twelve inputs with two-digit names, 01 to 12, so that links to any local input
    // can be completed at once. Only the late object should be able to hold up the queue.
    for (int n = 1; n <= 12; ++n)
        inputs.emplace_back(new cProbeObject(qPrintable(QString("Unit Analogue Input, Number %1").arg(n, 2, 10, QChar('0'))), 5));
    // Works off whatever construction queued, so that later counts come from this test alone. The
    // limit of 100 ticks turns a stuck queue into a failure on the next check and not into an
    // endless loop.
    for (int i = 0; i < 100 && gSystemBuilder->IsBusy(); ++i)
        f.Tick();
    QVERIFY(!gSystemBuilder->IsBusy());
    QVERIFY(QueueParameterLink("Late Object", 0x1000, "app", 0x1000, false, false, false));
    Poll();
    // The first `analogue` entries fed by local inputs, the rest by
    // playback 0, which moves no link.
    const auto patch = [&](int analogue) {
        // Adding the count to the index makes each table differ in its analogue entries: patch(1)
        // uses local 1, patch(2) uses 2 and 3, patch(3) uses 3, 4 and 5. None of them can be
        // dropped as equal to the stored table.
        QByteArray records;
        for (int i = 0; i < 64; ++i) {
            const sAudioSource s = i < analogue ? Source(LOCAL_INPUT_SOURCE, (i + analogue) % 12) : Source(PLAYBACK_SOURCE, 0);
            UBYTE record[3];
            s.ToWire(record);
            records.append(reinterpret_cast<const char*>(record), 3);
        }
        f.Send(UWORD(0x1000 + table), records);
        return records;
    };
    patch(1);
    const ULONG queued = gSystemBuilder->GetNumberOfQueuedCommands();
    // More than one command must be waiting: the blocked link and behind it those of the first
    // table. Otherwise the equal count checked below would prove nothing.
    QVERIFY(queued > 1);
    patch(2);
    const QByteArray last = patch(3);
    f.Tick();
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), queued);
    QCOMPARE(f.Entry(table, 2), Source(LOCAL_INPUT_SOURCE, 5));
    QCOMPARE(f.Informed(UWORD(0x1000 + table)).size(), 3);
    QCOMPARE(f.Informed(UWORD(0x1000 + table)).back(), last);

    // Creating the missing object releases the queue. The ticks then have to work the first
    // table's links and also those queued afterwards for the last table.
    cProbeObject late("Late Object");
    for (int i = 0; i < 100; ++i)
        f.Tick();
    QVERIFY(!gSystemBuilder->IsBusy());
    if (table == 0) {
        // Entries 0 to 2 track local 3 to 5 from the last table. The playback entries have no
        // analogue input to track and give a default source.
        for (int c = 0; c < 64; ++c)
            QCOMPARE(f.mMapper->GetGainTrackingSource(c), c < 3 ? Source(LOCAL_INPUT_SOURCE, c + 3) : sAudioSource());
    } else {
        // Three links (and three unlinks) for each analogue return: the
        // first table's one and the last table's three.
        int linked = 0;
        for (const cTBNetMessage& m : zeroDB.mReceived)
            linked += m.mMethod == M_OBJECT_ADD_TO_INFORM_LIST;
        // That makes 12. Had the middle table been linked as well, its two analogue returns would
        // have brought the count to 3 * (1 + 2 + 3) = 18.
        QCOMPARE(linked, 3 * (1 + 3));
    }
}

void tst_ChannelMapper::stereoRules()
{
    sFixture f;
    f.Subscribe(0x1000);
    f.Subscribe(0x1003);
    // Pair 0 {local 2, local 3} obeys; pair 1 {local 3, local 4} breaks;
    // pair 2 two equal generators obey.
    f.Send(0x1000, f.Table(0, {{0, 2}, {0, 3}, {0, 3}, {0, 4}, {5, 1}, {5, 1}}));
    f.mSubscriber.mReceived.clear();
    // All three pairs are made stereo before the poll. Only pair 1 changes the table, so one
    // inform is expected, not three. In a broken pair both sides lose their source.
    for (int k = 0; k < 3; ++k) {
        f.mConfiguration.mInputStereoPairs[k] = true;
        f.mMapper->InputsStereoed(UBYTE(k));
    }
    Poll();
    QCOMPARE(f.Entry(0, 0), Source(0, 2));
    QCOMPARE(f.Entry(0, 1), Source(0, 3));
    QCOMPARE(f.Entry(0, 2), Source(1, 0));
    QCOMPARE(f.Entry(0, 3), Source(1, 0));
    QCOMPARE(f.Entry(0, 4), Source(5, 1));
    QCOMPARE(f.Informed(0x1000).size(), 1);
    QVERIFY(f.mMapper->GetChannelMap(INPUT_SOURCE_SLOT + 2).mMute);

    // Zone inserts: a broken pair goes, both inserts unassigned.
    f.Send(0x1003, f.Table(3, {{2, 1}, {2, 2}}));
    // Cleared after the patch, so the list holds only what NewMixerConfiguration reports. That is
    // the two inserts of the broken pair, not a whole table.
    f.mCore.mCalls.clear();
    f.mConfiguration.mZoneStereoPairs[0] = true;
    f.mMapper->NewMixerConfiguration();
    QCOMPARE(f.Entry(3, 0), Source(1, 0));
    QCOMPARE(f.mCore.mCalls, QStringList({"Z0=0", "Z1=0"}));
}

// Flag 0 protects the inputs and flag 2 the outputs, and method 14 honours them while method 10
// does not. A blob with version 2 changes nothing, even with no flag set.
void tst_ChannelMapper::recall_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("safe"); // flag index set, -1 none
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("inputs");
    QTest::addColumn<bool>("outputs");

    QTest::newRow("outputs safe") << 14 << 2 << 1 << true << false;
    QTest::newRow("inputs safe") << 14 << 0 << 1 << false << true;
    QTest::newRow("method 10 ignores safes") << 10 << 2 << 1 << true << true;
    QTest::newRow("version 2") << 10 << -1 << 2 << false << false;
}

void tst_ChannelMapper::recall()
{
    QFETCH(int, method);
    QFETCH(int, safe);
    QFETCH(int, version);
    QFETCH(bool, inputs);
    QFETCH(bool, outputs);

    sFixture f;
    QByteArray blob = f.Status();
    // One version byte and 784 records of three bytes. The four tables of 64 entries come first,
    // so table 4 starts at 1 + 256 * 3 = 769. Table 8 starts at 1585 and its entry 255 ends on the
    // last byte.
    QCOMPARE(blob.size(), 2353);
    blob[0] = char(version);
    // Input 0 from local 9; local output 0 from mixer output 3; AEC input
    // 255 from playback 2.
    auto put = [&blob](int offset, int type, int number) {
        blob[offset] = char(type);
        blob[offset + 1] = char(number >> 8);
        blob[offset + 2] = char(number);
    };
    put(1, 0, 9);
    put(769, 2, 3);
    put(1585 + 255 * 3, 4, 2);

    sChannelMapperSceneSafeRecallFilter filter;
    // Each flag is cleared by hand so that the row's flag is the only one set, whatever the filter
    // starts with.
    for (bool& flag : filter.mFlags)
        flag = false;
    if (safe >= 0)
        filter.mFlags[safe] = true;
    f.mMapper->SetRecallFilter(filter);
    f.Send(UWORD(method), blob);

    QCOMPARE(f.Entry(0, 0) == Source(0, 9), inputs);
    QCOMPARE(f.Entry(4, 0) == Source(2, 3), outputs);
    // The AEC inputs are recalled together with the outputs, so the output flag protects them as
    // well.
    QCOMPARE(f.Entry(8, 255) == Source(4, 2), outputs);
    if (outputs)
        QCOMPARE(int(f.mMapper->GetChannelMap(0).mSourcePort), 0);
}

void tst_ChannelMapper::persistence()
{
    sFixture f;
    // Fresh (damaged) storage: the defaults.
    QCOMPARE(f.Entry(4, 11), Source(9, 11));
    // Default inputs repeat the twelve local ones: 13 mod 12 = 1. The AEC inputs start without a
    // source.
    QCOMPARE(f.Entry(0, 13), Source(0, 1));
    QCOMPARE(f.Entry(8, 0), Source(1, 0));
    const QByteArray blob = f.Status();
    QCOMPARE(blob.mid(0, 4), Bytes({1, 0, 0, 0}));
    QCOMPARE(blob.mid(769 + 33, 3), Bytes({9, 0, 11}));
    QCOMPARE(blob.mid(193, 3), Bytes({1, 0, 0}));
    // Local output 11 from zone 11 with 16 zones.
    QCOMPARE(int(f.mMapper->GetChannelMap(11).mSourceChannel), 640 + 11);

    // One AEC input is patched and the mapper is rebuilt on the same file. No save call is made in
    // between, so the message itself has to bring the table into storage. The slot check shows
    // that the routing is rebuilt from it too.
    f.Send(0x1008, f.Table(8, {{6, 200}}));
    f.Build(false);
    QCOMPARE(f.Entry(8, 0), Source(6, 200));
    QCOMPARE(int(f.mMapper->GetChannelMap(2518).mSourceChannel), 200);
}

void tst_ChannelMapper::outputsFollowPolarityAndConfiguration()
{
    sFixture f;
    cOutputPolarity* polarity = f.mMapper->GetOutputPolarity();
    QVERIFY(polarity);
    QCOMPARE(QByteArray(polarity->GetName()), QByteArray("Output Socket Polarity"));
    // I/O port input 5 has coefficient 2(141 + 5) = 292. Inverting the output socket later moves
    // it to 293 and keeps the input's gain.
    f.Send(0x1006, f.Table(6, {{7, 5}}));
    QCOMPARE(int(f.mMapper->GetChannelMap(1686).mCoefficientIndex), 292);

    // Local output 0 and Port B (I/O port) output 0 inverted.
    auto flag = [&f, polarity](UWORD method) {
        cTBNetMessage m(1);
        m.SetDataBufferUBYTE(1, 0);
        m.mConnectionId = 0;
        m.mDestination = polarity->GetHandle();
        m.mSource = f.mApp.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    };
    flag(0x1000);
    // Polarity methods count through the sockets in turn: 12 local outputs, then 128 more, then
    // the I/O port.
    flag(0x1000 + 12 + 128);
    QCOMPARE(int(f.mMapper->GetChannelMap(0).mCoefficientIndex), 1);
    QVERIFY(f.mMapper->GetChannelMap(0).mInvert);
    QCOMPARE(int(f.mMapper->GetChannelMap(1686).mCoefficientIndex), 293);

    // Fewer zones: local output 5 (zone 5) falls silent, output 0 keeps its
    // polarity.
    *f.mConfiguration.mNumberOfZones = 4;
    // The new configuration resolves the outputs again, so each output's polarity has to be
    // applied again with it. Output 0 still has a valid zone and must come out inverted at index
    // 1.
    f.mMapper->NewMixerConfiguration();
    QVERIFY(f.mMapper->GetChannelMap(5).mMute);
    QCOMPARE(int(f.mMapper->GetChannelMap(0).mCoefficientIndex), 1);
}

void tst_ChannelMapper::refusedPayloads()
{
    sFixture f;
    f.Subscribe(0x1000);
    cRecordingLogger logger;
    QByteArray table = f.Table(0, {{0, 5}});
    // One byte short of 64 * 3 = 192. The table is refused as a whole: the complete first record
    // is not applied and no inform goes out.
    f.Send(0x1000, table.left(191));
    QCOMPARE(f.Entry(0, 0), Source(0, 0));
    QVERIFY(f.Informed(0x1000).isEmpty());

    QByteArray blob = f.Status();
    // Sets input 0 to local 5, so an accepted blob would show in the table. The block is then sent
    // one byte short of its 2353.
    blob[1] = 0;
    blob[3] = 5;
    f.Send(M_ALL_SET_CURRENT_STORE, blob.left(2352));
    QCOMPARE(f.Entry(0, 0), Source(0, 0));
    QCOMPARE(logger.Count("refused"), 2);
}

void tst_ChannelMapper::driverWords()
{
    sFixture f(true);
    // Drops the packets of the first full pass, so the list below holds only what these four calls
    // made dirty.
    f.mDevice.ClearPackets();
    f.mMapper->ConfigurePatchBay(Source(0, 7), INPUT_SOURCE_SLOT, 0, false);
    f.mMapper->ConfigurePatchBay(Source(1, 0), INPUT_SOURCE_SLOT + 1, 0, false);
    f.mMapper->SetUnitInputGain(0, 0);   // 0 dB: unchanged, nothing to send
    f.mMapper->SetUnitInputGain(1, -1536);
    f.mManager.USBStart();

    const QList<QByteArray> packets = RouterPackets(f.mDevice);
    QCOMPARE(packets.size(), 4);
    // Coefficients first, entries after, each in index order.
    QCOMPARE(packets[0].left(14), Bytes({0x00, 0x12, 0x02, 0, 0, 0, 8, 0x5F, 0x01, 0x00, 0x2D, 0x00, 0xC0, 0x04}));
    QCOMPARE(packets[1].mid(12, 2), Bytes({0xC0, 0x05}));
    // The two words are the plain and the inverted gain of local input 1, indices 4 and 5.
    // Inversion is the two's complement, so their sum wraps to zero in 32 bits.
    QCOMPARE(ULONG(qFromBigEndian<quint32>(packets[0].constData() + 14)) + ULONG(qFromBigEndian<quint32>(packets[1].constData() + 14)), ULONG(0));
    QCOMPARE(packets[2], Bytes({0x00, 0x12, 0x02, 0, 0, 0, 8, 0x5F, 0x01, 0x00, 0x2D, 0x00, 0x00, 0x96, 0x05, 0x01,
                                0x30, 0x10}));
    // The silent entry goes to slot 151 (0x0097) and carries port 16 as its first byte, 0x10, with
    // the rest zero.
    QCOMPARE(packets[3].mid(12), Bytes({0x00, 0x97, 0x10, 0x00, 0x00, 0x00}));
}

void tst_ChannelMapper::driverPasses()
{
    cFakeUSBDevice* device;
    sFixture f(true);
    device = &f.mDevice;
    // The first pass ran when the driver was made.
    const QList<QByteArray> first = RouterPackets(*device);
    QCOMPARE(first[0].size(), 522);
    // Bytes 0 and 1 are the packet size, 0x020A = 522, and bytes 3 to 6 the transfer length,
    // 0x1D28 = 7464. The first packet carries 512 bytes after its 10-byte header, 13 more carry
    // 512 after 4, and the last carries 296: 14 * 512 + 296 = 7464.
    QCOMPARE(first[0].left(14), Bytes({0x02, 0x0A, 0x02, 0x00, 0x00, 0x1D, 0x28, 0x5F, 0x01, 0x00, 0x25, 0x00, 0x80,
                                       0x00}));
    for (int k = 1; k <= 13; ++k)
        QCOMPARE(first[k].size(), 516);
    QCOMPARE(first[14].size(), 300);
    QCOMPARE(first[14].right(2), Bytes({0, 0}));
    int coefficients = 0;
    int entries = 0;
    // After the 15 packets of the long transfer come single words. Addresses from 0xC000 up are
    // coefficients and lower ones are entries, so byte 12 is enough to choose the counter.
    for (int k = 15; k < first.size(); ++k)
        (UBYTE(first[k][12]) >= 0xC0 ? coefficients : entries)++;
    // That is 2 * (1 + 12 + 128 + 128): a plain and an inverted value for the shared gain and for
    // each local, tandem and I/O port input.
    QCOMPARE(coefficients, 538);
    QCOMPARE(first[16].right(4), Bytes({0xF8, 0, 0, 0}));
    int configured = 0;
    for (int i = 0; i < cChannelMapper::MAP_SIZE; ++i) {
        const sChannelMap e = f.mMapper->GetChannelMap(UWORD(i));
        configured += !(e == sChannelMap());
    }
    QVERIFY(configured > 1500);
    // Slots patched to silence match the start entry and so are not sent.
    QVERIFY(entries >= configured);

    device->ClearPackets();
    // Nothing changed since the first pass, so this one must send no router packet.
    f.mManager.USBStart();
    QVERIFY(RouterPackets(*device).isEmpty());

    // A short write is sent again on the next pass.
    f.mMapper->ConfigurePatchBay(Source(2, 9), SCRATCH_SLOT, 0, false);
    // A failed write must leave the entry dirty. If the flag were cleared before the result is
    // known, the FPGA would keep the old routing and no later pass would repair it.
    device->mShortWrite = true;
    {
        cRecordingLogger logger;
        f.mManager.USBStart();
        QVERIFY(logger.Contains("Error Tx File"));
    }
    device->mShortWrite = false;
    QVERIFY(f.mMapper->IsEntryDirty(SCRATCH_SLOT));
    f.mManager.USBStart();
    QCOMPARE(RouterPackets(*device).size(), 1);
    QVERIFY(!f.mMapper->IsEntryDirty(SCRATCH_SLOT));
    device->ClearPackets();
    f.mManager.USBStart();
    QVERIFY(RouterPackets(*device).isEmpty());
}

void tst_ChannelMapper::driverWhilePatching()
{
    sFixture f(true);
    std::atomic<bool> done{false};
    // Runs passes as fast as it can while the main thread patches, to bring out lost updates: an
    // entry changed during its own transfer must stay dirty. The stop flag is atomic because both
    // threads use it.
    std::thread exchanges([&f, &done] {
        while (!done)
            f.mManager.USBStart();
    });
    for (int round = 0; round < 200; ++round) {
        // Each slot gets the same source again after 64 rounds, so later rounds mostly find it
        // unchanged. The gains go on changing, with inputs repeating every 12 rounds and values
        // every 40.
        f.mMapper->ConfigurePatchBay(Source(2, round % 64), UWORD(INPUT_SOURCE_SLOT + round % 64), 0, false);
        f.mMapper->SetUnitInputGain(UBYTE(round % 12), GAIN(-256 * (round % 40)));
    }
    done = true;
    // Joined before the first check. A failing QVERIFY returns from the function, and destroying a
    // thread that is still joinable would end the whole program.
    exchanges.join();
    f.mDevice.ClearPackets();
    f.mManager.USBStart();
    for (int i = 0; i < cChannelMapper::MAP_SIZE; ++i)
        QVERIFY(!f.mMapper->IsEntryDirty(UWORD(i)));
    // Whatever the other thread wrote last, the final pass leaves nothing
    // behind: a second pass is idle.
    f.mDevice.ClearPackets();
    f.mManager.USBStart();
    QVERIFY(RouterPackets(f.mDevice).isEmpty());
}

ZRM_TEST_GUILESS_MAIN(tst_ChannelMapper)

} // namespace ZRM_TOPIC

#include "tst_channelmapper.moc"
