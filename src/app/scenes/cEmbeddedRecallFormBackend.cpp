/*
 * Keeps the pop-up's data on the GUI thread and passes its requests to the net objects. Choosing a
 * unit replaces the header getter, so scene names then come from that unit, while refresh, store
 * and delete go through the intermediate, which stays with the connected unit. Host scenes and
 * names arrive on the syscall thread and cross over as queued signals, whose slots fill the list
 * and the name. Requests that need a net object do nothing until initialise has made it. The
 * target scene is held twice, as the driver's number from 1 and as an index from 0.
 */
#include "cEmbeddedRecallFormBackend.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cEmbeddedPatchRecallInt.h"
#include "cLoopSearcher.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManager.h"

#include <QElapsedTimer>

#include <cstring>
#include <utility>

namespace {
const char* const TAMARIND_FIND = "Tamarind Find";
constexpr int DELAY_READ_EVERY = 50;
} // namespace

// ---------------------------------------------------------------- cUnitInfo

cUnitInfo::cUnitInfo(const sUnit& unit, QObject* parent)
    : QObject(parent)
    , mUnit(unit)
{
}

// ------------------------------------------------------ cEmbeddedRecallFormBackend

cEmbeddedRecallFormBackend::cEmbeddedRecallFormBackend(cSystemManager& manager, QObject* parent)
    : QObject(parent)
    , mManager(manager)
    , mLoopSearchWaitMs(nEmbeddedRecall::cLoopSearch::WAIT_MS)
{
    qRegisterMetaType<sEmbeddedRecallHostScene>("sEmbeddedRecallHostScene");
    qRegisterMetaType<sUnit>("sUnit");
    setObjectName(QStringLiteral("cEmbeddedPatchRecallForm"));
    mEmbeddedRecalls = new QQmlObjectListModel<cEmbeddedRecallInfo>(this);
    mUnits = new QQmlObjectListModel<cUnitInfo>(this);
    AddLocalUnitItem();

    // The raw value is what gets stored: 384 stands for 384 / 256 = 1.5 s.
    mDelayControlDriver =
        new cQtSignalSlotContinuousControllerDriver(nullptr, 0, MAX_DELAY, false, DELAY_READ_EVERY, this);
    mSceneNumberDriver = new cQtSignalSlotContinuousControllerDriver(nullptr, 1, nEmbeddedRecall::NUMBER_OF_SCENES,
                                                                     false, DELAY_READ_EVERY, this);
    // Set before the connect below, so construction does not run setTargetScene. Number 1 agrees
    // with mTargetSceneIndex, which starts at 0.
    mSceneNumberDriver->SetNetworkValue(1);
    // The driver's value changes by network value or by position; both end
    // in ValuePropertyChanged, with the value already clamped to the range.
    connect(mSceneNumberDriver, &cQtSignalSlotContinuousControllerDriver::ValuePropertyChanged, this,
            [this] { setTargetScene(mSceneNumberDriver->networkValue()); });
    UpdateSceneNumberRange();
    ConnectSignals();
}

cEmbeddedRecallFormBackend::~cEmbeddedRecallFormBackend()
{
    // The net objects hold a reference to this backend and must go before its members do. After an
    // earlier tear-down both pointers are null and the call returns at once.
    DeleteNetObjects();
}

void cEmbeddedRecallFormBackend::AddLocalUnitItem()
{
    sUnit local;
    // UnitChanged and checkForLoops recognise the row by this alias and use the connected unit's
    // path in place of a name.
    local.mName = LOCAL_UNIT_ALIAS();
    local.mFindString = QString::fromLatin1(TAMARIND_FIND);
    mUnits->append(new cUnitInfo(local, mUnits));
}

void cEmbeddedRecallFormBackend::ConnectSignals()
{
    connect(this, &cEmbeddedRecallFormBackend::GotNewPatchSignal, this, &cEmbeddedRecallFormBackend::GotNewPatchSlot,
            Qt::QueuedConnection);
    // Queued even when the sender is the GUI thread, as in setTargetScene, so names from both
    // threads reach the slot through the event queue.
    connect(this, &cEmbeddedRecallFormBackend::SetAddPatchNameSignal, this,
            &cEmbeddedRecallFormBackend::SetAddPatchNameSlot, Qt::QueuedConnection);
    if (gMultiUnitFinder) {
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitFound, this, &cEmbeddedRecallFormBackend::UnitFound);
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitLost, this, &cEmbeddedRecallFormBackend::UnitLost);
    }
}

