// What the event log server answers once the logger has it (prior events,
// an archive) belongs to the connection that asked: when that connection
// ends first, the answer goes nowhere, and the next peer given its id gets
// none of it. Real server, raw peers, loopback.
#include "TBNetTestSupport.h"
#include "RawTBNetClient.h"
#include "cBaseEventLogger.h"
#include "cEventLogServer.h"
#include "cNetworkConnection.h"
#include "cTBNetTCPServer.h"
#include "TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>

namespace ZRM_TOPIC
{

using namespace nEventLogMethods;

namespace {

// The leaving peer's handle and the newcomer's.
constexpr UWORD LEAVER = 0x4001;
constexpr UWORD NEWCOMER = 0x7001;

// The process logger, on the test thread. While held it keeps the next
// prior-event request and the next archive back, as a logger thread busy
// with other work would, until Release.
class cHoldingLogger : public cBaseEventLogger
{
public:
    cHoldingLogger() { SetBaseEventLoggerInstance(this); }
    ~cHoldingLogger() override { ClearBaseEventLoggerInstance(this); }

    // Syscall thread (the server asks as a request is delivered).
    void RequestPriorEventList(UWORD connectionId, UWORD handle, UWORD method,
                               unsigned long long serial) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mHolding) {
                mHeldRequest.reset(new sRequest{connectionId, handle, method, serial});
                return;
            }
        }
        cBaseEventLogger::RequestPriorEventList(connectionId, handle, method, serial);
    }
    bool Holds()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHeldRequest || !mHeldArchive.isEmpty();
    }
    // The held request goes on; the held archive is made and announced.
    void Release()
    {
        std::unique_ptr<sRequest> request;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHolding = false;
            request = std::move(mHeldRequest);
        }
        if (request)
            cBaseEventLogger::RequestPriorEventList(request->mConnectionId, request->mHandle, request->mMethod,
                                                    request->mSerial);
        if (!mHeldArchive.isEmpty())
            ArchiveEventLogsSlot(mHeldArchive);
    }

protected:
    void ArchiveEventLogsSlot(QString path) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mHolding) {
                mHeldArchive = path;
                return;
            }
        }
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(QByteArray(100, 'z')) == 100;
        emit EventLogsArchived(written);
    }

private:
    struct sRequest {
        UWORD mConnectionId;
        UWORD mHandle;
        UWORD mMethod;
        unsigned long long mSerial;
    };
    std::mutex mMutex;
    bool mHolding = true;
    std::unique_ptr<sRequest> mHeldRequest;
    QString mHeldArchive;
};

bool Has(const std::vector<sFrame>& frames, UWORD destination, UWORD method)
{
    for (const sFrame& f : frames)
        if (f.mDestination == destination && f.mMethod == method)
            return true;
    return false;
}

struct sUnitFixture {
    sUnitFixture()
        : mNetwork(mRuntime)
    {
        {
            cSyscallPollLocker lock;
            mServer.reset(new cEventLogServer("Event Log Server"));
        }
        mRuntime.Start(false);
        mTcp.reset(new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost)));
    }
    ~sUnitFixture()
    {
        mTcp.reset();
        mRuntime.Stop();
        cSyscallPollLocker lock;
        mServer.reset();
    }
    int Connections() { return mNetwork.Network()->GetNumberOfConnections(); }

    cHoldingLogger mLogger;
    // After the process logger, which takes the traces as it is made.
    cRecordingLogger mTrace;
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    std::unique_ptr<cEventLogServer> mServer;
    std::unique_ptr<cTBNetTCPServer> mTcp;
};

} // namespace

class tst_EventLogConnectionEnd : public QObject
{
    Q_OBJECT
private slots:
    void answerOwedToAnEndedConnectionGoesNowhere_data();
    void answerOwedToAnEndedConnectionGoesNowhere();
};

void tst_EventLogConnectionEnd::answerOwedToAnEndedConnectionGoesNowhere_data()
{
    QTest::addColumn<UWORD>("request");
    QTest::addColumn<UWORD>("answer");
    // An error the server must not trace for an answer nobody waits for.
    QTest::addColumn<QString>("falseError");
    QTest::newRow("prior events") << UWORD(M_REQUEST_PRIOR_EVENTS) << UWORD(M_PRIOR_EVENTS) << QString();
    QTest::newRow("archive") << UWORD(M_ARCHIVE) << UWORD(M_ARCHIVE_PART)
                             << QString("Cannot open logs export file");
}

void tst_EventLogConnectionEnd::answerOwedToAnEndedConnectionGoesNowhere()
{
    QFETCH(UWORD, request);
    QFETCH(UWORD, answer);
    QFETCH(QString, falseError);
    sUnitFixture f;
    const UWORD server = f.mServer->GetHandle();
    const quint16 port = f.mTcp->serverPort();

    // The leaver holds id 1 and asks; the logger is behind.
    cRawClient leaver;
    QVERIFY(leaver.Connect(port));
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 1, 60000);
    leaver.Send(server, LEAVER, request, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(f.mLogger.Holds(), 60000);

    // It goes, and the newcomer is given id 1.
    QSignalSpy ended(f.mNetwork.Network(), &cNetworkConnection::ConnectionDisconnected);
    leaver.Abort();
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    cRawClient newcomer;
    QVERIFY(newcomer.Connect(port));
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 1, 60000);
    QVERIFY(f.mNetwork.Network()->GetConnectionThreadFromConnectionID(1) != nullptr);
    // Answered both ways: the unit sends to it from now on.
    QCOMPARE(newcomer.Find("Event Log Server", NEWCOMER), server);

    // The logger catches up; the newcomer's own request is answered after
    // whatever the server made of the leaver's, on the same stream.
    f.mLogger.Release();
    newcomer.Send(server, NEWCOMER, M_REQUEST_PRIOR_EVENTS, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(Has(newcomer.Received(), NEWCOMER, M_PRIOR_EVENTS), 60000);
    QVERIFY2(!Has(newcomer.Received(), LEAVER, answer), "the leaver's answer reached the newcomer");
    for (const sFrame& frame : newcomer.Received())
        QCOMPARE(frame.mDestination, NEWCOMER);
    if (!falseError.isEmpty())
        QCOMPARE(f.mTrace.Count(falseError.toStdString()), 0);

    newcomer.Abort();
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 0, 60000);
}

ZRM_TEST_MAIN(tst_EventLogConnectionEnd)

} // namespace ZRM_TOPIC

#include "tst_eventlogconnectionend.moc"
