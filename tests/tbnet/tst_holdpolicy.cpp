// The rule of what waits for what while a holder's work is pending: which
// request is set aside and for which ticket, what a flood of tickets holds,
// and the order in which those set aside go.
#include "cHoldPolicy.h"
#include "TestMain.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD HOLDER = 1;
constexpr UWORD SET_BY_FIRST = 10;
constexpr UWORD SET_BY_SECOND = 20;
constexpr UWORD ACTOR = 30;
constexpr UWORD OTHER = 40;

std::shared_ptr<const std::vector<UWORD>> Objects(std::vector<UWORD> handles)
{
    return std::make_shared<const std::vector<UWORD>>(std::move(handles));
}

cHoldPolicy::sRequest Peer(unsigned long long source, UWORD destination)
{
    cHoldPolicy::sRequest r;
    r.mSource = source;
    r.mDestination = destination;
    r.mMethod = PARAMETER_BASE;
    r.mFromPeer = true;
    return r;
}

} // namespace

class tst_HoldPolicy : public QObject
{
    Q_OBJECT

private slots:
    void whatWaitsAndForWhich_data();
    void whatWaitsAndForWhich();
    void floodOfTicketsHoldsWhatTheySet();
    void releaseKeepsEachSourcesAndObjectsOrder();
};

void tst_HoldPolicy::whatWaitsAndForWhich_data()
{
    // Tickets 1 and 2 set SET_BY_FIRST and SET_BY_SECOND; ACTOR acts on
    // others. kind: "peer", "local" (a local message), "controller" (a
    // local message marked as a user's request), "work" (the holder's
    // work), "actor" (a peer's, behind one of its own to ACTOR); behind: a
    // request of the same source waits aside already.
    // ticket: the ticket it waits for, -1 when it is not held.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("behind");
    QTest::addColumn<int>("ticket");
    QTest::newRow("peer, object of the first ticket") << "peer" << int(SET_BY_FIRST) << int(PARAMETER_BASE) << false << 1;
    QTest::newRow("peer, object of the second ticket") << "peer" << int(SET_BY_SECOND) << int(PARAMETER_BASE) << false << 2;
    QTest::newRow("peer, other object") << "peer" << int(OTHER) << int(PARAMETER_BASE) << false << -1;
    QTest::newRow("peer, other object behind its own") << "peer" << int(OTHER) << int(PARAMETER_BASE) << true << 0;
    QTest::newRow("peer, the holder") << "peer" << int(HOLDER) << int(PARAMETER_BASE) << false << -1;
    QTest::newRow("peer, the holder behind its own") << "peer" << int(HOLDER) << int(PARAMETER_BASE) << true << -1;
    QTest::newRow("peer, the holder behind its own to an actor") << "actor" << int(HOLDER) << int(PARAMETER_BASE) << true << 0;
    QTest::newRow("peer, the registry") << "peer" << int(REGISTRY_HANDLE) << int(PARAMETER_BASE) << false << -1;
    QTest::newRow("peer, an answer") << "peer" << int(SET_BY_FIRST) << int(M_REPLY_OK) << false << -1;
    QTest::newRow("peer, an object acting on others") << "peer" << int(ACTOR) << int(PARAMETER_BASE) << false << 2;
    QTest::newRow("local") << "local" << int(SET_BY_FIRST) << int(PARAMETER_BASE) << false << -1;
    QTest::newRow("controller, other object") << "controller" << int(OTHER) << int(PARAMETER_BASE) << false << 2;
    QTest::newRow("the holder's work, a controller's") << "work" << int(SET_BY_FIRST) << int(PARAMETER_BASE) << false
                                                        << -1;
}

