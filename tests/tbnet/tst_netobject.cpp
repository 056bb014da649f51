// The link handshake between net objects, driven by hand-built messages
// and delivered through the registry's poll.
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
// Reduces messages to their method numbers in order of arrival, so one comparison catches a
// missing, extra or misplaced message.
std::vector<UWORD> Methods(const std::vector<cTBNetMessage>& messages)
{
    std::vector<UWORD> methods;
    for (const auto& m : messages)
        methods.push_back(m.mMethod);
    return methods;
}

// Asks the source to inform a subscriber, as if the subscriber had sent the request. The parameter
// is an index, to which the base is added here; connection 0 stands for this process. The request
// has been delivered when the call returns.
void Subscribe(cNetObject& source, UWORD connectionId, UWORD subscriber, UWORD destinationMethod,
               UWORD parameter, UBYTE sync, UBYTE datagram = 0)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, source.GetHandle(), connectionId,
                                subscriber, destinationMethod, UWORD(PARAMETER_BASE + parameter),
                                datagram, sync));
}
} // namespace

// Each test makes its own registry scope before its probes, so the probes are destroyed while the
// registry still exists.
class tst_NetObject : public QObject
{
    Q_OBJECT
private slots:
    void subscribeWithSyncOnce();
    void twoDestinationMethodsTwoEntries();
    void informSkipsOriginatorNewestFirst();
    void unsubscribeAndDeleteListCounts();
    void unregisterTellsEveryInformer();
    void unregisterTellsEverySubscriber();
    void subscriptionOfAnEndedSubscriberIsUndone_data();
    void subscriptionOfAnEndedSubscriberIsUndone();
    void connectionTerminatedRemovesOnlyThatConnection();
    void datagramSubscriptions();
    void refusedRequests_data();
    void refusedRequests();
    void updateReplyFailForStoreUpdates_data();
    void updateReplyFailForStoreUpdates();
};

void tst_NetObject::subscribeWithSyncOnce()
{
    cRegistryScope scope;
    cProbeObject source("Source");
    cProbeObject subscriber("Subscriber");
    // Written straight into the value, so nothing is informed and 0x4242 can reach the subscriber
    // only through Sync.
    source.mValues[1] = 0x4242;

    Subscribe(source, 0, subscriber.GetHandle(), 0x1003, 1, 1);
    // The order matters: the subscriber notes the source on its delete list before the first value
    // arrives.
    QCOMPARE(Methods(subscriber.mReceived), (std::vector<UWORD>{M_OBJECT_ADD_TO_DELETE_LIST, 0x1003}));
    QCOMPARE(subscriber.mReceived[0].mSource, source.GetHandle());
    QCOMPARE(subscriber.mReceived[1].GetDataBufferUWORD(0), UWORD(0x4242));
    QCOMPARE(subscriber.GetDeleteListCount(0, source.GetHandle()), UWORD(1));

    subscriber.mReceived.clear();
    // A repeated request is dropped without an answer. A second acknowledgement would raise the
    // subscriber's count to 2 for a single inform entry.
    Subscribe(source, 0, subscriber.GetHandle(), 0x1003, 1, 1);
    QVERIFY(subscriber.mReceived.empty());
    QCOMPARE(source.GetNumberOfInformListItems(PARAMETER_BASE + 1), UWORD(1));
}

void tst_NetObject::twoDestinationMethodsTwoEntries()
{
    cRegistryScope scope;
    cProbeObject source("Source");
    cProbeObject subscriber("Subscriber");
    Subscribe(source, 0, subscriber.GetHandle(), 0x1000, 0, 0);
    // The destination method is part of what makes an entry distinct, so the same subscriber and
    // parameter give two entries here.
    Subscribe(source, 0, subscriber.GetHandle(), 0x1001, 0, 0);
    QCOMPARE(source.GetNumberOfInformListItems(PARAMETER_BASE), UWORD(2));
    QCOMPARE(Methods(subscriber.mReceived),
             (std::vector<UWORD>{M_OBJECT_ADD_TO_DELETE_LIST, M_OBJECT_ADD_TO_DELETE_LIST}));
    // The delete list holds a count for each source, one for each inform entry, so it takes two
    // removals to clear.
    QCOMPARE(subscriber.GetDeleteListCount(0, source.GetHandle()), UWORD(2));
}

