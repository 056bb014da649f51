#pragma once
// The unit's boot status, answered by "Box Identification" as one byte.

enum eHardwareFailure : unsigned char {
    HARDWARE_FAILURE_NONE = 0,
    HARDWARE_FAILURE_USB = 1,          // microcontroller not reachable
    HARDWARE_FAILURE_MIX_FPGA = 2,     // mix FPGA not programmed
    HARDWARE_FAILURE_SB_FPGA = 3,      // second FPGA not programmed
    HARDWARE_FAILURE_IO_PORT_FPGA = 4, // not set by the unit core
    HARDWARE_FAILURE_DSP_FX_FPGA = 5   // echo-canceller module's FPGA not programmed
};
