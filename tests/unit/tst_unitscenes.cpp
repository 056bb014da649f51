// The unit scene manager on the in-process unit, driven by a probe client:
// store and recall through the recall filters, undo, the power-up scene,
// the capture list, copy and paste, embedded-recall removal, downloads,
// uploads (and those not stored) and the transfer self-test, refused
// deletes and other requests whose file storage refuses, edits answered
// only once written, damaged scene files, answers owed to a connection
// that ended, uploads and updates of two connections at once, scene
// update, the current settings across a configuration change, the
// scene-header cache, and hostile requests.

#include "ParamWriteWatch.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "audio/cMixer.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "controllers/cIPCtlrManagerHolderBase.h"
#include "cMainframeSceneHeaderGetter.h"
#include "controllers/cIPCtlrMainframeSceneHeaderGetter.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSceneUploaderDownloader.h"
#include "cSystemBuilder.h"
#include "processing/cDelay.h"
#include "scenes/cSceneManagerIntermediate.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "FullVolume.h"
#include "ReadOnlyMount.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
constexpr UWORD OK = M_REPLY_OK;
constexpr UWORD FAIL = M_REPLY_FAIL;
constexpr int FILTERS = cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS;
// Scene file bytes around the data: version, header, filters, data framing.
constexpr qint64 FILE_OVERHEAD = 1 + 326 + 26916 + 6;
// Two remote connections and the handle of the sender on each.
constexpr UWORD CONNECTION_A = 7;
constexpr UWORD CONNECTION_B = 8;
constexpr UWORD CONNECTION_C = 9;
constexpr UWORD REMOTE_HANDLE = 0x0123;

cNetObject* Find(const char* name)
{
    return gRegistryRouter->FindObjectByName(name);
}

void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

QByteArray Word(int value)
{
    return QByteArray() + char((value >> 8) & 0xFF) + char(value & 0xFF);
}

QByteArray Long(ULONG value)
{
    return Word(int(value >> 16)) + Word(int(value & 0xFFFF));
}

// One scene record: length word, name with NUL, status.
QByteArray Record(const char* name, const QByteArray& status)
{
    const QByteArray body = QByteArray(name) + '\0' + status;
    return Word(body.size()) + body;
}

// A scene header in message form.
QByteArray Header(const char* name, bool locked = false, bool hasData = true, bool embedded = false)
{
    cSceneHeader h;
    h.SetName(name);
    h.mLocked = locked;
    h.mHasData = hasData;
    h.mHasEmbeddedRecall = embedded;
    cTBNetMessage m;
    h.CreateTBNetMessage(m);
    return Payload(m);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A scene's stream form.
QByteArray SceneBytes(const cScene& scene)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    buffer << scene;
    return bytes;
}

// How storage refuses a save.
enum eRefusal { READ_ONLY_FOLDER, FULL_VOLUME };
// How a scene file is damaged.
enum eDamage { EMPTY_FILE, CUT_IN_THE_DATA, CUT_AFTER_THE_HEADER, WRONG_VERSION, BYTES_AFTER };

QByteArray Damaged(const QByteArray& file, int damage)
{
    switch (damage) {
    case EMPTY_FILE:
        return QByteArray();
    case CUT_IN_THE_DATA:
        return file.left(file.size() - 10);
    case CUT_AFTER_THE_HEADER:
        return file.left(327 + 10);
    case WRONG_VERSION:
        return QByteArray(1, '\x02') + file.mid(1);
    default:
        return file + "more";
    }
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// How an upload into scene 9 ends up not stored.
enum eUnstored { STORAGE_REFUSES, SLICE_PAST_LENGTH, LENGTH_TOO_LONG, LEFT_UNFINISHED };
// What ends the refusals afterwards.
enum eReplaced { BY_UPLOAD, BY_STORE, BY_PASTE, BY_DELETE };
// What connection A does while connection B uploads or updates.
enum eOther { GOES_QUIET, LEAVES, MIXES_IN, APPLIES_WITHOUT_SCOPE, APPLIES_MANUALLY, UPLOADS, TRICKLES };

// The blocks (264) of a whole upload.
QList<QByteArray> UploadBlocks(const QByteArray& header, const QByteArray& data)
{
    QList<QByteArray> blocks{header, QByteArray(FILTERS, 1), Long(ULONG(data.size()))};
    for (int offset = 0; offset < data.size(); offset += 35000)
        blocks << data.mid(offset, 35000);
    return blocks;
}
} // namespace

class tst_UnitScenes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storeAndRecallHonourSafes();
    void quickRecallsRunInOrderAfterTheUndoStore();
    void emptySceneRecallTouchesNothing();
    void requestsWhileStoringWaitTheirTurn();
    void lockedSceneRefusesEdits();
    void storeKeepsRecordsAheadAndNamesTheScene();
    void undoRestoresTheSceneBeforeTheRecall();
    void recallCrossfadesAndUndoJumpsBack();
    void captureList();
    void currentSettingsStoreCompletes();
    void powerupSceneSurvivesRestart();
    void damagedSentinelsMeanNoPowerupScene();
    void pasteAndEmbeddedRecallRemoval();
    void downloadsAndFilterWrites();
    void transferBlocks();
    void transferSelfTest();
    void configurationChangeCarriesTheSettings();
    void configurationChangeWaitsForAStore();
    void configurationChangeGivesUp();
    void sceneUpdate();
    void headerGetter();
    void headerGetterResumesAfterAFailure_data();
    void headerGetterResumesAfterAFailure();
    void headerGetterMergesRepeatsWhileWaiting_data();
    void headerGetterMergesRepeatsWhileWaiting();
    void hostileRequests_data();
    void hostileRequests();
    void unstoredUploadRefusesItsHeader_data();
    void unstoredUploadRefusesItsHeader();
    void refusedUploadsAreToldOncePerCause_data();
    void refusedUploadsAreToldOncePerCause();
    void refusedDeleteKeepsTheScene();
    void unstoredRequestChangesNothing_data();
    void unstoredRequestChangesNothing();
    void refusedSelfTestDownloadEndsTheUpload();
    void damagedSceneIsNoScene_data();
    void damagedSceneIsNoScene();
    void damagedSceneIsNotRecalled_data();
    void damagedSceneIsNotRecalled();
    void editsAnsweredOnlyWhenWritten_data();
    void editsAnsweredOnlyWhenWritten();
    void answersOfAnEndedConnectionGoNowhere_data();
    void answersOfAnEndedConnectionGoNowhere();
    void headerGetterKeepsARefusedScenesName();
    void uploadBelongsToItsSender_data();
    void uploadBelongsToItsSender();
    void updateLeavesOtherConnectionsAlone_data();
    void updateLeavesOtherConnectionsAlone();
    void configurationChangeWaitsForAnotherUpload_data();
    void configurationChangeWaitsForAnotherUpload();
    void objectThatDoesNotAnswerHoldsNobody_data();
    void objectThatDoesNotAnswerHoldsNobody();
    void addsOfOneConnectionHoldNobody_data();
    void addsOfOneConnectionHoldNobody();
    void waitingRecallsAreBounded_data();
    void waitingRecallsAreBounded();
    void addsNamingOneSilentObjectAfterAnother_data();
    void addsNamingOneSilentObjectAfterAnother();
    void waitingRequestsKeepTheirOrderAndARefusalSaysWhy();
    void uploadIntoAPresetBeingRecalledIsStoredAfterIt_data();
    void uploadIntoAPresetBeingRecalledIsStoredAfterIt();
    void uploadsKeptAsideAreBoundedPerConnection();
    void recallCompleteNamesTheRecalledPreset_data();
    void recallCompleteNamesTheRecalledPreset();

private:
    void Build();
    void Destroy();
    cUnitSceneManager* Manager() const { return mBox->GetUnitSceneManager(); }
    UWORD ManagerHandle() const { return Manager()->GetHandle(); }
    // Sends from the client and delivers everything that follows.
    void Send(UWORD method, const QByteArray& payload = QByteArray());
    void SendTo(const char* object, UWORD method, const QByteArray& payload);
    // Queues without delivering.
    void Post(UWORD method, const QByteArray& payload = QByteArray());
    void Subscribe(UWORD method);
    // Payloads the client received on method, in order; cleared by Clear.
    QList<QByteArray> Got(UWORD method) const;
    QList<UWORD> Words(UWORD method) const;
    void Clear() { mClient->mReceived.clear(); }
    // A parameter's current value, read as a new subscriber would get it.
    QByteArray Read(const char* object, UWORD parameter);
    void SetInputLevel(int input, int value) { SendTo("Mixer", UWORD(0x7000 + input), Word(value)); }
    int InputLevel(int input);
    // A whole scene uploaded from the client.
    void Upload(UWORD scene, const QByteArray& header, const QByteArray& data,
                const QByteArray& filters = QByteArray(FILTERS, 1));
    QByteArray StoredData(UWORD scene);
    // A store, then a recall filter set with nothing safe.
    void StoreUnfiltered(UWORD scene);
    void Configure(int zones, bool atOnce = true);
    // Queues a request of remote connection (one handle on every
    // connection: the connection alone tells the senders apart).
    void PostFrom(UWORD connection, UWORD method, const QByteArray& payload = QByteArray());
    // The methods of what the manager sent to remote connection, in order.
    QList<UWORD> AnswersTo(UWORD connection) const;
    void Ticks(int count);
    // Runs work with the scenes folder read-only, its files still writable.
    // A failure here fails the caller's test: it checks
    // QTest::currentTestFailed() afterwards.
    template <typename F> void WithReadOnlyScenes(F&& work);
    // Runs work with storage refusing every save: the scenes folder
    // read-only, or its volume (mounted by the caller) full. Checked as
    // WithReadOnlyScenes is.
    template <typename F> void Refusing(int refusal, cFullVolume* volume, F&& work);

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mClient;
    std::unique_ptr<cRecordingLogger> mLogger;
};

void tst_UnitScenes::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
}

void tst_UnitScenes::init()
{
    QDir(cFileLocations::DataDirectory()).removeRecursively();
    QDir(cFileLocations::PersistentDataDirectory()).removeRecursively();
    mLogger.reset(new cRecordingLogger());
    mScope.reset(new cRegistryScope(true));
    Build();
}

void tst_UnitScenes::cleanup()
{
    Destroy();
    mScope.reset();
    mLogger.reset();
}

void tst_UnitScenes::Build()
{
    {
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr));
        mClient.reset(new cProbeObject("Scene Test Client", 16));
    }
    Settle();
}

void tst_UnitScenes::Destroy()
{
    cSyscallPollLocker lock;
    mClient.reset();
    mBox.reset();
    Settle();
}

void tst_UnitScenes::Post(UWORD method, const QByteArray& payload)
{
    gRegistryRouter->PostLocalMessage(Message(ManagerHandle(), mClient->GetHandle(), method, payload));
}

void tst_UnitScenes::Send(UWORD method, const QByteArray& payload)
{
    Post(method, payload);
    Settle();
}

void tst_UnitScenes::SendTo(const char* object, UWORD method, const QByteArray& payload)
{
    cNetObject* target = Find(object);
    QVERIFY2(target, object);
    PostAndPoll(Message(target->GetHandle(), mClient->GetHandle(), method, payload));
}

void tst_UnitScenes::Subscribe(UWORD method)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, ManagerHandle(), 0, mClient->GetHandle(), method,
                                method, 0, 0));
}

QList<QByteArray> tst_UnitScenes::Got(UWORD method) const
{
    QList<QByteArray> out;
    for (const cTBNetMessage& m : mClient->mReceived)
        if (m.mMethod == method)
            out << Payload(m);
    return out;
}

QList<UWORD> tst_UnitScenes::Words(UWORD method) const
{
    QList<UWORD> out;
    for (const QByteArray& p : Got(method))
        if (p.size() >= 2)
            out << UWORD((UBYTE(p[0]) << 8) | UBYTE(p[1]));
    return out;
}

QByteArray tst_UnitScenes::Read(const char* object, UWORD parameter)
{
    cNetObject* target = Find(object);
    if (!target)
        return QByteArray();
    const size_t before = mClient->mReceived.size();
    {
        cSyscallPollLocker lock;
        target->UpdateNewObject(0, mClient->GetHandle(), 0x1FFF, parameter);
    }
    Poll();
    for (size_t i = before; i < mClient->mReceived.size(); ++i)
        if (mClient->mReceived[i].mMethod == 0x1FFF) {
            const QByteArray value = Payload(mClient->mReceived[i]);
            mClient->mReceived.erase(mClient->mReceived.begin() + long(i));
            return value;
        }
    return QByteArray();
}

int tst_UnitScenes::InputLevel(int input)
{
    const QByteArray value = Read("Mixer", UWORD(0x7000 + input));
    return value.size() >= 2 ? (UBYTE(value[0]) << 8) | UBYTE(value[1]) : -1;
}

void tst_UnitScenes::Upload(UWORD scene, const QByteArray& header, const QByteArray& data, const QByteArray& filters)
{
    Post(263, Word(scene));
    Post(264, header);
    Post(264, filters);
    Post(264, Long(ULONG(data.size())));
    for (int offset = 0; offset < data.size(); offset += 35000)
        Post(264, data.mid(offset, 35000));
    Settle();
}

QByteArray tst_UnitScenes::StoredData(UWORD scene)
{
    cUnitScene stored;
    cUnitSceneStorageManager().LoadScene(scene, stored);
    return QByteArray(reinterpret_cast<const char*>(stored.mData.GetBuffer()), int(stored.mData.GetLength()));
}

void tst_UnitScenes::StoreUnfiltered(UWORD scene)
{
    Send(258, Word(scene));
    Send(272, Word(scene) + QByteArray(FILTERS, 0));
}

template <typename F> void tst_UnitScenes::WithReadOnlyScenes(F&& work)
{
    cReadOnlyMount readOnly(cFileLocations::ScenesDirectory());
    QVERIFY2(readOnly.Holds(), readOnly.Why());
    work();
}

template <typename F> void tst_UnitScenes::Refusing(int refusal, cFullVolume* volume, F&& work)
{
    if (refusal == READ_ONLY_FOLDER) {
        WithReadOnlyScenes(work);
        return;
    }
    QVERIFY(volume);
    QVERIFY2(volume->Holds(), volume->Why());
    QVERIFY(volume->Fill());
    work();
    volume->Empty();
}

void tst_UnitScenes::PostFrom(UWORD connection, UWORD method, const QByteArray& payload)
{
    cTBNetMessage request = Message(ManagerHandle(), REMOTE_HANDLE, method, payload);
    request.mConnectionId = connection;
    gRegistryRouter->PostLocalMessage(request);
}

QList<UWORD> tst_UnitScenes::AnswersTo(UWORD connection) const
{
    QList<UWORD> methods;
    for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
        if (m.mConnectionId == connection && m.mDestination == REMOTE_HANDLE)
            methods << m.mMethod;
    return methods;
}

void tst_UnitScenes::Ticks(int count)
{
    for (int tick = 0; tick < count; ++tick)
        PostAndPoll(Message(REGISTRY_HANDLE, 0, M_REG_TICK, QByteArray()));
    Settle();
}

void tst_UnitScenes::Configure(int zones, bool atOnce)
{
    QByteArray m(98, 0);
    m[0] = char(zones);
    m[97] = char(atOnce ? 1 : 0);
    SendTo("Mixer Configuration", 0x1000, m);
    Settle();
}

// ---------------------------------------------------------------------------

