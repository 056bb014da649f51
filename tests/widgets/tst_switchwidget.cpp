// The multi-state switch widget: its state rules, its behaviour under the
// pointer for every kind, its label, its image set and its hand-painted
// face, rendered offscreen.

#include "SwitchTestSupport.h"
#include "TBNetTestSupport.h"
#include "WidgetTestSupport.h"
#include "cFontManager.h"
#include "cSwitchImageFactory.h"
#include "cSwitchWidget.h"
#include "cTextDisplay.h"
#include "TestMain.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

// 40 x 20 switch: (55, 10) is 15 pixels right of it, (70, 10) 30 pixels.
const QPoint INSIDE(20, 10);
// A release here still has to count as on the switch, while one at FAR_OUTSIDE must not, so the
// widget's tolerance around its edge is pinned between 15 and 30 pixels.
const QPoint NEAR_OUTSIDE(55, 10);
const QPoint FAR_OUTSIDE(70, 10);

// QApplication::sendEvent() delivers synchronously and straight to the widget, so the widget need
// not be shown and its handlers have finished by the time this returns. Checks can follow at once,
// without running the event loop.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint position)
{
    // Qt reports the button that caused the event apart from the buttons held after it. A move has
    // no causing button but keeps the left one held, which makes it a drag; a release names the
    // left button and leaves none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// "=N" per state change, "P" per Pressed, "R" per Released.
void Journal(cSwitchWidget& widget, QStringList& journal)
{
    // All three connections append to one list during the emission, so the journal keeps the order
    // of state changes against presses and releases as well as their number. The list is captured
    // by reference and has to stay alive for as long as the widget can emit.
    QObject::connect(&widget, &cSwitchWidget::StateChangedSignal, &widget,
                     [&journal](UBYTE state) { journal << QStringLiteral("=%1").arg(state); });
    QObject::connect(&widget, &cSwitchWidget::Pressed, &widget, [&journal] { journal << "P"; });
    QObject::connect(&widget, &cSwitchWidget::Released, &widget, [&journal] { journal << "R"; });
}

// Counts the pixels with some alpha. This relies on the rendered image staying fully transparent
// wherever the widget drew nothing.
int PaintedPixels(const QImage& image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) != 0;
    return painted;
}

} // namespace

// QtTest runs the private slots as tests and feeds a slot such as handPainting() from the rows of
// handPainting_data(). Most tests build their widgets on the stack, so these are gone before
// cleanup() removes the globals.
class tst_SwitchWidget : public QObject
{
    Q_OBJECT

private slots:
    // Called before each test function and again before each data row, so no row sees globals that
    // an earlier one has changed.
    void init() { mGlobals = new cWidgetGlobals; }
    void cleanup()
    {
        delete mGlobals;
        mGlobals = nullptr;
        // The factory is a singleton outside mGlobals, so it has to be dropped separately or it
        // would carry over into the next test.
        cSwitchImageFactory::DeleteInstance();
    }

    void setStateRules()
    {
        cRecordingLogger logger;
        cSwitchWidget widget;
        widget.setObjectName("Mute");
        QSignalSpy changes(&widget, &cSwitchWidget::StateChangedSignal);
        // A new switch is already in state 0, and setting the current state again must not signal.
        widget.SetState(0);
        QCOMPARE(changes.count(), 0);

        widget.SetState(1);
        QCOMPARE(changes.count(), 1);
        widget.SetState(1);
        QCOMPARE(changes.count(), 1);

        // Two states are the default, so 2 is the first value out of range. It is refused rather
        // than clamped or wrapped: the state stays 1, no signal follows, and the log gets the
        // values and the object name.
        widget.SetState(2);
        QCOMPARE(widget.mCurrentState.load(), UBYTE(1));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(logger.Count("SwitchValue out of range (2), mNumberOfStates: 2,  mCurrentState: 1"), 1);
        QCOMPARE(logger.Count("For: Mute"), 1);
        QVERIFY(widget.GetIsOn());
        QCOMPARE(widget.property("State").toUInt(), 1u);
        // The value is narrowed to a byte before the range check sees it, so 256 is accepted as
        // state 0 and not refused like the 2 above.
        widget.setProperty("State", 0x100u); // the low byte: 0
        QCOMPARE(widget.mCurrentState.load(), UBYTE(0));
    }

