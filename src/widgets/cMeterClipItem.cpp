/*
 * Draws a single-colour bar as one triangle strip made of a fill and a soft outline. Property and
 * size changes go through SetGeometryDirty, which sets a flag and requests a repaint;
 * updatePaintNode then has RecalculateGeometry rebuild the whole strip. The flag is cleared once
 * vertices are written, so repaints without a change reuse the old ones.
 */
#include "cMeterClipItem.h"

#include "TBNetTrace.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace {

typedef QSGGeometry::ColoredPoint2D tPoint;

// Below this radius the arc segment count is undefined (the cosine argument
// leaves -1..1), so the corners are drawn square.
const float MINIMUM_RADIUS = 0.1f;

struct sVector {
    double x;
    double y;
};

// The vector scaled to length 1, or the zero vector when it has no length.
sVector Unit(sVector v)
{
    const double length = std::hypot(v.x, v.y);
    // Written as a negation so that a NaN length also gives the zero vector.
    if (!(length > 1e-9))
        return {0.0, 0.0};
    return {v.x / length, v.y / length};
}

} // namespace

cMeterClipItem::cMeterClipItem(QQuickItem* Parent) : QQuickItem(Parent)
{
    // Without this flag Qt never calls updatePaintNode.
    setFlag(QQuickItem::ItemHasContents);
    connect(this, &QQuickItem::widthChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &QQuickItem::heightChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::radiusChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::invertYChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::clipHeightChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::colorChanged, this, &cMeterClipItem::SetGeometryDirty);
}

void cMeterClipItem::SetGeometryDirty()
{
    mGeometryDirty = true;
    update();
}

void cMeterClipItem::setRadius(float Radius)
{
    // Limited before the comparison, so setting -1 on a radius of 0 emits nothing.
    if (Radius < 0.0f)
        Radius = 0.0f;
    if (Radius == mRadius)
        return;
    mRadius = Radius;
    emit radiusChanged();
}

void cMeterClipItem::setInvertY(bool Invert)
{
    if (Invert == mInvertY)
        return;
    mInvertY = Invert;
    emit invertYChanged();
}

void cMeterClipItem::setClipHeight(float Height)
{
    if (Height == mClipHeight)
        return;
    mClipHeight = Height;
    emit clipHeightChanged();
}

void cMeterClipItem::setColor(const QColor& Colour)
{
    if (Colour == mColor)
        return;
    mColor = Colour;
    emit colorChanged();
    update();
}

