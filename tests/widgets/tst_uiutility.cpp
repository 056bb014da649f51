// Widget helpers: number padding, key labels, hit tests, location deltas,
// touch translation and the guarded repaint.

#include "TBNetTestSupport.h"
#include "cDrawingUtility.h"
#include "cUIUtility.h"
#include "TestMain.h"

#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

#include <climits>
#include <thread>

namespace ZRM_TOPIC
{

namespace {

// Counts paint events and draws nothing. A test sets mPaints back to zero once the first exposure
// has painted, so a later non-zero count means a new repaint.
class cPaintCounter : public QWidget
{
public:
    int mPaints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++mPaints; }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once per row.
class tst_UIUtility : public QObject
{
    Q_OBJECT

private slots:
    void padNumberString_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QString>("padded");
        // The width counts the digits before the decimal point, without the sign: "-5.25" at width
        // 3 pads the 5 to 005 and gives "-005.25".
        QTest::newRow("negative with fraction") << "-5.25" << 3 << false << "-005.25";
        QTest::newRow("fraction") << "12.5" << 4 << false << "0012.5";
        QTest::newRow("longer kept") << "12345" << 3 << false << "12345";
        // Truncation keeps the leading digits, so "12345" at width 3 becomes "123" and not "345".
        // Without the flag a longer number passes through unchanged.
        QTest::newRow("longer truncated") << "12345" << 3 << true << "123";
        QTest::newRow("short") << "7" << 2 << false << "07";
    }
    void padNumberString()
    {
        QFETCH(QString, number);
        QFETCH(int, width);
        QFETCH(bool, truncate);
        QFETCH(QString, padded);
        QCOMPARE(cUIUtility::PadNumberString(number, width, truncate), padded);
    }

    void keyboardLabels()
    {
        cRecordingLogger logger;
        QCOMPARE(cUIUtility::GetKeyboardButtonLabel(65), QStringLiteral("A"));
        QCOMPARE(cUIUtility::GetKeyboardButtonLabel(Qt::Key_Control), QStringLiteral("Ctrl"));
        // Known keys must log nothing, so this check has to come before the Escape lookup, which
        // adds a trace and returns an empty label.
        QCOMPARE(logger.Records().size(), size_t(0));
        QCOMPARE(cUIUtility::GetKeyboardButtonLabel(Qt::Key_Escape), QString());
        QCOMPARE(logger.Count("is an unknown key Id"), 1);
    }

    void nearBounds_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("near");
        QTest::newRow("20 px left") << -20 << true;
        QTest::newRow("21 px left") << -21 << false;
    }
    void nearBounds()
    {
        QFETCH(int, left);
        QFETCH(bool, near);
        QWidget widget;
        widget.resize(50, 40);
        // The y of 10 lies within the height of 40, so the horizontal distance alone decides the
        // result.
        QMouseEvent event(QEvent::MouseMove, QPointF(left, 10), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        // The widget overload takes no margin, so matching the explicit 20 of the second call pins
        // its built-in margin to 20 px, with 20 itself still counted as near.
        QCOMPARE(cUIUtility::IsNearBounds(&widget, &event), near);
        QCOMPARE(cUIUtility::IsNearBounds(QRect(0, 0, 50, 40), QPoint(left, 10), 20), near);
    }

    void locationDelta_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QList<int>>("delta");
        // The expected list holds the distance, then the nearest x and y. The point (5, -3) is 3
        // px above (5, 0).
        QTest::newRow("3 px above the middle") << QPoint(5, -3) << QRect(0, 0, 10, 10)
                                               << QList<int>{3, 5, 0};
        // The nearest point is relative to the rectangle's top left corner: (12, 14) minus (10,
        // 10) gives (2, 4), at distance 0.
        QTest::newRow("inside") << QPoint(12, 14) << QRect(10, 10, 10, 10)
                                << QList<int>{0, 2, 4};
        // Off a corner the distance is the straight line: offsets of 3 and 4 give 5.
        QTest::newRow("off a corner") << QPoint(-3, -4) << QRect(0, 0, 10, 10)
                                      << QList<int>{5, 0, 0};
        // The nearest x stops at 9, the last pixel column, while the distance is taken from the
        // edge at 10: 14 - 10 = 4.
        QTest::newRow("right of the rect") << QPoint(14, 5) << QRect(0, 0, 10, 10)
                                           << QList<int>{4, 9, 5};
        // A rectangle without area has no nearest point, which is reported as INT_MAX in the three
        // fields.
        QTest::newRow("no width") << QPoint(0, 0) << QRect(0, 0, 0, 10)
                                  << QList<int>{INT_MAX, INT_MAX, INT_MAX};
    }
    void locationDelta()
    {
        QFETCH(QPoint, point);
        QFETCH(QRect, rect);
        QFETCH(QList<int>, delta);
        const cUIUtility::sLocationDelta result = cUIUtility::GetFullLocationDelta(point, rect);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE((QList<int>{result.mDistance, result.mNearestX, result.mNearestY}), delta);
    }

