/*
 * Turns writes for the mixing FPGA into bus packets along two paths. On the queued path
 * SetDSPCommand stores a command in its processor's ring buffer; later the manager's exchange loop
 * calls USBSetup, which empties the buffers batch by batch, and the loop does the flush. On the
 * direct path program loads, read backs and microcode take the manager's mutex and flush each
 * packet themselves through WriteDirect. PROCESSORS supplies the buffer sizes, program addresses
 * and select bytes for writing.
 */
#include "cUSBDriverFDSP.h"

#include "TBNetTrace.h"
#include "cUSBDevice.h"
#include "cUSBManager.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

struct sProcessorConstants {
    UWORD mBufferEntries;
    int mCommandByte; // -1: none
    UBYTE mProgramByte;
    int mMicroCodeByte; // -1: none
    UWORD mProgramWords;
    UWORD mProgramAddress;
};

// Indexed by eFPGAProcessors, so the rows must stay in enumerator order. The two delay unit rows
// adjoin: 0x8000 + 1472 words = 0x85C0, where the initialisation sequence begins, so a change to
// the first length also moves the second address.
const sProcessorConstants PROCESSORS[NUMBER_OF_FPGA_PROCESSORS] = {
    {32768, 0x0F, 0x15, -1, 1024, 0x8000}, // mixer (microcode has its own packet)
    {32768, 0x6F, 0x75, 0x65, 512, 0x8000}, // input processor
    {16384, 0x8F, 0x95, 0x85, 512, 0x8000}, // mix processor
    {32768, 0xAF, 0xB5, 0xA5, 512, 0x8000}, // dynamics processor
    {512, 0x4F, 0x55, -1, 1472, 0x8000},    // delay unit
    {512, -1, 0x55, -1, 64, 0x85C0},        // delay unit initialisation sequence
    {512, 0xCF, 0xD5, 0xC5, 512, 0x8000},   // monitor processor
};

constexpr UBYTE TARGET_MIX_FPGA = 0x5F;
constexpr UBYTE MODE_WRITE = 0x01;
constexpr UBYTE MODE_READ = 0x00;
constexpr UBYTE READ_BACK_BYTE = 0x54;
constexpr int ENTRY_BYTES = 6;
constexpr int PROGRAM_WORD_BYTES = 6;
constexpr int READ_BACK_WORD_BYTES = 9;

// Bus-transfer header of a packet to the mixing FPGA: length, 0x02, count
// of bytes from offset 10 on, target, mode, 0, select byte, 0.
void PutHeader(UBYTE* p, size_t length, UBYTE mode, UBYTE select)
{
    // The count at offsets 3 to 6 leaves out the first 10 bytes: a packet with one 6-byte entry is
    // 18 bytes long and starts 00 12 02 00 00 00 08.
    PutUWORD(p, UWORD(length));
    p[2] = cUSBDriverBase::CMD_BUS_TRANSFER;
    PutULONG(p + 3, ULONG(length - 10));
    p[7] = TARGET_MIX_FPGA;
    p[8] = mode;
    p[9] = 0x00;
    p[10] = select;
    p[11] = 0x00;
}

} // namespace

const char* FPGAProcessorText(int processor)
{
    switch (processor) {
    case FDSP_MIXER: return "FDSP_MIXER";
    case FDSP_INPUT_PROCESSOR: return "FDSP_INPUT_PROCESSOR";
    case FDSP_MIX_PROCESSOR: return "FDSP_MIX_PROCESSOR";
    case FDSP_DYNAMICS_PROCESSOR: return "FDSP_DYNAMICS_PROCESSOR";
    case FDSP_DELAY_UNIT: return "FDSP_DELAY_UNIT";
    case FDSP_DELAY_UNIT_INIT_SEQUENCE: return "FDSP_DELAY_UNIT_INIT_SEQUENCE";
    case FDSP_MONITOR_PROCESSOR: return "FDSP_MONITOR_PROCESSOR";
    default: return "Unknown";
    }
}

// ---- command buffer --------------------------------------------------------

