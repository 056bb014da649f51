#include "cScenesArchiverRestorer.h"

#include "PresetNumbers.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSceneUploaderDownloader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <string>

// The source of a restore's uploads (263 and 264). The manager answers an
// upload start only to refuse it; that answer comes here, apart from the
// answers to the archiver's own requests.
class cScenesArchiverUploadSender : public cNetObject
{
public:
    cScenesArchiverUploadSender(cScenesArchiverRestorer& archiver, const std::string& name)
        : cNetObject(name.c_str(), 0, false, false)
        , mArchiver(archiver)
    {
    }
    ~cScenesArchiverUploadSender() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_REPLY_FAIL) {
            mArchiver.UploadStartRefused(message);
            return;
        }
        if (message.mMethod == M_REPLY_OK) {
            TRACE_ERR("%s: reply OK from %d on connection %d ignored: a start is answered only when refused", mName,
                      int(message.mSource), int(message.mConnectionId));
            return;
        }
        cNetObject::EntrypointMessage(message);
    }

private:
    cScenesArchiverRestorer& mArchiver;
};

namespace {
// The upload sender's name: the archiver's and " Uploads", cut to what the
// registry takes.
std::string UploadSenderName(const char* name)
{
    std::string full = std::string(name ? name : "") + " Uploads";
    if (full.size() > size_t(MAX_OBJECT_NAME_LENGTH))
        full.resize(size_t(MAX_OBJECT_NAME_LENGTH));
    return full;
}
} // namespace

cScenesArchiverRestorer::cScenesArchiverRestorer(const char* name, const char* sceneManagerPath,
                                                 const QString& folder, bool restore, int replyTicks)
    : cSeekObject(name, 0, true, 0)
    , mFolder(folder)
    , mRestore(restore)
    , mReplyTicks(std::max(replyTicks, 1))
    , mTransfer(new cSceneUploaderDownloader(mScene))
{
    if (restore)
        mUploadSender = new cScenesArchiverUploadSender(*this, UploadSenderName(name));
    SeekObject(sceneManagerPath ? sceneManagerPath : "");
}

cScenesArchiverRestorer::~cScenesArchiverRestorer()
{
    Unregister();
    delete mUploadSender;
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

QString cScenesArchiverRestorer::WithoutFilePaths(QString cause)
{
    // A path in a cause names one preset's file ("Existing file
    // /.../Scenes/Scene 3.dat is not writable"): without it, the presets
    // refused for one reason share one row.
    static const QRegularExpression path(QStringLiteral("\\s*/[^()]*\\.dat(?=[\\s),;:]|$)"));
    cause.replace(path, QString());
    return cause.simplified();
}

QString cScenesArchiverRestorer::ForPresets(QString cause, size_t presets)
{
    // The unit words each refusal for its one preset; a row tells many.
    if (presets < 2)
        return cause;
    cause.replace(QStringLiteral("the preset's file"), QStringLiteral("their files"));
    cause.replace(QStringLiteral("(it is read-only)"), QStringLiteral("(they are read-only)"));
    cause.replace(QStringLiteral("(a folder has its name)"), QStringLiteral("(folders have their names)"));
    return cause;
}

QString cScenesArchiverRestorer::CauseOf(const cTBNetMessage& message)
{
    const char* data = reinterpret_cast<const char*>(message.GetDataBuffer());
    int length = int(message.GetLength());
    for (int i = 0; i < length; ++i) {
        if (data[i] == '\0') {
            length = i;
            break;
        }
    }
    QString text = QString::fromUtf8(data, length);
    // A peer's text is shown and logged: no control characters, which
    // could forge rows.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    return WithoutFilePaths(text).left(CAUSE_LIMIT);
}

void cScenesArchiverRestorer::Finish(bool completed, const QString& why)
{
    if (!mBusy.load())
        return;
    if (mRestore) {
        TellKept();
        TellRestoreRefusals();
    }
    if (completed)
        mFailure.clear();
    else if (!why.isEmpty())
        mFailure = mFailure.isEmpty() ? why : mFailure + QStringLiteral("; ") + why;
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
        Finish(false, QStringLiteral("the unit's scene manager was not found"));
        return;
    }
    mUnitConnection = connectionId;
    mUnitHandle = handle;
    mFound = true;
    mTicksWaited = 0;
    if (mRestore)
        Restore();
    else
        Save();
}

void cScenesArchiverRestorer::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    if (mBusy.load() && mFound && connectionId == mUnitConnection) {
        TRACE_ERR("%s: connection %d to the scene manager ended; the run ends incomplete", mName,
                  int(connectionId));
        Finish(false, QStringLiteral("the connection to the unit ended"));
    }
}

