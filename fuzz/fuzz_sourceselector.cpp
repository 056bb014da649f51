// Messages from the network into a zone's source selector mirror: any
// method, any length, any bytes. Once the GUI side has run, the list model
// must hold one item per whole leading in-use entry of a list value (at most
// 20), every item at its own place; fades and current source change only on
// values long enough to hold them.
//
// Input: two bytes of method (big-endian), then the payload.
#include "FuzzSupport.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "routing/cSourceSelectorBackend.h"
#include "shell/cSystemManager.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_sourceselector");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        // Not connected: no system builder, so no links; no input or group
        // backends, so channel names answer empty.
        mManager = new cSystemManager();
        mSelector = new cSourceSelectorBackend(mManager, *mManager, 5, "SM Source Select Ctlr 06",
                                               "Source Select Controller 06");
    }
    QCoreApplication* mApp;
    cSystemManager* mManager;
    cSourceSelectorBackend* mSelector;
};

// Items the list value holds: whole entries in use before the first unused.
int ExpectedSources(const uint8_t* payload, size_t length)
{
    int count = 0;
    while (count < cSourceSelectorBackend::PLACES && size_t(4 * count + 4) <= length &&
           UBYTEToBool(payload[4 * count]))
        ++count;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    cSourceSelectorBackend* selector = targets.mSelector;
    if (size < 2)
        return 0;
    const UWORD method = UWORD((data[0] << 8) | data[1]);
    const size_t length = size - 2 > 0xFFFF ? 0xFFFF : size - 2;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[2 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    message.mMethod = method;

    const UWORD onFade = selector->onFadeTime();
    const UWORD offFade = selector->offFadeTime();
    const int current = selector->currentSource();
    const int countBefore = selector->sourcesList()->count();
    {
        cSyscallPollLocker lock;
        message.mDestination = selector->GetHandle();
        fuzz::KeepAwayFromRegistry(message);
        selector->EntrypointMessage(message);
    }
    QCoreApplication::sendPostedEvents();
    gRegistryRouter->SyscallPoll();

    const int count = selector->sourcesList()->count();
    int expectedCount = countBefore;
    if (method == cSourceSelectorBackend::LIST_PARAM)
        expectedCount = ExpectedSources(data + 2, length);
    if (count != expectedCount || count != selector->NumberOfSources() || count > cSourceSelectorBackend::PLACES)
        std::abort();
    for (int k = 0; k < count; ++k)
        if (selector->sourcesList()->at(k)->Index() != k)
            std::abort();
    const bool word = length >= 2;
    if (selector->onFadeTime() != (method == cSourceSelectorBackend::ON_FADE_PARAM && word
                                       ? UWORD((data[2] << 8) | data[3])
                                       : onFade))
        std::abort();
    if (selector->offFadeTime() != (method == cSourceSelectorBackend::OFF_FADE_PARAM && word
                                        ? UWORD((data[2] << 8) | data[3])
                                        : offFade))
        std::abort();
    if (selector->currentSource() != (method == cSourceSelectorBackend::CURRENT_SOURCE_PARAM && length >= 1
                                          ? int(data[2])
                                          : current))
        std::abort();
    return 0;
}
