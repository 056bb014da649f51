/*
 * Holds the gain, pad and phantom setting of each Dante channel and links them to the object
 * network. A set from the network is stored, marked pending and informed; the driver's exchange
 * loop later takes it and sends it to the module. Messages from the module come back through
 * ActionTick, which updates the same channel records without marking them pending and informs only
 * what changed. mChannelMutex guards the records because both threads use them, and it is released
 * before anything is informed. The stored status holds the bridge setting only.
 */
#include "cPortBPlusDanteNetObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cPortBPlusDante.h"
#include "cPortBSocketType.h"
#include "cSystemBuilder.h"
#include "processing/ProcessingMessages.h"

#include <cstdio>
#include <cstring>

cPortBPlusDanteNetObject::cPortBPlusDanteNetObject(const char* name, cPortBPlusDante* driver,
                                                   cPortBSocketType* socketTypes, const char* inputFormat,
                                                   cNonVolatileStorageManager& storage,
                                                   cEthernetSwitchSetup* ethernetSwitch, bool channels128)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
    , mDriver(driver)
    , mSocketTypes(socketTypes)
    , mNumberOfChannels(channels128 ? 128 : 64)
    , mBridge(storage, ethernetSwitch, name)
{
    CreateAssignments(inputFormat, channels128);
}

cPortBPlusDanteNetObject::~cPortBPlusDanteNetObject()
{
    // Done here, while the members that message handlers use still exist.
    Unregister();
}

void cPortBPlusDanteNetObject::CreateAssignments(const char* inputFormat, bool channels128)
{
    // A null format gives an object without links to input objects.
    if (!inputFormat)
        return;
    const int channels = channels128 ? 128 : 64;
    char input[sParameterLinkingCommand::PATH_SIZE];
    // Both ways, synced from the input object: it keeps the settings across
    // restarts, so its values reach this object (and, pending, the module)
    // when the link stands. Synced the other way the input objects would
    // take this object's construction values and lose what they stored.
    for (int c = 0; c < channels; ++c) {
        // Input objects are numbered from 1 and channels from 0: with the driver's format, channel
        // 0 links to "Port B Analogue Input, Number 01". Each channel queues three links, so a
        // 64-channel card queues 192.
        std::snprintf(input, sizeof input, inputFormat, c + 1);
        QueueParameterLink(input, INPUT_GAIN, GetName(), UWORD(PARAMETER_GAIN + c), true, false, true);
        QueueParameterLink(input, INPUT_PAD, GetName(), UWORD(PARAMETER_PAD + c), true, false, true);
        QueueParameterLink(input, INPUT_PHANTOM, GetName(), UWORD(PARAMETER_PHANTOM + c), true, false, true);
    }
}

bool cPortBPlusDanteNetObject::HasPendingChannel()
{
    std::lock_guard<std::mutex> lock(mChannelMutex);
    // The flag spares the exchange loop a scan of all channels when nothing was set.
    if (!mSomeChannelPending)
        return false;
    for (const sChannel& channel : mChannels)
        if (channel.mPending)
            return true;
    // Cleared only after a full scan found nothing, and under the mutex that setters hold, so a
    // setting made at the same time cannot be missed.
    mSomeChannelPending = false;
    return false;
}

bool cPortBPlusDanteNetObject::TakeLowestPendingChannel(sDanteMicPre& micPre)
{
    std::lock_guard<std::mutex> lock(mChannelMutex);
    // Starting from channel 0 each time gives the lowest channel precedence, even if a higher one
    // was set earlier.
    for (int c = 0; c < NUMBER_OF_CHANNELS; ++c) {
        sChannel& channel = mChannels[c];
        if (!channel.mPending)
            continue;
        // Cleared in the same locked section that copies the values, so a later set marks the
        // channel again and is sent too. Several sets made before this point go out as one message
        // with the latest values.
        channel.mPending = false;
        micPre.mChannel = UBYTE(c);
        micPre.mGain = channel.mGain;
        // One message carries all three settings, whichever of them changed; pad and phantom
        // together give flags 3.
        micPre.mFlags = UBYTE((channel.mPad ? DANTE_PAD_MASK : 0) | (channel.mPhantom ? DANTE_PHANTOM_POWER_MASK : 0));
        return true;
    }
    return false;
}

