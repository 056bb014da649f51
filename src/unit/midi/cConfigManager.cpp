#include "cConfigManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cRegistryRouter.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace CustomController
{
namespace
{
// A scene notice is passed on once this many ticks (20 ms each) went by
// without another recall.
constexpr UBYTE SCENE_CHANGE_TICKS = 50;

cTBNetMessage AnswerTo(const cTBNetMessage& request, UWORD source, UWORD method, UWORD length = 0)
{
    cTBNetMessage answer(length);
    answer.mConnectionId = request.mConnectionId;
    answer.mDestination = request.mSource;
    answer.mSource = source;
    answer.mMethod = method;
    return answer;
}

void SendEmpty(UWORD connectionId, UWORD destination, UWORD source, UWORD method)
{
    cTBNetMessage message(0);
    message.mConnectionId = connectionId;
    message.mDestination = destination;
    message.mSource = source;
    message.mMethod = method;
    SyscallSendMessage(message);
}

// Lays out (name, zero; UWORD parameter) pairs from offset; returns the
// offset after the last pair. A name that holds a zero byte writes short,
// which the callers detect by the total.
int WritePairs(cTBNetMessage& message, int offset, const cConfigManager::tNameParamList& pairs)
{
    for (const auto& pair : pairs) {
        message.SetDataBufferString(pair.first.c_str(), offset);
        offset += int(std::strlen(pair.first.c_str())) + 1;
        message.SetDataBufferUWORD(pair.second, offset);
        offset += 2;
    }
    return offset;
}

size_t PairsLength(const cConfigManager::tNameParamList& pairs)
{
    size_t length = 0;
    for (const auto& pair : pairs)
        length += pair.first.size() + 3;
    return length;
}

// What a remembered path holds on the heap: its set node and, past the
// string's own buffer, its text.
size_t PathFootprint(const std::string& request)
{
    return sizeof(sParamChangeInformItem) + 4 * sizeof(void*) + (request.size() > 15 ? request.size() + 1 : 0);
}
} // namespace

cConfigManager::cConfigManager(const std::string& name, UWORD currentSceneNumber, UWORD numberOfScenes,
                               const QString& configFilePath)
    : cNetObject(name.c_str(), 2, true, false)
    , mCurrentSceneNumber(currentSceneNumber)
    , mConfigFilePath(configFilePath)
{
    mReplyWorkerThread = new cReplyWorkerThread(currentSceneNumber, numberOfScenes, configFilePath);
    mReplyWorkerThread->start(QThread::InheritPriority);
}

cConfigManager::~cConfigManager()
{
    Unregister();
    delete mReplyWorkerThread; // stops and joins the thread
    mReplyWorkerThread = nullptr;
}

QByteArray cConfigManager::LoginHash(const std::string& text)
{
    const QByteArray bytes(text.data(), int(text.size()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Keccak_512).toBase64();
}

std::uint64_t cConfigManager::AnswerDigest(UWORD status, const tNameParamList& pairs)
{
    std::uint64_t digest = 14695981039346656037ull;
    const auto add = [&digest](unsigned char byte) {
        digest ^= byte;
        digest *= 1099511628211ull;
    };
    add(UBYTE(status >> 8));
    add(UBYTE(status));
    for (const auto& pair : pairs) {
        for (char c : pair.first)
            add(static_cast<unsigned char>(c));
        add(0);
        add(UBYTE(pair.second >> 8));
        add(UBYTE(pair.second));
    }
    return digest;
}

void cConfigManager::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_GET_RUNNER_CONFIG:
        ReplyToGetRunnerConfig(message);
        break;
    case M_GET_FULL_CONFIG:
        ReplyToGetFullConfig(message);
        break;
    case M_STORE_CONFIG:
        StoreConfig(message);
        break;
    case M_REQUEST_NAME_PARAM:
        ReplyToRequestNameParam(message);
        break;
    case M_AUTHENTICATE:
        Authenticate(message);
        break;
    case M_FORGET_NAME_PARAM:
        ForgetNameParam(message);
        break;
    case M_ADD_SYNC_CLIENT:
        AddSyncClient(message);
        break;
    case PARAMETER_BASE:
        LastSceneRecalledChanged(message);
        break;
    case PARAMETER_BASE + 1:
        SceneHeaderChanged(message);
        break;
    default:
        cNetObject::EntrypointMessage(message);
        break;
    }
}

