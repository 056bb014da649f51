/*
 * Answers SPI transfers as a device with a transmit and a receive buffer would. Each packet the
 * fake USB device passes to Respond is checked, then handled by the opcode in its first SPI byte,
 * and the returned bytes become the USB answer. Reading a count leaves the message queued; the
 * block read after it takes the message away, so the order of the two reads matters. The queues
 * and records are shared with the test's calls under one mutex.
 */
#include "VirtualLinkSupport.h"

cVirtualLink::cVirtualLink(UBYTE busAddress, UWORD transmitRegister, UWORD receiveRegister)
    : mBusAddress(busAddress)
    , mTransmitRegister(transmitRegister)
    , mReceiveRegister(receiveRegister)
{
}

void cVirtualLink::Attach(cFakeUSBDevice& device)
{
    // The device keeps a bare pointer to this link, so the link must outlive every write to the
    // device. The device's lock is held during Respond, so locks are taken device first, then
    // link.
    device.mResponder = [this](const QByteArray& packet) { return Respond(packet); };
}

QByteArray cVirtualLink::Respond(const QByteArray& packet)
{
    if (packet.size() < 14 || UBYTE(packet[2]) != 0x02)
        return QByteArray();
    const auto* p = reinterpret_cast<const UBYTE*>(packet.constData());
    const int count = int((ULONG(p[3]) << 24) | (ULONG(p[4]) << 16) | (ULONG(p[5]) << 8) | ULONG(p[6]));
    const bool writeOnly = (p[8] & 0x01) != 0;
    // At least four SPI bytes must be present, since the opcodes below read spi[0] to spi[3] and a
    // count goes into back[3].
    if (count < 4 || 10 + count > packet.size())
        return QByteArray();
    // Another bus address still reads back count bytes, all zero, so the reader gets the length it
    // asked for.
    if (p[7] != mBusAddress)
        return writeOnly ? QByteArray() : QByteArray(count, 0);

    const UBYTE* spi = p + 10;
    QByteArray back(writeOnly ? 0 : count, 0);
    std::lock_guard<std::mutex> lock(mMutex);
    switch (spi[0]) {
    case 0: { // single read
        // Register addresses come low byte first: 00 18 is 0x1800.
        const int address = spi[1] | (spi[2] << 8);
        if (address == mReceiveRegister && !writeOnly) {
            ++mCountReads;
            UBYTE value = 0;
            if (!mRawCounts.empty()) {
                value = mRawCounts.front();
                mRawCounts.pop_front();
                // Remembers that this count was scripted, so that the next block read of the
                // receive buffer does not use up a real message.
                mServeRawRead = true;
            } else if (!mMessages.empty()) {
                value = UBYTE(mMessages.front()[0]);
                mServeRawRead = false;
            }
            back[3] = char(value);
        }
        break;
    }
    case 1: // single write
        mRegisterWrites.append(qMakePair(spi[1] | (spi[2] << 8), int(spi[3])));
        break;
    case 2: { // block read
        // The length field holds one less than the number of bytes: 3 means 4.
        const int n = spi[1] + 1;
        const int address = spi[2] | (spi[3] << 8);
        if (writeOnly)
            break;
        if (address != mReceiveRegister + 1) {
            const QByteArray data = mRegisterData.value(address);
            for (int i = 0; i < n && i < data.size() && 4 + i < back.size(); ++i)
                back[4 + i] = data[i];
            break;
        }
        mBlockReads.append(n);
        if (mServeRawRead) {
            mServeRawRead = false;
            if (!mMessages.empty())
                back[3] = mMessages.front()[0];
        } else if (!mMessages.empty()) {
            const QByteArray message = mMessages.front();
            // The message goes even when n is too small to fetch it whole. With n = 4, the message
            // 03 05 01 10 reads back as 00 00 00 00 03 05 01 10.
            mMessages.pop_front();
            for (int i = 0; i < n && i < message.size() && 4 + i < back.size(); ++i)
                back[4 + i] = message[i];
        }
        break;
    }
    case 3: { // block write
        const int n = spi[1] + 1;
        const int address = spi[2] | (spi[3] << 8);
        if (address == mTransmitRegister && 4 + n <= count) {
            const QByteArray message(reinterpret_cast<const char*>(spi + 4), n);
            mSent.append(message);
            // The link's mutex is held here, so the responder has to return its answers; calling
            // QueueMessage would lock it a second time.
            if (mResponder)
                for (const QByteArray& answer : mResponder(message))
                    mMessages.push_back(answer);
        }
        break;
    }
    default: break;
    }
    return back;
}

void cVirtualLink::QueueMessage(const QByteArray& wireBytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.push_back(wireBytes);
}

int cVirtualLink::PendingMessages() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mMessages.size());
}

void cVirtualLink::QueueReceiveCount(UBYTE count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRawCounts.push_back(count);
}

QList<QByteArray> cVirtualLink::Sent() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSent;
}

void cVirtualLink::ClearSent()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSent.clear();
}

QList<int> cVirtualLink::BlockReads() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBlockReads;
}

int cVirtualLink::CountReads() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCountReads;
}

QList<QPair<int, int>> cVirtualLink::RegisterWrites() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRegisterWrites;
}

void cVirtualLink::SetRegisterData(int address, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRegisterData[address] = data;
}

void cVirtualLink::SetMessageRegisters(UWORD transmitRegister, UWORD receiveRegister)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTransmitRegister = transmitRegister;
    mReceiveRegister = receiveRegister;
}

QByteArray LariatMessage(int destination, int sequence, int command, const QByteArray& payload)
{
    QByteArray m;
    // Counts destination, sequence, command and payload: 2 payload bytes give 5, in a message of 6
    // bytes. The count is one byte, so the payload may have at most 252.
    m.append(char(3 + payload.size()));
    m.append(char(destination));
    m.append(char(sequence));
    m.append(char(command));
    m.append(payload);
    return m;
}