// Copies a channel's settings for UpdateNewObject without touching its pending mark. A channel out
// of range gets a default-constructed record.
sDanteMicPre cPortBPlusDanteNetObject::GetChannel(UBYTE channel)
{
    sDanteMicPre micPre;
    if (channel >= NUMBER_OF_CHANNELS)
        return micPre;
    std::lock_guard<std::mutex> lock(mChannelMutex);
    const sChannel& c = mChannels[channel];
    micPre.mChannel = channel;
    micPre.mGain = c.mGain;
    micPre.mFlags = UBYTE((c.mPad ? DANTE_PAD_MASK : 0) | (c.mPhantom ? DANTE_PHANTOM_POWER_MASK : 0));
    return micPre;
}

void cPortBPlusDanteNetObject::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_GET_CURRENT_STORE: {
        // Two bytes, version and bridge flag, in the layout that SetStatus accepts.
        const UBYTE status[STATUS_LENGTH] = {VERSION1, UBYTE(mBridge.Get() ? 1 : 0)};
        nProcessingMessages::Reply(*this, mMessage, message, status, STATUS_LENGTH);
        return;
    }
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // With recall safe on, the message is dropped without a reply; the unconditional store
        // above ignores the filter.
        if (!mRecallSafe)
            SetStatus(message);
        return;
    default:
        break;
    }
    // One range test covers gain, pad and phantom, which relies on the parameter blocks lying in
    // that order with the bridge directly after them.
    if (method >= PARAMETER_GAIN && method < PARAMETER_BRIDGE) {
        SetChannelParameter(message);
        return;
    }
    if (method == PARAMETER_BRIDGE) {
        if (!nProcessingMessages::HasLength(*this, message, 1))
            return;
        mBridge.Set(message.GetDataBufferUBYTE(0) != 0);
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// Expects a method between PARAMETER_GAIN and PARAMETER_BRIDGE, as EntrypointMessage ensures; the
// offset into mChannels is not checked again here.
void cPortBPlusDanteNetObject::SetChannelParameter(const cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    const bool gain = method < PARAMETER_PAD;
    // Gain is a UWORD, pad and phantom are one byte each. A message that fails the check changes
    // nothing and is not informed.
    if (!nProcessingMessages::HasLength(*this, message, gain ? 2 : 1))
        return;
    {
        std::lock_guard<std::mutex> lock(mChannelMutex);
        if (gain) {
            sChannel& channel = mChannels[method - PARAMETER_GAIN];
            channel.mGain = message.GetDataBufferUWORD(0);
            // Marked even if the value is the same as before, so repeating a set sends it to the
            // module again.
            channel.mPending = true;
        } else if (method < PARAMETER_PHANTOM) {
            sChannel& channel = mChannels[method - PARAMETER_PAD];
            channel.mPad = message.GetDataBufferUBYTE(0) != 0;
            channel.mPending = true;
        } else {
            sChannel& channel = mChannels[method - PARAMETER_PHANTOM];
            channel.mPhantom = message.GetDataBufferUBYTE(0) != 0;
            channel.mPending = true;
        }
        mSomeChannelPending = true;
    }
    // Informed after the lock is released, so the exchange loop does not wait for the network
    // traffic.
    InformOtherObjects(message);
}

void cPortBPlusDanteNetObject::SetStatus(const cTBNetMessage& message)
{
    // Length and version are both checked before anything is applied, so a refused status leaves
    // the bridge setting as it was.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s: status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != VERSION1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    const bool bridged = message.GetDataBufferUBYTE(1) != 0;
    mBridge.Set(bridged);
    // Informed as a parameter change, since objects connected to the bridge parameter do not see
    // the status message itself.
    nProcessingMessages::InformUBYTE(*this, mMessage, PARAMETER_BRIDGE, bridged ? 1 : 0);
}

void cPortBPlusDanteNetObject::ActionTick()
{
    if (!mDriver)
        return;
    // The messages are handled oldest first from a list already detached from the driver's queue,
    // so new ones can arrive meanwhile and wait for the next tick.
    for (const sDanteSPIMessage& message : mDriver->TakeMessages())
        ProcessMessage(message);
}

void cPortBPlusDanteNetObject::ProcessMessage(const sDanteSPIMessage& message)
{
    switch (message.mCommand) {
    case cPortBPlusDante::COMMAND_SET_MIC_PRE:
        TRACE("Set Micpre Rx'd!");
        return;
    case cPortBPlusDante::COMMAND_MIC_PRE_REPORT:
        MicPreReport(message);
        return;
    case cPortBPlusDante::COMMAND_CHANNEL_STATUS:
        ChannelStatusReport(message);
        return;
    case cPortBPlusDante::COMMAND_VERSION:
        VersionReport(message);
        return;
    default:
        TRACE_ERR("Unknown DanteSPIMessage.mCommand = %d", int(message.mCommand));
        return;
    }
}

void cPortBPlusDanteNetObject::MicPreReport(const sDanteSPIMessage& message)
{
    // Only the bytes this frame carried are read: what the record holds past
    // its length is no part of the frame (zeros from the receive framing).
    if (message.mLength < MIC_PRE_REPORT_LENGTH) {
        TRACE_ERR("Dante mic-pre report of %u payload bytes ignored, %u needed", unsigned(message.mLength),
                  unsigned(MIC_PRE_REPORT_LENGTH));
        return;
    }
    const UBYTE c = message.mData[SPI_MESS_DATA_START];
    // The channel byte can be as high as 255, so it is checked before it is used as an index; a
    // 64-channel card accepts 0 to 63.
    if (c >= mNumberOfChannels) {
        TRACE_ERR("Dante mic-pre report for channel %u ignored: the card has %d", unsigned(c), mNumberOfChannels);
        return;
    }
    // High byte first here: bytes 0x01, 0x23 give gain 0x0123.
    const UWORD gain = UWORD((message.mData[SPI_MESS_DATA_START + 1] << 8) | message.mData[SPI_MESS_DATA_START + 2]);
    const UBYTE flags = message.mData[SPI_MESS_DATA_START + 3];
    const bool pad = (flags & DANTE_PAD_MASK) != 0;
    const bool phantom = (flags & DANTE_PHANTOM_POWER_MASK) != 0;
    bool gainChanged = false;
    bool phantomChanged = false;
    bool padChanged = false;
    {
        // A report is not marked pending: it is not sent back to the card.
        std::lock_guard<std::mutex> lock(mChannelMutex);
        sChannel& channel = mChannels[c];
        // The comparisons must come before the assignments below, which overwrite the old values.
        // The results are kept in locals so that informing can wait until the lock is gone.
        gainChanged = channel.mGain != gain;
        phantomChanged = channel.mPhantom != phantom;
        padChanged = channel.mPad != pad;
        channel.mGain = gain;
        channel.mPhantom = phantom;
        channel.mPad = pad;
    }
    // A report that repeats the stored values sends nothing to the network.
    if (gainChanged)
        nProcessingMessages::InformUWORD(*this, mMessage, UWORD(PARAMETER_GAIN + c), gain);
    if (phantomChanged)
        nProcessingMessages::InformUBYTE(*this, mMessage, UWORD(PARAMETER_PHANTOM + c), phantom ? 1 : 0);
    if (padChanged)
        nProcessingMessages::InformUBYTE(*this, mMessage, UWORD(PARAMETER_PAD + c), pad ? 1 : 0);
}

void cPortBPlusDanteNetObject::ChannelStatusReport(const sDanteSPIMessage& message)
{
    if (message.mLength < CHANNEL_STATUS_LENGTH) {
        TRACE_ERR("Dante channel status of %u payload bytes ignored, %u needed", unsigned(message.mLength),
                  unsigned(CHANNEL_STATUS_LENGTH));
        return;
    }
    for (int c = 0; c < NUMBER_OF_CHANNELS; ++c) {
        // Channels are packed lowest bit first: channel 10 is bit 2 of the second data byte, which
        // is payload position 5.
        const bool micPre = (message.mData[SPI_MESS_DATA_START + c / 8] >> (c % 8)) & 1;
        // Only changes reach the socket types, so repeated reports cause no further calls.
        if (micPre == mMicPreInput[c])
            continue;
        mMicPreInput[c] = micPre;
        if (mSocketTypes)
            mSocketTypes->SetInputSocketType(UBYTE(c), micPre ? INPUT_SOCKET_ANALOGUE : INPUT_SOCKET_NONE);
    }
}

void cPortBPlusDanteNetObject::VersionReport(const sDanteSPIMessage& message)
{
    if (message.mLength < VERSION_REPORT_LENGTH) {
        TRACE_ERR("Dante version report of %u payload bytes ignored, %u needed", unsigned(message.mLength),
                  unsigned(VERSION_REPORT_LENGTH));
        return;
    }
    char text[32];
    // Bytes 4 and 2 give "UF V4.2". The longest result, "UF V255.255", fits the buffer easily.
    std::snprintf(text, sizeof text, "UF V%d.%d", int(message.mData[SPI_MESS_DATA_START]),
                  int(message.mData[SPI_MESS_DATA_START + 1]));
    // Kept as a member so that UpdateNewObject can give it to objects that connect after the
    // report.
    mVersionText = text;
    InformVersion();
}

void cPortBPlusDanteNetObject::InformVersion()
{
    // The extra byte is the terminating zero: "UF V4.2" is sent as 8 bytes.
    mMessage.SetLength(UWORD(mVersionText.size() + 1));
    mMessage.SetDataBufferString(mVersionText.c_str(), 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = PARAMETER_VERSION;
    InformOtherObjects(mMessage);
}

// Sends the current value of one parameter to one newly connected object. The answer carries that
// object's own destinationMethod, which may differ from the parameter number here, and methods
// this class does not know go to the base class.
void cPortBPlusDanteNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    if (sourceMethod == PARAMETER_VERSION) {
        mMessage.SetLength(UWORD(mVersionText.size() + 1));
        mMessage.SetDataBufferString(mVersionText.c_str(), 0);
        // Unlike InformVersion, this addresses a single connection and handle, so it is sent
        // directly instead of through InformOtherObjects.
        mMessage.mConnectionId = connectionId;
        mMessage.mDestination = handle;
        mMessage.mSource = mHandle;
        mMessage.mMethod = destinationMethod;
        SyscallSendMessage(mMessage);
        return;
    }
    if (sourceMethod >= PARAMETER_GAIN && sourceMethod < PARAMETER_PAD) {
        // GetChannel copies under the mutex and releases it, so the send itself runs without the
        // lock.
        const sDanteMicPre micPre = GetChannel(UBYTE(sourceMethod - PARAMETER_GAIN));
        nProcessingMessages::SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, micPre.mGain);
        return;
    }
    if (sourceMethod >= PARAMETER_PAD && sourceMethod < PARAMETER_PHANTOM) {
        const sDanteMicPre micPre = GetChannel(UBYTE(sourceMethod - PARAMETER_PAD));
        // The flag bit is turned into 0 or 1, because phantom's mask is 2 and the parameters are
        // sent as plain booleans.
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                                       (micPre.mFlags & DANTE_PAD_MASK) ? 1 : 0);
        return;
    }
    if (sourceMethod >= PARAMETER_PHANTOM && sourceMethod < PARAMETER_BRIDGE) {
        const sDanteMicPre micPre = GetChannel(UBYTE(sourceMethod - PARAMETER_PHANTOM));
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                                       (micPre.mFlags & DANTE_PHANTOM_POWER_MASK) ? 1 : 0);
        return;
    }
    if (sourceMethod == PARAMETER_BRIDGE) {
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                                       mBridge.Get() ? 1 : 0);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
