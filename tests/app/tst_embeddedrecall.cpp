// The embedded-recall editor and its loop search on the real runtime (the
// syscall thread answers while the test thread, as the GUI thread, waits),
// against a scripted "Unit Scene Manager" and "Embedded Scene Recall" of
// the connected unit: the messages an add and a remove send, the listed
// rows, the unit list, and the search results, hostile replies included.
#include "MirrorTestSupport.h"
#include "OtherUnitsSupport.h"
#include "cMultiUnitFinder.h"
#include "scenes/cEmbeddedPatchRecallInt.h"
#include "scenes/cEmbeddedRecallFormBackend.h"
#include "scenes/cLoopSearcher.h"
#include "shell/cSystemManager.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace nEmbeddedRecall;

namespace {

// Copies the bytes out, so a logged payload stays valid after its message is gone. The length is
// passed along because payloads hold zero bytes that would otherwise end the string early.
QByteArray Payload(const cTBNetMessage& m)
{
    return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
}

// High byte first, the order used for scene numbers, delays, indexes and record lengths here: 300
// gives the bytes 01 2C. Bits above the low sixteen are cut off.
QByteArray Word(int value)
{
    QByteArray b;
    b.append(char((value >> 8) & 0xFF));
    b.append(char(value & 0xFF));
    return b;
}

// One object record of a scene's data.
QByteArray Record(const QByteArray& object, const QByteArray& status)
{
    // The length word in front counts the name, its zero byte and the status, but not itself.
    // Record("Mixer", "abc") is 00 09 followed by 5 + 1 + 3 bytes.
    const QByteArray body = object + '\0' + status;
    return Word(body.size()) + body;
}

// An "Embedded Scene Recall" record.
QByteArray Recall(int scene, const QByteArray& unit, int delay = 0, int version = 1)
{
    // The status is the version byte, the zero-based scene, the delay and the unit name with its
    // zero byte. Recall(2, "Local Unit") therefore names the preset that the editor shows as
    // "Preset 3".
    return Record(OBJECT_NAME, QByteArray(1, char(version)) + Word(scene) + Word(delay) + unit + '\0');
}

// The manager object with bare paths, as offline, or with the prefix of a
// connection when one is set.
class cBarePathManager : public cSystemManager
{
public:
    cBarePathManager() : cSystemManager(0) {}
    void SetConnectedUnitPath(char* destination, const char* objectName) override
    {
        std::snprintf(destination, PATH_SIZE, "%s%s", mPrefix.c_str(), objectName);
    }
    // The manager is shared by all test functions, so a test that sets a prefix has to clear it
    // again before it can return.
    std::string mPrefix;
};

// A scene file of another unit's data root, holding data as its records.
bool WriteScene(const QString& dataRoot, int scene, const QByteArray& data)
{
    QDir folder(dataRoot);
    if (!folder.mkpath(QStringLiteral("Data/Unit/Scenes")))
        return false;
    // File names count from one while scene numbers count from zero, so scene 7 is stored as
    // "Scene 8.dat".
    QFile file(folder.filePath(QStringLiteral("Data/Unit/Scenes/Scene %1.dat").arg(scene + 1)));
    // Null data means the scene must not exist. The other units and their folders outlive a single
    // data row, so a file written by an earlier row has to be removed here; a failed removal fails
    // the row.
    if (data.isNull())
        return !file.exists() || file.remove();
    cUnitScene stored;
    stored.mHeader.SetName("Stored");
    stored.mHeader.mHasData = true;
    stored.mHeader.mHasEmbeddedRecall = true;
    // The buffer has to have its length before the bytes are copied into it.
    if (!stored.mData.SetLength(ULONG(data.size())))
        return false;
    std::memcpy(stored.mData.GetBuffer(), data.constData(), size_t(data.size()));
    return file.open(QIODevice::WriteOnly) && stored.Write(file);
}

// The editor of a unit that reports itself as "UnitA".
class cTestBackend : public cEmbeddedRecallFormBackend
{
public:
    using cEmbeddedRecallFormBackend::cEmbeddedRecallFormBackend;

protected:
    // Recalls stored with the unit name "UnitA" lead back to this unit because of this answer, and
    // unitNameConflict is true for that name.
    QString ConnectedUnitName() const override { return QStringLiteral("UnitA"); }
};

// Keeps the settings command 256 and answers as the unit object's status.
class cScriptedRecall : public cNetObject
{
public:
    cScriptedRecall() : cNetObject(OBJECT_NAME, 0, false, false) {}
    // Called in the derived destructor, while this class's EntrypointMessage is still in place; by
    // the time the base destructor runs, the override is gone.
    ~cScriptedRecall() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod != SETTINGS_METHOD) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        // Kept without any answer. The bytes hold no version; Status puts that in front when the
        // add request turns the settings into a record.
        mSettings.push_back(Payload(message));
    }
    // The status the scene manager stores: version 1, then the settings.
    QByteArray Status() const { return mSettings.empty() ? QByteArray() : QByteArray(1, '\1') + mSettings.back(); }
    // Oldest first, one entry for each settings message. Status uses the last one, so the settings
    // have to arrive before the add request that stores them.
    std::vector<QByteArray> mSettings;
};

