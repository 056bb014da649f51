#include "cMIDIManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cAbstractMIDISendReceiver.h"
#include "cBaseEventLogger.h"
#include "cRegistryRouter.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr UBYTE STATUS_SYSEX_START = 0xF0;
constexpr UBYTE STATUS_SYSEX_END = 0xF7;
constexpr UBYTE TUNE_REQUEST = 0xF6;

inline bool IsStatus(UBYTE x)
{
    return x >= 0x80;
}
inline bool IsChannelStatus(UBYTE x)
{
    return x >= 0x80 && x < 0xF0;
}
inline bool IsRealTime(UBYTE x)
{
    return x >= 0xF8;
}
// The status bytes with no defined message.
inline bool IsUndefinedStatus(UBYTE x)
{
    return x == 0xF4 || x == 0xF5 || x == 0xF9 || x == 0xFD;
}
} // namespace

cMIDIManager::cMIDIManager(const char* name, cAbstractMIDISendReceiver* port, UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
    , mPort(port)
{
    mPassOn.reserve(PASS_ON_START_CAPACITY);
    mPassOnMessage.SetLength(PASS_ON_START_CAPACITY);
    mPassOnMessage.SetLength(0);
    mPassOnMessage.mMethod = STREAM_PARAMETER;
}

cMIDIManager::~cMIDIManager()
{
    Unregister();
}

void cMIDIManager::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == STREAM_PARAMETER || message.mMethod == STREAM_PARAMETER_2) {
        // Behind the rest of an earlier stream, which waits.
        if ((!mWaiting.empty() || !RestsMayGoOn()) && !IsDisabled())
            WaitBehind(message.GetDataBuffer(), message.GetLength());
        else
            OffNodeMessage(message);
        InformOtherObjects(message);
        return;
    }
    if (message.mMethod == STREAM_CONTINUATION) {
        if (message.mConnectionId != LOCAL_CONNECTION || message.mSource != mHandle) {
            TRACE_ERR("%s: stream continuation from connection %d handle %d refused", GetName(),
                      int(message.mConnectionId), int(message.mSource));
            return;
        }
        mContinuationPosted = false;
        WalkWaiting();
        StreamContinued();
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMIDIManager::ContinueLater(const UBYTE* bytes, int length, UBYTE status)
{
    // A data byte first goes on under the running status it had.
    const bool prefix = status != 0 && length > 0 && !IsStatus(bytes[0]);
    if (length <= 0)
        return;
    std::vector<UBYTE> rest;
    rest.reserve(size_t(length) + (prefix ? 1 : 0));
    if (prefix)
        rest.push_back(status);
    rest.insert(rest.end(), bytes, bytes + length);
    // Ahead of the streams that came after the one it is the rest of. Not
    // bounded: it is part of a stream that was taken.
    mWaitingBytes += rest.size();
    mWaiting.push_front(std::move(rest));
    PostContinuation();
}

void cMIDIManager::WaitBehind(const UBYTE* bytes, int length)
{
    if (length <= 0)
        return;
    if (mWaitingBytes + size_t(length) > WAITING_BYTES_BOUND) {
        if (!mWaitingRefused)
            TRACE_ERR("%s: MIDI stream of %d bytes dropped: %lu bytes already wait behind a recall", GetName(),
                      length, static_cast<unsigned long>(mWaitingBytes));
        mWaitingRefused = true;
        return;
    }
    mWaitingBytes += size_t(length);
    mWaiting.emplace_back(bytes, bytes + length);
}

void cMIDIManager::RestsGoOn()
{
    if (!mWaiting.empty())
        PostContinuation();
}

void cMIDIManager::PostContinuation()
{
    if (mContinuationPosted || !RestsMayGoOn())
        return;
    cTBNetMessage turn;
    turn.mConnectionId = LOCAL_CONNECTION;
    turn.mDestination = mHandle;
    turn.mSource = mHandle;
    turn.mMethod = STREAM_CONTINUATION;
    turn.mUserRequest = true;
    mContinuationPosted = true;
    SyscallSendMessage(turn);
}

void cMIDIManager::WalkWaiting()
{
    cTBNetMessage stream;
    while (!mWaiting.empty() && !mContinuationPosted) {
        const std::vector<UBYTE> bytes = std::move(mWaiting.front());
        mWaiting.pop_front();
        mWaitingBytes -= bytes.size();
        stream.SetLength(UWORD(bytes.size()));
        std::memcpy(stream.GetDataBuffer(), bytes.data(), bytes.size());
        OffNodeMessage(stream);
    }
    if (mWaiting.empty())
        mWaitingRefused = false;
}

void cMIDIManager::ActionTick()
{
    if (IsDisabled() || !mPort || !RestsMayGoOn())
        return;
    // What it passed on waits behind a recall: the port is read on once
    // that has gone.
    if (gRegistryRouter && gRegistryRouter->GetHeldUserRequests(mHandle) >= HELD_PASS_ON_BOUND)
        return;
    if (mReadOnceLinked) {
        if (GetNumberOfInformListItems(STREAM_PARAMETER) == 0)
            return;
        mReadOnceLinked = false;
    }
    UWORD count = mPort->GetData(mReceive);
    if (count > BUFFER_SIZE) {
        TRACE_ERR("%s: MIDI port handed over %d bytes, %d taken", GetName(), int(count), BUFFER_SIZE);
        count = BUFFER_SIZE;
    }
    for (UWORD i = 0; i < count; ++i)
        ProcessMessage(mReceive[i]);
    FlushPassOn();
}

// ---------------------------------------------------------------------------
// Port parser

int cMIDIManager::ChannelMessageLength(UBYTE status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    default:
        return 3;
    }
}

