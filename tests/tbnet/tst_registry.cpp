// The registry: handles and names, finds, FIFO delivery, peer messages
// held for a holder's work, tick and tock walks and the buffer dump.
#include "TBNetTestSupport.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QtTest>
#include <QSemaphore>

#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace {
QByteArray NameOf(int i)
{
    return QByteArray("Object ") + QByteArray::number(i).rightJustified(5, '0');
}

// Turns the free-handle queue until handle, free, is the next one given
// out: once round to put it last, once more to count the free handles,
// then all but one of them again.
void MakeNextHandle(UWORD handle)
{
    auto turn = [] {
        const UWORD taken = gRegistryRouter->TakeHandle();
        gRegistryRouter->ReleaseHandle(taken);
        return taken;
    };
    while (turn() != handle) {
    }
    int free = 1;
    while (turn() != handle)
        ++free;
    for (int i = 1; i < free; ++i)
        turn();
}
// Lets go what a hold set aside (ReleasePeerMessages).
void ReleaseHeld(ULONG doneUpTo, bool end)
{
    cSyscallPollLocker lock;
    gRegistryRouter->ReleasePeerMessages(doneUpTo, end);
}

// The first words of what probe received, in order.
QList<int> Tags(const cProbeObject& probe)
{
    QList<int> out;
    for (const cTBNetMessage& m : probe.mReceived)
        out << m.GetDataBufferUWORD(0);
    return out;
}

} // namespace

class tst_Registry : public QObject
{
    Q_OBJECT
private slots:
    void handlesReusedOnlyAfterEveryEarlierFreeOne();
    void nameLengths_data();
    void nameLengths();
    void duplicateNameKeepsFirst();
    void finds_data();
    void finds();
    void hostQualifiedFindIsForwarded();
    void messageForDepartedObjectIsDropped();
    void messageForAnEndedObjectNeverReachesTheNextHolder_data();
    void messageForAnEndedObjectNeverReachesTheNextHolder();
    void postsDuringDeliveryKeepFifo();
    void directRequestOvertakesNothing_data();
    void directRequestOvertakesNothing();
    void messagesOfAnEndedConnectionAreDropped_data();
    void messagesOfAnEndedConnectionAreDropped();
    void peerMessagesWaitForTheHoldersWork_data();
    void peerMessagesWaitForTheHoldersWork();
    void heldMessagesAreThoseTheWorkCanChange();
    void postsOfAnActorTakeItsRequestsPlace_data();
    void postsOfAnActorTakeItsRequestsPlace();
    void holdersWorkIsNeverHeldAndIsWaitedFor();
    void waitingThreadGoesBeforeTheNextMessage();
    void poolGivesBackItsGrowthOnceDrained();
    void tickThenPostsThenTock();
    void objectsLeaveScanListsDuringWalk();
    void objectsLeaveScanListsBetweenWalks();
    void messpoolsDump();
    void unknownRegistryMethodIsIgnored();
};

void tst_Registry::handlesReusedOnlyAfterEveryEarlierFreeOne()
{
    cRegistryScope scope;
    cRecordingLogger logger;
    std::vector<std::unique_ptr<cProbeObject>> objects;
    for (int i = 1; i <= 3; ++i) {
        objects.emplace_back(new cProbeObject(NameOf(i).constData(), 0));
        QCOMPARE(objects.back()->GetHandle(), UWORD(i));
    }
    objects[1].reset(); // releases handle 2

    for (int i = 4; i <= 60000; ++i)
        objects.emplace_back(new cProbeObject(NameOf(i).constData(), 0));
    QCOMPARE(objects.back()->GetHandle(), UWORD(60000));
    QCOMPARE(gRegistryRouter->GetNumberOfHandlesInUse(), ULONG(59999));

    // Full: 59999 registered.
    logger.Clear();
    cProbeObject refused("One too many", 0);
    QCOMPARE(refused.GetHandle(), INVALID_HANDLE);
    QVERIFY(logger.Contains("Not enough handles available!"));
    QVERIFY(logger.Contains("Registry is full"));

    // Names registered after several rebuilds of the name map stay findable.
    for (int i : {1, 3, 700, 5000, 42000, 60000}) {
        cNetObject* found = gRegistryRouter->FindObjectByName(NameOf(i).constData());
        QVERIFY2(found, NameOf(i).constData());
        QCOMPARE(QByteArray(found->GetName()), NameOf(i));
    }

    objects[3].reset(); // handle 4 freed after 2
    cProbeObject next("Next", 0);
    QCOMPARE(next.GetHandle(), UWORD(2));
    objects[0].reset();
    cProbeObject after("After", 0);
    QCOMPARE(after.GetHandle(), UWORD(4));
    refused.Unregister();
    objects.clear();
}

void tst_Registry::nameLengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("registers");
    QTest::newRow("63") << 63 << true;
    QTest::newRow("64") << 64 << false;
    QTest::newRow("empty") << 0 << true;
}

void tst_Registry::nameLengths()
{
    QFETCH(int, length);
    QFETCH(bool, registers);
    cRegistryScope scope;
    cRecordingLogger logger;
    const QByteArray name(length, 'n');
    cProbeObject object(name.constData(), 0);
    QCOMPARE(object.GetHandle() != INVALID_HANDLE, registers);
    if (!registers) {
        QVERIFY(logger.Contains("ObjectName length too long: 64"));
        QVERIFY(object.GetName() == nullptr);
        QCOMPARE(gRegistryRouter->GetNumberOfHandlesInUse(), ULONG(0));
    }
}

