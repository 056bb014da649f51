#pragma once
// QML buttons and selectors bound to a cSwitchObject of their own, which
// carries one byte: on/off for the Boolean driver, a small number (0..255)
// for the Integer driver. A scanning switch object polls the driver every
// tick and informs only changes; a byte from the network is written into
// the driver on the syscall thread, so the byte is atomic and the change
// signals reach QML queued. The switch object is made and deleted under the
// dispatch lock.

#include "cQmlNetObjectOwner.h"
#include "cSwitchObject.h"

#include <QObject>
#include <QString>

#include <atomic>

class cQtBooleanSwitchDriver : public QObject, public cQmlNetObjectOwner<cSwitchBaseDriver>
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectNameProperty NOTIFY
                   netObjectNameChanged)
    Q_PROPERTY(bool value READ GetValue WRITE setValue NOTIFY valueChanged)
public:
    // As QML makes it: no name, a read signal every 50 polls, scanning.
    explicit cQtBooleanSwitchDriver(QObject* parent = nullptr);
    cQtBooleanSwitchDriver(const char* name, UBYTE readSignalEvery, bool scan,
                           QObject* parent = nullptr);
    cQtBooleanSwitchDriver(QObject* parent, const char* name, UBYTE readSignalEvery, bool scan);
    ~cQtBooleanSwitchDriver() override;

    void setNetObjectNameProperty(const QString& name) { setNetObjectName(name, true); }
    // A second name is refused (traced): the first switch object stays.
    void setNetObjectName(const QString& name, bool scan);
    bool GetValue() const { return mValue.load(std::memory_order_relaxed) != 0; }

    // Without a switch object these do nothing.
    void Link(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
              bool bidirectional) override;
    void ReverseLink(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                     bool bidirectional) override;
    // Polled only after a change while no one counts the reads.
    bool PolledOnRequestOnly() const override;
    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override;

public slots:
    void setValue(bool Value);

signals:
    void SwitchRead(int Value);
    void valueChanged(bool Value);
    void ValuePropertyChanged();
    void netObjectNameChanged();

protected:
    // A receiver of the read signal has the net object polled again.
    void connectNotify(const QMetaMethod& signal) override;

private:
    std::atomic<UBYTE> mValue{0};
    UBYTE mReadSignalEvery;
    UBYTE mPollCounter = 0; // syscall thread only
};

class cQtIntegerSwitchDriver : public QObject, public cQmlNetObjectOwner<cSwitchBaseDriver>
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectNameProperty NOTIFY
                   netObjectNameChanged)
    Q_PROPERTY(int integerValue READ GetIntegerValue WRITE SetValue NOTIFY ValueChanged)
    Q_PROPERTY(int value READ GetIntegerValue WRITE SetValue NOTIFY ValueChanged)
public:
    explicit cQtIntegerSwitchDriver(QObject* parent = nullptr);
    cQtIntegerSwitchDriver(const char* name, UBYTE readSignalEvery, bool scan,
                           QObject* parent = nullptr);
    cQtIntegerSwitchDriver(QObject* parent, const char* name, UBYTE readSignalEvery, bool scan);
    ~cQtIntegerSwitchDriver() override;

    void setNetObjectNameProperty(const QString& name) { setNetObjectName(name, true); }
    void setNetObjectName(const QString& name, bool scan);
    int GetIntegerValue() const { return mValue.load(std::memory_order_relaxed); }

    // Linking needs the switch object: before naming, a traced no-op.
    void Link(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
              bool bidirectional) override;
    void ReverseLink(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                     bool bidirectional) override;
    // Polled only after a change while no one counts the reads.
    bool PolledOnRequestOnly() const override;
    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override;

public slots:
    void setValue(int Value) { SetValue(Value); }
    void SetValue(int Value);

signals:
    void SwitchRead(int Value);
    void ValueChanged(int Value);
    void netObjectNameChanged();

protected:
    // A receiver of the read signal has the net object polled again.
    void connectNotify(const QMetaMethod& signal) override;

private:
    std::atomic<UBYTE> mValue{0};
    UBYTE mReadSignalEvery;
    UBYTE mPollCounter = 0; // syscall thread only
};