void cConfigManager::Authenticate(cTBNetMessage& message)
{
    // Hashes are compared, never traced.
    const char* nameHash = message.GetBoundedString(0);
    const char* passwordHash = nameHash ? message.GetBoundedString(int(std::strlen(nameHash)) + 1) : nullptr;
    if (!passwordHash) {
        TRACE_ERR("Unexpected message size");
        cTBNetMessage answer = AnswerTo(message, mHandle, M_REPLY_FAIL);
        SyscallSendMessage(answer);
        return;
    }
    const QByteArray receivedName(nameHash);
    const QByteArray receivedPassword(passwordHash);
    const int users = std::min(NumberOfUserProfiles(), 0x10000);
    for (int id = 0; id < users; ++id) {
        const UWORD userId = UWORD(id);
        if (!UserIsActive(userId))
            continue;
        if (LoginHash(UserName(userId)) != receivedName)
            continue;
        if (UserHasPassword(userId) && LoginHash(UserPassword(userId)) != receivedPassword)
            continue;
        const std::pair<UWORD, UWORD> sender(message.mConnectionId, message.mSource);
        mAuthenticationLookup.erase(sender);
        mAuthenticationLookup.emplace(sender, userId);
        cTBNetMessage answer = AnswerTo(message, mHandle, M_REPLY_OK);
        SyscallSendMessage(answer);
        return;
    }
    // A refused login leaves an earlier one of the same sender in force.
    cTBNetMessage answer = AnswerTo(message, mHandle, M_REPLY_FAIL);
    SyscallSendMessage(answer);
}

void cConfigManager::ReplyToGetRunnerConfig(cTBNetMessage& message)
{
    cTBNetMessage answer = AnswerTo(message, mHandle, M_REPLY_OK);
    if (!Authenticated(message.mConnectionId, message.mSource)) {
        answer.mMethod = M_REPLY_FAIL;
        SyscallSendMessage(answer);
        return;
    }
    const int length = message.GetLength();
    if (length <= 2 || length != 3 + 2 * int(message.GetDataBufferUWORD(1))) {
        TRACE_ERR("Unexpected message size");
        answer.mMethod = M_REPLY_FAIL;
        SyscallSendMessage(answer);
        return;
    }
    const UBYTE deviceType = message.GetDataBufferUBYTE(0);
    const int count = message.GetDataBufferUWORD(1);
    std::set<int> held;
    for (int i = 0; i < count; ++i)
        held.insert(message.GetDataBufferUWORD(3 + 2 * i));
    const auto login = mAuthenticationLookup.find(std::make_pair(message.mConnectionId, message.mSource));
    const std::string userName = UserName(login->second); // present: checked above
    if (!mReplyWorkerThread->AddRunnerReplyToQueue(answer, deviceType, userName, held)) {
        RefuseReply(answer);
        return;
    }
    AddRunnerToInformList(message.mConnectionId, message.mSource, deviceType, userName);
}

void cConfigManager::ReplyToGetFullConfig(cTBNetMessage& message)
{
    cTBNetMessage answer = AnswerTo(message, mHandle, M_REPLY_OK);
    if (!Authenticated(message.mConnectionId, message.mSource)) {
        answer.mMethod = M_REPLY_FAIL;
        SyscallSendMessage(answer);
        return;
    }
    if (message.GetLength() != 0) {
        TRACE_ERR("Unexpected message size");
        answer.mMethod = M_REPLY_FAIL;
        SyscallSendMessage(answer);
        return;
    }
    if (!mReplyWorkerThread->AddFullReplyToQueue(answer)) {
        RefuseReply(answer);
        return;
    }
}