// A replies script for request 261 that breaks the transfer.
enum eHostile { HOSTILE_NONE, HOSTILE_LENGTH_500000, HOSTILE_SLICE_PAST_LENGTH, HOSTILE_HEADER_ONLY };

// Plays the scene manager from the maps and flags below, which a test fills before it acts.
// Requests are first logged and then answered by their method number. init makes a new object for
// every test function and data row, so no script or log carries over to the next.
class cScriptedSceneManager : public cNetObject
{
public:
    explicit cScriptedSceneManager(cScriptedRecall& recall)
        : cNetObject(SCENE_MANAGER, 8, false, false)
        , mRecall(recall)
    {
    }
    ~cScriptedSceneManager() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        // Parameter messages belong to the base class and are left out of the log, so Count and
        // Payloads see just the requests above that range.
        if (message.mMethod < NON_PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        const QByteArray payload = Payload(message);
        mLog.emplace_back(message.mMethod, payload);
        // Scene requests start with the scene number. A payload too short to hold one gives
        // 0xFFFF, a number under which no test stores a scene.
        const UWORD scene = message.HasBytes(0, 2) ? message.GetDataBufferUWORD(0) : 0xFFFF;
        switch (message.mMethod) {
        // Answered with OK for any scene, named or not, so that the editor's header getter can
        // complete its fill. Scenes missing from mNames send the header as it was constructed.
        case 260: {
            cSceneHeader header;
            const auto name = mNames.find(scene);
            if (name != mNames.end())
                header.SetName(name->second.constData());
            cTBNetMessage reply;
            header.CreateTBNetMessage(reply);
            Reply(message, M_REPLY_OK, reply);
            return;
        }
        case DOWNLOAD_SCENE_METHOD:
            SendScene(message, scene);
            return;
        case ADD_OBJECT_METHOD: {
            // The 26 bytes are the scene word, the 21 letters of the object name, its zero byte
            // and one more word. The size is tested first, so the comparison at offset 2 starts
            // inside the payload.
            if (payload.size() != 26 || std::strcmp(payload.constData() + 2, OBJECT_NAME) != 0 || mRefuseAdd) {
                Reply(message, M_REPLY_FAIL, cTBNetMessage());
                return;
            }
            // Appending makes the new record the scene's last one, which is why the added recall
            // is expected as the last row. Without earlier settings the status would be empty.
            mData[scene] += Record(OBJECT_NAME, mRecall.Status());
            Reply(message, M_REPLY_OK, cTBNetMessage());
            return;
        }
        // No reply is sent for a removal. A request without an index becomes 0xFFFF, which matches
        // no record in these short scenes, so the data stays as it is.
        case REMOVE_EMBEDDED_RECALL_METHOD:
            RemoveRecall(scene, message.HasBytes(2, 2) ? message.GetDataBufferUWORD(2) : 0xFFFF);
            return;
        default:
            Reply(message, M_REPLY_FAIL, cTBNetMessage());
            return;
        }
    }

