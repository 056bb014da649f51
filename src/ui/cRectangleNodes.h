#pragma once
// Rectangles an item draws as the children of its scene-graph node, one
// rectangle node each, made by the window (so both the software and the
// OpenGL renderers draw them, with no backing image). A frame's rectangles
// are placed in order: the node's children are reused in that order from
// frame to frame, and those left over go when the placer does. Edges land
// on whole pixels, rounded as the raster engine rounds an aliased fill
// (the renderers would otherwise blend a fractional edge); an empty
// rectangle is not drawn.
//
// Threads: in updatePaintNode, on the render thread while the GUI thread
// waits.

#include <QColor>
#include <QRectF>
#include <QtGlobal>

class QQuickWindow;
class QSGNode;

class cRectangleNodes
{
public:
    cRectangleNodes(QQuickWindow& window, QSGNode& root);
    ~cRectangleNodes();
    Q_DISABLE_COPY(cRectangleNodes)

    void Place(const QRectF& exact, const QColor& colour);

private:
    QQuickWindow& mWindow;
    QSGNode& mRoot;
    QSGNode* mNext;
};
