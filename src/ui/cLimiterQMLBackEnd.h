#pragma once
// The static transfer curve of a zone limiter for the limiter graph: on a
// -22 dB to +20 dB square, a 45-degree line up to the threshold and flat
// above it. Created by QML; GUI thread only.

#include <QPointF>
#include <QQuickItem>

class QPainterPathWrapper;

class cLimiterQMLBackEnd : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int numberOfPoints READ numberOfPoints WRITE setNumberOfPoints NOTIFY numberOfPointsChanged)
    Q_PROPERTY(float threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(QPainterPathWrapper* yPixelCoords READ yPixelCoords CONSTANT)
    Q_PROPERTY(QPointF thresholdDragPoint READ thresholdDragPoint NOTIFY thresholdDragPointChanged)
public:
    explicit cLimiterQMLBackEnd(QQuickItem* parent = nullptr);

    int numberOfPoints() const { return mNumberOfPoints; }
    float threshold() const { return float(mThreshold); }
    QPainterPathWrapper* yPixelCoords() const { return mYPixelCoords; }
    // Never moves from (0, 0): the graph places its threshold handle itself.
    QPointF thresholdDragPoint() const { return mThresholdDragPoint; }

    virtual void UpdateGraphLine();

public slots:
    void setThreshold(float threshold);
    // Kept for the graph's binding; the curve does not depend on it.
    void setNumberOfPoints(int points);
    void updateLineCalculation();

signals:
    void numberOfPointsChanged(int numberOfPoints);
    void thresholdChanged();
    void thresholdDragPointChanged();

private:
    QPainterPathWrapper* mYPixelCoords;
    double mThreshold = 0.0;
    QPointF mThresholdDragPoint;
    int mNumberOfPoints = 20;
};
