#pragma once
// Horizontal lines across an item, centred as a block on its height: count
// lines of lineHeight pixels, lineGap apart, in one colour, each reaching
// overhang pixels past both ends (a strip's signal lines meet the boxes'
// borders). One item with a rectangle node per line, rather than an item
// per line: a channel list draws a few hundred.
//
// Threads: GUI thread; drawn on the render thread while the GUI thread
// waits.

#include "cRectanglesItem.h"

#include <QColor>

class cLinesItem : public cRectanglesItem
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY linesChanged)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY linesChanged)
    Q_PROPERTY(qreal lineGap READ lineGap WRITE setLineGap NOTIFY linesChanged)
    Q_PROPERTY(qreal overhang READ overhang WRITE setOverhang NOTIFY linesChanged)
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY linesChanged)
public:
    using cRectanglesItem::cRectanglesItem;

    static void RegisterType();

    int count() const { return mCount; }
    void setCount(int count);
    qreal lineHeight() const { return mLineHeight; }
    void setLineHeight(qreal height);
    qreal lineGap() const { return mLineGap; }
    void setLineGap(qreal gap);
    qreal overhang() const { return mOverhang; }
    void setOverhang(qreal overhang);
    QColor colour() const { return mColour; }
    void setColour(const QColor& colour);

signals:
    void linesChanged();

protected:
    void PlaceRectangles(cRectangleNodes& nodes) const override;

private:
    int mCount = 0;
    qreal mLineHeight = 2;
    qreal mLineGap = 5;
    qreal mOverhang = 0;
    QColor mColour = Qt::white;
};
