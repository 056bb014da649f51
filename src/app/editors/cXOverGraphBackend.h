#pragma once
// What the crossover page's graph shows for one zone: a fixed frequency
// (20 Hz - 20 kHz) and level (-40 dB to +5 dB) grid with its labels, one
// straight-line (asymptotic) response per crossover way and the x of each
// crossover point. It reads the zone backend's crossover drivers and
// writes nothing to the unit.
//
// Graph pixels: 750 x 180; x of a frequency word w is
// 750 * (w - Fmin) / (Fmax - Fmin) in single precision, Fmin and Fmax the
// words of 20 Hz and 20 kHz; y of a level L dB is (5 - L) * 4 + 0.5.
// Frequency words run 4608 per octave, so a slope of s dB/octave covers
// 4608 / s words per dB.
//
// GUI thread. Changes of the shown zone coalesce into one redraw 20 ms
// after the first.

#include "TBNetTypes.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QQmlListProperty>

class QPainterPathWrapper;
class QTimer;
class cPEQScaleText;
class cSystemManager;

class cXOverGraphBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMinor READ svgPathDataScaleMinor CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMajor READ svgPathDataScaleMajor CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine0 READ xoverLine0 CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine1 READ xoverLine1 CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine2 READ xoverLine2 CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine3 READ xoverLine3 CONSTANT)
    Q_PROPERTY(QQmlListProperty<cPEQScaleText> scaleTextList READ scaleTextList NOTIFY scaleTextListChanged)
    Q_PROPERTY(QColor colourLine0 READ colourLine0 CONSTANT)
    Q_PROPERTY(QColor colourLine1 READ colourLine1 CONSTANT)
    Q_PROPERTY(QColor colourLine2 READ colourLine2 CONSTANT)
    Q_PROPERTY(QColor colourLine3 READ colourLine3 CONSTANT)
    Q_PROPERTY(int numberOfXOvers READ numberOfXOvers NOTIFY numberOfXOversChanged)
    Q_PROPERTY(float xFreq0 READ xFreq0 NOTIFY xFreq0Changed)
    Q_PROPERTY(float xFreq1 READ xFreq1 NOTIFY xFreq1Changed)
    Q_PROPERTY(float xFreq2 READ xFreq2 NOTIFY xFreq2Changed)
    Q_PROPERTY(UWORD uwordFMin READ uwordFMin CONSTANT)
    Q_PROPERTY(UWORD uwordFMax READ uwordFMax CONSTANT)
    Q_PROPERTY(float xFMin READ xFMin CONSTANT)
    Q_PROPERTY(float xFMax READ xFMax CONSTANT)
    Q_PROPERTY(float floatdBMin READ floatdBMin CONSTANT)
    Q_PROPERTY(float floatdBMax READ floatdBMax CONSTANT)
    Q_PROPERTY(float ydBMin READ ydBMin CONSTANT)
    Q_PROPERTY(float ydBMax READ ydBMax CONSTANT)
    Q_PROPERTY(int height READ height NOTIFY heightChanged)
    Q_PROPERTY(int width READ width NOTIFY widthChanged)
public:
    static constexpr int GRAPH_WIDTH = 750;
    static constexpr int GRAPH_HEIGHT = 180;
    static constexpr double PIXELS_PER_DB = 4.0;
    static constexpr double BOTTOM_MARGIN = 12.0;
    static constexpr double LEFT_MARGIN = 12.0;
    static constexpr int DB_BOTTOM = -40;
    static constexpr int DB_TOP = 5;
    static constexpr int UPDATE_DELAY_MS = 20;

    explicit cXOverGraphBackend(cSystemManager& manager);
    ~cXOverGraphBackend() override;

    QPainterPathWrapper* svgPathDataScaleMinor() const { return mScaleMinor; }
    QPainterPathWrapper* svgPathDataScaleMajor() const { return mScaleMajor; }
    QPainterPathWrapper* xoverLine0() const { return mLines[0]; }
    QPainterPathWrapper* xoverLine1() const { return mLines[1]; }
    QPainterPathWrapper* xoverLine2() const { return mLines[2]; }
    QPainterPathWrapper* xoverLine3() const { return mLines[3]; }
    QPainterPathWrapper* Line(int way) const { return way >= 0 && way < 4 ? mLines[way] : nullptr; }
    QQmlListProperty<cPEQScaleText> scaleTextList();
    const QList<cPEQScaleText*>& ScaleTexts() const { return mScaleTexts; }
    QColor colourLine0() const { return lineColour(0); }
    QColor colourLine1() const { return lineColour(1); }
    QColor colourLine2() const { return lineColour(2); }
    QColor colourLine3() const { return lineColour(3); }
    int numberOfXOvers() const { return mWays; }
    float xFreq0() const { return mXFreq[0]; }
    float xFreq1() const { return mXFreq[1]; }
    float xFreq2() const { return mXFreq[2]; }
    UWORD uwordFMin() const { return mFMinWord; }
    UWORD uwordFMax() const { return mFMaxWord; }
    float xFMin() const { return GetGraphPosFromFreq(mFMinWord); }
    float xFMax() const { return GetGraphPosFromFreq(mFMaxWord); }
    float floatdBMin() const { return float(DB_BOTTOM); }
    float floatdBMax() const { return float(DB_TOP); }
    float ydBMin() const { return float(GetGraphPosFromdB(DB_BOTTOM)); }
    float ydBMax() const { return float(GetGraphPosFromdB(DB_TOP)); }
    int height() const { return GRAPH_HEIGHT; }
    int width() const { return GRAPH_WIDTH; }
    int Zone() const { return mZone; }

    float GetGraphPosFromFreq(double word) const;
    double GetGraphPosFromdB(double dB) const;
    // dB per octave of a slope index: 0 12, 1 18, 2 24, 3 12, 4 24, 5 6,
    // anything else 24.
    static int SlopeToDBPerOctave(int slope);

    // zone -1 (none) to 63; anything else is refused with a trace.
    Q_INVOKABLE void setZone(int zone);
    Q_INVOKABLE QColor lineColour(int way) const;

    void ConnectZoneSignals();
    void DisconnectZoneSignals();
    void ClearScaleTextList();
    void InitBasedOnSize() {}
    void UpdateCombinedCalculation() {}

signals:
    void scaleTextListChanged();
    void xFreq0Changed();
    void xFreq1Changed();
    void xFreq2Changed();
    void heightChanged();
    void widthChanged();
    void numberOfXOversChanged();

public slots:
    void UpdateVisuals();
    void ScheduleUpdate();

private:
    void BuildScale();
    void AddScaleText(const QString& text, const QPointF& position);

    cSystemManager& mManager;
    QPainterPathWrapper* mScaleMinor;
    QPainterPathWrapper* mScaleMajor;
    QPainterPathWrapper* mLines[4];
    UWORD mFMinWord;
    UWORD mFMaxWord;
    bool mScaleBuilt = false;
    int mWays = 0;
    float mXFreq[3] = {0.0f, 0.0f, 0.0f};
    QList<cPEQScaleText*> mScaleTexts;
    int mZone = -1;
    bool mUpdatePending = false;
    QTimer* mUpdateTimer;
    QMetaObject::Connection mZoneConnection;
};
