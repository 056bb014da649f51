// Insert points: the words of each level mode and state, the change timing
// with the muted return, assignment from the channel mapper, status blobs
// of both versions, defaults, scene-update tracking and the intermediate.
#include "ProcessingTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cCoeffLookup.h"
#include "processing/cInsertDriver.h"
#include "processing/cInsertIntermediate.h"
#include "processing/cInsertNetObject.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Input channel 2, insert 1: send, return and bypass-path words.
constexpr UWORD SEND = 2 * 128 + 94;
// Evaluates to 278, with BYP at 279 and SEND at 350; these decimal numbers appear in the word
// strings compared below.
constexpr UWORD RET = 2 * 128 + 22;
constexpr UWORD BYP = 2 * 128 + 23;

// Builds an insert on a fake USB device, so that a test can read back the words it sends. Members
// are declared in the order they depend on each other: each takes a pointer to one above it, and
// destruction runs in reverse, with the insert driver gone before its processor.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 16, true, true};
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAInputProc mProcessor{&mDriver};
    std::unique_ptr<cInsertDriver> mInsertDriver;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};

    sFixture()
    {
        mInsertDriver.reset(new cInsertDriver("Insert 1, Input Channel 03", mStorage, &mProcessor, SEND, RET, BYP,
                                              false));
        // Delivers what construction queued and throws away its words, so that each test sees only
        // what it caused itself.
        Poll();
        Written();
    }
    cInsertNetObject& Insert() { return *mInsertDriver->GetInsert(); }
    // Words written since the last call, as "address=word" in write order.
    QStringList Written()
    {
        // Must come before decoding, because the words are read from the packets the fake device
        // has collected.
        mDriver.USBStart();
        QStringList out;
        for (const sFDSPWrite& w : DecodeFDSPBatches(mDevice.Packets()))
            out << QString("%1=%2").arg(w.mAddress).arg(w.mWord, 8, 16, QChar('0'));
        // Without this the next call would return the same words again.
        mDevice.ClearPackets();
        return out;
    }
    // Runs n ticks; the words each tick wrote, joined by ','.
    QStringList Ticks(int n)
    {
        // A tick that writes nothing still adds an empty string, so the position in the list tells
        // which tick wrote.
        QStringList out;
        for (int i = 0; i < n; ++i) {
            Insert().ActionTick();
            out << Written().join(',');
        }
        return out;
    }
    void SubscribeAll()
    {
        // 0x1000 is the assignment, 0x1001 the bypass and 0x1002 the level mode.
        for (UWORD p = 0x1000; p <= 0x1002; ++p)
            Subscribe(Insert(), mSubscriber, p);
    }
};

// Formats an expected word the way Written() reports it: W(RET, 0x09D8ECD5) gives "278=09d8ecd0".
QString W(UWORD address, ULONG word)
{
    // Coefficient words go out with their low four bits cleared.
    return QString("%1=%2").arg(address).arg(word & ~0xFu, 8, 16, QChar('0'));
}

// The pair of words expected on the first tick after a change: return and bypass path both get the
// coefficient for -16384, return first.
QString Muted()
{
    const ULONG m = COEFF_LOOKUP.GetCoeffS3d24(-16384, false);
    return W(RET, m) + "," + W(BYP, m);
}

} // namespace

// Checks the insert from both sides: directly through its driver, which writes words at once, and
// through its network object, which spreads a change over four ticks. Most tests compare the exact
// words and their order.
class tst_Insert : public QObject
{
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void unassignedPassesThrough();
    void patching();
    void forceDigital();
    void status_data();
    void status();
    void resetAndRefusals();
    void tracking();
    void intermediateLinks_data();
    void intermediateLinks();
    void shortMessagesRefused_data();
    void shortMessagesRefused();
};

