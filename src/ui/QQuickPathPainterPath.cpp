/*
 * Follows a QPainterPathWrapper and turns its path into polylines. setPath moves the signal
 * connection to the new wrapper and pulls its path at once; later signals from the wrapper pull
 * again through updatePathFromWrapper. Both end in setPathInternal, which rebuilds the polylines
 * and emits changed only for a different path.
 */
#include "QQuickPathPainterPath.h"

#include "QPainterPathWrapper.h"

#include <QPolygonF>

QQuickPathPainterPath::QQuickPathPainterPath(QObject* parent) : QObject(parent) {}

QQuickPathPainterPath::~QQuickPathPainterPath()
{
    // Said explicitly, so that the wrapper's owner hears it is no longer
    // drawn (a receiver's destruction does not notify the sender).
    if (mWrapper)
        disconnect(mWrapper, &QPainterPathWrapper::painterPathChanged, this,
                   &QQuickPathPainterPath::updatePathFromWrapper);
}

void QQuickPathPainterPath::setPath(QPainterPathWrapper* Path)
{
    if (Path == mWrapper)
        return;
    if (mWrapper)
        disconnect(mWrapper, &QPainterPathWrapper::painterPathChanged, this,
                   &QQuickPathPainterPath::updatePathFromWrapper);
    mWrapper = Path;
    if (mWrapper)
        connect(mWrapper, &QPainterPathWrapper::painterPathChanged, this,
                &QQuickPathPainterPath::updatePathFromWrapper);
    updatePathFromWrapper();
    emit pathChanged();
}

void QQuickPathPainterPath::updatePathFromWrapper()
{
    // Without a wrapper the last path and its polylines stay held, so setPath(nullptr) emits
    // pathChanged but not changed.
    if (!mWrapper)
        return;
    setPathInternal(mWrapper->painterPath());
}

void QQuickPathPainterPath::setPathInternal(const QPainterPath& path)
{
    if (path == mPath)
        return;
    mPath = path;
    mPolylines.clear();
    const QList<QPolygonF> polygons = mPath.toSubpathPolygons();
    mPolylines.reserve(polygons.size());
    for (const QPolygonF& polygon : polygons)
        mPolylines.append(QVariant::fromValue(polygon));
    emit changed();
}
