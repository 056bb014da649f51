// The widget-side members of cSwitchImages: they paint on a QWidget and
// read files, so they are built with the widget library.

#include "cSwitchImages.h"

#include "TBNetTrace.h"
#include "cDrawingUtility.h"

#include <QPainter>
#include <QWidget>

void cSwitchImages::SetPixmapFromFile(UBYTE stateIndex, eDisplayState displayState,
                                      const char* filePath)
{
    QImage image;
    // The null test comes first, so the path is converted only when there is one. On failure
    // SetPixmap is not reached and the set keeps the image it had.
    if (!filePath || !image.load(QString::fromLocal8Bit(filePath))) {
        TRACE_ERR("cSwitchImages::SetPixmapFromFile() cannot load \"%s\"",
                  filePath ? filePath : "NULL");
        return;
    }
    SetPixmap(stateIndex, displayState, image);
}

void cSwitchImages::Paint(QWidget* widget, UBYTE stateIndex, eDisplayState displayState, int top,
                          int right, int bottom, int left) const
{
    const int display = static_cast<int>(displayState);
    if (display < 0 || display >= DISPLAY_STATES || !widget || stateIndex >= mNumberOfStates) {
        TRACE_ERR("cSwitchImages::Paint: mNumberOfStates: %d,  StateIndex: %d,  DisplayState: %d,  %s",
                  mNumberOfStates, stateIndex, display,
                  widget ? widget->objectName().toLocal8Bit().constData() : "NULL");
        return;
    }
    QPainter painter(widget);
    cDrawingUtility::SetHighQuality(painter);
    // The images lie state by state with DISPLAY_STATES entries each, which is why both indices
    // are checked above. If DISPLAY_STATES were 3, state 2 with display 1 would be entry 2 * 3 + 1
    // = 7.
    const QImage& image = mImages[static_cast<size_t>(stateIndex) * DISPLAY_STATES + display];
    if (image.isNull())
        return;
    // The image is scaled to the widget less its insets: 100 x 40 with 5 on each side gives 90 x
    // 30 at (5, 5).
    painter.drawImage(QRect(left, top, widget->width() - left - right,
                            widget->height() - top - bottom),
                      image);
}