void tst_NetObject::informSkipsOriginatorNewestFirst()
{
    cRegistryScope scope;
    QStringList journal;
    cProbeObject source("Source");
    cProbeObject a("A"), b("B"), c("C");
    for (cProbeObject* p : {&a, &b, &c}) {
        Subscribe(source, 0, p->GetHandle(), 0x1002, 0, 0);
        // Drops the acknowledgement of the subscription and only then attaches the journal, so the
        // journal holds nothing but the informs.
        p->mReceived.clear();
        p->mJournal = &journal;
    }
    // A change that came from B: everybody else hears it, newest first.
    cTBNetMessage change(2);
    change.SetDataBufferUWORD(77, 0);
    // The originator is recognised by connection and source handle together; these two name B.
    change.mConnectionId = 0;
    change.mSource = b.GetHandle();
    change.mMethod = PARAMETER_BASE;
    source.InformOtherObjects(change);
    Poll();
    // B is left out, and the others hear in the reverse of the order in which they subscribed.
    QCOMPARE(journal, QStringList({"C:msg", "A:msg"}));
    // Each entry puts its own destination method and the informing object's handle into the
    // message: C gets 0x1002 and not PARAMETER_BASE, and sees the source and not B.
    QCOMPARE(c.mReceived.at(0).mMethod, UWORD(0x1002));
    QCOMPARE(c.mReceived.at(0).mSource, source.GetHandle());
    QCOMPARE(c.mReceived.at(0).GetDataBufferUWORD(0), UWORD(77));
    QVERIFY(b.mReceived.empty());

    // A change of the object's own (connection id 0xFFFF) reaches everybody.
    journal.clear();
    source.Change(0, 5);
    Poll();
    QCOMPARE(journal, QStringList({"C:msg", "B:msg", "A:msg"}));
}

void tst_NetObject::unsubscribeAndDeleteListCounts()
{
    cRegistryScope scope;
    cProbeObject source("Source");
    cProbeObject subscriber("Subscriber");
    const UWORD s = subscriber.GetHandle();

    // Removing what was never added sends nothing.
    PostAndPoll(MakeLinkMessage(M_OBJECT_REMOVE_FROM_INFORM_LIST, source.GetHandle(), 0, s, 0x1000,
                                PARAMETER_BASE, 0, 0));
    QVERIFY(subscriber.mReceived.empty());

    Subscribe(source, 0, s, 0x1000, 0, 0);
    PostAndPoll(MakeLinkMessage(M_OBJECT_REMOVE_FROM_INFORM_LIST, source.GetHandle(), 0, s, 0x1000,
                                PARAMETER_BASE, 0, 0));
    // Each successful step is acknowledged once, so the count on the subscriber's side rises to 1
    // and falls back to 0.
    QCOMPARE(Methods(subscriber.mReceived), (std::vector<UWORD>{M_OBJECT_ADD_TO_DELETE_LIST,
                                                                M_OBJECT_REMOVE_FROM_DELETE_LIST}));
    QCOMPARE(source.GetNumberOfInformListItems(PARAMETER_BASE), UWORD(0));
    QCOMPARE(subscriber.GetDeleteListCount(0, source.GetHandle()), UWORD(0));

    // A further 13 finds nothing to lower.
    cTBNetMessage extra;
    // Built by hand, because the source itself has no entry left that would make it send this.
    extra.mConnectionId = 0;
    extra.mDestination = s;
    extra.mSource = source.GetHandle();
    extra.mMethod = M_OBJECT_REMOVE_FROM_DELETE_LIST;
    PostAndPoll(extra);
    // The count stays at 0; an unsigned word lowered further would wrap to 65535.
    QCOMPARE(subscriber.GetDeleteListCount(0, source.GetHandle()), UWORD(0));
}