void tst_Registry::duplicateNameKeepsFirst()
{
    cRegistryScope scope;
    cRecordingLogger logger;
    cProbeObject first("Twin");
    auto* second = new cProbeObject("Twin");
    QCOMPARE(second->GetHandle(), INVALID_HANDLE);
    QVERIFY(logger.Contains("Net object name is not unique, Twin"));
    delete second;

    cProbeObject asker("Asker");
    PostAndPoll(MakeFindMessage("Twin", 0, asker.GetHandle()));
    QCOMPARE(asker.mReceived.back().mMethod, UWORD(M_REPLY_OK));
    QCOMPARE(asker.mReceived.back().GetDataBufferUWORD(0), first.GetHandle());
    QCOMPARE(gRegistryRouter->GetNumberOfHandlesInUse(), ULONG(2));
}

void tst_Registry::finds_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("connection");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("hostsAsked");
    QTest::newRow("local name") << QByteArray("Target") << 0 << true << QStringList();
    QTest::newRow("unknown name") << QByteArray("Nobody") << 0 << false << QStringList();
    QTest::newRow("case matters") << QByteArray("target") << 0 << false << QStringList();
    QTest::newRow("unreachable host") << QByteArray("unit1/Target") << 0 << false
                                      << QStringList({"unit1"});
    QTest::newRow("host-qualified from a peer is not relayed")
        << QByteArray("unit1/Target") << 3 << false << QStringList();
    QTest::newRow("name from a peer") << QByteArray("Target") << 3 << true << QStringList();
    QTest::newRow("path without terminator") << QByteArray("Target") << 0 << false << QStringList();
}

void tst_Registry::finds()
{
    QFETCH(QByteArray, path);
    QFETCH(int, connection);
    QFETCH(bool, found);
    QFETCH(QStringList, hostsAsked);
    cRegistryScope scope;
    cProbeObject target("Target");
    cProbeObject asker("Asker");

    cTBNetMessage request = MakeFindMessage(path.constData(), UWORD(connection), asker.GetHandle());
    if (QByteArray(QTest::currentDataTag()) == "path without terminator")
        request.SetLength(UWORD(path.size())); // drop the NUL
    PostAndPoll(request);

    const cTBNetMessage* reply = nullptr;
    if (connection == 0) {
        QCOMPARE(asker.mReceived.size(), size_t(1));
        reply = &asker.mReceived[0];
    } else {
        QCOMPARE(RecordingNetwork().mSentMessages.size(), size_t(1));
        reply = &RecordingNetwork().mSentMessages[0];
    }
    QCOMPARE(reply->mConnectionId, UWORD(connection));
    QCOMPARE(reply->mDestination, asker.GetHandle());
    QCOMPARE(reply->mSource, REGISTRY_HANDLE);
    if (found) {
        QCOMPARE(reply->mMethod, UWORD(M_REPLY_OK));
        QCOMPARE(reply->GetLength(), UWORD(2));
        QCOMPARE(reply->GetDataBufferUWORD(0), target.GetHandle());
    } else {
        QCOMPARE(reply->mMethod, UWORD(M_REPLY_FAIL));
        QCOMPARE(reply->GetLength(), UWORD(0));
    }
    QStringList asked;
    for (const auto& h : RecordingNetwork().mFindConnectionHosts)
        asked.append(QString::fromStdString(h));
    QCOMPARE(asked, hostsAsked);
}

void tst_Registry::hostQualifiedFindIsForwarded()
{
    cRegistryScope scope;
    cProbeObject asker("Asker");
    RecordingNetwork().mFindConnectionAnswer = 4;
    PostAndPoll(MakeFindMessage("unit1/Mixer", 0, asker.GetHandle()));
    QVERIFY(asker.mReceived.empty());
    const auto& sent = RecordingNetwork().mSentMessages;
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mConnectionId, UWORD(4));
    QCOMPARE(sent[0].mDestination, REGISTRY_HANDLE);
    QCOMPARE(sent[0].mSource, asker.GetHandle());
    QCOMPARE(sent[0].mMethod, UWORD(M_REG_FIND_OBJECT));
    QCOMPARE(sent[0].GetLength(), UWORD(6));
    QCOMPARE(QByteArray(sent[0].GetDataBufferString(0)), QByteArray("Mixer"));
}

void tst_Registry::messageForDepartedObjectIsDropped()
{
    cRegistryScope scope;
    auto* departing = new cProbeObject("Departing");
    cTBNetMessage m(2);
    m.SetDataBufferUWORD(1, 0);
    m.mConnectionId = 0;
    m.mDestination = departing->GetHandle();
    m.mMethod = PARAMETER_BASE;
    gRegistryRouter->PostLocalMessage(m);
    delete departing;
    Poll();
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
}

