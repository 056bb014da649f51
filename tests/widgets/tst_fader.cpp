// The fader: knob geometry and pixels, the connected track, relative drags
// and their ends, presses off the knob, touch, and the painter.

#include "PaintedControlSupport.h"
#include "WidgetTestSupport.h"
#include "cFaderWidget.h"
#include "TestMain.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTouchDevice>
#include <QtTest>

#include <thread>

namespace ZRM_TOPIC
{

namespace {

// The base painter, counting its image builds.
class cCountingPainter : public cFaderImageData
{
public:
    // The counter is optional. When one is given it belongs to the caller and must outlive the
    // painter, because the destructor writes to it.
    explicit cCountingPainter(int* destroyed = nullptr) : mDestroyed(destroyed) {}
    ~cCountingPainter() override
    {
        if (mDestroyed)
            ++*mDestroyed;
    }
    void CreateFader() override
    {
        // Counts the call and then lets the base class build the real image, so the fader still
        // paints normally.
        ++mFaderBuilds;
        cFaderImageData::CreateFader();
    }
    // Tests compare this with a value read earlier, since showing the fader may already have built
    // images.
    int mFaderBuilds = 0;
    int* mDestroyed;
};

// Colour expected on the knob's middle line.
const QColor WHITE(255, 255, 255);

} // namespace

// Most tests show a 60 by 240 fader with the default 40 pixel knob, which leaves 200 pixels of
// travel. Position 1 is the top and 0 the bottom, so the knob's top edge lies at (1 - position) *
// 200. Input arrives as mouse or touch events sent to the widget, and results are read from the
// position, the knob bounds, the signals and rendered images.
class tst_Fader : public QObject
{
    Q_OBJECT

private slots:
    // Made once for the whole run and used by touchDrag.
    void initTestCase() { mDevice = QTest::createTouchDevice(); }

    void knobPixels()
    {
        cWidgetGlobals globals;
        cFaderWidget fader({});
        QCOMPARE(fader.GetKnobHeight(), 40);
        QCOMPARE(fader.GetCurrentPos(), 1.0f);
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        // The widget's height less the knob: 240 - 40 = 200.
        QCOMPARE(fader.GetTravel(), 200);

        fader.UpdateToPos(0.5f);
        // Half of the 200 pixel travel puts the top edge at 100, so the knob covers rows 100 to
        // 139.
        QCOMPARE(fader.GetFaderBounds(), QRect(0, 100, 60, 40));
        QImage image = RenderAlone(&fader);
        SaveGrab(image, "fader-centre");
        // Row 120 is the middle of the knob, and x 10 lies beside the track. QColor drops the
        // alpha of a pixel, which is why the alpha is compared separately.
        QCOMPARE(QColor(image.pixel(10, 120)), WHITE);
        QCOMPARE(qAlpha(image.pixel(10, 120)), 255);

        fader.UpdateToPos(1.0f);
        image = RenderAlone(&fader);
        QCOMPARE(QColor(image.pixel(10, 20)), WHITE);
        // The knob now covers rows 0 to 39, so the place it left beside the track must be fully
        // transparent.
        QCOMPARE(qAlpha(image.pixel(10, 120)), 0);
        // The track is black.
        QCOMPARE(image.pixel(30, 200), qRgba(0, 0, 0, 255));

        // Disabled: track without knob, unless asked for.
        fader.setEnabled(false);
        image = RenderAlone(&fader);
        QCOMPARE(qAlpha(image.pixel(10, 20)), 0);
        QCOMPARE(image.pixel(30, 200), qRgba(0, 0, 0, 255));
        fader.SetShowFaderWhenDisabled(true);
        image = RenderAlone(&fader);
        QCOMPARE(QColor(image.pixel(10, 20)), WHITE);
    }