void cConfigManager::RefuseReply(cTBNetMessage& answer)
{
    // Traced once for a run of refusals, and counted when the run ends: a
    // flood would otherwise write a line for each of its requests. A
    // flooder's requests are taken again one by one as replies go out, so
    // a request taken does not end the run; a quiet time does.
    sReplyRefusals& run = mRefusedReplies[answer.mConnectionId];
    if (run.mRefused++ == 0)
        TRACE_ERR("Custom controller requests from connection %d refused: %d replies waiting",
                  int(answer.mConnectionId), int(cReplyWorkerThread::MAX_WAITING_REPLIES));
    run.mQuietTicks = 0;
    answer.mMethod = M_REPLY_FAIL;
    SyscallSendMessage(answer);
}

void cConfigManager::EndReplyRefusals(UWORD connectionId)
{
    const auto run = mRefusedReplies.find(connectionId);
    if (run == mRefusedReplies.end())
        return;
    TRACE_ERR("Custom controller requests from connection %d: %llu refused", int(connectionId), run->second.mRefused);
    mRefusedReplies.erase(run);
}

void cConfigManager::StoreConfig(cTBNetMessage& message)
{
    if (!message.HasBytes(0, 4)) {
        TRACE_ERR("Unexpected message size");
        return;
    }
    if (!Authenticated(message.mConnectionId, message.mSource)) {
        SendStatusMessage(STATUS_NOT_AUTHENTICATED, message);
        return;
    }
    const UWORD index = message.GetDataBufferUWORD(0);
    const UWORD lastIndex = message.GetDataBufferUWORD(2);
    if (index == 0) {
        if (mUploadConnectionId != INVALID_CONNECTION) {
            SendStatusMessage(STATUS_BUSY, message);
            return;
        }
        if (!CreateTempFile()) {
            SendStatusMessage(STATUS_FILE_ERROR, message);
            return;
        }
        mUploadConnectionId = message.mConnectionId;
        mUploadBytes = 0;
        mUploadTicks = 0;
    }
    if (mUploadConnectionId == INVALID_CONNECTION || message.mConnectionId != mUploadConnectionId)
        return; // not the upload in progress: dropped without an answer
    mUploadIdleTicks = 0;
    if (!mTempFile.isOpen()) {
        TRACE_ERR("Temp file not open");
        return;
    }
    // Chunks are appended in the order they arrive.
    const qint64 count = qint64(message.GetLength()) - 4;
    if (count > 0
        && mTempFile.write(reinterpret_cast<const char*>(message.GetDataBuffer()) + 4, count) != count) {
        // Nothing cut is kept.
        DiscardTempFile();
        mUploadConnectionId = INVALID_CONNECTION;
        TRACE_ERR("Failed to write to temp file");
        SendStatusMessage(STATUS_FILE_ERROR, message);
        return;
    }
    if (count > 0)
        mUploadBytes += count;
    if (index < lastIndex) {
        SendUploadProgressMessage(message, index, lastIndex);
        return;
    }
    if (index > lastIndex) {
        TRACE_ERR("Unexpected sequence number %d %d", int(index), int(lastIndex));
        SendStatusMessage(STATUS_SEQUENCE_ERROR, message);
        return;
    }
    SendUploadProgressMessage(message, index, index);
    mUploadConnectionId = INVALID_CONNECTION;
    if (!CloseTempFile() || !TempFileIsAcceptable()) {
        DiscardTempFile();
        SendStatusMessage(STATUS_FILE_ERROR, message);
        return;
    }
    if (!CommitTempFile()) {
        SendStatusMessage(STATUS_FILE_ERROR, message);
        return;
    }
    SendStatusMessage(STATUS_OK, message);
    InformRunnersOfConfigUpdate();
    InformSyncClientsOfConfigUpdate(message.mConnectionId, message.mSource);
}