void cScenesArchiverRestorer::ActionTick()
{
    if (!mBusy.load()) {
        IdleUntilTickRequested();
        return;
    }
    if (++mTicksWaited < mReplyTicks)
        return;
    if (!mFound)
        TRACE_ERR("%s: the scene manager was not found in time; the run ends incomplete", mName);
    else if (mRestore)
        TRACE_ERR("%s: preset %d not answered in time; the restore is not complete", mName,
                  int(mAwaited.empty() ? mCurrentScene : mAwaited.front().mScene) + 1);
    else
        TRACE_ERR("%s: preset %d not answered in time; the save ends incomplete", mName, int(mCurrentScene) + 1);
    // An answer that still comes finds the run ended and is not counted.
    if (!mFound)
        Finish(false, QStringLiteral("the unit's scene manager was not found in time"));
    else if (mRestore)
        Finish(false, QStringLiteral("the unit did not answer in time for %1")
                          .arg(nPresetNumbers::Describe({mAwaited.empty() ? mCurrentScene : mAwaited.front().mScene})));
    else if (mCurrentScene == CURRENT_SETTINGS_SCENE)
        Finish(false, QStringLiteral("the unit did not send its current settings in time"));
    else
        Finish(false, QStringLiteral("the unit did not send preset %1 in time").arg(int(mCurrentScene) + 1));
}

void cScenesArchiverRestorer::EntrypointMessage(cTBNetMessage& message)
{
    const bool reply = message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL;
    if (reply && mWaiting && mFound) {
        if (message.mConnectionId == mUnitConnection && message.mSource == mUnitHandle) {
            mTicksWaited = 0;
            if (mRestore) {
                RestoreAnswer(message);
            } else if (message.mMethod == M_REPLY_OK) {
                DownloadBlock(message);
            } else if (mCurrentScene < NUMBER_OF_SCENES) {
                // The unit has told why in its own log; the caller tells
                // the user which presets the archive holds no file for.
                TRACE("%s: download of preset %d refused: its file on the unit is damaged; left out", mName,
                      int(mCurrentScene) + 1);
                mLeftOut.push_back(mCurrentScene);
                NextDownload();
            } else {
                // The manager refuses it while it recalls or stores a
                // preset; its cause, when it gives one, is passed on.
                const QString cause = CauseOf(message);
                // The caller tells the failure with this cause.
                TRACE("%s: download of the current settings refused%s%s; the save ends incomplete", mName,
                          cause.isEmpty() ? "" : ": ", qPrintable(cause));
                Finish(false, cause.isEmpty()
                                  ? QStringLiteral("the unit did not send its current settings (it refuses them "
                                                   "while it recalls or stores a preset); try again")
                                  : QStringLiteral("the unit did not send its current settings: ") + cause);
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
        TRACE_ERR("%s: preset %d arrived damaged; the save ends incomplete", mName, int(mCurrentScene) + 1);
        Finish(false, mCurrentScene == CURRENT_SETTINGS_SCENE
                          ? QStringLiteral("the current settings arrived damaged")
                          : QStringLiteral("preset %1 arrived damaged").arg(int(mCurrentScene) + 1));
        return;
    }
    if (!complete)
        return;
    mWaiting = false;
    QFile file(SceneFilePath(mCurrentScene));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !mScene.Write(file) || !file.flush()) {
        TRACE_ERR("%s: %s not written; the save ends incomplete", mName, qPrintable(file.fileName()));
        Finish(false, QStringLiteral("the work folder cannot be written (%1)").arg(file.errorString()));
        return;
    }
    file.close();
    NextDownload();
}

void cScenesArchiverRestorer::NextDownload()
{
    mWaiting = false;
    if (mCurrentScene == NUMBER_OF_SCENES - 1) {
        Finish(true);
        return;
    }
    StartDownload(mCurrentScene == CURRENT_SETTINGS_SCENE ? UWORD(0) : UWORD(mCurrentScene + 1));
}

bool cScenesArchiverRestorer::ReadFile(UWORD scene)
{
    QFile file(SceneFilePath(scene));
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE("%s: %s cannot be opened; preset %d not sent", mName, qPrintable(file.fileName()), int(scene) + 1);
        RestoreRefused(scene, QStringLiteral("not sent: the archive's file cannot be opened"));
        return false;
    }
    // A reset first: what a file does not hold must never come from the
    // file read before it.
    mScene.Reset();
    if (!mScene.Read(file) || !file.atEnd()) {
        TRACE("%s: %s is not a whole scene file; preset %d not sent", mName, qPrintable(file.fileName()),
              int(scene) + 1);
        mScene.Reset();
        RestoreRefused(scene, QStringLiteral("not sent: the archive's file is not a whole scene file"));
        return false;
    }
    return true;
}

bool cScenesArchiverRestorer::HoldsNoPreset() const
{
    return mScene.mData.GetLength() == 0 && mScene.mHeader == cSceneHeader();
}

