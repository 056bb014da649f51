#include "cUpdaterBackend.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cDiscoveryObject.h"
#include "cFileLocations.h"
#include "cSystemBuilder.h"
#include "cTBNetFileSender.h"
#include "shell/cAvailableUnit.h"
#include "shell/cSystemManager.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstring>

namespace
{
const char* const UPLOADER_NAME = "Update Uploader";

// Uploader parameters (method 0x1000 + n); ours mirror them.
constexpr UWORD P_CONFIRM = 0;
constexpr UWORD P_CANCEL = 1;
constexpr UWORD P_UPLOAD = 2;
constexpr UWORD P_READY = 3;
constexpr UWORD P_ERROR = 4;
constexpr UWORD P_ADMIN_CHECK = 5;
constexpr UWORD P_STATUS = 6;

bool ReadFirstLine(const QString& path, QString* line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readLine(256);
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    *line = QString::fromLatin1(text);
    return true;
}

// Reads the zero-terminated Latin-1 text at *offset and moves past it;
// false when no terminator lies inside the message.
bool ReadText(const cTBNetMessage& message, int* offset, QString* text)
{
    const char* value = message.GetBoundedString(*offset);
    if (!value)
        return false;
    const int length = int(std::strlen(value));
    *text = QString::fromLatin1(value, length);
    *offset += length + 1;
    return true;
}
// The enquiry ended with the unit's answers, not by giving up its retries
// (which ends in the same state without the identification found).
bool Answered(const cDiscoveryObject& discovery)
{
    return discovery.GetState() == cDiscoveryObjectBase::FINISHED && discovery.IsFound();
}
} // namespace

cUpdaterBackend::cUpdaterBackend(cSystemManager& manager)
    : QObject(&manager)
    , cNetObject("SM Updater Backend", NUMBER_OF_PARAMETERS, false, false)
    , mManager(manager)
{
    connect(this, &cUpdaterBackend::ReadyToBeginSignal, this, &cUpdaterBackend::ReadyToBeginSlot,
            Qt::QueuedConnection);
    connect(this, &cUpdaterBackend::CannotBeginSignal, this, &cUpdaterBackend::CannotBeginSlot,
            Qt::QueuedConnection);
    connect(this, &cUpdaterBackend::ReestablishedConnectionReceivedInfoSignal, this,
            &cUpdaterBackend::ReestablishedConnectionReceivedInfoSlot, Qt::QueuedConnection);

    QString unitVersion;
    QString m4Version;
    if (ReadFirstLine(cFileLocations::PackagedUnitFirmwareVersionPath(), &unitVersion)
        && ReadFirstLine(cFileLocations::PackagedM4FirmwareVersionPath(), &m4Version)) {
        mPackagedUnitFirmwareVersion = unitVersion;
        mPackagedM4FirmwareVersion = m4Version;
    } else {
        mHasPackagedFirmware = false;
    }

    mProgressTimer.setSingleShot(true);
    mProgressTimer.setInterval(PROGRESS_TICK_MS);
    connect(&mProgressTimer, &QTimer::timeout, this, &cUpdaterBackend::ProgressTick);
}

cUpdaterBackend::~cUpdaterBackend()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    ReleaseSenderAndDiscovery();
}

void cUpdaterBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    ReleaseSenderAndDiscovery();
    deleteLater();
}

void cUpdaterBackend::SetUnitName(const QString& name)
{
    std::memset(mUnitName, 0, sizeof(mUnitName));
    const QByteArray latin1 = name.toLatin1().left(UNIT_NAME_SIZE - 1);
    std::memcpy(mUnitName, latin1.constData(), size_t(latin1.size()));
}

QString cUpdaterBackend::UnitObjectPath() const
{
    return QStringLiteral("%1/%2").arg(QString::fromLatin1(mUnitName), QLatin1String(UPLOADER_NAME));
}

// ---------------------------------------------------------------- starting

void cUpdaterBackend::uploadPackagedFirmware(QString unitName, QString adminPassword)
{
    StartUpload(unitName, cFileLocations::PackagedUnitFirmwarePath(), adminPassword);
}

void cUpdaterBackend::uploadFirmware(QString unitName, QUrl location, QString adminPassword)
{
    StartUpload(unitName, location.toLocalFile(), adminPassword);
}

