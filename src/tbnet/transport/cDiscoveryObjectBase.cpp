/*
 * Finds a unit's identification object by name, then asks it, one request after another, for its
 * type, name, network settings, LPC version, DIP switches and boot status. Replies enter through
 * EntrypointMessage and become events; the FSM table gives the next state and an action, which
 * typically stores the reply and sends the next request. After a failed find, ActionTick retries
 * until a limit is reached and then calls InitialEnquiryComplete. The setters and requests at the
 * end go to the connection and handle that the find returned, so they need a successful find
 * first.
 */
#include "cDiscoveryObjectBase.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cActionTickDriver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// {next state, action} per state and event (reply OK, reply fail, retry).
const cDiscoveryObjectBase::sTransition
    cDiscoveryObjectBase::FSM[NUMBER_OF_STATES][NUMBER_OF_EVENTS] = {
        {{2, 3}, {1, 0}, {0, 1}},   {{1, 1}, {1, 1}, {0, 2}},   {{3, 5}, {2, 4}, {2, 1}},
        {{4, 7}, {3, 6}, {3, 1}},   {{5, 9}, {4, 8}, {4, 1}},   {{6, 11}, {5, 10}, {5, 1}},
        {{7, 13}, {6, 12}, {6, 1}}, {{8, 15}, {7, 14}, {7, 1}}, {{8, 1}, {8, 1}, {8, 1}},
};

namespace {
// Copies at most max characters of the NUL-terminated text at offset of a
// received message, never reading past its length.
void CopyText(const cTBNetMessage& message, int offset, char* out, size_t max)
{
    // The buffer needs max + 1 bytes and is left empty when the message does not reach the offset.
    // That test must precede the subtraction, whose negative result would become a huge size_t.
    // With 20 bytes and offset 17, at most 3 characters are copied.
    out[0] = '\0';
    if (!message.HasBytes(offset, 1))
        return;
    const size_t available = size_t(message.GetLength() - offset);
    const char* text = reinterpret_cast<const char*>(message.GetDataBuffer()) + offset;
    size_t n = 0;
    while (n < max && n < available && text[n] != '\0')
        ++n;
    memcpy(out, text, n);
    out[n] = '\0';
}

void TrimTrailingBlanks(char* text)
{
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
}
} // namespace

cDiscoveryObjectBase::cDiscoveryObjectBase(const char* objectName, const char* hostName,
                                           const char* identificationObjectName,
                                           UWORD numberOfParameters, UBYTE maximumRetries)
    : cNetObject(objectName, numberOfParameters, true, false)
    , mMaximumRetries(maximumRetries)
{
    const size_t hostLength = hostName ? std::min<size_t>(strlen(hostName), 16) : 0;
    if (hostLength > 0) {
        memcpy(mHostPath, hostName, hostLength);
        mHostPath[hostLength] = '/';
        mHostPath[hostLength + 1] = '\0';
    }
    if (identificationObjectName) {
        strncpy(mIdentificationObjectName, identificationObjectName,
                sizeof mIdentificationObjectName - 1);
    }
    FindKVBoxIdentification();
}

cDiscoveryObjectBase::~cDiscoveryObjectBase()
{
    Unregister();
}

void cDiscoveryObjectBase::InitialEnquiryComplete()
{
}

void cDiscoveryObjectBase::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_REPLY_OK:
        ProcessEvent(EVENT_REPLY_OK, message);
        break;
    case M_REPLY_FAIL:
        ProcessEvent(EVENT_REPLY_FAIL, message);
        break;
    default:
        cNetObject::EntrypointMessage(message);
        break;
    }
}

void cDiscoveryObjectBase::ProcessEvent(int event, const cTBNetMessage& message)
{
    if (mState < 0 || mState >= NUMBER_OF_STATES || event < 0 || event >= NUMBER_OF_EVENTS)
        return;
    if (mState == FINDING && event == EVENT_REPLY_FAIL)
        CountFindWait();
    // In row 0 a good reply gives {2, 3}: the state becomes 2, and action 3 stores the handle and
    // asks for the unit type, whose good reply gives {3, 5}. A failed unit type or DIP switch
    // reply asks again (actions 4 and 12).
    const sTransition& t = FSM[mState][event];
    // Set before the action, so that a reply handled during the action's send is judged by the new
    // state.
    mState = t.mNextState;
    PerformAction(t.mAction, message);
}

void cDiscoveryObjectBase::PerformAction(int action, const cTBNetMessage& message)
{
    switch (action) {
    case 1:
        TRACE_ERR("ACTION_ERROR");
        break;
    case 2:
        FindKVBoxIdentification();
        break;
    case 3:
        StoreKVBoxId(message);
        FindUnitType();
        break;
    case 4:
        FindUnitType();
        break;
    case 5:
        StoreUnitType(message);
        FindUnitName();
        break;
    case 7:
        StoreUnitName(message);
        FindNetworkSettings();
        break;
    case 9:
        StoreNetworkSettings(message);
        FindLPCVersion();
        break;
    case 11:
        StoreLPCVersion(message);
        FindDIPSwitchSettings();
        break;
    case 12:
        FindDIPSwitchSettings();
        break;
    case 13:
        StoreDIPSwitchSettings(message);
        FindBootStatus();
        break;
    case 15:
        StoreBootStatus(message);
        CreateAssignmentsAfterStoreBootStatus();
        break;
    default: // 0, 6, 8, 10, 14: nothing
        break;
    }
}

