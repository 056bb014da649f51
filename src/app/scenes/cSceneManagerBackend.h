#pragma once
// The application's mirror of the unit's scene list ("SM Scene Manager"):
// the 500 scene headers as a list model, the page's scene actions, the
// recall-scope plumbing and the per-scene external-control string, custom
// IP message and track.
//
// Parameters (method = 0x1000 + index), linked to "Unit Scene Manager":
//   4096  UWORD scene whose header changed   (from its 4100, one way)
//   4097  UWORD power-up scene, 0xFFFF none  (with its 4097, both ways, sync)
//   4098  UWORD last scene recalled          (from its 4101, sync)
//
// Requests to "Unit Scene Manager" run one at a time through a request
// machine in this order: header fetches (260, lowest scene first), the
// recall-filter fetch (271), the per-scene fetches (262: external control,
// custom IP, playback), then the per-scene stores (256 to the object, then
// 256 to the manager: external control, custom IP, playback). They go from
// a net object of their own, "SM Scene Manager Fetches". Only replies from
// the found manager count, and only when their size fits the request.
// The direct requests (258 store, 4096 recall, 259 delete, 268/269/270
// header edits, 272 recall filter, 273 undo) go from other net objects, so
// that their own answers never end the active request.
//
// A request of the machine, or a store, that the unit leaves unanswered for
// longer than it ever takes (the answer bound: a store captures every
// object and writes the scene's file, and an add of one object waits for a
// store running) is given up: a store or an add is told as unanswered, as is
// a fetch behind the external-control or track dialog (which then stays
// shut: its OK would store empty values over what the scene holds), and the
// recall-filter fetch is taken as refused. Its sender is replaced by a new
// net object, so that a late answer is not taken for the next request's. A
// header fetch given up leaves the row as it was (the unit never said the
// scene is damaged): its sender is set aside, under the other of the two
// fetch names, until its answer comes, the next header fetch is given up
// or the connection ends, and the late answer it gets is the row's.
//
// A header the unit refuses is a scene whose file it cannot read: the row
// shows it damaged ("(damaged)" for a name, no data), never a name or data
// the unit does not hold. The unit refuses a recall of such a scene (it
// reports no recall, and reports the scene's header changed); a recall
// sent whose scene's header then comes back refused is told to the user.
//
// An add of a scene's external control (custom MIDI and custom IP) or
// track that the unit refuses (a locked or damaged scene) is told once for
// the dialog's OK that sent it, and the scene's header is fetched again.
//
// A store, delete or header edit the unit refuses (a locked scene, or one
// whose file it could not write) changes nothing there and reports no
// header change, but the page already shows what was typed or clicked. A
// refusal names no scene, so the requests are kept in the order sent: the
// unit answers each 259, 268 and 269 once and in order, to the requests
// object; 258 once its capture is written, so stores go one at a time from
// an object of their own; 270 and 272 are answered only when refused, so
// locks go from "SM Scene Manager Lock Requests", and each waits for its
// scene's header change (taken) or a refusal (the oldest lock waiting),
// while recall filters go from "SM Scene Manager Filter Requests" and wait
// for nothing: a refusal of one is traced (it names no scene).
// The refused request's scene has its header fetched again, its row then
// shows the unit's name, description, lock and data (the lock notified even
// where it equals the row's, since the box toggles itself when clicked),
// and the main dialog tells the user once.
//
// Threads: EntrypointMessage and FoundObject run on the syscall thread and
// hand values to the GUI thread through queued internal signals (the last
// scene recalled too: QML bindings on it must run on the GUI thread; the
// custom MIDI and IP bytes as hand-over records, sSceneCustomBytes). The QML
// operations run on the GUI thread. Lock order: the dispatch lock, then the
// request mutex (the syscall thread holds the dispatch lock when it enters).

#include "QQmlObjectListModel.h"
#include "cEmbeddedRecallFormBackend.h"
#include "cCombinedSafesFiltersBackend.h"
#include "cSceneHeader.h"
#include "cSeekObject.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "sCustomIPMessage.h"
#include "sHandOver.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <bitset>
#include <chrono>
#include <deque>
#include <mutex>
#include <memory>

