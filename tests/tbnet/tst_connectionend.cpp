// A connection's end is a boundary for what it sent: a peer that writes a
// burst of finds, requests and subscriptions and leaves before the unit has
// dispatched them must not have them answered to, or installed for, the
// next peer given its connection id. Real server, raw peers, loopback.
#include "TBNetTestSupport.h"
#include "RawTBNetClient.h"
#include "cConnectionBaseQt.h"
#include "cRegistryRouter.h"
#include "cSeekObject.h"
#include "cTBNetTCPServer.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD PARAMETERS = 8;
// Answers with the current value of the parameter its payload names.
constexpr UWORD VALUE_REQUEST = NON_PARAMETER_BASE + 1;
constexpr const char* BANK_NAME = "Parameter Bank";

// The leaving peer's handles lie in [LEAVER_HANDLES, NEWCOMER_FIND); the
// newcomer uses three handles of its own, the changer one.
constexpr UWORD LEAVER_HANDLES = 0x4000;
constexpr UWORD NEWCOMER_FIND = 0x7001;
constexpr UWORD NEWCOMER_SUBSCRIBER = 0x7002;
constexpr UWORD NEWCOMER_REQUEST = 0x7003;
constexpr UWORD CHANGER = 0x7100;

// Parameters as a unit's object keeps them: a write from a peer sets the
// value and informs the subscribers, a subscription with sync gets the
// current value, a value request is answered to its sender.
class cParameterBank : public cNetObject
{
public:
    cParameterBank()
        : cNetObject(BANK_NAME, PARAMETERS, false, false)
    {
    }
    ~cParameterBank() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod >= PARAMETER_BASE && message.mMethod < PARAMETER_BASE + PARAMETERS) {
            if (message.GetLength() >= 2) {
                mValues[message.mMethod - PARAMETER_BASE] = message.GetDataBufferUWORD(0);
                InformOtherObjects(message);
            }
            return;
        }
        if (message.mMethod == VALUE_REQUEST) {
            if (message.GetLength() >= 2 && message.GetDataBufferUWORD(0) < PARAMETERS) {
                const UWORD index = message.GetDataBufferUWORD(0);
                Answer(message.mConnectionId, message.mSource, UWORD(PARAMETER_BASE + index), mValues[index]);
            }
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override
    {
        const UWORD index = UWORD(sourceMethod - PARAMETER_BASE);
        if (index < PARAMETERS)
            Answer(connectionId, handle, destinationMethod, mValues[index]);
    }

private:
    void Answer(UWORD connectionId, UWORD handle, UWORD method, UWORD value)
    {
        mSystemMessage.SetLength(2);
        mSystemMessage.SetDataBufferUWORD(value, 0);
        mSystemMessage.mConnectionId = connectionId;
        mSystemMessage.mDestination = handle;
        mSystemMessage.mSource = mHandle;
        mSystemMessage.mMethod = method;
        SyscallSendMessage(mSystemMessage);
    }
    UWORD mValues[PARAMETERS] = {};
};

// One frame as the transport encodes it.
QByteArray Frame(UWORD destination, UWORD source, UWORD method, const QByteArray& data)
{
    cTBNetMessage message(UWORD(data.size()));
    if (!data.isEmpty())
        memcpy(message.GetDataBuffer(), data.constData(), size_t(data.size()));
    message.mConnectionId = 0;
    message.mDestination = destination;
    message.mSource = source;
    message.mMethod = method;
    ULONG size = 0;
    UBYTE* frame = cConnectionBaseQt::PackageMessage(message, size);
    const QByteArray bytes(reinterpret_cast<const char*>(frame), int(size));
    delete[] frame;
    return bytes;
}

QByteArray Value(UWORD value)
{
    QByteArray out;
    PutWord(out, value);
    return out;
}

QByteArray Find(UWORD source)
{
    return Frame(REGISTRY_HANDLE, source, M_REG_FIND_OBJECT, QByteArray(BANK_NAME) + '\0');
}

