#include "cKVIdentification.h"

#include "DiskUtilities.h"
#include "ParameterEncodings.h"
#include "ShellCommands.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cFileLocations.h"
#include "cTBNetFileTransfer.h"
#include "ciMX6GPIO.h"
#include "midi/cTLSCredentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

const char* const MODEL = "ZRM-64-Unit";
const char* const FIRMWARE_VERSION = "V1.03 - Rev. 62957";
constexpr int BOX_TYPE_LENGTH = 31;
constexpr int VERSION_STRING_LENGTH = 19;
constexpr int UNIT_NAME_PAYLOAD = 17;
constexpr int LPC_VERSION_PAYLOAD = 13;
constexpr int FIELD_LENGTH = 16;

// Plain dotted-quad IPv4: four decimal numbers 0-255, digits and dots only.
// The script is run by a shell, so nothing else may reach it.
bool IsDottedQuad(const char* text)
{
    int parts = 0;
    const char* p = text;
    while (true) {
        int digits = 0;
        int value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (++digits > 3)
                return false;
            ++p;
        }
        if (digits == 0 || value > 255)
            return false;
        ++parts;
        if (*p == '\0')
            return parts == 4;
        if (*p != '.' || parts == 4)
            return false;
        ++p;
    }
}

// A 16-byte field of the settings message: its first 15 characters, with
// trailing blanks turned into NULs.
void TakeAddressField(const cTBNetMessage& message, int offset, char* field)
{
    std::memset(field, 0, cKVIdentification::ADDRESS_LENGTH + 1);
    for (int i = 0; i < cKVIdentification::ADDRESS_LENGTH; ++i)
        field[i] = char(message.GetDataBufferUBYTE(offset + i));
    for (int i = cKVIdentification::ADDRESS_LENGTH - 1; i >= 0 && (field[i] == ' ' || field[i] == '\0'); --i)
        field[i] = '\0';
}

// A stored address as a blank-padded 16-byte field.
void PutAddressField(QByteArray& payload, const char* field)
{
    QByteArray bytes(field, int(strnlen(field, FIELD_LENGTH)));
    bytes = bytes.leftJustified(FIELD_LENGTH, ' ', true);
    payload.append(bytes);
}

} // namespace

cKVIdentification::cKVIdentification(const ciMX6GPIO* gpio, const char* lpcVersion, eHardwareFailure bootStatus)
    : cStoringNetObject("Box Identification", 7, true, false)
    , mGPIO(gpio)
    , mBootStatus(bootStatus)
{
    std::memset(mLPCVersion, 0, sizeof mLPCVersion);
    strlcpy(mLPCVersion, lpcVersion ? lpcVersion : "Unknown", sizeof mLPCVersion);
    LoadUnitName();
    InitialiseToDefaultNetworkSettings();
    LoadTCPMIDISecurity();
}

cKVIdentification::~cKVIdentification()
{
    Unregister();
    EndUpload();
}

// ---- unit name ---------------------------------------------------------------

void cKVIdentification::LoadUnitName()
{
    std::memset(mUnitName, 0, sizeof mUnitName);
    strlcpy(mUnitName, "Offline", sizeof mUnitName);
    if (QFileInfo::exists(cFileLocations::UnitNameFilePath()))
        ReadUnitNameFromFile();
    else
        WriteUnitNameToFile(mUnitName);
    TRACE("Unit name- %s\r", mUnitName);
}

bool cKVIdentification::ReadUnitNameFromFile()
{
    QFile file(cFileLocations::UnitNameFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        TRACE_ERR("Could not open file %s", qPrintable(file.fileName()));
        return false;
    }
    const QByteArray line = QTextStream(&file).readLine().left(UNIT_NAME_LENGTH).toLocal8Bit();
    std::memset(mUnitName, 0, sizeof mUnitName);
    strlcpy(mUnitName, line.constData(), sizeof mUnitName);
    return true;
}

bool cKVIdentification::WriteUnitNameToFile(const char* name)
{
    const QString path = cFileLocations::UnitNameFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the file and renamed over it: the stored name stays
    // whole until the new one is complete.
    // commit() alone does not see a failed flush of the file's buffer (a
    // full disk): flushed first, a failure drops the temporary file.
    QSaveFile file(path);
    const qint64 length = qint64(strnlen(name, UNIT_NAME_LENGTH));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(name, length) != length || !file.flush()
        || !file.commit()) {
        TRACE_ERR("Could not write file %s", qPrintable(path));
        return false;
    }
    return true;
}

