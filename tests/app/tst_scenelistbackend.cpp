// The scene-list backend against a scripted "Unit Scene Manager" on the
// test's registry: the order of its requests, which answers count, the
// header edits and their collation, a refused header edit coming back as
// the unit holds it, answers matched to their own requests, requests left
// unanswered, the power-up scene, the recall-filter plumbing and the
// per-scene external-control, custom IP and track blobs.
// The scripted manager holds every request until the test answers it, and
// answers as the unit does: 270 and 272 only when refused, 4096 and 273
// never.
#include "TBNetTestSupport.h"
#include "MirrorTestSupport.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <algorithm>
#include <cstring>
#include <QtTest>

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace ZRM_TOPIC
{

namespace {

QByteArray Payload(const cTBNetMessage& m)
{
    return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
}

// The manager object with bare paths, as offline.
class cBarePathManager : public cSystemManager
{
public:
    cBarePathManager() : cSystemManager(0) {}
    void SetConnectedUnitPath(char* destination, const char* objectName) override
    {
        std::snprintf(destination, PATH_SIZE, "%s", objectName);
    }
};

class cScriptedSceneUnit : public cNetObject
{
public:
    cScriptedSceneUnit() : cNetObject("Unit Scene Manager", 8, false, false) {}
    ~cScriptedSceneUnit() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod < NON_PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        mLog.push_back(message);
        const UWORD scene = message.HasBytes(0, 2) ? message.GetDataBufferUWORD(0) : 0;
        if (mUnanswered.count({message.mMethod, scene})
            && (mUnansweredObject.isEmpty() || Payload(message).mid(3) == mUnansweredObject))
            mLate.push_back(message);
        else
            mHeld.push_back(message);
    }
    // Answers the requests left unanswered, late, ahead of those held.
    void AnswerLate()
    {
        mHeld.insert(mHeld.begin(), mLate.begin(), mLate.end());
        mLate.clear();
        AnswerAll();
    }

    // Answers the oldest held request as the unit would; false when none.
    bool AnswerOne()
    {
        if (mHeld.empty())
            return false;
        const cTBNetMessage request = mHeld.front();
        mHeld.pop_front();
        const UWORD scene = request.HasBytes(0, 2) ? request.GetDataBufferUWORD(0) : 0;
        switch (request.mMethod) {
        case 260: {
            cTBNetMessage reply;
            mHeaders[scene].CreateTBNetMessage(reply);
            Reply(request, M_REPLY_OK, reply);
            return true;
        }
        case 271: {
            cTBNetMessage reply{UWORD(cUnitSceneSafesOrRecallFilter::GetMessageLength())};
            int offset = 0;
            mFilter.AddSceneSafesOrRecallFilterToTBNetMessage(reply, offset);
            Reply(request, M_REPLY_OK, reply);
            return true;
        }
        case 262: {
            const QByteArray name = Payload(request).mid(3);
            const auto blob = mBlobs.find({scene, name});
            if (blob == mBlobs.end()) {
                Reply(request, M_REPLY_FAIL, cTBNetMessage());
                return true;
            }
            cTBNetMessage reply(UWORD(blob->second.size()));
            std::memcpy(reply.GetDataBuffer(), blob->second.constData(), size_t(blob->second.size()));
            Reply(request, M_REPLY_OK, reply);
            return true;
        }
        case 4096:
        case 273:
            return true;
        case 272:
            // Answered only when refused.
            if (Refuses(request.mMethod, scene))
                Reply(request, M_REPLY_FAIL, cTBNetMessage());
            return true;
        case 270:
            // Answered only when refused; a lock taken reports its header.
            if (Refuses(request.mMethod, scene)) {
                Reply(request, M_REPLY_FAIL, cTBNetMessage());
                return true;
            }
            mHeaders[scene].mLocked = request.HasBytes(2, 1) && request.GetDataBufferUBYTE(2);
            if (mInform != INVALID_HANDLE) {
                cTBNetMessage changed(2);
                changed.SetDataBufferUWORD(scene, 0);
                changed.mConnectionId = LOCAL_CONNECTION;
                changed.mDestination = mInform;
                changed.mSource = mHandle;
                changed.mMethod = cSceneManagerBackend::HEADER_CHANGED;
                SyscallSendMessage(changed);
            }
            return true;
        default: {
            if (!Refuses(request.mMethod, scene)) {
                Reply(request, M_REPLY_OK, cTBNetMessage());
                return true;
            }
            // A refusal carries its cause as its text where the unit gives one.
            const QByteArray cause = mRefusalCause.value(request.mMethod);
            cTBNetMessage reply(UWORD(cause.size()));
            if (!cause.isEmpty())
                std::memcpy(reply.GetDataBuffer(), cause.constData(), size_t(cause.size()));
            Reply(request, M_REPLY_FAIL, reply);
            return true;
        }
        }
    }
    bool Refuses(UWORD method, int scene) const
    {
        return mRefused.count(method) && (mRefusedScenes.empty() || mRefusedScenes.count(scene));
    }
    void AnswerAll()
    {
        for (int round = 0; round < 10000; ++round) {
            Settle();
            if (!AnswerOne())
                return;
        }
    }
    void Reply(const cTBNetMessage& request, UWORD method, cTBNetMessage reply)
    {
        reply.mConnectionId = request.mConnectionId;
        reply.mDestination = request.mSource;
        reply.mSource = mHandle;
        reply.mMethod = method;
        SyscallSendMessage(reply);
    }
    // The requests of one method, oldest first.
    std::vector<cTBNetMessage> Requests(UWORD method) const
    {
        std::vector<cTBNetMessage> found;
        for (const auto& m : mLog)
            if (m.mMethod == method)
                found.push_back(m);
        return found;
    }

    std::map<int, cSceneHeader> mHeaders;
    std::map<std::pair<int, QByteArray>, QByteArray> mBlobs;
    // Requests answered M_REPLY_FAIL, as the unit refuses an edit it could
    // not store.
    std::set<UWORD> mRefused;
    // When not empty, only these scenes' requests are refused.
    std::set<int> mRefusedScenes;
    // The text a refusal of a method carries, as the unit sends a delete's
    // cause ("the preset is locked", storage's).
    QMap<UWORD, QByteArray> mRefusalCause;
    // Where a lock taken reports the header change, as the unit's link does.
    UWORD mInform = INVALID_HANDLE;
    // Requests (method, scene) left unanswered until AnswerLate.
    std::set<std::pair<UWORD, int>> mUnanswered;
    // When not empty, only the fetches (262) of this object are left so.
    QByteArray mUnansweredObject;
    std::vector<cTBNetMessage> mLate;
    cUnitSceneSafesOrRecallFilter mFilter;
    std::vector<cTBNetMessage> mLog;
    std::deque<cTBNetMessage> mHeld;
};

} // namespace

