#pragma once
// Stand-in for the embedded-recall editor of the scene page: made by the
// scene-list backend, owns no net object yet; DeleteNetObjects is what the
// backend's teardown calls.

#include <QObject>

class cEmbeddedRecallFormBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "embedded scene recall editor")
    Q_PROPERTY(int hostScene READ hostScene WRITE setHostScene NOTIFY hostSceneChanged)
public:
    explicit cEmbeddedRecallFormBackend(QObject* parent = nullptr) : QObject(parent) {}
    void DeleteNetObjects() {}
    int hostScene() const { return mHostScene; }
    void setHostScene(int scene)
    {
        if (scene == mHostScene)
            return;
        mHostScene = scene;
        emit hostSceneChanged();
    }

signals:
    void hostSceneChanged();

private:
    int mHostScene = -1;
};