// A subscription of subscriber to parameter, with the current value at once.
QByteArray Subscribe(UWORD bank, UWORD parameter, UWORD subscriber)
{
    QByteArray link;
    PutWord(link, 0); // the server puts in the connection it came on
    PutWord(link, subscriber);
    PutWord(link, UWORD(PARAMETER_BASE + parameter));
    PutWord(link, UWORD(PARAMETER_BASE + parameter));
    link += char(0); // on the stream
    link += char(1); // sync
    return Frame(bank, subscriber, M_OBJECT_ADD_TO_INFORM_LIST, link);
}

QByteArray Request(UWORD bank, UWORD parameter, UWORD source)
{
    return Frame(bank, source, VALUE_REQUEST, Value(parameter));
}

// A burst as a page build sends it, in one write: subscriptions (the first
// message, so that it is the one the unit holds while it waits for the
// dispatch lock), finds and value requests, from handles of its own.
QByteArray Burst(UWORD bank, int messages)
{
    QByteArray bytes;
    for (int i = 0; i < messages; ++i) {
        const UWORD handle = UWORD(LEAVER_HANDLES + (i / 3) % (NEWCOMER_FIND - LEAVER_HANDLES));
        const UWORD parameter = UWORD((i / 3) % PARAMETERS);
        switch (i % 3) {
        case 0:
            bytes += Subscribe(bank, parameter, handle);
            break;
        case 1:
            bytes += Find(handle);
            break;
        default:
            bytes += Request(bank, parameter, handle);
            break;
        }
    }
    return bytes;
}

// A raw peer that keeps every message frame it receives.
struct sPeer {
    explicit sPeer(quint16 port) { mTcp.connectToHost(QHostAddress(QHostAddress::LocalHost), port); }
    bool Connected() { return mTcp.waitForConnected(60000); }
    // All of it handed to the kernel before this returns.
    bool Write(const QByteArray& bytes)
    {
        mTcp.write(bytes);
        while (mTcp.bytesToWrite() > 0)
            if (!mTcp.waitForBytesWritten(60000))
                return false;
        return true;
    }
    const std::vector<sFrame>& Frames()
    {
        mBuffer += mTcp.readAll();
        for (;;) {
            const int start = mBuffer.indexOf(char(0xF0));
            if (start < 0 || mBuffer.size() < start + 11)
                break;
            const int length = Word(mBuffer, start + 9);
            if (mBuffer.size() < start + 12 + length)
                break;
            sFrame frame;
            frame.mConnectionId = Word(mBuffer, start + 1);
            frame.mDestination = Word(mBuffer, start + 3);
            frame.mSource = Word(mBuffer, start + 5);
            frame.mMethod = Word(mBuffer, start + 7);
            frame.mData = mBuffer.mid(start + 11, length);
            mFrames.push_back(frame);
            mBuffer.remove(0, start + 12 + length);
        }
        return mFrames;
    }
    bool Has(UWORD destination, UWORD method, int value = -1)
    {
        for (const sFrame& f : Frames())
            if (f.mDestination == destination && f.mMethod == method
                && (value < 0 || (f.mData.size() >= 2 && Word(f.mData, 0) == value)))
                return true;
        return false;
    }

    QTcpSocket mTcp;
    QByteArray mBuffer;
    std::vector<sFrame> mFrames;
};

struct sUnitFixture {
    sUnitFixture()
        : mNetwork(mRuntime)
    {
        {
            cSyscallPollLocker lock;
            mBank.reset(new cParameterBank);
        }
        mRuntime.Start(false);
        mServer.reset(new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost)));
        // Emitted under the dispatch lock as a connection ends, before the
        // objects are told: what the unit still holds for dispatch then.
        QObject::connect(mNetwork.Network(), &cNetworkConnection::ConnectionDisconnected,
                         [this](UWORD id, std::string, bool, QAbstractSocket::SocketError) {
                             mEnds.emplace_back(id, gRegistryRouter->GetNumberOfMessagesInBuffer());
                         });
    }
    ~sUnitFixture()
    {
        mServer.reset();
        mRuntime.Stop();
        cSyscallPollLocker lock;
        mBank.reset();
    }
    int Connections() { return mNetwork.Network()->GetNumberOfConnections(); }
    quint16 Port() const { return mServer->serverPort(); }
    UWORD Bank() const { return mBank->GetHandle(); }

    cRecordingLogger mLogger;
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    std::unique_ptr<cParameterBank> mBank;
    std::unique_ptr<cTBNetTCPServer> mServer;
    // (connection id, messages queued) for each end, main thread only.
    std::vector<std::pair<UWORD, ULONG>> mEnds;
};

