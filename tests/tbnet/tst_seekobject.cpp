// Seek objects: one look-up at a time, not-found answers, the handle cache
// and which replies count.
#include "TBNetTestSupport.h"
#include "cObjectHandleCache.h"
#include "cRegistryRouter.h"
#include "cSeekObject.h"
#include "TestMain.h"

#include <QtTest>

#include <string>

namespace ZRM_TOPIC
{

namespace {
// Holds the arguments of one FoundObject call. The path is copied into a string, so it can be
// compared after the call has returned.
struct sFound {
    std::string mPath;
    UWORD mConnectionId;
    UWORD mHandle;
};

// Records every answer instead of acting on it, so the size of mFound tells how often a look-up
// was answered, and a duplicate answer shows as one entry too many. The cache size is handed to
// cSeekObject unchanged.
class cTestSeeker : public cSeekObject
{
public:
    explicit cTestSeeker(UWORD cacheSize)
        : cSeekObject("Seeker", 0, false, cacheSize)
    {
    }
    // Unregisters here, while mFound and the FoundObject override still exist. By the time the
    // base destructor runs, both are gone.
    ~cTestSeeker() override { Unregister(); }
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override
    {
        mFound.push_back({path, connectionId, handle});
    }
    // Counts the entries kept under path, so 1 also proves that an answer was not stored twice. A
    // seeker without a cache counts as 0.
    int CachedItems(const char* path) const { return mCache ? mCache->CountItems(path) : 0; }