void tst_Registry::messageForAnEndedObjectNeverReachesTheNextHolder_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("connection");
    QTest::addColumn<bool>("postedAfterEnd");
    // How many the connection queued for the ended object: at the backlog
    // bound its reader stops, and what is dropped must let it read on.
    QTest::addColumn<int>("queued");
    const int bound = int(cRegistryRouter::CONNECTION_BACKLOG_HIGH);
    QTest::newRow("queued before the end, in place") << 2 << 0 << false << 1;
    QTest::newRow("queued before the end, in a pool message") << 300 << 0 << false << 1;
    QTest::newRow("posted to the free handle") << 2 << 0 << true << 1;
    QTest::newRow("from a connection, queued before the end") << 2 << 3 << false << 1;
    QTest::newRow("from a connection whose reading stopped") << 2 << 3 << false << bound;
}

// Whatever waits in the buffer for a handle whose object ended is not
// delivered to the next object given that handle, however soon it comes;
// that object then hears what is sent to it.
void tst_Registry::messageForAnEndedObjectNeverReachesTheNextHolder()
{
    QFETCH(int, length);
    QFETCH(int, connection);
    QFETCH(bool, postedAfterEnd);
    QFETCH(int, queued);
    cRegistryScope scope;
    auto* ended = new cProbeObject("Ended");
    const UWORD h = ended->GetHandle();
    auto post = [&](UWORD tag) {
        cTBNetMessage m{UWORD(length)};
        m.SetDataBufferUWORD(tag, 0);
        m.mConnectionId = UWORD(connection);
        m.mDestination = h;
        m.mSource = 0x21;
        m.mMethod = PARAMETER_BASE;
        if (connection == 0)
            gRegistryRouter->PostLocalMessage(m);
        else
            gRegistryRouter->PostConnectionMessage(m, 5);
    };
    if (!postedAfterEnd)
        for (int i = 0; i < queued; ++i)
            post(1);
    if (connection != 0)
        QCOMPARE(gRegistryRouter->HoldConnectionReading(UWORD(connection)),
                 ULONG(queued) >= cRegistryRouter::CONNECTION_BACKLOG_HIGH);
    delete ended;
    if (postedAfterEnd)
        post(1);
    MakeNextHandle(h);
    cProbeObject next("Next");
    QCOMPARE(next.GetHandle(), h);
    if (connection != 0) {
        QCOMPARE(gRegistryRouter->GetConnectionBacklog(UWORD(connection)), ULONG(0));
        QVERIFY(!gRegistryRouter->IsConnectionReadingHeld(UWORD(connection)));
    }
    post(2);
    Poll();
    QCOMPARE(next.mReceived.size(), size_t(1));
    QCOMPARE(next.mReceived[0].GetDataBufferUWORD(0), UWORD(2));
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
    const cStaticTBNetMessPool& pool = gRegistryRouter->MessagePool().StaticPool();
    QCOMPARE(pool.GetNumberOfFreeMessages(), pool.GetNumberOfMessagesMade());
    QCOMPARE(gRegistryRouter->MessagePool().DynamicPool().GetBytesInUse(), ULONG(0));
}

void tst_Registry::postsDuringDeliveryKeepFifo()
{
    cRegistryScope scope;
    QStringList journal;
    cProbeObject a("A"), b("B"), c("C");
    for (cProbeObject* p : {&a, &b, &c})
        p->mJournal = &journal;
    // A's parameter 0 is linked to C: storing it informs C from inside the delivery.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, a.GetHandle(), 0, c.GetHandle(),
                                PARAMETER_BASE, PARAMETER_BASE, 0, 0));
    journal.clear();

    auto post = [](cProbeObject& to) {
        cTBNetMessage m(2);
        m.SetDataBufferUWORD(1, 0);
        m.mConnectionId = 0;
        m.mSource = 0;
        m.mDestination = to.GetHandle();
        m.mMethod = PARAMETER_BASE;
        gRegistryRouter->PostLocalMessage(m);
    };
    post(a);
    post(b);
    Poll();
    QCOMPARE(journal, QStringList({"A:msg", "B:msg", "C:msg"}));
}

void tst_Registry::directRequestOvertakesNothing_data()
{
    // queued: a message for the destination waits when the request comes;
    // locked: the requester holds the dispatch lock.
    QTest::addColumn<bool>("queued");
    QTest::addColumn<bool>("locked");
    QTest::newRow("nothing queued") << false << true;
    QTest::newRow("a message queued for it") << true << true;
    QTest::newRow("without the dispatch lock") << false << false;
}

