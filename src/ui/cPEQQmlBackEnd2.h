#pragma once
// The engine of every parametric-EQ graph: maps frequency (by frequency
// word, so logarithmically) and gain (linearly in dB) onto pixels, builds
// the scale grid and labels, keeps the band items, follows a band-value
// source (cPEQDriverInterface), recomputes changed band curves on a 20 ms
// tick and sums them into the combined curve. Every shown graph shares one
// tick timer: a strip list shows a dozen graphs, and one wake-up a tick
// serves them all. Curves reach QML through
// QPainterPathWrapper objects. Created by QML; GUI thread only.

#include "TBNetTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QVector>

#include "cPEQDriverInterface.h"
class cPEQQmlBandBase2;
class cPEQScaleText;
class QPainterPathWrapper;
class QQuickItem;
class QTimer;

class cPEQQmlBackEnd2 : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cPEQDriverInterface* driver READ driver WRITE setDriver NOTIFY driverChanged)
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMinor READ svgPathDataScaleMinor CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMajor READ svgPathDataScaleMajor CONSTANT)
    Q_PROPERTY(QQmlListProperty<cPEQScaleText> scaleTextList READ scaleTextList NOTIFY scaleTextListChanged)
    Q_PROPERTY(QQmlListProperty<cPEQQmlBandBase2> bandList READ bandList NOTIFY bandListChanged)
    Q_PROPERTY(double zeroYPos READ zeroYPos NOTIFY zeroYPosChanged)
    Q_PROPERTY(int gainRangeMin READ gainRangeMin WRITE setGainRangeMin)
    Q_PROPERTY(int gainRangeMax READ gainRangeMax WRITE setGainRangeMax)
    Q_PROPERTY(bool overviewMode READ overviewMode WRITE setOverviewMode NOTIFY overviewModeChanged)
    Q_PROPERTY(bool fillFromMin READ fillFromMin WRITE setFillFromMin NOTIFY fillFromMinChanged)
    Q_PROPERTY(bool allowSizeChanges READ allowSizeChanges WRITE setAllowSizeChanges NOTIFY allowSizeChangesChanged)
    Q_PROPERTY(float yScaleMargin READ yScaleMargin WRITE setYScaleMargin NOTIFY yScaleMarginChanged)
    Q_PROPERTY(float xScaleMargin READ xScaleMargin WRITE setXScaleMargin NOTIFY xScaleMarginChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(QPainterPathWrapper* combinedPath READ combinedPath CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* combinedPathLine READ combinedPathLine CONSTANT)
    Q_PROPERTY(bool fullyBypassed READ fullyBypassed NOTIFY fullyBypassedChanged)
    // False while the driver has no values yet (cPEQDriverInterface::
    // HasValues): the curves and handles, worked out from defaults that are
    // no EQ's, are not to be shown. Once they come, the curves are worked
    // out from them before this turns true.
    Q_PROPERTY(bool hasValues READ hasValues NOTIFY hasValuesChanged)
public:
    explicit cPEQQmlBackEnd2(QObject* parent = nullptr);
    ~cPEQQmlBackEnd2() override;

    cPEQDriverInterface* driver() const { return mDriver; }
    void setDriver(cPEQDriverInterface* driver);
    QPainterPathWrapper* svgPathDataScaleMinor() const { return mScaleMinor; }
    QPainterPathWrapper* svgPathDataScaleMajor() const { return mScaleMajor; }
    QQmlListProperty<cPEQScaleText> scaleTextList();
    QQmlListProperty<cPEQQmlBandBase2> bandList();
    double zeroYPos() const;
    int gainRangeMin() const { return mGainRangeMin; }
    int gainRangeMax() const { return mGainRangeMax; }
    void setGainRangeMin(int dB);
    void setGainRangeMax(int dB);
    bool overviewMode() const { return mOverviewMode; }
    void setOverviewMode(bool overview) { mOverviewMode = overview; }
    bool fillFromMin() const { return mFillFromMin; }
    void setFillFromMin(bool fill) { mFillFromMin = fill; }
    bool allowSizeChanges() const { return mAllowSizeChanges; }
    void setAllowSizeChanges(bool allow);
    float yScaleMargin() const { return float(mYScaleMargin); }
    float xScaleMargin() const { return float(mXScaleMargin); }
    void setYScaleMargin(float margin);
    void setXScaleMargin(float margin);
    double height() const { return mHeight; }
    double width() const { return mWidth; }
    QPainterPathWrapper* combinedPath() const { return mCombinedPath; }
    QPainterPathWrapper* combinedPathLine() const { return mCombinedPathLine; }
    bool fullyBypassed() const { return mFullyBypassed; }
    bool hasValues() const { return mHasValues; }

    Q_INVOKABLE void setQMLPEQObjectAndStart(QQuickItem* QMLPEQ);
    // Distance change between two touch points in mm, for every selected band.
    Q_INVOKABLE void setPinchDelta(double PinchDelta);

    // Mappings. Gain in dB; y and x in pixels; frequency as a frequency word.
    double GetGraphPosFromGain(double gain) const;
    double GetGainFromGraphPos(UWORD y) const;
    UWORD GetFreqFromGraphPos(UWORD x) const;
    double GetGraphPosFromFreq(UWORD freq) const;

    int PixelWidth() const { return mPixelWidth; }
    int PixelHeight() const { return mPixelHeight; }
    double PixelsPerDB() const { return mPixelsPerDB; }
    UWORD FreqWordMin() const { return mFreqWordMin; }
    UWORD FreqWordMax() const { return mFreqWordMax; }
    const QList<cPEQQmlBandBase2*>& Bands() const { return mBands; }
    const QList<cPEQScaleText*>& ScaleTexts() const { return mScaleTexts; }
    // The last combined sum in dB, one value per pixel column.
    const QVector<double>& CombinedResponse() const { return mCombinedSum; }

    GAIN GetBandGain(uint BandIndex) const;
    UWORD GetBandFreq(uint BandIndex) const;
    UWORD GetBandQualityFactor(uint BandIndex) const;
    UWORD GetBandFreqRangeMin(uint BandIndex) const;
    UWORD GetBandFreqRangeMax(uint BandIndex) const;
    UBYTE GetBandType(uint BandIndex) const;
    // Clears the driver and sets it again, which re-reads every band.
    void ResetDriver();

    void AppendBand(cPEQQmlBandBase2* band);
    void ClearBands();

public slots:
    void InternalActionTick();
    void SetBandGain(uint BandIndex, GAIN Gain);
    void SetBandFreq(uint BandIndex, UWORD Freq);
    void SetBandQualityFactor(uint BandIndex, UWORD QualityFactor);
    void SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax);
    void SetBandType(uint BandIndex, UBYTE Type);
    void SetBypass(uint BandIndex, bool Bypass);
    void SetFullyBypassed(bool Bypass);
    void BandFreqChanged(int BandIndex);
    void BandGainChanged(int BandIndex);
    void BandQualityFactorChanged(int BandIndex);
    void BandFreqRangeChanged(int BandIndex);
    void BandTypeChanged(int BandIndex);
    void PEQDriverDestroyed();
    void DriverHasValuesSlot();
    void qmlSizeChanged();
    void setHeight(double height);
    void setWidth(double width);

