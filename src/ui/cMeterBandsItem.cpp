/*
 * Works out the rectangles of a level meter from pixel positions measured down from the top.
 * PlaceRectangles lays down three unlit bands, then their lit parts, then the peak bar, and a part
 * without height is dropped on the way.
 */
#include "cMeterBandsItem.h"

#include "cRectangleNodes.h"

#include <QQmlEngine>

#include <algorithm>

const QColor cMeterBandsItem::UNLIT_COLOURS[3] = {QColor(0x55, 0x00, 0x00), QColor(0x55, 0x55, 0x00),
                                                   QColor(0x00, 0x55, 0x00)};
const QColor cMeterBandsItem::LIT_COLOURS[3] = {QColor(0xff, 0x00, 0x00), QColor(0xff, 0xff, 0x00),
                                                 QColor(0x00, 0xff, 0x00)};

void cMeterBandsItem::RegisterType()
{
    qmlRegisterType<cMeterBandsItem>("Tamarind", 1, 0, "MeterBands");
}

void cMeterBandsItem::setPeakShown(bool shown)
{
    if (Change(mPeakShown, shown))
        emit bandsChanged();
}

void cMeterBandsItem::PlaceRectangles(cRectangleNodes& nodes) const
{
    const qreal w = width();
    const qreal h = height();
    // A part from its top down by its height (nothing unless above zero).
    auto place = [&nodes, w](qreal top, qreal height, const QColor& colour) {
        if (height > 0)
            nodes.Place(QRectF(0, top, w, height), colour);
    };
    const qreal upper = mUpperMarkY;
    const qreal lower = mLowerMarkY;
    // The bands, unlit.
    place(0, upper, UNLIT_COLOURS[0]);
    place(upper, lower - upper, UNLIT_COLOURS[1]);
    place(lower, h - lower, UNLIT_COLOURS[2]);
    // Lit from the level down, band by band.
    const qreal litRed = std::max<qreal>(0, mLevelY);
    place(litRed, upper - litRed, LIT_COLOURS[0]);
    const qreal litYellow = std::max(upper, mLevelY);
    place(litYellow, lower - litYellow, LIT_COLOURS[1]);
    const qreal litGreen = std::max(lower, mLevelY);
    place(litGreen, h - litGreen, LIT_COLOURS[2]);
    // The peak bar in its band's colour.
    if (mPeakShown) {
        const int band = mPeakY < upper ? 0 : mPeakY < lower ? 1 : 2;
        place(mPeakY, std::min(mPeakThickness, h - mPeakY), LIT_COLOURS[band]);
    }
}
