/*
 * Turns mouse and gesture input into state changes of a multi-state button and draws its face and
 * label. Both kinds of input meet in Press, Move and Release, which decide from the mode flags
 * whether the state steps at once, on release or when the hold timer fires. SetState stores the
 * state, derives the shown state and emits StateChangedSignal, whose slot refreshes label and
 * face. The shown state picks the label text, its style and the face, so inversion takes effect
 * there. Painting uses the shared image set, or draws by hand when there is none.
 */
#include "cSwitchWidget.h"

#include "TBNetTrace.h"
#include "cDrawingUtility.h"
#include "cFontManager.h"
#include "cSwitchImageFactory.h"
#include "cSwitchImages.h"
#include "cTextDisplay.h"
#include "cUIUtility.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>

#include <cmath>

namespace {

// Label colour until SetFonts gives the styles.
const QColor UNSET_STYLE_COLOUR(255, 0, 0);

// A count, not a state number: 256 states are numbered 0 to 255, which just fits a UBYTE.
constexpr int MAXIMUM_STATES = 256;
constexpr int PRESS_AND_HOLD_MS = 1000;
// Handed to IsNearBounds for gestures only; the mouse handlers use the overload that takes no
// margin.
constexpr int NEAR_MARGIN = 20;

const QColor ON_FILL(255, 255, 255, 190);
const QColor OFF_FILL(0, 0, 0, 255);
const QColor OUTLINE(0, 0, 0, 255);
const QColor GLOSS_TOP(255, 255, 255, 180);
const QColor GLOSS_BOTTOM(255, 255, 255, 90);
const QColor DISABLED_TINT(50, 50, 50, 180);
const QColor TRANSPARENT_FILL(0, 0, 0, 0);

} // namespace

cSwitchControlWidget::cSwitchControlWidget(QWidget* Parent) : cSingleTouchWidget(Parent) {}

cSwitchControlWidget::~cSwitchControlWidget()
{
    // For a cSwitchWidget this is the second emission, after the one from its own destructor, so a
    // receiver has to cope with hearing it twice.
    emit AboutToBeDeleted();
}

void cSwitchControlWidget::SetName(const char* Name)
{
    setObjectName(Name ? QString::fromLatin1(Name) : QString());
}

void cSwitchControlWidget::SignalDeletion()
{
    emit AboutToBeDeleted();
}

cSwitchWidget::cSwitchWidget(QWidget* Parent)
    : cSwitchControlWidget(Parent),
      mOffFontStyle{nullptr, &UNSET_STYLE_COLOUR},
      mOnFontStyle{nullptr, &UNSET_STYLE_COLOUR},
      mDisabledFontStyle{nullptr, &UNSET_STYLE_COLOUR}
{
    resize(1, 1);
    connect(this, &cSwitchWidget::StateChangedSignal, this, &cSwitchWidget::StateChangeReceived);
}

cSwitchWidget::~cSwitchWidget()
{
    // Drivers drop their pointer here, while every member still stands.
    SignalDeletion();
}

QSize cSwitchWidget::sizeHint() const
{
    return QSize(40, 20);
}

void cSwitchWidget::SetState(UBYTE State)
{
    const UBYTE current = mCurrentState.load();
    if (State == current)
        return;
    // A state outside the range is traced and dropped; the switch keeps its state and no signal
    // goes out.
    if (State >= mNumberOfStates) {
        TRACE_ERR("SwitchValue out of range (%d), mNumberOfStates: %d,  mCurrentState: %d", State,
                  mNumberOfStates, current);
        TRACE_ERR("For: %s", objectName().toLocal8Bit().constData());
        return;
    }
    // The order matters: SetDisplayState derives the shown state from mCurrentState, and the slot
    // behind the signal reads the shown state for the label.
    mCurrentState.store(State);
    SetDisplayState();
    StateChanged();
}

void cSwitchWidget::StateChanged()
{
    emit StateChangedSignal(mCurrentState.load());
}

void cSwitchWidget::StateChangeReceived()
{
    UpdateLabel();
    cDrawingUtility::Update(this);
}

void cSwitchWidget::SetDisplayState()
{
    const UBYTE current = mCurrentState.load();
    // Inverted shows the following state, wrapping at the end. With two states 0 shows as 1 and 1
    // as 0; with three, 2 shows as 0.
    mDisplayState.store(mInverted ? UBYTE((current + 1) % mNumberOfStates) : current);
}

