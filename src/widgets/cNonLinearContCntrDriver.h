#pragma once
// A continuous controller over a parameter whose raw values are unevenly
// spaced: it keeps an index 0..N into an ascending table of raw values (the
// linear value) and the raw value itself (the non-linear value) in step.
// Its net object publishes both, so a unit parameter can follow the raw
// value while an external controller or a linear control follows the index.
//
// Parameters of the net object (method 0x1000 + n):
//   0x1000 raw value (UWORD), read and write
//   0x1001 touched (UBYTE, always 0), read only
//   0x1002 raw range: UWORD first entry, UWORD entry at N, UBYTE 0; relayed
//   0x1003 unused; relayed
//   0x1004 index (UWORD), read and write
//   0x1005 index range: UWORD lower, UWORD upper, UBYTE 0; relayed
// Out-of-range indices and raw values are clamped, never refused.
//
// Threads: the net object's entry points and tick, SyncControl and
// InternalValueChanged run on the syscall thread; the two values are atomic
// because the bound control's thread reads the index. The table is neither
// copied nor owned and must outlive the driver.

#include "TBNetTypes.h"
#include "cAudioDriver.h"
#include "cNetObject.h"
#include "cNonLinearLookup.h"
#include "cTBCCValueInterpreterQObject.h"

#include <atomic>

class cNonLinearContCntrDriver;
class cUserControl;

// The index parameters of the net object.
constexpr UWORD M_NON_LINEAR_LINEAR_VALUE = PARAMETER_BASE + 4;
constexpr UWORD M_NON_LINEAR_LINEAR_RANGE = PARAMETER_BASE + 5;

class cNonLinearContCntrNetObject : public cNetObject
{
public:
    cNonLinearContCntrNetObject(const char* Name, cNonLinearContCntrDriver* Driver,
                                UWORD NumberOfParameters);
    ~cNonLinearContCntrNetObject() override;

    void ActionTick() override;
    void EntrypointMessage(cTBNetMessage& Message) override;
    void UpdateNewObject(UWORD ConnectionId, UWORD Handle, UWORD Method,
                         UWORD SourceParameter) override;

    void InformObjectsOfNewControllerValue();
    void InformObjectsOfNewLinearValue();
    // The receive steps of 0x1000 and 0x1004; false, traced, when the
    // payload is short.
    bool ContinuousControllerValue(cTBNetMessage* Message);
    bool LinearContinuousControllerValue(cTBNetMessage* Message);

private:
    void InformWord(UWORD Method, UWORD Value);

    UWORD mNonLinearValue = 0;
    UWORD mLinearValue = 0;
    bool mFirstTick = true;
    cNonLinearContCntrDriver* mDriver;
};

class cNonLinearContCntrDriver : public cAudioDriver
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 6;

    // Makes the net object when Name is not null.
    cNonLinearContCntrDriver(const char* Name, const cNonLinearLookup* Lookup);
    ~cNonLinearContCntrDriver() override;

    // (Target, Parameter) -> this object's 0x1000, synced.
    virtual void Link(const char* Target, UWORD Parameter, UBYTE Remove, bool Bidirect);
    // This object's 0x1000 -> (Target, Parameter), synced.
    virtual void ReverseLink(const char* Target, UWORD Parameter, UBYTE Remove, bool Bidirect);
    // Hooks called after the index changed, and from every tick.
    virtual void InternalValueChanged() {}
    virtual void SyncControl() {}

    UWORD GetControllerRangeLower() const;
    UWORD GetControllerRangeUpper() const;
    UWORD RangeLimitLinearValue(UWORD Value) const;

    // Sets the index alone, clamped; InternalValueChanged on a change.
    void SetLinearValue(UWORD Value);
    // Sets index and raw value from an index; returns the index.
    UWORD SetAndFlushLinearValueToNonLinearValue(UWORD Index);
    void SyncLinearValue(UWORD Index);
    // Sets raw value (clamped, not rounded to an entry) and its index;
    // returns the raw value.
    UWORD SetAndFlushNonLinearValueToLinearValue(UWORD Value);
    void WritedBControllerValue(UWORD Value);
    void FlushLinearValueTodBValue(UWORD Index);
    void FlushdBValueToLinearValue();

    UWORD GetNonLinearValue() const { return mNonLinearValue.load(std::memory_order_relaxed); }
    UWORD GetLinearValue() const { return mLinearValue.load(std::memory_order_relaxed); }
    UWORD GetLinearRangeLower() const { return mLinearRangeLower; }
    UWORD GetLinearRangeUpper() const { return mLinearRangeUpper; }
    cNonLinearContCntrNetObject* GetNetObject() const
    {
        return static_cast<cNonLinearContCntrNetObject*>(mNetObject);
    }

protected:
    UWORD Entry(UWORD Index) const;
    UWORD ClampToTable(UWORD Value) const;
    UWORD IndexOf(UWORD Value) const;

    const cNonLinearLookup* mLookup;
    std::atomic<UWORD> mNonLinearValue;
    std::atomic<UWORD> mLinearValue{0};
    UWORD mLinearRangeLower = 0;
    UWORD mLinearRangeUpper;
};

// The NON_LINEAR kind of user-control driver: the pair above bound to a
// painted control and a value interpreter. A drag moves the index to the
// nearest step on the next tick, and the control snaps to that step when
// the index changes; while the nearest step stays the current one the
// control keeps the position the user gave it.
class cUserControlNonLinearCCDriverQObject : public cTBCCValueInterpreterQObject,
                                             public cNonLinearContCntrDriver
{
    Q_OBJECT
public:
    cUserControlNonLinearCCDriverQObject(const cTBCCFormat* Format, cUserControl* Control,
                                         const char* Name, const cNonLinearLookup* Lookup,
                                         cExternalControllerManagerBase* Manager);

    // The control position of an index; 0.0 for a one-entry table.
    virtual float CalculatePosition(UWORD Index) const;
    void InternalValueChanged() override;
    void SyncControl() override;

public slots:
    // GUI thread: the user moved the control.
    void PositionChanged(float Position);

private:
    cUserControl* mUserControl;
    std::atomic<bool> mPositionDirty{false};
};