cUSBDriverFDSP::cFDSPCommandBuffer::cFDSPCommandBuffer(eFPGAProcessors processor, UWORD size)
    : mProcessor(processor)
    , mNumberOfEntries(size)
    , mEntries(new (std::nothrow) sEntry[size]())
{
    // Size 0 makes BufferFull true while BufferNotEmpty stays false, so a buffer without memory
    // takes nothing and is never read.
    if (!mEntries)
        mNumberOfEntries = 0;
}

cUSBDriverFDSP::cFDSPCommandBuffer::~cFDSPCommandBuffer()
{
    delete[] mEntries;
}

bool cUSBDriverFDSP::cFDSPCommandBuffer::BufferFull() const
{
    // Equal indexes mean empty, so one slot stays free: 512 entries hold 511 commands. The size
    // test comes first to avoid a modulo by zero.
    return mNumberOfEntries == 0 || UWORD((mWriteIndex + 1) % mNumberOfEntries) == mReadIndex;
}

bool cUSBDriverFDSP::cFDSPCommandBuffer::SetFDSPCommand(UWORD address, const ULONG* data, UBYTE count)
{
    if (BufferFull())
        return false;
    sEntry& e = mEntries[mWriteIndex];
    e.mAddress = address;
    e.mCount = count;
    // count must not exceed MAX_WORDS_PER_COMMAND, the size of mData; SetDSPCommand checks this
    // before it calls.
    for (int i = 0; i < count; ++i)
        e.mData[i] = data[i];
    mWriteIndex = UWORD((mWriteIndex + 1) % mNumberOfEntries);
    return true;
}

// This getter and the next two read the oldest command and need BufferNotEmpty to hold; the
// command stays in place until OutFDSPCommandSent.
UWORD cUSBDriverFDSP::cFDSPCommandBuffer::GetOutFDSPCommandAddress() const
{
    return mEntries[mReadIndex].mAddress;
}

ULONG cUSBDriverFDSP::cFDSPCommandBuffer::GetOutFDSPCommandData(int index) const
{
    return index >= 0 && index < MAX_WORDS_PER_COMMAND ? mEntries[mReadIndex].mData[index] : 0;
}

UBYTE cUSBDriverFDSP::cFDSPCommandBuffer::GetOutFDSPCommandNumSequentialDataWrites() const
{
    return mEntries[mReadIndex].mCount;
}

void cUSBDriverFDSP::cFDSPCommandBuffer::OutFDSPCommandSent()
{
    if (BufferNotEmpty())
        mReadIndex = UWORD((mReadIndex + 1) % mNumberOfEntries);
}

// ---- driver ----------------------------------------------------------------

cUSBDriverFDSP::cUSBDriverFDSP(cUSBManager* manager)
    : cUSBDriverBase(manager, "FDSP")
{
    // The buffers must exist before AddDriver, because from then on an exchange on another thread
    // may call USBSetup.
    for (int p = 0; p < NUMBER_OF_FPGA_PROCESSORS; ++p)
        mBuffers[p] = new cFDSPCommandBuffer(eFPGAProcessors(p), PROCESSORS[p].mBufferEntries);
    AddDriver(16, 0);
}

cUSBDriverFDSP::~cUSBDriverFDSP()
{
    // Comes before the deletes: RemoveDriver waits for the manager's mutex, so no exchange is
    // still reading the buffers when they go.
    RemoveDriver();
    for (cFDSPCommandBuffer* b : mBuffers)
        delete b;
}

UWORD cUSBDriverFDSP::ProgramWords(int processor)
{
    return processor >= 0 && processor < NUMBER_OF_FPGA_PROCESSORS ? PROCESSORS[processor].mProgramWords : 0;
}

UWORD cUSBDriverFDSP::ProgramAddress(int processor)
{
    return processor >= 0 && processor < NUMBER_OF_FPGA_PROCESSORS ? PROCESSORS[processor].mProgramAddress : 0;
}

