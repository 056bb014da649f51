// Links of the processing intermediates to blocks that are absent: each
// such link is traced and dropped, the system builder's queue drains, and
// links queued behind them are made. First each intermediate kind alone
// against absent blocks, then the whole unit through configuration changes
// that follow each other unsettled, where the links of an intermediate that
// the next change ended are dropped without a word and leave no link of
// theirs on its successor; and a successor made while the links of the
// object it replaced were being worked, whose own links reach it.

#include "BuilderIdle.h"
#include "ProcessingTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "audio/cMixerConfigurationNonVolatile.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "processing/cCompressorIntermediate.h"
#include "processing/cDelayIntermediate.h"
#include "processing/cGate.h"
#include "processing/cGraphicEqIntermediate.h"
#include "processing/cInsertIntermediate.h"
#include "processing/cLimiter.h"
#include "processing/cParametricEqIntermediate.h"
#include "processing/cSideChainPEQIntermediate.h"
#include "processing/cSideChainSelect.h"
#include "processing/cStereoImageIntermediate.h"
#include "processing/cXOverIntermediate.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

const char* const DROPPED = "not made: an end is absent";

enum eKind {
    KIND_PEQ,
    KIND_GEQ,
    KIND_DELAY,
    KIND_LIMITER,
    KIND_COMPRESSOR,
    KIND_GATE,
    KIND_INSERT,
    KIND_STEREO_IMAGE,
    KIND_SIDE_CHAIN_SELECT,
    KIND_SIDE_CHAIN_PEQ,
    KIND_XOVER
};

// The intermediate of kind for zone (or input) 5, with zone 6 as its
// partner when stereo, named as the audio core names them; no block exists.
std::unique_ptr<cNetObject> MakeIntermediate(int kind, bool stereo)
{
    auto right = [stereo](const char* name) { return stereo ? name : nullptr; };
    cNetObject* made = nullptr;
    switch (kind) {
    case KIND_PEQ:
        made = new cParametricEqIntermediate("Parametric EQ, Zone Channel 05 - Intermediate", 8,
                                             "Parametric EQ, Zone 05", right("Parametric EQ, Zone 06"), 1.0, true,
                                             false, 96000.0, 1.0 / 96000.0, 0x10000000);
        break;
    case KIND_GEQ:
        made = new cGraphicEqIntermediate("GEQ, Zone Channel 05 - Intermediate", "GEQ, Zone 05", right("GEQ, Zone 06"));
        break;
    case KIND_DELAY:
        made = new cDelayIntermediate("Delay, ZoneChannel 05 - Intermediate", "Mix Delay, Zone 05",
                                      right("Mix Delay, Zone 06"));
        break;
    case KIND_LIMITER:
        made = new cLimiterIntermediate("Limiter, ZoneChannel 05 - Intermediate", "Limiter, Zone 05",
                                        right("Limiter, Zone 06"));
        break;
    case KIND_COMPRESSOR:
        made = new cCompressorIntermediate("Compressor, Zone Channel 05 - Intermediate", "Compressor, Zone 05",
                                           right("Compressor, Zone 06"));
        break;
    case KIND_GATE:
        made = new cGateIntermediate("Gate Input Channel 05 - Intermediate", "Gate Input Channel 05",
                                     right("Gate Input Channel 06"));
        break;
    case KIND_INSERT:
        made = new cInsertIntermediate("Insert, Zone Channel 05 - Intermediate", "Insert, Zone 05",
                                       right("Insert, Zone 06"));
        break;
    case KIND_STEREO_IMAGE:
        made = new cStereoImageIntermediate("Stereo Image Input Channel 05 - Intermediate", 4);
        break;
    case KIND_SIDE_CHAIN_SELECT:
        made = new cSideChainSelectIntermediate("SC Select Compressor, Zone Channel 05 - Intermediate",
                                                "Compressor side chain, Zone 05",
                                                right("Compressor side chain, Zone 06"));
        break;
    case KIND_SIDE_CHAIN_PEQ:
        made = new cSideChainPEQIntermediate("SCF Gate, Input Channel 05 - Intermediate", 2,
                                             "SCF Gate, Input Channel 05", right("SCF Gate, Input Channel 06"));
        break;
    case KIND_XOVER:
        made = new cXOverIntermediate("XOver 05 - Intermediate", 4, 3, stereo);
        break;
    default:
        break;
    }
    return std::unique_ptr<cNetObject>(made);
}

