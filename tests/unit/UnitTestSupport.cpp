/*
 * Plays the device end of a USB exchange in memory, and decodes or builds byte messages for tests
 * to compare. Bytes given to Write collect in mPending, are cut into packets and go to Handle,
 * whose answers wait in mReadBuffer for Read. One mutex guards these buffers, the pins and the
 * queued replies; Handle relies on Write already holding it.
 */
#include "UnitTestSupport.h"

size_t cFakeUSBDevice::Write(const UBYTE* data, size_t count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mShortWrite)
        return count ? count - 1 : 0;
    mPending.append(reinterpret_cast<const char*>(data), int(count));
    while (mPending.size() >= 3) {
        int length = (UBYTE(mPending[0]) << 8) | UBYTE(mPending[1]);
        // A length below 3 cannot cover its own two bytes and the command, and 0 would remove
        // nothing and loop for ever, so everything pending becomes one packet.
        if (length < 3)
            length = mPending.size();
        // An incomplete packet waits for the next Write: 00 05 0B, then 03 01, make one packet
        // that sets pin 3 high.
        if (mPending.size() < length)
            break;
        const QByteArray packet = mPending.left(length);
        mPending.remove(0, length);
        mPackets.append(packet);
        Handle(packet);
    }
    return count;
}

void cFakeUSBDevice::Handle(const QByteArray& packet)
{
    const UBYTE command = UBYTE(packet[2]);
    auto queued = mReplies.find(command);
    // A queued reply replaces the built-in handling: with one queued for 0x0B the pin keeps its
    // state.
    if (queued != mReplies.end() && !queued->second.empty()) {
        mReadBuffer.append(queued->second.front());
        queued->second.pop_front();
        return;
    }
    switch (command) {
    case 0x01:
        mReadBuffer.append(mVersionReply);
        return;
    case 0x0A:
        if (packet.size() >= 4)
            mReadBuffer.append(char(mPins[UBYTE(packet[3])] ? 1 : 0));
        return;
    case 0x0B:
        if (packet.size() >= 5)
            mPins[UBYTE(packet[3])] = packet[4] != 0;
        return;
    default:
        // Runs under mMutex, which does not nest, so a responder must not call this device's
        // public methods.
        if (mResponder)
            mReadBuffer.append(mResponder(packet));
    }
}

bool cFakeUSBDevice::Flush()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mFailFlush;
}

size_t cFakeUSBDevice::Read(UBYTE* data, size_t count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const int n = qMin(int(count), mReadBuffer.size());
    if (n == 0)
        ++mReadsWithoutData;
    memcpy(data, mReadBuffer.constData(), size_t(n));
    mReadBuffer.remove(0, n);
    return size_t(n);
}

QList<QByteArray> cFakeUSBDevice::Packets() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPackets;
}

QList<QByteArray> cFakeUSBDevice::Packets(UBYTE command) const
{
    QList<QByteArray> out;
    // Packets() takes the lock and returns a copy, so this overload must not lock as well.
    for (const QByteArray& p : Packets())
        if (p.size() > 2 && UBYTE(p[2]) == command)
            out.append(p);
    return out;
}

void cFakeUSBDevice::ClearPackets()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPackets.clear();
}

void cFakeUSBDevice::SetPin(UBYTE pin, bool high)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPins[pin] = high;
}

bool cFakeUSBDevice::Pin(UBYTE pin) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mPins.find(pin);
    return it != mPins.end() && it->second;
}

void cFakeUSBDevice::QueueReply(UBYTE command, const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReplies[command].push_back(reply);
}

int cFakeUSBDevice::ReadsWithoutData() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReadsWithoutData;
}

std::vector<sFDSPWrite> DecodeFDSPBatches(const QList<QByteArray>& packets)
{
    static const std::map<UBYTE, int> processorOfCommandByte = {
        {0x0F, 0}, {0x6F, 1}, {0x8F, 2}, {0xAF, 3}, {0x4F, 4}, {0xCF, 6}};
    std::vector<sFDSPWrite> writes;
    for (const QByteArray& p : packets) {
        if (p.size() < 12 || UBYTE(p[2]) != 0x02 || UBYTE(p[7]) != 0x5F || UBYTE(p[8]) != 0x01)
            continue;
        auto it = processorOfCommandByte.find(UBYTE(p[10]));
        if (it == processorOfCommandByte.end())
            continue;
        const auto* b = reinterpret_cast<const UBYTE*>(p.constData());
        // Each write takes six bytes, high byte first: 00 10 00 00 01 00 gives address 0x0010 and
        // word 0x100. A shorter tail is ignored.
        for (int i = 12; i + 6 <= p.size(); i += 6)
            writes.push_back({it->second, UWORD((b[i] << 8) | b[i + 1]),
                              (ULONG(b[i + 2]) << 24) | (ULONG(b[i + 3]) << 16) | (ULONG(b[i + 4]) << 8) |
                                  ULONG(b[i + 5])});
    }
    return writes;
}

QByteArray MixerConfigurationMessage(int zones, const std::map<int, int>& ways, const std::set<int>& zonePairs,
                                     bool settingsStored)
{
    QByteArray m(98, 0);
    m[0] = char(zones);
    // Zones must stay within 0 to 63 (bytes 1 to 64) and pairs within 0 to 31 (bytes 65 to 96): 3
    // ways for zone 2 go to byte 3.
    for (const auto& w : ways)
        m[1 + w.first] = char(w.second);
    for (int p : zonePairs)
        m[65 + p] = 1;
    m[97] = char(settingsStored ? 1 : 0);
    return m;
}
