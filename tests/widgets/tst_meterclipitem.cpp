// The meter clip item's geometry: square and rounded fills, clipping,
// inversion, degenerate sizes and radii, and foreign nodes.

#include "TBNetTestSupport.h"
#include "cMeterClipItem.h"
#include "TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSGGeometryNode>
#include <QtTest>

#include <cmath>

namespace ZRM_TOPIC
{

namespace {

typedef QSGGeometry::ColoredPoint2D tPoint;

// Keeps the vertices in buffer order, so comparing the lists also checks the order of the triangle
// strip: left, right, left, right. The geometry must use the coloured-point layout, and one
// without vertices gives an empty list.
QList<QPointF> Points(const QSGGeometry& geometry)
{
    QList<QPointF> points;
    const tPoint* v = geometry.vertexDataAsColoredPoint2D();
    for (int i = 0; i < geometry.vertexCount(); ++i)
        points << QPointF(v[i].x, v[i].y);
    return points;
}

// Guards against NaN or infinity, which a division by a zero length would leave behind. A clip
// height of 0 is such a risk, because the sides of the shape then have no length.
bool AllFinite(const QSGGeometry& geometry)
{
    const tPoint* v = geometry.vertexDataAsColoredPoint2D();
    for (int i = 0; i < geometry.vertexCount(); ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y))
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// that QFETCH reads in the slot of the same name. The geometry tests call RecalculateGeometry
// directly on a plain QSGGeometry, so they need neither a window nor a scene graph.
class tst_MeterClipItem : public QObject
{
    Q_OBJECT

private slots:
    void squareFill_data()
    {
        QTest::addColumn<bool>("invert");
        QTest::addColumn<float>("radius");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("from the top")
            << false << 0.0f << QList<QPointF>{{0, 0}, {10, 0}, {0, 30}, {10, 30}};
        // Inversion measures the fill from the bottom edge: with a height of 100 and a clip height
        // of 30 it starts at 100 - 30 = 70 and ends at 100.
        QTest::newRow("inverted")
            << true << 0.0f << QList<QPointF>{{0, 70}, {10, 70}, {0, 100}, {10, 100}};
        QTest::newRow("radius below 0.1 is square")
            << false << 0.05f << QList<QPointF>{{0, 0}, {10, 0}, {0, 30}, {10, 30}};
    }
    void squareFill()
    {
        QFETCH(bool, invert);
        QFETCH(float, radius);
        QFETCH(QList<QPointF>, points);
        cMeterClipItem item;
        item.setSize(QSizeF(10, 100));
        item.setClipHeight(30);
        item.setInvertY(invert);
        item.setRadius(radius);
        item.setColor(QColor(10, 20, 30, 200));
        // Starts with no vertices, so the four that are compared below must have been allocated by
        // RecalculateGeometry itself.
        QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        item.RecalculateGeometry(&geometry);
        QCOMPARE(Points(geometry), points);
        const tPoint& first = geometry.vertexDataAsColoredPoint2D()[0];
        // The colour is stored without premultiplied alpha: red stays 10 at alpha 200, where
        // premultiplying would give about 8.
        QCOMPARE(int(first.r), 10);
        QCOMPARE(int(first.a), 200);
        QVERIFY(!item.IsGeometryDirty());
    }