void cConfigManager::ReplyToRequestNameParam(cTBNetMessage& message)
{
    const int length = message.GetLength();
    if (length <= 5) {
        TRACE_ERR("Unexpected message size");
        return;
    }
    const ULONG requestId = message.GetDataBufferULONG(0);
    const char* path = message.GetBoundedString(4);
    if (!path) {
        TRACE_ERR("Unexpected message size");
        return;
    }
    const int expected = int(std::strlen(path)) + 5;
    if (length != expected) {
        TRACE_ERR("Unexpected message size %d %d", length, expected);
        return;
    }
    const std::string request(path);
    UWORD status = 0;
    tNameParamList pairs;
    // Only a logged-in sender's path is resolved and remembered: nothing is
    // ever pushed to a sender without a login.
    const bool authenticated = Authenticated(message.mConnectionId, message.mSource);
    if (authenticated) {
        GetNetObjectNameAndParameter(request, status, pairs);
    } else {
        status = 1;
        pairs.emplace_back(std::string(), 0);
    }
    const size_t total = 8 + PairsLength(pairs);
    if (total > 0xFFFF || pairs.size() > 0xFFFF) {
        TRACE_ERR("Message length error");
        return;
    }
    cTBNetMessage answer = AnswerTo(message, mHandle, M_NAME_PARAM_ANSWER, UWORD(total));
    answer.SetDataBufferULONG(requestId, 0);
    answer.SetDataBufferUWORD(status, 4);
    answer.SetDataBufferUWORD(UWORD(pairs.size()), 6);
    if (size_t(WritePairs(answer, 8, pairs)) != total) {
        TRACE_ERR("Message length error");
        return;
    }
    // A path that resolves under no configuration is answered and not
    // remembered: it could never be told a change.
    if (authenticated && (status == 0 || MayResolveLater(request))
        && !AddToParameterChangeInformList(message.mConnectionId, message.mSource, request,
                                           AnswerDigest(status, pairs))) {
        cTBNetMessage refusal = AnswerTo(message, mHandle, M_REPLY_FAIL);
        SyscallSendMessage(refusal);
        return;
    }
    SyscallSendMessage(answer);
}

void cConfigManager::ForgetNameParam(cTBNetMessage& message)
{
    const char* path = message.GetBoundedString(0);
    if (!path) {
        TRACE_ERR("Unexpected message size");
        return;
    }
    sParamChangeInformItem item;
    item.mConnectionId = message.mConnectionId;
    item.mHandle = message.mSource;
    item.mRequest = path;
    const auto found = mParamChangeInformList.find(item);
    if (found != mParamChangeInformList.end())
        ForgetPath(found);
}

void cConfigManager::AddSyncClient(cTBNetMessage& message)
{
    if (!Authenticated(message.mConnectionId, message.mSource))
        return;
    AddSyncClientToInformList(message.mConnectionId, message.mSource);
}

void cConfigManager::LastSceneRecalledChanged(cTBNetMessage& message)
{
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("Unexpected message size");
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (scene == mCurrentSceneNumber)
        return;
    mCurrentSceneNumber = scene;
    if (mSceneChangePending)
        mSceneChangeTickCount = 0;
    else
        mSceneChangePending = true;
}

void cConfigManager::SceneHeaderChanged(cTBNetMessage& message)
{
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("Unexpected message size");
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (scene != mCurrentSceneNumber)
        return;
    const std::string name = GetSceneName(scene);
    if (name == mCurrentSceneName)
        return;
    mCurrentSceneName = name;
    mReplyWorkerThread->SetCurrentSceneNumberAndName(mCurrentSceneNumber, name, mRunnerInformList, mHandle);
}

