/*
 * Builds the brush of a fill. The shorter constructors all end in the longest one, which marks the
 * fill as a gradient; the two for a single colour take that mark back in their bodies. The
 * CreateBrush overloads only choose the two end points and leave the brush to GradientBrush.
 */
#include "sFillStyle.h"

#include <QLinearGradient>

sFillStyle::sFillStyle()
    : sFillStyle(false, Qt::black, Qt::black, Qt::black, false, 0.0, 0.5, 1.0)
{
    // The constructor delegated to has set this to true. A delegating constructor may not
    // initialise members itself, so the change has to stand in the body.
    mGradient = false;
}

sFillStyle::sFillStyle(const QColor& colour)
    : sFillStyle(false, colour, QColor(), QColor(), false, 0.0, 0.5, 1.0)
{
    mGradient = false;
}

sFillStyle::sFillStyle(bool horizontal, const QColor& start, const QColor& end)
    : sFillStyle(horizontal, start, QColor(), end, false, 0.0, 0.5, 1.0)
{
}

sFillStyle::sFillStyle(bool horizontal, const QColor& start, const QColor& middle,
                       const QColor& end)
    : sFillStyle(horizontal, start, middle, end, true, 0.0, 0.5, 1.0)
{
}

sFillStyle::sFillStyle(bool horizontal, const QColor& start, const QColor& middle,
                       const QColor& end, bool hasMiddle, double startPosition,
                       double middlePosition, double endPosition)
    : mGradient(true), mHorizontal(horizontal), mStartColour(start), mMiddleColour(middle),
      mEndColour(end), mMiddle(hasMiddle), mStartPosition(startPosition),
      mMiddlePosition(middlePosition), mEndPosition(endPosition)
{
}

QBrush sFillStyle::GradientBrush(const QPointF& from, const QPointF& to) const
{
    if (!mGradient)
        return QBrush(mStartColour);
    QLinearGradient gradient(from, to);
    gradient.setColorAt(mStartPosition, mStartColour);
    // A two-colour fill carries an invalid QColor as its middle; this test keeps it out of the
    // gradient.
    if (mMiddle)
        gradient.setColorAt(mMiddlePosition, mMiddleColour);
    gradient.setColorAt(mEndPosition, mEndColour);
    return QBrush(gradient);
}

QBrush sFillStyle::CreateBrush() const
{
    return GradientBrush(QPointF(0, 0), QPointF(1, 1));
}

QBrush sFillStyle::CreateBrush(const QSizeF& size) const
{
    return GradientBrush(QPointF(0, 0),
                         mHorizontal ? QPointF(size.width(), 0) : QPointF(0, size.height()));
}

QBrush sFillStyle::CreateBrush(const QRectF& rect) const
{
    return GradientBrush(rect.topLeft(), mHorizontal ? rect.topRight() : rect.bottomLeft());
}
