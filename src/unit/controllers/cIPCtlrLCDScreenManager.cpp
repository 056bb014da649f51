/*
 * Holds the contents of one screen and publishes each change as a parameter message. A setter
 * stores its value, has Stored build the message in mOut and lets Inform send it to the linked
 * objects; the two middle texts build theirs directly. When an object links later, UpdateNewObject
 * uses Stored again to send it the kept value. mOut is shared by all these paths, so each message
 * must be sent before the next is built.
 */
#include "cIPCtlrLCDScreenManager.h"

#include "IPCtlrSupport.h"
#include "TBNetTrace.h"

#include <cstring>

cIPCtlrLCDScreenManager::cIPCtlrLCDScreenManager(const char* name)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
{
}

cIPCtlrLCDScreenManager::~cIPCtlrLCDScreenManager()
{
    Unregister();
}

void cIPCtlrLCDScreenManager::Copy(char* to, const char* from, int max)
{
    // The buffer needs max + 1 bytes: strncpy leaves no NUL when the text has max characters or
    // more. Null becomes an empty text.
    std::strncpy(to, from ? from : "", size_t(max));
    to[max] = '\0';
}

void cIPCtlrLCDScreenManager::PutButton(int offset, UBYTE offImage, UBYTE onImage, UBYTE state, const char* text)
{
    const size_t length = std::strlen(text);
    // Writes from offset on and leaves the bytes before it to the caller. "Mute" at offset 1 gives
    // 1 + 3 + 4 + 1 = 9 bytes, with byte 0 free for the widget type.
    mOut.SetLength(UWORD(offset + 3 + int(length) + 1));
    UBYTE* b = mOut.GetDataBuffer();
    b[offset] = offImage;
    b[offset + 1] = onImage;
    b[offset + 2] = state;
    std::memcpy(b + offset + 3, text, length + 1);
}

bool cIPCtlrLCDScreenManager::Stored(UWORD method, bool live, UBYTE liveState)
{
    // Both helpers set the message length first, so any type or alignment byte in front of a text
    // is written after the helper has run.
    auto one = [this](UBYTE value) {
        mOut.SetLength(1);
        mOut.SetDataBufferUBYTE(value, 0);
    };
    auto text = [this](int offset, const char* t) {
        const size_t length = std::strlen(t);
        mOut.SetLength(UWORD(offset + int(length) + 1));
        std::memcpy(mOut.GetDataBuffer() + offset, t, length + 1);
    };
    switch (method) {
    case BACKLIGHT:
        one(mBacklight);
        return true;
    case MIX_SEND:
        // No colour is kept for this parameter, so the answer is always 0.
        one(0);
        return true;
    case NORTH_WIDGET:
        if (mNorthType == LCD_NORTH_TEXT) {
            text(1, mNorthText);
            mOut.SetDataBufferUBYTE(LCD_NORTH_TEXT, 0);
        } else if (mNorthType == LCD_NORTH_BUTTON) {
            // A live change sends the caller's state byte; otherwise the stored flag goes out as 0
            // or 1. A state of 3 thus travels as 3 now and as 1 to an object that links later.
            PutButton(1, LCD_GREY, mNorthOnImage, live ? liveState : UBYTE(mNorthState ? 1 : 0), mNorthText);
            mOut.SetDataBufferUBYTE(LCD_NORTH_BUTTON, 0);
        } else {
            TRACE_ERR("Unknown LCD North Widget Type");
            return false;
        }
        return true;
    case NORTH_STATE:
        one(mNorthState ? 1 : 0);
        return true;
    case MIDDLE_1:
        text(0, mMiddle1);
        return true;
    case MIDDLE_2:
        text(0, mMiddle2);
        return true;
    case EAST_TYPE:
        one(mEastType);
        return true;
    case EAST_FADER:
        one(mEastFader);
        return true;
    case EAST_METER:
        one(mEastMeter);
        return true;
    case SOUTH_WIDGET:
        if (mSouthType == LCD_SOUTH_TEXT) {
            text(2, mSouthText);
            mOut.SetDataBufferUBYTE(LCD_SOUTH_TEXT, 0);
            mOut.SetDataBufferUBYTE(mSouthAlign, 1);
        } else if (mSouthType == LCD_SOUTH_BUTTON) {
            PutButton(1, LCD_GREY, mSouthOnImage, live ? liveState : UBYTE(mSouthState ? 1 : 0), mSouthText);
            mOut.SetDataBufferUBYTE(LCD_SOUTH_BUTTON, 0);
        } else if (mSouthType == LCD_SOUTH_GAIN || mSouthType == LCD_SOUTH_PAN) {
            // These two widgets carry no text or state, only the type; the bar's value has its own
            // parameter.
            one(mSouthType);
        } else {
            TRACE_ERR("Unknown LCD South Widget Type");
            return false;
        }
        return true;
    case SOUTH_STATE:
        one(mSouthState ? 1 : 0);
        return true;
    case SOUTH_GAIN:
        one(mSouthGain);
        return true;
    case SOUTH_PAN:
        // A negative position travels as its two's complement byte, so -1 goes out as 255.
        one(UBYTE(mSouthPan));
        return true;
    default:
        return false;
    }
}

void cIPCtlrLCDScreenManager::Inform(UWORD method)
{
    // mOut is reused, so its header is set afresh for each message.
    mOut.mConnectionId = INVALID_CONNECTION;
    mOut.mSource = GetHandle();
    mOut.mMethod = method;
    InformOtherObjects(mOut);
}

