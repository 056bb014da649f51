/*
 * Turns each screen operation into a value ready for display and carries it over to the GUI
 * thread. The setters do the conversion on the calling thread: colours go through the maps, texts
 * through Cut, and level bytes are scaled to fractions. Post then sends the result with an eField
 * tag through the queued connection made in the constructor. UpdateInternalSlot receives it and is
 * the one place that changes the properties after construction. Values are not compared with the
 * old ones, so a repeated message emits its change signal again.
 */
#include "controllers/cQtSignalSlotLCDScreenDriver.h"

#include "TBNetTrace.h"

namespace {
const QColor LCD_DEFAULT_COLOUR(31, 31, 31);
const QColor UNKNOWN_BUTTON_COLOUR(225, 225, 225);
} // namespace

cQtSignalSlotLCDScreenDriver::cQtSignalSlotLCDScreenDriver(const char* name)
    : QObject(nullptr)
    , cLCDScreenDriverBase(name)
{
    // A virtual call in a constructor runs this class's version, so a derived class's colour map
    // has no effect on these starting colours.
    const QColor off = LCDBacklightColourToQColor(LCD_BACKLIGHT_OFF);
    // Stored directly and without change signals, since nothing can be connected to the object
    // yet.
    mBorderColour = off;
    mMixSendColour = off;
    mNorthOffColour = off;
    mNorthOnColour = off;
    mSouthOffColour = off;
    mSouthOnColour = off;
    // Queued even when emitted on the GUI thread: the values are stored by
    // the event loop, in the order they were sent, and dropped if the driver
    // goes first.
    connect(this, &cQtSignalSlotLCDScreenDriver::UpdateInternalSignal, this,
            &cQtSignalSlotLCDScreenDriver::UpdateInternalSlot, Qt::QueuedConnection);
}

cQtSignalSlotLCDScreenDriver::~cQtSignalSlotLCDScreenDriver()
{
    // Before anything of this object goes, so the syscall thread can no
    // longer emit on it; what is still queued is dropped with the QObject.
    DeleteNetObject();
}

// The arguments are copied into the queued event, so they must own their data: texts arrive as a
// QString, not as the caller's pointer. The field travels as an int, which Qt can queue, like
// QVariant, without registering a type.
void cQtSignalSlotLCDScreenDriver::Post(eField field, const QVariant& first, const QVariant& second)
{
    emit UpdateInternalSignal(int(field), first, second);
}

// Each property is stored before its signal goes out, so a binding that reads it back gets the new
// value. In the cases with two properties, the first signal is emitted before the second value is
// stored; a handler of BorderColourChanged still sees the previous text colour.
void cQtSignalSlotLCDScreenDriver::UpdateInternalSlot(int field, QVariant first, QVariant second)
{
    // There is no default case: a number that matches no eField changes nothing and emits nothing.
    switch (eField(field)) {
    case BORDER_COLOUR:
        mBorderColour = first.value<QColor>();
        emit BorderColourChanged();
        mTextColour = second.value<QColor>();
        emit TextColourChanged();
        return;
    case MIX_SEND_COLOUR:
        mMixSendColour = first.value<QColor>();
        emit MixSendColourChanged();
        return;
    case NORTH_TYPE:
        mNorthWidgetType = first.toInt();
        emit NorthWidgetTypeChanged();
        return;
    case NORTH_COLOURS:
        mNorthOffColour = first.value<QColor>();
        emit NorthButtonWidgetOffColourChanged();
        mNorthOnColour = second.value<QColor>();
        emit NorthButtonWidgetOnColourChanged();
        return;
    case NORTH_STATE:
        mNorthState = first.toBool();
        emit NorthButtonWidgetStateChanged();
        return;
    case NORTH_TEXT:
        // One property serves both the text widget and the button, so whichever text was posted
        // last is shown.
        mNorthText = first.toString();
        emit NorthTextChanged();
        return;
    case MID_AREA_TEXT_1:
        mMidAreaText1 = first.toString();
        emit MidAreaText1Changed();
        return;
    case MID_AREA_TEXT_2:
        mMidAreaText2 = first.toString();
        emit MidAreaText2Changed();
        return;
    case EAST_TYPE:
        mEastWidgetType = first.toInt();
        emit EastWidgetTypeChanged();
        return;
    case EAST_FADER:
        mEastFaderValue = first.toDouble();
        emit EastFaderWidgetValueChanged();
        return;
    case EAST_METER:
        mEastMeterValue = first.toDouble();
        emit EastMeterWidgetValueChanged();
        return;
    case SOUTH_TYPE:
        mSouthWidgetType = first.toInt();
        emit SouthWidgetTypeChanged();
        return;
    case SOUTH_COLOURS:
        mSouthOffColour = first.value<QColor>();
        emit SouthButtonWidgetOffColourChanged();
        mSouthOnColour = second.value<QColor>();
        emit SouthButtonWidgetOnColourChanged();
        return;
    case SOUTH_STATE:
        mSouthState = first.toBool();
        emit SouthButtonWidgetStateChanged();
        return;
    case SOUTH_TEXT:
        mSouthText = first.toString();
        emit SouthTextChanged();
        return;
    case SOUTH_ALIGNMENT:
        mSouthTextAlignment = first.toInt();
        emit SouthTextAlignmentChanged();
        return;
    case SOUTH_GAIN:
        mSouthGainValue = first.toDouble();
        emit SouthGainWidgetValueChanged();
        return;
    case SOUTH_PAN:
        mSouthPanValue = first.toDouble();
        emit SouthPanWidgetValueChanged();
        return;
    }
}