void tst_Registry::directRequestOvertakesNothing()
{
    QFETCH(bool, queued);
    QFETCH(bool, locked);
    cRegistryScope scope;
    QStringList journal;
    cProbeObject requester("Requester"), object("Object"), other("Other");
    for (cProbeObject* p : {&requester, &object, &other})
        p->mJournal = &journal;
    // The object answers each status request at once, and tells another
    // object too.
    object.mOnMessage = [&](const cTBNetMessage& m) {
        if (m.mMethod != M_ALL_GET_CURRENT_STORE)
            return;
        cTBNetMessage answer(1);
        answer.SetDataBufferUBYTE(7, 0);
        answer.mConnectionId = LOCAL_CONNECTION;
        answer.mDestination = m.mSource;
        answer.mSource = object.GetHandle();
        answer.mMethod = M_REPLY_OK;
        gRegistryRouter->PostLocalMessage(answer);
        cTBNetMessage told(0);
        told.mConnectionId = LOCAL_CONNECTION;
        told.mDestination = other.GetHandle();
        told.mSource = object.GetHandle();
        told.mMethod = PARAMETER_BASE;
        gRegistryRouter->PostLocalMessage(told);
    };
    if (queued) {
        cTBNetMessage before(0);
        before.mConnectionId = LOCAL_CONNECTION;
        before.mDestination = object.GetHandle();
        before.mMethod = PARAMETER_BASE;
        gRegistryRouter->PostLocalMessage(before);
    }
    cTBNetMessage request(0);
    request.mConnectionId = LOCAL_CONNECTION;
    request.mDestination = object.GetHandle();
    request.mSource = requester.GetHandle();
    request.mMethod = M_ALL_GET_CURRENT_STORE;
    cTBNetMessage reply;
    bool replied = false;
    bool delivered = false;
    if (locked) {
        cSyscallPollLocker lock;
        delivered = gRegistryRouter->DeliverLocalRequestNow(request, reply, replied);
    } else {
        delivered = gRegistryRouter->DeliverLocalRequestNow(request, reply, replied);
    }
    const bool now = !queued && locked;
    QCOMPARE(delivered, now);
    QCOMPARE(replied, now);
    if (now) {
        QCOMPARE(reply.mMethod, UWORD(M_REPLY_OK));
        QCOMPARE(reply.GetLength(), UWORD(1));
        QCOMPARE(int(reply.GetDataBufferUBYTE(0)), 7);
        QCOMPARE(journal, QStringList({"Object:msg"}));
    } else {
        QVERIFY(journal.isEmpty());
    }
    Poll();
    // The answer taken never reaches the requester through the queue; the
    // object's other message does. A request not delivered was not queued
    // either: the caller sends it on.
    if (now)
        QCOMPARE(journal, QStringList({"Object:msg", "Other:msg"}));
    else if (queued)
        QCOMPARE(journal, QStringList({"Object:msg"}));
    else
        QVERIFY(journal.isEmpty());
    QVERIFY(requester.mReceived.empty());
}

void tst_Registry::messagesOfAnEndedConnectionAreDropped_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("kept in place") << 2;
    QTest::newRow("kept in a pool message") << 300;
}

// A connection's end, made known from inside the delivery of one of its
// messages: the rest of what it sent is dropped, and so is what its thread
// posts after the end; the next connection given its id, other
// connections and this process's own messages naming the id are served.
// The drop is the console's: nothing a user could act on reaches the log.
void tst_Registry::messagesOfAnEndedConnectionAreDropped()
{
    QFETCH(int, length);
    cRegistryScope scope;
    cRecordingLogger logger;
    cProbeObject probe("Probe");
    auto message = [&](UWORD connection, UWORD tag) {
        cTBNetMessage m{UWORD(length)};
        m.SetDataBufferUWORD(tag, 0);
        m.mConnectionId = connection;
        m.mDestination = probe.GetHandle();
        m.mSource = 0x21;
        m.mMethod = PARAMETER_BASE;
        return m;
    };
    constexpr unsigned long long ENDED = 10, OTHER = 11, NEXT = 12;
    gRegistryRouter->PostConnectionMessage(message(3, 1), ENDED);
    gRegistryRouter->PostConnectionMessage(message(3, 2), ENDED);
    gRegistryRouter->PostConnectionMessage(message(4, 3), OTHER);
    gRegistryRouter->PostLocalMessage(message(3, 4));
    probe.mOnMessage = [&](const cTBNetMessage& m) {
        if (m.GetDataBufferUWORD(0) != 1)
            return;
        gRegistryRouter->ConnectionTerminated(3, false, ENDED);
        QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(3));
        gRegistryRouter->PostConnectionMessage(message(3, 5), ENDED);
        gRegistryRouter->PostConnectionMessage(message(3, 6), NEXT);
    };
    Poll();
    QList<int> tags;
    for (const cTBNetMessage& m : probe.mReceived)
        tags << m.GetDataBufferUWORD(0);
    QCOMPARE(tags, QList<int>({1, 3, 4, 6}));
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
    QCOMPARE(int(logger.Records().size()), 0);
    const cStaticTBNetMessPool& pool = gRegistryRouter->MessagePool().StaticPool();
    QCOMPARE(pool.GetNumberOfFreeMessages(), pool.GetNumberOfMessagesMade());
    QCOMPARE(gRegistryRouter->MessagePool().DynamicPool().GetBytesInUse(), ULONG(0));
}

void tst_Registry::peerMessagesWaitForTheHoldersWork_data()
{
    // ended: the connection ends while its messages are set aside.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("ended");
    QTest::newRow("kept in place") << 2 << false;
    QTest::newRow("kept in a pool message") << 300 << false;
    QTest::newRow("kept in place, connection ends") << 2 << true;
    QTest::newRow("kept in a pool message, connection ends") << 300 << true;
}