    std::vector<sFound> mFound;
};

// Builds a reply by hand so that a test can choose each field the seeker may check. The payload
// follows length: 2 or more carries the whole handle at offset 0, 1 carries only its low byte, and
// 0 carries nothing, which gives replies too short to name an object.
cTBNetMessage Reply(UWORD destination, UWORD method, UWORD connectionId, UWORD source,
                    UWORD length, UWORD handle)
{
    cTBNetMessage m(length);
    if (length >= 2)
        m.SetDataBufferUWORD(handle, 0);
    else if (length == 1)
        m.SetDataBufferUBYTE(UBYTE(handle), 0);
    m.mConnectionId = connectionId;
    m.mDestination = destination;
    m.mSource = source;
    m.mMethod = method;
    return m;
}

// Connection 3 leads to "UnitA", connection 4 to "UnitB"; finds of a host
// go out on connection 3.
void ConnectUnits()
{
    // Taken by reference, so the settings reach the recorder that the tests read and change later.
    auto& state = RecordingNetwork();
    state.mHostNames = {{3, "UnitA"}, {4, "UnitB"}};
    state.mFindConnectionAnswer = 3;
}
} // namespace

class tst_SeekObject : public QObject
{
    Q_OBJECT
private slots:
    void secondSeekWhilePendingIsRefused();
    void unknownNameIsNotFoundAndNotCached();
    void tooLongPathIsAnsweredNotFound();
    void cachedRemoteAnswerIsServedFromMemory();
    void sixItemsOverwriteTheFirstOfFive();
    void clearingByConnection();
    void staleHandleServedUntilCleared_data();
    void staleHandleServedUntilCleared();
    void onlyRepliesToTheLookUpCount_data();
    void onlyRepliesToTheLookUpCount();
    void cachedAnswerNeverNamesTheNextHolderOfTheId_data();
    void cachedAnswerNeverNamesTheNextHolderOfTheId();
    void lookUpGivenUpWhenItsConnectionEnds_data();
    void lookUpGivenUpWhenItsConnectionEnds();
};

// The second SeekObject returns true, meaning refused, because the first is still waiting for
// Poll. The single recorded answer shows that the refused path is dropped, not queued behind the
// first.
void tst_SeekObject::secondSeekWhilePendingIsRefused()
{
    // Declared first and so destroyed last, after the objects and the seeker that live within it.
    cRegistryScope scope;
    cProbeObject target("Target");
    cProbeObject other("Other");
    cTestSeeker seeker(5);
    QCOMPARE(seeker.SeekObject("Target"), false);
    QCOMPARE(seeker.SeekObject("Other"), true);
    Poll();
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QCOMPARE(seeker.mFound[0].mPath, std::string("Target"));
    // Connection 0 marks an object of this process, in contrast to the ids 3 and 4 used for other
    // units.
    QCOMPARE(seeker.mFound[0].mConnectionId, UWORD(0));
    QCOMPARE(seeker.mFound[0].mHandle, target.GetHandle());
    QVERIFY(!seeker.IsSeeking());
}

void tst_SeekObject::unknownNameIsNotFoundAndNotCached()
{
    cRegistryScope scope;
    cTestSeeker seeker(5);
    seeker.SeekObject("Nobody");
    Poll();
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QCOMPARE(seeker.mFound[0].mConnectionId, INVALID_CONNECTION);
    QCOMPARE(seeker.mFound[0].mHandle, INVALID_HANDLE);
    // A negative answer must leave no entry, or it could hide an object that takes this name
    // later.
    QCOMPARE(seeker.CachedItems("Nobody"), 0);
}

void tst_SeekObject::tooLongPathIsAnsweredNotFound()
{
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestSeeker seeker(5);
    // Exactly PATH_SIZE characters is the shortest length that is refused; PATH_SIZE - 1, tried
    // below, is the longest that passes.
    const std::string path(cSeekObject::PATH_SIZE, 'x');
    // False here does not mean the path was accepted, only that an answer will come. The seeker
    // counts as busy until Poll delivers the not-found answer, so a caller handles this case like
    // any other failed look-up.
    QCOMPARE(seeker.SeekObject(path.c_str()), false);
    QVERIFY(seeker.IsSeeking());
    Poll();
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QCOMPARE(seeker.mFound[0].mHandle, INVALID_HANDLE);
    QVERIFY(logger.Contains("refused"));

    // One character less is an ordinary look-up.
    seeker.mFound.clear();
    QCOMPARE(seeker.SeekObject(path.substr(1).c_str()), false);
    Poll();
    QCOMPARE(seeker.mFound.size(), size_t(1));
    // Comparing the whole path shows that the longest allowed one comes back without being cut.
    QCOMPARE(seeker.mFound[0].mPath, path.substr(1));
}

void tst_SeekObject::cachedRemoteAnswerIsServedFromMemory()
{
    cRegistryScope scope;
    ConnectUnits();
    cTestSeeker seeker(5);
    seeker.SeekObject("UnitA/Mixer");
    // This pass sends the find to the network, which only records it. The answer has to be posted
    // by hand.
    Poll();
    QCOMPARE(RecordingNetwork().mSentMessages.size(), size_t(1));
    // Plays the registry of UnitA: the reply comes over connection 3 from REGISTRY_HANDLE and
    // names handle 77, which the seeker reports and caches.
    PostAndPoll(Reply(seeker.GetHandle(), M_REPLY_OK, 3, REGISTRY_HANDLE, 2, 77));
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QCOMPARE(seeker.CachedItems("UnitA/Mixer"), 1);

    seeker.SeekObject("UnitA/Mixer");
    // The cached answer is queued as a message and not reported from inside SeekObject, so a
    // caller gets FoundObject only on a later pass, whether the answer was cached or not.
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(1));
    Poll();
    QCOMPARE(RecordingNetwork().mSentMessages.size(), size_t(1)); // nothing asked again
    QCOMPARE(seeker.mFound.size(), size_t(2));
    QCOMPARE(seeker.mFound[1].mConnectionId, UWORD(3));
    QCOMPARE(seeker.mFound[1].mHandle, UWORD(77));
    // Serving an answer from the cache must not store it a second time.
    QCOMPARE(seeker.CachedItems("UnitA/Mixer"), 1);
}

void tst_SeekObject::sixItemsOverwriteTheFirstOfFive()
{
    cRegistryScope scope;
    // Held by pointer, so the registered objects keep their addresses when the vector grows.
    std::vector<std::unique_ptr<cProbeObject>> objects;
    const char* names[] = {"One", "Two", "Three", "Four", "Five", "Six"};
    for (const char* name : names)
        objects.emplace_back(new cProbeObject(name));
    cTestSeeker seeker(5);
    for (const char* name : names) {
        seeker.SeekObject(name);
        // Each look-up must be answered before the next begins, since a seeker refuses a second
        // one while the first is pending.
        Poll();
    }
    // Five slots took One to Five, and Six then replaced the oldest entry. Only index 0 is lost;
    // indexes 1 to 5 are still cached once each.
    QCOMPARE(seeker.CachedItems("One"), 0);
    for (int i = 1; i < 6; ++i)
        QCOMPARE(seeker.CachedItems(names[i]), 1);
}

