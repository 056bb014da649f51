/*
 * Emulates an IP controller as a command line process: it registers a set of named objects, serves
 * them over TCP, reports what happens as tab-separated lines on stdout and takes operator commands
 * from stdin. RunControllerEmulatorCommand parses the arguments, and RunControllerEmulator builds
 * the objects and the server and runs the Qt event loop until a signal arrives. Network messages
 * reach the objects through EntrypointMessage, while a line from stdin goes through
 * cEmulator::Command to cDeviceObject::Change and on to the subscribers. Creation, commands and
 * teardown touch the shared objects under cSyscallPollLocker. The server must be deleted before
 * the objects.
 */
#include "cControllerEmulator.h"

#include "Syscall.h"
#include "cHostRuntime.h"
#include "cNetObject.h"
#include "cConnectionBaseQt.h"
#include "cNetworkConnection.h"
#include "cTBNetTCPServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
// Set by the signal handler and polled by a timer in RunControllerEmulator. A handler may safely
// write little else than this type, and QCoreApplication::quit must not be called from one.
volatile std::sig_atomic_t gEmulatorStop = 0;

extern "C" void EmulatorStop(int)
{
    gEmulatorStop = 1;
}

// Writes one line with its fields separated by tabs. The flush matters when stdout is a pipe: it
// is then fully buffered, and a reader waiting for a line such as READY would not see it.
void Print(const QStringList& fields)
{
    fputs(qPrintable(fields.join('\t') + '\n'), stdout);
    fflush(stdout);
}

QString Hex(const cTBNetMessage& m)
{
    // The length is passed explicitly because a payload may contain zero bytes.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength()).toHex());
}

// Pads to four hex digits, so 5 prints as 0x0005.
QString Method(UWORD method)
{
    return QStringLiteral("0x%1").arg(method, 4, 16, QLatin1Char('0'));
}

// Source and destination are object handles. Callers answering a request pass the request's source
// as the destination. An empty payload makes a message of length zero, for which the copy is
// skipped.
void SendReply(UWORD connection, UWORD destination, UWORD source, UWORD method, const QByteArray& payload)
{
    cTBNetMessage m(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = connection;
    m.mDestination = destination;
    m.mSource = source;
    m.mMethod = method;
    SyscallSendMessage(m);
}

// A device object: keeps the last value of each parameter, prints what
// arrives and informs its subscribers when the operator changes a value.
class cDeviceObject : public cNetObject
{
public:
    cDeviceObject(const QString& name, UWORD parameters)
        : cNetObject(name.toLatin1().constData(), parameters, false, false)
        , mObjectName(name)
        , mValues(parameters)
    {
    }
    // Unregisters here and not in the base destructor, while mValues and the overrides still exist
    // for a message that might arrive.
    ~cDeviceObject() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        const UWORD method = message.mMethod;
        // A message in the parameter range is a new value for one of our parameters: with three
        // parameters, offsets 0 to 2. It is printed and stored but not passed on to the
        // subscribers, which Change alone does.
        if (method >= PARAMETER_BASE && method < PARAMETER_BASE + GetNumberOfParameters()) {
            Print({"INFORM", mObjectName, Method(method), Hex(message)});
            mValues[method - PARAMETER_BASE] =
                QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
            return;
        }
        // A link's own frame names the subscriber's parameter and ours.
        if (method == M_OBJECT_ADD_TO_INFORM_LIST && message.HasBytes(0, LINK_PAYLOAD_LENGTH))
            Print({"LINK", mObjectName, Method(message.GetDataBufferUWORD(6))});
        // Link messages arrive here too: the LINK line above is a report, and the base class still
        // does the subscribing.
        cNetObject::EntrypointMessage(message);
    }

    // Sends the stored value to one new subscriber, addressed to its handle and its own parameter
    // method. A parameter that has no value yet sends nothing, and methods outside our range go to
    // the base class.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + GetNumberOfParameters()) {
            cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
            return;
        }
        const QByteArray& value = mValues[sourceMethod - PARAMETER_BASE];
        if (!value.isEmpty())
            SendReply(connectionId, handle, GetHandle(), destinationMethod, value);
    }

    // The operator changed parameter index to value.
    void Change(UWORD index, const QByteArray& value)
    {
        if (index >= GetNumberOfParameters())
            return;
        // Stored before the subscribers are informed, so that one linking later gets this value
        // from UpdateNewObject.
        mValues[index] = value;
        cTBNetMessage m(UWORD(value.size()));
        std::memcpy(m.GetDataBuffer(), value.constData(), size_t(value.size()));
        m.mConnectionId = INVALID_CONNECTION;
        m.mSource = GetHandle();
        // Turns the zero-based index back into a method number, the reverse of the subtraction in
        // EntrypointMessage.
        m.mMethod = UWORD(PARAMETER_BASE + index);
        InformOtherObjects(m);
    }

    const QString mObjectName;