// While a holder's work is pending, what a peer asks of another object
// waits aside, counted in its connection's backlog; it goes ahead of what
// was queued after it once the work it waits for is done, and with its
// connection's end. The holder's own requests, answers and local messages
// are not held.
void tst_Registry::peerMessagesWaitForTheHoldersWork()
{
    QFETCH(int, length);
    QFETCH(bool, ended);
    cRegistryScope scope;
    cProbeObject holder("Holder"), object("Object");
    constexpr unsigned long long SERIAL = 10;
    auto post = [&](cProbeObject& to, UWORD tag, bool peer, UWORD method = PARAMETER_BASE) {
        cTBNetMessage m{UWORD(length)};
        m.SetDataBufferUWORD(tag, 0);
        m.mConnectionId = peer ? 3 : LOCAL_CONNECTION;
        m.mDestination = to.GetHandle();
        m.mSource = 0x21;
        m.mMethod = method;
        if (peer)
            gRegistryRouter->PostConnectionMessage(m, SERIAL);
        else
            gRegistryRouter->PostLocalMessage(m);
    };
    auto hold = [&](ULONG ticket) {
        cSyscallPollLocker lock;
        gRegistryRouter->HoldPeerMessages(holder.GetHandle(), ticket);
    };
    const auto release = ReleaseHeld;
    const auto tags = Tags;
    hold(1);
    post(object, 1, true);
    post(holder, 2, true);
    post(object, 3, true, M_REPLY_OK);
    post(object, 4, false);
    Poll();
    hold(2);
    post(object, 5, true);
    Poll();
    QCOMPARE(tags(holder), QList<int>({2}));
    QCOMPARE(tags(object), QList<int>({3, 4}));
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
    QCOMPARE(gRegistryRouter->GetConnectionBacklog(3), ULONG(2));
    if (ended) {
        {
            cSyscallPollLocker lock;
            gRegistryRouter->ConnectionTerminated(3, false, SERIAL);
        }
        // Gone at once, not only once the hold ends.
        QCOMPARE(gRegistryRouter->GetConnectionBacklog(3), ULONG(0));
        QCOMPARE(gRegistryRouter->MessagePool().DynamicPool().GetBytesInUse(), ULONG(0));
        const cStaticTBNetMessPool& pool = gRegistryRouter->MessagePool().StaticPool();
        QCOMPARE(pool.GetNumberOfFreeMessages(), pool.GetNumberOfMessagesMade());
        release(2, true);
        Poll();
        QCOMPARE(tags(object), QList<int>({3, 4}));
    } else {
        // The first is let go while the second still waits; a message
        // queued after it comes behind it, and it is not set aside again.
        release(1, false);
        post(object, 6, false);
        Poll();
        QCOMPARE(tags(object), QList<int>({3, 4, 1, 6}));
        release(2, true);
        post(object, 7, true);
        Poll();
        QCOMPARE(tags(object), QList<int>({3, 4, 1, 6, 5, 7}));
    }
    QCOMPARE(gRegistryRouter->GetConnectionBacklog(3), ULONG(0));
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
    const cStaticTBNetMessPool& pool = gRegistryRouter->MessagePool().StaticPool();
    QCOMPARE(pool.GetNumberOfFreeMessages(), pool.GetNumberOfMessagesMade());
    QCOMPARE(gRegistryRouter->MessagePool().DynamicPool().GetBytesInUse(), ULONG(0));
}

// While work that sets some objects is pending, a peer's request to
// another object is delivered at once; one to an object the work sets
// waits, and so does what its source, or that object, is asked after it.
// A controller's request (a local message marked mUserRequest) and one to
// an object that acts on others wait for every ticket; other local
// messages are never held. Each is let go in the order it came.
void tst_Registry::heldMessagesAreThoseTheWorkCanChange()
{
    cRegistryScope scope;
    cProbeObject holder("Holder"), set("Set"), other("Other"), actor("Actor");
    constexpr UWORD CONNECTION = 3;
    auto post = [&](cProbeObject& to, UWORD tag, unsigned long long serial, bool user = false) {
        cTBNetMessage m{2};
        m.SetDataBufferUWORD(tag, 0);
        m.mConnectionId = serial ? UWORD(CONNECTION + serial) : LOCAL_CONNECTION;
        m.mDestination = to.GetHandle();
        m.mSource = 0x21;
        m.mMethod = PARAMETER_BASE;
        m.mUserRequest = user;
        if (serial)
            gRegistryRouter->PostConnectionMessage(m, serial);
        else
            gRegistryRouter->PostLocalMessage(m);
    };
    auto hold = [&](ULONG ticket, const cProbeObject* object) {
        cSyscallPollLocker lock;
        gRegistryRouter->HoldPeerMessages(
            holder.GetHandle(), ticket,
            object ? std::make_shared<const std::vector<UWORD>>(1, object->GetHandle()) : nullptr);
    };
    const auto release = ReleaseHeld;
    const auto tags = Tags;
    {
        cSyscallPollLocker lock;
        gRegistryRouter->MarkActsOnOthers(actor.GetHandle());
    }
    // Connections 1 and 2 (serials 1 and 2).
    hold(1, &set);
    post(set, 1, 1);
    post(other, 2, 2);
    post(other, 3, 1);
    post(set, 4, 2);
    post(other, 5, 0, true);
    post(actor, 6, 2);
    post(other, 7, 0);
    Poll();
    QCOMPARE(tags(other), QList<int>({2, 7}));
    QVERIFY(tags(set).isEmpty() && tags(actor).isEmpty());
    QCOMPARE(gRegistryRouter->GetHeldUserRequests(0x21), ULONG(1));
    release(1, true);
    Poll();
    QCOMPARE(tags(set), QList<int>({1, 4}));
    QCOMPARE(tags(other), QList<int>({2, 7, 3, 5}));
    QCOMPARE(tags(actor), QList<int>({6}));
    QCOMPARE(gRegistryRouter->GetHeldUserRequests(0x21), ULONG(0));

    // Two tickets: a request behind one of its source's that waits for the
    // later ticket waits with it; one to an object with a request waiting
    // goes behind that, after the work on the object is done.
    hold(2, &set);
    hold(3, &other);
    post(other, 8, 3);
    post(set, 9, 3);
    Poll();
    release(2, false);
    post(set, 10, 4);
    post(actor, 11, 4);
    Poll();
    QCOMPARE(tags(set), QList<int>({1, 4}));
    QCOMPARE(tags(actor), QList<int>({6}));
    release(3, true);
    Poll();
    QCOMPARE(tags(other), QList<int>({2, 7, 3, 5, 8}));
    QCOMPARE(tags(set), QList<int>({1, 4, 9, 10}));
    QCOMPARE(tags(actor), QList<int>({6, 11}));
    for (UWORD connection = 1; connection <= 4; ++connection)
        QCOMPARE(gRegistryRouter->GetConnectionBacklog(UWORD(CONNECTION + connection)), ULONG(0));
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
}