    void roundedShape_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<float>("radius");
        QTest::addColumn<float>("clip");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<float>("usedRadius");
        QTest::addColumn<int>("count");
        // 54 is 12 * 3 + 18, which means three segments in each corner arc. The clip height of 200
        // exceeds the height of 100, so nothing is cut off.
        QTest::newRow("radius 4, whole") << QSizeF(40, 100) << 4.0f << 200.0f << false << 4.0f << 54;
        // The radius is limited to half the smaller side, here 10 / 2 = 5. In the next row it is 4
        // / 2 = 2, and the smaller arc gets two segments, hence 12 * 2 + 18 = 42 vertices.
        QTest::newRow("radius 20 in 10 wide") << QSizeF(10, 100) << 20.0f << 200.0f << false << 5.0f
                                              << 54;
        QTest::newRow("radius 20 in 4 high") << QSizeF(100, 4) << 20.0f << 200.0f << false << 2.0f
                                             << 12 * 2 + 18;
        // An empty fill keeps its full vertex count and collapses onto one edge instead: y 0 here,
        // y 100 in the inverted row that follows.
        QTest::newRow("clip 0") << QSizeF(40, 100) << 4.0f << 0.0f << false << 4.0f << 54;
        QTest::newRow("clip 0 inverted") << QSizeF(40, 100) << 4.0f << 0.0f << true << 4.0f << 54;
        QTest::newRow("clip 50 inverted")
            << QSizeF(40, 100) << 4.0f << 50.0f << true << 4.0f << 54;
    }
    void roundedShape()
    {
        QFETCH(QSizeF, size);
        QFETCH(float, radius);
        QFETCH(float, clip);
        QFETCH(bool, invert);
        QFETCH(float, usedRadius);
        QFETCH(int, count);
        cMeterClipItem item;
        item.setSize(size);
        item.setRadius(radius);
        item.setClipHeight(clip);
        item.setInvertY(invert);
        QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        item.RecalculateGeometry(&geometry);
        QCOMPARE(geometry.vertexCount(), count);
        QVERIFY(AllFinite(geometry));
        // Solves count = 12n + 18 for n, the segments of one corner arc. The top and bottom arcs
        // each give n + 1 left-right pairs, so the fill occupies the first 4n + 4 vertices: 16 of
        // them when n is 3.
        const int n = (count - 18) / 12;
        const tPoint* v = geometry.vertexDataAsColoredPoint2D();
        const float w = float(size.width());
        const float h = float(size.height());
        // The fill's first pair starts the top arc at (R, 0) and the last
        // pair ends the bottom arc at (R, H), both clipped to the fill.
        const float top = invert ? std::max(0.0f, h - clip) : 0.0f;
        const float bottom = invert ? h : std::min(h, clip);
        QCOMPARE(QPointF(v[0].x, v[0].y), QPointF(usedRadius, top));
        QCOMPARE(QPointF(v[1].x, v[1].y), QPointF(w - usedRadius, top));
        // The last fill pair sits at 4n + 2 and 4n + 3, which is 14 and 15 when n is 3.
        QCOMPARE(QPointF(v[4 * n + 2].x, v[4 * n + 2].y), QPointF(usedRadius, bottom));
        QCOMPARE(QPointF(v[4 * n + 3].x, v[4 * n + 3].y), QPointF(w - usedRadius, bottom));
        // Every fill vertex lies inside the filled band; fringe vertices are
        // transparent, fill vertices opaque.
        for (int i = 0; i < 4 * n + 4; ++i) {
            QVERIFY(v[i].y >= top && v[i].y <= bottom);
            QCOMPARE(int(v[i].a), 255);
        }
        // The fringe begins at 4n + 8 with an opaque vertex on the outline, followed by its
        // transparent partner further out. The fade between the two smooths the edge.
        QCOMPARE(int(v[4 * n + 9].a), 0);
        QCOMPARE(int(v[4 * n + 8].a), 255);
        // The fringe ring closes on its start.
        QCOMPARE(QPointF(v[count - 1].x, v[count - 1].y), QPointF(v[4 * n + 9].x, v[4 * n + 9].y));
        // Clipping moves points onto the cut line, so the width of the fringe is measured only
        // where the whole shape shows, as in the rows with a clip height of 200. The tolerance
        // absorbs float rounding.
        if (clip >= h) {
            // Unclipped, a fringe point lies 0.75 pixel outside the outline.
            const QPointF outline(v[4 * n + 8].x, v[4 * n + 8].y);
            const QPointF fringe(v[4 * n + 9].x, v[4 * n + 9].y);
            const QPointF d = fringe - outline;
            QVERIFY(qAbs(std::hypot(d.x(), d.y()) - 0.75) < 1e-4);
        }
    }

