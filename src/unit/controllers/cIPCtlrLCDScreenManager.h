#pragma once
// What one screen of a wall controller shows, sent to the controller's
// "IP Controller LCD Screen %02d" as 13 parameters (0x1000 backlight, 0x1001
// mix-send colour, 0x1002 north widget, 0x1003 north button state, 0x1004 and
// 0x1005 middle texts, 0x1006 east widget type, 0x1007 fader bar, 0x1008
// meter bar, 0x1009 south widget, 0x100A south button state, 0x100B gain
// bar, 0x100C pan bar). Texts travel with their NUL. Syscall thread only.

#include "cNetObject.h"

// Backlight and mix-send colour numbers as they travel; a screen draws any
// other number as off.
enum eIPCtlrLCDBacklightColours : UBYTE {
    LCD_BACKLIGHT_OFF = 0,
    LCD_BACKLIGHT_RED = 1,
    LCD_BACKLIGHT_GREEN = 2,
    LCD_BACKLIGHT_YELLOW = 3,
    LCD_BACKLIGHT_BLUE = 4,
    LCD_BACKLIGHT_MAGENTA = 5,
    LCD_BACKLIGHT_CYAN = 6,
    LCD_BACKLIGHT_WHITE = 7
};
enum eLCDNorthWidgetType : UBYTE { LCD_NORTH_TEXT = 0, LCD_NORTH_BUTTON = 1 };
enum eLCDEastWidgetType : UBYTE { LCD_EAST_NONE = 0, LCD_EAST_METER = 1, LCD_EAST_FADER = 2, LCD_EAST_FADER_METER = 3 };
enum eLCDSouthWidgetType : UBYTE {
    LCD_SOUTH_TEXT = 0,
    LCD_SOUTH_BUTTON = 1,
    LCD_SOUTH_GAIN = 2,
    LCD_SOUTH_PAN = 3
};
enum eLCDButtonImages : UBYTE { LCD_GREY = 0, LCD_RED = 1, LCD_GREEN = 2, LCD_YELLOW = 3, LCD_BLUE = 4 };
enum eTextHAlign : UBYTE { TEXT_HALIGN_CENTRE = 0, TEXT_HALIGN_LEFT = 1, TEXT_HALIGN_RIGHT = 2 };

class cIPCtlrLCDScreenManager : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 13;
    enum eParameter : UWORD {
        BACKLIGHT = 0x1000,
        MIX_SEND = 0x1001,
        NORTH_WIDGET = 0x1002,
        NORTH_STATE = 0x1003,
        MIDDLE_1 = 0x1004,
        MIDDLE_2 = 0x1005,
        EAST_TYPE = 0x1006,
        EAST_FADER = 0x1007,
        EAST_METER = 0x1008,
        SOUTH_WIDGET = 0x1009,
        SOUTH_STATE = 0x100A,
        SOUTH_GAIN = 0x100B,
        SOUTH_PAN = 0x100C,
    };
    static constexpr int TEXT_LENGTH = 11;
    static constexpr int MIDDLE_2_LENGTH = 10;

    explicit cIPCtlrLCDScreenManager(const char* name);
    ~cIPCtlrLCDScreenManager() override;

    void SetLCDChannelColour(UBYTE colour);
    void SetNorthWidget(UBYTE type, const char* text, UBYTE onImage, UBYTE state);
    void SetNorthWidgetState(UBYTE state);
    void SetMidAreaText1(const char* text);
    void SetMidAreaText2(const char* text);
    void SetEastWidgetType(UBYTE type);
    void SetEastWidgetFaderValue(UBYTE value);
    void SetEastWidgetMeterUpdate(UBYTE value);
    void SetSouthWidget(UBYTE type, UBYTE align, const char* text, UBYTE onImage, UBYTE state);
    void SetSouthWidgetState(UBYTE state);
    void SetSouthGainWidgetValue(UBYTE value);
    void SetSouthPanWidgetValue(signed char value);
    void LinkToLCDScreen(const char* screenPath);

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    UBYTE GetBacklight() const { return mBacklight; }
    UBYTE GetNorthType() const { return mNorthType; }
    const char* GetNorthText() const { return mNorthText; }
    UBYTE GetSouthType() const { return mSouthType; }
    const char* GetSouthText() const { return mSouthText; }
    const char* GetMiddleText1() const { return mMiddle1; }
    const char* GetMiddleText2() const { return mMiddle2; }
    UBYTE GetEastType() const { return mEastType; }
    UBYTE GetEastFader() const { return mEastFader; }
    UBYTE GetEastMeter() const { return mEastMeter; }

private:
    // Fills mOut with the value of parameter method as stored; false (traced)
    // for a widget type outside its enumeration or an unknown method.
    bool Stored(UWORD method, bool live, UBYTE liveState);
    void Inform(UWORD method);
    static void Copy(char* to, const char* from, int max);
    void PutButton(int offset, UBYTE offImage, UBYTE onImage, UBYTE state, const char* text);

    UBYTE mBacklight = 4;
    UBYTE mNorthType = LCD_NORTH_TEXT;
    char mNorthText[TEXT_LENGTH + 1] = {};
    UBYTE mNorthOnImage = LCD_GREEN;
    bool mNorthState = false;
    char mMiddle1[TEXT_LENGTH + 1] = {};
    char mMiddle2[MIDDLE_2_LENGTH + 1] = {};
    UBYTE mEastType = LCD_EAST_NONE;
    UBYTE mEastFader = 0;
    UBYTE mEastMeter = 0;
    UBYTE mSouthType = LCD_SOUTH_TEXT;
    char mSouthText[TEXT_LENGTH + 1] = {};
    UBYTE mSouthAlign = 0;
    UBYTE mSouthOnImage = LCD_GREEN;
    bool mSouthState = false;
    UBYTE mSouthGain = 0;
    signed char mSouthPan = 0;
    cTBNetMessage mOut;
};
