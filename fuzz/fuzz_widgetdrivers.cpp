// Messages from the network into the net objects of the widget library's
// continuous-controller drivers: encoder steps on a small and a large span,
// a level-type linear control, a delayed one and a non-linear one over a
// step table. Input: one byte that picks the object and the method (around
// and inside the six parameters), then the payload. Every eighth input also
// runs a tick, so the objects read their controls back.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cNetObject.h"
#include "cNonLinearLookup.h"
#include "cRegistryRouter.h"
#include "cTBCCFormat.h"
#include "cUserControl.h"
#include "cUserControlDriverWrapper.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A control that only keeps its position.
class cFuzzControl : public cUserControl
{
public:
    cFuzzControl() : cUserControl(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL, nullptr) {}
    void UpdateToPos(float position) override { mCurrentPos.store(position); }
    void SetCurrentPos(float position) override { UpdateToPos(position); }

protected:
    void BeginGesture(QPoint) override {}
    void UpdateGesture(QPoint) override {}
    void EndGesture(QPoint) override {}
};

const UWORD STEPS[] = {0, 0x2000, 0x6000, 0x7000, 0x8000, 0x8C00};
const cNonLinearLookup STEP_TABLE(STEPS, 5);

constexpr int TARGETS = 4;

struct sTargets {
    sTargets()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler(fuzz::Quiet);
        static int argc = 1;
        static char name[] = "fuzz_widgetdrivers";
        static char* argv[] = {name, nullptr};
        mApp = new QApplication(argc, argv);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT,
                          false);
        // Widgets only once the application object exists.
        for (cFuzzControl*& control : mControls)
            control = new cFuzzControl;
        mWrappers[0] = new cUserControlDriverWrapper(&TBCC_NO_UNITS, mControls[0], "Fuzz Delta", 0,
                                                     20, false, nullptr, cUserControl::DELTA);
        mWrappers[1] = new cUserControlDriverWrapper(&TBCC_GAIN_DB_1DP, mControls[1], "Fuzz Linear",
                                                     0x4000, 0x8C00, true, nullptr,
                                                     cUserControl::LINEAR);
        mWrappers[2] = new cUserControlDriverWrapper(&TBCC_GAIN_DB_1DP, mControls[2],
                                                     "Fuzz Delayed", 0, 0xFFFF, true, nullptr,
                                                     cUserControl::DELAYED_DELTA);
        mWrappers[3] = new cUserControlDriverWrapper(&TBCC_GAIN_DB_1DP, mControls[3],
                                                     "Fuzz Stepped", &STEP_TABLE, nullptr);
    }
    QApplication* mApp;
    cFuzzControl* mControls[TARGETS];
    cUserControlDriverWrapper* mWrappers[TARGETS];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 1)
        return 0;
    const UBYTE pick = data[0];
    const size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[1 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    // One method below the parameters, the six parameters, one beyond.
    message.mMethod = UWORD(PARAMETER_BASE - 1 + (pick >> 2) % 8);
    cNetObject* object = targets.mWrappers[pick % TARGETS]->GetAudioObject();
    {
        cSyscallPollLocker lock;
        message.mDestination = object->GetHandle();
        object->EntrypointMessage(message);
        if (pick % 8 == 7)
            object->ActionTick();
    }
    QCoreApplication::sendPostedEvents();
    gRegistryRouter->SyscallPoll();
    return 0;
}