private:
    // Holds one entry per parameter, at method minus PARAMETER_BASE. An empty entry means that no
    // value has been set.
    std::vector<QByteArray> mValues;
};

// The transport ends a connection on the peer's Bye without telling anyone
// why, so the server itself looks first: each accepted socket is held until
// its first bytes arrive (or it closes), BYE <peer> is printed when those
// bytes are a whole Bye frame - all a reachability probe ever says - and
// the socket is then handed to the transport as usual, which reads the
// same bytes (they are only peeked). Main thread.
class cByeWatchingServer : public cTBNetTCPServer
{
public:
    cByeWatchingServer(quint16 port, const QHostAddress& address)
        : cTBNetTCPServer(nullptr, port, address)
    {
    }
    ~cByeWatchingServer() override
    {
        // Sockets still in the map have not been handed to the transport, so closing them is up to
        // this class. The notifier goes first, because it must not watch a closed descriptor.
        for (auto& pending : mPending) {
            delete pending.second;
            ::close(int(pending.first));
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read);
        mPending[descriptor] = notifier;
        // The notifier is also the context object of the connection, so the lambda goes away with
        // it.
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, descriptor]() { Peek(descriptor); });
    }

private:
    void Peek(qintptr descriptor)
    {
        auto found = mPending.find(descriptor);
        if (found == mPending.end())
            return;
        QSocketNotifier* notifier = found->second;
        const QByteArray bye = cConnectionBaseQt::GetByeMessage();
        // The read length below comes from the Bye message and not from this buffer, so the
        // message must fit in 16 bytes.
        char bytes[16] = {};
        // Peeking leaves the bytes for the transport to read again, and MSG_DONTWAIT keeps the
        // main thread from blocking.
        const ssize_t got = ::recv(int(descriptor), bytes, size_t(bye.size()), MSG_PEEK | MSG_DONTWAIT);
        // Nothing to read yet: the notifier stays enabled and calls again. Other errors, and a
        // closed connection with got equal to 0, fall through to the handover, so the transport
        // deals with them.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got > 0 && got < bye.size() && bye.startsWith(QByteArray(bytes, int(got)))) {
            // Part of a Bye: the notifier would fire again at once while
            // the rest is on its way, so look again a little later.
            notifier->setEnabled(false);
            // The notifier is the timer's context, so the callback is dropped if the notifier is
            // deleted within the 10 ms.
            QTimer::singleShot(10, notifier, [notifier]() { notifier->setEnabled(true); });
            return;
        }
        if (got == bye.size() && QByteArray(bytes, int(got)) == bye) {
            // sockaddr_storage has room for IPv4 and IPv6 addresses alike. If the peer can no
            // longer be queried, the address prints as a question mark.
            sockaddr_storage peer = {};
            socklen_t length = sizeof peer;
            QString address = QStringLiteral("?");
            if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) == 0)
                address = QHostAddress(reinterpret_cast<const sockaddr*>(&peer)).toString();
            Print({"BYE", address});
        }
        // Erased before the handover, because the transport owns the descriptor from then on and
        // the destructor must not close it as well.
        mPending.erase(found);
        notifier->setEnabled(false);
        // This code runs inside the notifier's own signal, so deleting it directly would destroy
        // the sender and the running lambda.
        notifier->deleteLater();
        cTBNetTCPServer::incomingConnection(descriptor);
    }

    std::map<qintptr, QSocketNotifier*> mPending;
};