void cScenesArchiverRestorer::UploadScene(UWORD scene)
{
    mTransfer->SendScene(mUnitConnection, mUnitHandle, scene, mUploadSender->GetHandle());
}

void cScenesArchiverRestorer::SendRequest(UWORD method, UWORD scene)
{
    mRequest.SetLength(2);
    mRequest.SetDataBufferUWORD(scene, 0);
    mRequest.mConnectionId = mUnitConnection;
    mRequest.mDestination = mUnitHandle;
    mRequest.mSource = mHandle;
    mRequest.mMethod = method;
    SyscallSendMessage(mRequest);
}

void cScenesArchiverRestorer::Restore()
{
    if (mUploadSender->GetHandle() == INVALID_HANDLE) {
        // Refused starts would have nowhere to go but the archiver itself.
        TRACE_ERR("%s: no upload sender registered; the restore ends incomplete", mName);
        Finish(false, QStringLiteral("no scene upload could be started"));
        return;
    }
    ReadLeftOut();
    mNextRestore = 0;
    mAwaited.clear();
    mRestoreCompleted = true;
    mWaiting = true;
    SendRestoreScenes();
}

void cScenesArchiverRestorer::SendRestoreScenes()
{
    while (int(mAwaited.size()) < MAX_SCENES_IN_FLIGHT && mNextRestore <= NUMBER_OF_SCENES) {
        const UWORD scene = mNextRestore < NUMBER_OF_SCENES ? UWORD(mNextRestore) : CURRENT_SETTINGS_SCENE;
        ++mNextRestore;
        bool upload = QFile::exists(SceneFilePath(scene));
        if (!upload && scene < NUMBER_OF_SCENES) {
            // A save writes a file for every number, empty ones included:
            // one without a file is one the save left out, or one lost from
            // the file since, whatever the record says. The unit's own is
            // not the archive's to delete.
            const QString why = mLeftOutCause.empty() ? QString() : mLeftOutCause[scene];
            auto kept = std::find_if(mKept.begin(), mKept.end(), [&](const auto& k) { return k.first == why; });
            if (kept == mKept.end())
                mKept.emplace_back(why, std::vector<UWORD>{scene});
            else
                kept->second.push_back(scene);
            continue;
        }
        if (upload) {
            if (!ReadFile(scene))
                continue;
            // A number the archive holds no preset for is deleted, which
            // writes nothing where the unit holds none either.
            upload = scene == CURRENT_SETTINGS_SCENE || !HoldsNoPreset();
        }
        if (upload) {
            UploadScene(scene);
            SendRequest(HEADER_METHOD, scene);
        } else if (scene == CURRENT_SETTINGS_SCENE) {
            TRACE("%s: no %s; the unit's current settings stay", mName, CURRENT_SETTINGS_FILE);
            RestoreRefused(scene, QStringLiteral("not sent: the configuration file holds none"));
            continue;
        } else {
            SendRequest(DELETE_METHOD, scene);
        }
        mAwaited.push_back({scene, upload, upload ? mScene.mHeader : cSceneHeader(), false});
    }
    if (mAwaited.empty())
        Finish(mRestoreCompleted);
}

void cScenesArchiverRestorer::RestoreAnswer(const cTBNetMessage& message)
{
    if (mAwaited.empty()) {
        TRACE_ERR("%s: reply %d with no scene awaiting one ignored", mName, int(message.mMethod));
        return;
    }
    const sAwaited awaited = mAwaited.front();
    mAwaited.pop_front();
    if (awaited.mStartRefused) {
        // A refused start: the header is the one the manager kept, which
        // may well equal the one sent.
        RestoreRefused(awaited.mScene, QStringLiteral("refused by the unit: another upload was running"));
    } else if (message.mMethod != M_REPLY_OK) {
        // The manager's cause, when it gives one, is the refusal's text.
        const QString why = CauseOf(message);
        if (awaited.mUpload)
            RestoreRefused(awaited.mScene, why.isEmpty() ? QString() : QStringLiteral("not stored: ") + why);
        else
            RestoreRefused(awaited.mScene, QStringLiteral("not deleted: ")
                                               + (why.isEmpty() ? QStringLiteral("the unit refused it") : why));
    } else if (awaited.mUpload) {
        cSceneHeader held;
        if (!held.UnpackTBNetMessage(message) || held != awaited.mHeader)
            RestoreRefused(awaited.mScene);
        else if (awaited.mScene == CURRENT_SETTINGS_SCENE)
            mCurrentSettingsRestored = true;
    }
    SendRestoreScenes();
}