bool cKVIdentification::SetUnitName(const char* name)
{
    char text[UNIT_NAME_LENGTH + 1] = {};
    if (name)
        std::strncpy(text, name, UNIT_NAME_LENGTH);
    // The name in memory is the stored one: a name not written is not taken.
    if (!WriteUnitNameToFile(text))
        return false;
    std::memcpy(mUnitName, text, sizeof mUnitName);
    return true;
}

// ---- TCP MIDI security -------------------------------------------------------

// The file holds the level as one digit and a line end. A missing file is
// level 0. A file that is there but cannot be read or holds no level from 0
// to 2 is traced and read as level 2, no server: a damaged file never opens
// the unit wider than it was set, and the level shown lets the user choose
// again.
void cKVIdentification::LoadTCPMIDISecurity()
{
    mTCPMIDISecurity = 0;
    QFile file(cFileLocations::NetworkSecuritySettingsFilePath());
    if (!QFileInfo::exists(file.fileName()))
        return;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.read(16).trimmed();
        if (text.size() == 1 && text[0] >= '0' && text[0] <= '2') {
            mTCPMIDISecurity = UBYTE(text[0] - '0');
            return;
        }
    }
    mTCPMIDISecurity = STRICTEST_TCP_MIDI_SECURITY;
    TRACE_ERR("TCP MIDI security file %s is unreadable or holds no level from 0 to 2; level %d",
              qPrintable(file.fileName()), int(mTCPMIDISecurity));
}

bool cKVIdentification::WriteTCPMIDISecurity(UBYTE level) const
{
    const QString path = cFileLocations::NetworkSecuritySettingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old file stays in place until the new one is complete.
    QSaveFile out(path);
    const QByteArray text = QByteArray::number(int(level)) + '\n';
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.flush() || !out.commit()) {
        TRACE_ERR("Could not write %s", qPrintable(path));
        return false;
    }
    SyncFS();
    return true;
}

// ---- network settings --------------------------------------------------------

void cKVIdentification::InitialiseToDefaultNetworkSettings()
{
    mDHCP = false;
    std::memset(mIPAddress, 0, sizeof mIPAddress);
    std::memset(mNetmask, 0, sizeof mNetmask);
    std::memset(mGateway, 0, sizeof mGateway);
    strlcpy(mIPAddress, "192.168.1.90", sizeof mIPAddress);
    strlcpy(mNetmask, "255.255.255.0", sizeof mNetmask);
    strlcpy(mGateway, "192.168.1.254", sizeof mGateway);
}

void cKVIdentification::SetNetworkSettings(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, NETWORK_SETTINGS_LENGTH)) {
        TRACE_ERR("Network settings refused: %d bytes, %d needed", int(message.GetLength()),
                  NETWORK_SETTINGS_LENGTH);
        return;
    }
    const bool dhcp = UBYTEToBool(message.GetDataBufferUBYTE(0));
    struct {
        bool mDHCP;
        char mIPAddress[ADDRESS_LENGTH + 1];
        char mNetmask[ADDRESS_LENGTH + 1];
        char mGateway[ADDRESS_LENGTH + 1];
    } old;
    old.mDHCP = mDHCP;
    std::memcpy(old.mIPAddress, mIPAddress, sizeof old.mIPAddress);
    std::memcpy(old.mNetmask, mNetmask, sizeof old.mNetmask);
    std::memcpy(old.mGateway, mGateway, sizeof old.mGateway);
    if (!dhcp) {
        char fields[3][ADDRESS_LENGTH + 1];
        for (int i = 0; i < 3; ++i) {
            TakeAddressField(message, 1 + FIELD_LENGTH * i, fields[i]);
            if (!IsDottedQuad(fields[i])) {
                TRACE_ERR("Network settings refused: address field %d is not a dotted-quad IPv4 address", i + 1);
                return;
            }
        }
        std::memcpy(mIPAddress, fields[0], sizeof mIPAddress);
        std::memcpy(mNetmask, fields[1], sizeof mNetmask);
        std::memcpy(mGateway, fields[2], sizeof mGateway);
    }
    mDHCP = dhcp;
    // The settings in memory are the stored ones: those not written are
    // dropped again.
    if (!WriteNetworkSettingsToFile()) {
        mDHCP = old.mDHCP;
        std::memcpy(mIPAddress, old.mIPAddress, sizeof mIPAddress);
        std::memcpy(mNetmask, old.mNetmask, sizeof mNetmask);
        std::memcpy(mGateway, old.mGateway, sizeof mGateway);
    }
}

