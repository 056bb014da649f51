#pragma once
// The static transfer curve of a channel compressor (output level against
// input level) for the compressor graph: 'numberOfPoints' points, point i
// at x = i, from -66 dB up toward 0 dB on both axes, in an item whose 0 dB
// (the top) is +20 dB on the compressor's own scale. Also the threshold and
// ratio drag points on the curve. Created by QML; GUI thread only.

#include <QPointF>
#include <QQuickItem>

class QPainterPathWrapper;

class cCompQmlBackEnd : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int numberOfPoints READ numberOfPoints WRITE setNumberOfPoints NOTIFY numberOfPointsChanged)
    Q_PROPERTY(float makeUpGain READ makeUpGain WRITE setMakeUpGain NOTIFY makeUpGainChanged)
    Q_PROPERTY(float threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(int ratio READ ratio WRITE setRatio NOTIFY ratioChanged)
    Q_PROPERTY(bool softKnee READ softKnee WRITE setSoftKnee NOTIFY softKneeChanged)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QPainterPathWrapper* yPixelCoords READ yPixelCoords CONSTANT)
    Q_PROPERTY(double yPixelMakeupGain READ yPixelMakeupGain NOTIFY yPixelMakeupGainChanged)
    Q_PROPERTY(QPointF thresholdDragPoint READ thresholdDragPoint NOTIFY thresholdDragPointChanged)
    Q_PROPERTY(QPointF ratioDragPoint READ ratioDragPoint NOTIFY ratioDragPointChanged)
public:
    static constexpr int NUMBER_OF_RATIOS = 41;
    static constexpr int MIN_POINTS = 20;

    explicit cCompQmlBackEnd(QQuickItem* parent = nullptr);

    int numberOfPoints() const { return mNumberOfPoints; }
    float makeUpGain() const { return float(mMakeUpGain); }
    float threshold() const { return float(mThreshold); }
    int ratio() const { return mRatio; }
    bool softKnee() const { return mSoftKnee; }
    int type() const { return mType; }
    QPainterPathWrapper* yPixelCoords() const { return mYPixelCoords; }
    double yPixelMakeupGain() const { return mYPixelMakeupGain; }
    QPointF thresholdDragPoint() const { return mThresholdDragPoint; }
    QPointF ratioDragPoint() const { return mRatioDragPoint; }

    // The ratio of a table index (1 for an index outside the table), and
    // 1 / ratio - 1.
    static double GetRatio(int index);
    static double GetRatioCoeff(int index);
    // "2 : 1" and the like; "Infinity" for the last entry.
    static const char* GetRatioText(int index);

    // The curve for ratio coefficient a (1/ratio - 1), threshold term t
    // (ln of the threshold as a linear level, over 16) and the knee.
    void UpdateAsNormalCompressorGraphLine(double a, double t, bool soft);
    void UpdateAsCompressorGraphLine();

public slots:
    void setMakeUpGain(float gain);
    void setThreshold(float threshold);
    void setRatio(int index);
    void setSoftKnee(bool soft);
    void setType(int type);
    void setYPixelMakeupGain();
    void setNumberOfPoints(int points);
    void updateLineCalculation();

signals:
    void numberOfPointsChanged(int numberOfPoints);
    void makeUpGainChanged();
    void thresholdChanged();
    void ratioChanged();
    void softKneeChanged();
    void typeChanged();
    void yPixelMakeupGainChanged();
    void thresholdDragPointChanged();
    void ratioDragPointChanged(QPointF ratioDragPoint);

private:
    QPainterPathWrapper* mYPixelCoords;
    double mYPixelMakeupGain = 0.0;
    double mMakeUpGain = 0.0;
    double mThreshold = 0.0;
    int mRatio = 0;
    bool mSoftKnee = false;
    int mType = 0;
    QPointF mThresholdDragPoint;
    QPointF mRatioDragPoint;
    int mNumberOfPoints = MIN_POINTS;
};
