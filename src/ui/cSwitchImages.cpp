/*
 * Stores the images of a switch in one flat array, three per state; SetPixmap fills it and the
 * getters go through Get, which turns a state out of range into a null image.
 */
#include "cSwitchImages.h"

#include "TBNetTrace.h"

cSwitchImages::cSwitchImages(UBYTE numberOfStates)
    : mNumberOfStates(numberOfStates), mImages(static_cast<size_t>(numberOfStates) * DISPLAY_STATES)
{
}

void cSwitchImages::SetPixmap(UBYTE stateIndex, eDisplayState displayState, const QImage& image)
{
    const int display = static_cast<int>(displayState);
    // The display state is checked as an int because an enum can carry a value outside its
    // enumerators.
    if (stateIndex >= mNumberOfStates || display < 0 || display >= DISPLAY_STATES) {
        TRACE_ERR("cSwitchImages::SetPixmap() state %d, display state %d out of range (%d states)",
                  stateIndex, display, mNumberOfStates);
        return;
    }
    // State 2 with DISPLAY_DOWN lands at 2 x 3 + 1 = 7.
    QImage& slot = mImages[static_cast<size_t>(stateIndex) * DISPLAY_STATES + display];
    if (!slot.isNull())
        TRACE_ERR("cSwitchImages::SetPixmap() where a Pixmap already exists! Are you sure you "
                  "meant to do this?");
    slot = image;
}

QImage cSwitchImages::Get(UBYTE stateIndex, int displayState) const
{
    // Only the state is checked: displayState must be one of the DISPLAY_ constants, as the three
    // getters pass.
    if (stateIndex >= mNumberOfStates)
        return QImage();
    return mImages[static_cast<size_t>(stateIndex) * DISPLAY_STATES + displayState];
}

QImage cSwitchImages::GetUpPixmap(UBYTE stateIndex) const
{
    return Get(stateIndex, DISPLAY_UP);
}

QImage cSwitchImages::GetDownPixmap(UBYTE stateIndex) const
{
    return Get(stateIndex, DISPLAY_DOWN);
}

QImage cSwitchImages::GetDisabledPixmap(UBYTE stateIndex) const
{
    return Get(stateIndex, DISPLAY_DISABLED);
}
