// zrm-host: the headless developer tool of the object network.
//
//   zrm-host discover [--port P] [--seconds S]
//       Lists the units announcing themselves (the application's five find
//       strings, listening only on the announcement port, default 51319):
//       FOUND|LOST <address> <name> <find string> <information>.
//   zrm-host identify NAME|IPv4 [--port P] [--discovery-port P] [--seconds S]
//       Reads a unit's identification over TBNet (TCP port, default 51321).
//       A NAME is first waited for among the announcing units.
//       IDENTIFIED <host> <name> <unit type> <version> <dhcp> <address>
//       <mask> <gateway> <microcontroller> <switches> <boot status>.
//   zrm-host send-file HOST OBJECT METHOD FILE... [--port P] [--discovery-port P] [--seconds S]
//       Sends the FILEs stop-and-wait to OBJECT on HOST with METHOD, one
//       after the other as one transfer (a certificate and its key go so):
//       SENDING <file>, then SENT <file> when the last message was taken.
//   zrm-host set HOST OBJECT PARAMETER VALUE... [--count N] [--every MS] [--port P]
//       [--discovery-port P] [--seconds S]
//       Writes PARAMETER (a number, 0x for hex) of OBJECT on HOST as another
//       manager of the unit would: the VALUEs in turn, N writes in all
//       (default one each), MS milliseconds apart (default 0). A VALUE is
//       u8:N, u16:N (one or two bytes, high byte first), text:STRING (the
//       string and its NUL) or hex:HH... (up to 256 bytes, two hex digits
//       each). No reply comes for a write unless the object refuses it:
//       after the last one the object is looked up again, whose answer
//       comes back over the same connection after the unit took the
//       writes. WRITTEN <writes> <last VALUE> then. When that answer has not
//       come by the deadline, with every write sent on a connection that
//       lives and none refused, SENT <writes> <last VALUE> says what went
//       out. Without --seconds the deadline is 10 s after the last write's
//       time (N - 1 times MS).
//   zrm-host emulate-controller --type N --listen ADDR [--port P] [--name NAME]
//       [--version TEXT] [--fail-block K] [hostile-reply options]
//       Stands in for a wall controller or GPIO interface of unit type N:
//       serves its "IP Controller Identity" and device objects on ADDR:P.
//   zrm-host serve [--port P] [--listen ADDR] [--data DIR] [--midi-port M]
//       Runs the in-process unit headless and serves it on TBNet (TCP port,
//       default 51321, 0 for any free one), on every IPv4 address or only on
//       the IPv4 address ADDR. Several units served on one host on
//       different addresses would share the accepting side's UDP ports, so
//       with --listen those are free ones. --data roots the unit's data
//       and persistent-data folders in DIR. --midi-port sets the port of
//       the unit's TCP MIDI server (either mode, 0 for any free one) and
//       prints MIDI <port bound> (0 when no server listens). READY <port>
//       once listening; SIGINT or SIGTERM shuts the unit down and ends
//       with status 0.
//
// Output is one tab-separated line per event on standard output (trace
// lines of the object network may appear between them); errors are
// ERROR <text>. The exit status is 0 only on success. Nothing runs past
// --seconds (default 10, for set after its paced writes; discover runs
// until then, 0 meaning forever).

#include "TBNetTypes.h"
#include "cDiscoveryObject.h"
#include "cControllerEmulator.h"
#include "cEventLogServer.h"
#include "cEventLogger.h"
#include "cEventLoggerController.h"
#include "cFileLocations.h"
#include "cHostRuntime.h"
#include "cKVBox.h"
#include "midi/cTCPMidiServerThread.h"
#include "cTBNetTCPServer.h"
#include "cMultiUnitFinder.h"
#include "cNetworkConnection.h"
#include "ParameterEncodings.h"
#include "cSeekObject.h"
#include "cTBNetFileSender.h"
#include "Syscall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <memory>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const char* const FIND_STRINGS[] = {"Tamarind Find", "WC 1 Find", "WC 6 Find", "WC 8 Find",
                                    "PORT-8 Find"};