    // A state is held in one byte, so 256 states, numbered 0 to 255, are the most that fit. The
    // rows take both ends of the accepted range and the first value beyond each.
    void numberOfStates_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1") << 1 << true;
        QTest::newRow("256") << 256 << true;
        QTest::newRow("257") << 257 << false;
        QTest::newRow("0") << 0 << false;
    }
    void numberOfStates()
    {
        QFETCH(int, count);
        QFETCH(bool, accepted);
        cRecordingLogger logger;
        cSwitchWidget widget;
        widget.SetNumberOfStates(UWORD(count));
        // A refused count leaves the default of two states in place. The same message is logged
        // for 0 as for 257.
        QCOMPARE(int(widget.GetNumberOfStates()), accepted ? count : 2);
        QCOMPARE(logger.Count("NumberOfStates must be less that 256"), accepted ? 0 : 1);
        // The count 256 does not itself fit in a byte, so this checks that stepping on from the
        // last state, 255, still wraps to 0.
        if (count == 256) {
            widget.SetState(255);
            QCOMPARE(widget.NextState(), UBYTE(0));
        }
    }

    // Pointer input by kind of switch. Actions: press (inside), release at
    // INSIDE, NEAR_OUTSIDE or FAR_OUTSIDE, hold (the one-second timer must
    // be running and times out), out / in (drags with the button held).
    void pointerBehaviour_data()
    {
        QTest::addColumn<int>("states");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<int>("end");
        // A press steps 0, 1, 2 and back to 0, and the state change is signalled before Pressed.
        // The release changes nothing.
        QTest::newRow("latching three states")
            << 3 << 0 << "latching"
            << QStringList{"press", "release", "press", "release", "press", "release"}
            << QStringList{"=1", "P", "R", "=2", "P", "R", "=0", "P", "R"} << 0;
        // The state already changed on the press, so letting go far away cannot take it back; it
        // just suppresses Released.
        QTest::newRow("latching release far")
            << 2 << 0 << "latching" << QStringList{"press", "far"} << QStringList{"=1", "P"} << 1;
        // With press-and-hold the change moves from the press to the timeout, so Pressed now comes
        // before it.
        QTest::newRow("latching hold")
            << 2 << 0 << "latching hold" << QStringList{"press", "hold", "release"}
            << QStringList{"P", "=1", "R"} << 1;
        QTest::newRow("latching hold let go early")
            << 2 << 0 << "latching hold" << QStringList{"press", "release"}
            << QStringList{"P", "R"} << 0;
        // The change now waits for the release and is signalled between Pressed and Released.
        QTest::newRow("release-activated near")
            << 2 << 0 << "release" << QStringList{"press", "near"} << QStringList{"P", "=1", "R"}
            << 1;
        // Dragging away before letting go cancels a release-activated switch: neither a state
        // change nor Released follows.
        QTest::newRow("release-activated far")
            << 2 << 0 << "release" << QStringList{"press", "far"} << QStringList{"P"} << 0;
        QTest::newRow("release-activated out and back")
            << 2 << 0 << "release" << QStringList{"press", "out", "in", "release"}
            << QStringList{"P", "=1", "R"} << 1;
        // A momentary switch must fall back to 0 wherever the button is let go, or it would stay
        // on. Released is still left out for a far release.
        QTest::newRow("momentary far")
            << 2 << 0 << "momentary" << QStringList{"press", "far"} << QStringList{"=1", "P", "=0"}
            << 0;
        QTest::newRow("momentary near")
            << 2 << 0 << "momentary" << QStringList{"press", "near"}
            << QStringList{"=1", "P", "=0", "R"} << 0;
        // With a single state the next state after 0 is 0 again, so the press has no change to
        // signal.
        QTest::newRow("momentary one state")
            << 1 << 0 << "momentary" << QStringList{"press", "release"} << QStringList{"P", "R"}
            << 0;
        QTest::newRow("radio shown 0")
            << 2 << 0 << "radio" << QStringList{"press", "release"} << QStringList{"=1", "P", "R"}
            << 1;
        // Unlike the row above, which starts at 0, a press on a radio switch already showing 1
        // leaves it there. Pressed and Released are still sent.
        QTest::newRow("radio shown 1")
            << 2 << 1 << "radio" << QStringList{"press", "release"} << QStringList{"P", "R"} << 1;
        // Release activation does step a radio switch from 1 back to 0, which the press-activated
        // row before it does not.
        QTest::newRow("radio release-activated")
            << 2 << 1 << "radio release" << QStringList{"press", "release"}
            << QStringList{"P", "=0", "R"} << 0;
        // The timer runs and times out here too, but for a radio switch the timeout leaves the
        // state alone.
        QTest::newRow("radio hold")
            << 2 << 0 << "radio hold" << QStringList{"press", "hold", "release"}
            << QStringList{"P", "R"} << 0;
        // Suspending mouse control holds the state still but does not silence the switch: Pressed
        // and Released go on as usual.
        QTest::newRow("suspended latching")
            << 2 << 0 << "latching suspended" << QStringList{"press", "release"}
            << QStringList{"P", "R"} << 0;
        QTest::newRow("suspended radio hold still signals")
            << 2 << 0 << "radio hold suspended" << QStringList{"press", "hold", "far"}
            << QStringList{"P"} << 0;
    }
    void pointerBehaviour()
    {
        QFETCH(int, states);
        QFETCH(int, start);
        QFETCH(QString, kind);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, journal);
        QFETCH(int, end);
        cSwitchWidget widget;
        widget.resize(40, 20);
        // The count has to be set before the start state, because SetState() refuses a value
        // outside the current range.
        widget.SetNumberOfStates(UWORD(states));
        widget.SetState(UBYTE(start));
        // The modes are found as words within the kind, so they combine freely: "radio hold
        // suspended" turns on three of them. A kind without "release" is press-activated.
        widget.SetMomentary(kind.contains("momentary"));
        widget.SetRadioSwitch(kind.contains("radio"));
        widget.SetPressActivated(!kind.contains("release"));
        widget.SetPressAndHoldMode(kind.contains("hold"));
        widget.SetMouseControlSuspended(kind.contains("suspended"));
        QStringList seen;
        // Connected after the set-up, so that the change to the start state does not appear in the
        // journal.
        Journal(widget, seen);
        for (const QString& action : actions) {
            if (action == "press") {
                SendMouse(widget, QEvent::MouseButtonPress, INSIDE);
                QVERIFY(widget.IsPressed());
            } else if (action == "release") {
                SendMouse(widget, QEvent::MouseButtonRelease, INSIDE);
            } else if (action == "near") {
                SendMouse(widget, QEvent::MouseButtonRelease, NEAR_OUTSIDE);
            } else if (action == "far") {
                SendMouse(widget, QEvent::MouseButtonRelease, FAR_OUTSIDE);
            } else if (action == "out") {
                SendMouse(widget, QEvent::MouseMove, FAR_OUTSIDE);
                // Dragging beyond the tolerance drops the pressed look while the button is still
                // held. Coming back as near as NEAR_OUTSIDE, still off the widget itself, restores
                // it.
                QVERIFY(!widget.IsPressed());
            } else if (action == "in") {
                SendMouse(widget, QEvent::MouseMove, NEAR_OUTSIDE);
                QVERIFY(widget.IsPressed());
            } else if (action == "hold") {
                QTimer* timer = widget.findChild<QTimer*>();
                QVERIFY(timer && timer->isActive());
                QCOMPARE(timer->interval(), 1000);
                // The timer is stopped and its slot called by name, which gives the effect of a
                // timeout without a one-second wait. invokeMethod() returns false if no such slot
                // exists, so a renamed slot fails here.
                timer->stop();
                QVERIFY(QMetaObject::invokeMethod(&widget, "PressAndHoldTimeout"));
            }
        }
        QCOMPARE(seen, journal);
        QCOMPARE(int(widget.mCurrentState.load()), end);
        QVERIFY(!widget.IsPressed());
        // A press let go early must also stop the timer, or the state would change later with no
        // button down. The timer may not exist at all for a switch that was never put in hold
        // mode.
        if (QTimer* timer = widget.findChild<QTimer*>())
            QVERIFY(!timer->isActive());
    }

    void disabledSwitchIgnoresThePointer()
    {
        cSwitchWidget widget;
        widget.resize(40, 20);
        widget.setEnabled(false);
        QStringList seen;
        Journal(widget, seen);
        // The event is sent directly to the widget, but Qt's own QWidget::event() drops mouse
        // events for a disabled widget, so no handler runs and nothing is journalled.
        SendMouse(widget, QEvent::MouseButtonPress, INSIDE);
        SendMouse(widget, QEvent::MouseButtonRelease, INSIDE);
        QVERIFY(seen.isEmpty());
        QCOMPARE(widget.mCurrentState.load(), UBYTE(0));
    }

    // Inversion affects what is shown, not what is stored. In state 0 the display state is 1 and
    // the label reads "On", while the OnOff property stays false; in state 1 the display wraps to
    // 0 and GetIsOn() stays true.
    void invertedShowsTheNextState()
    {
        cSwitchWidget widget;
        const sFontStyle& style = cFontManager::Instance()->mBlackTextStyle;
        widget.SetFonts(style, style);
        widget.SetLabelText("Off", "On");
        widget.SetInverted(true);
        QCOMPARE(widget.GetDisplayState(), UBYTE(1));
        QCOMPARE(widget.GetLabelText(), QStringLiteral("On"));
        QCOMPARE(widget.GetLabel()->GetText(), QStringLiteral("On"));
        QVERIFY(!widget.property("OnOff").toBool());
        widget.SetState(1);
        QCOMPARE(widget.GetDisplayState(), UBYTE(0));
        QCoreApplication::processEvents();
        QCOMPARE(widget.GetLabel()->GetText(), QStringLiteral("Off"));
        QVERIFY(widget.GetIsOn());
    }

    void threeStateLabelShowsOffOnlyInStateZero()
    {
        cSwitchWidget widget;
        const sFontStyle& style = cFontManager::Instance()->mBlackTextStyle;
        widget.SetFonts(style, style);
        widget.SetLabelText("Off", "On");
        widget.SetNumberOfStates(3);
        QStringList labels;
        // NextState() visits 1, 2 and 0 in that order, so the wrap back to "Off" is covered as
        // well as both "On" states.
        for (int step = 0; step < 3; ++step) {
            widget.SetState(widget.NextState());
            labels << widget.GetLabel()->GetText();
        }
        QCOMPARE(labels, (QStringList{"On", "On", "Off"}));
    }

    void labelBeforeFonts()
    {
        cRecordingLogger logger;
        cSwitchWidget widget;
        widget.SetAlignment(Qt::AlignRight); // no label yet: ignored
        // Unlike the alignment, the offset is kept until a label exists: it is the x of 7 in the
        // geometry checked below.
        widget.SetLabelXOffset(7);
        QCOMPARE(widget.GetLabel(), nullptr);
        widget.resize(60, 24);
        // Without fonts there is no label yet, so this call logs a complaint and then builds one
        // itself.
        widget.SetLabelText("Phantom\n'48'");
        QCOMPARE(logger.Count("Call to SetLabelText() for unconstructed label!"), 1);
        QVERIFY(widget.GetLabel());
        QCOMPARE(widget.GetLabel()->GetText(), QStringLiteral("Phantom\n'48'"));
        // The label is 24 - 2 = 22 high and 60 - 4 = 56 wide. The offset moves it to the right
        // without making it narrower.
        QCOMPARE(widget.GetLabel()->geometry(), QRect(7, 1, 56, 22));
        // A widget without a name takes one from its first label text, with the line break and the
        // quotes left out. A later text does not rename it.
        QCOMPARE(widget.objectName(), QStringLiteral("Phantom48"));
        widget.SetLabelText("Again");
        // This shorter text also matches the complaint logged earlier, so a count still at 1 shows
        // that the second call logged nothing.
        QCOMPARE(logger.Count("Call to SetLabelText()"), 1);
        QCOMPARE(widget.objectName(), QStringLiteral("Phantom48"));
    }

    void styleWaitsForTheFirstResize()
    {
        cCountingSwitchImageFactory painter;
        QWidget parent;
        cSwitchWidget* widget = new cSwitchWidget(&parent);
        // The words in the style set the mode and the number of states at once. The images have to
        // wait, because they are requested for a size and the widget has not been laid out yet.
        widget->SetStyle("THREE MOMENTARY_STYLE");
        QCOMPARE(widget->GetSwitchImages(), nullptr);
        QVERIFY(painter.mRequests.isEmpty());
        QVERIFY(widget->IsMomentary());
        QCOMPARE(widget->GetNumberOfStates(), UWORD(3));

        // A hidden widget gets its resize event when shown.
        widget->resize(40, 20);
        parent.show();
        QVERIFY(widget->GetSwitchImages());
        QCOMPARE(painter.mRequests, QStringList{"40x20 THREE MOMENTARY_STYLE"});

        // Laid out now: a new style is fetched at once; "MOMENTARY_" sticks.
        widget->SetStyle("PLAIN");
        QCOMPARE(painter.mRequests.last(), QStringLiteral("40x20 PLAIN"));
        QVERIFY(widget->IsMomentary());
        // The number of states, unlike the momentary mode, is taken afresh from each style:
        // without "THREE" it goes back to 2.
        QCOMPARE(widget->GetNumberOfStates(), UWORD(2));
        // A new size needs new images, so a resize asks again with the style last set.
        widget->resize(50, 20);
        QCOMPARE(painter.mRequests.last(), QStringLiteral("50x20 PLAIN"));
    }

    void imageSetRules()
    {
        cRecordingLogger logger;
        // The widget is handed a plain pointer and the test keeps ownership. Declared before the
        // widget, the set is destroyed after it.
        std::unique_ptr<cSwitchImages> images(MakeRedBlueImages());
        cSwitchWidget widget;
        widget.SetNumberOfStates(5);
        widget.SetSwitchImages(nullptr);
        QCOMPARE(widget.GetSwitchImages(), nullptr);
        QCOMPARE(logger.Count("SetSwitchImages()"), 1);
        widget.SetSwitchImages(images.get());
        // The image set decides the number of states: its 2 replaces the 5 set above.
        QCOMPARE(widget.GetNumberOfStates(), UWORD(2));
        // The colour belongs to the hand-painted face, so setting it while images are in use is
        // logged.
        widget.SetManualOnColour(Qt::yellow);
        QCOMPARE(logger.Count("SetManualOnColour called but mSwitchImages have been set."), 1);
    }

    // The face from an image set: up, down while pressed, disabled.
    void rendersFromTheImageSet()
    {
        std::unique_ptr<cSwitchImages> images(MakeRedBlueImages());
        cSwitchWidget widget;
        widget.resize(100, 40);
        widget.SetSwitchImages(images.get());
        // The insets run top, right, bottom, left. On a 100 x 40 widget they leave a face at (8,
        // 2) that is 100 - 8 - 4 = 88 wide and 40 - 2 - 6 = 32 high.
        widget.SetOffsets(2, 4, 6, 8);
        QImage image = RenderWidget(widget);
        QCOMPARE(PaintedRect(image), QRect(8, 2, 88, 32));
        QCOMPARE(image.pixelColor(50, 18), QColor(Qt::red));
        // This point lies within the left and top insets, which have to stay transparent.
        QCOMPARE(qAlpha(image.pixel(3, 1)), 0);

        widget.SetState(1);
        image = RenderWidget(widget);
        // Saved for looking at by eye; no check reads the file back.
        image.save(QDir::temp().filePath("switch-images-on.png"));
        QCOMPARE(image.pixelColor(50, 18), QColor(Qt::blue));

        // A suspended switch still shows the pressed look.
        widget.SetState(0);
        widget.SetMouseControlSuspended(true);
        SendMouse(widget, QEvent::MouseButtonPress, INSIDE);
        QCOMPARE(RenderWidget(widget).pixelColor(50, 18), QColor(Qt::green));
        // On this 100 x 40 widget (70, 10) is inside, so this is an ordinary release. It ends the
        // press before the disabled look is read.
        SendMouse(widget, QEvent::MouseButtonRelease, FAR_OUTSIDE);
        widget.setEnabled(false);
        QCOMPARE(RenderWidget(widget).pixelColor(50, 18), QColor(Qt::gray));
    }

    void handPainting_data()
    {
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<bool>("painted");
        // The face takes two pixels more than the insets on both sides: 40 - 2 * 17 - 2 leaves 4,
        // 40 - 2 * 19 - 2 leaves 0, and for the height 20 - 2 * 9 - 2 leaves 0. Insets of 30 make
        // both sizes negative, which must paint nothing either.
        QTest::newRow("no insets") << 0 << 0 << true;
        QTest::newRow("width left 4") << 17 << 0 << true;
        QTest::newRow("no width left") << 19 << 0 << false;
        QTest::newRow("no height left") << 0 << 9 << false;
        QTest::newRow("negative size") << 30 << 30 << false;
    }
    void handPainting()
    {
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(bool, painted);
        cSwitchWidget widget;
        widget.resize(40, 20);
        widget.SetOffsets(horizontal, vertical);
        QCOMPARE(PaintedPixels(RenderWidget(widget)) > 0, painted);
    }

    // Hand-painted faces in their four looks; the flat middle of the face is
    // black when off, light when on, and tinted when disabled.
    void handPaintedLooks()
    {
        cSwitchWidget widget;
        widget.resize(80, 40);
        widget.SetManualOnColour(QColor(0, 160, 255));
        // Below the centre of the 80 x 40 face, in its flat part, so that the shading elsewhere
        // does not affect the comparison.
        const QPoint middle(40, 30);
        QImage off = RenderWidget(widget);
        off.save(QDir::temp().filePath("switch-hand-off.png"));
        widget.SetState(1);
        QImage on = RenderWidget(widget);
        on.save(QDir::temp().filePath("switch-hand-on.png"));
        SendMouse(widget, QEvent::MouseButtonPress, INSIDE);
        QImage pressed = RenderWidget(widget);
        pressed.save(QDir::temp().filePath("switch-hand-pressed.png"));
        SendMouse(widget, QEvent::MouseButtonRelease, FAR_OUTSIDE);
        widget.setEnabled(false);
        QImage disabled = RenderWidget(widget);
        disabled.save(QDir::temp().filePath("switch-hand-disabled.png"));

        // The margin of 25 grey levels asks for a clear difference between on and off, not a
        // rounding one.
        QVERIFY(qGray(on.pixel(middle)) > qGray(off.pixel(middle)) + 25);
        QVERIFY(qGray(disabled.pixel(middle)) < qGray(on.pixel(middle)));
        // The pressed face is smaller: its outline starts further in.
        QCOMPARE(PaintedRect(on).left(), 0);
        QVERIFY(PaintedRect(pressed).left() > 0);
        QVERIFY(PaintedRect(pressed).right() < PaintedRect(on).right());
    }

    // The label is drawn over the face, which stays as it was around it.
    void labelOverTheFace()
    {
        // Both switches have the same size and state and differ just in the label, so any
        // differing pixel comes from the label.
        cSwitchWidget plain;
        plain.resize(80, 40);
        plain.SetState(1);
        cSwitchWidget labelled;
        labelled.resize(80, 40);
        const sFontStyle& style = cFontManager::Instance()->mWhiteTextStyle;
        labelled.SetFonts(style, style);
        labelled.SetLabelText("Mute");
        labelled.SetAlignment(Qt::AlignCenter);
        labelled.SetState(1);
        const QImage without = RenderWidget(plain);
        const QImage with = RenderWidget(labelled);
        with.save(QDir::temp().filePath("switch-labelled.png"));
        QVERIFY(with != without);
        // One point below the centred text and one to its left. Both match the plain switch, so
        // the label does not fill its own background over the face.
        QCOMPARE(with.pixel(40, 36), without.pixel(40, 36));
        QCOMPARE(with.pixel(4, 20), without.pixel(4, 20));
    }

private:
    cWidgetGlobals* mGlobals = nullptr;
};

ZRM_TEST_MAIN(tst_SwitchWidget)

} // namespace ZRM_TOPIC

#include "tst_switchwidget.moc"
