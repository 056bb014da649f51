#pragma once
// "Update Uploader": receives a unit firmware package from the application,
// checks the administrator password that comes with it, unpacks the package
// and offers its versions; on confirmation it leaves the marker files by
// which the unit's operating system installs the package at the next start.
//
// Parameters (method 0x1000 + n):
//   0 confirm, 1 cancel, 2 upload (file-transfer messages, each answered
//   M_REPLY_OK / M_REPLY_FAIL), 3 ready (four Latin-1 texts: current unit,
//   current microcontroller, new unit, new microcontroller version), 4 error
//   text, 5 administrator check (ULONG scrambled password), 6 status after
//   a restart (UBYTE result code, UBYTE reboot still required, current unit
//   version, current microcontroller version, empty text, one spare byte).
//
// Everything lives in the unit's home folder (cFileLocations::
// UnitHomeDirectory): the package always as "Firmware.tar.xz", the unpacked
// "Firmware" folder and the markers. The package is never run: it is
// unpacked into a private staging folder and checked (nFirmwareStaging).
//
// Authorisation is bound to the upload: the check counts only from the
// connection that uploads, the flag is cleared when a new upload starts, on
// cancel and on confirm, and confirm writes markers only after a ready
// report for an authorised upload from that same connection. When the last
// chunk arrives before the application's check (the check follows the first
// chunk, so a short package can overtake it), the report waits up to
// CHECK_WAIT_TICKS for the check.
//
// One upload at a time: from its first chunk until it is confirmed or
// cancelled it belongs to the connection that started it. Chunks, a
// confirm, a cancel and a check from anyone else are refused, and the
// refusal is told to the refused connection alone. The ready report and
// every error are informed only to the subscribers on the connection they
// are about (the uploader's, or the refused sender's): another
// connection's application would take them for its own.
//
// Bounds, so that nobody holds the unit for good: an upload whose sender
// stays silent for UPLOAD_IDLE_TICKS, or that is not complete within
// UploadTickBound of its announced size (a least rate of
// LEAST_BYTES_PER_SECOND after UPLOAD_GRACE_TICKS), is given up like one
// whose connection ends: the partial package goes and the next upload may
// come from anyone. A ready upload not confirmed or cancelled within
// ANSWER_WAIT_TICKS is given up too: its files go and its connection is
// told. An upload that ends in an error report (refused check, a package
// that does not unpack) leaves no package or unpacked folder either.
//
// Syscall thread only.

#include "cNetObject.h"

#include <QObject>
#include <QString>

#include <memory>

class cTBNetFileTransfer;
class cUserProfileManager;

class cUpdateUploader : public QObject, public cNetObject
{
public:
    static constexpr int VERSION_LENGTH = 12;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 7;
    static constexpr UWORD M_CONFIRM = 0x1000;
    static constexpr UWORD M_CANCEL = 0x1001;
    static constexpr UWORD M_UPLOAD = 0x1002;
    static constexpr UWORD M_READY = 0x1003;
    static constexpr UWORD M_ERROR = 0x1004;
    static constexpr UWORD M_ADMIN_CHECK = 0x1005;
    static constexpr UWORD M_STATUS = 0x1006;
    // 10 s of 20 ms ticks.
    static constexpr int CHECK_WAIT_TICKS = 500;
    // 60 s of 20 ms ticks without a chunk from the uploader.
    static constexpr int UPLOAD_IDLE_TICKS = 3000;
    // The whole upload: 2 minutes, plus the announced package's size at
    // 32 KiB/s (a 100 MB package may take about 55 minutes).
    static constexpr int UPLOAD_GRACE_TICKS = 6000;
    static constexpr qint64 LEAST_BYTES_PER_SECOND = 32 * 1024;
    // 10 minutes of 20 ms ticks for the user to confirm or cancel a ready
    // upload.
    static constexpr int ANSWER_WAIT_TICKS = 30000;
    static const char* const ANSWER_TIMED_OUT_TEXT;
    static const char* const NOT_WAITING_TEXT;
    static const char* const IN_USE_TEXT;

    // Ticks a whole upload of an announced size (bytes) may take.
    static int UploadTickBound(qint64 announcedSize);

    static const char* const UNIT_FIRMWARE_VERSION;
    static const char* const PACKAGE_NAME;
    static const char* const MARKER_FILES[3];

    cUpdateUploader(const char* microcontrollerVersion, cUserProfileManager* profiles);
    ~cUpdateUploader() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    const char* GetMicrocontrollerVersion() const { return mLPCVersion; }
    cUserProfileManager* GetUserProfiles() const { return mUserProfiles; }

private:
    void UploadChunk(cTBNetMessage& message);
    void CheckAdminAuthorisation(const cTBNetMessage& message);
    void ExtractAndNotify(bool uploadSucceeded);
    void BeginUpdate(const cTBNetMessage& message);
    void CancelUpdate(const cTBNetMessage& message);
    void ClearFirmwareFiles();
    void AbandonTransfer();
    // A refusal with a cause carries it as a file transfer's failure
    // payload (kind FAIL_REFUSED, the text with its NUL).
    void SendReply(const cTBNetMessage& message, bool accepted, const char* cause = nullptr);
    // Informs the subscribers of the parameter on one connection only.
    void InformText(UWORD method, const QByteArray& payload, UWORD connectionId);
    void InformError(const char* text, UWORD connectionId);
    bool FromUploader(const cTBNetMessage& message) const;
    // An upload is held from its first chunk until its report (the wait for
    // the check included) and, once ready, until the uploader's answer; it
    // is the uploader's alone meanwhile.
    bool UploadHeld() const { return mFileTransfer || mCheckWaitTicks > 0 || mAnswerWaitTicks > 0; }
    bool HeldForAnother(const cTBNetMessage& message) const;
    // Gives up the held upload (bound passed, connection ended): its files
    // go and anyone may upload next.
    void GiveUp();

    static QString HomeFolder();
    static QString UploadFolder();

    cUserProfileManager* mUserProfiles;
    std::unique_ptr<cTBNetFileTransfer> mFileTransfer;
    char mLPCVersion[VERSION_LENGTH + 1];
    bool mAdminAuthorised = false;
    UBYTE mUpdateResultCode = 0;

    // The connection and sender of the current or last upload.
    UWORD mUploadConnectionId = INVALID_CONNECTION;
    UWORD mUploadSource = INVALID_HANDLE;
    // A check from the uploading connection arrived since the upload began.
    bool mCheckReceived = false;
    // The last unpacking ended in the ready report.
    bool mReadyReported = false;
    // Ticks left to wait for the check of a finished upload; 0 when not
    // waiting.
    int mCheckWaitTicks = 0;
    // Ticks since the uploader's last chunk, and since its first, while a
    // transfer is open; the bound on the latter.
    int mUploadIdleTicks = 0;
    int mUploadTicks = 0;
    int mUploadTickBound = 0;
    // Ticks left for the uploader to confirm or cancel a ready upload; 0
    // when none waits.
    int mAnswerWaitTicks = 0;

    cTBNetMessage mMessage;
};