void cUpdaterBackend::StartUpload(const QString& unitName, const QString& firmwareFile,
                                  const QString& adminPassword)
{
    if (mLinked)
        TRACE_ERR("Attempting to begin upload of update file while still linked to previous update unit");
    ReleaseSenderAndDiscovery();
    mProgressTimer.stop();

    mCompletionCountdown = 0;
    mAwaitingResult = false;
    SetUnitName(unitName);
    mFirmwareFile = firmwareFile;
    mScrambledAdminPassword = cSystemManager::EncryptPassword(adminPassword);
    mAdminCheckSent = false;

    mUpdateStatus = QStringLiteral("Connecting to Unit...");
    mReadyToUpdate = false;
    mFinishedUpload = false;
    mUpdateProgressElapsed = 0;
    mUpdateSuccessful = false;
    mUpdateFailed = false;
    emit updateStatusChanged();
    emit readyToUpdateChanged();
    emit finishedUploadChanged();
    emit updateProgressElapsedChanged();
    emit updateSuccessfulChanged();
    emit updateFailedChanged();

    // The name becomes the prefix of every object path of the update, so
    // only a unit name or an address is taken.
    const bool acceptable = unitName.toLatin1().size() < UNIT_NAME_SIZE
                            && (mManager.isUnitNameValid(unitName) || mManager.isIPAddressValid(unitName));
    if (!acceptable) {
        TRACE_ERR("Firmware update refused for a unit name or address that is not valid");
        CannotBeginSlot(QStringLiteral("Could not connect to unit"));
        return;
    }

    {
        // Connected before the dispatch lock is released: the enquiry runs
        // on the syscall thread from the moment the object exists and can
        // end before this thread runs again; its signal would then be lost
        // and the upload would stay at "Connecting to Unit..." for good.
        cSyscallPollLocker lock;
        mDiscoveryObject = new cDiscoveryObject(QString::fromLatin1(mUnitName), -1);
        connect(mDiscoveryObject, &cDiscoveryObject::InitialEnquiryCompleteSignal, this,
                &cUpdaterBackend::ReadyToStartUpload);
    }
}

void cUpdaterBackend::ReadyToStartUpload()
{
    if (!mDiscoveryObject || sender() != mDiscoveryObject)
        return;
    if (!Answered(*mDiscoveryObject)) {
        CannotBeginSlot(QStringLiteral("Could not connect to unit"));
        return;
    }
    // Reached anew: links to a unit whose managed connection ended earlier
    // may be made again (the builder drops them while it stays ended).
    if (gSystemBuilder && !mManager.connectedToUnit() && !mManager.connectingToUnit())
        gSystemBuilder->SetUnitHost(nullptr);
    LinkToUnit(false);
    // The links must exist before the unit can answer the upload.
    QElapsedTimer waited;
    waited.start();
    while (gSystemBuilder && gSystemBuilder->IsBusy() && waited.elapsed() < BUILDER_WAIT_MS)
        Wait(1);

    const QByteArray target = UnitObjectPath().toLatin1();
    {
        cSyscallPollLocker lock;
        mFileSender = new cTBNetFileSender("SM UpdaterFile Sender", target.constData(),
                                           UWORD(PARAMETER_BASE + P_UPLOAD));
    }
    connect(mFileSender, &cTBNetFileSender::fileProgressChanged, this, &cUpdaterBackend::fileProgressChanged);
    // A refused chunk or a package that cannot be read stops the sender;
    // without this the dialog would wait for a report that never comes.
    // A refusal that says why (another connection's update in progress) is
    // shown as the unit's error report would be.
    connect(mFileSender, &cTBNetFileSender::errorEncountered, this, [this]() {
        if (mFinishedUpload)
            return;
        const QString cause = mFileSender ? mFileSender->LastFailure().mCause : QString();
        CannotBeginSlot(cause.isEmpty() ? QStringLiteral("File upload error") : cause);
    });
    mFileSender->SendFiles(QStringList{mFirmwareFile});
}