void tst_UnitScenes::storeAndRecallHonourSafes()
{
    for (UWORD p : {0x1003, 0x1004, 0x1005})
        Subscribe(p);
    SetInputLevel(0, 0x8000);
    SetInputLevel(1, 0x8000);

    Clear();
    Send(258, Word(0));
    QCOMPARE(Got(OK).size(), 1);
    QVERIFY(Got(FAIL).isEmpty());
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    const QByteArray data = StoredData(0);
    QCOMPARE(QFileInfo(cUnitSceneStorageManager::SceneFilePath(0)).size(), FILE_OVERHEAD + data.size());
    QCOMPARE(QFileInfo(cUnitSceneStorageManager::SceneFilePath(0)).fileName(), QStringLiteral("Scene 1.dat"));
    // Records in capture order; no show object in a user scene.
    QVERIFY(data.indexOf("Mix Delay, Zone 01") >= 0);
    QVERIFY(data.indexOf("Mix Delay, Zone 01") < data.indexOf(QByteArray("Channel Mapper")));
    QVERIFY(data.indexOf(QByteArray("Channel Mapper")) < data.indexOf(QByteArray("Mixer\0", 6)));
    QVERIFY(data.indexOf(QByteArray("Mixer\0", 6)) < data.indexOf(QByteArray("Source Select Controller 01")));
    QCOMPARE(data.indexOf("XOver Levels"), -1);
    QCOMPARE(data.indexOf("Metering Repeater"), -1);
    QCOMPARE(Words(0x1004), QList<UWORD>{0});

    // Input 2's level is safe in scene 0.
    QByteArray filters(FILTERS, 0);
    filters[210] = 1;
    Clear();
    Send(272, Word(0) + filters);
    QCOMPARE(Words(0x1004), QList<UWORD>{0});
    Clear();
    Send(271, Word(0));
    QCOMPARE(Got(OK), QList<QByteArray>{filters});
    Clear();
    Send(260, Word(0));
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(int(Got(OK)[0][324]), 1); // filtersSet
    QCOMPARE(Got(OK)[0].left(9), QByteArray("Preset 1\0", 9));

    SetInputLevel(0, 0x7000);
    SetInputLevel(1, 0x7000);
    Clear();
    Post(0x1000, Word(0));
    Settle();
    // 4101 once the recall starts, after the undo store; 4099 comes last.
    QCOMPARE(Words(0x1005), QList<UWORD>{0});
    QCOMPARE(InputLevel(0), 0x8000);
    QCOMPARE(InputLevel(1), 0x7000);
    QCOMPARE(Words(0x1003), QList<UWORD>{0});
    QCOMPARE(mClient->mReceived.back().mMethod, UWORD(0x1003));

    Clear();
    Send(273);
    QCOMPARE(InputLevel(0), 0x7000);
    QCOMPARE(Words(0x1005), QList<UWORD>{0});
    QCOMPARE(Manager()->GetCurrentScene(), UWORD(0));
}

void tst_UnitScenes::quickRecallsRunInOrderAfterTheUndoStore()
{
    for (UWORD p : {0x1003, 0x1005, 0x100B})
        Subscribe(p);
    for (int s = 1; s <= 3; ++s) {
        SetInputLevel(0, 0x8000 + s);
        StoreUnfiltered(UWORD(s));
    }
    SetInputLevel(0, 0x7000);
    Clear();
    mLogger->Clear();
    for (int s = 1; s <= 3; ++s)
        Post(0x1000, Word(s));
    Poll();
    QCOMPARE(Words(0x1005), (QList<UWORD>{1, 2, 3}));
    QCOMPARE(Words(0x100B), (QList<UWORD>{1, 2, 3}));
    QCOMPARE(Words(0x1003), QList<UWORD>{3});
    QCOMPARE(mLogger->Count("Preset Recall: "), 3);
    QVERIFY(mLogger->Contains("Preset Recall: 2"));
    QVERIFY(mLogger->Contains("Preset Recall: 4"));
    QCOMPARE(InputLevel(0), 0x8003);
    // Each recall stores its undo point as it starts, waiting or not: undo
    // goes back to what the one before the last left.
    Send(273);
    QCOMPARE(InputLevel(0), 0x8002);
}

void tst_UnitScenes::emptySceneRecallTouchesNothing()
{
    Subscribe(0x1003);
    SetInputLevel(0, 0x7000);
    Clear();
    Send(0x1002, Word(42));
    QCOMPARE(Words(0x1003), QList<UWORD>{42});
    QCOMPARE(InputLevel(0), 0x7000);
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    QVERIFY(!QFile::exists(cUnitSceneStorageManager::SceneFilePath(42)));
}

void tst_UnitScenes::requestsWhileStoringWaitTheirTurn()
{
    // 257 during a store waits for it; 256 joins the queue behind it; each
    // is answered by its result, in order.
    Send(258, Word(5));
    Clear();
    mLogger->Clear();
    Post(258, Word(5));
    // A level write queued behind the store: the store's request to the
    // mixer waits behind it, and the store is still running when 257 comes.
    gRegistryRouter->PostLocalMessage(Message(Find("Mixer")->GetHandle(), mClient->GetHandle(), 0x7000, Word(0x8000)));
    Post(257, Word(5) + QByteArray("Mixer\0", 6));
    Post(256, Word(6) + QByteArray("Mixer\0", 6));
    Subscribe(0x1004);
    Settle();
    QVERIFY(!mLogger->Contains("Cannot do this operation"));
    QVERIFY(Got(FAIL).isEmpty());
    QCOMPARE(Got(OK).size(), 3);
    // Both scenes report their headers: the add its new scene, the store
    // its own scene although the add loaded another meanwhile.
    QVERIFY(Words(0x1004).contains(5));
    QVERIFY(Words(0x1004).contains(6));
    // The removal came after the store and took the mixer out of what it
    // stored.
    cUnitScene five;
    cUnitSceneStorageManager().LoadScene(5, five);
    QCOMPARE(cSceneManager::FindRecord(five.mData, "Mixer"), -1L);
    QVERIFY(cSceneManager::FindRecord(five.mData, "Channel Mapper") >= 0);
    QVERIFY(StoredData(6).startsWith(Word(0)) == false);
    QCOMPARE(StoredData(6).mid(2, 6), QByteArray("Mixer\0", 6));

    // 256 replaces the record in place.
    const int length = StoredData(6).size();
    SetInputLevel(0, 0x7100);
    Clear();
    Send(256, Word(6) + QByteArray("Mixer\0", 6));
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(StoredData(6).size(), length);
}

void tst_UnitScenes::lockedSceneRefusesEdits()
{
    Send(258, Word(8));
    const QByteArray before = StoredData(8);
    Send(270, Word(8) + QByteArray(1, 1));
    SetInputLevel(0, 0x7123);
    for (const QByteArray& request :
         {Word(8), Word(8) + QByteArray("Mixer\0", 6), Word(8) + QByteArray("New\0", 4)}) {
        Clear();
        Send(request.size() == 2 ? 258 : request.startsWith(Word(8) + "Mixer") ? 256 : 268, request);
        QCOMPARE(Got(FAIL).size(), 1);
    }
    Clear();
    Send(259, Word(8));
    QCOMPARE(Got(FAIL).size(), 1);
    QCOMPARE(StoredData(8), before);
    Send(270, Word(8) + QByteArray(1, 0));
    Clear();
    Send(259, Word(8));
    QCOMPARE(Got(OK).size(), 1);
    QVERIFY(!QFile::exists(cUnitSceneStorageManager::SceneFilePath(8)));
}

void tst_UnitScenes::storeKeepsRecordsAheadAndNamesTheScene()
{
    const QByteArray kept = Record("Custom IP Send", "ip") + Record("Mixer", "old") + Record("Scene Custom MIDI", "m");
    Upload(3, Header(""), kept);
    QCOMPARE(StoredData(3), kept);
    Send(258, Word(3));
    const QByteArray data = StoredData(3);
    QVERIFY(data.startsWith(Record("Custom IP Send", "ip") + Record("Scene Custom MIDI", "m")));
    QVERIFY(data.indexOf(Record("Mixer", "old")) < 0);
    Clear();
    Send(260, Word(3));
    QCOMPARE(Got(OK)[0].left(9), QByteArray("Preset 4\0", 9));
}

void tst_UnitScenes::undoRestoresTheSceneBeforeTheRecall()
{
    Subscribe(0x1005);
    SetInputLevel(0, 0x8003);
    StoreUnfiltered(3);
    SetInputLevel(0, 0x8007);
    StoreUnfiltered(7);
    Send(0x1000, Word(3));
    SetInputLevel(0, 0x7777);
    Send(0x1000, Word(7));
    QCOMPARE(InputLevel(0), 0x8007);
    Clear();
    Send(273);
    QCOMPARE(InputLevel(0), 0x7777);
    QCOMPARE(Words(0x1005).last(), UWORD(7));
}

// An input's crossfade time (frames, as the crossfade page writes it) makes
// a recall ramp the level on the mixer's ticks; undoing that recall jumps
// back at once.
void tst_UnitScenes::recallCrossfadesAndUndoJumpsBack()
{
    cNetObject* mixer = Find("Mixer");
    QVERIFY(mixer);
    SendTo("Mixer", 0x7040, Word(50));
    QCOMPARE(Read("Mixer", 0x7040), Word(50));
    SetInputLevel(0, 0x8000);
    StoreUnfiltered(1);
    SetInputLevel(0, 0x7000);
    QCOMPARE(InputLevel(0), 0x7000);

    Send(0x1000, Word(1));
    int ticks = 0;
    int previous = InputLevel(0);
    QVERIFY(previous < 0x8000);
    while (InputLevel(0) != 0x8000 && ticks < 200) {
        {
            cSyscallPollLocker lock;
            mixer->ActionTick();
        }
        Poll();
        ++ticks;
        const int now = InputLevel(0);
        QVERIFY2(now >= previous, "the ramp only rises");
        previous = now;
    }
    QCOMPARE(InputLevel(0), 0x8000);
    QVERIFY2(ticks >= 45 && ticks <= 60, qPrintable(QString::number(ticks)));

    Send(273);
    QCOMPARE(InputLevel(0), 0x7000);
}

void tst_UnitScenes::captureList()
{
    QByteArray m(98, 0);
    m[0] = 2;
    m[1] = 3;
    m[97] = 1;
    SendTo("Mixer Configuration", 0x1000, m);
    Settle();
    const std::vector<std::string> names = Manager()->ObjectNames(0);
    QCOMPARE(int(names.size()), 16 + 24 + 1536);
    QCOMPARE(names[0], std::string("Mix Delay, Zone 01"));
    QCOMPARE(names[15], std::string("Limiter, Zone 02"));
    QCOMPARE(names[16], std::string("Mix Delay, XOver Zone 01 Way 01 - 03"));
    QCOMPARE(names[39], std::string("Limiter, XOver Zone 01 Way 03 - 03"));
    QCOMPARE(names[40], std::string("Channel Mapper"));
    QCOMPARE(names.back(), std::string("level Sensing Soft Switch Manager"));
    const std::vector<std::string> current = Manager()->ObjectNames(0xFFFE);
    QCOMPARE(int(current.size()), int(names.size()) + 17 + 64);
    QCOMPARE(current[names.size()], std::string("Audio Clock Source"));
    QCOMPARE(current[names.size() + 16], std::string("Unit Scene Manager"));
    QCOMPARE(current.back(), std::string("XOver Levels 64"));
}

void tst_UnitScenes::currentSettingsStoreCompletes()
{
    StoreUnfiltered(3);
    Send(0x1000, Word(3));
    Clear();
    Send(261, Word(0xFFFE));
    // A save of the current settings recalls nothing: the last recalled
    // scene is still named.
    QCOMPARE(Manager()->GetLastRecalledScene(), UWORD(3));
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    const QList<QByteArray> blocks = Got(OK);
    QVERIFY(blocks.size() >= 4);
    QCOMPARE(blocks[0].size(), 326);
    QCOMPARE(blocks[1].size(), FILTERS);
    QCOMPARE(blocks[2].size(), 4);
    QByteArray data;
    for (int i = 3; i < blocks.size(); ++i) {
        QVERIFY(blocks[i].size() <= 35000);
        data += blocks[i];
    }
    QCOMPARE(ULONG(data.size()), (ULONG(UBYTE(blocks[2][0])) << 24) | (ULONG(UBYTE(blocks[2][1])) << 16)
                                     | (ULONG(UBYTE(blocks[2][2])) << 8) | ULONG(UBYTE(blocks[2][3])));
    QVERIFY(data.indexOf("XOver Levels 64") >= 0);
    QVERIFY(data.indexOf(Record("Unit Scene Manager", QByteArray(1, 1) + Word(0xFFFF))) >= 0);

    // Restoring them replaces what that recall set.
    Upload(0xFFFE, blocks[0], data);
    QCOMPARE(Manager()->GetLastRecalledScene(), UWORD(0xFFFF));
}

void tst_UnitScenes::powerupSceneSurvivesRestart()
{
    Subscribe(0x1001);
    SetInputLevel(0, 0x8011);
    StoreUnfiltered(11);
    Clear();
    Send(0x1001, Word(11));
    QCOMPARE(Manager()->GetPowerupScene(), UWORD(11));
    // Method 10 informs only a change.
    Send(10, QByteArray(1, 1) + Word(11));
    QVERIFY(Words(0x1001).isEmpty());
    Send(10, QByteArray(1, 2) + Word(12));
    QVERIFY(mLogger->Contains("Version number mismatch, Version  = 2"));
    QCOMPARE(Manager()->GetPowerupScene(), UWORD(11));
    SetInputLevel(0, 0x7011);

    Destroy();
    Build();
    QCOMPARE(Manager()->GetPowerupScene(), UWORD(11));
    QCOMPARE(Manager()->GetCurrentScene(), UWORD(11));
    QCOMPARE(InputLevel(0), 0x8011);
    // The undo store ran before the recall.
    QVERIFY(Manager()->UndoScene().mData.GetLength() > 0);
}

void tst_UnitScenes::damagedSentinelsMeanNoPowerupScene()
{
    SetInputLevel(0, 0x8011);
    Send(258, Word(11));
    Send(0x1001, Word(11));
    qint64 from = 0, to = 0;
    for (const cKVBox::sLayoutMark& mark : mBox->GetLayoutMarks()) {
        if (std::strcmp(mark.mStep, "unit scene manager") == 0)
            to = mark.mOffset;
        else if (!to)
            from = mark.mOffset;
    }
    QVERIFY(to > from);
    Destroy();
    QFile file(cFileLocations::NonVolatileFilePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const UWORD sentinel = cUnitSceneManager::SENTINEL_BEGINNING;
    const int at = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(&sentinel), 2), int(from));
    QVERIFY(at >= 0 && at < to);
    file.seek(at);
    file.write(QByteArray(2, 0));
    file.close();

    Build();
    QCOMPARE(Manager()->GetPowerupScene(), UWORD(0xFFFF));
    QCOMPARE(Manager()->GetCurrentScene(), UWORD(0xFFFF));
}