    // Sends the reply back over the connection the request came from, with the requester as
    // destination and this object as source. The message is taken by value because the addressing
    // is written into it.
    void Reply(const cTBNetMessage& request, UWORD method, cTBNetMessage reply)
    {
        reply.mConnectionId = request.mConnectionId;
        reply.mDestination = request.mSource;
        reply.mSource = mHandle;
        reply.mMethod = method;
        SyscallSendMessage(reply);
    }
    void ReplyBytes(const cTBNetMessage& request, const QByteArray& bytes)
    {
        // The length is cast to sixteen bits, so callers must stay below 65536 bytes. SendScene
        // cuts its data into slices of 35000 for that reason too.
        cTBNetMessage reply{UWORD(bytes.size())};
        if (!bytes.isEmpty())
            std::memcpy(reply.GetDataBuffer(), bytes.constData(), size_t(bytes.size()));
        Reply(request, M_REPLY_OK, reply);
    }
    // A full transfer is a run of OK replies in fixed order: the header, a block of 64 bytes, the
    // four-byte data length, then the data in slices. The hostile scripts leave this path at
    // different points, so the order of the steps decides what the receiver has already seen.
    void SendScene(const cTBNetMessage& request, UWORD scene)
    {
        // Looks the scene up without creating it. A scene with no entry is refused, while an entry
        // with empty data is answered as a scene of length 0; the tests use both cases.
        const auto found = mData.find(scene);
        if (found == mData.end()) {
            Reply(request, M_REPLY_FAIL, cTBNetMessage());
            return;
        }
        const QByteArray& data = found->second;
        const eHostile hostile = mHostile.count(scene) ? mHostile[scene] : HOSTILE_NONE;
        cSceneHeader header;
        header.SetName("Scene");
        cTBNetMessage headerReply;
        header.CreateTBNetMessage(headerReply);
        Reply(request, M_REPLY_OK, headerReply);
        // The requester has an OK and a header, then hears nothing more, so just its own time
        // limit can end the wait.
        if (hostile == HOSTILE_HEADER_ONLY)
            return;
        ReplyBytes(request, QByteArray(64, '\1'));
        cTBNetMessage length(4);
        length.SetDataBufferULONG(hostile == HOSTILE_LENGTH_500000 ? 500000 : ULONG(data.size()), 0);
        Reply(request, M_REPLY_OK, length);
        // No data follows the false length, so the receiver has to reject the transfer by the
        // number alone.
        if (hostile == HOSTILE_LENGTH_500000)
            return;
        if (hostile == HOSTILE_SLICE_PAST_LENGTH) {
            // The length sent before was that of data, so this slice runs 20 bytes past it.
            ReplyBytes(request, data + QByteArray(20, 'x'));
            return;
        }
        // Scenes of 70001 bytes would go out as 35000, 35000 and 1. Empty data sends no slice at
        // all, and the length 0 is the last reply.
        for (int at = 0; at < data.size(); at += 35000)
            ReplyBytes(request, data.mid(at, 35000));
    }
    // Rebuilds the scene without the record the index names. The index counts embedded recalls of
    // any version and skips other objects: with a recall, a "Mixer", a version 2 recall and
    // another recall, index 2 removes the fourth record.
    void RemoveRecall(UWORD scene, UWORD index)
    {
        QByteArray& data = mData[scene];
        QByteArray kept;
        int seen = 0;
        for (int at = 0; at + 2 <= data.size();) {
            // The casts keep bytes of 0x80 and above from turning negative where char is signed.
            // The length leaves out its own two bytes, hence the + 2 in the next two steps.
            const int length = (UBYTE(data[at]) << 8) | UBYTE(data[at + 1]);
            const QByteArray record = data.mid(at, length + 2);
            at += length + 2;
            // The counter moves just for records with the matching name, since && stops before it
            // for the others.
            if (std::strcmp(record.constData() + 2, OBJECT_NAME) == 0 && seen++ == index)
                continue;
            kept += record;
        }
        data = kept;
    }
    int Count(UWORD method) const
    {
        int n = 0;
        for (const auto& entry : mLog)
            n += entry.first == method;
        return n;
    }
    // Returns copies, so a caller can take them under the dispatch lock and examine them after
    // letting it go.
    std::vector<QByteArray> Payloads(UWORD method) const
    {
        std::vector<QByteArray> found;
        for (const auto& entry : mLog)
            if (entry.first == method)
                found.push_back(entry.second);
        return found;
    }

    // Not owned. It must outlive this object, so cleanup deletes the scene manager first.
    cScriptedRecall& mRecall;
    // Keyed by zero-based scene number. No entry means the scene is refused; an empty entry means
    // a scene without records.
    std::map<UWORD, QByteArray> mData;
    // A scene without an entry is sent in full.
    std::map<UWORD, eHostile> mHostile;
    std::map<UWORD, QByteArray> mNames;
    bool mRefuseAdd = false;
    // In order of arrival, refused requests included, as logging comes before the answer.
    std::vector<std::pair<UWORD, QByteArray>> mLog;
};

// Four fields, each closed by a zero byte. Starting from a QByteArray makes every + append bytes
// instead of moving a pointer into a literal.
QByteArray Announcement(const QByteArray& findString, const QByteArray& name)
{
    return QByteArray("TB_UFV2") + '\0' + findString + '\0' + name + '\0' + "info" + '\0';
}

} // namespace

// Lets the enum travel through the test data columns. It has to stand at global scope, because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(eHostile)

