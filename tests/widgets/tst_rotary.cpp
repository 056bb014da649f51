// The rotary knob: quantised angles, geometry, drags and the cursor, the
// zero-point line, standard sizes and image mode.

#include "PaintedControlSupport.h"
#include "TBNetTestSupport.h"
#include "WidgetTestSupport.h"
#include "cRotaryWidget.h"
#include "TestMain.h"

#include <QCursor>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace ZRM_TOPIC
{

// Each test creates the widget globals before the knob, so the knob is destroyed first. Positions
// run from 0 to 1 and, without images, map to angles from 45 to 315 degrees, a sweep of 270.
class tst_Rotary : public QObject
{
    Q_OBJECT

private slots:
    void positionToAngle_data()
    {
        QTest::addColumn<float>("position");
        QTest::addColumn<int>("angle");
        QTest::addColumn<float>("stored");
        // Plain interpolation would give 45 + 0.5 * 270 = 180. The angle is quantised and lands on
        // 179, while the stored position remains exactly 0.5.
        QTest::newRow("centre") << 0.5f << 179 << 0.5f;
        QTest::newRow("top") << 1.0f << 315 << 1.0f;
        QTest::newRow("bottom") << 0.0f << 45 << 0.0f;
        // Positions outside the range are clamped before they are stored, so 1.5 becomes 1.0 and
        // the angle stops at 315.
        QTest::newRow("above") << 1.5f << 315 << 1.0f;
        QTest::newRow("below") << -0.5f << 45 << 0.0f;
    }
    void positionToAngle()
    {
        QFETCH(float, position);
        QFETCH(int, angle);
        QFETCH(float, stored);
        cWidgetGlobals globals;
        cRotaryWidget rotary({});
        QSignalSpy changes(&rotary, &cUserControl::PositionChanged);
        rotary.UpdateToPos(position);
        QCOMPARE(rotary.GetAngle(), angle);
        QCOMPARE(rotary.GetCurrentPos(), stored);
        // UpdateToPos sets the knob from the program side and does not signal. Only a drag reports
        // a new position, as the next test shows.
        QCOMPARE(changes.count(), 0);
    }

    void dragFollowsPointer_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<float>("position");
        // One pixel of pointer travel is worth one degree, so 270 pixels cover the whole range.
        // Right and up increase the position, left and down decrease it.
        QTest::newRow("right full travel") << 0.0f << QPoint(270, 0) << 0 << 1.0f;
        QTest::newRow("up full travel") << 0.0f << QPoint(0, -270) << 0 << 1.0f;
        QTest::newRow("right half") << 0.0f << QPoint(135, 0) << 0 << 0.5f;
        QTest::newRow("down half") << 1.0f << QPoint(0, 135) << 0 << 0.5f;
        // Holding Control makes the drag eight times finer: 8 * 270 = 2160 pixels for the whole
        // range.
        QTest::newRow("fine full travel")
            << 0.0f << QPoint(2160, 0) << int(Qt::ControlModifier) << 1.0f;
        QTest::newRow("fine half") << 0.0f << QPoint(1080, 0) << int(Qt::ControlModifier) << 0.5f;
        QTest::newRow("beyond the end") << 0.0f << QPoint(600, 0) << 0 << 1.0f;
    }
    void dragFollowsPointer()
    {
        QFETCH(float, start);
        QFETCH(QPoint, move);
        QFETCH(int, modifiers);
        QFETCH(float, position);
        cWidgetGlobals globals;
        cRotaryWidget rotary({});
        rotary.resize(80, 80);
        rotary.UpdateToPos(start);
        QSignalSpy changes(&rotary, &cUserControl::PositionChanged);
        QSignalSpy dragging(&rotary, &cUserControl::DraggingChanged);
        const QPoint origin(40, 40);
        SendMouse(&rotary, QEvent::MouseButtonPress, origin);
        QVERIFY(rotary.IsDragging());
        // The position follows the distance from the press, not the point under the pointer. For a
        // move of 135 pixels that is 135 / 270 = 0.5 added to the start.
        SendMouse(&rotary, QEvent::MouseMove, origin + move, Qt::LeftButton,
                  Qt::KeyboardModifiers(modifiers));
        QCOMPARE(rotary.GetCurrentPos(), position);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toFloat(), position);
        // A further move past the end changes nothing.
        SendMouse(&rotary, QEvent::MouseMove, origin + move * 2, Qt::LeftButton,
                  Qt::KeyboardModifiers(modifiers));
        // Only rows that have already reached 1.0 stay put on the doubled move. The others travel
        // on, for example from 0.5 to 1.0, and signal again.
        if (position == 1.0f)
            QCOMPARE(changes.count(), 1);
        SendMouse(&rotary, QEvent::MouseButtonRelease, origin + move * 2);
        QVERIFY(!rotary.IsDragging());
        // One signal for the start of the drag at the press and one for its end at the release.
        QCOMPARE(dragging.count(), 2);
    }

    void cursorReturnsWhereTheDragBegan_data()
    {
        QTest::addColumn<bool>("suspended");
        QTest::newRow("dragging") << false;
        QTest::newRow("mouse control suspended") << true;
    }
    void cursorReturnsWhereTheDragBegan()
    {
        QFETCH(bool, suspended);
        cWidgetGlobals globals;
        cRotaryWidget rotary(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        rotary.resize(80, 80);
        rotary.SetMouseControlSuspended(suspended);
        QSignalSpy toggles(&rotary, &cUserControl::ToggleConnection);
        // The cursor is placed in screen coordinates, while SendMouse uses widget coordinates. The
        // two are independent, so the events below do not move the real cursor.
        QCursor::setPos(300, 200);
        SendMouse(&rotary, QEvent::MouseButtonPress, QPoint(40, 40));
        // Suspension stops the drag but not the rest of the press: the cursor is still hidden and
        // the toggle request still sent.
        QCOMPARE(rotary.IsDragging(), !suspended);
        QCOMPARE(rotary.cursor().shape(), Qt::BlankCursor);
        QCOMPARE(toggles.count(), 1);
        QCursor::setPos(520, 90);
        SendMouse(&rotary, QEvent::MouseMove, QPoint(100, 40));
        // The pointer moved from x 40 to x 100, so 60 of the 270 pixels. When suspended, the knob
        // keeps its initial 0.
        QCOMPARE(rotary.GetCurrentPos(), suspended ? 0.0f : 60.0f / 270.0f);
        SendMouse(&rotary, QEvent::MouseButtonRelease, QPoint(100, 40));
        // The release puts the cursor back where it was at the press, although it has been moved
        // to (520, 90) in between.
        QCOMPARE(QCursor::pos(), QPoint(300, 200));
        QCOMPARE(rotary.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!rotary.IsDragging());
    }

    void geometryFollowsSize()
    {
        cWidgetGlobals globals;
        cRotaryWidget rotary({});
        rotary.resize(100, 60);
        rotary.show();
        // Qt delivers the resize event of a hidden widget only when it is shown, so the geometry
        // is checked after the window appears.
        QVERIFY(QTest::qWaitForWindowExposed(&rotary));
        // The shorter side decides: 0.4 * 60 = 24. The knob is then centred, with (100 - 48) / 2 =
        // 26 on the left and (60 - 48) / 2 = 6 at the top.
        QCOMPARE(rotary.GetRadius(), 24.0f);
        QCOMPARE(rotary.GetDiameter(), 48.0f);
        QCOMPARE(rotary.GetLeftOffset(), 26.0f);
        QCOMPARE(rotary.GetTopOffset(), 6.0f);
        QCOMPARE(rotary.GetPointerWidth(), 6.0f);
        QCOMPARE(rotary.sizeHint(), QSize(15, 15));
    }

    void zeroPointLine()
    {
        cWidgetGlobals globals;
        cRotaryWidget rotary({});
        rotary.resize(80, 80);
        rotary.UpdateToPos(0.5f);
        rotary.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rotary));
        QCOMPARE(rotary.GetZeroAngle(), 0);
        const QImage without = RenderAlone(&rotary);
        rotary.SetZeroPointColour(QColor(0, 0, 255));
        rotary.SetZeroPoint(0.0f);
        // The zero angle is counted from the centre of the travel: position 0 lies half of the 270
        // degrees away.
        QCOMPARE(rotary.GetZeroAngle(), 135);
        const QImage with = RenderAlone(&rotary);
        // The line runs down-left from the rim (radius 32) to the inscribed
        // circle (40): at 36 pixels from the centre it is blue.
        const QPoint onLine(40 - 25, 40 + 25);
        // The pixel is transparent without the line, so any colour found there afterwards comes
        // from the line alone. The limit of 100 for blue leaves room for antialiasing.
        QCOMPARE(qAlpha(without.pixel(onLine)), 0);
        QVERIFY(qBlue(with.pixel(onLine)) > 100);
        QCOMPARE(qRed(with.pixel(onLine)), 0);
    }

    void standardSizes()
    {
        cRecordingLogger logger;
        cWidgetGlobals globals;
        cRotaryWidget rotary({});
        rotary.SetStandardSize(cRotaryWidget::ROTARY_SIZE_40);
        QCOMPARE(rotary.size(), QSize(40, 40));
        QCOMPARE(rotary.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        // A number that is no standard size must be logged and leave the previous size of 40 in
        // place.
        rotary.SetStandardSize(cRotaryWidget::eStandardRotarySizes(5));
        QCOMPARE(logger.Count("SetStandardSize unhandled Size: 5"), 1);
        QCOMPARE(rotary.size(), QSize(40, 40));
        rotary.SetStandardSize(cRotaryWidget::ROTARY_SIZE_80);
        // The size is fixed by setting the limits of the widget, so the minimum has to follow as
        // well.
        QCOMPARE(rotary.minimumSize(), QSize(80, 80));
    }

    void colourModeGrabs()
    {
        cWidgetGlobals globals;
        cRotaryWidget rotary(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        rotary.resize(80, 80);
        rotary.SetColour(QColor(40, 90, 160));
        rotary.UpdateToPos(0.75f);
        rotary.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rotary));
        QImage plain = RenderAlone(&rotary);
        SaveGrab(plain, "rotary-colour");
        // Corners outside the knob stay transparent; the body is painted.
        QCOMPARE(qAlpha(plain.pixel(2, 2)), 0);
        // The point is 12 pixels above the centre and well inside the radius of 32.
        QVERIFY(qAlpha(plain.pixel(40, 28)) > 0);
        rotary.SetIndicatorStyle(cRotaryWidget::ROTARY_ARC_FROM_MINIMUM);
        rotary.ConnectedToExternalControl();
        QVERIFY(rotary.IsDisplayedAsConnected());
        const QImage connected = RenderAlone(&rotary);
        SaveGrab(connected, "rotary-arc-connected");
        // The connected ring is orange just inside the knob's rim (left).
        const QRgb ring = connected.pixel(11, 40);
        QVERIFY2(qRed(ring) > 200 && qGreen(ring) > 100 && qBlue(ring) < 80,
                 qPrintable(QColor(ring).name()));
    }

    void imageMode()
    {
        cWidgetGlobals globals;
        sAffinePotImages images;
        // The format needs an alpha channel, as the disabled image starts out fully transparent.
        auto solid = [](QColor colour) {
            QImage image(40, 40, QImage::Format_ARGB32);
            image.fill(colour);
            return image;
        };
        images.BackgroundImage = solid(Qt::blue);
        images.ConnectedImage = solid(QColor(255, 165, 0));
        // The disabled image covers only the right half.
        images.DisabledImage = solid(Qt::transparent);
        {
            // The enclosing block ends the painter before the image is used any further.
            QPainter painter(&images.DisabledImage);
            painter.fillRect(20, 0, 20, 40, Qt::red);
        }
        images.KnobImage = solid(Qt::green);
        images.NumberOfSteps = 100;
        images.DegreesPerStep = 3;
        images.HorizontalInset = 5;
        images.VerticalInset = 5;
        // Declared after the images, so the set whose address it is given outlives it.
        cRotaryWidget rotary(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        rotary.UpdateToPos(0.5f);
        rotary.SetAffinePotImages(&images, true);
        // The inset is added on both sides: 40 + 2 * 5 = 50.
        QCOMPARE(rotary.size(), QSize(50, 50));
        // The angle is recalculated from the position set earlier. With images it counts from 0,
        // so half of 100 steps of 3 degrees is 150.
        QCOMPARE(rotary.GetAngle(), 150);
        rotary.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rotary));
        // Image mode has its own travel: 300 pixels for 100 steps of 3.
        SendMouse(&rotary, QEvent::MouseButtonPress, QPoint(25, 25));
        SendMouse(&rotary, QEvent::MouseMove, QPoint(25 + 60, 25));
        SendMouse(&rotary, QEvent::MouseButtonRelease, QPoint(25 + 60, 25));
        // 60 of 300 pixels add 0.2 to the starting 0.5.
        QCOMPARE(rotary.GetCurrentPos(), 0.7f);

        const QImage enabled = RenderAlone(&rotary);
        QCOMPARE(QColor(enabled.pixel(25, 25)), QColor(Qt::green));
        rotary.setEnabled(false);
        const QImage disabled = RenderAlone(&rotary);
        SaveGrab(disabled, "rotary-image-disabled");
        // Widget x 15 is image x 10, in the transparent half of the disabled image. Blue there
        // shows that the background is drawn and the green knob is not.
        QCOMPARE(QColor(disabled.pixel(15, 25)), QColor(Qt::blue));
        QCOMPARE(QColor(disabled.pixel(35, 25)), QColor(Qt::red));
        rotary.setEnabled(true);
        rotary.ConnectedToExternalControl();
        const QImage connected = RenderAlone(&rotary);
        // This point is image pixel (1, 1). The turned knob leaves that corner uncovered, so the
        // connected image shows.
        QCOMPARE(QColor(connected.pixel(6, 6)), QColor(255, 165, 0));
    }

    void driverThreadMovesKnob()
    {
        cWidgetGlobals globals;
        cRotaryWidget rotary({});
        rotary.resize(60, 60);
        rotary.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rotary));
        std::atomic<bool> done{false};
        // No QVERIFY or QCOMPARE may stand between here and the join: they return on failure, and
        // destroying a thread that was not joined terminates the program.
        std::thread driver([&] {
            for (int i = 0; i <= 1000; ++i)
                rotary.UpdateToPos(float(i) / 1000.0f);
            done = true;
        });
        // The GUI thread paints while the driver moves the knob; the queued
        // repaints are delivered once the driver is joined.
        while (!done)
            RenderAlone(&rotary);
        driver.join();
        // Delivers the repaints queued by the driver while the knob still exists. The last step
        // was 1000 / 1000, so the final position is 1.0 and the angle 315.
        QCoreApplication::processEvents();
        QCOMPARE(rotary.GetAngle(), 315);
        QCOMPARE(rotary.GetCurrentPos(), 1.0f);
        QCoreApplication::processEvents();
    }
};

ZRM_TEST_MAIN(tst_Rotary)

} // namespace ZRM_TOPIC

#include "tst_rotary.moc"
