#include "cQtSignalSlotMeterDriver.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

#include <QMetaMethod>
#include <QThread>

#include <algorithm>
#include <array>

namespace {
constexpr GAIN QML_BOTTOM = -15360; // -60 dB
constexpr GAIN QML_ATTACK = 0x7FFF; // rise at once
constexpr GAIN QML_DECAY = -768;    // -3 dB per message

// The signals whose receivers show the levels.
const std::array<QMetaMethod, 6>& LevelSignals()
{
    using tDriver = cQtSignalSlotMeterDriver;
    static const std::array<QMetaMethod, 6> levels = {
        QMetaMethod::fromSignal(&tDriver::FloatValueChanged), QMetaMethod::fromSignal(&tDriver::GainValueChanged),
        QMetaMethod::fromSignal(&tDriver::PeakChanged),       QMetaMethod::fromSignal(&tDriver::MeterValuesChanged),
        QMetaMethod::fromSignal(&tDriver::MeterValuesChanged1), QMetaMethod::fromSignal(&tDriver::ValueChanged)};
    return levels;
}

bool IsLevelSignal(const QMetaMethod& signal)
{
    return std::find(LevelSignals().begin(), LevelSignals().end(), signal) != LevelSignals().end();
}
} // namespace

cQtSignalSlotMeterDriver::cQtSignalSlotMeterDriver(QObject* parent)
    : cQtSignalSlotMeterDriver(nullptr, QML_BOTTOM, 0, QML_ATTACK, QML_DECAY, false, BALLISTICS,
                               parent)
{
}

cQtSignalSlotMeterDriver::cQtSignalSlotMeterDriver(QObject* parent, const char* name,
                                                   GAIN bottomOfMeter, GAIN topOfMeter,
                                                   GAIN attackStep, GAIN decayStep,
                                                   bool startAtZero, eBallisticsSetting setting)
    : cQtSignalSlotMeterDriver(name, bottomOfMeter, topOfMeter, attackStep, decayStep, startAtZero,
                               setting, parent)
{
}

