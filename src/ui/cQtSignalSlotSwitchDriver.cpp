/*
 * Moves one switch byte between QML and the network. A write from QML stores the byte and requests
 * a tick, and the net object then fetches it through ReadSwitch; a network value enters through
 * WriteSwitch, which also emits the ValueChanged pair. Both directions end in
 * NotifyValueProperties, so bindings refresh whichever side made the change.
 */
#include "cQtSignalSlotSwitchDriver.h"

#include <QMetaMethod>

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"

cQtSignalSlotSwitchDriver::cQtSignalSlotSwitchDriver(const char* name, UBYTE readSignalEvery,
                                                     bool scanForTick)
    : QObject(nullptr), cSwitchBaseDriver(nullptr, true), mReadSignalEvery(readSignalEvery)
{
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name), scanForTick);
}

cQtSignalSlotSwitchDriver::~cQtSignalSlotSwitchDriver()
{
    DestroyDriver();
}

void cQtSignalSlotSwitchDriver::setNetObjectName(const QString& name, bool scanForTick)
{
    if (name.isEmpty())
        return;
    if (mNetObject) {
        TRACE_ERR("Driver already has a net object");
        return;
    }
    const QByteArray localName = name.toLocal8Bit();
    {
        // The lock covers construction only; netObjectNameChanged is emitted after its release, so
        // directly connected receivers do not run under it.
        cSyscallPollLocker lock;
        mNetObject = new cSwitchObject(localName.constData(), this, scanForTick);
    }
    emit netObjectNameChanged();
}

QString cQtSignalSlotSwitchDriver::netObjectName() const
{
    if (!mNetObject || !mNetObject->GetName())
        return QString();
    return QString::fromLocal8Bit(mNetObject->GetName());
}

bool cQtSignalSlotSwitchDriver::PolledOnRequestOnly() const
{
    static const QMetaMethod reads = QMetaMethod::fromSignal(&cQtSignalSlotSwitchDriver::SwitchRead);
    return !isSignalConnected(reads);
}

void cQtSignalSlotSwitchDriver::connectNotify(const QMetaMethod& signal)
{
    // An object resting out of the walk starts counting polls again.
    if (signal == QMetaMethod::fromSignal(&cQtSignalSlotSwitchDriver::SwitchRead))
        RequestNetObjectTick();
}

UBYTE cQtSignalSlotSwitchDriver::ReadSwitch()
{
    // An 8-bit counter: with a divider of 0 it meets 0 again after 256 polls.
    ++mReadCount;
    // Loaded once, so SwitchRead and the return value agree even if the GUI thread stores a new
    // byte in between.
    const UBYTE value = mSwitchValue.load();
    // With a divider of 50, polls 1 to 49 only count; the 50th emits and restarts the count at 0.
    if (mReadCount == mReadSignalEvery) {
        mReadCount = 0;
        emit SwitchRead(value);
    }
    return value;
}

void cQtSignalSlotSwitchDriver::WriteSwitch(UBYTE value)
{
    // The exchange compares and stores in one atomic step, so a network value equal to the held
    // byte emits nothing.
    if (mSwitchValue.exchange(value) == value)
        return;
    emit ValueChanged(int(value));
    emit ValueChanged(value != 0);
    NotifyValueProperties();
}

void cQtSignalSlotSwitchDriver::SetValue(int Value)
{
    if (Value == int(mSwitchValue.load()))
        return;
    // Stored before the tick is requested, so the poll that follows reads the new byte.
    mSwitchValue.store(UBYTE(Value));
    RequestNetObjectTick();
    NotifyValueProperties();
}

void cQtSignalSlotSwitchDriver::setValue(bool Value)
{
    const UBYTE value = BoolToUBYTE(Value);
    // Compares bytes, not truth values: a nonzero byte other than the one for true is replaced and
    // notified, although GetValue may read the same.
    if (mSwitchValue.exchange(value) == value)
        return;
    RequestNetObjectTick();
    NotifyValueProperties();
}

void cQtSignalSlotSwitchDriver::NotifyValueProperties()
{
    // Both properties read the one byte: every notification of value is one
    // of integerValue too, always in this order.
    emit ValuePropertyChanged();
    emit IntegerValuePropertyChanged();
}

bool cQtSignalSlotSwitchDriver::GetValue() const
{
    return UBYTEToBool(mSwitchValue.load());
}

int cQtSignalSlotSwitchDriver::GetIntegerValue() const
{
    return mSwitchValue.load();
}

void cQtSignalSlotSwitchDriver::DestroyDriver()
{
    if (!mNetObject)
        return;
    cSyscallPollLocker lock;
    DestroyAudioObject();
}