void cDiscoveryObjectBase::ActionTick()
{
    if (mState != WAITING_TO_RETRY)
        return;
    ++mSequenceTicks;
    // Retries and total ticks each have a limit. With a maximum of 12, a period of 10 ticks and
    // finds that fail at once, the first find and 11 retries go out, and tick 120 ends the search.
    if (mRetryCount >= mMaximumRetries || mSequenceTicks >= ULONG(mMaximumRetries) * mRetryTicks) {
        // Set before the hook, so later ticks leave at the first test.
        mState = FINISHED;
        InitialEnquiryComplete();
        return;
    }
    if (--mRetryCountdown == 0) {
        // Refilled before the event: a find that fails during the send runs CountFindWait, whose
        // shorter countdown must not be overwritten.
        mRetryCountdown = mRetryTicks;
        ProcessEvent(EVENT_RETRY, mSystemMessage);
        ++mRetryCount;
    }
}

void cDiscoveryObjectBase::CountFindWait()
{
    // The find's wait, in whole ticks, is taken off the wait before the
    // next try: tries start a period apart even when each blocks longer.
    const auto waited = std::chrono::steady_clock::now() - mFindStarted;
    const auto ticks = ULONG(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                             / cActionTickDriver::TICK_PERIOD_MS);
    mSequenceTicks += ticks;
    // With a period of 10, a find that took 3 ticks leaves 7 to wait. One that took 15 leaves 1,
    // not 0, because ActionTick decrements before it tests for zero.
    mRetryCountdown = ticks >= mRetryTicks ? 1 : UWORD(mRetryTicks - ticks);
}

void cDiscoveryObjectBase::SetRetryTicks(UWORD ticks)
{
    // A period of 0 would load a countdown that ActionTick steps past zero, so it falls back to
    // the default.
    mRetryTicks = ticks > 0 ? ticks : RETRY_TICKS;
    mRetryCountdown = mRetryTicks;
}

void cDiscoveryObjectBase::FindKVBoxIdentification()
{
    mFindStarted = std::chrono::steady_clock::now();
    char path[sizeof mHostPath + sizeof mIdentificationObjectName];
    snprintf(path, sizeof path, "%s%s", mHostPath, mIdentificationObjectName);
    FindObject(path);
}

void cDiscoveryObjectBase::FindObject(const char* path)
{
    // The terminating NUL is counted, so it travels with the path.
    const size_t length = strlen(path) + 1;
    mSystemMessage.SetLength(UWORD(length));
    memcpy(mSystemMessage.GetDataBuffer(), path, length);
    mSystemMessage.mConnectionId = LOCAL_CONNECTION;
    mSystemMessage.mDestination = REGISTRY_HANDLE;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = M_REG_FIND_OBJECT;
    SyscallSendMessage(mSystemMessage);
}

// Uses the address StoreKVBoxId saved, so that must have run before.
void cDiscoveryObjectBase::Ask(UWORD method)
{
    SendSystemMessage(mIdentificationConnectionId, mIdentificationHandle, method);
}

void cDiscoveryObjectBase::StoreKVBoxId(const cTBNetMessage& message)
{
    mIdentificationConnectionId = message.mConnectionId;
    mIdentificationHandle = message.HasBytes(0, 2) ? message.GetDataBufferUWORD(0) : 0;
    mFound = true;
}

// The fields are cleared first, so a second reply leaves nothing of the first. The last V starts
// the version, so a V earlier in the type is passed over. V2.15 gives major 2, minor 1 and third
// digit 5; V2.1b gives the letter b and third digit 0. A shorter version keeps its text but leaves
// the numbers at 0.
void cDiscoveryObjectBase::StoreUnitType(const cTBNetMessage& message)
{
    CopyText(message, 0, mUnitType, sizeof mUnitType - 1);
    mFirmwareVersion[0] = '\0';
    mFirmwareMajor = mFirmwareMinor = mFirmwareThirdDigit = 0;
    mHasFirmwareLetter = false;
    mFirmwareLetter = ' ';
    const char* v = strrchr(mUnitType, 'V');
    if (!v)
        return;
    strncpy(mFirmwareVersion, v, sizeof mFirmwareVersion - 1);
    if (strlen(v) < 5) // "V" and four characters: V1.03
        return;
    mFirmwareMajor = UBYTE(v[1] - '0');
    mFirmwareMinor = UBYTE(v[3] - '0');
    if (isalpha(static_cast<unsigned char>(v[4]))) {
        mFirmwareLetter = v[4];
        mHasFirmwareLetter = true;
    } else {
        mFirmwareThirdDigit = UBYTE(v[4] - '0');
    }
}

