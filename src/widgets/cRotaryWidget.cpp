/*
 * Turns a position into a quantised angle and paints a knob turned to it, either drawn from
 * colours or composed from a set of images. The drawing is staged: CreateRotary builds an unturned
 * knob pixmap, CalculateRotatedRotary turns a copy of it once the angle has moved, and paintEvent
 * puts the parts together. mRotatedAngle links the stages by telling which angle the copy shows.
 * The mouse handlers feed BeginGesture, UpdateGesture and EndGesture, which move the knob through
 * SetCurrentPos.
 */
#include "cRotaryWidget.h"

#include "ColourPalette.h"
#include "TBNetTrace.h"
#include "cDrawingUtility.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

const QColor ROTARY_KNOB_OUTLINE{0, 0, 0, 255};
const QColor POINTER_SHADOW{0, 0, 0, 128};
const QColor POINTER{255, 255, 255, 255};
const QColor ARC_KNOB_BODY{70, 70, 70, 190};

} // namespace

cRotaryWidget::cRotaryWidget(cControlData::tControlFlags Flags, QWidget* Parent)
    : cUserControl(Flags, Parent)
{
    Repaint();
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The first knob pixmap is sized from mDiameter, so the radius has to be known before it is
    // built.
    UpdateRadius();
    connect(this, &cRotaryWidget::RequestPixmapUpdate, this, &cRotaryWidget::CreateRotary);
    // The connection must exist before this emit, or the first build would be lost. mImages is
    // still null, so the colour knob is drawn.
    emit RequestPixmapUpdate();
}

cRotaryWidget::~cRotaryWidget()
{
    // Runs before any member or base is torn down, so whatever it reaches still finds a whole
    // rotary.
    SignalDeletion();
}

QSize cRotaryWidget::sizeHint() const
{
    return minimumSizeHint();
}

QSize cRotaryWidget::minimumSizeHint() const
{
    return QSize(15, 15);
}

// Truncates to whole steps: with the default 135 steps of 2 degrees, 0.5 gives step 67 and 45 +
// 134 = 179, not 180. Both ends stay exact at 45 and 315.
int cRotaryWidget::AngleForPosition(float Position) const
{
    Position = std::clamp(Position, 0.0f, 1.0f);
    const int n = std::clamp(int(float(mNumberOfSteps) * Position), 0, int(mNumberOfSteps));
    return std::clamp(mMinAngle + n * int(mDegreesPerStep), mMinAngle, mMaxAngle);
}

// Emits no PositionChanged, unlike SetCurrentPos. No pixmap is touched here either: the next
// paintEvent sees that the angle differs from mRotatedAngle and turns the knob.
void cRotaryWidget::UpdateToPos(float Position)
{
    Position = std::clamp(Position, 0.0f, 1.0f);
    mCurrentPos.store(Position, std::memory_order_relaxed);
    mAngle.store(AngleForPosition(Position), std::memory_order_relaxed);
    Repaint();
}

void cRotaryWidget::SetCurrentPos(float Position)
{
    const float before = GetCurrentPos();
    UpdateToPos(Position);
    // Compared after clamping, so 1.2 sent to a knob already at 1.0 announces nothing.
    if (GetCurrentPos() != before)
        emit PositionChanged(GetCurrentPos());
}

void cRotaryWidget::SetIndicatorStyle(eRotaryStyle Style)
{
    mIndicatorStyle = Style;
    switch (Style) {
    case ROTARY_NO_ARC:
        mShowArc = false;
        break;
    case ROTARY_ARC_FROM_MINIMUM:
        mShowArc = true;
        // QPainter measures arcs counterclockwise from three o'clock, so 225 is the lower left,
        // where the pointer stands at the default minimum, 45 degrees clockwise from straight
        // down.
        mArcStart = 225;
        mArcOffset = 0;
        break;
    case ROTARY_ARC_FROM_CENTRE:
        mShowArc = true;
        mArcStart = 90;
        // Lets the arc grow both ways from the top. With the defaults DrawArc gets 45 - 315 + 135
        // = -135 at the maximum and 45 - 45 + 135 = 135 at the minimum.
        mArcOffset = mSweep / 2;
        break;
    }
    Repaint();
}

