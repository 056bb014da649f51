/*
 * Keeps a copy of the unit's date and time and sends changes to it. FoundObject stores the unit's
 * address and asks for the time; the timer and setUnitDateTime ask again later. EntrypointMessage
 * checks a reply on the syscall thread and passes its fields through a queued signal to the slot,
 * which stores them on the GUI thread. The atomics for address and awaited reply are what both
 * threads share. A request sets mAwaitingReply before it is sent, so that a quick reply is not
 * dropped.
 */
#include "clock/cDateTimeUIManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "shell/cSystemManagerServices.h"

#include <QDateTime>

cDateTimeUIManager::cDateTimeUIManager(cSystemManagerServices& manager)
    : QObject(nullptr)
    , cSeekObject("SM DateTime Manager", 0, false, 0)
    , mManager(manager)
    , mTimer(new QTimer(this))
{
    // Connected before the seek starts, so that a first reply finds its slot in place. The queued
    // connection lets the date fields do without a lock.
    connect(this, &cDateTimeUIManager::InternalUnitDateReceivedSignal, this,
            &cDateTimeUIManager::InternalUnitDateReceivedSlot, Qt::QueuedConnection);
    char path[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(path, "Date Time Manager");
    {
        cSyscallPollLocker lock;
        SeekObject(path);
    }
    mTimer->setInterval(POLL_INTERVAL_MS);
    connect(mTimer, &QTimer::timeout, this, &cDateTimeUIManager::requestUpdatedTime);
}

cDateTimeUIManager::~cDateTimeUIManager()
{
    Unregister();
}

void cDateTimeUIManager::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    deleteLater();
}

void cDateTimeUIManager::SendToUnit(UWORD method, const cTBNetMessage* payload)
{
    // Works on a copy, so the caller's payload keeps its own header. Without a payload the message
    // carries no data bytes.
    cTBNetMessage message = payload ? *payload : cTBNetMessage(0);
    message.mConnectionId = mUnitConnectionId.load();
    message.mDestination = mUnitHandle.load();
    message.mSource = mHandle;
    message.mMethod = method;
    SyscallSendMessage(message);
}

void cDateTimeUIManager::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mUnitConnectionId = connectionId;
    mUnitHandle = handle;
    // An invalid connection is stored as well, but nothing is asked of it.
    if (connectionId == INVALID_CONNECTION)
        return;
    mAwaitingReply = true;
    SendToUnit(M_GET_DATE_TIME);
}

void cDateTimeUIManager::EntrypointMessage(cTBNetMessage& message)
{
    // While the seek runs, an OK reply may belong to it, so the base class gets it.
    if (message.mMethod != M_REPLY_OK || IsSeeking()) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (!mAwaitingReply.load())
        return;
    // The length is checked before the flag is cleared: after a short reply the object still
    // waits, and a later complete one is accepted.
    if (!message.HasBytes(0, DATE_TIME_BYTES)) {
        TRACE_ERR("%s: unit time of %d bytes dropped, %d needed", GetName(), int(message.GetLength()),
                  DATE_TIME_BYTES);
        return;
    }
    mAwaitingReply = false;
    // Layout of the seven bytes: year in 0 and 1, then month, day, hour, minute and second in one
    // byte each. SetDataBuffer calls in setUnitDateTime use the same offsets.
    emit InternalUnitDateReceivedSignal(message.GetDataBufferUWORD(0), message.GetDataBufferUBYTE(2),
                                        message.GetDataBufferUBYTE(3), message.GetDataBufferUBYTE(4),
                                        message.GetDataBufferUBYTE(5), message.GetDataBufferUBYTE(6));
}

void cDateTimeUIManager::InternalUnitDateReceivedSlot(int Year, int Month, int Day, int Hour, int Minute,
                                                      int Second)
{
    mYear = Year;
    mMonth = Month;
    mDay = Day;
    mHour = Hour;
    mMinute = Minute;
    mSecond = Second;
    emit timeChanged();
    // mFirstReply is not set again, so the clock check starts once per object. After that any
    // accepted reply ends the busy state, a polled one too.
    if (mFirstReply) {
        mFirstReply = false;
        mManager.CheckUnitTimeAutoSync();
    } else {
        mManager.SetIsBusy(false);
    }
}

QString cDateTimeUIManager::localTimeString() const
{
    return QDateTime::currentDateTime().toString(Qt::TextDate);
}

QString cDateTimeUIManager::unitTimeString() const
{
    // Before the first reply the fields are 0, which is no valid date, and the text is empty.
    return QDateTime(QDate(mYear, mMonth, mDay), QTime(mHour, mMinute, mSecond), Qt::LocalTime)
        .toString(Qt::TextDate);
}

void cDateTimeUIManager::setLiveUpdatesActive(bool active)
{
    if (active == mTimer->isActive())
        return;
    if (active)
        mTimer->start();
    else
        mTimer->stop();
    emit liveUpdatesActiveChanged();
}

void cDateTimeUIManager::requestUpdatedTime()
{
    if (!IsUnitObjectFound())
        return;
    cSyscallPollLocker lock;
    mAwaitingReply = true;
    SendToUnit(M_GET_DATE_TIME);
}

void cDateTimeUIManager::setUnitDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    mManager.SetIsBusy(true);
    // UTC has no daylight-saving gaps, so the check rejects only impossible values such as 30
    // February, not an hour that local time skips. The year must also fit its 16-bit field.
    const QDateTime time(QDate(Year, Month, Day), QTime(Hour, Minute, Second), Qt::UTC);
    // No reply will come to end the busy state when nothing is sent.
    if (!time.isValid() || Year < 0 || Year > 0xFFFF) {
        TRACE_ERR("%s: impossible date and time %d-%d-%d %d:%d:%d not sent", GetName(), Year, Month,
                  Day, Hour, Minute, Second);
        mManager.SetIsBusy(false);
        return;
    }
    if (!IsUnitObjectFound()) {
        mManager.SetIsBusy(false);
        return;
    }
    cTBNetMessage payload(DATE_TIME_BYTES);
    payload.SetDataBufferUWORD(UWORD(time.date().year()), 0);
    payload.SetDataBufferUBYTE(UBYTE(time.date().month()), 2);
    payload.SetDataBufferUBYTE(UBYTE(time.date().day()), 3);
    payload.SetDataBufferUBYTE(UBYTE(time.time().hour()), 4);
    payload.SetDataBufferUBYTE(UBYTE(time.time().minute()), 5);
    payload.SetDataBufferUBYTE(UBYTE(time.time().second()), 6);
    // One lock covers both sends, and the set goes first so that the time read back is the new
    // one.
    cSyscallPollLocker lock;
    SendToUnit(M_SET_DATE_TIME, &payload);
    mAwaitingReply = true;
    SendToUnit(M_GET_DATE_TIME);
}

void cDateTimeUIManager::adjustUnitTimeByHours(int Hours)
{
    // UTC serves only for plain arithmetic with carry: 31 January 23:30 plus 1 hour becomes 1
    // February 00:30. Before the first reply the date is invalid, stays so, and setUnitDateTime
    // refuses it.
    const QDateTime unit(QDate(mYear, mMonth, mDay), QTime(mHour, mMinute, mSecond), Qt::UTC);
    const QDateTime moved = unit.addSecs(qint64(Hours) * 3600);
    setUnitDateTime(moved.date().year(), moved.date().month(), moved.date().day(), moved.time().hour(),
                    moved.time().minute(), moved.time().second());
}
