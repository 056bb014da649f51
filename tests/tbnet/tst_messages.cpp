// Messages: big-endian accessors, buffer reuse, copies; the registry's pools.
#include "cTBNetMessPool.h"
#include "cTBNetMessage.h"
#include "TBNetTestSupport.h"
#include "TestMain.h"

#include <QtTest>

#include <algorithm>

namespace ZRM_TOPIC
{

class tst_Messages : public QObject
{
    Q_OBJECT
private slots:
    void accessors();
    void lengthAndCapacity();
    void assignmentKeepsLargerBuffer();
    void copyOfEmptyHasNoBuffer();
    void boundedString_data();
    void boundedString();
    void poolChoosesBySize();
    void staticPoolGrowsAndReusesLastReturned();
    void staticPoolGivesBackItsGrowth_data();
    void staticPoolGivesBackItsGrowth();
    void staticPoolMaximum();
    void dynamicPoolCap();
};

void tst_Messages::accessors()
{
    cTBNetMessage m(8);
    // The high byte comes first whatever the host's byte order.
    m.SetDataBufferUWORD(0x1234, 0);
    QCOMPARE(m.GetDataBuffer()[0], UBYTE(0x12));
    QCOMPARE(m.GetDataBuffer()[1], UBYTE(0x34));

    // The bytes FF FE make 0xFFFE, which is -2 as a signed word, while FF alone is -1 as a signed
    // byte.
    m.GetDataBuffer()[2] = 0xFF;
    m.GetDataBuffer()[3] = 0xFE;
    QCOMPARE(m.GetDataBufferSWORD(2), SWORD(-2));
    QCOMPARE(m.GetDataBufferSBYTE(2), static_cast<signed char>(-1));

    // An odd offset: the value fills bytes 1 to 4 and has to work without alignment.
    m.SetDataBufferULONG(0xA1B2C3D4, 1);
    QCOMPARE(m.GetDataBuffer()[1], UBYTE(0xA1));
    QCOMPARE(m.GetDataBuffer()[4], UBYTE(0xD4));
    QCOMPARE(m.GetDataBufferULONG(1), ULONG(0xA1B2C3D4));
    // Four bytes from offset 3 end at byte 6, inside the buffer of 8.
    m.SetDataBufferSLONG(-5, 3);
    QCOMPARE(m.GetDataBufferSLONG(3), SLONG(-5));

    cTBNetMessage s(6);
    // Three characters and the NUL fill bytes 1 to 4 of the 6.
    s.SetDataBufferString("abc", 1);
    QCOMPARE(QByteArray(s.GetDataBufferString(1)), QByteArray("abc"));

    // A new message has no valid connection or destination, so a sender must fill in both; source
    // and method start at 0.
    cTBNetMessage fresh;
    QCOMPARE(fresh.mConnectionId, INVALID_CONNECTION);
    QCOMPARE(fresh.mDestination, INVALID_HANDLE);
    QCOMPARE(fresh.mSource, UWORD(0));
    QCOMPARE(fresh.mMethod, UWORD(0));
}

void tst_Messages::lengthAndCapacity()
{
    cTBNetMessage m(20);
    m.SetDataBufferUWORD(0xBEEF, 0);
    // The pointer is kept to show that shortening leaves the same buffer and its bytes in place.
    const UBYTE* before = m.GetDataBuffer();
    QCOMPARE(m.SetLength(10), UWORD(10));
    QCOMPARE(m.GetCapacity(), UWORD(20));
    QCOMPARE(m.GetDataBuffer(), before);
    QCOMPARE(m.GetDataBufferUWORD(0), UWORD(0xBEEF));

    // 30 exceeds the capacity of 20, so the capacity rises to exactly the new length.
    m.SetLength(30);
    QCOMPARE(m.GetCapacity(), UWORD(30));
    QCOMPARE(m.GetLength(), UWORD(30));

    // Length 0 keeps the buffer of a message that already has one; a copy of such a message gets
    // none, as copyOfEmptyHasNoBuffer checks.
    m.SetLength(0);
    QVERIFY(m.GetDataBuffer() != nullptr);
}

void tst_Messages::assignmentKeepsLargerBuffer()
{
    cTBNetMessage big(100);
    cTBNetMessage small(5);
    small.SetDataBufferString("abcd", 0);
    small.mConnectionId = 3;
    small.mDestination = 4;
    small.mSource = 5;
    small.mMethod = 0x1001;
    // Assignment takes over the length, the bytes and the four header fields, but the target's
    // capacity of 100 stays, so a reused message need not allocate again.
    big = small;
    QCOMPARE(big.GetCapacity(), UWORD(100));
    QCOMPARE(big.GetLength(), UWORD(5));
    QCOMPARE(QByteArray(big.GetDataBufferString(0)), QByteArray("abcd"));
    QCOMPARE(big.mConnectionId, UWORD(3));
    QCOMPARE(big.mDestination, UWORD(4));
    QCOMPARE(big.mSource, UWORD(5));
    QCOMPARE(big.mMethod, UWORD(0x1001));

    cTBNetMessage grown(2);
    // The other direction: 40 bytes do not fit into 2, so the target's buffer has to grow.
    grown = cTBNetMessage(40);
    QCOMPARE(grown.GetCapacity(), UWORD(40));
}

void tst_Messages::copyOfEmptyHasNoBuffer()
{
    cTBNetMessage sized(10);
    sized.SetLength(0);
    // The copy is sized by the length, 0, and not by the source's capacity of 10.
    cTBNetMessage copy(sized);
    QCOMPARE(copy.GetLength(), UWORD(0));
    QCOMPARE(copy.GetCapacity(), UWORD(0));
    QVERIFY(copy.GetDataBuffer() == nullptr);
}

void tst_Messages::boundedString_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("valid");
    // The sizes are given explicitly because QByteArray would otherwise stop at the first NUL and
    // leave the terminator out of the payload.
    QTest::newRow("terminated") << QByteArray("abc\0", 4) << 0 << true;
    QTest::newRow("no NUL within length") << QByteArray("abcd") << 0 << false;
    // Offset 3 equals the length, so there is no byte left to read.
    QTest::newRow("offset at end") << QByteArray("ab\0", 3) << 3 << false;
    QTest::newRow("negative offset") << QByteArray("ab\0", 3) << -1 << false;
    // A lone NUL is a valid empty string: the result is a pointer to it and not null.
    QTest::newRow("empty string") << QByteArray("\0", 1) << 0 << true;
}

