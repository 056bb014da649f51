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
// One upload at a time: from its first chunk until its report it belongs to
// the connection that started it. Chunks from anyone else are refused, and
// another connection's cancel or check is ignored (a wrong password is not
// told to everyone then, as the uploader's application would take it for
// its own). An upload whose sender stays silent for UPLOAD_IDLE_TICKS is
// given up, like one whose connection ends: the partial package goes and
// the next upload may come from anyone.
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
    void SendReply(const cTBNetMessage& message, bool accepted);
    void InformText(UWORD method, const QByteArray& payload);
    bool FromUploader(const cTBNetMessage& message) const;
    // An upload runs from its first chunk until its report (the wait for
    // the check included); it is then the uploader's alone.
    bool UploadRunning() const { return mFileTransfer || mCheckWaitTicks > 0; }
    bool RunningForAnother(const cTBNetMessage& message) const;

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
    // Ticks since the uploader's last chunk, while a transfer is open.
    int mUploadIdleTicks = 0;

    cTBNetMessage mMessage;
};
