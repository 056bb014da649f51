// The wait cursor held over a page's first show: shown at once, gone with
// the window's next frame, or after the fallback when no frame comes.

#include "cBusyCue.h"
#include "TestMain.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

class tst_BusyCue : public QObject
{
    Q_OBJECT

    static int OverrideCursors()
    {
        int n = 0;
        while (QGuiApplication::overrideCursor() && n < 10) {
            QGuiApplication::restoreOverrideCursor();
            ++n;
        }
        return n;
    }

private slots:
    void heldUntilTheWindowsNextFrame()
    {
        QQuickWindow window;
        window.resize(100, 100);
        QQuickItem item(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        cBusyCue cue;
        QSignalSpy held(&cue, &cBusyCue::heldChanged);
        cue.holdUntilNextFrame(&item);
        // Twice over one piece of work: still one cursor to restore.
        cue.holdUntilNextFrame(&item);
        QVERIFY(cue.held());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(held.count(), 1);
        // Less than the fallback: the frame released it.
        QTRY_VERIFY_WITH_TIMEOUT(!cue.held(), cBusyCue::RELEASE_FALLBACK_MS - 500);
        QCOMPARE(held.count(), 2);
        QCOMPARE(OverrideCursors(), 0);
    }

    void releasedWithoutAWindow()
    {
        QQuickItem item;
        {
            cBusyCue cue;
            cue.holdUntilNextFrame(&item);
            QVERIFY(cue.held());
            QTRY_VERIFY_WITH_TIMEOUT(!cue.held(), cBusyCue::RELEASE_FALLBACK_MS * 3);
            QCOMPARE(OverrideCursors(), 0);
        }
        // A cue that goes while held gives its cursor back.
        {
            cBusyCue cue;
            cue.holdUntilNextFrame(nullptr);
        }
        QCOMPARE(OverrideCursors(), 0);
    }
};

ZRM_TEST_MAIN(tst_BusyCue)

} // namespace ZRM_TOPIC

#include "tst_busycue.moc"
