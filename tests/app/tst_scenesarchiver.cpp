// The scene archiver against a scripted "Unit Scene Manager" on the test's
// registry: the order of what a restore sends, how many scenes it has
// waiting at once, files it refuses, what a save writes, one download at a
// time, the replies that end a run or do not count, and the bounded wait
// for each answer.
#include "AppTestSupport.h"
#include "MirrorTestSupport.h"
#include "cScene.h"
#include "cSceneUploaderDownloader.h"
#include "scenes/cScenesArchiverRestorer.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace ZRM_TOPIC
{

namespace {

QByteArray Record(const char* name, const QByteArray& status)
{
    const QByteArray body = QByteArray(name) + '\0' + status;
    return QByteArray() + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
}

// A unit scene named name whose data is records.
std::unique_ptr<cUnitScene> MakeScene(const QString& name, const QByteArray& records)
{
    std::unique_ptr<cUnitScene> scene(new cUnitScene);
    scene->mHeader.SetName(name);
    scene->mHeader.mHasData = !records.isEmpty();
    scene->mData.SetLength(ULONG(records.size()));
    if (!records.isEmpty())
        std::memcpy(scene->mData.GetBuffer(), records.constData(), size_t(records.size()));
    return scene;
}

QByteArray StreamOf(const cUnitScene& scene)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    scene.Write(buffer);
    return buffer.data();
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One request seen by the scripted manager: its method and scene number.
struct sRequest {
    UWORD mMethod;
    UWORD mScene;
    bool operator==(const sRequest& other) const { return mMethod == other.mMethod && mScene == other.mScene; }
};

class cScriptedScenes : public cNetObject
{
public:
    cScriptedScenes() : cNetObject("Unit Scene Manager", 0, false, false), mReceiver(mReceiving) {}
    ~cScriptedScenes() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod < NON_PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        if (message.mMethod == cSceneUploaderDownloader::UPLOAD_BLOCK_METHOD) {
            // Without a taken upload the blocks are dropped.
            if (mUploading == 0xFFFF)
                return;
            if (mReceiver.SceneGotInfo(message) && !mDrop.count(mUploading)) {
                mUploaded[mUploading] = StreamOf(mReceiving);
                mHeaders[mUploading] = mReceiving.mHeader;
            }
            return;
        }
        const UWORD scene = message.HasBytes(0, 2) ? message.GetDataBufferUWORD(0) : 0xFFFF;
        mRequests.push_back({message.mMethod, scene});
        // A scene is in flight from its upload, delete or download until its
        // answer goes out; an upload's answer is the header request's after it.
        if (message.mMethod == cSceneUploaderDownloader::UPLOAD_START_METHOD) {
            mMostInFlight = std::max(mMostInFlight, ++mInFlight);
            if (mRefuseStart.count(scene)) {
                // Another sender's upload runs: the start is refused, in
                // turn with the answers before it.
                mUploading = 0xFFFF;
                mHeld.push_back(message);
                return;
            }
            mUploading = scene;
            mReceiving.Reset();
            mReceiver.NewScene();
        } else if (message.mMethod == cScenesArchiverRestorer::DOWNLOAD_METHOD
                   || message.mMethod == cScenesArchiverRestorer::DELETE_METHOD) {
            mMostInFlight = std::max(mMostInFlight, ++mInFlight);
            mHeld.push_back(message);
        } else if (message.mMethod == cScenesArchiverRestorer::HEADER_METHOD) {
            mHeld.push_back(message);
        }
    }

    // Answers the oldest held request as the unit would; false when none.
    bool AnswerOne()
    {
        if (mHeld.empty())
            return false;
        const cTBNetMessage request = mHeld.front();
        mHeld.pop_front();
        const UWORD scene = request.GetDataBufferUWORD(0);
        cTBNetMessage reply;
        if (request.mMethod == cSceneUploaderDownloader::UPLOAD_START_METHOD) {
            // The scene stays in flight until its header answer.
            reply.SetLength(0);
            SendReplyTo(request, reply, mHandle, M_REPLY_FAIL);
            return true;
        }
        --mInFlight;
        if (mFail.count(scene)) {
            // The unit's cause, when the script gives one, as its text.
            const QByteArray cause = mFailCause.count(scene) ? mFailCause.at(scene) : QByteArray();
            reply.SetLength(UWORD(cause.size()));
            if (!cause.isEmpty())
                std::memcpy(reply.GetDataBuffer(), cause.constData(), size_t(cause.size()));
            SendReplyTo(request, reply, mHandle, M_REPLY_FAIL);
            return true;
        }
        if (request.mMethod == cScenesArchiverRestorer::HEADER_METHOD) {
            // The header the manager holds: an upload's once taken, the
            // scene's own before (or when the upload was dropped).
            const auto uploaded = mHeaders.find(scene);
            const auto held = mScenes.find(scene);
            (uploaded != mHeaders.end() ? uploaded->second
                                        : held != mScenes.end() ? held->second->mHeader : cSceneHeader())
                .CreateTBNetMessage(reply);
            SendReplyTo(request, reply, mHandle, M_REPLY_OK);
            return true;
        }
        if (request.mMethod == cScenesArchiverRestorer::DELETE_METHOD) {
            reply.SetLength(0);
            SendReplyTo(request, reply, mHandle, M_REPLY_OK);
            return true;
        }
        const auto found = mScenes.find(scene);
        const cUnitScene& source = found == mScenes.end() ? mEmpty : *found->second;
        if (!mDamaged.count(scene)) {
            cSceneUploaderDownloader::SendSceneReplies(source, request.mConnectionId, request.mSource, mHandle,
                                                       reply);
            return true;
        }
        // The header, then a filter block one byte short.
        source.mHeader.CreateTBNetMessage(reply);
        SendReplyTo(request, reply, mHandle, M_REPLY_OK);
        reply.SetLength(UWORD(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS - 1));
        SyscallSendMessage(reply);
        return true;
    }
    // Answers requests until none is held; the most scenes that were in
    // flight at once.
    int AnswerAll()
    {
        for (int round = 0; round < 2000; ++round) {
            Settle();
            if (!AnswerOne())
                break;
        }
        return mMostInFlight;
    }
    QList<UWORD> Scenes(UWORD method) const
    {
        QList<UWORD> scenes;
        for (const sRequest& r : mRequests)
            if (r.mMethod == method)
                scenes << r.mScene;
        return scenes;
    }

    std::map<UWORD, std::unique_ptr<cUnitScene>> mScenes;
    std::set<UWORD> mFail;
    std::map<UWORD, QByteArray> mFailCause;
    std::set<UWORD> mDamaged;
    // Uploads taken and then dropped, as the unit drops one it cannot store.
    std::set<UWORD> mDrop;
    // Upload starts refused, as while another sender's upload runs.
    std::set<UWORD> mRefuseStart;
    std::map<UWORD, cSceneHeader> mHeaders;
    std::vector<sRequest> mRequests;
    std::deque<cTBNetMessage> mHeld;
    std::map<UWORD, QByteArray> mUploaded;
    int mInFlight = 0;
    int mMostInFlight = 0;

private:

    cUnitScene mEmpty;
    cUnitScene mReceiving;
    cSceneUploaderDownloader mReceiver;
    UWORD mUploading = 0xFFFF;
};

} // namespace

