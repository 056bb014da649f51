#pragma once
// "SM Updater Backend": updates a unit's firmware from the connection page,
// on a connection of its own, independent of the unit the manager is
// connected to.
//
// Road: a discovery object reaches the unit's "Box Identification"; five
// links to "<unit>/Update Uploader" are made (its ready and error texts to
// our parameters 3 and 4; our parameters 0, 1 and 5 to its confirm, cancel
// and administrator check); a file sender uploads the package to its
// parameter 2; at the first progress the scrambled administrator password
// goes out on parameter 5. The unit answers ready (versions) or an error.
// After the user confirms, the backend counts seconds (ProgressTick); at 60
// it reconnects, links the unit's parameter 6 with sync and takes the
// status report, or, when none comes within 5 seconds, compares the
// version the unit announces on the LAN with the uploaded one.
//
// Threads: the QML calls, the slots and the progress timer run on the GUI
// thread, which creates net objects and informs under the dispatch lock.
// EntrypointMessage runs on the syscall thread and only emits the *Signal
// signals, which reach their *Slot slots queued.

#include "cNetObject.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class cDiscoveryObject;
class cSystemManager;
class cTBNetFileSender;

class cUpdaterBackend : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasPackagedFirmware READ hasPackagedFirmware CONSTANT)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY updateStatusChanged)
    Q_PROPERTY(QString packagedUnitFirmwareVersion READ packagedUnitFirmwareVersion CONSTANT)
    Q_PROPERTY(QString packagedM4FirmwareVersion READ packagedM4FirmwareVersion CONSTANT)
    Q_PROPERTY(QString uploadedUnitFirmwareVersion READ uploadedUnitFirmwareVersion NOTIFY uploadedFirmwareVersionChanged)
    Q_PROPERTY(QString uploadedM4FirmwareVersion READ uploadedM4FirmwareVersion NOTIFY uploadedFirmwareVersionChanged)
    Q_PROPERTY(QString currentUnitFirmwareVersion READ currentUnitFirmwareVersion NOTIFY currentFirmwareVersionChanged)
    Q_PROPERTY(QString currentM4FirmwareVersion READ currentM4FirmwareVersion NOTIFY currentFirmwareVersionChanged)
    Q_PROPERTY(bool readyToUpdate READ readyToUpdate NOTIFY readyToUpdateChanged)
    Q_PROPERTY(bool finishedUpload READ finishedUpload NOTIFY finishedUploadChanged)
    Q_PROPERTY(int updateProgressElapsed READ updateProgressElapsed NOTIFY updateProgressElapsedChanged)
    Q_PROPERTY(bool updateSuccessful READ updateSuccessful NOTIFY updateSuccessfulChanged)
    Q_PROPERTY(bool updateFailed READ updateFailed NOTIFY updateFailedChanged)
    Q_PROPERTY(bool unitBeingUpdatedIsDevMode READ unitBeingUpdatedIsDevMode CONSTANT)

