/*
 * Connects two input pins and two output pins to soft switches and soft LEDs held by the base
 * class. An input state drives the press and release switches and is passed on to linked objects;
 * a soft LED's colour comes back as a message and is passed on to the output linked to it.
 * Settings and status messages go to the base class, which asks IsSafe about the recall-safe flags
 * kept here.
 */
#include "cGPIOManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSoftControl.h"
#include "cSystemBuilder.h"

namespace {
// The rows stand in the order of eTable, press 0, release 1, LED 2, the numbers by which the rest
// of the class names a table. Keep the two in step.
std::vector<cSoftControlBank::sTable> Tables()
{
    return {
        {cSoftControlBank::PRESS, "GPIO Mgr Soft Switch Press %02d", cGPIOManager::PRESS_SETTING, 0, -1},
        {cSoftControlBank::RELEASE, "GPIO Mgr Soft Switch Release %02d", cGPIOManager::RELEASE_SETTING, 0, -1},
        {cSoftControlBank::LED, "GPIO Mgr Soft LED %02d", cGPIOManager::LED_SETTING, cGPIOManager::LED_COLOUR,
         cGPIOManager::PRESS_TABLE},
    };
}

// Pairs of table and index, going input by input and then through the LEDs. This is the order of
// the status record, so a change here changes that record.
cSoftControlBank::tOrder Order()
{
    return {{cGPIOManager::PRESS_TABLE, 0}, {cGPIOManager::RELEASE_TABLE, 0}, {cGPIOManager::PRESS_TABLE, 1},
            {cGPIOManager::RELEASE_TABLE, 1}, {cGPIOManager::LED_TABLE, 0},     {cGPIOManager::LED_TABLE, 1}};
}

void Link(const char* source, UWORD sourceParameter, const char* destination, UWORD destinationParameter)
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder: GPIO link of \"%s\" to \"%s\" not queued", source, destination);
        return;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(source) || !command.SetDestinationPath(destination))
        return;
    command.mSourceParameter = sourceParameter;
    command.mDestinationParameter = destinationParameter;
    command.mSync = true;
    // Captures nothing, so it does not depend on the manager still existing; the paths come from
    // the failed command itself.
    command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
        if (failed)
            TRACE_ERR("GPIO link \"%s\" to \"%s\" not made", failed->mSourcePath, failed->mDestinationPath);
    };
    gSystemBuilder->AddLinkCommandToList(command, false);
}
} // namespace

cGPIOManager::cGPIOManager(const char* name, cNonVolatileStorageManager& storage)
    : cSoftControlBank(name, NUMBER_OF_PARAMETERS, storage, SENTINEL_BEGINNING, SENTINEL_END, Tables(),
                       NUMBER_OF_INPUTS, Order())
{
    // Input states come in and LED colours go out, one parameter per pin: "GPI 02" reports to
    // 0x1001, and 0x1003 feeds "GPO 02".
    Link("GPI 01", PARAMETER_BASE, GetName(), INPUT_STATE);
    Link("GPI 02", PARAMETER_BASE, GetName(), INPUT_STATE + 1);
    Link(GetName(), LED_COLOUR, "GPO 01", PARAMETER_BASE);
    Link(GetName(), LED_COLOUR + 1, "GPO 02", PARAMETER_BASE);
    CreateObjects();
}

cGPIOManager::~cGPIOManager() = default;

void cGPIOManager::SetSceneFilters(const bool* inputFlags, const bool* outputFlags)
{
    // The pointer is part of the loop condition, so a null array is never read and the other one
    // is still taken.
    for (int i = 0; i < NUMBER_OF_INPUTS && inputFlags; ++i)
        mInputSafe[i] = inputFlags[i];
    for (int i = 0; i < NUMBER_OF_OUTPUTS && outputFlags; ++i)
        mOutputSafe[i] = outputFlags[i];
}

bool cGPIOManager::IsSafe(int table, int index) const
{
    // Press and release of one input share a flag: tables 0 and 1 with index 1 both give
    // mInputSafe[1]. An index out of range counts as not safe.
    return table == LED_TABLE ? GetOutputSafe(index) : GetInputSafe(index);
}

void cGPIOManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    int table = 0;
    int index = 0;
    if (method == INPUT_STATE || method == INPUT_STATE + 1) {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: input state without its byte", GetName());
            return;
        }
        // The offset from INPUT_STATE is the input's index, so 0x1001 gives 1, and any non-zero
        // byte counts as on.
        SwitchStateChanged(PRESS_TABLE, RELEASE_TABLE, method - INPUT_STATE, message.GetDataBufferUBYTE(0) != 0);
        InformOtherObjects(message);
    } else if (method == LED_COLOUR || method == LED_COLOUR + 1) {
        InformOtherObjects(message);
    } else if (SettingOf(method, table, index)) {
        // Table and index have a meaning only when SettingOf returns true.
        SetSettingMessage(message, table, index);
    } else if (method == M_ALL_GET_CURRENT_STORE) {
        ReplyStatus(message);
    } else if (method == M_ALL_SET_CURRENT_STORE || method == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) {
        SetStatus(message);
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

void cGPIOManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != LED_COLOUR && sourceMethod != LED_COLOUR + 1) {
        cSoftControlBank::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // A newly linked output gets its first value from the soft LED itself, reduced to on or off:
    // any non-zero colour gives 1, while colour 0 or a missing LED gives 0.
    const cSoftControl* led = GetObject(LED_TABLE, sourceMethod - LED_COLOUR);
    cTBNetMessage message(1);
    message.SetDataBufferUBYTE(led && led->GetLEDColour() != 0 ? 1 : 0, 0);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = GetHandle();
    message.mMethod = destinationMethod;
    SyscallSendMessage(message);
}