// Answers the identity requests 0x1000 to 0x1008. Setting the name, setting the settings and
// restarting are printed without a reply, while the others get one. The option flags make it
// answer wrongly on purpose, for example from another object's handle or with an empty unit type.
class cIdentityObject : public cNetObject
{
public:
    cIdentityObject(const sControllerEmulatorOptions& options, UWORD otherHandle)
        : cNetObject("IP Controller Identity", 9, false, false)
        , mOptions(options)
        , mName(options.mName.toLatin1())
        , mOtherHandle(otherHandle)
    {
    }
    ~cIdentityObject() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        const UWORD method = message.mMethod;
        if (method < 0x1000 || method > 0x1008) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        const UWORD source = mOptions.mReplyFromOther ? mOtherHandle : GetHandle();
        auto ok = [&](const QByteArray& payload) {
            SendReply(message.mConnectionId, message.mSource, source, M_REPLY_OK, payload);
        };
        // Appends the terminating zero byte to the text, so the 300 character version makes a
        // payload of 301 bytes.
        auto text = [](const QByteArray& t) { return t + '\0'; };
        switch (method) {
        case 0x1000:
            Print({"REQUEST", "UNIT-TYPE"});
            ok(mOptions.mShortUnitType ? QByteArray() : QByteArray(1, char(mOptions.mType)));
            break;
        case 0x1001:
            Print({"REQUEST", "VERSION"});
            ok(text(mOptions.mLongVersion ? QByteArray(300, 'V') : mOptions.mVersion.toLatin1()));
            break;
        case 0x1002:
            Print({"FIRMWARE-HEADER", Hex(message)});
            // A new header starts the count again, so the block numbers of a second transfer begin
            // at 1.
            mBlocks = 0;
            ok({});
            break;
        case 0x1003:
            ++mBlocks;
            Print({"FIRMWARE-BLOCK", QString::number(mBlocks), QString::number(message.GetLength())});
            // The count is already raised, so blocks are numbered from 1: with --fail-block 3 the
            // third block is refused and the fourth is accepted again.
            if (mBlocks == mOptions.mFailBlock)
                SendReply(message.mConnectionId, message.mSource, source, M_REPLY_FAIL, {});
            else
                ok({});
            break;
        case 0x1004:
            Print({"REQUEST", "NAME"});
            // Sends an extra reply from the registry's handle ahead of the real one, so the
            // requester sees two replies and must tell them apart by source.
            if (mOptions.mStaleFind)
                SendReply(message.mConnectionId, message.mSource, REGISTRY_HANDLE, M_REPLY_OK,
                          QByteArray::fromHex("0001"));
            if (mOptions.mLongName)
                ok(text(QByteArray(300, 'n')));
            else if (mOptions.mSlashName)
                ok(text("a/b"));
            else
                ok(text(mName));
            break;
        case 0x1005: {
            const char* name = message.GetBoundedString(0);
            Print({"SET-NAME", name ? QString::fromLatin1(name) : QStringLiteral("(unterminated)")});
            // A name of 16 characters is accepted and one of 17 leaves the old name in place,
            // although both are printed. Later name requests return the stored name.
            if (name && std::strlen(name) <= 16)
                mName = name;
            break;
        }
        case 0x1006:
            Print({"REQUEST", "SETTINGS"});
            // These bytes are fixed: SET-SETTINGS prints what it receives but does not store it.
            ok(QByteArray::fromHex("01c0a80005ffffff00c0a80001"));
            break;
        case 0x1007:
            Print({"SET-SETTINGS", Hex(message)});
            break;
        case 0x1008:
            Print({"RESTART"});
            break;
        }
    }

private:
    // A reference, so the caller's options must outlive this object.
    const sControllerEmulatorOptions& mOptions;
    QByteArray mName;
    UWORD mOtherHandle;
    int mBlocks = 0;
};

struct sCounts {
    int mSwitches, mLEDs, mRotaries, mControls, mScreens;
    bool mBrightnessSwitch, mBrightness;
};

// Gives the number of objects for a unit type. The values are positional and must follow the field
// order of sCounts. With types limited to 1 to 8, the default serves 7 and 8.
sCounts CountsOf(int type)
{
    switch (type) {
    case 1:
    case 3:
        return {19, 19, 6, 12, 6, true, true};
    case 2:
    case 4:
        return {23, 23, 0, 8, 8, true, true};
    case 5:
    case 6:
        return {0, 0, 1, 2, 1, false, true};
    default:
        return {8, 8, 0, 0, 0, false, false};
    }
}

