/*
 * Finds one slot's remote device by host name or dotted address, reads its type, firmware version,
 * name and network settings, and uploads a firmware image when the version differs from the one on
 * file. ActionTick starts a find when the countdown runs out; after that the device's replies
 * drive the sequence, from EntrypointMessage through ProcessEvent and the FSM table to RunAction,
 * whose steps send the next request. mMachineState, mConnectionId and mIdentityHandle decide which
 * reply is accepted. Disconnect, a lost link and a finished or failed upload all return through
 * InitialiseValues to the unconnected state, from which the next find starts.
 */
#include "cIPCtlrManagerBase.h"

#include "IPControllerNames.h"
#include "Syscall.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"
#include "cRegistryRouter.h"
#include "audio/cUSBDriverBase.h"
#include "cBaseEventLogger.h"
#include "cFileLocations.h"
#include "cIPCtlrManagerHolderBase.h"
#include "cNetworkConnection.h"
#include "cNonVolatileStorageManager.h"
#include "cTestDottedIPAddress.h"

#include <QFile>
#include <QHostAddress>

#include <cstring>
#include <memory>

namespace
{
// ProcessEvent stores mNextState before it runs mAction, so an action can still overrule the table
// by writing mMachineState itself.
struct sTransition {
    int mNextState;
    int mAction;
};

// By state, then event (reply OK, reply failed).
const sTransition FSM[cIPCtlrManagerBase::NUMBER_OF_STATES][2] = {
    {{1, 3}, {0, 4}},   // find request pending
    {{2, 6}, {1, 5}},   // unit type requested
    {{3, 8}, {2, 7}},   // version requested
    {{4, 10}, {3, 9}},  // name requested
    {{5, 12}, {4, 11}}, // network settings requested
    {{5, 1}, {5, 1}},   // connected
    {{6, 13}, {5, 1}},  // firmware upload
};

struct sFirmwareFiles {
    QString mImage;
    QString mVersion;
};

// Unit types 1, 2, 5 and 7 pass UnitTypeFits but have no image here, so StoreVersion connects them
// without an update. On false the files argument is left untouched.
bool FirmwareFiles(int unitType, sFirmwareFiles& files)
{
    switch (unitType) {
    case 3:
        files = {cFileLocations::WC6FirmwarePath(), cFileLocations::WC6FirmwareVersionPath()};
        return true;
    case 4:
        files = {cFileLocations::WC8FirmwarePath(), cFileLocations::WC8FirmwareVersionPath()};
        return true;
    case 6:
        files = {cFileLocations::WC1FirmwarePath(), cFileLocations::WC1FirmwareVersionPath()};
        return true;
    case 8:
        files = {cFileLocations::WCG8FirmwarePath(), cFileLocations::WCG8FirmwareVersionPath()};
        return true;
    default:
        return false;
    }
}

// A slot accepts two unit types: a WC6 slot takes 1 or 3, so a device that reports 4 puts it in
// the error state.
bool UnitTypeFits(eIPControllerManagerType type, int unitType)
{
    switch (type) {
    case IPC_MANAGER_WC6:
        return unitType == 1 || unitType == 3;
    case IPC_MANAGER_WC8:
        return unitType == 2 || unitType == 4;
    case IPC_MANAGER_WC1:
        return unitType == 5 || unitType == 6;
    case IPC_MANAGER_WCGPIO:
        return unitType == 7 || unitType == 8;
    }
    return false;
}

// Most significant byte first, whatever the host's byte order: bytes 1, 2, 3, 4 give 0x01020304.
// The caller checks that four bytes are there.
ULONG GetULONG(const UBYTE* bytes)
{
    return (ULONG(bytes[0]) << 24) | (ULONG(bytes[1]) << 16) | (ULONG(bytes[2]) << 8) | ULONG(bytes[3]);
}

// The text of a reply: up to its NUL, at most max characters; nothing when
// the payload holds no NUL within max + 1 bytes... a longer text is refused.
bool ReplyText(const cTBNetMessage& message, int max, char* out)
{
    const int length = message.GetLength();
    const char* bytes = reinterpret_cast<const char*>(message.GetDataBuffer());
    int n = 0;
    // The scan may reach max + 1 characters, which is how a text that is too long shows itself:
    // with max 3, "abc" stops at n = 3 and is kept, "abcd" stops at n = 4 and is refused. The end
    // of the payload ends the text as well. The out buffer needs max + 1 bytes.
    while (n < length && n <= max && bytes[n] != '\0')
        ++n;
    if (n > max)
        return false;
    std::memcpy(out, bytes, size_t(n));
    out[n] = '\0';
    return true;
}
} // namespace

