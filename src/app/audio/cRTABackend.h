#pragma once
// The application's side of the 31-band third-octave analyser on the
// monitor signal: the left and right band meters from "SM Meter Repeater"
// (5496 + band and 5527 + band), a combined 31-band object fed by 5620 with
// the loudest band from 5621, and the monitor level and mute of the unit's
// "Monitor Manager" (4098, 4099). The RTA page and the graphic-EQ editor
// draw them.
//
// Threads: band levels arrive on the syscall thread and are stored there;
// valueChanged reaches QML through Qt's queued delivery. Construction and
// UnregisterAndDeleteLater run on the GUI thread.

#include "QQmlObjectListModel.h"
#include "TBNetTypes.h"
#include "cNetObject.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSwitchDrivers.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>

class cAudioBackendServices;

// One band of the combined analyser: a level in 1/256 dB shown as a
// position between the bottom and the top of the meter.
class cRTABand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(GAIN bottomOfMeter READ bottomOfMeter WRITE setBottomOfMeter NOTIFY bottomOfMeterChanged)
    Q_PROPERTY(GAIN topOfMeter READ topOfMeter WRITE setTopOfMeter NOTIFY topOfMeterChanged)
public:
    static constexpr GAIN DEFAULT_BOTTOM = GAIN(-12288); // -48 dB
    static constexpr GAIN DEFAULT_TOP = 0;

    explicit cRTABand(QObject* parent = nullptr);

    // (level clamped to bottom..top - bottom) / (top - bottom); 0 for a
    // meter whose ends are equal or reversed.
    float value() const;
    GAIN bottomOfMeter() const { return mBottom.load(); }
    GAIN topOfMeter() const { return mTop.load(); }
    GAIN Level() const { return mLevel.load(); }

    void setBottomOfMeter(GAIN bottom);
    void setTopOfMeter(GAIN top);
    // Any thread: stores the level and emits valueChanged when it differs.
    void NewMeterValueLog(SWORD level);

signals:
    void valueChanged();
    void bottomOfMeterChanged(GAIN bottomOfMeter);
    void topOfMeterChanged(GAIN topOfMeter);

private:
    std::atomic<GAIN> mBottom{DEFAULT_BOTTOM};
    std::atomic<GAIN> mTop{DEFAULT_TOP};
    std::atomic<GAIN> mLevel{DEFAULT_BOTTOM};
};

// A net object of one parameter that takes the repeater's combined message
// (31 SWORD band levels, 1/256 dB, at offsets 0, 2, .. 60) into its bands.
class cRTANetObject : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cRTABand>* bands READ bands CONSTANT)
public:
    static constexpr int NUMBER_OF_BANDS = 31;

    cRTANetObject(const char* name, QObject* parent = nullptr);
    ~cRTANetObject() override;

    QQmlObjectListModel<cRTABand>* bands() const { return mBands; }
    cRTABand* Band(int index) const { return mBands->at(index); }

    // Queues a link from (path, parameter) to this object's 4096; no
    // datagram, no sync.
    void Link(const char* sourcePath, UWORD sourceParameter);

    void EntrypointMessage(cTBNetMessage& message) override;

private:
    QQmlObjectListModel<cRTABand>* mBands;
};

class cRTABackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> metersL READ metersL NOTIFY metersChanged)
    Q_PROPERTY(QList<QObject*> metersR READ metersR NOTIFY metersChanged)
    Q_PROPERTY(QStringList bandLabels READ bandLabels CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* muteDriver READ muteDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* levelDriver READ levelDriver CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cRTABand>* rtaMetersCombined READ rtaMetersCombined CONSTANT)
    Q_PROPERTY(cQtIntegerSwitchDriver* peakBandDriver READ peakBandDriver CONSTANT)
public:
    static constexpr int NUMBER_OF_BANDS = cRTANetObject::NUMBER_OF_BANDS;
    static constexpr UWORD LEFT_FIRST = 5496;
    static constexpr UWORD RIGHT_FIRST = 5527;
    static constexpr UWORD COMBINED = 5620;
    static constexpr UWORD PEAK_BAND = 5621;
    static constexpr UWORD MONITOR_LEVEL = 0x1002;
    static constexpr UWORD MONITOR_MUTE = 0x1003;
    // GAIN words of -60 dB (bottom, sent as off) to +10 dB.
    static constexpr UWORD LEVEL_MIN = 0x4400;
    static constexpr UWORD LEVEL_MAX = 0x8A00;

    explicit cRTABackend(cAudioBackendServices& manager);
    ~cRTABackend() override;

    QList<QObject*> metersL() const { return mMetersL; }
    QList<QObject*> metersR() const { return mMetersR; }
    QStringList bandLabels() const { return mBandLabels; }
    cQtBooleanSwitchDriver* muteDriver() const { return mMuteDriver; }
    cQtSignalSlotContinuousControllerDriver* levelDriver() const { return mLevelDriver; }
    cQtIntegerSwitchDriver* peakBandDriver() const { return mPeakBandDriver; }
    QQmlObjectListModel<cRTABand>* rtaMetersCombined() const;
    cRTANetObject* CombinedObject() const { return mCombined; }

    void UnregisterAndDeleteLater();

signals:
    void metersChanged();

private:
    cAudioBackendServices& mManager;
    QList<QObject*> mMetersL;
    QList<QObject*> mMetersR;
    QStringList mBandLabels;
    cQtBooleanSwitchDriver* mMuteDriver = nullptr;
    cQtSignalSlotContinuousControllerDriver* mLevelDriver = nullptr;
    cRTANetObject* mCombined = nullptr;
    cQtIntegerSwitchDriver* mPeakBandDriver = nullptr;
};
