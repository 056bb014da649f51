#include "cSyncClient.h"

#include "Syscall.h"
#include "cConfigManager.h"

#include <cstring>
#include <utility>

namespace CustomController
{
namespace
{
constexpr const char* SYNC_USER = "Admin";
}

cSyncClient::cSyncClient(const char* objectName, std::string localConfigManagerPath,
                         std::string remoteConfigManagerPath, std::string localPasswordHash,
                         std::string remotePasswordHash, bool sourceIsRemote)
    : cSeekObject(objectName, 0, true, 0) // ticks bound the requests in time
    , mLocalConfigManagerPath(std::move(localConfigManagerPath))
    , mRemoteConfigManagerPath(std::move(remoteConfigManagerPath))
    , mLocalPasswordHash(std::move(localPasswordHash))
    , mRemotePasswordHash(std::move(remotePasswordHash))
    , mSourceIsRemote(sourceIsRemote)
{
}

cSyncClient::~cSyncClient()
{
    Unregister();
}

bool cSyncClient::Start()
{
    mSeekingLocal = true;
    return SeekObject(mLocalConfigManagerPath.c_str());
}

std::string cSyncClient::GetHashedString(const QString& text)
{
    return cConfigManager::LoginHash(text.toLocal8Bit().toStdString()).toStdString();
}

void cSyncClient::Address(cTBNetMessage& message, bool remote, UWORD method) const
{
    message.mConnectionId = remote ? mRemoteConnectionId : LOCAL_CONNECTION;
    message.mDestination = remote ? mRemoteHandle : mLocalHandle;
    message.mSource = mHandle;
    message.mMethod = method;
}

cSyncClient::eSide cSyncClient::SideOf(const cTBNetMessage& message) const
{
    if (message.mConnectionId == LOCAL_CONNECTION)
        return mLocalHandle != INVALID_HANDLE && message.mSource == mLocalHandle ? SIDE_LOCAL : SIDE_NONE;
    if (mRemoteConnectionId != INVALID_CONNECTION && message.mConnectionId == mRemoteConnectionId
        && message.mSource == mRemoteHandle)
        return SIDE_REMOTE;
    return SIDE_NONE;
}

void cSyncClient::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        Fail(QStringLiteral("Failed to find %1 config manager")
                 .arg(mSeekingLocal ? QStringLiteral("local") : QStringLiteral("remote")));
        return;
    }
    if (connectionId == LOCAL_CONNECTION) {
        if (handle != mLocalHandle) {
            // Another object answers nothing asked of the one before.
            mLocalPendingRequest = 0;
            mLocalDeferredRequest = 0;
        }
        mLocalHandle = handle;
        Authenticate(true);
        return;
    }
    if (connectionId != mRemoteConnectionId || handle != mRemoteHandle) {
        // Nothing asked of another object, or over another connection, is
        // answered by this one.
        mRemotePendingRequest = 0;
        mRemoteDeferredRequest = 0;
    }
    mRemoteConnectionId = connectionId;
    mRemoteHandle = handle;
    // Logged in again before a copy goes there.
    mRemoteReady = false;
    Authenticate(false);
}

void cSyncClient::Authenticate(bool local)
{
    Ask(cConfigManager::M_AUTHENTICATE, !local);
}

void cSyncClient::SendLogin(bool remote)
{
    // Payload: name hash, zero, password hash, zero. The password hash is a
    // secret: sent as it came, never traced.
    const std::string name = GetHashedString(QString::fromLatin1(SYNC_USER));
    const std::string& password = remote ? mRemotePasswordHash : mLocalPasswordHash;
    const size_t length = name.size() + password.size() + 2;
    if (length > 0xFFFF) {
        Fail(QStringLiteral("Authentication failed during config sync"));
        return;
    }
    cTBNetMessage message{UWORD(length)};
    std::memcpy(message.GetDataBuffer(), name.data(), name.size());
    message.SetDataBufferUBYTE(0, int(name.size()));
    std::memcpy(message.GetDataBuffer() + name.size() + 1, password.data(), password.size());
    message.SetDataBufferUBYTE(0, int(length - 1));
    Address(message, remote, cConfigManager::M_AUTHENTICATE);
    PendingRequest(remote) = cConfigManager::M_AUTHENTICATE;
    PendingSince(remote) = std::chrono::steady_clock::now();
    SyscallSendMessage(message);
}