QSGNode* cMeterClipItem::updatePaintNode(QSGNode* Old, UpdatePaintNodeData*)
{
    QSGGeometryNode* node = nullptr;
    if (!Old) {
        // A new node holds no usable vertices, so they must be computed even if no property
        // changed since the last node.
        mGeometryDirty = true;
        // The 3 vertices are a placeholder, since RecalculateGeometry allocates the real number.
        // There are no indexes: vertices are drawn in array order.
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 3, 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setLineWidth(1.0f);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node = new QSGGeometryNode;
        node->setGeometry(geometry);
        // The node deletes its geometry, and below its material, when the scene graph deletes the
        // node.
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    } else if (Old->type() == QSGNode::GeometryNodeType) {
        node = static_cast<QSGGeometryNode*>(Old);
    } else {
        TRACE_ERR("Could not get geometry node");
        return Old;
    }
    if (mGeometryDirty) {
        RecalculateGeometry(node->geometry());
        // Tells the renderer that the vertices changed; writing to them alone does not.
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return node;
}

tPoint cMeterClipItem::GetAntialiasPoint(const tPoint& A, const tPoint& P, const tPoint& B)
{
    // Unit vectors pointing from each neighbour to P add up to the outward direction. For A (0,0),
    // P (10,0), B (10,10) they are (1,0) and (0,-1), so the point lands near (10.53,-0.53).
    const sVector fromA = Unit({double(P.x) - A.x, double(P.y) - A.y});
    const sVector fromB = Unit({double(P.x) - B.x, double(P.y) - B.y});
    const sVector direction = Unit({fromA.x + fromB.x, fromA.y + fromB.y});
    tPoint point;
    point.set(float(P.x + 0.75 * direction.x), float(P.y + 0.75 * direction.y), P.r, P.g, P.b, 0);
    return point;
}

void cMeterClipItem::RecalculateGeometry(QSGGeometry* Geometry)
{
    const float w = float(width());
    const float h = float(height());
    const float c = mClipHeight;
    // An empty item draws nothing. The flag stays set here, so the next paint tries again.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        Geometry->allocate(0);
        return;
    }
    const QColor rgba = mColor.toRgb();
    const uchar r = uchar(rgba.red());
    const uchar g = uchar(rgba.green());
    const uchar b = uchar(rgba.blue());
    const uchar a = uchar(rgba.alpha());

    float radius = mRadius;
    // Half of each side is the limit, so opposite corners cannot overlap: a 10x40 item with radius
    // 8 gets 5.
    if (radius > w / 2.0f)
        radius = w / 2.0f;
    if (radius > h / 2.0f)
        radius = h / 2.0f;

    if (radius < MINIMUM_RADIUS) {
        Geometry->allocate(4);
        tPoint* v = Geometry->vertexDataAsColoredPoint2D();
        // y grows downwards: at height 100 and clip height 30, the inverted bar runs from 70 to
        // 100.
        const float top = mInvertY ? h - c : 0.0f;
        const float bottom = mInvertY ? h : c;
        v[0].set(0.0f, top, r, g, b, a);
        v[1].set(w, top, r, g, b, a);
        v[2].set(0.0f, bottom, r, g, b, a);
        v[3].set(w, bottom, r, g, b, a);
        mGeometryDirty = false;
        return;
    }

    // Segments per quarter circle, chosen so that a chord strays at most 0.2 from the arc. Radius
    // 5 gives an angle of about 0.284 and 2.77, rounded up to 3.
    const int n = int(std::ceil(M_PI / (4.0 * std::acos(1.0 - 0.2 / radius))));
    // 4n+4 vertices for the fill, 4 for the bridge, 4n+4 for each side's outline and 2 to close
    // it: 54 for n = 3. The offsets below depend on this order.
    Geometry->allocate(12 * n + 18);
    tPoint* v = Geometry->vertexDataAsColoredPoint2D();

    // Each pass writes a left and right pair on the top arc and its mirror on the bottom arc. Pass
    // 0 lies on the top and bottom edges, pass n where the arcs meet the sides, so the rows end up
    // ordered from top to bottom.
    for (int i = 0; i <= n; ++i) {
        const double angle = i * M_PI / (2.0 * n);
        const float x = float(radius - radius * std::sin(angle));
        const float yTop = float(radius - radius * std::cos(angle));
        const float yBottom = h - yTop;
        float y1;
        float y2;
        if (!mInvertY) {
            // Rows beyond the clip line collapse onto it instead of being dropped, so the vertex
            // count does not depend on the clip height. With height 100 and clip height 30, the
            // bottom arc's rows all land on 30.
            y1 = std::min(yTop, c);
            y2 = std::min(yBottom, c);
        } else {
            y1 = std::max(yTop, h - c);
            y2 = std::max(yBottom, h - c);
        }
        v[2 * i].set(x, y1, r, g, b, a);
        v[2 * i + 1].set(w - x, y1, r, g, b, a);
        v[4 * n + 2 - 2 * i].set(x, y2, r, g, b, a);
        v[4 * n + 3 - 2 * i].set(w - x, y2, r, g, b, a);
    }
    // Degenerate triangles bridge from the fill to the fringe strip.
    v[4 * n + 4] = v[4 * n + 3];
    v[4 * n + 5] = v[4 * n + 3];
    v[4 * n + 6] = v[1];
    v[4 * n + 7] = v[1];

    // Right outline, top to bottom.
    for (int k = 0; k <= 2 * n + 1; ++k) {
        // The outline is a closed loop: the first point's neighbour is the top left corner, the
        // last one's the bottom left.
        const tPoint p = v[2 * k + 1];
        const tPoint& before = k == 0 ? v[0] : v[2 * k - 1];
        const tPoint& after = k == 2 * n + 1 ? v[4 * n + 2] : v[2 * k + 3];
        v[4 * n + 8 + 2 * k] = p;
        v[4 * n + 9 + 2 * k] = GetAntialiasPoint(before, p, after);
    }
    // Left outline, bottom to top.
    for (int k = 0; k <= 2 * n + 1; ++k) {
        // Walks the even, left-hand vertices from 4n+2 down to 0. Following on from the right
        // side's last pair, the strip covers the bottom edge in between.
        const int index = 4 * n + 2 - 2 * k;
        const tPoint p = v[index];
        const tPoint& after = k == 0 ? v[4 * n + 3] : v[4 * n + 4 - 2 * k];
        const tPoint& before = index == 0 ? v[1] : v[4 * n - 2 * k];
        v[8 * n + 12 + 2 * k] = p;
        v[8 * n + 13 + 2 * k] = GetAntialiasPoint(after, p, before);
    }
    // Repeating the first outline pair closes the loop along the top edge.
    v[12 * n + 16] = v[4 * n + 8];
    v[12 * n + 17] = v[4 * n + 9];
    mGeometryDirty = false;
}
