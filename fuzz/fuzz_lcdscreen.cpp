// Screen messages from the network into a simulated controller screen: any
// of the 13 screen parameters (or a method beside them), any length, any
// bytes. The net object must read nothing outside the payload, and what the
// QML driver stores must stay in range: texts of at most 10 characters (9
// for the second middle line), bars 0-1, pan -1 to 1.
//
// Input: one byte selecting the method (0x1000 + byte % 14, 13 giving a
// method beside the screen's), then the payload.
#include "FuzzSupport.h"
#include "controllers/cLCDScreenNetObject.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_lcdscreen");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mDriver = new cQtSignalSlotLCDScreenDriver("Fuzz LCD Screen");
    }
    QCoreApplication* mApp;
    cQtSignalSlotLCDScreenDriver* mDriver;
};

bool InRange(double value, double low, double high)
{
    return value >= low && value <= high;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 1)
        return 0;
    cQtSignalSlotLCDScreenDriver& driver = *targets.mDriver;
    const UWORD method = UWORD(PARAMETER_BASE + data[0] % 14);
    const size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
    // Exactly the payload's size, so a read past it is a heap overflow.
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[1 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    message.mMethod = method;
    {
        cSyscallPollLocker lock;
        message.mDestination = driver.NetObject()->GetHandle();
        driver.NetObject()->EntrypointMessage(message);
    }
    QCoreApplication::sendPostedEvents();
    gRegistryRouter->SyscallPoll();

    if (driver.northText().size() > cQtSignalSlotLCDScreenDriver::TEXT_CHARACTERS
        || driver.southText().size() > cQtSignalSlotLCDScreenDriver::TEXT_CHARACTERS
        || driver.midAreaText1().size() > cQtSignalSlotLCDScreenDriver::TEXT_CHARACTERS
        || driver.midAreaText2().size() > cQtSignalSlotLCDScreenDriver::MIDDLE_TEXT_2_CHARACTERS)
        std::abort();
    if (!InRange(driver.eastFaderWidgetValue(), 0, 1) || !InRange(driver.eastMeterWidgetValue(), 0, 1)
        || !InRange(driver.southGainWidgetValue(), 0, 1) || !InRange(driver.southPanWidgetValue(), -1, 1))
        std::abort();
    if (!driver.borderColour().isValid() || !driver.northButtonWidgetOffColour().isValid()
        || !driver.southButtonWidgetOnColour().isValid())
        std::abort();
    return 0;
}
