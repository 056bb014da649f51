#include "cActionTickDriver.h"

#include "Syscall.h"

#include <QTimerEvent>

cActionTickObject::cActionTickObject(cActionTickDriver* driver)
    : mDriver(driver)
    , mTimerId(startTimer(cActionTickDriver::TICK_PERIOD_MS, Qt::PreciseTimer))
{
}

cActionTickObject::~cActionTickObject()
{
    if (mTimerId != 0)
        killTimer(mTimerId);
}

void cActionTickObject::timerEvent(QTimerEvent*)
{
    mDriver->timerEvent(nullptr);
}

cActionTickDriver::cActionTickDriver(cActionTickParent* parent)
    : QThread(nullptr)
    , cNetObject("Action Tick Driver", 0, true, false)
    , mParent(parent)
{
    mTickMessage.SetLength(0);
    mTickMessage.mConnectionId = LOCAL_CONNECTION;
    mTickMessage.mDestination = REGISTRY_HANDLE;
    mTickMessage.mSource = INVALID_HANDLE;
    mTickMessage.mMethod = M_REG_TICK;
    QThread::setObjectName("ActionTickThread");

    // The first tick waits in the buffer until the syscall thread starts.
    ++mTicksInFlight;
    SyscallSendMessage(mTickMessage);
}

cActionTickDriver::~cActionTickDriver()
{
    mStopping = true;
    quit();
    wait();
    mRunEnded.load(std::memory_order_acquire);
    // The syscall thread may still be scanning ticks.
    cSyscallPollLocker lock;
    Unregister();
}

void cActionTickDriver::StartTimer()
{
    start();
}

void cActionTickDriver::run()
{
    // Made here so that it and its timer belong to this thread.
    cActionTickObject* tickObject = new cActionTickObject(this);
    setPriority(QThread::HighPriority);
    exec();
    delete tickObject;
    mRunEnded.store(true, std::memory_order_release);
}

void cActionTickDriver::ActionTick()
{
    // Counts only ticks this driver posted: a tick posted by anyone else
    // must not make room for more than two of ours.
    int inFlight = mTicksInFlight.load();
    while (inFlight > 0 && !mTicksInFlight.compare_exchange_weak(inFlight, inFlight - 1)) {
    }
}

void cActionTickDriver::TickMe()
{
    timerEvent(nullptr);
}

void cActionTickDriver::timerEvent(QTimerEvent* event)
{
    if (mStopping)
        return;
    if (mParent)
        mParent->ActionTickTimerEvent(event);
    if (!SyscallGetStartTicks())
        return;
    if (SyscallGetNumberOfMessagesInBuffer() <= MAX_MESSAGES_FOR_TICK && mTicksInFlight.load() <= 1) {
        ++mTicksInFlight;
        SyscallSendMessage(mTickMessage);
    }
}
