#pragma once
// The prepared faces of a multi-state switch: for each state an up, a down
// and a disabled image, all null at first. The painting and file-loading
// operations belong to the widget library.

#include "TBNetTypes.h"

#include <QImage>

#include <vector>

class QWidget;

class cSwitchImages
{
public:
    enum eDisplayState {
        DISPLAY_UP = 0,
        DISPLAY_DOWN = 1,
        DISPLAY_DISABLED = 2,
    };
    static constexpr int DISPLAY_STATES = 3;

    explicit cSwitchImages(UBYTE numberOfStates);
    virtual ~cSwitchImages() = default;

    UBYTE NumberOfStates() const { return mNumberOfStates; }

    // Stores a copy; overwriting a non-null image is traced and done. A state
    // or display state out of range is traced and ignored.
    void SetPixmap(UBYTE stateIndex, eDisplayState displayState, const QImage& image);

    // Loads the file (format from its contents) and stores it as SetPixmap
    // does. Built with the widget library.
    void SetPixmapFromFile(UBYTE stateIndex, eDisplayState displayState, const char* filePath);

    // Draws the image of (stateIndex, displayState) scaled into the widget
    // less the insets; a null image draws nothing. An invalid call (no
    // widget, state or display state out of range) is traced and draws
    // nothing. Inside the widget's paint event. Built with the widget
    // library.
    void Paint(QWidget* widget, UBYTE stateIndex, eDisplayState displayState, int top, int right,
               int bottom, int left) const;

    // Copies; a null image for a state out of range.
    QImage GetUpPixmap(UBYTE stateIndex) const;
    QImage GetDownPixmap(UBYTE stateIndex) const;
    QImage GetDisabledPixmap(UBYTE stateIndex) const;

private:
    QImage Get(UBYTE stateIndex, int displayState) const;

    UBYTE mNumberOfStates;
    // mNumberOfStates x DISPLAY_STATES, state-major.
    std::vector<QImage> mImages;
};
