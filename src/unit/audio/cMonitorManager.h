#pragma once
// "Monitor Manager": the two monitor buses' listen points and the monitor
// output level and mute.
//
// Parameters:
//   0x1000, 0x1001  bus 0 / bus 1 point: UBYTE point; for points 1 to 14
//                   also UBYTE channel type, UBYTE first channel, UBYTE
//                   second channel (4 bytes). Relayed unchanged.
//   0x1002          monitor level, UWORD GAIN word. Not relayed.
//   0x1003          monitor mute, UBYTE bool. Not relayed.
//
// A new point silences the monitor output at once and is applied on the
// fourth tick after it (a change during the countdown starts it again), so
// the listen selectors never switch under a live output. The bus points
// are not kept over a restart (both start off).
//
// Storage claims: begin sentinel 0x124A (2), level (2), mute (1), end
// sentinel 0x28A8 (2). Dispatch and tick threads only.

#include "cNetObject.h"
#include "eAudioChannelType.h"
#include "eMonitorSourcePoint.h"

class cMonitorManagerDriver;
class cNonVolatileStorageManager;

class cMonitorManager : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 4682;
    static constexpr UWORD SENTINEL_END = 10408;
    static constexpr UWORD PARAMETER_BUS_0_POINT = 0x1000;
    static constexpr UWORD PARAMETER_BUS_1_POINT = 0x1001;
    static constexpr UWORD PARAMETER_LEVEL = 0x1002;
    static constexpr UWORD PARAMETER_MUTE = 0x1003;
    static constexpr int NUMBER_OF_BUSES = 2;
    // Ticks counted down before a new point is applied on the tick after.
    static constexpr UBYTE COUNTDOWN = 3;

    enum ePending : SLONG { IDLE = 0, COUNTING_DOWN = 1, APPLY = 2 };

    cMonitorManager(cMonitorManagerDriver* driver, cNonVolatileStorageManager& storage);
    ~cMonitorManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void NewMonitorSourceMessage(const cTBNetMessage& message, UBYTE bus);
    // True when the bus's point, type or channels changed.
    bool NewMonitorSource(UBYTE bus, nMonitor::eMonitorSourcePoint point, eAudioChannelType type, UBYTE first,
                          UBYTE second);
    // Switches both buses off and tells the subscribers.
    void ClearAllMonitorSource();

    SWORD GetLevel() const { return *mLevel; }
    bool GetMute() const { return *mMute != 0; }
    nMonitor::eMonitorSourcePoint GetPoint(UBYTE bus) const { return mBuses[bus % NUMBER_OF_BUSES].mPoint; }
    ePending GetPending(UBYTE bus) const { return mBuses[bus % NUMBER_OF_BUSES].mPending; }

private:
    struct sBus {
        ePending mPending = IDLE;
        UBYTE mCountdown = 0;
        nMonitor::eMonitorSourcePoint mPoint = nMonitor::MONITOR_OFF;
        eAudioChannelType mType = AUDIO_CHANNEL_INPUT;
        UBYTE mFirst = 1;
        UBYTE mSecond = 1;
    };

    void StartCountdown(sBus& bus);
    // The point message of a bus into the message: 4 bytes for points 1 to
    // 14, 1 byte for off; false for any other stored point.
    bool FillPoint(UBYTE bus);

    cTBNetMessage mMessage;
    cMonitorManagerDriver* mDriver;
    sBus mBuses[NUMBER_OF_BUSES];
    UWORD* mSentinelBeginning;
    SWORD* mLevel;
    UBYTE* mMute;
    UWORD* mSentinelEnd;
};
