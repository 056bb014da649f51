#pragma once
// Unit objects served on a loopback TBNet server of this process, reached by
// clients written from the wire format, each on a TCP connection of its
// own, as two applications reach one unit.
//
// cLoopbackUnit runs the syscall thread without its tick driver: a test
// gives an object's ticks by hand (Tick), so a bound of a minute of ticks
// costs no minute. Objects are made with Make before Start, under the
// dispatch lock, and deleted before the runtime goes.
//
// Threads: the server accepts on the test's thread (Connect and Abort spin
// its event loop), the connections run on threads of their own and the
// objects on the syscall thread; a client blocks the test's thread only
// while it waits for an answer.

#include "RawTBNetClient.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cNetObject.h"
#include "cNetworkConnection.h"
#include "cTBNetFileTransfer.h"
#include "cTBNetMessage.h"
#include "cTBNetTCPServer.h"

#include <QList>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class cLoopbackUnit
{
public:
    static constexpr int WAIT_MS = 60000;

    cLoopbackUnit()
        : mNetwork(mRuntime)
        , mServer(new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost)))
    {
        mNetwork.Network()->SetTCPPort(mServer->serverPort());
    }
    ~cLoopbackUnit()
    {
        mRuntime.Stop();
        cSyscallPollLocker lock;
        while (!mObjects.empty())
            mObjects.pop_back();
    }

    bool IsListening() const { return mServer->isListening(); }
    quint16 Port() const { return mServer->serverPort(); }
    int Connections() const { return mNetwork.Network()->GetNumberOfConnections(); }

    // Makes a net object (before Start); it lives as long as the unit.
    template <typename T, typename... Arguments> T* Make(Arguments&&... arguments)
    {
        cSyscallPollLocker lock;
        T* object = new T(std::forward<Arguments>(arguments)...);
        mObjects.emplace_back(object);
        return object;
    }
    void Start() { mRuntime.Start(false); }
    void Tick(cNetObject& object, int count)
    {
        cSyscallPollLocker lock;
        for (int i = 0; i < count; ++i)
            object.ActionTick();
    }

private:
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    std::unique_ptr<cTBNetTCPServer> mServer;
    std::vector<std::unique_ptr<cNetObject>> mObjects;
};

// A client on a connection of its own: requests go from SOURCE, informs it
// subscribes to come to SUBSCRIBER under the method they are sent with, and
// are kept in order while it waits for answers.
class cWireClient
{
public:
    static constexpr UWORD SOURCE = 0x0100;
    static constexpr UWORD SUBSCRIBER = 0x0200;

    // Connects and waits until the unit took the connection.
    bool Connect(cLoopbackUnit& unit)
    {
        const int before = unit.Connections();
        return mClient.Connect(unit.Port())
               && QTest::qWaitFor([&]() { return unit.Connections() > before; }, cLoopbackUnit::WAIT_MS);
    }
    // Ends the connection at once and waits until the unit saw it end.
    bool Abort(cLoopbackUnit& unit)
    {
        const int before = unit.Connections();
        mClient.Abort();
        return QTest::qWaitFor([&]() { return unit.Connections() < before; }, cLoopbackUnit::WAIT_MS);
    }

    void Send(UWORD object, UWORD method, const QByteArray& payload = QByteArray())
    {
        mClient.Send(object, SOURCE, method, payload);
    }
    // Sends and waits for the answer: M_REPLY_OK, M_REPLY_FAIL or -1 (none
    // within the bound).
    int Request(UWORD object, UWORD method, const QByteArray& payload = QByteArray())
    {
        Send(object, method, payload);
        sFrame answer;
        return Next([](const sFrame& f) { return f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL; }, answer)
                   ? answer.mMethod
                   : -1;
    }
    // The messages of the file at path, each sent once the one before was
    // answered, and their answers; stops at a refusal. afterFirst runs
    // after the first answer.
    QList<int> SendFile(UWORD object, UWORD method, const QString& path,
                        const std::function<void()>& afterFirst = nullptr)
    {
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        QList<int> answers;
        cTBNetMessage message;
        while (transfer && transfer->PackMessage(message)) {
            answers << Request(object, method, Payload(message));
            if (answers.size() == 1 && afterFirst)
                afterFirst();
            if (answers.last() != M_REPLY_OK)
                break;
        }
        return answers;
    }
    // Links the object's parameter method to SUBSCRIBER, without sync.
    void Subscribe(UWORD object, UWORD method)
    {
        QByteArray link;
        PutWord(link, 0); // the unit puts in our connection
        PutWord(link, SUBSCRIBER);
        PutWord(link, method);
        PutWord(link, method);
        link += char(0); // no datagram
        link += char(0); // no sync
        Send(object, M_OBJECT_ADD_TO_INFORM_LIST, link);
    }
    // Waits until count informs came; every inform so far, in order, after
    // an answered request, so that none sent before it is still on its way.
    QList<sFrame> Informs(int count)
    {
        sFrame frame;
        if (int(mInforms.size()) < count)
            Next([&](const sFrame&) { return int(mInforms.size()) >= count; }, frame);
        Request(0, M_REG_FIND_OBJECT, QByteArray("Barrier", 8));
        return mInforms;
    }

    static QByteArray Payload(const cTBNetMessage& message)
    {
        return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
    }

private:
    // The next frame to SOURCE that matches; informs to SUBSCRIBER are
    // kept on the way.
    bool Next(const std::function<bool(const sFrame&)>& match, sFrame& frame)
    {
        return mClient.Next(
            [&](const sFrame& f) {
                if (f.mDestination == SUBSCRIBER && f.mMethod >= PARAMETER_BASE) {
                    mInforms.append(f);
                    return match(f);
                }
                return f.mDestination == SOURCE && match(f);
            },
            frame);
    }

    cRawClient mClient;
    QList<sFrame> mInforms;
};
