#pragma once
// Rectangles an item draws as the children of its scene-graph node, one
// rectangle node each, made by the window (so both the software and the
// OpenGL renderers draw them, with no backing image). A frame's rectangles
// are placed in order: the node's children are reused in that order from
// frame to frame, and those left over go when the placer does. Edges land
// on whole pixels of the window, rounded as the raster engine rounds an
// aliased fill (the renderers would otherwise blend a fractional edge):
// offset is the fractional part of the item's place in the window, which
// the rounding takes into account. An empty rectangle is not drawn.
//
// Threads: in updatePaintNode, on the render thread while the GUI thread
// waits.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

class QQuickWindow;
class QSGNode;

class cRectangleNodes
{
public:
    cRectangleNodes(QQuickWindow& window, QSGNode& root, const QPointF& offset = QPointF());
    ~cRectangleNodes();
    Q_DISABLE_COPY(cRectangleNodes)

    void Place(const QRectF& exact, const QColor& colour);

private:
    QQuickWindow& mWindow;
    QSGNode& mRoot;
    QSGNode* mNext;
    QPointF mOffset;
};