// Looks objects up with a cache and, as an object that asked does,
// subscribes to what it found. mFound under the dispatch lock.
class cLinkingSeeker : public cSeekObject
{
public:
    cLinkingSeeker()
        : cSeekObject("Linking Seeker", 1, false, 5)
    {
    }
    ~cLinkingSeeker() override { Unregister(); }
    void FoundObject(const char*, UWORD connectionId, UWORD handle) override
    {
        mFound.emplace_back(connectionId, handle);
        if (handle == INVALID_HANDLE)
            return;
        mSystemMessage.SetLength(LINK_PAYLOAD_LENGTH);
        mSystemMessage.SetDataBufferUWORD(LOCAL_CONNECTION, 0);
        mSystemMessage.SetDataBufferUWORD(mHandle, 2);
        mSystemMessage.SetDataBufferUWORD(PARAMETER_BASE, 4);
        mSystemMessage.SetDataBufferUWORD(PARAMETER_BASE, 6);
        mSystemMessage.SetDataBufferUBYTE(0, 8);
        mSystemMessage.SetDataBufferUBYTE(1, 9);
        mSystemMessage.mConnectionId = connectionId;
        mSystemMessage.mDestination = handle;
        mSystemMessage.mSource = mHandle;
        mSystemMessage.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
        SyscallSendMessage(mSystemMessage);
    }
    std::vector<std::pair<UWORD, UWORD>> Found()
    {
        cSyscallPollLocker lock;
        return mFound;
    }

private:
    std::vector<std::pair<UWORD, UWORD>> mFound;
};

// The frames a peer got that none of its own messages asked for.
QStringList Strays(const std::vector<sFrame>& frames, const std::set<UWORD>& own)
{
    QStringList strays;
    for (const sFrame& f : frames)
        if (own.count(f.mDestination) == 0)
            strays << QString("to 0x%1 method 0x%2").arg(f.mDestination, 0, 16).arg(f.mMethod, 0, 16);
    return strays;
}

} // namespace

class tst_ConnectionEnd : public QObject
{
    Q_OBJECT
private slots:
    void nothingSentBeforeTheEndReachesTheNextHolderOfTheId_data();
    void nothingSentBeforeTheEndReachesTheNextHolderOfTheId();
    void cachedAnswerLinksNobodyAfterItsConnectionEnded();
};

void tst_ConnectionEnd::nothingSentBeforeTheEndReachesTheNextHolderOfTheId_data()
{
    QTest::addColumn<bool>("holdDispatch");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("tries");
    // Holding the dispatch lock while the burst arrives and the peer leaves
    // makes the unit behind for certain, with the burst's first message
    // taken out of the queue and waiting for the lock; running free, the
    // race is the one peers meet, tried a few times. (A connection stops
    // reading at its bound of waiting messages, so running free the unit is
    // seldom behind a peer that leaves: only the held rows must see it.)
    const int freeTries = SANITIZED_BUILD ? 2 : 5;
    QTest::newRow("dispatch held, close") << true << false << 1;
    QTest::newRow("dispatch held, reset") << true << true << 1;
    QTest::newRow("running, close") << false << false << freeTries;
    QTest::newRow("running, reset") << false << true << freeTries;
}