void tst_Messages::boundedString()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, offset);
    QFETCH(bool, valid);
    cTBNetMessage m(UWORD(payload.size()));
    memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    // Null means refused; the NUL has to lie between the offset and the message's length.
    QCOMPARE(m.GetBoundedString(offset) != nullptr, valid);
}

void tst_Messages::poolChoosesBySize()
{
    cTBNetMessagePool pool;
    // The limit of 256 is inclusive: this message comes out of the static pool's 10000 and leaves
    // 9999 free.
    cTBNetMessage* atLimit = pool.GetTBNetMessage(256);
    QCOMPARE(atLimit->GetCapacity(), UWORD(256));
    QCOMPARE(pool.StaticPool().GetNumberOfFreeMessages(), ULONG(9999));

    // One byte more goes to the dynamic pool, which counts the bytes given out, while the static
    // count stays as it was.
    cTBNetMessage* above = pool.GetTBNetMessage(257);
    QCOMPARE(above->GetLength(), UWORD(257));
    QCOMPARE(pool.DynamicPool().GetBytesInUse(), ULONG(257));
    QCOMPARE(pool.StaticPool().GetNumberOfFreeMessages(), ULONG(9999));

    // A message goes back through the same pool object, which finds the part it came from.
    pool.ReturnTBNetMessage(above);
    QCOMPARE(pool.DynamicPool().GetBytesInUse(), ULONG(0));
    pool.ReturnTBNetMessage(atLimit);
    QCOMPARE(pool.StaticPool().GetNumberOfFreeMessages(), ULONG(10000));
}

void tst_Messages::staticPoolGrowsAndReusesLastReturned()
{
    cTBNetMessagePool pool;
    std::vector<cTBNetMessage*> taken;
    for (int i = 0; i < 10000; ++i)
        taken.push_back(pool.GetTBNetMessage(10));
    QCOMPARE(pool.StaticPool().GetNumberOfMessagesMade(), ULONG(10000));
    // Message 10001 finds the pool empty and makes it grow by another 10000.
    taken.push_back(pool.GetTBNetMessage(10));
    QCOMPARE(pool.StaticPool().GetNumberOfMessagesMade(), ULONG(20000));

    cTBNetMessage* a = taken[0];
    cTBNetMessage* b = taken[1];
    cTBNetMessage* c = taken[2];
    // The other messages go back first, so that a, b and c are the last three returned.
    for (cTBNetMessage* m : taken)
        if (m != a && m != b && m != c)
            pool.ReturnTBNetMessage(m);
    pool.ReturnTBNetMessage(a);
    pool.ReturnTBNetMessage(b);
    pool.ReturnTBNetMessage(c);
    // The pool works as a stack: returned in the order a, b, c, they come out as c, b, a.
    QCOMPARE(pool.GetTBNetMessage(1), c);
    QCOMPARE(pool.GetTBNetMessage(1), b);
    QCOMPARE(pool.GetTBNetMessage(1), a);
    pool.ReturnTBNetMessage(a);
    pool.ReturnTBNetMessage(b);
    pool.ReturnTBNetMessage(c);
}