void cConfigManager::ActionTick()
{
    if (mPathsToResolve > 0)
        ResolveRememberedPaths();
    for (auto& tally : mPathTallies)
        if (tally.second.mRefused > 0 && ++tally.second.mQuietTicks >= PATH_REFUSALS_QUIET_TICKS)
            EndPathRefusals(tally.first);
    for (auto run = mRefusedReplies.begin(); run != mRefusedReplies.end();) {
        const UWORD connectionId = run->first;
        const bool ended = ++run->second.mQuietTicks >= REPLY_REFUSALS_QUIET_TICKS;
        ++run;
        if (ended)
            EndReplyRefusals(connectionId);
    }
    ReturnFreedPathMemory();
    // An upload whose sender went quiet (a copy that failed half way, a
    // client that stopped) or sends a chunk now and then would refuse every
    // other upload as busy for as long as its connection lasts, for ever on
    // this process's own.
    if (mUploadConnectionId != INVALID_CONNECTION) {
        const bool silent = ++mUploadIdleTicks >= UPLOAD_IDLE_TICKS;
        if (silent || ++mUploadTicks >= UPLOAD_WHOLE_TICKS) {
            if (silent)
                TRACE_ERR("Upload from connection %d abandoned: no chunk for %d ticks", int(mUploadConnectionId),
                          int(UPLOAD_IDLE_TICKS));
            else
                TRACE_ERR("Upload from connection %d abandoned: not complete within %d ticks",
                          int(mUploadConnectionId), int(UPLOAD_WHOLE_TICKS));
            mUploadConnectionId = INVALID_CONNECTION;
            DiscardTempFile();
        }
    }
    if (!mSceneChangePending)
        return;
    if (mSceneChangeTickCount >= SCENE_CHANGE_TICKS) {
        mSceneChangePending = false;
        mSceneChangeTickCount = 0;
        PassSceneToWorker();
        return;
    }
    ++mSceneChangeTickCount;
}

void cConfigManager::PassSceneToWorker()
{
    mReplyWorkerThread->SetCurrentSceneNumberAndName(mCurrentSceneNumber, GetSceneName(mCurrentSceneNumber),
                                                     mRunnerInformList, mHandle);
}

void cConfigManager::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    // Before the id can be reused: replies and scene notices still owed to
    // the connection would reach whoever connects next.
    mReplyWorkerThread->ForgetConnection(connectionId);
    EndReplyRefusals(connectionId);
    RemoveRunnerFromInformList(connectionId);
    RemoveSyncClientFromInformList(connectionId);
    RemoveConnectionFromAuthenticationLookup(connectionId);
    RemoveConnectionFromParameterChangeInformList(connectionId);
    ReturnFreedPathMemory();
    if (connectionId == mUploadConnectionId) {
        mUploadConnectionId = INVALID_CONNECTION;
        DiscardTempFile();
    }
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cConfigManager::SendNameParamChangeMessage(const sParamChangeInformItem& item, UWORD status,
                                                const tNameParamList& pairs)
{
    const size_t total = item.mRequest.size() + 5 + PairsLength(pairs);
    if (total > 0xFFFF || pairs.size() > 0xFFFF) {
        TRACE_ERR("Invalid length");
        return;
    }
    cTBNetMessage message{UWORD(total)};
    message.mConnectionId = item.mConnectionId;
    message.mDestination = item.mHandle;
    message.mSource = mHandle;
    message.mMethod = M_NAME_PARAM_CHANGE;
    message.SetDataBufferString(item.mRequest.c_str(), 0);
    int offset = int(std::strlen(item.mRequest.c_str())) + 1;
    message.SetDataBufferUWORD(status, offset);
    message.SetDataBufferUWORD(UWORD(pairs.size()), offset + 2);
    offset = WritePairs(message, offset + 4, pairs);
    if (size_t(offset) != total) {
        TRACE_ERR("Invalid length");
        return;
    }
    SyscallSendMessage(message);
}

void cConfigManager::SendStatusMessage(eStatusCodes code, const cTBNetMessage& request)
{
    cTBNetMessage answer = AnswerTo(request, mHandle, M_UPLOAD_STATUS, 2);
    answer.SetDataBufferUWORD(code, 0);
    SyscallSendMessage(answer);
}

void cConfigManager::SendUploadProgressMessage(const cTBNetMessage& request, UWORD index, UWORD lastIndex)
{
    cTBNetMessage answer = AnswerTo(request, mHandle, M_UPLOAD_PROGRESS, 4);
    answer.SetDataBufferUWORD(index, 0);
    answer.SetDataBufferUWORD(lastIndex, 2);
    SyscallSendMessage(answer);
}

