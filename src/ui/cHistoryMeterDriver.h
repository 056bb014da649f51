#pragma once
// A QML meter driver that also keeps the last 500 levels it received (50 a
// second: ten seconds of history) and draws them as one closed path across
// the item's width, oldest at the left, newest one step short of the right
// edge; 0 dB at the top and -25 dB (-6400) at the bottom.
//
// Threads: NewMeterValueLog runs where the meter net object delivers
// (the syscall thread): it adds the level to a short pending list under a
// mutex and emits the queued meterReceivedSignal only when no call is on
// its way already, so a GUI thread that falls behind takes the levels in
// batches, one path per batch, instead of one posted call per level. The
// ring, its indices and count, the size and the path belong to the GUI
// thread.

#include "cQtSignalSlotMeterDriver.h"

#include <mutex>
#include <array>
#include <vector>

class QPainterPathWrapper;

class cHistoryMeterDriver : public cQtSignalSlotMeterDriver
{
    Q_OBJECT
    Q_PROPERTY(QPainterPathWrapper* path READ path CONSTANT)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
public:
    static constexpr int CAPACITY = 500;
    // The level that reaches the bottom of the drawing.
    static constexpr double FULL_SCALE = -6400.0;

    cHistoryMeterDriver(const char* name, SWORD bottomOfMeter, SWORD topOfMeter, SWORD attackStep,
                        SWORD decayStep, bool startAtZero, eBallisticsSetting setting,
                        QObject* parent = nullptr);

    QPainterPathWrapper* path() const { return mPath; }
    double width() const { return mWidth; }
    double height() const { return mHeight; }
    int Count() const { return mCount; }
    // The k-th oldest level held (k below Count()).
    GAIN ValueAt(int k) const { return mHistory[size_t((mOldest + k) % CAPACITY)]; }

    void NewMeterValueLog(SWORD level, SWORD peak) override;
    void Update();

public slots:
    void setWidth(double width);
    void setHeight(double height);
    // Takes the pending levels (or, called directly, level alone) into the
    // ring and draws the path once.
    void meterReceivedSlot(GAIN level);

signals:
    void widthChanged();
    void heightChanged();
    void meterReceivedSignal(GAIN level);

private:
    void Push(GAIN level);

    std::mutex mPendingMutex;
    std::vector<GAIN> mPending; // at most CAPACITY, oldest dropped first
    bool mPosted = false;       // a meterReceivedSignal call is on its way
    std::array<GAIN, CAPACITY> mHistory{};
    int mOldest = 1;
    int mWrite = 0;
    int mCount = 0;
    QPainterPathWrapper* mPath;
    double mWidth = 0.0;
    double mHeight = 0.0;
};