void tst_UnitScenes::pasteAndEmbeddedRecallRemoval()
{
    Subscribe(0x1004);
    const QByteArray body = Record("Embedded Scene Recall", "e1") + Record("Mixer", "x")
        + Record("Embedded Scene Recall", "e2");
    Upload(20, Header("Source", false, true, true), body);
    // Paste onto an unnamed scene with a description of its own.
    Upload(21, Header(""), Record("Mixer", "y"));
    Send(269, Word(21) + QByteArray("Kept words\0", 11));
    Send(265, Word(20));
    Clear();
    Send(266, Word(21));
    QCOMPARE(Words(0x1004), QList<UWORD>{21});
    Send(260, Word(21));
    const QByteArray header = Got(OK).last();
    QCOMPARE(header.left(9), QByteArray("Scene 22\0", 9));
    QCOMPARE(header.mid(21, 11), QByteArray("Kept words\0", 11));
    QCOMPARE(int(header[325]), 0);
    QCOMPARE(StoredData(21), Record("Mixer", "x"));

    // Index 1 of two: the flag stays; the last one clears it.
    Clear();
    Send(267, Word(20) + Word(1));
    QCOMPARE(StoredData(20), Record("Embedded Scene Recall", "e1") + Record("Mixer", "x"));
    QVERIFY(Words(0x1004).isEmpty());
    Send(267, Word(20) + Word(5));
    QVERIFY(mLogger->Contains("Ask to remove embedded recall that doesn't exist - EmbeddedRecallNumber = 5"));
    Send(267, Word(20) + Word(0));
    QCOMPARE(Words(0x1004), QList<UWORD>{20});
    Clear();
    Send(260, Word(20));
    QCOMPARE(int(Got(OK).last()[325]), 0);
}

void tst_UnitScenes::downloadsAndFilterWrites()
{
    Subscribe(0x1004);
    Clear();
    Send(261, Word(600));
    QVERIFY(mClient->mReceived.empty());

    // An absent scene: empty header, every filter set, length 0.
    Send(261, Word(30));
    QCOMPARE(Got(OK).size(), 3);
    QCOMPARE(Got(OK)[1], QByteArray(FILTERS, 1));
    QCOMPARE(Got(OK)[2], Long(0));

    // The current settings wait for a store under way: its answer, then
    // theirs (header, filters, length and data).
    Clear();
    Post(258, Word(30));
    Post(261, Word(0xFFFE));
    Settle();
    QVERIFY(Got(FAIL).isEmpty());
    QVERIFY(Got(OK).size() > 4);
    QVERIFY(Got(OK)[0].isEmpty());
    QCOMPARE(Got(OK)[1].size(), 326);

    QByteArray some(FILTERS, 0);
    some[300] = 1;
    Send(272, Word(30) + some);
    Clear();
    Send(272, Word(30) + QByteArray(FILTERS, 0));
    QCOMPARE(Words(0x1004), QList<UWORD>{30});
    Send(260, Word(30));
    QCOMPARE(int(Got(OK).last()[324]), 0);

    // Object download: exactly the record's status, FAIL when absent.
    Upload(31, Header("x"), Record("Mixer", "abc") + Record("Mix", "de"));
    Clear();
    Send(262, Word(31) + QByteArray(1, 3) + "Mix");
    Send(262, Word(31) + QByteArray(1, 4) + "Mixe");
    QCOMPARE(Got(OK), QList<QByteArray>{"de"});
    QCOMPARE(Got(FAIL).size(), 1);
}

void tst_UnitScenes::transferBlocks()
{
    cProbeObject target("Upload Target", 1);
    cUnitScene scene;
    cSceneUploaderDownloader transfer(scene);
    transfer.SendScene(0, target.GetHandle(), 9);
    Poll();
    QCOMPARE(int(target.mReceived.size()), 4);
    QCOMPARE(target.mReceived[0].mMethod, UWORD(263));
    QCOMPARE(Payload(target.mReceived[0]), Word(9));
    QCOMPARE(target.mReceived[3].mMethod, UWORD(264));
    QCOMPARE(Payload(target.mReceived[3]), Long(0));

    target.mReceived.clear();
    scene.mData.SetLength(70001);
    transfer.SendScene(0, target.GetHandle(), 9);
    Poll();
    QCOMPARE(int(target.mReceived.size()), 7);
    QCOMPARE(int(target.mReceived[4].GetLength()), 35000);
    QCOMPARE(int(target.mReceived[5].GetLength()), 35000);
    QCOMPARE(int(target.mReceived[6].GetLength()), 1);

    // The download side is complete after the length for an empty scene.
    cUnitScene received;
    cSceneUploaderDownloader download(received);
    download.NewScene();
    QVERIFY(!download.SceneGotInfo(Message(0, 0, OK, Header("Down"))));
    QVERIFY(!download.SceneGotInfo(Message(0, 0, OK, QByteArray(FILTERS, 0))));
    QVERIFY(download.SceneGotInfo(Message(0, 0, OK, Long(0))));
    QCOMPARE(received.mHeader.Name(), QStringLiteral("Down"));
    // A wrong-sized block abandons the download, and what was taken of it
    // goes: the scene does not keep the header of the download before.
    download.NewScene();
    QVERIFY(!download.SceneGotInfo(Message(0, 0, OK, QByteArray(100, 0))));
    QVERIFY(download.IsAbandoned());
    QCOMPARE(received.mHeader.Name(), QString());
}

void tst_UnitScenes::transferSelfTest()
{
    Subscribe(0x1004);
    SetInputLevel(0, 0x8123);
    Send(258, Word(0));
    Clear();
    Send(274);
    QVERIFY(Words(0x1004).contains(501));
    QVERIFY(QFile::exists(cFileLocations::ScenesDirectory() + "Scene 502.dat"));
    QCOMPARE(StoredData(501), StoredData(0));
    QVERIFY(!Manager()->IsUploading());

    // While another connection's upload runs the self-test is refused, and
    // that upload goes on.
    const QList<QByteArray> fromA = UploadBlocks(Header("From A"), Record("Mixer", "a"));
    PostFrom(CONNECTION_A, 263, Word(9));
    PostFrom(CONNECTION_A, 264, fromA[0]);
    Settle();
    Clear();
    Send(274);
    QCOMPARE(Got(FAIL).size(), 1);
    for (const QByteArray& block : fromA.mid(1))
        PostFrom(CONNECTION_A, 264, block);
    Settle();
    QVERIFY(!Manager()->IsUploading());
    QCOMPARE(StoredData(9), Record("Mixer", "a"));
}

void tst_UnitScenes::configurationChangeCarriesTheSettings()
{
    Configure(8);
    const auto delay = [](int zone) {
        return dynamic_cast<cDelay*>(Find(qPrintable(QStringLiteral("Mix Delay, Zone %1").arg(zone, 2, 10, QChar('0')))));
    };
    QVERIFY(delay(1) && delay(8));
    const UWORD base = delay(1)->GetDelay();
    {
        cSyscallPollLocker lock;
        for (int z = 1; z <= 8; ++z)
            delay(z)->SetDelay(UWORD(base + 100 * z));
    }
    mLogger->Clear();
    Configure(4, false);
    for (int i = 0; i < 10 && Manager()->GetState() != cSceneManager::STATE_IDLE; ++i)
        Settle();
    QCOMPARE(int(mBox->GetMixerConfiguration()->GetNumberOfZones()), 4);
    QVERIFY(!Find("Mix Delay, Zone 05"));
    for (int z = 1; z <= 4; ++z)
        QCOMPARE(delay(z)->GetDelay(), UWORD(base + 100 * z));
    QVERIFY(!mLogger->Contains("Mixer configuration change abandoned"));
}

void tst_UnitScenes::configurationChangeWaitsForAStore()
{
    Configure(8);
    Post(258, Word(40));
    QByteArray m(98, 0);
    m[0] = 6;
    gRegistryRouter->PostLocalMessage(
        Message(Find("Mixer Configuration")->GetHandle(), mClient->GetHandle(), 0x1000, m));
    Settle();
    cSceneManagerIntermediate* intermediate =
        dynamic_cast<cSceneManagerIntermediate*>(Find("Unit Scene Manager Intermediate"));
    QVERIFY(intermediate);
    // The download waited for the store rather than being refused.
    QVERIFY(!intermediate->IsWaitingToRetry());
    QVERIFY(QFile::exists(cUnitSceneStorageManager::SceneFilePath(40)));
    for (int tick = 0; tick < 30; ++tick)
        PostAndPoll(Message(REGISTRY_HANDLE, 0, M_REG_TICK, QByteArray()));
    Settle();
    QVERIFY(!intermediate->IsCollecting());
    QCOMPARE(int(mBox->GetMixerConfiguration()->GetNumberOfZones()), 6);
}

void tst_UnitScenes::configurationChangeGivesUp()
{
    Configure(8);
    // Objects on the capture list that never answer keep the manager busy
    // for a bound each, longer than the intermediate waits: they take the
    // places of the first three wall-controller slots.
    std::vector<std::unique_ptr<cProbeObject>> silent;
    for (const char* name : {"WC6 Manager 01", "WC6 Manager 02", "WC6 Manager 03"}) {
        QVERIFY2(Find(name), name);
        Find(name)->Unregister();
        silent.emplace_back(new cProbeObject(name, 1));
    }
    QVERIFY(3 * cSceneManager::ANSWER_BOUND_TICKS > cSceneManagerIntermediate::GIVE_UP_TICKS + 5);
    Subscribe(0x1007);
    Post(258, Word(41));
    Settle();
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, Find("Mixer Configuration")->GetHandle(), 0,
                                mClient->GetHandle(), 0x1000, 0x1000, 0, 0));
    Clear();
    QByteArray m(98, 0);
    m[0] = 6;
    gRegistryRouter->PostLocalMessage(Message(Find("Mixer Configuration")->GetHandle(), INVALID_HANDLE, 0x1000, m));
    Settle();
    for (int tick = 0; tick < cSceneManagerIntermediate::GIVE_UP_TICKS + 5; ++tick)
        PostAndPoll(Message(REGISTRY_HANDLE, 0, M_REG_TICK, QByteArray()));
    QVERIFY(mLogger->Contains("Mixer configuration change abandoned"));
    // The waiting actions were announced (4103) at the first tick.
    const QList<QByteArray> counts = Got(0x1007);
    QVERIFY(!counts.isEmpty());
    QCOMPARE(counts.first().size(), 4);
    QVERIFY(counts.first() != QByteArray(4, 0));
    QCOMPARE(int(mBox->GetMixerConfiguration()->GetNumberOfZones()), 8);
    const QList<QByteArray> informed = Got(0x1000);
    QVERIFY(!informed.isEmpty());
    QCOMPARE(int(informed.last()[0]), 8);
    QVERIFY(Find("Mix Delay, Zone 08"));
    // Unblock the store so the unit tears down cleanly (the answers of
    // those whose wait ended are dropped).
    for (const auto& object : silent)
        PostAndPoll(Message(ManagerHandle(), object->GetHandle(), FAIL, QByteArray()));
    Settle();
}

void tst_UnitScenes::sceneUpdate()
{
    for (UWORD p : {0x1008, 0x1009})
        Subscribe(p);
    // Automatic scope with only locked or empty scenes: OK, back to none,
    // every object told to stop.
    Send(258, Word(50));
    Send(270, Word(50) + QByteArray(1, 1));
    Send(277, QByteArray(1, 1));
    Clear();
    Send(279, QByteArray(1, 1));
    QCOMPARE(Got(0x1008).first(), QByteArray(1, 1));
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_AUTOMATIC));
    Clear();
    Send(280, Word(2) + Word(50) + Word(51));
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_NONE));
    QCOMPARE(Manager()->GetUpdateMode(), UBYTE(cSceneManager::UPDATE_NONE));
    QCOMPARE(Got(0x1009).last(), QByteArray(1, 2));
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));

    // No scope: traced and refused at once; nothing runs.
    Clear();
    mLogger->Clear();
    Send(280, Word(1) + Word(50));
    QVERIFY(mLogger->Contains("ApplySceneUpdate with no Scope"));
    QCOMPARE(Got(FAIL).size(), 1);
    QVERIFY(Got(OK).isEmpty());
    QVERIFY(!Manager()->IsUpdateRunning());

    // The client that set the automatic scope goes away.
    Send(279, QByteArray(1, 1));
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_AUTOMATIC));
    {
        cSyscallPollLocker lock;
        Manager()->ConnectionTerminated(0, true);
    }
    Settle();
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_NONE));
    QCOMPARE(Manager()->GetUpdateMode(), UBYTE(cSceneManager::UPDATE_NONE));
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    QCOMPARE(Manager()->GetQueuedActions(), size_t(0));
}

namespace
{
class cCountingGetter : public cMainframeSceneHeaderGetter
{
public:
    using cMainframeSceneHeaderGetter::cMainframeSceneHeaderGetter;
    void SceneHeaderRxed(UWORD scene) override { mScenes << scene; }
    QList<UWORD> mScenes;
};
} // namespace

void tst_UnitScenes::headerGetter()
{
    Send(268, Word(7) + QByteArray("Seven\0", 6));
    Send(268, Word(499) + QByteArray("Last\0", 5));
    std::unique_ptr<cCountingGetter> getter;
    {
        cSyscallPollLocker lock;
        getter.reset(new cCountingGetter("Counting Header Getter", ""));
    }
    // A change report during the fill is served after scene 499.
    gRegistryRouter->PostLocalMessage(Message(getter->GetHandle(), ManagerHandle(), 0x1000, Word(7)));
    Settle();
    QVERIFY(getter->IsFillComplete());
    QCOMPARE(getter->mScenes.size(), 501);
    QCOMPARE(getter->mScenes[7], UWORD(7));
    QCOMPARE(getter->mScenes.last(), UWORD(7));
    QCOMPARE(getter->GetSceneHeader(7)->Name(), QStringLiteral("Seven"));
    QCOMPARE(getter->GetSceneHeader(499)->Name(), QStringLiteral("Last"));
    QVERIFY(getter->GetSceneHeader(500) == nullptr);

    // Two reports for one scene, through the link: two fetches.
    getter->mScenes.clear();
    Send(268, Word(7) + QByteArray("Again\0", 6));
    Send(268, Word(7) + QByteArray("Twice\0", 6));
    QCOMPARE(getter->mScenes, (QList<UWORD>{7, 7}));
    QCOMPARE(getter->GetSceneHeader(7)->Name(), QStringLiteral("Twice"));
    QCOMPARE(Manager()->GetSceneName(7), std::string("Twice"));
    QCOMPARE(Manager()->GetSceneName(8), std::string());

    // A reply from another object is ignored.
    getter->mScenes.clear();
    PostAndPoll(Message(getter->GetHandle(), mClient->GetHandle(), OK, Header("Intruder")));
    QVERIFY(getter->mScenes.isEmpty());
    QCOMPARE(getter->GetSceneHeader(7)->Name(), QStringLiteral("Twice"));
    {
        cSyscallPollLocker lock;
        getter.reset();
    }

    // The controllers' cache hands every header to the holder.
    auto* holder = dynamic_cast<cIPCtlrManagerHolderBase*>(Find("IP Controller Holder"));
    QVERIFY(holder);
    const int seenBefore = holder->GetSceneHeadersSeen();
    std::unique_ptr<cIPCtlrMainframeSceneHeaderGetter> controllers;
    {
        cSyscallPollLocker lock;
        controllers.reset(new cIPCtlrMainframeSceneHeaderGetter(
            "Controller Header Getter", "", holder));
    }
    Settle();
    QVERIFY(controllers->IsFillComplete());
    QCOMPARE(holder->GetSceneHeadersSeen() - seenBefore, 500);
    cSyscallPollLocker lock;
    controllers.reset();
}

void tst_UnitScenes::headerGetterResumesAfterAFailure_data()
{
    QTest::addColumn<bool>("duringFill");
    QTest::addColumn<bool>("refused");
    QTest::newRow("short answer during the fill") << true << false;
    QTest::newRow("refusal during the fill") << true << true;
    QTest::newRow("short answer to a change") << false << false;
    QTest::newRow("refusal of a change") << false << true;
}

