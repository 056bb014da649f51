/*
 * Holds the value of a QML button or selector in one atomic byte that a named switch object reads
 * and writes. Changes made in QML go through setValue or SetValue, which store the byte, ask for a
 * tick and emit; the switch object then fetches the byte with ReadSwitch. Bytes arriving the other
 * way go through WriteSwitch, which stores and emits without asking for a tick. Both drivers work
 * alike, and both must be named before Link or ReverseLink has an effect. ReadSwitch also counts
 * polls, so that SwitchRead goes out once per mReadSignalEvery of them.
 */
#include "cQtSwitchDrivers.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"

#include <QMetaMethod>

namespace {
constexpr UBYTE DEFAULT_READ_SIGNAL_EVERY = 50;

// Makes the driver's switch object (see MakeNamedNetObject).
bool MakeSwitchObject(cNetObject*& owned, const QString& name, bool scan,
                      cSwitchBaseDriver* driver)
{
    return MakeNamedNetObject(owned, name, [driver, scan](const char* local) {
        return new cSwitchObject(local, driver, scan);
    });
}

// A byte counter: readSignalEvery 0 signals every 256 polls.
bool CountPoll(UBYTE& counter, UBYTE every)
{
    // Incremented before the comparison: with every at 50, calls 1 to 49 give false, and call 50
    // gives true and restarts the count. With every at 1 each call gives true.
    if (++counter != every)
        return false;
    counter = 0;
    return true;
}
} // namespace

cQtBooleanSwitchDriver::cQtBooleanSwitchDriver(QObject* parent)
    : cQtBooleanSwitchDriver(nullptr, DEFAULT_READ_SIGNAL_EVERY, true, parent)
{
}

cQtBooleanSwitchDriver::cQtBooleanSwitchDriver(QObject* parent, const char* name,
                                               UBYTE readSignalEvery, bool scan)
    : cQtBooleanSwitchDriver(name, readSignalEvery, scan, parent)
{
}

cQtBooleanSwitchDriver::cQtBooleanSwitchDriver(const char* name, UBYTE readSignalEvery,
                                               bool scan, QObject* parent)
    : QObject(parent)
    , cQmlNetObjectOwner(nullptr, scan)
    , mReadSignalEvery(readSignalEvery)
{
    // Done in the body, once the byte and the counters are initialised, because a scanning switch
    // object may call ReadSwitch as soon as it exists. A null name makes no object; the
    // netObjectName property can supply one later.
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name), scan);
}

cQtBooleanSwitchDriver::~cQtBooleanSwitchDriver()
{
    // Called here, while mValue and this class's ReadSwitch and WriteSwitch still exist, since the
    // switch object was given this driver to call.
    DestroyDriver();
}

void cQtBooleanSwitchDriver::setNetObjectName(const QString& name, bool scan)
{
    // A refused name changes nothing, so it must not notify QML bindings either.
    if (MakeSwitchObject(mNetObject, name, scan, this))
        emit netObjectNameChanged();
}

void cQtBooleanSwitchDriver::Link(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                                  bool bidirectional)
{
    // An early link is dropped and not kept for later, so callers have to name the driver first.
    // The integer driver traces the same case.
    if (mNetObject)
        cSwitchBaseDriver::Link(path, parameter, remove, sync, bidirectional);
}

void cQtBooleanSwitchDriver::ReverseLink(const char* path, UWORD parameter, UBYTE remove,
                                         UBYTE sync, bool bidirectional)
{
    if (mNetObject)
        cSwitchBaseDriver::ReverseLink(path, parameter, remove, sync, bidirectional);
}

bool cQtBooleanSwitchDriver::PolledOnRequestOnly() const
{
    // The signal lookup searches the meta-object, so its result is kept after the first call.
    static const QMetaMethod reads = QMetaMethod::fromSignal(&cQtBooleanSwitchDriver::SwitchRead);
    return !isSignalConnected(reads);
}

void cQtBooleanSwitchDriver::connectNotify(const QMetaMethod& signal)
{
    // An object resting out of the walk starts counting polls again.
    if (signal == QMetaMethod::fromSignal(&cQtBooleanSwitchDriver::SwitchRead))
        RequestNetObjectTick();
}

UBYTE cQtBooleanSwitchDriver::ReadSwitch()
{
    // Loaded once, so that the signal and the returned byte agree even if setValue stores another
    // value in between. Relaxed order is enough because no other data is published through this
    // byte.
    const UBYTE value = mValue.load(std::memory_order_relaxed);
    if (CountPoll(mPollCounter, mReadSignalEvery))
        emit SwitchRead(value);
    return value;
}

