/*
 * Packs a link's receive configuration into its card byte and unpacks its status word, using only
 * shifts and masks.
 */
#include "MADICommon.h"

UBYTE MADICommon::MADIRxConfigToUBYTE(const sMADIRxConfig& config)
{
    UBYTE byte = 0;
    for (int i = 0; i < sMADIRxConfig::NUMBER_OF_FLAGS; ++i)
        if (config.mFlags[i])
            byte = UBYTE(byte | (1 << i));
    // Higher value bits are dropped: value 0x13 with only the first flag set gives 0x31.
    return UBYTE(byte | ((config.mValue & 0x0F) << 4));
}

sMADIStatus MADICommon::ULONGToMADIStatus(ULONG word)
{
    sMADIStatus status;
    for (int i = 0; i < sMADIStatus::NUMBER_OF_FLAGS; ++i)
        status.mFlags[i] = ((word >> (7 + i)) & 1) != 0;
    status.mNumber = UBYTE(word & 0x7F);
    return status;
}