void cSyncClient::Authenticated(bool local)
{
    if (!local)
        mRemoteReady = true;
    SendRequest(cConfigManager::M_ADD_SYNC_CLIENT, !local); // not answered
    if (local) {
        mSeekingLocal = false;
        SeekObject(mRemoteConfigManagerPath.c_str());
        return;
    }
    StartSync();
}

void cSyncClient::StartSync()
{
    // The remote server is not found and logged in (not yet, or its
    // connection ended): a copy has nowhere to go, and the id it had may be
    // another connection's by now.
    if (!mRemoteReady) {
        Fail(QStringLiteral("Connection failed during config sync"));
        return;
    }
    mSyncing = true;
    mCopySince = std::chrono::steady_clock::now();
    Ask(cConfigManager::M_GET_FULL_CONFIG, mSourceIsRemote);
}

void cSyncClient::Ask(UWORD method, bool remote)
{
    // An answer carries nothing that names its request, so a side has one
    // answered request out at a time: while an earlier answer is still
    // coming, the new request waits for its end, and that answer, now
    // answering nothing, is dropped.
    if (PendingRequest(remote) != 0) {
        DeferredRequest(remote) = method;
        return;
    }
    if (method == cConfigManager::M_AUTHENTICATE)
        SendLogin(remote);
    else
        SendRequest(method, remote);
}

void cSyncClient::SendRequest(UWORD method, bool remote)
{
    cTBNetMessage message(0);
    Address(message, remote, method);
    if (method != cConfigManager::M_ADD_SYNC_CLIENT) {
        PendingRequest(remote) = method;
        PendingSince(remote) = std::chrono::steady_clock::now();
    }
    SyscallSendMessage(message);
}

void cSyncClient::BounceConfigMessage(cTBNetMessage& message)
{
    // The chunk travels on unchanged: UWORD index, UWORD last index, bytes.
    // The upload is answered by progress and status, not by a reply.
    Address(message, !mSourceIsRemote, cConfigManager::M_STORE_CONFIG);
    SyscallSendMessage(message);
}

bool cSyncClient::HandleRequestReply(cTBNetMessage& message)
{
    if (message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL)
        return false;
    const eSide side = SideOf(message);
    if (side == SIDE_NONE)
        return false;
    const bool remote = side == SIDE_REMOTE;
    UWORD& pending = PendingRequest(remote);
    if (pending != cConfigManager::M_AUTHENTICATE && pending != cConfigManager::M_GET_FULL_CONFIG)
        return false;
    const bool login = pending == cConfigManager::M_AUTHENTICATE;
    PendingSince(remote) = std::chrono::steady_clock::now();
    // A full configuration comes as chunks of UWORD index, UWORD last
    // index, bytes; anything else ends it as a refusal.
    const bool refused = message.mMethod == M_REPLY_FAIL || !message.HasBytes(0, 4);
    if (login || refused || message.GetDataBufferUWORD(0) == message.GetDataBufferUWORD(2))
        pending = 0;
    // The answer was abandoned: another request waits for its end, or the
    // copy it was asked for ended before it did (the remote's connection
    // ended, the destination refused the upload, or a copy from the other
    // side started since). The rest of it goes nowhere and reports nothing.
    UWORD& deferred = DeferredRequest(remote);
    if (deferred != 0 || (!login && !(mSyncing && mSourceIsRemote == remote))) {
        if (pending == 0 && deferred != 0)
            Ask(std::exchange(deferred, UWORD(0)), remote);
        return true;
    }
    if (login) {
        if (message.mMethod == M_REPLY_OK)
            Authenticated(!remote);
        else
            Fail(QStringLiteral("Authentication failed during config sync"));
        return true;
    }
    if (refused) {
        Fail(QStringLiteral("Failed to download config"));
        return true;
    }
    const UWORD index = message.GetDataBufferUWORD(0);
    const UWORD lastIndex = message.GetDataBufferUWORD(2);
    mCopySince = std::chrono::steady_clock::now();
    BounceConfigMessage(message);
    emit SyncProgress(float(index + 1) / float(lastIndex + 1));
    return true;
}