class tst_SceneListBackend : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRegistryScope> mRegistry;
    std::unique_ptr<cBarePathManager> mManager;
    std::unique_ptr<cScriptedSceneUnit> mUnit;
    std::unique_ptr<cProbeObject> mMIDI, mPlayback, mIP, mStranger;
    cSceneManagerBackend* mBackend = nullptr;

    cSceneBackend* Row(int scene) const { return mBackend->sceneBackends()->at(scene); }
    void Deliver(cNetObject& from, cNetObject& to, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = to.GetHandle();
        m.mSource = from.GetHandle();
        m.mMethod = method;
        SyscallSendMessage(m);
        Settle();
    }
    // Makes the backend, lets its look-ups run and answers the 500 headers.
    void Connect(int answerBoundMs = cSceneManagerBackend::ANSWER_BOUND_MS)
    {
        mBackend = new cSceneManagerBackend(*mManager, answerBoundMs);
        Settle();
        mUnit->AnswerAll();
        QCOMPARE(mBackend->CurrentHeaders(), 500);
        mUnit->mLog.clear();
    }

private slots:
    void initTestCase()
    {
        mLogger.reset(new cRecordingLogger);
        mRegistry.reset(new cRegistryScope(false));
        mManager.reset(new cBarePathManager);
    }
    void init()
    {
        mUnit.reset(new cScriptedSceneUnit);
        mMIDI.reset(new cProbeObject("Scene Custom MIDI"));
        mPlayback.reset(new cProbeObject("Playback Manager"));
        mIP.reset(new cProbeObject("Custom IP Send"));
        mStranger.reset(new cProbeObject("Stranger"));
        for (int scene = 0; scene < 500; scene += 7) {
            mUnit->mHeaders[scene].SetName(QString("P%1").arg(scene));
            mUnit->mHeaders[scene].mHasData = true;
        }
    }
    void cleanup()
    {
        if (mBackend)
            mBackend->UnregisterAndDeleteLater();
        mBackend = nullptr;
        Settle();
        mUnit.reset();
        mMIDI.reset();
        mPlayback.reset();
        mIP.reset();
        mStranger.reset();
        mLogger->Clear();
    }

    // Headers come first, in ascending order, one at a time; a store and a
    // recall-scope request made during the fill, and a stranger's header,
    // leave every row as the unit has it.
    void fillComesFirstAndOnlyTheManagerCounts()
    {
        mBackend = new cSceneManagerBackend(*mManager);
        Settle();
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(int(mUnit->mHeld.size()), 1);
            mUnit->AnswerOne();
            Settle();
        }
        Row(3)->store();
        mBackend->setSafesFiltersFromScene(9);
        cTBNetMessage bogus;
        cSceneHeader fake;
        fake.SetName("Bogus");
        fake.CreateTBNetMessage(bogus);
        Deliver(*mStranger, *mBackend, M_REPLY_OK, Payload(bogus));
        QVERIFY(mLogger->Contains("dropped"));
        mUnit->AnswerAll();

        std::vector<cTBNetMessage> headers = mUnit->Requests(260);
        QCOMPARE(int(headers.size()), 500);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(int(headers[size_t(i)].GetDataBufferUWORD(0)), i);
        // The recall-filter fetch waited for the last header.
        int lastHeader = -1, filterAt = -1;
        for (int i = 0; i < int(mUnit->mLog.size()); ++i) {
            if (mUnit->mLog[size_t(i)].mMethod == 260)
                lastHeader = i;
            if (mUnit->mLog[size_t(i)].mMethod == 271)
                filterAt = i;
        }
        QVERIFY(filterAt > lastHeader);
        QCOMPARE(int(mUnit->Requests(258).size()), 1);
        for (int scene = 0; scene < 500; ++scene) {
            QCOMPARE(Row(scene)->name(), scene % 7 ? QString() : QString("P%1").arg(scene));
            QCOMPARE(Row(scene)->hasData(), scene % 7 == 0);
        }
        QVERIFY(mBackend->combinedSafesFiltersBackend());
    }

    // A header-changed report fetches that header only; a store's own OK
    // (sent from the second object) never ends a header fetch.
    void changedHeaderIsFetchedAgain()
    {
        Connect();
        QSignalSpy hasData(Row(8), &cSceneBackend::hasDataChanged);
        mUnit->mHeaders[8].mHasData = true;
        Row(8)->store();
        Deliver(*mUnit, *mBackend, cSceneManagerBackend::HEADER_CHANGED, Bytes({0, 8}));
        Deliver(*mUnit, *mBackend, cSceneManagerBackend::HEADER_CHANGED, Bytes({0x01, 0xF4})); // 500: ignored
        // The store's OK is answered before the header request.
        QCOMPARE(mUnit->mHeld.front().mMethod, UWORD(258));
        mUnit->AnswerAll();
        QCOMPARE(int(mUnit->Requests(260).size()), 1);
        QCOMPARE(int(mUnit->Requests(260)[0].GetDataBufferUWORD(0)), 8);
        QVERIFY(Row(8)->hasData());
        QCOMPARE(hasData.count(), 1);
        QCOMPARE(mBackend->ActiveRequest(), 0);
    }

    void directRequests_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("store") << 0 << 258 << Bytes({0, 12});
        QTest::newRow("recall") << 1 << 4096 << Bytes({0, 12});
        QTest::newRow("delete") << 2 << 259 << Bytes({0, 12});
        QTest::newRow("name") << 3 << 268 << (Bytes({0, 12}) + QByteArray("Lobby", 6));
        QTest::newRow("description") << 4 << 269 << (Bytes({0, 12}) + QByteArray("Evening", 8));
        QTest::newRow("lock") << 5 << 270 << Bytes({0, 12, 1});
        QTest::newRow("undo") << 6 << 273 << QByteArray();
    }
    void directRequests()
    {
        QFETCH(int, action);
        QFETCH(int, method);
        QFETCH(QByteArray, payload);
        // Before the look-up has answered nothing goes.
        mBackend = new cSceneManagerBackend(*mManager);
        mBackend->sceneBackends()->at(12)->store();
        mBackend->undoRecall();
        Settle();
        mUnit->AnswerAll();
        QVERIFY(mUnit->Requests(258).empty());
        QVERIFY(mUnit->Requests(273).empty());
        mUnit->mLog.clear();

        cSceneBackend* row = Row(12);
        switch (action) {
        case 0: row->store(); break;
        case 1: row->recall(); break;
        case 2: row->deleteScene(); break;
        case 3: row->setNameFromUI("Lobby"); break;
        case 4: row->setDescriptionFromUI("Evening"); break;
        case 5: row->setLockedFromUI(true); break;
        case 6: mBackend->undoRecall(); break;
        }
        Settle();
        QCOMPARE(int(mUnit->mLog.size()), 1);
        QCOMPARE(int(mUnit->mLog[0].mMethod), method);
        QCOMPARE(Payload(mUnit->mLog[0]), payload);
        QVERIFY(mUnit->mLog[0].mSource != mBackend->GetHandle());
        // Locked follows the unit, not the page.
        QVERIFY(!row->locked());
        // Header edits of a scene above 499 send nothing.
        mUnit->AnswerAll();
        mUnit->mLog.clear();
        mBackend->DeleteScene(500);
        mBackend->SetSceneName(500, "X");
        mBackend->SetLocked(500, true);
        Settle();
        QVERIFY(mUnit->mLog.empty());
    }

    // A header edit the unit refuses is shown no longer: the scene's header
    // is fetched again and the row shows what the unit holds, and the lock
    // box hears the lock again although the row never took its click. An
    // edit the unit takes stays.
    void refusedHeaderEditComesBack_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("refused");
        QTest::newRow("name refused") << 268 << true;
        QTest::newRow("description refused") << 269 << true;
        QTest::newRow("lock refused") << 270 << true;
        QTest::newRow("name taken") << 268 << false;
        QTest::newRow("lock taken") << 270 << false;
    }
    void refusedHeaderEditComesBack()
    {
        QFETCH(int, method);
        QFETCH(bool, refused);
        mUnit->mHeaders[14].SetDescription("Stored words");
        Connect();
        cSceneBackend* row = Row(14);
        QCOMPARE(row->name(), QString("P14"));
        QCOMPARE(row->description(), QString("Stored words"));
        QSignalSpy locked(row, &cSceneBackend::lockedChanged);
        if (refused)
            mUnit->mRefused.insert(UWORD(method));
        switch (method) {
        case 268: row->setNameFromUI("Typed"); break;
        case 269: row->setDescriptionFromUI("Typed words"); break;
        default: row->setLockedFromUI(true); break;
        }
        Settle();
        QCOMPARE(int(mUnit->Requests(UWORD(method)).size()), 1);
        if (!refused) {
            cSceneHeader& header = mUnit->mHeaders[14];
            if (method == 268)
                header.SetName("Typed");
            else
                header.mLocked = true;
        }
        mUnit->AnswerAll();
        if (!refused) {
            Deliver(*mUnit, *mBackend, cSceneManagerBackend::HEADER_CHANGED, Bytes({0, 14}));
            mUnit->AnswerAll();
        }
        QCOMPARE(int(mUnit->Requests(260).size()), 1);
        QCOMPARE(int(mUnit->Requests(260)[0].GetDataBufferUWORD(0)), 14);
        const bool nameTaken = !refused && method == 268;
        const bool lockTaken = !refused && method == 270;
        QTRY_COMPARE_WITH_TIMEOUT(row->name(), QString(nameTaken ? "Typed" : "P14"), 60000);
        QCOMPARE(row->description(), QString("Stored words"));
        QCOMPARE(row->locked(), lockTaken);
        if (method == 270)
            QCOMPARE(locked.count(), 1);
        QCOMPARE(mBackend->ActiveRequest(), 0);
        // Nothing more is fetched once the row agrees with the unit.
        mUnit->mLog.clear();
        Settle();
        mUnit->AnswerAll();
        QVERIFY(mUnit->mLog.empty());
    }

    // A store, delete or header edit the unit refuses leaves the row as the
    // unit holds it (its header fetched again) and tells the user once; an
    // earlier request of the same kind that the unit took is not the one
    // named. A request taken says nothing.
    void refusedRequestIsShownAndTold_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("lockedBefore");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("cause"); // the refusal's text
        QTest::addColumn<QString>("text");
        QTest::newRow("store refused") << 258 << false << true << QByteArray() << "Preset 15 was not stored";
        QTest::newRow("delete of a locked preset refused")
            << 259 << false << true << QByteArray("the preset is locked")
            << "Preset 15 was not deleted: the preset is locked";
        QTest::newRow("delete refused by storage")
            << 259 << false << true << QByteArray("the unit cannot delete the preset's file (Permission denied)")
            << "Preset 15 was not deleted: the unit cannot delete the preset's file (Permission denied)";
        QTest::newRow("rename refused") << 268 << false << true << QByteArray() << "Preset 15 was not renamed";
        QTest::newRow("description refused") << 269 << false << true << QByteArray()
                                             << "The description of preset 15 was not changed";
        QTest::newRow("lock refused") << 270 << false << true << QByteArray() << "Preset 15 was not locked";
        QTest::newRow("unlock refused") << 270 << true << true << QByteArray() << "Preset 15 was not unlocked";
        QTest::newRow("store taken") << 258 << false << false << QByteArray() << QString();
        QTest::newRow("rename taken") << 268 << false << false << QByteArray() << QString();
        QTest::newRow("lock taken") << 270 << false << false << QByteArray() << QString();
    }
    void refusedRequestIsShownAndTold()
    {
        QFETCH(int, method);
        QFETCH(bool, lockedBefore);
        QFETCH(bool, refused);
        QFETCH(QByteArray, cause);
        QFETCH(QString, text);
        mUnit->mHeaders[14].SetDescription("Stored words");
        mUnit->mHeaders[14].mLocked = lockedBefore;
        Connect();
        mUnit->mInform = mBackend->GetHandle();
        mUnit->mRefused.insert(UWORD(method));
        mUnit->mRefusalCause[UWORD(method)] = cause;
        if (refused)
            mUnit->mRefusedScenes = {14};
        else
            mUnit->mRefusedScenes = {99};
        QSignalSpy messages(mManager.get(), &cSystemManager::showMainDialogSignal);
        for (int scene : {21, 14}) {
            cSceneBackend* row = Row(scene);
            switch (method) {
            case 258: row->store(); break;
            case 259: row->deleteScene(); break;
            case 268: row->setNameFromUI("Typed"); break;
            case 269: row->setDescriptionFromUI("Typed words"); break;
            default: row->setLockedFromUI(!lockedBefore); break;
            }
        }
        Settle();
        // One store at a time: the second goes once the first is answered.
        QCOMPARE(int(mUnit->Requests(UWORD(method)).size()), method == 258 ? 1 : 2);
        mUnit->AnswerAll();
        QCOMPARE(int(mUnit->Requests(UWORD(method)).size()), 2);
        if (refused) {
            QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 60000);
            QCOMPARE(messages[0][0].toString(), text);
            bool fetched = false;
            for (const cTBNetMessage& fetch : mUnit->Requests(260))
                fetched = fetched || fetch.GetDataBufferUWORD(0) == 14;
            QVERIFY(fetched);
        }
        Settle();
        mUnit->AnswerAll();
        QTRY_COMPARE_WITH_TIMEOUT(Row(14)->name(), QString(refused || method != 268 ? "P14" : "Typed"), 60000);
        QCOMPARE(messages.count(), refused ? 1 : 0);
        if (refused) {
            const cSceneHeader& held = mUnit->mHeaders[14];
            QCOMPARE(Row(14)->description(), QString::fromUtf8(held.GetDescription()));
            QCOMPARE(Row(14)->locked(), lockedBefore);
            QCOMPARE(Row(14)->hasData(), held.mHasData);
        }
        QCOMPARE(mBackend->ActiveRequest(), 0);
    }

    // The unit answers a store once its capture is written, after requests
    // sent later and answered at once: the store's refusal still names the
    // store, and the later rename's answer is not taken for the store's.
    void storeAnsweredAfterALaterRename()
    {
        Connect();
        mUnit->mRefused.insert(258);
        mUnit->mRefusedScenes = {14};
        QSignalSpy messages(mManager.get(), &cSystemManager::showMainDialogSignal);
        Row(14)->store();
        Row(21)->setNameFromUI("Typed");
        Settle();
        std::stable_partition(mUnit->mHeld.begin(), mUnit->mHeld.end(),
                              [](const cTBNetMessage& request) { return request.mMethod != 258; });
        QCOMPARE(mUnit->mHeld.back().mMethod, UWORD(258));
        mUnit->AnswerAll();
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 60000);
        QCOMPARE(messages[0][0].toString(), QString("Preset 15 was not stored"));
        Settle();
        mUnit->AnswerAll();
        QCOMPARE(messages.count(), 1);
    }

    // The unit refuses the add of a locked or damaged scene's external
    // control or track: each dialog OK so refused is told once (the external
    // control's OK sends two adds), and the scene's header is fetched again.
    void refusedSceneObjectIsTold_data()
    {
        QTest::addColumn<bool>("track");
        QTest::addColumn<int>("oks");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("told");
        const QString extras = "The external control of preset 15 was not stored";
        const QString track = "The playback track of preset 15 was not stored";
        QTest::newRow("external control refused") << false << 1 << true << QStringList{extras};
        QTest::newRow("two external control OKs refused") << false << 2 << true << QStringList{extras, extras};
        QTest::newRow("track refused") << true << 1 << true << QStringList{track};
        QTest::newRow("external control taken") << false << 1 << false << QStringList();
        QTest::newRow("track taken") << true << 1 << false << QStringList();
    }
    void refusedSceneObjectIsTold()
    {
        QFETCH(bool, track);
        QFETCH(int, oks);
        QFETCH(bool, refused);
        QFETCH(QStringList, told);
        mUnit->mHeaders[14].mLocked = refused;
        Connect();
        if (refused) {
            mUnit->mRefused = {256};
            mUnit->mRefusedScenes = {14};
        }
        QSignalSpy messages(mManager.get(), &cSystemManager::showMainDialogSignal);
        for (int ok = 0; ok < oks; ++ok) {
            if (track)
                mBackend->setPlaybackInfoForScene(14, 9, 0);
            else
                mBackend->setCustomMIDIAndIPForScene(14, "F0 7E", "10.0.0.1", true, 7, "41");
        }
        mUnit->AnswerAll();
        // A second OK sent while the first's first add runs replaces the
        // first's second add.
        QCOMPARE(int(mUnit->Requests(256).size()), track ? oks : oks + 1);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), told.size(), 60000);
        Settle();
        mUnit->AnswerAll();
        QCoreApplication::processEvents();
        QStringList texts;
        for (const QList<QVariant>& message : messages)
            texts << message.at(0).toString();
        QCOMPARE(texts, told);
        bool fetched = false;
        for (const cTBNetMessage& fetch : mUnit->Requests(260))
            fetched = fetched || fetch.GetDataBufferUWORD(0) == 14;
        QCOMPARE(fetched, refused);
        QCOMPARE(mBackend->ActiveRequest(), 0);
    }

    // The unit answers a recall filter only when it refuses it: the filters
    // "Copy To" or "Apply" sent wait for no answer, and the refusal of a
    // later edit names that edit.
    void recallFiltersAwaitNoAnswer_data()
    {
        QTest::addColumn<QList<int>>("filters");
        QTest::addColumn<bool>("filterRefused");
        QTest::addColumn<bool>("deleteBetween");
        QTest::newRow("recall filter taken, then a rename refused") << QList<int>{3} << false << false;
        QTest::newRow("three taken, a delete taken, then a rename refused") << QList<int>{1, 2, 3} << false << true;
        QTest::newRow("recall filter refused, then a rename refused") << QList<int>{3} << true << false;
    }
    void recallFiltersAwaitNoAnswer()
    {
        QFETCH(QList<int>, filters);
        QFETCH(bool, filterRefused);
        QFETCH(bool, deleteBetween);
        Connect();
        mUnit->mRefused = {268};
        mUnit->mRefusedScenes = {14};
        if (filterRefused) {
            mUnit->mRefused.insert(272);
            for (int scene : filters)
                mUnit->mRefusedScenes.insert(scene);
        }
        QSignalSpy messages(mManager.get(), &cSystemManager::showMainDialogSignal);
        std::unique_ptr<cUnitSceneSafesOrRecallFilter> filter(new cUnitSceneSafesOrRecallFilter);
        for (int scene : filters)
            mBackend->SetUnitSceneSafesOrRecallFilter(UWORD(scene), *filter);
        if (deleteBetween)
            Row(21)->deleteScene();
        Row(14)->setNameFromUI("Typed");
        Settle();
        QCOMPARE(int(mUnit->Requests(272).size()), filters.size());
        mUnit->AnswerAll();
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 60000);
        QCOMPARE(messages[0][0].toString(), QString("Preset 15 was not renamed"));
        QCOMPARE(int(mUnit->Requests(260).size()), 1);
        QCOMPARE(int(mUnit->Requests(260)[0].GetDataBufferUWORD(0)), 14);
        Settle();
        mUnit->AnswerAll();
        QTRY_COMPARE_WITH_TIMEOUT(Row(14)->name(), QString("P14"), 60000);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(mLogger->Contains("a recall filter was refused"), filterRefused);
    }

    // A store, an add or a header fetch the unit leaves unanswered past the
    // answer bound is given up, and the next goes: a store or an add is told
    // as unanswered, and its late answer is not taken for the next one's; a
    // header fetch leaves the row as it was, and its late answer is the
    // row's.
    void unansweredRequestIsGivenUp_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusedText");
        QTest::newRow("store") << 258 << "The unit did not answer storing preset 15" << "Preset 22 was not stored";
        QTest::newRow("add of a track") << 256 << "The unit did not answer storing the playback track of preset 15"
                                        << "The playback track of preset 22 was not stored";
        QTest::newRow("header fetch") << 260 << QString() << QString();
    }
    void unansweredRequestIsGivenUp()
    {
        QFETCH(int, method);
        QFETCH(QString, text);
        QFETCH(QString, refusedText);
        // Short enough for a test, long enough that the scripted unit, which
        // answers at once while the test waits below, always meets it.
        Connect(2000);
        QSignalSpy messages(mManager.get(), &cSystemManager::showMainDialogSignal);
        mUnit->mUnanswered = {{UWORD(method), 14}};
        const auto request = [this, method](int scene) {
            if (method == 258)
                Row(scene)->store();
            else if (method == 256)
                mBackend->setPlaybackInfoForScene(scene, 3, 0);
            else
                Deliver(*mUnit, *mBackend, cSceneManagerBackend::HEADER_CHANGED, Bytes({0, scene}));
            Settle();
        };
        request(14);
        QCOMPARE(int(mUnit->Requests(UWORD(method)).size()), 1);
        // The unit answers everything else at once while the test waits.
        const auto serve = [this] {
            mUnit->AnswerAll();
            return true;
        };
        if (text.isEmpty()) {
            // Given up, the header counts as current: the row stays.
            QTRY_VERIFY_WITH_TIMEOUT(serve() && mBackend->CurrentHeaders() == 500, 60000);
            QVERIFY(!Row(14)->damaged());
            QCOMPARE(Row(14)->name(), QString("P14"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 60000);
            QCOMPARE(messages[0][0].toString(), text);
        }
        QTRY_VERIFY_WITH_TIMEOUT(serve() && mBackend->ActiveRequest() == 0, 60000);

        // The next request goes; the late answer reaches no-one, and the
        // next request's own answer counts.
        request(21);
        QCOMPARE(int(mUnit->Requests(UWORD(method)).size()), 2);
        mUnit->mHeaders[14].SetName("Late");
        if (!text.isEmpty()) {
            mUnit->mRefused = {UWORD(method)};
            mUnit->mRefusedScenes = {21};
        }
        mUnit->AnswerLate();
        if (!text.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 60000);
            QCOMPARE(messages[1][0].toString(), refusedText);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Row(21)->name(), QString("P21"), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(Row(14)->name(), QString("Late"), 60000);
            QVERIFY(!Row(14)->damaged());
            QCOMPARE(messages.count(), 0);
        }
        Settle();
        mUnit->AnswerAll();
        QCOMPARE(messages.count(), text.isEmpty() ? 0 : 2);
        QCOMPARE(mBackend->ActiveRequest(), 0);
    }

    void renamesAndLabels()
    {
        Connect();
        QSignalSpy one(mBackend, &cSceneManagerBackend::sceneNameChanged);
        QSignalSpy all(mBackend, &cSceneManagerBackend::sceneNamesChanged);
        Row(7)->setNameFromUI("P7");
        Settle();
        QVERIFY(mUnit->mLog.empty());
        QCOMPARE(one.count(), 0);
        Row(3)->setNameFromUI("Alpha");
        Row(3)->setNameFromUI("Beta");
        QCOMPARE(one.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(all.count(), 1, 60000);
        Settle();
        QCOMPARE(int(mUnit->Requests(268).size()), 2);
        QCOMPARE(one.count(), 2);

        cSceneNameBackend* names = mBackend->SceneNames();
        QCOMPARE(names->sceneLabelForIndex(-1), QString("0: "));
        QCOMPARE(names->sceneLabelForIndex(3), QString("4: Beta"));
        QCOMPARE(names->sceneNameForIndex(3), QString());
        QCOMPARE(names->sceneLabelForIndex(7), QString("8: P7"));
        QCOMPARE(names->sceneNameForIndex(7), QString("P7"));
        QCOMPARE(names->sceneLabelForIndex(500), QString("501: "));
        QCOMPARE(mBackend->sceneNameBackend(), static_cast<QObject*>(names));
    }

    void powerUpScene()
    {
        Connect();
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mBackend->GetHandle(), 0, mUnit->GetHandle(),
                                    cSceneManagerBackend::POWER_UP_SCENE, cSceneManagerBackend::POWER_UP_SCENE, 0, 0));
        mUnit->mLog.clear();
        QSignalSpy changed(mBackend, &cSceneManagerBackend::powerUpSceneNumberChanged);
        Deliver(*mUnit, *mBackend, cSceneManagerBackend::POWER_UP_SCENE, Bytes({0xFF, 0xFF}));
        QCOMPARE(mBackend->powerUpSceneNumber(), -1);
        QCOMPARE(changed.count(), 0);
        Deliver(*mUnit, *mBackend, cSceneManagerBackend::POWER_UP_SCENE, Bytes({0, 4}));
        QCOMPARE(mBackend->powerUpSceneNumber(), 4);
        QCOMPARE(changed.count(), 1);
        mBackend->setPowerUpSceneNumber(4);
        QCOMPARE(changed.count(), 1);
        Settle();
        QVERIFY(mUnit->mLog.empty());
        mBackend->gridItemChosen(0, -1, 0);
        QCOMPARE(mBackend->powerUpSceneNumber(), -1);
        QCOMPARE(changed.count(), 2);
        mBackend->setPowerUpSceneNumber(11);
        Settle();
        QCOMPARE(int(mUnit->Requests(cSceneManagerBackend::POWER_UP_SCENE).size()), 2);
        QCOMPARE(Payload(mUnit->Requests(cSceneManagerBackend::POWER_UP_SCENE)[0]), Bytes({0xFF, 0xFF}));
        QCOMPARE(Payload(mUnit->Requests(cSceneManagerBackend::POWER_UP_SCENE)[1]), Bytes({0, 11}));
        Deliver(*mUnit, *mBackend, cSceneManagerBackend::LAST_RECALLED, Bytes({0, 6}));
        QCOMPARE(mBackend->lastSceneNumberRecalled(), 6);
    }

    // Recall-scope plumbing with no area editors: nothing goes before the
    // filter set has arrived; "Copy To" sends one identical set per scene.
    void recallFilterPlumbing()
    {
        Connect();
        mBackend->gridItemsChosen(2, {1, 2, 3});
        mBackend->applySafesFiltersToScene(5);
        mBackend->setSafesFiltersFromScene(7);
        Settle();
        QCOMPARE(int(mUnit->Requests(271).size()), 1);
        QCOMPARE(Payload(mUnit->Requests(271)[0]), Bytes({0, 7}));
        mBackend->applySafesFiltersToScene(7);
        Settle();
        QVERIFY(mUnit->Requests(272).empty());

        mUnit->mFilter.mUnitMicPres[3] = false;
        mUnit->AnswerAll();
        QVERIFY(mBackend->combinedSafesFiltersBackend());
        mBackend->gridItemsChosen(2, {1, 2, 3});
        Settle();
        const auto copies = mUnit->Requests(272);
        QCOMPARE(int(copies.size()), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(copies[size_t(i)].GetDataBufferUWORD(0)), i + 1);
            QCOMPARE(int(copies[size_t(i)].GetLength()), 2 + cUnitSceneSafesOrRecallFilter::GetMessageLength());
            QCOMPARE(Payload(copies[size_t(i)]).mid(2), Payload(copies[0]).mid(2));
        }
        QVERIFY(mBackend->combinedSafesFiltersBackend());
        mBackend->applySafesFiltersToScene(7);
        Settle();
        QCOMPARE(int(mUnit->Requests(272).size()), 4);
        QCOMPARE(int(mUnit->Requests(272)[3].GetDataBufferUWORD(0)), 7);
        QVERIFY(!mBackend->combinedSafesFiltersBackend());

        // "Copy From": the other scene's set is fetched.
        mBackend->gridItemChosen(2, 9, 0);
        Settle();
        QCOMPARE(Payload(mUnit->Requests(271).back()), Bytes({0, 9}));
    }

    // Fetches go external control, custom IP, playback whatever the order
    // asked; the dialog's ready signal follows the custom IP answer.
    void perSceneFetches()
    {
        Connect();
        mUnit->mBlobs[{4, "Scene Custom MIDI"}] = Bytes({1, 3, 0xF0, 0x7E, 0x05});
        QByteArray ip = Bytes({1, 0}) + QByteArray("10.0.0.9").leftJustified(16, '\0') + Bytes({0x13, 0x88, 2, 0x41, 0x0D});
        mUnit->mBlobs[{4, "Custom IP Send"}] = ip;
        ip[1] = 1;
        mUnit->mBlobs[{5, "Custom IP Send"}] = ip;
        QSignalSpy ready(mBackend, &cSceneManagerBackend::customMIDIAndIPReady);
        QSignalSpy playbackReady(mBackend, &cSceneManagerBackend::playbackInfoReady);
        // While a header fetch runs, the three wait and then go in order.
        Deliver(*mUnit, *mBackend, cSceneManagerBackend::HEADER_CHANGED, Bytes({0, 1}));
        QCOMPARE(mBackend->ActiveRequest(), int(cSceneManagerBackend::HEADER_FETCH));
        mBackend->requestPlaybackInfoForScene(4);
        mBackend->requestCustomMIDIAndIPForScene(4);
        mUnit->AnswerAll();
        const auto fetches = mUnit->Requests(262);
        QCOMPARE(int(fetches.size()), 3);
        QCOMPARE(Payload(fetches[0]), Bytes({0, 4, 17}) + "Scene Custom MIDI");
        QCOMPARE(Payload(fetches[1]), Bytes({0, 4, 14}) + "Custom IP Send");
        QCOMPARE(Payload(fetches[2]), Bytes({0, 4, 16}) + "Playback Manager");
        QCOMPARE(ready.count(), 1);
        QCOMPARE(mBackend->customMIDIForScene(), QString("F0,7E,05"));
        QCOMPARE(mBackend->customIPAddressForScene(), QString("10.0.0.9"));
        QVERIFY(mBackend->customIPIsTCPForScene());
        QCOMPARE(mBackend->customIPPortForScene(), 5000);
        QCOMPARE(mBackend->customIPMessageForScene(), QString("41,0D"));
        // No playback status: none and mode 0.
        QCOMPARE(playbackReady.count(), 1);
        QCOMPARE(mBackend->playbackTrackForScene(), 0);
        QCOMPARE(mBackend->playbackChannelForScene(), 0);

        mUnit->mBlobs[{5, "Playback Manager"}] = Bytes({1, 0, 9, 1, 0});
        mBackend->requestCustomMIDIAndIPForScene(5);
        mBackend->requestPlaybackInfoForScene(5);
        mUnit->AnswerAll();
        QCOMPARE(ready.count(), 2);
        QVERIFY(!mBackend->customIPIsTCPForScene());
        QCOMPARE(mBackend->customMIDIForScene(), QString());
        QCOMPARE(mBackend->playbackTrackForScene(), 9);
        QCOMPARE(mBackend->playbackChannelForScene(), 1);
    }

    // A fetch behind the external-control or track dialog that the unit
    // leaves unanswered is told, and the dialog does not open (its OK would
    // store empty values over the scene's); its late answer opens nothing,
    // and the next click fetches the scene's values as usual.
    void unansweredDialogFetchIsTold_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("told");
        const QString extras = "The unit did not answer reading the external control of preset 15";
        QTest::newRow("external control") << QByteArray("Scene Custom MIDI") << extras;
        QTest::newRow("custom IP") << QByteArray("Custom IP Send") << extras;
        QTest::newRow("track") << QByteArray("Playback Manager")
                               << "The unit did not answer reading the playback track of preset 15";
    }
    void unansweredDialogFetchIsTold()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, told);
        const bool track = object == "Playback Manager";
        Connect(2000);
        mUnit->mBlobs[{14, "Scene Custom MIDI"}] = Bytes({1, 2, 0xF0, 0x7E});
        mUnit->mBlobs[{14, "Custom IP Send"}] =
            Bytes({1, 1}) + QByteArray("10.0.0.9").leftJustified(16, '\0') + Bytes({0x13, 0x88, 1, 0x41});
        mUnit->mBlobs[{14, "Playback Manager"}] = Bytes({1, 0, 9, 1, 0});
        QSignalSpy ready(mBackend, track ? &cSceneManagerBackend::playbackInfoReady
                                         : &cSceneManagerBackend::customMIDIAndIPReady);
        QSignalSpy messages(mManager.get(), &cSystemManager::showMainDialogSignal);
        mUnit->mUnanswered = {{262, 14}};
        mUnit->mUnansweredObject = object;
        const auto click = [this, track] {
            if (track)
                mBackend->requestPlaybackInfoForScene(14);
            else
                mBackend->requestCustomMIDIAndIPForScene(14);
        };
        click();
        // The unit answers everything else at once while the test waits.
        const auto serve = [this] {
            mUnit->AnswerAll();
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(serve() && mBackend->ActiveRequest() == 0, 60000);
        Settle();
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 60000);
        QCOMPARE(messages[0][0].toString(), told);
        mUnit->AnswerLate();
        Settle();
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 0);
        QCOMPARE(messages.count(), 1);

        mUnit->mUnanswered.clear();
        click();
        mUnit->AnswerAll();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 60000);
        if (track) {
            QCOMPARE(mBackend->playbackTrackForScene(), 9);
        } else {
            QCOMPARE(mBackend->customMIDIForScene(), QString("F0,7E"));
            QCOMPARE(mBackend->customIPAddressForScene(), QString("10.0.0.9"));
        }
        QCOMPARE(messages.count(), 1);
    }

    // A status the unit answers in a form this end cannot read (another
    // version, cut short) is told, and its dialog does not open: it would
    // show the last preset's values, and its OK store them over this one's.
    void refusedBlobs_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QString>("trace");
        QTest::newRow("MIDI version") << QByteArray("Scene Custom MIDI") << Bytes({2, 1, 0x90})
                                      << "Mismatched version numbers: 2";
        QTest::newRow("MIDI past its blob") << QByteArray("Scene Custom MIDI") << Bytes({1, 4, 0x90, 1})
                                            << "longer than its blob";
        QTest::newRow("MIDI too long") << QByteArray("Scene Custom MIDI") << (Bytes({1, 51}) + QByteArray(51, 1))
                                       << "greater max allowed MIDI string length";
        QTest::newRow("IP version") << QByteArray("Custom IP Send") << Bytes({3}) << "Mismatched version numbers: 3";
        QTest::newRow("IP past its blob") << QByteArray("Custom IP Send")
                                          << (Bytes({1, 1}) + QByteArray(16, 0) + Bytes({0, 1, 5, 0x41}))
                                          << "longer than its message";
        QTest::newRow("IP header cut") << QByteArray("Custom IP Send") << Bytes({1, 1, 0x31}) << "refused";
        QTest::newRow("track version") << QByteArray("Playback Manager") << Bytes({2, 0, 9, 1, 0})
                                       << "Playback status of 5 bytes, version 2, refused";
        QTest::newRow("track cut") << QByteArray("Playback Manager") << Bytes({1, 0, 9, 1})
                                   << "Playback status of 4 bytes, version 1, refused";
    }
    void refusedBlobs()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, blob);
        QFETCH(QString, trace);
        const bool track = name == "Playback Manager";
        Connect();
        // Preset 2's values are shown; preset 3's status cannot be read.
        mUnit->mBlobs[{1, "Scene Custom MIDI"}] = Bytes({1, 1, 0x01});
        mUnit->mBlobs[{1, "Playback Manager"}] = Bytes({1, 0, 7, 0, 0});
        mUnit->mBlobs[{2, name}] = blob;
        QSignalSpy ready(mBackend, track ? &cSceneManagerBackend::playbackInfoReady
                                         : &cSceneManagerBackend::customMIDIAndIPReady);
        QSignalSpy messages(mManager.get(), &cSystemManager::showMainDialogSignal);
        const auto fetch = [this, track](int scene) {
            if (track)
                mBackend->requestPlaybackInfoForScene(scene);
            else
                mBackend->requestCustomMIDIAndIPForScene(scene);
            mUnit->AnswerAll();
        };
        fetch(1);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 60000);
        const size_t fetches = mUnit->Requests(262).size();
        fetch(2);
        QVERIFY2(mLogger->Contains(trace.toStdString()), qPrintable(trace));
        QCOMPARE(mBackend->ActiveRequest(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 60000);
        QCOMPARE(messages[0][0].toString(),
                 track ? QString("The playback track of preset 3 cannot be read by this manager")
                       : QString("The external control of preset 3 cannot be read by this manager"));
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 1);
        // An external control that cannot be read leaves its custom IP
        // unasked: the dialog needs both.
        QCOMPARE(mUnit->Requests(262).size(), fetches + (name == "Custom IP Send" ? 2 : 1));
    }

    // Stores go after the fetches: the object's value first, then the
    // object into the scene; at most 49 bytes ever leave.
    void perSceneStores()
    {
        Connect();
        Deliver(*mUnit, *mBackend, cSceneManagerBackend::HEADER_CHANGED, Bytes({0, 1}));
        mBackend->setPlaybackInfoForScene(4, 9, 1);
        mBackend->setCustomMIDIAndIPForScene(4, "F0 7E", "192.168.1.20", false, 4000, "41,42,43");
        QCOMPARE(mBackend->customIPAddressForScene(), QString("192.168.1.20"));
        mUnit->AnswerAll();
        const auto adds = mUnit->Requests(256);
        QCOMPARE(int(adds.size()), 3);
        QCOMPARE(Payload(adds[0]), Bytes({0, 4}) + QByteArray("Scene Custom MIDI", 18) + Bytes({0, 0}));
        QCOMPARE(Payload(adds[1]), Bytes({0, 4}) + QByteArray("Custom IP Send", 15) + Bytes({0, 0}));
        QCOMPARE(Payload(adds[2]), Bytes({0, 4}) + QByteArray("Playback Manager", 17) + Bytes({0, 0}));
        QCOMPARE(int(mMIDI->mReceived.size()), 1);
        QCOMPARE(Payload(mMIDI->mReceived[0]), Bytes({2, 0xF0, 0x7E}));
        QCOMPARE(int(mIP->mReceived.size()), 1);
        QCOMPARE(Payload(mIP->mReceived[0]),
                 Bytes({1}) + QByteArray("192.168.1.20").leftJustified(16, '\0') + Bytes({0x0F, 0xA0, 3, 0x41, 0x42, 0x43}));
        QCOMPARE(int(mPlayback->mReceived.size()), 1);
        QCOMPARE(mPlayback->mReceived[0].mMethod, UWORD(4100));
        QCOMPARE(Payload(mPlayback->mReceived[0]), Bytes({0, 9, 1}));

        // 49 bytes pass whole; 50 are cut to 49 with the trace.
        QStringList bytes;
        for (int i = 0; i < 50; ++i)
            bytes << "4A";
        mBackend->setCustomMIDIAndIPForScene(4, bytes.mid(0, 49).join(","), "", true, 0, bytes.join(","));
        mUnit->AnswerAll();
        QCOMPARE(int(mMIDI->mReceived[1].GetDataBufferUBYTE(0)), 49);
        QCOMPARE(int(mIP->mReceived[1].GetLength()), 20 + 49);
        QVERIFY(mLogger->Contains("CustomIP string too long (50), truncating"));
    }
};

ZRM_TEST_MAIN(tst_SceneListBackend)

} // namespace ZRM_TOPIC

#include "tst_scenelistbackend.moc"