UBYTE cMIDIManager::GetExpectedSysCommonLength(UBYTE status)
{
    switch (status) {
    case 0xF1:
        return 2;
    case 0xF2:
        return 3;
    case 0xF3:
        return 2;
    case 0xF6:
        return 1;
    default:
        return 0;
    }
}

void cMIDIManager::ProcessMessage(UBYTE x)
{
    UBYTE& status = mAssembly[0];

    if (IsRealTime(x)) {
        // May arrive inside any message: the assembly is left as it is.
        if (!SystemRealtime(x))
            SendOffNodeMessage(&x, 1);
        return;
    }
    if (IsChannelStatus(x)) {
        status = x;
        mCount = 1;
        mInSysex = false;
        mInSysCommon = false;
        return;
    }
    if (x == STATUS_SYSEX_START) {
        status = x;
        mCount = 1;
        mInSysex = true;
        mInSysCommon = false;
        return;
    }
    if (x == STATUS_SYSEX_END) {
        if (!mInSysex) {
            // The end of an abandoned message, or a stray F7: nothing to
            // offer. A stray one ends running status as any system common
            // byte does; after an abandoned message the status stays F0 and
            // data bytes stay ignored.
            if (status != STATUS_SYSEX_START) {
                status = 0;
                mCount = 1;
            }
            mInSysCommon = false;
            return;
        }
        // Below BUFFER_SIZE here: a message that fills the buffer is
        // abandoned as its last data byte arrives.
        mAssembly[mCount++] = x;
        std::memcpy(mSysex, mAssembly, mCount);
        mSysexLength = mCount;
        if (!ProcessSysex())
            EchoOffNodeMessage();
        mInSysex = false;
        return;
    }
    if (IsStatus(x)) {
        // F1 to F6.
        status = x;
        mExpectedLength = GetExpectedSysCommonLength(x);
        mCount = 1;
        mInSysex = false;
        mInSysCommon = true;
        if (mExpectedLength <= 1) {
            // F4, F5 and F6 pass on at once; no hook sees them.
            PassOn(&x, 1);
            mInSysCommon = false;
        }
        return;
    }

    // A data byte.
    if (status == 0)
        return;
    if (mInSysex) {
        mAssembly[mCount++] = x;
        if (mCount >= BUFFER_SIZE)
            mInSysex = false; // abandoned: data up to the next status byte is ignored
        return;
    }
    if (mInSysCommon) {
        mAssembly[mCount++] = x;
        if (mCount >= mExpectedLength) {
            if (!ProcessSysCommon())
                EchoOffNodeMessage();
            mInSysCommon = false;
            mCount = 1;
        }
        return;
    }
    if (IsChannelStatus(status)) {
        mAssembly[mCount++] = x;
        if (mCount >= ChannelMessageLength(status)) {
            OfferChannelMessage();
            mCount = 1; // running status: the next data byte starts a new message
        }
        return;
    }
    // F0 after its F7, or F1 to F6 after their message: ignored.
}

void cMIDIManager::OfferChannelMessage()
{
    const UBYTE status = mAssembly[0];
    const UBYTE second = mCount > 2 ? mAssembly[2] : 0;
    if (!OfferChannel(status, mAssembly[1], second, false))
        EchoOffNodeMessage();
    // A port's bytes are read a tick at a time, behind what came before.
    mRestWaits = false;
}