void tst_NetObject::unregisterTellsEveryInformer()
{
    cRegistryScope scope;
    cProbeObject s1("S1"), s2("S2"), s3("S3");
    // On the heap, so that the test can end it while its informers live on.
    auto* subscriber = new cProbeObject("Subscriber");
    for (cProbeObject* s : {&s1, &s2, &s3})
        Subscribe(*s, 0, subscriber->GetHandle(), 0x1000, 0, 0);
    for (cProbeObject* s : {&s1, &s2, &s3})
        QCOMPARE(s->GetNumberOfInformListItems(PARAMETER_BASE), UWORD(1));

    delete subscriber; // unregisters: one method 9 to each informer
    // Counted before the poll: unregistering only queues the messages, and the inform entries
    // remain until they are delivered.
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(3));
    Poll();
    for (cProbeObject* s : {&s1, &s2, &s3}) {
        QCOMPARE(s->mReceived.back().mMethod, UWORD(M_OBJECT_DELETED));
        QCOMPARE(s->GetNumberOfInformListItems(PARAMETER_BASE), UWORD(0));
        // With its entry gone, a source that changes posts nothing, which the empty buffer after
        // the loop confirms.
        s->Change(0, 1);
    }
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
}

// A source that ends tells its subscribers too, local and remote, so that
// none keeps a delete entry (or, linked both ways, an inform entry) naming
// its handle; each hears it once however many subscriptions it held.
void tst_NetObject::unregisterTellsEverySubscriber()
{
    cRegistryScope scope;
    auto* source = new cProbeObject("Source");
    // Kept because the handle is still needed after the source has been deleted.
    const UWORD h = source->GetHandle();
    cProbeObject single("Single"), twice("Twice"), both("Both Ways");
    Subscribe(*source, 0, single.GetHandle(), 0x1000, 0, 0);
    Subscribe(*source, 0, twice.GetHandle(), 0x1000, 0, 0);
    // A second subscription by the same object, on another parameter, raises its count to 2 but
    // must not bring a second notice.
    Subscribe(*source, 0, twice.GetHandle(), 0x1001, 1, 0);
    Subscribe(*source, 0, both.GetHandle(), 0x1000, 2, 0);
    // The reverse link: here the source is the subscriber, so its handle also stands in an inform
    // list.
    Subscribe(both, 0, h, 0x1002, 0, 0);
    // A remote subscriber, handle 40 over connection 7, whose messages end up in the recording
    // network.
    Subscribe(*source, 7, 40, 0x1003, 3, 0);
    QCOMPARE(twice.GetDeleteListCount(0, h), UWORD(2));
    QCOMPARE(both.GetNumberOfInformListItems(PARAMETER_BASE), UWORD(1));
    for (cProbeObject* p : {&single, &twice, &both})
        p->mReceived.clear();
    // Drops what the subscriptions themselves have sent, so the counts below cover the deletion
    // alone.
    RecordingNetwork().mSentMessages.clear();

    delete source;
    Poll();
    for (cProbeObject* p : {&single, &twice, &both}) {
        QCOMPARE(Methods(p->mReceived), (std::vector<UWORD>{M_OBJECT_DELETED}));
        QCOMPARE(p->mReceived[0].mSource, h);
        // One notice clears the whole entry, even where the count was 2.
        QCOMPARE(p->GetDeleteListLength(), size_t(0));
    }
    // The same notice also removes the inform entry that named the ended source.
    QCOMPARE(both.GetNumberOfInformListItems(PARAMETER_BASE), UWORD(0));
    const auto& sent = RecordingNetwork().mSentMessages;
    // The remote subscriber is told once, over its own connection and under its own handle.
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mMethod, UWORD(M_OBJECT_DELETED));
    QCOMPARE(sent[0].mConnectionId, UWORD(7));
    QCOMPARE(sent[0].mDestination, UWORD(40));
    QCOMPARE(sent[0].mSource, h);
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
}