void cUpdaterBackend::fileProgressChanged()
{
    if (mFinishedUpload || !mFileSender)
        return;
    // The sender signals after each message it sent, but the signal arrives
    // queued: by then a short upload may be over and the sender reports 0
    // again. A signal therefore means at least the first chunk is on its
    // way (ahead of the check on the same connection), and 0 here means
    // the whole file.
    float progress = mFileSender->fileProgress();
    if (progress <= 0.0f)
        progress = 1.0f;
    if (!mAdminCheckSent) {
        QByteArray payload(4, '\0');
        payload[0] = char((mScrambledAdminPassword >> 24) & 0xFF);
        payload[1] = char((mScrambledAdminPassword >> 16) & 0xFF);
        payload[2] = char((mScrambledAdminPassword >> 8) & 0xFF);
        payload[3] = char(mScrambledAdminPassword & 0xFF);
        InformParameter(P_ADMIN_CHECK, payload);
        mAdminCheckSent = true;
    }
    SetStatus(StatusForProgress(progress));
}

QString cUpdaterBackend::StatusForProgress(float progress)
{
    if (progress > 0.99f)
        return QStringLiteral("Extracting firmware...");
    return QStringLiteral("Uploading... %1%").arg(double(progress) * 100.0, 0, 'f', 0);
}

// ---------------------------------------------------------------- unit messages

void cUpdaterBackend::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case PARAMETER_BASE + P_READY: {
        QString texts[4];
        int offset = 0;
        for (QString& text : texts) {
            if (!ReadText(message, &offset, &text)) {
                TRACE_ERR("Firmware ready message of %d bytes refused", int(message.GetLength()));
                return;
            }
        }
        emit ReadyToBeginSignal(texts[0], texts[1], texts[2], texts[3]);
        return;
    }
    case PARAMETER_BASE + P_ERROR: {
        QString text;
        int offset = 0;
        if (!ReadText(message, &offset, &text)) {
            TRACE_ERR("Firmware error message of %d bytes refused", int(message.GetLength()));
            return;
        }
        emit CannotBeginSignal(text);
        return;
    }
    case PARAMETER_BASE + P_STATUS: {
        QString texts[3];
        int offset = 2;
        bool complete = message.HasBytes(0, 2);
        for (int i = 0; complete && i < 3; ++i)
            complete = ReadText(message, &offset, &texts[i]);
        if (!complete) {
            TRACE_ERR("Firmware status report of %d bytes refused", int(message.GetLength()));
            return;
        }
        emit ReestablishedConnectionReceivedInfoSignal(message.GetDataBufferUBYTE(0),
                                                       UBYTEToBool(message.GetDataBufferUBYTE(1)), texts[0],
                                                       texts[1], texts[2]);
        return;
    }
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cUpdaterBackend::ReadyToBeginSlot(QString currentUnit, QString currentLPC, QString newUnit, QString newLPC)
{
    if (mFinishedUpload)
        return;
    mReadyToUpdate = true;
    mFinishedUpload = true;
    mUpdateStatus = QStringLiteral("Press OK to proceed with update");
    mCurrentUnitFirmwareVersion = currentUnit;
    mCurrentM4FirmwareVersion = currentLPC;
    mUploadedUnitFirmwareVersion = newUnit;
    mUploadedM4FirmwareVersion = newLPC;
    emit readyToUpdateChanged();
    emit finishedUploadChanged();
    emit updateStatusChanged();
    emit currentFirmwareVersionChanged();
    emit uploadedFirmwareVersionChanged();
}

void cUpdaterBackend::CannotBeginSlot(QString text)
{
    // The unit tells an error only to the connection it is about, so one
    // that reaches us while our upload runs or its package waits for the
    // user's answer is ours (the unit gives a package up when no answer
    // comes in time). The first answer ends the upload phase: a wrong
    // password is reported at once and again when the unit finishes the
    // upload, and the refusal shows the first. After a confirmation, a
    // cancel or an outcome nothing of the upload is left to end.
    if ((mFinishedUpload && !mReadyToUpdate) || mAwaitingResult || mUpdateSuccessful || mUpdateFailed)
        return;
    cancelUpdate();
    mReadyToUpdate = false;
    mFinishedUpload = true;
    // The unit ends some of its texts with a blank, which would stand
    // before the closing bracket.
    mUpdateStatus = QStringLiteral("Unable to update (%1)").arg(text.trimmed());
    emit readyToUpdateChanged();
    emit updateStatusChanged();
    emit finishedUploadChanged();
}