void tst_Messages::staticPoolGivesBackItsGrowth_data()
{
    // A pool of 10 (growing by 10) that handed out `taken` messages, of
    // which `returned` came back before its growth was taken.
    QTest::addColumn<int>("taken");
    QTest::addColumn<int>("returned");
    QTest::addColumn<int>("madeAfter");
    QTest::addColumn<int>("freeAfter");
    QTest::newRow("never grew") << 8 << 8 << 10 << 10;
    // Taking 25 grows the pool from 10 to 20 to 30. With all back, the 20 that were added can go
    // and the first 10 stay.
    QTest::newRow("all back") << 25 << 25 << 10 << 10;
    // Of 30 made, 13 are still out and 17 are free. The growth is 20, so all 17 go, leaving 13
    // made and none free.
    QTest::newRow("some still out") << 25 << 12 << 13 << 0;
    // Only the 5 that were not handed out are free; taking them leaves the 25 still in use.
    QTest::newRow("none back") << 25 << 0 << 25 << 0;
}

void tst_Messages::staticPoolGivesBackItsGrowth()
{
    QFETCH(int, taken);
    QFETCH(int, returned);
    QFETCH(int, madeAfter);
    QFETCH(int, freeAfter);
    // The pool starts with 10 messages and grows by 10; the maximum of 0 does not stop it from
    // reaching 30.
    cStaticTBNetMessPool pool(16, 10, 0, 10);
    std::vector<cTBNetMessage*> out;
    for (int i = 0; i < taken; ++i)
        out.push_back(pool.GetTBNetMessage());
    for (int i = 0; i < returned; ++i) {
        pool.ReturnTBNetMessage(out.back());
        out.pop_back();
    }
    std::vector<cTBNetMessage*> surplus;
    // Ownership of the surplus passes to the caller, who has to delete it.
    pool.TakeGrowth(surplus);
    QCOMPARE(int(pool.GetNumberOfMessagesMade()), madeAfter);
    QCOMPARE(int(pool.GetNumberOfFreeMessages()), freeAfter);
    for (cTBNetMessage* m : surplus) {
        // A message still in use must not be handed over for deletion.
        QVERIFY(std::find(out.begin(), out.end(), m) == out.end());
        delete m;
    }
    // What was still out comes back; the next call takes the rest of the
    // growth, down to the initial count.
    for (cTBNetMessage* m : out)
        pool.ReturnTBNetMessage(m);
    // These pointers have been deleted, so they must go before the vector is filled and deleted
    // again.
    surplus.clear();
    // With 13 made and all now back, this takes 3 and leaves 10; where the pool is already at 10,
    // it takes none.
    pool.TakeGrowth(surplus);
    for (cTBNetMessage* m : surplus)
        delete m;
    QCOMPARE(int(pool.GetNumberOfMessagesMade()), 10);
    QCOMPARE(int(pool.GetNumberOfFreeMessages()), 10);
}

void tst_Messages::staticPoolMaximum()
{
    cRecordingLogger logger;
    // Starts with 2 messages and grows by 2 up to the maximum of 4, so the fifth request gets null
    // and a log line.
    cStaticTBNetMessPool pool(16, 2, 4, 2);
    cTBNetMessage* m[5];
    for (int i = 0; i < 4; ++i)
        QVERIFY((m[i] = pool.GetTBNetMessage()) != nullptr);
    QVERIFY(pool.GetTBNetMessage() == nullptr);
    QVERIFY(logger.Contains("Mess Pools Full"));
    for (int i = 0; i < 4; ++i)
        pool.ReturnTBNetMessage(m[i]);
}

void tst_Messages::dynamicPoolCap()
{
    cRecordingLogger logger;
    cDynamicTBNetMessPool pool(1000);
    cTBNetMessage* first = pool.GetTBNetMessage(999);
    QVERIFY(first);
    cTBNetMessage* second = pool.GetTBNetMessage(1); // 999 in use: still below the cap
    QVERIFY(second);
    QVERIFY(pool.GetTBNetMessage(1) == nullptr);    // 1000 in use
    QVERIFY(logger.Contains("Heap Memory Cap Reached"));
    pool.ReturnTBNetMessage(first);
    pool.ReturnTBNetMessage(second);
    QCOMPARE(pool.GetBytesInUse(), ULONG(0));

    // A cap of 0 means no cap.
    cDynamicTBNetMessPool uncapped(0);
    cTBNetMessage* any = uncapped.GetTBNetMessage(60000);
    QVERIFY(any);
    uncapped.ReturnTBNetMessage(any);
}

ZRM_TEST_GUILESS_MAIN(tst_Messages)

} // namespace ZRM_TOPIC

#include "tst_messages.moc"