void tst_SeekObject::clearingByConnection()
{
    cObjectHandleCache cache(5);
    cache.AddObjectToCache("UnitA/Mixer", 3, 10);
    cache.AddObjectToCache("UnitB/Mixer", 4, 11);
    cache.AddObjectToCache("Local", 0, 12);
    // Drops only what was learned over connection 3. The entries for connections 4 and 0 must
    // survive, although UnitB/Mixer shares its last part with the dropped path.
    cache.ClearObjectCache(3);
    UWORD connectionId = 0;
    UWORD handle = 0;
    QVERIFY(!cache.TryCacheFind("UnitA/Mixer", connectionId, handle));
    QVERIFY(cache.TryCacheFind("UnitB/Mixer", connectionId, handle));
    QCOMPARE(handle, UWORD(11));
    QVERIFY(cache.TryCacheFind("Local", connectionId, handle));
    QCOMPARE(connectionId, UWORD(0));

    // INVALID_CONNECTION matches every entry, including the local one under connection 0.
    cache.ClearObjectCache(INVALID_CONNECTION);
    QVERIFY(!cache.TryCacheFind("UnitB/Mixer", connectionId, handle));
    QVERIFY(!cache.TryCacheFind("Local", connectionId, handle));
}

void tst_SeekObject::staleHandleServedUntilCleared_data()
{
    QTest::addColumn<int>("cacheSize");
    QTest::newRow("cache of 5") << 5;
    QTest::newRow("no cache") << 0;
}

// The cache does not follow the life of the objects it names: a deleted object's handle is served
// until the entry is cleared. Users of a cached handle must therefore expect that its object is
// gone.
void tst_SeekObject::staleHandleServedUntilCleared()
{
    QFETCH(int, cacheSize);
    cRegistryScope scope;
    cTestSeeker seeker{UWORD(cacheSize)};
    auto* temporary = new cProbeObject("Temporary");
    // Read before the delete, since the object cannot be asked for it afterwards.
    const UWORD handle = temporary->GetHandle();
    seeker.SeekObject("Temporary");
    Poll();
    delete temporary;

    seeker.SeekObject("Temporary");
    Poll();
    // With 5 slots the old handle comes back from memory. With 0 the registry is asked again and
    // no longer knows the name.
    QCOMPARE(seeker.mFound.back().mHandle, cacheSize > 0 ? handle : INVALID_HANDLE);

    // Local objects are cached under connection 0, so this forces the next look-up back to the
    // registry. The row without a cache makes the call too, and it must do no harm there.
    seeker.ClearObjectCache(0);
    seeker.SeekObject("Temporary");
    Poll();
    QCOMPARE(seeker.mFound.back().mHandle, INVALID_HANDLE);
}

void tst_SeekObject::onlyRepliesToTheLookUpCount_data()
{
    // answer: "injected" the reply below was taken; "notFound" it was taken
    // as not found; "registry" it was ignored and the registry's own answer
    // came; "pending" it was ignored and nothing else answers.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("connectionId");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("answer");
    QTest::newRow("name, registry, OK") << "Target" << 2 << 0 << 0 << 2 << "injected";
    QTest::newRow("name, other source") << "Target" << 2 << 0 << 5 << 2 << "registry";
    QTest::newRow("name, other connection") << "Target" << 2 << 3 << 0 << 2 << "registry";
    // A reply from the right place ends the look-up even when it is too short to hold a handle. It
    // counts as not found instead of leaving the seeker waiting.
    QTest::newRow("name, OK of 1 byte") << "Target" << 2 << 0 << 0 << 1 << "notFound";
    QTest::newRow("name, OK of 0 bytes") << "Target" << 2 << 0 << 0 << 0 << "notFound";
    QTest::newRow("host, its connection") << "UnitA/Mixer" << 2 << 3 << 0 << 2 << "injected";
    QTest::newRow("host, other unit") << "UnitA/Mixer" << 2 << 4 << 0 << 2 << "pending";
    QTest::newRow("host, unnamed connection") << "UnitA/Mixer" << 2 << 9 << 0 << 2 << "pending";
    QTest::newRow("host, other source") << "UnitA/Mixer" << 2 << 3 << 7 << 2 << "pending";
    // For a path with a host, the local registry may report failure but not success: FAIL on
    // connection 0 ends the look-up, while OK on connection 0, in the next row, is ignored.
    QTest::newRow("host, local FAIL") << "UnitA/Mixer" << 3 << 0 << 0 << 0 << "notFound";
    QTest::newRow("host, local OK") << "UnitA/Mixer" << 2 << 0 << 0 << 2 << "pending";
    QTest::newRow("host, FAIL on its connection") << "UnitA/Mixer" << 3 << 3 << 0 << 0 << "notFound";
}