class tst_EmbeddedRecall : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRuntimeScope> mRuntime;
    std::unique_ptr<cNetworkScope> mNetwork;
    // UnitB on 127.0.0.2 and UnitC on 127.0.0.3, made when first needed.
    std::unique_ptr<cOtherUnits> mUnits;
    // Starts the units once and keeps them for later tests. After a failed start the pointer is
    // empty again, so the next test that needs them makes a new attempt.
    bool StartOtherUnits()
    {
        if (mUnits)
            return true;
        mUnits.reset(new cOtherUnits(QStringLiteral(ZRM_HOST_PROGRAM)));
        if (!mUnits->Start({"UnitB", "UnitC"})) {
            qWarning("%s", qPrintable(mUnits->Error()));
            mUnits.reset();
            return false;
        }
        mUnits->UseChildrenPort(mNetwork->Network());
        return true;
    }
    std::unique_ptr<cProbeObject> mEventLogServer;
    std::unique_ptr<cBarePathManager> mManager;
    // Raw pointers, since these objects have to be created and deleted under the dispatch lock.
    // init makes them and cleanup deletes them.
    cScriptedRecall* mRecall = nullptr;
    cScriptedSceneManager* mScenes = nullptr;
    cTestBackend* mBackend = nullptr;
    std::unique_ptr<cMultiUnitFinder> mFinder;

    // Under the dispatch lock: the scripted objects run on the syscall
    // thread.
    template <typename F>
    auto Locked(F f) -> decltype(f())
    {
        // The lock is held until the result has been made, so values are copied while the syscall
        // thread is kept out. Waiting loops call Locked anew for each look, which leaves the
        // scripted objects time to run in between; holding the lock across a wait would stop the
        // very answers it waits for.
        cSyscallPollLocker lock;
        return f();
    }
    int Rows() const { return mBackend->embeddedRecalls()->count(); }
    QStringList UnitNames() const
    {
        QStringList names;
        for (int i = 0; i < mBackend->units()->count(); ++i)
            names << mBackend->units()->at(i)->name();
        return names;
    }
    // Opens the editor on host scene as the page does and waits for its
    // list.
    void Open(int host)
    {
        mBackend->initialise();
        QTRY_VERIFY_WITH_TIMEOUT(Locked([this] { return mBackend->Intermediate()->IsReady(); }), 60000);
        // The count is taken before the scene is set, because IsAwaitingScene can also be false
        // before the request has gone out. A higher count together with a finished wait shows that
        // this request was answered. A wait that runs out marks the test as failed but returns
        // from Open only.
        const int asked = Locked([this] { return mScenes->Count(DOWNLOAD_SCENE_METHOD); });
        mBackend->setHostScene(host);
        QTRY_VERIFY_WITH_TIMEOUT(Locked([this, asked] {
                                     return mScenes->Count(DOWNLOAD_SCENE_METHOD) > asked
                                            && !mBackend->Intermediate()->IsAwaitingScene();
                                 }),
                                 60000);
        // Lets events already queued for the GUI thread run before the caller reads the rows.
        QCoreApplication::processEvents();
    }
    eLoopSearcherStatus Search(int host, const QString& unit, int targetScene)
    {
        // The control counts presets from one, while host and target numbers in the tests count
        // from zero: target scene 7 is set as 8.
        mBackend->sceneNumberDriver()->SetNetworkValue(targetScene + 1);
        return mBackend->checkForLoops(host, unit);
    }