void cScenesArchiverRestorer::RestoreRefused(UWORD scene, const QString& why)
{
    const QString cause = why.isEmpty() ? QStringLiteral("refused by the unit") : why;
    mRestoreCompleted = false;
    for (auto& refusal : mRefusals) {
        if (refusal.first == cause) {
            refusal.second.push_back(scene);
            return;
        }
    }
    mRefusals.emplace_back(cause, std::vector<UWORD>{scene});
}

void cScenesArchiverRestorer::TellRestoreRefusals()
{
    // One row per cause; the causes a restore meets are few (storage's,
    // another upload, a damaged file), whatever the number of presets.
    QStringList causes;
    for (const auto& refusal : mRefusals) {
        const QString row = nPresetNumbers::Describe(refusal.second) + QLatin1Char(' ')
            + ForPresets(refusal.first, refusal.second.size());
        TRACE_ERR("Restore: %s", qPrintable(row));
        causes << row;
    }
    // The dialog stays a few lines, whatever a unit answers: the rest of
    // the causes are in the Logs rows.
    if (causes.size() > MAX_CAUSES_TOLD)
        mFailure = QStringList(causes.mid(0, MAX_CAUSES_TOLD)).join(QStringLiteral("; "))
            + QStringLiteral("; and %1 other causes (see Logs)").arg(causes.size() - MAX_CAUSES_TOLD);
    else if (!causes.isEmpty())
        mFailure = causes.join(QStringLiteral("; "));
    mRefusals.clear();
}

void cScenesArchiverRestorer::TellKept()
{
    // Not a failure: the archive holds no such preset. Why, when its record
    // of left-out presets says.
    for (const auto& kept : mKept) {
        const bool one = kept.second.size() == 1;
        TRACE_NOTIF("Restore: %s left as %s on the unit: the configuration file holds %s%s%s%s",
                    qPrintable(nPresetNumbers::Describe(kept.second)), one ? "it is" : "they are",
                    one ? "no copy of it" : "no copy of them", kept.first.isEmpty() ? "" : " (",
                    qPrintable(kept.first), kept.first.isEmpty() ? "" : ")");
    }
    mKept.clear();
}

void cScenesArchiverRestorer::ReadLeftOut()
{
    mLeftOutCause.clear();
    QFile file(mFolder + QDir::separator() + QLatin1String(LEFT_OUT_FILE));
    if (!file.exists())
        return;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(LEFT_OUT_FILE_LIMIT + 1);
    if (!file.isOpen() || file.error() != QFileDevice::NoError || bytes.size() > LEFT_OUT_FILE_LIMIT) {
        // Only a save that left presets out writes the record, and it
        // writes a file for every other number: each number without one
        // is one it left out, and the unit keeps it. The record's lines
        // only said why.
        TRACE("%s: %s cannot be read whole (%s); every preset without a file is kept", mName, LEFT_OUT_FILE,
              qPrintable(file.isOpen() && file.error() == QFileDevice::NoError ? QStringLiteral("over its bound")
                                                                               : file.errorString()));
        mLeftOutCause.assign(NUMBER_OF_SCENES, QStringLiteral("its list of the presets its save left out cannot be "
                                                              "read"));
        return;
    }
    mLeftOutCause.resize(NUMBER_OF_SCENES);
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const int tab = line.indexOf('\t');
        bool ok = false;
        const int preset = (tab < 0 ? line : line.left(tab)).trimmed().toInt(&ok, 10);
        if (!ok || preset < 1 || preset > NUMBER_OF_SCENES) {
            TRACE("%s: a line of %s names no preset 1-%d; skipped", mName, LEFT_OUT_FILE, int(NUMBER_OF_SCENES));
            continue;
        }
        QString why = tab < 0 ? QString() : QString::fromUtf8(line.mid(tab + 1));
        for (QChar& c : why)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                c = QLatin1Char(' ');
        why = why.simplified().left(CAUSE_LIMIT);
        mLeftOutCause[size_t(preset - 1)] = why.isEmpty() ? QStringLiteral("the save left it out") : why;
    }
}

void cScenesArchiverRestorer::UploadStartRefused(const cTBNetMessage& message)
{
    if (!mBusy.load() || !mWaiting || !mFound || message.mConnectionId != mUnitConnection
        || message.mSource != mUnitHandle) {
        TRACE_ERR("%s: refusal of an upload start from %d on connection %d ignored: no restore awaits it", mName,
                  int(message.mSource), int(message.mConnectionId));
        return;
    }
    mTicksWaited = 0;
    // Every answer to what was sent before this start has come, and the
    // header answer of its own scene has not.
    if (mAwaited.empty() || !mAwaited.front().mUpload || mAwaited.front().mStartRefused) {
        TRACE_ERR("%s: refusal of an upload start with no upload awaiting one ignored", mName);
        return;
    }
    // Told with the other presets of its cause when the run ends.
    mAwaited.front().mStartRefused = true;
}
