#include "cLimiterQMLBackEnd.h"

#include "QPainterPathWrapper.h"

#include <QPainterPath>

namespace {
// The graph's floor and span in dB.
constexpr double FLOOR_DB = 22.0;
constexpr double SPAN_DB = 42.0;
} // namespace

cLimiterQMLBackEnd::cLimiterQMLBackEnd(QQuickItem* parent)
    : QQuickItem(parent), mYPixelCoords(new QPainterPathWrapper(this))
{
    connect(this, &QQuickItem::heightChanged, this, &cLimiterQMLBackEnd::updateLineCalculation);
    // The corner's x follows the width as well.
    connect(this, &QQuickItem::widthChanged, this, &cLimiterQMLBackEnd::updateLineCalculation);
    UpdateGraphLine();
}

void cLimiterQMLBackEnd::setThreshold(float threshold)
{
    mThreshold = double(threshold);
    emit thresholdChanged();
    UpdateGraphLine();
}

void cLimiterQMLBackEnd::setNumberOfPoints(int points)
{
    if (points == mNumberOfPoints)
        return;
    mNumberOfPoints = points;
    emit numberOfPointsChanged(mNumberOfPoints);
    UpdateGraphLine();
}

void cLimiterQMLBackEnd::updateLineCalculation()
{
    UpdateGraphLine();
}

void cLimiterQMLBackEnd::UpdateGraphLine()
{
    // The threshold's place as a fraction of the square, in single precision.
    const double f = double(float((mThreshold + FLOOR_DB) / SPAN_DB));
    const double w = width();
    const double h = height();
    QPainterPath path;
    path.moveTo(0.0, h);
    path.lineTo(w * f, h - h * f);
    path.lineTo(w, h - h * f);
    emit thresholdDragPointChanged();
    mYPixelCoords->setPainterPath(path);
}
