#pragma once
// Feeds one QML meter from a cMeterNet of its own, made once the driver is
// named and linked by its owner to a meter parameter (usually of "SM Meter
// Repeater"). Levels arrive on the syscall thread: level and peak are one
// atomic pair, and the change signals are emitted on the driver's own (GUI)
// thread: the first level after an announcement posts one announcement,
// later levels only replace the pair it will show, so a GUI thread that
// falls behind a stream of levels shows the newest one instead of queueing
// every change. Steps and the reset flag are passed to the net object
// under the dispatch lock.
//
// A meter costs nothing while nothing shows it: the link its owner asks
// for (Link) is made only while something is connected to the level
// signals (a QML binding on value, peak or gainValue, or a C++ receiver),
// and removed again when the last one goes; the level then reads off until
// the next message after relinking. connectNotify may run on any thread:
// it only posts a look at Qt's receivers to the driver's thread, so a
// binding that is dropped and made again in one pass (a pooled strip
// changing channel) makes no link traffic.

#include "cMeterNet.h"
#include "cQmlNetObjectOwner.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

class cQtSignalSlotMeterDriver : public QObject, public cQmlNetObjectOwner<cMeterDisplayDriverBase>
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY
                   netObjectNameChanged)
    Q_PROPERTY(float value READ value NOTIFY FloatValueChanged)
    Q_PROPERTY(GAIN gainValue READ gainValue NOTIFY GainValueChanged)
    Q_PROPERTY(float peak READ peak NOTIFY PeakChanged)
    Q_PROPERTY(GAIN gainPeak READ gainPeak NOTIFY PeakChanged)
    Q_PROPERTY(GAIN bottomOfMeter READ bottomOfMeter WRITE setBottomOfMeter NOTIFY
                   BottomOfMeterChanged)
    Q_PROPERTY(GAIN topOfMeter READ topOfMeter WRITE setTopOfMeter NOTIFY TopOfMeterChanged)
    Q_PROPERTY(GAIN attackStep READ attackStep WRITE setAttackStep NOTIFY attackStepChanged)
    Q_PROPERTY(GAIN decayStep READ decayStep WRITE setDecayStep NOTIFY decayStepChanged)
    Q_PROPERTY(bool noBallistics READ noBallistics WRITE setNoBallistics NOTIFY
                   noBallisticsChanged)
public:
    enum eBallisticsSetting { BALLISTICS = 0, NO_BALLISTICS = 1 };

    // As QML makes it: -60 dB to 0 dB, instant attack, -3 dB decay per
    // message, starting off, with ballistics.
    explicit cQtSignalSlotMeterDriver(QObject* parent = nullptr);
    cQtSignalSlotMeterDriver(const char* name, GAIN bottomOfMeter, GAIN topOfMeter,
                             GAIN attackStep, GAIN decayStep, bool startAtZero,
                             eBallisticsSetting setting, QObject* parent = nullptr);
    cQtSignalSlotMeterDriver(QObject* parent, const char* name, GAIN bottomOfMeter,
                             GAIN topOfMeter, GAIN attackStep, GAIN decayStep, bool startAtZero,
                             eBallisticsSetting setting);
    ~cQtSignalSlotMeterDriver() override;

    // A second name is refused (traced): the first net object stays.
    void setNetObjectName(const QString& name);

    float value() const { return PositionOf(gainValue()); }
    GAIN gainValue() const { return LevelOf(mLevels.load(std::memory_order_relaxed)); }
    float peak() const { return PositionOf(gainPeak()); }
    GAIN gainPeak() const { return PeakOf(mLevels.load(std::memory_order_relaxed)); }
    GAIN bottomOfMeter() const { return mBottom.load(std::memory_order_relaxed); }
    GAIN topOfMeter() const { return mTop.load(std::memory_order_relaxed); }
    GAIN attackStep() const { return mAttack.load(std::memory_order_relaxed); }
    GAIN decayStep() const { return mDecay.load(std::memory_order_relaxed); }
    bool noBallistics() const { return mNoBallistics; }
    void setAttackStep(GAIN step);
    void setDecayStep(GAIN step);

    // Asks for a link from (path, parameter) to the net object's 4096 (with
    // ballistics) or 4097 (as they come); no sync, not bidirectional. Queued
    // now while watched, else when something first watches the levels.
    // remove drops the wish and queues the removal of a link made.
    void Link(const char* path, UWORD parameter, bool remove);
    // Whether the link asked for is made now (GUI thread).
    bool IsLinked() const { return mLinked; }

    Q_INVOKABLE void resetMeterBallistics();
    // Position of a GAIN (the word is read as signed).
    Q_INVOKABLE float getFloatForUWORD(UWORD Value) const { return PositionOf(GAIN(Value)); }

    // Net object side (syscall thread; on the driver's own thread the
    // signals are emitted before it returns).
    void NewMeterValueLog(SWORD level, SWORD peak) override;
    void AttackStepSet(SWORD step) override;
    void DecayStepSet(SWORD step) override;

