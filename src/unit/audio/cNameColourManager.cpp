/*
 * Keeps a name and a colour for each channel in battery-kept storage and serves them as single
 * parameters and as one status blob. Single writes and recalled blobs change the live values, set
 * changed flags and tell the subscribers; a scene update instead merges a received blob with a
 * copy of the live values and sends the result back. Recall safes, changed flags and scene-update
 * choices decide which channels a blob may touch. Outgoing messages share the one buffer mMessage,
 * so a message must be filled and sent before another is begun.
 */
#include "cNameColourManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"

#include <cstdio>
#include <cstring>

namespace {

// Names start here and colours follow directly: with 48 channels, 0x1005 is the name and 0x1035
// the colour of channel 5.
constexpr UWORD NAME_BASE = 0x1000;

// Copies at most 8 characters of a name that may lack its NUL (bytes from
// a peer) and terminates it.
void CopyName(char* to, const char* from, int available)
{
    int n = 0;
    // The length is tested before the character is read, so nothing past the available bytes is
    // touched. With none available the name becomes empty.
    while (n < cNameColourManager::NAME_SIZE - 1 && n < available && from[n])
        ++n;
    std::memcpy(to, from, size_t(n));
    // Clears the whole rest of the field, not just one byte, since all 9 bytes are later sent and
    // copied. "Gtr" is 3 characters and 6 zeros.
    std::memset(to + n, 0, size_t(cNameColourManager::NAME_SIZE - n));
}

} // namespace

cNameColourManager::cNameColourManager(const char* name, UBYTE channels, UBYTE defaultColour, const char* prefix,
                                       cNonVolatileStorageManager& storage, int firstNumber)
    : cNetObject(name, UWORD(2 * channels), false, false)
    , mNumberOfChannels(channels)
    , mColourParameterBase(UWORD(NAME_BASE + channels))
    , mRecallFilter(channels, false)
    , mNameChanged(channels, false)
    , mColourChanged(channels, false)
    , mSceneUpdateFilter(channels, false)
{
    // The order and sizes of these claims are the storage layout. Changing either moves the data
    // that follows, and stored names and colours would be read from the wrong place.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (int i = 0; i < channels; ++i)
        mChannelName.push_back(static_cast<char*>(storage.AllocateBBSRAM(NAME_SIZE)));
    mChannelColour = static_cast<UBYTE*>(storage.AllocateBBSRAM(channels));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Wrong sentinels mean the block holds no usable data, so defaults are written. The sentinels
    // are set only after that, so a reset cut short is not taken for valid content at the next
    // start.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL, name)) {
        Reset(defaultColour, prefix, firstNumber);
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    // A stored name always ends within its 9 bytes.
    for (int i = 0; i < channels; ++i)
        Name(i)[NAME_SIZE - 1] = 0;
}

cNameColourManager::~cNameColourManager()
{
    // Done here while the name and colour members still exist.
    Unregister();
}

void cNameColourManager::Reset(UBYTE colour, const char* prefix, int firstNumber)
{
    for (int i = 0; i < mNumberOfChannels; ++i) {
        char text[32];
        // Prefix and number share 8 characters, the rest being cut by CopyName: "Input " with 100
        // is stored as "Input 10". Changed flags are not set and subscribers are not told.
        std::snprintf(text, sizeof text, "%s%d", prefix ? prefix : "", i + firstNumber);
        CopyName(Name(i), text, int(sizeof text));
        mChannelColour[i] = colour;
    }
}

// ---------------------------------------------------------------------------
// Channel operations

void cNameColourManager::SetChannelRecallFilter(UBYTE channel, bool safe)
{
    if (channel < mNumberOfChannels)
        mRecallFilter[channel] = safe;
}

void cNameColourManager::SetSceneUpdateFilter(UBYTE channel, bool chosen)
{
    if (channel >= mNumberOfChannels) {
        TRACE_ERR("Invalid Channel Number %d", int(channel));
        return;
    }
    mSceneUpdateFilter[channel] = chosen;
}

void cNameColourManager::ResetUpdateFilters()
{
    // Clears the choice for every channel, so the next selection starts empty.
    mSceneUpdateFilter.assign(mNumberOfChannels, false);
}

void cNameColourManager::StoreChannelName(UBYTE channel, const char* name)
{
    if (channel >= mNumberOfChannels || !name)
        return;
    // Stores and flags without comparing or telling anyone; SetChannelName adds both. The source
    // may be shorter than 9 bytes as long as it ends in a NUL, because copying stops there.
    CopyName(Name(channel), name, NAME_SIZE);
    mNameChanged[channel] = true;
}

void cNameColourManager::StoreChannelColour(UBYTE channel, UBYTE colour)
{
    if (channel >= mNumberOfChannels)
        return;
    mChannelColour[channel] = colour;
    mColourChanged[channel] = true;
}