bool cMIDIManager::OfferChannel(UBYTE status, UBYTE first, UBYTE second, bool fromStream)
{
    const UBYTE channel = GetMIDIChannel(status);
    const UBYTE kind = status & 0xF0;
    if (kind == 0xC0)
        return MIDIChannelIsBaseChannel(status) && ProcessProgramChange(first);
    if (!MIDIChannelIsValid(status))
        return false;
    switch (kind) {
    case 0x80:
        return ProcessNoteOff(channel, first, second);
    case 0x90:
        return ProcessNoteOn(channel, first, second);
    case 0xA0:
        return ProcessPolyphonicKeyPressure(channel, first, second);
    case 0xB0:
        return ProcessControlChange(channel, first, second, fromStream);
    case 0xD0:
        return ProcessChannelPressure(channel, first);
    case 0xE0:
        return ProcessPitchChange(channel, first, second);
    default:
        return false;
    }
}

bool cMIDIManager::ProcessSysCommon()
{
    switch (mAssembly[0]) {
    case 0xF1:
        return ProcessMTCQFrame(mAssembly[1]);
    case 0xF2:
        return ProcessSongPositionPointer(mAssembly[1], mAssembly[2]);
    case 0xF3:
        return ProcessSongSelect(mAssembly[1]);
    case 0xF6:
        return TuneRequest();
    default:
        return false;
    }
}

void cMIDIManager::EchoOffNodeMessage()
{
    PassOn(mAssembly, mCount);
}

void cMIDIManager::PassOn(const UBYTE* data, int n)
{
    if (n <= 0)
        return;
    if (int(mPassOn.size()) + n >= PASS_ON_LIMIT)
        FlushPassOn();
    mPassOn.insert(mPassOn.end(), data, data + n);
}

void cMIDIManager::FlushPassOn()
{
    if (mPassOn.empty())
        return;
    const UWORD length = UWORD(mPassOn.size());
    mPassOnMessage.SetLength(length);
    std::memcpy(mPassOnMessage.GetDataBuffer(), mPassOn.data(), length);
    mPassOnMessage.mConnectionId = INVALID_CONNECTION;
    mPassOnMessage.mDestination = INVALID_HANDLE;
    mPassOnMessage.mSource = mHandle;
    mPassOnMessage.mMethod = STREAM_PARAMETER;
    // What a port's user played is a controller's request.
    mPassOnMessage.mUserRequest = mPort != nullptr;
    mPassOn.clear();
    InformOtherObjects(mPassOnMessage);
}

void cMIDIManager::SendOffNodeMessage(const UBYTE* data, UWORD length)
{
    mMessage.SetLength(length);
    if (length)
        std::memcpy(mMessage.GetDataBuffer(), data, length);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = STREAM_PARAMETER;
    mMessage.mUserRequest = mPort != nullptr;
    InformOtherObjects(mMessage);
    mMessage.mUserRequest = false;
}

void cMIDIManager::TxMIDIData(const UBYTE* data, UWORD length)
{
    if (mPort && length)
        mPort->SendData(data, length);
}

// ---------------------------------------------------------------------------
// Stream walk

cMIDIManager::eSysexResult cMIDIManager::ProcessSystemExclusive(const cTBNetMessage& message, int& position)
{
    const int length = message.GetLength();
    const UBYTE* bytes = message.GetDataBuffer();
    int count = 0;
    if (position < 0 || position >= length || bytes[position] != STATUS_SYSEX_START) {
        mSysexLength = 0;
        return SYSEX_END;
    }
    mSysex[count++] = bytes[position++];
    mSysexLength = 0;
    while (position < length) {
        const UBYTE x = bytes[position];
        if (x == STATUS_SYSEX_END) {
            mSysex[count++] = x;
            ++position;
            mSysexLength = UWORD(count);
            return ProcessSysex() ? SYSEX_TAKEN : SYSEX_NOT_TAKEN;
        }
        if (IsStatus(x)) {
            mSysexLength = UWORD(count);
            return SYSEX_INTERRUPTED;
        }
        // One place is kept for the F7.
        if (count >= BUFFER_SIZE - 1) {
            while (position < length && !IsStatus(bytes[position]))
                ++position;
            mSysexLength = 0;
            return SYSEX_TOO_LONG;
        }
        mSysex[count++] = x;
        ++position;
    }
    mSysexLength = UWORD(count);
    return SYSEX_END;
}

