#pragma once
// The custom-controller configuration server: one net object that keeps the
// configuration file ("CustomControllerConfig" XML), takes uploads of it in
// chunks (written aside, then renamed over it in one step), lets controller
// apps (runners) log in and download a document cut to their device type,
// user and the current scene, and tells them of configuration updates,
// scene changes and mapping changes of the request paths they subscribed
// to. An upload is answered OK only once its every byte is in the file.
//
// Abstract: a derived class supplies user accounts, scene names and the
// meaning of request paths. Reading, filtering and chunking the file run on
// the reply worker thread this object owns.
//
// Requests (payload big-endian):
//   256 runner document: UBYTE device type; UWORD n; n UWORD held resource ids
//   257 whole file: empty
//   258 upload chunk: UWORD index; UWORD last index; bytes
//   259 request path: ULONG request id; path, zero-terminated
//   260 login: user-name hash, zero-terminated; password hash, zero-terminated
//   261 forget request path: path, zero-terminated
//   262 register as sync client
// Parameter 0 takes the scene last recalled, parameter 1 a scene whose
// header changed.
//
// A connection has a bounded number of document requests (256, 257) waiting
// on the reply worker; past that they are answered M_REPLY_FAIL at once.
//
// Request paths (259) of a logged-in sender are remembered, to tell it of
// mapping changes, when they resolve or may resolve under another mixer
// configuration (MayResolveLater); a repeat replaces its entry. What one
// connection has remembered is bounded (MAX_REMEMBERED_*): a new path past
// the bound is answered M_REPLY_FAIL and not remembered, a run of such
// refusals traced once when it starts and once with its count when it
// ends (a second without one, or the connection's end). After a change of
// configuration the remembered paths are resolved again a slice at a time
// (MappingsMayHaveChanged), each once, and a path whose answer differs
// from the one last told is told again (258).
//
// Every call runs on the syscall thread.

