// A second process that serves TBNet for the loopback tests: a registry
// with an "Echo" object (4 parameters) and a "File Receiver", a TBNet server
// on a free port (loopback, or every address of the sealed test namespace),
// and the watchdog stepped on command.
//
// Prints "PORT <n>" once serving, then one line per event: "LOG <level>
// <text>" for every trace, "DISCONNECTED <id>", "LOST <id>", "FOUND <cid>
// <handle>", "CONNECTIONS <n>". Commands, one per line on standard input:
// "change <parameter> <value>", "value <parameter>" (prints "VALUE <parameter>
// <value>" of Echo), "find <path>", "connections", "keepalive",
// "age", "announce <port>" (one announcement of "Peer Unit" to that port on
// every IPv4 broadcast address), "quit". It also holds a stand-in
// "Box Identification".
#include "TBNetTestSupport.h"
#include "cFindMe.h"
#include "cSeekObject.h"
#include "cTBNetFileReceiver.h"
#include "cTBNetTCPServer.h"

#include <mutex>
#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void Print(const QString& line)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> locker(mutex);
    fputs(qPrintable(line + '\n'), stdout);
    fflush(stdout);
}

class cPrintingLogger : public cEventLogger
{
public:
    cPrintingLogger() { cEventLogger::SetInstance(this); }
    ~cPrintingLogger() override { cEventLogger::SetInstance(nullptr); }
    void EventLoggerReportEvent(const char* text) override { Add(3, text); }
    void EventLoggerReportNotification(const char* text) override { Add(1, text); }
    void EventLoggerReportErrorEvent(const char* text) override { Add(2, text); }
    void EventLoggerReportHistory(const char* text) override { Add(0, text); }

private:
    static void Add(int level, const char* text) { Print(QString("LOG %1 %2").arg(level).arg(text)); }
};

class cPeerSeeker : public cSeekObject
{
public:
    cPeerSeeker()
        : cSeekObject("Peer Seeker", 0, false, 0)
    {
    }
    ~cPeerSeeker() override { Unregister(); }
    void FoundObject(const char*, UWORD connectionId, UWORD handle) override
    {
        Print(QString("FOUND %1 %2").arg(connectionId).arg(handle));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args[1] : QDir::currentPath();

    cPrintingLogger logger;
    cRuntimeScope runtime;
    cNetworkScope network(runtime);
    QObject::connect(network.Network(), &cNetworkConnection::ConnectionDisconnected,
                     [](UWORD id, std::string, bool, QAbstractSocket::SocketError) {
                         Print(QString("DISCONNECTED %1").arg(id));
                     });
    QObject::connect(network.Network(), &cNetworkConnection::LostComms,
                     [](UWORD id, std::string) { Print(QString("LOST %1").arg(id)); });

    std::unique_ptr<cProbeObject> echo;
    std::unique_ptr<cTBNetFileReceiver> receiver;
    std::unique_ptr<cPeerSeeker> seeker;
    std::unique_ptr<cIdentificationStandIn> identification;
    std::unique_ptr<cFindMe> findMe;
    {
        cSyscallPollLocker lock;
        echo.reset(new cProbeObject("Echo", 4));
        receiver.reset(new cTBNetFileReceiver("File Receiver", folder));
        seeker.reset(new cPeerSeeker);
        identification.reset(new cIdentificationStandIn);
    }
    runtime.Start(true);
    // All IPv4 addresses only inside the sealed test namespace (loopback and
    // the test veth pair), so announced addresses are reachable; else
    // loopback alone.
    const bool sealed = qgetenv("ZRM_IN_TEST_NAMESPACE") == "1"
                        && QNetworkInterface::interfaceFromName("zt0").isValid();
    cTBNetTCPServer server(nullptr, 0,
                           QHostAddress(sealed ? QHostAddress::AnyIPv4 : QHostAddress::LocalHost));
    Print(QString("PORT %1").arg(server.serverPort()));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Commands are read with read(2) and split here: several may arrive in
    // one chunk, and the notifier fires only while the descriptor has data.
    QByteArray pending;
    auto handle = [&](const QStringList& words) {
        const QString command = words.value(0);
        if (command == "change" && words.size() == 3) {
            cSyscallPollLocker lock;
            echo->Change(UWORD(words[1].toUInt()), UWORD(words[2].toUInt()));
        } else if (command == "value" && words.size() == 2) {
            const UWORD index = UWORD(words[1].toUInt());
            cSyscallPollLocker lock;
            if (index < echo->mValues.size())
                Print(QString("VALUE %1 %2").arg(index).arg(echo->mValues[index]));
        } else if (command == "find" && words.size() == 2) {
            cSyscallPollLocker lock;
            seeker->SeekObject(words[1].toUtf8().constData());
        } else if (command == "connections") {
            Print(QString("CONNECTIONS %1").arg(network.Network()->GetNumberOfConnections()));
        } else if (command == "keepalive") {
            network.Network()->StepLostCommsSender();
        } else if (command == "age") {
            network.Network()->StepLostCommsReceiver();
        } else if (command == "announce" && words.size() == 2) {
            findMe.reset(new cFindMe("Tamarind Find", "Peer Unit", "V1.03 - Rev. 62957", nullptr,
                                     false, 0, quint16(words[1].toUInt())));
            findMe->TimerFired();
        } else if (command == "quit") {
            app.quit();
        }
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&]() {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(chunk, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(end)).trimmed().split(' ');
            pending.remove(0, end + 1);
            handle(words);
        }
    });
    const int result = app.exec();
    runtime.Stop();
    {
        cSyscallPollLocker lock;
        seeker.reset();
        identification.reset();
        receiver.reset();
        echo.reset();
    }
    return result;
}