// Each row lists words in write order, so a reordering fails as well. Closing clears the return
// before the bypass path is opened; opening sets return and send before the bypass path is shut.
void tst_Insert::words_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("open"); // assigned and not bypassed
    QTest::addColumn<QStringList>("words");
    const QString closed = W(RET, 0) + "," + W(BYP, 0x10000000);
    QTest::newRow("0 closed") << 0 << false << QStringList{W(RET, 0), W(BYP, 0x10000000), W(SEND, 0x40000000)};
    QTest::newRow("1 closed") << 1 << false << QStringList{W(RET, 0), W(BYP, 0x10000000), W(SEND, 0x40000000)};
    QTest::newRow("2 closed") << 2 << false << QStringList{W(RET, 0), W(BYP, 0x10000000), W(SEND, 0x107A213C)};
    // Mode 7 has no level words of its own: closing leaves out the send, and opening writes
    // nothing but the bypass path.
    QTest::newRow("7 closed") << 7 << false << QStringList{W(RET, 0), W(BYP, 0x10000000)};
    QTest::newRow("0 open") << 0 << true << QStringList{W(RET, 0x04000000), W(SEND, 0x40000000), W(BYP, 0)};
    QTest::newRow("1 open") << 1 << true << QStringList{W(RET, 0x02763B35), W(SEND, 0x40000000), W(BYP, 0)};
    QTest::newRow("2 open") << 2 << true << QStringList{W(RET, 0x09D8ECD5), W(SEND, 0x107A213C), W(BYP, 0)};
    QTest::newRow("7 open") << 7 << true << QStringList{W(BYP, 0)};
}

void tst_Insert::words()
{
    QFETCH(int, mode);
    QFETCH(bool, open);
    QFETCH(QStringList, words);
    sFixture f;
    if (open) {
        // The arguments are assigned, bypassed and level mode; the words go out without any tick.
        f.mInsertDriver->SetBypassAndLevel(true, false, ULONG(mode));
        QCOMPARE(f.Written(), words);
    } else {
        // Unassigned and bypassed close the insert alike.
        f.mInsertDriver->SetBypassAndLevel(false, false, ULONG(mode));
        QCOMPARE(f.Written(), words);
        f.mInsertDriver->SetBypassAndLevel(true, true, ULONG(mode));
        // The same words are expected a second time, so the driver does not suppress a repeat;
        // leaving out unchanged settings is done above it, in the object.
        QCOMPARE(f.Written(), words);
    }
    // Through the object: the stored mode reaches the driver on the fourth tick.
    f.Ticks(4);
    // Assignment, bypass and mode all change before the first tick, so they share one mute and one
    // final write.
    f.mInsertDriver->AssignInsert(true, false);
    SendTo(f.Insert(), f.mApp, 0x1001, Byte(!open));
    SendTo(f.Insert(), f.mApp, 0x1002, Byte(mode));
    // Tick one mutes, ticks two and three write nothing, and tick four writes the words for the
    // state reached by then.
    QCOMPARE(f.Ticks(4), (QStringList{Muted(), "", "", words.join(',')}));
}

void tst_Insert::unassignedPassesThrough()
{
    sFixture f;
    SendTo(f.Insert(), f.mApp, 0x1001, Byte(0));
    // Bypass is off, yet the words are those of a closed insert because nothing is assigned. The
    // empty fifth tick shows that they are written once.
    QCOMPARE(f.Ticks(5), (QStringList{Muted(), "", "",
                                      W(RET, 0) + "," + W(BYP, 0x10000000) + "," + W(SEND, 0x40000000), ""}));
}