// Decodes the text into a QString of its own, which can outlive the message, and limits it to
// characters UTF-16 units, not bytes. A null text becomes an empty string.
QString cQtSignalSlotLCDScreenDriver::Cut(const char* text, int characters)
{
    QString cut = QString::fromUtf8(text ? text : "");
    // Past this test the text is longer than the limit, so the index characters - 1 used below
    // lies inside it for a limit of 1 or more.
    if (cut.size() <= characters)
        return cut;
    // Never leave half of a surrogate pair at the end.
    if (cut.at(characters - 1).isHighSurrogate())
        --characters;
    // With a limit of 8, a pair at indexes 7 and 8 would be split, so 7 units are kept; a pair at
    // 6 and 7 fits and all 8 stay.
    cut.truncate(characters);
    return cut;
}

// The net object casts the received byte straight to the enum, so values outside it can arrive.
// They share the dark grey of LCD_BACKLIGHT_OFF and, unlike unknown button images, are not traced.
QColor cQtSignalSlotLCDScreenDriver::LCDBacklightColourToQColor(eIPCtlrLCDBacklightColours colour) const
{
    switch (colour) {
    case LCD_BACKLIGHT_RED:
        return QColor(255, 69, 74);
    case LCD_BACKLIGHT_GREEN:
        return QColor(46, 204, 113);
    case LCD_BACKLIGHT_YELLOW:
        return QColor(245, 215, 110);
    case LCD_BACKLIGHT_BLUE:
        return QColor(68, 108, 179);
    case LCD_BACKLIGHT_MAGENTA:
        return QColor(200, 80, 200);
    case LCD_BACKLIGHT_CYAN:
        return QColor(78, 205, 196);
    case LCD_BACKLIGHT_WHITE:
        return QColor(225, 225, 225);
    default:
        return QColor(30, 30, 30);
    }
}

QColor cQtSignalSlotLCDScreenDriver::ButtonImageTypeToQColor(eLCDButtonImages image) const
{
    switch (image) {
    case LCD_GREY:
        return QColor(130, 130, 130);
    case LCD_RED:
        return QColor(237, 28, 36);
    case LCD_GREEN:
        return QColor(140, 197, 64);
    case LCD_YELLOW:
        return QColor(255, 242, 0);
    case LCD_BLUE:
        return QColor(0, 174, 239);
    // An unknown image is traced but still yields a colour, so the other colour of the pair is
    // posted as usual.
    default:
        TRACE_ERR("Unknown eLCDButtonImages type");
        return UNKNOWN_BUTTON_COLOUR;
    }
}

// White for any backlight. The colour is passed in so that an override can choose by it.
QColor cQtSignalSlotLCDScreenDriver::TextColourForLCDBackLightColour(eIPCtlrLCDBacklightColours) const
{
    return QColor(255, 255, 255);
}