void tst_SeekObject::onlyRepliesToTheLookUpCount()
{
    QFETCH(QString, path);
    QFETCH(int, method);
    QFETCH(int, connectionId);
    QFETCH(int, source);
    QFETCH(int, length);
    QFETCH(QString, answer);
    cRegistryScope scope;
    cRecordingLogger logger;
    ConnectUnits();
    cProbeObject target("Target");
    cTestSeeker seeker(5);

    seeker.SeekObject(path.toUtf8().constData());
    // Delivered before the registry's answer to the find.
    PostAndPoll(Reply(seeker.GetHandle(), UWORD(method), UWORD(connectionId), UWORD(source),
                      UWORD(length), 77));

    // The find for a host went to the recording network, which never answers, so an ignored reply
    // leaves the look-up open.
    if (answer == "pending") {
        QVERIFY(seeker.mFound.empty());
        QVERIFY(seeker.IsSeeking());
        QVERIFY(logger.Contains("ignored"));
        return;
    }
    // One answer also when the injected reply was taken: the registry's later answer to the same
    // find must not be reported as a second one.
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QVERIFY(!seeker.IsSeeking());
    if (answer == "injected") {
        QCOMPARE(seeker.mFound[0].mConnectionId, UWORD(connectionId));
        QCOMPARE(seeker.mFound[0].mHandle, UWORD(77));
    } else if (answer == "notFound") {
        QCOMPARE(seeker.mFound[0].mHandle, INVALID_HANDLE);
        QCOMPARE(seeker.CachedItems(path.toUtf8().constData()), 0);
    } else {
        QCOMPARE(seeker.mFound[0].mHandle, target.GetHandle());
        QVERIFY(logger.Contains("ignored"));
    }
}

void tst_SeekObject::cachedAnswerNeverNamesTheNextHolderOfTheId_data()
{
    // endWhileQueued: connection 3 ends (as the transport reports it) while
    // the answer from the cache waits in the buffer; otherwise the cache
    // outlived the connection (its object handles ends itself) and the id
    // was given again before the look-up. nextSerial: the connection given
    // id 3 next, 0 for none.
    QTest::addColumn<bool>("endWhileQueued");
    QTest::addColumn<int>("nextSerial");
    QTest::newRow("ends while answered, id given again") << true << 33;
    QTest::newRow("ends while answered, id free") << true << 0;
    QTest::newRow("ended before, id given again") << false << 33;
}

// Connection ids are reused, so an id alone does not prove that a cached handle is still meant for
// the same peer. The serial tells two holders of id 3 apart, and handle 77 from the first must
// never be reported for the second.
void tst_SeekObject::cachedAnswerNeverNamesTheNextHolderOfTheId()
{
    QFETCH(bool, endWhileQueued);
    QFETCH(int, nextSerial);
    cRegistryScope scope;
    ConnectUnits();
    auto& network = RecordingNetwork();
    cTestSeeker seeker(5);
    seeker.SeekObject("UnitA/Mixer");
    Poll();
    PostAndPoll(Reply(seeker.GetHandle(), M_REPLY_OK, 3, REGISTRY_HANDLE, 2, 77));
    QCOMPARE(seeker.CachedItems("UnitA/Mixer"), 1);
    seeker.mFound.clear();

    if (!endWhileQueued)
        network.mSerials[3] = static_cast<unsigned long long>(nextSerial);
    seeker.SeekObject("UnitA/Mixer");
    if (endWhileQueued) {
        QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(1));
        // The end is reported before the new serial is set, in the order in which an id becomes
        // free and is then given again. The queued answer is already out of date when Poll
        // delivers it.
        gRegistryRouter->ConnectionTerminated(3, false, 3);
        network.mSerials[3] = static_cast<unsigned long long>(nextSerial);
    }
    // With no connection to the host, the renewed search has nowhere to go and must end as not
    // found.
    if (nextSerial == 0)
        network.mFindConnectionAnswer = INVALID_CONNECTION;
    Poll();

    if (nextSerial == 0) {
        // Nothing leads to UnitA any more.
        QCOMPARE(seeker.mFound.size(), size_t(1));
        QCOMPARE(seeker.mFound[0].mConnectionId, INVALID_CONNECTION);
        QCOMPARE(seeker.mFound[0].mHandle, INVALID_HANDLE);
        return;
    }
    // Sought again, over the connection that holds the id now.
    QVERIFY(seeker.mFound.empty());
    QVERIFY(seeker.IsSeeking());
    // The first find and the repeated one. A single message would mean that the outdated cache
    // entry had been used.
    QCOMPARE(network.mSentMessages.size(), size_t(2));
    QCOMPARE(network.mSentMessages[1].mMethod, UWORD(M_REG_FIND_OBJECT));
    QCOMPARE(network.mSentMessages[1].mConnectionId, UWORD(3));
    // Handle 88 differs from the earlier 77, so a leftover of the old answer would show.
    PostAndPoll(Reply(seeker.GetHandle(), M_REPLY_OK, 3, REGISTRY_HANDLE, 2, 88));
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QCOMPARE(seeker.mFound[0].mConnectionId, UWORD(3));
    QCOMPARE(seeker.mFound[0].mHandle, UWORD(88));

    // Its answer is the one the cache serves from then on.
    seeker.SeekObject("UnitA/Mixer");
    Poll();
    QCOMPARE(network.mSentMessages.size(), size_t(2));
    QCOMPARE(seeker.mFound.size(), size_t(2));
    QCOMPARE(seeker.mFound[1].mConnectionId, UWORD(3));
    QCOMPARE(seeker.mFound[1].mHandle, UWORD(88));
}