void tst_NetObject::subscriptionOfAnEndedSubscriberIsUndone_data()
{
    QTest::addColumn<bool>("endsFirst");
    QTest::newRow("subscriber ended before the subscription was sent") << true;
    QTest::newRow("subscriber ended with the subscription queued") << false;
}

// A link made from handles found earlier can reach a source after its
// subscriber ended: the source must not go on informing the free handle,
// nor whoever is given it next.
void tst_NetObject::subscriptionOfAnEndedSubscriberIsUndone()
{
    QFETCH(bool, endsFirst);
    cRegistryScope scope;
    cProbeObject source("Source");
    auto* subscriber = new cProbeObject("Subscriber");
    const UWORD h = subscriber->GetHandle();
    // Built while the subscriber still exists, with Sync set, so a source that accepted it would
    // at once send to a handle that is free.
    const cTBNetMessage subscribe = MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, source.GetHandle(), 0, h,
                                                    0x1000, PARAMETER_BASE, 0, 1);
    if (endsFirst) {
        // In this order the request is posted when the handle is already free; in the other it is
        // queued first and the handle is freed before the poll. Either way the source handles it
        // after the subscriber has ended.
        delete subscriber;
        gRegistryRouter->PostLocalMessage(subscribe);
    } else {
        gRegistryRouter->PostLocalMessage(subscribe);
        delete subscriber;
    }
    Poll();
    // No entry is left on the source, and the exchange that undoes it leaves no message waiting.
    QCOMPARE(source.GetNumberOfInformListItems(PARAMETER_BASE), UWORD(0));
    QCOMPARE(source.GetDeleteListLength(), size_t(0));
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
}

void tst_NetObject::connectionTerminatedRemovesOnlyThatConnection()
{
    cRegistryScope scope;
    cProbeObject source("Source");
    Subscribe(source, 5, 40, 0x1000, 0, 0);
    // The same handle over another connection is another subscriber, so only the connection id
    // tells these two entries apart.
    Subscribe(source, 6, 40, 0x1000, 0, 0);
    Subscribe(source, 5, 41, 0x1000, 1, 0);
    // Delete entries as if two remote sources had accepted our subscriptions.
    for (UWORD cid : {UWORD(5), UWORD(6)}) {
        cTBNetMessage ack;
        ack.mConnectionId = cid;
        ack.mDestination = source.GetHandle();
        // Handle 90 is used on both connections, so the delete entries too differ only by
        // connection.
        ack.mSource = 90;
        ack.mMethod = M_OBJECT_ADD_TO_DELETE_LIST;
        PostAndPoll(ack);
    }
    // Connection 5 ends: its inform entries on both parameters and its delete entry go, while
    // those of connection 6 stay.
    gRegistryRouter->ConnectionTerminated(5, true);
    QCOMPARE(source.GetNumberOfInformListItems(PARAMETER_BASE), UWORD(1));
    QCOMPARE(source.GetNumberOfInformListItems(PARAMETER_BASE + 1), UWORD(0));
    QCOMPARE(source.GetDeleteListCount(5, 90), UWORD(0));
    QCOMPARE(source.GetDeleteListCount(6, 90), UWORD(1));

    RecordingNetwork().mSentMessages.clear();
    // No poll is needed, since a message to a remote subscriber reaches the network during the
    // change itself.
    source.Change(0, 3);
    QCOMPARE(RecordingNetwork().mSentMessages.size(), size_t(1));
    QCOMPARE(RecordingNetwork().mSentMessages[0].mConnectionId, UWORD(6));
}

void tst_NetObject::datagramSubscriptions()
{
    cRegistryScope scope;
    cProbeObject source("Source");
    cProbeObject local("Local");
    // The last argument asks for datagrams.
    Subscribe(source, 0, local.GetHandle(), 0x1000, 0, 0, 1);
    Subscribe(source, 3, 50, 0x1007, 0, 0, 1);
    local.mReceived.clear();
    RecordingNetwork().mSentDatagrams.clear();
    RecordingNetwork().mSentMessages.clear();

    source.Change(0, 9);
    Poll();
    QCOMPARE(local.mReceived.size(), size_t(1)); // a local datagram is an ordinary post
    // The remote subscriber is served by datagram alone; the ordinary message list must stay
    // empty.
    QCOMPARE(RecordingNetwork().mSentDatagrams.size(), size_t(1));
    QCOMPARE(RecordingNetwork().mSentDatagrams[0].mMethod, UWORD(0x1007));
    QCOMPARE(RecordingNetwork().mSentDatagrams[0].mDestination, UWORD(50));
    QVERIFY(RecordingNetwork().mSentMessages.empty());
}