class cGridSelectionTabsBackend;
class cSceneManagerBackend;
class cSystemManager;

// The bytes of a scene's custom MIDI or custom IP message as fetched,
// queued from the syscall thread to the GUI thread (see sHandOver).
struct sSceneCustomBytes : sHandOver<QList<int>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sSceneCustomBytes)

// One row of the scene list: scene sceneNumber (0-499).
class cSceneBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int sceneNumber READ sceneNumber CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setNameFromUI NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescriptionFromUI NOTIFY descriptionChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLockedFromUI NOTIFY lockedChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY hasDataChanged)
    Q_PROPERTY(bool hasEmbeddedRecall READ hasEmbeddedRecall NOTIFY hasEmbeddedRecallChanged)
    // The unit refuses to read the scene (its file is damaged): no name,
    // description or data show.
    Q_PROPERTY(bool damaged READ damaged NOTIFY damagedChanged)
public:
    // What a damaged scene shows in place of its name.
    static constexpr const char* DAMAGED_TEXT = "(damaged)";

    cSceneBackend(cSceneManagerBackend& backend, int sceneNumber, QObject* parent);

    int sceneNumber() const { return mSceneNumber; }
    QString name() const { return mName; }
    QString description() const { return mDescription; }
    bool locked() const { return mLocked; }
    bool hasData() const { return mHasData; }
    bool hasEmbeddedRecall() const { return mHasEmbeddedRecall; }
    bool damaged() const { return mDamaged; }

    void setNameFromUI(const QString& name);
    void setDescriptionFromUI(const QString& description);
    // Asks the unit only: locked follows when the changed header returns.
    void setLockedFromUI(bool locked);

    Q_INVOKABLE void store();
    Q_INVOKABLE void recall();
    Q_INVOKABLE void deleteScene();

    // GUI thread: takes the unit's values, notifying each that differs;
    // restore notifies the lock in any case (the page's lock box may show a
    // refused click rather than the row's value).
    // damaged: the unit refused the header, and the other values are empty.
    void Update(const QString& name, const QString& description, bool locked, bool hasData,
                bool hasEmbeddedRecall, bool restore = false, bool damaged = false);

signals:
    void nameChanged();
    void descriptionChanged();
    void lockedChanged();
    void hasDataChanged();
    void hasEmbeddedRecallChanged();
    void damagedChanged();

private:
    cSceneManagerBackend& mBackend;
    const int mSceneNumber;
    QString mName;
    QString mDescription;
    bool mLocked = false;
    bool mHasData = false;
    bool mHasEmbeddedRecall = false;
    bool mDamaged = false;
};

// Scene labels for other pages (logo bar, events, controller editors,
// source-selector grids).
class cSceneNameBackend : public QObject
{
    Q_OBJECT
public:
    cSceneNameBackend(cSceneManagerBackend& backend, QObject* parent);
    // "n: " with n = index + 1, then the row's name for a valid row (data
    // or not; "(damaged)" for a damaged one); for any other index the number
    // and ": " only.
    Q_INVOKABLE QString sceneLabelForIndex(int Index) const;
    // The row's name when the row is valid and has data, else empty.
    Q_INVOKABLE QString sceneNameForIndex(int Index) const;

private:
    cSceneManagerBackend& mBackend;
};

