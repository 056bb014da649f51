/*
 * Saves a unit's configuration to one compressed archive file and restores it again, in steps that
 * return to the event loop in between. mState names the running step. A save writes Version.txt,
 * lets a scene archiver fetch the scenes into a private work folder, adds Mixer.cfg, packs the
 * folder and copies the archive to the user's file. A restore unpacks and checks the file, applies
 * the mixer configuration, lets an archiver send the scenes, and ends with the first message of
 * the relinked PSU hub. Timers poll the archiver, and a callback that meets another state returns
 * without effect. SaveFailed and RestoreFailed clean up and report for any step that gives up.
 */
#include "cConfigurationArchive.h"

#include "PresetNumbers.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cArchiveManager.h"
#include "cParamHub.h"
#include "scenes/cScenesArchiverRestorer.h"
#include "cSystemManagerMixerConfigurationDiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Why a file was not written, in the user's words; the system's own text
// goes to the log.
QString WriteFailureText(QFileDevice::FileError error)
{
    // ResourceError is what Qt reports when the device has no space left; other errors share the
    // general text.
    return error == QFileDevice::ResourceError ? QStringLiteral("the disk is full")
                                               : QStringLiteral("the file cannot be written there");
}

constexpr const char* SCENES_ARCHIVER_NAME = "SM Scenes Archiver";
constexpr const char* SCENE_MANAGER_NAME = "Unit Scene Manager";
constexpr const char* PSU_STATUS_NAME = "Unit PSU Status Monitor";
// Version.txt holds two short lines; only the first is read.
constexpr qint64 VERSION_LINE_LIMIT = 64;
// Bounds the memory one copy step takes, whatever the archive's size: an archive of 200 KiB is
// copied as three chunks of 64 KiB and one of 8 KiB.
constexpr qint64 COPY_CHUNK = 64 * 1024;
} // namespace

cConfigurationArchive::cConfigurationArchive(cConfigurationArchiveHost& host, QObject* parent)
    : QObject(parent)
    , mHost(host)
{
}

cConfigurationArchive::~cConfigurationArchive()
{
    // The hub is not owned here and may outlive this object, so its signal is cut off first.
    if (mWaitingHub)
        disconnect(mWaitingHub, nullptr, this, nullptr);
    // The archiver is deleted under the same lock it was created under. Its result no longer
    // matters, so HasCompleted is not asked, and the host is not called from here.
    if (mArchiver) {
        cSyscallPollLocker lock;
        delete mArchiver;
        mArchiver = nullptr;
    }
}

QString cConfigurationArchive::ConfigFilePath(const QString& localPath)
{
    // The comparison is case-sensitive: a name that ends in the suffix in other letter case still
    // gets the suffix appended.
    return localPath.endsWith(QString(SUFFIX), Qt::CaseSensitive) ? localPath : localPath + SUFFIX;
}

QStringList cConfigurationArchive::TemplateConfigList(const QString& templateFolder)
{
    // The order is whatever the file system gives. An index is therefore meaningful just for the
    // list it was taken from, which is why restoreTemplateConfig takes the list along with the
    // index instead of reading the folder again.
    return QDir(templateFolder).entryList(QStringList() << QString("*") + SUFFIX, QDir::Files,
                                          QDir::Unsorted);
}

bool cConfigurationArchive::restoreTemplateConfig(const QString& templateFolder,
                                                  const QStringList& list, int index)
{
    // With three templates, 0 to 2 pass; -1 and 3 are refused before the list is touched, and the
    // host shows no message for them.
    if (index < 0 || index >= list.size()) {
        TRACE_ERR("Template configuration %d does not exist (%d templates)", index, int(list.size()));
        return false;
    }
    return restoreConfig(QUrl::fromLocalFile(templateFolder + QDir::separator() + list.at(index)));
}

// Ends a run from whichever step it is in, without calling the host: neither SetIsBusy nor a
// message comes from here. Setting STATE_IDLE is what stops the chain, since a poll timer or hub
// signal still on its way then returns at its state check.
void cConfigurationArchive::Abort()
{
    if (mState == STATE_IDLE)
        return;
    TRACE_ERR("Configuration save or restore abandoned with its connection");
    if (mWaitingHub)
        disconnect(mWaitingHub, nullptr, this, nullptr);
    mWaitingHub = nullptr;
    // The archiver goes before the folder, because it was given that folder to work in.
    if (mArchiver)
        DeleteArchiver();
    RemoveWorkFolder();
    mState = STATE_IDLE;
}