class cEmulator
{
public:
    explicit cEmulator(const sControllerEmulatorOptions& options)
        : mOptions(options)
    {
        const sCounts c = CountsOf(options.mType);
        auto make = [this](const char* format, int count, UWORD parameters) {
            // Numbers start at 1 with two digits, as in "IP Controller Soft Switch 01". Command
            // builds its names from the same formats, so a change to one must be made in the
            // other.
            for (int i = 1; i <= count; ++i)
                mObjects.emplace_back(new cDeviceObject(QString::asprintf(format, i), parameters));
        };
        make("IP Controller Soft Switch %02d", c.mSwitches, 1);
        make("IP Controller Soft LED %02d", c.mLEDs, 1);
        make("IP Controller Multi CC Switch %02d", c.mRotaries, 1);
        make("IP Controller Latching Switch Control %02d", c.mRotaries, 1);
        make("IP Controller Continuous Ctlr %02d", c.mControls, 3);
        make("IP Controller LCD Screen %02d", c.mScreens, 13);
        if (c.mBrightness)
            mObjects.emplace_back(new cDeviceObject(QStringLiteral("IP Controller Brightness Object"), 1));
        if (c.mBrightnessSwitch)
            mObjects.emplace_back(new cDeviceObject(QStringLiteral("IP Controller Brightness Switch"), 1));
        // The identity needs the handle of a different, registered object for the reply-from-other
        // option, so it is created last and borrows the first object's handle.
        const UWORD other = mObjects.empty() ? UWORD(1) : mObjects.front()->GetHandle();
        mIdentity.reset(new cIdentityObject(mOptions, other));
    }

    cDeviceObject* Find(const QString& name) const
    {
        for (const auto& object : mObjects)
            if (object->mObjectName == name)
                return object.get();
        return nullptr;
    }

    // One operator line: press N | release N | turn N VALUE | rotary N 0|1
    // | brightness 0|1 | set OBJECT PARAMETER HEX.
    void Command(const QString& line)
    {
        // Runs of spaces collapse into one, so the words can be fetched by position. A missing
        // word reads as an empty string, and its conversion to a number then clears ok.
        const QStringList w = line.simplified().split(' ');
        bool ok = false;
        const int n = w.value(1).toInt(&ok);
        auto change = [&](const char* format, const QByteArray& value) {
            cDeviceObject* object = Find(QString::asprintf(format, n));
            if (!object) {
                Print({"ERROR", "no such object", line});
                return;
            }
            object->Change(0, value);
            Print({"CHANGED", object->mObjectName, QString::fromLatin1(value.toHex())});
        };
        // Releasing sends one zero byte, which is not an empty value, so a subscriber that links
        // later still receives it.
        if (w.value(0) == "press" && ok)
            change("IP Controller Soft Switch %02d", QByteArray(1, '\1'));
        else if (w.value(0) == "release" && ok)
            change("IP Controller Soft Switch %02d", QByteArray(1, '\0'));
        else if (w.value(0) == "turn" && ok) {
            const int v = w.value(2).toInt(&ok);
            // The value goes out as two bytes, high byte first: 500 is 0x01F4 and becomes 01 F4.
            // Starting from an empty QByteArray makes the plus signs append the bytes and not add
            // them as numbers.
            if (ok && v >= 0 && v <= 0xFFFF)
                change("IP Controller Continuous Ctlr %02d", QByteArray() + char(v >> 8) + char(v & 0xFF));
            else
                Print({"ERROR", "bad value", line});
        } else if (w.value(0) == "rotary" && ok)
            change("IP Controller Multi CC Switch %02d", QByteArray(1, char(w.value(2) == "1")));
        else if (w.value(0) == "brightness") {
            // Unit types without this object ignore the command silently, and a change here prints
            // no CHANGED line.
            cDeviceObject* object = Find(QStringLiteral("IP Controller Brightness Switch"));
            if (object)
                object->Change(0, QByteArray(1, char(w.value(1) == "1")));
        } else if (!line.trimmed().isEmpty())
            Print({"ERROR", "unknown command", line});
    }

private:
    const sControllerEmulatorOptions& mOptions;
    std::vector<std::unique_ptr<cDeviceObject>> mObjects;
    std::unique_ptr<cIdentityObject> mIdentity;
};
} // namespace