// A status the holder sets while a hold lasts, and what is posted while
// that is delivered (a block's inform to its front end, a MIDI string
// reaching the MIDI map, which posts its controller's request), is the
// holder's work: it is never set aside, and HolderWorkQueued tells whether any of it
// still waits for delivery. A peer's request to the same object waits.
void tst_Registry::holdersWorkIsNeverHeldAndIsWaitedFor()
{
    cRegistryScope scope;
    cProbeObject holder("Holder"), relay("Relay"), target("Target");
    const auto tags = Tags;
    // The holder's work starts at a status it sets.
    auto message = [&holder](const cProbeObject& from, const cProbeObject& to, UWORD tag) {
        cTBNetMessage m{2};
        m.SetDataBufferUWORD(tag, 0);
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = to.GetHandle();
        m.mSource = from.GetHandle();
        m.mMethod = &from == &holder ? UWORD(M_ALL_SET_CURRENT_STORE) : UWORD(PARAMETER_BASE);
        return m;
    };
    bool queuedDuringRelay = false;
    relay.mOnMessage = [&](const cTBNetMessage&) {
        cTBNetMessage caused = message(relay, target, 2);
        caused.mUserRequest = true;
        gRegistryRouter->PostLocalMessage(caused);
        queuedDuringRelay = gRegistryRouter->HolderWorkQueued();
    };
    {
        cSyscallPollLocker lock;
        gRegistryRouter->HoldPeerMessages(holder.GetHandle(), 1,
                                          std::make_shared<const std::vector<UWORD>>(1, target.GetHandle()));
        QVERIFY(!gRegistryRouter->HolderWorkQueued());
    }
    gRegistryRouter->PostLocalMessage(message(holder, relay, 1));
    cTBNetMessage peer = message(holder, target, 3);
    peer.mConnectionId = 3;
    peer.mSource = 0x21;
    peer.mMethod = PARAMETER_BASE;
    gRegistryRouter->PostConnectionMessage(peer, 10);
    {
        cSyscallPollLocker lock;
        QVERIFY(gRegistryRouter->HolderWorkQueued());
    }
    Poll();
    QVERIFY(queuedDuringRelay);
    QCOMPARE(tags(relay), QList<int>({1}));
    QCOMPARE(tags(target), QList<int>({2}));
    {
        cSyscallPollLocker lock;
        QVERIFY(!gRegistryRouter->HolderWorkQueued());
    }
    ReleaseHeld(1, true);
    Poll();
    QCOMPARE(tags(target), QList<int>({2, 3}));
    // Once the hold ended, what the holder posts is no work of one.
    gRegistryRouter->PostLocalMessage(message(holder, relay, 4));
    {
        cSyscallPollLocker lock;
        QVERIFY(!gRegistryRouter->HolderWorkQueued());
    }
    Poll();
}

// A burst that outgrows the pool: once delivered, the pool is back at its
// start, so the process does not keep the burst's high-water mark.
void tst_Registry::poolGivesBackItsGrowthOnceDrained()
{
    cRegistryScope scope;
    cProbeObject probe("Probe");
    const cStaticTBNetMessPool& pool = gRegistryRouter->MessagePool().StaticPool();
    const ULONG start = cTBNetMessagePool::STATIC_INITIAL_COUNT;
    cTBNetMessage m(32); // too long to be queued in place
    m.mConnectionId = 0;
    m.mDestination = probe.GetHandle();
    m.mSource = 0x21;
    m.mMethod = PARAMETER_BASE;
    const int burst = int(start) * 2 + 1;
    for (int i = 0; i < burst; ++i)
        gRegistryRouter->PostLocalMessage(m);
    QVERIFY(pool.GetNumberOfMessagesMade() > start * 2);
    Poll();
    QCOMPARE(int(probe.mReceived.size()), burst);
    QCOMPARE(pool.GetNumberOfMessagesMade(), start);
    QCOMPARE(pool.GetNumberOfFreeMessages(), start);
}

