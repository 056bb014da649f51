#pragma once
// The link half of the unit's own Tandem port: writes the link's Ethernet
// headers, watches the link PHY, picks the link protocol by the PHY speed
// and by what the devices found ask for, and otherwise hands every offer of
// the USB exchange loop to the device manager.
//
// Setup modes: 0 Ethernet headers (sections 0-2), 1 messages, 2 link status
// (sections 0-4), 3 protocol change, 4 gigabit enable. The mode and section
// fields are touched only inside the exchange loop (USBSetup, USBReturn and
// the device manager's protocol request, which it makes from that loop).
//
// Registers: 0x1300 Lariat header (16 bytes), 0x0308 FathomSnake header
// (18 bytes), 0x1900 protocol select (6 Rivet, 2 Lariat, 3 gigabit),
// 0x0202 gigabit enable, 0x0400 PHY management request, 0x0800 PHY
// management status (bit 3 of the first byte: done), 0x0404 PHY register
// value (second byte: bit 3 link up, bits 6-7 speed 0 10 Mbit, 1 100 Mbit,
// 2 1000 Mbit), 0x0406 PHY management acknowledge. Message buffers
// 0x1700/0x1800 on the 100 Mbit protocols, 0x0900/0x0A00 in gigabit mode.

#include "cLariatDriverBase.h"

#include <cstdint>

class cSBDriverBase : public cLariatDriverBase
{
public:
    enum eSetupMode : UBYTE {
        MODE_ETHERNET_HEADERS = 0,
        MODE_MESSAGES = 1,
        MODE_LINK_STATUS = 2,
        MODE_PROTOCOL_CHANGE = 3,
        MODE_GIGABIT_ENABLE = 4
    };
    static constexpr UWORD LARIAT_HEADER_REGISTER = 0x1300;
    static constexpr UWORD FATHOM_SNAKE_HEADER_REGISTER = 0x0308;
    static constexpr UWORD PROTOCOL_SELECT_REGISTER = 0x1900;
    static constexpr UWORD GIGABIT_ENABLE_REGISTER = 0x0202;
    static constexpr UWORD PHY_REQUEST_REGISTER = 0x0400;
    static constexpr UWORD PHY_STATUS_REGISTER = 0x0800;
    static constexpr UWORD PHY_VALUE_REGISTER = 0x0404;
    static constexpr UWORD PHY_ACKNOWLEDGE_REGISTER = 0x0406;
    static constexpr UWORD GIGABIT_TRANSMIT_REGISTER = 0x0900;
    static constexpr UWORD GIGABIT_RECEIVE_REGISTER = 0x0A00;
    static constexpr UBYTE PHY_STATUS_REGISTER_NUMBER = 17;

    cSBDriverBase(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                  cNonVolatileStorageManager& storage, uint64_t sourceMAC, UBYTE busAddress);
    ~cSBDriverBase() override;

    // Parents the device manager and enters the poll table (priority 33,
    // every kicker tick).
    void Initialised();

    bool USBSetup() override;
    void USBReturn() override;
    bool IsFathomLinkUp(UBYTE link) override;
    bool IsRivetLinkUp() override;
    bool IsPortLinkActive() override;
    bool RequestSnakeProtocolChange(eSnakeProtocol protocol) override;

    void SetLariatEthernetHeaders();
    void SetFathomSnakeEthernetHeaders();
    void WriteRegisterValue(UWORD address, UBYTE value);
    void PHYMDIRequestRead(UBYTE phyRegister);

    uint64_t GetSourceMAC() const { return mSourceMAC; }
    UBYTE GetSetupMode() const { return mSetupMode; }
    bool IsProtocolChangePending() const { return mProtocolChangePending; }
    bool IsSBLinkUp() const { return mSBLinkUp; }

private:
    // The header bytes as 32-bit little-endian words: each group of four
    // reversed, and so is a last group of two.
    void WriteHeader(UWORD address, const UBYTE* header, int length);
    void SetLinkState(bool up);

    uint64_t mSourceMAC;
    uint64_t mDestinationMAC = 0xFFFFFFFFFFFFull;
    UBYTE mSetupMode = MODE_ETHERNET_HEADERS;
    UBYTE mStatusSection = 0;
    UBYTE mEthernetHeadersSection = 0;
    bool mProtocolChangePending = false;
    bool mSBLinkUp = false;
    // A PHY that is not done is read again on the next kick, not at once:
    // the exchange loop runs until no driver writes.
    bool mWaitForKick = false;
};
