#pragma once
// The mixing FPGA's seven DSP processors: queues coefficient and routing
// writes per processor and sends them in batches from the USB manager's
// exchange loop, so the object network's threads never wait for the bus;
// loads and reads back program memories and writes the start-up microcode.
//
// SetDSPCommand runs on the object network's threads, the batches go out
// from the exchange loop; mMutex guards the buffers on both sides. Lock
// order: the USB manager's mutex, then mMutex.

#include "cUSBDriverBase.h"

#include <cstdint>
#include <mutex>

enum eFPGAProcessors : UBYTE {
    FDSP_MIXER = 0,
    FDSP_INPUT_PROCESSOR = 1,
    FDSP_MIX_PROCESSOR = 2,
    FDSP_DYNAMICS_PROCESSOR = 3,
    FDSP_DELAY_UNIT = 4,
    FDSP_DELAY_UNIT_INIT_SEQUENCE = 5,
    FDSP_MONITOR_PROCESSOR = 6,
    NUMBER_OF_FPGA_PROCESSORS = 7
};

// The enumerator name of a processor id, or "Unknown".
const char* FPGAProcessorText(int processor);

class cUSBDriverFDSP : public cUSBDriverBase
{
public:
    static constexpr int MAX_WORDS_PER_COMMAND = 6;
    // A batch stops after the command that takes its entry bytes past this.
    static constexpr int BATCH_ENTRY_BYTES_LIMIT = 482;
    static constexpr int PROGRAM_WORDS_PER_PACKET = 84;
    static constexpr int READ_BACK_WORDS_PER_PACKET = 56;

    class cFDSPCommandBuffer
    {
    public:
        cFDSPCommandBuffer(eFPGAProcessors processor, UWORD size);
        virtual ~cFDSPCommandBuffer();

        // Queues one command; false when the buffer was full (nothing queued).
        bool SetFDSPCommand(UWORD address, const ULONG* data, UBYTE count);
        bool BufferNotEmpty() const { return mWriteIndex != mReadIndex; }
        bool BufferFull() const;
        UWORD GetOutFDSPCommandAddress() const;
        ULONG GetOutFDSPCommandData(int index) const;
        UBYTE GetOutFDSPCommandNumSequentialDataWrites() const;
        void OutFDSPCommandSent();
        UWORD GetSize() const { return mNumberOfEntries; }
        eFPGAProcessors GetProcessor() const { return mProcessor; }

    private:
        struct sEntry {
            UWORD mAddress;
            ULONG mData[MAX_WORDS_PER_COMMAND];
            UBYTE mCount;
        };
        eFPGAProcessors mProcessor;
        UWORD mNumberOfEntries;
        sEntry* mEntries;
        UWORD mWriteIndex = 0;
        UWORD mReadIndex = 0;

        cFDSPCommandBuffer(const cFDSPCommandBuffer&) = delete;
        cFDSPCommandBuffer& operator=(const cFDSPCommandBuffer&) = delete;
    };

    explicit cUSBDriverFDSP(cUSBManager* manager);
    ~cUSBDriverFDSP() override;

    // Queues count (at most 6) words for start address onward. Nothing
    // without a device. A full buffer is reported, sent out through the
    // exchange loop, and the command then queued, so nothing pending is lost.
    void SetDSPCommand(int processor, UWORD address, const ULONG* data, UBYTE count);

    bool USBSetup() override;

    // image holds the processor's program words (low 48 bits used).
    void LoadDSPProgramCode(int processor, const uint64_t* image);
    // True when the program memory matches image; true without a device.
    bool CheckDSPProgramCode(int processor, const uint64_t* image);
    void WriteMixerMicroCode();
    void WriteAudioProcessorMicroCode(int processor);

    static UWORD ProgramWords(int processor);
    static UWORD ProgramAddress(int processor);

private:
    bool CheckDSPCommandBuffers();
    bool SendAtomicTransaction(int processor);
    // Under the USB manager's mutex: write and flush one packet.
    bool WriteDirect(const UBYTE* packet, size_t length);

    std::recursive_mutex mMutex;
    cFDSPCommandBuffer* mBuffers[NUMBER_OF_FPGA_PROCESSORS];
};