private slots:
    void initTestCase()
    {
        mLogger.reset(new cRecordingLogger);
        mRuntime.reset(new cRuntimeScope);
        mNetwork.reset(new cNetworkScope(*mRuntime));
        mRuntime->Start();
        {
            // The manager's local event-log client links to it.
            cSyscallPollLocker lock;
            mEventLogServer.reset(new cProbeObject("Event Log Server", 4));
        }
        mManager.reset(new cBarePathManager);
    }
    void init()
    {
        {
            cSyscallPollLocker lock;
            mRecall = new cScriptedRecall;
            mScenes = new cScriptedSceneManager(*mRecall);
        }
        mFinder.reset(new cMultiUnitFinder(nullptr, 0, 0, false));
        mFinder->StartFindingUnits("Tamarind Find", false);
        gMultiUnitFinder = mFinder.get();
        // Made after the objects and the finder it works with; cleanup deletes it before them.
        mBackend = new cTestBackend(*mManager, nullptr);
    }
    void cleanup()
    {
        delete mBackend;
        mBackend = nullptr;
        gMultiUnitFinder = nullptr;
        mFinder.reset();
        {
            cSyscallPollLocker lock;
            delete mScenes;
            delete mRecall;
        }
        // The count is static, so a searcher left behind by one test would show up in the next. It
        // is read once the editor is gone.
        QCOMPARE(cLoopSearcher::mNumberOfPatchLoopSearchers, 0);
        // Later tests look for messages with Contains, which must not find those of an earlier
        // one.
        mLogger->Clear();
    }
    void cleanupTestCase()
    {
        // Taken down from the users to what they use: the network was built on the runtime, so the
        // runtime goes last.
        mUnits.reset();
        mManager.reset();
        {
            cSyscallPollLocker lock;
            mEventLogServer.reset();
        }
        mNetwork.reset();
        mRuntime.reset();
    }

    // "This ZRM", preset 3, no delay, on the first preset: the settings go
    // to "Embedded Scene Recall" as "Local Unit", then the add request, and
    // the acknowledged add shows as the list's last row.
    void addSendsSettingsThenTheAddRequest()
    {
        Locked([this] {
            // A record of another object, so the empty list that follows shows that the editor
            // picks out embedded recalls.
            mScenes->mData[0] = Record("Mixer", "abc");
            // Preset 3 has to exist as an empty scene. Without this entry it would be refused, and
            // the loop search would give a warning instead of no loop.
            mScenes->mData[2] = QByteArray();
        });
        Open(0);
        QCOMPARE(Rows(), 0);
        mBackend->sceneNumberDriver()->SetNetworkValue(3);
        mBackend->delayControlDriver()->SetNetworkValue(0);
        QCOMPARE(mBackend->checkForLoops(0, cEmbeddedRecallFormBackend::LOCAL_UNIT_ALIAS()), LS_NO_LOOP);
        mBackend->storeEmbeddedRecall(0, cEmbeddedRecallFormBackend::LOCAL_UNIT_ALIAS());
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, 60000);
        const auto settings = Locked([this] { return mRecall->mSettings; });
        QCOMPARE(int(settings.size()), 1);
        // Scene 2 for preset 3, delay 0, then the unit name with its zero byte. The version byte
        // is not part of the settings message.
        QCOMPARE(settings[0], QByteArray::fromHex("00020000") + "Local Unit" + '\0');
        const auto adds = Locked([this] { return mScenes->Payloads(ADD_OBJECT_METHOD); });
        QCOMPARE(int(adds.size()), 1);
        QCOMPARE(adds[0], QByteArray::fromHex("0000") + OBJECT_NAME + '\0' + QByteArray::fromHex("0000"));
        cEmbeddedRecallInfo* row = mBackend->embeddedRecalls()->at(0);
        QCOMPARE(row->property("unitName").toString(), QStringLiteral("Local Unit"));
        QCOMPARE(row->property("sceneName").toString(), QStringLiteral("Preset 3"));
        QCOMPARE(row->property("delayTime").toInt(), 0);

        // A refused add leaves the list as it was.
        Locked([this] { mScenes->mRefuseAdd = true; });
        mBackend->storeEmbeddedRecall(0, QStringLiteral("UnitB"));
        // The row count is 1 both before and after the refusal, so the log message is what shows
        // that the answer has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(mLogger->Contains("Failed to add object to scene"), 60000);
        QCOMPARE(Rows(), 1);
    }

    // Rows as stored; a version other than 1 is left out of the list but
    // still counts for 267, which names the record among all of the
    // scene's embedded recalls; the list follows a removal.
    void listAndRemove()
    {
        Locked([this] {
            // Four records but two rows: the "Mixer" is no recall and the third has version 2. The
            // last delay, 896, fills both bytes of its word.
            mScenes->mData[4] = Recall(2, "Local Unit", 256) + Record("Mixer", "x") + Recall(9, "UnitB", 0, 2)
                                + Recall(11, "UnitC", 3 * 256 + 128);
        });
        Open(4);
        QCOMPARE(Rows(), 2);
        QCOMPARE(mBackend->embeddedRecalls()->at(0)->property("sceneName").toString(), QStringLiteral("Preset 3"));
        QCOMPARE(mBackend->embeddedRecalls()->at(0)->property("delayTime").toInt(), 256);
        QCOMPARE(mBackend->embeddedRecalls()->at(1)->property("unitName").toString(), QStringLiteral("UnitC"));
        QVERIFY(mLogger->Contains("Unknown Embedded Patch Recall Version"));

        // There is no row -1, so no request may go out; the single logged removal below comes from
        // the next call.
        mBackend->deleteEmbeddedRecall(4, -1);
        mBackend->deleteEmbeddedRecall(4, 1);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, 60000);
        const auto removes = Locked([this] { return mScenes->Payloads(REMOVE_EMBEDDED_RECALL_METHOD); });
        QCOMPARE(int(removes.size()), 1);
        // Scene 4, index 2: row 1 of the list is the third embedded recall of the scene, because
        // the hidden version 2 record is counted.
        QCOMPARE(removes[0], QByteArray::fromHex("00040002"));
        QCOMPARE(mBackend->embeddedRecalls()->at(0)->property("unitName").toString(), QStringLiteral("Local Unit"));

        // The second of two.
        Locked([this] { mScenes->mData[4] = Recall(2, "Local Unit") + Recall(3, "Local Unit"); });
        // Setting the same host scene again makes the editor load it afresh.
        mBackend->setHostScene(4);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 2, 60000);
        mBackend->deleteEmbeddedRecall(4, 1);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, 60000);
        QCOMPARE(Locked([this] { return mScenes->Payloads(REMOVE_EMBEDDED_RECALL_METHOD); }).back(),
                 QByteArray::fromHex("00040001"));
        QCOMPARE(mBackend->embeddedRecalls()->at(0)->property("sceneName").toString(), QStringLiteral("Preset 3"));
    }

    // Whatever breaks the scene the list shows leaves it empty, and nothing
    // is read past the data.
    void listOfBrokenScenes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<eHostile>("hostile");
        const QByteArray good = Recall(2, "Local Unit");
        // Empty data leaves scene 6 without an entry, so the scripted manager refuses it. The
        // other rows begin with a good recall, so a list that kept what it had read before the
        // break would show one row.
        QTest::newRow("refused") << QByteArray() << HOSTILE_NONE;
        QTest::newRow("record length past the data") << good + Word(200) + "Embedded" << HOSTILE_NONE;
        QTest::newRow("name without NUL") << good + Word(5) + "Embed" << HOSTILE_NONE;
        // The hex bytes are version 1, scene 2 and delay 0; the unit name then runs to the end of
        // the record without a zero byte.
        QTest::newRow("status name without NUL")
            << good + Record(OBJECT_NAME, QByteArray::fromHex("0100020000") + "Local") << HOSTILE_NONE;
        QTest::newRow("length 500000") << good << HOSTILE_LENGTH_500000;
        QTest::newRow("slice past the length") << good << HOSTILE_SLICE_PAST_LENGTH;
    }
    void listOfBrokenScenes()
    {
        QFETCH(QByteArray, data);
        QFETCH(eHostile, hostile);
        Locked([&] {
            if (!data.isEmpty())
                mScenes->mData[6] = data;
            mScenes->mHostile[6] = hostile;
        });
        Open(6);
        QCOMPARE(Rows(), 0);
    }

    // Only "Tamarind Find" units with valid unit names, not this unit, are
    // listed; a lost unit that was chosen gives way to "This ZRM".
    void unitList()
    {
        mBackend->initialise();
        // Addresses no route leads to: nothing may answer the getter of a
        // chosen unit, nor be left connected for later tests.
        const QHostAddress b("192.0.2.2");
        mFinder->AnnouncementReceived(Announcement("Tamarind Find", "UnitD"), b);
        // From here each announcement fails for a reason of its own: a slash, an empty name,
        // seventeen letters, a backslash, this unit's own name, and a different find string.
        mFinder->AnnouncementReceived(Announcement("Tamarind Find", "a/b"), QHostAddress("192.0.2.3"));
        mFinder->AnnouncementReceived(Announcement("Tamarind Find", ""), QHostAddress("192.0.2.4"));
        mFinder->AnnouncementReceived(Announcement("Tamarind Find", "ABCDEFGHIJKLMNOPQ"), QHostAddress("192.0.2.5"));
        mFinder->AnnouncementReceived(Announcement("Tamarind Find", "back\\slash"), QHostAddress("192.0.2.6"));
        mFinder->AnnouncementReceived(Announcement("Tamarind Find", "UnitA"), QHostAddress("192.0.2.7"));
        mFinder->AnnouncementReceived(Announcement("Other Find", "UnitC"), QHostAddress("192.0.2.8"));
        QCoreApplication::processEvents();
        QCOMPARE(UnitNames(), QStringList({"This ZRM", "UnitD"}));
        // Filling the list a second time must not double its entries.
        mBackend->PopulateUnitsCombo();
        QCOMPARE(UnitNames(), QStringList({"This ZRM", "UnitD"}));

        // Expects two changes in all: the choice of UnitD and the fall back to index 0 when it is
        // lost.
        QSignalSpy index(mBackend, &cEmbeddedRecallFormBackend::currentIndexChanged);
        mBackend->newUnitSelected(1);
        QCOMPARE(mBackend->currentIndex(), 1);
        // UnitD cannot be reached here: its getter never fills.
        QTest::qWait(200);
        QVERIFY(Locked([this] { return mBackend->HeaderGetter()->GetNextScene() == 0; }));
        QVERIFY(mBackend->unitNameConflict(QStringLiteral("UnitA")));
        QVERIFY(!mBackend->unitNameConflict(QStringLiteral("UnitD")));

        // The finder forgets units after five periods without a word.
        for (int period = 0; period < 6; ++period)
            mFinder->TimerFired();
        QCOMPARE(UnitNames(), QStringList({"This ZRM"}));
        QCOMPARE(mBackend->currentIndex(), 0);
        QCOMPARE(index.count(), 2);
        // The names come from this unit again.
        QTRY_VERIFY_WITH_TIMEOUT(Locked([this] { return mBackend->HeaderGetter()->IsFillComplete(); }), 60000);
    }

    // The chosen preset's name as the target unit has it, trimmed, once its
    // header has come.
    void targetSceneName()
    {
        Locked([this] { mScenes->mNames[11] = "  Lobby  "; });
        mBackend->initialise();
        QTRY_VERIFY_WITH_TIMEOUT(Locked([this] { return mBackend->HeaderGetter()->IsFillComplete(); }), 60000);
        // Preset 12 is scene 11, the one named above. The name was stored before initialise, so
        // the header fill brings it along.
        mBackend->sceneNumberDriver()->SetNetworkValue(12);
        QTRY_COMPARE_WITH_TIMEOUT(mBackend->selectedSceneName(), QStringLiteral("Lobby"), 60000);
    }

    // Loop searches over the connected unit's scenes ("UnitA", reached by
    // its path prefix).
    void loopSearch_data()
    {
        // Every search starts from host scene 5 and goes to scene 7. The searchers column lists
        // one name for each scene that was opened, so it also shows where the search stopped: a
        // recall of the host ends it without opening the host scene.
        QTest::addColumn<QByteArray>("scene7");
        QTest::addColumn<QByteArray>("scene8");
        QTest::addColumn<QByteArray>("scene9");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("searchers");
        const QStringList one{"Embedded Loop Searcher 0"};
        const QStringList two = one + QStringList{"Embedded Loop Searcher 1"};
        const QStringList three = two + QStringList{"Embedded Loop Searcher 2"};
        QTest::newRow("no recalls") << QByteArray() << QByteArray() << QByteArray() << int(LS_NO_LOOP) << one;
        QTest::newRow("back to the host by local name")
            << Recall(5, "Local Unit") << QByteArray() << QByteArray() << int(LS_LOOP_DETECTED) << one;
        QTest::newRow("back to the host by the unit's name")
            << Recall(8, "Local Unit") << Recall(5, "UnitA") << QByteArray() << int(LS_LOOP_DETECTED) << two;
        QTest::newRow("chain without a way back")
            << Recall(8, "Local Unit") << Recall(9, "UnitA") << Record("Mixer", "m") << int(LS_NO_LOOP) << three;
        // Scene 7 leads to 8 and 8 back to 7, which is already on the path. The search ends with a
        // warning and does not go round again.
        QTest::newRow("cycle that misses the host")
            << Recall(8, "Local Unit") << Recall(7, "Local Unit") << QByteArray() << int(LS_WARNING) << two;
        // Scene 9 is recalled by both 7 and 8 but opened once, giving three searchers and not
        // four.
        QTest::newRow("scene searched on another branch")
            << Recall(8, "Local Unit") + Recall(9, "Local Unit") << Recall(9, "Local Unit") << Record("Mixer", "m")
            << int(LS_NO_LOOP) << three;
        // Scene 30 has no entry and is refused, after the second searcher was already made for it.
        QTest::newRow("refused scene") << Recall(30, "Local Unit") << QByteArray() << QByteArray() << int(LS_WARNING)
                                       << two;
        // The version 2 record names the host, yet the result is an error: its contents are not
        // followed.
        QTest::newRow("version 2") << Recall(8, "Local Unit") << Recall(5, "Local Unit", 0, 2) << QByteArray()
                                   << int(LS_ERROR) << two;
        QTest::newRow("stored name that is no unit name")
            << Recall(8, "a/b") << QByteArray() << QByteArray() << int(LS_ERROR) << one;
        QTest::newRow("record length past the data")
            << Word(300) + "Embedded Scene Recall" << QByteArray() << QByteArray() << int(LS_ERROR) << one;
        QTest::newRow("name without NUL") << Word(8) + "Embedded" << QByteArray() << QByteArray() << int(LS_ERROR)
                                          << one;
        // The second recall of scene 7 has version 2 and would give an error. Scene 8 leads to the
        // host first, so the loop is the result and scene 9 is not opened.
        QTest::newRow("first finding ends the search")
            << Recall(8, "Local Unit") + Recall(9, "Local Unit", 0, 2) << Recall(5, "Local Unit") << QByteArray()
            << int(LS_LOOP_DETECTED) << two;
    }
    void loopSearch()
    {
        QFETCH(QByteArray, scene7);
        QFETCH(QByteArray, scene8);
        QFETCH(QByteArray, scene9);
        QFETCH(int, expected);
        QFETCH(QStringList, searchers);
        Locked([&] {
            // Scene 7 always gets an entry, even an empty one, so that it is answered. The other
            // two get one just when the row has data for them.
            mScenes->mData[7] = scene7;
            if (!scene8.isEmpty())
                mScenes->mData[8] = scene8;
            if (!scene9.isEmpty())
                mScenes->mData[9] = scene9;
        });
        QCOMPARE(int(Search(5, cEmbeddedRecallFormBackend::LOCAL_UNIT_ALIAS(), 7)), expected);
        QCOMPARE(mBackend->LastSearcherNames(), searchers);
    }

    // A target that is the host scene itself is a loop at once, with no
    // message sent; so is the host named by the unit's own name.
    void selfTargetIsALoopAtOnce()
    {
        QCOMPARE(Search(5, cEmbeddedRecallFormBackend::LOCAL_UNIT_ALIAS(), 5), LS_LOOP_DETECTED);
        QCOMPARE(Search(5, QStringLiteral("UnitA"), 5), LS_LOOP_DETECTED);
        QVERIFY(mBackend->LastSearcherNames().isEmpty());
        QCOMPARE(Locked([this] { return mScenes->Count(DOWNLOAD_SCENE_METHOD); }), 0);
        // The scene number equals the host's here too, but the bad unit name gives an error rather
        // than a loop.
        QCOMPARE(Search(5, QStringLiteral("no/unit"), 5), LS_ERROR);
    }

    // Replies that break the transfer give the error result; a scene that
    // never completes gives the warning after the wait.
    void hostileTransfers_data()
    {
        QTest::addColumn<eHostile>("hostile");
        QTest::addColumn<int>("expected");
        QTest::newRow("length 500000") << HOSTILE_LENGTH_500000 << int(LS_ERROR);
        QTest::newRow("slice past the length") << HOSTILE_SLICE_PAST_LENGTH << int(LS_ERROR);
        QTest::newRow("header only") << HOSTILE_HEADER_ONLY << int(LS_WARNING);
    }
    void hostileTransfers()
    {
        QFETCH(eHostile, hostile);
        QFETCH(int, expected);
        Locked([&] {
            // Read in full, this scene would give a loop, so the expected results show that a
            // broken transfer is not evaluated.
            mScenes->mData[7] = Recall(5, "Local Unit");
            mScenes->mHostile[7] = hostile;
        });
        QElapsedTimer took;
        took.start();
        QCOMPARE(int(Search(5, cEmbeddedRecallFormBackend::LOCAL_UNIT_ALIAS(), 7)), expected);
        // Shows that the warning came after the real wait. The 50 ms allow for timer inaccuracy.
        if (hostile == HOSTILE_HEADER_ONLY)
            QVERIFY(took.elapsed() >= cLoopSearch::WAIT_MS - 50);
    }

    // Searches from host scene 5 of this unit ("UnitA") to scene 7 of
    // UnitB, over the scenes stored in UnitB and UnitC.
    void loopSearchAcrossUnits_data()
    {
        // The columns hold scenes 7 and 8 of UnitB and scene 3 of UnitC; null data means no such
        // scene file.
        QTest::addColumn<QByteArray>("b7");
        QTest::addColumn<QByteArray>("b8");
        QTest::addColumn<QByteArray>("c3");
        QTest::addColumn<bool>("byAddress");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("searchers");
        const QByteArray none;
        QTest::newRow("back to the host") << Recall(5, "UnitA") << none << none << false << int(LS_LOOP_DETECTED) << 1;
        QTest::newRow("back to the host, connected by address")
            << Recall(5, "UnitA") << none << none << true << int(LS_LOOP_DETECTED) << 1;
        QTest::newRow("local unit of B is B")
            << Recall(8, "Local Unit") << Recall(5, "UnitA") << none << false << int(LS_LOOP_DETECTED) << 2;
        // Read from UnitB, "Local Unit" is UnitB, so scene 5 is its own and not the host's. The
        // three searchers are for its scenes 7, 8 and 5.
        QTest::newRow("local unit of B is not the host")
            << Recall(8, "Local Unit") << Recall(5, "Local Unit") << none << false << int(LS_NO_LOOP) << 3;
        // The path is scene 7 of UnitB, scene 3 of UnitC and scene 9 of this unit, where it ends
        // without a recall.
        QTest::newRow("three units without a way back")
            << Recall(3, "UnitC") << none << Recall(9, "UnitA") << false << int(LS_NO_LOOP) << 3;
        QTest::newRow("B and C recall each other")
            << Recall(3, "UnitC") << none << Recall(7, "UnitB") << false << int(LS_WARNING) << 2;
        QTest::newRow("version 2") << Recall(3, "UnitC", 0, 2) << none << none << false << int(LS_ERROR) << 1;
    }
    void loopSearchAcrossUnits()
    {
        QFETCH(QByteArray, b7);
        QFETCH(QByteArray, b8);
        QFETCH(QByteArray, c3);
        QFETCH(bool, byAddress);
        QFETCH(int, expected);
        QFETCH(int, searchers);
        QVERIFY(StartOtherUnits());
        cTestUnitFinder finder;
        QVERIFY(finder.AnnounceAll(*mUnits));
        QVERIFY(WriteScene(mUnits->DataFolder(0), 7, b7));
        QVERIFY(WriteScene(mUnits->DataFolder(0), 8, b8));
        QVERIFY(WriteScene(mUnits->DataFolder(1), 3, c3));
        Locked([this] { mScenes->mData[9] = Record("Mixer", "m"); });
        mManager->mPrefix = byAddress ? "127.0.0.1/" : "";
        const eLoopSearcherStatus result = Search(5, QStringLiteral("UnitB"), 7);
        // Cleared before the first comparison, since a failing QCOMPARE returns at once and would
        // leave the prefix to later tests.
        mManager->mPrefix.clear();
        QCOMPARE(int(result), expected);
        QStringList names;
        for (int i = 0; i < searchers; ++i)
            names << QStringLiteral("Embedded Loop Searcher %1").arg(i);
        QCOMPARE(mBackend->LastSearcherNames(), names);
    }

    // A unit that has gone cannot be searched.
    void unitSwitchedOff()
    {
        QVERIFY(StartOtherUnits());
        cTestUnitFinder finder;
        QVERIFY(finder.AnnounceAll(*mUnits));
        // This recall would give a loop if the unit could still answer.
        QVERIFY(WriteScene(mUnits->DataFolder(0), 7, Recall(5, "UnitA")));
        // Stopped after the announcement, so the finder has heard of the unit although it no
        // longer replies.
        QVERIFY(mUnits->Stop(0));
        QCOMPARE(Search(5, QStringLiteral("UnitB"), 7), LS_WARNING);
        QVERIFY(mUnits->Restart(0));
    }
};

ZRM_TEST_MAIN(tst_EmbeddedRecall)
#include "tst_embeddedrecall.moc"
