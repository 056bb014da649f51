/*
 * Stores one custom IP message and sends it over TCP or UDP on a thread of its own. A status
 * message is unpacked into the stored record, which is then checked for length, send type and
 * address before a free sender slot is looked for. The new sender works through connect, write,
 * pause and close, each a wait that an interrupt can cut short. Finished senders stay in their
 * slots until a later send reuses the slot or the owner is destroyed.
 */
#include "cCustomIPSend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "nIPAddressRule.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

// ------------------------------------------------------------ cIPMessageSender

cIPMessageSender::cIPMessageSender(const sCustomIPMessage& message)
    : mMessage(message)
{
    // Started in the constructor body, when the message copy and both flags are already
    // initialised, so run sees complete members.
    start(QThread::InheritPriority);
}

// The interrupt must come before the wait: the current slice then ends the send, where otherwise a
// silent peer could hold the caller for the full 30 s connect limit. A QThread must not be
// destroyed while it still runs.
cIPMessageSender::~cIPMessageSender()
{
    Interrupt();
    wait();
}

namespace {
// Runs this thread's events until done() holds, limit ms have passed or
// interrupted is set; wakes at least every slice so an interrupt is seen
// quickly. True when done() held.
bool WaitFor(QAbstractSocket& socket, const std::function<bool()>& done, int limitMs,
             const std::atomic<bool>& interrupted)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer slice;
    slice.setSingleShot(true);
    QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The socket's signals end a slice early, so done is tested again as soon as something changes
    // rather than at the end of the slice.
    QObject::connect(&socket, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::bytesWritten, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    while (!done()) {
        // The limit covers the whole call, not one slice: with a limit of 1000 ms and 900 ms gone,
        // the next slice lasts 100 ms instead of 250. Because done is tested first, a condition
        // that already holds gives true even after an interrupt.
        const qint64 left = limitMs - clock.elapsed();
        if (interrupted.load() || left <= 0)
            return false;
        slice.start(int(qMin<qint64>(cIPMessageSender::WAIT_SLICE_MS, left)));
        loop.exec();
    }
    return true;
}
} // namespace

void cIPMessageSender::run()
{
    switch (mMessage.mSendType) {
    case sCustomIPMessage::TCP:
        SendTCP();
        break;
    case sCustomIPMessage::UDP:
        SendUDP();
        break;
    default:
        TRACE_ERR("Unknown send type = %d", int(mMessage.mSendType));
        break;
    }
    // Set last, whichever branch ran. IsDone also asks for isFinished, because the thread is still
    // on its way out of run at this point.
    mFinished.store(true);
}