void tst_ConnectionEnd::nothingSentBeforeTheEndReachesTheNextHolderOfTheId()
{
    QFETCH(bool, holdDispatch);
    QFETCH(bool, reset);
    QFETCH(int, tries);
    // Held, the connection stops reading at its bound with the rest of a
    // burst in its socket's buffer, so that it still sees the peer leave.
    const int messages = holdDispatch ? int(cRegistryRouter::CONNECTION_BACKLOG_HIGH) * 4 : 30000;
    sUnitFixture f;
    const UWORD bank = f.Bank();
    const QByteArray burst = Burst(bank, messages);
    int behind = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        f.mEnds.clear();
        if (holdDispatch)
            SyscallMessagesPollLock();
        sPeer leaver(f.Port());
        QVERIFY(leaver.Connected());
        QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 1, 60000);
        QVERIFY(leaver.Write(burst));
        if (holdDispatch)
            QTRY_VERIFY_WITH_TIMEOUT(gRegistryRouter->IsConnectionReadingHeld(1), 60000);
        // Waited for in an event loop, as the program's main thread runs:
        // the end is handled the moment it is reported.
        QSignalSpy ended(f.mNetwork.Network(), &cNetworkConnection::ConnectionDisconnected);
        if (reset)
            leaver.mTcp.abort();
        else
            leaver.mTcp.disconnectFromHost();
        QVERIFY(ended.count() > 0 || ended.wait(60000));
        QCOMPARE(f.Connections(), 0);
        QCOMPARE(f.mEnds.size(), size_t(1));
        QCOMPARE(f.mEnds[0].first, UWORD(1));
        if (f.mEnds[0].second > 0)
            ++behind;

        // The lowest free id is given again.
        sPeer newcomer(f.Port());
        QVERIFY(newcomer.Connected());
        QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 1, 60000);
        QVERIFY(f.mNetwork.Network()->GetConnectionThreadFromConnectionID(1) != nullptr);
        if (holdDispatch)
            SyscallMessagesPollUnLock();

        // What the newcomer asks for, it gets.
        QVERIFY(newcomer.Write(Find(NEWCOMER_FIND) + Subscribe(bank, 0, NEWCOMER_SUBSCRIBER)
                               + Request(bank, 0, NEWCOMER_REQUEST)));
        QTRY_VERIFY_WITH_TIMEOUT(newcomer.Has(NEWCOMER_FIND, M_REPLY_OK, bank), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(newcomer.Has(NEWCOMER_SUBSCRIBER, PARAMETER_BASE), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(newcomer.Has(NEWCOMER_REQUEST, PARAMETER_BASE), 60000);

        // A third peer changes every parameter, the newcomer's last: once
        // the newcomer has that change, every inform of the others was sent
        // before it on the same stream.
        sPeer changer(f.Port());
        QVERIFY(changer.Connected());
        QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 2, 60000);
        const UWORD base = UWORD(0x5000 + attempt * PARAMETERS);
        QByteArray changes;
        for (int p = PARAMETERS - 1; p >= 0; --p)
            changes += Frame(bank, CHANGER, UWORD(PARAMETER_BASE + p), Value(UWORD(base + p)));
        QVERIFY(changer.Write(changes));
        QTRY_VERIFY_WITH_TIMEOUT(newcomer.Has(NEWCOMER_SUBSCRIBER, PARAMETER_BASE, base), 60000);

        const QStringList strays =
            Strays(newcomer.Frames(), {NEWCOMER_FIND, NEWCOMER_SUBSCRIBER, NEWCOMER_REQUEST});
        QVERIFY2(strays.isEmpty(), qPrintable(QString("attempt %1: %2 frames it never asked for, first %3")
                                                  .arg(attempt)
                                                  .arg(strays.size())
                                                  .arg(strays.mid(0, 5).join(", "))));
        QVERIFY(Strays(changer.Frames(), {CHANGER}).isEmpty());

        newcomer.mTcp.abort();
        changer.mTcp.abort();
        QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 0, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(gRegistryRouter->GetNumberOfMessagesInBuffer(), ULONG(0), 60000);
    }
    // The unit was behind when the leaver went, so its end had something
    // to drop.
    if (holdDispatch)
        QVERIFY2(behind > 0, "the unit kept up with every burst");
}