// Works the link queue with action ticks given by hand, as the syscall
// thread's tick would, until the builder is idle or the bound is reached.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i) {
        {
            cSyscallPollLocker lock;
            gSystemBuilder->ActionTick();
        }
        Poll();
    }
    Poll();
}

// Queues a link from parameter 0 of from to parameter 0 of to, behind
// whatever waits already.
void QueueProbeLink(const cProbeObject& from, const cProbeObject& to)
{
    QVERIFY(QueueParameterLink(from.GetName(), PARAMETER_BASE, to.GetName(), PARAMETER_BASE, false, false, false));
}

// Whether a change of parameter 0 at from reaches to.
bool Linked(cProbeObject& from, cProbeObject& to)
{
    to.mReceived.clear();
    from.Change(0, 0x1234);
    Poll();
    for (const cTBNetMessage& m : to.mReceived)
        if (m.mMethod == PARAMETER_BASE)
            return true;
    return false;
}

cNetObject* Find(const char* name)
{
    return gRegistryRouter->FindObjectByName(name);
}

// Settle, and give the mixer configuration the ticks that run a pair's
// rebuild held back behind the links of its last one.
void SettleRebuilds()
{
    for (int i = 0; i < 100; ++i) {
        Settle();
        auto* configuration = dynamic_cast<cMixerConfigurationNonVolatile*>(Find("Mixer Configuration"));
        if (!configuration || !configuration->IsStereoRebuildWaiting())
            return;
        cSyscallPollLocker lock;
        configuration->ActionTick();
    }
}

// A configuration message the unit acts on as it is delivered.
QByteArray Configuration(int zones, const std::map<int, int>& ways, const std::set<int>& zonePairs = {})
{
    return MixerConfigurationMessage(zones, ways, zonePairs, true);
}

// Queues a configuration message for the next poll: messages posted one
// after another are all delivered before the look-ups of the links the
// first of them queues.
void PostConfiguration(UWORD method, const QByteArray& payload)
{
    cNetObject* configuration = Find("Mixer Configuration");
    QVERIFY(configuration);
    cTBNetMessage m(UWORD(payload.size()));
    std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = 0;
    m.mDestination = configuration->GetHandle();
    m.mSource = INVALID_HANDLE;
    m.mMethod = method;
    gRegistryRouter->PostLocalMessage(m);
}

// Per registered object's name, its delete-list entries and inform entries.
std::map<QByteArray, size_t> LinkEntries()
{
    std::map<QByteArray, size_t> entries;
    cSyscallPollLocker lock;
    for (ULONG h = 1; h <= MAX_HANDLE; ++h) {
        cNetObject* object = gRegistryRouter->GetObject(UWORD(h));
        if (!object)
            continue;
        size_t n = object->GetDeleteListLength();
        for (UWORD p = 0; p < object->GetNumberOfParameters(); ++p)
            n += object->GetNumberOfInformListItems(UWORD(PARAMETER_BASE + p));
        entries[object->GetName()] = n;
    }
    return entries;
}

struct sConfigurationStep {
    UWORD mMethod;
    QByteArray mPayload;
};
using tConfigurationSteps = QList<sConfigurationStep>;

// The whole unit over a data folder of its own, in a registry of its own,
// settled; it ends under the poll lock, and what its end queued is
// delivered before the registry goes.
struct sSettledUnit {
    sSettledUnit()
    {
        cFileLocations::SetUnitDataRoot(mData.path());
        cKVBox::SetTCPMIDIPorts(0, 0);
        {
            cSyscallPollLocker lock;
            mBox.reset(new cKVBox(nullptr, nullptr));
        }
        Settle();
    }
    ~sSettledUnit()
    {
        {
            cSyscallPollLocker lock;
            mBox.reset();
        }
        Settle();
    }
    QTemporaryDir mData;
    cRegistryScope mScope{true};
    std::unique_ptr<cKVBox> mBox;
};

} // namespace

Q_DECLARE_METATYPE(tConfigurationSteps)

class tst_VanishingBlocks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void intermediateLinksToAbsentBlocksDrop_data();
    void intermediateLinksToAbsentBlocksDrop();
    void quickConfigurationChangesLeaveTheBuilderFree_data();
    void quickConfigurationChangesLeaveTheBuilderFree();
    void stereoSwitchesLeaveNoLinksBehind();
    void aPairingIsToldWithItsObjects();
    void successorLinksReachItsOwnHandle_data();
    void successorLinksReachItsOwnHandle();
};

