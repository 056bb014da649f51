#pragma once
// Identifies the expansion module and programs the unit's FPGAs, all in
// the constructor; the unit root then reads the result and the module type.
// The bitstreams are firmware this program does not carry: with a device,
// placeholders of their sizes stand in for them.

#include "audio/cUSBDriverBase.h"
#include "eHardwareFailure.h"

class cMainframeFPGAProgramming : public cUSBDriverBase
{
public:
    static constexpr UBYTE NUMBER_OF_BOARD_ID_BYTES = 1;
    static constexpr UBYTE MAIN_FRAME_PROG_MASK = 1;
    static constexpr UBYTE MAIN_FRAME_INIT_MASK = 1;
    static constexpr UBYTE MAIN_FRAME_DONE_MASK = 2;
    static constexpr UBYTE SB_PROG_MASK = 2;
    static constexpr UBYTE SB_INIT_MASK = 4;
    static constexpr UBYTE SB_DONE_MASK = 8;
    static constexpr UBYTE EXPANSION_MODULE_PROG_MASK = 1;
    static constexpr UBYTE EXPANSION_MODULE_SPI_ENABLE_MASK = 128;
    static constexpr UBYTE EXPANSION_MODULE_INIT_MASK = 64;
    static constexpr UBYTE EXPANSION_MODULE_DONE_MASK = 128;

    static constexpr ULONG MAINFRAME_IMAGE_SIZE = 6692572;
    static constexpr ULONG SB_IMAGE_SIZE = 464476;
    static constexpr ULONG AEC16_SPLITTER_IMAGE_SIZE = 265502;

    static constexpr SLONG MODULE_AEC16 = 1;
    static constexpr SLONG MODULE_MINI_TEST = 33;
    static constexpr SLONG MODULE_NONE = 63;

    explicit cMainframeFPGAProgramming(cUSBManager* manager);

    bool USBSetup() override;
    void USBReturn() override;

    eHardwareFailure GetResult() const { return mResult; }
    SLONG GetModuleType() const { return mModuleType; }

private:
    bool Program(UBYTE address, ULONG size, UBYTE writeDevice, UBYTE readDevice, UBYTE readLength,
                 UBYTE programMask, UBYTE readyMask, UBYTE doneMask, UWORD dataRegister);

    bool mModuleIdentified = false;
    SLONG mModuleType = MODULE_NONE;
    eHardwareFailure mResult = HARDWARE_FAILURE_NONE;
};
