// Embedded recall across units: a scene of the in-process unit that embeds
// a recall of "UnitB", a `zrm-host serve` child on 127.0.0.2 that the unit
// finder learnt from its announcement, makes UnitB recall the scene.

#include "OtherUnitsSupport.h"
#include "RawTBNetClient.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "scenes/cEmbeddedPatchRecall.h"
#include "scenes/cSceneManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;
// Used both as the id subscribed to on UnitB's scene manager and as the method its notifications
// arrive under, so the frame filters below can match on it alone.
constexpr UWORD LAST_NO_UNDO_SCENE = 0x1006;
constexpr UWORD OUR_SUBSCRIBER = 0x0100;

// High byte first: 3 becomes 00 03. Bits above the low 16 are dropped.
QByteArray Word(int value)
{
    return QByteArray() + char((value >> 8) & 0xFF) + char(value & 0xFF);
}
} // namespace

// Qt Test runs initTestCase once and init and cleanup around each test function, so a test gets a
// fresh child unit, runtime and box but shares the data directory.
class tst_EmbeddedRecallUnits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recallsASceneOnAnotherUnit();

private:
    // Posts from the client under the dispatch lock.
    void Post(const char* object, UWORD method, const QByteArray& payload);
    int Replies(UWORD method);
    int WorkerSlots();
    // Adds an embedded recall of target's scene to this unit's scene 0.
    void AddEmbeddedRecall(const QByteArray& target, int scene, int delay);

    // Declared first and so destroyed last: the unit data root points into this directory for the
    // whole run.
    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cOtherUnits> mUnits;
    std::unique_ptr<cRuntimeScope> mRuntime;
    std::unique_ptr<cNetworkScope> mNetwork;
    std::unique_ptr<cTestUnitFinder> mFinder;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mClient;
};

void tst_EmbeddedRecallUnits::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
    cKVBox::SetTCPMIDIPorts(0, 0);
}

void tst_EmbeddedRecallUnits::init()
{
    // The child has to be up first, because the network takes over its port and the finder
    // announces it. If the start fails, QVERIFY2 returns from init and the other members stay
    // null.
    mUnits.reset(new cOtherUnits(ZRM_HOST_PROGRAM));
    QVERIFY2(mUnits->Start({"UnitB"}), qPrintable(mUnits->Error()));
    mRuntime.reset(new cRuntimeScope);
    mNetwork.reset(new cNetworkScope(*mRuntime));
    mUnits->UseChildrenPort(mNetwork->Network());
    mFinder.reset(new cTestUnitFinder);
    QVERIFY(mFinder->AnnounceAll(*mUnits));
    {
        // The box and the client are built under the dispatch lock, and the block releases it
        // before the runtime starts.
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr));
        mClient.reset(new cProbeObject("Embedded Recall Test Client", 4));
    }
    mRuntime->Start();
}

void tst_EmbeddedRecallUnits::cleanup()
{
    // Null when init returned early. The runtime is stopped before the lock is taken, and the lock
    // is released at the end of this block, before the runtime itself is destroyed.
    if (mRuntime) {
        mRuntime->Stop();
        cSyscallPollLocker lock;
        mClient.reset();
        mBox.reset();
    }
    // Built on *mRuntime, so it has to go before it.
    mNetwork.reset();
    mRuntime.reset();
    mFinder.reset();
    mUnits.reset();
}

// The name lookup and the post share one lock. A missing target fails the test, but QVERIFY2
// returns only from this helper, so the caller carries on.
void tst_EmbeddedRecallUnits::Post(const char* object, UWORD method, const QByteArray& payload)
{
    cSyscallPollLocker lock;
    cNetObject* target = gRegistryRouter->FindObjectByName(object);
    QVERIFY2(target, object);
    cTBNetMessage m{UWORD(payload.size())};
    if (!payload.isEmpty())
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = 0;
    m.mDestination = target->GetHandle();
    // Replies go to the source handle, which is how they end up in mClient->mReceived for Replies
    // to count.
    m.mSource = mClient->GetHandle();
    m.mMethod = method;
    gRegistryRouter->PostLocalMessage(m);
}

int tst_EmbeddedRecallUnits::Replies(UWORD method)
{
    cSyscallPollLocker lock;
    int count = 0;
    for (const cTBNetMessage& m : mClient->mReceived)
        count += m.mMethod == method ? 1 : 0;
    return count;
}

// Returns -1 when the object is missing or of another type, so waiting for 0 slots cannot succeed
// merely because the lookup failed.
int tst_EmbeddedRecallUnits::WorkerSlots()
{
    cSyscallPollLocker lock;
    auto* object = dynamic_cast<cEmbeddedPatchRecall*>(gRegistryRouter->FindObjectByName("Embedded Scene Recall"));
    return object ? int(object->NumberOfWorkerSlots()) : -1;
}

void tst_EmbeddedRecallUnits::AddEmbeddedRecall(const QByteArray& target, int scene, int delay)
{
    // Received messages accumulate, so success is one OK more than before, for both posts
    // together.
    const int before = Replies(M_REPLY_OK);
    // For UnitB, scene 3, delay 0 the payload is 00 03 00 00, the five name bytes and 00. The
    // terminator is added by hand because appending a QByteArray does not include one.
    Post("Embedded Scene Recall", cEmbeddedPatchRecall::SET_SETTINGS, Word(scene) + Word(delay) + target + '\0');
    Post("Unit Scene Manager", cSceneManager::M_ADD_OBJECT, Word(0) + "Embedded Scene Recall" + '\0' + Word(0));
    QTRY_COMPARE_WITH_TIMEOUT(Replies(M_REPLY_OK), before + 1, WAIT_MS);
    QCOMPARE(Replies(M_REPLY_FAIL), 0);
}

void tst_EmbeddedRecallUnits::recallsASceneOnAnotherUnit()
{
    // UnitB's scene manager, watched over a connection of its own.
    cRawClient watcher;
    QVERIFY(watcher.Connect(mUnits->Port(), QHostAddress(cOtherUnits::Address(0))));
    const UWORD manager = watcher.Find("Unit Scene Manager", OUR_SUBSCRIBER);
    QVERIFY(manager != INVALID_HANDLE);
    watcher.Subscribe(manager, LAST_NO_UNDO_SCENE, OUR_SUBSCRIBER, LAST_NO_UNDO_SCENE);
    sFrame frame;
    // Takes the notification that follows subscribing and proves UnitB is not on scene 3 yet;
    // otherwise the later wait could pass without any recall.
    QVERIFY(watcher.Next([](const sFrame& f) { return f.mMethod == LAST_NO_UNDO_SCENE; }, frame));
    QVERIFY(frame.mData.size() >= 2 && Word(frame.mData, 0) != 3);

    AddEmbeddedRecall("UnitB", 3, 0);
    // Recalls scene 0 of this unit; only the embedded object in it names scene 3 of UnitB. On a
    // timeout, the end of UnitB's output becomes the failure message.
    Post("Unit Scene Manager", cSceneManager::P_RECALL, Word(0));
    QVERIFY2(watcher.Next(
                 [](const sFrame& f) {
                     return f.mMethod == LAST_NO_UNDO_SCENE && f.mData.size() >= 2 && Word(f.mData, 0) == 3;
                 },
                 frame),
             mUnits->Output(0).right(2000).constData());
    // The worker is gone once it has sent.
    QTRY_COMPARE_WITH_TIMEOUT(WorkerSlots(), 0, WAIT_MS);
}

ZRM_TEST_MAIN(tst_EmbeddedRecallUnits)

} // namespace ZRM_TOPIC

#include "tst_embeddedrecallunits.moc"
