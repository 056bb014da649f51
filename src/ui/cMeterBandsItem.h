#pragma once
// The drawn bar of a level meter (TamarindMeter): from the top, a red band
// down to the upper mark, a yellow one down to the lower mark and a green
// one below, each dark above the level and lit from the level down, and
// the peak bar in the colour of the band its top lies in. One item with a
// rectangle node per part, rather than an item and its bindings per part:
// a channel list shows dozens of meters.
//
// Positions are pixels from the item's top: levelY where the lit part
// starts, peakY the peak bar's top, upperMarkY and lowerMarkY the band
// boundaries. The peak bar is peakThickness high, cut at the bottom, and
// drawn only while peakShown. Edges land on whole pixels, rounded as an
// aliased fill rounds them.
//
// Threads: GUI thread; drawn on the render thread while the GUI thread
// waits.

#include "cRectanglesItem.h"

#include <QColor>

class cMeterBandsItem : public cRectanglesItem
{
    Q_OBJECT
    Q_PROPERTY(qreal levelY READ levelY WRITE setLevelY NOTIFY bandsChanged)
    Q_PROPERTY(qreal peakY READ peakY WRITE setPeakY NOTIFY bandsChanged)
    Q_PROPERTY(qreal peakThickness READ peakThickness WRITE setPeakThickness NOTIFY bandsChanged)
    Q_PROPERTY(bool peakShown READ peakShown WRITE setPeakShown NOTIFY bandsChanged)
    Q_PROPERTY(qreal upperMarkY READ upperMarkY WRITE setUpperMarkY NOTIFY bandsChanged)
    Q_PROPERTY(qreal lowerMarkY READ lowerMarkY WRITE setLowerMarkY NOTIFY bandsChanged)
public:
    // Unlit and lit colours of the three bands, top down.
    static const QColor UNLIT_COLOURS[3];
    static const QColor LIT_COLOURS[3];

    using cRectanglesItem::cRectanglesItem;

    static void RegisterType();

    qreal levelY() const { return mLevelY; }
    void setLevelY(qreal y) { Set(mLevelY, y); }
    qreal peakY() const { return mPeakY; }
    void setPeakY(qreal y) { Set(mPeakY, y); }
    qreal peakThickness() const { return mPeakThickness; }
    void setPeakThickness(qreal thickness) { Set(mPeakThickness, thickness); }
    bool peakShown() const { return mPeakShown; }
    void setPeakShown(bool shown);
    qreal upperMarkY() const { return mUpperMarkY; }
    void setUpperMarkY(qreal y) { Set(mUpperMarkY, y); }
    qreal lowerMarkY() const { return mLowerMarkY; }
    void setLowerMarkY(qreal y) { Set(mLowerMarkY, y); }

signals:
    void bandsChanged();

protected:
    void PlaceRectangles(cRectangleNodes& nodes) const override;

private:
    void Set(qreal& field, qreal value)
    {
        if (Change(field, value))
            emit bandsChanged();
    }

    qreal mLevelY = 0;
    qreal mPeakY = 0;
    qreal mPeakThickness = 2;
    bool mPeakShown = false;
    qreal mUpperMarkY = 0;
    qreal mLowerMarkY = 0;
};
