#pragma once
// The bar of a meter: the lit pixmap over the unlit one up to the level,
// and a one-pixel peak line. A level change repaints only the band between
// the old and new extremes.
//
// Threads: the level may be set from any thread (a meter driver's). The
// pixel values are atomics, and the repaint of the changed band reaches the
// widget's thread through the queued UpdateThisRect signal. Everything else
// runs on the GUI thread.

#include <QPixmap>
#include <QWidget>

#include <atomic>

class cBasicMeterWidget : public QWidget
{
    Q_OBJECT

public:
    enum eAlignment : int {
        METER_VERTICAL = 0,
        METER_HORIZONTAL = 1,
    };

    explicit cBasicMeterWidget(QWidget* Parent = nullptr);

    // Width for a horizontal bar, height for a vertical one.
    int GetMaxPixels() const;
    void MakeOpaque();
    void SetLevelInPixels(int Level);
    void SetLevelAndPeakInPixels(int Level, int Peak);
    // Emits UpdateThisRect for a non-empty rectangle of a shown bar while
    // updates are allowed.
    void CallUpdateRect(QRect DirtyRect);
    void IgnoreMeterSuppression(bool) {}

    int GetLevelPixels() const { return mLevelPixels.load(std::memory_order_relaxed); }
    int GetPeakPixels() const { return mPeakPixels.load(std::memory_order_relaxed); }
    void SetPixmaps(const QPixmap& Inactive, const QPixmap& Active);
    const QPixmap& GetInactivePixmap() const { return mInactivePixmap; }
    const QPixmap& GetActivePixmap() const { return mActivePixmap; }
    void SetFillFromLowEnd(bool FromLowEnd) { mFillFromLowEnd = FromLowEnd; }
    bool IsFillFromLowEnd() const { return mFillFromLowEnd; }
    void SetAlignment(eAlignment Alignment) { mAlignment = Alignment; }
    eAlignment GetAlignment() const { return mAlignment; }
    void SetDisconnected(bool Disconnected) { mDisconnected = Disconnected; }
    bool IsDisconnected() const { return mDisconnected.load(std::memory_order_relaxed); }

    static std::atomic<bool> mAllowUpdates;

signals:
    void UpdateThisRect(QRect DirtyRect);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private slots:
    void UpdateRect(QRect DirtyRect);
    void MeterSuppression(bool) {}

private:
    // The band between lo and hi pixels along the bar.
    QRect BandRect(int Low, int High) const;
    // The row or column the peak line of that value is drawn on.
    QRect PeakRect(int Peak) const;

    std::atomic<int> mLevelPixels{0};
    std::atomic<int> mPeakPixels{0};
    QPixmap mInactivePixmap;
    QPixmap mActivePixmap;
    bool mFillFromLowEnd = true;
    eAlignment mAlignment = METER_VERTICAL;
    std::atomic<bool> mDisconnected{true};
    // Whether the bar is shown, kept by its show and hide events so that a
    // driver thread can test it without reading the widget's own state,
    // which the GUI thread writes while painting.
    std::atomic<bool> mShown{false};
};
