#pragma once
// How an area is filled: one colour, or a linear gradient of two or three
// colours, turned into a brush for a size or a rectangle.

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <QSizeF>

struct sFillStyle {
    sFillStyle();
    explicit sFillStyle(const QColor& colour);
    sFillStyle(bool horizontal, const QColor& start, const QColor& end);
    sFillStyle(bool horizontal, const QColor& start, const QColor& middle, const QColor& end);
    sFillStyle(bool horizontal, const QColor& start, const QColor& middle, const QColor& end,
               bool hasMiddle, double startPosition, double middlePosition, double endPosition);

    // Solid: the start colour. Gradient: from (0, 0) to (1, 1).
    QBrush CreateBrush() const;
    // Gradient from (0, 0) to (width, 0) when horizontal, else to (0, height).
    QBrush CreateBrush(const QSizeF& size) const;
    // Gradient from the top-left corner to the top-right corner when
    // horizontal, else to the bottom-left corner.
    QBrush CreateBrush(const QRectF& rect) const;

    bool mGradient;
    bool mHorizontal;
    QColor mStartColour;
    QColor mMiddleColour;
    QColor mEndColour;
    bool mMiddle;
    double mStartPosition;
    double mMiddlePosition;
    double mEndPosition;

private:
    QBrush GradientBrush(const QPointF& from, const QPointF& to) const;
};
