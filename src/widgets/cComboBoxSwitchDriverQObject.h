#pragma once
// Binds a combo box to a cSwitchObject: the switch state (0x1000) is the
// selected entry, a relative change (0x1001) scrolls through the entries in
// 1/256 of an entry, and while the list is open the external controller
// manager attaches the box to the external controller, whose deltas then
// scroll it.
//
// Threads: ReadSwitch, WriteSwitch and WriteSwitchDelta run on the syscall
// thread and never touch the QComboBox: they read the count the box mirrors
// on the GUI thread and send setCurrentIndex queued. The user's choice
// (ComboIndexChanged) and UserControl run on the GUI thread. The index and
// the accumulator are atomics shared by both. A child of its combo box; the
// net object is deleted under the dispatch lock.

#include "TBNetTypes.h"
#include "cSwitchObject.h"

#include <QObject>

#include <atomic>

class cComboBoxWidget;
class cExternalControllerManagerBase;

class cComboBoxSwitchDriverQObject : public QObject, public cSwitchBaseDriver
{
    Q_OBJECT
public:
    // Names the combo box after the net object; Manager may be null.
    cComboBoxSwitchDriverQObject(cComboBoxWidget* ComboBox, const char* Name,
                                 cExternalControllerManagerBase* Manager);
    ~cComboBoxSwitchDriverQObject() override;

    UBYTE ReadSwitch() override;
    // Selects State, clamped to the last entry; the fraction is dropped.
    void WriteSwitch(UBYTE State) override;
    // Moves through the entries by Delta counts of Factor/256 of an entry.
    void WriteSwitchDelta(SWORD Delta) override;
    // Selects State, clamped to the last entry; the accumulator stays.
    void SetValue(UBYTE State);

    UWORD GetDeltaAccumulator() const { return mDeltaAccumulator.load(); }

public slots:
    void UserControl(bool Value);

private slots:
    void ComboIndexChanged(int Index);

private:
    // Clamps State to the entries (an empty box gives 0) and selects it
    // when it differs from the current index.
    void Select(UBYTE State);
    void SendCurrentIndex(UBYTE Index);

    std::atomic<UBYTE> mIndex{0};
    std::atomic<UWORD> mDeltaAccumulator{0};
    cComboBoxWidget* mComboBox;
    cExternalControllerManagerBase* mExternalControllerManager;
};
