#pragma once
// The painted vertical fader: a knob of fixed height over a thin track,
// position 0.0 at the bottom to 1.0 at the top. A drag moves it by the
// pointer's vertical movement (one pixel is 1 / travel of the range, an
// eighth of that with the control modifier); a press off the knob starts no
// drag. The images come from a replaceable painter, cFaderImageData.
//
// Threads: a GUI-thread widget. A driver calls UpdateToPos and reads the
// position on the syscall thread: UpdateToPos touches only the atomic
// position and knob position and queues the repaint. RequestPixmapUpdate
// may be emitted from any thread; it rebuilds the images on the widget's.

#include "TBNetTypes.h"
#include "cPointerDrag.h"
#include "cUserControl.h"

#include <QPixmap>

#include <atomic>

class cFaderWidget;
class QTouchEvent;

// Draws the fader's scale, knob and track images. The base painter draws no
// scale and no bypassed look.
class cFaderImageData
{
public:
    virtual ~cFaderImageData() = default;
    virtual void CreateScale() {}
    virtual void CreateFader();
    virtual void CreateBackground();

    cFaderWidget* mFaderWidget = nullptr;
    QPixmap mScalePixmap;
    QPixmap mBackgroundPixmap;
    QPixmap mFaderPixmap;
    bool mCutOutKnob = false;
};

class cFaderWidget : public cUserControl
{
    Q_OBJECT

public:
    cFaderWidget(cControlData::tControlFlags Flags, QWidget* Parent = nullptr);
    ~cFaderWidget() override;

    QRect GetFaderBounds() const;
    void SetFaderKnobHeight(int Height);
    void ReScale();
    void UpdateToPos(float Position) override;
    void SetCurrentPos(float Position) override;
    void SetBypassed(bool Bypassed) override;
    void SetShowFaderWhenDisabled(bool Show) { mShowFaderWhenDisabled = Show; }
    // Takes ownership; a null painter is ignored and the current one kept.
    void SetFaderImageData(cFaderImageData* ImageData);
    void RequestUpdate() { emit RequestPixmapUpdate(); }

    int GetKnobHeight() const { return mKnobHeight; }
    int GetTravel() const { return mTravel.load(std::memory_order_relaxed); }
    int GetKnobPosition() const { return mKnobPosition.load(std::memory_order_relaxed); }
    cFaderImageData* GetImageData() const { return mImageData; }
    bool IsBypassed() const { return mBypassed; }

signals:
    void RequestPixmapUpdate();

protected slots:
    void UpdatePixmaps();

protected:
    bool event(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool touchEvent(QTouchEvent* Event) override;

    void BeginGesture(QPoint Point) override;
    void UpdateGesture(QPoint Point) override;
    void EndGesture(QPoint) override {}

private:
    cFaderImageData* mImageData;
    UBYTE mKnobHeight;
    std::atomic<int> mTravel;
    std::atomic<int> mKnobPosition;
    // The control modifier selects the fine drag for mouse and touch alike.
    cPointerDrag mDrag;
    int mGrabOffset = 0;
    bool mShowFaderWhenDisabled = false;
    bool mTouchActive = false;
    int mTouchId = -2;
};
