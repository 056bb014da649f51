#pragma once
// The SPI transfer packet of the unit's USB microcontroller, as the option
// slot, the option cards and the Tandem links use it. Big-endian fields:
//
//   0-1  packet length, these two bytes included
//   2    0x02, SPI transfer
//   3-6  number of SPI data bytes (32-bit)
//   7    bus address of the SPI device
//   8-9  SPI setting word; bit 8 set means write only (nothing comes back)
//   10.. the data bytes
//
// A transfer that is not write-only returns exactly as many bytes as were
// clocked.

#include "TBNetTypes.h"

#include <cstddef>

namespace nSPITransfer
{
constexpr size_t HEADER_LENGTH = 10;
constexpr UBYTE COMMAND_SPI_TRANSFER = 0x02;
constexpr UWORD WRITE_ONLY_BIT = 0x0100;
// The setting words of the register transfers of the Tandem-link and
// option-card FPGAs: the clocked bytes read back, or write only.
constexpr UWORD SETTING_READ_BACK = 0x1C00;
constexpr UWORD SETTING_WRITE_ONLY = SETTING_READ_BACK | WRITE_ONLY_BIT;

// Writes the header and copies count data bytes into packet, which must hold
// HEADER_LENGTH + count bytes; answers the packet length.
size_t Build(UBYTE* packet, UBYTE busAddress, UWORD setting, const UBYTE* data, size_t count);
} // namespace nSPITransfer