UBYTE cSwitchWidget::NextState() const
{
    // The sum is taken as an int, so it cannot wrap early: with 256 states, 255 + 1 = 256 and the
    // remainder is 0.
    return UBYTE((mCurrentState.load() + 1) % mNumberOfStates);
}

void cSwitchWidget::SetNumberOfStates(UWORD NumberOfStates)
{
    // A count of 0 would leave no valid state and divide by zero when
    // stepping: refused like a count that a byte cannot hold.
    if (NumberOfStates > MAXIMUM_STATES || NumberOfStates == 0) {
        TRACE_ERR("NumberOfStates must be less that 256, the maximum number of discrete states a "
                  "UBYTE can have");
        return;
    }
    mNumberOfStates = NumberOfStates;
}

void cSwitchWidget::SetPressAndHoldMode(bool Mode)
{
    mPressAndHoldMode = Mode;
    if (Mode && !mPressAndHoldTimer) {
        mPressAndHoldTimer = new QTimer(this);
        mPressAndHoldTimer->setSingleShot(true);
        mPressAndHoldTimer->setInterval(PRESS_AND_HOLD_MS);
        connect(mPressAndHoldTimer, &QTimer::timeout, this, &cSwitchWidget::PressAndHoldTimeout);
    }
}

bool cSwitchWidget::StartPressAndHold()
{
    if (!mPressAndHoldMode || !mPressAndHoldTimer)
        return false;
    // Starting a running timer begins the full time again, so the two calls that Press can make
    // for a radio switch still give one timeout.
    mPressAndHoldTimer->start();
    return true;
}

void cSwitchWidget::StopPressAndHold()
{
    if (mPressAndHoldTimer && mPressAndHoldTimer->isActive())
        mPressAndHoldTimer->stop();
}

void cSwitchWidget::PressAndHoldTimeout()
{
    // Suspension does not hold back a step that was already under way.
    if (mRadioSwitch) {
        // Press held this signal back for a radio switch in hold mode; it goes out now that the
        // hold is complete. Other switches have already sent it and step below instead.
        emit Pressed();
        return;
    }
    SetState(NextState());
    cDrawingUtility::Update(this);
}

void cSwitchWidget::SetInverted(bool Inverted)
{
    mInverted = Inverted;
    // The current state stays as it is, so no StateChangedSignal follows and label and face have
    // to be refreshed here.
    SetDisplayState();
    UpdateLabel();
    cDrawingUtility::Update(this);
}

// Shared by mouse and gesture. A momentary switch goes on, a press-activated one steps now or
// starts the hold, and the rest wait for Release. A radio switch that already shows on is not
// stepped, so pressing it again does not move it off. Suspended mouse control stops the state
// change but not the signal.
void cSwitchWidget::Press()
{
    mPressed = true;
    if (!mMouseControlSuspended) {
        if (mMomentary) {
            // With a single state, 1 would be out of range, so 0 is asked for instead.
            SetState(mNumberOfStates == 1 ? 0 : 1);
        } else if (mPressActivated && !(mRadioSwitch && mDisplayState.load() != 0)) {
            if (mPressAndHoldMode)
                StartPressAndHold();
            else
                SetState(NextState());
        }
    }
    cDrawingUtility::Update(this);
    // Outside the suspension test on purpose of order: a radio switch in hold mode starts its
    // timer here even while suspended, and Pressed then comes from PressAndHoldTimeout.
    if (mRadioSwitch && mPressAndHoldMode) {
        StartPressAndHold();
        return;
    }
    emit Pressed();
}

void cSwitchWidget::Release(bool Near)
{
    // Comes before the enabled test, so a switch that was disabled during the press does not step
    // later from a timer still running.
    StopPressAndHold();
    if (!isEnabled())
        return;
    mPressed = false;
    if (!mMouseControlSuspended) {
        // A momentary switch goes back to 0 wherever the pointer is lifted. A release-activated
        // one steps only when it is lifted near the switch, so sliding away cancels the step.
        if (mMomentary)
            SetState(0);
        else if (!mPressActivated && Near)
            SetState(NextState());
    }
    cDrawingUtility::Update(this);
    if (Near)
        emit Released();
}