bool cConfigManager::CreateTempFile()
{
    if (mTempFile.isOpen()) {
        TRACE_ERR("Temp file was open");
        mTempFile.close();
    }
    mTempFile.setFileName(ConfigFileTempFilename());
    if (mTempFile.exists() && !mTempFile.remove()) {
        TRACE_ERR("Unable to delete temp file");
        return false;
    }
    if (!mTempFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        TRACE_ERR("Unable to open temp file");
        return false;
    }
    return true;
}

bool cConfigManager::CloseTempFile()
{
    // The file layer holds small chunks in its buffer: on a full disk only
    // the flush meets the error, and the file stays short or empty.
    bool written = mTempFile.isOpen() && mTempFile.flush();
    written = written && ::fsync(mTempFile.handle()) == 0;
    mTempFile.close();
    written = written && mTempFile.error() == QFileDevice::NoError;
    if (!written) {
        TRACE_ERR("Failed to write to temp file");
        return false;
    }
    const qint64 size = QFileInfo(ConfigFileTempFilename()).size();
    if (size != mUploadBytes) {
        TRACE_ERR("Temp file holds %lld of %lld uploaded bytes", static_cast<long long>(size),
                  static_cast<long long>(mUploadBytes));
        return false;
    }
    return true;
}

bool cConfigManager::TempFileIsAcceptable()
{
    QFile file(ConfigFileTempFilename());
    if (mUploadBytes == 0)
        return true; // an upload of no bytes stores an empty configuration
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE_ERR("Unable to read temp file");
        return false;
    }
    // Reading stops at a document type declaration, so no entity it
    // declares is ever expanded.
    QXmlStreamReader reader(&file);
    bool rootSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            TRACE_ERR("Uploaded custom controller config carries a document type declaration");
            return false;
        }
        if (token == QXmlStreamReader::StartElement && !rootSeen) {
            rootSeen = true;
            if (reader.name() != QLatin1String("CustomControllerConfig")) {
                TRACE_ERR("Uploaded custom controller config has another root element");
                return false;
            }
        }
    }
    if (reader.hasError() || !rootSeen) {
        TRACE_ERR("Uploaded custom controller config is not well-formed: %s",
                  qPrintable(reader.errorString()));
        return false;
    }
    return true;
}

void cConfigManager::DiscardTempFile()
{
    mTempFile.close();
    const QString name = ConfigFileTempFilename();
    if (QFile::exists(name) && !QFile::remove(name))
        TRACE_ERR("Unable to delete temp file");
}

bool cConfigManager::CommitTempFile()
{
    // A chunked reply never reads a half-replaced file. The new file takes
    // the name in one step: the stored configuration stays whole until
    // then, and as it was when the rename fails (a folder or an immutable
    // file in its place).
    std::lock_guard<std::mutex> fileLock(mReplyWorkerThread->ConfigFileMutex());
    mTempFile.close();
    if (std::rename(QFile::encodeName(ConfigFileTempFilename()).constData(),
                    QFile::encodeName(mConfigFilePath).constData())
        != 0) {
        QFile::remove(ConfigFileTempFilename());
        TRACE_ERR("Unable to move temp file");
        return false;
    }
    return true;
}

void cConfigManager::AddRunnerToInformList(UWORD connectionId, UWORD handle, UBYTE deviceType,
                                           const std::string& userName)
{
    for (const sRunnerInformItem& runner : mRunnerInformList)
        if (runner.mConnectionId == connectionId && runner.mHandle == handle)
            return; // keeps the device type and user of its first request
    sRunnerInformItem runner;
    runner.mConnectionId = connectionId;
    runner.mHandle = handle;
    runner.mDeviceType = deviceType;
    runner.mUserName = userName;
    mRunnerInformList.push_back(runner);
}

void cConfigManager::RemoveRunnerFromInformList(UWORD connectionId)
{
    mRunnerInformList.remove_if(
        [connectionId](const sRunnerInformItem& runner) { return runner.mConnectionId == connectionId; });
}

