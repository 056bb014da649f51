/*
 * Carries the date and time between network messages, the USB clock driver and the system clock.
 * Construction runs one sync, then EntrypointMessage sends each set or get request to its handler.
 * A set is checked in full before the driver and then the system clock receive it. A get is
 * answered from the host's current time and does not touch the driver.
 */
#include "cDateTimeManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cDateTimeUSBDriver.h"

cDateTimeManager::cDateTimeManager(const char* name, cUSBManager* usbManager, cSystemClock* systemClock)
    : cNetObject(name, 0, false, false)
    , mDriver(new cDateTimeUSBDriver(usbManager))
    , mSystemClock(systemClock ? systemClock : new cDesktopSystemClock)
{
    SyncDateTime();
}

cDateTimeManager::~cDateTimeManager()
{
    // Unregistering comes before the delete because StoreDateTime and SyncDateTime use mDriver;
    // the system clock is freed afterwards by its unique_ptr.
    Unregister();
    delete mDriver;
}

QString cDateTimeManager::FormatForTrace(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// The driver fills the fields from the host's current time at once and only marks a clock read as
// pending, so this does not wait for USB. The result of SetSystemTime is not looked at.
void cDateTimeManager::SyncDateTime()
{
    UWORD year = 0;
    UBYTE month = 0, day = 0, hour = 0, minute = 0, second = 0;
    mDriver->GetDateTime(year, month, day, hour, minute, second);
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    mSystemClock->SetSystemTime(time);
    TRACE_DIAG("RTC system time is %s ", qPrintable(FormatForTrace(time)));
}

void cDateTimeManager::StoreDateTime(cTBNetMessage& message)
{
    // Checked before any field is read, since the reads below reach offset 6.
    if (!message.HasBytes(0, DATE_TIME_BYTES)) {
        TRACE_ERR("%s: date and time of %d bytes refused, %d needed", GetName(),
                  int(message.GetLength()), DATE_TIME_BYTES);
        return;
    }
    const UWORD year = message.GetDataBufferUWORD(0);
    const UBYTE month = message.GetDataBufferUBYTE(2);
    const UBYTE day = message.GetDataBufferUBYTE(3);
    const UBYTE hour = message.GetDataBufferUBYTE(4);
    const UBYTE minute = message.GetDataBufferUBYTE(5);
    const UBYTE second = message.GetDataBufferUBYTE(6);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Qt rejects values that fit their bytes but name no real moment, such as 30 February or
    // 24:00:00.
    if (!date.isValid() || !time.isValid()) {
        TRACE_ERR("%s: impossible date and time %d-%d-%d %d:%d:%d refused", GetName(), int(year),
                  int(month), int(day), int(hour), int(minute), int(second));
        return;
    }
    mDriver->SetDateTime(year, month, day, hour, minute, second);
    const QDateTime local(date, time, Qt::LocalTime);
    // The unit answers time requests from the system clock: a clock left as
    // it was keeps the unit's time, and the log says so.
    if (mSystemClock->SetSystemTime(local))
        TRACE_DIAG("Set new system time: %s ", qPrintable(FormatForTrace(local)));
    else
        TRACE_DIAG("System time kept: %s not set, the system clock cannot be set here",
                   qPrintable(FormatForTrace(local)));
}

void cDateTimeManager::GetDateTime(cTBNetMessage& message)
{
    // Sampled once so that all fields describe the same instant, even across midnight.
    const QDateTime now = QDateTime::currentDateTime();
    mMessage.mConnectionId = message.mConnectionId;
    mMessage.mDestination = message.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    mMessage.SetLength(DATE_TIME_BYTES);
    // The year takes offsets 0 and 1, so the month starts at 2; StoreDateTime reads the same
    // layout.
    mMessage.SetDataBufferUWORD(UWORD(now.date().year()), 0);
    mMessage.SetDataBufferUBYTE(UBYTE(now.date().month()), 2);
    mMessage.SetDataBufferUBYTE(UBYTE(now.date().day()), 3);
    mMessage.SetDataBufferUBYTE(UBYTE(now.time().hour()), 4);
    mMessage.SetDataBufferUBYTE(UBYTE(now.time().minute()), 5);
    mMessage.SetDataBufferUBYTE(UBYTE(now.time().second()), 6);
    SyscallSendMessage(mMessage);
}

void cDateTimeManager::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_SET_DATE_TIME:
        StoreDateTime(message);
        return;
    case M_GET_DATE_TIME:
        GetDateTime(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
    }
}