bool cConfigurationArchive::MakeWorkFolder()
{
    // A fresh private folder each time: nothing an earlier run left behind
    // can find its way into this archive.
    mWorkFolder.reset(new QTemporaryDir(QDir::tempPath() + QDir::separator() + "systemmanager-XXXXXX"));
    // The archive folder is a subfolder of the temporary one, which leaves room beside it for the
    // packed file. If either cannot be made, the pointer is cleared, so ArchiveFolder gives an
    // empty string rather than a path that does not exist.
    if (!mWorkFolder->isValid() || !QDir().mkpath(ArchiveFolder())) {
        mWorkFolder.reset();
        return false;
    }
    return true;
}

QString cConfigurationArchive::ArchiveFolder() const
{
    return mWorkFolder ? mWorkFolder->path() + QDir::separator() + ARCHIVE_FOLDER : QString();
}

void cConfigurationArchive::RemoveWorkFolder()
{
    // Destroying the QTemporaryDir deletes the folder with all it holds. Doing so without a folder
    // is harmless, so the failure paths need not check.
    mWorkFolder.reset();
}

// Starts the scene transfer in one direction: with restore false the archiver fills the archive
// folder, with true it sends what the folder holds. MakeWorkFolder must have succeeded before, as
// the folder's path is handed over here.
void cConfigurationArchive::CreateArchiver(bool restore)
{
    char path[PATH_SIZE] = {};
    mHost.ObjectPath(path, SCENE_MANAGER_NAME);
    cSyscallPollLocker lock;
    mArchiver = new cScenesArchiverRestorer(SCENES_ARCHIVER_NAME, path, ArchiveFolder(), restore);
}

// Returns whether the archiver had finished its whole job, which has to be asked before it is
// deleted. No archiver counts as not completed. A caller that also wants LeftOut, FailureCause or
// CurrentSettingsRestored must read them before calling this.
bool cConfigurationArchive::DeleteArchiver()
{
    if (!mArchiver)
        return false;
    const bool completed = mArchiver->HasCompleted();
    cSyscallPollLocker lock;
    delete mArchiver;
    mArchiver = nullptr;
    return completed;
}

// The common end of a save that has begun. The log gets both why and cause; the dialog gets the
// fixed text plus cause, if there is one, so technical wording belongs in why. The state is idle
// again before the host is called, so a host that reacts at once finds the run over.
void cConfigurationArchive::SaveFailed(const char* why, const QString& cause)
{
    TRACE_ERR("Configuration save to %s failed: %s%s%s", qPrintable(mConfigFilePath), why,
              cause.isEmpty() ? "" : ": ", qPrintable(cause));
    if (mArchiver)
        DeleteArchiver();
    RemoveWorkFolder();
    mState = STATE_IDLE;
    mHost.SetIsBusy(false);
    mHost.ShowArchiveMessage(cause.isEmpty() ? QString(SAVE_FAILED_TEXT) : QString(SAVE_FAILED_TEXT) + ": " + cause);
}

QString cConfigurationArchive::LeftOutText(const std::vector<UWORD>& presets)
{
    if (presets.empty())
        return QString();
    // Both values go into one arg call, so a percent sign in the first could not be taken for the
    // place of the second.
    return QStringLiteral("Configuration saved without %1: %2")
        .arg(nPresetNumbers::Describe(presets),
             presets.size() == 1 ? QStringLiteral("its file on the unit is damaged")
                                 : QStringLiteral("their files on the unit are damaged"));
}

