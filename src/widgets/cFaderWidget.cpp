/*
 * Paints a vertical fader from prepared images and turns mouse and touch drags into a position.
 * The position is the leading value: UpdateToPos and UpdateGesture derive the knob's pixel
 * position from it and the travel, and ReScale derives it again when the height or the knob height
 * changes. Images are rebuilt on resize, on RequestPixmapUpdate and around mouse gestures, while
 * paintEvent only copies them to the screen. Mouse and touch share BeginGesture and UpdateGesture.
 * Position, travel and knob position are atomics, as a driver may use them from another thread.
 */
#include "cFaderWidget.h"

#include "ColourPalette.h"
#include "cDrawingUtility.h"
#include "cScreenScaling.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

#include <algorithm>

namespace {

const QColor KNOB_GRADIENT_END{55, 56, 57, 255};
const QColor KNOB_BODY{0, 0, 0, 255};
const QColor KNOB_CENTRE_LINE{255, 255, 255, 255};
const QColor KNOB_OUTLINE{102, 102, 102, 255};
const QColor TRACK{0, 0, 0, 255};
const QColor CONNECTED_GLOW{255, 165, 0, 170};

// The low 8 bits of the height; a knob is at least one pixel high, so the
// travel never divides by a zero-height knob's position.
UBYTE KnobHeightFrom(int Height)
{
    // A height of 300 is kept as 44, and 256 masks to 0 and becomes 1.
    const UBYTE height = UBYTE(Height & 0xFF);
    return height < 1 ? UBYTE(1) : height;
}

} // namespace

