#pragma once
// The skinned control images, drawn by code. Each graphic is a nested class
// whose one static GetPixmap(size, style) draws afresh into a new ARGB32
// image of exactly that size (null for a width or height below 1), reading
// only the words of the style text it knows. The graphics are pure functions
// of their arguments (and of the palette, the screen scale and the font
// manager's table, all fixed at start-up) and run on any thread;
// cGraphicsFactoryInterface caches them. A graphic that draws text takes the
// font manager's scaled fonts, so main must have called cFontManager::Init.

#include "cGraphicsFactoryInterface.h"

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QString>

#define ZRM_GRAPHIC(name)                                                                          \
    class name                                                                                     \
    {                                                                                              \
    public:                                                                                        \
        static QImage GetPixmap(QSize size, QString style);                                        \
    }

class cBasicGraphicsFactory
{
public:
    static const unsigned char CELL_BORDER_WIDTH;
    static const QColor UNSELECTABLE_CELL_BORDER;
    static const QColor UNSELECTABLE_CELL_FILL;
    static const QColor SELECTABLE_CELL_BORDER;
    static const QColor SELECTABLE_CELL_FILL;
    static const QColor SELECTED_CELL_BORDER;
    static const QColor SELECTED_CELL_FILL;

    // Meters.
    ZRM_GRAPHIC(MeterBorderedBackground);
    ZRM_GRAPHIC(StereoMeterBorderedBackground);
    ZRM_GRAPHIC(MeterGradient);
    ZRM_GRAPHIC(ThreeColourMeter);
    ZRM_GRAPHIC(StereoMeterGradient);
    ZRM_GRAPHIC(ScaledMeter);
    ZRM_GRAPHIC(ScaledStereoMeter);
    ZRM_GRAPHIC(SeparateMeterScale);
    ZRM_GRAPHIC(CalendarCell);

    // Controls.
    ZRM_GRAPHIC(ValueWidgetBase);
    ZRM_GRAPHIC(ListSelectionWidgetBase);
    ZRM_GRAPHIC(ListSelectionWidgetHandle);
    ZRM_GRAPHIC(PanWidgetBase);
    ZRM_GRAPHIC(FaderKnob);
    ZRM_GRAPHIC(FaderSlot);
    ZRM_GRAPHIC(TabBackground);
    ZRM_GRAPHIC(TabPane);
    ZRM_GRAPHIC(TabBar);
    ZRM_GRAPHIC(ListboxBackground);
    ZRM_GRAPHIC(ListboxSlider);
    ZRM_GRAPHIC(ListboxSliderGroove);
    ZRM_GRAPHIC(ListboxItemBackground);
    ZRM_GRAPHIC(ListboxItemOverlay);
    ZRM_GRAPHIC(PageControlBackground);
    ZRM_GRAPHIC(PageControlPip);
    ZRM_GRAPHIC(ButtonPixmap);
    ZRM_GRAPHIC(Panel);
    ZRM_GRAPHIC(Rotary);
    ZRM_GRAPHIC(RotaryDial);
    ZRM_GRAPHIC(ProgressBar);
    ZRM_GRAPHIC(ProgressBarBackground);
    ZRM_GRAPHIC(FlickablePagerDot);
    ZRM_GRAPHIC(EditorArrow);
    ZRM_GRAPHIC(SelectionGlow);
    ZRM_GRAPHIC(LED);
    ZRM_GRAPHIC(RadioButton);
    ZRM_GRAPHIC(Icon);
    ZRM_GRAPHIC(Cell);
    ZRM_GRAPHIC(FaderBackground);

    // Shared helpers.
    static QImage GetMeterScale(QSize size, QString style);
    static QImage GetStereoMeterScale(QSize size, QString style);
    static QImage GetThreeColourPixmap(QSize size, QColor low, QColor middle, QColor high,
                                       int highRows, int lowFirstRow, int middleRows,
                                       int lowRows);
    static void DrawMeterScaleNumber(QSize size, int height, QString text, bool gainReduction,
                                     QPainterPath& path);
    static void DrawHistogramScaleNumber(QSize size, int height, QString text,
                                         QPainterPath& path);
    // The colour stops of a gradient meter bar; empty for a family that is
    // not a gradient meter.
    static QGradientStops MeterGradientStops(QSize size, QString style);

    static QImage CreateBasicButtonPixmap(QSize size, QString style, QColor colour);
    static QImage CreateDownFromUp(QImage up, float scale);
    static QImage CreateDisabledFromUp(QImage up);
    static QImage CreatePanelBackground(QSize size, QString style);
    static QImage CreatePanelTitleBar(QSize size, QString style);
    static QColor GetBlockingLayerColour();

    // Section 1 and section 3 of the style split at "**", as signed 16-bit
    // integers (0 when no number).
    static void ReadMeterRange(const QString& style, int& bottom, int& top);
};

#undef ZRM_GRAPHIC

typedef cGraphicsFactoryInterface<cBasicGraphicsFactory> cBasicGraphicsFactoryInterface;
