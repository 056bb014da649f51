#pragma once
// The unit's clock on the object network ("Date Time Manager"): at start it
// sets the system clock from the real-time clock; method 256 sets both,
// method 257 asks for the current local date and time.
//
//   256 -> unit   7 bytes: year UWORD, month, day, hour, minute, second
//   257 -> unit   no payload
//   2   <- unit   the same 7 bytes, to the requester's connection and handle
//
// A 256 shorter than 7 bytes or with an impossible date or time is traced
// and ignored: no clock is touched and no USB request made.
//
// Setting the host's clock goes through cSystemClock. The desktop one, the
// default, leaves the host clock alone: the in-process unit runs on the
// user's computer (and tests run as root), where the unit's idea of the
// time must never move the machine's.
//
// Threads: EntrypointMessage on the syscall thread.

#include "cNetObject.h"

#include <QDateTime>

#include <memory>

class cDateTimeUSBDriver;
class cUSBManager;

class cSystemClock
{
public:
    virtual ~cSystemClock() = default;
    // Sets the system clock to a local date and time, whole seconds; false
    // when the clock was left as it was.
    virtual bool SetSystemTime(const QDateTime& localTime) = 0;
};

// Leaves the host clock as it is: the unit keeps the computer's time.
class cDesktopSystemClock : public cSystemClock
{
public:
    bool SetSystemTime(const QDateTime&) override { return false; }
};

class cDateTimeManager : public cNetObject
{
public:
    static constexpr UWORD M_SET_DATE_TIME = 256;
    static constexpr UWORD M_GET_DATE_TIME = 257;
    static constexpr int DATE_TIME_BYTES = 7;

    // systemClock null: the desktop clock. Owned either way.
    cDateTimeManager(const char* name, cUSBManager* usbManager, cSystemClock* systemClock = nullptr);
    ~cDateTimeManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;

    void SyncDateTime();
    void StoreDateTime(cTBNetMessage& message);
    void GetDateTime(cTBNetMessage& message);

    cDateTimeUSBDriver* GetDriver() const { return mDriver; }

    static QString FormatForTrace(const QDateTime& time);

private:
    cDateTimeUSBDriver* mDriver;
    std::unique_ptr<cSystemClock> mSystemClock;
    cTBNetMessage mMessage;
};
