// One scheduled event read from a message at a given position, as the
// unit's events manager and the events page read what a peer sends. A
// refused read leaves the record and the position as they were; a taken
// one moves the position by 16 or 17 bytes inside the payload, holds a
// valid type and time, and packs into a version-2 form that reads back
// the same.
//
// Input: the position byte, then the payload.
#include "FuzzSupport.h"
#include "cScheduledEvent.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
struct sQuiet {
    sQuiet() { qInstallMessageHandler(fuzz::Quiet); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sQuiet quiet;
    if (size < 1 || size > 1000)
        return 0;
    int position = data[0];
    cTBNetMessage message{UWORD(size - 1)};
    if (size > 1)
        std::memcpy(message.GetDataBuffer(), data + 1, size - 1);
    cScheduledEvent event;
    event.mChannel = 0x5A;
    event.mNumber = 0x1234;
    const cScheduledEvent before = event;
    const int start = position;
    if (!event.FromMessage(message, position)) {
        if (position != start || !(event == before))
            __builtin_trap();
        return 0;
    }
    const int taken = position - start;
    if ((taken != 16 && taken != 17) || position > int(message.GetLength()))
        __builtin_trap();
    if (event.mType > 2 || event.mHour > 23 || event.mMinute > 59 || event.mSecond > 59)
        __builtin_trap();
    // Version 1 carries no channel: the record's stays.
    if (taken == 16 && event.mChannel != 0x5A)
        __builtin_trap();
    cTBNetMessage packed;
    event.SetLengthAndPackMessage(packed);
    cScheduledEvent back;
    int at = 0;
    if (packed.GetLength() != 17 || !back.FromMessage(packed, at) || at != 17 || !(back == event))
        __builtin_trap();
    return 0;
}