void tst_Insert::patching()
{
    sFixture f;
    // Four ticks cover the whole wait, so a change left over from construction cannot mix with the
    // ones made below.
    f.Ticks(4);
    f.SubscribeAll();
    f.mInsertDriver->AssignInsert(true, false);
    Poll();
    // Subscribers hear of the assignment before any tick has run; only the words wait.
    QCOMPARE(Received(f.mSubscriber, 0x1000), QList<QByteArray>{Byte(1)});
    QCOMPARE(f.Ticks(5), (QStringList{Muted(), "", "", W(RET, 0x04000000) + "," + W(SEND, 0x40000000) + "," + W(BYP, 0), ""}));
    // The same assignment again changes nothing.
    f.mInsertDriver->AssignInsert(true, false);
    Poll();
    QCOMPARE(Received(f.mSubscriber, 0x1000).size(), 1);
    QCOMPARE(f.Ticks(4).join(""), QString());
    // A change while waiting restarts the wait.
    SendTo(f.Insert(), f.mApp, 0x1001, Byte(1));
    // Uses up the mute and one silent tick, leaving the first change two ticks short of its final
    // write.
    f.Ticks(2);
    SendTo(f.Insert(), f.mApp, 0x1001, Byte(0));
    // A full sequence runs again, mute included, instead of finishing after two ticks. Bypass is
    // off again by then, so the open words of mode 0 come out.
    QCOMPARE(f.Ticks(4), (QStringList{Muted(), "", "", W(RET, 0x04000000) + "," + W(SEND, 0x40000000) + "," + W(BYP, 0)}));
}

void tst_Insert::forceDigital()
{
    sFixture f;
    SendTo(f.Insert(), f.mApp, 0x1002, Byte(2));
    // The second argument forces digital level: the words become those of mode 0, while the stored
    // mode stays 2 and is still reported.
    f.mInsertDriver->AssignInsert(true, true);
    QCOMPARE(f.Ticks(4).last(), W(RET, 0x04000000) + "," + W(SEND, 0x40000000) + "," + W(BYP, 0));
    QCOMPARE(f.Insert().GetLevelMode(), ULONG(2));
    // Dropping the flag alone, with the assignment unchanged, is enough to start a new sequence
    // that brings back the mode 2 words.
    f.mInsertDriver->AssignInsert(true, false);
    QCOMPARE(f.Ticks(4).last(), W(RET, 0x09D8ECD5) + "," + W(SEND, 0x107A213C) + "," + W(BYP, 0));
}

// A blob holds version, bypass and level mode, one byte each, and is read back as version 2. In
// version 1 the last byte is a digital flag: 0 turns into mode 2 and 1 into mode 0, so 010000
// comes back as 020002.
void tst_Insert::status_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QByteArray>("status"); // empty: refused
    QTest::newRow("version 2") << QByteArray::fromHex("020101") << QByteArray::fromHex("020101");
    QTest::newRow("version 1, consumer") << QByteArray::fromHex("010000") << QByteArray::fromHex("020002");
    QTest::newRow("version 1, digital") << QByteArray::fromHex("010101") << QByteArray::fromHex("020100");
    QTest::newRow("version 3") << QByteArray::fromHex("030101") << QByteArray();
    QTest::newRow("version 0") << QByteArray::fromHex("000101") << QByteArray();
}

void tst_Insert::status()
{
    QFETCH(QByteArray, blob);
    QFETCH(QByteArray, status);
    cRecordingLogger logger;
    sFixture f;
    f.SubscribeAll();
    SendTo(f.Insert(), f.mApp, M_ALL_SET_CURRENT_STORE, blob);
    if (status.isEmpty()) {
        QVERIFY(logger.Contains("insert version mismatch " + std::to_string(int(blob[0]))));
        // A refused blob leaves the defaults: version 2, not bypassed, mode 0.
        QCOMPARE(StatusOf(f.Insert(), f.mApp), QByteArray::fromHex("020000"));
        QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    } else {
        QCOMPARE(StatusOf(f.Insert(), f.mApp), status);
        // Both values are announced even when one keeps its old value, as the bypass does in the
        // consumer row.
        QCOMPARE(ReceivedMethods(f.mSubscriber), (QList<int>{0x1001, 0x1002}));
    }
    // Recall with safes honours the flag.
    f.mInsertDriver->SetRecallFilter(true);
    SendTo(f.Insert(), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray::fromHex("020001"));
    // None of the rows ends in 020001, so finding anything else here means that the recall was
    // ignored.
    QVERIFY(StatusOf(f.Insert(), f.mApp) != QByteArray::fromHex("020001"));
    f.mInsertDriver->SetRecallFilter(false);
    SendTo(f.Insert(), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray::fromHex("020001"));
    QCOMPARE(StatusOf(f.Insert(), f.mApp), QByteArray::fromHex("020001"));
}