QByteArray cKVIdentification::NetworkSettingsScript() const
{
    const QString prefixTemplate = QStringLiteral("%1");
    const QByteArray dhcpPrefix = prefixTemplate.arg(mDHCP ? "" : "#").toLatin1();
    const QByteArray staticPrefix = prefixTemplate.arg(mDHCP ? "#" : "").toLatin1();
    QByteArray script;
    script += "# This bash file resets your network configuration settings on boot up.\n";
    script += "#!/bin/bash \n\n";
    script += dhcpPrefix + "/sbin/udhcpc eth0" + " --background" + "\n";
    script += staticPrefix + "ifconfig eth0" + " " + mIPAddress + " " + "netmask" + " " + mNetmask + " " + "up"
              + "\n";
    script += staticPrefix + "route add default gw" + " " + mGateway + " " + "eth0" + "\n";
    return script;
}

bool cKVIdentification::WriteNetworkSettingsToFile()
{
    QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
    const QString scriptPath = cFileLocations::NetworkSettingsFilePath();
    const QString tempPath = cFileLocations::TempNetworkSettingsFilePath();
    const QString oldPath = QFileInfo(scriptPath).absolutePath() + QStringLiteral("/networking.old");

    QFile temp(tempPath);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        TRACE_ERR("Could not open file, %s, for writing", qPrintable(tempPath));
        return false;
    }
    const QByteArray script = NetworkSettingsScript();
    bool written = temp.write(script) == script.size() && temp.flush();
    temp.close();
    written = written && temp.error() == QFileDevice::NoError;
    if (!written) {
        TRACE_ERR("Could not open file, %s, for writing", qPrintable(tempPath));
        QFile::remove(tempPath);
        return false;
    }

    // A backup left by an interrupted earlier write would block the rename.
    if (QFileInfo::exists(oldPath))
        QFile::remove(oldPath);
    const bool hadScript = QFileInfo::exists(scriptPath);
    if (hadScript && !QFile::rename(scriptPath, oldPath)) {
        TRACE_ERR("Could not rename network settings file");
        QFile::remove(tempPath);
        return false;
    }
    if (!QFile::rename(tempPath, scriptPath)) {
        if (hadScript)
            QFile::rename(oldPath, scriptPath);
        QFile::remove(tempPath);
        TRACE_ERR("Could not rename temp network settings file");
        return false;
    }
    QFile::remove(oldPath);
    SyncFS();
    return true;
}

void cKVIdentification::ReadNetworkSettingsFromFile()
{
    const QString path = cFileLocations::NetworkSettingsFilePath();
    if (!QFileInfo::exists(path)) {
        TRACE_ERR("Cannot find Network Settings file. Will now create the file and write default settings to it...");
        InitialiseToDefaultNetworkSettings();
        WriteNetworkSettingsToFile();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        TRACE_ERR("Could not open Network Settings file %s. Going to use default settings...", qPrintable(path));
        InitialiseToDefaultNetworkSettings();
        return;
    }
    char* fields[3] = {mIPAddress, mNetmask, mGateway};
    for (char* f : fields) {
        std::memset(f, ' ', ADDRESS_LENGTH);
        f[ADDRESS_LENGTH] = '\0';
    }
    // Up to 15 characters starting one after the end of key, ending before
    // the next blank.
    auto take = [](const QByteArray& line, const char* key, char* field) {
        const int at = line.indexOf(key);
        if (at < 0)
            return;
        const QByteArray rest = line.mid(at + int(strlen(key)) + 1);
        const int blank = rest.indexOf(' ');
        const QByteArray value = (blank < 0 ? rest : rest.left(blank)).trimmed().left(ADDRESS_LENGTH);
        std::memset(field, 0, ADDRESS_LENGTH + 1);
        std::memcpy(field, value.constData(), size_t(value.size()));
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(1024);
        if (line.contains("/sbin/udhcpc eth0"))
            mDHCP = !line.startsWith('#');
        take(line, "ifconfig eth0", mIPAddress);
        take(line, "netmask", mNetmask);
        take(line, "route add default gw", mGateway);
    }
}