// Normally only queues; the command goes out with the next exchange run, for example the one
// KickerTick starts. Refused arguments are traced and change nothing.
void cUSBDriverFDSP::SetDSPCommand(int processor, UWORD address, const ULONG* data, UBYTE count)
{
    if (!mDevice)
        return;
    // The delay unit initialisation sequence has no command byte and is refused here, so its
    // buffer stays empty.
    if (processor < 0 || processor >= NUMBER_OF_FPGA_PROCESSORS || PROCESSORS[processor].mCommandByte < 0) {
        TRACE_ERR("SetDSPCommand refused: FPGAProcessor %d = %s takes no commands", processor,
                  FPGAProcessorText(processor));
        return;
    }
    if (count > MAX_WORDS_PER_COMMAND || (count > 0 && !data)) {
        TRACE_ERR("SetDSPCommand refused: %d words for FPGAProcessor %d", int(count), processor);
        return;
    }
    cFDSPCommandBuffer* buffer = mBuffers[processor];
    {
        // Released before the manager's mutex is taken below. Waiting there with mMutex held could
        // deadlock with an exchange thread that has the manager's mutex and waits for mMutex.
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (buffer->SetFDSPCommand(address, data, count))
            return;
    }
    // Full: report, drain what is pending through the exchange loop (the
    // manager's mutex first, then ours), then queue.
    std::lock_guard<std::recursive_mutex> usbLock(mUSBManager->Mutex());
    TRACE_ERR("FDSP CB Overflow, FPGAProcessor %d = %s,  Size: %d", processor, FPGAProcessorText(processor),
              int(buffer->GetSize()));
    // The loop runs until no driver has a request, which empties this buffer. After a failed flush
    // the manager runs no more exchanges; the buffer then stays full and the new command is
    // dropped.
    mUSBManager->USBStart();
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (!buffer->SetFDSPCommand(address, data, count))
        TRACE_ERR("FDSP command dropped, FPGAProcessor %d = %s: buffer could not be sent", processor,
                  FPGAProcessorText(processor));
}

bool cUSBDriverFDSP::USBSetup()
{
    return CheckDSPCommandBuffers();
}

bool cUSBDriverFDSP::CheckDSPCommandBuffers()
{
    // Held while packets are built and written but released before the manager flushes, so threads
    // that queue commands do not wait for the flush.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    bool sent = false;
    // Takes one batch per processor and call; the loop asks again after the flush and so collects
    // the rest.
    for (int p = 0; p < NUMBER_OF_FPGA_PROCESSORS; ++p)
        if (mBuffers[p]->BufferNotEmpty())
            sent |= SendAtomicTransaction(p);
    return sent;
}

bool cUSBDriverFDSP::SendAtomicTransaction(int processor)
{
    if (processor < 0 || processor >= NUMBER_OF_FPGA_PROCESSORS || PROCESSORS[processor].mCommandByte < 0) {
        TRACE_ERR("Unhandled command buffer, FPGAProcessor =  %d", processor);
        return false;
    }
    cFDSPCommandBuffer* buffer = mBuffers[processor];
    // At most 480 entry bytes before the last command, plus 6 words of it.
    UBYTE packet[12 + BATCH_ENTRY_BYTES_LIMIT + MAX_WORDS_PER_COMMAND * ENTRY_BYTES];
    int entryBytes = 0;
    while (buffer->BufferNotEmpty()) {
        const UWORD address = buffer->GetOutFDSPCommandAddress();
        const int n = buffer->GetOutFDSPCommandNumSequentialDataWrites();
        for (int i = 0; i < n; ++i) {
            UBYTE* entry = packet + 12 + entryBytes;
            // A command of several words becomes one entry per word with rising addresses: 3 words
            // at 0x0100 give entries for 0x0100, 0x0101 and 0x0102.
            PutUWORD(entry, UWORD(address + i));
            PutULONG(entry + 2, buffer->GetOutFDSPCommandData(i));
            entryBytes += ENTRY_BYTES;
        }
        buffer->OutFDSPCommandSent();
        // Tested after a whole command, so a command is never split over two packets. With 6-word
        // commands of 36 bytes, 13 make 468 and the loop goes on; the 14th makes 504 and ends the
        // batch.
        if (entryBytes > BATCH_ENTRY_BYTES_LIMIT)
            break;
    }
    const size_t length = size_t(12 + entryBytes);
    PutHeader(packet, length, MODE_WRITE, UBYTE(PROCESSORS[processor].mCommandByte));
    WritePacket(packet, length, "Error Tx File");
    return true;
}