void Line(const QStringList& fields)
{
    fputs(qPrintable(fields.join('\t') + '\n'), stdout);
    fflush(stdout);
}

// Keeps the object network's event reports off the output.
class cQuietLogger : public cEventLogger
{
public:
    cQuietLogger() { cEventLogger::SetInstance(this); }
    ~cQuietLogger() override { cEventLogger::SetInstance(nullptr); }
    void EventLoggerReportEvent(const char*) override {}
    void EventLoggerReportNotification(const char*) override {}
    void EventLoggerReportErrorEvent(const char*) override {}
    void EventLoggerReportHistory(const char*) override {}
};

struct sOptions {
    QStringList mPositional;
    int mPort = -1;
    int mMidiPort = -1;
    int mDiscoveryPort = DISCOVERY_ANNOUNCEMENT_PORT;
    int mSeconds = 10;
    bool mSecondsGiven = false;
    int mCount = 0;
    int mEvery = 0;
    QString mData;
    QString mListen;
    bool mValid = true;
};

sOptions Parse(const QStringList& args)
{
    sOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto number = [&](int& out, int low, int high) {
            bool ok = false;
            const int v = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            if (!ok || v < low || v > high)
                o.mValid = false;
            else
                out = v;
        };
        if (a == "--port")
            number(o.mPort, 0, 65535);
        else if (a == "--midi-port")
            number(o.mMidiPort, 0, 65535);
        else if (a == "--discovery-port")
            number(o.mDiscoveryPort, 0, 65535);
        else if (a == "--seconds") {
            number(o.mSeconds, 0, 86400);
            o.mSecondsGiven = true;
        }
        else if (a == "--count")
            number(o.mCount, 1, 1000000);
        else if (a == "--every")
            number(o.mEvery, 0, 3600000);
        else if (a == "--data") {
            if (i + 1 < args.size() && !args[i + 1].isEmpty())
                o.mData = args[++i];
            else
                o.mValid = false;
        }
        else if (a == "--listen") {
            if (i + 1 < args.size() && !args[i + 1].isEmpty())
                o.mListen = args[++i];
            else
                o.mValid = false;
        }
        else if (a.startsWith("--"))
            o.mValid = false;
        else
            o.mPositional << a;
    }
    return o;
}

int Usage()
{
    fputs("usage: zrm-host discover [--port P] [--seconds S]\n"
          "       zrm-host identify NAME|IPv4 [--port P] [--discovery-port P] [--seconds S]\n"
          "       zrm-host send-file HOST OBJECT METHOD FILE... [--port P] [--discovery-port P] "
          "[--seconds S]\n"
          "       zrm-host set HOST OBJECT PARAMETER u8:N|u16:N|text:STRING|hex:HH... [--count N] [--every MS] "
          "[--port P] [--discovery-port P] [--seconds S]\n"
          "       zrm-host serve [--port P] [--listen ADDR] [--data DIR] [--midi-port M]\n",
          stderr);
    return 2;
}

bool IsIPv4(const QString& host)
{
    QHostAddress address;
    return host.count('.') == 3 && address.setAddress(host)
           && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// Runs the event loop until done() or the deadline; true when done.
template <typename Done>
bool RunUntil(QCoreApplication& app, int seconds, Done done)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        if (done())
            app.quit();
    });
    poll.start(20);
    QTimer deadline;
    if (seconds > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &app, &QCoreApplication::quit);
        deadline.start(seconds * 1000);
    }
    if (!done())
        app.exec();
    return done();
}

std::unique_ptr<cMultiUnitFinder> MakeFinder(quint16 port)
{
    std::unique_ptr<cMultiUnitFinder> finder(new cMultiUnitFinder(nullptr, port));
    for (const char* findString : FIND_STRINGS)
        finder->StartFindingUnits(findString, false);
    return finder;
}

