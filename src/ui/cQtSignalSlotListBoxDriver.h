#pragma once
// A list box (a choice among fixed options) bound to a cSwitchObject: each
// list index stands for one switch byte. The switch object polls the byte
// every tick and writes received bytes and encoder deltas on the syscall
// thread; the byte and the fixed-point position are atomic, and the option
// list is guarded by its own mutex since both threads read it. Not
// registered with the QML engine.

#include "cQmlNetObjectOwner.h"
#include "cSwitchObject.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class cQtSignalSlotListBoxDriver : public QObject, public cQmlNetObjectOwner<cSwitchBaseDriver>
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY
                   netObjectNameChanged)
    Q_PROPERTY(int currentIndex READ GetCurrentIndex WRITE SetCurrentIndex NOTIFY
                   CurrentIndexChanged)
    Q_PROPERTY(int Value READ GetValue WRITE setValueInt NOTIFY ValueChanged)
public:
    // The position of a value no option holds.
    static constexpr UWORD NO_POSITION = 0xFF00;

    cQtSignalSlotListBoxDriver(const char* name, const QList<UBYTE>& values,
                               UBYTE readSignalEvery);
    ~cQtSignalSlotListBoxDriver() override;

    // Always scanning; a second name is refused (traced).
    void setNetObjectName(const QString& name);

    int GetValue() const { return mValue.load(std::memory_order_relaxed); }
    void setValueInt(int value) { SetValue(UBYTE(value)); }
    // The first index holding the value, or -1.
    int GetCurrentIndex() const;
    // index x 256, or NO_POSITION.
    UWORD GetPosition() const { return UWORD(mPosition.load(std::memory_order_relaxed)); }

    // Appends at the next index.
    void AddValue(UBYTE value);
    void ClearValues();

    // Polled only after a change while no one counts the reads.
    bool PolledOnRequestOnly() const override;
    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override;
    void WriteSwitchDelta(SWORD delta) override;

public slots:
    void SetCurrentIndex(int Index);
    void SetValue(UBYTE arg);

signals:
    void SwitchRead(int Value);
    void ValueChanged(int Value);
    void CurrentIndexChanged();
    void netObjectNameChanged();

protected:
    // A receiver of the read signal has the net object polled again.
    void connectNotify(const QMetaMethod& signal) override;

private:
    int IndexOf(UBYTE value) const;
    void UpdatePosition(UBYTE value);

    mutable QMutex mOptionsMutex;
    QVector<UBYTE> mOptions;
    std::atomic<UBYTE> mValue{0};
    std::atomic<SWORD> mPosition{0};
    UBYTE mReadSignalEvery;
    UBYTE mPollCounter = 0; // syscall thread only
};