void tst_VanishingBlocks::initTestCase()
{
    qRegisterMetaType<tConfigurationSteps>();
}

void tst_VanishingBlocks::intermediateLinksToAbsentBlocksDrop_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("stereo");
    QTest::newRow("parametric EQ") << int(KIND_PEQ) << false;
    QTest::newRow("parametric EQ, stereo") << int(KIND_PEQ) << true;
    QTest::newRow("graphic EQ, stereo") << int(KIND_GEQ) << true;
    QTest::newRow("delay, stereo") << int(KIND_DELAY) << true;
    QTest::newRow("limiter, stereo") << int(KIND_LIMITER) << true;
    QTest::newRow("compressor") << int(KIND_COMPRESSOR) << false;
    QTest::newRow("compressor, stereo") << int(KIND_COMPRESSOR) << true;
    QTest::newRow("gate, stereo") << int(KIND_GATE) << true;
    QTest::newRow("insert, stereo") << int(KIND_INSERT) << true;
    QTest::newRow("stereo image") << int(KIND_STEREO_IMAGE) << false;
    QTest::newRow("side-chain select, stereo") << int(KIND_SIDE_CHAIN_SELECT) << true;
    QTest::newRow("side-chain PEQ, stereo") << int(KIND_SIDE_CHAIN_PEQ) << true;
    QTest::newRow("crossover, stereo") << int(KIND_XOVER) << true;
}

void tst_VanishingBlocks::intermediateLinksToAbsentBlocksDrop()
{
    QFETCH(int, kind);
    QFETCH(bool, stereo);
    cRegistryScope scope(true);
    cRecordingLogger logger;
    cProbeObject before("Probe Before", 2);
    cProbeObject after("Probe After", 2);
    QVERIFY(gSystemBuilder);

    // The intermediate queues its links with no tick between; a link of
    // someone else's is queued behind them before any is worked.
    const ULONG requested = gSystemBuilder->GetNumberOfRequestedLinks();
    std::unique_ptr<cNetObject> intermediate;
    {
        cSyscallPollLocker lock;
        intermediate = MakeIntermediate(kind, stereo);
        QVERIFY(intermediate);
        QueueProbeLink(before, after);
    }
    const int queued = int(gSystemBuilder->GetNumberOfRequestedLinks() - requested) - 1;
    QVERIFY(queued > 0);

    Settle();
    QVERIFY2(SystemBuilderIdle(), qPrintable(QString::number(gSystemBuilder->GetNumberOfQueuedCommands()) + " still queued"));
    QVERIFY(Linked(before, after));
    // Each of the intermediate's links was traced once as dropped, naming
    // the intermediate as one of its ends.
    QCOMPARE(logger.Count(DROPPED), queued);
    QCOMPARE(logger.Count(std::string("\"") + intermediate->GetName() + "\""), queued);

    // And the builder takes new work at once.
    QueueProbeLink(after, before);
    Settle();
    QVERIFY(SystemBuilderIdle());
    QVERIFY(Linked(after, before));
}

void tst_VanishingBlocks::quickConfigurationChangesLeaveTheBuilderFree_data()
{
    QTest::addColumn<tConfigurationSteps>("settled");
    QTest::addColumn<tConfigurationSteps>("quick");
    // Each quick step removes blocks or intermediates the step before it
    // created, all but the input pair's while the links of the step before
    // are still queued (an input pair's rebuild waits for them, the flags
    // written meanwhile merged).
    QTest::newRow("crossover ways changed twice")
        << tConfigurationSteps{}
        << tConfigurationSteps{{0x1000, Configuration(8, {{4, 2}})},
                               {0x1000, Configuration(8, {{4, 3}})},
                               {0x1000, Configuration(8, {{4, 4}})}};
    QTest::newRow("zones grown then shrunk")
        << tConfigurationSteps{}
        << tConfigurationSteps{{0x1000, Configuration(12, {})}, {0x1000, Configuration(4, {})}};
    QTest::newRow("zone pair parted then paired again")
        << tConfigurationSteps{{0x1000, Configuration(8, {}, {2})}}
        << tConfigurationSteps{{0x1000, Configuration(8, {})}, {0x1000, Configuration(8, {}, {2})}};
    QTest::newRow("crossover zone pair parted then paired again")
        << tConfigurationSteps{{0x1000, Configuration(8, {{4, 2}, {5, 2}}, {2})}}
        << tConfigurationSteps{{0x1000, Configuration(8, {{4, 2}, {5, 2}})},
                               {0x1000, Configuration(8, {{4, 2}, {5, 2}}, {2})}};
    QTest::newRow("input pair stereo then mono")
        << tConfigurationSteps{} << tConfigurationSteps{{0x1001, QByteArray(1, 1)}, {0x1001, QByteArray(1, 0)}};
}

