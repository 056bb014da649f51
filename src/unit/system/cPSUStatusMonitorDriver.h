#pragma once
// The two power supplies: the driver reads their status pins every 25
// kicker ticks; the net object "Unit PSU Status Monitor" checks the driver
// every 26th tick and informs what changed.

#include "TBNetTypes.h"
#include "audio/cUSBDriverBase.h"
#include "cNetObject.h"

#include <atomic>

class cPSUStatusMonitorDriver;

class cPSUStatusMonitor : public cNetObject
{
public:
    static constexpr UBYTE CHECK_TICKS = 25;

    explicit cPSUStatusMonitor(cPSUStatusMonitorDriver* driver);
    ~cPSUStatusMonitor() override;

    void ActionTick() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

private:
    void InformIfChanged(int supply, bool status);

    cPSUStatusMonitorDriver* mDriver;
    UBYTE mInformed[2] = {0, 0};
    UBYTE mCountdown = CHECK_TICKS;
};

class cPSUStatusMonitorDriver : public cUSBDriverBase
{
public:
    static constexpr UBYTE PSU1_PIN = 72;
    static constexpr UBYTE PSU2_PIN = 76;

    explicit cPSUStatusMonitorDriver(cUSBManager* manager);
    ~cPSUStatusMonitorDriver() override;

    bool USBSetup() override;
    // Any thread: written in the exchange loop, read on the syscall thread.
    bool GetPSU1Status() const { return mPSU1Status.load(); }
    bool GetPSU2Status() const { return mPSU2Status.load(); }
    cPSUStatusMonitor* GetMonitor() const { return mMonitor; }

private:
    cPSUStatusMonitor* mMonitor;
    std::atomic<bool> mPSU1Status{false};
    std::atomic<bool> mPSU2Status{false};
};