void cEmbeddedRecallFormBackend::UpdateSceneNumberRange()
{
    mSceneNumberDriver->setRange(1, nEmbeddedRecall::NUMBER_OF_SCENES, false);
}

QByteArray cEmbeddedRecallFormBackend::PathPrefix() const
{
    // The path of an empty object name is the prefix itself: "host/", or
    // nothing while the unit core runs in-process.
    char path[cSystemManager::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(path, "");
    return QByteArray(path);
}

void cEmbeddedRecallFormBackend::CreateIntermediates(const char* prefix)
{
    cSyscallPollLocker lock;
    if (!mIntermediate)
        mIntermediate = new cEmbeddedPatchRecallInt("Embedded Recall Naming Intermediate", *this, prefix);
    if (!mHeaderGetter)
        mHeaderGetter = new cEmbeddedPatchRecallSceneHeaderGetter("Embedded Recall Scene Name Getter", prefix, *this);
}

void cEmbeddedRecallFormBackend::DeleteNetObjects()
{
    if (!mIntermediate && !mHeaderGetter)
        return;
    cSyscallPollLocker lock;
    // Both pointers are cleared under the lock, so the syscall thread meets either a live getter
    // or null. Signals still queued are delivered later and touch only the backend's own list and
    // name.
    delete mIntermediate;
    mIntermediate = nullptr;
    delete mHeaderGetter;
    mHeaderGetter = nullptr;
}

void cEmbeddedRecallFormBackend::initialise()
{
    // The prefix is read only when both objects are missing, so a changed connection needs
    // DeleteNetObjects first. Later calls just rebuild the unit list.
    if (!mIntermediate && !mHeaderGetter) {
        const QByteArray prefix = PathPrefix();
        CreateIntermediates(prefix.constData());
    }
    PopulateUnitsCombo();
}

void cEmbeddedRecallFormBackend::setHostScene(int scene)
{
    if (!mIntermediate || scene < 0 || scene > 0xFFFF)
        return;
    cSyscallPollLocker lock;
    mIntermediate->ClearCurrentPatch(UWORD(scene));
}

// ------------------------------------------------------------------ units

QString cEmbeddedRecallFormBackend::ConnectedUnitName() const
{
    return mManager.connectedUnitName();
}

// Compares by reported name first, then by the host part of the connection path, which may be an
// address or a name: "Stage/" gives "Stage". An empty path has no host, so only the name can match
// then.
bool cEmbeddedRecallFormBackend::IsThisUnit(const sUnit& unit) const
{
    const QString connected = ConnectedUnitName();
    if (!connected.isEmpty() && unit.mName == connected)
        return true;
    QByteArray host = PathPrefix();
    if (host.endsWith('/'))
        host.chop(1);
    if (host.isEmpty())
        return false;
    const QString hostText = QString::fromLatin1(host);
    return hostText == unit.mAddress.toString() || hostText == unit.mName;
}

int cEmbeddedRecallFormBackend::IndexOfUnit(const sUnit& unit) const
{
    for (int i = 0; i < mUnits->count(); ++i)
        if (mUnits->at(i)->Unit() == unit)
            return i;
    return -1;
}

// Also keeps out the connected unit, which row 0 stands for, and units already in a row, so a
// repeated UnitFound adds nothing.
bool cEmbeddedRecallFormBackend::IsListable(const sUnit& unit) const
{
    // An announced name becomes a path ("name/") once chosen: only names
    // the unit itself would accept are listed.
    return unit.mFindString == QLatin1String(TAMARIND_FIND) && mManager.isUnitNameValid(unit.mName)
           && !IsThisUnit(unit) && IndexOfUnit(unit) < 0;
}

void cEmbeddedRecallFormBackend::PopulateUnitsCombo()
{
    mFoundUnits = gMultiUnitFinder ? gMultiUnitFinder->GetFoundUnitsOfFindString(QString::fromLatin1(TAMARIND_FIND))
                                   : QList<sUnit>();
    mUnits->clear();
    AddLocalUnitItem();
    for (const sUnit& unit : mFoundUnits)
        if (IsListable(unit))
            mUnits->append(new cUnitInfo(unit, mUnits));
}

void cEmbeddedRecallFormBackend::UnitFound(sUnit unit)
{
    if (IsListable(unit))
        mUnits->append(new cUnitInfo(unit, mUnits));
}

void cEmbeddedRecallFormBackend::UnitLost(sUnit unit)
{
    const int index = IndexOfUnit(unit);
    // The first row is this unit itself and is never lost.
    if (index <= 0)
        return;
    // Falling back to the local unit also replaces the header getter, which would otherwise still
    // be bound to the lost unit.
    if (index == mCurrentIndex) {
        setCurrentIndex(0);
        UnitChanged(0);
    } else if (index < mCurrentIndex) {
        // The selected unit moves up a row: with row 3 selected and row 1 lost, it is at row 2.
        // The unit stays the same, so its getter is kept.
        setCurrentIndex(mCurrentIndex - 1);
    }
    mUnits->remove(index);
}

void cEmbeddedRecallFormBackend::setCurrentIndex(int index)
{
    if (index == mCurrentIndex)
        return;
    mCurrentIndex = index;
    emit currentIndexChanged(index);
}

void cEmbeddedRecallFormBackend::newUnitSelected(int index)
{
    setCurrentIndex(index);
    UnitChanged(index);
}

void cEmbeddedRecallFormBackend::UnitChanged(int index)
{
    UpdateSceneNumberRange();
    const cUnitInfo* item = mUnits->at(index);
    if (!item || !mIntermediate)
        return;
    QByteArray prefix;
    if (item->name() == LOCAL_UNIT_ALIAS()) {
        prefix = PathPrefix();
    } else {
        if (!mManager.isUnitNameValid(item->name()))
            return;
        prefix = item->name().toLatin1() + '/';
    }
    // A getter made while the builder works through links would queue its
    // own link behind them; the wait is bounded, as a link to an absent
    // unit is dropped by the builder in its own time.
    QElapsedTimer waited;
    waited.start();
    // The dispatch lock is not held during the wait. After BUILDER_WAIT_MS the getter is made even
    // if the builder is still busy.
    while (gSystemBuilder && gSystemBuilder->IsBusy() && waited.elapsed() < BUILDER_WAIT_MS)
        Wait(1);
    cSyscallPollLocker lock;
    // Old and new getter change places under one lock, so NewSceneHeader cannot meet the deleted
    // one. The old header cache goes with it.
    delete mHeaderGetter;
    mHeaderGetter = new cEmbeddedPatchRecallSceneHeaderGetter("Embedded Recall Scene Name Getter",
                                                              prefix.constData(), *this);
}

bool cEmbeddedRecallFormBackend::unitNameConflict(QString name) const
{
    return !name.isEmpty() && name == ConnectedUnitName();
}

// ------------------------------------------------------------- scene names

void cEmbeddedRecallFormBackend::setTargetScene(int scene)
{
    // Stored before the cache is asked, so a header that arrives after a miss is still picked up
    // by NewSceneHeader. Scene 0 gives -1, which no UWORD equals.
    mTargetSceneIndex = scene - 1;
    if (mTargetSceneIndex < 0 || mTargetSceneIndex >= nEmbeddedRecall::NUMBER_OF_SCENES)
        return;
    QString name;
    {
        cSyscallPollLocker lock;
        if (!mHeaderGetter)
            return;
        const cSceneHeader* header = mHeaderGetter->GetSceneHeader(UWORD(mTargetSceneIndex));
        if (!header)
            return;
        // Copied under the lock, as the header lies in the getter's cache.
        name = QString::fromUtf8(header->GetName());
    }
    SetAddPatchName(name);
}

void cEmbeddedRecallFormBackend::NewSceneHeader(UWORD scene)
{
    // Syscall thread: the target index is the GUI thread's, read once.
    const int target = mTargetSceneIndex;
    if (scene != target || !mHeaderGetter)
        return;
    const cSceneHeader* header = mHeaderGetter->GetSceneHeader(scene);
    if (header)
        SetAddPatchName(QString::fromUtf8(header->GetName()));
}

void cEmbeddedRecallFormBackend::SetAddPatchName(const QString& name)
{
    emit SetAddPatchNameSignal(name);
}

void cEmbeddedRecallFormBackend::SetAddPatchNameSlot(QString name)
{
    setSelectedSceneName(name.trimmed());
}

void cEmbeddedRecallFormBackend::setSelectedSceneName(QString name)
{
    if (name == mSelectedSceneName)
        return;
    mSelectedSceneName = name;
    emit selectedSceneNameChanged(name);
}

// --------------------------------------------------------- embedded recalls

void cEmbeddedRecallFormBackend::GotNewPatch(const cScene& scene)
{
    // The scene is only borrowed for this call, so its data is copied. The shared pointer lets the
    // queued signal pass the copy on without copying the data again.
    auto copy = std::make_shared<cScene>();
    copy->mHeader = scene.mHeader;
    copy->mData.Copy(scene.mData);
    emit GotNewPatchSignal(sEmbeddedRecallHostScene(std::move(copy)));
}

void cEmbeddedRecallFormBackend::GotNewPatchSlot(const sEmbeddedRecallHostScene& Received)
{
    const std::shared_ptr<const cScene>& scene = Received.Value();
    mEmbeddedRecalls->clear();
    if (!scene)
        return;
    // Rows have no parent until the model takes them in one go, so a malformed scene can still
    // discard them all.
    QList<cEmbeddedRecallInfo*> rows;
    int record = -1;
    const nEmbeddedRecall::eWalkResult walked = nEmbeddedRecall::WalkEmbeddedRecalls(
        scene->mData.GetBuffer(), scene->mData.GetLength(),
        [&rows, &record](const nEmbeddedRecall::sStoredRecall& recall) {
            // Counted before the version check, so skipped records keep their place: if the middle
            // one of three is unknown, the rows carry 0 and 2.
            ++record;
            if (recall.mVersion != nEmbeddedRecall::STATUS_VERSION) {
                TRACE_ERR("Unknown Embedded Patch Recall Version");
                return true;
            }
            auto* row = new cEmbeddedRecallInfo;
            row->mRecordIndex = record;
            row->mUnitName = QString::fromLocal8Bit(recall.mUnitName);
            row->mSceneName = QStringLiteral("Preset %1").arg(int(recall.mScene) + 1);
            row->mDelayTime = recall.mDelay;
            rows.append(row);
            return true;
        });
    if (walked == nEmbeddedRecall::WALK_MALFORMED) {
        // Rows before a broken record are not shown either: their indices
        // would not be the unit's.
        qDeleteAll(rows);
        return;
    }
    if (!rows.isEmpty())
        mEmbeddedRecalls->append(rows);
}

nEmbeddedRecall::eLoopSearcherStatus cEmbeddedRecallFormBackend::checkForLoops(int hostScene, QString unitName)
{
    mLastSearcherNames.clear();
    if (hostScene < 0 || hostScene >= nEmbeddedRecall::NUMBER_OF_SCENES)
        return nEmbeddedRecall::LS_ERROR;
    const QByteArray root = PathPrefix();
    QByteArray target;
    if (unitName == LOCAL_UNIT_ALIAS()) {
        target = root;
    } else {
        if (!mManager.isUnitNameValid(unitName))
            return nEmbeddedRecall::LS_ERROR;
        target = unitName.toLatin1() + '/';
    }
    // Taken from the same driver as in storeEmbeddedRecall, so the scene searched is the one
    // stored as long as the number is not changed in between.
    const int targetScene = mSceneNumberDriver->networkValue() - 1;
    if (targetScene < 0 || targetScene >= nEmbeddedRecall::NUMBER_OF_SCENES)
        return nEmbeddedRecall::LS_ERROR;
    const cSystemManager& manager = mManager;
    nEmbeddedRecall::cLoopSearch search(root, UWORD(hostScene), ConnectedUnitName(),
                       [&manager](const QString& name) { return manager.isUnitNameValid(name); }, mLoopSearchWaitMs);
    // Blocks the calling thread, up to mLoopSearchWaitMs for each scene fetched. The dispatch lock
    // must not be held here, since the syscall thread has to deliver the replies meanwhile.
    const nEmbeddedRecall::eLoopSearcherStatus result = search.Run(target, UWORD(targetScene));
    mLastSearcherNames = search.SearcherNames();
    return result;
}

void cEmbeddedRecallFormBackend::storeEmbeddedRecall(int hostScene, QString unitName)
{
    if (!mIntermediate)
        return;
    // Number 12 is sent as scene 11. No loop check is made here and no row is added; the list
    // changes only when a host scene is received.
    const int targetScene = mSceneNumberDriver->networkValue() - 1;
    if (targetScene < 0 || targetScene >= nEmbeddedRecall::NUMBER_OF_SCENES)
        return;
    cSyscallPollLocker lock;
    mIntermediate->storeEmbeddedRecall(hostScene, unitName, UWORD(targetScene), mDelayControlDriver->networkValue());
}

void cEmbeddedRecallFormBackend::deleteEmbeddedRecall(int hostScene, int index)
{
    // The unit counts every "Embedded Scene Recall" record of the scene,
    // the ones left out of the list too.
    const cEmbeddedRecallInfo* row = index >= 0 ? mEmbeddedRecalls->at(index) : nullptr;
    if (!row || !mIntermediate)
        return;
    cSyscallPollLocker lock;
    // The row number will not do: if record 0 is unreadable, row 0 stands for record 1.
    mIntermediate->DeleteEmbeddedPatchRecall(hostScene, row->mRecordIndex);
}