// Acts only when the pointer crosses the edge of the near area. Sliding off raises the button and
// cancels a running hold; sliding back lowers it and starts the hold from the beginning. Moves
// that stay on one side return without a repaint.
void cSwitchWidget::Move(bool Near)
{
    if (Near && !mPressed) {
        mPressed = true;
        if (mPressAndHoldMode)
            StartPressAndHold();
    } else if (!Near && mPressed) {
        mPressed = false;
        StopPressAndHold();
    } else {
        return;
    }
    UpdateLabel();
    cDrawingUtility::Update(this);
}

void cSwitchWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    Press();
}

void cSwitchWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    Release(cUIUtility::IsNearBounds(this, event));
}

void cSwitchWidget::mouseMoveEvent(QMouseEvent* event)
{
    // In a move event button() names no button, so the held ones are read from buttons().
    if (!(event->buttons() & Qt::LeftButton))
        return;
    Move(cUIUtility::IsNearBounds(this, event));
}

void cSwitchWidget::BeginGesture(QPoint)
{
    if (isEnabled())
        Press();
}

void cSwitchWidget::UpdateGesture(QPoint Point)
{
    Move(cUIUtility::IsNearBounds(rect(), Point, NEAR_MARGIN));
}

void cSwitchWidget::EndGesture(QPoint Point)
{
    Release(cUIUtility::IsNearBounds(rect(), Point, NEAR_MARGIN));
}

void cSwitchWidget::changeEvent(QEvent* event)
{
    cSwitchControlWidget::changeEvent(event);
    // ChosenStyle and paintEvent both look at isEnabled, so label and face must follow the change.
    if (event->type() == QEvent::EnabledChange) {
        UpdateLabel();
        cDrawingUtility::Update(this);
    }
}

void cSwitchWidget::SetStyle(QString Style, bool MoveLabelWhenPressed)
{
    mStyle = Style;
    mMoveLabelWhenPressed = MoveLabelWhenPressed;
    if (Style.contains(QLatin1String("MOMENTARY_"), Qt::CaseSensitive))
        mMomentary = true;
    const UBYTE states = cSwitchImageFactory::Instance()->GetDefaultNumberOfSwitchStates(Style);
    // An answer of 0 keeps the present count. The other setters refuse 0 too, so the modulo in
    // NextState and SetDisplayState does not divide by zero.
    if (states != 0)
        mNumberOfStates = states;
    // Sets are fetched by size, so the fetch waits for resizeEvent while the switch has no parent
    // or still has its starting size.
    if (parentWidget() && size() != QSize(1, 1))
        CreateSwitchImages();
    else
        mCreateImagesOnResize = true;
}

void cSwitchWidget::CreateSwitchImages()
{
    // The factory keeps ownership, so the former set is just let go. A null answer makes
    // paintEvent draw the face by hand.
    mSwitchImages = cSwitchImageFactory::Instance()->GetSwitchImages(size(), mStyle);
    cDrawingUtility::Update(this);
}

void cSwitchWidget::ResizeSwitchImages()
{
    // A set handed to a switch without a style name is kept at every size, as Paint scales it.
    // With a style name, the set for the new size is fetched.
    if (mSwitchImages && !mStyle.isEmpty())
        CreateSwitchImages();
}

void cSwitchWidget::resizeEvent(QResizeEvent* event)
{
    cSwitchControlWidget::resizeEvent(event);
    PlaceLabel();
    // The waiting first fetch needs its own branch, because ResizeSwitchImages does nothing while
    // mSwitchImages is null.
    if (mCreateImagesOnResize) {
        mCreateImagesOnResize = false;
        CreateSwitchImages();
    } else {
        ResizeSwitchImages();
    }
}

void cSwitchWidget::SetSwitchImages(cSwitchImages* Images)
{
    // A set without states would leave the switch without a valid state.
    if (!Images || Images->NumberOfStates() == 0) {
        TRACE_ERR("SetSwitchImages() without an image set (or one without states) ignored");
        return;
    }
    mSwitchImages = Images;
    // The count follows the set, so that stepping stays within the states the set can draw.
    mNumberOfStates = Images->NumberOfStates();
    cDrawingUtility::Update(this);
}

void cSwitchWidget::SetManualOnColour(QColor Colour)
{
    if (mSwitchImages)
        TRACE_ERR("SetManualOnColour called but mSwitchImages have been set. Manual painting "
                  "ignored.");
    // Stored even when a set is in use; ManuallyPaintSwitch reads it once mSwitchImages is null.
    mManualOnColour = Colour;
}

