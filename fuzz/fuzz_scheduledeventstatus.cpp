// Status blobs and event parameters from outside into the unit's
// "Scheduled Events Manager", built once per run over a scratch store.
// Every event it holds afterwards is valid, its status is 851 bytes and
// reads back into the same events, and checks over a whole week never
// fire an event on a day outside its flags.
//
// Input: records of a control byte, a length byte and that many bytes (cut
// at the end of the input). Control bits 0-1 pick the method: 0
// M_ALL_SET_CURRENT_STORE, 1 an event parameter (the byte's upper bits pick
// which, modulo 50), 2 M_ALL_GET_CURRENT_STORE, 3 a check at the minute of
// the week the next two bytes give.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "scenes/cScheduledEventManager.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_scheduledeventstatus");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 16, true, true));
        mNow = QDateTime(QDate(2026, 12, 14), QTime(0, 0));
        mEvents.reset(new cScheduledEventManager("Scheduled Events Manager", *mStorage));
        mEvents->SetClock([this] { return mNow; });
        Settle();
    }
    void Settle()
    {
        gRegistryRouter->SyscallPoll();
        for (int i = 0; i < 2000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
            gRegistryRouter->SyscallPoll();
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cScheduledEventManager> mEvents;
    QDateTime mNow;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    cScheduledEventManager& events = *target.mEvents;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t control = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        // A status can be longer than one record's 255 bytes: repeat it.
        const size_t repeat = (control & 3) == 0 ? 1 + (control >> 2) % 4 : 1;
        cTBNetMessage message{UWORD(length * repeat)};
        for (size_t r = 0; r < repeat && length > 0; ++r)
            std::memcpy(message.GetDataBuffer() + r * length, data + at, length);
        switch (control & 3) {
        case 0:
            message.mMethod = M_ALL_SET_CURRENT_STORE;
            fuzz::Deliver(message, events.GetHandle());
            break;
        case 1:
            message.mMethod = UWORD(cScheduledEventManager::EVENT_BASE + (control >> 2) % 50);
            fuzz::Deliver(message, events.GetHandle());
            break;
        case 2:
            message.mMethod = M_ALL_GET_CURRENT_STORE;
            fuzz::Deliver(message, events.GetHandle());
            break;
        default: {
            const int minute = length >= 2 ? ((data[at] << 8) | data[at + 1]) % (7 * 24 * 60) : 0;
            target.mNow = QDateTime(QDate(2026, 12, 14), QTime(0, 0)).addSecs(qint64(minute) * 60);
            for (int t = 0; t < cScheduledEventManager::TICKS_PER_CHECK; ++t)
                events.ActionTick();
            const int next = events.NextEventIndex();
            if (next != cScheduledEventManager::NO_EVENT) {
                const cScheduledEvent chosen = events.GetEvent(next);
                if (!chosen.mActive || !chosen.mDays[target.mNow.date().dayOfWeek() - 1])
                    __builtin_trap();
            }
            break;
        }
        }
        target.Settle();
        at += length;
    }
    cTBNetMessage status;
    events.PackStatus(status);
    if (status.GetLength() != cScheduledEventManager::STATUS_LENGTH || status.GetDataBufferUBYTE(0) != 1)
        __builtin_trap();
    int position = 1;
    for (int i = 0; i < cScheduledEventManager::NUMBER_OF_EVENTS; ++i) {
        const cScheduledEvent held = events.GetEvent(i);
        if (held.mType > 2 || held.mHour > 23 || held.mMinute > 59 || held.mSecond > 59)
            __builtin_trap();
        cScheduledEvent back;
        if (!back.FromMessage(status, position) || !(back == held))
            __builtin_trap();
    }
    return 0;
}