void cRotaryWidget::SetColour(QColor Colour)
{
    mColour = Colour;
    // The colour is part of the knob pixmap, so a repaint alone would still show the old one.
    emit RequestPixmapUpdate();
}

void cRotaryWidget::SetZeroPointColour(QColor Colour)
{
    mZeroPointColour = Colour;
    Repaint();
}

// With the default travel 0.5 gives 179 + 90 = 269, almost straight up. The result is at least 90,
// which leaves an mZeroAngle of 0 free to mean that no zero line is wanted.
void cRotaryWidget::SetZeroPoint(float Position)
{
    const int angle = AngleForPosition(Position);
    // Screen angles run clockwise from the positive x axis; the knob's
    // pointer starts straight down, an image knob's at its own rotation.
    mZeroAngle = angle + (mImages ? 135 : 90);
    UpdateZeroLocation();
    Repaint();
}

void cRotaryWidget::SetRadialInset(float Inset)
{
    if (Inset == mRadialInset)
        return;
    mRadialInset = Inset;
    Repaint();
}

void cRotaryWidget::SetBackground(QColor Colour)
{
    mBackground = Colour;
    mBackgroundSet = true;
    // An opaque widget must cover its whole area itself, which only a fill of full alpha does.
    // With any other alpha Qt has to paint what lies behind first.
    if (Colour.alpha() == 255)
        SetOpaque();
    else
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    Repaint();
}

