/*
 * Moves host commands out to the module and meter words back in, one bank per transfer.
 * AddCommandToQueue files a command under its channel's bank; DoNextTransaction sends the oldest
 * ones of the current bank, stores the meters that the same transfer returned and switches banks.
 * A failed transfer puts its commands back and keeps the bank, so that bank is tried again next.
 * The queue lock is not held during the transfer, so new commands can arrive meanwhile.
 */
#include "cAECController.h"

#include "TBNetTrace.h"
#include "cAECNetObject.h"
#include "cGenericUSBSPIDriver.h"

#include <cstdio>
#include <cstring>

cAECController::cAECController(cUSBManager* manager, cNonVolatileStorageManager& storage, const char* nameFormat)
{
    for (std::atomic<SLONG>& m : mMeters)
        m.store(0, std::memory_order_relaxed);
    mSPI.reset(new cGenericUSBSPIDriver(manager, this, SPI_SETTINGS, SPI_DEVICE, USB_PRIORITY, USB_PERIOD, 0,
                                        nullptr, false));
    for (int c = 0; c < NUMBER_OF_CHANNELS; ++c) {
        char name[64];
        std::snprintf(name, sizeof(name), nameFormat ? nameFormat : "AEC Channel %d", c + 1);
        mChannels[c].reset(new cAECNetObject(storage, this, UBYTE(c), name));
    }
}

cAECController::~cAECController()
{
    // The SPI driver leaves the manager's table first, so no transfer runs
    // while the channel objects go.
    mSPI.reset();
    for (std::unique_ptr<cAECNetObject>& c : mChannels)
        c.reset();
}

cAECNetObject* cAECController::GetChannelObject(int channel) const
{
    return channel >= 0 && channel < NUMBER_OF_CHANNELS ? mChannels[channel].get() : nullptr;
}

// Out-of-range arguments wrap instead of failing: channel 17 with meter 1 reads word 1 * 4 + 1 =
// 5, the same as channel 1.
SLONG cAECController::GetMeter(UBYTE channel, UBYTE meterType) const
{
    const size_t word = size_t(channel % NUMBER_OF_CHANNELS) * METERS_PER_CHANNEL + meterType % METERS_PER_CHANNEL;
    return mMeters[word].load(std::memory_order_relaxed);
}

std::deque<cAECController::sCommand> cAECController::QueuedCommands(int bank)
{
    std::lock_guard<std::recursive_mutex> guard(mQueueMutex);
    return mQueues[bank & 1];
}

void cAECController::AddCommandToQueue(UBYTE channel, AECHostCommunication::eHostCommand command, ULONG value)
{
    std::lock_guard<std::recursive_mutex> guard(mQueueMutex);
    std::deque<sCommand>& queue = mQueues[channel < CHANNELS_PER_BANK ? 0 : 1];
    bool matched = false;
    // Updating in place keeps the entry's turn, and it works even when the queue is full, because
    // the limit is checked only for new entries.
    for (sCommand& entry : queue)
        if (entry.mChannel == channel && entry.mCommand == command) {
            entry.mValue = value;
            matched = true;
        }
    if (matched)
        return;
    if (queue.size() > QUEUE_LIMIT) {
        TRACE_ERR("AEC command queue full");
        return;
    }
    queue.push_back(sCommand{command, channel, value});
}

void cAECController::DoNextTransaction()
{
    std::memset(mTransmit, 0, sizeof(mTransmit));
    mTransmit[0] = mBank;
    mTransmit[1] = 1;
    sCommand taken[COMMANDS_PER_TRANSFER];
    int count = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(mQueueMutex);
        std::deque<sCommand>& queue = mQueues[mBank];
        while (count < COMMANDS_PER_TRANSFER && !queue.empty()) {
            taken[count++] = queue.front();
            queue.pop_front();
        }
    }
    for (int i = 0; i < count; ++i) {
        UBYTE* p = mTransmit + 2 + 6 * i;
        p[0] = UBYTE(taken[i].mCommand);
        // The module counts channels within the bank, so channel 10 goes out as 2 in bank 1.
        p[1] = UBYTE(taken[i].mChannel & 7);
        PutULONG(p + 2, taken[i].mValue);
    }
    if (!mSPI->Transaction(mTransmit, TRANSFER_LENGTH, true, mReceive)) {
        TRACE_ERR("AEC SPI transaction failure.");
        // The commands go back to the front in their order, unless a newer
        // value for the same channel and command has been queued meanwhile.
        std::lock_guard<std::recursive_mutex> guard(mQueueMutex);
        std::deque<sCommand>& queue = mQueues[mBank];
        // Going backwards with push_front restores the original order: of A, B, C, C goes in first
        // and A ends up in front.
        for (int i = count - 1; i >= 0; --i) {
            bool superseded = false;
            for (const sCommand& entry : queue)
                if (entry.mChannel == taken[i].mChannel && entry.mCommand == taken[i].mCommand)
                    superseded = true;
            if (!superseded)
                queue.push_front(taken[i]);
        }
        return;
    }
    for (int j = 0; j < METER_WORDS_PER_BANK; ++j) {
        // Bytes 0x12 and 0x34 give 0x123400; the lowest byte is always 0.
        const SLONG word = SLONG(ULONG(mReceive[2 + 2 * j]) * 65536u + ULONG(mReceive[3 + 2 * j]) * 256u);
        // Bank 1 starts at word 32, which is channel 8, meter 0 in GetMeter's layout.
        mMeters[size_t(mBank) * METER_WORDS_PER_BANK + size_t(j)].store(word, std::memory_order_relaxed);
    }
    mBank ^= 1;
}
