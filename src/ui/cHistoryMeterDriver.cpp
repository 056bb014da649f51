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
    , mPath(new cWatchedPath(this, [this](bool on) { Watched(on); }))
{
    // Levels come from the syscall thread; the ring is the GUI thread's.
    connect(this, &cHistoryMeterDriver::meterReceivedSignal, this, &cHistoryMeterDriver::meterReceivedSlot,
            Qt::QueuedConnection);
}

void cHistoryMeterDriver::NewMeterValueLog(SWORD level, SWORD peak)
{
    cQtSignalSlotMeterDriver::NewMeterValueLog(level, peak);
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        if (mPending.size() >= size_t(CAPACITY))
            mPending.erase(mPending.begin());
        mPending.push_back(level);
        post = !mPosted;
        mPosted = true;
    }
    if (post)
        emit meterReceivedSignal(level);
}

void cHistoryMeterDriver::meterReceivedSlot(GAIN level)
{
    std::vector<GAIN> levels;
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        if (mPosted) {
            levels.swap(mPending);
            mPosted = false;
        }
    }
    // A direct call with nothing pending adds its own level.
    if (levels.empty())
        levels.push_back(level);
    for (GAIN l : levels)
        Push(l);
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
    QPainterPath path;
    path.moveTo(0.0, 0.0);
    if (mCount > 0 && mWidth > 0.0 && mHeight > 0.0) {
        // x in single precision: one step is width / 500.
        const float step = float(mWidth) / float(CAPACITY);
        const float x0 = float(mWidth) - step * float(mCount);
        for (int k = 0; k < mCount; ++k) {
            const float x = x0 + float(k) * step;
            path.lineTo(double(x), double(ValueAt(k)) * mHeight / FULL_SCALE);
        }
        path.lineTo(mWidth, 0.0);
        path.closeSubpath();
    }
    mPath->setPainterPath(path);
}
