/*
 * Exchanges date and time with the real-time clock as USB packets, one pending request at a time.
 * GetDateTime and SetDateTime only record a request in mRequestState; USBSetup later turns it into
 * a packet, and USBReturn takes in the reply to a read. The state and both packed words are shared
 * between these steps, so each access holds the manager's lock.
 */
#include "cDateTimeUSBDriver.h"

#include "TBNetTrace.h"
#include "audio/cUSBManager.h"

#include <QDateTime>

namespace {
// Bytes are placed by shifting, so the packet is the same whatever the host's byte order.
void PutLittleEndian(UBYTE* p, ULONG v)
{
    p[0] = UBYTE(v);
    p[1] = UBYTE(v >> 8);
    p[2] = UBYTE(v >> 16);
    p[3] = UBYTE(v >> 24);
}

ULONG GetLittleEndian(const UBYTE* p)
{
    return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16 | ULONG(p[3]) << 24;
}
} // namespace

cDateTimeUSBDriver::cDateTimeUSBDriver(cUSBManager* manager)
    : cUSBDriverBase(manager, "Date-Time")
{
    AddDriver(PRIORITY, 0);
}

cDateTimeUSBDriver::~cDateTimeUSBDriver()
{
    // Done here rather than left to the base destructor, by which time the overrides of this class
    // are gone.
    RemoveDriver();
}

void cDateTimeUSBDriver::GetDateTime(UWORD& year, UBYTE& month, UBYTE& day, UBYTE& hour,
                                     UBYTE& minute, UBYTE& second)
{
    {
        auto lock = LockManager();
        mRequestState = READ_REQUESTED;
    }
    // The clock's reply comes with a later exchange; the system clock runs
    // from it, so its time is the answer now.
    const QDateTime now = QDateTime::currentDateTime();
    year = UWORD(now.date().year());
    month = UBYTE(now.date().month());
    day = UBYTE(now.date().day());
    hour = UBYTE(now.time().hour());
    minute = UBYTE(now.time().minute());
    second = UBYTE(now.time().second());
}

void cDateTimeUSBDriver::SetDateTime(UWORD year, UBYTE month, UBYTE day, UBYTE hour, UBYTE minute,
                                     UBYTE second)
{
    {
        auto lock = LockManager();
        // One byte per field: 13:45:30 gives 0x000D2D1E, sent as 1E 2D 0D 00. The date has the
        // year in the upper half: 15 March 2024 gives 0x07E8030F.
        mTimeWord = ULONG(hour) << 16 | ULONG(minute) << 8 | second;
        mDateWord = ULONG(year) << 16 | ULONG(month) << 8 | day;
        mRequestState = WRITE_REQUESTED;
    }
    USBStart();
}

bool cDateTimeUSBDriver::USBSetup()
{
    auto lock = LockManager();
    if (mRequestState == IDLE)
        return false;
    UBYTE request[REQUEST_BYTES] = {0x00, REQUEST_BYTES, RTC_COMMAND, 0};
    if (mRequestState == WRITE_REQUESTED) {
        PutLittleEndian(request + 4, mTimeWord);
        PutLittleEndian(request + 8, mDateWord);
        // A write is finished once it is sent, so USBReturn ignores what follows it; a read stays
        // pending until its reply arrives.
        mRequestState = IDLE;
    } else {
        request[3] = 1;
    }
    WritePacket(request, sizeof request);
    return true;
}

void cDateTimeUSBDriver::USBReturn()
{
    auto lock = LockManager();
    if (mRequestState != READ_REQUESTED || !mDevice)
        return;
    UBYTE reply[REPLY_BYTES] = {};
    const size_t got = ReadReply(reply, sizeof reply);
    // The request is answered either way, so the exchange loop ends.
    mRequestState = IDLE;
    // A short reply leaves both words at their earlier values.
    if (got != sizeof reply) {
        TRACE_ERR("Real-time clock reply of %d bytes, %d expected", int(got), REPLY_BYTES);
        return;
    }
    mTimeWord = GetLittleEndian(reply);
    mDateWord = GetLittleEndian(reply + 4);
}

int cDateTimeUSBDriver::GetRequestState()
{
    auto lock = LockManager();
    return mRequestState;
}

ULONG cDateTimeUSBDriver::GetTimeWord()
{
    auto lock = LockManager();
    return mTimeWord;
}

ULONG cDateTimeUSBDriver::GetDateWord()
{
    auto lock = LockManager();
    return mDateWord;
}
