/*
 * Keeps one selected byte out of a list of option bytes. QML selects by index or by value, the
 * network writes the byte directly, and encoder clicks move a fine position of 256 units per
 * option that is rounded to an index. The byte is the real state: the index is looked up from it
 * on demand, and the position is set again whenever the byte changes. The option list is shared
 * between threads and is read under its mutex.
 */
#include "cQtSignalSlotListBoxDriver.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

cQtSignalSlotListBoxDriver::cQtSignalSlotListBoxDriver(const char* name,
                                                       const QList<UBYTE>& values,
                                                       UBYTE readSignalEvery)
    : QObject(nullptr)
    , cQmlNetObjectOwner(nullptr, true)
    , mReadSignalEvery(readSignalEvery)
{
    // No lock is needed yet, as no net object exists to bring in the syscall thread.
    for (UBYTE v : values)
        mOptions.append(v);
    // Selected before naming, so the net object's first poll finds the first option, or 0 for an
    // empty list.
    SetCurrentIndex(0);
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotListBoxDriver::~cQtSignalSlotListBoxDriver()
{
    DestroyDriver();
}

void cQtSignalSlotListBoxDriver::setNetObjectName(const QString& name)
{
    const bool made = MakeNamedNetObject(mNetObject, name, [this](const char* local) {
        return new cSwitchObject(local, this, true);
    });
    if (made)
        emit netObjectNameChanged();
}

int cQtSignalSlotListBoxDriver::IndexOf(UBYTE value) const
{
    QMutexLocker guard(&mOptionsMutex);
    // Gives -1 for a value not in the list, and the first index when options repeat.
    return mOptions.indexOf(value);
}

int cQtSignalSlotListBoxDriver::GetCurrentIndex() const
{
    return IndexOf(mValue.load(std::memory_order_relaxed));
}

void cQtSignalSlotListBoxDriver::UpdatePosition(UBYTE value)
{
    const int index = IndexOf(value);
    // Puts the position exactly on the option: index 3 becomes 768.
    mPosition.store(index < 0 ? SWORD(NO_POSITION) : SWORD(index * 256),
                    std::memory_order_relaxed);
}

void cQtSignalSlotListBoxDriver::AddValue(UBYTE value)
{
    QMutexLocker guard(&mOptionsMutex);
    mOptions.append(value);
}

void cQtSignalSlotListBoxDriver::ClearValues()
{
    QMutexLocker guard(&mOptionsMutex);
    // The selected byte survives a clear, so GetCurrentIndex answers -1 until an equal option is
    // added again.
    mOptions.clear();
}

void cQtSignalSlotListBoxDriver::SetCurrentIndex(int Index)
{
    UBYTE value = 0;
    {
        // The lock ends with this block because UpdatePosition takes the mutex again through
        // IndexOf. An index outside the list selects 0: with options 10, 20, 30, index 1 gives 20
        // and index 5 gives 0.
        QMutexLocker guard(&mOptionsMutex);
        if (Index >= 0 && Index < mOptions.size())
            value = mOptions.at(Index);
    }
    if (value == mValue.load(std::memory_order_relaxed))
        return;
    mValue.store(value, std::memory_order_relaxed);
    RequestNetObjectTick();
    UpdatePosition(value);
    emit CurrentIndexChanged();
}

void cQtSignalSlotListBoxDriver::SetValue(UBYTE arg)
{
    // Unlike a network write, a value that no option holds is refused here.
    if (arg == mValue.load(std::memory_order_relaxed) || IndexOf(arg) < 0)
        return;
    mValue.store(arg, std::memory_order_relaxed);
    RequestNetObjectTick();
    UpdatePosition(arg);
    emit ValueChanged(arg);
}

bool cQtSignalSlotListBoxDriver::PolledOnRequestOnly() const
{
    static const QMetaMethod reads = QMetaMethod::fromSignal(&cQtSignalSlotListBoxDriver::SwitchRead);
    return !isSignalConnected(reads);
}

void cQtSignalSlotListBoxDriver::connectNotify(const QMetaMethod& signal)
{
    // An object resting out of the walk starts counting polls again.
    if (signal == QMetaMethod::fromSignal(&cQtSignalSlotListBoxDriver::SwitchRead))
        RequestNetObjectTick();
}

UBYTE cQtSignalSlotListBoxDriver::ReadSwitch()
{
    // Loaded once, so the signal and the answer carry the same value even if the GUI thread
    // changes it meanwhile.
    const UBYTE value = mValue.load(std::memory_order_relaxed);
    if (++mPollCounter == mReadSignalEvery) {
        mPollCounter = 0;
        emit SwitchRead(value);
    }
    return value;
}

void cQtSignalSlotListBoxDriver::WriteSwitch(UBYTE value)
{
    // Taken whether or not an option holds it.
    mValue.store(value, std::memory_order_relaxed);
    UpdatePosition(value);
    emit ValueChanged(value);
    emit CurrentIndexChanged();
}

void cQtSignalSlotListBoxDriver::WriteSwitchDelta(SWORD delta)
{
    int count = 0;
    {
        QMutexLocker guard(&mOptionsMutex);
        count = mOptions.size();
    }
    if (count == 0)
        return;
    // Position units per click: a list of two needs 43 clicks from one
    // option to the other, one of 87 or more moves an option per click.
    const int step = count == 1 ? 1 : std::min(3 * count - 3, 256);
    int position = SWORD(mPosition.load(std::memory_order_relaxed) + SWORD(step * delta));
    // Clamping at the ends keeps clicks past the last option from piling up, so turning back takes
    // effect at once.
    position = std::max(0, std::min(position, (count - 1) * 256));
    mPosition.store(SWORD(position), std::memory_order_relaxed);
    // Must follow the store, because a changed option moves the position onto its exact multiple
    // of 256. With 11 options the step is 30: from option 0, four clicks reach 120 and round to 0,
    // while the fifth reaches 150, rounds to 1 and snaps the position to 256. Until the option
    // changes, the partial movement stays in mPosition.
    SetCurrentIndex(int(std::lround(position / 256.0)));
}
