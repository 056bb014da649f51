#pragma once
// The response curve of one graphic EQ: the sum in dB of the magnitude
// responses of the 28 band sections the unit designed, read from a
// cGEQDriverInterface. One point per pixel column on a logarithmic
// frequency grid from graphMinFreq to graphMaxFreq; each band's response is
// kept, so that one band's change costs one band's evaluation and the
// update of the total (a redraw reads every band from the driver but works
// out again only those whose words changed). Changes are gathered on a zero-interval timer, so a
// burst of them costs one pass and one path rebuild.
//
// Vertical scale: +24 dB at the top edge, -30 dB at the bottom (54 dB over
// the height). Filters run at 96 kHz. GUI thread only; the driver's signals
// arrive queued.

#include "TBNetTypes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <complex>
#include <vector>

class cGEQDriverInterface;
class QPainterPathWrapper;
class QQmlVariantListModel;

class cGEQGraphBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cGEQDriverInterface* driver READ driver WRITE setDriver NOTIFY driverChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(QPainterPathWrapper* path READ path CONSTANT)
    Q_PROPERTY(QQmlVariantListModel* bandFrequencies READ bandFrequencies CONSTANT)
    Q_PROPERTY(QQmlVariantListModel* bandLabels READ bandLabels CONSTANT)
    Q_PROPERTY(double graphMinFreq READ graphMinFreq WRITE setGraphMinFreq NOTIFY graphMinFreqChanged)
    Q_PROPERTY(double graphMaxFreq READ graphMaxFreq WRITE setGraphMaxFreq NOTIFY graphMaxFreqChanged)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY bypassedChanged)
public:
    static constexpr int NUMBER_OF_BANDS = 28;
    static constexpr double SAMPLE_RATE = 96000.0;
    static constexpr double TOP_DB = 24.0;
    static constexpr double RANGE_DB = 54.0;
    static constexpr double SILENT_DB = -80.0;

    explicit cGEQGraphBackend(QObject* parent = nullptr);
    ~cGEQGraphBackend() override;

    cGEQDriverInterface* driver() const { return mDriver; }
    double height() const { return mHeight; }
    double width() const { return mWidth; }
    QPainterPathWrapper* path() const { return mPath; }
    QQmlVariantListModel* bandFrequencies() const { return mBandFrequencies; }
    QQmlVariantListModel* bandLabels() const { return mBandLabels; }
    double graphMinFreq() const { return mMinFreq; }
    double graphMaxFreq() const { return mMaxFreq; }
    bool bypassed() const { return mBypassed; }

    // The summed response in dB at every column, and one band's.
    const std::vector<double>& Total() const { return mTotal; }
    const std::vector<double>& BandResponse(int band) const;
    bool IsReady() const { return mReady; }
    bool IsPassPending() const { return mTimerId != 0; }

    // The band labels every graph shows ("31" .. "16k").
    static const QStringList& BandLabelTexts();

signals:
    void RequestGraphRedraw();
    void heightChanged();
    void widthChanged();
    void driverChanged();
    void graphMinFreqChanged();
    void graphMaxFreqChanged();
    void bypassedChanged();

public slots:
    void setHeight(double height);
    void setWidth(double width);
    void setDriver(cGEQDriverInterface* driver);
    void SetBypassed(bool bypassed);
    void SetBandData(int band, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2);
    double getGraphPosFromGain(double gain) const;
    double getGraphPosFromFreq(double frequency) const;
    void setGraphMinFreq(double frequency);
    void setGraphMaxFreq(double frequency);

private slots:
    void CalculateBiQuad(int band, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2, bool UpdatePath = true);
    void UpdateGraph();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct sWords {
        SLONG mWords[5] = {};
    };

    void Resize();
    void DisconnectDriver();

    bool mReady = false;
    float mPixelsPerDB = 0.0f;
    quint32 mDirtyBands = 0;
    sWords mBandWords[NUMBER_OF_BANDS];
    std::vector<double> mBandResponses[NUMBER_OF_BANDS];
    std::vector<double> mTotal;
    // e^(-jw) at every column.
    std::vector<std::complex<double>> mGrid;
    bool mBypassed = false;
    double mHeight = 0.0;
    double mWidth = 0.0;
    QPointer<cGEQDriverInterface> mDriver;
    QPainterPathWrapper* mPath;
    QQmlVariantListModel* mBandFrequencies;
    QQmlVariantListModel* mBandLabels;
    double mMinFreq = 30.0;
    double mMaxFreq = 22500.0;
    int mTimerId = 0;
};
