#include "cScenesArchiverRestorer.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSceneUploaderDownloader.h"

#include <QDir>
#include <QFile>

cScenesArchiverRestorer::cScenesArchiverRestorer(const char* name, const char* sceneManagerPath,
                                                 const QString& folder, bool restore)
    : cSeekObject(name, 0, false, 0)
    , mFolder(folder)
    , mRestore(restore)
    , mTransfer(new cSceneUploaderDownloader(mScene))
{
    SeekObject(sceneManagerPath ? sceneManagerPath : "");
}

cScenesArchiverRestorer::~cScenesArchiverRestorer()
{
    Unregister();
    delete mTransfer;
}

QString cScenesArchiverRestorer::SceneFileName(UWORD scene)
{
    if (scene == CURRENT_SETTINGS_SCENE)
        return QString::fromLatin1(CURRENT_SETTINGS_FILE);
    return QStringLiteral("Scene%1.dat").arg(int(scene) + 1);
}

QString cScenesArchiverRestorer::SceneFilePath(UWORD scene) const
{
    return mFolder + QDir::separator() + SceneFileName(scene);
}

void cScenesArchiverRestorer::Finish(bool completed)
{
    mWaiting = false;
    mCompleted.store(completed);
    mBusy.store(false);
}

void cScenesArchiverRestorer::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (!mBusy.load())
        return;
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        // Nothing could ever answer: the run ends here rather than keeping
        // the caller waiting.
        TRACE_ERR("%s: scene manager \"%s\" not found", mName, path);
        Finish(false);
        return;
    }
    mUnitConnection = connectionId;
    mUnitHandle = handle;
    mFound = true;
    if (mRestore)
        Restore();
    else
        Save();
}

void cScenesArchiverRestorer::EntrypointMessage(cTBNetMessage& message)
{
    const bool reply = message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL;
    if (reply && mWaiting && mFound) {
        if (message.mConnectionId == mUnitConnection && message.mSource == mUnitHandle) {
            if (message.mMethod == M_REPLY_OK) {
                DownloadBlock(message);
            } else {
                TRACE_ERR("%s: download of scene %d refused; the save ends incomplete", mName, int(mCurrentScene));
                Finish(false);
            }
            return;
        }
        TRACE_ERR("%s: reply %d from %d on connection %d is not the scene manager's; ignored", mName,
                  int(message.mMethod), int(message.mSource), int(message.mConnectionId));
    }
    cSeekObject::EntrypointMessage(message);
}

void cScenesArchiverRestorer::Save()
{
    StartDownload(CURRENT_SETTINGS_SCENE);
}

void cScenesArchiverRestorer::StartDownload(UWORD scene)
{
    mCurrentScene = scene;
    mTransfer->NewScene();
    mWaiting = true;
    mRequest.SetLength(2);
    mRequest.SetDataBufferUWORD(scene, 0);
    mRequest.mConnectionId = mUnitConnection;
    mRequest.mDestination = mUnitHandle;
    mRequest.mSource = mHandle;
    mRequest.mMethod = DOWNLOAD_METHOD;
    SyscallSendMessage(mRequest);
}

void cScenesArchiverRestorer::DownloadBlock(const cTBNetMessage& message)
{
    const bool complete = mTransfer->SceneGotInfo(message);
    if (mTransfer->IsAbandoned()) {
        TRACE_ERR("%s: scene %d arrived damaged; the save ends incomplete", mName, int(mCurrentScene));
        Finish(false);
        return;
    }
    if (!complete)
        return;
    mWaiting = false;
    QFile file(SceneFilePath(mCurrentScene));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !mScene.Write(file) || !file.flush()) {
        TRACE_ERR("%s: %s not written; the save ends incomplete", mName, qPrintable(file.fileName()));
        Finish(false);
        return;
    }
    file.close();
    if (mCurrentScene == NUMBER_OF_SCENES - 1) {
        Finish(true);
        return;
    }
    StartDownload(mCurrentScene == CURRENT_SETTINGS_SCENE ? UWORD(0) : UWORD(mCurrentScene + 1));
}

bool cScenesArchiverRestorer::UploadFile(UWORD scene)
{
    QFile file(SceneFilePath(scene));
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE_ERR("%s: %s cannot be opened; scene %d not sent", mName, qPrintable(file.fileName()), int(scene));
        return false;
    }
    // A reset first: what a file does not hold must never come from the
    // file read before it.
    mScene.Reset();
    if (!mScene.Read(file) || !file.atEnd()) {
        TRACE_ERR("%s: %s is not a whole scene file; scene %d not sent", mName, qPrintable(file.fileName()),
                  int(scene));
        mScene.Reset();
        return false;
    }
    mTransfer->SendScene(mUnitConnection, mUnitHandle, scene, mHandle);
    return true;
}

void cScenesArchiverRestorer::SendDelete(UWORD scene)
{
    mRequest.SetLength(2);
    mRequest.SetDataBufferUWORD(scene, 0);
    mRequest.mConnectionId = mUnitConnection;
    mRequest.mDestination = mUnitHandle;
    mRequest.mSource = mHandle;
    mRequest.mMethod = DELETE_METHOD;
    SyscallSendMessage(mRequest);
}

void cScenesArchiverRestorer::Restore()
{
    bool completed = true;
    for (UWORD scene = 0; scene < NUMBER_OF_SCENES; ++scene) {
        if (QFile::exists(SceneFilePath(scene)))
            completed = UploadFile(scene) && completed;
        else
            SendDelete(scene);
    }
    if (QFile::exists(SceneFilePath(CURRENT_SETTINGS_SCENE))) {
        completed = UploadFile(CURRENT_SETTINGS_SCENE) && completed;
    } else {
        TRACE_ERR("%s: no %s; the unit's current settings stay", mName, CURRENT_SETTINGS_FILE);
        completed = false;
    }
    Finish(completed);
}
