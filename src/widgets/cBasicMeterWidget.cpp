/*
 * Draws a meter bar from two pixmaps and repaints as little of it as it can. A setter swaps the
 * new pixel values into atomics, works out the strip between old and new, and passes it to
 * CallUpdateRect, which emits a signal if the bar is shown and updates are allowed. The slot
 * behind the signal asks Qt for a repaint, and paintEvent reads the values again, so several
 * changes may end in one paint.
 */
#include "cBasicMeterWidget.h"

#include "TBNetTrace.h"

#include <QPainter>

#include <algorithm>

// Shared by all meter bars. While it is false levels are still stored, and the next paint shows
// them.
std::atomic<bool> cBasicMeterWidget::mAllowUpdates{true};

cBasicMeterWidget::cBasicMeterWidget(QWidget* Parent) : QWidget(Parent)
{
    resize(3, 123);
    // The default connection type queues the call when the emitting thread is not the widget's,
    // and runs it directly when it is.
    connect(this, &cBasicMeterWidget::UpdateThisRect, this, &cBasicMeterWidget::UpdateRect);
}

int cBasicMeterWidget::GetMaxPixels() const
{
    switch (mAlignment) {
    case METER_HORIZONTAL:
        return width();
    case METER_VERTICAL:
        return height();
    }
    TRACE_ERR("Unhandled Alignment: %d", int(mAlignment));
    return height();
}

void cBasicMeterWidget::MakeOpaque()
{
    setStyleSheet(QStringLiteral("background-color: rgb(77, 77, 79);"));
    // Qt no longer clears the background before a paint, so the pixmaps have to cover the bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void cBasicMeterWidget::SetPixmaps(const QPixmap& Inactive, const QPixmap& Active)
{
    mInactivePixmap = Inactive;
    mActivePixmap = Active;
}

QRect cBasicMeterWidget::BandRect(int Low, int High) const
{
    // The lit and unlit parts meet at h - L (vertical) or L (horizontal)
    // whichever end the bar fills from.
    switch (mAlignment) {
    case METER_VERTICAL:
        // With height 123 a change from 40 to 50 gives y 73 and height 10, the rows 73 to 82.
        return QRect(0, height() - High, width(), High - Low);
    case METER_HORIZONTAL:
        return QRect(Low, 0, High - Low, height());
    }
    TRACE_ERR("Unhandled Alignment: %d", int(mAlignment));
    return rect();
}

QRect cBasicMeterWidget::PeakRect(int Peak) const
{
    switch (mAlignment) {
    case METER_VERTICAL:
        // With height 123 a peak of 50 is row 73 when filled from the low end, else row 50. Peak 0
        // from the low end gives row 123, just outside the bar.
        return QRect(0, mFillFromLowEnd ? height() - Peak : Peak, width(), 1);
    case METER_HORIZONTAL:
        return QRect(mFillFromLowEnd ? Peak : width() - Peak, 0, 1, height());
    }
    return QRect();
}

void cBasicMeterWidget::SetLevelInPixels(int Level)
{
    // The exchange stores the new level and fetches the old in one step, so no change between two
    // calls is lost from the repainted bands.
    const int old = mLevelPixels.exchange(Level, std::memory_order_relaxed);
    if (old == Level)
        return;
    CallUpdateRect(BandRect(std::min(old, Level), std::max(old, Level)));
}

void cBasicMeterWidget::SetLevelAndPeakInPixels(int Level, int Peak)
{
    const int oldLevel = mLevelPixels.exchange(Level, std::memory_order_relaxed);
    const int oldPeak = mPeakPixels.exchange(Peak, std::memory_order_relaxed);
    if (oldLevel == Level && oldPeak == Peak)
        return;
    QRect dirty = BandRect(std::min({oldLevel, Level, oldPeak, Peak}),
                           std::max({oldLevel, Level, oldPeak, Peak}));
    // The one-pixel peak line is drawn at its own row or column, which the
    // band leaves out at the far edge or on a bar filled from the high end.
    if (oldPeak != Peak || oldLevel != Level)
        dirty = dirty.united(PeakRect(oldPeak)).united(PeakRect(Peak));
    // Clips a peak line or band that lies beyond the widget's edge.
    CallUpdateRect(dirty.intersected(rect()));
}

void cBasicMeterWidget::CallUpdateRect(QRect DirtyRect)
{
    if (!mAllowUpdates.load(std::memory_order_relaxed) || DirtyRect.isEmpty())
        return;
    if (!mShown.load(std::memory_order_relaxed))
        return;
    emit UpdateThisRect(DirtyRect);
}

void cBasicMeterWidget::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    mShown.store(isVisible(), std::memory_order_relaxed);
}

void cBasicMeterWidget::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    mShown.store(false, std::memory_order_relaxed);
}

void cBasicMeterWidget::UpdateRect(QRect DirtyRect)
{
    update(DirtyRect);
}

void cBasicMeterWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Each value is read once, so that all parts of this paint agree even if a driver thread sets
    // a new one meanwhile.
    const int level = GetLevelPixels();
    const int peak = GetPeakPixels();
    auto copy = [&](const QPixmap& source, const QRect& part) {
        // The same rectangle is source and target, so the pixmaps must be laid out at the bar's
        // own size. Empty parts, as at level 0, are skipped.
        if (!part.isEmpty() && !source.isNull())
            painter.drawPixmap(part, source, part);
    };
    if (IsDisconnected()) {
        if (!mInactivePixmap.isNull())
            painter.drawPixmap(0, 0, mInactivePixmap);
        return;
    }
    switch (mAlignment) {
    case METER_VERTICAL:
        if (mFillFromLowEnd) {
            // With h 123, level 40 and peak 50, rows 0 to 82 are unlit, 83 to 122 lit, and row 73
            // is the peak line.
            copy(mInactivePixmap, QRect(0, 0, w, h - level));
            copy(mActivePixmap, QRect(0, h - level, w, level));
            if (peak != level)
                copy(mActivePixmap, QRect(0, h - peak, w, 1));
        } else {
            copy(mActivePixmap, QRect(0, 0, w, h - level));
            copy(mInactivePixmap, QRect(0, h - level, w, level));
            if (peak != level)
                copy(mActivePixmap, QRect(0, peak, w, 1));
        }
        return;
    case METER_HORIZONTAL:
        if (mFillFromLowEnd) {
            copy(mActivePixmap, QRect(0, 0, level, h));
            copy(mInactivePixmap, QRect(level, 0, w - level, h));
            if (peak != level)
                copy(mActivePixmap, QRect(peak, 0, 1, h));
        } else {
            copy(mInactivePixmap, QRect(0, 0, level, h));
            copy(mActivePixmap, QRect(level, 0, w - level, h));
            if (peak != level)
                copy(mActivePixmap, QRect(w - peak, 0, 1, h));
        }
        return;
    }
    TRACE_ERR("Unhandled Alignment: %d", int(mAlignment));
    // An unknown alignment is drawn as a vertical bar filled from the low end, without a peak
    // line.
    copy(mInactivePixmap, QRect(0, 0, w, h - level));
    copy(mActivePixmap, QRect(0, h - level, w, level));
}