void tst_UnitScenes::headerGetterResumesAfterAFailure()
{
    QFETCH(bool, duringFill);
    QFETCH(bool, refused);
    // A scene manager of the test's own ("Fake " is the getter's prefix)
    // answers every header request, but the one for scene bad once badly.
    const UWORD bad = duringFill ? 3 : 7;
    bool failNext = duringFill;
    QList<UWORD> asked;
    std::unique_ptr<cProbeObject> manager;
    std::unique_ptr<cCountingGetter> getter;
    {
        cSyscallPollLocker lock;
        manager.reset(new cProbeObject("Fake Unit Scene Manager", 8));
        cProbeObject* fake = manager.get();
        fake->mOnMessage = [&, fake](const cTBNetMessage& request) {
            if (request.mMethod != cMainframeSceneHeaderGetter::HEADER_REQUEST_METHOD || request.GetLength() != 2)
                return;
            const UWORD scene = request.GetDataBufferUWORD(0);
            asked << scene;
            UWORD method = OK;
            QByteArray answer = Header((QByteArray("Scene ") + QByteArray::number(scene)).constData());
            if (failNext && scene == bad) {
                failNext = false;
                method = refused ? FAIL : OK;
                answer = refused ? QByteArray() : answer.left(10);
            }
            gRegistryRouter->PostLocalMessage(Message(request.mSource, fake->GetHandle(), method, answer));
        };
        getter.reset(new cCountingGetter("Resuming Header Getter", "Fake "));
    }
    auto report = [&](UWORD scene) {
        PostAndPoll(Message(getter->GetHandle(), manager->GetHandle(), PARAMETER_BASE, Word(scene)));
        Settle();
    };
    Settle();
    if (!duringFill) {
        QVERIFY(getter->IsFillComplete());
        getter->mScenes.clear();
        failNext = true;
        report(bad);
    }
    if (refused) {
        // A refusal is that scene's answer: the header held stays (none
        // yet during the fill) and the scenes after it are still fetched.
        QVERIFY(getter->IsFillComplete());
        QCOMPARE(getter->GetSceneHeader(bad)->Name(),
                 duringFill ? QString() : QStringLiteral("Scene %1").arg(bad));
        if (duringFill) {
            QCOMPARE(getter->mScenes.size(), 500);
            QCOMPARE(getter->GetSceneHeader(bad + 1)->Name(), QStringLiteral("Scene %1").arg(bad + 1));
        } else {
            QCOMPARE(getter->mScenes, QList<UWORD>{bad});
        }
        getter->mScenes.clear();
        report(8);
        QCOMPARE(getter->mScenes, QList<UWORD>{8});
        report(bad);
        QCOMPARE(getter->GetSceneHeader(bad)->Name(), QStringLiteral("Scene %1").arg(bad));
        cSyscallPollLocker lock;
        getter.reset();
        manager.reset();
        return;
    }
    // A malformed answer is not asked again at once, nor anything after it.
    QCOMPARE(asked.last(), bad);
    const int asks = int(asked.size());
    Settle();
    QCOMPARE(int(asked.size()), asks);
    QCOMPARE(getter->IsFillComplete(), !duringFill);

    // The next change report starts the traffic again.
    getter->mScenes.clear();
    report(8);
    QVERIFY(getter->IsFillComplete());
    QVERIFY(!getter->mScenes.isEmpty());
    QCOMPARE(getter->mScenes.last(), UWORD(8));
    QCOMPARE(getter->GetSceneHeader(8)->Name(), QStringLiteral("Scene 8"));
    if (duringFill) {
        // The fill went on from the scene that failed.
        QCOMPARE(getter->mScenes.size(), 500 - 3 + 1);
        QCOMPARE(getter->mScenes.first(), bad);
    } else {
        QCOMPARE(getter->mScenes, QList<UWORD>{8});
    }
    // And a report of the failed scene fetches it.
    getter->mScenes.clear();
    report(bad);
    QCOMPARE(getter->mScenes, QList<UWORD>{bad});
    QCOMPARE(getter->GetSceneHeader(bad)->Name(), QStringLiteral("Scene %1").arg(bad));
    cSyscallPollLocker lock;
    getter.reset();
    manager.reset();
}

void tst_UnitScenes::headerGetterMergesRepeatsWhileWaiting_data()
{
    // The scene whose header is being fetched when the burst comes, the
    // reports of the burst, and the fetches that follow it.
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QList<int>>("fetched");
    QTest::newRow("repeats of scenes waiting") << 5 << QList<int>{7, 7, 9, 7, 3, 9, 7, 3}
                                               << QList<int>{5, 7, 9, 3};
    // The answer in flight may predate the burst: one fetch more, no more.
    QTest::newRow("repeats of the scene being fetched") << 7 << QList<int>{7, 7, 7, 7} << QList<int>{7, 7};
}

// A fast renamer reports one scene many times while a fetch is out: each
// scene waiting is fetched once, with its newest header, and distinct
// scenes in the order they were first reported.
void tst_UnitScenes::headerGetterMergesRepeatsWhileWaiting()
{
    QFETCH(int, inFlight);
    QFETCH(QList<int>, reports);
    QFETCH(QList<int>, fetched);
    // A scene manager of the test's own that answers the fill at once and,
    // once holding is set, keeps each later request until released.
    bool holding = false;
    QList<UWORD> asked;
    QList<cTBNetMessage> held;
    int revision = 0;
    std::unique_ptr<cProbeObject> manager;
    std::unique_ptr<cCountingGetter> getter;
    {
        cSyscallPollLocker lock;
        manager.reset(new cProbeObject("Renamer Unit Scene Manager", 8));
        cProbeObject* fake = manager.get();
        fake->mOnMessage = [&, fake](const cTBNetMessage& request) {
            if (request.mMethod != cMainframeSceneHeaderGetter::HEADER_REQUEST_METHOD || request.GetLength() != 2)
                return;
            const UWORD scene = request.GetDataBufferUWORD(0);
            cTBNetMessage answer = Message(request.mSource, fake->GetHandle(), OK,
                                           Header(QByteArray("Scene ").append(QByteArray::number(scene)).constData()));
            if (!holding) {
                gRegistryRouter->PostLocalMessage(answer);
                return;
            }
            asked << scene;
            held << answer;
        };
        getter.reset(new cCountingGetter("Merging Header Getter", "Renamer "));
    }
    Settle();
    QVERIFY(getter->IsFillComplete());
    // Answers what is held, in turn, each read at the time it goes out:
    // the newest name of its scene.
    auto release = [&] {
        while (!held.isEmpty()) {
            cTBNetMessage answer = held.takeFirst();
            const QByteArray name = "Renamed " + QByteArray::number(revision);
            const QByteArray header = Header(name.constData());
            answer.SetLength(UWORD(header.size()));
            memcpy(answer.GetDataBuffer(), header.constData(), size_t(header.size()));
            PostAndPoll(answer);
            Settle();
        }
    };
    holding = true;
    getter->mScenes.clear();
    PostAndPoll(Message(getter->GetHandle(), manager->GetHandle(), PARAMETER_BASE, Word(inFlight)));
    QCOMPARE(asked, QList<UWORD>{UWORD(inFlight)});
    for (int scene : reports) {
        ++revision;
        PostAndPoll(Message(getter->GetHandle(), manager->GetHandle(), PARAMETER_BASE, Word(scene)));
    }
    QVERIFY(getter->GetQueuedChanges() <= size_t(1 + QSet<int>(reports.begin(), reports.end()).size()));
    release();
    QList<UWORD> expected;
    for (int scene : fetched)
        expected << UWORD(scene);
    QCOMPARE(asked, expected);
    QCOMPARE(getter->mScenes, expected);
    QCOMPARE(getter->GetQueuedChanges(), size_t(0));
    for (int scene : reports)
        QCOMPARE(getter->GetSceneHeader(UWORD(scene))->Name(), QStringLiteral("Renamed %1").arg(revision));
    cSyscallPollLocker lock;
    getter.reset();
    manager.reset();
}

void tst_UnitScenes::objectThatDoesNotAnswerHoldsNobody_data()
{
    // The request that first asks "WC6 Manager 01" for its status, and
    // whether the object then refuses at once or stays silent.
    QTest::addColumn<UWORD>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("refuses");
    // Whether the late answer never comes (the object may have ended, and
    // its handle be another object's), so that what it owes must be
    // forgotten in time.
    QTest::addColumn<bool>("neverAnswers");
    const QByteArray add = Word(5) + QByteArray("WC6 Manager 01\0", 15);
    QTest::newRow("add, object silent") << UWORD(256) << add << false << false;
    QTest::newRow("store, object silent") << UWORD(258) << Word(5) << false << false;
    QTest::newRow("add, object refuses") << UWORD(256) << add << true << false;
    QTest::newRow("add, late answer never comes") << UWORD(256) << add << false << true;
}

void tst_UnitScenes::objectThatDoesNotAnswerHoldsNobody()
{
    QFETCH(UWORD, method);
    QFETCH(QByteArray, payload);
    QFETCH(bool, refuses);
    QFETCH(bool, neverAnswers);
    // An object on the capture list that answers only when told to.
    Find("WC6 Manager 01")->Unregister();
    cProbeObject silent("WC6 Manager 01", 1);
    const auto asked = [&] {
        int count = 0;
        for (const cTBNetMessage& m : silent.mReceived)
            count += m.mMethod == M_ALL_GET_CURRENT_STORE ? 1 : 0;
        return count;
    };
    const auto answer = [&](UWORD how, const QByteArray& status) {
        gRegistryRouter->PostLocalMessage(Message(ManagerHandle(), silent.GetHandle(), how, status));
        Settle();
    };
    const auto tick = [&] {
        {
            cSyscallPollLocker lock;
            Manager()->ActionTick();
        }
        Settle();
    };

    Clear();
    Send(method, payload);
    QCOMPARE(asked(), 1);
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    if (refuses) {
        answer(FAIL, QByteArray());
    } else {
        // Waited for up to the bound, then taken as refused.
        for (int i = 1; i < cSceneManager::ANSWER_BOUND_TICKS; ++i)
            tick();
        QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
        QVERIFY(mClient->mReceived.empty());
        tick();
    }
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    // A single add is refused; a store leaves the object out.
    QCOMPARE(Got(method == 258 ? OK : FAIL).size(), 1);
    QCOMPARE(mClient->mReceived.size(), size_t(1));
    QCOMPARE(cSceneManager::FindRecord(Manager()->CurrentScene().mData, "WC6 Manager 01"), -1L);

    if (!refuses) {
        // While it owes the answer given up, it is not waited for again.
        Clear();
        Send(256, Word(5) + QByteArray("WC6 Manager 01\0", 15));
        QCOMPARE(asked(), 1);
        QCOMPARE(Got(FAIL).size(), 1);
        QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
        if (neverAnswers) {
            // Still owed just before the bound, forgotten at it.
            {
                cSyscallPollLocker lock;
                for (ULONG i = 1; i < cSceneManager::LATE_ANSWERS_KEPT_TICKS; ++i)
                    Manager()->ActionTick();
            }
            Settle();
            Clear();
            Send(256, Word(5) + QByteArray("WC6 Manager 01\0", 15));
            QCOMPARE(asked(), 1);
            QCOMPARE(Got(FAIL).size(), 1);
            tick();
        } else {
            // The late answer is dropped, and answers nothing.
            Clear();
            answer(OK, QByteArray("late"));
            QVERIFY(mClient->mReceived.empty());
        }
    }
    // Asked again: an answer to the request given up is no answer to this one.
    Clear();
    Post(256, Word(5) + QByteArray("WC6 Manager 01\0", 15));
    Settle();
    QCOMPARE(asked(), 2);
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    answer(OK, QByteArray("fresh"));
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(mClient->mReceived.size(), size_t(1));
    const QByteArray stored = StoredData(5);
    QVERIFY(stored.contains(Record("WC6 Manager 01", "fresh")));
    QVERIFY(!stored.contains("late"));
}

void tst_UnitScenes::addsOfOneConnectionHoldNobody_data()
{
    // Adds naming, in turn, three objects that never answer, sent at once
    // by connection A, which stays or leaves right after.
    QTest::addColumn<int>("adds");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("20 adds, A stays") << 20 << false;
    QTest::newRow("20 adds, A leaves") << 20 << true;
    QTest::newRow("1000 adds, A stays") << 1000 << false;
    QTest::newRow("1000 adds, A leaves") << 1000 << true;
}

void tst_UnitScenes::addsOfOneConnectionHoldNobody()
{
    QFETCH(int, adds);
    QFETCH(bool, leaves);
    SetInputLevel(0, 0x8003);
    StoreUnfiltered(3);
    // Three objects that never answer and that no store captures (an add
    // naming one a store captures is served as on an idle unit).
    const char* const names[] = {"Silent Object 1", "Silent Object 2", "Silent Object 3"};
    std::vector<std::unique_ptr<cProbeObject>> silent;
    for (const char* name : names) {
        cSyscallPollLocker lock;
        silent.emplace_back(new cProbeObject(name, 1));
    }
    {
        cSyscallPollLocker lock;
        Manager()->ClearObjectCache(INVALID_CONNECTION);
    }
    Subscribe(0x1005);
    RecordingNetwork().Reset();
    Clear();

    for (int i = 0; i < adds; ++i)
        PostFrom(CONNECTION_A, 256, Word(5) + QByteArray(names[i % 3]) + '\0');
    Settle();
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    // Only so many wait; the rest are refused at once.
    const int refused = adds - int(cSceneManager::MAX_QUEUED_ADDS);
    QCOMPARE(AnswersTo(CONNECTION_A), QVector<UWORD>(refused, FAIL).toList());
    if (leaves) {
        cSyscallPollLocker lock;
        gRegistryRouter->ConnectionTerminated(CONNECTION_A, false, CONNECTION_A);
    }
    // A recall meanwhile waits its turn, and is not told as the current
    // scene before it is carried out.
    SetInputLevel(0, 0x7000);
    Post(0x1000, Word(3));
    Settle();
    QVERIFY(Words(0x1005).isEmpty());
    QCOMPARE(InputLevel(0), 0x7000);

    // The add under way waits out its bound. Then A's other adds are gone
    // (A left), or refused at once (A stays): A has spent its waiting time.
    Ticks(cSceneManager::ANSWER_BOUND_TICKS);
    QVERIFY(Manager()->IsIdle());
    QCOMPARE(Manager()->GetQueuedActions(), size_t(0));
    QCOMPARE(Words(0x1005), QList<UWORD>{3});
    QCOMPARE(InputLevel(0), 0x8003);
    if (leaves)
        QCOMPARE(AnswersTo(CONNECTION_A).size(), refused);
    else
        QCOMPARE(AnswersTo(CONNECTION_A), QVector<UWORD>(adds, FAIL).toList());
    for (const auto& object : silent) {
        int asked = 0;
        for (const cTBNetMessage& m : object->mReceived)
            asked += m.mMethod == M_ALL_GET_CURRENT_STORE ? 1 : 0;
        QCOMPARE(asked, object != silent.front() ? 0 : 1);
    }

    // B's store is served as usual.
    PostFrom(CONNECTION_B, 258, Word(6));
    Settle();
    Ticks(2 * cSceneManager::ANSWER_BOUND_TICKS);
    QCOMPARE(AnswersTo(CONNECTION_B), QList<UWORD>{OK});
    QVERIFY(QFile::exists(cUnitSceneStorageManager::SceneFilePath(6)));
}

