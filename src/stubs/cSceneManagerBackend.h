#pragma once
// Stand-in for the scene-manager page backend: made and released per
// connection by the manager object; makes no net object and no link. Tests
// fill the scenes the unit holds and the last scene recalled.

#include <QObject>
#include <QSet>

class cSystemManager;

class cSceneManagerBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.9")
    Q_PROPERTY(int lastSceneNumberRecalled READ lastSceneNumberRecalled NOTIFY lastSceneNumberRecalledChanged)
public:
    static constexpr int NO_SCENE = 0xFFFF;
    static constexpr int NUMBER_OF_SCENES = 500;

    explicit cSceneManagerBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

    int lastSceneNumberRecalled() const { return mLastSceneRecalled; }
    Q_INVOKABLE bool sceneHasData(int SceneIndex) const
    {
        return SceneIndex >= 0 && SceneIndex < NUMBER_OF_SCENES && mScenesWithData.contains(SceneIndex);
    }

    void SetSceneHasData(int sceneIndex, bool hasData)
    {
        if (hasData)
            mScenesWithData.insert(sceneIndex);
        else
            mScenesWithData.remove(sceneIndex);
    }
    void SetLastSceneNumberRecalled(int scene)
    {
        mLastSceneRecalled = scene;
        emit lastSceneNumberRecalledChanged();
    }

signals:
    void lastSceneNumberRecalledChanged();

private:
    cSystemManager& mManager;
    QSet<int> mScenesWithData;
    int mLastSceneRecalled = NO_SCENE;
};