// Writes one line for each preset: its number, a tab and the cause. Numbers in the file count from
// 1, so presets 0 and 4 become lines starting with 1 and 5. The addition is done in int, so the
// highest UWORD does not wrap to 0.
bool cConfigurationArchive::WriteLeftOut(const std::vector<UWORD>& presets)
{
    QFile file(ArchiveFolder() + QDir::separator() + cScenesArchiverRestorer::LEFT_OUT_FILE);
    QByteArray text;
    for (UWORD preset : presets)
        text += QByteArray::number(int(preset) + 1) + "\t" + LEFT_OUT_CAUSE + "\n";
    // The flush brings out a write error, such as a full disk, while it can still fail the save;
    // without it the data could sit in the buffer until close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

// For a file that is itself unsuitable, as opposed to a restore that broke down. The reason is
// logged with TRACE here, and the null passed on keeps RestoreFailed from adding an error row; the
// cleanup and the dialog are the same.
void cConfigurationArchive::RestoreRefused(const QString& wrong, const char* why)
{
    TRACE("Configuration restore refused: %s", why);
    RestoreFailed(QString(RESTORE_FAILED_TEXT) + QStringLiteral(": ") + wrong, nullptr);
}

// Meaningful when mMixerRestored is false, which both users check first. A missing file is told
// apart from an unreadable one by the flag restoreConfig sets before it tries the mixer file.
QString cConfigurationArchive::MixerSkippedCause() const
{
    return mMixerMissing ? QStringLiteral("the file holds none")
                         : QStringLiteral("the file's mixer configuration is damaged");
}

QString cConfigurationArchive::MixerSkippedText() const
{
    return mMixerRestored ? QString()
                          : QStringLiteral("the zones and input pairs were not restored: ") + MixerSkippedCause();
}

// The common end of a restore that has begun. A null why means the cause is in the log already. It
// does not relink the PSU hub, so a caller that gives up after the hub was unlinked must do that
// first.
void cConfigurationArchive::RestoreFailed(const QString& text, const char* why)
{
    if (why)
        TRACE_ERR("Configuration restore failed: %s", why);
    if (mArchiver)
        DeleteArchiver();
    RemoveWorkFolder();
    mState = STATE_IDLE;
    mHost.SetIsBusy(false);
    mHost.ShowArchiveMessage(text);
}

// True means the save has started, not that a file exists: the outcome comes later, through
// SetIsBusy(false) and, on failure or with presets left out, a message.
bool cConfigurationArchive::writeConfig(const QUrl& location)
{
    if (IsRunning()) {
        TRACE_ERR("Configuration save refused: a save or restore is running");
        return false;
    }
    mConfigFilePath = ConfigFilePath(location.toLocalFile());
    // Without a connection no scene archiver could ever finish.
    if (!mHost.ArchiveMixerConfiguration()) {
        TRACE_ERR("Configuration save to %s refused: no unit connected", qPrintable(mConfigFilePath));
        mHost.ShowArchiveMessage(QString(SAVE_FAILED_TEXT));
        return false;
    }
    // Busy and the state are set before the first step that can fail, because SaveFailed undoes
    // exactly these.
    mHost.SetIsBusy(true);
    mState = STATE_SAVE_SCENES;
    if (!MakeWorkFolder()) {
        TRACE_ERR("Unable to create temporary path for config save");
        SaveFailed("no work folder");
        return false;
    }
    QFile version(ArchiveFolder() + QDir::separator() + VERSION_FILE);
    // The format number stands alone on the first line, since a restore parses that line as a
    // whole; the application version follows for information.
    const QByteArray text = QByteArray::number(FORMAT_VERSION) + "\n" + APPLICATION_VERSION + "\n";
    if (!version.open(QIODevice::WriteOnly | QIODevice::Text) || version.write(text) != text.size()
        || !version.flush()) {
        SaveFailed("Version.txt not written");
        return false;
    }
    version.close();
    CreateArchiver(false);
    // The timer is bound to this object, so it does not fire once the object is gone. Each poll
    // arms the next one while the archiver is busy.
    QTimer::singleShot(POLL_INTERVAL_MS, this, &cConfigurationArchive::writeConfigCheckScenesComplete);
    return true;
}

void cConfigurationArchive::writeConfigCheckScenesComplete()
{
    if (mState != STATE_SAVE_SCENES)
        return;
    if (mArchiver && mArchiver->IsBusy()) {
        QTimer::singleShot(POLL_INTERVAL_MS, this, &cConfigurationArchive::writeConfigCheckScenesComplete);
        return;
    }
    writeConfigAfterScenesComplete();
}

void cConfigurationArchive::writeConfigAfterScenesComplete()
{
    // Both are copied out first, as DeleteArchiver below takes the archiver away.
    const std::vector<UWORD> leftOut = mArchiver ? mArchiver->LeftOut() : std::vector<UWORD>();
    const QString archiverCause = mArchiver ? mArchiver->FailureCause() : QString();
    if (!DeleteArchiver()) {
        SaveFailed("the scene archiver ended before it had fetched every scene", archiverCause);
        return;
    }
    // A restore of the archive keeps these presets as they are on the
    // unit rather than deleting them for want of a file.
    if (!leftOut.empty() && !WriteLeftOut(leftOut)) {
        SaveFailed("LeftOut.txt not written");
        return;
    }
    // Asked of the host again, not kept from writeConfig: the event loop ran while the scenes were
    // fetched, and the connection may have ended since.
    cSystemManagerMixerConfigurationDiscovery* mixer = mHost.ArchiveMixerConfiguration();
    if (!mixer || !mixer->WriteConfig(ArchiveFolder() + QDir::separator() + MIXER_FILE)) {
        SaveFailed("Mixer.cfg not written");
        return;
    }
    // The archive is made beside the folder being packed, not inside it, so it cannot become part
    // of itself.
    const QString intermediate = mWorkFolder->path() + QDir::separator() + "archived.tar";
    if (!cArchiveManager::ArchiveDirectory(ArchiveFolder(), intermediate,
                                           cArchiveManager::COMPRESSION_GZIP)) {
        SaveFailed("the archive was not written");
        return;
    }
    QFile archive(cArchiveManager::WithCompleteSuffix(intermediate, cArchiveManager::COMPRESSION_GZIP));
    if (!archive.open(QIODevice::ReadOnly)) {
        SaveFailed("the archive cannot be read back");
        return;
    }
    // Written beside the target and renamed over it only once complete.
    QSaveFile target(mConfigFilePath);
    if (!target.open(QIODevice::WriteOnly)) {
        const QString why = QStringLiteral("the configuration file cannot be created (%1)").arg(target.errorString());
        SaveFailed(qPrintable(why), WriteFailureText(target.error()));
        return;
    }
    QFileDevice::FileError writeError = QFileDevice::NoError;
    QString writeErrorText;
    while (!archive.atEnd()) {
        const QByteArray chunk = archive.read(COPY_CHUNK);
        // An empty chunk before the end means the read failed: writeError then stays NoError and
        // the check of archive.error() below reports it. A short write is the target's fault, and
        // its error is kept before the writing is cancelled.
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            if (!chunk.isEmpty()) {
                writeError = target.error();
                writeErrorText = target.errorString();
            }
            target.cancelWriting();
            break;
        }
    }
    // commit() does not see a failed flush of the last buffered bytes.
    if (archive.error() != QFileDevice::NoError) {
        target.cancelWriting();
        SaveFailed("the archive cannot be read back");
        return;
    }
    // commit runs only after a successful flush. Without a commit QSaveFile drops its temporary
    // file, so a configuration already stored under that name survives a failed save.
    if (writeError == QFileDevice::NoError && (!target.flush() || !target.commit())) {
        writeError = target.error();
        writeErrorText = target.errorString();
    }
    if (writeError != QFileDevice::NoError) {
        const QString why = QStringLiteral("the configuration file was not written (%1)").arg(writeErrorText);
        SaveFailed(qPrintable(why), WriteFailureText(writeError));
        return;
    }
    RemoveWorkFolder();
    mState = STATE_IDLE;
    mHost.SetIsBusy(false);
    // Saved, less the presets the unit could not read: the user is told
    // which, and why, where the save's failures are told; it is no
    // failure, so the Logs row is a notification.
    if (!leftOut.empty()) {
        const QString text = LeftOutText(leftOut);
        TRACE_NOTIF("%s (%s)", qPrintable(text), qPrintable(QFileInfo(mConfigFilePath).fileName()));
        mHost.ShowArchiveMessage(text);
    }
}