// ---- messages ----------------------------------------------------------------

void cKVIdentification::Reply(const cTBNetMessage& request, const QByteArray& payload, UWORD method)
{
    mSystemMessage.SetLength(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(mSystemMessage.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    mSystemMessage.mConnectionId = request.mConnectionId;
    mSystemMessage.mDestination = request.mSource;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = method;
    SyscallSendMessage(mSystemMessage);
}

void cKVIdentification::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_GET_BOX_TYPE: {
        char text[BOX_TYPE_LENGTH] = {};
        snprintf(text, sizeof text, "%s %s", MODEL, FIRMWARE_VERSION);
        Reply(message, QByteArray(text, sizeof text));
        return;
    }
    case M_GET_BOOT_STATUS:
        Reply(message, QByteArray(1, char(mBootStatus)));
        return;
    case M_GET_VERSION_STRING:
        Reply(message, QByteArray(FIRMWARE_VERSION, VERSION_STRING_LENGTH));
        return;
    case M_GET_UNIT_NAME: {
        QByteArray payload(UNIT_NAME_PAYLOAD, '\0');
        std::memcpy(payload.data(), mUnitName, strnlen(mUnitName, UNIT_NAME_LENGTH));
        Reply(message, payload);
        return;
    }
    case M_SET_UNIT_NAME: {
        if (message.GetLength() == 0) {
            TRACE_ERR("Unit name refused: empty payload");
            return;
        }
        // Only what lies inside the payload, up to its first NUL.
        const char* text = reinterpret_cast<const char*>(message.GetDataBuffer());
        const size_t length = strnlen(text, message.GetLength());
        char name[UNIT_NAME_LENGTH + 1] = {};
        std::memcpy(name, text, length < size_t(UNIT_NAME_LENGTH) ? length : size_t(UNIT_NAME_LENGTH));
        SetUnitName(name);
        return;
    }
    case M_GET_NETWORK_SETTINGS: {
        QByteArray payload(1, char(BoolToUBYTE(mDHCP)));
        PutAddressField(payload, mIPAddress);
        PutAddressField(payload, mNetmask);
        PutAddressField(payload, mGateway);
        Reply(message, payload);
        return;
    }
    case M_SET_NETWORK_SETTINGS:
        SetNetworkSettings(message);
        return;
    case M_GET_LPC_VERSION: {
        QByteArray payload(LPC_VERSION_PAYLOAD, '\0');
        std::memcpy(payload.data(), mLPCVersion, strnlen(mLPCVersion, LPC_VERSION_PAYLOAD - 1));
        Reply(message, payload);
        return;
    }
    case M_SYNC_FS:
        SyncFS();
        return;
    case M_GET_DIP_SWITCH_SETTINGS: {
        QByteArray payload;
        for (int i = 0; i < ciMX6GPIO::NUMBER_OF_DIP_SWITCHES; ++i)
            payload.append(char(mGPIO && mGPIO->GetDIPSwitch(i) ? 1 : 0));
        Reply(message, payload);
        return;
    }
    case M_REBOOT: {
        QString error;
        if (!RunShellCommand(QStringLiteral("reboot"), nullptr, nullptr, &error))
            TRACE_ERR("Reboot failed: %s", qPrintable(error));
        return;
    }
    case M_UPLOAD_SSL_CERT:
        UploadSSLCert(message);
        return;
    case M_CANCEL_UPLOAD_SSL_CERT:
        CancelUploadSSLCert(message);
        return;
    case M_TCP_MIDI_SECURITY: {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("TCP MIDI security refused: empty payload");
            return;
        }
        const UBYTE level = message.GetDataBufferUBYTE(0);
        if (level > 2) {
            TRACE_ERR("TCP MIDI security refused: level %d", int(level));
            return;
        }
        // Kept for the next start of the unit core, which is when it acts:
        // taken and passed on only once written. A level not written sends
        // the sender the stored one back.
        if (!WriteTCPMIDISecurity(level)) {
            SyncSender(message);
            return;
        }
        mTCPMIDISecurity = level;
        InformOtherObjects(message);
        return;
    }
    default:
        cNetObject::EntrypointMessage(message);
    }
}