    void radiusAndDegenerateSizes()
    {
        cMeterClipItem item;
        QSignalSpy radii(&item, &cMeterClipItem::radiusChanged);
        // A negative radius is clamped to 0, which the item already has, so no change is
        // signalled. Setting 2 twice likewise signals once.
        item.setRadius(-3.0f);
        QCOMPARE(item.radius(), 0.0f);
        QCOMPARE(radii.count(), 0);
        item.setRadius(2.0f);
        item.setRadius(2.0f);
        QCOMPARE(radii.count(), 1);

        item.setSize(QSizeF(0, 100));
        // Three initial vertices make it visible that an item without width empties the geometry
        // rather than leaving old vertices in it.
        QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 3);
        item.RecalculateGeometry(&geometry);
        QCOMPARE(geometry.vertexCount(), 0);
        // The item stays dirty after an empty result, so the next call builds the shape once there
        // is a width.
        QVERIFY(item.IsGeometryDirty());
        item.setWidth(10);
        item.RecalculateGeometry(&geometry);
        // Radius 2 gives two segments an arc, so 42 vertices. The clip height was not set here and
        // does not matter, since the count does not depend on it.
        QCOMPARE(geometry.vertexCount(), 12 * 2 + 18);
        QVERIFY(!item.IsGeometryDirty());
        item.setClipHeight(12.0f);
        QVERIFY(item.IsGeometryDirty());
    }

    void antialiasPointOfCoincidentNeighbours()
    {
        tPoint a;
        a.set(3, 4, 1, 2, 3, 255);
        // With both neighbours on the point itself there is no direction to move outwards in. The
        // point must then stay where it is and keep its colour, with only the alpha dropping to 0.
        const tPoint p = cMeterClipItem::GetAntialiasPoint(a, a, a);
        QCOMPARE(QPointF(p.x, p.y), QPointF(3, 4));
        QCOMPARE(int(p.a), 0);
        QCOMPARE(int(p.b), 3);
    }

    void fromQml()
    {
        // The application registers no QML type for the item: a user does.
        qmlRegisterType<cMeterClipItem>("ZrmTest", 1, 0, "MeterClipItem");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.0\nimport ZrmTest 1.0\n"
                          "MeterClipItem { width: 10; height: 100; clipHeight: 30;"
                          " radius: -2; invertY: true; color: \"red\" }",
                          QUrl());
        // The caller owns what create() returns, hence the scoped pointer. It is declared after
        // the engine and so is destroyed before it.
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* item = qobject_cast<cMeterClipItem*>(object.data());
        QVERIFY(item);
        QCOMPARE(item->radius(), 0.0f);
        QVERIFY(item->invertY());
        QCOMPARE(item->color(), QColor(Qt::red));
        QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        item->RecalculateGeometry(&geometry);
        // The radius of -2 was clamped to 0, so the square form with four vertices is expected, at
        // the bottom because of invertY.
        QCOMPARE(Points(geometry), (QList<QPointF>{{0, 70}, {10, 70}, {0, 100}, {10, 100}}));
    }

    void paintNodes()
    {
        cRecordingLogger logger;
        cMeterClipItem item;
        item.setSize(QSizeF(10, 100));
        item.setClipHeight(30);
        // Passing no old node makes the item create one. No scene graph takes it over here, so the
        // test deletes it itself.
        QSGNode* node = item.updatePaintNode(nullptr, nullptr);
        QCOMPARE(node->type(), QSGNode::GeometryNodeType);
        auto* geometryNode = static_cast<QSGGeometryNode*>(node);
        QCOMPARE(geometryNode->geometry()->vertexCount(), 4);
        QCOMPARE(geometryNode->geometry()->drawingMode(), GLenum(QSGGeometry::DrawTriangleStrip));
        // The two ownership flags make the node free its geometry and material, so deleting the
        // node is enough.
        QVERIFY(geometryNode->flags().testFlag(QSGNode::OwnsGeometry));
        QVERIFY(geometryNode->flags().testFlag(QSGNode::OwnsMaterial));
        item.setClipHeight(60);
        // A node handed back is updated in place and returned, which is why geometryNode stays
        // valid for the next check.
        QCOMPARE(item.updatePaintNode(node, nullptr), node);
        QCOMPARE(Points(*geometryNode->geometry()).last(), QPointF(10, 60));
        delete node;

        // A plain node has no geometry to fill. The item must hand it back untouched and log the
        // problem once instead of casting it blindly.
        QSGNode foreign;
        QCOMPARE(item.updatePaintNode(&foreign, nullptr), &foreign);
        QCOMPARE(logger.Count("Could not get geometry node"), 1);
    }
};

ZRM_TEST_MAIN(tst_MeterClipItem)

} // namespace ZRM_TOPIC

#include "tst_meterclipitem.moc"
