/*
 * Ties a combo box to a switch on the net, in both directions. A choice made in the box arrives as
 * ComboIndexChanged and is held in mIndex, where ReadSwitch finds it; a value from the net is
 * limited to the entries, held, and sent to the box by a queued call. Relative changes add up in
 * mDeltaAccumulator, a position in 1/256 of an entry, so small steps are not lost.
 */
#include "cComboBoxSwitchDriverQObject.h"

#include "Syscall.h"
#include "cComboBoxWidget.h"
#include "cExternalControllerManagerBase.h"

#include <QMetaObject>

#include <algorithm>

namespace {

// The switch parameter that takes relative changes.
constexpr UWORD SWITCH_DELTA_PARAMETER = 0x1001;

} // namespace

// The box is the QObject parent, so Qt deletes this driver along with it.
cComboBoxSwitchDriverQObject::cComboBoxSwitchDriverQObject(cComboBoxWidget* ComboBox,
                                                           const char* Name,
                                                           cExternalControllerManagerBase* Manager)
    : QObject(ComboBox), cSwitchBaseDriver(nullptr, true), mComboBox(ComboBox),
      mExternalControllerManager(Manager)
{
    // The net object is made here rather than by the base, under the
    // dispatch lock, since the syscall thread may be running.
    if (Name) {
        cSyscallPollLocker lock;
        mNetObject = new cSwitchObject(Name, this, true);
    }
    if (!mComboBox)
        return;
    mComboBox->QObject::setObjectName(Name ? QString::fromLatin1(Name) : QString());
    connect(mComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(ComboIndexChanged(int)));
    if (mExternalControllerManager)
        connect(mComboBox, &cComboBoxWidget::UserControl, this,
                &cComboBoxSwitchDriverQObject::UserControl);
}

cComboBoxSwitchDriverQObject::~cComboBoxSwitchDriverQObject()
{
    // The manager is told first, while the net object whose name it was given still exists.
    if (mExternalControllerManager)
        mExternalControllerManager->WidgetDriverDeleted(mComboBox);
    if (mNetObject) {
        cSyscallPollLocker lock;
        DestroyAudioObject();
    }
}

UBYTE cComboBoxSwitchDriverQObject::ReadSwitch()
{
    return mIndex.load();
}

// An index already held is ignored. This catches the echo of SendCurrentIndex, which would
// otherwise wipe the fraction gathered by WriteSwitchDelta.
void cComboBoxSwitchDriverQObject::ComboIndexChanged(int Index)
{
    // A cleared box reports -1: nothing is selected then.
    if (Index < 0 || Index == int(mIndex.load()))
        return;
    mIndex.store(UBYTE(Index));
    mDeltaAccumulator.store(UWORD(Index * 256));
}

void cComboBoxSwitchDriverQObject::Select(UBYTE State)
{
    const int count = mComboBox ? mComboBox->GetEntryCount() : 0;
    // An empty box selects nothing: the index stays 0.
    if (count <= 0)
        State = 0;
    else if (State >= count)
        State = UBYTE(count - 1);
    if (State != mIndex.load()) {
        // Stored before the box is told, so that the box's own signal finds the index unchanged.
        mIndex.store(State);
        SendCurrentIndex(State);
    }
}

void cComboBoxSwitchDriverQObject::SendCurrentIndex(UBYTE Index)
{
    // Queued, so the box is changed on its own thread whichever thread calls.
    if (mComboBox)
        QMetaObject::invokeMethod(mComboBox, "setCurrentIndex", Qt::QueuedConnection,
                                  Q_ARG(int, int(Index)));
}

void cComboBoxSwitchDriverQObject::WriteSwitch(UBYTE State)
{
    Select(State);
    // Uses the index after limiting, so the next delta starts from the entry really selected:
    // index 3 gives 768.
    mDeltaAccumulator.store(UWORD(ReadSwitch() * 256));
}

void cComboBoxSwitchDriverQObject::SetValue(UBYTE State)
{
    Select(State);
}

void cComboBoxSwitchDriverQObject::WriteSwitchDelta(SWORD Delta)
{
    const int count = mComboBox ? mComboBox->GetEntryCount() : 0;
    if (count <= 0)
        return;
    const int top = (count - 1) * 256;
    // Longer lists move faster per step. With 5 entries the factor is 12 and top 1024, so a Delta
    // of 22 from 0 gives 264, entry 1. From 87 entries on, one step is one entry.
    const int factor = top == 0 ? 1 : std::min(3 * (count - 1), 256);
    // Worked in int: Delta x Factor may exceed a signed word, and wrapping it
    // would send a large move the wrong way.
    int value = int(Delta) * factor + int(mDeltaAccumulator.load());
    // Turning on past an end is not saved up, so a turn back takes effect at once.
    value = std::clamp(value, 0, top);
    mDeltaAccumulator.store(UWORD(value));
    int index = value >> 8;
    if (index >= count)
        index = count - 1;
    if (UBYTE(index) != mIndex.load()) {
        mIndex.store(UBYTE(index));
        SendCurrentIndex(UBYTE(index));
    }
}

void cComboBoxSwitchDriverQObject::UserControl(bool Value)
{
    if (!mExternalControllerManager || !mComboBox)
        return;
    // Acts only when the wish differs from the box's present state, so a repeated signal does not
    // connect or disconnect twice.
    if (mComboBox->mControlConnected && !Value) {
        mExternalControllerManager->DisconnectWidget(mComboBox);
    } else if (!mComboBox->mControlConnected && Value) {
        mExternalControllerManager->ConnectWidget(mComboBox, mNetObject ? mNetObject->GetName()
                                                                         : nullptr,
                                                  SWITCH_DELTA_PARAMETER, 0,
                                                  cExternalControllerManagerBase::DELTA_CONTROL);
    }
}
