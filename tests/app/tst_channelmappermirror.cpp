// The channel-mapper mirror and the patch assignment manager against the
// in-process "Channel Mapper": tables followed from the unit's informs, the
// checks and the whole-table sends of a patch, the announcements, and the
// usage texts.
#include "AppTestSupport.h"
#include "MirrorTestSupport.h"
#include "cSystemBuilder.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSourceLabels.h"
#include "TestMain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <set>

namespace ZRM_TOPIC
{

namespace {
// The tests' own answer to what the manager asks its host. Each test sets the public fields
// directly, and the manager reads them on its next call. A new host has 16 zones in use, 64 zone
// backends and no stereo pairs.
class cPatchHost : public cPatchManagerHost
{
public:
    // An index is looked up as given, so mStereoLeft holds the left inputs themselves, not pair
    // numbers: {4} makes inputs 4 and 5 a pair, and input 5 is not a left one.
    bool IsInputStereoLeft(int input) const override { return mStereoLeft.count(input) != 0; }
    int NumberOfZones() const override { return mZones; }
    QString LabelForPatch(int patchType, int index) const override
    {
        return cSourceLabels::LabelForPatch(patchType, index);
    }
    QString LabelForAudioSource(const sAudioSource& source) const override
    {
        return cSourceLabels::LabelForAudioSource(source);
    }
    int NumberOfZoneBackends() const override { return mZoneBackends; }
    bool IsZoneBackendStereoRHS(int zone) const override { return mRightHalves.count(zone) != 0; }
    // Keeps the order and the repeats of the calls, so a test sees a zone refreshed twice or in
    // the wrong order.
    void ZoneOutputChangedNotification(int zone) override { mRefreshed << zone; }