void cDiscoveryObjectBase::StoreUnitName(const cTBNetMessage& message)
{
    CopyText(message, 0, mUnitName, sizeof mUnitName - 1);
}

void cDiscoveryObjectBase::StoreNetworkSettings(const cTBNetMessage& message)
{
    mDHCP = message.HasBytes(0, 1) && message.GetDataBufferUBYTE(0) != 0;
    CopyText(message, 1, mIPAddress, sizeof mIPAddress - 1);
    CopyText(message, 17, mSubnetMask, sizeof mSubnetMask - 1);
    CopyText(message, 33, mGateway, sizeof mGateway - 1);
    // The fields may be padded with blanks, as SetNetworkSettings sends them, and CopyText does
    // not stop at a blank.
    TrimTrailingBlanks(mIPAddress);
    TrimTrailingBlanks(mSubnetMask);
    TrimTrailingBlanks(mGateway);
}

void cDiscoveryObjectBase::StoreLPCVersion(const cTBNetMessage& message)
{
    CopyText(message, 0, mLPCVersion, sizeof mLPCVersion - 1);
}

void cDiscoveryObjectBase::StoreDIPSwitchSettings(const cTBNetMessage& message)
{
    // A switch missing from a short reply reads as off.
    for (int i = 0; i < 4; ++i)
        mDIPSwitches[i] = message.HasBytes(i, 1) && UBYTEToBool(message.GetDataBufferUBYTE(i));
}

void cDiscoveryObjectBase::StoreBootStatus(const cTBNetMessage& message)
{
    mBootStatus = message.HasBytes(0, 1) ? message.GetDataBufferUBYTE(0) : 0;
}

void cDiscoveryObjectBase::SendRequest(UWORD method, const UBYTE* payload, UWORD length)
{
    cTBNetMessage request(length);
    // RequestReboot and RequestSyncFS pass a null payload with length 0, which must not reach
    // memcpy.
    if (length > 0)
        memcpy(request.GetDataBuffer(), payload, length);
    request.mConnectionId = mIdentificationConnectionId;
    request.mDestination = mIdentificationHandle;
    request.mSource = mHandle;
    request.mMethod = method;
    SyscallSendMessage(request);
}

void cDiscoveryObjectBase::SetUnitName(const char* name)
{
    // The whole buffer is sent, so the tail of a longer old name must go. A null name sends zeros
    // only, and a name that is too long is cut to keep a final zero.
    memset(mUnitName, 0, sizeof mUnitName);
    if (name)
        strncpy(mUnitName, name, sizeof mUnitName - 1);
    SendRequest(M_SET_UNIT_NAME, reinterpret_cast<const UBYTE*>(mUnitName), sizeof mUnitName);
}

bool cDiscoveryObjectBase::IsDottedIPv4(const char* text)
{
    if (!text)
        return false;
    const size_t length = strlen(text);
    if (length < 7 || length > 15)
        return false;
    int parts = 0;
    const char* p = text;
    while (true) {
        int digits = 0;
        int value = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + (*p - '0');
            ++digits;
            ++p;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (*p == '\0')
            return parts == 4;
        if (*p != '.' || parts == 4)
            return false;
        ++p;
    }
}

bool cDiscoveryObjectBase::SetNetworkSettings(bool dhcp, const char* ipAddress,
                                              const char* subnetMask, const char* gateway)
{
    if (!IsDottedIPv4(ipAddress) || !IsDottedIPv4(subnetMask) || !IsDottedIPv4(gateway)) {
        TRACE_ERR("Network settings refused: \"%s\" \"%s\" \"%s\"", ipAddress ? ipAddress : "",
                  subnetMask ? subnetMask : "", gateway ? gateway : "");
        return false;
    }
    UBYTE payload[NETWORK_SETTINGS_LENGTH];
    // Blanks pad what the addresses leave free. The check above limits each to 15 characters, so
    // it fits between the offsets 1, 17 and 33 and is copied without its NUL.
    memset(payload, 0x20, sizeof payload);
    payload[0] = BoolToUBYTE(dhcp);
    memcpy(payload + 1, ipAddress, strlen(ipAddress));
    memcpy(payload + 17, subnetMask, strlen(subnetMask));
    memcpy(payload + 33, gateway, strlen(gateway));
    // The object's own copies change as the request goes out, without waiting for a reply: true
    // means sent, not accepted.
    mDHCP = dhcp;
    strncpy(mIPAddress, ipAddress, sizeof mIPAddress - 1);
    strncpy(mSubnetMask, subnetMask, sizeof mSubnetMask - 1);
    strncpy(mGateway, gateway, sizeof mGateway - 1);
    SendRequest(M_SET_NETWORK_SETTINGS, payload, sizeof payload);
    return true;
}

void cDiscoveryObjectBase::RequestReboot()
{
    SendRequest(M_REBOOT, nullptr, 0);
}

void cDiscoveryObjectBase::RequestSyncFS()
{
    SendRequest(M_SYNC_FS, nullptr, 0);
}
