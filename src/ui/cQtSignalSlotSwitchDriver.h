#pragma once
// Binds a QML control to one switch value (0..255) on the object network.
// QML sees it twice: as value (bool) and as integerValue (int). The driver
// owns a switch net object once it is named; the net object polls
// ReadSwitch on every tick and informs its linked parameters of changes,
// and hands values from the network to WriteSwitch.
//
// Threads: the property accessors and naming run on the GUI thread;
// ReadSwitch and WriteSwitch on the syscall thread, which emits the change
// signals there (GUI-thread receivers get them queued). The value byte is
// the one field both threads touch, hence atomic. The net object is made
// and destroyed under the dispatch lock.

#include "cSwitchObject.h"

#include <QObject>
#include <QString>

#include <atomic>

class cQtSignalSlotSwitchDriver : public QObject, public cSwitchBaseDriver
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY netObjectNameChanged)
    Q_PROPERTY(bool value READ GetValue WRITE setValue NOTIFY ValuePropertyChanged)
    Q_PROPERTY(int integerValue READ GetIntegerValue WRITE SetValue NOTIFY IntegerValuePropertyChanged)

public:
    // A null name makes no net object yet (QML names it later). The
    // divider: SwitchRead comes on every readSignalEvery-th poll (0: every
    // 256th).
    explicit cQtSignalSlotSwitchDriver(const char* name = nullptr, UBYTE readSignalEvery = 50,
                                       bool scanForTick = true);
    ~cQtSignalSlotSwitchDriver() override;

    // Makes the net object under name. An empty name is ignored; a driver
    // that has a net object already keeps it and refuses the new name, with
    // the trace "Driver already has a net object".
    void setNetObjectName(const QString& name, bool scanForTick = true);
    QString netObjectName() const;

    // Syscall thread.
    // Polled only after a change while no one counts the reads.
    bool PolledOnRequestOnly() const override;
    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override;

    bool GetValue() const;
    int GetIntegerValue() const;

    // Destroys the net object under the dispatch lock, if there is one.
    void DestroyDriver();

signals:
    void SwitchRead(int Value);
    void ValueChanged(int Value);
    void ValueChanged(bool Value);
    void ValuePropertyChanged();
    void IntegerValuePropertyChanged();
    void netObjectNameChanged();

public slots:
    // Writes from QML: stored and notified; nothing is sent until the next
    // poll, and the ValueChanged signals are not emitted.
    void SetValue(int Value);
    void setValue(bool Value);

protected:
    // A receiver of the read signal has the net object polled again.
    void connectNotify(const QMetaMethod& signal) override;

private:
    void NotifyValueProperties();

    std::atomic<quint8> mSwitchValue{0};
    const UBYTE mReadSignalEvery;
    UBYTE mReadCount = 0; // syscall thread only
};