void tst_UnitScenes::waitingRecallsAreBounded_data()
{
    // Recalls connection A sends while a store of B's waits on an object
    // that does not answer, and whether A leaves before they run.
    QTest::addColumn<int>("recalls");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("3 recalls, A stays") << 3 << false;
    QTest::newRow("3 recalls, A leaves") << 3 << true;
    QTest::newRow("1000 recalls, A stays") << 1000 << false;
    QTest::newRow("1000 recalls, A leaves") << 1000 << true;
}

void tst_UnitScenes::waitingRecallsAreBounded()
{
    QFETCH(int, recalls);
    QFETCH(bool, leaves);
    for (int s = 1; s <= 3; ++s) {
        SetInputLevel(0, 0x8000 + s);
        StoreUnfiltered(UWORD(s));
    }
    SetInputLevel(0, 0x7000);
    Find("WC6 Manager 01")->Unregister();
    cProbeObject silent("WC6 Manager 01", 1);
    {
        cSyscallPollLocker lock;
        Manager()->ClearObjectCache(INVALID_CONNECTION);
    }
    RecordingNetwork().Reset();
    Clear();
    PostFrom(CONNECTION_B, 258, Word(5));
    Settle();
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    const ULONG started = Manager()->GetRecallsStarted();
    for (int i = 0; i < recalls; ++i)
        PostFrom(CONNECTION_A, 0x1000, Word(1 + i % 3));
    const int last = 1 + (recalls - 1) % 3;
    Settle();
    const size_t bound = std::min(size_t(recalls), cSceneManager::MAX_QUEUED_RECALLS);
    QCOMPARE(Manager()->GetQueuedRecalls(), bound);
    // Another client's store waits its turn; a second one of it meanwhile
    // is refused.
    PostFrom(CONNECTION_C, 258, Word(6));
    PostFrom(CONNECTION_C, 258, Word(7));
    // A's own store waits too, and goes with A.
    PostFrom(CONNECTION_A, 258, Word(8));
    Settle();
    QCOMPARE(AnswersTo(CONNECTION_C), QList<UWORD>{FAIL});
    if (leaves) {
        cSyscallPollLocker lock;
        gRegistryRouter->ConnectionTerminated(CONNECTION_A, false, CONNECTION_A);
    }
    // Of a connection that left, only the newest recall stays.
    QCOMPARE(Manager()->GetQueuedRecalls(), leaves ? size_t(1) : bound);

    Ticks(cSceneManager::ANSWER_BOUND_TICKS);
    QVERIFY(Manager()->IsIdle());
    QCOMPARE(AnswersTo(CONNECTION_B), QList<UWORD>{OK});
    QCOMPARE(AnswersTo(CONNECTION_C), (QList<UWORD>{FAIL, OK}));
    QVERIFY(QFile::exists(cUnitSceneStorageManager::SceneFilePath(6)));
    QCOMPARE(QFile::exists(cUnitSceneStorageManager::SceneFilePath(8)), !leaves);
    QCOMPARE(AnswersTo(CONNECTION_A), leaves ? QList<UWORD>() : QList<UWORD>{OK});
    QCOMPARE(Manager()->GetRecallsStarted() - started, ULONG(leaves ? 1 : bound));
    // The last recall asked for is the one in force.
    QCOMPARE(Manager()->GetLastRecalledScene(), UWORD(last));
    QCOMPARE(InputLevel(0), 0x8000 + last);
}

void tst_UnitScenes::addsNamingOneSilentObjectAfterAnother_data()
{
    // Connection A adds objects that never answer, each a different one:
    // all in one go, or one more each time one is answered.
    QTest::addColumn<bool>("toppedUp");
    QTest::newRow("six at once") << false;
    QTest::newRow("one more after each answer") << true;
}

void tst_UnitScenes::addsNamingOneSilentObjectAfterAnother()
{
    QFETCH(bool, toppedUp);
    constexpr int OBJECTS = 6;
    std::vector<std::unique_ptr<cProbeObject>> silent;
    for (int i = 0; i < OBJECTS; ++i) {
        cSyscallPollLocker lock;
        silent.emplace_back(new cProbeObject(qPrintable(QString("Silent Object %1").arg(i + 1)), 1));
    }
    Settle();
    const auto add = [&](int i) {
        PostFrom(CONNECTION_A, 256, Word(5) + QByteArray(silent[size_t(i)]->GetName()) + '\0');
    };
    RecordingNetwork().Reset();
    Clear();
    int sent = 0;
    for (; sent < (toppedUp ? 1 : OBJECTS); ++sent)
        add(sent);
    Settle();
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    PostFrom(CONNECTION_B, 258, Word(6));
    Settle();
    QVERIFY(AnswersTo(CONNECTION_B).isEmpty());
    // B's store is held by A's first add alone, whatever A adds next.
    for (int tick = 0; tick < cSceneManager::ANSWER_BOUND_TICKS; ++tick) {
        Ticks(1);
        if (toppedUp && sent < OBJECTS && AnswersTo(CONNECTION_A).size() == sent) {
            add(sent++);
            Settle();
        }
    }
    while (toppedUp && sent < OBJECTS) {
        QCOMPARE(AnswersTo(CONNECTION_A).size(), sent);
        add(sent++);
        Settle();
    }
    QCOMPARE(AnswersTo(CONNECTION_B), QList<UWORD>{OK});
    QVERIFY(Manager()->IsIdle());
    QCOMPARE(AnswersTo(CONNECTION_A), QVector<UWORD>(OBJECTS, FAIL).toList());
    for (int i = 0; i < OBJECTS; ++i) {
        int asked = 0;
        for (const cTBNetMessage& m : silent[size_t(i)]->mReceived)
            asked += m.mMethod == M_ALL_GET_CURRENT_STORE ? 1 : 0;
        QCOMPARE(asked, i == 0 ? 1 : 0);
    }
    // Another connection's add still waits for its object as before.
    PostFrom(CONNECTION_C, 256, Word(5) + QByteArray("Silent Object 1") + '\0');
    PostFrom(CONNECTION_C, 256, Word(5) + QByteArray("Silent Object 2") + '\0');
    Settle();
    QCOMPARE(AnswersTo(CONNECTION_C), QList<UWORD>{FAIL});
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    Ticks(cSceneManager::ANSWER_BOUND_TICKS);
    QVERIFY(Manager()->IsIdle());
}

void tst_UnitScenes::waitingRequestsKeepTheirOrderAndARefusalSaysWhy()
{
    // An object on the capture list that answers only when told to holds
    // the machine with the client's add into preset 6.
    Find("WC6 Manager 01")->Unregister();
    cProbeObject silent("WC6 Manager 01", 1);
    const auto answer = [&] {
        gRegistryRouter->PostLocalMessage(Message(ManagerHandle(), silent.GetHandle(), OK, QByteArray("s")));
        Settle();
    };
    const auto sentTo = [](UWORD connection) {
        QList<QByteArray> answers;
        for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
            if (m.mConnectionId == connection && m.mDestination == REMOTE_HANDLE)
                answers << (m.mMethod == OK ? "OK:" : "FAIL:") + Payload(m);
        return answers;
    };
    RecordingNetwork().Reset();
    Send(256, Word(5) + QByteArray("WC6 Manager 01\0", 15));
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_WAITING));
    // A's store into preset 8 waits; its second store is over the bound and
    // told why; its delete of preset 8 waits behind the store; B's header
    // request of preset 8 too, and B's of another preset is answered now.
    // Each waiting one is answered once the work before it has run.
    PostFrom(CONNECTION_A, 258, Word(7));
    PostFrom(CONNECTION_A, 258, Word(9));
    PostFrom(CONNECTION_A, 259, Word(7));
    PostFrom(CONNECTION_B, 260, Word(7));
    PostFrom(CONNECTION_B, 260, Word(8));
    // C's manual update scope waits too (it is answered only when refused).
    PostFrom(CONNECTION_C, 278, QByteArray(1, 1));
    Settle();
    QCOMPARE(sentTo(CONNECTION_A),
             QList<QByteArray>{"FAIL:the unit is adding an object to preset 6; this connection's store already waits"});
    QCOMPARE(sentTo(CONNECTION_B).size(), 1);
    QCOMPARE(Manager()->GetWaitingRequests(), size_t(4));
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_NONE));
    // The add, then the store (which asks the object too), then the rest.
    answer();
    answer();
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    QCOMPARE(Manager()->GetWaitingRequests(), size_t(0));
    QCOMPARE(sentTo(CONNECTION_A).mid(1), (QList<QByteArray>{"OK:", "OK:"}));
    QVERIFY(!QFile::exists(cUnitSceneStorageManager::SceneFilePath(7)));
    // B read preset 8 once the delete had run: no data.
    const QList<QByteArray> b = sentTo(CONNECTION_B);
    QCOMPARE(b.size(), 2);
    QVERIFY(b[1].startsWith("OK:"));
    QCOMPARE(int(b[1][3 + 323]), 0);
    QVERIFY(sentTo(CONNECTION_C).isEmpty());
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_MANUAL));
}

void tst_UnitScenes::hostileRequests_data()
{
    QTest::addColumn<QList<QByteArray>>("upload");   // 264 blocks after 263 9
    QTest::addColumn<UWORD>("method");                // then one request
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("fails");                   // FAIL answers expected
    const QByteArray header = Header("Hostile");
    const QByteArray filters(FILTERS, 1);
    // The header request after an upload that was dropped is refused.
    QTest::newRow("declared length too long") << QList<QByteArray>{header, filters, Long(500000)} << UWORD(260)
                                              << Word(9) << 1;
    QTest::newRow("slice past the length") << QList<QByteArray>{header, filters, Long(10), QByteArray(11, 'x')}
                                           << UWORD(260) << Word(9) << 1;
    QTest::newRow("short header block") << QList<QByteArray>{QByteArray(100, 'h'), filters, Long(0)} << UWORD(260)
                                        << Word(9) << 1;
    QTest::newRow("short filter write") << QList<QByteArray>{} << UWORD(272) << (Word(9) + QByteArray(100, 0))
                                        << 0;
    QTest::newRow("70-character name") << QList<QByteArray>{} << UWORD(256)
                                       << (Word(9) + QByteArray(70, 'n') + '\0') << 1;
    QTest::newRow("name without end") << QList<QByteArray>{} << UWORD(256) << (Word(9) + QByteArray("Mixer")) << 1;
    QTest::newRow("object name past payload") << QList<QByteArray>{} << UWORD(262)
                                              << (Word(9) + QByteArray(1, 10) + "Mix") << 1;
    QTest::newRow("update list past payload") << QList<QByteArray>{} << UWORD(280) << (Word(5) + Word(9)) << 1;
    QTest::newRow("short lock") << QList<QByteArray>{} << UWORD(270) << Word(9) << 0;
    QTest::newRow("short store") << QList<QByteArray>{} << UWORD(258) << QByteArray(1, 0) << 1;
    QTest::newRow("removal cut short") << QList<QByteArray>{} << UWORD(257) << (Word(9) + "Mix") << 0;
}

void tst_UnitScenes::hostileRequests()
{
    QFETCH(QList<QByteArray>, upload);
    QFETCH(UWORD, method);
    QFETCH(QByteArray, payload);
    QFETCH(int, fails);
    SetInputLevel(0, 0x8009);
    Send(258, Word(9));
    const QByteArray before = StoredData(9);
    Clear();
    if (!upload.isEmpty())
        Post(263, Word(9));
    for (const QByteArray& block : upload)
        Post(264, block);
    Post(method, payload);
    Settle();
    QCOMPARE(Got(FAIL).size(), fails);
    QCOMPARE(StoredData(9), before);
    QVERIFY(!Manager()->IsUploading());
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    // The manager still answers, with the scene it kept.
    Clear();
    Send(261, Word(9));
    QVERIFY(Got(FAIL).isEmpty());
    QVERIFY(Got(OK).size() >= 3);
    QCOMPARE(Got(OK)[0].left(10), QByteArray("Preset 10\0", 10));

    // A foreign answer during a store is not taken for the awaited one.
    Clear();
    mLogger->Clear();
    Post(258, Word(9));
    Post(OK, QByteArray("forged"));
    Settle();
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(StoredData(9).indexOf("forged"), -1);
}

void tst_UnitScenes::unstoredUploadRefusesItsHeader_data()
{
    QTest::addColumn<int>("unstored");
    QTest::addColumn<bool>("loaded"); // scene 9 in memory, modified, when the upload comes
    QTest::addColumn<int>("replaced");
    QTest::newRow("storage refuses the loaded scene") << int(STORAGE_REFUSES) << true << int(BY_UPLOAD);
    QTest::newRow("storage refuses, same header") << int(STORAGE_REFUSES) << false << int(BY_UPLOAD);
    QTest::newRow("slice past the length, same header") << int(SLICE_PAST_LENGTH) << true << int(BY_STORE);
    QTest::newRow("slice past the length, not loaded") << int(SLICE_PAST_LENGTH) << false << int(BY_PASTE);
    QTest::newRow("length it cannot have, same header") << int(LENGTH_TOO_LONG) << false << int(BY_DELETE);
    QTest::newRow("left unfinished, same header") << int(LEFT_UNFINISHED) << false << int(BY_UPLOAD);
}

void tst_UnitScenes::unstoredUploadRefusesItsHeader()
{
    QFETCH(int, unstored);
    QFETCH(bool, loaded);
    QFETCH(int, replaced);
    SetInputLevel(0, 0x8009);
    Send(258, Word(9));
    if (loaded) {
        // Edited, and so loaded; the edit is written before it is answered.
        Send(257, Word(9) + QByteArray("Mixer\0", 6));
        QVERIFY(!Manager()->IsModified());
    } else {
        Send(258, Word(8));
    }
    QCOMPARE(Manager()->GetCurrentSceneNumber(), UWORD(loaded ? 9 : 8));
    const QString path = cUnitSceneStorageManager::SceneFilePath(9);
    const QByteArray file = FileBytes(path);
    const QByteArray memory = SceneBytes(Manager()->CurrentScene());
    // The header the unit holds, which the upload sends again: the usual
    // restore of edited contents.
    Clear();
    Send(260, Word(9));
    QCOMPARE(Got(OK).size(), 1);
    const QByteArray header = Got(OK)[0];
    QCOMPARE(header.left(10), QByteArray("Preset 10\0", 10));

    const QByteArray data = Record("Mixer", "uploaded");
    const QByteArray filters(FILTERS, 1);
    Subscribe(0x1004);
    Clear();
    if (unstored == STORAGE_REFUSES) {
        WithReadOnlyScenes([&] { Upload(9, header, data); });
        if (QTest::currentTestFailed())
            return;
    } else {
        Post(263, Word(9));
        Post(264, header);
        Post(264, filters);
        if (unstored == SLICE_PAST_LENGTH) {
            Post(264, Long(10));
            Post(264, QByteArray(11, 'x'));
        } else if (unstored == LENGTH_TOO_LONG) {
            Post(264, Long(cSceneData::MAX_LENGTH + 1));
        } else {
            Post(264, Long(10));
            Post(264, QByteArray(5, 'x'));
        }
        Settle();
    }
    QVERIFY(Got(OK).isEmpty());
    Send(260, Word(9));
    QCOMPARE(Got(FAIL).size(), 1);
    QVERIFY(Got(OK).isEmpty());
    // Nothing of it was kept, on file or in memory, and the scene's header
    // did not change.
    QCOMPARE(FileBytes(path), file);
    QCOMPARE(SceneBytes(Manager()->CurrentScene()), memory);
    QVERIFY(!Manager()->IsModified());
    QVERIFY(!Words(0x1004).contains(9));
    // Refused again while the upload runs on; once it has ended, told
    // once: the next request (a list's) reads the header the file still
    // holds, which is whole.
    Send(260, Word(9));
    if (unstored == LEFT_UNFINISHED) {
        QCOMPARE(Got(FAIL).size(), 2);
    } else {
        QCOMPARE(Got(FAIL).size(), 1);
        QCOMPARE(Got(OK), QList<QByteArray>{header});
    }

    Clear();
    QByteArray kept;
    switch (replaced) {
    case BY_UPLOAD:
        kept = Record("Mixer", "restored");
        Upload(9, Header("Restored"), kept);
        QCOMPARE(StoredData(9), kept);
        break;
    case BY_STORE:
        Send(258, Word(9));
        QCOMPARE(Got(OK).size(), 1);
        kept = StoredData(9);
        break;
    case BY_PASTE:
        Send(265, Word(8));
        Send(266, Word(9));
        QCOMPARE(StoredData(9), StoredData(8));
        break;
    default:
        Send(259, Word(9));
        QCOMPARE(Got(OK).size(), 1);
        QVERIFY(!QFile::exists(path));
        break;
    }
    QVERIFY(Words(0x1004).contains(9));
    Clear();
    Send(260, Word(9));
    QVERIFY(Got(FAIL).isEmpty());
    QCOMPARE(Got(OK).size(), 1);
    if (replaced == BY_UPLOAD)
        QCOMPARE(Got(OK)[0], Header("Restored"));
    else if (replaced == BY_DELETE)
        QCOMPARE(Got(OK)[0].left(1), QByteArray(1, 0));
    if (loaded && replaced == BY_UPLOAD) {
        // The scene in memory took the stored upload.
        QCOMPARE(Manager()->GetCurrentSceneNumber(), UWORD(9));
        QVERIFY(!Manager()->IsModified());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(Manager()->CurrentScene().mData.GetBuffer()),
                            int(Manager()->CurrentScene().mData.GetLength())),
                 kept);
    }
}