void cConfigManager::AddSyncClientToInformList(UWORD connectionId, UWORD handle)
{
    const std::pair<UWORD, UWORD> client(connectionId, handle);
    if (std::find(mSyncClientInformList.begin(), mSyncClientInformList.end(), client)
        == mSyncClientInformList.end())
        mSyncClientInformList.push_back(client);
}

void cConfigManager::RemoveSyncClientFromInformList(UWORD connectionId)
{
    mSyncClientInformList.remove_if(
        [connectionId](const std::pair<UWORD, UWORD>& client) { return client.first == connectionId; });
}

bool cConfigManager::AddToParameterChangeInformList(UWORD connectionId, UWORD handle, const std::string& request,
                                                    std::uint64_t toldDigest)
{
    sParamChangeInformItem item;
    item.mConnectionId = connectionId;
    item.mHandle = handle;
    item.mRequest = request;
    const auto found = mParamChangeInformList.find(item);
    if (found != mParamChangeInformList.end()) {
        // A repeat was just answered under the configuration in force: that
        // answer is the one told, and the walk need not resolve it again.
        if (found->mResolvedGeneration != mGeneration)
            --mPathsToResolve;
        found->mResolvedGeneration = mGeneration;
        found->mToldDigest = toldDigest;
        return true;
    }
    sPathTally& tally = mPathTallies[connectionId];
    const bool tooLong = request.size() > MAX_REMEMBERED_PATH_LENGTH;
    if (tooLong || tally.mPaths >= MAX_REMEMBERED_PATHS
        || tally.mBytes + request.size() > MAX_REMEMBERED_PATH_BYTES) {
        // Traced once for a run of refusals, and counted when the run ends:
        // a peer past the bound sends them by the thousand, and one that
        // makes room now and then would otherwise start a run each time.
        tally.mQuietTicks = 0;
        if (tally.mRefused++ == 0) {
            if (tooLong)
                TRACE_ERR("Custom controller request paths from connection %d refused: a path of %lu bytes, "
                          "the longest one remembered is %lu",
                          int(connectionId), static_cast<unsigned long>(request.size()),
                          static_cast<unsigned long>(MAX_REMEMBERED_PATH_LENGTH));
            else
                TRACE_ERR("Custom controller request paths from connection %d refused: %lu paths of %lu bytes "
                          "remembered, the most one connection may have is %lu paths of %lu bytes",
                          int(connectionId), static_cast<unsigned long>(tally.mPaths),
                          static_cast<unsigned long>(tally.mBytes), static_cast<unsigned long>(MAX_REMEMBERED_PATHS),
                          static_cast<unsigned long>(MAX_REMEMBERED_PATH_BYTES));
        }
        return false;
    }
    item.mToldDigest = toldDigest;
    item.mResolvedGeneration = mGeneration;
    mParamChangeInformList.insert(std::move(item));
    ++tally.mPaths;
    tally.mBytes += request.size();
    return true;
}

void cConfigManager::EndPathRefusals(UWORD connectionId)
{
    const auto tally = mPathTallies.find(connectionId);
    if (tally == mPathTallies.end() || tally->second.mRefused == 0)
        return;
    TRACE_ERR("Custom controller request paths from connection %d: %llu refused", int(connectionId),
              tally->second.mRefused);
    tally->second.mRefused = 0;
}

std::set<sParamChangeInformItem>::iterator
cConfigManager::ForgetPath(std::set<sParamChangeInformItem>::iterator item)
{
    if (item->mResolvedGeneration != mGeneration)
        --mPathsToResolve;
    const auto tally = mPathTallies.find(item->mConnectionId);
    if (tally != mPathTallies.end()) {
        --tally->second.mPaths;
        tally->second.mBytes -= item->mRequest.size();
    }
    mFreedPathBytes += PathFootprint(item->mRequest);
    return mParamChangeInformList.erase(item);
}

