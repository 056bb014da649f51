#pragma once
// The complete meter: maps a level (and a peak) over a configured range onto
// the pixels of its bar, takes its images from one of fourteen graphics-
// factory styles or from two caller-supplied images, and owns the bar
// (cBasicMeterWidget) that repaints only the changed band.
//
// Threads: NewMeterValueLog may be called from a meter driver's thread:
// level and peak are atomics, the scale it reads is written only by set-up
// on the GUI thread, and the bar queues its repaint. Everything else runs on
// the GUI thread.

#include "cBasicMeterWidget.h"
#include "cMeterWidgetBase.h"

#include <QImage>

#include <atomic>

// Supplied and kept by the caller.
struct sMeterWidgetImages {
    QImage InactiveImage;
    QImage ActiveImage;
};

class cMeterWidget : public cMeterWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(int MeterLevel READ GetMeterLevelProperty)

public:
    enum eStereoChannel : int {
        LEFT_CHANNEL = 0,
        RIGHT_CHANNEL = 1,
        NOT_STEREO = 2,
    };
    enum eMeterStyle : int {
        DEFAULT_DISPLAY_VALUE = 0,
        DEFAULT_BALLISTIC = 1,
        GAIN_REDUCTION = 2,
        GAIN_REDUCTION_FLUSH = 3,
        THREE_COLOUR_DISPLAY_VALUE = 4,
        THREE_COLOUR = 5,
        GREEN = 6,
        GREEN_TOP_DOWN = 7,
        RED = 8,
        RED_TOP_DOWN_SCALED = 9,
        TINY_DISPLAY_VALUE = 10,
        TINY_GAIN_REDUCTION = 11,
        ORANGE = 12,
        GREY = 13,
    };

    explicit cMeterWidget(QWidget* Parent = nullptr);
    ~cMeterWidget() override;

    virtual void Init(SWORD MinGain, SWORD MaxGain, eMeterStyle Style,
                      sMeterWidgetImages* Images, SWORD ScaleOffset);
    void NewMeterValueLog(SWORD Level, SWORD Peak) override;
    void SetDisplayStateToggle(bool State) override;
    bool UseDisplayValueNoBallistics() override;

    void SetName(const char* Name) override;
    void SetConnected(bool Connected) override;
    void IgnoreMeterSuppression(bool Ignore) override;

    void SetMinAndMaxGain(SWORD MinGain, SWORD MaxGain);
    void SetStereoChannel(eStereoChannel Channel);
    // Thresholds: one per step, kept by the caller; null means no steps.
    void SetStepped(UBYTE NumberOfSteps, SWORD* Thresholds,
                    cBasicMeterWidget::eAlignment Alignment);
    void SetAlignment(cBasicMeterWidget::eAlignment Alignment);
    void DisableOverlay(bool Disable);
    void ShowScaleNumbers(bool Show);

    int GetMeterLevelProperty() const { return mLevel.load(std::memory_order_relaxed); }
    cBasicMeterWidget* GetBar() const { return mBar; }
    int GetMaxPixels() const { return mMaxPixels.load(std::memory_order_relaxed); }
    int GetBorder() const { return mBorder; }
    bool IsLineScale() const { return mLineScale; }
    bool IsOverlayShown() const { return mShowOverlay; }
    const QPixmap& GetBackgroundPixmap() const { return mBackgroundPixmap; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void RequestPixmapUpdate();

protected slots:
    virtual void UpdatePixmaps();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void SetScale();
    void UpdateMeter();
    // Level to lit pixels over the range, limited to the bar.
    int PixelsFor(int Value) const;
    void PixmapsFromImages();
    void PixmapsFromFactory();

    cBasicMeterWidget* mBar;
    int mBorder = 0;
    bool mStepped = false;
    UBYTE mNumberOfSteps = 12;
    SWORD* mStepThresholds = nullptr;
    std::atomic<float> mPixelsPerStep{0.0f};
    eStereoChannel mStereoChannel = NOT_STEREO;
    std::atomic<int> mLevel{-32767};
    std::atomic<int> mPeak{-32767};
    SWORD mScaleOffset = 0;
    std::atomic<float> mPixelsPerUnit{0.0f};
    sMeterWidgetImages* mImages = nullptr;
    eMeterStyle mStyle = DEFAULT_DISPLAY_VALUE;
    bool mShowOverlay = true;
    bool mLineScale = true;
    bool mDisplayState = true;
    QPixmap mBackgroundPixmap;
    std::atomic<int> mMaxPixels{0};
    SWORD mMinGain = 0;
    SWORD mMaxGain = 0;
};