// The caller must have checked mDevice, which is used here without a test. The flush is done even
// after a short write, and true needs both to succeed.
bool cUSBDriverFDSP::WriteDirect(const UBYTE* packet, size_t length)
{
    const bool written = WritePacket(packet, length, "Error Tx File");
    if (!mDevice->Flush()) {
        TRACE_ERR("Flush failed - %s", mDriverName);
        return false;
    }
    return written;
}

void cUSBDriverFDSP::LoadDSPProgramCode(int processor, const uint64_t* image)
{
    if (!image) {
        TRACE_ERR("Pointer to the program code for the mixer must be passed into LoadDSPProgramCode");
        return;
    }
    if (processor < 0 || processor >= NUMBER_OF_FPGA_PROCESSORS) {
        TRACE_ERR("Unhandled FPGAProcessor = %d", processor);
        return;
    }
    if (!mDevice)
        return;
    std::lock_guard<std::recursive_mutex> usbLock(mUSBManager->Mutex());
    const sProcessorConstants& c = PROCESSORS[processor];
    UBYTE packet[14 + PROGRAM_WORDS_PER_PACKET * PROGRAM_WORD_BYTES];
    int done = 0;
    while (done < c.mProgramWords) {
        // A program of 1024 words goes as 12 packets of 84 and one of 16; the start address
        // follows done, so the last packet begins at 0x8000 + 1008 = 0x83F0.
        const int n = c.mProgramWords - done < PROGRAM_WORDS_PER_PACKET ? c.mProgramWords - done
                                                                          : PROGRAM_WORDS_PER_PACKET;
        const size_t length = size_t(14 + PROGRAM_WORD_BYTES * n);
        PutHeader(packet, length, MODE_WRITE, c.mProgramByte);
        PutUWORD(packet + 12, UWORD(c.mProgramAddress + done));
        for (int i = 0; i < n; ++i) {
            const uint64_t word = image[done + i];
            UBYTE* w = packet + 14 + PROGRAM_WORD_BYTES * i;
            // High byte first, from bit 47 down: 0x123456789ABC is stored as 12 34 56 78 9A BC,
            // and the upper 16 bits are left out.
            for (int b = 0; b < PROGRAM_WORD_BYTES; ++b)
                w[b] = UBYTE(word >> (8 * (PROGRAM_WORD_BYTES - 1 - b)));
        }
        WriteDirect(packet, length);
        done += n;
    }
}