void cIPMessageSender::SendTCP()
{
    // Created inside run so that the socket belongs to this thread, whose event loop in WaitFor
    // drives it.
    QTcpSocket socket;
    socket.connectToHost(QString::fromLatin1(mMessage.mAddress), mMessage.mPort,
                         QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // A peer that neither accepts nor refuses costs this thread up to 30 s
    // and is not reported; a refusal ends the wait at once.
    if (!WaitFor(
            socket,
            [&] {
                // Both outcomes end the wait, so the state is tested once more afterwards to tell
                // a connection from a refusal.
                return socket.state() == QAbstractSocket::ConnectedState
                       || socket.state() == QAbstractSocket::UnconnectedState;
            },
            CONNECT_TIMEOUT_MS, mInterrupted)
        || socket.state() != QAbstractSocket::ConnectedState)
        return;
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The data may only be buffered here; the event loop in the next wait moves it out, and a lost
    // connection ends that wait too.
    socket.write(reinterpret_cast<const char*>(mMessage.mBytes), mMessage.mLength);
    WaitFor(
        socket, [&] { return socket.bytesToWrite() == 0 || socket.state() != QAbstractSocket::ConnectedState; },
        WRITE_TIMEOUT_MS, mInterrupted);
    // The condition never holds, so this is a pause of 1000 ms that keeps socket events running
    // and that an interrupt can end.
    WaitFor(socket, [] { return false; }, PAUSE_BEFORE_CLOSE_MS, mInterrupted);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        WaitFor(
            socket, [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, CLOSE_TIMEOUT_MS,
            mInterrupted);
    // Drops whatever the orderly close did not finish within its limit.
    socket.abort();
}

void cIPMessageSender::SendUDP()
{
    // A datagram needs no connection, so there is nothing to wait for and no interrupt to look at.
    QUdpSocket socket;
    socket.writeDatagram(reinterpret_cast<const char*>(mMessage.mBytes), mMessage.mLength,
                         QHostAddress(QString::fromLatin1(mMessage.mAddress)), mMessage.mPort);
}

// ---------------------------------------------------------------- cCustomIPSend

cCustomIPSend::cCustomIPSend(const char* name)
    : cNetObject(name, 1, false, false)
{
}

cCustomIPSend::~cCustomIPSend()
{
    Unregister();
    // Interrupt all first, so their slices run out together.
    for (cIPMessageSender* sender : mSenders)
        if (sender)
            sender->Interrupt();
    for (cIPMessageSender*& sender : mSenders) {
        delete sender;
        sender = nullptr;
    }
}

bool cCustomIPSend::IsAddressAccepted(const char* address)
{
    if (!address)
        return false;
    // The dots are counted separately so that a text with only one or two is refused even if the
    // parser would take it. An IPv6 text can also contain three dots, hence the protocol test at
    // the end.
    int dots = 0;
    for (const char* c = address; *c; ++c)
        dots += *c == '.';
    const QString text = QString::fromLatin1(address);
    QHostAddress parsed;
    return dots == 3 && nIPAddressRule::IsIPAddressValid(text) && parsed.setAddress(text)
           && parsed.protocol() == QAbstractSocket::IPv4Protocol;
}

int cCustomIPSend::RunningSenders() const
{
    int running = 0;
    // A finished sender may still occupy its slot, so this can be lower than the number of slots
    // in use.
    for (const cIPMessageSender* sender : mSenders)
        running += sender && !sender->IsDone();
    return running;
}

void cCustomIPSend::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        SetStatus(message);
        return;
    case SET_WITHOUT_SENDING: {
        int position = 0;
        mMessage.FromMessage(message, position);
        return;
    }
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cCustomIPSend::GetStatus(const cTBNetMessage& request)
{
    // The extra 1 is the version byte, which is also why the record is packed from position 1.
    mReply.SetLength(UWORD(1 + mMessage.GetMessageLength()));
    mReply.SetDataBufferUBYTE(VERSION, 0);
    int position = 1;
    mMessage.PackMessage(mReply, position);
    mReply.mConnectionId = request.mConnectionId;
    mReply.mDestination = request.mSource;
    mReply.mSource = mHandle;
    mReply.mMethod = M_REPLY_OK;
    SyscallSendMessage(mReply);
}

void cCustomIPSend::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("%s: empty status ignored", GetName());
        return;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != VERSION) {
        TRACE_ERR("Mismatched version numbers: %d", int(version));
        return;
    }
    int position = 1;
    // A record that cannot be read is not sent.
    if (mMessage.FromMessage(message, position))
        SendMessage();
}

void cCustomIPSend::SendMessage()
{
    // A message without bytes ends here untraced, unlike the refusals below.
    if (mMessage.mLength == 0)
        return;
    if (mMessage.mSendType != sCustomIPMessage::TCP && mMessage.mSendType != sCustomIPMessage::UDP) {
        TRACE_ERR("Unknown send type = %d", int(mMessage.mSendType));
        return;
    }
    if (!IsAddressAccepted(mMessage.mAddress)) {
        TRACE_ERR("Invalid IP address - %s", mMessage.mAddress);
        return;
    }
    // Takes the first slot that is empty or whose sender is done. With slot 0 running, slot 1 done
    // and slot 2 empty, the sender in slot 1 is deleted and taken becomes 1; later slots are not
    // looked at.
    int taken = -1;
    for (int i = 0; i < NUMBER_OF_SENDERS && taken < 0; ++i) {
        if (mSenders[i] && mSenders[i]->IsDone()) {
            delete mSenders[i];
            mSenders[i] = nullptr;
        }
        if (!mSenders[i])
            taken = i;
    }
    if (taken < 0) {
        TRACE_DIAG("No room for IP Message Sender");
        return;
    }
    TRACE_HISTORY("Custom IP Message sent by %s to %s port %d",
                  mMessage.mSendType == sCustomIPMessage::TCP ? "TCP" : "UDP", mMessage.mAddress,
                  int(mMessage.mPort));
    // The sender gets its own copy, so the next status may overwrite mMessage while this one is
    // still going out.
    mSenders[taken] = new cIPMessageSender(mMessage);
}