class tst_ScenesArchiver : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRegistryScope> mRegistry;
    std::unique_ptr<cScriptedScenes> mUnit;
    std::unique_ptr<QTemporaryDir> mFolder;
    std::unique_ptr<cScenesArchiverRestorer> mArchiver;
    QSet<UWORD> mNoFile;

    QString FilePath(const QString& name) const { return mFolder->filePath(name); }
    // A restore's folder is one as a save writes it: every preset a test
    // wrote no file for, and did not name in mNoFile, gets the file of an
    // empty scene, which the restore deletes on the unit.
    void Run(bool restore, const char* path = "Unit Scene Manager",
             int replyTicks = cScenesArchiverRestorer::REPLY_TICKS)
    {
        if (restore) {
            const QByteArray empty = StreamOf(cUnitScene());
            for (UWORD scene = 0; scene < cScenesArchiverRestorer::NUMBER_OF_SCENES; ++scene) {
                const QString file = FilePath(cScenesArchiverRestorer::SceneFileName(scene));
                if (!mNoFile.contains(scene) && !QFile::exists(file))
                    QVERIFY(WriteFile(file, empty));
            }
        }
        mArchiver.reset(
            new cScenesArchiverRestorer("SM Scenes Archiver", path, mFolder->path(), restore, replyTicks));
        QVERIFY(mArchiver->IsBusy());
        Settle();
    }
    QStringList Files() const { return QDir(mFolder->path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase()
    {
        mLogger.reset(new cRecordingLogger);
        mRegistry.reset(new cRegistryScope(false));
    }
    void init()
    {
        mUnit.reset(new cScriptedScenes);
        mFolder.reset(new QTemporaryDir);
        mNoFile.clear();
        mLogger->Clear();
    }
    void cleanup()
    {
        mArchiver.reset();
        mUnit.reset();
        Settle();
    }
    void cleanupTestCase() { mRegistry.reset(); }

    // Scenes with a file are uploaded, the others deleted, in scene order;
    // the current settings go last.
    void restoreSendsEveryScene()
    {
        const QByteArray first = StreamOf(*MakeScene("First", Record("Mixer", "abc")));
        const QByteArray settings = StreamOf(*MakeScene("", Record("Zone 1", QByteArray(300, 'z'))));
        QVERIFY(WriteFile(FilePath("Scene1.dat"), first));
        QVERIFY(WriteFile(FilePath("CurrentSettings.dat"), settings));
        Run(true);
        QCOMPARE(mUnit->AnswerAll(), int(cScenesArchiverRestorer::MAX_SCENES_IN_FLIGHT));
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(mArchiver->HasCompleted());

        std::vector<sRequest> expected{{263, 0}, {260, 0}};
        for (UWORD scene = 1; scene < 500; ++scene)
            expected.push_back({259, scene});
        expected.push_back({263, 0xFFFE});
        expected.push_back({260, 0xFFFE});
        QVERIFY(mUnit->mRequests == expected);
        QCOMPARE(mUnit->mUploaded[0], first);
        QCOMPARE(mUnit->mUploaded[0xFFFE], settings);
    }

    // A file that does not read cleanly is not sent at all (never the scene
    // read before it), the unit keeps that scene, the rest goes through and
    // the restore reports not completed.
    void restoreRefusesDamagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("scene");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = StreamOf(*MakeScene("Second", Record("Mixer", "xyz")));
        // version, header (1 + 324 + 1), filters (1 + 26,914 + 1), then the data block
        const int dataAt = 1 + 326 + 26916;
        QByteArray otherVersion = good;
        otherVersion[0] = 2;
        QByteArray overLimit = good;
        overLimit.replace(dataAt + 1, 4, QByteArray("\x00\x07\xA1\x20", 4));
        QTest::newRow("scene version 2") << "Scene2.dat" << 1 << otherVersion;
        QTest::newRow("data length 500,000") << "Scene3.dat" << 2 << overLimit;
        QTest::newRow("truncated") << "Scene4.dat" << 3 << good.left(good.size() - 3);
        QTest::newRow("bytes after the scene") << "Scene5.dat" << 4 << good + "more";
        QTest::newRow("empty file") << "Scene6.dat" << 5 << QByteArray();
    }
    void restoreRefusesDamagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, scene);
        QFETCH(QByteArray, bytes);
        const QByteArray first = StreamOf(*MakeScene("First", Record("Mixer", "abc")));
        QVERIFY(WriteFile(FilePath("Scene1.dat"), first));
        QVERIFY(WriteFile(FilePath(file), bytes));
        QVERIFY(WriteFile(FilePath("CurrentSettings.dat"), StreamOf(*MakeScene("", QByteArray()))));
        Run(true);
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        QCOMPARE(mUnit->Scenes(263), QList<UWORD>() << 0 << 0xFFFE);
        QCOMPARE(mUnit->Scenes(259).size(), 498);
        QVERIFY(!mUnit->Scenes(259).contains(UWORD(scene)));
        QCOMPARE(mUnit->mUploaded[0], first);
        QVERIFY(mLogger->Contains("is not a whole scene file"));
    }

    // A preset the archive holds no file for is neither uploaded nor
    // deleted, and told in one plain row, with why when the archive's
    // record of left-out presets names it; one that holds the preset's
    // file uploads it, whatever the record says. Lines that name no preset
    // 1-500 are skipped.
    void restoreKeepsWhatTheSaveLeftOut_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("told");
        const QString three = "Restore: preset 3 left as it is on the unit: the configuration file holds no copy of it";
        QTest::newRow("no record") << QByteArray() << false << three;
        QTest::newRow("empty record") << QByteArray("") << false << three;
        QTest::newRow("preset 3 recorded")
            << QByteArray("3\tits file on the unit was damaged\n") << false
            << "Restore: preset 3 left as it is on the unit: the configuration file holds no copy of it (its file "
               "on the unit was damaged)";
        QTest::newRow("recorded, yet held") << QByteArray("3\tdamaged\n") << true << QString();
        QTest::newRow("lines naming no preset")
            << QByteArray("0\tnone\n501\tnone\nthree\n\n3\n") << false
            << "Restore: preset 3 left as it is on the unit: the configuration file holds no copy of it (the save "
               "left it out)";
    }
    void restoreKeepsWhatTheSaveLeftOut()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, held);
        QFETCH(QString, told);
        const QByteArray third = StreamOf(*MakeScene("Third", Record("Mixer", "ccc")));
        QVERIFY(WriteFile(FilePath("Scene1.dat"), StreamOf(*MakeScene("First", Record("Mixer", "abc")))));
        if (held)
            QVERIFY(WriteFile(FilePath("Scene3.dat"), third));
        else
            mNoFile << 2;
        QVERIFY(WriteFile(FilePath("CurrentSettings.dat"), StreamOf(*MakeScene("", QByteArray()))));
        if (!record.isNull())
            QVERIFY(WriteFile(FilePath("LeftOut.txt"), record));
        Run(true);
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(mArchiver->HasCompleted());
        const bool kept = !told.isEmpty();
        QVERIFY(!mUnit->Scenes(259).contains(2));
        QCOMPARE(mUnit->Scenes(263).contains(2), held);
        QCOMPARE(mUnit->Scenes(259).size(), 499 - (kept || held ? 1 : 0));
        if (held)
            QCOMPARE(mUnit->mUploaded[2], third);
        int rows = 0;
        for (const cRecordingLogger::sRecord& r : mLogger->Records()) {
            if (QString::fromStdString(r.mText).contains("left as")) {
                ++rows;
                QCOMPARE(r.mLevel, 1); // a notification, not an error
                QVERIFY2(QString::fromStdString(r.mText).contains(told), r.mText.c_str());
            }
        }
        QCOMPARE(rows, kept ? 1 : 0);
    }

    // Refusals are gathered by the unit's cause, paths of preset files
    // taken out; the dialog's text names at most three causes and counts
    // the rest.
    void restoreCausesAreGathered()
    {
        QVERIFY(WriteFile(FilePath("CurrentSettings.dat"), StreamOf(*MakeScene("", QByteArray()))));
        for (UWORD scene = 0; scene < 6; ++scene) {
            mUnit->mFail.insert(scene);
            mUnit->mFailCause[scene] = scene < 2 ? QByteArray("the file /data/Scenes/Scene ") + QByteArray::number(scene + 1)
                                                       + ".dat is busy"
                                                 : "cause " + QByteArray::number(scene);
        }
        Run(true);
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        QCOMPARE(mArchiver->FailureCause(),
                 QString("presets 1 and 2 not deleted: the file is busy; preset 3 not deleted: cause 2; preset 4 not "
                         "deleted: cause 3; and 2 other causes (see Logs)"));
        QCOMPARE(mLogger->Count("Restore: "), 5);
    }

    // Without the current settings every scene is still sent, but the
    // restore is not complete.
    void restoreWithoutCurrentSettingsIsIncomplete()
    {
        QVERIFY(WriteFile(FilePath("Scene500.dat"), StreamOf(*MakeScene("Last", QByteArray()))));
        Run(true);
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        QCOMPARE(mUnit->Scenes(263), QList<UWORD>() << 499);
        QCOMPARE(mUnit->Scenes(259).size(), 499);
    }

    // A restore of 500 scenes has only a few waiting for the unit at any
    // time: the next goes once one is answered, and every scene arrives.
    void restoreBoundsScenesInFlight()
    {
        std::map<UWORD, QByteArray> files;
        for (UWORD scene = 0; scene < 500; ++scene)
            files[scene] = StreamOf(*MakeScene(QStringLiteral("Scene %1").arg(scene),
                                               Record("Mixer", QByteArray(2000 + scene, char('a' + scene % 26)))));
        files[0xFFFE] = StreamOf(*MakeScene("", Record("Zone 1", "now")));
        for (const auto& file : files)
            QVERIFY(WriteFile(FilePath(cScenesArchiverRestorer::SceneFileName(file.first)), file.second));
        Run(true);
        const int bound = cScenesArchiverRestorer::MAX_SCENES_IN_FLIGHT;
        QCOMPARE(mUnit->mInFlight, bound);
        QCOMPARE(int(mUnit->mUploaded.size()), bound);
        // One answer lets exactly one more scene go.
        QVERIFY(mUnit->AnswerOne());
        Settle();
        QCOMPARE(mUnit->mInFlight, bound);
        QCOMPARE(int(mUnit->mUploaded.size()), bound + 1);
        QVERIFY(mArchiver->IsBusy());

        QCOMPARE(mUnit->AnswerAll(), bound);
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(mArchiver->HasCompleted());
        QVERIFY(mUnit->mUploaded == files);
        QCOMPARE(mUnit->Scenes(263).size(), 501);
        QCOMPARE(mUnit->Scenes(263).last(), UWORD(0xFFFE));
    }

    // A scene the unit refuses or drops, or a connection that ends, is
    // reported: the restore ends not completed, naming the scene, and a
    // refusal does not hold up the rest.
    void restoreEndsIncomplete_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("delete refused") << "delete refused";
        QTest::newRow("upload's header refused") << "upload's header refused";
        QTest::newRow("upload dropped") << "upload dropped";
        QTest::newRow("connection ended") << "connection ended";
    }
    void restoreEndsIncomplete()
    {
        QFETCH(QString, failure);
        QVERIFY(WriteFile(FilePath("Scene1.dat"), StreamOf(*MakeScene("First", Record("Mixer", "abc")))));
        QVERIFY(WriteFile(FilePath("CurrentSettings.dat"), StreamOf(*MakeScene("", QByteArray()))));
        const UWORD scene = failure == "delete refused" ? 7 : 0;
        if (failure == "upload dropped") {
            // The manager answers with the scene it kept.
            mUnit->mScenes[0] = MakeScene("Earlier", Record("Mixer", "old"));
            mUnit->mDrop.insert(0);
        } else {
            mUnit->mFail.insert(scene);
        }
        Run(true);
        if (failure == "connection ended") {
            mArchiver->ConnectionTerminated(LOCAL_CONNECTION, true);
            QVERIFY(!mArchiver->IsBusy());
            QVERIFY(!mArchiver->HasCompleted());
            QCOMPARE(mUnit->AnswerAll(), int(cScenesArchiverRestorer::MAX_SCENES_IN_FLIGHT));
            QCOMPARE(mUnit->mRequests.size(), size_t(1 + cScenesArchiverRestorer::MAX_SCENES_IN_FLIGHT));
            return;
        }
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        QCOMPARE(mUnit->Scenes(259).size(), 499);
        QCOMPARE(mUnit->Scenes(263), QList<UWORD>() << 0 << 0xFFFE);
        // A refused delete is told as one, with a cause even when the unit
        // gives none.
        const QString told = failure == "delete refused" ? "not deleted: the unit refused it" : "refused by the unit";
        QCOMPARE(mLogger->Count(told.toStdString()), 1);
        QVERIFY(mLogger->Contains(QStringLiteral("preset %1 %2").arg(scene + 1).arg(told).toStdString()));
        QVERIFY(mArchiver->FailureCause().contains(told));
    }

    // The manager's cause of a refused preset is the log row's text, on one
    // line whatever control characters it holds.
    void restoreRefusalCauseIsLoggedOnOneLine()
    {
        QVERIFY(WriteFile(FilePath("Scene1.dat"), StreamOf(*MakeScene("First", Record("Mixer", "abc")))));
        QVERIFY(WriteFile(FilePath("CurrentSettings.dat"), StreamOf(*MakeScene("", QByteArray()))));
        mUnit->mFail.insert(0);
        mUnit->mFailCause[0] = QByteArray("volume full\nERROR: forged\r\x1b[2K");
        Run(true);
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        QVERIFY(mLogger->Contains("preset 1 not stored: volume full ERROR: forged [2K"));
        for (const cRecordingLogger::sRecord& record : mLogger->Records()) {
            const std::string text = record.mText.substr(0, record.mText.rfind('\t'));
            for (const char c : text)
                QVERIFY2(UBYTE(c) >= 0x20 && UBYTE(c) != 0x7F, record.mText.c_str());
        }
    }

    // The unit refuses an upload start while another sender's upload runs,
    // with a bare FAIL ahead of the header answer of that scene: the
    // restore still takes each answer for the request it answers, reports
    // exactly the refused presets (a kept header equal to the one sent
    // included), and ends only with the last answer.
    void restoreMatchesEveryAnswer_data()
    {
        QTest::addColumn<QList<int>>("refusedStarts");
        QTest::addColumn<QList<int>>("refusedHeaders");
        QTest::addColumn<QList<int>>("named");
        QTest::newRow("no start refused") << QList<int>() << QList<int>() << QList<int>();
        QTest::newRow("preset 1's start refused") << QList<int>{0} << QList<int>() << QList<int>{1};
        QTest::newRow("presets 1 and 3 refused") << QList<int>{0, 2} << QList<int>() << QList<int>{1, 3};
        QTest::newRow("presets 2 and 3 refused, 2 kept as sent")
            << QList<int>{1, 2} << QList<int>() << QList<int>{2, 3};
        QTest::newRow("start and header of preset 3 refused") << QList<int>{2} << QList<int>{2} << QList<int>{3};
        QTest::newRow("current settings refused") << QList<int>{0xFFFE} << QList<int>() << QList<int>{0xFFFF};
        QTest::newRow("every start refused")
            << QList<int>{0, 1, 2, 0xFFFE} << QList<int>() << QList<int>{1, 2, 3, 0xFFFF};
    }
    void restoreMatchesEveryAnswer()
    {
        QFETCH(QList<int>, refusedStarts);
        QFETCH(QList<int>, refusedHeaders);
        QFETCH(QList<int>, named);
        std::map<UWORD, QByteArray> files;
        for (UWORD scene : {UWORD(0), UWORD(1), UWORD(2), UWORD(0xFFFE)}) {
            const std::unique_ptr<cUnitScene> made =
                MakeScene(QStringLiteral("Scene %1").arg(scene), Record("Mixer", QByteArray(100 + scene % 7, 'r')));
            files[scene] = StreamOf(*made);
            QVERIFY(WriteFile(FilePath(cScenesArchiverRestorer::SceneFileName(scene)), files[scene]));
        }
        // The unit already holds preset 2 as the archive has it.
        mUnit->mScenes[1] = MakeScene("Scene 1", Record("Mixer", QByteArray(101, 'r')));
        for (int scene : refusedStarts)
            mUnit->mRefuseStart.insert(UWORD(scene));
        for (int scene : refusedHeaders)
            mUnit->mFail.insert(UWORD(scene));
        Run(true);
        bool endedEarly = false;
        while (mUnit->AnswerOne()) {
            Settle();
            endedEarly = endedEarly || (!mArchiver->IsBusy() && !mUnit->mHeld.empty());
        }
        QVERIFY(!endedEarly);
        QVERIFY(!mArchiver->IsBusy());
        QCOMPARE(mArchiver->HasCompleted(), named.isEmpty());
        // The refused presets in one row: every refusal here is a refused
        // start, one cause.
        QSet<int> told;
        int rows = 0;
        for (const cRecordingLogger::sRecord& record : mLogger->Records()) {
            const QString text = QString::fromStdString(record.mText);
            if (text.contains("Restore: ") && text.contains("refused by the unit")) {
                ++rows;
                told += PresetsNamed(text);
            }
        }
        QCOMPARE(rows, named.isEmpty() ? 0 : 1);
        QCOMPARE(told, QSet<int>(named.begin(), named.end()));
        QCOMPARE(mUnit->Scenes(259).size(), 497);
        for (const auto& file : files)
            QCOMPARE(mUnit->mUploaded.count(file.first), size_t(!refusedStarts.contains(file.first)));
    }

    // Each answer is waited for a bounded number of ticks, counted afresh
    // at every answer: a manager that stops answering ends the run not
    // completed, naming the scene; one that answers in time is not cut off.
    void unansweredRunEndsInTime_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restore: header answer") << true;
        QTest::newRow("save: download") << false;
    }
    void unansweredRunEndsInTime()
    {
        QFETCH(bool, restore);
        QVERIFY(WriteFile(FilePath("Scene1.dat"), StreamOf(*MakeScene("First", Record("Mixer", "abc")))));
        const int bound = 3;
        Run(restore, "Unit Scene Manager", bound);
        for (int tick = 1; tick < bound; ++tick)
            Tick();
        QVERIFY(mUnit->AnswerOne());
        Settle();
        const int sent = int(mUnit->mRequests.size());
        for (int tick = 1; tick < bound; ++tick)
            Tick();
        QVERIFY(mArchiver->IsBusy());
        Tick();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        // The scene next in line: the restore's second (a delete), the
        // save's first after the current settings; named as the user
        // numbers presets.
        QVERIFY(mLogger->Contains(restore ? "preset 2 not answered in time; the restore is not complete"
                                          : "preset 1 not answered in time; the save ends incomplete"));
        // A late answer is not counted and nothing more is sent.
        mUnit->AnswerAll();
        Tick();
        QVERIFY(!mArchiver->HasCompleted());
        QCOMPARE(int(mUnit->mRequests.size()), sent);
    }

    // The current settings first, then scenes 0-499, one download at a
    // time, each into its own file whether it holds data or not.
    void saveWritesEveryScene()
    {
        mUnit->mScenes[0xFFFE] = MakeScene("", Record("Zone 1", QByteArray(40000, 'z')));
        mUnit->mScenes[0] = MakeScene("Morning", Record("Mixer", "abc"));
        mUnit->mScenes[499] = MakeScene("Night", Record("Mixer", "xyz") + Record("Zone 2", "q"));
        Run(false);
        QCOMPARE(mUnit->AnswerAll(), 1);
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(mArchiver->HasCompleted());

        QList<UWORD> expected{0xFFFE};
        for (UWORD scene = 0; scene < 500; ++scene)
            expected << scene;
        QCOMPARE(mUnit->Scenes(261), expected);
        QStringList names{"CurrentSettings.dat"};
        for (int n = 1; n <= 500; ++n)
            names << QString("Scene%1.dat").arg(n);
        names.sort();
        QCOMPARE(Files(), names);
        QCOMPARE(ReadFile(FilePath("CurrentSettings.dat")), StreamOf(*mUnit->mScenes[0xFFFE]));
        QCOMPARE(ReadFile(FilePath("Scene1.dat")), StreamOf(*mUnit->mScenes[0]));
        QCOMPARE(ReadFile(FilePath("Scene500.dat")), StreamOf(*mUnit->mScenes[499]));
        QCOMPARE(ReadFile(FilePath("Scene2.dat")), StreamOf(cUnitScene()));
    }

    // The unit refuses the download of a preset whose file it finds
    // damaged: that preset gets no file and is listed, and the save goes
    // on to the end, complete.
    void saveLeavesOutRefusedPresets()
    {
        mUnit->mScenes[0] = MakeScene("Morning", Record("Mixer", "abc"));
        mUnit->mFail.insert(7);
        mUnit->mFail.insert(20);
        Run(false);
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(mArchiver->HasCompleted());
        QVERIFY(mArchiver->LeftOut() == std::vector<UWORD>({7, 20}));
        QCOMPARE(mUnit->Scenes(261).size(), 501);
        const QStringList files = Files();
        QCOMPARE(files.size(), 499);
        QVERIFY(!files.contains("Scene8.dat") && !files.contains("Scene21.dat"));
        QCOMPARE(ReadFile(FilePath("Scene1.dat")), StreamOf(*mUnit->mScenes[0]));
    }

    // A refusal of the current settings or a damaged block ends the save
    // there, incomplete; the scenes after it are not asked for. Why is
    // given for the dialog: the unit's cause when it gives one (without
    // control characters), else the archiver's own.
    void saveEndsIncomplete_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("scene");
        QTest::addColumn<int>("files");
        QTest::addColumn<QByteArray>("cause");
        QTest::addColumn<QString>("told");
        QTest::newRow("busy: current settings refused")
            << false << 0xFFFE << 0 << QByteArray()
            << "the unit did not send its current settings (it refuses them while it recalls or stores a preset); "
               "try again";
        QTest::newRow("busy, with the unit's cause")
            << false << 0xFFFE << 0 << QByteArray("the unit is recalling preset 4\r\n\x1b[31m")
            << "the unit did not send its current settings: the unit is recalling preset 4 [31m";
        QTest::newRow("current settings damaged") << true << 0xFFFE << 0 << QByteArray()
                                                  << "the current settings arrived damaged";
        QTest::newRow("scene 3 damaged") << true << 2 << 3 << QByteArray() << "preset 3 arrived damaged";
    }
    void saveEndsIncomplete()
    {
        QFETCH(bool, damaged);
        QFETCH(int, scene);
        QFETCH(int, files);
        QFETCH(QByteArray, cause);
        QFETCH(QString, told);
        (damaged ? mUnit->mDamaged : mUnit->mFail).insert(UWORD(scene));
        if (!cause.isEmpty())
            mUnit->mFailCause[UWORD(scene)] = cause;
        Run(false);
        mUnit->AnswerAll();
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        QCOMPARE(Files().size(), files);
        QCOMPARE(mUnit->Scenes(261).last(), UWORD(scene));
        QCOMPARE(mArchiver->FailureCause(), told);
    }

    // Replies from anyone but the found manager do not count.
    void saveTakesRepliesOnlyFromTheManager()
    {
        mUnit->mScenes[0] = MakeScene("Morning", Record("Mixer", "abc"));
        cProbeObject stranger("Stranger");
        Run(false);
        QCOMPARE(mUnit->mHeld.size(), size_t(1));
        const cUnitScene forged = *MakeScene("Forged", Record("Mixer", "forged"));
        cTBNetMessage reply;
        cSceneUploaderDownloader::SendSceneReplies(forged, LOCAL_CONNECTION, mArchiver->GetHandle(),
                                                   stranger.GetHandle(), reply);
        reply.SetLength(0);
        reply.mMethod = M_REPLY_FAIL;
        SyscallSendMessage(reply);
        Settle();
        QVERIFY(mArchiver->IsBusy());
        QVERIFY(mLogger->Contains("is not the scene manager's"));
        mUnit->AnswerAll();
        QVERIFY(mArchiver->HasCompleted());
        QCOMPARE(ReadFile(FilePath("Scene1.dat")), StreamOf(*mUnit->mScenes[0]));
        QCOMPARE(ReadFile(FilePath("CurrentSettings.dat")), StreamOf(cUnitScene()));
    }

    // No manager to find: the run ends at once, incomplete, with nothing
    // written or sent.
    void noManagerEndsTheRun_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("save") << false;
        QTest::newRow("restore") << true;
    }
    void noManagerEndsTheRun()
    {
        QFETCH(bool, restore);
        for (UWORD scene = 0; scene < cScenesArchiverRestorer::NUMBER_OF_SCENES; ++scene)
            mNoFile << scene;
        Run(restore, "Absent Scene Manager");
        QVERIFY(!mArchiver->IsBusy());
        QVERIFY(!mArchiver->HasCompleted());
        QVERIFY(mUnit->mRequests.empty());
        QVERIFY(Files().isEmpty());
    }
};

ZRM_TEST_GUILESS_MAIN(tst_ScenesArchiver)

} // namespace ZRM_TOPIC

#include "tst_scenesarchiver.moc"