signals:
    void driverChanged();
    void scaleTextListChanged();
    void bandListChanged();
    void zeroYPosChanged();
    void overviewModeChanged();
    void fillFromMinChanged();
    void allowSizeChangesChanged();
    void yScaleMarginChanged();
    void xScaleMarginChanged();
    void heightChanged(double height);
    void widthChanged(double width);
    void fullyBypassedChanged(bool fullyBypassed);
    void hasValuesChanged();
    void fillCurvesChanged();
    void combinedPathChanged();

private:
    // Ticks the graph while its item is visible (GUI thread).
    void UpdateTicking();
    void SetTicking(bool on);
    // The shared timer's tick: every ticking graph's InternalActionTick.
    static void TickAll();
    // The band at that index, or null (traced, with the index when asked).
    cPEQQmlBandBase2* BandAt(uint BandIndex, bool traceIndex) const;
    void InitBasedOnSize();
    void UpdateScale();
    void UpdateCombinedCalculation();
    void ClearScaleTexts();
    void ForgetBand(QObject* band);

    static void AppendBand(QQmlListProperty<cPEQQmlBandBase2>* list, cPEQQmlBandBase2* band);
    static int BandCount(QQmlListProperty<cPEQQmlBandBase2>* list);
    static cPEQQmlBandBase2* BandAt(QQmlListProperty<cPEQQmlBandBase2>* list, int index);
    static void ClearBands(QQmlListProperty<cPEQQmlBandBase2>* list);
    static int ScaleTextCount(QQmlListProperty<cPEQScaleText>* list);
    static cPEQScaleText* ScaleTextAt(QQmlListProperty<cPEQScaleText>* list, int index);

    QPointer<cPEQDriverInterface> mDriver;
    QQuickItem* mQmlItem = nullptr;
    bool mStarted = false;
    bool mTicking = false;
    bool mAllowSizeChanges = false;
    int mPixelWidth = 649;
    int mPixelHeight = 325;
    double mPixelsPerDB;
    double mXScaleMargin = 0.0;
    double mYScaleMargin = 0.0;
    UWORD mFreqWordMin;
    UWORD mFreqWordMax;
    signed char mGainRangeMin = -20;
    signed char mGainRangeMax = 20;
    bool mCombinedDirty = false;
    bool mScaleChanged = false;
    bool mFillFromMin = false;
    bool mOverviewMode = false;
    bool mFullyBypassed = false;
    bool mHasValues = true;
    bool mResettingDriver = false;
    double mHeight = 10.0;
    double mWidth = 10.0;
    QPainterPathWrapper* mCombinedPath;
    QPainterPathWrapper* mCombinedPathLine;
    QPainterPathWrapper* mScaleMinor;
    QPainterPathWrapper* mScaleMajor;
    QList<cPEQQmlBandBase2*> mBands;
    // The same bands in append order, for the combined sum.
    QVector<cPEQQmlBandBase2*> mBandsAppended;
    QList<cPEQScaleText*> mScaleTexts;
    QVector<double> mCombinedSum;
};
