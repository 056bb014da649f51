// The drawn meter bar in a window on the software renderer: which colour
// each row of the bar shows for a level and a peak, band by band.
#include "cMeterBandsItem.h"
#include "TestMain.h"

#include <QImage>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
constexpr int WIDTH = 10;
constexpr int HEIGHT = 100;
// Band edges measured from the top: rows 0 to 19 form the band with colour index 0, 20 to 49 index
// 1 and 50 to 99 index 2, so a fully lit bar has runs ending at 20, 50 and 100.
constexpr qreal UPPER = 20;
constexpr qreal LOWER = 50;

// Hosts the item in a short-lived window and returns what it drew as ARGB32. If the window is not
// exposed or the grab stays empty, the result is a null image, which the caller's size check then
// turns into a failure.
QImage Paint(cMeterBandsItem& item)
{
    QQuickWindow window;
    window.resize(WIDTH, HEIGHT);
    window.setColor(Qt::white);
    item.setParentItem(window.contentItem());
    window.show();
    QImage image;
    if (QTest::qWaitForWindowExposed(&window)) {
        // The grab finishes asynchronously and its image stays null until then, so events must
        // keep running; the wait gives up after 60 seconds.
        QSharedPointer<QQuickItemGrabResult> grab = window.contentItem()->grabToImage();
        if (grab && QTest::qWaitFor([&grab] { return !grab->image().isNull(); }, 60000))
            image = grab->image().convertToFormat(QImage::Format_ARGB32);
    }
    // The window dies on return while the item belongs to the caller, so the item leaves the scene
    // first.
    item.setParentItem(nullptr);
    return image;
}
} // namespace

class tst_MeterBands : public QObject
{
    Q_OBJECT

private slots:
    // Qt takes the backend choice only before the first QQuickWindow exists, hence here, ahead of
    // the test rows.
    void initTestCase() { QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software); }

    // Every row from top to bottom, across the whole width.
    void rowsShowBandsLevelAndPeak_data()
    {
        const QColor darkRed = cMeterBandsItem::UNLIT_COLOURS[0];
        const QColor darkYellow = cMeterBandsItem::UNLIT_COLOURS[1];
        const QColor darkGreen = cMeterBandsItem::UNLIT_COLOURS[2];
        const QColor red = cMeterBandsItem::LIT_COLOURS[0];
        const QColor yellow = cMeterBandsItem::LIT_COLOURS[1];
        const QColor green = cMeterBandsItem::LIT_COLOURS[2];
        QTest::addColumn<qreal>("level");
        QTest::addColumn<qreal>("peak");
        QTest::addColumn<bool>("peakShown");
        // The bar from the top in runs of rows: each run's colour and the
        // row below its end.
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QList<int>>("ends");
        // Positions count downwards, so a level at 100 starts below the last row and lights
        // nothing; the peak there is enabled but has no row to show in.
        QTest::newRow("silent") << qreal(HEIGHT) << qreal(HEIGHT) << true
                                << QList<QColor>{darkRed, darkYellow, darkGreen}
                << QList<int>{20, 50, 100};
        // The peak mark is two rows high in the lit colour of its band: 60 and 61 here. Rows 62 to
        // 69 are dark again, and the level lights everything from 70 down.
        QTest::newRow("level in green, peak above it")
            << 70.0 << 60.0 << true
            << QList<QColor>{darkRed, darkYellow, darkGreen, green, darkGreen, green}
                << QList<int>{20, 50, 60, 62, 70, 100};
        QTest::newRow("level in yellow, peak in yellow")
            << 30.0 << 25.0 << true
            << QList<QColor>{darkRed, darkYellow, yellow, darkYellow, yellow, green}
                << QList<int>{20, 25, 27, 30, 50, 100};
        QTest::newRow("level in red, peak in red")
            << 10.0 << 4.0 << true
            << QList<QColor>{darkRed, red, darkRed, red, yellow, green}
                << QList<int>{4, 6, 10, 20, 50, 100};
        QTest::newRow("full scale, peak hidden")
            << 0.0 << 0.0 << false << QList<QColor>{red, yellow, green}
                << QList<int>{20, 50, 100};
        // A mark at 99 would cover 99 and 100, but only row 99 is inside the bar.
        QTest::newRow("peak at the bottom is cut")
            << qreal(HEIGHT) << 99.0 << true
            << QList<QColor>{darkRed, darkYellow, darkGreen, green}
                << QList<int>{20, 50, 99, 100};
    }
    void rowsShowBandsLevelAndPeak()
    {
        QFETCH(qreal, level);
        QFETCH(qreal, peak);
        QFETCH(bool, peakShown);
        QFETCH(QList<QColor>, colours);
        QFETCH(QList<int>, ends);
        cMeterBandsItem item;
        item.setSize(QSizeF(WIDTH, HEIGHT));
        item.setUpperMarkY(UPPER);
        item.setLowerMarkY(LOWER);
        item.setLevelY(level);
        item.setPeakY(peak);
        item.setPeakShown(peakShown);

        const QImage image = Paint(item);
        QCOMPARE(image.size(), QSize(WIDTH, HEIGHT));
        // Guards the table itself: a last run ending early would leave bottom rows unchecked.
        QCOMPARE(ends.last(), HEIGHT);
        int top = 0;
        for (int run = 0; run < ends.size(); ++run) {
            for (int y = top; y < ends.at(run); ++y)
                for (int x = 0; x < WIDTH; ++x)
                    if (image.pixelColor(x, y) != colours.at(run))
                        QFAIL(qPrintable(QStringLiteral("row %1 column %2 is %3, not %4")
                                             .arg(y)
                                             .arg(x)
                                             .arg(image.pixelColor(x, y).name(), colours.at(run).name())));
            top = ends.at(run);
        }
    }
};

ZRM_TEST_MAIN(tst_MeterBands)

} // namespace ZRM_TOPIC

#include "tst_meterbands.moc"
