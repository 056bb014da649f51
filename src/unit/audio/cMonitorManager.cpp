/*
 * Holds the listening source of each monitor bus, plus one level and one mute shared by the buses.
 * Level and mute live in non-volatile storage and go to the driver as soon as they are written. A
 * new source is only recorded at first: the output is cut, a countdown runs in ActionTick, and
 * then the source and the stored level are handed to the driver. A null driver is allowed
 * throughout; the state is then kept without any hardware call.
 */
#include "cMonitorManager.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cMonitorManagerDriver.h"
#include "cNonVolatileStorageManager.h"

using namespace nMonitor;

cMonitorManager::cMonitorManager(cMonitorManagerDriver* driver, cNonVolatileStorageManager& storage)
    : cNetObject("Monitor Manager", 4, true, false)
    , mDriver(driver)
{
    // Both buses start off; the type passed is not used for point 0.
    if (mDriver)
        for (UBYTE bus = 0; bus < NUMBER_OF_BUSES; ++bus)
            mDriver->NewMonitorSettings(AUDIO_CHANNEL_INPUT, 1, 1, MONITOR_OFF, bus);

    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mLevel = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mMute = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // If either sentinel is wrong, level 0 and mute off are stored first and the sentinels last,
    // so an interrupted start is recognised and repeated.
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END,
                                     "Monitor Manager")) {
        *mLevel = 0;
        *mMute = 0;
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    // Has to wait until the storage is known to be good, since it sends the stored values to the
    // hardware.
    if (mDriver)
        mDriver->SetMonitorLevel(*mLevel, *mMute != 0);
}

cMonitorManager::~cMonitorManager()
{
    Unregister();
}

void cMonitorManager::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case PARAMETER_BUS_0_POINT: NewMonitorSourceMessage(message, 0); return;
    case PARAMETER_BUS_1_POINT: NewMonitorSourceMessage(message, 1); return;
    case PARAMETER_LEVEL:
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("Monitor level of %d bytes ignored", int(message.GetLength()));
            return;
        }
        *mLevel = UWORDToGain(message.GetDataBufferUWORD(0));
        if (mDriver)
            mDriver->SetMonitorLevel(*mLevel, *mMute != 0);
        return;
    case PARAMETER_MUTE:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Monitor mute without data ignored");
            return;
        }
        *mMute = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        if (mDriver)
            mDriver->SetMonitorLevel(*mLevel, *mMute != 0);
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cMonitorManager::NewMonitorSourceMessage(const cTBNetMessage& message, UBYTE bus)
{
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("Monitor point for bus %d without data ignored", int(bus));
        return;
    }
    const eMonitorSourcePoint point = eMonitorSourcePoint(message.GetDataBufferUBYTE(0));
    // Points that are not listen points carry no channel data. These fixed values stand in for it,
    // so repeating such a message compares equal in NewMonitorSource and starts no new countdown.
    eAudioChannelType type = AUDIO_CHANNEL_NO_SENDS;
    UBYTE first = 1;
    UBYTE second = 1;
    if (IsListenPoint(point)) {
        // Listen points need the point, the channel type and two channel numbers. A shorter
        // message is dropped whole and the bus keeps its source.
        if (!message.HasBytes(0, 4)) {
            TRACE_ERR("Monitor point %d for bus %d of %d bytes ignored, 4 needed", int(point), int(bus),
                      int(message.GetLength()));
            return;
        }
        type = eAudioChannelType(message.GetDataBufferUBYTE(1));
        first = message.GetDataBufferUBYTE(2);
        second = message.GetDataBufferUBYTE(3);
    }
    NewMonitorSource(bus, point, type, first, second);
    InformOtherObjects(message);
}

// Cuts the output through the driver only. The stored level and mute stay as they were, so
// ActionTick can restore them from storage.
void cMonitorManager::StartCountdown(sBus& bus)
{
    bus.mCountdown = COUNTDOWN;
    bus.mPending = COUNTING_DOWN;
    if (mDriver)
        mDriver->SetMonitorLevel(GAIN_OFF, true);
}