const cSwitchWidget::sStyle& cSwitchWidget::ChosenStyle() const
{
    // Disabled outranks the state. Otherwise every shown state but 0 counts as on, so states 1 and
    // 2 of three share one style.
    if (!isEnabled())
        return mDisabledFontStyle;
    return mDisplayState.load() != 0 ? mOnFontStyle : mOffFontStyle;
}

QString cSwitchWidget::ChosenText() const
{
    return mDisplayState.load() != 0 ? mOnLabelText : mOffLabelText;
}

QString cSwitchWidget::GetLabelText() const
{
    return ChosenText();
}

void cSwitchWidget::SetFonts(const sFontStyle& Off, const sFontStyle& On,
                             const sFontStyle& Disabled)
{
    // Only addresses are stored and UpdateLabel reads through them later, so the styles passed in
    // must outlive the switch.
    mOffFontStyle = {&Off.mFont, &Off.mColour};
    mOnFontStyle = {&On.mFont, &On.mColour};
    mDisabledFontStyle = {&Disabled.mFont, &Disabled.mColour};
    const sStyle& chosen = ChosenStyle();
    const sFontStyle style{*chosen.mFont, *chosen.mColour};
    if (mLabel) {
        mLabel->SetFontStyle(style);
        return;
    }
    mLabel = new cTextDisplay(ChosenText(), style, this);
    PlaceLabel();
    // A child made after its parent is already visible stays hidden until it is shown.
    mLabel->show();
}

void cSwitchWidget::SetFonts(const sFontStyle& Off, const sFontStyle& On)
{
    SetFonts(Off, On, Off);
}

void cSwitchWidget::SetLabelText(QString Label)
{
    SetLabelText(Label, Label);
}

void cSwitchWidget::SetLabelText(QString OffText, QString OnText)
{
    mOffLabelText = OffText;
    mOnLabelText = OnText;
    if (!mLabel) {
        TRACE_ERR("Call to SetLabelText() for unconstructed label! (use SetFonts() initially). "
                  "Using default styles for now.");
        const sFontStyle& fallback = cFontManager::Instance()->mBlackTextStyle;
        // SetFonts makes the label, so the call after it gets past this branch and the recursion
        // ends after one level.
        SetFonts(fallback, fallback, fallback);
        SetLabelText(OffText, OnText);
        return;
    }
    mLabel->SetText(ChosenText());
    // A switch without a name takes one from its off text, with illegal characters removed; a name
    // already set is left alone.
    if (objectName().isEmpty()) {
        QString name = OffText;
        ClearObjectNameIllegalChars(name);
        setObjectName(name);
    }
}

void cSwitchWidget::SetAlignment(Qt::Alignment Alignment)
{
    if (mLabel)
        mLabel->SetAlignment(Alignment);
}

void cSwitchWidget::SetLabelXOffset(int Offset)
{
    mLabelXOffset = Offset;
    if (!mLabel)
        return;
    PlaceLabel();
    cDrawingUtility::Update(this);
}

void cSwitchWidget::PlaceLabel()
{
    // A 40 x 20 switch with offset 2 gets a 36 x 18 label at (2, 1). The width does not depend on
    // the offset, so another offset shifts the label without narrowing it.
    if (mLabel)
        mLabel->setGeometry(mLabelXOffset, 1, width() - 4, height() - 2);
}

void cSwitchWidget::UpdateLabel()
{
    if (!mLabel)
        return;
    const sStyle& chosen = ChosenStyle();
    if (chosen.mFont)
        mLabel->SetFontStyle(sFontStyle{*chosen.mFont, *chosen.mColour});
    mLabel->SetText(ChosenText());
    // The 1 matches the top used in PlaceLabel, so the pressed label sits one pixel lower.
    if (mMoveLabelWhenPressed)
        mLabel->move(mLabelXOffset, mPressed ? 2 : 1);
}

void cSwitchWidget::SetOffsets(int Horizontal, int Vertical)
{
    // The order changes here: SetOffsets(3, 5) becomes top 5, right 3, bottom 5, left 3.
    SetOffsets(Vertical, Horizontal, Vertical, Horizontal);
}

void cSwitchWidget::SetOffsets(int Top, int Right, int Bottom, int Left)
{
    mTopOffset = Top;
    mRightOffset = Right;
    mBottomOffset = Bottom;
    mLeftOffset = Left;
    cDrawingUtility::Update(this);
}

