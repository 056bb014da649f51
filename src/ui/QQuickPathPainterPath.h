#pragma once
// The source half of the QML path element "PathPainterPath": follows one
// QPainterPathWrapper and offers its path as polylines (one QPolygonF per
// subpath, curves flattened) for Qt Quick's public PathMultiline, which the
// element is built on. A shape's strokes, fills and gradients then draw the
// wrapper's path as they would any other path element, on every scene-graph
// backend. Each subpath starts with a move to its first point. GUI thread.

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QVariantList>

class QPainterPathWrapper;

class QQuickPathPainterPath : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPainterPathWrapper* path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QVariantList polylines READ polylines NOTIFY changed)
public:
    explicit QQuickPathPainterPath(QObject* parent = nullptr);
    ~QQuickPathPainterPath() override;

    QPainterPathWrapper* path() const { return mWrapper; }
    const QPainterPath& heldPath() const { return mPath; }
    QVariantList polylines() const { return mPolylines; }

public slots:
    void setPath(QPainterPathWrapper* Path);
    void setPathInternal(const QPainterPath& path);
    void updatePathFromWrapper();

signals:
    void pathChanged();
    // The held path changed: the element's shape rebuilds its geometry.
    void changed();

private:
    QPointer<QPainterPathWrapper> mWrapper;
    QPainterPath mPath;
    QVariantList mPolylines;
};
