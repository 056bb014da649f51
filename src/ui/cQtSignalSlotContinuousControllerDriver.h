#pragma once
// A QML continuous control (fader, rotary, level) bound to a
// cContinuousControllerWithDelta of its own, made once the driver is named.
// The net object polls the driver every tick and informs only changes; it
// writes network values, ranges and encoder deltas into the driver on the
// syscall thread, so the raw value is an atomic word and the change signals
// reach QML queued. Names, sets and deletes of the net object happen under
// the dispatch lock.

#include "cContinuousControllerWithDelta.h"
#include "cEncoderDeltaStepper.h"
#include "cQmlNetObjectOwner.h"

#include <QObject>
#include <QString>

#include <atomic>

class cQtSignalSlotContinuousControllerDriver
    : public QObject,
      public cQmlNetObjectOwner<cContinuousControllerWithDeltaDriver>
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY
                   NetObjectNameChanged)
    Q_PROPERTY(float value READ value WRITE SetValue NOTIFY ValuePropertyChanged)
    Q_PROPERTY(int network_value READ networkValue WRITE SetNetworkValue NOTIFY
                   ValuePropertyChanged)
    Q_PROPERTY(int networkValue READ networkValue WRITE SetNetworkValue NOTIFY
                   ValuePropertyChanged)
    Q_PROPERTY(int range READ range NOTIFY rangeChanged)
    Q_PROPERTY(int min READ min NOTIFY rangeChanged)
    Q_PROPERTY(int max READ max NOTIFY rangeChanged)
public:
    // As QML makes it: no name, 0..65535, not level type, a read signal
    // every 50 polls.
    explicit cQtSignalSlotContinuousControllerDriver(QObject* parent = nullptr);
    cQtSignalSlotContinuousControllerDriver(const char* name, UWORD min, UWORD max,
                                            bool levelType, UBYTE readSignalEvery,
                                            QObject* parent = nullptr);
    cQtSignalSlotContinuousControllerDriver(QObject* parent, const char* name, UWORD min,
                                            UWORD max, bool levelType, UBYTE readSignalEvery);
    ~cQtSignalSlotContinuousControllerDriver() override;

    // A second name is refused (traced): the first net object stays.
    void setNetObjectName(const QString& name);
    float value() const { return GetFloatForUWORD(mValue.load(std::memory_order_relaxed)); }
    int networkValue() const { return mValue.load(std::memory_order_relaxed); }
    int range() const { return GetRange(); }
    int min() const { return GetMinimum(); }
    int max() const { return GetMaximum(); }

    Q_INVOKABLE void setRange(UWORD Min, UWORD Max, bool LevelType);
    Q_INVOKABLE void setValue(float value) { SetValue(value); }
    Q_INVOKABLE float valueFromNetworkValue(int NetworkValue) const;

    // Driver operations, called by the net object (syscall thread).
    void LinkRange(const char* path, UWORD parameter, UBYTE remove) override;
    void Link(const char* path, UWORD parameter, UBYTE remove, bool bidirectional) override;
    void ReverseLinkRange(const char* path, UWORD parameter, UBYTE remove) override;
    void ReverseLink(const char* path, UWORD parameter, UBYTE remove, bool bidirectional) override;
    // Polled only after a change while no one counts the reads.
    bool PolledOnRequestOnly() const override;
    UBYTE ReadControllerTouched() override { return 0; }
    UWORD ReadControllerValue() override;
    void WriteControllerValue(UWORD value) override;
    // The GUI thread moves the control at any time: answers the written
    // value as a read would encode it, never a move made since.
    UWORD WriteAndReadControllerValue(UWORD value) override;
    void WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType) override;
    SWORD ReadControllerDelta() override { return 0; }
    // Encoder clicks; on large ranges a fast turn moves upward at least one
    // raw step a click, downward by its acceleration alone.
    void WriteControllerDelta(SWORD delta) override;

public slots:
    void SetNetworkValue(int Value);
    void setNetworkValue(int Value) { SetNetworkValue(Value); }
    void SetValue(float Value);
    void requstDisplayAsConnectedToExternalControl() {}
    void requstDisplayAsDisconnectedFromExternalControl() {}

signals:
    void ControllerValueRead(int Value);
    void ValueChanged(int Value);
    void ValueChanged(float Value);
    void ValuePropertyChanged();
    void NetObjectNameChanged();
    void rangeChanged();

protected:
    // A receiver of the read signal has the net object polled again.
    void connectNotify(const QMetaMethod& signal) override;

private:
    // min + range x f rounded half away from zero in single precision,
    // through the shared saturating converter; 0 for 0.0 on a level type.
    UWORD RawForPosition(float f) const;

    std::atomic<UWORD> mValue{0};
    UBYTE mReadSignalEvery;
    UBYTE mPollCounter = 0; // syscall thread only
    cEncoderDeltaStepper mDeltaStepper{cEncoderDeltaStepper::AT_LEAST_CLICKS_UP};
};