cQtSignalSlotMeterDriver::cQtSignalSlotMeterDriver(const char* name, GAIN bottomOfMeter,
                                                   GAIN topOfMeter, GAIN attackStep,
                                                   GAIN decayStep, bool startAtZero,
                                                   eBallisticsSetting setting, QObject* parent)
    : QObject(parent)
    , cQmlNetObjectOwner(nullptr, attackStep, decayStep, false, 0)
    , mLevels(PairOf(startAtZero ? GAIN(0) : GAIN_OFF, startAtZero ? GAIN(0) : GAIN_OFF))
    , mBottom(bottomOfMeter)
    , mTop(topOfMeter)
    , mAttack(attackStep)
    , mDecay(decayStep)
    , mNoBallistics(setting == NO_BALLISTICS)
    , mShownLevel(startAtZero ? GAIN(0) : GAIN_OFF)
    , mShownPeak(startAtZero ? GAIN(0) : GAIN_OFF)
{
    qRegisterMetaType<GAIN>("GAIN");
    connect(this, &cQtSignalSlotMeterDriver::levelsArrived, this,
            &cQtSignalSlotMeterDriver::AnnounceLevels, Qt::QueuedConnection);
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotMeterDriver::~cQtSignalSlotMeterDriver()
{
    DestroyDriver();
}

void cQtSignalSlotMeterDriver::setNetObjectName(const QString& name)
{
    const bool made = MakeNamedNetObject(mNetObject, name, [this](const char* local) {
        return new cMeterNet(local, this, attackStep(), decayStep(), false, 0);
    });
    if (made) {
        // A new net object holds no link; its owner asks again.
        mLinked = false;
        mLinkWanted = false;
        emit netObjectNameChanged();
    }
}

float cQtSignalSlotMeterDriver::PositionOf(GAIN g) const
{
    // In int: a wide meter's span does not fit a signed word.
    const int bottom = bottomOfMeter();
    const int top = topOfMeter();
    const int span = top - bottom;
    if (span <= 0)
        return 0.0f;
    const int clamped = std::max(bottom, std::min(int(g), top));
    return float(clamped - bottom) / float(span);
}

void cQtSignalSlotMeterDriver::NewMeterValueLog(SWORD level, SWORD peak)
{
    // The peak shown is never below the level.
    const quint32 pair = PairOf(level, std::max(peak, level));
    const quint32 before = mLevels.exchange(pair, std::memory_order_seq_cst);
    if (QThread::currentThread() == thread()) {
        AnnounceLevels();
        return;
    }
    // The same pair again: the announcement of the last one shows it.
    if (pair == before)
        return;
    // One announcement in flight at a time: it reads the pair when it runs.
    // Cleared there before the pair is read, so a level stored after the
    // read posts the next one.
    if (mAnnouncePosted.exchange(true, std::memory_order_seq_cst))
        return;
    emit levelsArrived(QPrivateSignal());
}

void cQtSignalSlotMeterDriver::AnnounceLevels()
{
    mAnnouncePosted.store(false, std::memory_order_seq_cst);
    const quint32 pair = mLevels.load(std::memory_order_seq_cst);
    const GAIN level = LevelOf(pair);
    const GAIN shownPeak = PeakOf(pair);
    const bool levelChanged = level != mShownLevel;
    if (levelChanged) {
        mShownLevel = level;
        emit GainValueChanged(level);
        emit FloatValueChanged(PositionOf(level));
        emit ValueChanged();
    }
    if (shownPeak != mShownPeak) {
        mShownPeak = shownPeak;
        emit PeakChanged();
    } else if (!levelChanged) {
        return;
    }
    emit MeterValuesChanged1();
    emit MeterValuesChanged(level, shownPeak);
}

void cQtSignalSlotMeterDriver::setBottomOfMeter(GAIN arg)
{
    if (arg == bottomOfMeter())
        return;
    mBottom.store(arg, std::memory_order_relaxed);
    emit BottomOfMeterChanged(arg);
}

void cQtSignalSlotMeterDriver::setTopOfMeter(GAIN arg)
{
    if (arg == topOfMeter())
        return;
    mTop.store(arg, std::memory_order_relaxed);
    emit TopOfMeterChanged(arg);
}

void cQtSignalSlotMeterDriver::setNoBallistics(bool arg)
{
    if (arg == mNoBallistics)
        return;
    mNoBallistics = arg;
    emit noBallisticsChanged(arg);
}

void cQtSignalSlotMeterDriver::setAttackStep(GAIN step)
{
    if (step == attackStep())
        return;
    mAttack.store(step, std::memory_order_relaxed);
    if (mNetObject) {
        cSyscallPollLocker lock;
        cMeterDisplayDriverBase::AttackStepSet(step);
        NetObject()->SetAttackStep(step);
    }
    emit attackStepChanged();
}

void cQtSignalSlotMeterDriver::setDecayStep(GAIN step)
{
    if (step == decayStep())
        return;
    mDecay.store(step, std::memory_order_relaxed);
    if (mNetObject) {
        cSyscallPollLocker lock;
        cMeterDisplayDriverBase::DecayStepSet(step);
        NetObject()->SetDecayStep(step);
    }
    emit decayStepChanged();
}

void cQtSignalSlotMeterDriver::AttackStepSet(SWORD step)
{
    cMeterDisplayDriverBase::AttackStepSet(step);
    mAttack.store(step, std::memory_order_relaxed);
    emit attackStepChanged();
}

void cQtSignalSlotMeterDriver::DecayStepSet(SWORD step)
{
    cMeterDisplayDriverBase::DecayStepSet(step);
    mDecay.store(step, std::memory_order_relaxed);
    emit decayStepChanged();
}

void cQtSignalSlotMeterDriver::resetMeterBallistics()
{
    if (!mNetObject)
        return;
    cSyscallPollLocker lock;
    NetObject()->mReset = true;
}

void cQtSignalSlotMeterDriver::Link(const char* path, UWORD parameter, bool remove)
{
    if (!GetObjectName() || !path) {
        TRACE_ERR("Meter driver linked to %s before it was named", path ? path : "");
        return;
    }
    if (remove) {
        if (mLinkPath == path && mLinkParameter == parameter) {
            if (mLinked)
                QueueLink(true);
            mLinkWanted = false;
        }
        return;
    }
    if (mLinked && (mLinkPath != path || mLinkParameter != parameter))
        QueueLink(true);
    mLinkPath = path;
    mLinkParameter = parameter;
    mLinkWanted = true;
    UpdateLink();
}

void cQtSignalSlotMeterDriver::QueueLink(bool remove)
{
    mLinked = !remove;
    // A driver whose net object went with its connection links nothing.
    const char* own = GetObjectName();
    if (!gSystemBuilder || !own) {
        mLinked = false;
        return;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(mLinkPath.constData()) || !command.SetDestinationPath(own))
        return;
    command.mSourceParameter = mLinkParameter;
    command.mDestinationParameter = UWORD(PARAMETER_BASE + (mNoBallistics ? 1 : 0));
    command.mDataGram = false;
    command.mSync = false;
    command.mRemove = remove;
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cQtSignalSlotMeterDriver::UpdateLink()
{
    mUpdatePosted.store(false);
    const bool watched = IsWatched();
    if (mLinkWanted && watched && !mLinked) {
        QueueLink(false);
    } else if (mLinked && (!watched || !mLinkWanted)) {
        QueueLink(true);
        // What shows it next starts from off, not from a stale level.
        mLevels.store(PairOf(GAIN_OFF, GAIN_OFF));
        AnnounceLevels();
    }
}

bool cQtSignalSlotMeterDriver::IsWatched() const
{
    if (mOtherWatchers.load() > 0)
        return true;
    // Qt's own count of the receivers, QML bindings included: a count kept
    // here from the notifications cannot follow a receiver-wide disconnect,
    // which names no signal. Not isSignalConnected: for QML bindings it
    // answers from a mask that keeps a signal's bit once any binding has
    // used it, so a meter once shown would stay linked for good.
    for (const QMetaMethod& signal : LevelSignals())
        if (receivers(QByteArray(QT_STRINGIFY(QSIGNAL_CODE)) + signal.methodSignature()) > 0)
            return true;
    return false;
}

void cQtSignalSlotMeterDriver::Watched(bool on)
{
    const int before = on ? mOtherWatchers.fetch_add(1) : mOtherWatchers.fetch_sub(1);
    const bool changed = on ? before == 0 : before <= 1;
    if (changed)
        PostUpdateLink();
}

void cQtSignalSlotMeterDriver::PostUpdateLink()
{
    if (!mUpdatePosted.exchange(true))
        QMetaObject::invokeMethod(this, [this] { UpdateLink(); }, Qt::QueuedConnection);
}

void cQtSignalSlotMeterDriver::connectNotify(const QMetaMethod& signal)
{
    if (IsLevelSignal(signal))
        PostUpdateLink();
}

void cQtSignalSlotMeterDriver::disconnectNotify(const QMetaMethod& signal)
{
    // An invalid signal: a disconnect of every signal (of one receiver or
    // of all), which may have taken level signals' receivers with it.
    if (!signal.isValid() || IsLevelSignal(signal))
        PostUpdateLink();
}
