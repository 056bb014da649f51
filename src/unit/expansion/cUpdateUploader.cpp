/*
 * Receives a firmware package over the object network, checks and unpacks it, and leaves marker
 * files once the uploader confirms. Chunks gather in a separate folder; the finished file moves to
 * the home folder and waits there for the administrator check if that has not come yet.
 * ExtractAndNotify then unpacks it and reports the versions or an error, and BeginUpdate accepts a
 * confirmation only from the uploading connection. ActionTick limits the waits, and a cancel, a
 * timeout or the uploader's disconnection drops the package and its authorisation.
 */
#include "cUpdateUploader.h"

#include "FirmwareStaging.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cFileLocations.h"
#include "cTBNetFileTransfer.h"
#include "cUserProfile.h"
#include "system/cUserProfileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <limits>

const char* const cUpdateUploader::UNIT_FIRMWARE_VERSION = "V1.03 - Rev. 62957";
const char* const cUpdateUploader::PACKAGE_NAME = "Firmware.tar.xz";
const char* const cUpdateUploader::ANSWER_TIMED_OUT_TEXT = "Error: Update not confirmed in time";
const char* const cUpdateUploader::NOT_WAITING_TEXT = "Error: No update waiting for confirmation";
const char* const cUpdateUploader::IN_USE_TEXT = "Error: Another connection's update is in progress";
// The order matters: UpdateNewObject looks for the entry at index 2 to report whether a reboot is
// required.
const char* const cUpdateUploader::MARKER_FILES[3] = {".update_requested", ".dsp_update_on_boot_requested",
                                                      ".reboot_required"};

namespace
{
const char* const UNIT_VERSION_FILE = "Firmware/TamarindUnitVersion";
const char* const LPC_VERSION_FILE = "Firmware/TamarindM4Version";

// The first line of a version file, without its line end; false when the
// file cannot be opened. Only the first 256 bytes are looked at.
bool ReadFirstLine(const QString& path, QString* line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readLine(256);
    // Strips LF and CRLF ends alike. A file that opens but is empty gives an empty line and still
    // counts as read.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    *line = QString::fromLatin1(text);
    return true;
}

// Appends text as Latin-1 with its terminating zero.
void AppendText(QByteArray& payload, const QString& text)
{
    payload.append(text.toLatin1());
    payload.append('\0');
}
} // namespace

cUpdateUploader::cUpdateUploader(const char* microcontrollerVersion, cUserProfileManager* profiles)
    : cNetObject("Update Uploader", NUMBER_OF_PARAMETERS, true, false)
    , mUserProfiles(profiles)
{
    // The zero fill leaves an empty version string when no microcontroller version is given.
    std::memset(mLPCVersion, 0, sizeof(mLPCVersion));
    if (microcontrollerVersion)
        std::strncpy(mLPCVersion, microcontrollerVersion, VERSION_LENGTH);
}

cUpdateUploader::~cUpdateUploader()
{
    // Leaves the object network before a half-received upload is thrown away.
    Unregister();
    if (mFileTransfer)
        AbandonTransfer();
}

QString cUpdateUploader::HomeFolder()
{
    return cFileLocations::UnitHomeDirectory();
}

// Uploads land here under whatever name their header carries (one path
// component, checked by the transfer); only the finished file moves to
// "Firmware.tar.xz".
QString cUpdateUploader::UploadFolder()
{
    return QDir(HomeFolder()).filePath(QStringLiteral(".upload"));
}

void cUpdateUploader::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_CONFIRM: BeginUpdate(message); return;
    case M_CANCEL: CancelUpdate(message); return;
    case M_UPLOAD: UploadChunk(message); return;
    case M_ADMIN_CHECK: CheckAdminAuthorisation(message); return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

bool cUpdateUploader::FromUploader(const cTBNetMessage& message) const
{
    // The first test keeps a message that carries the invalid id from matching while there is no
    // uploader.
    return mUploadConnectionId != INVALID_CONNECTION && message.mConnectionId == mUploadConnectionId;
}

bool cUpdateUploader::HeldForAnother(const cTBNetMessage& message) const
{
    // Chunks, checks, confirmations and cancels all ask this before they change anything, so one
    // connection cannot disturb another's upload.
    return UploadHeld() && message.mConnectionId != mUploadConnectionId;
}

int cUpdateUploader::UploadTickBound(qint64 announcedSize)
{
    // 50 ticks a second.
    const qint64 ticks = UPLOAD_GRACE_TICKS + qMax<qint64>(announcedSize, 0) * 50 / LEAST_BYTES_PER_SECOND;
    return int(qMin<qint64>(ticks, std::numeric_limits<int>::max()));
}

