/*
 * Holds one raw word that two sides change. QML setters convert a position or number to the raw
 * word, store it, request a tick so that the net object polls it, and then signal. Network writes
 * store the word and signal but request no tick, as the value came from the net object. QML sees a
 * 0..1 position computed from the raw word and the current range, so the word is the only value
 * kept.
 */
#include "cQtSignalSlotContinuousControllerDriver.h"

#include <QMetaMethod>

#include "ParameterEncodings.h"

#include <cmath>

namespace {
constexpr int CONTINUOUS_CONTROLLER_PARAMETERS = 5;
} // namespace

// The trailing QObject* is what selects the name-first constructor; the leading nullptr alone
// would fit either of the six-argument ones.
cQtSignalSlotContinuousControllerDriver::cQtSignalSlotContinuousControllerDriver(QObject* parent)
    : cQtSignalSlotContinuousControllerDriver(nullptr, 0, 0xFFFF, false, 50, parent)
{
}

cQtSignalSlotContinuousControllerDriver::cQtSignalSlotContinuousControllerDriver(
    QObject* parent, const char* name, UWORD min, UWORD max, bool levelType, UBYTE readSignalEvery)
    : cQtSignalSlotContinuousControllerDriver(name, min, max, levelType, readSignalEvery, parent)
{
}

