/*
 * Takes one screen message at a time and turns it into calls on the driver. EntrypointMessage
 * passes methods outside its own range to cNetObject, asks NeededBytes for the shortest payload
 * the message may have, and drops it if it is shorter. Every later read at a fixed offset relies
 * on that one check. TextAt supplies the strings, either straight from the message or from a copy
 * that lasts for the dispatch. Only the driver pointer is kept between messages.
 */
#include "controllers/cLCDScreenNetObject.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "controllers/cLCDScreenDriverBase.h"

#include <string>

namespace {
// Methods of the 13 parameters, as the unit's screen manager sends them.
enum eScreenParameter : UWORD {
    // The values must stay contiguous, with this one lowest and SOUTH_PAN_VALUE highest, because
    // EntrypointMessage tests only the two ends: 0x100C - 0x1000 + 1 gives the 13 of
    // NUMBER_OF_PARAMETERS.
    BORDER_COLOUR = 0x1000,
    MIX_SEND_COLOUR = 0x1001,
    NORTH_WIDGET = 0x1002,
    NORTH_BUTTON_STATE = 0x1003,
    MID_AREA_TEXT_1 = 0x1004,
    MID_AREA_TEXT_2 = 0x1005,
    EAST_WIDGET_TYPE = 0x1006,
    EAST_FADER_VALUE = 0x1007,
    EAST_METER_VALUE = 0x1008,
    SOUTH_WIDGET = 0x1009,
    SOUTH_BUTTON_STATE = 0x100A,
    SOUTH_GAIN_VALUE = 0x100B,
    SOUTH_PAN_VALUE = 0x100C,
};

// A button widget: type, off image, on image, state, then at least the
// text's first byte.
constexpr int BUTTON_TEXT_OFFSET = 4;
// The north text follows the type byte directly; the south text has an alignment byte in between
// and so starts one byte later.
constexpr int NORTH_TEXT_OFFSET = 1;
constexpr int SOUTH_ALIGN_OFFSET = 1;
constexpr int SOUTH_TEXT_OFFSET = 2;

// The bytes a message of method needs before anything of it is applied;
// the widget messages depend on their type byte, which needs one.
int NeededBytes(const cTBNetMessage& message)
{
    switch (message.mMethod) {
    case MID_AREA_TEXT_1:
    case MID_AREA_TEXT_2:
        return 1;
    case NORTH_WIDGET:
        // Without a type byte there is nothing to choose by. The 1 returned here then fails the
        // caller's length check, so an empty message is dropped.
        if (!message.HasBytes(0, 1))
            return 1;
        switch (message.GetDataBufferUBYTE(0)) {
        case LCD_NORTH_TEXT:
            return NORTH_TEXT_OFFSET + 1;
        case LCD_NORTH_BUTTON:
            // 4 + 1 = 5 bytes: type, two images, state and one byte of text, so even an empty text
            // has to bring its NUL.
            return BUTTON_TEXT_OFFSET + 1;
        default:
            return 1;
        }
    case SOUTH_WIDGET:
        if (!message.HasBytes(0, 1))
            return 1;
        switch (message.GetDataBufferUBYTE(0)) {
        case LCD_SOUTH_TEXT:
            return SOUTH_TEXT_OFFSET + 1;
        case LCD_SOUTH_BUTTON:
            return BUTTON_TEXT_OFFSET + 1;
        // Gain and pan widgets end up here, as do unknown types: the type byte alone is enough to
        // pass them on.
        default:
            return 1;
        }
    default:
        return 1;
    }
}

// The text at offset, ending at its NUL or at the end of the payload; the
// caller has checked that offset lies inside the payload. storage holds a
// terminated copy when the sender left the NUL out.
const char* TextAt(const cTBNetMessage& message, int offset, std::string& storage)
{
    if (const char* text = message.GetBoundedString(offset))
        return text;
    // The count is at least 1, since NeededBytes asks for one byte beyond offset: a button payload
    // of 6 bytes without a NUL gives 6 - 4 = 2 characters.
    storage.assign(reinterpret_cast<const char*>(message.GetDataBuffer()) + offset,
                   size_t(message.GetLength() - offset));
    return storage.c_str();
}
} // namespace

// Only stores driver: the base constructor of the driver is still running at this point, so none
// of its virtual operations may be called from here.
cLCDScreenNetObject::cLCDScreenNetObject(const char* name, cLCDScreenDriverBase* driver)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
    , mDriver(driver)
{
}

cLCDScreenNetObject::~cLCDScreenNetObject()
{
    Unregister();
}