// A look-up answered from the cache names the connection the answer came
// on; when that connection ends before the answer is delivered, the next
// peer given its id is neither named in the answer nor linked to.
void tst_ConnectionEnd::cachedAnswerLinksNobodyAfterItsConnectionEnded()
{
    constexpr UWORD LEAVER_OBJECT = 0x4444;
    constexpr UWORD NEWCOMER_OBJECT = 0x5555;
    const char* const path = "127.0.0.1/Remote Object";
    sUnitFixture f;
    // Made and removed under the dispatch lock, as the syscall thread runs.
    auto removeSeeker = [](cLinkingSeeker* s) {
        cSyscallPollLocker lock;
        delete s;
    };
    std::unique_ptr<cLinkingSeeker, decltype(removeSeeker)> seeker(nullptr, removeSeeker);
    {
        cSyscallPollLocker lock;
        seeker.reset(new cLinkingSeeker);
    }
    const UWORD seekerHandle = seeker->GetHandle();
    auto hostOfId1 = [&f]() { return f.mNetwork.Network()->GetHostNameFromConnectionID(1); };
    auto answerFind = [seekerHandle](sPeer& peer, UWORD object) {
        return peer.Write(Frame(seekerHandle, REGISTRY_HANDLE, M_REPLY_OK, Value(object)));
    };

    // The leaver holds id 1 and answers the first look-up: the answer is
    // cached and linked.
    sPeer leaver(f.Port());
    QVERIFY(leaver.Connected());
    QTRY_COMPARE_WITH_TIMEOUT(hostOfId1(), std::string("127.0.0.1"), 60000);
    {
        cSyscallPollLocker lock;
        QCOMPARE(seeker->SeekObject(path), false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(leaver.Has(REGISTRY_HANDLE, M_REG_FIND_OBJECT), 60000);
    QVERIFY(answerFind(leaver, LEAVER_OBJECT));
    QTRY_VERIFY_WITH_TIMEOUT(leaver.Has(LEAVER_OBJECT, M_OBJECT_ADD_TO_INFORM_LIST), 60000);
    QCOMPARE(seeker->Found().size(), size_t(1));
    QCOMPARE(seeker->Found()[0].first, UWORD(1));
    QCOMPARE(seeker->Found()[0].second, LEAVER_OBJECT);

    // Sought again with the unit held up: the answer from the cache waits,
    // the leaver goes and the newcomer is given id 1.
    auto held = std::make_unique<cSyscallPollLocker>();
    QCOMPARE(seeker->SeekObject(path), false);
    QVERIFY(gRegistryRouter->GetNumberOfMessagesInBuffer() > 0);
    QSignalSpy ended(f.mNetwork.Network(), &cNetworkConnection::ConnectionDisconnected);
    leaver.mTcp.abort();
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    sPeer newcomer(f.Port());
    QVERIFY(newcomer.Connected());
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(hostOfId1(), std::string("127.0.0.1"), 60000);
    held.reset();

    // The object is sought on the newcomer, which answers for its own.
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.Has(REGISTRY_HANDLE, M_REG_FIND_OBJECT) || seeker->Found().size() > 1,
                             60000);
    if (newcomer.Has(REGISTRY_HANDLE, M_REG_FIND_OBJECT))
        QVERIFY(answerFind(newcomer, NEWCOMER_OBJECT));
    QTRY_COMPARE_WITH_TIMEOUT(seeker->Found().size(), size_t(2), 60000);
    QCOMPARE(seeker->Found()[1].first, UWORD(1));
    QCOMPARE(seeker->Found()[1].second, NEWCOMER_OBJECT);
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.Has(NEWCOMER_OBJECT, M_OBJECT_ADD_TO_INFORM_LIST), 60000);
    const QStringList strays = Strays(newcomer.Frames(), {REGISTRY_HANDLE, NEWCOMER_OBJECT});
    QVERIFY2(strays.isEmpty(), qPrintable(strays.join(", ")));

    newcomer.mTcp.abort();
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 0, 60000);
}

ZRM_TEST_MAIN(tst_ConnectionEnd)

} // namespace ZRM_TOPIC

#include "tst_connectionend.moc"