int Discover(QCoreApplication& app, const sOptions& o)
{
    const quint16 port = quint16(o.mPort >= 0 ? o.mPort : DISCOVERY_ANNOUNCEMENT_PORT);
    std::unique_ptr<cMultiUnitFinder> finder = MakeFinder(port);
    if (finder->GetListenerPort() == 0) {
        Line({"ERROR", QString("cannot listen on UDP port %1").arg(port)});
        return 1;
    }
    auto print = [](const char* event, const sUnit& u) {
        Line({event, u.mAddress.toString(), u.mName, u.mFindString, u.mInformation});
    };
    QObject::connect(finder.get(), &cMultiUnitFinder::UnitFound,
                     [&](sUnit u) { print("FOUND", u); });
    QObject::connect(finder.get(), &cMultiUnitFinder::UnitLost,
                     [&](sUnit u) { print("LOST", u); });
    RunUntil(app, o.mSeconds, []() { return false; });
    return 0;
}

// Waits for host to be announced when it is a name; false when it never is.
bool Resolve(QCoreApplication& app, const sOptions& o, const QString& host,
             std::unique_ptr<cMultiUnitFinder>& finder)
{
    if (IsIPv4(host))
        return true;
    finder = MakeFinder(quint16(o.mDiscoveryPort));
    gMultiUnitFinder = finder.get();
    const bool found = RunUntil(app, o.mSeconds, [&]() {
        for (const sUnit& u : finder->GetFoundUnits())
            if (u.mName == host)
                return true;
        return false;
    });
    if (!found)
        Line({"ERROR", QString("unit %1 not found").arg(host)});
    return found;
}

int Identify(QCoreApplication& app, const sOptions& o)
{
    const QString host = o.mPositional.value(1);
    if (host.isEmpty())
        return Usage();
    std::unique_ptr<cMultiUnitFinder> finder;
    cHostRuntime runtime;
    if (o.mPort >= 0)
        cNetworkConnection::Instance()->SetTCPPort(quint16(o.mPort));
    if (!Resolve(app, o, host, finder)) {
        gMultiUnitFinder = nullptr;
        return 1;
    }
    cDiscoveryObject* discovery = nullptr;
    {
        cSyscallPollLocker lock;
        discovery = new cDiscoveryObject(host, 1);
    }
    QAtomicInt complete(0);
    QObject::connect(discovery, &cDiscoveryObject::InitialEnquiryCompleteSignal,
                     [&complete]() { complete.storeRelease(1); });
    runtime.Start();
    const bool done = RunUntil(app, o.mSeconds, [&]() { return complete.loadAcquire() == 1; });
    int result = 1;
    {
        cSyscallPollLocker lock;
        if (done && discovery->IsFound()) {
            QString version = QString("%1.%2.").arg(discovery->GetFirmwareMajor()).arg(discovery->GetFirmwareMinor());
            version += discovery->HasFirmwareLetter() ? QString(QChar(discovery->GetFirmwareLetter()))
                                                      : QString::number(discovery->GetFirmwareThirdDigit());
            QString switches;
            for (int i = 0; i < 4; ++i)
                switches += discovery->GetDIPSwitch(i) ? '1' : '0';
            Line({"IDENTIFIED", host, discovery->GetUnitName(), discovery->GetUnitType(), version,
                  discovery->GetDHCP() ? "dhcp" : "static", discovery->GetIPAddress(),
                  discovery->GetSubnetMask(), discovery->GetGateway(), discovery->GetLPCVersion(),
                  switches, QString::number(discovery->GetBootStatus())});
            result = 0;
        } else {
            Line({"ERROR", QString("no identification from %1").arg(host)});
        }
        discovery->Unregister();
    }
    delete discovery;
    gMultiUnitFinder = nullptr;
    return result;
}

// Counts the target's acceptances, so the tool knows when the last message
// of the file was taken.
class cCountingSender : public cTBNetFileSender
{
public:
    using cTBNetFileSender::cTBNetFileSender;
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_REPLY_OK && message.mSource != REGISTRY_HANDLE)
            mAccepted.fetchAndAddOrdered(1);
        cTBNetFileSender::EntrypointMessage(message);
    }
    QAtomicInt mAccepted{0};
};