// True means the restore is under way. Each check of the file comes before anything is sent to the
// unit, so a refused file leaves the unit's mixer configuration and scenes as they were.
bool cConfigurationArchive::restoreConfig(const QUrl& location)
{
    if (IsRunning()) {
        TRACE_ERR("Configuration restore refused: a save or restore is running");
        return false;
    }
    if (!mHost.ArchiveMixerConfiguration()) {
        TRACE_ERR("Configuration restore refused: no unit connected");
        mHost.ShowArchiveMessage(QString(RESTORE_FAILED_TEXT));
        return false;
    }
    mHost.ClearMonitoringPoint();
    mHost.SetIsBusy(true);
    mState = STATE_RESTORE_SCENES;
    // Both flags describe one run and are read at its very end, so a former run's values must not
    // remain.
    mMixerRestored = false;
    mMixerMissing = false;
    if (!MakeWorkFolder()) {
        TRACE_ERR("Unable to create temporary path for config save");
        RestoreFailed(QString(RESTORE_FAILED_TEXT), "no work folder");
        return false;
    }
    const QString source = location.toLocalFile();
    cArchiveManager::eExtractFailure failure = cArchiveManager::EXTRACT_OK;
    if (!cArchiveManager::Extract(source, mWorkFolder->path(), cArchiveManager::MAX_EXTRACTED_BYTES,
                                  MAX_ARCHIVE_ENTRIES, &failure)) {
        // One case, EXTRACT_NOT_WRITTEN, is a failure of this computer's disk and is logged as an
        // error; the others blame the file and are logged as refusals.
        switch (failure) {
        case cArchiveManager::EXTRACT_DAMAGED:
            RestoreRefused(QStringLiteral("the file is damaged"), "the archive cannot be read to its end");
            break;
        case cArchiveManager::EXTRACT_TOO_MANY_ENTRIES:
            RestoreRefused(QStringLiteral("the file is not a configuration file (it holds too many entries)"),
                           "the archive holds more entries than a save writes");
            break;
        case cArchiveManager::EXTRACT_TOO_LARGE:
            RestoreRefused(QStringLiteral("the file is not a configuration file (it is too large)"),
                           "the archive holds more than its bound");
            break;
        case cArchiveManager::EXTRACT_NOT_WRITTEN:
            RestoreFailed(QString(RESTORE_FAILED_TEXT) + QStringLiteral(": there is no room on the disk to unpack the "
                                                                        "file"),
                          "the work folder did not take the archive");
            break;
        default:
            RestoreRefused(QStringLiteral("the file is not a configuration file"),
                           "the archive cannot be unpacked, or holds entries a save never writes");
            break;
        }
        return false;
    }
    QFile version(ArchiveFolder() + QDir::separator() + VERSION_FILE);
    if (!version.open(QIODevice::ReadOnly | QIODevice::Text)) {
        RestoreRefused(QStringLiteral("the file is not a configuration file"), "no Version.txt");
        return false;
    }
    bool ok = false;
    // The whole trimmed line must be a decimal number: "3" is accepted, while "3x" or an empty
    // line clears ok and counts as damage.
    const int number = version.readLine(VERSION_LINE_LIMIT).trimmed().toInt(&ok, 10);
    version.close();
    if (!ok) {
        RestoreRefused(QStringLiteral("the file is damaged"), "Version.txt holds no version number");
        return false;
    }
    // Tested before IsValidShowVersion, so that a file one version ahead is named as newer instead
    // of being called no configuration file.
    if (number > FORMAT_VERSION) {
        RestoreRefused(QStringLiteral("the file was saved by a newer version of the application"),
                       "newer format version");
        return false;
    }
    if (!IsValidShowVersion(number)) {
        RestoreRefused(QStringLiteral("the file is not a configuration file"), "unknown format version");
        return false;
    }

    // From here on the PSU hub has no link, and both outcomes in restoreConfigAfterScenesComplete
    // relink it. All refusals lie above, so they leave the link alone.
    if (cParamHub* hub = mHost.ArchivePSUStatusHub())
        hub->Retarget(nullptr, false);
    bool changed = false;
    cSystemManagerMixerConfigurationDiscovery* mixer = mHost.ArchiveMixerConfiguration();
    const QString mixerFile = ArchiveFolder() + QDir::separator() + MIXER_FILE;
    mMixerMissing = !QFileInfo(mixerFile).isFile();
    // One that cannot be read is traced by the mirror and named in the
    // dialog at the end; the rest of the file is still restored.
    mMixerRestored = mixer && mixer->RestoreConfig(mixerFile, changed);
    // If the unit's mixer configuration is changing, the scenes wait until
    // restoreConfigMixConfigComplete is called. With nothing changed there is nothing to wait for,
    // and it is called directly.
    if (changed) {
        mState = STATE_RESTORE_WAIT_MIX;
        return true;
    }
    restoreConfigMixConfigComplete();
    return true;
}

