// Link entries a peer makes an object hold: bounded per connection and
// object, given back when the connection ends; in-process through the
// registry, and from outside against a served unit.
#include "RawTBNetClient.h"
#include "ServeChild.h"
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace {
constexpr UWORD PEER = 5;
constexpr UWORD OTHER_PEER = 6;

// What one connection's entries on object come to: its inform entries on
// every parameter and its delete entries, counted from the outside.
int EntriesOf(cProbeObject& object, UWORD connectionId)
{
    int count = 0;
    for (UWORD i = 0; i < object.GetNumberOfParameters(); ++i)
        for (auto* e = object.mInformLists[i]; e; e = e->mNext)
            count += e->mConnectionId == connectionId ? 1 : 0;
    for (UWORD handle = 0; handle < 0xFFFF; ++handle)
        count += object.GetDeleteListCount(connectionId, handle) ? 1 : 0;
    return count;
}

// Method 6 or 8 as it comes in over connectionId: the transport has put
// that connection into a subscription's first word.
void PeerLink(cProbeObject& object, UWORD connectionId, bool inform, UWORD handle, UWORD destinationMethod)
{
    cTBNetMessage m;
    if (inform) {
        m = MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), connectionId, handle, destinationMethod,
                            UWORD(PARAMETER_BASE + destinationMethod % object.GetNumberOfParameters()), 0, 0);
    } else {
        m.mDestination = object.GetHandle();
        m.mSource = handle;
        m.mMethod = M_OBJECT_ADD_TO_DELETE_LIST;
    }
    m.mConnectionId = connectionId;
    gRegistryRouter->PostLocalMessage(m);
}

size_t AddToDeleteListsSentTo(UWORD connectionId)
{
    const auto& sent = RecordingNetwork().mSentMessages;
    return size_t(std::count_if(sent.begin(), sent.end(), [connectionId](const cTBNetMessage& m) {
        return m.mConnectionId == connectionId && m.mMethod == M_OBJECT_ADD_TO_DELETE_LIST;
    }));
}

constexpr UWORD OUR_SUBSCRIBER = 0x0100;
// "Mixer" of the served unit: its parameters and the entries one
// connection may make it hold.
constexpr ULONG MIXER_PARAMETERS = 33440;
constexpr ULONG MIXER_BOUND =
    cNetObject::LINK_ENTRIES_PER_PARAMETER * MIXER_PARAMETERS + cNetObject::LINK_ENTRIES_PER_OBJECT;
// "Mix Mixer" likewise.
constexpr ULONG MIX_MIXER_PARAMETERS = 20480;

// Subscription i of all different parameter-and-handle pairs to object:
// parameter i % parameters under handle 0x400 + i / parameters.
QByteArray SubscriptionFrame(UWORD object, ULONG i, ULONG parameters)
{
    QByteArray link;
    PutWord(link, 0);
    PutWord(link, UWORD(0x400 + i / parameters));
    PutWord(link, 0x1000);
    PutWord(link, UWORD(PARAMETER_BASE + i % parameters));
    link += char(0);
    link += char(0);
    return MessageFrame(object, OUR_SUBSCRIBER, M_OBJECT_ADD_TO_INFORM_LIST, link);
}

// Subscriptions 0 to the bound of object, as frames in one buffer.
QByteArray BoundOfLinks(UWORD object, ULONG parameters)
{
    const ULONG bound = cNetObject::LINK_ENTRIES_PER_PARAMETER * parameters + cNetObject::LINK_ENTRIES_PER_OBJECT;
    QByteArray frames;
    frames.reserve(int(bound) * 22);
    for (ULONG i = 0; i < bound; ++i)
        frames += SubscriptionFrame(object, i, parameters);
    return frames;
}
} // namespace

class tst_LinkEntries : public QObject
{
    Q_OBJECT
private slots:
    void peerEntriesStopAtTheBound_data();
    void peerEntriesStopAtTheBound();
    void peerLinkFloodIsBoundedAndGivenBack();
    void manyPeersEntriesAreGivenBack();
};

void tst_LinkEntries::peerEntriesStopAtTheBound_data()
{
    QTest::addColumn<int>("everyNthDelete"); // 0: inform entries only
    QTest::newRow("subscriptions under many handles") << 0;
    QTest::newRow("delete entries under many handles") << 1;
    QTest::newRow("both kinds") << 3;
}