int SendFile(QCoreApplication& app, const sOptions& o)
{
    if (o.mPositional.size() < 5)
        return Usage();
    const QString host = o.mPositional[1];
    const QString object = o.mPositional[2];
    bool methodOk = false;
    const uint method = o.mPositional[3].toUInt(&methodOk, 0);
    QList<QFileInfo> files;
    for (int k = 4; k < o.mPositional.size(); ++k)
        files << QFileInfo(o.mPositional[k]);
    const bool allFiles = std::all_of(files.begin(), files.end(), [](const QFileInfo& f) { return f.isFile(); });
    if (!methodOk || method > 0xFFFF || !allFiles) {
        Line({"ERROR", "bad method or file"});
        return 1;
    }
    const QString path = host + '/' + object;
    if (path.toUtf8().size() >= cSeekObject::PATH_SIZE) {
        Line({"ERROR", "object path too long"});
        return 1;
    }
    // Messages a file takes: header (9 + name) and data in 35000-byte parts.
    int expected = 0;
    QStringList paths;
    for (const QFileInfo& file : files) {
        const qint64 total = 9 + file.fileName().toLatin1().size() + file.size();
        expected += int((total + 34999) / 35000);
        paths << file.filePath();
    }

    std::unique_ptr<cMultiUnitFinder> finder;
    cHostRuntime runtime;
    if (o.mPort >= 0)
        cNetworkConnection::Instance()->SetTCPPort(quint16(o.mPort));
    if (!Resolve(app, o, host, finder)) {
        gMultiUnitFinder = nullptr;
        return 1;
    }
    cCountingSender* sender = nullptr;
    {
        cSyscallPollLocker lock;
        sender = new cCountingSender("Host File Sender", path.toUtf8().constData(), UWORD(method));
    }
    QAtomicInt failed(0);
    QObject::connect(sender, &cTBNetFileSender::errorEncountered,
                     [&failed]() { failed.storeRelease(1); });
    runtime.Start();
    for (const QString& file : paths)
        Line({"SENDING", file});
    sender->SendFiles(paths);
    RunUntil(app, o.mSeconds, [&]() {
        return failed.loadAcquire() == 1 || sender->mAccepted.loadAcquire() >= expected;
    });
    const bool sent = failed.loadAcquire() == 0 && sender->mAccepted.loadAcquire() >= expected;
    // The target's word on a refusal, when it gave one.
    const QString refusal = sender->LastFailure().mCause;
    for (const QString& file : paths)
        Line(sent ? QStringList{"SENT", file}
                  : QStringList{"ERROR", refusal.isEmpty() ? QString("%1 not sent").arg(file)
                                                           : QString("%1 not sent: %2").arg(file, refusal)});
    {
        cSyscallPollLocker lock;
        sender->Unregister();
    }
    delete sender;
    gMultiUnitFinder = nullptr;
    return sent ? 0 : 1;
}

// The payload of a set command's VALUE; false for a malformed one.
bool ParameterPayload(const QString& value, QByteArray& payload)
{
    const int colon = value.indexOf(':');
    const QString kind = value.left(colon);
    const QString text = value.mid(colon + 1);
    bool ok = false;
    const uint number = text.toUInt(&ok, 0);
    payload.clear();
    if (colon > 0 && kind == "u8" && ok && number <= 0xFF) {
        payload += char(number);
    } else if (colon > 0 && kind == "u16" && ok && number <= 0xFFFF) {
        payload += char(number >> 8);
        payload += char(number & 0xFF);
    } else if (colon > 0 && kind == "text" && text.size() < 256) {
        payload = text.toLatin1();
        payload += '\0';
    } else if (colon > 0 && kind == "hex" && !text.isEmpty() && text.size() % 2 == 0 && text.size() <= 512) {
        // Bytes as written, two hex digits each: a multi-byte value such
        // as a whole configuration message.
        for (int i = 0; i < text.size(); i += 2) {
            const uint byte = text.mid(i, 2).toUInt(&ok, 16);
            if (!ok)
                return false;
            payload += char(byte);
        }
    } else {
        return false;
    }
    return true;
}

