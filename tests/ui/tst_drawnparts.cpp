// The drawn parts of the channel lists, in a window on the software
// renderer: which colour each row of a meter bar shows for a level and a
// peak, band by band, and where a strip's signal lines land.
#include "cLinesItem.h"
#include "cMeterBandsItem.h"
#include "TestMain.h"
#include "UiTestSupport.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
constexpr int WIDTH = 10;
constexpr int HEIGHT = 100;
constexpr qreal UPPER = 20;
constexpr qreal LOWER = 50;

QImage Paint(QQuickItem& item, const QSize& size = QSize(WIDTH, HEIGHT))
{
    return GrabAlone(item, size);
}
} // namespace

class tst_DrawnParts : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("silent") << qreal(HEIGHT) << qreal(HEIGHT) << true
                                << QList<QColor>{darkRed, darkYellow, darkGreen}
                << QList<int>{20, 50, 100};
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

    // Lines centred as a block, reaching past both ends of the item; fewer
    // lines later leave none of the former ones drawn.
    void linesCentredAndOverhanging()
    {
        cLinesItem lines;
        lines.setPosition(QPointF(5, 0));
        lines.setSize(QSizeF(10, 21));
        lines.setLineHeight(2);
        lines.setLineGap(5);
        lines.setOverhang(2);
        lines.setColour(Qt::blue);
        lines.setCount(2);
        QImage image = Paint(lines, QSize(20, 21));
        QCOMPARE(image.size(), QSize(20, 21));
        // Nothing drawn in the top left corner: what the grab holds there.
        const QColor clear = image.pixelColor(0, 0);
        QVERIFY(clear != QColor(Qt::blue));
        for (int y = 0; y < 21; ++y) {
            const bool line = y == 6 || y == 7 || y == 13 || y == 14;
            for (int x = 0; x < 20; ++x) {
                const QColor expected = line && x >= 3 && x < 17 ? QColor(Qt::blue) : clear;
                if (image.pixelColor(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(image.pixelColor(x, y).name())));
            }
        }
        lines.setCount(1);
        image = Paint(lines, QSize(20, 21));
        for (int y = 0; y < 21; ++y) {
            const bool line = y == 10 || y == 11;
            QCOMPARE(image.pixelColor(10, y), line ? QColor(Qt::blue) : clear);
        }
        // Placed between the window's pixels (a list's columns and rows
        // fall so), the line keeps whole pixels: none blended at its edges.
        lines.setPosition(QPointF(5.4, 0.3));
        image = Paint(lines, QSize(20, 21));
        for (int y = 0; y < 21; ++y) {
            const bool line = y == 10 || y == 11;
            for (int x = 0; x < 20; ++x) {
                const QColor expected = line && x >= 3 && x < 17 ? QColor(Qt::blue) : clear;
                if (image.pixelColor(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(image.pixelColor(x, y).name())));
            }
        }
    }
};

ZRM_TEST_MAIN(tst_DrawnParts)

} // namespace ZRM_TOPIC

#include "tst_drawnparts.moc"