void tst_UnitScenes::refusedUploadsAreToldOncePerCause_data()
{
    QTest::addColumn<bool>("asked"); // each upload's header asked for right behind its blocks, as a restore does
    QTest::newRow("headers asked") << true;
    QTest::newRow("no header asked") << false;
}

// A restore into storage that refuses meets two causes in turn: the Scenes
// folder takes no new file, and a folder stands where the files of presets
// 4 and 8 go. The run is told one row per cause, naming its presets in
// runs whatever order they came in, once an upload is stored; where each
// refused header request carried the cause to the sender, the sender tells
// it and the unit's rows are the console's.
void tst_UnitScenes::refusedUploadsAreToldOncePerCause()
{
    QFETCH(bool, asked);
    const QList<UWORD> blocked{3, 7};
    for (UWORD scene : blocked)
        QVERIFY(QDir().mkpath(cUnitSceneStorageManager::SceneFilePath(scene)));
    Clear();
    mLogger->Clear();
    WithReadOnlyScenes([&] {
        for (UWORD scene = 0; scene < 8; ++scene) {
            Upload(scene, Header("Restored"), Record("Mixer", "restored"));
            if (asked)
                Send(260, Word(scene));
        }
    });
    if (QTest::currentTestFailed())
        return;
    const QByteArray folderCause = "the unit cannot write its Scenes folder";
    const QByteArray fileCause = "the unit cannot write the preset's file (a folder has its name)";
    if (asked) {
        QList<QByteArray> causes;
        for (UWORD scene = 0; scene < 8; ++scene)
            causes << (blocked.contains(scene) ? fileCause : folderCause);
        QCOMPARE(Got(FAIL), causes);
    }
    for (UWORD scene : blocked)
        QVERIFY(QDir().rmdir(cUnitSceneStorageManager::SceneFilePath(scene)));
    Upload(20, Header("Stored"), Record("Mixer", "stored"));
    QCOMPARE(StoredData(20), Record("Mixer", "stored"));

    QStringList errors;
    for (const cRecordingLogger::sRecord& record : mLogger->Records())
        if (record.mLevel == 2)
            errors << QString::fromStdString(record.mText).section('\t', 0, 0);
    const QStringList told = asked
        ? QStringList()
        : QStringList{"ERROR: Unit Scene Manager: uploads into presets 1-3 and 5-7 not stored: " + folderCause,
                      "ERROR: Unit Scene Manager: uploads into presets 4 and 8 not stored: " + fileCause};
    QCOMPARE(errors, told);
}

void tst_UnitScenes::refusedDeleteKeepsTheScene()
{
    SetInputLevel(0, 0x8009);
    Send(258, Word(9));
    const QString path = cUnitSceneStorageManager::SceneFilePath(9);
    const QByteArray file = FileBytes(path);
    const QByteArray memory = SceneBytes(Manager()->CurrentScene());
    QVERIFY(Manager()->CurrentScene().mData.GetLength() > 0);
    Clear();
    WithReadOnlyScenes([&] { Send(259, Word(9)); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Got(FAIL).size(), 1);
    QVERIFY(Got(OK).isEmpty());
    QCOMPARE(FileBytes(path), file);
    QCOMPARE(Manager()->GetCurrentSceneNumber(), UWORD(9));
    QCOMPARE(SceneBytes(Manager()->CurrentScene()), memory);
}

void tst_UnitScenes::unstoredRequestChangesNothing_data()
{
    QTest::addColumn<UWORD>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("data");    // scene 9's data after its first record, removed before
    QTest::addColumn<bool>("answered");      // a refusal is answered M_REPLY_FAIL
    QTest::addColumn<bool>("copyBuffer");    // the request writes the copy buffer, not scene 9
    const QByteArray usual = Record("Embedded Scene Recall", "e1") + Record("Mixer", "x");
    QTest::newRow("name") << UWORD(268) << (Word(9) + QByteArray("Renamed\0", 8)) << usual << true << false;
    QTest::newRow("description") << UWORD(269) << (Word(9) + QByteArray("Other words\0", 12)) << usual << true
                                 << false;
    QTest::newRow("lock") << UWORD(270) << (Word(9) + QByteArray(1, 1)) << usual << true << false;
    QByteArray filters(FILTERS, 0);
    filters[210] = 1;
    QTest::newRow("recall filter") << UWORD(272) << (Word(9) + filters) << usual << true << false;
    QTest::newRow("copy") << UWORD(265) << Word(9) << usual << true << true;
    QTest::newRow("paste") << UWORD(266) << Word(9) << usual << true << false;
    QTest::newRow("removal emptying the scene") << UWORD(257) << (Word(9) + QByteArray("Mixer\0", 6))
                                                << (Record("Mixer", "x") + Record("Mixer", "y")) << true << false;
    QTest::newRow("embedded recall removal") << UWORD(267) << (Word(9) + Word(0)) << usual << false << false;
}

void tst_UnitScenes::unstoredRequestChangesNothing()
{
    QFETCH(UWORD, method);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, data);
    QFETCH(bool, answered);
    QFETCH(bool, copyBuffer);
    // Scene 8 waits in the copy buffer; scene 9 is loaded after an edit
    // (its first record removed), which was written before it was answered.
    Upload(8, Header("Eight"), Record("Mixer", "8"));
    Send(265, Word(8));
    Upload(9, Header("Nine", false, true, true), Record("Gone", "g") + data);
    Clear();
    Send(257, Word(9) + QByteArray("Gone\0", 5));
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(StoredData(9), data);
    QCOMPARE(Manager()->GetCurrentSceneNumber(), UWORD(9));
    QVERIFY(!Manager()->IsModified());
    const QString target = copyBuffer ? cUnitSceneStorageManager::SceneFilePath(cSceneManager::COPY_BUFFER_SCENE)
                                      : cUnitSceneStorageManager::SceneFilePath(9);
    const QByteArray file = FileBytes(target);
    QVERIFY(!file.isEmpty());
    const QByteArray memory = SceneBytes(Manager()->CurrentScene());
    Clear();
    Send(260, Word(9));
    QCOMPARE(Got(OK).size(), 1);
    const QByteArray header = Got(OK)[0];
    Subscribe(0x1004);

    Clear();
    WithReadOnlyScenes([&] { Send(method, payload); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Got(FAIL).size(), answered ? 1 : 0);
    QVERIFY(Got(OK).isEmpty());
    QVERIFY(!Words(0x1004).contains(9));
    // Neither the file nor the scene in memory took any of it.
    QCOMPARE(FileBytes(target), file);
    QCOMPARE(Manager()->GetCurrentSceneNumber(), UWORD(9));
    QCOMPARE(SceneBytes(Manager()->CurrentScene()), memory);
    QVERIFY(!Manager()->IsModified());
    Clear();
    Send(260, Word(9));
    QCOMPARE(Got(OK), QList<QByteArray>{header});

    // With storage writing again, the same request is taken.
    Clear();
    Send(method, payload);
    QVERIFY(Got(FAIL).isEmpty());
    QVERIFY(FileBytes(target) != file);
}

void tst_UnitScenes::refusedSelfTestDownloadEndsTheUpload()
{
    // Scene 0, the one the self-test downloads, has a damaged file: its
    // download is refused and the upload waiting for it ends.
    Upload(0, Header("Zero"), Record("Mixer", "x"));
    const QString path = cUnitSceneStorageManager::SceneFilePath(0);
    QVERIFY(WriteBytes(path, FileBytes(path).left(1000)));
    Send(274);
    QVERIFY(!Manager()->IsUploading());
    QVERIFY(!QFile::exists(cFileLocations::ScenesDirectory() + "Scene 502.dat"));
    // A whole scene 0 again, the self-test passes.
    Upload(0, Header("Zero"), Record("Mixer", "x"));
    Send(274);
    QVERIFY(!Manager()->IsUploading());
    QCOMPARE(StoredData(501), Record("Mixer", "x"));
}

void tst_UnitScenes::damagedSceneIsNoScene_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("empty") << int(EMPTY_FILE);
    QTest::newRow("cut in the data") << int(CUT_IN_THE_DATA);
    QTest::newRow("cut after the header") << int(CUT_AFTER_THE_HEADER);
    QTest::newRow("wrong version") << int(WRONG_VERSION);
    QTest::newRow("bytes after the scene") << int(BYTES_AFTER);
}

void tst_UnitScenes::damagedSceneIsNoScene()
{
    QFETCH(int, damage);
    // Scene 2 is recalled and renamed, so that the scene loaded and the
    // scene read last are both scene 2 when damaged scene 3 is asked for.
    SetInputLevel(0, 0x8003);
    StoreUnfiltered(3);
    SetInputLevel(0, 0x8002);
    StoreUnfiltered(2);
    const QString path = cUnitSceneStorageManager::SceneFilePath(3);
    const QByteArray bytes = Damaged(FileBytes(path), damage);
    QVERIFY(WriteBytes(path, bytes));
    SetInputLevel(0, 0x7000);
    Send(0x1000, Word(2));
    QCOMPARE(InputLevel(0), 0x8002);
    Send(268, Word(2) + QByteArray("Other\0", 6));
    SetInputLevel(0, 0x7000);
    Subscribe(0x1004);

    const QByteArray mixer("Mixer\0", 6);
    const QList<QPair<UWORD, QByteArray>> refused = {
        {260, Word(3)},                          // header
        {261, Word(3)},                          // download
        {262, Word(3) + QByteArray(1, 5) + "Mixer"}, // one object's status
        {271, Word(3)},                          // recall filters
        {268, Word(3) + QByteArray("Renamed\0", 8)},
        {269, Word(3) + QByteArray("Words\0", 6)},
        {270, Word(3) + QByteArray(1, 1)},
        {272, Word(3) + QByteArray(FILTERS, 0)},
        {265, Word(3)},                          // copy
        {256, Word(3) + mixer},                  // add
        {257, Word(3) + mixer},                  // removal
    };
    // A refused change of its name, description or recall filter tells
    // every client to fetch its header again (which is refused), so that
    // none goes on showing what the unit no longer holds.
    const QList<UWORD> reported = {268, 269, 272};
    for (const auto& request : refused) {
        Clear();
        Send(request.first, request.second);
        QVERIFY2(Got(OK).isEmpty(), qPrintable(QString::number(request.first)));
        QVERIFY2(Got(FAIL).size() == 1, qPrintable(QString::number(request.first)));
        QCOMPARE(Words(0x1004), reported.contains(request.first) ? QList<UWORD>{3} : QList<UWORD>());
    }
    // No embedded recall is removed from it (no answer either way).
    Send(267, Word(3) + Word(0));
    // The damaged file stayed as it was, and nothing went to the copy buffer.
    QCOMPARE(FileBytes(path), bytes);
    QVERIFY(!QFile::exists(cUnitSceneStorageManager::SceneFilePath(cSceneManager::COPY_BUFFER_SCENE)));
    QCOMPARE(Manager()->GetSceneName(3), std::string());

    // A recall of it, loaded by the removal above, sets nothing.
    Clear();
    Send(0x1002, Word(3));
    QCOMPARE(InputLevel(0), 0x7000);

    // A paste from a damaged copy buffer is refused as well.
    Send(265, Word(2));
    const QString buffer = cUnitSceneStorageManager::SceneFilePath(cSceneManager::COPY_BUFFER_SCENE);
    QVERIFY(WriteBytes(buffer, Damaged(FileBytes(buffer), damage)));
    const QByteArray scene2 = FileBytes(cUnitSceneStorageManager::SceneFilePath(2));
    Clear();
    Send(266, Word(2));
    QCOMPARE(Got(FAIL).size(), 1);
    QCOMPARE(FileBytes(cUnitSceneStorageManager::SceneFilePath(2)), scene2);

    // What replaces the whole scene is taken: a store into it.
    SetInputLevel(0, 0x8033);
    Clear();
    StoreUnfiltered(3);
    QCOMPARE(Got(OK).size(), 1);
    QVERIFY(Got(FAIL).isEmpty());
    Clear();
    Send(260, Word(3));
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(Got(OK)[0].left(9), QByteArray("Preset 4\0", 9));
    SetInputLevel(0, 0x7000);
    Send(0x1000, Word(3));
    QCOMPARE(InputLevel(0), 0x8033);
}

void tst_UnitScenes::damagedSceneIsNotRecalled_data()
{
    QTest::addColumn<int>("damage");
    // 0x1000 recall, 0x1002 recall without undo, 268 rename, 0 the power-up
    // scene at start.
    QTest::addColumn<int>("method");
    // Scene 3 is the scene loaded (stored last) when its file is damaged.
    QTest::addColumn<bool>("loaded");
    QTest::newRow("recall, empty file") << int(EMPTY_FILE) << 0x1000 << false;
    QTest::newRow("recall, cut") << int(CUT_IN_THE_DATA) << 0x1000 << false;
    QTest::newRow("recall of the scene loaded, cut") << int(CUT_IN_THE_DATA) << 0x1000 << true;
    QTest::newRow("recall without undo of the scene loaded, empty") << int(EMPTY_FILE) << 0x1002 << true;
    QTest::newRow("rename of the scene loaded, cut") << int(CUT_IN_THE_DATA) << 268 << true;
    QTest::newRow("power-up scene, cut") << int(CUT_IN_THE_DATA) << 0 << false;
}