cQtSignalSlotContinuousControllerDriver::cQtSignalSlotContinuousControllerDriver(
    const char* name, UWORD min, UWORD max, bool levelType, UBYTE readSignalEvery,
    QObject* parent)
    : QObject(parent)
    , cQmlNetObjectOwner(nullptr, min, max, levelType, false)
    , mReadSignalEvery(readSignalEvery)
{
    // Naming comes last because the syscall thread may call into the driver as soon as the net
    // object exists, so the members must be initialised by then. With a null name the driver stays
    // without a net object until setNetObjectName is called.
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotContinuousControllerDriver::~cQtSignalSlotContinuousControllerDriver()
{
    // Must run in this destructor's body: afterwards the atomic value and the stepper are gone and
    // virtual calls no longer reach this class.
    DestroyDriver();
}

void cQtSignalSlotContinuousControllerDriver::setNetObjectName(const QString& name)
{
    const bool made = MakeNamedNetObject(mNetObject, name, [this](const char* local) {
        return new cContinuousControllerWithDelta(local, this, CONTINUOUS_CONTROLLER_PARAMETERS);
    });
    if (made)
        emit NetObjectNameChanged();
}

UWORD cQtSignalSlotContinuousControllerDriver::RawForPosition(float f) const
{
    // Written as a negated comparison because every comparison with NaN is false; f < 0.0f would
    // let NaN through to the rounding.
    if (!(f > 0.0f))
        f = 0.0f; // NaN as well
    if (f > 1.0f)
        f = 1.0f;
    // The bottom of a level type is raw 0 even when the minimum is higher. Negative and NaN
    // positions end here too, as they were set to 0 above.
    if (IsLevelType() && f <= 0.0f)
        return 0;
    return SaturatingDoubleToUWORD(double(GetMinimum()) + double(roundf(float(GetRange()) * f)));
}

float cQtSignalSlotContinuousControllerDriver::valueFromNetworkValue(int NetworkValue) const
{
    // Only the low 16 bits count: 65536 is read as 0.
    return GetFloatForUWORD(UWORD(NetworkValue));
}

void cQtSignalSlotContinuousControllerDriver::setRange(UWORD Min, UWORD Max, bool LevelType)
{
    // Takes the same route as a range from the network, so both end in rangeChanged.
    WriteControllerRange(Min, Max, LevelType);
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerRange(UWORD minimum, UWORD maximum,
                                                                    bool levelType)
{
    cContinuousControllerWithDeltaDriver::WriteControllerRange(minimum, maximum, levelType);
    // Emitted after the base class has run, and for every write, whether or not the range differs.
    emit rangeChanged();
}

void cQtSignalSlotContinuousControllerDriver::LinkRange(const char* path, UWORD parameter,
                                                        UBYTE remove)
{
    // Without a net object there is nothing to link. The request is dropped, not kept for when the
    // driver is named; the other three link methods do the same.
    if (mNetObject)
        cContinuousControllerWithDeltaDriver::LinkRange(path, parameter, remove);
}

void cQtSignalSlotContinuousControllerDriver::Link(const char* path, UWORD parameter,
                                                   UBYTE remove, bool bidirectional)
{
    if (mNetObject)
        cContinuousControllerWithDeltaDriver::Link(path, parameter, remove, bidirectional);
}

void cQtSignalSlotContinuousControllerDriver::ReverseLinkRange(const char* path, UWORD parameter,
                                                               UBYTE remove)
{
    if (mNetObject)
        cContinuousControllerWithDeltaDriver::ReverseLinkRange(path, parameter, remove);
}

void cQtSignalSlotContinuousControllerDriver::ReverseLink(const char* path, UWORD parameter,
                                                          UBYTE remove, bool bidirectional)
{
    if (mNetObject)
        cContinuousControllerWithDeltaDriver::ReverseLink(path, parameter, remove, bidirectional);
}

bool cQtSignalSlotContinuousControllerDriver::PolledOnRequestOnly() const
{
    static const QMetaMethod reads = QMetaMethod::fromSignal(&cQtSignalSlotContinuousControllerDriver::ControllerValueRead);
    // While this answers true the net object polls only on request, so code that changes mValue
    // from the GUI side must call RequestNetObjectTick or the change is not picked up.
    return !isSignalConnected(reads);
}

void cQtSignalSlotContinuousControllerDriver::connectNotify(const QMetaMethod& signal)
{
    // An object resting out of the walk starts counting polls again.
    if (signal == QMetaMethod::fromSignal(&cQtSignalSlotContinuousControllerDriver::ControllerValueRead))
        RequestNetObjectTick();
}

UWORD cQtSignalSlotContinuousControllerDriver::ReadControllerValue()
{
    // A byte counter: readSignalEvery 0 signals every 256 polls.
    if (++mPollCounter == mReadSignalEvery) {
        // With the default of 50, each 50th poll signals. The signal carries the stored word,
        // while the poll's answer goes through EncodeLevelTypeValue.
        mPollCounter = 0;
        emit ControllerValueRead(mValue.load(std::memory_order_relaxed));
    }
    return EncodeLevelTypeValue(mValue.load(std::memory_order_relaxed));
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerValue(UWORD value)
{
    // Emitted even when unchanged, so a control dragged away from a value
    // that the network repeats is put back.
    mValue.store(value, std::memory_order_relaxed);
    emit ValueChanged(int(value));
    emit ValueChanged(GetFloatForUWORD(value));
    emit ValuePropertyChanged();
}

UWORD cQtSignalSlotContinuousControllerDriver::WriteAndReadControllerValue(UWORD value)
{
    WriteControllerValue(value);
    return EncodeLevelTypeValue(value);
}

void cQtSignalSlotContinuousControllerDriver::SetNetworkValue(int Value)
{
    const UWORD raw = EncodeLevelTypeValue(ClampValue(Value));
    // Compared after clamping and encoding, so different inputs that end in the same raw word send
    // and signal nothing. This also stops a two-way QML binding from looping.
    if (raw == mValue.load(std::memory_order_relaxed))
        return;
    mValue.store(raw, std::memory_order_relaxed);
    RequestNetObjectTick();
    emit ValueChanged(Value);
    emit ValueChanged(GetFloatForUWORD(raw));
    emit ValuePropertyChanged();
}

void cQtSignalSlotContinuousControllerDriver::SetValue(float Value)
{
    const UWORD raw = RawForPosition(Value);
    // Compared as raw words: on a range of 0..100, positions 0.501 and 0.503 both give 50, so the
    // second one changes nothing.
    if (raw == mValue.load(std::memory_order_relaxed))
        return;
    // Stored before the tick is requested, so the poll that follows reads the new value.
    mValue.store(raw, std::memory_order_relaxed);
    RequestNetObjectTick();
    emit ValueChanged(Value);
    emit ValueChanged(GetFloatForUWORD(raw));
    emit ValuePropertyChanged();
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerDelta(SWORD delta)
{
    mDeltaStepper.Apply(*this, delta);
}