void cIPCtlrLCDScreenManager::SetLCDChannelColour(UBYTE colour)
{
    mBacklight = colour;
    if (Stored(BACKLIGHT, false, 0))
        Inform(BACKLIGHT);
}

void cIPCtlrLCDScreenManager::SetNorthWidget(UBYTE type, const char* text, UBYTE onImage, UBYTE state)
{
    // The fields are stored before the type is checked. With an unknown type nothing is sent,
    // either now or to an object that links later.
    mNorthType = type;
    Copy(mNorthText, text, TEXT_LENGTH);
    mNorthOnImage = onImage;
    mNorthState = state != 0;
    // Live, the state byte goes out as given.
    if (Stored(NORTH_WIDGET, true, state))
        Inform(NORTH_WIDGET);
}

void cIPCtlrLCDScreenManager::SetNorthWidgetState(UBYTE state)
{
    // Any non-zero value, such as an LED colour, counts as on and is sent as 1.
    mNorthState = state != 0;
    if (Stored(NORTH_STATE, false, 0))
        Inform(NORTH_STATE);
}

void cIPCtlrLCDScreenManager::SetMidAreaText1(const char* text)
{
    Copy(mMiddle1, text, TEXT_LENGTH);
    // Live, the whole text goes out.
    const char* t = text ? text : "";
    // At most 255 characters and the NUL are sent, while the copy for later links keeps only 11. A
    // null text sends a single NUL.
    const size_t length = strnlen(t, 255);
    mOut.SetLength(UWORD(length + 1));
    std::memcpy(mOut.GetDataBuffer(), t, length);
    mOut.GetDataBuffer()[length] = 0;
    Inform(MIDDLE_1);
}

void cIPCtlrLCDScreenManager::SetMidAreaText2(const char* text)
{
    // This copy keeps 10 characters, one fewer than the first middle text.
    Copy(mMiddle2, text, MIDDLE_2_LENGTH);
    const char* t = text ? text : "";
    const size_t length = strnlen(t, 255);
    mOut.SetLength(UWORD(length + 1));
    std::memcpy(mOut.GetDataBuffer(), t, length);
    mOut.GetDataBuffer()[length] = 0;
    Inform(MIDDLE_2);
}

void cIPCtlrLCDScreenManager::SetEastWidgetType(UBYTE type)
{
    mEastType = type;
    if (Stored(EAST_TYPE, false, 0))
        Inform(EAST_TYPE);
}

void cIPCtlrLCDScreenManager::SetEastWidgetFaderValue(UBYTE value)
{
    mEastFader = value;
    if (Stored(EAST_FADER, false, 0))
        Inform(EAST_FADER);
}

void cIPCtlrLCDScreenManager::SetEastWidgetMeterUpdate(UBYTE value)
{
    mEastMeter = value;
    if (Stored(EAST_METER, false, 0))
        Inform(EAST_METER);
}

void cIPCtlrLCDScreenManager::SetSouthWidget(UBYTE type, UBYTE align, const char* text, UBYTE onImage,
                                             UBYTE state)
{
    mSouthType = type;
    mSouthAlign = align;
    Copy(mSouthText, text, TEXT_LENGTH);
    mSouthOnImage = onImage;
    mSouthState = state != 0;
    if (Stored(SOUTH_WIDGET, true, state))
        Inform(SOUTH_WIDGET);
}

void cIPCtlrLCDScreenManager::SetSouthWidgetState(UBYTE state)
{
    mSouthState = state != 0;
    if (Stored(SOUTH_STATE, false, 0))
        Inform(SOUTH_STATE);
}

void cIPCtlrLCDScreenManager::SetSouthGainWidgetValue(UBYTE value)
{
    mSouthGain = value;
    if (Stored(SOUTH_GAIN, false, 0))
        Inform(SOUTH_GAIN);
}

void cIPCtlrLCDScreenManager::SetSouthPanWidgetValue(signed char value)
{
    mSouthPan = value;
    if (Stored(SOUTH_PAN, false, 0))
        Inform(SOUTH_PAN);
}

void cIPCtlrLCDScreenManager::LinkToLCDScreen(const char* screenPath)
{
    // The two lists together cover all 13 parameters; they differ only in the first flag given to
    // QueueLink. The button states and the meter are the ones linked with false.
    static const UWORD synced[] = {BACKLIGHT, MIX_SEND,   NORTH_WIDGET, MIDDLE_1,   MIDDLE_2,
                                   EAST_TYPE, EAST_FADER, SOUTH_WIDGET, SOUTH_GAIN, SOUTH_PAN};
    static const UWORD live[] = {NORTH_STATE, SOUTH_STATE, EAST_METER};
    for (UWORD p : synced)
        nIPCtlr::QueueLink(GetName(), p, screenPath, p, true, false);
    for (UWORD p : live)
        nIPCtlr::QueueLink(GetName(), p, screenPath, p, false, false);
}

void cIPCtlrLCDScreenManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    // The range test relies on the parameter numbers being contiguous from BACKLIGHT to SOUTH_PAN.
    if (sourceMethod < BACKLIGHT || sourceMethod > SOUTH_PAN) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (Stored(sourceMethod, false, 0))
        nIPCtlr::SendTo(mOut, connectionId, handle, destinationMethod, GetHandle());
}