void tst_UnitScenes::damagedSceneIsNotRecalled()
{
    QFETCH(int, damage);
    QFETCH(int, method);
    QFETCH(bool, loaded);
    SetInputLevel(0, 0x8003);
    StoreUnfiltered(3);
    SetInputLevel(0, 0x8002);
    StoreUnfiltered(2);
    // Scene 2 recalled: the undo scene holds 0x7000.
    SetInputLevel(0, 0x7000);
    Send(0x1000, Word(2));
    QCOMPARE(InputLevel(0), 0x8002);
    if (loaded)
        Send(258, Word(3));
    SetInputLevel(0, 0x7001);
    const QString path = cUnitSceneStorageManager::SceneFilePath(3);
    QVERIFY(WriteBytes(path, Damaged(FileBytes(path), damage)));
    for (UWORD p : {0x1004, 0x1005, 0x100B})
        Subscribe(p);
    Clear();
    mLogger->Clear();
    const ULONG started = Manager()->GetRecallsStarted();

    if (method == 0) {
        Send(0x1001, Word(3));
        Destroy();
        Build();
        QCOMPARE(Manager()->GetPowerupScene(), UWORD(3));
        QCOMPARE(Manager()->GetLastRecalledScene(), cSceneManager::NO_SCENE);
        QCOMPARE(Manager()->GetRecallsStarted(), ULONG(0));
        QVERIFY(mLogger->Contains("recall of preset 4 refused: its file is damaged"));
        return;
    }
    Send(UWORD(method), Word(3) + (method == 268 ? QByteArray("Four\0", 5) : QByteArray()));
    // Nothing is recalled or shown as recalled, and every client hears
    // that the scene changed: its header is refused from now on.
    QCOMPARE(Words(0x1004), QList<UWORD>{3});
    QVERIFY(Words(0x1005).isEmpty());
    QVERIFY(Words(0x100B).isEmpty());
    QCOMPARE(Manager()->GetLastRecalledScene(), UWORD(2));
    QCOMPARE(Manager()->GetRecallsStarted(), started);
    QCOMPARE(mLogger->Count("Preset Recall: "), 0);
    QCOMPARE(InputLevel(0), 0x7001);
    if (method == 268)
        QCOMPARE(Got(FAIL).size(), 1);
    else
        QVERIFY(mLogger->Contains("recall of preset 4 refused: its file is damaged"));
    Clear();
    Send(260, Word(3));
    QCOMPARE(Got(FAIL).size(), 1);
    // The undo scene is still the one stored before scene 2 was recalled.
    Send(273);
    QCOMPARE(InputLevel(0), 0x7000);
}

void tst_UnitScenes::editsAnsweredOnlyWhenWritten_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<UWORD>("method");
    QTest::addColumn<UWORD>("scene");
    const struct {
        const char* name;
        UWORD method;
        UWORD scene;
    } requests[] = {{"add replacing a record", 256, 9},
                    {"add to a new scene", 256, 10},
                    {"removal", 257, 9},
                    {"store", 258, 9}};
    for (const auto& request : requests) {
        QTest::newRow(qPrintable(QStringLiteral("%1, read-only folder").arg(request.name)))
            << int(READ_ONLY_FOLDER) << request.method << request.scene;
        QTest::newRow(qPrintable(QStringLiteral("%1, full volume").arg(request.name)))
            << int(FULL_VOLUME) << request.method << request.scene;
    }
}

void tst_UnitScenes::editsAnsweredOnlyWhenWritten()
{
    QFETCH(int, refusal);
    QFETCH(UWORD, method);
    QFETCH(UWORD, scene);
    std::unique_ptr<cFullVolume> volume;
    if (refusal == FULL_VOLUME) {
        volume.reset(new cFullVolume(cFileLocations::ScenesDirectory(), 4 * 1024 * 1024));
        QVERIFY2(volume->Holds(), volume->Why());
    }
    // Scene 9 is stored without a name, so that a name a capture would give
    // it tells memory from file.
    SetInputLevel(0, 0x8009);
    StoreUnfiltered(9);
    Send(268, Word(9) + QByteArray(1, 0));
    Clear();
    Send(260, Word(9));
    QCOMPARE(Got(OK).size(), 1);
    const QByteArray storedHeader = Got(OK)[0];
    QCOMPARE(storedHeader.left(1), QByteArray(1, 0));
    const QString path = cUnitSceneStorageManager::SceneFilePath(scene);
    const QByteArray file = FileBytes(path);
    QCOMPARE(QFile::exists(path), scene == 9);
    const QByteArray payload = method == 258 ? Word(scene) : Word(scene) + QByteArray("Mixer\0", 6);
    Subscribe(0x1004);

    SetInputLevel(0, 0x7009);
    Clear();
    Refusing(refusal, volume.get(), [&] { Send(method, payload); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Got(FAIL).size(), 1);
    QVERIFY(Got(OK).isEmpty());
    QVERIFY(!Words(0x1004).contains(scene));
    QCOMPARE(FileBytes(path), file);
    // Header, download and recall read what storage holds.
    Clear();
    Send(260, Word(scene));
    QCOMPARE(Got(OK), QList<QByteArray>{scene == 9 ? storedHeader : Header("", false, false)});
    Clear();
    Send(261, Word(scene));
    QVERIFY(Got(OK).size() >= 3);
    QCOMPARE(Got(OK)[0], scene == 9 ? storedHeader : Header("", false, false));
    SetInputLevel(0, 0x7777);
    Send(0x1000, Word(scene));
    QCOMPARE(InputLevel(0), scene == 9 ? 0x8009 : 0x7777);

    // Storage writing again, the request is answered once its file is.
    SetInputLevel(0, 0x7009);
    Clear();
    Post(method, payload);
    Settle();
    QCOMPARE(Got(OK).size(), 1);
    QVERIFY(FileBytes(path) != file);
    cUnitScene stored;
    cUnitSceneStorageManager().LoadScene(scene, stored);
    QVERIFY(stored.mData.GetLength() > 0);
    QCOMPARE(cSceneManager::FindRecord(stored.mData, "Mixer") >= 0, method != 257);
    QVERIFY(!Manager()->IsModified());
}

void tst_UnitScenes::answersOfAnEndedConnectionGoNowhere_data()
{
    QTest::addColumn<UWORD>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("writes"); // scene 5 is written all the same
    QTest::newRow("add waiting for its object") << UWORD(256) << (Word(5) + QByteArray("WC6 Manager 01\0", 15))
                                                << true;
    QTest::newRow("store waiting for every object") << UWORD(258) << Word(5) << true;
    QTest::newRow("current settings download") << UWORD(261) << Word(0xFFFE) << false;
}

void tst_UnitScenes::answersOfAnEndedConnectionGoNowhere()
{
    QFETCH(UWORD, method);
    QFETCH(QByteArray, payload);
    QFETCH(bool, writes);
    constexpr UWORD REMOTE = 7;
    constexpr UWORD REMOTE_HANDLE = 0x0123;
    // An object on the capture list that answers only when told to.
    Find("WC6 Manager 01")->Unregister();
    cProbeObject silent("WC6 Manager 01", 1);
    const auto remote = [&](UWORD m, const QByteArray& p) {
        cTBNetMessage request = Message(ManagerHandle(), REMOTE_HANDLE, m, p);
        request.mConnectionId = REMOTE;
        gRegistryRouter->PostLocalMessage(request);
        Settle();
    };
    const auto sentToRemote = [&] {
        int count = 0;
        for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
            count += m.mConnectionId == REMOTE ? 1 : 0;
        return count;
    };
    RecordingNetwork().Reset();
    remote(method, payload);
    QVERIFY(Manager()->GetState() != cSceneManager::STATE_IDLE);
    QCOMPARE(sentToRemote(), 0);

    // The connection ends; the same id goes to the next connection.
    {
        cSyscallPollLocker lock;
        gRegistryRouter->ConnectionTerminated(REMOTE, false, REMOTE);
    }
    RecordingNetwork().mSerials[REMOTE] = REMOTE + 1;
    // The object answers and the work ends, unanswered.
    gRegistryRouter->PostLocalMessage(Message(ManagerHandle(), silent.GetHandle(), OK, QByteArray("status")));
    Settle();
    QCOMPARE(Manager()->GetState(), ULONG(cSceneManager::STATE_IDLE));
    QCOMPARE(sentToRemote(), 0);
    QCOMPARE(QFile::exists(cUnitSceneStorageManager::SceneFilePath(5)), writes);
    // The newcomer gets the answers to its own requests only.
    remote(260, Word(5));
    QCOMPARE(sentToRemote(), 1);
    QCOMPARE(RecordingNetwork().mSentMessages.back().mMethod, UWORD(OK));
    QCOMPARE(int(RecordingNetwork().mSentMessages.back().GetLength()), 326);
}

void tst_UnitScenes::headerGetterKeepsARefusedScenesName()
{
    Send(268, Word(7) + QByteArray("Seven\0", 6));
    std::unique_ptr<cCountingGetter> getter;
    {
        cSyscallPollLocker lock;
        getter.reset(new cCountingGetter("Keeping Header Getter", ""));
    }
    Settle();
    QVERIFY(getter->IsFillComplete());
    QCOMPARE(getter->GetSceneHeader(7)->Name(), QStringLiteral("Seven"));
    // An upload of scene 7 that is not stored: the next header request of
    // it on that connection is refused. A recall filter write reports its
    // header changed, and the getter, first to ask, is refused; a later
    // request reads the header the file holds.
    WithReadOnlyScenes([&] { Upload(7, Header("Seven"), Record("Mixer", "x")); });
    if (QTest::currentTestFailed())
        return;
    QByteArray filters(FILTERS, 0);
    filters[210] = 1;
    getter->mScenes.clear();
    Send(272, Word(7) + filters);
    QCOMPARE(getter->mScenes, QList<UWORD>{7});
    QVERIFY(getter->IsSceneDamaged(7));
    Clear();
    Send(260, Word(7));
    QCOMPARE(Got(FAIL).size(), 0);
    QCOMPARE(Got(OK).size(), 1);
    QCOMPARE(getter->GetSceneHeader(7)->Name(), QStringLiteral("Seven"));
    QVERIFY(!getter->IsPaused());
    cSyscallPollLocker lock;
    getter.reset();
}

void tst_UnitScenes::uploadBelongsToItsSender_data()
{
    QTest::addColumn<int>("other");
    QTest::newRow("A goes quiet mid-upload") << int(GOES_QUIET);
    QTest::newRow("A's connection ends mid-upload") << int(LEAVES);
    QTest::newRow("A sends blocks into B's upload") << int(MIXES_IN);
    QTest::newRow("A sends a block just inside the idle bound each time") << int(TRICKLES);
}

void tst_UnitScenes::uploadBelongsToItsSender()
{
    QFETCH(int, other);
    const QList<QByteArray> fromA = UploadBlocks(Header("From A"), Record("Mixer", "a"));
    const QList<QByteArray> fromB = UploadBlocks(Header("From B"), Record("Mixer", "b"));
    const auto send = [&](UWORD connection, const QList<QByteArray>& blocks) {
        for (const QByteArray& block : blocks)
            PostFrom(connection, 264, block);
    };
    RecordingNetwork().Reset();
    if (other == MIXES_IN) {
        PostFrom(CONNECTION_B, 263, Word(10));
        send(CONNECTION_B, fromB.mid(0, 1));
        // A's start is refused, its blocks taken for nothing.
        PostFrom(CONNECTION_A, 263, Word(9));
        send(CONNECTION_A, fromA);
        send(CONNECTION_B, fromB.mid(1));
        Settle();
        QCOMPARE(AnswersTo(CONNECTION_A), QList<UWORD>{FAIL});
        QVERIFY(AnswersTo(CONNECTION_B).isEmpty());
    } else {
        PostFrom(CONNECTION_A, 263, Word(9));
        send(CONNECTION_A, fromA.mid(0, 1));
        // B's start is refused while A's upload runs, and its blocks are
        // taken for nothing.
        PostFrom(CONNECTION_B, 263, Word(10));
        send(CONNECTION_B, fromB);
        Settle();
        QCOMPARE(AnswersTo(CONNECTION_B), QList<UWORD>{FAIL});
        QVERIFY(Manager()->IsUploading());
        if (other == GOES_QUIET) {
            // Refused up to the bound, taken from then on.
            Ticks(cSceneManager::UPLOAD_IDLE_TICKS - 1);
            PostFrom(CONNECTION_B, 263, Word(10));
            Settle();
            QCOMPARE(AnswersTo(CONNECTION_B), (QList<UWORD>{FAIL, FAIL}));
            Ticks(1);
        } else if (other == TRICKLES) {
            // A long scene, one byte at a time: refused up to the bound on
            // the whole upload, taken from then on.
            send(CONNECTION_A, {QByteArray(FILTERS, 1), Long(1000)});
            int ticks = 0;
            while (ticks + cSceneManager::UPLOAD_IDLE_TICKS - 1 < cSceneManager::UPLOAD_WHOLE_TICKS) {
                Ticks(cSceneManager::UPLOAD_IDLE_TICKS - 1);
                ticks += cSceneManager::UPLOAD_IDLE_TICKS - 1;
                send(CONNECTION_A, {QByteArray(1, 'x')});
            }
            Ticks(cSceneManager::UPLOAD_WHOLE_TICKS - 1 - ticks);
            QVERIFY(Manager()->IsUploading());
            PostFrom(CONNECTION_B, 263, Word(10));
            Settle();
            QCOMPARE(AnswersTo(CONNECTION_B), (QList<UWORD>{FAIL, FAIL}));
            Ticks(1);
        } else {
            cSyscallPollLocker lock;
            gRegistryRouter->ConnectionTerminated(CONNECTION_A, false, CONNECTION_A);
        }
        QVERIFY(!Manager()->IsUploading());
        PostFrom(CONNECTION_B, 263, Word(10));
        send(CONNECTION_B, fromB);
        Settle();
        QCOMPARE(AnswersTo(CONNECTION_B).count(FAIL), other == LEAVES ? 1 : 2);
        // A's upload was not stored: its header stays refused to A while
        // A is connected, and every other client reads scene 9 as stored
        // (none).
        if (other != LEAVES) {
            PostFrom(CONNECTION_A, 260, Word(9));
            Settle();
            QCOMPARE(AnswersTo(CONNECTION_A).last(), UWORD(FAIL));
        }
        Clear();
        Send(260, Word(9));
        QVERIFY(Got(FAIL).isEmpty());
        QCOMPARE(Got(OK).size(), 1);
        QCOMPARE(Got(OK)[0].left(1), QByteArray(1, 0));
    }
    // B's upload is stored whole, and nothing of A's.
    QVERIFY(!Manager()->IsUploading());
    QCOMPARE(StoredData(10), Record("Mixer", "b"));
    QVERIFY(!QFile::exists(cUnitSceneStorageManager::SceneFilePath(9)));
    RecordingNetwork().Reset();
    PostFrom(CONNECTION_B, 260, Word(10));
    Settle();
    QCOMPARE(AnswersTo(CONNECTION_B), QList<UWORD>{OK});
    QCOMPARE(Payload(RecordingNetwork().mSentMessages.back()), fromB[0]);
}

void tst_UnitScenes::updateLeavesOtherConnectionsAlone_data()
{
    QTest::addColumn<int>("other");
    QTest::addColumn<QList<UWORD>>("answersToA");
    QTest::newRow("A applies with no scope set") << int(APPLIES_WITHOUT_SCOPE) << QList<UWORD>{FAIL};
    QTest::newRow("A applies in manual scope") << int(APPLIES_MANUALLY) << QList<UWORD>{OK};
    QTest::newRow("A uploads meanwhile") << int(UPLOADS) << QList<UWORD>{};
}

void tst_UnitScenes::updateLeavesOtherConnectionsAlone()
{
    QFETCH(int, other);
    QFETCH(QList<UWORD>, answersToA);
    const char* const attenuator = "Digital Attenuator Input Channel 01";
    SendTo(attenuator, 0x1000, Word(0x8000));
    Send(258, Word(50));
    Send(258, Word(51));
    const QByteArray before50 = StoredData(50);
    const QByteArray before51 = StoredData(51);
    QVERIFY(cSceneManager::FindRecord(Manager()->CurrentScene().mData, attenuator) >= 0);
    const QList<QByteArray> fromA = UploadBlocks(Header("From A"), Record("Mixer", "a"));
    RecordingNetwork().Reset();
    switch (other) {
    case APPLIES_WITHOUT_SCOPE:
        PostFrom(CONNECTION_A, 280, Word(1) + Word(50));
        break;
    case APPLIES_MANUALLY:
        PostFrom(CONNECTION_A, 278, QByteArray(1, 1));
        PostFrom(CONNECTION_A, 280, Word(1) + Word(50));
        break;
    default:
        PostFrom(CONNECTION_A, 263, Word(9));
        PostFrom(CONNECTION_A, 264, fromA[0]);
        break;
    }
    Settle();
    QCOMPARE(AnswersTo(CONNECTION_A), answersToA);
    QVERIFY(!Manager()->IsUpdateRunning());

    // B's automatic update of scene 51 keeps its mode and scope until it
    // is applied, and takes the attenuator's change into scene 51 only.
    PostFrom(CONNECTION_B, 277, QByteArray(1, 1));
    PostFrom(CONNECTION_B, 279, QByteArray(1, 1));
    Settle();
    QCOMPARE(Manager()->GetUpdateMode(), UBYTE(cSceneManager::UPDATE_ABSOLUTE));
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_AUTOMATIC));
    SendTo(attenuator, 0x1000, Word(0x7000));
    PostFrom(CONNECTION_B, 280, Word(1) + Word(51));
    Settle();
    QCOMPARE(AnswersTo(CONNECTION_B), QList<UWORD>{OK});
    QVERIFY(StoredData(51) != before51);
    QCOMPARE(StoredData(50), before50);
    QCOMPARE(Manager()->GetUpdateScope(), UBYTE(cSceneManager::SCOPE_NONE));

    if (other == UPLOADS) {
        // A's upload went on untouched.
        for (const QByteArray& block : fromA.mid(1))
            PostFrom(CONNECTION_A, 264, block);
        Settle();
        QVERIFY(!Manager()->IsUploading());
        QCOMPARE(StoredData(9), Record("Mixer", "a"));
    }
    QCOMPARE(AnswersTo(CONNECTION_A), answersToA);
}

