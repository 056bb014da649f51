#pragma once
// Shared pieces of the unit tests: a stand-in for the USB microcontroller
// that records every packet and answers as told, and a decoder of FPGA
// command batches into the words they write. Bytes, for comparing packets,
// comes with the object-network tests' pieces.

#include "TBNetTestSupport.h"
#include "audio/cUSBDevice.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// Splits what is written into packets by their length field and records
// them. Answers the version request (0x01) with mVersionReply, pin reads
// (0x0A) from the pin states (pin writes, 0x0B, set them), and any other
// command from the replies queued for it, else from mResponder.
class cFakeUSBDevice : public cUSBDevice
{
public:
    size_t Write(const UBYTE* data, size_t count) override;
    bool Flush() override;
    size_t Read(UBYTE* data, size_t count) override;

    QList<QByteArray> Packets() const;
    // Packets whose command byte (offset 2) is command.
    QList<QByteArray> Packets(UBYTE command) const;
    void ClearPackets();
    void SetPin(UBYTE pin, bool high);
    bool Pin(UBYTE pin) const;
    void QueueReply(UBYTE command, const QByteArray& reply);
    int ReadsWithoutData() const;

    // Set before the manager is made, or between exchanges.
    QByteArray mVersionReply = QByteArray("Version 1.1\0", 12);
    std::function<QByteArray(const QByteArray& packet)> mResponder;
    bool mShortWrite = false;
    bool mFailFlush = false;

private:
    void Handle(const QByteArray& packet);

    mutable std::mutex mMutex;
    QByteArray mPending;
    QByteArray mReadBuffer;
    QList<QByteArray> mPackets;
    std::map<UBYTE, bool> mPins;
    std::map<UBYTE, std::deque<QByteArray>> mReplies;
    int mReadsWithoutData = 0;
};

// One word of a command batch to the mixing FPGA.
struct sFDSPWrite {
    int mProcessor;
    UWORD mAddress;
    ULONG mWord;
    bool operator==(const sFDSPWrite& o) const
    {
        return mProcessor == o.mProcessor && mAddress == o.mAddress && mWord == o.mWord;
    }
};
// The writes carried by every FPGA command batch among packets, in order.
// Other packets are skipped.
std::vector<sFDSPWrite> DecodeFDSPBatches(const QList<QByteArray>& packets);

// The 98-byte mixer configuration message: the zone count, crossover ways
// by zone, the stereo zone pairs, and in byte 97 whether the application
// has stored the current settings already (then a change of structure is
// made as the message is delivered, without a round through the scene
// manager).
QByteArray MixerConfigurationMessage(int zones, const std::map<int, int>& ways, const std::set<int>& zonePairs,
                                     bool settingsStored);
