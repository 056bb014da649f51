#pragma once
// A TBNet peer written from the wire format alone, for tests that drive the
// tool's processes from outside over loopback: message frames F0 ... F7,
// utility frames E0 ... E7, 16-bit fields big-endian.

#include "TBNetTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <vector>

struct sFrame {
    UWORD mConnectionId = 0;
    UWORD mDestination = 0;
    UWORD mSource = 0;
    UWORD mMethod = 0;
    QByteArray mData;
};

inline void PutWord(QByteArray& out, UWORD value)
{
    out += char(value >> 8);
    out += char(value & 0xFF);
}

inline UWORD Word(const QByteArray& in, int at)
{
    return UWORD(UBYTE(in[at]) << 8 | UBYTE(in[at + 1]));
}

// One message frame as a peer sends it, on connection 0.
inline QByteArray MessageFrame(UWORD destination, UWORD source, UWORD method, const QByteArray& data = QByteArray())
{
    QByteArray out;
    out.reserve(12 + data.size());
    out += char(0xF0);
    PutWord(out, 0);
    PutWord(out, destination);
    PutWord(out, source);
    PutWord(out, method);
    PutWord(out, UWORD(data.size()));
    out += data;
    out += char(0xF7);
    return out;
}

class cRawClient
{
public:
    // from, when given, is the address the connection comes from;
    // udpPort the port of ours the Hello names (0: none, no datagrams).
    bool Connect(quint16 port, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost),
                 const QHostAddress& from = QHostAddress(), quint16 udpPort = 0)
    {
        if (!from.isNull() && !mSocket.bind(from))
            return false;
        mSocket.connectToHost(host, port);
        if (mKernelReceiveBuffer > 0)
            mSocket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, mKernelReceiveBuffer);
        if (!mSocket.waitForConnected(60000))
            return false;
        // Hello, protocol 3.
        QByteArray hello;
        hello += char(0xE0);
        PutWord(hello, 4);
        hello += char(0x01);
        hello += char(0x03);
        PutWord(hello, udpPort);
        hello += char(0xE7);
        mSocket.write(hello);
        return mSocket.waitForBytesWritten(60000);
    }

    void Send(UWORD destination, UWORD source, UWORD method, const QByteArray& data, int times = 1)
    {
        // times copies in one write, as a peer that queues them sends them.
        QByteArray out;
        for (int i = 0; i < times; ++i)
            out += MessageFrame(destination, source, method, data);
        mSocket.write(out);
        mSocket.waitForBytesWritten(60000);
    }

    // times frames in one write, their payloads taken from payloads in turn.
    void SendInTurn(UWORD destination, UWORD source, UWORD method, const QList<QByteArray>& payloads, int times)
    {
        QByteArray out;
        for (int i = 0; i < times && !payloads.isEmpty(); ++i) {
            out += MessageFrame(destination, source, method, payloads[i % payloads.size()]);
        }
        mSocket.write(out);
        mSocket.waitForBytesWritten(60000);
    }

    // Frames built by the caller, in one write.
    void SendRaw(const QByteArray& frames)
    {
        mSocket.write(frames);
        mSocket.waitForBytesWritten(60000);
    }

    // Makes Next() a slow reader: at most `bytes` taken off the socket every
    // `milliseconds`, and no more than that held by the socket itself, so
    // the kernel's windows hold the rest back from the sender.
    void ThrottleReads(qint64 bytes, int milliseconds)
    {
        mReadLimit = bytes;
        mReadPeriodMs = milliseconds;
        mSocket.setReadBufferSize(bytes);
    }

    // The kernel's receive buffer of the next Connect. A small one makes the
    // sender's kernel take bytes as this reader reads them, rather than in
    // bursts of megabytes after long pauses.
    void SetKernelReceiveBuffer(int bytes) { mKernelReceiveBuffer = bytes; }

    // The next message frame that matches, within the bound; utility frames
    // are skipped.
    bool Next(const std::function<bool(const sFrame&)>& match, sFrame& frame, int milliseconds = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            while (Parse(frame))
                if (match(frame))
                    return true;
            if (mSocket.bytesAvailable() == 0)
                mSocket.waitForReadyRead(100);
            if (mReadLimit > 0) {
                mBuffer += mSocket.read(mReadLimit);
                QThread::msleep(static_cast<unsigned long>(mReadPeriodMs));
            } else {
                mBuffer += mSocket.readAll();
            }
        }
        return false;
    }

    // Without blocking, for waits that keep this thread's event loop running
    // (QTRY_*): takes what the socket holds and keeps its message frames.
    // Every frame kept so far.
    const std::vector<sFrame>& Received()
    {
        mBuffer += mSocket.readAll();
        sFrame frame;
        while (Parse(frame))
            mReceived.push_back(frame);
        return mReceived;
    }

    // Without blocking: hands every message frame the socket holds to take,
    // keeping none (a peer that reads hundreds of thousands of answers).
    // Read through an offset, so that megabytes of small frames cost one
    // copy, not one per frame.
    void Drain(const std::function<void(const sFrame&)>& take)
    {
        mBuffer += mSocket.readAll();
        int at = 0;
        sFrame frame;
        while (ParseAt(at, frame))
            take(frame);
        mBuffer.remove(0, at);
    }

    // As Drain, with seen optional; the number of frames handed on.
    int Discard(const std::function<void(const sFrame&)>& seen = {})
    {
        int count = 0;
        Drain([&](const sFrame& frame) {
            ++count;
            if (seen)
                seen(frame);
        });
        return count;
    }

    // Waits up to the bound for bytes from the peer; false when none came.
    bool WaitForBytes(int milliseconds) { return mSocket.bytesAvailable() > 0 || mSocket.waitForReadyRead(milliseconds); }

    // The UDP port the peer's HelloAck named, once it came within the
    // bound; 0 otherwise. Message frames read meanwhile are kept.
    quint16 HelloAckPort(int milliseconds = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (mHelloAckPort == 0 && timer.elapsed() < milliseconds) {
            Received();
            if (mHelloAckPort == 0 && mSocket.bytesAvailable() == 0)
                mSocket.waitForReadyRead(100);
        }
        return mHelloAckPort;
    }

    // Ends the connection at once, as a peer that goes away does.
    void Abort() { mSocket.abort(); }

    UWORD Find(const char* name, UWORD source)
    {
        Send(0, source, M_REG_FIND_OBJECT, QByteArray(name) + '\0');
        sFrame reply;
        const bool answered = Next(
            [source](const sFrame& f) {
                return f.mDestination == source && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
            },
            reply);
        return answered && reply.mMethod == M_REPLY_OK && reply.mData.size() >= 2 ? Word(reply.mData, 0)
                                                                                   : INVALID_HANDLE;
    }

    void Subscribe(UWORD object, UWORD sourceMethod, UWORD subscriber, UWORD destinationMethod)
    {
        QByteArray link;
        PutWord(link, 0); // the server puts in our connection
        PutWord(link, subscriber);
        PutWord(link, destinationMethod);
        PutWord(link, sourceMethod);
        link += char(0); // no datagram
        link += char(1); // sync
        Send(object, subscriber, M_OBJECT_ADD_TO_INFORM_LIST, link);
    }

