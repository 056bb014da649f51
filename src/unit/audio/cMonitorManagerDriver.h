#pragma once
// The FPGA side of the monitor (PAFL) output: which channel and tap point
// each of the two monitor buses listens to, and the monitor output level.
//
// Bus 0 uses listen slots 0 and 1, bus 1 slots 2 and 3 (left and right). A
// slot is a listen point and a listen unit selector in the constants of the
// input processor (constants 19 + slot, 23 + slot) and of the mix processor
// (22 + slot, 26 + slot), plus a listen of the FPGA mixer whose source picks
// the input (0) or the mix processor (1). The router feeds the monitor
// processor from the listens of the processor in use, or silence. The
// output level is utility coefficient 12 of monitor unit 0.
//
// Owns the "Monitor Manager" net object. Dispatch and tick threads only.

#include "eAudioChannelType.h"
#include "eMonitorSourcePoint.h"

class cChannelMapper;
class cFPGAAudioProc;
class cFPGAInputProc;
class cFPGAMixProc;
class cFPGAMixer;
class cFPGAMonitorProc;
class cMonitorManager;
class cNonVolatileStorageManager;

class cMonitorManagerDriver
{
public:
    static constexpr UWORD MONITOR_LEVEL_COEFFICIENT = 12;
    static constexpr int NUMBER_OF_BUSES = 2;

    // The dynamics processor takes no part in listening: the audio core
    // passes none and nothing is written to it.
    cMonitorManagerDriver(cNonVolatileStorageManager& storage, cFPGAInputProc* inputProcessor,
                          cFPGAMixProc* mixProcessor, cFPGAAudioProc* dynamicsProcessor, cFPGAMixer* mixer,
                          cFPGAMonitorProc* monitorProcessor, cChannelMapper* channelMapper);
    virtual ~cMonitorManagerDriver();

    void NewMonitorSettings(eAudioChannelType type, UBYTE first, UBYTE second, nMonitor::eMonitorSourcePoint point,
                            UBYTE bus);
    void ClearFPGAProcessorListenPoints(UBYTE bus);
    void SetMonitorLevel(SWORD level, bool mute);

    cMonitorManager* GetMonitorManager() const { return mManager; }

    // The listen-unit selector word of a channel: the channel byte rotated
    // left by five bits within the byte, times 16 (1 gives 512, 8 gives 16).
    static ULONG ChannelCode(UBYTE channel);
    // The listen-point selector words of a tap point for the input and the
    // mix processor; false for a point outside 1 to 14.
    static bool ListenPointCodes(nMonitor::eMonitorSourcePoint point, ULONG& inputCode, ULONG& mixCode);

private:
    cFPGAInputProc* mInputProcessor;
    cFPGAMixProc* mMixProcessor;
    cFPGAMixer* mMixer;
    cFPGAMonitorProc* mMonitorProcessor;
    cChannelMapper* mChannelMapper;
    cMonitorManager* mManager = nullptr;

    cMonitorManagerDriver(const cMonitorManagerDriver&) = delete;
    cMonitorManagerDriver& operator=(const cMonitorManagerDriver&) = delete;
};
