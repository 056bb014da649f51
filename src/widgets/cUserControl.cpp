/*
 * Keeps the attachment, highlight and drag state that the painted controls share, and reports its
 * changes through signals. The request slots only emit; the attached state itself changes when
 * ConnectedToExternalControl or DisconnectedFromExternalControl is called. Those two and the
 * display-only slots, which dragging also uses, meet in mDisplayAsConnected, which VisualUpdate
 * turns into a drop shadow. State is stored before the signal that reports it goes out, so a slot
 * that queries the control sees the new value.
 */
#include "cUserControl.h"

#include "TBNetTrace.h"
#include "cDrawingUtility.h"
#include "cLabeledComponent.h"
#include "cThemeColours.h"
#include "cUISettings.h"

#include <QGraphicsDropShadowEffect>

cUserControl::cUserControl(cControlData::tControlFlags Flags, QWidget* Parent)
    : cSingleTouchWidget(Parent)
    , mConnectable(Flags.testFlag(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL))
    , mDisplayConnectedWhileDragging(
          !Flags.testFlag(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL)
          && Flags.testFlag(cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING))
{
    // The receiver is the widget itself, so Qt's automatic connection queues the call to the
    // widget's thread when ThreadSafeShow or ThreadSafeHide emits from another one.
    connect(this, &cUserControl::RequestShow, this, &QWidget::show);
    connect(this, &cUserControl::RequestHide, this, &QWidget::hide);
}

cUserControl::~cUserControl()
{
    // Derived destructors announce the deletion through SignalDeletion as well, so receivers must
    // accept the signal twice. By now the derived part is already gone.
    emit AboutToBeDeleted();
}

void cUserControl::setObjectName(const QString& name)
{
    cSquishableWidget::setObjectName(name);
}

int cUserControl::CurrentPos() const
{
    // Adding 0.5 before the cut to int rounds to the nearest step: position 0.5 gives 127.5 + 0.5
    // = 128.
    return int(GetCurrentPos() * 255.0f + 0.5f);
}

void cUserControl::SetCurrentIntPosSquish(int Pos)
{
    if (Pos > 255) {
        TRACE_ERR("Pos %d is greater than 255", Pos);
        Pos = 255;
    } else if (Pos < 0) {
        TRACE_ERR("Pos %d is negative", Pos);
        Pos = 0;
    }
    double position = Pos / 255.0;
    if (position > 1.0)
        position = 1.0;
    else if (position < 0.0)
        position = 0.0;
    SetCurrentPos(float(position));
}

// Only asks for the release: mControlConnected stays true until DisconnectedFromExternalControl is
// called. Lifting the suspension does not ask for a new attachment.
void cUserControl::SetExternalControlSuspended(bool Suspended)
{
    mExternalControlSuspended = Suspended;
    if (Suspended && mControlConnected)
        emit DisconnectionRequested();
}

void cUserControl::SetBypassed(bool Bypassed)
{
    mBypassed = Bypassed;
    VisualUpdate();
}

void cUserControl::EnableExternalControlEffect(bool Enable)
{
    mExternalControlEffect = Enable;
    cDrawingUtility::Update(this);
}

void cUserControl::Repaint()
{
    cDrawingUtility::Update(this);
}