// Goes on after a difference, so one call reads the whole program. False stands for a refused
// processor or a missing image as well as for a mismatch; the traces tell them apart.
bool cUSBDriverFDSP::CheckDSPProgramCode(int processor, const uint64_t* image)
{
    if (!mDevice)
        return true;
    if (!image) {
        TRACE_ERR("Pointer to the program code for the mixer must be passed into LoadDSPProgramCode");
        return false;
    }
    if (processor == FDSP_MIXER || processor == FDSP_INPUT_PROCESSOR || processor == FDSP_MIX_PROCESSOR ||
        processor == FDSP_DYNAMICS_PROCESSOR || processor == FDSP_MONITOR_PROCESSOR) {
        TRACE_ERR("Selected FPGAProcessor %d does not support read back", processor);
        return false;
    }
    if (processor != FDSP_DELAY_UNIT && processor != FDSP_DELAY_UNIT_INIT_SEQUENCE) {
        TRACE_ERR("Unhandled FPGAProcessor = %d", processor);
        return false;
    }
    std::lock_guard<std::recursive_mutex> usbLock(mUSBManager->Mutex());
    const sProcessorConstants& c = PROCESSORS[processor];
    std::vector<UBYTE> packet(16 + READ_BACK_WORD_BYTES * READ_BACK_WORDS_PER_PACKET);
    std::vector<UBYTE> reply(2 + READ_BACK_WORD_BYTES * READ_BACK_WORDS_PER_PACKET);
    bool same = true;
    int done = 0;
    while (done < c.mProgramWords) {
        // The delay unit's 1472 words take 26 requests of 56 words and one of 16. That last
        // request is 16 + 144 = 160 bytes long and its reply 146.
        const int n = c.mProgramWords - done < READ_BACK_WORDS_PER_PACKET ? c.mProgramWords - done
                                                                            : READ_BACK_WORDS_PER_PACKET;
        const size_t length = size_t(16 + READ_BACK_WORD_BYTES * n);
        // The bytes after the start address go out as zeros: 2, plus 9 for each word asked for.
        std::fill(packet.begin(), packet.end(), 0);
        PutHeader(packet.data(), length, MODE_READ, READ_BACK_BYTE);
        PutUWORD(packet.data() + 12, UWORD(c.mProgramAddress + done));
        WriteDirect(packet.data(), length);
        const size_t expected = size_t(READ_BACK_WORD_BYTES * n + 2);
        // Zeroed so that a short reply is not filled up with bytes from the previous packet.
        std::fill(reply.begin(), reply.end(), 0);
        if (ReadReply(reply.data(), expected) != expected) {
            TRACE_ERR("Short program read back, FPGAProcessor %d at 0x%04X", processor,
                      unsigned(c.mProgramAddress + done));
            same = false;
        }
        for (int i = 0; i < n; ++i) {
            uint64_t value = 0;
            // Each word takes 9 reply bytes, of which 6 are used: word 0 lies at offsets 5 to 10,
            // word 1 at 14 to 19, high byte first.
            for (int b = 0; b < PROGRAM_WORD_BYTES; ++b)
                value = (value << 8) | reply[size_t(5 + READ_BACK_WORD_BYTES * i + b)];
            if (value != image[done + i])
                same = false;
        }
        done += n;
    }
    return same;
}

void cUSBDriverFDSP::WriteMixerMicroCode()
{
    if (!mDevice)
        return;
    // A finished packet with its header written out: 0x0013 is the array size of 19 and 0x09 is 19
    // - 10. Both must follow any change in the number of bytes.
    static const UBYTE packet[] = {0x00, 0x13, 0x02, 0x00, 0x00, 0x00, 0x09, 0x5F, 0x01, 0x00,
                                   0x01, 0x00, 0xC0, 0x00, 0x03, 0x08, 0x09, 0x12, 0x07};
    std::lock_guard<std::recursive_mutex> usbLock(mUSBManager->Mutex());
    WriteDirect(packet, sizeof packet);
}

void cUSBDriverFDSP::WriteAudioProcessorMicroCode(int processor)
{
    // The mixer and both delay unit entries have no microcode byte and are refused.
    if (processor < 0 || processor >= NUMBER_OF_FPGA_PROCESSORS || PROCESSORS[processor].mMicroCodeByte < 0) {
        TRACE_ERR("Unhandled Audio FPGAProcessor = %d", processor);
        return;
    }
    if (!mDevice)
        return;
    static const UBYTE microCode[52] = {
        0x00, 0x00, 0x02, 0x0F, 0x08, 0x07, 0x74, 0x0B, 0x20, 0x10, 0x30, 0x21, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, 0x00, 0x80, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x0E};
    UBYTE packet[14 + sizeof microCode];
    PutHeader(packet, sizeof packet, MODE_WRITE, UBYTE(PROCESSORS[processor].mMicroCodeByte));
    PutUWORD(packet + 12, 0xC000);
    std::memcpy(packet + 14, microCode, sizeof microCode);
    std::lock_guard<std::recursive_mutex> usbLock(mUSBManager->Mutex());
    WriteDirect(packet, sizeof packet);
}