void tst_Registry::postsOfAnActorTakeItsRequestsPlace_data()
{
    // A source asks an object that acts on others, then another object,
    // as a peer or a controller, on an idle registry or set aside by a hold
    // and let go together; or as internal traffic. want: what the other
    // object gets (the actor posts 101 and 102 while it handles the first).
    QTest::addColumn<bool>("peer");
    QTest::addColumn<bool>("user");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QList<int>>("want");
    QTest::newRow("a peer's") << true << false << false << QList<int>({101, 102, 2});
    QTest::newRow("a controller's") << false << true << false << QList<int>({101, 102, 2});
    QTest::newRow("a peer's, let go together") << true << false << true << QList<int>({101, 102, 2});
    QTest::newRow("internal") << false << false << false << QList<int>({2, 101, 102});
}

// What an object that acts on others posts while it handles a request
// goes ahead of what its source asked after that request.
void tst_Registry::postsOfAnActorTakeItsRequestsPlace()
{
    QFETCH(bool, peer);
    QFETCH(bool, user);
    QFETCH(bool, held);
    QFETCH(QList<int>, want);
    cRegistryScope scope;
    cProbeObject holder("Holder"), actor("Actor"), other("Other");
    constexpr unsigned long long SERIAL = 10;
    const auto message = [](cProbeObject& to, UWORD tag, UWORD source) {
        cTBNetMessage m{2};
        m.SetDataBufferUWORD(tag, 0);
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = to.GetHandle();
        m.mSource = source;
        m.mMethod = PARAMETER_BASE;
        return m;
    };
    actor.mOnMessage = [&](const cTBNetMessage&) {
        for (UWORD tag : {101, 102})
            gRegistryRouter->PostLocalMessage(message(other, tag, actor.GetHandle()));
    };
    const auto post = [&](cProbeObject& to, UWORD tag) {
        cTBNetMessage m = message(to, tag, 0x21);
        m.mUserRequest = user;
        if (!peer) {
            gRegistryRouter->PostLocalMessage(m);
            return;
        }
        m.mConnectionId = 3;
        gRegistryRouter->PostConnectionMessage(m, SERIAL);
    };
    {
        cSyscallPollLocker lock;
        gRegistryRouter->MarkActsOnOthers(actor.GetHandle());
        if (held)
            gRegistryRouter->HoldPeerMessages(holder.GetHandle(), 1);
    }
    post(actor, 1);
    post(other, 2);
    Poll();
    if (held) {
        QVERIFY(Tags(actor).isEmpty() && Tags(other).isEmpty());
        ReleaseHeld(1, true);
        Poll();
    }
    QCOMPARE(Tags(actor), QList<int>({1}));
    QCOMPARE(Tags(other), want);
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
    QCOMPARE(gRegistryRouter->GetConnectionBacklog(3), ULONG(0));
}

void tst_Registry::waitingThreadGoesBeforeTheNextMessage()
{
    // A poll pass draining a queue of messages lets a thread that waits
    // for the poll lock in after the message it is delivering: a steady
    // stream (meters) must not keep the user interface's thread out.
    cRegistryScope scope;
    cProbeObject a("A");
    constexpr int MESSAGES = 50;
    std::atomic<int> delivered{0};
    QSemaphore entered, release;
    a.mOnMessage = [&](const cTBNetMessage&) {
        if (delivered.fetch_add(1) == 0) {
            entered.release();
            release.acquire();
        }
    };
    for (int i = 0; i < MESSAGES; ++i) {
        cTBNetMessage m(2);
        m.SetDataBufferUWORD(UWORD(i), 0);
        m.mConnectionId = 0;
        m.mSource = 0;
        m.mDestination = a.GetHandle();
        m.mMethod = PARAMETER_BASE;
        gRegistryRouter->PostLocalMessage(m);
    }
    std::thread poller([] { gRegistryRouter->SyscallPoll(); });
    if (!entered.tryAcquire(1, 60000)) {
        // Joined before failing: a joinable thread would end the program.
        release.release();
        poller.join();
        QFAIL("the first message was not delivered within 60 s");
    }
    std::atomic<int> seen{-1};
    std::thread waiter([&] {
        SyscallMessagesPollLock();
        seen = delivered.load();
        SyscallMessagesPollUnLock();
    });
    const bool waiting = QTest::qWaitFor([] { return gRegistryRouter->MessagesPollLockHasWaiters(); }, 60000);
    release.release();
    poller.join();
    waiter.join();
    QVERIFY(waiting);
    QCOMPARE(seen.load(), 1);
    QCOMPARE(delivered.load(), MESSAGES);
    QCOMPARE(int(a.mReceived.size()), MESSAGES);
}

void tst_Registry::tickThenPostsThenTock()
{
    cRegistryScope scope;
    QStringList journal;
    cProbeObject a("A", 1, true, false), b("B", 1, true, false), c("C", 1, false, true);
    cProbeObject d("D");
    for (cProbeObject* p : {&a, &b, &c, &d})
        p->mJournal = &journal;
    auto postToD = [&d]() {
        cTBNetMessage m(2);
        m.SetDataBufferUWORD(1, 0);
        m.mConnectionId = 0;
        m.mDestination = d.GetHandle();
        m.mMethod = PARAMETER_BASE;
        SyscallSendMessage(m);
    };
    a.mOnTick = postToD;
    b.mOnTick = postToD;

    cTBNetMessage tick;
    tick.mConnectionId = 0;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
    QCOMPARE(journal, QStringList({"A:tick", "B:tick", "D:msg", "D:msg", "C:tock"}));
}

