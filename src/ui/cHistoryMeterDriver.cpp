#include "cHistoryMeterDriver.h"

#include "QPainterPathWrapper.h"

#include <QMetaMethod>
#include <QPainterPath>

#include <functional>

namespace {
// The drawn history: whatever draws it watches the driver's levels, so the
// meter is linked while a graph shows it and not while none does.
class cWatchedPath : public QPainterPathWrapper
{
public:
    cWatchedPath(QObject* parent, std::function<void(bool)> watched)
        : QPainterPathWrapper(parent), mWatched(std::move(watched))
    {
    }

protected:
    void connectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&QPainterPathWrapper::painterPathChanged))
            mWatched(true);
    }
    void disconnectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&QPainterPathWrapper::painterPathChanged))
            mWatched(false);
    }

private:
    std::function<void(bool)> mWatched;
};
} // namespace

cHistoryMeterDriver::cHistoryMeterDriver(const char* name, SWORD bottomOfMeter, SWORD topOfMeter,
                                         SWORD attackStep, SWORD decayStep, bool startAtZero,
                                         eBallisticsSetting setting, QObject* parent)
    : cQtSignalSlotMeterDriver(name, bottomOfMeter, topOfMeter, attackStep, decayStep, startAtZero,
                               setting, parent)
    , mPath(new cWatchedPath(this, [this](bool on) { PathWatched(on); }))
{
    // Levels come from the syscall thread; the ring is the GUI thread's.
    // The level passed is one of the pending ones: the call takes them all.
    connect(this, &cHistoryMeterDriver::meterReceivedSignal, this, [this] { Update(); },
            Qt::QueuedConnection);
}

void cHistoryMeterDriver::NewMeterValueLog(SWORD level, SWORD peak)
{
    cQtSignalSlotMeterDriver::NewMeterValueLog(level, peak);
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mRingMutex);
        Push(level);
        // Undrawn, the level waits in the ring: a drawer that comes draws it.
        post = !mPosted && mPathWatchers.load() > 0;
        if (post)
            mPosted = true;
    }
    if (post)
        emit meterReceivedSignal(level);
}

void cHistoryMeterDriver::PathWatched(bool on)
{
    const int before = on ? mPathWatchers.fetch_add(1) : mPathWatchers.fetch_sub(1);
    Watched(on);
    // The first drawer sees the levels that waited at once, not with the
    // next level. connectNotify may run on any thread: drawn on the GUI
    // thread.
    if (on && before == 0)
        QMetaObject::invokeMethod(this, [this] { Update(); }, Qt::QueuedConnection);
}

int cHistoryMeterDriver::Count() const
{
    std::lock_guard<std::mutex> lock(mRingMutex);
    return mCount;
}

GAIN cHistoryMeterDriver::ValueAt(int k) const
{
    std::lock_guard<std::mutex> lock(mRingMutex);
    return RingAt(k);
}

void cHistoryMeterDriver::meterReceivedSlot(GAIN level)
{
    {
        std::lock_guard<std::mutex> lock(mRingMutex);
        Push(level);
    }
    Update();
}

void cHistoryMeterDriver::Push(GAIN level)
{
    mWrite = (mWrite + 1) % CAPACITY;
    mHistory[size_t(mWrite)] = level;
    if (mCount == CAPACITY)
        mOldest = (mOldest + 1) % CAPACITY;
    else
        ++mCount;
}

void cHistoryMeterDriver::setWidth(double width)
{
    if (width == mWidth)
        return;
    mWidth = width;
    Update();
    emit widthChanged();
}

void cHistoryMeterDriver::setHeight(double height)
{
    if (height == mHeight)
        return;
    mHeight = height;
    Update();
    emit heightChanged();
}

void cHistoryMeterDriver::Update()
{
    // The levels are copied out (1 KB) so that the syscall thread never
    // waits for the path to be made.
    std::array<GAIN, CAPACITY> levels;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mRingMutex);
        mPosted = false;
        count = mCount;
        for (int k = 0; k < count; ++k)
            levels[size_t(k)] = RingAt(k);
    }
    QPainterPath path;
    path.moveTo(0.0, 0.0);
    if (count > 0 && mWidth > 0.0 && mHeight > 0.0) {
        // x in single precision: one step is width / 500.
        const float step = float(mWidth) / float(CAPACITY);
        const float x0 = float(mWidth) - step * float(count);
        for (int k = 0; k < count; ++k) {
            const float x = x0 + float(k) * step;
            path.lineTo(double(x), double(levels[size_t(k)]) * mHeight / FULL_SCALE);
        }
        path.lineTo(mWidth, 0.0);
        path.closeSubpath();
    }
    mPath->setPainterPath(path);
}
