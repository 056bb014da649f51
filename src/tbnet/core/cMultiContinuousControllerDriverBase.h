#pragma once
// One physical rotary shared among several continuous controllers. The
// multi-controller follows a selection parameter (0x1000, UBYTE) of another
// object; the rotary's movement goes only to the selected child, and only
// when that child is enabled, scaled by the child's rotary scale factor.
// Each child is a continuous-controller driver whose net object polls the
// multi-controller on its own tick.
//
// A subclass makes the children (mChildren, owned), supplies
// ReadRotaryDelta and enables the children it uses (all start disabled).

#include "cContinuousController.h"
#include "cNetObject.h"

class cMultiContinuousControllerDriverBase;

class cMultiCCDriverChild : public cContinuousControllerDriver
{
public:
    // Full range 0..0xFFFF, not level type; a net object when named.
    cMultiCCDriverChild(cMultiContinuousControllerDriverBase* owner, UBYTE index, const char* name);

    UBYTE ReadControllerTouched() override;
    UWORD ReadControllerValue() override;
    void WriteControllerValue(UWORD value) override;
    void WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType) override;

    void SetRange(UWORD minimum, UWORD maximum, bool levelType);
    // range / 256 x 3 + 0.5, truncated, kept within 1..256.
    void CalculateRotaryScaleFactor();
    void SetNumberOfLEDBarLEDs(UBYTE count) { mLEDBarLEDs = count; }

    UWORD GetRotaryScaleFactor() const { return mRotaryScaleFactor; }
    UWORD GetValue() const { return mValue; }

private:
    friend class cMultiContinuousControllerDriverBase;

    cMultiContinuousControllerDriverBase* mOwner;
    UBYTE mIndex;
    UWORD mValue = 0;
    UWORD mLEDBarLEDs = 0;
    UWORD mRotaryScaleFactor = 1;
};

class cMultiContinuousControllerDriverBase : public cNetObject
{
public:
    cMultiContinuousControllerDriverBase(const char* name, UBYTE numberOfControllers,
                                         const char* selectionPath);
    ~cMultiContinuousControllerDriverBase() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    // Movement of the rotary since the last call.
    virtual SBYTE ReadRotaryDelta() = 0;

    // Queues the link from (path, 0x1000) to this object's 0x1000, with Sync.
    void CreateAssignments(const char* path);
    // The child's value as it goes on the wire; the selected, enabled child
    // first takes the rotary's movement. 0 for an index without a child.
    UWORD ReadControllerValue(UBYTE index);
    void SetRange(UBYTE index, UWORD minimum, UWORD maximum, bool levelType);
    void SetEnabled(UBYTE index, bool enabled);

    UBYTE GetSelectedController() const { return mSelectedController; }
    bool IsEnabled(UBYTE index) const;

protected:
    UBYTE mNumberOfControllers;
    cMultiCCDriverChild** mChildren;
    UBYTE mSelectedController = 0;
    bool* mEnabled;
};