// Returns 0 after a normal stop, 1 if the port cannot be opened and 2 for bad options. The options
// must stay alive during the call, as the objects keep references to them.
int RunControllerEmulator(QCoreApplication& app, const sControllerEmulatorOptions& options)
{
    if (options.mType < 1 || options.mType > 8) {
        Print({"ERROR", "type must be 1 to 8"});
        return 2;
    }
    QHostAddress address;
    if (!address.setAddress(options.mListen)) {
        Print({"ERROR", "bad listen address", options.mListen});
        return 2;
    }
    int result = 0;
    // Declared before the emulator, so it is destroyed after the objects.
    cHostRuntime runtime;
    std::unique_ptr<cEmulator> emulator;
    cTBNetTCPServer* server = nullptr;
    // A device names its UDP port in the HelloAck, so any free one serves:
    // several emulators and the tests around them never contend for the
    // product's fixed UDP ports.
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        network->SetUDPBasePort(0);
    {
        cSyscallPollLocker lock;
        emulator.reset(new cEmulator(options));
        server = new cByeWatchingServer(quint16(options.mPort), address);
    }
    if (server->isListening()) {
        runtime.Start();
        // The handlers are installed before READY is printed, so a parent process may send a
        // signal as soon as it reads that line.
        std::signal(SIGINT, EmulatorStop);
        std::signal(SIGTERM, EmulatorStop);
        // Prints the actual port, since port 0 asks the system to choose a free one.
        Print({"READY", options.mListen, QString::number(server->serverPort())});
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QByteArray pending;
        QObject::connect(&input, &QSocketNotifier::activated, [&]() {
            char buffer[512];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // At end of input the descriptor stays readable and the notifier would fire without
            // pause, so it is switched off. The emulator keeps running until a signal stops it.
            if (got <= 0) {
                input.setEnabled(false);
                return;
            }
            pending.append(buffer, int(got));
            int end = 0;
            // A read may hold several lines or part of one: from "press 1\nrel" the first command
            // runs and "rel" waits for the next read.
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromLatin1(pending.left(end));
                pending.remove(0, end + 1);
                cSyscallPollLocker lock;
                emulator->Command(line);
            }
            // Just an unfinished line is left at this point. Dropping it above 4096 bytes bounds
            // the memory that input without line breaks can take.
            if (pending.size() > 4096)
                pending.clear();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&app]() {
            if (gEmulatorStop)
                app.quit();
        });
        poll.start(20);
        // A signal may already have arrived since the handlers were installed, in which case the
        // loop need not start.
        if (!gEmulatorStop)
            app.exec();
        Print({"STOPPING"});
    } else {
        Print({"ERROR", "cannot listen", options.mListen, QString::number(options.mPort)});
        result = 1;
    }
    {
        cSyscallPollLocker lock;
        // The server goes first, so that no connection is left to deliver messages to objects
        // being destroyed.
        delete server;
        emulator.reset();
    }
    return result;
}

int RunControllerEmulatorCommand(QCoreApplication& app, const QStringList& args)
{
    sControllerEmulatorOptions o;
    bool valid = true;
    bool listen = false;
    // Starts at 2 to skip the program name and the subcommand.
    for (int i = 2; i < args.size() && valid; ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                valid = false;
                return {};
            }
            // Moves the loop index on as well, so the value is not then read as an option. If
            // there is no next word, valid is cleared and the loop ends.
            return args[++i];
        };
        auto number = [&](int& out, int low, int high) {
            bool ok = false;
            const int v = value().toInt(&ok);
            // A value that is missing, not a number or out of range leaves the option unchanged
            // and rejects the whole command line.
            if (!ok || v < low || v > high)
                valid = false;
            else
                out = v;
        };
        if (a == "--type")
            number(o.mType, 1, 8);
        else if (a == "--listen") {
            o.mListen = value();
            listen = true;
        } else if (a == "--port")
            number(o.mPort, 0, 65535);
        else if (a == "--name") {
            o.mName = value();
            if (o.mName.size() > 300)
                valid = false;
        } else if (a == "--version") {
            o.mVersion = value();
            if (o.mVersion.size() > 300)
                valid = false;
        } else if (a == "--fail-block")
            number(o.mFailBlock, 1, 1000000);
        else if (a == "--reply-from-other")
            o.mReplyFromOther = true;
        else if (a == "--short-unit-type")
            o.mShortUnitType = true;
        else if (a == "--long-version")
            o.mLongVersion = true;
        else if (a == "--long-name")
            o.mLongName = true;
        else if (a == "--slash-name")
            o.mSlashName = true;
        else if (a == "--stale-find")
            o.mStaleFind = true;
        else
            valid = false;
    }
    // The listen address has no fallback and must be given. The usage text goes to stderr, which
    // keeps stdout for the tab-separated lines.
    if (!valid || !listen) {
        fputs("usage: zrm-host emulate-controller --type N --listen ADDR [--port P] [--name NAME] "
              "[--version TEXT] [--fail-block K] [--reply-from-other] [--short-unit-type] "
              "[--long-version] [--long-name] [--slash-name] [--stale-find]\n",
              stderr);
        return 2;
    }
    return RunControllerEmulator(app, o);
}