void tst_UnitScenes::configurationChangeWaitsForAnotherUpload_data()
{
    QTest::addColumn<int>("other");
    QTest::newRow("A goes quiet mid-upload") << int(GOES_QUIET);
    QTest::newRow("A's connection ends mid-upload") << int(LEAVES);
    QTest::newRow("A sends a block just inside the idle bound each time") << int(TRICKLES);
}

void tst_UnitScenes::configurationChangeWaitsForAnotherUpload()
{
    QFETCH(int, other);
    Configure(8);
    const auto delay = [](int zone) {
        return dynamic_cast<cDelay*>(Find(qPrintable(QStringLiteral("Mix Delay, Zone %1").arg(zone, 2, 10, QChar('0')))));
    };
    QVERIFY(delay(1));
    const UWORD base = delay(1)->GetDelay();
    {
        cSyscallPollLocker lock;
        delay(1)->SetDelay(UWORD(base + 100));
    }
    const QList<QByteArray> fromA = UploadBlocks(Header("From A"), Record("Mixer", "a"));
    PostFrom(CONNECTION_A, 263, Word(9));
    PostFrom(CONNECTION_A, 264, fromA[0]);
    Settle();
    const ULONG recalls = Manager()->GetCurrentSettingsRecalls();
    Configure(4, false);
    QCOMPARE(int(mBox->GetMixerConfiguration()->GetNumberOfZones()), 4);
    // The settings wait for A's upload, which they do not cut off.
    cSceneManagerIntermediate* intermediate =
        dynamic_cast<cSceneManagerIntermediate*>(Find("Unit Scene Manager Intermediate"));
    QVERIFY(intermediate);
    QVERIFY(Manager()->IsUploading());
    QCOMPARE(Manager()->GetCurrentSettingsRecalls(), recalls);
    QVERIFY(intermediate->IsRestorePending());
    if (other == GOES_QUIET) {
        Ticks(cSceneManager::UPLOAD_IDLE_TICKS + cSceneManagerIntermediate::RETRY_TICKS);
    } else if (other == TRICKLES) {
        // Held up to the bound on A's whole upload, which the settings
        // outwait.
        PostFrom(CONNECTION_A, 264, QByteArray(FILTERS, 1));
        PostFrom(CONNECTION_A, 264, Long(1000));
        int ticks = 0;
        while (ticks + cSceneManager::UPLOAD_IDLE_TICKS - 1 < cSceneManager::UPLOAD_WHOLE_TICKS) {
            Ticks(cSceneManager::UPLOAD_IDLE_TICKS - 1);
            ticks += cSceneManager::UPLOAD_IDLE_TICKS - 1;
            PostFrom(CONNECTION_A, 264, QByteArray(1, 'x'));
        }
        Settle();
        QVERIFY(Manager()->IsUploading());
        QVERIFY(intermediate->IsRestorePending());
        Ticks(cSceneManager::UPLOAD_WHOLE_TICKS - ticks + cSceneManagerIntermediate::RETRY_TICKS);
    } else {
        {
            cSyscallPollLocker lock;
            gRegistryRouter->ConnectionTerminated(CONNECTION_A, false, CONNECTION_A);
        }
        Ticks(cSceneManagerIntermediate::RETRY_TICKS);
    }
    QVERIFY(!intermediate->IsRestorePending());
    QCOMPARE(Manager()->GetCurrentSettingsRecalls(), recalls + 1);
    for (int i = 0; i < 10 && Manager()->GetState() != cSceneManager::STATE_IDLE; ++i)
        Settle();
    QCOMPARE(delay(1)->GetDelay(), UWORD(base + 100));
}

namespace
{
// What the recall of preset 5 runs behind while an upload into it comes.
enum eRecallHold { RUNS, BEHIND_A_RECALL, BEHIND_A_STORE };
} // namespace

void tst_UnitScenes::uploadIntoAPresetBeingRecalledIsStoredAfterIt_data()
{
    QTest::addColumn<int>("hold");
    QTest::addColumn<bool>("leaves"); // the uploader's connection ends before the recall runs
    QTest::newRow("its recall runs") << int(RUNS) << false;
    QTest::newRow("its recall waits behind another") << int(BEHIND_A_RECALL) << false;
    QTest::newRow("its recall waits behind a store") << int(BEHIND_A_STORE) << false;
    QTest::newRow("its recall waits, the uploader leaves") << int(BEHIND_A_STORE) << true;
}

// B's upload into preset 5 comes behind A's recall of it, as a restore's
// beside a show controller does: it is taken and stored once the recall
// has run, byte for byte, and the recall sets what preset 5 held before
// (input 2's level, which the upload's recall filters keep safe, read by
// the Mixer as it takes the recall's status). B's header request behind
// the blocks is answered with the header it sent. An upload whose sender
// has gone before the recall ran is dropped.
void tst_UnitScenes::uploadIntoAPresetBeingRecalledIsStoredAfterIt()
{
    QFETCH(int, hold);
    QFETCH(bool, leaves);
    // An object on the capture list that answers only when told to holds
    // a store, and the recall behind it.
    std::unique_ptr<cProbeObject> silent;
    if (hold == BEHIND_A_STORE) {
        Find("WC6 Manager 01")->Unregister();
        silent.reset(new cProbeObject("WC6 Manager 01", 1));
    }
    const auto answered = [&] {
        for (int i = 0; i < 4 && silent && !Manager()->IsIdle(); ++i) {
            gRegistryRouter->PostLocalMessage(Message(ManagerHandle(), silent->GetHandle(), OK, QByteArray("s")));
            Settle();
        }
    };
    const auto store = [&](UWORD scene, const QByteArray& filters) {
        Send(258, Word(scene));
        answered();
        Send(272, Word(scene) + filters);
    };
    // Preset 5 holds 0x8000 on input 2; preset 7, the upload's source,
    // holds 0x7400 with input 2's level safe; preset 2 holds 0x7800.
    SetInputLevel(1, 0x7800);
    store(1, QByteArray(FILTERS, 0));
    SetInputLevel(1, 0x8000);
    store(4, QByteArray(FILTERS, 0));
    QByteArray filters(FILTERS, 0);
    filters[210] = 1;
    SetInputLevel(0, 0x7400);
    SetInputLevel(1, 0x7400);
    store(6, filters);
    const QByteArray data = StoredData(6);
    Clear();
    Send(260, Word(6));
    QCOMPARE(Got(OK).size(), 1);
    const QByteArray header = Got(OK)[0];
    const QByteArray uploaded = FileBytes(cUnitSceneStorageManager::SceneFilePath(6));
    const QByteArray before = FileBytes(cUnitSceneStorageManager::SceneFilePath(4));
    QVERIFY(!uploaded.isEmpty() && !before.isEmpty() && uploaded != before);
    SetInputLevel(1, 0x7000);

    if (hold == BEHIND_A_STORE) {
        Send(258, Word(9));
        QVERIFY(!Manager()->IsIdle());
    }
    RecordingNetwork().Reset();
    if (hold == BEHIND_A_RECALL)
        PostFrom(CONNECTION_A, 0x1000, Word(1));
    PostFrom(CONNECTION_A, 0x1000, Word(4));
    PostFrom(CONNECTION_B, 263, Word(4));
    QList<QByteArray> blocks = UploadBlocks(header, data);
    blocks[1] = filters;
    for (const QByteArray& block : blocks)
        PostFrom(CONNECTION_B, 264, block);
    PostFrom(CONNECTION_B, 260, Word(4));
    Settle();
    if (hold == BEHIND_A_STORE) {
        // The upload has come whole; nothing is stored or answered yet.
        QCOMPARE(FileBytes(cUnitSceneStorageManager::SceneFilePath(4)), before);
        QVERIFY(AnswersTo(CONNECTION_B).isEmpty());
        if (leaves) {
            cSyscallPollLocker lock;
            gRegistryRouter->ConnectionTerminated(CONNECTION_B, false, CONNECTION_B);
        }
        // The store, then the recall's undo store.
        answered();
    }
    QVERIFY(Manager()->IsIdle());
    QCOMPARE(Manager()->GetWaitingRequests(), size_t(0));
    QCOMPARE(InputLevel(1), 0x8000);
    if (leaves) {
        QCOMPARE(FileBytes(cUnitSceneStorageManager::SceneFilePath(4)), before);
        QVERIFY(AnswersTo(CONNECTION_B).isEmpty());
        return;
    }
    QList<QByteArray> answers;
    for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
        if (m.mConnectionId == CONNECTION_B && m.mDestination == REMOTE_HANDLE)
            answers << (m.mMethod == OK ? "OK:" : "FAIL:") + Payload(m);
    QCOMPARE(answers, QList<QByteArray>{"OK:" + header});
    QCOMPARE(FileBytes(cUnitSceneStorageManager::SceneFilePath(4)), uploaded);
    // The scene loaded took it too: a recall of preset 5 now sets the
    // upload's level, input 2 kept.
    SetInputLevel(1, 0x7000);
    SetInputLevel(0, 0x7000);
    Send(0x1002, Word(4));
    QCOMPARE(InputLevel(1), 0x7000);
    QCOMPARE(InputLevel(0), 0x7400);
}

// A's recalls of presets 1-9 wait behind a store; B uploads into each and
// asks for its header. Eight uploads are kept aside, and stored once their
// recalls have run; the ninth is not stored, and its header request says
// why at once.
void tst_UnitScenes::uploadsKeptAsideAreBoundedPerConnection()
{
    constexpr int KEPT = int(cSceneManager::MAX_STAGED_UPLOADS_PER_CONNECTION);
    Find("WC6 Manager 01")->Unregister();
    cProbeObject silent("WC6 Manager 01", 1);
    Send(258, Word(20));
    QVERIFY(!Manager()->IsIdle());
    RecordingNetwork().Reset();
    for (int p = 0; p <= KEPT; ++p)
        PostFrom(CONNECTION_A, 0x1002, Word(p));
    const QByteArray data = Record("Nothing Here", "x");
    for (int p = 0; p <= KEPT; ++p) {
        PostFrom(CONNECTION_B, 263, Word(p));
        for (const QByteArray& block : UploadBlocks(Header("Restored"), data))
            PostFrom(CONNECTION_B, 264, block);
        PostFrom(CONNECTION_B, 260, Word(p));
    }
    Settle();
    const auto sentTo = [](UWORD connection) {
        QList<QByteArray> answers;
        for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
            if (m.mConnectionId == connection && m.mDestination == REMOTE_HANDLE)
                answers << (m.mMethod == OK ? "OK:" + Payload(m).left(8) : "FAIL:" + Payload(m));
        return answers;
    };
    QCOMPARE(sentTo(CONNECTION_B), QList<QByteArray>{"FAIL:the unit is storing preset 21; too many uploads of this "
                                                     "connection wait"});
    for (int i = 0; i < 4 && !Manager()->IsIdle(); ++i) {
        gRegistryRouter->PostLocalMessage(Message(ManagerHandle(), silent.GetHandle(), OK, QByteArray("s")));
        Settle();
    }
    QVERIFY(Manager()->IsIdle());
    QCOMPARE(Manager()->GetWaitingRequests(), size_t(0));
    QList<QByteArray> expected{sentTo(CONNECTION_B).value(0)};
    for (int p = 0; p < KEPT; ++p)
        expected << "OK:Restored";
    QCOMPARE(sentTo(CONNECTION_B), expected);
    for (int p = 0; p < KEPT; ++p)
        QCOMPARE(StoredData(UWORD(p)), data);
    QVERIFY(!QFile::exists(cUnitSceneStorageManager::SceneFilePath(KEPT)));
}

void tst_UnitScenes::recallCompleteNamesTheRecalledPreset_data()
{
    QTest::addColumn<bool>("behind"); // the recall waits behind a recall of preset 2
    QTest::newRow("store behind a running recall") << false;
    QTest::newRow("store behind two recalls") << true;
}

// A store into preset 4 that waits behind the recall of preset 1 loads
// its own scene before the recall is told complete: 4099 still names
// preset 1, the one the recall set.
void tst_UnitScenes::recallCompleteNamesTheRecalledPreset()
{
    QFETCH(bool, behind);
    Subscribe(0x1003);
    SetInputLevel(0, 0x7800);
    StoreUnfiltered(1);
    SetInputLevel(0, 0x8000);
    StoreUnfiltered(0);
    SetInputLevel(0, 0x7000);
    Clear();
    RecordingNetwork().Reset();
    if (behind)
        Post(0x1000, Word(1));
    Post(0x1000, Word(0));
    PostFrom(CONNECTION_A, 258, Word(3));
    Settle();
    QVERIFY(Manager()->IsIdle());
    QCOMPARE(AnswersTo(CONNECTION_A), QList<UWORD>{OK});
    QCOMPARE(InputLevel(0), 0x8000);
    QCOMPARE(StoredData(3), StoredData(0));
    QCOMPARE(Words(0x1003), QList<UWORD>{0});
}

ZRM_TEST_MAIN(tst_UnitScenes)

} // namespace ZRM_TOPIC

#include "tst_unitscenes.moc"
