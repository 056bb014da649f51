#pragma once
// A continuous control (fader, rotary, slider) as a driver and net-object
// pair. The driver (derived from cContinuousControllerDriver) reads and
// moves the control; its net object cContinuousController polls it on every
// tick, informs subscribers only of changes, and hands every value that
// arrives to the driver. A driver that reports its changes
// (PolledOnRequestOnly) is polled only on the tick after one.
//
// Parameters: 0x1000 value (UWORD); 0x1001 touched (UBYTE, read only);
// 0x1002 range: UWORD minimum, UWORD maximum, UBYTE level type (non-zero is
// true) and optionally UWORD value at offset 5; 0x1003 fader null (UBYTE).
//
// Threads: ActionTick, EntrypointMessage and UpdateNewObject on the syscall
// thread; the Post operations from any thread (they post to the object);
// make and delete a driver that owns its net object under the dispatch lock
// when not on the syscall thread.

#include "cAudioDriver.h"
#include "cNetObject.h"

#include <atomic>
#include <cstdint>

class cContinuousControllerDriver;

// Parameter numbers of a continuous controller.
constexpr UWORD M_CONTINUOUS_CONTROLLER_VALUE = PARAMETER_BASE + 0;
constexpr UWORD M_CONTINUOUS_CONTROLLER_TOUCHED = PARAMETER_BASE + 1;
constexpr UWORD M_CONTINUOUS_CONTROLLER_RANGE = PARAMETER_BASE + 2;
constexpr UWORD M_CONTINUOUS_CONTROLLER_FADER_NULL = PARAMETER_BASE + 3;
constexpr UWORD M_CONTINUOUS_CONTROLLER_DELTA = PARAMETER_BASE + 4;

class cContinuousController : public cNetObject
{
public:
    cContinuousController(const char* name, cContinuousControllerDriver* driver,
                          UWORD numberOfParameters);
    ~cContinuousController() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void PostContinuousControllerValue(UWORD value);
    void PostContinuousControllerRangeAndValue(UWORD minimum, UWORD maximum, UWORD value);

    void InformObjectsOfNewControllerValue();
    // Announces a value the driver holds that no tick has read yet (a
    // change made since the last one), so a link removed right after a
    // change still carries it. Dispatch lock held.
    void SendPendingChange();
    void InformObjectsOfNewControllerTouched();

    // The handlers of 0x1002, 0x1000 and 0x1003, without informing. Each
    // refuses (with a trace) a payload shorter than it reads; false then.
    bool ContinuousControllerRange(cTBNetMessage& message);
    bool ContinuousControllerValue(cTBNetMessage& message);
    bool ContinuousControllerFaderNULL(cTBNetMessage& message);

    UWORD GetValue() const { return mValue; }
    UBYTE GetTouched() const { return mTouched; }

protected:
    // Work left for the next tick whatever the driver does (a held delta).
    virtual bool HoldsTickWork() const { return false; }
    // Whether message holds length bytes; traces and answers false if not.
    bool PayloadHolds(const cTBNetMessage& message, int length) const;

    cContinuousControllerDriver* mDriver;
    UWORD mValue = 0;
    UBYTE mTouched = 0;
    bool mFirstPoll = true;
};

class cContinuousControllerDriver : public cAudioDriver
{
public:
    cContinuousControllerDriver(const char* name, UWORD minimum, UWORD maximum, bool levelType,
                                bool createObject = true);
    ~cContinuousControllerDriver() override;

    // The control follows (path, parameter).
    virtual void LinkRange(const char* path, UWORD parameter, UBYTE remove);
    virtual void Link(const char* path, UWORD parameter, UBYTE remove, bool bidirectional);
    // (path, parameter) follows the control.
    virtual void ReverseLinkRange(const char* path, UWORD parameter, UBYTE remove);
    virtual void ReverseLink(const char* path, UWORD parameter, UBYTE remove, bool bidirectional);

    virtual UBYTE ReadControllerTouched() = 0;
    virtual UWORD ReadControllerValue() = 0;
    virtual void WriteControllerValue(UWORD value) = 0;
    // Writes value and answers what the control then holds, as
    // ReadControllerValue would (clamped or quantised by the driver). The
    // net object keeps the answer as the value already known to its peers.
    // A driver whose control another thread moves answers from the write
    // itself: a read afterwards would take that thread's move, made
    // between the write and the read, for the written value, and the move
    // would never be sent.
    virtual UWORD WriteAndReadControllerValue(UWORD value);
    virtual void WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType);
    virtual void WriteControllerFaderNULL(bool faderNull);

    void PostContinuousControllerValue(UWORD value);
    void PostContinuousControllerRangeAndValue(UWORD minimum, UWORD maximum, UWORD value);

    UWORD ClampValue(int value) const;
    // On a level-type controller the minimum travels as 0 (off).
    UWORD EncodeLevelTypeValue(const UWORD& value) const;
    UWORD DecodeLevelTypeValue(const UWORD& value) const;
    float GetFloatForUWORD(UWORD value) const;
    UWORD GetUWORDForFloat(float value) const;

    // The range is written on the syscall thread (a range message) and read
    // on the GUI thread and by the posting threads: the four values travel
    // as one atomic word, so a reader sees one range whole, never a mix of
    // an old minimum and a new maximum.
    struct sRange {
        UWORD mMinimum;
        UWORD mMaximum;
        UWORD mRange; // maximum - minimum, 0 when the maximum is not above the minimum
        bool mLevelType;
    };
    sRange GetRangeSnapshot() const;
    UWORD GetMinimum() const { return GetRangeSnapshot().mMinimum; }
    UWORD GetMaximum() const { return GetRangeSnapshot().mMaximum; }
    UWORD GetRange() const { return GetRangeSnapshot().mRange; }
    bool IsLevelType() const { return GetRangeSnapshot().mLevelType; }
    bool GetFaderNULL() const { return mFaderNull; }
    cContinuousController* NetObject() const
    {
        return static_cast<cContinuousController*>(mNetObject);
    }

protected:
    // The net object's name, or null (traced) without one.
    const char* OwnName() const;

    std::atomic<bool> mFaderNull{false};

private:
    void StoreRange(UWORD minimum, UWORD maximum, bool levelType);
    // Before a removal is queued: the net object announces a change no
    // tick has read yet, over the links that still stand.
    void SendPendingChangeBeforeUnlink();

    // Bits 0-15 minimum, 16-31 maximum, 32 level type.
    std::atomic<uint64_t> mRangeWord{0};
};
