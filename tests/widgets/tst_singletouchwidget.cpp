// One followed touch point at a time, through real touch events.

#include "cSingleTouchWidget.h"
#include "TestMain.h"

#include <QTouchDevice>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// Turns each gesture hook into one line of text, so a whole gesture can be compared as a list:
// order, hook and coordinates in one check.
class cGestureRecorder : public cSingleTouchWidget
{
public:
    QStringList mCalls;

protected:
    void BeginGesture(QPoint p) override { Add("begin", p); }
    void UpdateGesture(QPoint p) override { Add("update", p); }
    void EndGesture(QPoint p) override { Add("end", p); }

private:
    void Add(const char* what, QPoint p)
    {
        mCalls << QStringLiteral("%1 %2,%3").arg(QLatin1String(what)).arg(p.x()).arg(p.y());
    }
};

} // namespace

class tst_SingleTouchWidget : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests; both of them send their events through this one device.
    void initTestCase() { mDevice = QTest::createTouchDevice(); }

    void followsOnePoint()
    {
        cGestureRecorder widget;
        widget.resize(100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // The object returned by touchEvent sends its points as one event when it is destroyed at
        // the end of the statement, so a chain of calls reports both fingers together.
        QTest::touchEvent(&widget, mDevice).press(1, QPoint(10, 10), &widget);
        // A second finger while the first is followed is ignored.
        QTest::touchEvent(&widget, mDevice)
            .move(1, QPoint(12, 14), &widget)
            .press(2, QPoint(50, 50), &widget);
        // Point 1 is sent at the same place again, yet the event still counts as an update, hence
        // the second "update 12,14" below.
        QTest::touchEvent(&widget, mDevice)
            .move(1, QPoint(12, 14), &widget)
            .move(2, QPoint(60, 60), &widget);
        // Lifting the ignored finger does not end the gesture; the event is one more update, at
        // the new place of point 1.
        QTest::touchEvent(&widget, mDevice)
            .move(1, QPoint(20, 22), &widget)
            .release(2, QPoint(60, 60), &widget);
        QTest::touchEvent(&widget, mDevice).release(1, QPoint(20, 22), &widget);
        QCOMPARE(widget.mCalls, (QStringList{"begin 10,10", "update 12,14", "update 12,14",
                                             "update 20,22", "end 20,22"}));
        // The next touch is followed afresh.
        QTest::touchEvent(&widget, mDevice).press(3, QPoint(5, 6), &widget);
        QCOMPARE(widget.mCalls.last(), QStringLiteral("begin 5,6"));
    }

    void disabledIgnoresTouch()
    {
        cGestureRecorder widget;
        widget.resize(100, 100);
        widget.setEnabled(false);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // A press and release that would otherwise record a begin and an end must leave the list
        // empty.
        QTest::touchEvent(&widget, mDevice).press(1, QPoint(10, 10), &widget);
        QTest::touchEvent(&widget, mDevice).release(1, QPoint(10, 10), &widget);
        QVERIFY(widget.mCalls.isEmpty());
    }

private:
    QTouchDevice* mDevice = nullptr;
};

ZRM_TEST_MAIN(tst_SingleTouchWidget)

} // namespace ZRM_TOPIC

#include "tst_singletouchwidget.moc"