    void connectedTrackIsTinted()
    {
        cWidgetGlobals globals;
        cFaderWidget fader(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        // Called directly, without a manager, since only the look of the connected state matters
        // here.
        fader.ConnectedToExternalControl();
        QVERIFY(fader.IsDisplayedAsConnected());
        const QImage image = RenderAlone(&fader);
        SaveGrab(image, "fader-connected");
        const QColor track(image.pixel(30, 200));
        // Red and green may differ by 2 from 170 and 110, while blue must be exactly 0. A failure
        // prints the colour found.
        QVERIFY2(qAbs(track.red() - 170) <= 2 && qAbs(track.green() - 110) <= 2
                     && track.blue() == 0,
                 qPrintable(track.name()));
        fader.DisconnectedFromExternalControl();
        QCOMPARE(RenderAlone(&fader).pixel(30, 200), qRgba(0, 0, 0, 255));
    }

    void dragMovesByPointer_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<float>("position");
        // Number of PositionChanged signals expected. It is compared only in rows whose position
        // is 0 or 1.
        QTest::addColumn<int>("changes");
        // 20 pixels of 200 are 0.1, and moving up raises the position: 0.5 + 0.1 = 0.6.
        QTest::newRow("up 20") << 0.5f << -20 << 0 << 0.6f << 1;
        QTest::newRow("down 20") << 0.5f << 20 << 0 << 0.4f << 1;
        // With Ctrl the same move counts an eighth: 0.1 / 8 = 0.0125.
        QTest::newRow("fine up 20") << 0.5f << -20 << int(Qt::ControlModifier) << 0.5125f << 1;
        // 150 pixels would give 0.5 + 0.75 = 1.25, which is limited to 1.
        QTest::newRow("beyond the top") << 0.5f << -150 << 0 << 1.0f << 1;
        QTest::newRow("at the top") << 1.0f << -20 << 0 << 1.0f << 0;
        QTest::newRow("at the bottom") << 0.0f << 20 << 0 << 0.0f << 0;
    }
    void dragMovesByPointer()
    {
        QFETCH(float, start);
        QFETCH(int, dy);
        QFETCH(int, modifiers);
        QFETCH(float, position);
        QFETCH(int, changes);
        cWidgetGlobals globals;
        cFaderWidget fader({});
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        fader.UpdateToPos(start);
        QSignalSpy positions(&fader, &cUserControl::PositionChanged);
        // Puts the pointer at a known x, which the last check expects to find again.
        QCursor::setPos(400, 300);
        // Grab the knob 5 pixels below its top edge.
        const QPoint grab(30, fader.GetFaderBounds().top() + 5);
        SendMouse(&fader, QEvent::MouseButtonPress, grab);
        QVERIFY(fader.IsDragging());
        QCOMPARE(fader.cursor().shape(), Qt::BlankCursor);
        SendMouse(&fader, QEvent::MouseMove, grab + QPoint(0, dy), Qt::LeftButton,
                  Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fader.GetCurrentPos(), position);
        // Further moves beyond an end emit nothing more.
        SendMouse(&fader, QEvent::MouseMove, grab + QPoint(0, dy * 20), Qt::LeftButton,
                  Qt::KeyboardModifiers(modifiers));
        // In the other rows the long second move still changes the position and emits again, for
        // example from 0.6 to 1. Only a drag that was already at an end must stay silent.
        if (position == 0.0f || position == 1.0f)
            QCOMPARE(positions.count(), changes);
        SendMouse(&fader, QEvent::MouseButtonRelease, grab + QPoint(0, dy * 20));
        QVERIFY(!fader.IsDragging());
        QCOMPARE(fader.cursor().shape(), Qt::ArrowCursor);
        // The cursor comes back at the x where the drag began, level with
        // the grab point on the knob's new position.
        const int knobTop = fader.GetFaderBounds().top();
        // "up 20" ends at the top after the long move, with the knob's top at 0, so the pointer
        // returns to row 5 of the fader.
        QCOMPARE(QCursor::pos(), QPoint(400, fader.mapToGlobal(QPoint(0, knobTop + 5)).y()));
    }

