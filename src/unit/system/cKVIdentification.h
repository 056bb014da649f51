#pragma once
// "Box Identification": the first object a manager application talks to.
// Answers what the unit is and why it may not work (boot status), keeps
// the unit's name in "UnitName.dat", keeps the IP settings and writes them
// as the boot-time network script, holds the TCP MIDI security setting and
// reboots the unit on request.
//
// Runs on the syscall thread; file work is done inside the message handling.
//
// Methods: 0x100 box type, 0x101 boot status, 0x102 firmware version,
// 0x103 unit name, 0x104 set unit name, 0x105 network settings, 0x106 set
// network settings, 0x107 microcontroller version, 0x108 sync file system,
// 0x109 DIP switches, 0x10A reboot; parameter 0x1002 TCP MIDI security
// (0 plain, 1 TLS with login, 2 no server; other values refused), kept in
// "Network Security.cfg" and read at construction, so a change acts at the
// unit core's next start. A missing file is level 0, one that is there but
// damaged level 2.
//
// The name, the settings and the level are taken only once their file is
// written; a level not written sends its sender the stored level back.
//
// Certificate upload (0x1005, file-transfer messages): first the TLS
// certificate, then its private key, each received into a private folder
// made per upload inside the data folder. When the key is complete the two
// are checked as a pair the secure MIDI server can use (cTLSCredentials);
// a usable pair is installed as "key.pem" and "key.key" (owner-only) by
// writing new files beside them and renaming over the old ones, both or
// neither, then 0x1003 is informed. 0x1004 informs a refused pair (the installed files stay as
// they were), a failure or a cancel (0x1006) with its text. Both go only to
// the subscribers on the uploading (or cancelling) connection.
//
// One upload at a time: from its first message until the key is complete
// it belongs to its sender, the connection and handle that started it.
// Another sender's messages are refused (M_REPLY_FAIL), and another
// connection's cancel is ignored, so that nobody's certificate becomes
// part of another's pair; a newer sender on the same connection is refused
// too until the first one's upload ends (its connection cancels it first).
// A message of the sender that is refused, or that cancels its file
// (length 0), ends the upload without a word: the sender stops there, so
// the rest of that pair never comes. An upload whose sender stays silent
// for UPLOAD_IDLE_TICKS, or that is not complete within UPLOAD_WHOLE_TICKS
// of its first message, or whose connection ends, is given up without a
// word and leaves the installed pair as it was; the given-up sender's next
// upload message is refused, as it would be the rest of that upload (its
// key taken for a new certificate).

#include "cStoringNetObject.h"
#include "eHardwareFailure.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ciMX6GPIO;
class cTBNetFileTransfer;

class cKVIdentification : public cStoringNetObject
{
public:
    static constexpr int UNIT_NAME_LENGTH = 16;
    static constexpr int ADDRESS_LENGTH = 15;
    static constexpr int NETWORK_SETTINGS_LENGTH = 49;
    // What a security file that is there but damaged reads as: no server.
    static constexpr UBYTE STRICTEST_TCP_MIDI_SECURITY = 2;
    // 60 s of 20 ms ticks without a message from the uploader.
    static constexpr int UPLOAD_IDLE_TICKS = 3000;
    // 2 minutes of 20 ms ticks for a whole upload, certificate and key: the
    // application sends both within seconds, and a message now and then
    // must not hold the unit for good.
    static constexpr int UPLOAD_WHOLE_TICKS = 6000;

    enum eMethods : UWORD {
        M_GET_BOX_TYPE = 0x100,
        M_GET_BOOT_STATUS = 0x101,
        M_GET_VERSION_STRING = 0x102,
        M_GET_UNIT_NAME = 0x103,
        M_SET_UNIT_NAME = 0x104,
        M_GET_NETWORK_SETTINGS = 0x105,
        M_SET_NETWORK_SETTINGS = 0x106,
        M_GET_LPC_VERSION = 0x107,
        M_SYNC_FS = 0x108,
        M_GET_DIP_SWITCH_SETTINGS = 0x109,
        M_REBOOT = 0x10A,
        M_TCP_MIDI_SECURITY = 0x1002,
        M_SSL_CERT_INSTALLED = 0x1003,
        M_SSL_CERT_UPLOAD_FAILED = 0x1004,
        M_UPLOAD_SSL_CERT = 0x1005,
        M_CANCEL_UPLOAD_SSL_CERT = 0x1006
    };