void cUpdateUploader::UploadChunk(cTBNetMessage& message)
{
    // On the uploader's own connection a different source object is refused too, but only while a
    // transfer is running; after that it may start a new upload.
    if (HeldForAnother(message) || (mFileTransfer && message.mSource != mUploadSource)) {
        // Two uploads would interleave into one file, or the second would
        // clear the first one's package before its report or confirmation.
        TRACE_ERR("Firmware upload chunk from another sender refused while an upload is held");
        // The refused sender is told why (a file transfer's failure
        // payload); a sender that reads only the method still stops.
        SendReply(message, false, IN_USE_TEXT);
        return;
    }
    // Each chunk from the rightful sender restarts the idle count, while mUploadTicks runs on from
    // the first chunk.
    mUploadIdleTicks = 0;
    // No transfer object means that this is the first chunk of a new upload. Everything left from
    // the one before is reset: both wait counters, the old package and the authorisation. An
    // administrator check therefore counts only if it comes after this chunk.
    if (!mFileTransfer) {
        mCheckWaitTicks = 0;
        mAnswerWaitTicks = 0;
        // The bound set next uses the file size at bytes 4 to 7 of the header. A first chunk
        // shorter than eight bytes counts as size 0 and gets the grace time alone.
        mUploadTicks = 0;
        // Header: UWORD header length, UWORD message count, ULONG file size.
        mUploadTickBound = UploadTickBound(message.HasBytes(0, 8) ? qint64(message.GetDataBufferULONG(4)) : 0);
        ClearFirmwareFiles();
        QDir().mkpath(UploadFolder());
        QFile::setPermissions(UploadFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        mFileTransfer.reset(cTBNetFileTransfer::Construct());
        mUploadConnectionId = message.mConnectionId;
        mUploadSource = message.mSource;
        mAdminAuthorised = false;
        mCheckReceived = false;
        mReadyReported = false;
        TRACE_HISTORY("Firmware Upload beginning...");
    }

    QString name;
    // Stores the chunk in the upload folder. On a refusal the cause must be sent before
    // AbandonTransfer deletes the object that holds it.
    const bool accepted = mFileTransfer->UnpackMessage(message, QDir(UploadFolder()), QString(), &name);
    if (!accepted) {
        SendReply(message, false, mFileTransfer->RefusalCause());
        // The sender stops at a refusal; a later upload starts afresh.
        AbandonTransfer();
        return;
    }
    if (!mFileTransfer->IsComplete()) {
        SendReply(message, true);
        return;
    }

    // From here on a null transfer means that receiving is over, which BeginUpdate requires and
    // ActionTick uses to stop its upload counters.
    mFileTransfer.reset();
    // An empty message cancels the transfer and leaves no file.
    const bool cancelled = message.GetLength() == 0;
    // Exactly one file is expected. Hidden files are listed too, because the sender chooses the
    // name and it may begin with a dot.
    const QStringList received = QDir(UploadFolder()).entryList(QDir::Files | QDir::Hidden);
    bool uploaded = received.size() == 1;
    if (uploaded) {
        const QString package = QDir(HomeFolder()).filePath(QLatin1String(PACKAGE_NAME));
        // QFile::rename does not overwrite, so a file already there has to go first.
        QFile::remove(package);
        uploaded = QFile::rename(QDir(UploadFolder()).filePath(received.first()), package);
        if (!uploaded)
            TRACE_ERR("Uploaded firmware package could not be put in place as %s", qPrintable(package));
    }
    QDir(UploadFolder()).removeRecursively();
    // The last message is answered once the package is in its place.
    SendReply(message, cancelled || uploaded);

    // The package is in place but the check has not come: CheckAdminAuthorisation goes on as soon
    // as it does, or ActionTick when the wait runs out. A cancelled or failed upload skips the
    // wait and is reported as an upload error.
    if (uploaded && !mCheckReceived) {
        mCheckWaitTicks = CHECK_WAIT_TICKS;
        return;
    }
    ExtractAndNotify(uploaded);
}

void cUpdateUploader::ActionTick()
{
    if (mFileTransfer) {
        // A sender that stopped half way, or that sends a chunk now and
        // then, would refuse every other upload for as long as its
        // connection lasts.
        if (++mUploadIdleTicks >= UPLOAD_IDLE_TICKS) {
            TRACE_ERR("Firmware upload from connection %d given up: no chunk for %d ticks",
                      int(mUploadConnectionId), UPLOAD_IDLE_TICKS);
            GiveUp();
            return;
        }
        if (++mUploadTicks >= mUploadTickBound) {
            TRACE_ERR("Firmware upload from connection %d given up: not complete within %d ticks",
                      int(mUploadConnectionId), mUploadTickBound);
            GiveUp();
            return;
        }
    }
    // Zero means that the counter is off. It acts once, on the tick that brings it from 1 to 0.
    if (mAnswerWaitTicks > 0 && --mAnswerWaitTicks == 0) {
        // Nobody else could update the unit while a user left the
        // confirmation open.
        const UWORD uploader = mUploadConnectionId;
        TRACE_HISTORY("Firmware update not confirmed within %d ticks - cancelled", ANSWER_WAIT_TICKS);
        GiveUp();
        InformError(ANSWER_TIMED_OUT_TEXT, uploader);
        return;
    }
    if (mCheckWaitTicks <= 0)
        return;
    // No check arrived in time, so mAdminAuthorised is still false and this call ends in the
    // authentication error, which also clears the package.
    if (--mCheckWaitTicks == 0)
        ExtractAndNotify(true);
}

void cUpdateUploader::CheckAdminAuthorisation(const cTBNetMessage& message)
{
    // The password value takes the first four bytes, so anything shorter is dropped before it is
    // read.
    if (!message.HasBytes(0, 4)) {
        TRACE_ERR("Administrator check of %d bytes ignored", int(message.GetLength()));
        return;
    }
    if (HeldForAnother(message)) {
        TRACE_ERR("Administrator check from connection %d ignored: another connection's upload is held",
                  int(message.mConnectionId));
        return;
    }
    // Only the chunk's and the report's own connection hears of its check.
    const bool fromUploader = FromUploader(message) && (mFileTransfer || mCheckWaitTicks > 0);
    const cUserProfile administrator = mUserProfiles ? mUserProfiles->GetUserProfile(0) : cUserProfile();
    // The value is compared with that of user profile 0. Without a profile manager no check can
    // succeed.
    const bool correct = mUserProfiles && message.GetDataBufferULONG(0) == administrator.mPasswordValue;
    if (!correct)
        InformError("Incorrect Admin password", message.mConnectionId);
    if (!fromUploader) {
        TRACE_ERR("Administrator check from a connection that is not uploading ignored");
        return;
    }
    // A wrong check also counts as received, so a finished upload does not wait for another one. A
    // correct check sent later in the same transfer still authorises it.
    mCheckReceived = true;
    if (correct)
        mAdminAuthorised = true;
    // The upload had already finished and was waiting for this check, so go on at once. Clearing
    // the counter first keeps ActionTick from starting the unpacking a second time.
    if (mCheckWaitTicks > 0) {
        mCheckWaitTicks = 0;
        ExtractAndNotify(true);
    }
}

void cUpdateUploader::ExtractAndNotify(bool uploadSucceeded)
{
    mReadyReported = false;
    const QDir home(HomeFolder());
    const QString firmwareFolder = home.filePath(nFirmwareStaging::FIRMWARE_FOLDER);
    // Starts the text that the failing stage completes; it is sent only if success stays false.
    // Upload, authorisation and removal of the old folder are tested in that order, and the
    // package is unpacked only when all three are in order.
    QString error = QStringLiteral("Error: ");
    QString newUnitVersion;
    QString newLPCVersion;
    bool success = false;

    if (!uploadSucceeded) {
        error += QStringLiteral("File upload error");
        TRACE_HISTORY("Firmware Upload error");
    } else if (!mAdminAuthorised) {
        error += QStringLiteral("Authentication Error");
        TRACE_HISTORY("Firmware update halted - incorrect admin password received from SystemManager");
    } else if (QFileInfo::exists(firmwareFolder) && !QDir(firmwareFolder).removeRecursively()) {
        error += QStringLiteral("Could not remove old firmware folder ");
        TRACE_HISTORY("Firmware Upload failed - Could not remove old firmware folder");
    } else {
        int status = 0;
        QString statusText;
        const bool extracted = nFirmwareStaging::StageFirmwarePackage(home.filePath(QLatin1String(PACKAGE_NAME)),
                                                                      home.path(), &status, &statusText);
        if (!extracted) {
            const QString simplified = statusText.simplified();
            // The cause says it all: the missing folder that follows from it
            // is traced, not told again.
            error += QStringLiteral("Could not extract firmware %1 %2").arg(status).arg(simplified);
            TRACE_ERR("Firmware upload - Extract failed %d %s", status, simplified.toLocal8Bit().constData());
        }
        // The old folder was removed before unpacking, so a folder found here came from this
        // package and not from an earlier one.
        if (!QFileInfo(firmwareFolder).isDir()) {
            if (extracted)
                error += QStringLiteral("Could not extract firmware ");
            TRACE_ERR("Firmware upload failed - Could not extract firmware");
        } else if (extracted) {
            // Both version files are tried even if the first one fails, so the error can name
            // both.
            const bool unitRead = ReadFirstLine(home.filePath(QLatin1String(UNIT_VERSION_FILE)), &newUnitVersion);
            if (!unitRead) {
                error += QStringLiteral("Could not locate Unit version file ");
                TRACE_ERR("Firmware upload failed - Could not locate Unit version file");
            }
            const bool lpcRead = ReadFirstLine(home.filePath(QLatin1String(LPC_VERSION_FILE)), &newLPCVersion);
            if (!lpcRead) {
                error += QStringLiteral("Could not locate LPC version file ");
                TRACE_ERR("Firmware upload failed - Could not locate LPC version file");
            }
            // The only place where success becomes true: the package unpacked, the folder exists
            // and both versions were read.
            success = unitRead && lpcRead;
        }
    }

    if (!success) {
        // Nothing to confirm: the upload is no longer held, and nobody
        // could ever install what it left. A refused package (a wrong or
        // missing check, one that does not unpack) would otherwise stay in
        // the home folder after its uploader has gone, and each such upload
        // could leave another.
        ClearFirmwareFiles();
        InformText(M_ERROR, error.toLatin1().append('\0'), mUploadConnectionId);
        return;
    }
    const QString currentLPC = QString::fromLatin1(mLPCVersion);
    const QByteArray current = QByteArray(UNIT_FIRMWARE_VERSION);
    TRACE_HISTORY("Firmware update: Current Unit Firmware version %s", current.constData());
    TRACE_HISTORY("Firmware update: Current LPC version %s", mLPCVersion);
    TRACE_HISTORY("Firmware update: New Unit Firmware version %s", newUnitVersion.toLatin1().constData());
    TRACE_HISTORY("Firmware update: New LPC version %s", newLPCVersion.toLatin1().constData());
    TRACE_HISTORY("Firmware upload complete - Waiting for confirmation to continue with update");
    // Four zero-terminated strings in a fixed order: current unit, current LPC, new unit, new LPC.
    QByteArray payload;
    AppendText(payload, QString::fromLatin1(current));
    AppendText(payload, currentLPC);
    AppendText(payload, newUnitVersion);
    AppendText(payload, newLPCVersion);
    // Opens the way for BeginUpdate and starts the limited time for the user's answer.
    mReadyReported = true;
    mAnswerWaitTicks = ANSWER_WAIT_TICKS;
    InformText(M_READY, payload, mUploadConnectionId);
}

void cUpdateUploader::BeginUpdate(const cTBNetMessage& message)
{
    if (HeldForAnother(message)) {
        // Told to the confirming connection only: the uploader's
        // application would take it for its own and cancel.
        TRACE_HISTORY("Firmware update confirmation refused: another connection's update is in progress");
        InformError(IN_USE_TEXT, message.mConnectionId);
        return;
    }
    // All of these must hold: the same connection, a correct check, a reported package and no new
    // transfer under way.
    const bool allowed = FromUploader(message) && mAdminAuthorised && mReadyReported && !mFileTransfer;
    if (!allowed) {
        TRACE_HISTORY("Firmware update confirmation refused: no authorised, unpacked upload from this connection");
        InformError(NOT_WAITING_TEXT, message.mConnectionId);
        return;
    }
    // The permission is used up here, so a second confirmation is refused until another upload has
    // been checked and reported.
    mAdminAuthorised = false;
    mReadyReported = false;
    mAnswerWaitTicks = 0;
    TRACE_HISTORY("Firmware update confirmed, starting update...");
    const QDir home(HomeFolder());
    // Only the existence of these files counts here; they are left empty. One that cannot be
    // created is traced and the loop still tries the others.
    for (const char* marker : MARKER_FILES) {
        QFile file(home.filePath(QLatin1String(marker)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            TRACE_ERR("Could not create %s", marker);
        file.close();
    }
}

void cUpdateUploader::CancelUpdate(const cTBNetMessage& message)
{
    if (HeldForAnother(message)) {
        TRACE_ERR("Firmware update cancel from connection %d ignored: another connection's upload is held",
                  int(message.mConnectionId));
        return;
    }
    TRACE_HISTORY("Firmware update cancelled...");
    if (mFileTransfer)
        AbandonTransfer();
    // With the counters off, ActionTick does not go on to unpack or time out a package that is
    // about to be deleted.
    mCheckWaitTicks = 0;
    mAnswerWaitTicks = 0;
    ClearFirmwareFiles();
    mAdminAuthorised = false;
    mReadyReported = false;
}

void cUpdateUploader::ClearFirmwareFiles()
{
    // Removes both the unpacked folder and the package. Neither has to exist, so this can be
    // called at any stage.
    const QDir home(HomeFolder());
    QDir(home.filePath(nFirmwareStaging::FIRMWARE_FOLDER)).removeRecursively();
    QFile::remove(home.filePath(QLatin1String(PACKAGE_NAME)));
}

void cUpdateUploader::AbandonTransfer()
{
    // The transfer object goes first, then the folder it was writing to.
    mFileTransfer.reset();
    QDir(UploadFolder()).removeRecursively();
}

void cUpdateUploader::GiveUp()
{
    // The transfer may already be over, as when the answer times out; then only the package and
    // the state are left to clear. Unlike CancelUpdate, this also forgets who the uploader was.
    if (mFileTransfer) {
        TRACE_HISTORY("Firmware Upload error");
        AbandonTransfer();
    }
    // Nobody is left to confirm the package or to send the check.
    ClearFirmwareFiles();
    mCheckWaitTicks = 0;
    mAnswerWaitTicks = 0;
    mAdminAuthorised = false;
    mReadyReported = false;
    mUploadConnectionId = INVALID_CONNECTION;
    mUploadSource = INVALID_HANDLE;
}

void cUpdateUploader::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    if (connectionId == mUploadConnectionId) {
        if (UploadHeld())
            GiveUp();
        // Whoever gets the id next is not the uploader.
        mUploadConnectionId = INVALID_CONNECTION;
        mAdminAuthorised = false;
        mReadyReported = false;
    }
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cUpdateUploader::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != M_STATUS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The reboot flag comes from the marker file on disk, so it does not depend on this object
    // having handled the confirmation.
    const bool rebootRequired =
        QFileInfo::exists(QDir(HomeFolder()).filePath(QLatin1String(MARKER_FILES[2])));
    QByteArray payload;
    // Result code and reboot flag, one byte each, then the unit version, the LPC version and an
    // empty string, each with its zero, and one more zero byte at the end.
    payload.append(char(mUpdateResultCode));
    payload.append(char(rebootRequired ? 1 : 0));
    AppendText(payload, QString::fromLatin1(UNIT_FIRMWARE_VERSION));
    AppendText(payload, QString::fromLatin1(mLPCVersion));
    AppendText(payload, QString());
    payload.append('\0');
    mMessage.SetLength(UWORD(payload.size()));
    std::memcpy(mMessage.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

void cUpdateUploader::SendReply(const cTBNetMessage& message, bool accepted, const char* cause)
{
    // A refusal with a cause carries a failure payload; a reply without one is empty, and the
    // method alone tells success from failure.
    if (!accepted && cause && cause[0])
        cTBNetFileTransfer::PackFailure(mSystemMessage, cTBNetFileTransfer::FAIL_REFUSED, cause);
    else
        mSystemMessage.SetLength(0);
    mSystemMessage.mConnectionId = message.mConnectionId;
    // Goes back to the object that sent the chunk, not to the subscribers as InformText does.
    mSystemMessage.mDestination = message.mSource;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = accepted ? M_REPLY_OK : M_REPLY_FAIL;
    SyscallSendMessage(mSystemMessage);
}

void cUpdateUploader::InformText(UWORD method, const QByteArray& payload, UWORD connectionId)
{
    mMessage.SetLength(UWORD(payload.size()));
    std::memcpy(mMessage.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    mMessage.mMethod = method;
    // Only subscribers on the given connection receive this, so reports and errors do not reach
    // other clients.
    InformObjectsOnConnection(mMessage, connectionId);
}

void cUpdateUploader::InformError(const char* text, UWORD connectionId)
{
    // The length includes the terminating zero: a text of three characters is sent as four bytes.
    InformText(M_ERROR, QByteArray(text, int(std::strlen(text)) + 1), connectionId);
}