// Looks the written object up (again after the last write) and sends
// parameter messages to it. FoundObject, the refusals and the connection's
// end arrive on the syscall thread; Write runs under the dispatch lock.
class cParameterWriter : public cSeekObject
{
public:
    enum eLookUp { LOOK_UP_PENDING = 0, LOOK_UP_FOUND = 1, LOOK_UP_NOT_FOUND = 2 };

    explicit cParameterWriter(const char* path) : cSeekObject("Host Parameter Writer", 0, false, 0)
    {
        strlcpy(mTargetPath, path, sizeof mTargetPath);
        SeekObject(mTargetPath);
    }
    void FoundObject(const char*, UWORD connectionId, UWORD handle) override
    {
        QAtomicInt& answered = mFound.loadAcquire() == LOOK_UP_PENDING ? mFound : mConfirmed;
        if (&answered == &mFound) {
            mConnectionId = connectionId;
            mTarget = handle;
        }
        answered.storeRelease(handle == INVALID_HANDLE ? LOOK_UP_NOT_FOUND : LOOK_UP_FOUND);
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // A write is answered only when the object refuses it.
        if (message.mMethod == M_REPLY_FAIL && mTarget != INVALID_HANDLE && message.mSource == mTarget
            && message.mConnectionId == mConnectionId) {
            // Its cause when it gave one as text, passed on as given.
            const QString cause = QString::fromUtf8(reinterpret_cast<const char*>(message.GetDataBuffer()),
                                                    int(std::min<UWORD>(message.GetLength(), 200)));
            const bool text = std::all_of(cause.begin(), cause.end(), [](QChar c) { return c.isPrint(); });
            mRefusalCause = text ? cause : QString();
            mRefused.fetchAndAddOrdered(1);
            return;
        }
        cSeekObject::EntrypointMessage(message);
    }
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override
    {
        if (mTarget != INVALID_HANDLE && connectionId == mConnectionId)
            mConnectionEnded.storeRelease(1);
        cSeekObject::ConnectionTerminated(connectionId, lostComms);
    }
    void Write(UWORD method, const QByteArray& payload)
    {
        mMessage.SetLength(UWORD(payload.size()));
        std::memcpy(mMessage.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        mMessage.mConnectionId = mConnectionId;
        mMessage.mDestination = mTarget;
        mMessage.mSource = mHandle;
        mMessage.mMethod = method;
        SyscallSendMessage(mMessage);
    }
    // The look-up again: its answer comes over the connection the writes
    // went on once the unit has taken them.
    void SeekAgain() { SeekObject(mTargetPath); }
    // Under the dispatch lock.
    QString RefusalCause() const { return mRefusalCause; }

    // eLookUp of the first look-up and of the one after the last write.
    QAtomicInt mFound{LOOK_UP_PENDING};
    QAtomicInt mConfirmed{LOOK_UP_PENDING};
    QAtomicInt mRefused{0};
    QAtomicInt mConnectionEnded{0};

private:
    char mTargetPath[PATH_SIZE];
    cTBNetMessage mMessage;
    UWORD mConnectionId = INVALID_CONNECTION;
    UWORD mTarget = INVALID_HANDLE;
    QString mRefusalCause;
};

int SetParameter(QCoreApplication& app, const sOptions& o)
{
    if (o.mPositional.size() < 5)
        return Usage();
    const QString host = o.mPositional[1];
    const QString path = host + '/' + o.mPositional[2];
    bool parameterOk = false;
    const uint parameter = o.mPositional[3].toUInt(&parameterOk, 0);
    QList<QByteArray> payloads;
    for (int k = 4; k < o.mPositional.size(); ++k) {
        QByteArray payload;
        if (!ParameterPayload(o.mPositional[k], payload)) {
            Line({"ERROR", QString("bad value %1").arg(o.mPositional[k])});
            return 1;
        }
        payloads << payload;
    }
    if (!parameterOk || parameter > 0xFFFF) {
        Line({"ERROR", "bad parameter"});
        return 1;
    }
    if (path.toUtf8().size() >= cSeekObject::PATH_SIZE) {
        Line({"ERROR", "object path too long"});
        return 1;
    }
    const int count = o.mCount > 0 ? o.mCount : payloads.size();

    std::unique_ptr<cMultiUnitFinder> finder;
    cHostRuntime runtime;
    if (cNetworkConnection* network = cNetworkConnection::Instance()) {
        if (o.mPort >= 0)
            network->SetTCPPort(quint16(o.mPort));
        // Beside the unit on one host its UDP ports are taken.
        network->SetUDPBasePort(0);
    }
    if (!Resolve(app, o, host, finder)) {
        gMultiUnitFinder = nullptr;
        return 1;
    }
    cParameterWriter* writer = nullptr;
    {
        cSyscallPollLocker lock;
        writer = new cParameterWriter(path.toUtf8().constData());
    }
    runtime.Start();
    int written = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&]() {
        if (writer->mFound.loadAcquire() != cParameterWriter::LOOK_UP_FOUND || written >= count
            || writer->mConnectionEnded.loadAcquire())
            return;
        cSyscallPollLocker lock;
        writer->Write(UWORD(parameter), payloads[written % payloads.size()]);
        if (++written == count)
            writer->SeekAgain();
    });
    pace.start(o.mEvery);
    // Without --seconds the writes' own pacing comes on top of the default,
    // so that the bound is left for the unit's answer and never ends the
    // writes asked for.
    const qint64 pacing = qint64(count - 1) * o.mEvery;
    const int seconds = o.mSecondsGiven || o.mSeconds == 0 ? o.mSeconds
                                                           : int(o.mSeconds + (pacing + 999) / 1000);
    RunUntil(app, seconds, [&]() {
        return writer->mFound.loadAcquire() == cParameterWriter::LOOK_UP_NOT_FOUND
               || writer->mConfirmed.loadAcquire() != cParameterWriter::LOOK_UP_PENDING
               || writer->mConnectionEnded.loadAcquire();
    });
    pace.stop();
    const int refused = writer->mRefused.loadAcquire();
    QString refusalCause;
    {
        cSyscallPollLocker lock;
        refusalCause = writer->RefusalCause();
    }
    const QString lastValue = written > 0 ? o.mPositional[4 + (written - 1) % payloads.size()] : QString();
    int result = 1;
    if (writer->mFound.loadAcquire() == cParameterWriter::LOOK_UP_NOT_FOUND) {
        Line({"ERROR", QString("%1 not found").arg(path)});
    } else if (refused > 0) {
        Line({"ERROR", QString("%1 of %2 writes to %3 refused%4")
                           .arg(refused)
                           .arg(written)
                           .arg(path, refusalCause.isEmpty() ? QString() : ": " + refusalCause)});
    } else if (writer->mConfirmed.loadAcquire() == cParameterWriter::LOOK_UP_FOUND) {
        Line({"WRITTEN", QString::number(written), lastValue});
        result = 0;
    } else if (writer->mConnectionEnded.loadAcquire()) {
        Line({"ERROR", QString("connection to %1 ended after %2 of %3 writes to %4")
                           .arg(host)
                           .arg(written)
                           .arg(count)
                           .arg(path)});
    } else if (writer->mConfirmed.loadAcquire() == cParameterWriter::LOOK_UP_NOT_FOUND) {
        Line({"ERROR", QString("%1 gone after %2 of %3 writes").arg(path).arg(written).arg(count)});
    } else if (written < count) {
        Line({"ERROR", QString("%1 of %2 writes to %3 sent when %4 s had passed")
                           .arg(written)
                           .arg(count)
                           .arg(path)
                           .arg(seconds)});
    } else {
        // Every write went out on a connection that lives and none was
        // refused; the unit has not yet answered the look-up behind them
        // (its queue of them is long). That is no failure: say what was sent.
        Line({"SENT", QString::number(written), lastValue});
        result = 0;
    }
    {
        cSyscallPollLocker lock;
        writer->Unregister();
    }
    delete writer;
    gMultiUnitFinder = nullptr;
    return result;
}

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void RequestStop(int)
{
    gStopRequested = 1;
}