    cKVIdentification(const ciMX6GPIO* gpio, const char* lpcVersion, eHardwareFailure bootStatus);
    ~cKVIdentification() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // Takes at most 16 characters and writes the unit-name file; the name is
    // taken only when written (false, traced, and the stored name kept when
    // not).
    bool SetUnitName(const char* name);
    const char* GetUnitName() const { return mUnitName; }
    // The unit root learns a later failure (FPGA programming) after this
    // object exists; enquiries answer the code set last.
    void SetBootStatus(eHardwareFailure status) { mBootStatus = status; }
    eHardwareFailure GetBootStatus() const { return mBootStatus; }
    UBYTE GetTCPMIDISecurity() const { return mTCPMIDISecurity; }
    bool GetDHCP() const { return mDHCP; }
    const char* GetIPAddress() const { return mIPAddress; }
    const char* GetNetmask() const { return mNetmask; }
    const char* GetGateway() const { return mGateway; }

    // The script text for the present settings.
    QByteArray NetworkSettingsScript() const;
    // Present, called by nothing: loads the settings from the script.
    void ReadNetworkSettingsFromFile();

    // The private folder an upload is received into.
    static QString UploadFolder();
    const QString& GetCertificateFileName() const { return mCertificateFileName; }
    const QString& GetKeyFileName() const { return mKeyFileName; }

private:
    void LoadUnitName();
    bool ReadUnitNameFromFile();
    bool WriteUnitNameToFile(const char* name);
    void InitialiseToDefaultNetworkSettings();
    void LoadTCPMIDISecurity();
    bool WriteTCPMIDISecurity(UBYTE level) const;
    void SetNetworkSettings(const cTBNetMessage& message);
    bool WriteNetworkSettingsToFile();
    void Reply(const cTBNetMessage& request, const QByteArray& payload, UWORD method = M_REPLY_OK);
    void UploadSSLCert(cTBNetMessage& message);
    void CancelUploadSSLCert(const cTBNetMessage& message);
    bool UploadInProgress() const { return mCertificateTransfer || !mCertificateFileName.isEmpty(); }
    bool InstallUploadedSSLCert();
    void EndUpload();
    // Informs the result to the subscribers on connectionId only.
    void InformUploadSSLCertResult(bool success, const char* text, UWORD connectionId);

    const ciMX6GPIO* mGPIO;
    char mLPCVersion[16];
    eHardwareFailure mBootStatus;
    char mUnitName[UNIT_NAME_LENGTH + 1];
    bool mDHCP = false;
    char mIPAddress[ADDRESS_LENGTH + 1];
    char mNetmask[ADDRESS_LENGTH + 1];
    char mGateway[ADDRESS_LENGTH + 1];
    UBYTE mTCPMIDISecurity = 0;
    std::unique_ptr<cTBNetFileTransfer> mCertificateTransfer;
    QString mCertificateFileName;
    QString mKeyFileName;
    // The sender (connection and handle) whose upload is in progress, its
    // ticks of silence and its ticks since its first message.
    UWORD mUploadConnectionId = INVALID_CONNECTION;
    UWORD mUploadSource = INVALID_HANDLE;
    int mUploadIdleTicks = 0;
    int mUploadTicks = 0;
    // The sender whose upload was given up for silence, until its next
    // upload message (refused), its connection's cancel, or its
    // connection's end.
    UWORD mGivenUpConnectionId = INVALID_CONNECTION;
    UWORD mGivenUpSource = INVALID_HANDLE;
};