void cNameColourManager::SetChannelName(UBYTE channel, const char* name)
{
    // Compares only the 8 characters that can be stored. "Channel 1" and "Channel 2" therefore
    // count as equal, since both are kept as "Channel ".
    if (channel >= mNumberOfChannels || !name || std::strncmp(Name(channel), name, NAME_SIZE - 1) == 0)
        return;
    StoreChannelName(channel, name);
    InformOtherObjectsOfNewName(channel);
}

void cNameColourManager::SetChannelColour(UBYTE channel, UBYTE colour)
{
    if (channel >= mNumberOfChannels || mChannelColour[channel] == colour)
        return;
    StoreChannelColour(channel, colour);
    InformOtherObjectsOfNewColour(channel);
}

const char* cNameColourManager::GetChannelName(UBYTE channel) const
{
    // A valid channel yields a pointer into live storage, so its text changes with the next write
    // to that name.
    return channel < mNumberOfChannels ? Name(channel) : "";
}

UBYTE cNameColourManager::GetChannelColour(UBYTE channel) const
{
    return channel < mNumberOfChannels ? mChannelColour[channel] : 0;
}

void cNameColourManager::InformOtherObjectsOfNewName(UBYTE channel)
{
    const UWORD method = UWORD(NAME_BASE + channel);
    // The inform lists are indexed from PARAMETER_BASE, not by channel. The channel test comes
    // first and keeps the index within this object's parameters.
    if (channel >= mNumberOfChannels || !mInformLists || !mInformLists[method - PARAMETER_BASE])
        return;
    mMessage.SetLength(NAME_SIZE);
    std::memcpy(mMessage.GetDataBuffer(), Name(channel), NAME_SIZE);
    // No single receiver is named here; the message goes to InformOtherObjects with this object as
    // its source.
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

void cNameColourManager::InformOtherObjectsOfNewColour(UBYTE channel)
{
    const UWORD method = UWORD(mColourParameterBase + channel);
    if (channel >= mNumberOfChannels || !mInformLists || !mInformLists[method - PARAMETER_BASE])
        return;
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(mChannelColour[channel], 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

bool cNameColourManager::GetChannelNameFilter(int kind, UBYTE channel) const
{
    if (channel >= mNumberOfChannels)
        return false;
    if (kind == 0)
        return mRecallFilter[channel];
    // The changed flags are kept apart for names and colours, but the scene-update choice covers
    // both.
    return mTrackingChanges ? mNameChanged[channel] : mSceneUpdateFilter[channel];
}

bool cNameColourManager::GetChannelColourFilter(int kind, UBYTE channel) const
{
    if (channel >= mNumberOfChannels)
        return false;
    if (kind == 0)
        return mRecallFilter[channel];
    return mTrackingChanges ? mColourChanged[channel] : mSceneUpdateFilter[channel];
}

bool cNameColourManager::GetDirty() const
{
    // The flags are also set while tracking is off, so the result has meaning for a scene update
    // only once tracking has begun, which clears them.
    for (int i = 0; i < mNumberOfChannels; ++i)
        if (mNameChanged[i] || mColourChanged[i])
            return true;
    return false;
}

void cNameColourManager::SetTrackingChanges(bool on)
{
    mTrackingChanges = on;
    // Switching either way clears the flags, and so does switching on again, which starts a new
    // tracking period.
    mNameChanged.assign(mNumberOfChannels, false);
    mColourChanged.assign(mNumberOfChannels, false);
}

// ---------------------------------------------------------------------------
// Messages

void cNameColourManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    // The range test is what bounds the channel index. Unlike SetChannelName, a name equal to the
    // stored one is still flagged and relayed, and the message goes on as received, not as cut to
    // 8 characters.
    if (method >= NAME_BASE && method < mColourParameterBase) {
        const int channel = method - NAME_BASE;
        CopyName(Name(channel), reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
        mNameChanged[channel] = true;
        InformOtherObjects(message);
        return;
    }
    if (method >= mColourParameterBase && method < mColourParameterBase + mNumberOfChannels) {
        // A name without data is a valid empty name, but a colour needs its byte.
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Colour 0x%X ignored: no data", unsigned(method));
            return;
        }
        const int channel = method - mColourParameterBase;
        mChannelColour[channel] = message.GetDataBufferUBYTE(0);
        mColourChanged[channel] = true;
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    // The first flag makes this recall overwrite safed channels as well; the next case honours the
    // safes.
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, nullptr, mChannelColour, true, false); break;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, nullptr, mChannelColour, false, false); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE: UpdateCurrentStore(message); break;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Tracking switch ignored: no data");
            return;
        }
        SetTrackingChanges(message.GetDataBufferUBYTE(0) != 0);
        break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cNameColourManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    // The source method picks which value is sent, while the message itself carries the receiver's
    // own method number.
    if (sourceMethod >= NAME_BASE && sourceMethod < mColourParameterBase) {
        mMessage.SetLength(NAME_SIZE);
        std::memcpy(mMessage.GetDataBuffer(), Name(sourceMethod - NAME_BASE), NAME_SIZE);
    } else if (sourceMethod >= mColourParameterBase && sourceMethod < mColourParameterBase + mNumberOfChannels) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(mChannelColour[sourceMethod - mColourParameterBase], 0);
    } else {
        TRACE_ERR("Method undefined at this level");
        return;
    }
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