    void pressOffTheKnob()
    {
        cWidgetGlobals globals;
        cFaderWidget fader(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        auto* painter = new cCountingPainter;
        // The fader takes ownership of the painter, so the test only keeps a pointer for reading
        // the count.
        fader.SetFaderImageData(painter);
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        QSignalSpy toggles(&fader, &cUserControl::ToggleConnection);
        QSignalSpy positions(&fader, &cUserControl::PositionChanged);
        const int builds = painter->mFaderBuilds;
        // At position 1 the knob covers rows 0 to 39, so row 200 misses it.
        SendMouse(&fader, QEvent::MouseButtonPress, QPoint(30, 200));
        QVERIFY(!fader.IsDragging());
        // A press off the knob still builds the knob image once more, although no drag starts.
        QCOMPARE(painter->mFaderBuilds, builds + 1);
        QCOMPARE(toggles.count(), 1);
        SendMouse(&fader, QEvent::MouseMove, QPoint(30, 150));
        SendMouse(&fader, QEvent::MouseButtonRelease, QPoint(30, 150));
        // The move and the release that follow a missed press must not shift the knob.
        QCOMPARE(positions.count(), 0);
        QCOMPARE(fader.GetCurrentPos(), 1.0f);

        // An attached control is not toggled by a press.
        fader.ConnectedToExternalControl();
        // Row 10 is on the knob, so this press starts a drag although the control is attached.
        SendMouse(&fader, QEvent::MouseButtonPress, QPoint(30, 10));
        QVERIFY(fader.IsDragging());
        QCOMPARE(toggles.count(), 1);
        SendMouse(&fader, QEvent::MouseButtonRelease, QPoint(30, 10));
    }

    void suspendedMouseControl()
    {
        cWidgetGlobals globals;
        cFaderWidget fader({});
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        fader.SetMouseControlSuspended(true);
        // The same point on the knob is pressed twice, so only the two settings decide whether a
        // drag starts.
        SendMouse(&fader, QEvent::MouseButtonPress, QPoint(30, 10));
        QVERIFY(!fader.IsDragging());
        // Forcing wins over the suspension, which is still set.
        fader.SetMouseControlForced(true);
        SendMouse(&fader, QEvent::MouseButtonPress, QPoint(30, 10));
        QVERIFY(fader.IsDragging());
        SendMouse(&fader, QEvent::MouseButtonRelease, QPoint(30, 10));
    }

    void touchDrag()
    {
        cWidgetGlobals globals;
        cFaderWidget fader({});
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        fader.UpdateToPos(0.5f);
        // The sequence object sends its events when it is destroyed at the end of the statement,
        // so press, move and release are separate statements. The id 7 ties them to one finger.
        QTest::touchEvent(&fader, mDevice).press(7, QPoint(30, 110), &fader);
        QVERIFY(fader.IsDragging());
        QTest::touchEvent(&fader, mDevice).move(7, QPoint(30, 70), &fader);
        // 40 pixels up are 40 / 200 = 0.2, added to 0.5.
        QCOMPARE(fader.GetCurrentPos(), 0.7f);
        QTest::touchEvent(&fader, mDevice).release(7, QPoint(30, 70), &fader);
        // A touch end leaves the drag state as it is.
        QVERIFY(fader.IsDragging());
    }

    void updateToPosStoresUnlimited()
    {
        cWidgetGlobals globals;
        cFaderWidget fader({});
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        QSignalSpy positions(&fader, &cUserControl::PositionChanged);
        fader.UpdateToPos(1.5f);
        QCOMPARE(fader.GetCurrentPos(), 1.5f);
        // The stored 1.5 would put the knob at -100, but its bounds are held inside the travel.
        // Likewise -0.5 would give 300 and is held at 200.
        QCOMPARE(fader.GetFaderBounds().top(), 0);
        fader.UpdateToPos(-0.5f);
        QCOMPARE(fader.GetFaderBounds().top(), 200);
        // UpdateToPos moves the knob silently, whereas SetCurrentPos below announces the change.
        QCOMPARE(positions.count(), 0);
        fader.SetCurrentPos(0.25f);
        QCOMPARE(positions.count(), 1);
        // A new knob height keeps the position on the new travel.
        fader.SetFaderKnobHeight(20);
        QCOMPARE(fader.GetTravel(), 220);
        // The position 0.25 leaves 0.75 of the new travel above the knob: 0.75 * 220 = 165.
        QCOMPARE(fader.GetFaderBounds(), QRect(0, 165, 60, 20));
    }

    void painterOwnership()
    {
        cWidgetGlobals globals;
        int destroyed = 0;
        {
            // The inner block destroys the fader before the last check, which shows that it
            // deletes the painter it holds.
            cFaderWidget fader({});
            auto* first = new cCountingPainter(&destroyed);
            fader.SetFaderImageData(first);
            QCOMPARE(first->mFaderWidget, &fader);
            fader.SetFaderImageData(nullptr);
            // A null painter is ignored and the current one stays in use.
            QCOMPARE(fader.GetImageData(), first);
            fader.SetFaderImageData(new cCountingPainter(&destroyed));
            // Installing a new painter deletes the one it replaces.
            QCOMPARE(destroyed, 1);
        }
        QCOMPARE(destroyed, 2);
    }

    void knobHeightAtLeastOnePixel_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("knob");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("low 8 bits zero") << 256 << 1;
        // Only the low 8 bits of the height are kept: 300 - 256 = 44. For 256 they are zero, which
        // is raised to 1.
        QTest::newRow("low 8 bits") << 300 << 44;
    }
    void knobHeightAtLeastOnePixel()
    {
        QFETCH(int, height);
        QFETCH(int, knob);
        cWidgetGlobals globals;
        cFaderWidget fader({});
        fader.SetFaderKnobHeight(height);
        QCOMPARE(fader.GetKnobHeight(), knob);
    }

    void driverThreadAndPixmapRequests()
    {
        cWidgetGlobals globals;
        auto* painter = new cCountingPainter;
        cFaderWidget fader({});
        fader.SetFaderImageData(painter);
        fader.resize(60, 240);
        fader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fader));
        const int builds = painter->mFaderBuilds;
        // Written by the driver and read by the GUI thread, hence atomic.
        std::atomic<bool> done{false};
        std::thread driver([&] {
            // 1001 positions from 0 to 1. The last is exactly 1, so the knob must end with its top
            // at 0.
            for (int i = 0; i <= 1000; ++i)
                fader.UpdateToPos(float(i) / 1000.0f);
            fader.RequestUpdate();
            done = true;
        });
        // The GUI thread paints while the driver moves the knob; the queued
        // repaint and image requests are delivered once it is joined.
        while (!done)
            RenderAlone(&fader);
        driver.join();
        // Runs the event loop until the queued image request arrives. One more build is expected
        // for the single RequestUpdate, however many positions were sent.
        QTRY_COMPARE_WITH_TIMEOUT(painter->mFaderBuilds, builds + 1, 60000);
        QCOMPARE(fader.GetFaderBounds().top(), 0);
    }

private:
    QTouchDevice* mDevice = nullptr;
};

ZRM_TEST_MAIN(tst_Fader)

} // namespace ZRM_TOPIC

#include "tst_fader.moc"