// The application's start-up and shutdown order without its interface: the
// event logger, the object-network runtime, then under the dispatch lock
// the unit and its TBNet server; torn down in reverse, the server and the
// unit under the lock.
int Serve(QCoreApplication& app, const sOptions& o)
{
#ifdef __GLIBC__
    // The unit gives back what a burst of work took (malloc_trim once it
    // has drained), but what the connection threads' own arenas freed
    // mostly stayed resident, tens of MB of it after a run of structure
    // changes, since those arenas' free chunks lie between live ones. One
    // arena for every thread of the unit, before any starts: the threads
    // but the syscall thread do little allocating, so it costs no
    // contention that shows.
    mallopt(M_ARENA_MAX, 1);
#endif
    QHostAddress listenAddress(QHostAddress::AnyIPv4);
    if (!o.mListen.isEmpty() && !(IsIPv4(o.mListen) && listenAddress.setAddress(o.mListen))) {
        Line({"ERROR", QString("bad listen address %1").arg(o.mListen)});
        return 1;
    }
    if (!o.mData.isEmpty()) {
        if (!QDir().mkpath(o.mData)) {
            Line({"ERROR", QString("cannot create %1").arg(o.mData)});
            return 1;
        }
        // Before anything reads a location: the unit's paths follow it.
        cFileLocations::SetUnitDataRoot(o.mData);
    }
    if (o.mMidiPort >= 0)
        cKVBox::SetTCPMIDIPorts(quint16(o.mMidiPort), quint16(o.mMidiPort));
    std::unique_ptr<cEventLoggerController> logger(cEventLoggerController::InitEventLogger());
    int result = 0;
    {
        cHostRuntime runtime;
        if (!o.mListen.isEmpty())
            if (cNetworkConnection* network = cNetworkConnection::Instance())
                network->SetUDPBasePort(0);
        cKVBox* box = nullptr;
        cTBNetTCPServer* server = nullptr;
        cEventLogServer* eventLogServer = nullptr;
        {
            cSyscallPollLocker lock;
            // The unit's own log, as a unit serves it to its managers.
            eventLogServer = new cEventLogServer("Event Log Server");
            box = new cKVBox(nullptr);
            server = new cTBNetTCPServer(nullptr, quint16(o.mPort >= 0 ? o.mPort : TBNET_TCP_PORT), listenAddress);
        }
        if (server->isListening()) {
            runtime.Start();
            std::signal(SIGINT, RequestStop);
            std::signal(SIGTERM, RequestStop);
            if (o.mMidiPort >= 0) {
                cTCPMidiServerThread* midi = box->GetTCPMIDIServerThread();
                Line({"MIDI", QString::number(midi ? midi->WaitForListening(60000) : 0)});
            }
            Line({"READY", QString::number(server->serverPort())});
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&app]() {
                if (gStopRequested)
                    app.quit();
            });
            poll.start(20);
            if (!gStopRequested)
                app.exec();
            Line({"STOPPING"});
        } else {
            Line({"ERROR", QString("cannot listen on TCP port %1").arg(o.mPort)});
            result = 1;
        }
        {
            cSyscallPollLocker lock;
            delete server;
            delete box;
            delete eventLogServer;
        }
    }
    logger.reset();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UBYTE>("UBYTE");
    if (app.arguments().value(1) == "emulate-controller")
        return RunControllerEmulatorCommand(app, app.arguments());
    const sOptions o = Parse(app.arguments());
    const QString command = o.mPositional.value(0);
    if (!o.mValid)
        return Usage();
    if (command == "serve" && o.mPositional.size() == 1)
        return Serve(app, o);
    cQuietLogger logger;
    if (command == "discover" && o.mPositional.size() == 1)
        return Discover(app, o);
    if (command == "identify" && o.mPositional.size() == 2)
        return Identify(app, o);
    if (command == "send-file")
        return SendFile(app, o);
    if (command == "set")
        return SetParameter(app, o);
    return Usage();
}