void tst_Insert::resetAndRefusals()
{
    cRecordingLogger logger;
    sFixture f;
    f.Ticks(4);
    f.SubscribeAll();
    f.mInsertDriver->Reset();
    Poll();
    // Resetting an insert that already holds its defaults announces nothing and starts no mute.
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QCOMPARE(f.Ticks(4).join(""), QString());

    // The assignment cannot be set from the network; method 12 is not served.
    SendTo(f.Insert(), f.mApp, 0x1000, Byte(1));
    QVERIFY(logger.Contains("Insert needs to be assigned via the channel mapper"));
    QVERIFY(!f.Insert().IsAssigned());
    SendTo(f.Insert(), f.mApp, 0x1002, Byte(1));
    // Drops the notice of the mode change, so that the check below sees only what the next message
    // causes.
    f.mSubscriber.mReceived.clear();
    SendTo(f.Insert(), f.mApp, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(f.Insert().GetLevelMode(), ULONG(1));
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());

    f.mInsertDriver->Reset();
    Poll();
    // Only the mode differed from its default, yet the reset announces the bypass too.
    QCOMPARE(ReceivedMethods(f.mSubscriber), (QList<int>{0x1001, 0x1002}));
    QCOMPARE(Received(f.mSubscriber, 0x1002), QList<QByteArray>{Byte(0)});
    QCOMPARE(f.Ticks(4).first(), Muted());
}