void cSwitchWidget::paintEvent(QPaintEvent*)
{
    if (!mSwitchImages) {
        ManuallyPaintSwitch();
        return;
    }
    // Disabled is tested first, so a switch disabled while pressed shows the disabled face.
    const cSwitchImages::eDisplayState display =
        !isEnabled() ? cSwitchImages::DISPLAY_DISABLED
                     : (mPressed ? cSwitchImages::DISPLAY_DOWN : cSwitchImages::DISPLAY_UP);
    mSwitchImages->Paint(this, mDisplayState.load(), display, mTopOffset, mRightOffset,
                         mBottomOffset, mLeftOffset);
}

// Draws the face into a pixmap of its own, so that the disabled tint and the pressed shrinking can
// work on the finished picture before it is copied to the widget at the left and top insets.
void cSwitchWidget::ManuallyPaintSwitch()
{
    const int w = width() - 2 - mLeftOffset - mRightOffset;
    const int h = height() - 2 - mTopOffset - mBottomOffset;
    // Reached at the starting size, for instance: 1 - 2 gives -1, and no pixmap can be made from
    // that.
    if (w <= 0 || h <= 0)
        return;

    QColor fill;
    QLinearGradient body;
    if (mDisplayState.load() != 0) {
        fill = ON_FILL;
        body = QLinearGradient(0, 0, w, h);
        QColor top = mManualOnColour;
        top.setAlpha(255);
        body.setColorAt(0.0, top);
        // darker(200) halves the brightness, so the on face fades from the full colour to half of
        // it, corner to corner.
        body.setColorAt(1.0, top.darker(200));
    } else {
        fill = OFF_FILL;
        body = QLinearGradient(w / 2, 0, w / 2, h);
        // Divides the brightness by 4.5: the default green of 255 drops to about 57. The
        // half-transparent result lies over the black fill.
        QColor top = mManualOnColour.darker(450);
        top.setAlpha(128);
        body.setColorAt(0.0, top);
        body.setColorAt(1.0, top.darker(500));
    }
    QPainterPath outline;
    // The pen is 3 pixels wide and centred on the path, so an inset of 1.5 keeps the whole line
    // inside the pixmap. The corner radius is a fifth of the height in whole pixels: 18 gives 3.
    outline.addRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), h / 5, h / 5, Qt::AbsoluteSize);
    // The gradient ends at half height; below that its last colour carries on.
    QLinearGradient gloss(w / 2, 0, w / 2, h / 2);
    gloss.setColorAt(0.0, GLOSS_TOP);
    gloss.setColorAt(1.0, GLOSS_BOTTOM);

    QPixmap face(w, h);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    face.fill(TRANSPARENT_FILL);
    {
        // The inner scope ends this painter before the face is copied or drawn elsewhere.
        QPainter painter(&face);
        cDrawingUtility::SetHighQuality(painter);
        painter.fillPath(outline, fill);
        painter.setPen(QPen(QBrush(OUTLINE), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(body);
        painter.drawPath(outline);
        painter.fillPath(outline, gloss);
    }

    QPixmap result;
    if (!isEnabled()) {
        QPixmap tint(w, h);
        tint.fill(TRANSPARENT_FILL);
        {
            QPainter painter(&tint);
            painter.drawPixmap(0, 0, face);
            // SourceIn keeps the tint only where the face has already been drawn, scaled by its
            // opacity, so the area outside the rounded corners stays clear.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(tint.rect(), DISABLED_TINT);
        }
        result = face;
        QPainter painter(&result);
        painter.drawPixmap(0, 0, tint);
    } else if (mPressed) {
        // The pressed face is drawn at 95 percent and centred: 100 x 40 becomes 95 x 38 at (50 -
        // 47, 20 - 19) = (3, 1).
        const int sw = int(std::lround(w * 0.95));
        const int sh = int(std::lround(h * 0.95));
        result = QPixmap(w, h);
        result.fill(TRANSPARENT_FILL);
        QPainter painter(&result);
        cDrawingUtility::SetHighQuality(painter);
        painter.drawPixmap(QRect(w / 2 - sw / 2, h / 2 - sh / 2, sw, sh), face);
    } else {
        result = face;
    }
    QPainter painter(this);
    painter.drawPixmap(mLeftOffset, mTopOffset, result);
}