void cUserControl::SetOpaque()
{
    setStyleSheet(QStringLiteral("background-color: rgb(77, 77, 79);"));
    // Qt no longer clears the area before a paint event, so the derived control must cover all its
    // pixels or old content stays visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

cTextDisplay* cUserControl::GetTextDisplay()
{
    TRACE_ERR("GetTextDisplay was not overloaded");
    return nullptr;
}

bool cUserControl::ShowsHighlightWhenAttached() const
{
    const cUISettings* settings = cUISettings::Instance();
    return settings && settings->mEnableDisplayAsConnected;
}

// The effect is made on first need, so its colour and the widget that carries it are settled then.
// Later calls only switch it on and off.
void cUserControl::VisualUpdate()
{
    if (mDisplayAsConnected && mExternalControlEffect) {
        if (!mShadowEffect) {
            mShadowEffect = new QGraphicsDropShadowEffect;
            if (const cThemeColours* theme = cThemeColours::Instance())
                mShadowEffect->setColor(theme->mTftActiveColour);
            mShadowEffect->setBlurRadius(20.0);
            mShadowEffect->setOffset(0, 0);
            mShadowEffect->setEnabled(false);
            // The label of an enclosing labelled component glows with the
            // control. The widget it is installed on owns the effect.
            if (cLabeledComponent* labelled = qobject_cast<cLabeledComponent*>(parentWidget()))
                labelled->setGraphicsEffect(mShadowEffect);
            else
                setGraphicsEffect(mShadowEffect);
        }
        mShadowEffect->setEnabled(true);
    } else if (mShadowEffect) {
        mShadowEffect->setEnabled(false);
    }
    cDrawingUtility::Update(this);
}

void cUserControl::ConnectedToExternalControl()
{
    if (mControlConnected)
        return;
    mControlConnected = true;
    // The highlight may already be on through the display-only slot, so DisplayAsConnected goes
    // out only on a change. ConnectionChanged follows even when the settings suppress the
    // highlight.
    if (!mDisplayAsConnected && ShowsHighlightWhenAttached()) {
        mDisplayAsConnected = true;
        VisualUpdate();
        emit DisplayAsConnected(true);
    }
    emit ConnectionChanged(true);
}

void cUserControl::DisconnectedFromExternalControl()
{
    if (!mControlConnected)
        return;
    mControlConnected = false;
    // The settings are not asked here, so a highlight shown earlier is removed even if the option
    // was turned off meanwhile.
    if (mDisplayAsConnected) {
        mDisplayAsConnected = false;
        VisualUpdate();
        emit DisplayAsConnected(false);
    }
    emit ConnectionChanged(false);
}

void cUserControl::DisplayAsConnectedToExternalControl()
{
    if (!mDisplayAsConnected && ShowsHighlightWhenAttached()) {
        mDisplayAsConnected = true;
        VisualUpdate();
        emit DisplayAsConnected(true);
    }
}

void cUserControl::DisplayAsDisconnectedFromExternalControl()
{
    if (mDisplayAsConnected) {
        mDisplayAsConnected = false;
        VisualUpdate();
        emit DisplayAsConnected(false);
    }
}

void cUserControl::SetDisplayAsConnectedToExternalControl(bool Connected)
{
    if (Connected)
        DisplayAsConnectedToExternalControl();
    else
        DisplayAsDisconnectedFromExternalControl();
}

void cUserControl::PublicToggleConnection()
{
    if (!mConnectable || mExternalControlSuspended)
        return;
    // Blocks only the releasing half of the toggle: an unattached control can still ask to be
    // attached.
    if (mDontToggleConnection && mControlConnected)
        return;
    emit ToggleConnection();
}

void cUserControl::PublicRequestConnection()
{
    if (!mConnectable || mExternalControlSuspended)
        return;
    emit ConnectionRequested();
}

void cUserControl::PublicRequestDisconnection()
{
    if (!mConnectable)
        return;
    emit DisconnectionRequested();
}

bool cUserControl::BeginDragging()
{
    if (mDragging.load(std::memory_order_relaxed))
        return false;
    // Tested only at the start, so suspending mouse control in mid-drag does not end the running
    // drag.
    if (mMouseControlSuspended && !mMouseControlForced)
        return false;
    mDragging.store(true, std::memory_order_relaxed);
    if (mDisplayConnectedWhileDragging)
        DisplayAsConnectedToExternalControl();
    emit DraggingChanged(true);
    return true;
}

bool cUserControl::EndDragging()
{
    if (!mDragging.load(std::memory_order_relaxed))
        return false;
    mDragging.store(false, std::memory_order_relaxed);
    if (mDisplayConnectedWhileDragging)
        DisplayAsDisconnectedFromExternalControl();
    emit DraggingChanged(false);
    return true;
}