void cKVIdentification::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                        UWORD sourceMethod)
{
    if (sourceMethod != M_TCP_MIDI_SECURITY) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(mTCPMIDISecurity, 0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

// ---- certificate upload --------------------------------------------------------

namespace {

// Writes contents to a new file "<target>.new" with the given permissions
// set before any byte is written; false (and nothing left behind) on
// failure.
bool WriteBeside(const QByteArray& contents, const QString& target, QFileDevice::Permissions permissions)
{
    const QString temporary = target + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QFile::remove(temporary);
        return false;
    }
    bool ok = out.setPermissions(permissions) && out.write(contents) == contents.size() && out.flush();
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok)
        QFile::remove(temporary);
    return ok;
}

// At most one byte more than a credentials file may hold, so that a file
// too large is seen without reading all of it; empty when unreadable.
QByteArray ReadUploadedFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(cTLSCredentials::MAX_FILE_SIZE + 1) : QByteArray();
}

// Replaces target by "<target>.new" in one step: the old file stays in
// place until the new one is complete.
bool RenameOver(const QString& target)
{
    const QByteArray from = QFile::encodeName(target + QStringLiteral(".new"));
    const QByteArray to = QFile::encodeName(target);
    return std::rename(from.constData(), to.constData()) == 0;
}

// Puts "<key>.new" and "<certificate>.new" in place of key and certificate,
// both or neither: the old key is kept as a second name ("<key>.old", a
// hard link) until the certificate is in place, and goes back when the
// certificate's rename fails, so that the server never finds a key beside
// a certificate it does not belong to.
bool InstallPair(const QString& key, const QString& certificate)
{
    const QByteArray keyName = QFile::encodeName(key);
    const QByteArray oldKey = QFile::encodeName(key + QStringLiteral(".old"));
    ::unlink(oldKey.constData());
    const bool hadKey = QFileInfo::exists(key);
    if (hadKey && ::link(keyName.constData(), oldKey.constData()) != 0) {
        TRACE_ERR("Could not keep the installed TLS key aside");
        return false;
    }
    if (!RenameOver(key)) {
        ::unlink(oldKey.constData());
        return false;
    }
    if (RenameOver(certificate)) {
        ::unlink(oldKey.constData());
        return true;
    }
    const bool restored = hadKey ? std::rename(oldKey.constData(), keyName.constData()) == 0
                                 : ::unlink(keyName.constData()) == 0;
    if (!restored)
        TRACE_ERR("Could not put the installed TLS key back: %s", hadKey ? oldKey.constData() : keyName.constData());
    return false;
}

} // namespace

QString cKVIdentification::UploadFolder()
{
    return cFileLocations::DataDirectory() + QStringLiteral("tempSSL");
}