// A peer links one object under more handles than the bound allows: what
// is past the bound is refused (no method 8, no entry) and others go on
// linking; its entries go with its connection and free the bound again.
void tst_LinkEntries::peerEntriesStopAtTheBound()
{
    QFETCH(int, everyNthDelete);
    cRegistryScope scope;
    cProbeObject source("Source", 4);
    cProbeObject local("Local");
    const int bound = int(source.GetLinkEntryBound());
    const int tried = bound + 100;
    int informs = 0;
    for (int i = 0; i < tried; ++i) {
        const bool inform = everyNthDelete == 0 || i % everyNthDelete != 0;
        PeerLink(source, PEER, inform, UWORD(0x100 + i), UWORD(0x1000 + i % 8));
        informs += inform && i < bound ? 1 : 0;
    }
    Poll();
    QCOMPARE(EntriesOf(source, PEER), bound);
    QCOMPARE(int(source.GetLinkEntryCount(PEER)), bound);
    QCOMPARE(AddToDeleteListsSentTo(PEER), size_t(informs));

    // A subscription held already is still held once; other connections and
    // this process link on.
    PeerLink(source, PEER, true, 0x100 + 1, 0x1001);
    PeerLink(source, OTHER_PEER, true, 0x100, 0x1000);
    PeerLink(source, OTHER_PEER, false, 0x100, 0);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, source.GetHandle(), 0, local.GetHandle(), 0x1003,
                                PARAMETER_BASE + 3, 0, 0));
    QCOMPARE(EntriesOf(source, PEER), bound);
    QCOMPARE(EntriesOf(source, OTHER_PEER), 2);
    QCOMPARE(local.mReceived.size(), size_t(1));
    QCOMPARE(local.mReceived[0].mMethod, UWORD(M_OBJECT_ADD_TO_DELETE_LIST));

    // The connection's end takes its entries and frees the bound.
    gRegistryRouter->ConnectionTerminated(PEER, false);
    Poll();
    QCOMPARE(EntriesOf(source, PEER), 0);
    QCOMPARE(EntriesOf(source, OTHER_PEER), 2);
    RecordingNetwork().mSentMessages.clear();
    PeerLink(source, PEER, true, 0x100, 0x1000);
    Poll();
    QCOMPARE(EntriesOf(source, PEER), 1);
    QCOMPARE(AddToDeleteListsSentTo(PEER), size_t(1));
}