// ---------------------------------------------------------------- confirm and wait

void cUpdaterBackend::confirmUpdate()
{
    mAwaitingResult = true;
    InformParameter(P_CONFIRM, QByteArray());
    ReleaseSenderAndDiscovery();
    LinkToUnit(true);
    ScheduleProgressTick();
}

void cUpdaterBackend::ScheduleProgressTick()
{
    if (mProgressTimerEnabled)
        mProgressTimer.start();
}

void cUpdaterBackend::ProgressTick()
{
    if (!mAwaitingResult)
        return;
    ++mUpdateProgressElapsed;
    emit updateProgressElapsedChanged();

    if (mUpdateProgressElapsed == RECONNECT_AFTER_SECONDS)
        reestablishConnectionAfterUpdate();

    if (mCompletionCountdown > 0 && --mCompletionCountdown == 0) {
        // No status report: the version the unit announces on the LAN
        // ("V" + version + revision, as the unit list shows it) decides.
        mAwaitingResult = false;
        mCurrentUnitFirmwareVersion.clear();
        mCurrentM4FirmwareVersion.clear();
        const QString name = QString::fromLatin1(mUnitName);
        if (QQmlObjectListModelBase* units = mManager.availableUnitsForConnection()) {
            for (int i = 0; i < units->count(); ++i) {
                const auto* unit = qobject_cast<const cAvailableUnit*>(units->get(i));
                if (unit && unit->unitName() == name)
                    mCurrentUnitFirmwareVersion = QStringLiteral("V") + unit->version() + unit->revision();
            }
        }
        const bool same = !mCurrentUnitFirmwareVersion.isEmpty()
                          && mCurrentUnitFirmwareVersion == mUploadedUnitFirmwareVersion;
        if (!same) {
            mUpdateStatus = QStringLiteral("Failed to update (0)");
            emit updateStatusChanged();
        }
        emit currentFirmwareVersionChanged();
        SetOutcome(same, !same);
        ReleaseSenderAndDiscovery();
    }

    if (mAwaitingResult)
        ScheduleProgressTick();
}

void cUpdaterBackend::reestablishConnectionAfterUpdate()
{
    ReleaseSenderAndDiscovery();
    // Connected under the dispatch lock, as in StartUpload.
    cSyscallPollLocker lock;
    mDiscoveryObject = new cDiscoveryObject(QString::fromLatin1(mUnitName), RECONNECT_RETRIES);
    connect(mDiscoveryObject, &cDiscoveryObject::InitialEnquiryCompleteSignal, this,
            &cUpdaterBackend::ReestablishedConnectionSlot);
}

void cUpdaterBackend::ReestablishedConnectionSlot()
{
    if (!mDiscoveryObject || sender() != mDiscoveryObject)
        return;
    if (Answered(*mDiscoveryObject)) {
        QueueLink(P_STATUS, P_STATUS, false, true, false);
        mCompletionCountdown = REPORT_WAIT_SECONDS;
        return;
    }
    mAwaitingResult = false;
    mUpdateStatus = QStringLiteral("Failed to reconnect to unit (timed out)");
    ReleaseSenderAndDiscovery();
    SetOutcome(false, true);
    emit updateStatusChanged();
    emit currentFirmwareVersionChanged();
}

void cUpdaterBackend::ReestablishedConnectionReceivedInfoSlot(int code, bool rebootRequired, QString unitVersion,
                                                              QString lpcVersion, QString text)
{
    if (!mAwaitingResult)
        return;
    mUpdateStatus = text;
    mCurrentUnitFirmwareVersion = unitVersion;
    mCurrentM4FirmwareVersion = lpcVersion;
    mAwaitingResult = false;
    mCompletionCountdown = 0;

    const QString codeText = QStringLiteral(" (%1)").arg(code);
    bool failed = true;
    if (rebootRequired)
        mUpdateStatus = QStringLiteral("Unit did not reboot - manual reboot required") + codeText;
    else if (!text.isEmpty())
        mUpdateStatus = text + codeText;
    else if (unitVersion != mUploadedUnitFirmwareVersion)
        mUpdateStatus = QStringLiteral("Failed to update") + codeText;
    else if (lpcVersion != mUploadedM4FirmwareVersion)
        mUpdateStatus = QStringLiteral("Failed to update LPC") + codeText;
    else
        failed = false;

    emit updateStatusChanged();
    emit currentFirmwareVersionChanged();
    SetOutcome(!failed, failed);
    ReleaseSenderAndDiscovery();
}