void cMIDIManager::ReportInvalidStatus(UBYTE status)
{
    char text[64];
    std::snprintf(text, sizeof text, "Invalid MIDI status byte: 0x%X", unsigned(status));
    if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
        logger->EventLoggerReportExplicitErrorEvent(text);
}

void cMIDIManager::OffNodeMessage(const cTBNetMessage& message)
{
    if (IsDisabled())
        return;
    const int length = message.GetLength();
    const UBYTE* bytes = message.GetDataBuffer();
    int i = 0;
    UBYTE status = 0;
    while (i < length) {
        const UBYTE x = bytes[i];
        const int start = i;
        if (IsStatus(x)) {
            status = x;
            ++i;
        } else if (status == 0) {
            return; // data before any status byte ends the walk
        } else if (!IsChannelStatus(status)) {
            // Running status is for channel messages only: a data byte
            // after a system message is consumed and the walk goes on.
            ++i;
            continue;
        }
        // i is now at the first data byte.

        if (IsChannelStatus(status)) {
            const int needed = ChannelMessageLength(status) - 1;
            if (!message.HasBytes(i, needed))
                return; // cut short at the end of the payload
            bool complete = true;
            for (int k = 0; k < needed; ++k)
                complete = complete && !IsStatus(bytes[i + k]);
            if (!complete) {
                // A status byte where a data byte belongs: the partial
                // message is dropped and the walk goes on at that byte.
                while (!IsStatus(bytes[i]))
                    ++i;
                continue;
            }
            const UBYTE first = bytes[i];
            const UBYTE second = needed > 1 ? bytes[i + 1] : 0;
            i += needed;
            if (!OfferChannel(status, first, second, true))
                TxMIDIData(bytes + start, UWORD(i - start));
            if (mRestWaits) {
                mRestWaits = false;
                ContinueLater(bytes + i, length - i, status);
                return;
            }
            continue;
        }

        switch (status) {
        case STATUS_SYSEX_START: {
            int position = start;
            const eSysexResult result = ProcessSystemExclusive(message, position);
            i = position;
            if (result == SYSEX_NOT_TAKEN || result == SYSEX_END)
                TxMIDIData(mSysex, mSysexLength);
            break;
        }
        case 0xF1:
        case 0xF2:
        case 0xF3: {
            const int needed = GetExpectedSysCommonLength(status) - 1;
            if (!message.HasBytes(i, needed))
                return;
            bool complete = true;
            for (int k = 0; k < needed; ++k)
                complete = complete && !IsStatus(bytes[i + k]);
            if (!complete) {
                while (!IsStatus(bytes[i]))
                    ++i;
                break;
            }
            bool taken = false;
            if (status == 0xF1)
                taken = ProcessMTCQFrame(bytes[i]);
            else if (status == 0xF2)
                taken = ProcessSongPositionPointer(bytes[i], bytes[i + 1]);
            else
                taken = ProcessSongSelect(bytes[i]);
            i += needed;
            if (!taken)
                TxMIDIData(bytes + start, UWORD(i - start));
            break;
        }
        case TUNE_REQUEST:
            if (!TuneRequest())
                TxMIDIData(&x, 1);
            break;
        case STATUS_SYSEX_END:
            break; // outside a System Exclusive message: skipped
        default:
            if (IsUndefinedStatus(status)) {
                ReportInvalidStatus(status);
                return;
            }
            // Real time: F8, FA, FB, FC, FE, FF.
            if (!SystemRealtime(status))
                TxMIDIData(&x, 1);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Hooks of the plain object: nothing is taken.

bool cMIDIManager::ProcessNoteOff(UBYTE, UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessNoteOn(UBYTE, UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessPolyphonicKeyPressure(UBYTE, UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessControlChange(UBYTE, UBYTE, UBYTE, bool)
{
    return false;
}

bool cMIDIManager::ProcessProgramChange(UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessChannelPressure(UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessPitchChange(UBYTE, UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessMTCQFrame(UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessSongPositionPointer(UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessSongSelect(UBYTE)
{
    return false;
}

bool cMIDIManager::TuneRequest()
{
    return false;
}

bool cMIDIManager::SystemRealtime(UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessSysex()
{
    return false;
}

bool cMIDIManager::MIDIChannelIsValid(UBYTE status)
{
    return MIDIChannelIsBaseChannel(status);
}
