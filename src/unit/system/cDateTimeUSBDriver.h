#pragma once
// The real-time clock behind the unit's USB microcontroller ("Date-Time",
// priority 37, poll period 0: it runs only when started).
//
// Request, 12 bytes:
//   0 0x00   1 0x0C (length)   2 0x12 (real-time-clock command)
//   3 1 read / 0 set
//   4..7  time word, least significant byte first (zero for a read)
//   8..11 date word, least significant byte first (zero for a read)
// time word = hour << 16 | minute << 8 | second
// date word = year << 16 | month << 8 | day
// A read is answered with the two words, 8 bytes, in the same order.
//
// Threads: GetDateTime and SetDateTime run on the syscall thread, USBSetup
// and USBReturn in the manager's exchange loop; the request state and the
// words are guarded by the manager's mutex.

#include "audio/cUSBDriverBase.h"

class cDateTimeUSBDriver : public cUSBDriverBase
{
public:
    static constexpr UBYTE PRIORITY = 37;
    static constexpr UBYTE RTC_COMMAND = 0x12;
    static constexpr int REQUEST_BYTES = 12;
    static constexpr int REPLY_BYTES = 8;

    enum eRequestState { IDLE = 0, READ_REQUESTED = 1, WRITE_REQUESTED = 2 };

    explicit cDateTimeUSBDriver(cUSBManager* manager);
    ~cDateTimeUSBDriver() override;

    // Marks a read of the clock for the next exchange and answers at once
    // with the local date and time of the system clock.
    void GetDateTime(UWORD& year, UBYTE& month, UBYTE& day, UBYTE& hour, UBYTE& minute, UBYTE& second);
    // Marks a write of the clock and runs the exchanges now.
    void SetDateTime(UWORD year, UBYTE month, UBYTE day, UBYTE hour, UBYTE minute, UBYTE second);

    bool USBSetup() override;
    void USBReturn() override;

    int GetRequestState();
    ULONG GetTimeWord();
    ULONG GetDateWord();

private:
    int mRequestState = IDLE;
    ULONG mTimeWord = 0;
    ULONG mDateWord = 0;
};