// ---------------------------------------------------------------- cancel

void cUpdaterBackend::cancelUpdate()
{
    if (mAwaitingResult || mUpdateSuccessful || mUpdateFailed) {
        LinkToUnit(true);
        ReleaseSenderAndDiscovery();
        mAwaitingResult = false;
        mProgressTimer.stop();
        return;
    }
    InformParameter(P_CANCEL, QByteArray());
    LinkToUnit(true);
    ReleaseSenderAndDiscovery();
    mAwaitingResult = false;
    mUpdateFailed = true;
    emit updateFailedChanged();
}

// ---------------------------------------------------------------- helpers

void cUpdaterBackend::SetStatus(const QString& status)
{
    if (mUpdateStatus == status)
        return;
    mUpdateStatus = status;
    emit updateStatusChanged();
}

void cUpdaterBackend::SetOutcome(bool successful, bool failed)
{
    mUpdateSuccessful = successful;
    mUpdateFailed = failed;
    emit updateSuccessfulChanged();
    emit updateFailedChanged();
}

void cUpdaterBackend::InformParameter(UWORD parameter, const QByteArray& payload)
{
    cSyscallPollLocker lock;
    mInformMessage.SetLength(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(mInformMessage.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    mInformMessage.mConnectionId = INVALID_CONNECTION;
    mInformMessage.mDestination = INVALID_HANDLE;
    mInformMessage.mSource = mHandle;
    mInformMessage.mMethod = UWORD(PARAMETER_BASE + parameter);
    InformOtherObjects(mInformMessage);
}

void cUpdaterBackend::ReleaseSenderAndDiscovery()
{
    if (mFileSender) {
        disconnect(mFileSender, nullptr, this, nullptr);
        mFileSender->UnregisterAndDeleteLater();
        mFileSender = nullptr;
    }
    if (mDiscoveryObject) {
        disconnect(mDiscoveryObject, nullptr, this, nullptr);
        mDiscoveryObject->UnregisterAndDeleteLater();
        mDiscoveryObject = nullptr;
    }
}

void cUpdaterBackend::QueueLink(UWORD sourceParameter, UWORD destinationParameter, bool toUnit, bool sync,
                                bool remove)
{
    if (!gSystemBuilder)
        return;
    const QByteArray unitPath = UnitObjectPath().toLatin1();
    sParameterLinkingCommand command;
    const bool paths = toUnit ? command.SetSourcePath(GetName()) && command.SetDestinationPath(unitPath.constData())
                              : command.SetSourcePath(unitPath.constData()) && command.SetDestinationPath(GetName());
    if (!paths)
        return;
    command.mSourceParameter = UWORD(PARAMETER_BASE + sourceParameter);
    command.mDestinationParameter = UWORD(PARAMETER_BASE + destinationParameter);
    command.mSync = sync;
    command.mRemove = remove;
    // The unit may be gone before the link is made (restarting, unplugged):
    // a missing end is traced and dropped instead of being sought for ever.
    // Captures nothing, as the command may outlive this object.
    command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
        if (failed && !failed->mRemove)
            TRACE_ERR("Firmware update link \"%s\" to \"%s\" not made", failed->mSourcePath,
                      failed->mDestinationPath);
    };
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cUpdaterBackend::LinkToUnit(bool remove)
{
    if (remove != mLinked)
        return;
    QueueLink(P_READY, P_READY, false, false, remove);
    QueueLink(P_ERROR, P_ERROR, false, false, remove);
    QueueLink(P_CONFIRM, P_CONFIRM, true, false, remove);
    QueueLink(P_CANCEL, P_CANCEL, true, false, remove);
    QueueLink(P_ADMIN_CHECK, P_ADMIN_CHECK, true, false, remove);
    mLinked = !remove;
}