void tst_SeekObject::lookUpGivenUpWhenItsConnectionEnds_data()
{
    // The connection that ends while the look-up of path is pending (as the
    // transport reports it); found: the waiter's answer, "not found",
    // "Target" (the local object) or "pending" (none yet).
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("ended");
    QTest::addColumn<QString>("found");
    QTest::newRow("its host's connection") << "UnitA/Mixer" << 3 << "not found";
    QTest::newRow("another host's connection") << "UnitA/Mixer" << 4 << "pending";
    // Connection 5 comes from UnitA too; the find went over 3.
    QTest::newRow("another connection to its host") << "UnitA/Mixer" << 5 << "pending";
    QTest::newRow("a name, any connection") << "Target" << 3 << "Target";
}

// A pending look-up depends on the one connection its find was sent over, not on the host's name.
// Losing that connection must release the seeker with a not-found answer; losing another must
// change nothing.
void tst_SeekObject::lookUpGivenUpWhenItsConnectionEnds()
{
    QFETCH(QString, path);
    QFETCH(int, ended);
    QFETCH(QString, found);
    cRegistryScope scope;
    ConnectUnits();
    // Gives UnitA a second connection, so that matching by host name alone would confuse 3 and 5.
    RecordingNetwork().mHostNames.push_back({5, "UnitA"});
    cProbeObject target("Target");
    cTestSeeker seeker(5);

    QCOMPARE(seeker.SeekObject(path.toUtf8().constData()), false);
    // Only a path with a host is polled here, to get its find onto the network. Polling for
    // "Target" would answer it at once, and no look-up would be pending when the connection ends.
    if (path.contains('/')) {
        Poll();
        QCOMPARE(RecordingNetwork().mSentMessages.size(), size_t(1));
    }
    gRegistryRouter->ConnectionTerminated(UWORD(ended), false, static_cast<unsigned long long>(ended));
    Poll();

    if (found == "pending") {
        QVERIFY(seeker.mFound.empty());
        QVERIFY(seeker.IsSeeking());
        // Its answer comes over the connection the find went on, and only
        // there.
        PostAndPoll(Reply(seeker.GetHandle(), M_REPLY_OK, 5, REGISTRY_HANDLE, 2, 66));
        QVERIFY(seeker.mFound.empty());
        PostAndPoll(Reply(seeker.GetHandle(), M_REPLY_OK, 3, REGISTRY_HANDLE, 2, 77));
        QCOMPARE(seeker.mFound.size(), size_t(1));
        QCOMPARE(seeker.mFound[0].mConnectionId, UWORD(3));
        QCOMPARE(seeker.mFound[0].mHandle, UWORD(77));
        return;
    }
    // Answered once, and the seeker is free for the next look-up, whose
    // answer is its own.
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QVERIFY(!seeker.IsSeeking());
    QCOMPARE(seeker.mFound[0].mPath, path.toStdString());
    if (found == "not found") {
        QCOMPARE(seeker.mFound[0].mConnectionId, INVALID_CONNECTION);
        QCOMPARE(seeker.mFound[0].mHandle, INVALID_HANDLE);
    } else {
        QCOMPARE(seeker.mFound[0].mConnectionId, UWORD(0));
        QCOMPARE(seeker.mFound[0].mHandle, target.GetHandle());
    }
    // A second look-up shows that nothing of the first is left over: it is accepted, and exactly
    // one more answer arrives, with the handle of target.
    seeker.SeekObject("Target");
    Poll();
    QCOMPARE(seeker.mFound.size(), size_t(2));
    QCOMPARE(seeker.mFound[1].mHandle, target.GetHandle());
}

ZRM_TEST_GUILESS_MAIN(tst_SeekObject)

} // namespace ZRM_TOPIC

#include "tst_seekobject.moc"
