/*
 * Lets one rotary control serve several controllers, of which one is selected by message. Each
 * child driver forwards its value reads to the owner with its index, and the owner applies the
 * rotary's movement only to the selected, enabled child. Every child keeps its own value, so
 * changing the selection leaves the others where they were. The step per rotary count follows from
 * the child's range and is recalculated when that range changes.
 */
#include "cMultiContinuousControllerDriverBase.h"

#include "TBNetTrace.h"
#include "cSystemBuilder.h"

cMultiCCDriverChild::cMultiCCDriverChild(cMultiContinuousControllerDriverBase* owner, UBYTE index,
                                         const char* name)
    : cContinuousControllerDriver(name, 0, 0xFFFF, false, true)
    , mOwner(owner)
    , mIndex(index)
{
    CalculateRotaryScaleFactor();
}

UBYTE cMultiCCDriverChild::ReadControllerTouched()
{
    return 0;
}

UWORD cMultiCCDriverChild::ReadControllerValue()
{
    return mOwner->ReadControllerValue(mIndex);
}

void cMultiCCDriverChild::WriteControllerValue(UWORD value)
{
    // The rotary continues from this stored value at the next read.
    mValue = ClampValue(value);
}

void cMultiCCDriverChild::WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType)
{
    cContinuousControllerDriver::WriteControllerRange(minimum, maximum, levelType);
    CalculateRotaryScaleFactor();
}

void cMultiCCDriverChild::SetRange(UWORD minimum, UWORD maximum, bool levelType)
{
    WriteControllerRange(minimum, maximum, levelType);
    CalculateRotaryScaleFactor();
}

void cMultiCCDriverChild::CalculateRotaryScaleFactor()
{
    // Scales the step to 3/256 of the range, rounded: a range of 1000 gives 12.2, so 12 per count.
    // A range of 20 gives 0.73, which truncates to 0 and is raised to 1 so that turning still has
    // an effect.
    const double factor = double(GetRange()) / 256.0 * 3.0 + 0.5;
    UWORD scale = UWORD(int(factor));
    if (scale == 0)
        scale = 1;
    else if (scale > 256)
        scale = 256;
    mRotaryScaleFactor = scale;
}

// The trailing parentheses zero both arrays: all child pointers start null and all controllers
// disabled, so each needs SetEnabled before the rotary moves it.
cMultiContinuousControllerDriverBase::cMultiContinuousControllerDriverBase(
    const char* name, UBYTE numberOfControllers, const char* selectionPath)
    : cNetObject(name, 1, false, false)
    , mNumberOfControllers(numberOfControllers)
    , mChildren(new cMultiCCDriverChild*[numberOfControllers]())
    , mEnabled(new bool[numberOfControllers]())
{
    CreateAssignments(selectionPath);
}

cMultiContinuousControllerDriverBase::~cMultiContinuousControllerDriverBase()
{
    // Unregistered first, then the children are deleted, which this class owns once they are in
    // mChildren.
    Unregister();
    for (UBYTE i = 0; i < mNumberOfControllers; ++i)
        delete mChildren[i];
    delete[] mChildren;
    delete[] mEnabled;
}

void cMultiContinuousControllerDriverBase::CreateAssignments(const char* path)
{
    if (!path || !GetName()) {
        TRACE_ERR("Multi-controller selection not linked: no path or no name");
        return;
    }
    QueueParameterLink(path, PARAMETER_BASE, GetName(), PARAMETER_BASE, true, false, false);
}

void cMultiContinuousControllerDriverBase::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("\"%s\" selection dropped: empty payload", GetName() ? GetName() : "");
        return;
    }
    // Stored unchecked: an index without a child matches no read, so the rotary then moves
    // nothing.
    mSelectedController = message.GetDataBufferUBYTE(0);
}

UWORD cMultiContinuousControllerDriverBase::ReadControllerValue(UBYTE index)
{
    if (index >= mNumberOfControllers || !mChildren[index])
        return 0;
    cMultiCCDriverChild* child = mChildren[index];
    // Only the selected index reads the rotary, so polling the other children does not take its
    // movement. A delta read while the child is disabled is dropped.
    if (index == mSelectedController) {
        const SBYTE delta = ReadRotaryDelta();
        if (delta != 0 && mEnabled[index])
            child->mValue =
                child->ClampValue(int(delta) * int(child->mRotaryScaleFactor) + int(child->mValue));
    }
    // mValue stays in plain form; only the returned copy is encoded.
    return child->EncodeLevelTypeValue(child->mValue);
}

void cMultiContinuousControllerDriverBase::SetRange(UBYTE index, UWORD minimum, UWORD maximum,
                                                    bool levelType)
{
    if (index < mNumberOfControllers && mChildren[index])
        mChildren[index]->SetRange(minimum, maximum, levelType);
}

void cMultiContinuousControllerDriverBase::SetEnabled(UBYTE index, bool enabled)
{
    if (index < mNumberOfControllers)
        mEnabled[index] = enabled;
}

bool cMultiContinuousControllerDriverBase::IsEnabled(UBYTE index) const
{
    return index < mNumberOfControllers && mEnabled[index];
}
