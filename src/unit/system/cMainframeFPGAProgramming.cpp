/*
 * Brings up the unit's FPGAs in one pass through the constructor: a USB exchange reads the
 * expansion module's identity, up to three images are loaded in a fixed order, and the ready pin
 * is raised last. The first load that fails stores its failure code and ends the sequence. Without
 * a device nothing runs, and the result stays at no failure with the module type at MODULE_NONE.
 */
#include "cMainframeFPGAProgramming.h"

#include "TBNetTrace.h"
#include "audio/cFPGALoader.h"
#include "audio/cUSBManager.h"

#include <vector>

namespace {
constexpr UBYTE PIN_PROGRAMMING = 11;
constexpr UBYTE PIN_FPGAS_READY = 17;
constexpr UBYTE PIN_73 = 73;
} // namespace

cMainframeFPGAProgramming::cMainframeFPGAProgramming(cUSBManager* manager)
    : cUSBDriverBase(manager, "Mainframe FPGA")
{
    if (!mDevice)
        return;
    // The switch further down depends on mModuleType, which USBReturn sets, so this exchange has
    // to come before the loads.
    AddDriver(16, 0);
    USBStart();
    RemoveDriver();

    mUSBManager->USBSetPortPin(PIN_PROGRAMMING, true);
    mUSBManager->USBSetPortPin(PIN_73, false);
    mUSBManager->USBSetPortPin(PIN_FPGAS_READY, false);

    if (!Program(14, MAINFRAME_IMAGE_SIZE, 34, 15, 2, MAIN_FRAME_PROG_MASK, MAIN_FRAME_INIT_MASK,
                 MAIN_FRAME_DONE_MASK, 1024)) {
        TRACE_ERR("Mix FPGA Programming failed");
        mResult = HARDWARE_FAILURE_MIX_FPGA;
        return;
    }
    if (!Program(9, SB_IMAGE_SIZE, 34, 15, 2, SB_PROG_MASK, SB_INIT_MASK, SB_DONE_MASK, 2048)) {
        TRACE_ERR("SB FPGA Programming failed");
        mResult = HARDWARE_FAILURE_SB_FPGA;
        return;
    }
    switch (mModuleType) {
    case MODULE_AEC16:
        if (!Program(44, AEC16_SPLITTER_IMAGE_SIZE, 18, 18, 1, EXPANSION_MODULE_PROG_MASK,
                     EXPANSION_MODULE_INIT_MASK, EXPANSION_MODULE_DONE_MASK, 3072)) {
            TRACE_ERR("DSP Fx FPGA Programming failed");
            mResult = HARDWARE_FAILURE_DSP_FX_FPGA;
            return; // pin 17 stays low
        }
        break;
    case MODULE_MINI_TEST:
    case MODULE_NONE:
        break;
    default:
        // An unknown module is only traced: no failure code is set and the ready pin still goes
        // high.
        TRACE_ERR("Unsupported expansion module.");
        break;
    }
    mUSBManager->USBSetPortPin(PIN_FPGAS_READY, true);
}

bool cMainframeFPGAProgramming::Program(UBYTE address, ULONG size, UBYTE writeDevice, UBYTE readDevice,
                                        UBYTE readLength, UBYTE programMask, UBYTE readyMask, UBYTE doneMask,
                                        UWORD dataRegister)
{
    // Stand-in for the bitstream, made only for the programming and let go
    // right after it.
    const std::vector<UBYTE> image(size, 0xFF);
    // The loader is given a pointer into image, so image is declared first and outlives it.
    cFPGALoader loader(mUSBManager, address, image.data(), size, false, 0, true, writeDevice, readDevice, 1,
                       readLength, programMask, readyMask, doneMask, 0, dataRegister, 5120, 255);
    return loader.GetSuccess();
}

bool cMainframeFPGAProgramming::USBSetup()
{
    // One attempt only, as USBReturn sets the flag even when its read failed.
    if (mModuleIdentified)
        return false;
    const UBYTE packet[] = {0x00, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x01, 0x12, 0x1C, 0x00, 0x00};
    WritePacket(packet, sizeof packet);
    return true;
}

void cMainframeFPGAProgramming::USBReturn()
{
    UBYTE id = 0;
    // A failed read keeps MODULE_NONE, so no expansion image is loaded. Otherwise the low six bits
    // count: 0x61 & 0x3F is 33, MODULE_MINI_TEST.
    if (ReadReply(&id, NUMBER_OF_BOARD_ID_BYTES) != NUMBER_OF_BOARD_ID_BYTES)
        TRACE_ERR("Error Rx File");
    else
        mModuleType = id & 0x3F;
    mModuleIdentified = true;
}