private:
    bool Parse(sFrame& frame)
    {
        int at = 0;
        const bool taken = ParseAt(at, frame);
        mBuffer.remove(0, at);
        return taken;
    }

    // The next message frame from offset at of the buffer, at moved past
    // it and past the hello frames and stray bytes before it; false, with
    // at before the incomplete rest, when no whole frame is left.
    bool ParseAt(int& at, sFrame& frame)
    {
        while (at < mBuffer.size()) {
            const UBYTE start = UBYTE(mBuffer[at]);
            const int left = mBuffer.size() - at;
            if (start == 0xE0) {
                if (left < 3)
                    return false;
                const int length = Word(mBuffer, at + 1);
                if (left < 4 + length)
                    return false;
                if (length == 4 && UBYTE(mBuffer[at + 3]) == 0x02)
                    mHelloAckPort = Word(mBuffer, at + 5);
                at += 4 + length;
                continue;
            }
            if (start != 0xF0) {
                ++at;
                continue;
            }
            if (left < 11)
                return false;
            const int length = Word(mBuffer, at + 9);
            if (left < 12 + length)
                return false;
            frame.mConnectionId = Word(mBuffer, at + 1);
            frame.mDestination = Word(mBuffer, at + 3);
            frame.mSource = Word(mBuffer, at + 5);
            frame.mMethod = Word(mBuffer, at + 7);
            frame.mData = mBuffer.mid(at + 11, length);
            at += 12 + length;
            return true;
        }
        return false;
    }

    QTcpSocket mSocket;
    QByteArray mBuffer;
    std::vector<sFrame> mReceived;
    qint64 mReadLimit = 0;
    int mReadPeriodMs = 0;
    int mKernelReceiveBuffer = 0;
    quint16 mHelloAckPort = 0;
};