void cKVIdentification::UploadSSLCert(cTBNetMessage& message)
{
    const bool sender = message.mConnectionId == mUploadConnectionId && message.mSource == mUploadSource;
    const bool givenUp = message.mConnectionId == mGivenUpConnectionId && message.mSource == mGivenUpSource;
    if (givenUp) {
        mGivenUpConnectionId = INVALID_CONNECTION;
        mGivenUpSource = INVALID_HANDLE;
    }
    if (UploadInProgress() && !sender) {
        TRACE_ERR("Certificate upload message from handle %d on connection %d refused: handle %d on connection %d "
                  "is uploading",
                  int(message.mSource), int(message.mConnectionId), int(mUploadSource), int(mUploadConnectionId));
        Reply(message, QByteArray(), M_REPLY_FAIL);
        return;
    }
    if (givenUp) {
        TRACE_ERR("Certificate upload message from handle %d on connection %d refused: its upload was given up",
                  int(message.mSource), int(message.mConnectionId));
        Reply(message, QByteArray(), M_REPLY_FAIL);
        return;
    }
    if (message.GetLength() == 0) {
        // The sender cancels its file: the pair cannot be completed, and
        // a certificate kept would take the next upload's certificate as
        // its key.
        if (UploadInProgress()) {
            TRACE_ERR("Certificate upload from handle %d on connection %d cancelled by its sender",
                      int(message.mSource), int(message.mConnectionId));
            EndUpload();
        }
        Reply(message, QByteArray(), M_REPLY_OK);
        return;
    }
    // A file's header announces its size (ULONG at 4): one larger than a
    // certificate or key may be is refused before a byte of it is written,
    // and the pair with it. The transfer writes no more than announced.
    // The refusal carries the text the check at installation would give
    // (a file transfer's failure payload: kind, then the text with its NUL),
    // which the sender shows; a sender that reads only the method still
    // stops.
    const bool header = !mCertificateTransfer || !mCertificateTransfer->IsHeaderDone();
    if (header && message.HasBytes(0, 8) && qint64(message.GetDataBufferULONG(4)) > cTLSCredentials::MAX_FILE_SIZE) {
        TRACE_ERR("Certificate upload from handle %d on connection %d refused: a file of %lu bytes announced",
                  int(message.mSource), int(message.mConnectionId),
                  static_cast<unsigned long>(message.GetDataBufferULONG(4)));
        // The first file of a pair is its certificate, the second its key.
        const bool key = !mCertificateFileName.isEmpty();
        const char* text = cTLSCredentials::ResultText(key ? cTLSCredentials::KEY_TOO_LARGE
                                                           : cTLSCredentials::CERTIFICATE_TOO_LARGE);
        QByteArray refusal(1, char(cTBNetFileTransfer::FAIL_REFUSED));
        refusal.append(text, int(std::strlen(text)) + 1);
        Reply(message, refusal, M_REPLY_FAIL);
        EndUpload();
        return;
    }
    if (!UploadInProgress()) {
        mUploadConnectionId = message.mConnectionId;
        mUploadSource = message.mSource;
        mUploadTicks = 0;
        RequestTick();
    }
    mUploadIdleTicks = 0;
    const QString folder = UploadFolder();
    if (mCertificateFileName.isEmpty() && !mCertificateTransfer) {
        // First message of an upload: a fresh private folder.
        RecursivelyRemoveDirectory(folder);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (!mCertificateTransfer)
        mCertificateTransfer.reset(cTBNetFileTransfer::Construct());
    const bool starting = !mCertificateTransfer->IsHeaderDone();
    QString name;
    const bool accepted = mCertificateTransfer->UnpackMessage(message, QDir(folder), QString(), &name);
    Reply(message, QByteArray(), accepted ? M_REPLY_OK : M_REPLY_FAIL);
    if (!accepted) {
        // The sender stops at the refusal (a header refused, a file the
        // volume refused or that came cut), so the rest of the pair never
        // comes: its next upload starts again with the certificate in a
        // fresh folder, and nobody else waits for this one.
        EndUpload();
        return;
    }
    if (starting && mCertificateTransfer->IsHeaderDone()) {
        if (mCertificateFileName.isEmpty())
            mCertificateFileName = name;
        else
            mKeyFileName = name;
    }
    if (!mCertificateTransfer->IsComplete())
        return;
    mCertificateTransfer.reset();
    if (mKeyFileName.isEmpty())
        return;
    InstallUploadedSSLCert();
    EndUpload();
}

bool cKVIdentification::InstallUploadedSSLCert()
{
    const QDir folder(UploadFolder());
    // What was checked is what is installed: the certificate and key the
    // server will present, as parsed, in PEM (never another block of the
    // uploaded text); a refused pair leaves the installed one as it was.
    const QByteArray certificatePem = ReadUploadedFile(folder.filePath(mCertificateFileName));
    const QByteArray keyPem = ReadUploadedFile(folder.filePath(mKeyFileName));
    cTLSCredentials credentials;
    const cTLSCredentials::eResult checked = credentials.Check(certificatePem, keyPem);
    if (checked != cTLSCredentials::OK) {
        TRACE_ERR("Uploaded TLS certificate and key not installed: %s", cTLSCredentials::ResultText(checked));
        InformUploadSSLCertResult(false, cTLSCredentials::ResultText(checked), mUploadConnectionId);
        return false;
    }
    const QString key = cFileLocations::TLSKeyFilePath();
    const QString certificate = cFileLocations::TLSCertificateFilePath();
    QDir().mkpath(QFileInfo(key).absolutePath());
    const bool written =
        WriteBeside(credentials.GetKey().toPem(), key, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && WriteBeside(credentials.GetCertificate().toPem(), certificate,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                           | QFileDevice::ReadOther);
    const bool installed = written && InstallPair(key, certificate);
    QFile::remove(key + QStringLiteral(".new"));
    QFile::remove(certificate + QStringLiteral(".new"));
    if (installed)
        InformUploadSSLCertResult(true, "", mUploadConnectionId);
    else
        InformUploadSSLCertResult(false, "Failed to install uploaded files", mUploadConnectionId);
    return installed;
}

void cKVIdentification::CancelUploadSSLCert(const cTBNetMessage& message)
{
    // The connection's word, from whichever of its objects: the page's
    // cancel comes from the page, not from its file sender.
    if (UploadInProgress() && message.mConnectionId != mUploadConnectionId) {
        TRACE_ERR("Certificate upload cancel from connection %d ignored: connection %d is uploading",
                  int(message.mConnectionId), int(mUploadConnectionId));
        return;
    }
    if (message.mConnectionId == mGivenUpConnectionId) {
        mGivenUpConnectionId = INVALID_CONNECTION;
        mGivenUpSource = INVALID_HANDLE;
    }
    EndUpload();
    InformUploadSSLCertResult(false, "Upload Cancelled", message.mConnectionId);
}

void cKVIdentification::EndUpload()
{
    mCertificateTransfer.reset();
    mCertificateFileName.clear();
    mKeyFileName.clear();
    mUploadConnectionId = INVALID_CONNECTION;
    mUploadSource = INVALID_HANDLE;
    mUploadIdleTicks = 0;
    mUploadTicks = 0;
    if (QFileInfo::exists(UploadFolder()))
        RecursivelyRemoveDirectory(UploadFolder());
}

void cKVIdentification::ActionTick()
{
    if (!UploadInProgress()) {
        IdleUntilTickRequested();
        return;
    }
    const bool silent = ++mUploadIdleTicks >= UPLOAD_IDLE_TICKS;
    if (!silent && ++mUploadTicks < UPLOAD_WHOLE_TICKS)
        return;
    // A sender that stopped between or inside the two files, or that sends
    // a message now and then, would refuse every other upload for as long
    // as its connection lasts. Nothing is informed: the others' pages would
    // take it for theirs.
    if (silent)
        TRACE_ERR("Certificate upload from handle %d on connection %d given up: no message for %d ticks",
                  int(mUploadSource), int(mUploadConnectionId), UPLOAD_IDLE_TICKS);
    else
        TRACE_ERR("Certificate upload from handle %d on connection %d given up: not complete within %d ticks",
                  int(mUploadSource), int(mUploadConnectionId), UPLOAD_WHOLE_TICKS);
    mGivenUpConnectionId = mUploadConnectionId;
    mGivenUpSource = mUploadSource;
    EndUpload();
}

void cKVIdentification::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    if (connectionId == mGivenUpConnectionId) {
        mGivenUpConnectionId = INVALID_CONNECTION;
        mGivenUpSource = INVALID_HANDLE;
    }
    if (UploadInProgress() && connectionId == mUploadConnectionId) {
        TRACE_ERR("Certificate upload from connection %d given up: the connection ended", int(connectionId));
        EndUpload();
    }
    cStoringNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cKVIdentification::InformUploadSSLCertResult(bool success, const char* text, UWORD connectionId)
{
    if (success) {
        mSystemMessage.SetLength(0);
        mSystemMessage.mMethod = M_SSL_CERT_INSTALLED;
    } else {
        const QByteArray latin1 = QString::fromUtf8(text).toLatin1();
        mSystemMessage.SetLength(UWORD(latin1.size() + 1));
        std::memcpy(mSystemMessage.GetDataBuffer(), latin1.constData(), size_t(latin1.size() + 1));
        mSystemMessage.mMethod = M_SSL_CERT_UPLOAD_FAILED;
    }
    // Only the subscribers on the connection the result is about: another
    // connection's page would take it for the end of its own upload.
    InformObjectsOnConnection(mSystemMessage, connectionId);
}
