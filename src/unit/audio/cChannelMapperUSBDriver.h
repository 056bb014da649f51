#pragma once
// "Channel Map": owns the channel mapper and copies its router image into
// the mixing FPGA - the destination sequence once after start, then every
// coefficient and channel-map entry whose dirty flag is set.
//
// USBSetup runs on whatever thread runs the USB manager's exchanges, under
// the manager's mutex; it takes the mapper's coefficient mutex and then,
// separately, its map mutex, never both at once.
//
// Packets are bus transfers (0x02) to the mixing FPGA (0x5F) in write mode,
// 14-byte head: length (2), 02, transfer byte count from offset 10 (4),
// 5F 01 00, memory select (0x2D coefficients and map, 0x25 sequence), 00,
// first address (2); continuation packets (0x03): length (2), 03, 00, data.

#include "cUSBDriverBase.h"

class cChannelMapper;
class cInsertAssignmentListener;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;

class cChannelMapperUSBDriver : public cUSBDriverBase
{
public:
    static constexpr UBYTE PRIORITY = 32;
    static constexpr UWORD COEFFICIENT_ADDRESS = 0xC000;
    static constexpr UWORD SEQUENCE_ADDRESS = 0x8000;

    cChannelMapperUSBDriver(cUSBManager* manager, cNonVolatileStorageManager& storage,
                            cMixerConfigurationBase& configuration, cInsertAssignmentListener* audioCore);
    ~cChannelMapperUSBDriver() override;

    bool USBSetup() override;

    cChannelMapper* GetChannelMapper() const { return mChannelMapper; }

private:
    void UpdateSequenceRAM();
    bool WriteCoeffRAM(int index);
    bool WriteChannelMap(int index);
    // One 18-byte word write to the router memory; false on a short write.
    bool WriteWord(UWORD address, ULONG word);

    cChannelMapper* mChannelMapper;
    bool mSequencePending = true;
};
