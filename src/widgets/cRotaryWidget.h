#pragma once
// The painted rotary knob. The position 0.0..1.0 maps onto quantised angle
// steps over a fixed travel (45 to 315 degrees by default, the pointer
// drawn straight down at 0 and turned clockwise). Colour mode draws the
// knob from colours; image mode (after SetAffinePotImages) from a caller's
// background, connected, disabled and knob images.
//
// Threads: a GUI-thread widget. A driver calls UpdateToPos and reads the
// position (mCurrentPos, atomic) on the syscall thread; UpdateToPos stores
// only the atomic position and angle and queues the repaint.
// RequestPixmapUpdate may be emitted from any thread: its automatic
// connection rebuilds the pixmaps on the widget's thread.

#include "TBNetTypes.h"
#include "cPointerDrag.h"
#include "cUserControl.h"

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <atomic>
#include <memory>

class QPainterPath;
class QRadialGradient;

// Supplied and kept by the caller.
struct sAffinePotImages {
    QImage BackgroundImage;
    QImage ConnectedImage;
    QImage DisabledImage;
    QImage KnobImage;
    UWORD NumberOfSteps = 0;
    UWORD KnobRotation = 0; // degrees the knob image is turned before use
    UWORD HorizontalInset = 0; // pixels
    UWORD VerticalInset = 0; // pixels
    UBYTE DegreesPerStep = 0;
};

class cRotaryWidget : public cUserControl
{
    Q_OBJECT

public:
    enum eRotaryStyle : int {
        ROTARY_NO_ARC = 0,
        ROTARY_ARC_FROM_MINIMUM = 1,
        ROTARY_ARC_FROM_CENTRE = 2,
    };
    enum eStandardRotarySizes : int {
        ROTARY_SIZE_80 = 0,
        ROTARY_SIZE_56 = 1,
        ROTARY_SIZE_40 = 2,
        ROTARY_SIZE_35 = 3,
        ROTARY_SIZE_20 = 4,
    };

    cRotaryWidget(cControlData::tControlFlags Flags, QWidget* Parent = nullptr);
    ~cRotaryWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void SetCurrentPos(float Position) override;
    void UpdateToPos(float Position) override;

    void SetIndicatorStyle(eRotaryStyle Style);
    void SetColour(QColor Colour);
    void SetZeroPointColour(QColor Colour);
    void SetZeroPoint(float Position);
    void SetRadialInset(float Inset);
    void SetBackground(QColor Colour);
    // Switches to image mode for good; the set stays the caller's.
    void SetAffinePotImages(sAffinePotImages* Images, bool Resize);
    void SetStandardSize(eStandardRotarySizes Size);
    void MakeRigid(int Width, int Height);
    void UpdateRadius();
    void UpdateZeroLocation();

    // Read-outs of the geometry and state, for layouts and tests.
    int GetAngle() const { return mAngle.load(std::memory_order_relaxed); }
    int GetZeroAngle() const { return mZeroAngle; }
    float GetRadius() const { return mRadius; }
    float GetDiameter() const { return mDiameter; }
    float GetLeftOffset() const { return mKnobOffset[0]; }
    float GetTopOffset() const { return mKnobOffset[1]; }
    float GetPointerWidth() const { return mPointerWidth; }
    bool IsImageMode() const { return mImages != nullptr; }

signals:
    void RequestPixmapUpdate();

protected:
    bool event(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

    void BeginGesture(QPoint Point) override;
    void UpdateGesture(QPoint Point) override;
    void EndGesture(QPoint Point) override;

    virtual void CreateRotaryFromImages();
    virtual void CalculateRotatedRotary();

private slots:
    void CreateRotary();

private:
    void CreateRotaryFromColour();
    void ComputeKnobRect();
    // Position (clamped to 0..1) to the quantised angle.
    int AngleForPosition(float Position) const;
    void DrawArc(QPainter& Painter, double Inset);
    void DrawZeroLine(QPainter& Painter);

    int mMinAngle = 45;
    int mMaxAngle = 315;
    int mSweep = 270;
    std::atomic<int> mAngle{45};
    UWORD mNumberOfSteps = 135;
    UBYTE mDegreesPerStep = 2;
    int mZeroAngle = 0;
    double mZeroLine[4] = {0.0, 0.0, 0.0, 0.0};
    float mRadius = 0.0f;
    float mDiameter = 0.0f;
    float mKnobOffset[2] = {0.0f, 0.0f};
    QRect mKnobRect;
    float mPointerWidth = 3.0f;
    QPixmap mKnobPixmap;
    QPixmap mRotatedPixmap;
    // The angle the rotated pixmap shows; -1 when it must be rebuilt. The
    // syscall thread clears it through UpdateToPos.
    std::atomic<int> mRotatedAngle{-1};
    std::unique_ptr<QPixmap[]> mLayers;
    sAffinePotImages* mImages = nullptr;
    QColor mColour{70, 70, 70, 190};
    QColor mZeroPointColour{255, 255, 255, 255};
    QColor mBackground;
    bool mBackgroundSet = false;
    std::unique_ptr<QRadialGradient> mHighlight;
    std::unique_ptr<QPainterPath> mOutlinePath;
    std::unique_ptr<QPainterPath> mRingPath;
    eRotaryStyle mIndicatorStyle = ROTARY_NO_ARC;
    bool mShowArc = false;
    int mArcStart = 0;
    int mArcOffset = 0;
    float mRadialInset = 1.5f;
    // The control modifier selects the fine drag for mouse and touch alike.
    cPointerDrag mDrag;
};
