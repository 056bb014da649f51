#pragma once
// A virtual Tandem link behind the fake USB device: decodes the register
// commands of the SPI transfers to one bus address (single read and write,
// block read and write), records the messages written to the transmit
// buffer and serves receive counts and device messages from the receive
// buffer. Attach it as the fake device's responder.
//
// Receive side: a single read of the receive register answers the next
// scripted raw count if one is queued, else the count byte of the first
// queued message (0 when none). A block read after a raw count answers
// zeros with byte 3 holding the count of the first queued message (the
// next receive count); a block read after a message count answers the
// message (four leading zeros, then its bytes) and drops it. Block reads
// of other registers answer the bytes set for that register (zeros when
// none). A responder, when set, sees every message written to the transmit
// buffer and may queue the devices' answers.

#include "UnitTestSupport.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <functional>

#include <deque>
#include <mutex>

class cVirtualLink
{
public:
    explicit cVirtualLink(UBYTE busAddress, UWORD transmitRegister = 0x1700, UWORD receiveRegister = 0x1800);

    void Attach(cFakeUSBDevice& device);
    // The bytes a packet reads back (empty for write-only transfers).
    QByteArray Respond(const QByteArray& packet);

    // A device message: its wire bytes, count byte first.
    void QueueMessage(const QByteArray& wireBytes);
    // Device messages not read yet.
    int PendingMessages() const;
    // A raw receive count, served before any message count.
    void QueueReceiveCount(UBYTE count);

    // Messages written to the transmit buffer, in order.
    QList<QByteArray> Sent() const;
    void ClearSent();
    // Block reads of the receive buffer: the number of bytes read each time.
    QList<int> BlockReads() const;
    int CountReads() const;
    // Single-register writes, as (address, value).
    QList<QPair<int, int>> RegisterWrites() const;
    // What block reads of address answer from then on (data bytes only).
    void SetRegisterData(int address, const QByteArray& data);
    // Changes the message buffers (a driver switching to other registers).
    void SetMessageRegisters(UWORD transmitRegister, UWORD receiveRegister);
    // Called (under the link's lock) with each message written; the device
    // messages it answers are queued.
    std::function<QList<QByteArray>(const QByteArray& message)> mResponder;

private:
    UBYTE mBusAddress;
    UWORD mTransmitRegister;
    UWORD mReceiveRegister;
    mutable std::mutex mMutex;
    std::deque<QByteArray> mMessages;
    std::deque<UBYTE> mRawCounts;
    bool mServeRawRead = false;
    QList<QByteArray> mSent;
    QList<int> mBlockReads;
    int mCountReads = 0;
    QList<QPair<int, int>> mRegisterWrites;
    QMap<int, QByteArray> mRegisterData;
};

// A Tandem-link message's wire bytes: count = number of bytes after byte 0.
QByteArray LariatMessage(int destination, int sequence, int command, const QByteArray& payload = QByteArray());
