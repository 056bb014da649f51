// The drawn layers of the grid view, in a window on the software renderer:
// where cells and lines land in the window's pixels at a scroll and zoom,
// which cells count as in view for the crosspoint controls and the texts,
// and cells deleted under the item.
#include "routing/cGridCellsItem.h"
#include "routing/cIOGridItemBackends.h"
#include "TestMain.h"
#include "UiTestSupport.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace ZRM_TOPIC
{

namespace {
constexpr int CELL = 37;
constexpr int SIDE = 200;

// The item with its before-the-frame step callable.
class cTestCellsItem : public cGridCellsItem
{
public:
    using cGridCellsItem::updatePolish;
};

// What shows where nothing is drawn: the bottom right corner, beyond the
// 4 x 4 grid at every offset and zoom used here.
QColor Background(const QImage& image)
{
    return image.pixelColor(SIDE - 1, SIDE - 1);
}

// The item drawn alone in a window of its size.
QImage Paint(cGridCellsItem& item)
{
    return GrabAlone(item, QSize(SIDE, SIDE));
}

// Pixels inside rect (item pixels) that differ from colour.
int Differing(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                ++count;
    return count;
}
} // namespace

class tst_GridCellsItem : public QObject
{
    Q_OBJECT

    // A 4 x 4 grid's cells, row-major; only those placed are displayed.
    std::vector<std::unique_ptr<cIOGridCellBackend>> mCells;

    QList<QObject*> MakeCells()
    {
        mCells.clear();
        QList<QObject*> list;
        for (int i = 0; i < 16; ++i) {
            mCells.push_back(std::make_unique<cIOGridCellBackend>(nullptr));
            mCells.back()->SetPosition(i / 4, i % 4);
            list.append(mCells.back().get());
        }
        return list;
    }
    cIOGridCellBackend& Cell(int row, int column) { return *mCells.at(size_t(row * 4 + column)); }
    static void Setup(cGridCellsItem& item, qreal offsetX, qreal offsetY, qreal scale)
    {
        item.setSize(QSizeF(SIDE, SIDE));
        item.setCellWidth(CELL);
        item.setOffsetX(offsetX);
        item.setOffsetY(offsetY);
        item.setGridScale(scale);
        item.setRows(4);
        item.setColumns(4);
    }

private slots:
    void initTestCase()
    {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }

    // A displayed cell fills its square in its colour; a cell not
    // displayed leaves the item clear, whatever its colour.
    void cellsPaintedAtTheirPlace_data()
    {
        QTest::addColumn<qreal>("offsetX");
        QTest::addColumn<qreal>("offsetY");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("origin") << 0.0 << 0.0 << 1.0;
        QTest::newRow("scrolled") << qreal(CELL) << 10.0 << 1.0;
        QTest::newRow("zoomed out") << 0.0 << 0.0 << 0.5;
    }
    void cellsPaintedAtTheirPlace()
    {
        QFETCH(qreal, offsetX);
        QFETCH(qreal, offsetY);
        QFETCH(qreal, scale);
        cGridCellsItem item;
        Setup(item, offsetX, offsetY, scale);
        item.setCells(MakeCells());
        Cell(1, 2).Place(1, 2);
        Cell(2, 3).Place(2, 3);
        Cell(2, 3).SetColours(QColor(Qt::red), QColor(Qt::black));
        Cell(3, 1).SetColours(QColor(Qt::blue), QColor(Qt::black)); // not displayed

        const QImage image = Paint(item);
        auto square = [&](int row, int column) {
            const int x = qRound((column * CELL - offsetX) * scale);
            const int y = qRound((row * CELL - offsetY) * scale);
            const int side = qRound(CELL * scale);
            // Inset by a pixel: edges round with the zoom.
            return QRect(x + 1, y + 1, side - 2, side - 2);
        };
        QCOMPARE(Differing(image, square(1, 2), cIOGridCellBackend::ON_COLOUR), 0);
        QCOMPARE(Differing(image, square(2, 3), QColor(Qt::red)), 0);
        QCOMPARE(Differing(image, square(3, 1).intersected(image.rect()), Background(image)), 0);
        QCOMPARE(Differing(image, square(1, 1).intersected(image.rect()), Background(image)), 0);

        // Hidden again, and a cell deleted under the item: neither painted.
        Cell(1, 2).Hide();
        mCells.at(2 * 4 + 3).reset();
        const QImage cleared = Paint(item);
        QCOMPARE(Differing(cleared, cleared.rect(), Background(cleared)), 0);
    }

    // Lines lie on every row and column boundary in view, one pixel wide,
    // and stop at the end of the grid.
    void linesOnBoundaries_data()
    {
        QTest::addColumn<qreal>("offsetX");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("origin") << 0.0 << 1.0;
        QTest::newRow("scrolled") << 20.0 << 1.0;
        QTest::newRow("zoomed out") << 0.0 << 0.5;
    }
    void linesOnBoundaries()
    {
        QFETCH(qreal, offsetX);
        QFETCH(qreal, scale);
        cGridCellsItem item;
        item.setDrawLines(true);
        Setup(item, offsetX, 0, scale);
        item.setRows(2);
        const QImage image = Paint(item);
        const QColor white(Qt::white);
        QVERIFY(Background(image) != white);
        const int gridBottom = qRound(2 * CELL * scale);
        const int insideRow = qRound(CELL * scale / 2);
        for (int c = 0; c <= 4; ++c) {
            const int x = qRound((c * CELL - offsetX) * scale);
            if (x < 0 || x >= SIDE)
                continue;
            QCOMPARE(image.pixelColor(x, insideRow), white);
            QCOMPARE(image.pixelColor(x + 2, insideRow), Background(image));
            QCOMPARE(image.pixelColor(x, gridBottom + 2), Background(image));
        }
        const int gridRight = qRound((4 * CELL - offsetX) * scale);
        const int y = qRound(CELL * scale);
        QCOMPARE(image.pixelColor(qMin(gridRight, SIDE) - 3, y), white);
        if (gridRight + 2 < SIDE)
            QCOMPARE(image.pixelColor(gridRight + 2, y), Background(image));
    }

    // Cells in view are listed only while asked for, and only those
    // displayed inside the item: all of them for the controls, those with a
    // text for the texts, which hide under the controls.
    void cellsInViewAndTexts()
    {
        cTestCellsItem item;
        Setup(item, 0, 0, 1);
        item.setCells(MakeCells());
        Cell(0, 0).Place(0, 0);
        Cell(0, 0).SetText(QStringLiteral("8"));
        Cell(3, 3).Place(3, 3);
        Cell(3, 1).SetText(QStringLiteral("9")); // not displayed
        QSignalSpy controls(&item, &cGridCellsItem::cellsInViewChanged);
        QSignalSpy texts(&item, &cGridCellsItem::textCellsInViewChanged);
        item.updatePolish();
        QVERIFY(item.cellsInView().isEmpty());
        QVERIFY(item.textCellsInView().isEmpty());

        item.setShowText(true);
        item.updatePolish();
        QCOMPARE(item.textCellsInView(), (QList<QObject*>{&Cell(0, 0)}));
        QVERIFY(item.cellsInView().isEmpty());
        Cell(3, 3).SetText(QStringLiteral("2"));
        item.updatePolish();
        QCOMPARE(item.textCellsInView(), (QList<QObject*>{&Cell(0, 0), &Cell(3, 3)}));

        item.setListInView(true);
        item.updatePolish();
        // (3, 3) starts at 111 pixels: inside the 200-pixel item.
        QCOMPARE(item.cellsInView(), (QList<QObject*>{&Cell(0, 0), &Cell(3, 3)}));
        QVERIFY(item.textCellsInView().isEmpty());
        QCOMPARE(controls.count(), 1);
        QCOMPARE(texts.count(), 3);

        item.setOffsetX(2 * CELL);
        item.setOffsetY(CELL);
        item.updatePolish();
        QCOMPARE(item.cellsInView(), (QList<QObject*>{&Cell(3, 3)}));
        Cell(3, 3).Hide();
        Cell(1, 2).Place(1, 2);
        item.updatePolish();
        QCOMPARE(item.cellsInView(), (QList<QObject*>{&Cell(1, 2)}));
        item.updatePolish();
        QCOMPARE(controls.count(), 3);

        item.setListInView(false);
        item.setShowText(false);
        item.updatePolish();
        QVERIFY(item.cellsInView().isEmpty());
        QVERIFY(item.textCellsInView().isEmpty());
    }
};

ZRM_TEST_MAIN(tst_GridCellsItem)

} // namespace ZRM_TOPIC

#include "tst_gridcellsitem.moc"
