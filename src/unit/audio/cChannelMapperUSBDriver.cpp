/*
 * Copies the mapper's router image into the mixing FPGA, the sequence as one long transfer and
 * coefficients and map entries as single-word writes. The constructor makes the mapper and starts
 * the driver; each USBSetup pass then sends the sequence if it is pending, next the dirty
 * coefficients and last the dirty map entries. The dirty flags are state shared with the mapper,
 * and a pass clears one only after its word was written.
 */
#include "cChannelMapperUSBDriver.h"

#include "TBNetTrace.h"
#include "cChannelMapper.h"
#include "cUSBDevice.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr UBYTE BUS_TRANSFER = 0x02;
constexpr UBYTE CONTINUATION = 0x03;
constexpr UBYTE MIX_FPGA = 0x5F;
constexpr UBYTE WRITE_MODE = 0x01;
constexpr UBYTE ROUTER_MEMORY = 0x2D;
constexpr UBYTE SEQUENCE_MEMORY = 0x25;
constexpr int HEAD = 14;
// The first packet spends 4 of its 512 transfer bytes on memory select and address, which leaves
// 254 words; a continuation carries 256. Thirteen full continuations bring the total to 254 + 3328
// = 3582 words, so 148 of the 3730 go in a last packet of 300 bytes.
constexpr int FIRST_WORDS = 254;
constexpr int MIDDLE_WORDS = 256;
constexpr int MIDDLE_PACKETS = 13;

void PutHead(UBYTE* p, UWORD length, ULONG transferBytes, UBYTE memory, UWORD address)
{
    PutUWORD(p, length);
    p[2] = BUS_TRANSFER;
    PutULONG(p + 3, transferBytes);
    p[7] = MIX_FPGA;
    p[8] = WRITE_MODE;
    p[9] = 0;
    p[10] = memory;
    p[11] = 0;
    PutUWORD(p + 12, address);
}

} // namespace

cChannelMapperUSBDriver::cChannelMapperUSBDriver(cUSBManager* manager, cNonVolatileStorageManager& storage,
                                                 cMixerConfigurationBase& configuration,
                                                 cInsertAssignmentListener* audioCore)
    : cUSBDriverBase(manager, "Channel Map")
{
    // USBSetup uses mChannelMapper without a null check, so the mapper must exist before the
    // driver is added and started.
    mChannelMapper = new cChannelMapper(storage, configuration, audioCore);
    AddDriver(PRIORITY, 0);
    mSequencePending = true;
    USBStart();
}

cChannelMapperUSBDriver::~cChannelMapperUSBDriver()
{
    delete mChannelMapper;
    RemoveDriver();
}

bool cChannelMapperUSBDriver::WriteWord(UWORD address, ULONG word)
{
    UBYTE packet[HEAD + 4];
    // The transfer count of 8 is the four bytes from offset 10 plus one four-byte word.
    PutHead(packet, sizeof packet, 8, ROUTER_MEMORY, address);
    PutULONG(packet + HEAD, word);
    // Only a failed packet write returns false and so keeps the caller's dirty flag; a failed
    // flush is just traced.
    if (!WritePacket(packet, sizeof packet))
        return false;
    if (mDevice && !mDevice->Flush())
        TRACE_ERR("Flush failed");
    return true;
}

bool cChannelMapperUSBDriver::WriteCoeffRAM(int index)
{
    // Coefficients share the router memory with the map, which starts at address 0: coefficient
    // 537 goes to 0xC219, map entry 3729 to 0x0E91.
    return WriteWord(UWORD(COEFFICIENT_ADDRESS + index), mChannelMapper->mCoefficients[index]);
}

bool cChannelMapperUSBDriver::WriteChannelMap(int index)
{
    const RouterStructures::sChannelMap& e = mChannelMapper->mChannelMap[index];
    // Port from bit 24, channel in bits 13 to 23, bit 12 set when the slot is audible, coefficient
    // index in the low 12 bits. Port 5, channel 3, unmuted, coefficient 2 gives 0x05007002.
    const ULONG word = (ULONG(e.mSourcePort) << 24) | (ULONG(e.mSourceChannel & 0x7FF) << 13)
                       | (e.mMute ? 0u : 1u << 12) | (e.mCoefficientIndex & 0xFFFu);
    return WriteWord(UWORD(index), word);
}

void cChannelMapperUSBDriver::UpdateSequenceRAM()
{
    const int total = cChannelMapper::MAP_SIZE;
    UBYTE packet[HEAD + 2 * MIDDLE_WORDS];
    int word = 0;

    const UWORD firstLength = UWORD(HEAD + 2 * FIRST_WORDS);
    PutHead(packet, firstLength, ULONG(4 + 2 * total), SEQUENCE_MEMORY, SEQUENCE_ADDRESS);
    for (int k = 0; k < FIRST_WORDS; ++k, ++word)
        PutUWORD(packet + HEAD + 2 * k, mChannelMapper->GetSequenceWord(word));
    WritePacket(packet, firstLength);

    // Continuations carry no address, so their order alone places the words.
    for (int m = 0; m < MIDDLE_PACKETS && word < total; ++m) {
        const int count = std::min(MIDDLE_WORDS, total - word);
        const UWORD length = UWORD(4 + 2 * count);
        PutUWORD(packet, length);
        packet[2] = CONTINUATION;
        packet[3] = 0;
        for (int k = 0; k < count; ++k, ++word)
            PutUWORD(packet + 4 + 2 * k, mChannelMapper->GetSequenceWord(word));
        WritePacket(packet, length);
    }
    if (word < total) {
        const int count = total - word;
        const UWORD length = UWORD(4 + 2 * count);
        PutUWORD(packet, length);
        packet[2] = CONTINUATION;
        packet[3] = 0;
        for (int k = 0; k < count; ++k, ++word)
            PutUWORD(packet + 4 + 2 * k, mChannelMapper->GetSequenceWord(word));
        WritePacket(packet, length);
    }
}

bool cChannelMapperUSBDriver::USBSetup()
{
    if (mSequencePending) {
        mSequencePending = false;
        UpdateSequenceRAM();
    }
    {
        // A short write keeps its dirty flag (and the table's), so the word
        // goes again on the next pass.
        cChannelMapper& m = *mChannelMapper;
        // Held across the writes, so an entry cannot change between being sent and having its flag
        // cleared.
        std::lock_guard<std::recursive_mutex> lock(m.mCoefficientMutex);
        if (m.mCoefficientsDirty) {
            bool allWritten = true;
            for (int i = 0; i < cChannelMapper::NUMBER_OF_COEFFICIENTS; ++i)
                if (m.mCoefficientDirty[i]) {
                    if (WriteCoeffRAM(i))
                        m.mCoefficientDirty[i] = false;
                    else
                        allWritten = false;
                }
            m.mCoefficientsDirty = !allWritten;
        }
    }
    {
        cChannelMapper& m = *mChannelMapper;
        std::lock_guard<std::recursive_mutex> lock(m.mMapMutex);
        // The table's flag spares a pass the scan of all 3730 entries when nothing changed.
        if (m.mMapDirty) {
            bool allWritten = true;
            for (int i = 0; i < cChannelMapper::MAP_SIZE; ++i)
                if (m.mEntryDirty[i]) {
                    if (WriteChannelMap(i))
                        m.mEntryDirty[i] = false;
                    else
                        allWritten = false;
                }
            m.mMapDirty = !allWritten;
        }
    }
    return false;
}
