#pragma once
// The painted, touchable multi-state push button: 1 to 256 numbered states
// (0 is off, any other on), a text label, and latching, momentary or radio
// behaviour under the pointer, optionally behind a one-second press-and-hold.
// The face comes from a shared image set chosen by style name, or is
// painted by hand from one base colour when no set is in use.
//
// Threads: pointer, touch, timer, label and painting work runs on the GUI
// thread. A switch driver calls SetState and reads mCurrentState on the
// syscall thread; the state and the shown state are atomics, and the label
// and face refresh reach the GUI thread queued through StateChangedSignal
// (an automatic connection) and cDrawingUtility::Update.

#include "TBNetTypes.h"
#include "cSingleTouchWidget.h"
#include "cSwitchControl.h"

#include <QColor>
#include <QString>

#include <atomic>

class QFont;
class QTimer;
class cSwitchImages;
class cTextDisplay;
struct sFontStyle;

// The QWidget form of the switch-control interface; SetState stays
// abstract. Emits AboutToBeDeleted from its destructor.
class cSwitchControlWidget : public cSingleTouchWidget, public cSwitchControl
{
    Q_OBJECT
public:
    explicit cSwitchControlWidget(QWidget* Parent = nullptr);
    ~cSwitchControlWidget() override;

    // Through the squishable setObjectName (one leading "m" or "c" dropped);
    // a null pointer gives an empty name.
    void SetName(const char* Name) override;
    void SignalDeletion();

signals:
    void AboutToBeDeleted();

protected:
    void BeginGesture(QPoint) override {}
    void UpdateGesture(QPoint) override {}
    void EndGesture(QPoint) override {}
};

class cSwitchWidget : public cSwitchControlWidget
{
    Q_OBJECT
    Q_PROPERTY(bool MousePressRedirect READ CanMousePressRedirect WRITE SetMousePressRedirect)
    Q_PROPERTY(bool MouseReleaseRedirect READ CanMouseReleaseRedirect WRITE SetMouseReleaseRedirect)
    Q_PROPERTY(QString LabelText READ GetLabelText WRITE SetLabelText)
    Q_PROPERTY(uint State READ GetStateProperty WRITE SetStateProperty)
    Q_PROPERTY(bool OnOff READ GetIsOn)

public:
    // 1 x 1 pixel (read by SetStyle as not laid out yet), two states, state
    // 0, press-activated, no label and no image set.
    explicit cSwitchWidget(QWidget* Parent = nullptr);
    ~cSwitchWidget() override;

    QSize sizeHint() const override;

    // Takes the count of the painting factory for the name and fetches the
    // image set now, or at the first resize when not laid out yet. A name
    // holding "MOMENTARY_" makes the switch momentary for good.
    void SetStyle(QString Style, bool MoveLabelWhenPressed = false);
    // 1 to 256; 0 and larger counts are refused (traced).
    void SetNumberOfStates(UWORD NumberOfStates);
    UWORD GetNumberOfStates() const { return mNumberOfStates; }
    UBYTE GetDisplayState() const { return mDisplayState.load(); }

    void SetMomentary(bool Momentary) { mMomentary = Momentary; }
    void SetPressActivated(bool PressActivated) { mPressActivated = PressActivated; }
    void SetRadioSwitch(bool Radio) { mRadioSwitch = Radio; }
    void SetMouseControlSuspended(bool Suspended) { mMouseControlSuspended = Suspended; }
    bool IsMomentary() const { return mMomentary; }
    bool IsPressed() const { return mPressed; }
    // On: makes the one-second single-shot timer once. Off keeps the timer.
    void SetPressAndHoldMode(bool Mode);
    bool StartPressAndHold();
    void StopPressAndHold();

    void SetInverted(bool Inverted);
    void SetDisplayState();
    UBYTE NextState() const;

    // Off, on and disabled label styles; the two-style form uses the off
    // style when disabled. The first call makes the label.
    void SetFonts(const sFontStyle& Off, const sFontStyle& On, const sFontStyle& Disabled);
    void SetFonts(const sFontStyle& Off, const sFontStyle& On);
    void SetLabelText(QString OffText, QString OnText);
    QString GetLabelText() const;
    cTextDisplay* GetLabel() const { return mLabel; }
    // Without a label (before SetFonts) these are ignored; the offset is
    // kept and used once the label exists.
    void SetAlignment(Qt::Alignment Alignment);
    void SetLabelXOffset(int Offset);

    // Insets of the face from the widget's edges, in pixels.
    void SetOffsets(int Horizontal, int Vertical);
    void SetOffsets(int Top, int Right, int Bottom, int Left);

    // An image set owned by the caller; null is traced and ignored.
    void SetSwitchImages(cSwitchImages* Images);
    cSwitchImages* GetSwitchImages() const { return mSwitchImages; }
    void CreateSwitchImages();
    void ResizeSwitchImages();
    // The base colour of the hand-painted face.
    void SetManualOnColour(QColor Colour);

    bool CanMousePressRedirect() const { return mMousePressRedirect; }
    void SetMousePressRedirect(bool Redirect) { mMousePressRedirect = Redirect; }
    bool CanMouseReleaseRedirect() const { return mMouseReleaseRedirect; }
    void SetMouseReleaseRedirect(bool Redirect) { mMouseReleaseRedirect = Redirect; }
    uint GetStateProperty() const { return mCurrentState.load(); }
    void SetStateProperty(uint State) { SetState(UBYTE(State & 0xFF)); }
    bool GetIsOn() const { return mCurrentState.load() != 0; }

signals:
    void StateChangedSignal(UBYTE NewState);
    void Pressed();
    void Released();

public slots:
    // Any thread (drivers call it on the syscall thread).
    void SetState(UBYTE State) override;
    void SetLabelText(QString Label);

protected:
    // Emits StateChangedSignal with the current state.
    virtual void StateChanged();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void BeginGesture(QPoint Point) override;
    void UpdateGesture(QPoint Point) override;
    void EndGesture(QPoint Point) override;

private slots:
    void StateChangeReceived();
    void PressAndHoldTimeout();

private:
    // A label style held as pointers to the long-lived font and colour.
    struct sStyle {
        const QFont* mFont;
        const QColor* mColour;
    };

    void Press();
    void Release(bool Near);
    void Move(bool Near);
    void UpdateLabel();
    void PlaceLabel();
    const sStyle& ChosenStyle() const;
    QString ChosenText() const;
    void ManuallyPaintSwitch();

    UWORD mNumberOfStates = 2;
    std::atomic<UBYTE> mDisplayState{0};
    bool mInverted = false;
    bool mPressActivated = true;
    bool mMomentary = false;
    bool mRadioSwitch = false;
    bool mPressAndHoldMode = false;
    QTimer* mPressAndHoldTimer = nullptr;
    bool mPressed = false;
    bool mMouseControlSuspended = false;
    bool mMousePressRedirect = false;
    bool mMouseReleaseRedirect = false;
    QString mStyle;
    cSwitchImages* mSwitchImages = nullptr;
    bool mCreateImagesOnResize = false;
    int mTopOffset = 0;
    int mRightOffset = 0;
    int mBottomOffset = 0;
    int mLeftOffset = 0;
    int mLabelXOffset = 2;
    cTextDisplay* mLabel = nullptr;
    QString mOffLabelText;
    QString mOnLabelText;
    sStyle mOffFontStyle;
    sStyle mOnFontStyle;
    sStyle mDisabledFontStyle;
    bool mMoveLabelWhenPressed = false;
    QColor mManualOnColour{0, 255, 0};
};