// A peer subscribes "Mixer" under ever new handles, thousands of frames in
// one write, then leaves. The unit holds no more for it than the bound,
// another client's finds are answered throughout, and what the entries
// took is given back after it has left.
void tst_LinkEntries::peerLinkFloodIsBoundedAndGivenBack()
{
    constexpr int LINKS = 1200000;
    constexpr int PER_WRITE = 6000;
    constexpr int MEMORY_BOUND_MB = 300;
    constexpr int GIVEN_BACK_MB = 30;
    // Far above a find's normal answer: a loaded machine is slower, not red.
    constexpr qint64 FIND_BOUND_MS = 3000;
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const qint64 pid = server.mProcess.processId();

    cRawClient peer;
    QVERIFY(peer.Connect(port));
    const UWORD mixer = peer.Find("Mixer", OUR_SUBSCRIBER);
    QVERIFY(mixer != INVALID_HANDLE);
    int start = 0;
    int peak = 0;
    ResidentMegabytes(pid, start, peak);
    QVERIFY(start > 0);

    // The measuring client, beside the load on a thread of its own.
    std::atomic<bool> stop{false};
    std::atomic<int> finds{0};
    std::atomic<int> unanswered{0};
    std::atomic<qint64> slowest{0};
    std::thread measurer([&] {
        cRawClient other;
        if (!other.Connect(port)) {
            ++unanswered;
            return;
        }
        QElapsedTimer find;
        while (!stop.load()) {
            find.start();
            if (other.Find("Box Identification", OUR_SUBSCRIBER) == INVALID_HANDLE)
                ++unanswered;
            slowest = std::max(slowest.load(), find.elapsed());
            ++finds;
            QThread::msleep(20);
        }
    });

    // Parameter i % 33440 under handle 0x400 + i / 33440: all different.
    size_t seen = 0;
    int accepted = 0;
    const auto countAccepted = [&] {
        const std::vector<sFrame>& frames = peer.Received();
        for (; seen < frames.size(); ++seen)
            accepted += frames[seen].mMethod == M_OBJECT_ADD_TO_DELETE_LIST ? 1 : 0;
    };
    for (int sent = 0; sent < LINKS; sent += PER_WRITE) {
        QByteArray frames;
        for (int i = sent; i < sent + PER_WRITE; ++i)
            frames += SubscriptionFrame(mixer, ULONG(i), MIXER_PARAMETERS);
        peer.SendRaw(frames);
        countAccepted();
        int now = 0;
        ResidentMegabytes(pid, now, peak);
    }
    // A find answered after every subscription before it; read without
    // Next(), which would pass over the method 8 frames.
    constexpr UWORD LAST = 0x0300;
    peer.SendRaw(MessageFrame(REGISTRY_HANDLE, LAST, M_REG_FIND_OBJECT, QByteArray("Mixer", 6)));
    const auto answered = [&] {
        countAccepted();
        const std::vector<sFrame>& frames = peer.Received();
        return std::any_of(frames.begin(), frames.end(),
                           [](const sFrame& f) { return f.mDestination == LAST && f.mMethod == M_REPLY_OK; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 60000);
    int held = 0;
    ResidentMegabytes(pid, held, peak);
    qInfo("%d of %d subscriptions taken; %d MB resident at the start, %d MB with them, peak %d MB", accepted,
          LINKS, start, held, peak);
    QCOMPARE(accepted, int(MIXER_BOUND));

    peer.Abort();
    int now = 0;
    if (!SANITIZED_BUILD) {
        QTRY_VERIFY_WITH_TIMEOUT((ResidentMegabytes(pid, now, peak), now > 0 && now < start + GIVEN_BACK_MB),
                                 60000);
    }
    stop = true;
    measurer.join();
    qInfo("after the peer left: %d MB resident, peak %d MB; %d finds, slowest %lld ms", now, peak, finds.load(),
          slowest.load());
    QCOMPARE(unanswered.load(), 0);
    QVERIFY(finds.load() > 0);
    QVERIFY2(slowest.load() < FIND_BOUND_MS, qPrintable(QString::number(slowest.load())));
    // A sanitizer's shadow memory grows with every allocation: resident
    // size tells nothing there.
    if (!SANITIZED_BUILD)
        QVERIFY2(peak < MEMORY_BOUND_MB, qPrintable(QString::number(peak)));
    QCOMPARE(server.Terminate(), 0);
}

// Many peers, each at its bound on "Mixer" and "Mix Mixer" (the two
// objects with the most parameters), all linking at once, then all gone:
// every link is taken, and what their entries took is given back.
void tst_LinkEntries::manyPeersEntriesAreGivenBack()
{
    // All it checks beyond the single peer's test is resident memory, which
    // tells nothing under a sanitizer (its shadow memory grows with every
    // allocation), where the 3.9 million links would take minutes.
    if (SANITIZED_BUILD)
        QSKIP("resident memory is not the unit's under a sanitizer");
    constexpr int PEERS = 18;
    constexpr int GIVEN_BACK_MB = 30;
    // Frames per write of one peer: the peers' writes interleave.
    constexpr int PER_WRITE = 8000;
    constexpr int FRAME = 22;
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const qint64 pid = server.mProcess.processId();

    std::vector<std::unique_ptr<cRawClient>> peers;
    for (int i = 0; i < PEERS; ++i) {
        peers.emplace_back(new cRawClient);
        QVERIFY(peers.back()->Connect(port));
    }
    const UWORD mixer = peers[0]->Find("Mixer", OUR_SUBSCRIBER);
    const UWORD mixMixer = peers[0]->Find("Mix Mixer", OUR_SUBSCRIBER);
    QVERIFY(mixer != INVALID_HANDLE && mixMixer != INVALID_HANDLE);
    int start = 0;
    int peak = 0;
    ResidentMegabytes(pid, start, peak);
    QVERIFY(start > 0);

    const QByteArray links = BoundOfLinks(mixer, MIXER_PARAMETERS) + BoundOfLinks(mixMixer, MIX_MIXER_PARAMETERS);
    const int expected = int(links.size() / FRAME);
    constexpr UWORD LAST = 0x0300;
    std::vector<int> accepted(PEERS, 0);
    std::vector<bool> answered(PEERS, false);
    const auto drain = [&] {
        for (int p = 0; p < PEERS; ++p)
            peers[size_t(p)]->Drain([&, p](const sFrame& f) {
                accepted[size_t(p)] += f.mMethod == M_OBJECT_ADD_TO_DELETE_LIST ? 1 : 0;
                if (f.mDestination == LAST && f.mMethod == M_REPLY_OK)
                    answered[size_t(p)] = true;
            });
    };
    for (int at = 0; at < links.size(); at += PER_WRITE * FRAME) {
        for (auto& peer : peers)
            peer->SendRaw(links.mid(at, PER_WRITE * FRAME));
        drain();
    }
    // A find answered after each peer's subscriptions.
    for (auto& peer : peers)
        peer->Send(REGISTRY_HANDLE, LAST, M_REG_FIND_OBJECT, QByteArray("Mixer", 6));
    QTRY_VERIFY_WITH_TIMEOUT((drain(), std::all_of(answered.begin(), answered.end(), [](bool a) { return a; })),
                             120000);
    int held = 0;
    ResidentMegabytes(pid, held, peak);
    for (int p = 0; p < PEERS; ++p)
        QCOMPARE(accepted[size_t(p)], expected);

    for (auto& peer : peers)
        peer->Abort();
    int now = 0;
    QTRY_VERIFY_WITH_TIMEOUT((ResidentMegabytes(pid, now, peak), now > 0 && now < start + GIVEN_BACK_MB), 60000);
    qInfo("%d peers, %d links each: %d MB resident at the start, %d MB with them, peak %d MB, %d MB after they left",
          PEERS, expected, start, held, peak, now);
    QCOMPARE(server.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_LinkEntries)

} // namespace ZRM_TOPIC

#include "tst_linkentries.moc"