void cConfigurationArchive::restoreConfigMixConfigComplete()
{
    // Both ways in are accepted: the direct call arrives in STATE_RESTORE_SCENES, the end of the
    // wait in STATE_RESTORE_WAIT_MIX. After an Abort neither holds, and no archiver is created.
    if (mState != STATE_RESTORE_WAIT_MIX && mState != STATE_RESTORE_SCENES)
        return;
    mState = STATE_RESTORE_SCENES;
    CreateArchiver(true);
    QTimer::singleShot(POLL_INTERVAL_MS, this, &cConfigurationArchive::restoreConfigCheckScenesComplete);
}

void cConfigurationArchive::restoreConfigCheckScenesComplete()
{
    if (mState != STATE_RESTORE_SCENES)
        return;
    if (mArchiver && mArchiver->IsBusy()) {
        QTimer::singleShot(POLL_INTERVAL_MS, this, &cConfigurationArchive::restoreConfigCheckScenesComplete);
        return;
    }
    restoreConfigAfterScenesComplete();
}

void cConfigurationArchive::restoreConfigAfterScenesComplete()
{
    const QString cause = mArchiver ? mArchiver->FailureCause() : QString();
    const bool currentSettings = mArchiver && mArchiver->CurrentSettingsRestored();
    const bool completed = DeleteArchiver();
    RemoveWorkFolder();
    if (!completed) {
        // The unit keeps what the archiver did send; the PSU link comes back
        // so the connection works as before. The dialog names the causes
        // that the Logs rows give with their presets, after what did change
        // on the unit: a user reading only of failures would think nothing
        // had.
        RelinkPSUHub(false);
        const QString restored = currentSettings && mMixerRestored
            ? QStringLiteral("the current settings, zones and input pairs")
            : currentSettings ? QStringLiteral("the current settings")
                              : mMixerRestored ? QStringLiteral("the zones and input pairs") : QString();
        QStringList causes;
        if (!cause.isEmpty())
            causes << cause;
        if (!mMixerRestored)
            causes << MixerSkippedText();
        QString text = QString(RESTORE_FAILED_TEXT);
        if (!restored.isEmpty()) {
            text = QStringLiteral("Configuration partly restored: %1 were restored").arg(restored);
            // Not a failure itself: the failures have their own rows.
            TRACE_NOTIF("%s", qPrintable(text));
        }
        // The joint depends on what precedes it. With just the zones restored and one cause, the
        // text reads "Configuration partly restored: the zones and input pairs were restored; "
        // and then the cause; with nothing restored, the causes follow the failure text after a
        // colon.
        if (!causes.isEmpty())
            text += (restored.isEmpty() ? QStringLiteral(": ") : QStringLiteral("; "))
                + causes.join(QStringLiteral("; "));
        // The archiver's rows told each cause already.
        RestoreFailed(text, cause.isEmpty() ? "the scene archiver ended before every scene was sent" : nullptr);
        return;
    }
    RelinkPSUHub(true);
}

