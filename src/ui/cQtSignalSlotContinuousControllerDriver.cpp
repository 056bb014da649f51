#include "cQtSignalSlotContinuousControllerDriver.h"

#include "ParameterEncodings.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr int CONTINUOUS_CONTROLLER_PARAMETERS = 5;
// Ranges up to this many steps need several encoder clicks per step.
constexpr int SMALL_RANGE = 135;

// Acceleration of fast encoder turns on large ranges: the fraction of the
// range moved by a click of m steps. (m - 12) and (m - 26) wrap as bytes.
double AccelerationFraction(int m)
{
    switch (m) {
    case 3:
        return 0.0001;
    case 4:
        return 0.00033;
    case 5:
        return 0.001;
    case 6:
        return 0.0033;
    case 7:
        return 0.01;
    case 8:
        return 0.02;
    case 9:
    case 10:
        return 0.04;
    case 11:
    case 12:
        return 0.06;
    default:
        break;
    }
    const double fraction = 0.06 + UBYTE(m - 12) * 0.007;
    return m <= 26 ? fraction : fraction + UBYTE(m - 26) * 0.01;
}
} // namespace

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
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotContinuousControllerDriver::~cQtSignalSlotContinuousControllerDriver()
{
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
    if (!(f > 0.0f))
        f = 0.0f; // NaN as well
    if (f > 1.0f)
        f = 1.0f;
    if (IsLevelType() && f <= 0.0f)
        return 0;
    return SaturatingDoubleToUWORD(double(GetMinimum()) + double(roundf(float(GetRange()) * f)));
}

float cQtSignalSlotContinuousControllerDriver::valueFromNetworkValue(int NetworkValue) const
{
    return GetFloatForUWORD(UWORD(NetworkValue));
}

void cQtSignalSlotContinuousControllerDriver::setRange(UWORD Min, UWORD Max, bool LevelType)
{
    WriteControllerRange(Min, Max, LevelType);
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerRange(UWORD minimum, UWORD maximum,
                                                                    bool levelType)
{
    cContinuousControllerWithDeltaDriver::WriteControllerRange(minimum, maximum, levelType);
    emit rangeChanged();
}

void cQtSignalSlotContinuousControllerDriver::LinkRange(const char* path, UWORD parameter,
                                                        UBYTE remove)
{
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

UWORD cQtSignalSlotContinuousControllerDriver::ReadControllerValue()
{
    // A byte counter: readSignalEvery 0 signals every 256 polls.
    if (++mPollCounter == mReadSignalEvery) {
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

void cQtSignalSlotContinuousControllerDriver::SetNetworkValue(int Value)
{
    const UWORD raw = EncodeLevelTypeValue(ClampValue(Value));
    if (raw == mValue.load(std::memory_order_relaxed))
        return;
    mValue.store(raw, std::memory_order_relaxed);
    emit ValueChanged(Value);
    emit ValueChanged(GetFloatForUWORD(raw));
    emit ValuePropertyChanged();
}

void cQtSignalSlotContinuousControllerDriver::SetValue(float Value)
{
    const UWORD raw = RawForPosition(Value);
    if (raw == mValue.load(std::memory_order_relaxed))
        return;
    mValue.store(raw, std::memory_order_relaxed);
    emit ValueChanged(Value);
    emit ValueChanged(GetFloatForUWORD(raw));
    emit ValuePropertyChanged();
}

void cQtSignalSlotContinuousControllerDriver::Step(int steps, bool up)
{
    // Reads count as polls; a level-type control at its bottom reads as 0
    // on the wire and steps from min.
    const int before = DecodeLevelTypeValue(ReadControllerValue());
    const int target = up ? std::min(before + steps, int(GetMaximum()))
                          : std::max(before - steps, int(GetMinimum()));
    WriteControllerValue(UWORD(target));
    // At least one raw unit per step while inside the range.
    if (DecodeLevelTypeValue(ReadControllerValue()) == before) {
        if (up && before < int(GetMaximum()))
            WriteControllerValue(UWORD(before + 1));
        else if (!up && before > int(GetMinimum()))
            WriteControllerValue(UWORD(before - 1));
    }
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerDelta(SWORD delta)
{
    const int range = GetRange();
    if (range == 0 || delta == 0)
        return;
    if (range <= SMALL_RANGE) {
        mDeltaRemainder = SWORD(mDeltaRemainder + delta);
        const int divisor = std::min(10, int(UBYTE(136 / range)));
        const int remainder = mDeltaRemainder;
        if (remainder >= divisor) {
            Step(remainder / divisor, true);
            mDeltaRemainder = SWORD(remainder % divisor);
        } else if (remainder <= -divisor) {
            Step(-remainder / divisor, false);
            mDeltaRemainder = SWORD(-((-remainder) % divisor));
        }
        return;
    }
    const int m = std::abs(int(delta));
    if (m <= 2) {
        Step(m, delta > 0);
        return;
    }
    const double g = AccelerationFraction(m);
    // Upward turns move at least d; downward ones by the fraction alone.
    const double fraction = delta > 0 ? std::max(double(delta) / range, g) : g;
    Step(int(fraction * range + 0.5), delta > 0);
}