public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 7;
    static constexpr int UNIT_NAME_SIZE = 64;
    static constexpr int PROGRESS_TICK_MS = 1000;
    static constexpr int RECONNECT_AFTER_SECONDS = 60;
    static constexpr int RECONNECT_RETRIES = 60;
    static constexpr int REPORT_WAIT_SECONDS = 5;
    // How long the upload waits for its links to be made (wall-clock).
    static constexpr int BUILDER_WAIT_MS = 10000;

    explicit cUpdaterBackend(cSystemManager& manager);
    ~cUpdaterBackend() override;

    bool hasPackagedFirmware() const { return mHasPackagedFirmware; }
    QString updateStatus() const { return mUpdateStatus; }
    QString packagedUnitFirmwareVersion() const { return mPackagedUnitFirmwareVersion; }
    QString packagedM4FirmwareVersion() const { return mPackagedM4FirmwareVersion; }
    QString uploadedUnitFirmwareVersion() const { return mUploadedUnitFirmwareVersion; }
    QString uploadedM4FirmwareVersion() const { return mUploadedM4FirmwareVersion; }
    QString currentUnitFirmwareVersion() const { return mCurrentUnitFirmwareVersion; }
    QString currentM4FirmwareVersion() const { return mCurrentM4FirmwareVersion; }
    bool readyToUpdate() const { return mReadyToUpdate; }
    bool finishedUpload() const { return mFinishedUpload; }
    int updateProgressElapsed() const { return mUpdateProgressElapsed; }
    bool updateSuccessful() const { return mUpdateSuccessful; }
    bool updateFailed() const { return mUpdateFailed; }
    bool unitBeingUpdatedIsDevMode() const { return false; }
    static bool CheckIfDevVersion(const QString&) { return false; }

    Q_INVOKABLE void uploadPackagedFirmware(QString unitName, QString adminPassword);
    Q_INVOKABLE void uploadFirmware(QString unitName, QUrl location, QString adminPassword);
    Q_INVOKABLE void confirmUpdate();
    Q_INVOKABLE void cancelUpdate();
    Q_INVOKABLE void reestablishConnectionAfterUpdate();

    void EntrypointMessage(cTBNetMessage& message) override;
    void LinkToUnit(bool remove);
    void SetUnitName(const QString& name);
    void UnregisterAndDeleteLater();

    // The one-second timer that drives ProgressTick after a confirmation;
    // tests turn it off and call ProgressTick themselves.
    void SetProgressTimerEnabled(bool enabled) { mProgressTimerEnabled = enabled; }
    bool IsLinked() const { return mLinked; }
    int CompletionCountdown() const { return mCompletionCountdown; }
    // The status line for an upload progress (messages sent over messages
    // in total, above 0).
    static QString StatusForProgress(float progress);

public slots:
    void ReadyToStartUpload();
    void fileProgressChanged();
    void ProgressTick();
    void ReestablishedConnectionSlot();
    void ReadyToBeginSlot(QString currentUnit, QString currentLPC, QString newUnit, QString newLPC);
    void CannotBeginSlot(QString text);
    void ReestablishedConnectionReceivedInfoSlot(int code, bool rebootRequired, QString unitVersion,
                                                 QString lpcVersion, QString text);

signals:
    void updateStatusChanged();
    void uploadedFirmwareVersionChanged();
    void currentFirmwareVersionChanged();
    void readyToUpdateChanged();
    void finishedUploadChanged();
    void updateProgressElapsedChanged();
    void updateSuccessfulChanged();
    void updateFailedChanged();

    void ReadyToBeginSignal(QString currentUnit, QString currentLPC, QString newUnit, QString newLPC);
    void CannotBeginSignal(QString text);
    void ReestablishedConnectionReceivedInfoSignal(int code, bool rebootRequired, QString unitVersion,
                                                   QString lpcVersion, QString text);

private:
    void StartUpload(const QString& unitName, const QString& firmwareFile, const QString& adminPassword);
    void InformParameter(UWORD parameter, const QByteArray& payload);
    void ReleaseSenderAndDiscovery();
    void SetStatus(const QString& status);
    void SetOutcome(bool successful, bool failed);
    void QueueLink(UWORD sourceParameter, UWORD destinationParameter, bool toUnit, bool sync, bool remove);
    QString UnitObjectPath() const;
    void ScheduleProgressTick();

    cSystemManager& mManager;
    char mUnitName[UNIT_NAME_SIZE] = {};
    cTBNetFileSender* mFileSender = nullptr;
    QString mUpdateStatus;
    bool mHasPackagedFirmware = true;
    QString mPackagedUnitFirmwareVersion = QStringLiteral("Unknown");
    QString mPackagedM4FirmwareVersion = QStringLiteral("Unknown");
    QString mUploadedUnitFirmwareVersion;
    QString mUploadedM4FirmwareVersion;
    QString mCurrentUnitFirmwareVersion;
    QString mCurrentM4FirmwareVersion;
    bool mReadyToUpdate = false;
    bool mFinishedUpload = false;
    ULONG mScrambledAdminPassword = 0;
    bool mAdminCheckSent = false;
    QString mFirmwareFile;
    cDiscoveryObject* mDiscoveryObject = nullptr;
    int mUpdateProgressElapsed = 0;
    bool mUpdateSuccessful = false;
    bool mUpdateFailed = false;
    bool mAwaitingResult = false;
    bool mLinked = false;
    int mCompletionCountdown = 0;

    QTimer mProgressTimer;
    bool mProgressTimerEnabled = true;
};