void tst_Registry::objectsLeaveScanListsDuringWalk()
{
    cRegistryScope scope;
    QStringList journal;
    auto* a = new cProbeObject("A", 0, true, true);
    auto* b = new cProbeObject("B", 0, true, true);
    auto* c = new cProbeObject("C", 0, true, true);
    for (cProbeObject* p : {a, b, c})
        p->mJournal = &journal;
    // A takes B out of both lists and then leaves itself; C joins a new object.
    cProbeObject* late = nullptr;
    a->mOnTick = [&]() {
        delete b;
        b = nullptr;
        a->Unregister();
    };
    c->mOnTick = [&]() { late = new cProbeObject("Late", 0, true, false); late->mJournal = &journal; };

    cTBNetMessage tick;
    tick.mConnectionId = 0;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
    QCOMPARE(journal, QStringList({"A:tick", "C:tick", "Late:tick", "C:tock"}));

    journal.clear();
    c->mOnTick = nullptr;
    PostAndPoll(tick);
    QCOMPARE(journal, QStringList({"C:tick", "Late:tick", "C:tock"}));
    delete a;
    delete c;
    delete late;
}

// Leaving between walks, in any order and past the point where the list is
// compacted, keeps the tick order of those that stay; a newcomer ticks last.
void tst_Registry::objectsLeaveScanListsBetweenWalks()
{
    cRegistryScope scope;
    QStringList journal;
    std::vector<std::unique_ptr<cProbeObject>> probes;
    for (int i = 0; i < 10; ++i) {
        probes.emplace_back(new cProbeObject(QByteArray::number(i).constData(), 0, true, i % 2 == 0));
        probes.back()->mJournal = &journal;
    }
    cTBNetMessage tick;
    tick.mConnectionId = 0;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    const auto ticked = [&]() {
        journal.clear();
        PostAndPoll(tick);
        return journal.join(' ');
    };

    for (int i : {7, 2, 9})
        probes[size_t(i)].reset();
    QCOMPARE(ticked(), QStringLiteral("0:tick 1:tick 3:tick 4:tick 5:tick 6:tick 8:tick 0:tock 4:tock 6:tock 8:tock"));
    for (int i : {0, 5, 3})
        probes[size_t(i)].reset();
    QCOMPARE(ticked(), QStringLiteral("1:tick 4:tick 6:tick 8:tick 4:tock 6:tock 8:tock"));
    probes.emplace_back(new cProbeObject("New", 0, true, true));
    probes.back()->mJournal = &journal;
    probes[6].reset();
    QCOMPARE(ticked(), QStringLiteral("1:tick 4:tick 8:tick New:tick 4:tock 8:tock New:tock"));
    probes.clear();
    QCOMPARE(ticked(), QString());
}

void tst_Registry::messpoolsDump()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        cRegistryScope scope;
        gRegistryRouter->PrintMesspools();

        QFile file("Messpools.txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QCOMPARE(lines.size(), 3); // two lines and the final newline
        QVERIFY(lines[0].startsWith("-------------------Messpools Printout: "));
        QVERIFY(lines[1].startsWith("----------------------------------End: "));
        QCOMPARE(lines[0].mid(lines[0].indexOf(": ") + 2), lines[1].mid(lines[1].indexOf(": ") + 2));

        // With messages queued, one line each; a peer's request writes nothing.
        cProbeObject target("Target");
        cTBNetMessage queued(2);
        queued.mConnectionId = 0;
        queued.mDestination = target.GetHandle();
        queued.mSource = 0;
        queued.mMethod = PARAMETER_BASE + 3;
        gRegistryRouter->PostLocalMessage(queued);
        gRegistryRouter->PrintMesspools();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        file.close();
        QVERIFY(all.contains("Message - Connection ID: 0   RawMethod: 4099  Adjusted: 3  PARAMETER_BASE method   "
                             "Length: 2   Source: \"Registry\"   Destination: \"Target\""));
        Poll();

        // Asked by message: the request itself is still queued while it is served.
        QVERIFY(QFile::remove("Messpools.txt"));
        cTBNetMessage dump;
        dump.mConnectionId = 0;
        dump.mDestination = REGISTRY_HANDLE;
        dump.mMethod = M_TEST_PRINT_MESS_POOLS;
        PostAndPoll(dump);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Is: M_TEST_PRINT_MESS_POOLS"));
        file.close();

        QVERIFY(QFile::remove("Messpools.txt"));
        dump.mConnectionId = 2;
        gRegistryRouter->SendLocalMessage(dump);
        QVERIFY(!QFile::exists("Messpools.txt"));
    }
    QDir::setCurrent(previous);
}

void tst_Registry::unknownRegistryMethodIsIgnored()
{
    cRegistryScope scope;
    cProbeObject asker("Asker");
    cTBNetMessage odd;
    odd.mConnectionId = 0;
    odd.mDestination = REGISTRY_HANDLE;
    odd.mSource = asker.GetHandle();
    odd.mMethod = 0x1234;
    PostAndPoll(odd);
    QVERIFY(asker.mReceived.empty());
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
}

ZRM_TEST_GUILESS_MAIN(tst_Registry)

} // namespace ZRM_TOPIC

#include "tst_registry.moc"