QColor cQtSignalSlotLCDScreenDriver::getLCDDefaultColour() const
{
    return LCD_DEFAULT_COLOUR;
}

// Both colours travel in one event, so no other update can come between them. The maps run on the
// calling thread, so overrides must not read state that belongs to the GUI thread.
void cQtSignalSlotLCDScreenDriver::SetBorderColour(eIPCtlrLCDBacklightColours colour)
{
    Post(BORDER_COLOUR, LCDBacklightColourToQColor(colour), TextColourForLCDBackLightColour(colour));
}

void cQtSignalSlotLCDScreenDriver::SetMixSendColour(eIPCtlrLCDBacklightColours colour)
{
    Post(MIX_SEND_COLOUR, LCDBacklightColourToQColor(colour));
}

// The number is passed on as received, so the QML side can see a type outside the enum.
void cQtSignalSlotLCDScreenDriver::SetNorthWidgetType(eLCDNorthWidgetType type)
{
    Post(NORTH_TYPE, int(type));
}

// Off first, on second: UpdateInternalSlot tells the two apart only by position.
void cQtSignalSlotLCDScreenDriver::SetNorthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage)
{
    Post(NORTH_COLOURS, ButtonImageTypeToQColor(offImage), ButtonImageTypeToQColor(onImage));
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonText(const char* text)
{
    Post(NORTH_TEXT, Cut(text, TEXT_CHARACTERS));
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonWidgetState(bool state)
{
    Post(NORTH_STATE, state);
}

void cQtSignalSlotLCDScreenDriver::SetNorthTextWidgetText(const char* text)
{
    Post(NORTH_TEXT, Cut(text, TEXT_CHARACTERS));
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText1(const char* text)
{
    Post(MID_AREA_TEXT_1, Cut(text, TEXT_CHARACTERS));
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText2(const char* text)
{
    Post(MID_AREA_TEXT_2, Cut(text, MIDDLE_TEXT_2_CHARACTERS));
}

void cQtSignalSlotLCDScreenDriver::SetEastWidgetType(eLCDEastWidgetType type)
{
    Post(EAST_TYPE, int(type));
}

// Maps 0 to 0.0, 51 to 0.2 and 255 to 1.0. The divisor must stay a double, as integer division
// would give 0 for everything below 255.
void cQtSignalSlotLCDScreenDriver::SetEastFaderWidgetValue(UBYTE value)
{
    Post(EAST_FADER, value / 255.0);
}

void cQtSignalSlotLCDScreenDriver::SetEastMeterWidgetValue(UBYTE value)
{
    Post(EAST_METER, value / 255.0);
}

void cQtSignalSlotLCDScreenDriver::SetSouthWidgetType(eLCDSouthWidgetType type)
{
    Post(SOUTH_TYPE, int(type));
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage)
{
    Post(SOUTH_COLOURS, ButtonImageTypeToQColor(offImage), ButtonImageTypeToQColor(onImage));
}

// Shares SOUTH_TEXT with SetSouthTextWidgetText, so the two overwrite each other's text.
void cQtSignalSlotLCDScreenDriver::SetSouthButtonText(const char* text)
{
    Post(SOUTH_TEXT, Cut(text, TEXT_CHARACTERS));
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonWidgetState(bool state)
{
    Post(SOUTH_STATE, state);
}

void cQtSignalSlotLCDScreenDriver::SetSouthGainWidgetValue(UBYTE value)
{
    Post(SOUTH_GAIN, value / 255.0);
}

// A signed byte reaches one step further down than up, hence the two divisors. 0 stays exactly
// 0.0, -64 gives -0.5 and 64 gives about 0.504.
void cQtSignalSlotLCDScreenDriver::SetSouthPanWidgetValue(signed char value)
{
    // Full scale both ways: -128 is -1 and 127 is +1.
    Post(SOUTH_PAN, value < 0 ? value / 128.0 : value / 127.0);
}

// The net object calls this ahead of the text, and the queue keeps that order, so the alignment is
// in place when the new text appears.
void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetTextAlign(eTextHAlign align)
{
    Post(SOUTH_ALIGNMENT, int(align));
}

void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetText(const char* text)
{
    Post(SOUTH_TEXT, Cut(text, TEXT_CHARACTERS));
}