public slots:
    void setBottomOfMeter(GAIN arg);
    void setTopOfMeter(GAIN arg);
    void setNoBallistics(bool arg);

signals:
    void netObjectNameChanged();
    void FloatValueChanged(float Value);
    void GainValueChanged(GAIN Value);
    void PeakChanged();
    void BottomOfMeterChanged(GAIN arg);
    void TopOfMeterChanged(GAIN arg);
    void attackStepChanged();
    void decayStepChanged();
    void noBallisticsChanged(bool noBallistics);
    void MeterValuesChanged(GAIN NewMeterValue, GAIN NewPeakValue);
    void MeterValuesChanged1();
    void ValueChanged();
    // Emitted on the syscall thread for the first new level since the last
    // announcement; reaches AnnounceLevels queued.
    void levelsArrived(QPrivateSignal);

protected:
    // One watcher more (on) or less, for a driver whose levels are also
    // read otherwise than through its level signals (a drawn history).
    void Watched(bool on);
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    // Whether anything receives the level signals or reads the levels
    // otherwise (Watched); driver's thread.
    bool IsWatched() const;
    // Driver's thread: makes or removes the link asked for as the watchers
    // now say.
    void UpdateLink();
    // Queues one UpdateLink on the driver's thread (none while one waits).
    void PostUpdateLink();
    void QueueLink(bool remove);

    // Clamped into bottom..top; 0.0 for a meter whose ends are equal.
    float PositionOf(GAIN g) const;

    // Level and peak in one word, so a reader never pairs a level with an
    // older peak.
    static quint32 PairOf(GAIN level, GAIN peak)
    {
        return quint32(quint16(level)) << 16 | quint16(peak);
    }
    static GAIN LevelOf(quint32 pair) { return GAIN(quint16(pair >> 16)); }
    static GAIN PeakOf(quint32 pair) { return GAIN(quint16(pair)); }
    // Driver's thread: emits the change signals for the pair held now
    // against the pair last announced.
    void AnnounceLevels();

    std::atomic<quint32> mLevels;
    std::atomic<bool> mAnnouncePosted{false};
    std::atomic<GAIN> mBottom;
    std::atomic<GAIN> mTop;
    std::atomic<GAIN> mAttack;
    std::atomic<GAIN> mDecay;
    bool mNoBallistics;
    // What the signals last announced (driver's thread).
    GAIN mShownLevel;
    GAIN mShownPeak;
    // Watchers announced through Watched, from any thread.
    std::atomic<int> mOtherWatchers{0};
    std::atomic<bool> mUpdatePosted{false};
    // The link asked for, and whether it is made (driver's thread).
    QByteArray mLinkPath;
    UWORD mLinkParameter = 0;
    bool mLinkWanted = false;
    bool mLinked = false;
};