void cQtBooleanSwitchDriver::WriteSwitch(UBYTE value)
{
    // Kept as it came (2 reads as true and stays 2).
    if (value == mValue.load(std::memory_order_relaxed))
        return;
    mValue.store(value, std::memory_order_relaxed);
    // Bytes are compared but a bool is emitted, so a change from 1 to 2 emits true a second time.
    emit valueChanged(value != 0);
    emit ValuePropertyChanged();
}

void cQtBooleanSwitchDriver::setValue(bool Value)
{
    const UBYTE byte = BoolToUBYTE(Value);
    // Compares encoded bytes, not truth values: a non-zero byte from the network that differs from
    // the encoding of true is replaced, although GetValue already gave true.
    if (byte == mValue.load(std::memory_order_relaxed))
        return;
    // Stored before the tick is requested, so that the resulting poll finds the new byte. Without
    // the request, an object resting because SwitchRead has no receiver would not pick up the
    // change.
    mValue.store(byte, std::memory_order_relaxed);
    RequestNetObjectTick();
    emit valueChanged(Value);
    emit ValuePropertyChanged();
}

cQtIntegerSwitchDriver::cQtIntegerSwitchDriver(QObject* parent)
    : cQtIntegerSwitchDriver(nullptr, DEFAULT_READ_SIGNAL_EVERY, true, parent)
{
}

cQtIntegerSwitchDriver::cQtIntegerSwitchDriver(QObject* parent, const char* name,
                                               UBYTE readSignalEvery, bool scan)
    : cQtIntegerSwitchDriver(name, readSignalEvery, scan, parent)
{
}

cQtIntegerSwitchDriver::cQtIntegerSwitchDriver(const char* name, UBYTE readSignalEvery,
                                               bool scan, QObject* parent)
    : QObject(parent)
    , cQmlNetObjectOwner(nullptr, scan)
    , mReadSignalEvery(readSignalEvery)
{
    // As in the Boolean driver, naming waits until the members are initialised, since it may start
    // the polling.
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name), scan);
}

cQtIntegerSwitchDriver::~cQtIntegerSwitchDriver()
{
    DestroyDriver();
}

void cQtIntegerSwitchDriver::setNetObjectName(const QString& name, bool scan)
{
    if (MakeSwitchObject(mNetObject, name, scan, this))
        emit netObjectNameChanged();
}

void cQtIntegerSwitchDriver::Link(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                                  bool bidirectional)
{
    if (!mNetObject) {
        // A null path is replaced by an empty text because %s must not be given a null pointer.
        TRACE_ERR("Integer switch driver linked to %s before it was named", path ? path : "");
        return;
    }
    // The class name is needed: an unqualified Link would call this override again without end.
    cSwitchBaseDriver::Link(path, parameter, remove, sync, bidirectional);
}

void cQtIntegerSwitchDriver::ReverseLink(const char* path, UWORD parameter, UBYTE remove,
                                         UBYTE sync, bool bidirectional)
{
    if (!mNetObject) {
        TRACE_ERR("Integer switch driver linked to %s before it was named", path ? path : "");
        return;
    }
    cSwitchBaseDriver::ReverseLink(path, parameter, remove, sync, bidirectional);
}

bool cQtIntegerSwitchDriver::PolledOnRequestOnly() const
{
    static const QMetaMethod reads = QMetaMethod::fromSignal(&cQtIntegerSwitchDriver::SwitchRead);
    return !isSignalConnected(reads);
}

void cQtIntegerSwitchDriver::connectNotify(const QMetaMethod& signal)
{
    // An object resting out of the walk starts counting polls again.
    if (signal == QMetaMethod::fromSignal(&cQtIntegerSwitchDriver::SwitchRead))
        RequestNetObjectTick();
}

UBYTE cQtIntegerSwitchDriver::ReadSwitch()
{
    const UBYTE value = mValue.load(std::memory_order_relaxed);
    // Counts polls, not changes, so SwitchRead repeats an unchanged value too.
    if (CountPoll(mPollCounter, mReadSignalEvery))
        emit SwitchRead(value);
    return value;
}

void cQtIntegerSwitchDriver::WriteSwitch(UBYTE value)
{
    // Dropping an equal byte keeps a value that comes back from the network from notifying QML
    // again.
    if (value == mValue.load(std::memory_order_relaxed))
        return;
    mValue.store(value, std::memory_order_relaxed);
    emit ValueChanged(int(value));
}

void cQtIntegerSwitchDriver::SetValue(int Value)
{
    // Compared as a whole int: 300 never equals the stored byte 44, so it
    // stores and emits again each time.
    if (Value == int(mValue.load(std::memory_order_relaxed)))
        return;
    mValue.store(UBYTE(Value), std::memory_order_relaxed);
    // Must follow the store, as in the Boolean driver, so that the requested poll reads the new
    // byte.
    RequestNetObjectTick();
    emit ValueChanged(Value);
}
