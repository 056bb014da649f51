// The process's cache of switch faces in front of the painting factory,
// and painting and loading of image sets.

#include "SwitchTestSupport.h"
#include "TBNetTestSupport.h"
#include "cSwitchImageFactory.h"
#include "cSwitchImages.h"
#include "TestMain.h"

#include <QDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace ZRM_TOPIC
{

class tst_SwitchImageCache : public QObject
{
    Q_OBJECT

private slots:
    // The instance holds the cache, so deleting it after each test makes the next one start empty.
    // Qt Test also calls this when a check has failed.
    void cleanup() { cSwitchImageFactory::DeleteInstance(); }

    void equalKeysShareOneSet()
    {
        // Notes each request that reaches it as size and key, so its list shows which calls the
        // cache answered without painting.
        cCountingSwitchImageFactory painter;
        cSwitchImageFactory* cache = cSwitchImageFactory::Instance();
        QCOMPARE(cSwitchImageFactory::Instance(), cache);

        cSwitchImages* first = cache->GetSwitchImages(QSize(40, 20), "A");
        QVERIFY(first);
        QCOMPARE(cache->GetSwitchImages(QSize(40, 20), "A"), first);
        QCOMPARE(cache->GetSwitchImagesByKey(QSize(40, 20), "A"), first);
        // Three lookups with the same size and key led to one painting.
        QCOMPARE(painter.mRequests, QStringList{"40x20 A"});

        // One pixel of width makes another key, and so does the case of the text in the lookup
        // after it.
        cSwitchImages* other = cache->GetSwitchImages(QSize(41, 20), "A");
        QVERIFY(other && other != first);
        QVERIFY(cache->GetSwitchImages(QSize(40, 20), "a") != first);
        QCOMPARE(painter.mRequests, (QStringList{"40x20 A", "41x20 A", "40x20 a"}));
        QCOMPARE(cache->GetDefaultNumberOfSwitchStates("THREE WAY"), UBYTE(3));
    }

    void nullAnswerIsAskedAgain()
    {
        cCountingSwitchImageFactory painter;
        cSwitchImageFactory* cache = cSwitchImageFactory::Instance();
        QCOMPARE(cache->GetSwitchImages(QSize(10, 10), "NONE"), nullptr);
        QCOMPARE(cache->GetSwitchImages(QSize(10, 10), "NONE"), nullptr);
        // A null answer is not stored, so the painter is asked both times.
        QCOMPARE(painter.mRequests.size(), 2);
    }

    // Sets that left the cache stay valid until the instance goes (the
    // sanitizer run checks that they are then freed).
    void clearedAndReplacedSetsStayValid()
    {
        cCountingSwitchImageFactory painter;
        cSwitchImageFactory* cache = cSwitchImageFactory::Instance();
        cSwitchImages* old = cache->GetSwitchImages(QSize(40, 20), "A");
        cache->ClearCache();
        // A lookup by key reports a miss as null and does not paint, which is why the count below
        // is 2 and not 3.
        QCOMPARE(cache->GetSwitchImagesByKey(QSize(40, 20), "A"), nullptr);
        cSwitchImages* fresh = cache->GetSwitchImages(QSize(40, 20), "A");
        QVERIFY(fresh && fresh != old);
        QCOMPARE(painter.mRequests.size(), 2);
        // Reads a set that the cache has already dropped; callers may still hold such pointers.
        QCOMPARE(old->GetUpPixmap(1).pixelColor(0, 0), QColor(Qt::blue));

        cSwitchImages* replacement = MakeRedBlueImages();
        // The cache takes ownership of the replacement; the test does not delete it.
        cache->SetSwitchImagesByKey(QSize(40, 20), "A", replacement);
        QCOMPARE(cache->GetSwitchImages(QSize(40, 20), "A"), replacement);
        // The set that was pushed out can still be read as well.
        QCOMPARE(fresh->GetUpPixmap(0).pixelColor(0, 0), QColor(Qt::red));
        // Storing the same set again keeps one owner.
        cache->SetSwitchImagesByKey(QSize(40, 20), "A", replacement);
        // The same set is now under two keys and must still be freed just once.
        cache->SetSwitchImagesByKey(QSize(9, 9), "B", replacement);
    }

    void instanceFromManyThreads()
    {
        // The slots are written by the threads and read after all have been joined. No instance
        // exists at the start, since cleanup deleted the last one, so the threads compete to
        // create it.
        std::atomic<cSwitchImageFactory*> seen[4];
        std::vector<std::thread> threads;
        for (auto& slot : seen)
            threads.emplace_back([&slot] { slot = cSwitchImageFactory::Instance(); });
        for (std::thread& thread : threads)
            thread.join();
        // Had two threads each made an instance, at least one slot would differ from the one
        // returned now.
        for (auto& slot : seen)
            QCOMPARE(slot.load(), cSwitchImageFactory::Instance());
    }

    void paintDrawsIntoTheInsets()
    {
        std::unique_ptr<cSwitchImages> images(MakeRedBlueImages());
        // The probe calls the function when it is painted, so Paint runs inside a real paint
        // event.
        cPaintProbe widget([&](QWidget* self) {
            images->Paint(self, 1, cSwitchImages::DISPLAY_UP, 2, 4, 6, 8);
        });
        widget.resize(100, 40);
        const QImage image = RenderWidget(widget);
        image.save(QDir::temp().filePath("switchimages-insets.png"));
        // Insets are top 2, right 4, bottom 6, left 8. In 100 x 40 that leaves x from 8 to 95 and
        // y from 2 to 33.
        QCOMPARE(PaintedRect(image), QRect(8, 2, 88, 32));
        QCOMPARE(image.pixelColor(50, 18), QColor(Qt::blue));
        // This point and the next lie one pixel inside opposite corners, which shows that the face
        // is stretched over the whole area.
        QCOMPARE(image.pixelColor(9, 3), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(94, 32), QColor(Qt::blue));
        // A point in the margin stays transparent.
        QCOMPARE(qAlpha(image.pixel(3, 1)), 0);
    }

    void invalidPaintIsTracedAndDrawsNothing_data()
    {
        QTest::addColumn<bool>("withWidget");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("display");
        QTest::addColumn<QString>("trace");
        // States count from 0, so with two of them 2 is the first invalid index.
        QTest::newRow("state = count") << true << 2 << 0
                                       << "mNumberOfStates: 2,  StateIndex: 2,  DisplayState: 0,  probe";
        QTest::newRow("display 3") << true << 0 << 3
                                   << "mNumberOfStates: 2,  StateIndex: 0,  DisplayState: 3,  probe";
        // Without a widget the trace ends in NULL, where otherwise the object name "probe" stands.
        QTest::newRow("no widget") << false << 0 << 0
                                   << "mNumberOfStates: 2,  StateIndex: 0,  DisplayState: 0,  NULL";
        // State and display are both valid here, but the slot holds no image: nothing is drawn and
        // nothing is traced.
        QTest::newRow("null slot") << true << 0 << 1 << QString();
    }
    void invalidPaintIsTracedAndDrawsNothing()
    {
        QFETCH(bool, withWidget);
        QFETCH(int, state);
        QFETCH(int, display);
        QFETCH(QString, trace);
        cRecordingLogger logger;
        // Only the up face of state 0 is set.
        cSwitchImages images(2);
        images.SetPixmap(0, cSwitchImages::DISPLAY_UP, FlatImage(Qt::red));
        cPaintProbe widget([&](QWidget* self) {
            images.Paint(withWidget ? self : nullptr, UBYTE(state),
                         cSwitchImages::eDisplayState(display), 0, 0, 0, 0);
        });
        widget.setObjectName("probe");
        widget.resize(20, 20);
        // A null rectangle means that not one pixel was painted.
        QVERIFY(PaintedRect(RenderWidget(widget)).isNull());
        if (trace.isEmpty()) {
            QVERIFY(logger.Records().empty());
        } else {
            QCOMPARE(logger.Count("cSwitchImages::Paint: " + trace.toStdString()), 1);
        }
    }

    void pixmapFromFileStoresLikeSetPixmap()
    {
        const QString path = QDir::temp().filePath("switch-face.png");
        // The unusual size and color make it certain that the image checked below came from this
        // file.
        QVERIFY(FlatImage(QColor(10, 200, 30), QSize(6, 4)).save(path));
        cRecordingLogger logger;
        cSwitchImages images(2);
        const QByteArray local = path.toLocal8Bit();
        images.SetPixmapFromFile(1, cSwitchImages::DISPLAY_DOWN, local.constData());
        QCOMPARE(images.GetDownPixmap(1).size(), QSize(6, 4));
        // The last pixel of a 6 x 4 image.
        QCOMPARE(images.GetDownPixmap(1).pixelColor(5, 3), QColor(10, 200, 30));
        // The up face of the same state stays empty; loading fills just the slot that was named.
        QVERIFY(images.GetUpPixmap(1).isNull());
        QVERIFY(logger.Records().empty());

        // Filling a slot that already has an image is logged.
        images.SetPixmapFromFile(1, cSwitchImages::DISPLAY_DOWN, local.constData());
        QCOMPARE(logger.Count("cSwitchImages::SetPixmap() where a Pixmap already exists!"), 1);

        // A file that cannot be read leaves the slot alone.
        images.SetPixmapFromFile(1, cSwitchImages::DISPLAY_DOWN, "/nonexistent/face.png");
        images.SetPixmapFromFile(1, cSwitchImages::DISPLAY_DOWN, nullptr);
        // The missing file and the null path are logged once each.
        QCOMPARE(logger.Count("cannot load"), 2);
        QCOMPARE(images.GetDownPixmap(1).size(), QSize(6, 4));
    }
};

ZRM_TEST_MAIN(tst_SwitchImageCache)

} // namespace ZRM_TOPIC

#include "tst_switchimagecache.moc"
