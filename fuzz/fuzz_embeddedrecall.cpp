// Statuses and settings commands from the network into "Embedded Scene
// Recall", with registry ticks between them so that workers count down, send
// and are reaped. Input: a selector byte (method 10, 14, 11, 256, or a tick
// with no message), then the payload. Whatever is refused leaves the
// settings as they were; a stored name never exceeds 16 characters.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "scenes/cEmbeddedPatchRecall.h"
#include "system/cKVIdentification.h"
#include "system/ciMX6GPIO.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const UWORD METHODS[] = {M_ALL_SET_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, M_ALL_GET_CURRENT_STORE,
                         cEmbeddedPatchRecall::SET_SETTINGS, 0};
constexpr size_t MAX_WORKER_SLOTS = 32;

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_embeddedrecall");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mIdentification = new cKVIdentification(&mGPIO, "Version 1.1", HARDWARE_FAILURE_NONE);
        // A scene manager for "Local Unit" recalls to reach.
        mManager = new cNetObject("Unit Scene Manager", 12, false, false);
        mObject = new cEmbeddedPatchRecall(*mIdentification);
    }
    QCoreApplication* mApp;
    ciMX6GPIO mGPIO;
    cKVIdentification* mIdentification;
    cNetObject* mManager;
    cEmbeddedPatchRecall* mObject;
};

void CheckSettings(const sEmbeddedRecallSettings& settings)
{
    if (strnlen(settings.mName, sizeof settings.mName) > size_t(sEmbeddedRecallSettings::NAME_LENGTH))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size < 1 || size > 0xFFFF)
        return 0;
    const UWORD method = METHODS[data[0] % (sizeof METHODS / sizeof METHODS[0])];
    if (method == 0) {
        for (uint8_t i = 0; i <= data[0] / 8; ++i) {
            gRegistryRouter->RegistryTick();
            gRegistryRouter->SyscallPoll();
        }
        return 0;
    }
    cTBNetMessage message(UWORD(size - 1));
    if (size > 1)
        std::memcpy(message.GetDataBuffer(), data + 1, size - 1);

    // The readers alone: a refusal leaves what they were given untouched.
    sEmbeddedRecallSettings read;
    std::memcpy(read.mName, "unchanged", 10);
    read.mScene = 0x1234;
    const bool accepted = method == cEmbeddedPatchRecall::SET_SETTINGS
                              ? cEmbeddedPatchRecall::ReadSettings(message, read)
                              : cEmbeddedPatchRecall::ReadStatus(message, read);
    if (!accepted && (read.mScene != 0x1234 || std::strcmp(read.mName, "unchanged") != 0))
        abort();
    CheckSettings(read);

    message.mMethod = method;
    fuzz::Deliver(message, target.mObject->GetHandle());
    CheckSettings(target.mObject->Settings());
    if (target.mObject->NumberOfWorkerSlots() > MAX_WORKER_SLOTS) {
        delete target.mObject;
        target.mObject = new cEmbeddedPatchRecall(*target.mIdentification);
        gRegistryRouter->SyscallPoll();
    }
    return 0;
}