void cFaderImageData::CreateFader()
{
    if (!mFaderWidget)
        return;
    const int w = mFaderWidget->width();
    const int k = mFaderWidget->GetKnobHeight();
    // With no area to draw on, a null pixmap is left, which paintEvent skips.
    if (w < 1 || k < 1) {
        mFaderPixmap = QPixmap();
        return;
    }
    QPixmap pixmap(w, k);
    pixmap.fill(nPalette::TRANSPARENT);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel because the outline is 2 pixels wide and centred on this path, so it just
    // fits inside the pixmap.
    const QRectF body(1.0, 1.0, w - 2.0, k - 2.0);
    QLinearGradient gradient(QPointF(w / 2.0, 2.0), QPointF(w / 2.0, k - 2.0));
    gradient.setColorAt(0.0, KNOB_GRADIENT_END);
    gradient.setColorAt(0.2, KNOB_BODY);
    gradient.setColorAt(0.8, KNOB_BODY);
    gradient.setColorAt(1.0, KNOB_GRADIENT_END);
    QPainterPath path;
    path.addRoundedRect(body, 5.0, 5.0, Qt::AbsoluteSize);
    painter.fillPath(path, gradient);
    painter.setPen(QPen(KNOB_CENTRE_LINE, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0.0, k / 2.0), QPointF(w, k / 2.0));
    painter.setPen(QPen(KNOB_OUTLINE, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.end();
    mFaderPixmap = pixmap;
}

void cFaderImageData::CreateBackground()
{
    if (!mFaderWidget)
        return;
    const int w = mFaderWidget->width();
    const int h = mFaderWidget->height();
    if (w < 1 || h < 1) {
        mBackgroundPixmap = QPixmap();
        return;
    }
    QPixmap pixmap(w, h);
    pixmap.fill(nPalette::TRANSPARENT);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The track is 6 pixels wide and centred: in a widget 40 wide it spans x 17 to 23.
    path.addRoundedRect(QRectF(w / 2.0 - 3.0, 0.5, 6.0, h - 1.0), 3.0, 3.0, Qt::AbsoluteSize);
    painter.fillPath(path, TRACK);
    // The glow is translucent and goes over the black track, so it has to be painted second.
    if (mFaderWidget->IsDisplayedAsConnected())
        painter.fillPath(path, CONNECTED_GLOW);
    painter.end();
    mBackgroundPixmap = pixmap;
}

cFaderWidget::cFaderWidget(cControlData::tControlFlags Flags, QWidget* Parent)
    : cUserControl(Flags, Parent)
    , mImageData(new cFaderImageData)
    , mKnobHeight(KnobHeightFrom(int(cScreenScaling::GetScalingFactor() * 40.0)))
    , mTravel(mKnobHeight)
    , mKnobPosition(mKnobHeight)
{
    mImageData->mFaderWidget = this;
    // Travel and knob position both start at the knob height, so this gives 1.0, the top. The
    // first ReScale keeps that position and replaces the provisional travel.
    mCurrentPos.store(float(mKnobPosition) / float(mTravel), std::memory_order_relaxed);
    setAttribute(Qt::WA_AcceptTouchEvents);
    connect(this, &cFaderWidget::RequestPixmapUpdate, this, &cFaderWidget::UpdatePixmaps);
    // The track image contains the connected glow, so a change of connection needs new images and
    // not just a repaint.
    connect(this, &cUserControl::ConnectionChanged, this, &cFaderWidget::RequestPixmapUpdate);
}

cFaderWidget::~cFaderWidget()
{
    SignalDeletion();
    delete mImageData;
}

// The knob position counts up from the bottom while widget y counts down. With height 200 and knob
// height 40 the travel is 160: knob position 160 puts the knob's top at y 0, and 0 puts it at y
// 160.
QRect cFaderWidget::GetFaderBounds() const
{
    return QRect(0, GetTravel() - GetKnobPosition(), width(), mKnobHeight);
}

void cFaderWidget::SetFaderKnobHeight(int Height)
{
    mKnobHeight = KnobHeightFrom(Height);
    ReScale();
}

void cFaderWidget::ReScale()
{
    // This is negative in a widget shorter than its knob; UpdateToPos and UpdateGesture both allow
    // for that.
    mTravel.store(height() - mKnobHeight, std::memory_order_relaxed);
    UpdateToPos(GetCurrentPos());
}

void cFaderWidget::UpdateToPos(float Position)
{
    mCurrentPos.store(Position, std::memory_order_relaxed);
    const int travel = GetTravel();
    const int knob = int(float(travel) * Position);
    // The upper bound is raised to at least 0 because std::clamp is undefined when its bounds are
    // reversed. Only the knob is clamped; mCurrentPos keeps Position as given.
    mKnobPosition.store(std::clamp(knob, 0, std::max(travel, 0)), std::memory_order_relaxed);
    cDrawingUtility::Update(this);
}

void cFaderWidget::SetCurrentPos(float Position)
{
    const float before = GetCurrentPos();
    UpdateToPos(Position);
    // UpdateToPos itself emits nothing, so a driver that moves the fader through it does not get
    // its own change back as PositionChanged.
    if (GetCurrentPos() != before)
        emit PositionChanged(GetCurrentPos());
}

void cFaderWidget::SetBypassed(bool Bypassed)
{
    if (Bypassed == mBypassed)
        return;
    mBypassed = Bypassed;
    emit RequestPixmapUpdate();
}

void cFaderWidget::SetFaderImageData(cFaderImageData* ImageData)
{
    if (!ImageData || ImageData == mImageData)
        return;
    // The old painter and its images go at once. The new one's knob and track are built by the
    // next RequestPixmapUpdate or resize, its scale by a resize.
    delete mImageData;
    mImageData = ImageData;
    mImageData->mFaderWidget = this;
}

void cFaderWidget::UpdatePixmaps()
{
    mImageData->CreateFader();
    mImageData->CreateBackground();
    cDrawingUtility::Update(this);
}

bool cFaderWidget::event(QEvent* Event)
{
    // Noted for each event before it is handled, so that a drag step in the same event already
    // sees the current modifiers.
    mDrag.NoteModifiers(Event);
    switch (Event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (isEnabled())
            return touchEvent(static_cast<QTouchEvent*>(Event));
        return QWidget::event(Event);
    default:
        return QWidget::event(Event);
    }
}

bool cFaderWidget::touchEvent(QTouchEvent* Event)
{
    const QList<QTouchEvent::TouchPoint>& points = Event->touchPoints();
    const QTouchEvent::TouchPoint* chosen = nullptr;
    // A new touch takes the last point in the list; from then on only the point with that id is
    // followed, so further fingers do not move the knob.
    if (!mTouchActive) {
        if (!points.isEmpty())
            chosen = &points.last();
    } else {
        for (const QTouchEvent::TouchPoint& point : points) {
            if (point.id() == mTouchId) {
                chosen = &point;
                break;
            }
        }
    }
    // When the followed point is missing from the event the touch counts as over, and the next
    // event may choose another point.
    mTouchActive = chosen != nullptr;
    if (!chosen) {
        Event->accept();
        return true;
    }
    mTouchId = chosen->id();
    const QPoint position = chosen->pos().toPoint();
    switch (Event->type()) {
    case QEvent::TouchBegin:
        BeginGesture(position);
        Event->accept();
        break;
    case QEvent::TouchUpdate:
        UpdateGesture(position);
        Event->accept();
        break;
    case QEvent::TouchEnd:
        mTouchActive = false;
        break;
    default:
        break;
    }
    return true;
}

void cFaderWidget::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        BeginGesture(Event->localPos().toPoint());
    else
        QWidget::mousePressEvent(Event);
}

void cFaderWidget::mouseMoveEvent(QMouseEvent* Event)
{
    if ((Event->buttons() & Qt::LeftButton) && IsDragging())
        UpdateGesture(Event->localPos().toPoint());
    else
        QWidget::mouseMoveEvent(Event);
}

void cFaderWidget::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    // A press off the knob starts no drag, so on release there is no hidden pointer to bring back
    // and no drag to end.
    const bool dragging = IsDragging();
    if (dragging) {
        // The pointer comes back at its starting x, level with the point
        // of the knob it grabbed, where the knob now stands.
        const QPoint grab =
            mapToGlobal(QPoint(0, GetTravel() - GetKnobPosition() + mGrabOffset));
        mDrag.ShowPointerAt(this, QPoint(mDrag.PointerStart().x(), grab.y()));
    }
    if (mDisplayConnectedWhileDragging)
        DisplayAsDisconnectedFromExternalControl();
    if (dragging)
        EndDragging();
    // Built after the connected display has been reset, because CreateBackground reads that state.
    UpdatePixmaps();
}