void tst_VanishingBlocks::quickConfigurationChangesLeaveTheBuilderFree()
{
    QFETCH(tConfigurationSteps, settled);
    QFETCH(tConfigurationSteps, quick);
    sSettledUnit unit;
    QVERIFY(unit.mData.isValid());
    QVERIFY(SystemBuilderIdle());
    for (const sConfigurationStep& step : settled) {
        PostConfiguration(step.mMethod, step.mPayload);
        Settle();
    }
    QVERIFY(SystemBuilderIdle());

    cRecordingLogger logger;
    for (const sConfigurationStep& step : quick)
        PostConfiguration(step.mMethod, step.mPayload);
    Settle();
    QVERIFY2(SystemBuilderIdle(), qPrintable(QString::number(gSystemBuilder->GetNumberOfQueuedCommands()) + " still queued"));
    // What the later step ended was superseded, not absent.
    QVERIFY2(!logger.Contains(DROPPED), qPrintable(QString::number(logger.Count(DROPPED)) + " dropped"));
    // And no link of an ended intermediate was made to the one that took
    // its name: the last step made again, settled, leaves the same links.
    SettleRebuilds();
    const std::map<QByteArray, size_t> quickly = LinkEntries();
    PostConfiguration(quick.last().mMethod, quick.last().mPayload);
    SettleRebuilds();
    QVERIFY(SystemBuilderIdle());
    const std::map<QByteArray, size_t> settledAgain = LinkEntries();
    for (const auto& [name, entries] : quickly) {
        const auto again = settledAgain.find(name);
        const size_t has = again == settledAgain.end() ? 0 : again->second;
        QVERIFY2(entries == has, qPrintable(QString("%1: %2 link entries after the quick steps, %3 made again settled")
                                                .arg(QString::fromLatin1(name))
                                                .arg(entries)
                                                .arg(has)));
    }

    // A link queued afterwards is made.
    cProbeObject from("Probe From", 2);
    cProbeObject to("Probe To", 2);
    QueueProbeLink(from, to);
    Settle();
    QVERIFY(SystemBuilderIdle());
    QVERIFY(Linked(from, to));
}

// The first input pair switched to stereo and back many times: the
// intermediates made for the pair link to its blocks, the right channel's
// included, which stay; when they end every object they were linked with
// forgets them, so no object's delete or inform lists are longer after the
// last switch than after the first. (A zone pair's change rebuilds the
// zones' blocks as well, so it leaves nothing to grow.)
void tst_VanishingBlocks::stereoSwitchesLeaveNoLinksBehind()
{
    const sConfigurationStep stereo{0x1001, QByteArray(1, 1)};
    const sConfigurationStep mono{0x1001, QByteArray(1, 0)};
    sSettledUnit unit;
    QVERIFY(unit.mData.isValid());
    auto switchOnce = [&] {
        for (const sConfigurationStep& step : {stereo, mono}) {
            PostConfiguration(step.mMethod, step.mPayload);
            Settle();
        }
    };
    switchOnce();
    QVERIFY(SystemBuilderIdle());
    const std::map<QByteArray, size_t> first = LinkEntries();
    for (int i = 1; i < 50; ++i)
        switchOnce();
    QVERIFY(SystemBuilderIdle());
    const std::map<QByteArray, size_t> last = LinkEntries();
    for (const auto& [name, entries] : last) {
        const auto before = first.find(name);
        const size_t had = before == first.end() ? 0 : before->second;
        QVERIFY2(entries <= had, qPrintable(QString("%1: %2 link entries after the first switch, %3 after the last")
                                                .arg(QString::fromLatin1(name))
                                                .arg(had)
                                                .arg(entries)));
    }

}