bool cMonitorManager::NewMonitorSource(UBYTE bus, eMonitorSourcePoint point, eAudioChannelType type, UBYTE first,
                                       UBYTE second)
{
    if (bus >= NUMBER_OF_BUSES) {
        TRACE_ERR("Monitor bus %d out of range", int(bus));
        return false;
    }
    sBus& b = mBuses[bus];
    // Repeating the current source must not cut the sound again or lengthen a running countdown.
    // The return value tells the caller whether anything changed.
    if (b.mPoint == point && b.mType == type && b.mFirst == first && b.mSecond == second)
        return false;
    // Has to come before the fields are overwritten, because the old point decides whether there
    // are listen points to clear.
    if (IsListenPoint(b.mPoint) && mDriver)
        mDriver->ClearFPGAProcessorListenPoints(bus);
    b.mPoint = point;
    b.mType = type;
    b.mFirst = first;
    b.mSecond = second;
    // A change during a countdown starts it afresh, so a quick series of selections reaches the
    // driver once, with the last source.
    StartCountdown(b);
    return true;
}

void cMonitorManager::ClearAllMonitorSource()
{
    for (UBYTE bus = 0; bus < NUMBER_OF_BUSES; ++bus) {
        sBus& b = mBuses[bus];
        // A bus already in this state is skipped, which spares it the cut and its subscribers a
        // message.
        if (b.mPoint == MONITOR_OFF && b.mType == AUDIO_CHANNEL_INPUT && b.mFirst == 1 && b.mSecond == 1)
            continue;
        if (IsListenPoint(b.mPoint) && mDriver)
            mDriver->ClearFPGAProcessorListenPoints(bus);
        b.mPoint = MONITOR_OFF;
        b.mType = AUDIO_CHANNEL_INPUT;
        b.mFirst = 1;
        b.mSecond = 1;
        StartCountdown(b);
        const UWORD method = UWORD(PARAMETER_BUS_0_POINT + bus);
        // The lists are indexed by parameter offset and may not exist yet. Without subscribers for
        // this bus no message is built.
        if (mInformLists && mInformLists[method - PARAMETER_BASE]) {
            mMessage.SetLength(1);
            mMessage.SetDataBufferUBYTE(0, 0);
            mMessage.mConnectionId = INVALID_CONNECTION;
            mMessage.mDestination = INVALID_HANDLE;
            mMessage.mSource = mHandle;
            mMessage.mMethod = method;
            InformOtherObjects(mMessage);
        }
    }
}

void cMonitorManager::ActionTick()
{
    for (UBYTE bus = 0; bus < NUMBER_OF_BUSES; ++bus) {
        sBus& b = mBuses[bus];
        // Tested ahead of the countdown, so a bus that reaches APPLY is applied on the following
        // tick. A count of 3 takes three ticks to run out and the fourth sets the source.
        if (b.mPending == APPLY) {
            if (mDriver) {
                mDriver->NewMonitorSettings(b.mType, b.mFirst, b.mSecond, b.mPoint, bus);
                // The source is set before the level is restored, so the output is not opened on
                // the old one.
                mDriver->SetMonitorLevel(*mLevel, *mMute != 0);
            }
            b.mPending = IDLE;
        } else if (b.mPending == COUNTING_DOWN) {
            if (b.mCountdown-- <= 1)
                b.mPending = APPLY;
        }
    }
}

// Builds the same layout that NewMonitorSourceMessage accepts: one byte for off, four for a listen
// point. It reports the recorded source, even if the countdown has not yet handed it to the
// driver.
bool cMonitorManager::FillPoint(UBYTE bus)
{
    const sBus& b = mBuses[bus % NUMBER_OF_BUSES];
    if (b.mPoint == MONITOR_OFF) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(0, 0);
        return true;
    }
    // Another kind of point has no message form here; the false result makes UpdateNewObject send
    // nothing.
    if (!IsListenPoint(b.mPoint))
        return false;
    mMessage.SetLength(4);
    mMessage.SetDataBufferUBYTE(b.mPoint, 0);
    mMessage.SetDataBufferUBYTE(UBYTE(b.mType), 1);
    mMessage.SetDataBufferUBYTE(b.mFirst, 2);
    mMessage.SetDataBufferUBYTE(b.mSecond, 3);
    return true;
}

void cMonitorManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                      UWORD sourceMethod)
{
    switch (sourceMethod) {
    case PARAMETER_BUS_0_POINT:
    case PARAMETER_BUS_1_POINT:
        if (!FillPoint(UBYTE(sourceMethod - PARAMETER_BUS_0_POINT)))
            return;
        break;
    case PARAMETER_LEVEL:
        mMessage.SetLength(2);
        // Answers with the stored level, not the temporary cut made during a source change.
        mMessage.SetDataBufferUWORD(GainToUWORD(*mLevel), 0);
        break;
    case PARAMETER_MUTE:
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(*mMute ? 1 : 0, 0);
        break;
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}
