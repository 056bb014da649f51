#pragma once
// An insert point of a channel: the send, the return and the bypass path
// that carries the channel past the insert while it is unassigned or
// bypassed. The driver owns its cInsertNetObject and writes the three
// coefficient words to the channel's FPGA processor (none: nothing
// written). Syscall thread only.

#include "TBNetTypes.h"
#include "cAudioDriver.h"

class cFPGAAudioProc;
class cInsertNetObject;
class cNonVolatileStorageManager;

enum eInsertLevelMode : ULONG { INSERT_LEVEL_DIGITAL = 0, INSERT_LEVEL_ANALOGUE = 1, INSERT_LEVEL_CONSUMER = 2 };

class cInsertDriver : public cAudioDriver
{
public:
    // Word values of the three coefficients.
    static constexpr ULONG UNITY_BYPASS = 0x10000000;
    static constexpr ULONG SEND_UNITY = 0x40000000;
    static constexpr ULONG SEND_CONSUMER = 0x107A213C;   // -11.786 dB
    static constexpr ULONG RETURN_DIGITAL = 0x04000000;
    static constexpr ULONG RETURN_ANALOGUE = 0x02763B35; // -4.216 dB
    static constexpr ULONG RETURN_CONSUMER = 0x09D8ECD5; // +7.825 dB

    cInsertDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                  UWORD sendAddress, UWORD returnAddress, UWORD bypassAddress, bool reset);
    ~cInsertDriver() override;

    // From the channel mapper through the channel: something is patched to
    // the insert's return; force-digital writes level mode 0 whatever is
    // stored.
    void AssignInsert(bool assigned, bool forceDigital);
    void Reset();
    void SetRecallFilter(bool safe);

    // The return and bypass-path words at level.
    void MuteReturn(SWORD level);
    void SetBypassAndLevel(bool assigned, bool bypassed, ULONG levelMode);

    cInsertNetObject* GetInsert() const;

private:
    void Write(ULONG address, ULONG word);

    ULONG mSendAddress;
    ULONG mReturnAddress;
    ULONG mBypassAddress;
    cFPGAAudioProc* mProcessor;
};