class cSceneManagerBackend : public QObject, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cSceneBackend>* sceneBackends READ sceneBackends CONSTANT)
    Q_PROPERTY(int powerUpSceneNumber READ powerUpSceneNumber WRITE setPowerUpSceneNumber NOTIFY
                   powerUpSceneNumberChanged)
    Q_PROPERTY(cCombinedSafesFiltersBackend* combinedSafesFiltersBackend READ combinedSafesFiltersBackend NOTIFY
                   combinedSafesFiltersBackendChanged)
    Q_PROPERTY(QObject* sceneNameBackend READ sceneNameBackend NOTIFY sceneNamesChanged)
    Q_PROPERTY(cEmbeddedRecallFormBackend* embeddedRecallBackend READ embeddedRecallBackend CONSTANT)
    Q_PROPERTY(int lastSceneNumberRecalled READ lastSceneNumberRecalled NOTIFY lastRecalledSceneNumberSignal)
    Q_PROPERTY(QString customMIDIForScene READ customMIDIForScene NOTIFY customMIDIForSceneChanged)
    Q_PROPERTY(QString customIPAddressForScene READ customIPAddressForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(QString customIPMessageForScene READ customIPMessageForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(int customIPPortForScene READ customIPPortForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(bool customIPIsTCPForScene READ customIPIsTCPForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(int playbackTrackForScene READ playbackTrackForScene NOTIFY playbackInfoForSceneChanged)
    Q_PROPERTY(int playbackChannelForScene READ playbackChannelForScene NOTIFY playbackInfoForSceneChanged)
public:
    static constexpr int NUMBER_OF_SCENES = 500;
    static constexpr UWORD NO_SCENE = 0xFFFF;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 3;
    static constexpr UWORD HEADER_CHANGED = 0x1000;
    static constexpr UWORD POWER_UP_SCENE = 0x1001;
    static constexpr UWORD LAST_RECALLED = 0x1002;
    // Longest external-control string or IP message the unit objects take.
    static constexpr int MAX_STRING_BYTES = 49;
    static constexpr int NAMES_COLLATION_MS = 50;
    // The longest the unit takes to answer a request: a store of every
    // object on a loaded machine, with the add of one object that waits
    // for it. Past it, an unanswered request is taken as refused.
    static constexpr int ANSWER_BOUND_MS = 120000;

    enum eUnitMethod : UWORD {
        M_ADD_OBJECT = 256,
        M_STORE = 258,
        M_DELETE = 259,
        M_GET_HEADER = 260,
        M_DOWNLOAD_OBJECT = 262,
        M_SET_NAME = 268,
        M_SET_DESCRIPTION = 269,
        M_SET_LOCKED = 270,
        M_GET_RECALL_FILTERS = 271,
        M_SET_RECALL_FILTERS = 272,
        M_UNDO = 273,
        P_RECALL = 4096,
        P_PLAYBACK_SCENE_TRACK = 4100,
    };
    enum eRequest {
        NONE = 0,
        HEADER_FETCH = 1,
        FILTER_FETCH = 2,
        MIDI_FETCH = 3,
        PLAYBACK_FETCH = 4,
        IP_FETCH = 5,
        MIDI_STORE = 6,
        PLAYBACK_STORE = 7,
        IP_STORE = 8,
    };

    // answerBoundMs: see ANSWER_BOUND_MS (tests pass a short one).
    explicit cSceneManagerBackend(cSystemManager& manager, int answerBoundMs = ANSWER_BOUND_MS);
    ~cSceneManagerBackend() override;
    void UnregisterAndDeleteLater();

    QQmlObjectListModel<cSceneBackend>* sceneBackends() const { return mSceneBackends; }
    int powerUpSceneNumber() const { return mPowerUpScene; }
    void setPowerUpSceneNumber(int SceneNumber);
    cCombinedSafesFiltersBackend* combinedSafesFiltersBackend() const { return mCombined.data(); }
    QObject* sceneNameBackend() const { return mSceneNames; }
    cSceneNameBackend* SceneNames() const { return mSceneNames; }
    cEmbeddedRecallFormBackend* embeddedRecallBackend() const { return mEmbeddedRecall; }
    int lastSceneNumberRecalled() const { return mLastRecalled.load(); }
    // The last preset recalled is shown at once, then at most once per
    // LAST_RECALLED_INTERVAL_MS with the latest one told meanwhile: another
    // peer's recalls every few milliseconds (a show sequence) redraw every
    // label that names it a few times a second, not once per recall. Off
    // (benchmarks' baseline), every change is shown at once.
    static constexpr int LAST_RECALLED_INTERVAL_MS = 250;
    void SetBatching(bool batching);
    QString customMIDIForScene() const { return mCustomMIDI; }
    QString customIPAddressForScene() const { return mCustomIPAddress; }
    QString customIPMessageForScene() const { return mCustomIPMessage; }
    int customIPPortForScene() const { return mCustomIPPort; }
    bool customIPIsTCPForScene() const { return mCustomIPIsTCP; }
    int playbackTrackForScene() const { return mPlaybackTrack; }
    int playbackChannelForScene() const { return mPlaybackChannel; }

    Q_INVOKABLE void undoRecall();
    Q_INVOKABLE bool sceneHasData(int Index) const;
    Q_INVOKABLE void applySafesFiltersToScene(int ChosenScene);
    Q_INVOKABLE void setSafesFiltersFromScene(int ChosenScene);
    Q_INVOKABLE cGridSelectionTabsBackend* createUnitStartupSceneGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createFilterCopyFromGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createFilterCopyToGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection();
    Q_INVOKABLE void gridItemChosen(int Grid, int Parameter1, int Parameter2);
    Q_INVOKABLE void gridItemsChosen(int Grid, QList<int> Scenes);
    Q_INVOKABLE void requestCustomMIDIAndIPForScene(int SceneIndex);
    Q_INVOKABLE void requestPlaybackInfoForScene(int SceneIndex);
    Q_INVOKABLE void setCustomMIDIAndIPForScene(int SceneIndex, QString MIDIString, QString IPAddress, bool IPIsTCP,
                                                int IPPort, QString IPString);
    Q_INVOKABLE void setPlaybackInfoForScene(int SceneIndex, int Track, int Mode);

    // Direct requests; each sends nothing before the manager's look-up has
    // answered, and the header edits nothing for a scene above 499.
    void SceneStoreAll(UWORD scene);
    void Recall(UWORD scene);
    void DeleteScene(UWORD scene);
    void SetSceneName(UWORD scene, const QString& name);
    void SetSceneDescription(UWORD scene, const QString& description);
    void SetLocked(UWORD scene, bool locked);
    void SetUnitSceneSafesOrRecallFilter(UWORD scene, const cUnitSceneSafesOrRecallFilter& filter);
    // Writes the open editors' state into filter; what none covers stays.
    void ApplyAllFilters(cUnitSceneSafesOrRecallFilter& filter) const;

    // GUI thread: a name changed from the page or the unit.
    void NameChanged(int scene);
    QString NameOfRow(int scene) const;

    // The stored statuses of a scene's objects, as the unit answers them.
    // False, traced, when the blob is not what it claims.
    static bool ReadCustomMIDIBlob(const cTBNetMessage& blob, QList<int>& bytes);
    static bool ReadCustomIPBlob(const cTBNetMessage& blob, sCustomIPMessage& record);
    static bool ReadPlaybackBlob(const cTBNetMessage& blob, int& track, int& mode);

    void EntrypointMessage(cTBNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    // For tests: the active request kind and the number of current headers.
    int ActiveRequest() const;
    int CurrentHeaders() const;

signals:
    void powerUpSceneNumberChanged();
    void combinedSafesFiltersBackendChanged();
    void sceneNamesChanged();
    void sceneNameChanged(int Scene);
    void lastRecalledSceneNumberSignal();
    void customMIDIForSceneChanged();
    void customIPForSceneChanged();
    void playbackInfoForSceneChanged();
    void customMIDIAndIPReady();
    void playbackInfoReady();
    void trackPopupSelectedItem(int selected);

    void UpdateSceneInternalSignal(int SceneNumber, QString Name, QString Description, bool Locked, bool HasData,
                                   bool HasEmbeddedRecall, bool Restore, bool Damaged);
    void PowerUpSceneNumberInternalSignal(int SceneNumber);
    void LastRecalledSceneNumberInternalSignal(int SceneNumber);
    void gotRecallFilterSignal();
    void customMIDIReceivedSignal(sSceneCustomBytes Bytes);
    void playbackInfoReceivedSignal(int Track, int Mode);
    void customIPReceivedSignal(QString DottedAddress, bool IsTCP, int PortNumber, sSceneCustomBytes Bytes);

private slots:
    void UpdateSceneInternalSlot(int SceneNumber, QString Name, QString Description, bool Locked, bool HasData,
                                 bool HasEmbeddedRecall, bool Restore, bool Damaged);
    void PowerUpSceneNumberInternalSlot(int SceneNumber);
    void LastRecalledSceneNumberInternalSlot(int SceneNumber);
    void ShowLastRecalled();
    void gotRecallFilterSlot();
    void customMIDIReceivedSlot(const sSceneCustomBytes& Bytes);
    void playbackInfoReceivedSlot(int Track, int Mode);
    void customIPReceivedSlot(QString DottedAddress, bool IsTCP, int PortNumber, const sSceneCustomBytes& Bytes);
    void sceneNamesChangedCollationSlot();
    // GUI thread, every quarter of the answer bound (at most a second):
    // takes a request of the machine, or a store, that is unanswered past
    // the bound as refused.
    void ExpireOverdueSlot();

private:
    struct sObjectAddress {
        UWORD mConnection = INVALID_CONNECTION;
        UWORD mHandle = INVALID_HANDLE;
        bool mFound = false;
    };
    enum eUnitObject { SCENE_MANAGER, CUSTOM_MIDI, PLAYBACK, CUSTOM_IP, NUMBER_OF_OBJECTS };

    void CreateAssignments();
    // Request mutex held.
    void UpdateActiveRequest();
    void EndRequest();
    void SendToObject(eUnitObject object, UWORD method, const cTBNetMessage& payload);
    void SendRequest(UWORD method, UWORD scene, const char* objectName);
    void SendStoreObject(UWORD scene, const char* objectName);
    void HandleReply(const cTBNetMessage& message);
    // Request mutex held: the active request's answer (a refusal when ok is
    // false; message is then not read).
    // unanswered: given up past the answer bound (ok is then false).
    void TakeAnswer(bool ok, const cTBNetMessage& message, bool unanswered = false);
    // Request mutex held: a header the unit answered (ok) or refused.
    void TakeHeader(int scene, bool ok, const cTBNetMessage& message);
    // Request mutex held: the add of the active request's object was refused
    // or left unanswered.
    void SceneObjectNotStored(bool unanswered);
    // Request mutex held: a fetch behind the external-control or track
    // dialog was left unanswered, or answered with a status this end cannot
    // read (unreadable); the user is told, and the dialog stays shut.
    void FetchNotTaken(bool unreadable);
    // Syscall thread, dispatch lock held: the answer to a header fetch
    // given up.
    void HandleLateHeader(const cTBNetMessage& message);
    // Dispatch lock held: sends through the requests object.
    bool SendDirect(UWORD method, const cTBNetMessage& payload, bool needsValidScene, UWORD scene);
    struct sDirectRequest {
        UWORD mMethod = 0;
        UWORD mScene = 0;
        bool mLocked = false;
    };
    // Syscall thread, dispatch lock held: the unit answered the oldest
    // direct request, or refused the oldest lock waiting; cause: the text
    // a refusal carries (a delete's: "the preset is locked", storage's),
    // empty when it carries none.
    void DirectRequestAnswered(bool ok, const QString& cause);
    void StoreAnswered(bool ok, const QString& cause);
    // Dispatch lock held: sends the store at the head of the queue.
    void SendStore(UWORD scene);
    void LockRefused(const QString& cause);
    // Request mutex held: shows the unit's header again and tells the user,
    // with the unit's cause when it gave one.
    // unanswered: a store given up past the answer bound.
    void DirectRequestRefused(const sDirectRequest& request, bool unanswered = false,
                              const QString& cause = QString());
    void DropCombinedEditor();
    void PendingFilterFetch(int scene);
    bool ManagerAnswered() const { return mObjects[SCENE_MANAGER].mFound; }

    cSystemManager& mManager;
    // A standard mutex, so the thread sanitizer sees its hand-overs.
    mutable std::mutex mRequestMutex;
    sObjectAddress mObjects[NUMBER_OF_OBJECTS];
    cSceneHeader mHeaders[NUMBER_OF_SCENES];
    bool mHeaderCurrent[NUMBER_OF_SCENES];
    // Request mutex: scenes with a header edit sent and no header change
    // reported since, and scenes whose next header the row shows in any
    // case (see Update).
    std::bitset<NUMBER_OF_SCENES> mEditsAwaited;
    std::bitset<NUMBER_OF_SCENES> mRestoreRows;
    // Request mutex: the direct requests the unit answers, oldest first, and
    // the locks sent with neither their header change nor a refusal yet.
    std::deque<sDirectRequest> mAnswersAwaited;
    std::deque<sDirectRequest> mLocksAwaited;
    // Request mutex: the stores asked for, the one sent first.
    std::deque<sDirectRequest> mStoresAwaited;
    // Request mutex: scenes with a recall sent and neither the unit's last
    // recalled scene nor a refused header reported since.
    std::bitset<NUMBER_OF_SCENES> mRecallsAwaited;
    bool mMachineStarted = false;
    int mActiveRequest = NONE;
    int mActiveScene = 0;
    // Request mutex: when the active request and the store sent are taken
    // as refused.
    using tClock = std::chrono::steady_clock;
    const std::chrono::milliseconds mAnswerBound;
    tClock::time_point mActiveDeadline;
    tClock::time_point mStoreDeadline;
    struct sPending {
        bool mPending = false;
        int mScene = 0;
        // The dialog OK a store comes from (see mStoreOKs).
        int mOK = 0;
    };
    sPending mFilterFetch, mMIDIFetch, mPlaybackFetch, mIPFetch;
    sPending mMIDIStore, mPlaybackStore, mIPStore;
    QList<int> mMIDIStoreBytes;
    int mPlaybackStoreTrack = 0;
    int mPlaybackStoreMode = 0;
    sCustomIPMessage mIPStoreRecord;
    // Request mutex: a number for each dialog OK that asks for stores, the
    // active request's, and the last one whose refusal was told (an OK of
    // the external-control dialog sends two adds, and is told once).
    int mStoreOKs = 0;
    int mActiveOK = 0;
    int mToldOK = 0;

    std::atomic<int> mLastRecalled{NO_SCENE};
    // GUI thread: the latest told by the unit, shown when the timer ends.
    int mLastRecalledTold = NO_SCENE;
    QTimer mLastRecalledTimer;
    bool mBatchLastRecalled = true;
    QQmlObjectListModel<cSceneBackend>* mSceneBackends = nullptr;
    int mPowerUpScene = -1;
    QPointer<cCombinedSafesFiltersBackend> mCombined;
    cUnitSceneSafesOrRecallFilter mWorkingFilter;
    QString mCustomMIDI;
    QString mCustomIPAddress;
    QString mCustomIPMessage;
    int mCustomIPPort = 0;
    bool mCustomIPIsTCP = false;
    int mPlaybackTrack = 0;
    int mPlaybackChannel = 0;
    cEmbeddedRecallFormBackend* mEmbeddedRecall = nullptr;
    cSceneNameBackend* mSceneNames = nullptr;
    bool mNamesChangedPending = false;

    class cRequestSender;
    // Dispatch lock held: ends sender and makes its successor, which has a
    // handle of its own.
    void ReplaceSender(std::unique_ptr<cRequestSender>& sender);
    // Dispatch lock and request mutex held: the machine sender of the
    // header fetch given up waits for its answer, a new one takes its place.
    void SetAsideHeaderSender();
    void MakeSenders();
    void DeleteSenders();
    std::unique_ptr<cRequestSender> mRequests;
    std::unique_ptr<cRequestSender> mStoreRequests;
    std::unique_ptr<cRequestSender> mLockRequests;
    std::unique_ptr<cRequestSender> mFilterRequests;
    std::unique_ptr<cRequestSender> mMachineRequests;
    // Dispatch lock, then the request mutex: the sender of the last header
    // fetch given up, the fetch's scene and whether its answer came.
    std::unique_ptr<cRequestSender> mLateHeaderRequests;
    int mLateHeaderScene = 0;
    bool mLateHeaderAnswered = false;
    cTBNetMessage mRequest;
};