void cSyncClient::EntrypointMessage(cTBNetMessage& message)
{
    if (HandleRequestReply(message))
        return;
    const eSide side = SideOf(message);
    if (side != SIDE_NONE) {
        // Progress and status of an upload come from the copy's destination
        // only: the source answers no upload of this copy.
        const bool fromDestination = (side == SIDE_REMOTE) != mSourceIsRemote;
        switch (message.mMethod) {
        case cConfigManager::M_UPLOAD_PROGRESS:
            if (mSyncing && fromDestination)
                mCopySince = std::chrono::steady_clock::now();
            return;
        case cConfigManager::M_CONFIG_UPDATED:
            // The updated server becomes the source of the next copy.
            mSourceIsRemote = side == SIDE_REMOTE;
            StartSync();
            return;
        case cConfigManager::M_UPLOAD_STATUS:
            if (!mSyncing || !fromDestination)
                return;
            mSyncing = false;
            if (message.HasBytes(0, 2) && message.GetDataBufferUWORD(0) == STATUS_OK)
                emit SyncSuccessful();
            else
                emit SyncFailed(QStringLiteral("Config manager failed to store config"));
            return;
        default:
            break;
        }
    }
    cSeekObject::EntrypointMessage(message);
}

void cSyncClient::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    // Only the remote server's connection carries a copy; other
    // connections come and go.
    if (mRemoteConnectionId == INVALID_CONNECTION || connectionId != mRemoteConnectionId)
        return;
    // Nothing more goes to the id: whoever is given it next is not the
    // remote server.
    mRemoteConnectionId = INVALID_CONNECTION;
    mRemoteHandle = INVALID_HANDLE;
    const bool loggingIn = mRemotePendingRequest == cConfigManager::M_AUTHENTICATE
                           || mRemoteDeferredRequest == cConfigManager::M_AUTHENTICATE;
    mRemotePendingRequest = 0;
    mRemoteDeferredRequest = 0;
    mRemoteReady = false;
    // A login under way learns it as a copy does: Start finds the remote
    // server again.
    if (mSyncing || loggingIn)
        Fail(QStringLiteral("Connection failed during config sync"));
}

bool cSyncClient::Expired(std::chrono::steady_clock::time_point since) const
{
    return std::chrono::steady_clock::now() - since >= mRequestTimeout;
}

void cSyncClient::ActionTick()
{
    for (const bool remote : {false, true})
        if (PendingRequest(remote) != 0 && Expired(PendingSince(remote)))
            ForgetPendingRequest(remote);
    if (mSyncing && Expired(mCopySince))
        Fail(QStringLiteral("Connection failed during config sync"));
}

void cSyncClient::ForgetPendingRequest(bool remote)
{
    const UWORD method = std::exchange(PendingRequest(remote), UWORD(0));
    if (const UWORD deferred = std::exchange(DeferredRequest(remote), UWORD(0))) {
        Ask(deferred, remote);
        return;
    }
    // An abandoned answer fails nothing; the copy's own request fails it.
    const bool copysRequest = method == cConfigManager::M_GET_FULL_CONFIG && mSyncing && mSourceIsRemote == remote;
    if (method == cConfigManager::M_AUTHENTICATE || copysRequest)
        Fail(QStringLiteral("Connection failed during config sync"));
}

void cSyncClient::Fail(const QString& reason)
{
    mSyncing = false;
    emit SyncFailed(reason);
}
} // namespace CustomController