#include "cNetObject.h"
#include "cReplyWorkerThread.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace CustomController
{
struct sParamChangeInformItem {
    UWORD mConnectionId = 0;
    UWORD mHandle = 0;
    std::string mRequest;
    // Not part of the order: a digest of the answer last told for the path
    // (status and pairs, see cConfigManager::AnswerDigest) and the
    // configuration generation it was resolved under.
    mutable std::uint64_t mToldDigest = 0;
    mutable std::uint32_t mResolvedGeneration = 0;
    bool operator<(const sParamChangeInformItem& other) const
    {
        if (mConnectionId != other.mConnectionId)
            return mConnectionId < other.mConnectionId;
        if (mHandle != other.mHandle)
            return mHandle < other.mHandle;
        return mRequest < other.mRequest; // byte-wise
    }
};

enum eStatusCodes : UWORD {
    STATUS_OK = 0,
    STATUS_FILE_ERROR = 1,
    STATUS_SEQUENCE_ERROR = 2,
    STATUS_NOT_AUTHENTICATED = 3,
    STATUS_BUSY = 4
};

class cConfigManager : public cNetObject
{
public:
    enum eMethods : UWORD {
        M_GET_RUNNER_CONFIG = 0x100,
        M_GET_FULL_CONFIG = 0x101,
        M_STORE_CONFIG = 0x102,
        M_REQUEST_NAME_PARAM = 0x103,
        M_AUTHENTICATE = 0x104,
        M_FORGET_NAME_PARAM = 0x105,
        M_ADD_SYNC_CLIENT = 0x106
    };
    enum eReplies : UWORD {
        M_UPLOAD_STATUS = 256,
        M_NAME_PARAM_ANSWER = 257,
        M_NAME_PARAM_CHANGE = 258,
        M_CONFIG_UPDATED = 259,
        M_SCENE_CHANGED = 260,
        M_UPLOAD_PROGRESS = 261
    };
    using tNameParamList = std::list<std::pair<std::string, UWORD>>;
    // An upload with no chunk for this many ticks (20 ms each), or not
    // complete this many ticks after its first chunk (10 minutes), is
    // abandoned.
    static constexpr int UPLOAD_IDLE_TICKS = 3000;
    static constexpr int UPLOAD_WHOLE_TICKS = 30000;
    // What one connection may have remembered of request paths. The longest
    // path in which every element counts is paging/n followed by each of the
    // 64 zones, every number written with five digits: 396 bytes. Every
    // control the unit has, each named once (strips, all 12288 sends in all
    // five send families, scenes, paging of one zone from every input) comes
    // to 48497 paths of 1.2 MB; the bounds leave room above that.
    static constexpr size_t MAX_REMEMBERED_PATH_LENGTH = 512;
    static constexpr size_t MAX_REMEMBERED_PATHS = 65536;
    static constexpr size_t MAX_REMEMBERED_PATH_BYTES = 4 * 1024 * 1024;
    // Paths resolved again on one tick (about 0.7 us each) after a change
    // of configuration, and entries looked at in all.
    static constexpr size_t PATHS_RESOLVED_PER_SLICE = 2048;
    static constexpr size_t PATHS_VISITED_PER_SLICE = 4 * PATHS_RESOLVED_PER_SLICE;
    // Ticks without a refused path that end a connection's run of them.
    static constexpr int PATH_REFUSALS_QUIET_TICKS = 50;
    // Ticks without a refused reply request that end a connection's run of
    // them.
    static constexpr int REPLY_REFUSALS_QUIET_TICKS = 50;
    // Freed path memory that asks for the heap to be trimmed.
    static constexpr size_t TRIM_AFTER_PATH_BYTES = 1024 * 1024;

    cConfigManager(const std::string& name, UWORD currentSceneNumber, UWORD numberOfScenes,
                   const QString& configFilePath);
    ~cConfigManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    // The login hash of some text: Base64 (88 characters) of its original
    // Keccak-512 digest (not SHA3-512).
    static QByteArray LoginHash(const std::string& text);
    // 64-bit FNV-1a of the status and the pairs (each name, a zero, the
    // parameter big-endian), which stands for an answer once told.
    static std::uint64_t AnswerDigest(UWORD status, const tNameParamList& pairs);

    void SendNameParamChangeMessage(const sParamChangeInformItem& item, UWORD status,
                                    const tNameParamList& pairs);
    QString ConfigFileTempFilename() const { return mConfigFilePath + QStringLiteral("_tmp"); }
    bool ValidateObjectName(const std::string&) const { return true; }

protected:
    virtual void GetNetObjectNameAndParameter(const std::string& request, UWORD& status,
                                              tNameParamList& pairs) = 0;
    virtual std::string UserName(UWORD userId) = 0;
    virtual std::string UserPassword(UWORD userId) = 0;
    virtual bool UserHasPassword(UWORD userId) = 0;
    virtual bool UserIsActive(UWORD userId) = 0;
    virtual int NumberOfUserProfiles() const = 0;
    virtual std::string GetSceneName(UWORD scene) const = 0;
    // Whether a request path that does not resolve now may resolve under
    // another configuration, and is remembered so; none does by default.
    virtual bool MayResolveLater(const std::string&) { return false; }
    // The configuration under which paths resolve has changed: every
    // remembered path is resolved again, the first slice at once unless a
    // walk is already under way, the rest on ticks.
    void MappingsMayHaveChanged();

    void ReplyToGetRunnerConfig(cTBNetMessage& message);
    void ReplyToGetFullConfig(cTBNetMessage& message);
    void StoreConfig(cTBNetMessage& message);
    void ReplyToRequestNameParam(cTBNetMessage& message);
    void Authenticate(cTBNetMessage& message);
    void ForgetNameParam(cTBNetMessage& message);
    void AddSyncClient(cTBNetMessage& message);
    void LastSceneRecalledChanged(cTBNetMessage& message);
    void SceneHeaderChanged(cTBNetMessage& message);

    // A reply request past what the worker takes from one connection is
    // answered M_REPLY_FAIL at once.
    void RefuseReply(cTBNetMessage& answer);
    // Tells connection's run of refused reply requests with its count and
    // ends it.
    void EndReplyRefusals(UWORD connectionId);
    void SendStatusMessage(eStatusCodes code, const cTBNetMessage& request);
    void SendUploadProgressMessage(const cTBNetMessage& request, UWORD index, UWORD lastIndex);
    bool CreateTempFile();
    // Flushes, syncs and closes the finished upload; false (traced) unless
    // every step succeeded and the file holds every byte the upload carried.
    bool CloseTempFile();
    bool CommitTempFile();
    // The finished upload read through once before it replaces the file:
    // well-formed, no document type declaration, root "CustomControllerConfig".
    bool TempFileIsAcceptable();
    void DiscardTempFile();

    void AddRunnerToInformList(UWORD connectionId, UWORD handle, UBYTE deviceType, const std::string& userName);
    void RemoveRunnerFromInformList(UWORD connectionId);
    void AddSyncClientToInformList(UWORD connectionId, UWORD handle);
    void RemoveSyncClientFromInformList(UWORD connectionId);
    // Remembers the path with the digest of the answer it is told now, or
    // replaces its entry; false (refused, traced per run) past the bounds.
    bool AddToParameterChangeInformList(UWORD connectionId, UWORD handle, const std::string& request,
                                        std::uint64_t toldDigest);
    void RemoveConnectionFromParameterChangeInformList(UWORD connectionId);
    std::set<sParamChangeInformItem>::iterator ForgetPath(std::set<sParamChangeInformItem>::iterator item);
    // Ends the connection's run of refused paths, if any (traced with its count).
    void EndPathRefusals(UWORD connectionId);
    void ResolveRememberedPaths();
    void ReturnFreedPathMemory();
    void RemoveConnectionFromAuthenticationLookup(UWORD connectionId);
    bool Authenticated(UWORD connectionId, UWORD handle) const;
    void InformRunnersOfConfigUpdate();
    void InformSyncClientsOfConfigUpdate(UWORD connectionId, UWORD handle);
    void PassSceneToWorker();

    UWORD mCurrentSceneNumber;
    cReplyWorkerThread* mReplyWorkerThread = nullptr;
    QFile mTempFile;
    std::set<sParamChangeInformItem> mParamChangeInformList;
    std::list<sRunnerInformItem> mRunnerInformList;
    std::list<std::pair<UWORD, UWORD>> mSyncClientInformList;
    std::map<std::pair<UWORD, UWORD>, UWORD> mAuthenticationLookup;
    std::string mCurrentSceneName;
    QString mConfigFilePath;
    UWORD mUploadConnectionId = INVALID_CONNECTION;
    // The bytes the upload in progress carried so far, the ticks since its
    // last chunk and since its first.
    qint64 mUploadBytes = 0;
    int mUploadIdleTicks = 0;
    int mUploadTicks = 0;
    // Per connection, the run of reply requests refused that is not told
    // yet: how many, and the ticks since the last (see RefuseReply).
    struct sReplyRefusals {
        unsigned long long mRefused = 0;
        int mQuietTicks = 0;
    };
    std::map<UWORD, sReplyRefusals> mRefusedReplies;
    // What each connection has remembered of request paths, the new paths
    // refused in its run of refusals and the ticks since the last of them.
    struct sPathTally {
        size_t mPaths = 0;
        size_t mBytes = 0;
        unsigned long long mRefused = 0;
        int mQuietTicks = 0;
    };
    std::map<UWORD, sPathTally> mPathTallies;
    // Generation of the configuration paths resolve under; the remembered
    // paths resolved under an older one, which the walk resolves again,
    // starting from the entry mWalkFrom (the first entry not below it).
    std::uint32_t mGeneration = 0;
    size_t mPathsToResolve = 0;
    sParamChangeInformItem mWalkFrom;
    size_t mFreedPathBytes = 0;
    bool mSceneChangePending = false;
    UBYTE mSceneChangeTickCount = 0;
};
} // namespace CustomController