// Keeps the pointer and reads the images again on each resize, so the set must outlive its use
// here. Null is ignored.
void cRotaryWidget::SetAffinePotImages(sAffinePotImages* Images, bool Resize)
{
    if (!Images)
        return;
    mImages = Images;
    mDegreesPerStep = Images->DegreesPerStep;
    mNumberOfSteps = Images->NumberOfSteps;
    mKnobOffset[0] = Images->HorizontalInset;
    mKnobOffset[1] = Images->VerticalInset;
    // The travel is replaced as a whole: 90 steps of 3 degrees would run from 0 to 270.
    mMinAngle = 0;
    mMaxAngle = int(Images->NumberOfSteps) * int(Images->DegreesPerStep);
    mSweep = mMaxAngle;
    // The insets are stored before the size changes, because a resize rebuilds the layers from
    // them.
    if (Resize) {
        setFixedSize(int(Images->BackgroundImage.width() + 2 * Images->HorizontalInset),
                     int(Images->BackgroundImage.height() + 2 * Images->VerticalInset));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    emit RequestPixmapUpdate();
    // The position stays, but the new steps give it another angle, so it is mapped again.
    UpdateToPos(GetCurrentPos());
}

void cRotaryWidget::SetStandardSize(eStandardRotarySizes Size)
{
    int side = 0;
    switch (Size) {
    case ROTARY_SIZE_80:
        side = 80;
        break;
    case ROTARY_SIZE_56:
        side = 56;
        break;
    case ROTARY_SIZE_40:
        side = 40;
        break;
    case ROTARY_SIZE_35:
        side = 35;
        break;
    case ROTARY_SIZE_20:
        side = 20;
        break;
    default:
        TRACE_ERR("SetStandardSize unhandled Size: %d", int(Size));
        // An unknown size is only traced; the widget keeps its size and policy.
        return;
    }
    MakeRigid(side, side);
}

void cRotaryWidget::MakeRigid(int Width, int Height)
{
    setFixedSize(Width, Height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Fits the colour knob into 0.4 of the shorter side: 56 by 56 gives a radius of 22 (from 22.4), a
// diameter of 44 and offsets of 28 - 22 = 6. resizeEvent skips this in image mode, where
// mKnobOffset holds the insets of the set.
void cRotaryWidget::UpdateRadius()
{
    const int w = width();
    const int h = height();
    mRadius = std::floor(float(std::min(w, h)) * 0.4f);
    mDiameter = 2.0f * mRadius;
    mKnobOffset[0] = float(w / 2) - mDiameter / 2.0f;
    mKnobOffset[1] = float(h / 2) - mDiameter / 2.0f;
    if (mZeroAngle != 0) {
        UpdateZeroLocation();
        Repaint();
    }
}

// The line runs from the knob's edge to the ellipse that fills the widget, so it depends on both
// mRadius and the widget's size.
void cRotaryWidget::UpdateZeroLocation()
{
    const double a = mZeroAngle * M_PI / 180.0;
    const double halfW = width() / 2.0;
    const double halfH = height() / 2.0;
    mZeroLine[0] = std::cos(a) * mRadius + halfW;
    mZeroLine[1] = std::sin(a) * mRadius + halfH;
    mZeroLine[2] = std::cos(a) * halfW + halfW;
    mZeroLine[3] = std::sin(a) * halfH + halfH;
}

void cRotaryWidget::ComputeKnobRect()
{
    // Takes the offset off both sides: a width of 56 with an offset of 6 leaves 44.
    mKnobRect = QRect(int(mKnobOffset[0]), int(mKnobOffset[1]),
                      int(width() - 2.0f * mKnobOffset[0]), int(height() - 2.0f * mKnobOffset[1]));
}

void cRotaryWidget::CreateRotary()
{
    if (mImages)
        CreateRotaryFromImages();
    else
        CreateRotaryFromColour();
}

void cRotaryWidget::CreateRotaryFromColour()
{
    const int side = int(mDiameter);
    mKnobPixmap = QPixmap(std::max(side, 0), std::max(side, 0));
    mKnobPixmap.fill(nPalette::TRANSPARENT);
    ComputeKnobRect();
    // A shorter side of 2 gives floor(0.8) = 0 and so a null pixmap, which a painter cannot open.
    if (!mKnobPixmap.isNull()) {
        QPainter painter(&mKnobPixmap);
        cDrawingUtility::SetHighQuality(painter);
        painter.setPen(QPen(ROTARY_KNOB_OUTLINE, 0.5));
        painter.setBrush(mShowArc ? ARC_KNOB_BODY : mColour);
        painter.drawEllipse(QRectF(0.5, 0.5, mDiameter - 1.0, mDiameter - 1.0));
        // Whole-number division: a side of 56 gives a shadow 5 wide and a white line of 2.5 on
        // top.
        mPointerWidth = float(std::min(width(), height()) / 10);
        const int endY = mShowArc ? int(int(mDiameter) * 0.75) : int(mDiameter);
        const int centre = int(mRadius);
        // Points straight down, the pose of angle 0, because CalculateRotatedRotary adds the whole
        // angle.
        const QLine pointer(centre, centre, centre, endY);
        painter.setPen(QPen(POINTER_SHADOW, mPointerWidth));
        painter.drawLine(pointer);
        painter.setPen(QPen(POINTER, mPointerWidth * 0.5));
        painter.drawLine(pointer);
    } else {
        mPointerWidth = float(std::min(width(), height()) / 10);
    }

    // Kept out of the knob pixmap so that the light stays still while the knob turns.
    mHighlight = std::make_unique<QRadialGradient>(QPointF(int(mRadius - 5), int(mRadius - 5)),
                                                   mRadius);
    mHighlight->setColorAt(0.0, QColor(255, 255, 255, 150));
    mHighlight->setColorAt(0.1, QColor(255, 255, 255, 140));
    mHighlight->setColorAt(0.5, QColor(255, 255, 255, 100));
    mHighlight->setColorAt(0.75, QColor(255, 255, 255, 20));
    mHighlight->setColorAt(0.95, QColor(32, 32, 32, 90));
    mHighlight->setColorAt(1.0, QColor(32, 32, 32, 80));

    mOutlinePath = std::make_unique<QPainterPath>();
    mOutlinePath->addEllipse(QRectF(0, 0, mDiameter, mDiameter));
    mOutlinePath->translate(int(mKnobOffset[0]), int(mKnobOffset[1]));
    mRingPath = std::make_unique<QPainterPath>();
    mRingPath->addEllipse(
        QRectF(mKnobOffset[0] + 2.0, mKnobOffset[1] + 2.0, mDiameter - 4.0, mDiameter - 4.0));

    // The turned copy now shows the old knob. No angle is negative, so -1 is sure to differ in
    // paintEvent.
    mRotatedAngle.store(-1, std::memory_order_relaxed);
    Repaint();
}

void cRotaryWidget::CreateRotaryFromImages()
{
    if (!mImages)
        return;
    ComputeKnobRect();
    auto layers = std::make_unique<QPixmap[]>(3);
    const QImage* sources[3] = {&mImages->BackgroundImage, &mImages->ConnectedImage,
                                &mImages->DisabledImage};
    for (int i = 0; i < 3; ++i) {
        // Without an area the layers stay null, and paintEvent skips null layers.
        if (width() < 1 || height() < 1)
            break;
        layers[i] = QPixmap(size());
        layers[i].fill(nPalette::TRANSPARENT);
        QPainter painter(&layers[i]);
        painter.drawImage(mKnobRect, *sources[i]);
    }
    mLayers = std::move(layers);

    // An odd width is rounded down: 41 gives a radius of 20 and a pixmap side of 40.
    mRadius = std::floor(mImages->KnobImage.width() * 0.5f);
    mDiameter = 2.0f * mRadius;
    const int side = int(mDiameter);
    mKnobPixmap = QPixmap(side, side);
    mKnobPixmap.fill(nPalette::TRANSPARENT);
    if (!mKnobPixmap.isNull()) {
        QPainter painter(&mKnobPixmap);
        cDrawingUtility::SetHighQuality(painter);
        // Moving the origin to the centre and back makes the image turn in place instead of
        // swinging round its corner.
        painter.translate(mRadius, mRadius);
        painter.rotate(mImages->KnobRotation);
        painter.translate(-mRadius, -mRadius);
        painter.drawImage(0, 0, mImages->KnobImage);
    }
    mRotatedAngle.store(-1, std::memory_order_relaxed);
    Repaint();
}

void cRotaryWidget::CalculateRotatedRotary()
{
    const int side = int(mDiameter);
    mRotatedPixmap = QPixmap(std::max(side, 0), std::max(side, 0));
    mRotatedPixmap.fill(nPalette::TRANSPARENT);
    // mRotatedAngle is left as it was, so a mismatch remains and a later paint tries again.
    if (mKnobPixmap.isNull() || mRotatedPixmap.isNull())
        return;
    // Read once, so the angle drawn and the angle recorded agree even if a driver stores a new one
    // meanwhile.
    const int angle = GetAngle();
    QPainter painter(&mRotatedPixmap);
    cDrawingUtility::SetHighQuality(painter);
    painter.translate(mRadius, mRadius);
    painter.rotate(angle);
    painter.translate(-mRadius, -mRadius);
    painter.drawPixmap(QRect(0, 0, mKnobPixmap.width(), mKnobPixmap.height()), mKnobPixmap);
    mRotatedAngle.store(angle, std::memory_order_relaxed);
}

void cRotaryWidget::resizeEvent(QResizeEvent* Event)
{
    cUserControl::resizeEvent(Event);
    if (mImages) {
        CreateRotaryFromImages();
    } else {
        // The pixmap and paths are built from the radius and offsets, so these come first.
        UpdateRadius();
        CreateRotaryFromColour();
    }
}

void cRotaryWidget::DrawZeroLine(QPainter& Painter)
{
    if (mZeroAngle == 0)
        return;
    Painter.setPen(QPen(mZeroPointColour, 1.0));
    Painter.drawLine(QLineF(mZeroLine[0], mZeroLine[1], mZeroLine[2], mZeroLine[3]));
}

void cRotaryWidget::DrawArc(QPainter& Painter, double Inset)
{
    if (!mShowArc)
        return;
    Painter.setPen(QPen(mColour, 3.0));
    Painter.setBrush(mColour);
    QRectF rect(mKnobOffset[0], mKnobOffset[1], mDiameter, mDiameter);
    cDrawingUtility::ShrinkRectF(rect, Inset);
    rect.setLeft(rect.left() + 0.3);
    // A negative span runs clockwise. From the minimum at angle 179 it is 45 - 179 = -134, passed
    // as -2144 because QPainter counts sixteenths of a degree.
    const int span = mMinAngle - GetAngle() + mArcOffset;
    Painter.drawArc(rect, mArcStart * 16, span * 16);
}

void cRotaryWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    cDrawingUtility::SetHighQuality(painter);
    if (mBackgroundSet)
        painter.fillRect(rect(), mBackground);
    if (mRotatedAngle.load(std::memory_order_relaxed) != GetAngle())
        CalculateRotatedRotary();

    if (!mImages) {
        DrawZeroLine(painter);
        if (!mRotatedPixmap.isNull())
            painter.drawPixmap(int(mKnobOffset[0]), int(mKnobOffset[1]), mRotatedPixmap);
        // The ring, highlight and arc are drawn over the turned pixmap, as they must not turn with
        // it.
        if (mDisplayAsConnected && mRingPath) {
            painter.setPen(QPen(QBrush(nPalette::ORANGE), 4.0, Qt::SolidLine, Qt::RoundCap,
                                Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(*mRingPath);
        }
        if (mOutlinePath && mHighlight && isEnabled())
            painter.fillPath(*mOutlinePath, QBrush(*mHighlight));
        DrawArc(painter, 0.5);
        return;
    }

    if (!mLayers)
        CreateRotaryFromImages();
    DrawZeroLine(painter);
    auto drawLayer = [&](int index) {
        if (mLayers && !mLayers[index].isNull())
            painter.drawPixmap(rect(), mLayers[index]);
    };
    auto drawKnob = [&]() {
        if (!mRotatedPixmap.isNull())
            painter.drawPixmap(mKnobRect, mRotatedPixmap);
    };
    // A disabled knob shows the background and disabled layers without the knob image.
    if (!isEnabled()) {
        drawLayer(0);
        drawLayer(2);
    } else if (mDisplayAsConnected) {
        drawLayer(1);
        drawKnob();
    } else {
        drawLayer(0);
        drawKnob();
    }
    DrawArc(painter, mRadialInset);
}

bool cRotaryWidget::event(QEvent* Event)
{
    // Noted before the base dispatches the event, so the gesture methods it leads to work with the
    // current modifiers.
    mDrag.NoteModifiers(Event);
    return cUserControl::event(Event);
}

void cRotaryWidget::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        BeginGesture(Event->pos());
    else
        cUserControl::mousePressEvent(Event);
}

void cRotaryWidget::mouseMoveEvent(QMouseEvent* Event)
{
    // A move event reports no single button, so the held buttons are tested instead.
    if (Event->buttons() & Qt::LeftButton)
        UpdateGesture(Event->pos());
    else
        cUserControl::mouseMoveEvent(Event);
}

void cRotaryWidget::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        EndGesture(Event->pos());
    else
        cUserControl::mouseReleaseEvent(Event);
}

void cRotaryWidget::BeginGesture(QPoint Point)
{
    mDrag.HidePointer(this);
    mDrag.Start(Point);
    BeginDragging();
    // Each press toggles the connection, and the release does not toggle it back.
    PublicToggleConnection();
    if (mDisplayConnectedWhileDragging)
        DisplayAsConnectedToExternalControl();
}

void cRotaryWidget::UpdateGesture(QPoint Point)
{
    // An image set of no steps has no travel to drag over.
    if (!IsDragging() || mSweep <= 0)
        return;
    // Rightward and upward movement both raise the position.
    const QPoint movement = mDrag.Follow(Point);
    // Screen y grows downward, hence the minus: 10 right and 5 up gives 10 - (-5) = 15.
    const float position = mDrag.Moved(GetCurrentPos(), movement.x() - movement.y(), mSweep);
    if (position != GetCurrentPos())
        SetCurrentPos(position);
}

void cRotaryWidget::EndGesture(QPoint)
{
    // The pointer comes back at the drag's start, not where the release happened.
    mDrag.ShowPointerAt(this, mDrag.PointerStart());
    EndDragging();
    if (mDisplayConnectedWhileDragging)
        DisplayAsDisconnectedFromExternalControl();
}