void cLCDScreenNetObject::EntrypointMessage(cTBNetMessage& message)
{
    // Sorted out before the length check, so that the sizes in NeededBytes are not applied to
    // messages meant for the base class.
    if (message.mMethod < BORDER_COLOUR || message.mMethod > SOUTH_PAN_VALUE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const int needed = NeededBytes(message);
    if (!message.HasBytes(0, needed)) {
        TRACE_ERR("\"%s\" screen message 0x%04X dropped: payload of %d bytes, %d needed",
                  GetName() ? GetName() : "",
                  unsigned(message.mMethod), int(message.GetLength()), needed);
        return;
    }
    if (!mDriver)
        return;
    cLCDScreenDriverBase& driver = *mDriver;
    // Declared outside the switch so that a copied text outlives the driver call using it. One
    // string is enough, as a message carries at most one text.
    std::string storage;
    // NeededBytes returns at least 1 for each method, so byte 0 exists here.
    const UBYTE first = message.GetDataBufferUBYTE(0);
    switch (message.mMethod) {
    case BORDER_COLOUR:
        driver.SetBorderColour(eIPCtlrLCDBacklightColours(first));
        return;
    case MIX_SEND_COLOUR:
        driver.SetMixSendColour(eIPCtlrLCDBacklightColours(first));
        return;
    case NORTH_WIDGET:
        // The type goes to the driver before its contents, and an unknown type is also handed over
        // before it is traced.
        driver.SetNorthWidgetType(eLCDNorthWidgetType(first));
        if (first == LCD_NORTH_TEXT) {
            driver.SetNorthTextWidgetText(TextAt(message, NORTH_TEXT_OFFSET, storage));
        } else if (first == LCD_NORTH_BUTTON) {
            driver.SetNorthButtonImages(eLCDButtonImages(message.GetDataBufferUBYTE(1)),
                                        eLCDButtonImages(message.GetDataBufferUBYTE(2)));
            driver.SetNorthButtonWidgetState(UBYTEToBool(message.GetDataBufferUBYTE(3)));
            driver.SetNorthButtonText(TextAt(message, BUTTON_TEXT_OFFSET, storage));
        } else {
            TRACE_ERR("Unknown North widget type");
        }
        return;
    case NORTH_BUTTON_STATE:
        driver.SetNorthButtonWidgetState(UBYTEToBool(first));
        return;
    case MID_AREA_TEXT_1:
        driver.SetMidAreaText1(TextAt(message, 0, storage));
        return;
    case MID_AREA_TEXT_2:
        driver.SetMidAreaText2(TextAt(message, 0, storage));
        return;
    case EAST_WIDGET_TYPE:
        driver.SetEastWidgetType(eLCDEastWidgetType(first));
        return;
    case EAST_FADER_VALUE:
        driver.SetEastFaderWidgetValue(first);
        return;
    case EAST_METER_VALUE:
        driver.SetEastMeterWidgetValue(first);
        return;
    case SOUTH_WIDGET:
        driver.SetSouthWidgetType(eLCDSouthWidgetType(first));
        if (first == LCD_SOUTH_TEXT) {
            driver.SetSouthTextWidgetTextAlign(eTextHAlign(message.GetDataBufferUBYTE(SOUTH_ALIGN_OFFSET)));
            driver.SetSouthTextWidgetText(TextAt(message, SOUTH_TEXT_OFFSET, storage));
        } else if (first == LCD_SOUTH_BUTTON) {
            driver.SetSouthButtonImages(eLCDButtonImages(message.GetDataBufferUBYTE(1)),
                                        eLCDButtonImages(message.GetDataBufferUBYTE(2)));
            driver.SetSouthButtonWidgetState(UBYTEToBool(message.GetDataBufferUBYTE(3)));
            driver.SetSouthButtonText(TextAt(message, BUTTON_TEXT_OFFSET, storage));
        } else if (first > LCD_SOUTH_PAN) {
            // Gain and pan widgets pass without a trace; their values come in messages of their
            // own, 0x100B and 0x100C.
            TRACE_ERR("Unknown South widget type");
        }
        return;
    case SOUTH_BUTTON_STATE:
        driver.SetSouthButtonWidgetState(UBYTEToBool(first));
        return;
    case SOUTH_GAIN_VALUE:
        driver.SetSouthGainWidgetValue(first);
        return;
    case SOUTH_PAN_VALUE:
        // Read again as a signed byte instead of using first: 0xFF means -1 here, not 255.
        driver.SetSouthPanWidgetValue(message.GetDataBufferSBYTE(0));
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}
