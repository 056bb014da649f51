#pragma once
// Serves "image://graphicsfactory/<id>": picks the graphic the id names and
// returns it from the graphics factory's cache at the requested size.
// Loading is forced asynchronous, so the engine calls requestImage on its
// image-loading thread; the provider keeps no state of its own.

#include <QQuickImageProvider>

class cQMLFactoryImageProvider : public QQuickImageProvider
{
public:
    cQMLFactoryImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
