#pragma once
// The backend of the "Embedded Recalls for" pop-up of the scene list page:
// the units to choose a target from ("This ZRM" first, then the units found
// on the LAN answering "Tamarind Find"), the target scene and its name as
// the target unit has it, the delay, and the embedded recalls stored in the
// host scene. "Add" runs the loop search first (checkForLoops), then
// storeEmbeddedRecall; "Remove" deleteEmbeddedRecall.
//
// Made by the scene list backend, which calls DeleteNetObjects when the
// connection goes. The net objects (the intermediate and the header getter)
// exist from the first initialise on.
//
// Threads: GUI thread, but GotNewPatch and NewSceneHeader, which the net
// objects call on the syscall thread and which hand over through queued
// signals. The GUI thread takes the dispatch lock to make, change or delete
// the net objects and to read the header cache.

#include "nEmbeddedRecall.h"
#include "QQmlObjectListModel.h"
#include "cMultiUnitFinder.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "sHandOver.h"

#include <QHostAddress>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class cEmbeddedPatchRecallInt;
class cEmbeddedPatchRecallSceneHeaderGetter;
class cScene;
class cSystemManager;

// A copy of the host scene as received, queued from the syscall thread to
// the GUI thread (see sHandOver); null for a scene that does not exist.
struct sEmbeddedRecallHostScene : sHandOver<std::shared_ptr<const cScene>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sEmbeddedRecallHostScene)

// A unit that may be chosen as target: a copy of a found unit.
class cUnitInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
public:
    cUnitInfo(const sUnit& unit, QObject* parent);
    QString name() const { return mUnit.mName; }
    const sUnit& Unit() const { return mUnit; }

private:
    sUnit mUnit;
};

// One embedded recall of the host scene, as listed.
class cEmbeddedRecallInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString unitName MEMBER mUnitName)
    Q_PROPERTY(QString sceneName MEMBER mSceneName)
    Q_PROPERTY(int delayTime MEMBER mDelayTime)
public:
    explicit cEmbeddedRecallInfo(QObject* parent = nullptr) : QObject(parent) {}
    QString mUnitName;
    QString mSceneName;
    int mDelayTime = 0; // 1/256 s
    // The place of the row's record among the scene's "Embedded Scene
    // Recall" records, the unreadable ones included: what 267 counts.
    int mRecordIndex = 0;
};

class cEmbeddedRecallFormBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cUnitInfo>* units READ units CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cEmbeddedRecallInfo>* embeddedRecalls READ embeddedRecalls CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString selectedSceneName READ selectedSceneName WRITE setSelectedSceneName NOTIFY
                   selectedSceneNameChanged)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* delayControlDriver READ delayControlDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* sceneNumberDriver READ sceneNumberDriver CONSTANT)
public:
    static QString LOCAL_UNIT_ALIAS() { return QStringLiteral("This ZRM"); }
    static constexpr UWORD MAX_DELAY = 0xF000; // 240 s in 1/256 s
    // How long UnitChanged waits for the system builder.
    static constexpr int BUILDER_WAIT_MS = 10000;

    cEmbeddedRecallFormBackend(cSystemManager& manager, QObject* parent);
    ~cEmbeddedRecallFormBackend() override;

    QQmlObjectListModel<cUnitInfo>* units() const { return mUnits; }
    QQmlObjectListModel<cEmbeddedRecallInfo>* embeddedRecalls() const { return mEmbeddedRecalls; }
    int currentIndex() const { return mCurrentIndex; }
    QString selectedSceneName() const { return mSelectedSceneName; }
    cQtSignalSlotContinuousControllerDriver* delayControlDriver() const { return mDelayControlDriver; }
    cQtSignalSlotContinuousControllerDriver* sceneNumberDriver() const { return mSceneNumberDriver; }

    Q_INVOKABLE void initialise();
    Q_INVOKABLE void setHostScene(int scene);
    Q_INVOKABLE void newUnitSelected(int index);
    Q_INVOKABLE void UnitChanged(int index);
    Q_INVOKABLE bool unitNameConflict(QString name) const;
    Q_INVOKABLE nEmbeddedRecall::eLoopSearcherStatus checkForLoops(int hostScene, QString unitName);
    Q_INVOKABLE void storeEmbeddedRecall(int hostScene, QString unitName);
    Q_INVOKABLE void deleteEmbeddedRecall(int hostScene, int index);
    Q_INVOKABLE void PopulateUnitsCombo();

    // Called by the net objects on the syscall thread.
    void GotNewPatch(const cScene& scene);
    void NewSceneHeader(UWORD scene);
    void SetAddPatchName(const QString& name);

    // The scene list backend's tear-down; GUI thread.
    void DeleteNetObjects();
    void CreateIntermediates(const char* prefix);
    void UpdateSceneNumberRange();
    bool IsThisUnit(const sUnit& unit) const;

    // For tests: the searcher names of the last loop search, and the net
    // objects.
    const QStringList& LastSearcherNames() const { return mLastSearcherNames; }
    cEmbeddedPatchRecallInt* Intermediate() const { return mIntermediate; }
    cEmbeddedPatchRecallSceneHeaderGetter* HeaderGetter() const { return mHeaderGetter; }
    void SetLoopSearchWait(int ms) { mLoopSearchWaitMs = ms; }

public slots:
    void setCurrentIndex(int index);
    void setTargetScene(int scene);
    void setSelectedSceneName(QString name);
    void UnitFound(sUnit unit);
    void UnitLost(sUnit unit);
    void GotNewPatchSlot(const sEmbeddedRecallHostScene& Received);
    void SetAddPatchNameSlot(QString name);

signals:
    void GotNewPatchSignal(sEmbeddedRecallHostScene Scene);
    void SetAddPatchNameSignal(QString name);
    void currentIndexChanged(int index);
    void selectedSceneNameChanged(QString name);

protected:
    // The name the connected unit reports.
    virtual QString ConnectedUnitName() const;

private:
    void ConnectSignals();
    QByteArray PathPrefix() const;
    int IndexOfUnit(const sUnit& unit) const;
    bool IsListable(const sUnit& unit) const;
    void AddLocalUnitItem();

    cSystemManager& mManager;
    cEmbeddedPatchRecallInt* mIntermediate = nullptr;
    cEmbeddedPatchRecallSceneHeaderGetter* mHeaderGetter = nullptr;
    QList<sUnit> mFoundUnits;
    QQmlObjectListModel<cEmbeddedRecallInfo>* mEmbeddedRecalls;
    QQmlObjectListModel<cUnitInfo>* mUnits;
    int mCurrentIndex = 0;
    // Read by NewSceneHeader on the syscall thread.
    std::atomic<int> mTargetSceneIndex{0};
    QString mSelectedSceneName;
    cQtSignalSlotContinuousControllerDriver* mDelayControlDriver;
    cQtSignalSlotContinuousControllerDriver* mSceneNumberDriver;
    QStringList mLastSearcherNames;
    int mLoopSearchWaitMs;
};
