/*
 * Holds the display units of three groups of delays and an air temperature in persistent memory,
 * and publishes them as network parameters. The constructor claims the memory and falls back to
 * defaults when the sentinels around the block do not match. Changes come in as single parameters,
 * as a whole status blob or through the setters, and each of these paths both stores the value and
 * informs the linked objects.
 */
#include "cDelaySettings.h"

#include "ProcessingMessages.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"

using namespace nProcessingMessages;

namespace {
// The three unit parameters take the offsets 0 to 2 directly below the temperature. The range
// checks and the index into mUnits depend on these numbers staying consecutive.
constexpr UWORD P_INPUT_UNITS = PARAMETER_BASE + 0;
constexpr UWORD P_TEMPERATURE = PARAMETER_BASE + 3;
} // namespace

cDelaySettings::cDelaySettings(cNonVolatileStorageManager& storage)
    : cNetObject("Delay Settings", 4, false, false)
{
    // The order and sizes of these claims decide where each field lies in the persistent block. A
    // change to either would no longer match a block that is already stored.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (ULONG*& units : mUnits)
        units = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    mTemperature = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END,
                                     "Delay Settings")) {
        // The sentinels are written after the defaults, so a restart in between finds the block
        // still unmarked and loads the defaults again.
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
}

cDelaySettings::~cDelaySettings()
{
    Unregister();
}

void cDelaySettings::SetUnits(int index, ULONG units)
{
    *mUnits[index] = units;
    // The full 32-bit value is stored, but one byte is sent. The index is added to the first
    // method number, so index 2 informs under 0x1002.
    InformUBYTE(*this, mMessage, UWORD(P_INPUT_UNITS + index), UBYTE(units));
}

void cDelaySettings::SetInputUnits(eDelayUnits units)
{
    SetUnits(0, units);
}

void cDelaySettings::SetMixUnits(eDelayUnits units)
{
    SetUnits(1, units);
}

void cDelaySettings::SetXOverUnits(eDelayUnits units)
{
    SetUnits(2, units);
}

void cDelaySettings::SetTemperature(UWORD temperature)
{
    *mTemperature = temperature;
    InformUWORD(*this, mMessage, P_TEMPERATURE, temperature);
}

void cDelaySettings::LoadDefaults()
{
    for (int i = 0; i < 3; ++i)
        SetUnits(i, MILLISECONDS);
    SetTemperature(DEFAULT_TEMPERATURE);
}

void cDelaySettings::GetStatus(const cTBNetMessage& request)
{
    // The temperature goes out high byte first: the default 0x9400 becomes 0x94 and 0x00, that is
    // (0x9400 - 0x8000) / 256 = 20 degrees.
    const UBYTE blob[STATUS_SIZE] = {DELAY_SETTINGS_VERSION1, UBYTE(*mUnits[0]), UBYTE(*mUnits[1]),
                                     UBYTE(*mUnits[2]), UBYTE(*mTemperature >> 8), UBYTE(*mTemperature & 0xFF)};
    Reply(*this, mMessage, request, blob, STATUS_SIZE);
}

void cDelaySettings::SetStatus(const cTBNetMessage& message)
{
    // Length and version are both checked before the first setter runs, so a refused blob leaves
    // the current settings untouched.
    if (!HasLength(*this, message, STATUS_SIZE))
        return;
    if (message.GetDataBufferUBYTE(0) != DELAY_SETTINGS_VERSION1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    // Bytes 1 to 3 hold the units and bytes 4 and 5 the temperature. Going through the setters
    // informs the linked objects of each value separately.
    for (int i = 0; i < 3; ++i)
        SetUnits(i, message.GetDataBufferUBYTE(1 + i));
    SetTemperature(message.GetDataBufferUWORD(4));
}

void cDelaySettings::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= P_INPUT_UNITS && method < P_TEMPERATURE) {
        if (!HasLength(*this, message, 1))
            return;
        *mUnits[method - P_INPUT_UNITS] = message.GetDataBufferUBYTE(0);
        // The received message itself is relayed here, whereas SetUnits builds a new one in
        // mMessage.
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    case P_TEMPERATURE:
        if (!HasLength(*this, message, 2))
            return;
        *mTemperature = message.GetDataBufferUWORD(0);
        InformOtherObjects(message);
        return;
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cDelaySettings::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                     UWORD sourceMethod)
{
    if (sourceMethod >= P_INPUT_UNITS && sourceMethod < P_TEMPERATURE)
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                  UBYTE(*mUnits[sourceMethod - P_INPUT_UNITS]));
    else if (sourceMethod == P_TEMPERATURE)
        SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, *mTemperature);
    else
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
