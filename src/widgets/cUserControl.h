#pragma once
// Common base of the painted continuous controls (rotary, fader). It keeps
// the position as a fraction 0.0 (minimum) to 1.0 (maximum), the state of
// the control's attachment to an external controller, the flags that decide
// whether dragging may move it, and the drop-shadow highlight that shows it
// is attached. It paints nothing itself.
//
// Threads: the control is a GUI-thread widget. Its drivers run on the
// syscall thread and touch only mCurrentPos and mDragging (both atomic) and
// the virtual UpdateToPos, which a derived control implements by storing
// mCurrentPos and asking for a repaint through Repaint() or
// cDrawingUtility::Update (both queue the repaint to the GUI thread).
// ThreadSafeShow and ThreadSafeHide may be called from any thread.

#include "cControlData.h"
#include "cSingleTouchWidget.h"

#include <atomic>

class QGraphicsDropShadowEffect;
class cTextDisplay;

class cUserControl : public cSingleTouchWidget
{
    Q_OBJECT
    Q_PROPERTY(int Position READ CurrentPos WRITE SetCurrentIntPosSquish)
    Q_PROPERTY(bool ControlConnected READ IsControlConnected)
    Q_PROPERTY(bool MousePressRedirect READ CanMousePressRedirect WRITE SetMousePressRedirect)
    Q_PROPERTY(bool MouseReleaseRedirect READ CanMouseReleaseRedirect WRITE
                   SetMouseReleaseRedirect)

public:
    enum eContinuousControllerType : int {
        DELTA = 0,
        LINEAR = 1,
        NON_LINEAR = 2,
        DELAYED_DELTA = 3,
    };

    cUserControl(cControlData::tControlFlags Flags, QWidget* Parent);
    ~cUserControl() override;

    void setObjectName(const QString& name) override;

    // Stores the position and redraws, emitting nothing. Any thread.
    virtual void UpdateToPos(float Position) = 0;
    // UpdateToPos, then PositionChanged when the position changed. GUI thread.
    virtual void SetCurrentPos(float Position) = 0;
    virtual void SetBypassed(bool Bypassed);
    // The control's value text; null, with an error trace, unless overridden.
    virtual cTextDisplay* GetTextDisplay();
    // Shows or hides the drop-shadow highlight and repaints.
    virtual void VisualUpdate();

    // The position as 0..255.
    int CurrentPos() const;
    // Position Pos / 255; Pos outside 0..255 is traced and clamped.
    void SetCurrentIntPosSquish(int Pos);
    float GetCurrentPos() const { return mCurrentPos.load(std::memory_order_relaxed); }

    bool IsControlConnected() const { return mControlConnected; }
    bool IsDisplayedAsConnected() const { return mDisplayAsConnected; }
    bool IsDragging() const { return mDragging.load(std::memory_order_relaxed); }
    bool IsConnectable() const { return mConnectable; }
    bool IsMouseControlSuspended() const { return mMouseControlSuspended; }
    eContinuousControllerType GetContinuousControllerType() const
    {
        return mContinuousControllerType;
    }

    // Kept as accessors of the two properties; nothing acts on them, and a
    // write stores nothing.
    bool CanMousePressRedirect() const { return mMousePressRedirect; }
    bool CanMouseReleaseRedirect() const { return mMouseReleaseRedirect; }
    void SetMousePressRedirect(bool) {}
    void SetMouseReleaseRedirect(bool) {}

    void SetDontToggleConnection(bool DontToggle) { mDontToggleConnection = DontToggle; }
    void SetMouseControlSuspended(bool Suspended) { mMouseControlSuspended = Suspended; }
    void SetMouseControlForced(bool Forced) { mMouseControlForced = Forced; }
    void SetContinuousControllerType(eContinuousControllerType Type)
    {
        mContinuousControllerType = Type;
    }
    // Suspending an attached control asks for its release.
    void SetExternalControlSuspended(bool Suspended);
    void EnableExternalControlEffect(bool Enable);
    // Opaque painting on the standard dark background.
    void SetOpaque();

    // Any thread: only emit; the widget's thread shows or hides it.
    void ThreadSafeShow() { emit RequestShow(); }
    void ThreadSafeHide() { emit RequestHide(); }
    // Emits AboutToBeDeleted; derived destructors call it first.
    void SignalDeletion() { emit AboutToBeDeleted(); }

signals:
    void ToggleConnection();
    void ConnectionRequested();
    void DisconnectionRequested();
    void DisplayAsConnected(bool Active);
    void ConnectionChanged(bool ConnectedToExternalControl);
    void PositionChanged(float Position);
    void RequestShow();
    void RequestHide();
    void AboutToBeDeleted();
    void DraggingChanged(bool Dragging);

public slots:
    void ConnectedToExternalControl();
    void DisconnectedFromExternalControl();
    void SetDisplayAsConnectedToExternalControl(bool Connected);
    void DisplayAsConnectedToExternalControl();
    void DisplayAsDisconnectedFromExternalControl();
    void PublicToggleConnection();
    void PublicRequestConnection();
    void PublicRequestDisconnection();
    void Repaint();

protected:
    // The drag rules every derived control applies in its gesture handling:
    // a drag begins only while none runs and dragging is not suspended (or
    // is forced); both return whether the state changed.
    bool BeginDragging();
    bool EndDragging();

    std::atomic<float> mCurrentPos{0.0f};
    bool mMousePressRedirect = false;
    bool mMouseReleaseRedirect = false;
    std::atomic<bool> mDragging{false};
    bool mControlConnected = false;
    bool mDisplayAsConnected = false;
    bool mExternalControlSuspended = false;
    bool mDontToggleConnection = false;
    bool mMouseControlSuspended = false;
    bool mMouseControlForced = false;
    bool mBypassed = false;
    bool mConnectable;
    bool mDisplayConnectedWhileDragging;
    eContinuousControllerType mContinuousControllerType = LINEAR;
    bool mExternalControlEffect = false;
    QGraphicsDropShadowEffect* mShadowEffect = nullptr;

private:
    bool ShowsHighlightWhenAttached() const;
};