void cFaderWidget::BeginGesture(QPoint Point)
{
    mDrag.Start(Point);
    // Distance of the press below the knob's top edge: with the top at y 80, a press at y 95 gives
    // 15. If the drag leaves the top at y 50, the release shows the pointer at y 65.
    mGrabOffset = Point.y() - (GetTravel() - GetKnobPosition());
    // Forced mouse control overrides a suspension. Without permission the press still reaches the
    // connection steps below, but no drag begins.
    const bool allowed = mMouseControlForced || !mMouseControlSuspended;
    if (allowed && GetFaderBounds().contains(Point)) {
        BeginDragging();
        mDrag.HidePointer(this);
    }
    if (!mControlConnected)
        PublicToggleConnection();
    if (mDisplayConnectedWhileDragging)
        DisplayAsConnectedToExternalControl();
    UpdatePixmaps();
}

void cFaderWidget::UpdateGesture(QPoint Point)
{
    const int travel = GetTravel();
    // Negated because y grows downwards while the position grows upwards. Follow is called before
    // the travel check, so the drag tracks the pointer even when the knob cannot move.
    const int up = -mDrag.Follow(Point).y();
    if (travel <= 0)
        return; // no travel to move over (a widget no taller than its knob)
    const float before = GetCurrentPos();
    const float position = mDrag.Moved(before, up, travel);
    mCurrentPos.store(position, std::memory_order_relaxed);
    // Rounds to the nearest pixel where UpdateToPos truncates: position 0.33 over a travel of 160
    // is 52.8, giving 53 here and 52 there. There is no clamp, so the knob stays within its travel
    // only while Moved returns 0.0 to 1.0.
    mKnobPosition.store(int(float(travel) * position + 0.5f), std::memory_order_relaxed);
    if (position != before) {
        emit PositionChanged(position);
        cDrawingUtility::Update(this);
    }
}

void cFaderWidget::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    mImageData->CreateScale();
    mImageData->CreateFader();
    mImageData->CreateBackground();
    cDrawingUtility::Update(this);
    // Both sizes may have changed; the position is kept and the knob moves to the matching pixel
    // of the new travel.
    ReScale();
}

void cFaderWidget::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Enabling or disabling the widget can decide whether paintEvent draws the knob, so it must
    // repaint.
    cDrawingUtility::Update(this);
}

void cFaderWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    cDrawingUtility::SetHighQuality(painter);
    if (!mImageData->mScalePixmap.isNull())
        painter.drawPixmap(rect(), mImageData->mScalePixmap);
    if (mImageData->mCutOutKnob) {
        QPainterPath clip;
        // With the odd-even rule the knob's rectangle, lying inside the widget's, is covered twice
        // and falls out of the clip. The track is then not drawn behind a knob image that has
        // transparent parts.
        clip.setFillRule(Qt::OddEvenFill);
        clip.addRect(rect());
        clip.addRect(GetFaderBounds());
        painter.setClipPath(clip);
    }
    if (!mImageData->mBackgroundPixmap.isNull())
        painter.drawPixmap(rect(), mImageData->mBackgroundPixmap);
    // The knob is drawn exactly where the clip has its hole, so it would vanish if the clip stayed
    // on.
    painter.setClipping(false);
    if (!mImageData->mFaderPixmap.isNull() && (isEnabled() || mShowFaderWhenDisabled))
        painter.drawPixmap(GetFaderBounds(), mImageData->mFaderPixmap);
}