cIPCtlrManagerBase::cIPCtlrManagerBase(cIPCtlrManagerHolderBase* holder, const char* name,
                                       eIPControllerManagerType type, UBYTE slot,
                                       cNonVolatileStorageManager& storage, UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
    , mHolder(holder)
    , mType(type)
    , mSlot(slot)
{
    // Its device's keys and faders act through its soft controls: what the
    // device sends waits behind a recall, so that what those post while it
    // waits stays bounded by the connection's backlog.
    if (gRegistryRouter)
        gRegistryRouter->MarkActsOnOthers(GetHandle());
    // The order of these three allocations is the layout of the stored block, so changing it would
    // misread what earlier runs saved.
    auto* begin = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mTarget = static_cast<char*>(storage.AllocateBBSRAM(NAME_LENGTH + 1));
    auto* end = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Without storage the target lives in a member buffer: the slot still works, but the name does
    // not outlast the object.
    if (!mTarget)
        mTarget = mTargetFallback;
    // Wrong sentinels mean the block does not hold this layout, so it is marked afresh and starts
    // with an empty target, which keeps ActionTick idle.
    if (begin && end && !storage.AreSentinelsCorrect(begin, SENTINEL_BEGINNING, end, SENTINEL_END, nullptr)) {
        *begin = SENTINEL_BEGINNING;
        *end = SENTINEL_END;
        mTarget[0] = '\0';
    }
    // Terminated before the name check below, which reads the stored bytes as a C string.
    mTarget[NAME_LENGTH] = '\0';
    // A stored target that breaks the name rule is never used as a host.
    if (mTarget[0] != '\0' && !IsIPControllerNameValid(mTarget)) {
        TRACE_ERR("%s: stored target refused", GetName());
        mTarget[0] = '\0';
    }
}

cIPCtlrManagerBase::~cIPCtlrManagerBase()
{
    Unregister();
    CloseFirmware();
    DeleteTester();
}

void cIPCtlrManagerBase::DeleteTester()
{
    if (mTester) {
        // Deleted on its own thread, after any slot queued there.
        mTester->deleteLater();
        mTester = nullptr;
    }
}

// May be called with no image open. It also zeroes mFirmwareLength, so a new upload must call it
// before setting its own length.
void cIPCtlrManagerBase::CloseFirmware()
{
    if (mFirmware) {
        mFirmware->close();
        delete mFirmware;
        mFirmware = nullptr;
    }
    mFirmwareLength = 0;
}

// An empty or null text clears the target and so stops further finds. Returns false only for a
// refused name; the old target and its connection then stay as they are.
bool cIPCtlrManagerBase::SetTargetHostName(const char* text)
{
    if (!text)
        text = "";
    if (text[0] != '\0' && !IsIPControllerNameValid(text)) {
        TRACE_ERR("%s: target \"%.20s\" refused", GetName(), text);
        return false;
    }
    // Setting the same target again must not restart a connected device, so it counts as success
    // with nothing done.
    if (std::strncmp(text, mTarget, NAME_LENGTH) == 0)
        return true;
    std::strncpy(mTarget, text, NAME_LENGTH);
    mTarget[NAME_LENGTH] = '\0';
    // A test still running belongs to the old address; its result must not be taken for the new
    // one.
    DeleteTester();
    Disconnect();
    return true;
}

// The order matters: RestartUnit needs the connected state and the identity handle that
// InitialiseValues clears, and the link may be closed only after the restart has been queued on
// it.
void cIPCtlrManagerBase::Disconnect()
{
    RestartUnit();
    InitialiseValues();
    ReleaseOwnLink();
}

void cIPCtlrManagerBase::ReleaseOwnLink()
{
    const UWORD link = mOwnLink;
    const unsigned long long serial = mOwnLinkSerial;
    // Forgotten before the holder or the network is called, so the link has no owner here while it
    // is handed over or closed.
    mOwnLink = INVALID_CONNECTION;
    mOwnLinkSerial = 0;
    if (link == INVALID_CONNECTION)
        return;
    // Once the slot lets the device go, the link it opened is closed (after
    // the restart queued on it) rather than held open until the application
    // ends; while another slot talks to the device over it, that slot takes
    // it over and closes it in turn.
    if (cIPCtlrManagerBase* user = mHolder ? mHolder->GetLinkUser(link, this) : nullptr) {
        user->AdoptLink(link, serial);
        return;
    }
    NetworkDisconnectConnection(link, serial);
}

// Called by the slot that gives the link up, in ReleaseOwnLink. From here on this slot must close
// it or pass it on.
void cIPCtlrManagerBase::AdoptLink(UWORD connectionId, unsigned long long serial)
{
    // A slot talks to its device over one link, the one its find went over:
    // if it opened that link it is the one offered.
    if (mOwnLink != INVALID_CONNECTION && mOwnLink != connectionId)
        TRACE_ERR("%s: link %u offered while owning link %u", GetName(), unsigned(connectionId), unsigned(mOwnLink));
    mOwnLink = connectionId;
    mOwnLinkSerial = serial;
}

// Does nothing while connecting or updating, so the Disconnect that ends an upload sends no
// restart.
void cIPCtlrManagerBase::RestartUnit()
{
    if (mConnectionState == IPC_CONNECTED)
        SendToIdentity(ID_RESTART, nullptr, 0);
}

// Lifting the inhibition starts nothing by itself; ActionTick resumes the finds when its countdown
// has run out.
void cIPCtlrManagerBase::SetInhibitConnection(bool inhibit)
{
    mInhibit = inhibit;
    if (inhibit)
        Disconnect();
}

bool cIPCtlrManagerBase::IsStringADottedIPAddress(const char* text)
{
    if (!text)
        return false;
    int dots = 0;
    for (const char* c = text; *c; ++c)
        dots += *c == '.';
    // QHostAddress also accepts shortened IPv4 forms with fewer dots, which could be host names
    // here, so four parts are required. The protocol check below refuses an IPv6 text that happens
    // to hold three dots.
    if (dots != 3)
        return false;
    QHostAddress address;
    return address.setAddress(QString::fromLatin1(text)) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

void cIPCtlrManagerBase::ActionTick()
{
    // A slot that is still connecting passes this test, so a sequence that stalls before the
    // version is accepted is started again after the countdown.
    if (mConnectionState == IPC_UPDATING || mConnectionState == IPC_CONNECTED || mTarget[0] == '\0' || mInhibit)
        return;
    // A countdown of 3 gives an attempt on the third tick; one already at 0 gives an attempt at
    // once.
    if (mCountdown > 0)
        --mCountdown;
    // After a wrong unit type no attempt is made until InitialiseValues clears mError, for example
    // through a new target.
    if (mCountdown != 0 || mError)
        return;
    SetAndInformIPConnectionState(IPC_CONNECTING);
    AttemptToConnectToUnit();
    mCountdown = RECONNECT_TICKS;
}

// A dotted address is first tested for reachability by a cTestDottedIPAddress, so it takes at
// least two attempts: the first creates the tester, a later one reads its result. If the address
// was not reached the tester is dropped, and the next attempt starts a new one.
void cIPCtlrManagerBase::AttemptToConnectToUnit()
{
    if (!IsStringADottedIPAddress(mTarget)) {
        ConnectToUnit();
        return;
    }
    if (!mTester) {
        quint16 port = cTestDottedIPAddress::DEFAULT_PORT;
        if (cNetworkConnection* network = cNetworkConnection::Instance())
            port = network->GetTCPPort();
        mTester = new cTestDottedIPAddress(QString::fromLatin1(mTarget), port);
        return;
    }
    if (!mTester->IsFinished())
        return;
    // Read before DeleteTester, which clears mTester.
    const bool reached = mTester->IsReached();
    DeleteTester();
    if (reached)
        ConnectToUnit();
}

bool cIPCtlrManagerBase::DevicePath(const char* object, char* path, size_t size) const
{
    const int n = std::snprintf(path, size, "%s/%s", mTarget, object);
    // snprintf returns the length it needed without the NUL, so n equal to size is already cut
    // short: a buffer of 10 holds 9 characters.
    if (n < 0 || size_t(n) >= size) {
        TRACE_ERR("%s: path of \"%s\" too long", GetName(), object);
        return false;
    }
    return true;
}

// Sends the find for the identity object to the device's registry. The answer arrives later as a
// reply in state 0 and carries the object's handle.
void cIPCtlrManagerBase::ConnectToUnit()
{
    static const char IDENTITY[] = "IP Controller Identity";
    // A new find starts the sequence again: only its answer is taken next,
    // and a late reply to an earlier request is refused.
    mMachineState = 0;
    // The link is found here rather than by the local registry's find of
    // "target/identity", so that the slot knows whether it opened it.
    unsigned long long opened = 0;
    const UWORD link = NetworkFindConnection(mTarget, &opened);
    if (link == INVALID_CONNECTION) {
        SetAndInformIPConnectionState(IPC_NOT_CONNECTED);
        return;
    }
    if (opened != 0) {
        // The link found before is gone, or it would have been found again.
        mOwnLink = link;
        mOwnLinkSerial = opened;
    }
    // The length includes the NUL: 23 bytes for 22 characters.
    mOut.SetLength(UWORD(sizeof IDENTITY));
    std::memcpy(mOut.GetDataBuffer(), IDENTITY, sizeof IDENTITY);
    nIPCtlr::SendTo(mOut, link, REGISTRY_HANDLE, M_REG_FIND_OBJECT, GetHandle());
}

// Uses the one mOut buffer, so bytes must not point into it. With length 0 the pointer is not read
// and may be null.
void cIPCtlrManagerBase::SendBytes(UWORD connectionId, UWORD handle, UWORD method, const void* bytes, int length)
{
    mOut.SetLength(UWORD(length));
    if (length > 0)
        std::memcpy(mOut.GetDataBuffer(), bytes, size_t(length));
    nIPCtlr::SendTo(mOut, connectionId, handle, method, GetHandle());
}

// Drops the request without a trace while no device is known; both values are set from the find
// answer and cleared by InitialiseValues.
void cIPCtlrManagerBase::SendToIdentity(UWORD method, const void* bytes, int length)
{
    if (mConnectionId == 0xFFFF || mIdentityHandle == 0xFFFF)
        return;
    SendBytes(mConnectionId, mIdentityHandle, method, bytes, length);
}

void cIPCtlrManagerBase::InformBytes(UWORD method, const void* bytes, int length)
{
    mInformMessage.SetLength(UWORD(length));
    if (length > 0)
        std::memcpy(mInformMessage.GetDataBuffer(), bytes, size_t(length));
    mInformMessage.mConnectionId = INVALID_CONNECTION;
    mInformMessage.mSource = GetHandle();
    mInformMessage.mMethod = method;
    InformOtherObjects(mInformMessage);
}

bool cIPCtlrManagerBase::IsFromIdentity(const cTBNetMessage& message) const
{
    // The registry handle is refused even if the device named it as its identity, since a late
    // find answer on the same link would otherwise pass as a reply to a later request.
    return mConnectionId != 0xFFFF && message.mConnectionId == mConnectionId
           && message.mSource == mIdentityHandle && message.mSource != REGISTRY_HANDLE;
}

void cIPCtlrManagerBase::ProcessEvent(eEventType event, cTBNetMessage& message)
{
    if (mMachineState < 0 || mMachineState >= NUMBER_OF_STATES) {
        TRACE_ERR("%s: invalid state %d", GetName(), mMachineState);
        return;
    }
    // The find answer comes from the registry; everything later from the
    // identity object. Anything else (a stale find answer, another
    // object's reply) is refused here and never taken for a later step.
    if (mMachineState == 0) {
        if (message.mSource != REGISTRY_HANDLE) {
            TRACE_ERR("%s: reply from handle %u while finding refused", GetName(), unsigned(message.mSource));
            return;
        }
        // The answer must hold the two bytes of the identity handle that RunAction reads from it.
        if (event == EVENT_REPLY_OK && !message.HasBytes(0, 2)) {
            TRACE_ERR("%s: short find answer refused", GetName());
            return;
        }
    } else if (!IsFromIdentity(message)) {
        TRACE_ERR("%s: reply from connection %u handle %u refused in state %d", GetName(),
                  unsigned(message.mConnectionId), unsigned(message.mSource), mMachineState);
        return;
    }
    if (mMachineState == 6 && event == EVENT_REPLY_FAIL) {
        // A refused block ends the upload: no image stays open and the
        // slot does not stay updating; it is found again after the countdown.
        TRACE_ERR("ACTION_ERROR");
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->EventLoggerReportExplicitErrorEvent("IP Controller firmware update failed");
        CloseFirmware();
        Disconnect();
        return;
    }
    const sTransition t = FSM[mMachineState][event == EVENT_REPLY_OK ? 0 : 1];
    // Set before the action runs: StoreVersion moves on to state 6, a refused reply steps back,
    // and Disconnect returns to 0. Storing the table's state afterwards would undo these.
    mMachineState = t.mNextState;
    RunAction(t.mAction, message);
}

void cIPCtlrManagerBase::RunAction(int action, cTBNetMessage& message)
{
    switch (action) {
    case ACTION_NONE:
    case ACTION_NONE_2:
    case ACTION_NONE_5:
    case ACTION_NONE_7:
    case ACTION_NONE_9:
    case ACTION_NONE_11:
        break;
    case ACTION_ERROR:
        TRACE_ERR("ACTION_ERROR");
        break;
    case ACTION_REQUEST_UNIT_TYPE:
        // Both must be stored before the request below, which SendToIdentity would otherwise drop.
        mConnectionId = message.mConnectionId;
        mIdentityHandle = message.GetDataBufferUWORD(0);
        SendToIdentity(ID_UNIT_TYPE, nullptr, 0);
        break;
    case ACTION_FIND_FAILED:
        SetAndInformIPConnectionState(IPC_NOT_CONNECTED);
        break;
    case ACTION_STORE_UNIT_TYPE:
        StoreUnitType(message);
        break;
    case ACTION_STORE_VERSION:
        StoreVersion(message);
        break;
    case ACTION_STORE_NAME: {
        char name[NAME_LENGTH + 1];
        // An empty name is accepted, as from a device that has not been named.
        if (!ReplyText(message, NAME_LENGTH, name) || (name[0] != '\0' && !IsIPControllerNameValid(name))) {
            TRACE_ERR("%s: device name refused", GetName());
            // ProcessEvent has already moved on to state 4; a refused reply puts the step back to
            // waiting for the name.
            mMachineState = 3;
            break;
        }
        SetAndInformUnitName(name, NAME_LENGTH);
        SendToIdentity(ID_SETTINGS, nullptr, 0);
        break;
    }
    case ACTION_STORE_SETTINGS: {
        if (message.GetLength() != SETTINGS_LENGTH) {
            TRACE_ERR("%s: network settings of %u bytes refused", GetName(), unsigned(message.GetLength()));
            mMachineState = 4;
            break;
        }
        const UBYTE* b = message.GetDataBuffer();
        // Byte 0 is the DHCP flag; address, mask and gateway follow at 1, 5 and 9 with four bytes
        // each, as PackSettings writes them.
        SetAndInformNetworkSettings(b[0] != 0, GetULONG(b + 1), GetULONG(b + 5), GetULONG(b + 9));
        // The state is 5 by now, so replies to what this sends go to cNetObject instead of the
        // sequence.
        CreateAssignments();
        break;
    }
    case ACTION_SEND_FIRMWARE:
        SendFirmwareData();
        break;
    default:
        TRACE_ERR("Unhandled eActionType - , %d", action);
        break;
    }
}

// A type that does not fit the slot sets the error state and sends no further request, which ends
// the sequence there.
void cIPCtlrManagerBase::StoreUnitType(cTBNetMessage& message)
{
    if (message.GetLength() != 1) {
        TRACE_ERR("%s: unit type of %u bytes refused", GetName(), unsigned(message.GetLength()));
        mMachineState = 1;
        return;
    }
    mUnitType = message.GetDataBufferUBYTE(0);
    if (!UnitTypeFits(mType, mUnitType))
        SetAndInformErrorState(true);
    if (mError) {
        const QString text =
            QStringLiteral("Invalid IP Controller: MT: %1, UT: %2").arg(int(mType)).arg(mUnitType);
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->EventLoggerReportExplicitErrorEvent(text.toLatin1().constData());
        return;
    }
    SendToIdentity(ID_VERSION, nullptr, 0);
}

// Decides between connecting and updating: with no update the slot becomes connected and asks for
// the name, otherwise the upload starts and the sequence leaves its normal path for state 6.
void cIPCtlrManagerBase::StoreVersion(cTBNetMessage& message)
{
    // At most the first 6 characters are kept; a text without its NUL in
    // the payload is refused.
    const int length = message.GetLength();
    const char* bytes = reinterpret_cast<const char*>(message.GetDataBuffer());
    if (length < 1 || !std::memchr(bytes, '\0', size_t(length)) || strnlen(bytes, size_t(length)) > 64) {
        TRACE_ERR("%s: firmware version refused", GetName());
        mMachineState = 2;
        return;
    }
    std::strncpy(mVersion, bytes, VERSION_LENGTH);
    mVersion[VERSION_LENGTH] = '\0';

    bool update = false;
    sFirmwareFiles files;
    QString fileVersion;
    // Only the first five characters are compared, so "V9.991" skips the update as well.
    if (std::strncmp(mVersion, "V9.99", 5) != 0 && FirmwareFiles(mUnitType, files)) {
        QFile versionFile(files.mVersion);
        if (!versionFile.open(QIODevice::ReadOnly)) {
            TRACE_ERR("Could not open Firmware Version file %s. Update will not complete.",
                      files.mVersion.toLocal8Bit().constData());
        } else {
            QByteArray text = versionFile.read(256);
            const int nul = text.indexOf('\0');
            if (nul >= 0)
                text.truncate(nul);
            // Trims the line end, so a file holding "V1.20" and a newline equals a device
            // reporting "V1.20".
            fileVersion = QString::fromLatin1(text).simplified();
            // A file without a version text names no firmware: updating to
            // it would start again at every connection.
            if (fileVersion.isEmpty())
                TRACE_ERR("Firmware Version file %s holds no version. Update will not complete.",
                          files.mVersion.toLocal8Bit().constData());
            // Compared for difference, not for order: a file with an older version is uploaded
            // too.
            update = !fileVersion.isEmpty() && fileVersion != QString::fromLatin1(mVersion);
        }
    }
    // The image is read whole before anything of it is announced or sent:
    // an empty, missing or unreadable image is refused, and the device
    // connects with the firmware it has.
    std::unique_ptr<QFile> image;
    ULONG checksum = 0;
    qint64 size = 0;
    if (update) {
        image.reset(new QFile(files.mImage));
        bool readable = image->open(QIODevice::ReadOnly);
        size = readable ? image->size() : 0;
        qint64 total = 0;
        char buffer[4096];
        qint64 got = 0;
        while (readable && (got = image->read(buffer, sizeof buffer)) > 0) {
            // A plain sum of unsigned bytes: 0xFF and 0x02 give 0x101. Without the cast a signed
            // char would make 0xFF subtract 1.
            for (qint64 i = 0; i < got; ++i)
                checksum += UBYTE(buffer[i]);
            total += got;
        }
        // A got of 0 is the end of the file, while a read error gives -1. The total must match the
        // size announced to the device, and the size must fit the four bytes it has in the header.
        readable = readable && got == 0 && total == size && size > 0 && size <= qint64(0xFFFFFFFF);
        // SendFirmwareData continues from the file's position, so the image must stand at its
        // start again.
        readable = readable && image->seek(0);
        if (!readable) {
            TRACE_ERR("Firmware Binary file %s is empty or unreadable. Update will not complete.",
                      files.mImage.toLocal8Bit().constData());
            if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
                logger->EventLoggerReportExplicitErrorEvent("IP Controller firmware update failed");
            update = false;
        }
    }
    if (!update) {
        // The slot counts as connected from here, before its name and network settings have
        // arrived.
        SetAndInformIPConnectionState(IPC_CONNECTED);
        SendToIdentity(ID_NAME, nullptr, 0);
        return;
    }

    const QString event = QStringLiteral("Updating IP Controller Firmware to - %1").arg(fileVersion);
    if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
        logger->EventLoggerReportEvent(event.toLatin1().constData());
    // Must come before the two assignments below, since it deletes the open image and zeroes the
    // length.
    CloseFirmware();
    mFirmware = image.release();
    mFirmwareLength = ULONG(size);
    // Keeps ActionTick from starting a new find during the upload.
    SetAndInformIPConnectionState(IPC_UPDATING);
    UBYTE header[8];
    PutULONG(header, checksum);
    PutULONG(header + 4, mFirmwareLength);
    SendToIdentity(ID_FIRMWARE_HEADER, header, 8);
    // Replaces the state 3 that ProcessEvent set, so that the reply to the header asks for the
    // first block.
    mMachineState = 6;
}

// Sends one block for each OK reply, the header's included. An image of two and a half blocks
// takes four replies: three send data, the last being the half block, and the fourth finds the
// position at the end and disconnects, so the device is found again later.
void cIPCtlrManagerBase::SendFirmwareData()
{
    if (!mFirmware) {
        TRACE_ERR("%s: firmware block asked with no image open", GetName());
        mMachineState = 5;
        return;
    }
    const qint64 position = mFirmware->pos();
    if (position >= qint64(mFirmwareLength)) {
        CloseFirmware();
        Disconnect();
        return;
    }
    UBYTE block[FIRMWARE_BLOCK];
    const qint64 want = std::min<qint64>(FIRMWARE_BLOCK, qint64(mFirmwareLength) - position);
    const qint64 got = mFirmware->read(reinterpret_cast<char*>(block), want);
    // A short read would leave the device with fewer bytes than the header announced, so the
    // upload is given up.
    if (got != want) {
        TRACE_ERR("%s: firmware image read failed", GetName());
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->EventLoggerReportExplicitErrorEvent("IP Controller firmware update failed");
        CloseFirmware();
        Disconnect();
        return;
    }
    SendToIdentity(ID_FIRMWARE_DATA, block, int(got));
}

// Returns the slot to its unconnected state and tells the holder and the observers. It leaves
// mOwnLink alone, which Disconnect and ConnectionTerminated deal with themselves.
void cIPCtlrManagerBase::InitialiseValues()
{
    SetAndInformIPConnectionState(IPC_NOT_CONNECTED);
    // Gives a restarting device time before the next find.
    mCountdown = RECONNECT_TICKS;
    mConnectionId = 0xFFFF;
    mIdentityHandle = 0xFFFF;
    mMachineState = 0;
    SetAndInformUnitName("", NAME_LENGTH);
    mVersion[0] = '\0';
    SetAndInformErrorState(false);
    SetAndInformNetworkSettings(false, 0, 0, 0);
    mUnitType = 0;
    // An upload cut short leaves no image open behind it.
    CloseFirmware();
}

// maxLength must not exceed NAME_LENGTH, the room mUnitName has before its NUL. A null text counts
// as empty, and the NUL is sent along.
void cIPCtlrManagerBase::SetAndInformUnitName(const char* text, int maxLength)
{
    std::strncpy(mUnitName, text ? text : "", size_t(maxLength));
    mUnitName[NAME_LENGTH] = '\0';
    InformBytes(DEVICE_NAME, mUnitName, int(std::strlen(mUnitName)) + 1);
}

// The bytes argument needs room for SETTINGS_LENGTH. The same layout goes to the device and to the
// observers.
void cIPCtlrManagerBase::PackSettings(UBYTE* bytes) const
{
    bytes[0] = mDHCP ? 1 : 0;
    PutULONG(bytes + 1, mAddress);
    PutULONG(bytes + 5, mMask);
    PutULONG(bytes + 9, mGateway);
}

void cIPCtlrManagerBase::SetAndInformNetworkSettings(bool dhcp, ULONG address, ULONG mask, ULONG gateway)
{
    mDHCP = dhcp;
    mAddress = address;
    mMask = mask;
    mGateway = gateway;
    UBYTE bytes[SETTINGS_LENGTH];
    PackSettings(bytes);
    InformBytes(DEVICE_SETTINGS, bytes, SETTINGS_LENGTH);
}

void cIPCtlrManagerBase::SetAndInformIPConnectionState(eIPConnectionState state)
{
    // The holder hears of changes only, and after the field is set, so it can read the new state
    // from the slot.
    if (state == mConnectionState)
        return;
    mConnectionState = state;
    if (mHolder)
        mHolder->ConnectionStateChanged(mType, mSlot);
}

void cIPCtlrManagerBase::SetAndInformErrorState(bool error)
{
    if (error == mError)
        return;
    mError = error;
    if (mHolder)
        mHolder->ErrorStateChanged(mType, mSlot);
}

// Needs a connected device. The new name is sent before the disconnect, whose restart follows it
// on the same link.
void cIPCtlrManagerBase::SetUnitName(const char* text)
{
    if (mConnectionState != IPC_CONNECTED) {
        TRACE_ERR("SetUnitName when not connected");
        return;
    }
    if (!IsIPControllerNameValid(text)) {
        TRACE_ERR("%s: device name refused", GetName());
        return;
    }
    std::strncpy(mUnitName, text, NAME_LENGTH);
    mUnitName[NAME_LENGTH] = '\0';
    SendToIdentity(ID_SET_NAME, mUnitName, int(std::strlen(mUnitName)) + 1);
    // A dotted target still leads to the device after the renaming, so reconnecting is enough. A
    // host name target has to follow the new name, or the next find would look for the old one.
    if (IsStringADottedIPAddress(mTarget)) {
        Disconnect();
    } else {
        char name[NAME_LENGTH + 1];
        std::memcpy(name, mUnitName, sizeof name);
        SetTargetHostName(name);
        if (mHolder)
            mHolder->UnitNameChanged(mType, mSlot);
    }
}

// Like SetUnitName, sends the settings before the disconnect clears the identity handle they go
// to.
void cIPCtlrManagerBase::SetNetworkSettings(bool dhcp, ULONG address, ULONG mask, ULONG gateway)
{
    if (mConnectionState != IPC_CONNECTED) {
        TRACE_ERR("SetNetworkSettings when not connected");
        return;
    }
    mDHCP = dhcp;
    mAddress = address;
    mMask = mask;
    mGateway = gateway;
    UBYTE bytes[SETTINGS_LENGTH];
    PackSettings(bytes);
    SendToIdentity(ID_SET_SETTINGS, bytes, SETTINGS_LENGTH);
    // The reverse of SetUnitName: a host name stays valid when the address changes, while a dotted
    // target must become the new address.
    if (!IsStringADottedIPAddress(mTarget)) {
        Disconnect();
    } else {
        const QByteArray dotted = QHostAddress(quint32(address)).toString().toLatin1();
        SetTargetHostName(dotted.constData());
    }
}

void cIPCtlrManagerBase::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_REPLY_OK:
    case M_REPLY_FAIL:
        // Once the sequence has finished, replies belong to other requests and go to cNetObject;
        // before that they are steps of the sequence.
        if (mMachineState == 5)
            cNetObject::EntrypointMessage(message);
        else
            ProcessEvent(message.mMethod == M_REPLY_OK ? EVENT_REPLY_OK : EVENT_REPLY_FAIL, message);
        return;
    case DEVICE_NAME: {
        char name[NAME_LENGTH + 1];
        if (!ReplyText(message, NAME_LENGTH, name) || !IsIPControllerNameValid(name)) {
            TRACE_ERR("%s: device name refused", GetName());
            return;
        }
        SetUnitName(name);
        // Sent on last: the disconnect in SetUnitName can inform an empty name, and the observers
        // should end with the requested one.
        InformOtherObjects(message);
        return;
    }
    case DEVICE_SETTINGS:
        if (message.GetLength() != SETTINGS_LENGTH) {
            TRACE_ERR("%s: network settings of %u bytes refused", GetName(), unsigned(message.GetLength()));
            return;
        } else {
            const UBYTE* b = message.GetDataBuffer();
            SetNetworkSettings(b[0] != 0, GetULONG(b + 1), GetULONG(b + 5), GetULONG(b + 9));
            // Follows SetNetworkSettings for the same reason: its disconnect informs zeroed
            // settings first.
            InformOtherObjects(message);
        }
        return;
    default:
        cNetObject::EntrypointMessage(message);
    }
}