void cConfigManager::RemoveConnectionFromParameterChangeInformList(UWORD connectionId)
{
    // The set is ordered by connection first: its entries lie together.
    sParamChangeInformItem first;
    first.mConnectionId = connectionId;
    auto it = mParamChangeInformList.lower_bound(first);
    while (it != mParamChangeInformList.end() && it->mConnectionId == connectionId)
        it = ForgetPath(it);
    EndPathRefusals(connectionId);
    mPathTallies.erase(connectionId);
}

void cConfigManager::MappingsMayHaveChanged()
{
    const bool walking = mPathsToResolve > 0;
    ++mGeneration;
    mPathsToResolve = mParamChangeInformList.size();
    // A walk under way goes on from where it stands, under the newest
    // configuration, and comes round to the entries it passed.
    if (!walking)
        ResolveRememberedPaths();
}

void cConfigManager::ResolveRememberedPaths()
{
    // Bounded work on the dispatch thread: the others' requests are
    // delivered between slices. Sending never changes the set (messages
    // to local objects are posted).
    if (mParamChangeInformList.empty()) {
        mPathsToResolve = 0;
        return;
    }
    size_t resolved = 0;
    size_t visited = 0;
    auto it = mParamChangeInformList.lower_bound(mWalkFrom);
    while (mPathsToResolve > 0 && resolved < PATHS_RESOLVED_PER_SLICE && visited < PATHS_VISITED_PER_SLICE) {
        if (it == mParamChangeInformList.end())
            it = mParamChangeInformList.begin(); // not empty: a path waits
        ++visited;
        if (it->mResolvedGeneration != mGeneration) {
            UWORD status = 0;
            tNameParamList pairs;
            GetNetObjectNameAndParameter(it->mRequest, status, pairs);
            it->mResolvedGeneration = mGeneration;
            --mPathsToResolve;
            ++resolved;
            const std::uint64_t digest = AnswerDigest(status, pairs);
            if (digest != it->mToldDigest) {
                it->mToldDigest = digest;
                SendNameParamChangeMessage(*it, status, pairs);
            }
        }
        ++it;
    }
    if (it == mParamChangeInformList.end()) {
        mWalkFrom = sParamChangeInformItem();
    } else {
        mWalkFrom.mConnectionId = it->mConnectionId;
        mWalkFrom.mHandle = it->mHandle;
        mWalkFrom.mRequest = it->mRequest;
    }
}

void cConfigManager::ReturnFreedPathMemory()
{
    // Freed paths lie spread over the heap among what stays; glibc keeps
    // their pages unless asked. Asked once the registry has drained what
    // came with them.
    if (mFreedPathBytes < TRIM_AFTER_PATH_BYTES)
        return;
    mFreedPathBytes = 0;
    if (gRegistryRouter) {
        gRegistryRouter->ReturnFreedMemoryWhenDrained();
        return;
    }
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void cConfigManager::RemoveConnectionFromAuthenticationLookup(UWORD connectionId)
{
    for (auto it = mAuthenticationLookup.begin(); it != mAuthenticationLookup.end();) {
        if (it->first.first == connectionId)
            it = mAuthenticationLookup.erase(it);
        else
            ++it;
    }
}

bool cConfigManager::Authenticated(UWORD connectionId, UWORD handle) const
{
    return mAuthenticationLookup.count(std::make_pair(connectionId, handle)) != 0;
}

void cConfigManager::InformRunnersOfConfigUpdate()
{
    for (const sRunnerInformItem& runner : mRunnerInformList)
        SendEmpty(runner.mConnectionId, runner.mHandle, mHandle, M_CONFIG_UPDATED);
}

void cConfigManager::InformSyncClientsOfConfigUpdate(UWORD connectionId, UWORD handle)
{
    // Only the uploader itself is skipped: a handle names an object only
    // within its connection, so another object on the uploader's
    // connection, or one of the same handle elsewhere, is another client
    // whose copy is now stale.
    const std::pair<UWORD, UWORD> uploader(connectionId, handle);
    for (const auto& client : mSyncClientInformList)
        if (client != uploader)
            SendEmpty(client.first, client.second, mHandle, M_CONFIG_UPDATED);
}
} // namespace CustomController