void tst_Insert::tracking()
{
    sFixture f;
    // Asks for a scene update and returns the status as hex, or "fail" with the payload length.
    // Clearing the list first makes back() the reply to this very request; the insert has to
    // answer, or the list would be empty.
    auto update = [&f]() {
        f.mApp.mReceived.clear();
        SendTo(f.Insert(), f.mApp, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
        const cTBNetMessage& r = f.mApp.mReceived.back();
        return r.mMethod == M_REPLY_OK ? QString(PayloadOf(r).toHex()) : QString("fail %1").arg(r.GetLength());
    };
    QCOMPARE(update(), QString("020000")); // not tracking
    SendTo(f.Insert(), f.mApp, M_CURRENT_STORE_TRACKING_CHANGES, Byte(1));
    // With tracking on and nothing changed, the reply is a failure without payload.
    QCOMPARE(update(), QString("fail 0"));
    // Assignment does not count as a change.
    f.mInsertDriver->AssignInsert(true, false);
    QCOMPARE(update(), QString("fail 0"));
    // An identical status set does.
    SendTo(f.Insert(), f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray::fromHex("020000"));
    QCOMPARE(update(), QString("020000"));
    SendTo(f.Insert(), f.mApp, M_CURRENT_STORE_TRACKING_CHANGES, Byte(1));
    SendTo(f.Insert(), f.mApp, 0x1001, Byte(1));
    QCOMPARE(update(), QString("020100"));
    SendTo(f.Insert(), f.mApp, M_CURRENT_STORE_TRACKING_CHANGES, Byte(0));
    // With tracking off the status is returned whether or not anything changed.
    QCOMPARE(update(), QString("020100"));
}

// Each string reads source > target. The intermediate is linked with its source in both directions
// for all three values, but passes only bypass and level mode on to the stereo partner, one way;
// the partner's assignment stays its own.
void tst_Insert::intermediateLinks_data()
{
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<QStringList>("links");
    const QString i = "Insert 1, Input Channel 03 - Intermediate";
    const QString s = "Insert 1, Input Channel 03";
    const QString p = "Insert 1, Input Channel 04";
    const QStringList source{s + " 0x1000 > " + i + " 0x1000 sync both", s + " 0x1001 > " + i + " 0x1001 sync both",
                             s + " 0x1002 > " + i + " 0x1002 sync both"};
    QTest::newRow("mono") << false << source;
    QTest::newRow("stereo") << true
                            << source + QStringList{i + " 0x1001 > " + p + " 0x1001 sync",
                                                    i + " 0x1002 > " + p + " 0x1002 sync"};
}

void tst_Insert::intermediateLinks()
{
    QFETCH(bool, stereo);
    QFETCH(QStringList, links);
    cRegistryScope scope(true);
    // A null partner name stands for mono and leaves out the last two links.
    cInsertIntermediate intermediate("Insert 1, Input Channel 03 - Intermediate", "Insert 1, Input Channel 03",
                                     stereo ? "Insert 1, Input Channel 04" : nullptr);
    QCOMPARE(QueuedLinks(), links);
}

// The last column is the shortest length that is accepted; every shorter length is tried, so 3
// means messages of 0, 1 and 2 bytes.
void tst_Insert::shortMessagesRefused_data()
{
    QTest::addColumn<bool>("intermediate");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("needed");
    QTest::newRow("blob") << false << int(M_ALL_SET_CURRENT_STORE) << 3;
    QTest::newRow("recall") << false << int(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) << 3;
    QTest::newRow("tracking") << false << int(M_CURRENT_STORE_TRACKING_CHANGES) << 1;
    QTest::newRow("bypass") << false << 0x1001 << 1;
    QTest::newRow("level mode") << false << 0x1002 << 1;
    QTest::newRow("intermediate assigned") << true << 0x1000 << 1;
    QTest::newRow("intermediate bypass") << true << 0x1001 << 1;
    QTest::newRow("intermediate level mode") << true << 0x1002 << 1;
}

void tst_Insert::shortMessagesRefused()
{
    QFETCH(bool, intermediate);
    QFETCH(int, method);
    QFETCH(int, needed);
    cRecordingLogger logger;
    sFixture f;
    f.Ticks(4);
    cInsertIntermediate object("Insert 1, Input Channel 03 - Intermediate", nullptr, nullptr);
    cNetObject& target = intermediate ? static_cast<cNetObject&>(object) : f.Insert();
    // Methods below 0x1000 carry no single value to subscribe to, so the bypass is watched
    // instead, which an accepted blob would announce.
    Subscribe(target, f.mSubscriber, UWORD(method >= 0x1000 ? method : 0x1001));
    // Switched on for the insert in every row, so that the last check can tell whether a refused
    // message counted as a change or turned tracking off.
    SendTo(f.Insert(), f.mApp, M_CURRENT_STORE_TRACKING_CHANGES, Byte(1));
    for (int length = 0; length < needed; ++length)
        SendTo(target, f.mApp, UWORD(method), QByteArray(length, char(0x01)));
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QCOMPARE(StatusOf(f.Insert(), f.mApp), QByteArray::fromHex("020000"));
    QCOMPARE(f.Ticks(4).join(""), QString());
    // One log entry per message sent, so none was dropped silently.
    QCOMPARE(logger.Count("Message too short"), needed);
    QVERIFY(!object.IsBypassed());
    // Still tracking, nothing changed.
    f.mApp.mReceived.clear();
    SendTo(f.Insert(), f.mApp, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
    // A failure reply needs both: with tracking off, or after a counted change, the insert would
    // answer M_REPLY_OK with its status.
    QCOMPARE(int(f.mApp.mReceived.back().mMethod), int(M_REPLY_FAIL));
}

ZRM_TEST_GUILESS_MAIN(tst_Insert)

} // namespace ZRM_TOPIC

#include "tst_insert.moc"
