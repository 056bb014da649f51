#pragma once
// Keeps the custom-controller configuration of two configuration servers
// the same: a local one in this process and a remote one on another unit.
// It finds both by path, logs in to each as "Admin", registers with each as
// a sync client (262), copies the whole configuration from the source side
// to the other by forwarding the chunks of the source's full-configuration
// reply (257) as upload chunks (258), and copies again from whichever
// server reports an update (259).
//
// The two password hashes are secrets handed in by whoever creates the
// client (from a setting): sent as they are, never traced or shown. Each
// must be the login hash of what that server takes as Admin's password.
//
// Only messages from the two servers found are taken as answers: connection
// 0 and the local server's handle, or the remote server's connection and
// handle. Nothing is traced; every failure is reported by SyncFailed, and
// nothing of a copy (no progress, no chunk) follows its failure.
//
// Answers carry nothing that names their request, so each server has one
// answered request (login, full configuration) out at a time: a request
// asked for while an earlier answer is still coming waits for that
// answer's end, and the earlier answer, abandoned, is dropped to its last
// chunk. A request is given up when nothing of its answer came for the
// request timeout (checked on the action tick), and when its server is
// found again as another object (another connection or handle): the
// request waiting behind it goes out then, and a login or copy that waited
// for it fails. A copy also fails when neither its source nor its
// destination moved it on for that long. A copy's status is taken only from
// its destination.
//
// The end of the remote server's connection fails a copy or a login to it
// in progress and forgets the remote server: nothing more is sent to the
// connection's id (another connection may be given it). An update reported
// while the remote server is not found and logged in (before, or after the
// end until Start finds it again) fails at once. The end of any other
// connection leaves a copy alone.
//
// A net object: every call runs on the syscall thread, and the signals are
// emitted there (receivers on other threads get them queued).

#include "cSeekObject.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <string>

namespace CustomController
{
class cSyncClient : public QObject, public cSeekObject
{
    Q_OBJECT
public:
    cSyncClient(const char* objectName, std::string localConfigManagerPath, std::string remoteConfigManagerPath,
                std::string localPasswordHash, std::string remotePasswordHash, bool sourceIsRemote);
    ~cSyncClient() override;

    // Starts with the look-up of the local server; true when a look-up was
    // already pending and nothing new started.
    bool Start();

    // Base64 of the Keccak-512 digest of the text in the local 8-bit
    // encoding: the login hash the servers compare.
    static std::string GetHashedString(const QString& text);

    void EntrypointMessage(cTBNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    bool IsSyncing() const { return mSyncing; }
    // How long a request or a copy may go without a word of its answer
    // before it is given up; tests shorten it.
    void SetRequestTimeout(std::chrono::milliseconds timeout) { mRequestTimeout = timeout; }

    void ActionTick() override;

    static constexpr std::chrono::milliseconds REQUEST_TIMEOUT{60000};

signals:
    void SyncSuccessful();
    void SyncFailed(QString Reason);
    void SyncProgress(float ProgressFraction);

private:
    enum eSide { SIDE_NONE, SIDE_LOCAL, SIDE_REMOTE };

    eSide SideOf(const cTBNetMessage& message) const;
    void Authenticate(bool local);
    void Authenticated(bool local);
    void StartSync();
    void Ask(UWORD method, bool remote);
    void SendLogin(bool remote);
    void SendRequest(UWORD method, bool remote);
    void BounceConfigMessage(cTBNetMessage& message);
    bool HandleRequestReply(cTBNetMessage& message);
    void Fail(const QString& reason);
    void Address(cTBNetMessage& message, bool remote, UWORD method) const;
    UWORD& PendingRequest(bool remote) { return remote ? mRemotePendingRequest : mLocalPendingRequest; }
    UWORD& DeferredRequest(bool remote) { return remote ? mRemoteDeferredRequest : mLocalDeferredRequest; }
    std::chrono::steady_clock::time_point& PendingSince(bool remote)
    {
        return remote ? mRemotePendingSince : mLocalPendingSince;
    }
    // Gives up the side's request: the deferred one goes out, or the login
    // or copy that waited for it fails.
    void ForgetPendingRequest(bool remote);
    bool Expired(std::chrono::steady_clock::time_point since) const;

    std::string mLocalConfigManagerPath;
    std::string mRemoteConfigManagerPath;
    std::string mLocalPasswordHash;
    std::string mRemotePasswordHash;
    bool mSourceIsRemote;
    bool mSeekingLocal = true;
    UWORD mRemoteConnectionId = INVALID_CONNECTION;
    UWORD mRemoteHandle = INVALID_HANDLE;
    UWORD mLocalHandle = INVALID_HANDLE;
    UWORD mLocalPendingRequest = 0;
    UWORD mRemotePendingRequest = 0;
    // Asked for while the side's pending answer was still coming; sent when
    // that answer ends.
    UWORD mLocalDeferredRequest = 0;
    UWORD mRemoteDeferredRequest = 0;
    // The remote server is found and its login accepted; until then, and
    // after its connection ends until Start finds it again, an update fails
    // at once.
    bool mRemoteReady = false;
    bool mSyncing = false;
    // When the side's pending request went out or last had a chunk of its
    // answer; when the copy last moved on.
    std::chrono::steady_clock::time_point mLocalPendingSince;
    std::chrono::steady_clock::time_point mRemotePendingSince;
    std::chrono::steady_clock::time_point mCopySince;
    std::chrono::milliseconds mRequestTimeout = REQUEST_TIMEOUT;
};
} // namespace CustomController
