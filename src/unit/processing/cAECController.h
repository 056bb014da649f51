#pragma once
// Control of the echo-canceller module's 16 channels. The "AEC Channel %d"
// objects queue host commands here on the syscall thread; every poll
// period (5 kicker ticks) one 66-byte transfer on the USB thread carries up
// to 5 queued commands of one bank (bank 0: channels 0-7, bank 1: 8-15) and
// reads that bank's 32 meter words back, alternating banks.
//
// Transfer, sent and received: byte 0 bank, byte 1 = 1, then per command 6
// bytes (code, channel within the bank, value as 32 bits), zero-filled.
// Reply: meter word j of the bank = byte (2 + 2j) x 65536 + byte (3 + 2j)
// x 256.
//
// Locks: the queues under mQueueMutex (taken by both threads, only while
// entries are added or taken). The meter block is written on the USB
// thread and read without a lock by the metering driver: relaxed atomics.

#include "audio/cAECMeterSource.h"
#include "TBNetTypes.h"
#include "cSPIDeviceDriverBase.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class cAECNetObject;
class cGenericUSBSPIDriver;
class cNonVolatileStorageManager;
class cUSBManager;

namespace AECHostCommunication {
// Host command codes; the module gives them their meaning. Each carries
// one stored value of a channel object (value n of parameter 4096 + n).
enum eHostCommand : ULONG {
    HOST_VALUE_1 = 1,
    HOST_VALUE_0 = 2,
    HOST_VALUE_2 = 3,
    HOST_VALUE_3 = 4,
    HOST_VALUE_7 = 5,
    HOST_VALUE_4 = 6,
    HOST_VALUE_5 = 7,
    HOST_VALUE_6 = 8
};
// Four meters per channel, read as they come.
enum eHostMeterType : UBYTE { HOST_METER_0 = 0, HOST_METER_1 = 1, HOST_METER_2 = 2, HOST_METER_3 = 3 };
} // namespace AECHostCommunication

class cAECController : public cSPIDeviceDriverBase, public cAECMeterSource
{
public:
    static constexpr int NUMBER_OF_CHANNELS = 16;
    static constexpr int CHANNELS_PER_BANK = 8;
    static constexpr int METERS_PER_CHANNEL = 4;
    static constexpr int METER_WORDS_PER_BANK = 32;
    static constexpr size_t TRANSFER_LENGTH = 66;
    static constexpr int COMMANDS_PER_TRANSFER = 5;
    static constexpr size_t QUEUE_LIMIT = 256;
    static constexpr UWORD SPI_SETTINGS = 0x1800;
    static constexpr UBYTE SPI_DEVICE = 44;
    static constexpr UBYTE USB_PRIORITY = 21;
    static constexpr UBYTE USB_PERIOD = 5;

    struct sCommand {
        AECHostCommunication::eHostCommand mCommand;
        UBYTE mChannel;
        ULONG mValue;
    };

    // nameFormat takes the channel number from 1 ("AEC Channel %d").
    cAECController(cUSBManager* manager, cNonVolatileStorageManager& storage, const char* nameFormat);
    ~cAECController() override;

    bool TransactionsPending(bool kicked) override { return kicked; }
    void DoNextTransaction() override;

    // Syscall thread. A waiting entry of the same channel and command takes
    // the new value in place.
    void AddCommandToQueue(UBYTE channel, AECHostCommunication::eHostCommand command, ULONG value);

    const std::atomic<SLONG>* GetMeterDataPointer() const override { return mMeters.data(); }
    SLONG GetMeter(UBYTE channel, UBYTE meterType) const;
    cAECNetObject* GetChannelObject(int channel) const;
    UBYTE GetBank() const { return mBank; }
    cGenericUSBSPIDriver* GetSPIDriver() const { return mSPI.get(); }
    // Copies of the waiting commands of a bank, front first.
    std::deque<sCommand> QueuedCommands(int bank);

private:
    std::unique_ptr<cGenericUSBSPIDriver> mSPI;
    UBYTE mTransmit[TRANSFER_LENGTH] = {};
    UBYTE mReceive[TRANSFER_LENGTH] = {};
    // Only the USB thread touches the bank.
    UBYTE mBank = 0;
    std::array<std::atomic<SLONG>, 2 * METER_WORDS_PER_BANK> mMeters;
    std::deque<sCommand> mQueues[2];
    std::recursive_mutex mQueueMutex;
    std::unique_ptr<cAECNetObject> mChannels[NUMBER_OF_CHANNELS];
};