    std::set<int> mStereoLeft;
    std::set<int> mRightHalves;
    int mZones = 16;
    int mZoneBackends = 64;
    QList<int> mRefreshed;
};

// Builds the payload of one whole patch table, three bytes an entry, so Table(12, {}) is 36 bytes
// long. Entries not named in the set keep a default source, which the tests read back as no
// source, number 0. The indexes are not checked here and must lie below entries.
QByteArray Table(int entries, std::initializer_list<std::pair<int, sAudioSource>> set)
{
    QByteArray bytes;
    std::vector<sAudioSource> table(static_cast<std::size_t>(entries));
    for (const auto& e : set)
        table[static_cast<std::size_t>(e.first)] = e.second;
    for (const auto& s : table) {
        UBYTE wire[3];
        s.ToWire(wire);
        bytes.append(reinterpret_cast<const char*>(wire), 3);
    }
    return bytes;
}

// The payload becomes the data of a message on the local connection, as if the object had sent it
// itself. Nothing is posted here, so the caller chooses between immediate delivery (SendTo) and a
// message left in the queue (the "told" steps).
cTBNetMessage MessageTo(cNetObject& from, UWORD handle, UWORD method, const QByteArray& payload)
{
    cTBNetMessage m(UWORD(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        m.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = handle;
    m.mSource = from.GetHandle();
    m.mMethod = method;
    return m;
}

// Returns only after the message and what follows from it have been worked off, so a test can
// check the mirror or the unit straight afterwards.
void SendTo(cNetObject& from, UWORD handle, UWORD method, const QByteArray& payload)
{
    PostAndPoll(MessageTo(from, handle, method, payload));
    Settle();
}

// Six values of one SourceChangedSignal as text.
QString Change(const QList<QVariant>& a)
{
    // The order is patch type, entry, new source type and number, then the previous source type
    // and number. "4 2 7 0 0 5" says that entry 2 of type 4 went from source 0/5 to source 7/0.
    QStringList parts;
    for (const QVariant& v : a)
        parts << QString::number(v.toInt());
    return parts.join(' ');
}

// A manager linked to a complete in-process unit, with a second client and a watcher beside it.
// The order of the members matters: the logger and the registry scope come before the net objects
// and so are destroyed after them.
struct sFixture {
    cRecordingLogger mLogger;
    cRegistryScope mScope{true};
    sUnitObjects mUnit;
    cPatchHost mHost;
    cProbeObject mOther{"Other Client", 9};
    cProbeObject mWatcher{"Watcher", 9};
    cChannelMapperManager* mManager = nullptr;
    // A local input on an input channel links its mic preamp to the unit's
    // "Zero dB Mic-Pre": the objects of those links must exist.
    cProbeObject mZeroDB{"Zero dB Mic-Pre", 3};
    std::vector<std::unique_ptr<cProbeObject>> mPreamps;

    sFixture()
    {
        // The names run from "Number 01" to "Number 12", padded to two digits, because the links
        // look for the objects by name.
        for (int n = 1; n <= 12; ++n)
            mPreamps.emplace_back(new cProbeObject(
                qPrintable(QString("Unit Analogue Input, Number %1").arg(n, 2, 10, QChar('0'))), 5));
        // Created last, when the unit's objects and the host exist. The Settle after it lets the
        // links be made and the unit's tables arrive before a test begins.
        mManager = new cChannelMapperManager(mHost, "Channel Mapper");
        Settle();
        // The watcher sees every table the manager sends.
        for (UWORD n = 0; n < 9; ++n)
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mManager->GetHandle(), 0,
                                        mWatcher.GetHandle(), UWORD(PARAMETER_BASE + n),
                                        UWORD(PARAMETER_BASE + n), 0, 0));
        Settle();
        // Drops what arrived while the links were being made, so that a test counts only what it
        // causes itself.
        mWatcher.mReceived.clear();
        mHost.mRefreshed.clear();
    }
    // The body runs before any member is destroyed, so the manager is released while the host it
    // refers to and the unit's objects still exist.
    ~sFixture()
    {
        mManager->UnregisterAndDeleteLater();
        Settle();
    }
    cChannelMapper& Router() { return *mUnit.Router(); }
    // The parameters of the tables sent since the last call, in the order they arrived. Messages
    // below PARAMETER_BASE are left out. The call also empties the watcher's record, so a test
    // that needs a payload has to copy mReceived first, and a call with its result unused simply
    // starts a new count.
    QList<UWORD> SentMethods()
    {
        QList<UWORD> methods;
        for (const auto& m : mWatcher.mReceived)
            if (m.mMethod >= PARAMETER_BASE)
                methods << m.mMethod;
        mWatcher.mReceived.clear();
        return methods;
    }
};
} // namespace

// Two kinds of set-up are used. Tests on sFixture run against the real router, so a change makes
// the full round trip. Tests that need exact control over what the unit says, or leaves unsaid,
// register a bare probe object under the unit's name "Channel Mapper" and send the tables by hand.
class tst_ChannelMapperMirror : public QObject
{
    Q_OBJECT
private slots:
    void followsTheRoutersTables();
    void reportsEachChangedEntryWithItsPrevious();
    void readsOutsideATableAreUnassigned();
    void patchesAStereoInputPairInOneTable();
    void checksSourcesAgainstTheirTypes_data();
    void checksSourcesAgainstTheirTypes();
    void sendsEachTableUnderItsParameter();
    void usageTexts();
    void refreshesTheZoneOfAZoneOrWaySource();
    void linksToAMissingEndAreDropped();
    void aTableToldBeforeAWriteNeverComesBack_data();
    void aTableToldBeforeAWriteNeverComesBack();
    void aChangeBeforeTheLinksGoesOnceSynced();
    void anUnansweredWriteIsGivenUpAtItsBound();
};

void tst_ChannelMapperMirror::followsTheRoutersTables()
{
    cRecordingLogger logger;
    cRegistryScope scope(true);
    cPatchHost host;
    cProbeObject unit("Channel Mapper", 9);
    auto* manager = new cChannelMapperManager(host, "Channel Mapper");
    // Before any inform every entry is unassigned.
    for (int type = 0; type < 9; ++type)
        for (int i = 0; i < cChannelMapperDiscovery::TableSize(type); ++i)
            QVERIFY(manager->GetSourceForPatch(type, UWORD(i)) == Source(NO_SOURCE, 0));
    Settle();

    // 4103 is the Tandem table (type 6), 4102 the I/O port table (type 7).
    SendTo(unit, manager->GetHandle(), PARAMETER_BASE + 7, Table(128, {{3, Source(7, 9)}}));
    // The two types cross over: parameter 4096 + 7 fills type 6, and 4096 + 6 fills type 7.
    // Reading the same entry of the other type shows a mix-up at once.
    QVERIFY(manager->GetSourceForPatch(6, 3) == Source(7, 9));
    QVERIFY(manager->GetSourceForPatch(7, 3) == Source(NO_SOURCE, 0));
    SendTo(unit, manager->GetHandle(), PARAMETER_BASE + 6, Table(128, {{127, Source(8, 1)}}));
    QVERIFY(manager->GetSourceForPatch(7, 127) == Source(8, 1));
    QVERIFY(manager->GetSourceForPatch(6, 3) == Source(7, 9));

    // A short table changes nothing at all.
    QByteArray shortTable = Table(64, {{0, Source(0, 1)}, {1, Source(0, 2)}});
    // 64 entries make 192 bytes, and one less is 191. Entries 0 and 1 are still complete in it, so
    // the check of entry 0 below proves that the table is refused whole and not read as far as it
    // goes.
    shortTable.chop(1);
    SendTo(unit, manager->GetHandle(), PARAMETER_BASE, shortTable);
    QVERIFY(manager->GetSourceForPatch(0, 0) == Source(NO_SOURCE, 0));
    QVERIFY(logger.Contains("Patch table 0 of 191 bytes refused"));

    manager->UnregisterAndDeleteLater();
    Settle();
}

void tst_ChannelMapperMirror::reportsEachChangedEntryWithItsPrevious()
{
    sFixture f;
    // Another client patches through the unit's router, which informs the mirror.
    SendTo(f.mOther, f.Router().GetHandle(), PARAMETER_BASE + 4,
           Table(12, {{2, Source(0, 5)}, {9, Source(9, 1)}}));
    QVERIFY(f.mManager->GetSourceForPatch(4, 2) == Source(0, 5));
    // The spies start after the first table, which only sets the sources that the second one
    // replaces.
    QSignalSpy spy(f.mManager, &cChannelMapperManager::SourceChangedSignal);
    QSignalSpy announced(f.mManager, &cChannelMapperManager::PatchSourceChanged);
    SendTo(f.mOther, f.Router().GetHandle(), PARAMETER_BASE + 4,
           Table(12, {{2, Source(7, 0)}, {9, Source(9, 1)}, {11, Source(2, 63)}}));
    // Three entries are named but two reports come: entry 9 holds 9/1 in both tables, while entry
    // 2 changes and entry 11 goes from no source to 2/63.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(Change(spy.at(0)), QString("4 2 7 0 0 5"));
    QCOMPARE(Change(spy.at(1)), QString("4 11 2 63 1 0"));
    // The same table again reports nothing; each report reaches the GUI
    // thread as PatchSourceChanged.
    SendTo(f.mOther, f.Router().GetHandle(), PARAMETER_BASE + 4,
           Table(12, {{2, Source(7, 0)}, {9, Source(9, 1)}, {11, Source(2, 63)}}));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(announced.count(), 2);
    QCOMPARE(Change(announced.at(1)), QString("4 11 2 63 1 0"));
}

// For types 4 and 8 the last entry is read first and then the one after it, which pins the sizes
// at 12 and 256. Type 5 ends at entry 3, and 9 is the first patch type that does not exist. Each
// refused read returns no source and logs its own text.
void tst_ChannelMapperMirror::readsOutsideATableAreUnassigned()
{
    sFixture f;
    SendTo(f.mOther, f.Router().GetHandle(), PARAMETER_BASE + 4, Table(12, {{11, Source(0, 1)}}));
    SendTo(f.mOther, f.Router().GetHandle(), PARAMETER_BASE + 8, Table(256, {{255, Source(0, 2)}}));
    QVERIFY(f.mManager->GetSourceForPatch(4, 11) == Source(0, 1));
    QVERIFY(f.mManager->GetSourceForPatch(8, 255) == Source(0, 2));
    QVERIFY(f.mManager->GetSourceForPatch(4, 12) == Source(NO_SOURCE, 0));
    QVERIFY(f.mLogger.Contains("Requested audio source for invalid local output channel"));
    QVERIFY(f.mManager->GetSourceForPatch(5, 4) == Source(NO_SOURCE, 0));
    QVERIFY(f.mLogger.Contains("Requested audio source for invalid imx6 channel"));
    QVERIFY(f.mManager->GetSourceForPatch(8, 256) == Source(NO_SOURCE, 0));
    QVERIFY(f.mLogger.Contains("Requested audio source for invalid AEC Output channel"));
    QVERIFY(f.mManager->GetSourceForPatch(9, 0) == Source(NO_SOURCE, 0));
    QVERIFY(f.mLogger.Contains("Requested audio source for invalid patch type"));
}

void tst_ChannelMapperMirror::patchesAStereoInputPairInOneTable()
{
    sFixture f;
    // The host names the pair by its left input, the unit by its pair number: pair 2 covers inputs
    // 4 and 5. Both are set so that the manager and the unit agree on the pairing.
    f.mHost.mStereoLeft = {4};
    f.mUnit.mMixerConfiguration->mInputStereoPairs[2] = true;
    QSignalSpy spy(f.mManager, &cChannelMapperManager::SourceChangedSignal);
    QVERIFY(f.mManager->SetSourceForPatch(0, 4, Source(LOCAL_INPUT_SOURCE, 2)));
    Settle();
    // One message for two changed entries. With a send for each half, the unit would for a moment
    // hold a pair with only one half changed.
    QCOMPARE(f.SentMethods(), QList<UWORD>() << PARAMETER_BASE);
    QVERIFY(f.Router().GetTableEntry(cChannelMapper::INPUT_SOURCES, 4) == Source(0, 2));
    QVERIFY(f.Router().GetTableEntry(cChannelMapper::INPUT_SOURCES, 5) == Source(0, 3));
    QCOMPARE(spy.count(), 2);
    // Each with the source it replaced (the unit's default: local input i).
    QCOMPARE(Change(spy.at(0)), QString("0 4 0 2 0 4"));
    QCOMPARE(Change(spy.at(1)), QString("0 5 0 3 0 5"));

    // No source and the signal generator feed both halves alike.
    QVERIFY(f.mManager->SetSourceForPatch(0, 4, Source(SIGNAL_GENERATOR_SOURCE, 7)));
    Settle();
    QVERIFY(f.Router().GetTableEntry(cChannelMapper::INPUT_SOURCES, 5) == Source(5, 7));
    QVERIFY(f.mManager->SetSourceForPatch(0, 4, Source(NO_SOURCE, 0)));
    Settle();
    QVERIFY(f.Router().GetTableEntry(cChannelMapper::INPUT_SOURCES, 5) == Source(1, 0));

    // A pair on the last local input would put its right half beyond the
    // inputs: refused whole.
    f.SentMethods();
    f.mLogger.Clear();
    // The left half would take local input 11, which exists, but the right half would need number
    // 12, and the valid numbers are 0 to 11. The log therefore names 12, not the number asked for.
    QVERIFY(!f.mManager->SetSourceForPatch(0, 4, Source(LOCAL_INPUT_SOURCE, 11)));
    QVERIFY(f.mLogger.Contains("SourceNumber out-of-bounds (max 12, value 12, type 0)"));
    Settle();
    QVERIFY(f.SentMethods().isEmpty());
    // The left half keeps the source from the step before, so the refusal comes before anything is
    // written to the mirror.
    QVERIFY(f.mManager->GetSourceForPatch(0, 4) == Source(1, 0));
    // A mono input may take it.
    QVERIFY(f.mManager->SetSourceForPatch(0, 6, Source(LOCAL_INPUT_SOURCE, 11)));
}

// The "max" in a refusal is the number of sources, so the highest valid number is one less: of 4
// playback sources 3 is accepted and 4 refused. The rows sit on both sides of such limits.
void tst_ChannelMapperMirror::checksSourcesAgainstTheirTypes_data()
{
    QTest::addColumn<int>("patchType");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<int>("sourceNumber");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::newRow("playback 3") << 4 << 0 << 4 << 3 << QString();
    QTest::newRow("playback 4") << 4 << 0 << 4 << 4 << "SourceNumber out-of-bounds (max 4, value 4, type 4)";
    QTest::newRow("monitor out 2") << 4 << 0 << 11 << 2 << "SourceNumber out-of-bounds (max 2, value 2, type 11)";
    QTest::newRow("no source 1") << 4 << 0 << 1 << 1 << "SourceNumber out-of-bounds (max 1, value 1, type 1)";
    QTest::newRow("AEC 255") << 7 << 0 << 6 << 255 << QString();
    // The number of a crossover way packs a zone and a way, and the manager checks it against no
    // limit, so even 0xFFFF is taken.
    QTest::newRow("crossover way never") << 6 << 0 << 10 << 0xFFFF << QString();
    QTest::newRow("type 15") << 4 << 0 << 15 << 0 << "Unknown SourceType";
    QTest::newRow("patch type 9") << 9 << 0 << 0 << 0 << "Unknown Patch Type 9";
    QTest::newRow("local output 12") << 4 << 12 << 0 << 0 << "outside the 12 entries of patch type 4";
    QTest::newRow("i.MX6 3") << 5 << 3 << 0 << 0 << QString();
}

void tst_ChannelMapperMirror::checksSourcesAgainstTheirTypes()
{
    QFETCH(int, patchType);
    QFETCH(int, index);
    QFETCH(int, sourceType);
    QFETCH(int, sourceNumber);
    QFETCH(QString, refusal);
    sFixture f;
    QSignalSpy spy(f.mManager, &cChannelMapperManager::SourceChangedSignal);
    const bool accepted = f.mManager->SetSourceForPatch(patchType, UWORD(index), Source(sourceType, sourceNumber));
    Settle();
    QCOMPARE(accepted, refusal.isEmpty());
    // An accepted patch must bring exactly one report. A new accepted row therefore has to name a
    // source its entry does not already hold, because an unchanged entry is not reported.
    QCOMPARE(spy.count(), accepted ? 1 : 0);
    QCOMPARE(f.SentMethods().size(), accepted ? 1 : 0);
    if (accepted)
        QVERIFY(f.mManager->GetSourceForPatch(patchType, UWORD(index)) == Source(sourceType, sourceNumber));
    else
        QVERIFY2(f.mLogger.Contains(refusal.toStdString()), qPrintable(refusal));
}

void tst_ChannelMapperMirror::sendsEachTableUnderItsParameter()
{
    sFixture f;
    QVERIFY(f.mManager->SetSourceForPatch(6, 0, Source(IO_PORT_INPUT_SOURCE, 1)));
    Settle();
    QCOMPARE(f.SentMethods(), QList<UWORD>() << UWORD(4103));
    QVERIFY(f.Router().GetTableEntry(cChannelMapper::TANDEM_OUTPUTS, 0) == Source(7, 1));
    QVERIFY(f.mManager->SetSourceForPatch(7, 127, Source(TANDEM_INPUT_SOURCE, 127)));
    Settle();
    QCOMPARE(f.SentMethods(), QList<UWORD>() << UWORD(4102));
    QVERIFY(f.Router().GetTableEntry(cChannelMapper::IO_PORT_OUTPUTS, 127) == Source(8, 127));
    // Every other type under its own parameter, the whole table each time.
    const int expected[] = {4096, 4097, 4098, 4099, 4100, 4101, 4103, 4102, 4104};
    // Type 0 is left out here; patchesAStereoInputPairInOneTable checks its parameter. The array
    // is still indexed by patch type, with 4103 before 4102 for types 6 and 7.
    for (int type = 1; type < 9; ++type) {
        QVERIFY(f.mManager->SetSourceForPatch(type, 0, Source(MIXER_OUTPUT_SOURCE, 1)));
        Settle();
        // Copied before SentMethods empties the record, since the length of the last message is
        // still needed.
        const auto received = f.mWatcher.mReceived;
        QCOMPARE(f.SentMethods(), QList<UWORD>() << UWORD(expected[type]));
        QCOMPARE(int(received.back().GetLength()), cChannelMapperDiscovery::TableSize(type) * 3);
    }
}

void tst_ChannelMapperMirror::usageTexts()
{
    sFixture f;
    const sAudioSource source = Source(MIXER_OUTPUT_SOURCE, 3);
    // None of the unit's default tables uses this mixer output, so the lists below contain only
    // what this test patches.
    QCOMPARE(f.mManager->assignmentsForSource(source, 4, "\n"), QString());
    // Six points, in the order of the search: inputs, zone insert returns
    // (only below the zones), local outputs, Tandem, I/O port, i.MX6.
    QVERIFY(f.mManager->SetSourceForPatch(5, 1, source));
    QVERIFY(f.mManager->SetSourceForPatch(7, 0, source));
    QVERIFY(f.mManager->SetSourceForPatch(0, 9, source));
    QVERIFY(f.mManager->SetSourceForPatch(3, 2, source));
    QVERIFY(f.mManager->SetSourceForPatch(3, 20, source)); // beyond the 16 zones
    QVERIFY(f.mManager->SetSourceForPatch(4, 0, source));
    QVERIFY(f.mManager->SetSourceForPatch(6, 5, source));
    QVERIFY(f.mManager->SetSourceForPatch(8, 0, source)); // AEC outputs are not searched
    Settle();
    // Eight entries are patched and six count: zone 21's insert return lies beyond the zones in
    // use and the AEC output is not searched. With a limit of 4 the last two become "+ 2 more".
    // The order comes from the search, not from the order of patching, and indexes are shown
    // counted from 1.
    QCOMPARE(f.mManager->assignmentsForSource(source, 4, "\n"),
             QString("I/P 10\nZone 3 Ins Ret\nLocal Output 1\nTandem Output 6\n+ 2 more"));
    QCOMPARE(f.mManager->assignmentsForSource(source, 6, ", "),
             QString("I/P 10, Zone 3 Ins Ret, Local Output 1, Tandem Output 6, I/O Port Output 1, iMX6 I/P 2"));
    QCOMPARE(f.mManager->assignmentForPatch(0, 9), QString("Mixer Output 4"));
    QVERIFY(f.mManager->SetSourceForPatch(1, 8, Source(NO_SOURCE, 0)));
    QCOMPARE(f.mManager->assignmentForPatch(1, 8), QString());
    // Entry 64 is one past the 64 inputs. It gives an empty text, just as an entry without a
    // source does.
    QCOMPARE(f.mManager->assignmentForPatch(0, 64), QString());
}

void tst_ChannelMapperMirror::refreshesTheZoneOfAZoneOrWaySource()
{
    sFixture f;
    // The slot is called directly, with the new source before the previous one. A way's number
    // holds the zone in its high byte and the way in its low byte, so 0x0502 is zone 5. No source
    // refreshes nothing.
    f.mManager->SourceChangedSlot(4, 0, XOVER_WAY_SOURCE, 0x0502, NO_SOURCE, 0);
    QCOMPARE(f.mHost.mRefreshed, QList<int>() << 5);
    f.mHost.mRefreshed.clear();
    f.mHost.mRightHalves = {5};
    // Zone 5 is now a right half, so its left zone 4 is refreshed in its place, followed by zone 7
    // of the previous source.
    f.mManager->SourceChangedSlot(4, 0, XOVER_WAY_SOURCE, 0x0502, ZONE_SOURCE, 7);
    QCOMPARE(f.mHost.mRefreshed, QList<int>() << 4 << 7);
    f.mHost.mRefreshed.clear();
    // The same zone twice is refreshed once; zones without a backend never.
    f.mManager->SourceChangedSlot(4, 0, ZONE_SOURCE, 4, ZONE_SOURCE, 5);
    // Both numbers lie beyond the 64 backends, which are 0 to 63: zone 64 directly, and 0xFF00 as
    // zone 255.
    f.mManager->SourceChangedSlot(4, 0, ZONE_SOURCE, 64, XOVER_WAY_SOURCE, 0xFF00);
    QCOMPARE(f.mHost.mRefreshed, QList<int>() << 4);
}

void tst_ChannelMapperMirror::linksToAMissingEndAreDropped()
{
    cRecordingLogger logger;
    cRegistryScope scope(true);
    cPatchHost host;
    // No router on the unit: the builder drops the links and goes idle.
    auto* manager = new cChannelMapperManager(host, "Channel Mapper");
    Settle();
    QVERIFY(!gSystemBuilder->IsBusy());
    // One dropped link for each of the nine tables. The logger is not cleared in between, so the
    // second manager's nine bring the count to 18 below.
    QCOMPARE(logger.Count("Patch table link"), 9);
    manager->UnregisterAndDeleteLater();

    // A mirror released before its links were made.
    cProbeObject unit("Channel Mapper", 9);
    manager = new cChannelMapperManager(host, "Channel Mapper");
    // Called before Settle, while the links are still queued, so the builder meets them with their
    // receiving end already gone.
    manager->UnregisterAndDeleteLater();
    Settle();
    QVERIFY(!gSystemBuilder->IsBusy());
    QCOMPARE(logger.Count("Patch table link"), 18);
}

// Steps, one a word: "4=2.3" the user patches entry 4 to source type 2,
// number 3 (delivered at once); "told" the unit tells the table as it
// stands now, reaching the mirror only after the user's next change (a
// table another client wrote, forwarded by the router, told before the
// change's write arrived). Then every entry of the unit's table.
void tst_ChannelMapperMirror::aTableToldBeforeAWriteNeverComesBack_data()
{
    QTest::addColumn<int>("patchType");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");
    // A pair's insert return set, then unassigned half by half.
    QTest::newRow("told before the first change") << 1 << "4=2.2 5=2.3 told 4=1.0 5=1.0" << "4=1.0 5=1.0";
    // Here "told" carries entry 4 as 2/2 and entry 5 still at its old source. It reaches the
    // mirror after 5=2.3 was chosen. If the mirror took it, entry 5 would step back, and the whole
    // table sent for 6=2.4 would then carry the old source to the unit.
    QTest::newRow("told between two changes") << 1 << "4=2.2 told 5=2.3 6=2.4" << "4=2.2 5=2.3 6=2.4";
    QTest::newRow("told twice") << 3 << "4=9.1 told 5=9.2 told 6=9.3 4=1.0" << "4=1.0 5=9.2 6=9.3";
    // Entry 7 is patched twice with a table in between that still says 2/5, so the newer choice
    // 2/7 must win over an older one for the same entry.
    QTest::newRow("input channels") << 0 << "7=2.5 told 8=2.6 told 7=2.7" << "7=2.7 8=2.6";
}

// Every patch sends a whole table, so one stale entry in the mirror would undo an earlier choice
// on the unit with the next write. The test therefore checks all choices made so far after each
// step, not just the latest.
void tst_ChannelMapperMirror::aTableToldBeforeAWriteNeverComesBack()
{
    QFETCH(int, patchType);
    QFETCH(QString, steps);
    QFETCH(QString, expected);
    sFixture f;
    const int entries = cChannelMapperDiscovery::TableSize(patchType);
    // The router numbers its tables in the order of their parameters, which swaps patch types 6
    // and 7. The present rows use types 0, 1 and 3, but a row for 6 or 7 would read the wrong
    // table without this.
    const int table = patchType == 6 ? 7 : patchType == 7 ? 6 : patchType;
    // Splits at "=" and ".", so "4=2.3" gives entry 4, source type 2, number 3.
    const auto parse = [](const QString& word, int& index, sAudioSource& source) {
        const QStringList parts = word.split(QRegularExpression("[=.]"));
        index = parts.at(0).toInt();
        source = Source(parts.at(1).toInt(), parts.at(2).toInt());
    };
    QMap<int, sAudioSource> chosen;
    QSignalSpy spy(f.mManager, &cChannelMapperManager::SourceChangedSignal);
    for (const QString& word : steps.split(' ')) {
        if (word == "told") {
            // Posted, not delivered: the router takes it before the write
            // the next change makes.
            QByteArray told;
            // Read from the unit at this moment, so the table holds the earlier choices but not
            // the one of the next step.
            for (int i = 0; i < entries; ++i) {
                UBYTE wire[3];
                f.Router().GetTableEntry(table, i).ToWire(wire);
                told.append(reinterpret_cast<const char*>(wire), 3);
            }
            gRegistryRouter->PostLocalMessage(MessageTo(f.mOther, f.Router().GetHandle(),
                                                        cChannelMapperDiscovery::ParameterForPatchType(patchType), told));
            continue;
        }
        int index = 0;
        sAudioSource source;
        parse(word, index, source);
        // Cleared for each step, so that the count below covers this change alone.
        spy.clear();
        QVERIFY(f.mManager->SetSourceForPatch(patchType, UWORD(index), source));
        chosen[index] = source;
        Settle();
        // What reached the unit carries every choice made so far, and the
        // mirror shows them with no step back.
        for (auto c = chosen.cbegin(); c != chosen.cend(); ++c) {
            QVERIFY2(f.Router().GetTableEntry(table, c.key()) == c.value(),
                     qPrintable(QString("entry %1 after %2").arg(c.key()).arg(word)));
            QVERIFY(f.mManager->GetSourceForPatch(patchType, UWORD(c.key())) == c.value());
        }
        // Only the user's own change is reported. A stale table taken and then corrected would end
        // with the right sources but show up here as further reports. Each step must therefore
        // really change its entry.
        QCOMPARE(spy.count(), 1);
    }
    // Every write has been confirmed, so no entry is still held back against the unit's tables.
    QCOMPARE(f.mManager->GetPendingEntries(), 0);
    for (const QString& word : expected.split(' ')) {
        int index = 0;
        sAudioSource source;
        parse(word, index, source);
        QVERIFY(f.Router().GetTableEntry(table, index) == source);
    }
}

void tst_ChannelMapperMirror::aChangeBeforeTheLinksGoesOnceSynced()
{
    cRecordingLogger logger;
    cRegistryScope scope(true);
    sUnitObjects unit;
    cPatchHost host;
    auto* manager = new cChannelMapperManager(host, "Channel Mapper");
    // The links are queued, not made: this write reaches nobody.
    QVERIFY(manager->SetSourceForPatch(4, 3, Source(MIXER_OUTPUT_SOURCE, 9)));
    // The links are made here and the unit's tables arrive, with entry 3 still at the unit's
    // default. The user's entry must outlast that sync and then be sent again, or the change would
    // be lost on both sides.
    Settle();
    QVERIFY(unit.Router()->GetTableEntry(cChannelMapper::LOCAL_OUTPUTS, 3) == Source(MIXER_OUTPUT_SOURCE, 9));
    QVERIFY(manager->GetSourceForPatch(4, 3) == Source(MIXER_OUTPUT_SOURCE, 9));
    // The rest follows the unit's sync.
    QVERIFY(manager->GetSourceForPatch(4, 2) == Source(ZONE_SOURCE, 2));
    QCOMPARE(manager->GetPendingEntries(), 0);
    manager->UnregisterAndDeleteLater();
    Settle();
}

void tst_ChannelMapperMirror::anUnansweredWriteIsGivenUpAtItsBound()
{
    cRecordingLogger logger;
    cRegistryScope scope(true);
    cPatchHost host;
    // A unit that tells tables but answers no status request.
    cProbeObject unit("Channel Mapper", 9);
    auto* manager = new cChannelMapperManager(host, "Channel Mapper");
    Settle();
    // Gives the mirror a first table of this type, so that the write below goes to a unit already
    // in sync.
    SendTo(unit, manager->GetHandle(), PARAMETER_BASE + 4, Table(12, {}));
    // Forgets the requests made during the start, so that the count below covers only those the
    // write causes.
    unit.mReceived.clear();
    QVERIFY(manager->SetSourceForPatch(4, 0, Source(MIXER_OUTPUT_SOURCE, 1)));
    Settle();
    // The write is followed by exactly one status request. Its answer would show that the unit has
    // passed the write, and this probe never gives one.
    QCOMPARE(int(std::count_if(unit.mReceived.begin(), unit.mReceived.end(),
                               [](const cTBNetMessage& m) { return m.mMethod == M_ALL_GET_CURRENT_STORE; })),
             1);
    // Until the bound the user's entry stands; after it the unit's next
    // table sets it.
    SendTo(unit, manager->GetHandle(), PARAMETER_BASE + 4, Table(12, {{0, Source(ZONE_SOURCE, 5)}}));
    // Runs one tick fewer than the bound. The entry must still hold the user's source although the
    // unit has just told zone 5 for it; the single Tick further down reaches the bound.
    for (int t = 1; t < cChannelMapperDiscovery::REPLY_BOUND_TICKS; ++t)
        Tick();
    QVERIFY(manager->GetSourceForPatch(4, 0) == Source(MIXER_OUTPUT_SOURCE, 1));
    QVERIFY(!logger.Contains("did not answer"));
    Tick();
    QCOMPARE(manager->GetPendingEntries(), 0);
    QVERIFY(logger.Contains("Channel Mapper did not answer 1 status requests"));
    // The same table that was held off before the bound now takes effect, so giving up hands the
    // entry back to the unit.
    SendTo(unit, manager->GetHandle(), PARAMETER_BASE + 4, Table(12, {{0, Source(ZONE_SOURCE, 5)}}));
    QVERIFY(manager->GetSourceForPatch(4, 0) == Source(ZONE_SOURCE, 5));
    manager->UnregisterAndDeleteLater();
    Settle();
}

ZRM_TEST_GUILESS_MAIN(tst_ChannelMapperMirror)

} // namespace ZRM_TOPIC

#include "tst_channelmappermirror.moc"
