#pragma once
// Saving the connected unit's configuration to a ".cfg" file (a gzip tar
// whose entries lie under "archive/": Version.txt, Mixer.cfg and the scene
// files) and restoring such a file, or a template, onto the unit.
//
// Each operation runs as a chain of steps on the GUI thread, polled every
// 500 ms while the scene archiver works, with the owner's busy state on
// from the first step to the last. Every operation works in a fresh private
// temporary folder that it removes when it ends. A save replaces the
// target only when the new archive is complete (written beside it and
// renamed over it); a failed save leaves the old file as it was, and is
// told with its cause where one is known. Presets whose files on the unit
// are damaged (their downloads refused) are left out of the archive, which
// is kept and records them (LeftOut.txt); the user is told which, in the
// main dialog and a Logs notification, and a restore of the archive keeps
// them as they are on the unit. A failed save or restore names its cause
// in the main dialog where one is known, in the user's words (the system's
// error text goes to the console). A restore that changed something on the
// unit and failed in part says what it restored before what it did not; a
// mixer configuration that cannot be read is skipped (the unit keeps its
// zones and input pairs) and named.
//
// Restore: unpack (safely, bounded by what a save writes), check
// Version.txt, unlink the PSU status hub, send Mixer.cfg (skipped when it
// cannot be read); when the zone structure changed wait for the unit's
// inform (MixConfigComplete), then restore the scenes, then re-link the PSU
// status hub and end at its first message, which comes after everything
// the restore queued.

#include "cParamHub.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class QTemporaryDir;
class cScenesArchiverRestorer;
class cSystemManagerMixerConfigurationDiscovery;

// What the archive steps need of the manager object. GUI thread.
class cConfigurationArchiveHost
{
public:
    virtual ~cConfigurationArchiveHost() = default;
    virtual void SetIsBusy(bool busy) = 0;
    virtual void ShowArchiveMessage(const QString& text) = 0;
    // Switches the monitor output off before a restore.
    virtual void ClearMonitoringPoint() = 0;
    // Null while there is no connection.
    virtual cSystemManagerMixerConfigurationDiscovery* ArchiveMixerConfiguration() = 0;
    // "SM PSUStatus Hub"; null while there is no connection.
    virtual cParamHub* ArchivePSUStatusHub() = 0;
    // The object path of a unit object (the bare name offline); PATH_SIZE bytes.
    virtual void ObjectPath(char* destination, const char* objectName) = 0;
};

class cConfigurationArchive : public QObject
{
    Q_OBJECT
public:
    static constexpr int FORMAT_VERSION = 1;
    static constexpr int POLL_INTERVAL_MS = 500;
    static constexpr int PATH_SIZE = 128;
    static constexpr const char* ARCHIVE_FOLDER = "archive";
    static constexpr const char* VERSION_FILE = "Version.txt";
    static constexpr const char* MIXER_FILE = "Mixer.cfg";
    static constexpr const char* SUFFIX = ".cfg";
    static constexpr const char* APPLICATION_VERSION = "V1.03 - Rev. 62957";
    static constexpr const char* SAVE_FAILED_TEXT = "Unable to save configuration";
    static constexpr const char* RESTORE_FAILED_TEXT = "Unable to restore configuration";
    // Why a save leaves a preset out, as the archive records it.
    static constexpr const char* LEFT_OUT_CAUSE = "its file on the unit was damaged when the configuration was saved";
    // A save writes Version.txt, Mixer.cfg, LeftOut.txt, the current
    // settings and 500 scene files; twice that leaves room for the folder
    // entries of a file packed again by hand, and stops a file of countless
    // entries at once.
    static constexpr int MAX_ARCHIVE_ENTRIES = 1024;

    explicit cConfigurationArchive(cConfigurationArchiveHost& host, QObject* parent = nullptr);
    ~cConfigurationArchive() override;

    // The file a save of this local path writes: ".cfg" appended unless the
    // name ends with it (case-sensitive).
    static QString ConfigFilePath(const QString& localPath);
    static bool IsValidShowVersion(int version) { return version == FORMAT_VERSION; }
    // What a save that left out presets (scene numbers 0-499) tells the
    // user; empty for none.
    static QString LeftOutText(const std::vector<UWORD>& presets);

    // Start a save or restore; false (traced) when one is running already,
    // when no unit is connected (reported, busy never on) or the start
    // failed, which is then reported like any failure.
    bool writeConfig(const QUrl& location);
    bool restoreConfig(const QUrl& location);

    // Names of the "*.cfg" files of the template folder, in directory order.
    static QStringList TemplateConfigList(const QString& templateFolder);
    // Restores templateFolder + "/" + list[index] like a file chosen in the
    // restore dialog; false (traced) for an index outside the list.
    bool restoreTemplateConfig(const QString& templateFolder, const QStringList& list, int index);

    // Drops a running save or restore when its connection ends: the scene
    // archiver and the work folder go, the busy state is left to the owner.
    void Abort();

    bool IsRunning() const { return mState != STATE_IDLE; }
    // A restore waits for the unit's new mix structure.
    bool IsWaitingForMixConfig() const { return mState == STATE_RESTORE_WAIT_MIX; }

public slots:
    // The unit informed its new mix structure during a restore.
    void restoreConfigMixConfigComplete();
    void writeConfigCheckScenesComplete();
    void restoreConfigCheckScenesComplete();
    void restoreConfigCompletedSlot();

private:
    enum eState {
        STATE_IDLE,
        STATE_SAVE_SCENES,
        STATE_RESTORE_WAIT_MIX,
        STATE_RESTORE_SCENES,
        STATE_RESTORE_WAIT_PSU
    };

    void writeConfigAfterScenesComplete();
    void restoreConfigAfterScenesComplete();
    bool MakeWorkFolder();
    QString ArchiveFolder() const;
    void CreateArchiver(bool restore);
    // Deletes the archiver; whether it had finished all of its work.
    bool DeleteArchiver();
    void RemoveWorkFolder();
    void RelinkPSUHub(bool waitForFirstMessage);
    // why goes to the log; cause, when given, is told to the user after
    // the failure text.
    void SaveFailed(const char* why, const QString& cause = QString());
    // why goes to the log, unless null (told already).
    void RestoreFailed(const QString& text, const char* why);
    // The refusal of a file before anything went to the unit: what is
    // wrong with it.
    void RestoreRefused(const QString& wrong, const char* why);
    // What the restore could not do with the file's mixer configuration;
    // empty when it was restored.
    QString MixerSkippedText() const;
    QString MixerSkippedCause() const;
    // The presets left out of the archive being made, with why; false when
    // the file was not written whole.
    bool WriteLeftOut(const std::vector<UWORD>& presets);

    cConfigurationArchiveHost& mHost;
    eState mState = STATE_IDLE;
    std::unique_ptr<QTemporaryDir> mWorkFolder;
    QString mConfigFilePath;
    cScenesArchiverRestorer* mArchiver = nullptr;
    QPointer<cParamHub> mWaitingHub;
    // Restore: whether the file's zones and input pairs went to the unit,
    // and when they did not whether the file holds any.
    bool mMixerRestored = false;
    bool mMixerMissing = false;
};