void tst_HoldPolicy::whatWaitsAndForWhich()
{
    QFETCH(QString, kind);
    QFETCH(int, destination);
    QFETCH(int, method);
    QFETCH(bool, behind);
    QFETCH(int, ticket);
    cHoldPolicy policy;
    policy.MarkActsOnOthers(ACTOR);
    policy.Hold(HOLDER, 1, Objects({SET_BY_FIRST}));
    policy.Hold(HOLDER, 2, Objects({SET_BY_SECOND}));
    constexpr unsigned long long SOURCE = 7;
    if (behind)
        policy.CountHeld(Peer(SOURCE, kind == "actor" ? ACTOR : SET_BY_FIRST), 1);
    cHoldPolicy::sRequest r = Peer(SOURCE, UWORD(destination));
    r.mMethod = UWORD(method);
    if (kind != "peer" && kind != "actor") {
        r.mFromPeer = false;
        r.mSource = cHoldPolicy::ControllerSource(0x21);
        r.mUserRequest = kind == "controller" || kind == "work";
        r.mWork = kind == "work";
    }
    ULONG waitsFor = 99;
    const bool held = policy.HoldsBack(r, waitsFor);
    QCOMPARE(held ? int(waitsFor) : -1, ticket);
    // Once every ticket is done nothing waits for one.
    policy.Done(2, true);
    QVERIFY(!policy.HoldsBack(r, waitsFor) || behind);
}

// Past MAX_HOLD_SETS tickets, alternating between two presets' objects,
// what either sets waits for the latest ticket, and nothing else waits.
void tst_HoldPolicy::floodOfTicketsHoldsWhatTheySet()
{
    cHoldPolicy policy;
    const ULONG tickets = ULONG(cHoldPolicy::MAX_HOLD_SETS) + 8;
    for (ULONG t = 1; t <= tickets; ++t)
        policy.Hold(HOLDER, t, Objects({t % 2 ? SET_BY_FIRST : SET_BY_SECOND}));
    ULONG waitsFor = 0;
    QVERIFY(!policy.HoldsBack(Peer(7, OTHER), waitsFor));
    QVERIFY(policy.HoldsBack(Peer(7, SET_BY_FIRST), waitsFor));
    QCOMPARE(waitsFor, tickets);
    QVERIFY(policy.HoldsBack(Peer(7, SET_BY_SECOND), waitsFor));
    QCOMPARE(waitsFor, tickets);
    // The early ones done: what the later ones set still waits.
    policy.Done(4, false);
    QVERIFY(policy.HoldsBack(Peer(7, SET_BY_FIRST), waitsFor));
    QVERIFY(!policy.HoldsBack(Peer(7, OTHER), waitsFor));
    policy.Done(tickets, false);
    QVERIFY(!policy.HoldsBack(Peer(7, SET_BY_FIRST), waitsFor));
}

// Those set aside go in the order they came, each once the ticket it waits
// for is done and nothing of its source or to its object stays before it.
void tst_HoldPolicy::releaseKeepsEachSourcesAndObjectsOrder()
{
    struct sHeld {
        cHoldPolicy::sRequest mRequest;
        ULONG mTicket;
    };
    const sHeld held[] = {
        {Peer(1, SET_BY_SECOND), 2}, // waits on
        {Peer(1, OTHER), 0},         // behind its source's
        {Peer(2, OTHER), 0},         // behind a request to its object
        {Peer(3, SET_BY_FIRST), 1},  // goes
        {Peer(3, SET_BY_FIRST), 0},  // goes behind it
    };
    QList<bool> goes;
    cHoldPolicy::cRelease release(1, false);
    for (const sHeld& h : held)
        goes << release.Goes(h.mRequest, h.mTicket);
    QCOMPARE(goes, QList<bool>({false, false, false, true, true}));
    cHoldPolicy::cRelease end(1, true);
    for (const sHeld& h : held)
        QVERIFY(end.Goes(h.mRequest, h.mTicket));
}

ZRM_TEST_GUILESS_MAIN(tst_HoldPolicy)

} // namespace ZRM_TOPIC

#include "tst_holdpolicy.moc"