// A peer flips input pair 1/2 four times in one delivery: the flips after
// the first wait for its rebuild's links. Whoever is told a pairing finds
// its objects at once, as a manager seeks them as soon as it is told: the
// pair's stereo image intermediate when stereo, input 2's own gate
// intermediate when mono.
void tst_VanishingBlocks::aPairingIsToldWithItsObjects()
{
    sSettledUnit unit;
    QVERIFY(unit.mData.isValid());
    cProbeObject subscriber("Pair Subscriber", 1);
    QStringList told;
    subscriber.mOnMessage = [&told](const cTBNetMessage& m) {
        if (m.mMethod != PARAMETER_BASE || !m.HasBytes(0, 1))
            return;
        const bool image = Find("Stereo Image Input Channel 01 - Intermediate") != nullptr;
        const bool rightGate = Find("Gate Input Channel 02 - Intermediate") != nullptr;
        told << QString("%1: image %2, right gate %3")
                    .arg(m.GetDataBufferUBYTE(0) ? "stereo" : "mono")
                    .arg(image ? "made" : "absent")
                    .arg(rightGate ? "made" : "absent");
    };
    QVERIFY(QueueParameterLink("Mixer Configuration", 0x1001, "Pair Subscriber", PARAMETER_BASE, true, false,
                               false));
    Settle();
    QCOMPARE(told, QStringList{"mono: image absent, right gate made"});
    told.clear();
    for (char flag : {1, 0, 1, 0})
        PostConfiguration(0x1001, QByteArray(1, flag));
    SettleRebuilds();
    QVERIFY(!told.isEmpty());
    QCOMPARE(told.last(), QStringLiteral("mono: image absent, right gate made"));
    for (const QString& line : told)
        QVERIFY2(line == "stereo: image made, right gate absent" || line == "mono: image absent, right gate made",
                 qPrintable(told.join('\n')));
}

void tst_VanishingBlocks::successorLinksReachItsOwnHandle_data()
{
    QTest::addColumn<bool>("blockMadeAgain");
    QTest::newRow("intermediate made again") << false;
    QTest::newRow("intermediate and its block made again") << true;
}

// An intermediate's links are made while the burst goes on (a link behind
// them waits for an end made later); then the intermediate ends, as a pair
// switch ends it, and one of the same name is made (its block too, in the
// second row), queueing its links in the same burst. They reach the
// successor, not the handle of what it replaced: its control works both
// ways.
void tst_VanishingBlocks::successorLinksReachItsOwnHandle()
{
    QFETCH(bool, blockMadeAgain);
    const char* const name = "Delay, ZoneChannel 05 - Intermediate";
    const char* const blockName = "Mix Delay, Zone 05";
    cRegistryScope scope(true);
    cProbeObject app("Delay Writer", 2);
    std::unique_ptr<cProbeObject> block;
    std::unique_ptr<cDelayIntermediate> intermediate;
    {
        cSyscallPollLocker lock;
        block.reset(new cProbeObject(blockName, 2));
        intermediate.reset(new cDelayIntermediate(name, blockName, nullptr));
        QVERIFY(QueueParameterLink("Late Probe", PARAMETER_BASE, app.GetName(), PARAMETER_BASE, false, false, false));
    }
    for (int i = 0; i < 100 && !gSystemBuilder->IsWaitingForEnd(); ++i)
        Poll();
    QVERIFY(gSystemBuilder->IsWaitingForEnd());
    QCOMPARE(block->GetNumberOfInformListItems(PARAMETER_BASE), UWORD(1));

    {
        cSyscallPollLocker lock;
        intermediate.reset();
        if (blockMadeAgain) {
            block.reset();
            block.reset(new cProbeObject(blockName, 2));
        }
        intermediate.reset(new cDelayIntermediate(name, blockName, nullptr));
    }
    Poll();
    QVERIFY(!gSystemBuilder->GetQueuedCommands().empty());
    cProbeObject late("Late Probe", 2);
    Settle();
    QVERIFY(SystemBuilderIdle());

    block->mReceived.clear();
    SendTo(*intermediate, app, PARAMETER_BASE, Word(96));
    QCOMPARE(Received(*block, PARAMETER_BASE), QList<QByteArray>{Word(96)});
    block->Change(0, 192);
    Poll();
    QCOMPARE(intermediate->GetDelay(), UWORD(192));
}

ZRM_TEST_GUILESS_MAIN(tst_VanishingBlocks)
#include "tst_vanishingblocks.moc"
