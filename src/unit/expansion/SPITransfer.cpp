/*
 * Builds one SPI transfer packet in the caller's buffer.
 */
#include "SPITransfer.h"

#include "audio/cUSBDriverBase.h"

#include <cstring>

size_t nSPITransfer::Build(UBYTE* packet, UBYTE busAddress, UWORD setting, const UBYTE* data, size_t count)
{
    const size_t length = HEADER_LENGTH + count;
    // Three data bytes give a length of 13 here and a count of 3 below.
    PutUWORD(packet, UWORD(length));
    packet[2] = COMMAND_SPI_TRANSFER;
    PutULONG(packet + 3, ULONG(count));
    packet[7] = busAddress;
    PutUWORD(packet + 8, setting);
    // With a count of 0, data is not read.
    if (count)
        std::memcpy(packet + HEADER_LENGTH, data, count);
    return length;
}