    void touchBecomesMouse()
    {
        cRecordingLogger logger;
        QTouchEvent::TouchPoint point(1);
        point.setPos(QPointF(7, 9));
        QTouchEvent begin(QEvent::TouchBegin, nullptr, Qt::ShiftModifier, Qt::TouchPointPressed,
                          {point});
        // The test takes ownership of the returned event, here and for the release below.
        std::unique_ptr<QMouseEvent> press(cUIUtility::SynthesiseMouseEvent(&begin));
        QVERIFY(press);
        QCOMPARE(press->type(), QEvent::MouseButtonPress);
        QCOMPARE(press->localPos(), QPointF(7, 9));
        QCOMPARE(press->modifiers(), Qt::ShiftModifier);
        QTouchEvent end(QEvent::TouchEnd, nullptr, Qt::NoModifier, Qt::TouchPointReleased,
                        {point});
        std::unique_ptr<QMouseEvent> release(cUIUtility::SynthesiseMouseEvent(&end));
        QCOMPARE(release->type(), QEvent::MouseButtonRelease);
        QCOMPARE(release->buttons(), Qt::NoButton);
        QTouchEvent cancel(QEvent::TouchCancel, nullptr, Qt::NoModifier, Qt::TouchPointReleased,
                           {point});
        // A cancelled touch has no mouse counterpart, so the result is null and one trace is
        // logged. The count of 1 also shows that the begin and end events did not log it.
        QVERIFY(!cUIUtility::SynthesiseMouseEvent(&cancel));
        QCOMPARE(logger.Count("Not a touch event"), 1);
    }

    void objectPathAndPastel()
    {
        cRecordingLogger logger;
        // The middle object stays unnamed to leave a gap in the path. Locals are destroyed in
        // reverse order, so each child goes before its parent and no parent deletes an object on
        // the stack.
        QObject top, middle(&top), leaf(&middle);
        top.setObjectName("top");
        leaf.setObjectName("leaf");
        QCOMPARE(cUIUtility::PrintObjectParentPath(&leaf), QStringLiteral("top..leaf"));
        QCOMPARE(logger.Count("Invalid Object Path: Empty object name in path"), 1);
        QColor colour(250, 10, 100, 20);
        // Each colour channel rises by 10 and stops at 255: 250 becomes 255, 10 becomes 20 and 100
        // becomes 110. Alpha is not raised but set to opaque, from 20 to 255.
        QCOMPARE(cUIUtility::GetPastel(colour, 10), QColor(255, 20, 110, 255));
    }

    void updateRepaintsOnlyWhenAllowed()
    {
        cDrawingUtility::Update(nullptr); // ignored
        cPaintCounter widget;
        widget.resize(20, 20);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(widget.mPaints > 0);
        widget.mPaints = 0;
        cDrawingUtility::mAllowUpdates = false;
        cDrawingUtility::Update(&widget);
        // Delivers any repaint already queued, so a count of zero means that the update was
        // suppressed and not merely late.
        QCoreApplication::processEvents();
        QCOMPARE(widget.mPaints, 0);
        cDrawingUtility::mAllowUpdates = true;
        cDrawingUtility::Update(&widget);
        QTRY_VERIFY(widget.mPaints > 0);
    }

    void updateFromAnotherThreadRunsOnTheWidgetsThread()
    {
        cPaintCounter widget;
        widget.resize(20, 20);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(widget.mPaints > 0);
        widget.mPaints = 0;
        // The other thread only posts; visibility and geometry are checked
        // on the widget's thread, which meanwhile changes them.
        std::thread other([&widget] {
            for (int i = 0; i < 200; ++i)
                cDrawingUtility::Update(&widget);
        });
        for (int i = 0; i < 200; ++i)
            widget.resize(20 + i % 3, 20);
        // The main thread handles no events while it waits here, so Update must return without
        // waiting for the widget's thread, or both would hang. The join also keeps the widget
        // alive for as long as the other thread uses it.
        other.join();
        QTRY_VERIFY_WITH_TIMEOUT(widget.mPaints > 0, 60000);
    }
};

ZRM_TEST_MAIN(tst_UIUtility)

} // namespace ZRM_TOPIC

#include "tst_uiutility.moc"