void tst_NetObject::refusedRequests_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("length");
    // The source has 4 parameters, indexes 0 to 3, so 4 is the first one past the end.
    QTest::newRow("subscribe past last parameter") << 6 << 4 << 10;
    // Gives the method number just below PARAMETER_BASE, which would turn into a huge index if the
    // base were subtracted without a check.
    QTest::newRow("subscribe below parameter base") << 6 << -1 << 10;
    // A complete subscription has 10 bytes; one byte less is refused although the parameter is
    // valid.
    QTest::newRow("subscribe of 9 bytes") << 6 << 0 << 9;
    QTest::newRow("subscribe empty") << 6 << 0 << 0;
    QTest::newRow("unsubscribe past last parameter") << 7 << 4 << 10;
    QTest::newRow("unsubscribe of 7 bytes") << 7 << 0 << 7;
}

void tst_NetObject::refusedRequests()
{
    QFETCH(int, method);
    QFETCH(int, parameter);
    QFETCH(int, length);
    cRegistryScope scope;
    cProbeObject source("Source", 4);
    cProbeObject subscriber("Subscriber");
    // The unsubscribe rows start with a real entry, so a request that was wrongly carried out
    // would show as a count of 0.
    if (method == 7)
        Subscribe(source, 0, subscriber.GetHandle(), 0x1000, 0, 0);
    subscriber.mReceived.clear();

    PostAndPoll(MakeLinkMessage(UWORD(method), source.GetHandle(), 0, subscriber.GetHandle(), 0x1000,
                                UWORD(PARAMETER_BASE + parameter), 0, 1, UWORD(length)));
    // Refusal is silent: the sender gets neither an acknowledgement nor a Sync value.
    QVERIFY(subscriber.mReceived.empty());
    QCOMPARE(source.GetNumberOfInformListItems(PARAMETER_BASE), UWORD(method == 7 ? 1 : 0));
}

void tst_NetObject::updateReplyFailForStoreUpdates_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("fails");
    QTest::newRow("absolute update") << 15 << true;
    QTest::newRow("relative update") << 19 << true;
    QTest::newRow("set current store") << 10 << false;
    QTest::newRow("unassigned 200") << 200 << false;
}

void tst_NetObject::updateReplyFailForStoreUpdates()
{
    QFETCH(int, method);
    QFETCH(bool, fails);
    cRegistryScope scope;
    // A plain net object, because the answers under test are those of the base class.
    cNetObject plain("Plain", 2, false, false);
    cProbeObject asker("Asker");
    cTBNetMessage request;
    request.mConnectionId = 0;
    request.mDestination = plain.GetHandle();
    request.mSource = asker.GetHandle();
    request.mMethod = UWORD(method);
    PostAndPoll(request);
    if (fails) {
        // An update that the object does not handle is answered with an empty failure, so the
        // asker is not left waiting.
        QCOMPARE(asker.mReceived.size(), size_t(1));
        QCOMPARE(asker.mReceived[0].mMethod, UWORD(M_REPLY_FAIL));
        QCOMPARE(asker.mReceived[0].GetLength(), UWORD(0));
        QCOMPARE(asker.mReceived[0].mSource, plain.GetHandle());
    } else {
        // Other requests that it does not handle are dropped without an answer.
        QVERIFY(asker.mReceived.empty());
    }
    // Unregistered by hand, while the object is whole and the registry scope still stands.
    plain.Unregister();
}

ZRM_TEST_GUILESS_MAIN(tst_NetObject)

} // namespace ZRM_TOPIC

#include "tst_netobject.moc"
