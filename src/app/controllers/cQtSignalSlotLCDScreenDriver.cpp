#include "controllers/cQtSignalSlotLCDScreenDriver.h"

#include "TBNetTrace.h"

#include <QMetaObject>

namespace {
const QColor LCD_DEFAULT_COLOUR(31, 31, 31);
const QColor UNKNOWN_BUTTON_COLOUR(225, 225, 225);
} // namespace

cQtSignalSlotLCDScreenDriver::cQtSignalSlotLCDScreenDriver(const char* name)
    : QObject(nullptr)
    , cLCDScreenDriverBase(name)
{
    const QColor off = LCDBacklightColourToQColor(LCD_BACKLIGHT_OFF);
    mBorderColour = off;
    mMixSendColour = off;
    mNorthOffColour = off;
    mNorthOnColour = off;
    mSouthOffColour = off;
    mSouthOnColour = off;
}

cQtSignalSlotLCDScreenDriver::~cQtSignalSlotLCDScreenDriver()
{
    // Before anything of this object goes: calls still queued for the GUI
    // thread are dropped with the QObject.
    DeleteNetObject();
}

template <class tStore>
void cQtSignalSlotLCDScreenDriver::Post(tStore store)
{
    // A queued call to this object: stored and notified on the GUI thread,
    // in posting order, and dropped if the driver goes first.
    QMetaObject::invokeMethod(this, std::move(store), Qt::QueuedConnection);
}

QString cQtSignalSlotLCDScreenDriver::Cut(const char* text, int characters)
{
    QString cut = QString::fromUtf8(text ? text : "");
    if (cut.size() <= characters)
        return cut;
    // Never leave half of a surrogate pair at the end.
    if (cut.at(characters - 1).isHighSurrogate())
        --characters;
    cut.truncate(characters);
    return cut;
}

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
    default:
        TRACE_ERR("Unknown eLCDButtonImages type");
        return UNKNOWN_BUTTON_COLOUR;
    }
}

QColor cQtSignalSlotLCDScreenDriver::TextColourForLCDBackLightColour(eIPCtlrLCDBacklightColours) const
{
    return QColor(255, 255, 255);
}

QColor cQtSignalSlotLCDScreenDriver::getLCDDefaultColour() const
{
    return LCD_DEFAULT_COLOUR;
}

void cQtSignalSlotLCDScreenDriver::SetBorderColour(eIPCtlrLCDBacklightColours colour)
{
    const QColor border = LCDBacklightColourToQColor(colour);
    const QColor text = TextColourForLCDBackLightColour(colour);
    Post([this, border, text] {
        mBorderColour = border;
        emit BorderColourChanged();
        mTextColour = text;
        emit TextColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetMixSendColour(eIPCtlrLCDBacklightColours colour)
{
    const QColor mixSend = LCDBacklightColourToQColor(colour);
    Post([this, mixSend] {
        mMixSendColour = mixSend;
        emit MixSendColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthWidgetType(eLCDNorthWidgetType type)
{
    Post([this, type] {
        mNorthWidgetType = int(type);
        emit NorthWidgetTypeChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage)
{
    const QColor off = ButtonImageTypeToQColor(offImage);
    const QColor on = ButtonImageTypeToQColor(onImage);
    Post([this, off, on] {
        mNorthOffColour = off;
        emit NorthButtonWidgetOffColourChanged();
        mNorthOnColour = on;
        emit NorthButtonWidgetOnColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonText(const char* text)
{
    cQtSignalSlotLCDScreenDriver::SetNorthTextWidgetText(text);
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonWidgetState(bool state)
{
    Post([this, state] {
        mNorthState = state;
        emit NorthButtonWidgetStateChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthTextWidgetText(const char* text)
{
    const QString north = Cut(text, TEXT_CHARACTERS);
    Post([this, north] {
        mNorthText = north;
        emit NorthTextChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText1(const char* text)
{
    const QString middle = Cut(text, TEXT_CHARACTERS);
    Post([this, middle] {
        mMidAreaText1 = middle;
        emit MidAreaText1Changed();
    });
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText2(const char* text)
{
    const QString middle = Cut(text, MIDDLE_TEXT_2_CHARACTERS);
    Post([this, middle] {
        mMidAreaText2 = middle;
        emit MidAreaText2Changed();
    });
}

void cQtSignalSlotLCDScreenDriver::SetEastWidgetType(eLCDEastWidgetType type)
{
    Post([this, type] {
        mEastWidgetType = int(type);
        emit EastWidgetTypeChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetEastFaderWidgetValue(UBYTE value)
{
    const double fader = value / 255.0;
    Post([this, fader] {
        mEastFaderValue = fader;
        emit EastFaderWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetEastMeterWidgetValue(UBYTE value)
{
    const double meter = value / 255.0;
    Post([this, meter] {
        mEastMeterValue = meter;
        emit EastMeterWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthWidgetType(eLCDSouthWidgetType type)
{
    Post([this, type] {
        mSouthWidgetType = int(type);
        emit SouthWidgetTypeChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage)
{
    const QColor off = ButtonImageTypeToQColor(offImage);
    const QColor on = ButtonImageTypeToQColor(onImage);
    Post([this, off, on] {
        mSouthOffColour = off;
        emit SouthButtonWidgetOffColourChanged();
        mSouthOnColour = on;
        emit SouthButtonWidgetOnColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonText(const char* text)
{
    cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetText(text);
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonWidgetState(bool state)
{
    Post([this, state] {
        mSouthState = state;
        emit SouthButtonWidgetStateChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthGainWidgetValue(UBYTE value)
{
    const double gain = value / 255.0;
    Post([this, gain] {
        mSouthGainValue = gain;
        emit SouthGainWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthPanWidgetValue(signed char value)
{
    // Full scale both ways: -128 is -1 and 127 is +1.
    const double pan = value < 0 ? value / 128.0 : value / 127.0;
    Post([this, pan] {
        mSouthPanValue = pan;
        emit SouthPanWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetTextAlign(eTextHAlign align)
{
    Post([this, align] {
        mSouthTextAlignment = int(align);
        emit SouthTextAlignmentChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetText(const char* text)
{
    const QString south = Cut(text, TEXT_CHARACTERS);
    Post([this, south] {
        mSouthText = south;
        emit SouthTextChanged();
    });
}