void cIPCtlrManagerBase::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cNetObject::ConnectionTerminated(connectionId, lostComms);
    // The link is already gone, so it is forgotten and not closed again.
    if (connectionId == mOwnLink) {
        mOwnLink = INVALID_CONNECTION;
        mOwnLinkSerial = 0;
    }
    if (connectionId == mConnectionId) {
        InitialiseValues();
        return;
    }
    // While a first find is pending mConnectionId is not known yet, so the lost link is matched by
    // the host name it led to.
    if (mConnectionState == IPC_CONNECTING && mMachineState == 0) {
        const std::optional<std::string> host = NetworkGetHostNameFromConnId(connectionId);
        if (host && *host == mTarget)
            InitialiseValues();
    }
}

// Gives a newly linked object the current name or settings at once, under the method it asked for,
// so it need not wait for the next change.
void cIPCtlrManagerBase::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    if (sourceMethod == DEVICE_NAME) {
        SendBytes(connectionId, handle, destinationMethod, mUnitName, int(std::strlen(mUnitName)) + 1);
    } else if (sourceMethod == DEVICE_SETTINGS) {
        UBYTE bytes[SETTINGS_LENGTH];
        PackSettings(bytes);
        SendBytes(connectionId, handle, destinationMethod, bytes, SETTINGS_LENGTH);
    } else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
    }
}
