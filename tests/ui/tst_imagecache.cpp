// The graphics image cache: keys, misses, null results and concurrent
// misses, driven with a graphic that counts its drawings.

#include "TBNetTestSupport.h"
#include "TBNetTrace.h"
#include "cGraphicsFactoryInterface.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ZRM_TOPIC
{

namespace {

// An empty tag type. Static members of a class template exist once per template argument, so this
// gives the tests a cache apart from that of any other factory.
struct sTestFactory {
};
typedef cGraphicsFactoryInterface<sTestFactory> cTestCache;

// Draws a flat image whose colour follows the style; "REFUSE" draws null
// with a trace, as the real graphics do for a style they do not know.
class cCountingGraphic
{
public:
    // Atomic because concurrentMissesAgree may draw from several threads at once.
    static std::atomic<int> mDraws;
    static QImage GetPixmap(QSize size, QString style)
    {
        // Counted before the style is looked at, so refused drawings count as well.
        ++mDraws;
        if (style == QLatin1String("REFUSE")) {
            TRACE_ERR("Counting graphic refuses %s", style.toLocal8Bit().constData());
            return QImage();
        }
        // For a size of -1 x 10 Qt makes a null image and fill leaves it null, which is how the
        // "negative width" row gets one drawing and a null answer.
        QImage image(size, QImage::Format_ARGB32);
        // The colour depends on the style text alone, so repeated drawings of one style and size
        // are equal, and concurrentMissesAgree can compare them.
        image.fill(QColor::fromRgb(qHash(style) | 0xFF000000u));
        return image;
    }
};
std::atomic<int> cCountingGraphic::mDraws{0};

} // namespace

class tst_ImageCache : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so the expected drawing and entry counts
    // start from 0.
    void init()
    {
        cTestCache::DeleteInstance();
        cCountingGraphic::mDraws = 0;
    }
    void cleanupTestCase() { cTestCache::DeleteInstance(); }

    void zeroSizeIsNullAndUncached_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("zero width") << QSize(0, 10) << false;
        QTest::newRow("zero height") << QSize(10, 0) << false;
        QTest::newRow("zero both") << QSize(0, 0) << false;
        // Only zero is refused up front: a negative size is drawn (null).
        QTest::newRow("negative width") << QSize(-1, 10) << true;
    }
    void zeroSizeIsNullAndUncached()
    {
        QFETCH(QSize, size);
        QFETCH(bool, drawn);
        cTestCache* cache = cTestCache::Instance();
        QVERIFY(cache->GetImage<cCountingGraphic>(size, QStringLiteral("X")).isNull());
        // A drawing count of 0 shows that a zero side is refused before the graphic is called. The
        // negative size gets through, and its null result still leaves one entry in the cache.
        QCOMPARE(cCountingGraphic::mDraws.load(), drawn ? 1 : 0);
        QCOMPARE(cache->CachedImageCount(), drawn ? 1 : 0);
    }

    void sameKeyDrawsOnce()
    {
        cTestCache* cache = cTestCache::Instance();
        const QImage first = cache->GetImage<cCountingGraphic>(QSize(8, 4), QStringLiteral("A"));
        const QImage second = cache->GetImage<cCountingGraphic>(QSize(8, 4), QStringLiteral("A"));
        QCOMPARE(cCountingGraphic::mDraws.load(), 1);
        // Equal cache keys mean that both QImage objects refer to the same unmodified pixel data,
        // a stronger check than equal pixels.
        QCOMPARE(first.size(), QSize(8, 4));
        // The second answer shares the cached pixels.
        QCOMPARE(second.cacheKey(), first.cacheKey());
        QCOMPARE(cache->CachedImageCount(), 1);
    }

    void distinctKeys_data()
    {
        QTest::addColumn<QSize>("size2");
        QTest::addColumn<QString>("style2");
        // Each row changes one aspect of the first request, 8 x 4 with "BUTTON*ON*". The swapped
        // row has the same area of 32 pixels, so width and height must count separately in the
        // key; the case row shows that style text is compared exactly.
        QTest::newRow("two sizes") << QSize(16, 4) << QStringLiteral("BUTTON*ON*");
        QTest::newRow("case differs") << QSize(8, 4) << QStringLiteral("button*on*");
        QTest::newRow("state word differs") << QSize(8, 4) << QStringLiteral("BUTTON*OFF*");
        QTest::newRow("width and height swapped") << QSize(4, 8) << QStringLiteral("BUTTON*ON*");
    }
    void distinctKeys()
    {
        QFETCH(QSize, size2);
        QFETCH(QString, style2);
        cTestCache* cache = cTestCache::Instance();
        const QImage a = cache->GetImage<cCountingGraphic>(QSize(8, 4), QStringLiteral("BUTTON*ON*"));
        const QImage b = cache->GetImage<cCountingGraphic>(size2, style2);
        QCOMPARE(cache->CachedImageCount(), 2);
        QCOMPARE(cCountingGraphic::mDraws.load(), 2);
        QCOMPARE(b.size(), size2);
        QVERIFY(a.cacheKey() != b.cacheKey());
    }

    void nullResultIsRedrawnAndRetraced()
    {
        cRecordingLogger logger;
        cTestCache* cache = cTestCache::Instance();
        // A null image in the cache is not taken as a hit: three requests give three drawings and
        // three traces, yet the same key is reused, so there is one entry at the end.
        for (int i = 0; i < 3; ++i)
            QVERIFY(cache->GetImage<cCountingGraphic>(QSize(8, 4), QStringLiteral("REFUSE")).isNull());
        QCOMPARE(cCountingGraphic::mDraws.load(), 3);
        QCOMPARE(logger.Count("Counting graphic refuses REFUSE"), 3);
        QCOMPARE(cache->CachedImageCount(), 1);
    }

    void deleteInstanceStartsEmpty()
    {
        // Puts an entry in first; otherwise the count of 0 at the end would prove nothing about
        // the deletion.
        cTestCache::Instance()->GetImage<cCountingGraphic>(QSize(8, 4), QStringLiteral("A"));
        cTestCache::DeleteInstance();
        cTestCache::DeleteInstance(); // nothing left: does nothing
        QCOMPARE(cTestCache::Instance()->CachedImageCount(), 0);
    }

    void concurrentMissesAgree()
    {
        constexpr int THREADS = 8;
        const QSize size(256, 64);
        const QString style = QStringLiteral("SHARED");
        // Sized before the threads start, so each thread writes its own element without a lock and
        // the vector never moves in memory.
        std::vector<QImage> results(THREADS);
        std::mutex mutex;
        std::condition_variable go;
        // The flag, not the notification, opens the gate: a thread that arrives after notify_all
        // sees true and does not wait, and a spurious wake-up goes back to waiting.
        bool started = false;
        std::vector<std::thread> threads;
        for (int i = 0; i < THREADS; ++i) {
            // The index is captured by value because the loop variable goes on changing while the
            // threads run.
            threads.emplace_back([&, i] {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    go.wait(lock, [&] { return started; });
                }
                // Instance itself is part of the race.
                results[i] = cTestCache::Instance()->GetImage<cCountingGraphic>(size, style);
            });
        }
        {
            // Setting the flag under the mutex keeps a thread from testing it, missing the
            // notification and then sleeping for good.
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        go.notify_all();
        // The results and the locals captured by reference may be read or destroyed safely only
        // after the threads have ended.
        for (std::thread& thread : threads)
            thread.join();

        // Drawn directly, past the cache, and therefore one more on the counter. The bounds below
        // include it: at least 1 + 1 = 2, and at most 8 + 1 = 9 if all the threads miss together.
        const QImage expected = cCountingGraphic::GetPixmap(size, style);
        for (const QImage& image : results)
            QCOMPARE(image, expected);
        // However many threads drew, their results must end up under one key.
        QCOMPARE(cTestCache::Instance()->CachedImageCount(), 1);
        QVERIFY(cCountingGraphic::mDraws.load() >= 2); // the reference draw included
        QVERIFY(cCountingGraphic::mDraws.load() <= THREADS + 1);
    }
};

ZRM_TEST_GUILESS_MAIN(tst_ImageCache)

} // namespace ZRM_TOPIC

#include "tst_imagecache.moc"