// Links the PSU hub to the unit again. With waitForFirstMessage the hub's first message ends the
// restore; without it the link is just put back and the state is left to the caller.
void cConfigurationArchive::RelinkPSUHub(bool waitForFirstMessage)
{
    cParamHub* hub = mHost.ArchivePSUStatusHub();
    if (!hub) {
        if (waitForFirstMessage) {
            // With no hub there is no message to wait for, so the restore is completed at once.
            // The state must be set first, or the slot would return at its check and the host
            // would stay busy.
            mState = STATE_RESTORE_WAIT_PSU;
            restoreConfigCompletedSlot();
        }
        return;
    }
    if (waitForFirstMessage) {
        mState = STATE_RESTORE_WAIT_PSU;
        mWaitingHub = hub;
        // A unique connection keeps the slot from being attached twice to the same hub.
        connect(hub, &cParamHub::firstMessageReceivedSignal, this,
                &cConfigurationArchive::restoreConfigCompletedSlot, Qt::UniqueConnection);
    }
    // Armed before the link is queued: the syscall thread may make the link
    // and deliver its first value before this thread returns from Retarget.
    if (waitForFirstMessage)
        hub->RequestSignalOnFirstMessage(0);
    char path[PATH_SIZE] = {};
    mHost.ObjectPath(path, PSU_STATUS_NAME);
    // Queued behind every link the restore queued before, so its first
    // message comes after the unit has taken all of it.
    hub->Retarget(path, false);
}

void cConfigurationArchive::restoreConfigCompletedSlot()
{
    // Disconnected before the state is checked, so later messages of the hub do not come here even
    // when this one arrives after the run has ended.
    if (mWaitingHub) {
        disconnect(mWaitingHub, &cParamHub::firstMessageReceivedSignal, this,
                   &cConfigurationArchive::restoreConfigCompletedSlot);
        mWaitingHub = nullptr;
    }
    if (mState != STATE_RESTORE_WAIT_PSU)
        return;
    mState = STATE_IDLE;
    // A full restore ends with this call alone; a message follows when the mixer configuration was
    // left out.
    mHost.SetIsBusy(false);
    // Everything else went through; the part that did not is named.
    if (!mMixerRestored)
        mHost.ShowArchiveMessage(QStringLiteral("Configuration restored without its zones and input pairs: ")
                                 + MixerSkippedCause());
}