void cNameColourManager::FillStatus(const char* names, const UBYTE* colours)
{
    const int n = mNumberOfChannels;
    mMessage.SetLength(UWORD(StatusLength()));
    UBYTE* p = mMessage.GetDataBuffer();
    // For 2 channels the blob is 21 bytes: the version at 0, names at 1 and 10, colours at 19 and
    // 20.
    p[0] = 1;
    std::memcpy(p + 1, names, size_t(n * NAME_SIZE));
    std::memcpy(p + 1 + n * NAME_SIZE, colours, size_t(n));
}

void cNameColourManager::Reply(const cTBNetMessage& request, UWORD method)
{
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    SyscallSendMessage(mMessage);
}

void cNameColourManager::GetStatus(const cTBNetMessage& request)
{
    // Each name was claimed from storage separately, so they are gathered into one block for
    // FillStatus.
    std::vector<char> names(size_t(mNumberOfChannels) * NAME_SIZE);
    for (int i = 0; i < mNumberOfChannels; ++i)
        std::memcpy(names.data() + i * NAME_SIZE, Name(i), NAME_SIZE);
    FillStatus(names.data(), mChannelColour);
    Reply(request, M_REPLY_OK);
}

// names null: the live names (they are not one block in storage).
void cNameColourManager::SetStatus(const cTBNetMessage& message, char* names, UBYTE* colours, bool all, bool update)
{
    const int n = mNumberOfChannels;
    // Length and version are checked before the first write, so a refused blob changes nothing.
    if (!message.HasBytes(0, StatusLength())) {
        TRACE_ERR("Name and colour status of %d bytes ignored, %d needed", int(message.GetLength()), StatusLength());
        return;
    }
    const UBYTE* p = message.GetDataBuffer();
    if (p[0] != 1) {
        TRACE_ERR("Bad version number in NameColourManager message, Version = %d", int(p[0]));
        return;
    }
    // A recall without "all" skips safed channels. A scene update skips those changed, or chosen
    // when not tracking, so that the copy keeps their live values and the others take the blob's.
    auto skipped = [&](int i, bool changedFlag) {
        if (all)
            return false;
        if (!update)
            return bool(mRecallFilter[i]);
        return mTrackingChanges ? changedFlag : bool(mSceneUpdateFilter[i]);
    };
    for (int i = 0; i < n; ++i) {
        if (skipped(i, mNameChanged[i]))
            continue;
        char* target = names ? names + i * NAME_SIZE : Name(i);
        const char* received = reinterpret_cast<const char*>(p + 1 + i * NAME_SIZE);
        if (std::strncmp(target, received, NAME_SIZE - 1) != 0) {
            CopyName(target, received, NAME_SIZE);
            // In an update the target is a copy and the live name hasn't changed, so there is
            // nothing to tell.
            if (!update)
                InformOtherObjectsOfNewName(UBYTE(i));
            mNameChanged[i] = true;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (skipped(i, mColourChanged[i]))
            continue;
        const UBYTE received = p[1 + n * NAME_SIZE + i];
        if (colours[i] != received) {
            colours[i] = received;
            if (!update)
                InformOtherObjectsOfNewColour(UBYTE(i));
            mColourChanged[i] = true;
        }
    }
}

void cNameColourManager::UpdateCurrentStore(const cTBNetMessage& message)
{
    // While tracking with nothing changed, the scene needs no update; the empty failure reply
    // tells the requester so.
    if (mTrackingChanges && !GetDirty()) {
        mMessage.SetLength(0);
        Reply(message, M_REPLY_FAIL);
        return;
    }
    // Checked here as well because SetStatus returns no result: a short blob would otherwise be
    // answered with OK.
    if (!message.HasBytes(0, StatusLength())) {
        TRACE_ERR("Scene update of %d bytes refused, %d needed", int(message.GetLength()), StatusLength());
        mMessage.SetLength(0);
        Reply(message, M_REPLY_FAIL);
        return;
    }
    // Working on copies keeps the live names and colours untouched by the merge.
    std::vector<char> names(size_t(mNumberOfChannels) * NAME_SIZE);
    for (int i = 0; i < mNumberOfChannels; ++i)
        std::memcpy(names.data() + i * NAME_SIZE, Name(i), NAME_SIZE);
    std::vector<UBYTE> colours(mChannelColour, mChannelColour + mNumberOfChannels);
    // With live names "A", "B", received "X", "Y" and only channel 0 changed, the copy becomes
    // "A", "Y". The reply buffer is filled only after this merge.
    SetStatus(message, names.data(), colours.data(), false, true);
    FillStatus(names.data(), colours.data());
    Reply(message, M_REPLY_OK);
}
