// The user-control base: squish positions, connection requests and state,
// the connected highlight and its drop shadow.

#include "TBNetTestSupport.h"
#include "WidgetTestSupport.h"
#include "cLabeledComponent.h"
#include "cThemeColours.h"
#include "TestMain.h"

#include <QGraphicsDropShadowEffect>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace ZRM_TOPIC
{

// Each test creates its cWidgetGlobals before its controls, so that the globals are there when a
// control is built and are destroyed after it. Keep that order in new tests.
class tst_UserControl : public QObject
{
    Q_OBJECT

private slots:
    void squishPosition_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<float>("position");
        QTest::addColumn<QString>("trace");
        QTest::newRow("above 255") << 300 << 1.0f << "Pos 300 is greater than 255";
        QTest::newRow("negative") << -4 << 0.0f << "Pos -4 is negative";
        QTest::newRow("top") << 255 << 1.0f << "";
        // Squish positions run from 0 to 255 and map to 0.0 to 1.0, so 51 / 255 gives 0.2. Values
        // outside the range are clamped to the nearer end and traced.
        QTest::newRow("middle") << 51 << 0.2f << "";
    }
    void squishPosition()
    {
        QFETCH(int, pos);
        QFETCH(float, position);
        QFETCH(QString, trace);
        cRecordingLogger logger;
        cWidgetGlobals globals;
        cTestUserControl control;
        // No row expects 0.5, so a property write that had no effect would fail the comparison
        // below.
        control.SetCurrentPos(0.5f);
        // setProperty returns true for a declared property that accepts the value. A misspelt name
        // would create a dynamic property and return false.
        QVERIFY(control.setProperty("Position", pos));
        QCOMPARE(control.GetCurrentPos(), position);
        // A row that names no trace allows no log record at all, while the others need their
        // message exactly once.
        if (trace.isEmpty())
            QCOMPARE(logger.Records().size(), size_t(0));
        else
            QCOMPARE(logger.Count(trace.toStdString()), 1);
    }

    void positionReadsAsSquish()
    {
        cWidgetGlobals globals;
        cTestUserControl control;
        control.SetCurrentPos(0.5f);
        // 0.5 * 255 is 127.5 and must read as 128, so the conversion rounds and does not cut off
        // the fraction.
        QCOMPARE(control.property("Position").toInt(), 128);
        control.SetCurrentPos(1.0f);
        QCOMPARE(control.property("Position").toInt(), 255);
        control.SetCurrentPos(0.0f);
        QCOMPARE(control.property("Position").toInt(), 0);
    }

    void requestsFollowFlagsAndSuspension()
    {
        cWidgetGlobals globals;
        // This control lacks the connectable flag, so none of its three requests may emit a
        // signal. The drag highlight flag alone does not permit a connection.
        cTestUserControl plain(cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING);
        QSignalSpy plainToggle(&plain, &cUserControl::ToggleConnection);
        QSignalSpy plainConnect(&plain, &cUserControl::ConnectionRequested);
        QSignalSpy plainDisconnect(&plain, &cUserControl::DisconnectionRequested);
        plain.PublicToggleConnection();
        plain.PublicRequestConnection();
        plain.PublicRequestDisconnection();
        QCOMPARE(plainToggle.count() + plainConnect.count() + plainDisconnect.count(), 0);

        cTestUserControl control(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        QSignalSpy toggle(&control, &cUserControl::ToggleConnection);
        QSignalSpy connect(&control, &cUserControl::ConnectionRequested);
        QSignalSpy disconnect(&control, &cUserControl::DisconnectionRequested);
        control.PublicToggleConnection();
        control.PublicRequestConnection();
        control.PublicRequestDisconnection();
        QCOMPARE(toggle.count(), 1);
        QCOMPARE(connect.count(), 1);
        QCOMPARE(disconnect.count(), 1);

        // Suspending a detached control asks nothing; while suspended only
        // a release may be asked for.
        control.SetExternalControlSuspended(true);
        QCOMPARE(disconnect.count(), 1);
        control.PublicToggleConnection();
        control.PublicRequestConnection();
        control.PublicRequestDisconnection();
        QCOMPARE(toggle.count(), 1);
        QCOMPARE(connect.count(), 1);
        // The count rises from 1 to 2 through the explicit request, although the control is
        // detached. The toggle and the connection request were dropped because of the suspension.
        QCOMPARE(disconnect.count(), 2);

        // Suspending an attached control asks for its release.
        control.SetExternalControlSuspended(false);
        control.ConnectedToExternalControl();
        control.SetExternalControlSuspended(true);
        // Here the suspension itself emits the request, which takes the count from 2 to 3 without
        // a call to PublicRequestDisconnection.
        QCOMPARE(disconnect.count(), 3);

        // Don't-toggle keeps an attached control attached, not a detached one.
        control.SetExternalControlSuspended(false);
        control.SetDontToggleConnection(true);
        control.PublicToggleConnection();
        // The control is still attached from the step above, so the toggle is held back and the
        // count stays at 1. Once it is detached, the same call goes through and gives 2.
        QCOMPARE(toggle.count(), 1);
        control.DisconnectedFromExternalControl();
        control.PublicToggleConnection();
        QCOMPARE(toggle.count(), 2);
    }

    void connectionStateAndHighlight_data()
    {
        QTest::addColumn<bool>("displaySetting");
        QTest::newRow("highlight enabled") << true;
        QTest::newRow("highlight disabled") << false;
    }
    void connectionStateAndHighlight()
    {
        QFETCH(bool, displaySetting);
        cWidgetGlobals globals(displaySetting);
        cTestUserControl control(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        QSignalSpy changes(&control, &cUserControl::ConnectionChanged);
        QSignalSpy display(&control, &cUserControl::DisplayAsConnected);

        control.ConnectedToExternalControl();
        // The repeated call changes no state and so must not signal again. The same holds for the
        // second disconnection below.
        control.ConnectedToExternalControl();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QVERIFY(control.IsControlConnected());
        QCOMPARE(control.property("ControlConnected").toBool(), true);
        // The setting governs the highlight and not the connection: with it off, the control is
        // connected but not displayed as such, and DisplayAsConnected is not emitted.
        QCOMPARE(control.IsDisplayedAsConnected(), displaySetting);
        QCOMPARE(display.count(), displaySetting ? 1 : 0);

        control.DisconnectedFromExternalControl();
        control.DisconnectedFromExternalControl();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        QVERIFY(!control.IsDisplayedAsConnected());
        // With the setting on, one signal for the highlight going on and one for it going off make
        // 2.
        QCOMPARE(display.count(), displaySetting ? 2 : 0);
    }

    void highlightWhileDraggingAControlThatCannotAttach()
    {
        cWidgetGlobals globals;
        cTestUserControl control(cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING);
        QSignalSpy display(&control, &cUserControl::DisplayAsConnected);
        QSignalSpy dragging(&control, &cUserControl::DraggingChanged);
        QVERIFY(control.StartDrag());
        // A drag already under way refuses a second start. The refusal emits nothing, which is why
        // DraggingChanged counts 2 below: one start and one stop.
        QVERIFY(!control.StartDrag());
        QVERIFY(control.IsDisplayedAsConnected());
        QVERIFY(!control.IsControlConnected());
        QVERIFY(control.StopDrag());
        QVERIFY(!control.IsDisplayedAsConnected());
        QCOMPARE(display.count(), 2);
        QCOMPARE(dragging.count(), 2);

        // Both flags: the control may attach, so dragging shows nothing,
        // and a suspended control drags only when forced.
        cTestUserControl both(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL
                              | cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING);
        both.SetMouseControlSuspended(true);
        QVERIFY(!both.StartDrag());
        // Forcing overrides the suspension, which is still set, so the same StartDrag call now
        // succeeds.
        both.SetMouseControlForced(true);
        QVERIFY(both.StartDrag());
        QVERIFY(!both.IsDisplayedAsConnected());
    }

    void dropShadowGlowsAroundTheLabel_data()
    {
        QTest::addColumn<bool>("labelled");
        QTest::newRow("inside a labelled component") << true;
        QTest::newRow("alone") << false;
    }
    void dropShadowGlowsAroundTheLabel()
    {
        QFETCH(bool, labelled);
        cWidgetGlobals globals;
        QWidget window;
        // Created on the heap because a parent widget deletes its children. In the unlabelled case
        // the window becomes that parent and deletes the control when the test ends.
        auto* control = new cTestUserControl(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        cLabeledComponent* component = nullptr;
        if (labelled)
            component = new cLabeledComponent(new QWidget, control, &window);
        else
            control->setParent(&window);
        // The effect has to be switched on before the connection, because it is the connection
        // that makes the glow appear.
        control->EnableExternalControlEffect(true);
        control->ConnectedToExternalControl();

        // Inside a labelled component the glow belongs to the component, so that it surrounds the
        // label as well, and the control itself carries none. The cast gives both branches of the
        // conditional a common pointer type.
        QWidget* carrier = labelled ? static_cast<QWidget*>(component) : control;
        auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(carrier->graphicsEffect());
        QVERIFY(effect);
        if (labelled)
            QVERIFY(!control->graphicsEffect());
        QVERIFY(effect->isEnabled());
        QCOMPARE(effect->color(), cThemeColours::Instance()->mTftActiveColour);
        QCOMPARE(effect->blurRadius(), 20.0);
        // A zero offset spreads the blur evenly to all sides, which turns the drop shadow into a
        // glow.
        QCOMPARE(effect->offset(), QPointF(0, 0));

        control->DisconnectedFromExternalControl();
        // Disconnecting switches the effect off but does not delete it. The checks below go on
        // using the same pointer and rely on that.
        QVERIFY(!effect->isEnabled());
        // Without the effect enabled the highlight makes no shadow.
        control->EnableExternalControlEffect(false);
        control->ConnectedToExternalControl();
        QVERIFY(!effect->isEnabled());
    }

    void showAndHideFromAnotherThread()
    {
        cWidgetGlobals globals;
        cTestUserControl control;
        // The main thread is blocked in join and handles no events, so ThreadSafeShow must queue
        // its work and return. The wait that follows runs the event loop in which the widget is
        // then shown.
        std::thread([&control] { control.ThreadSafeShow(); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(control.isVisible(), 60000);
        std::thread([&control] { control.ThreadSafeHide(); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(!control.isVisible(), 60000);
    }

    void missingTextDisplayIsTraced()
    {
        cRecordingLogger logger;
        cWidgetGlobals globals;
        cTestUserControl control;
        // The base implementation returns null and traces the call, so a control with a text
        // display has to override it.
        QCOMPARE(control.GetTextDisplay(), nullptr);
        QCOMPARE(logger.Count("GetTextDisplay was not overloaded"), 1);
        // Redirect flags are kept readable and writes store nothing.
        QVERIFY(control.setProperty("MousePressRedirect", true));
        // The write above succeeds because the property is declared, yet the value still reads
        // false.
        QCOMPARE(control.property("MousePressRedirect").toBool(), false);
    }
};

ZRM_TEST_MAIN(tst_UserControl)

} // namespace ZRM_TOPIC

#include "tst_usercontrol.moc"
