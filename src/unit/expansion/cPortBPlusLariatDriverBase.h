#pragma once
// The link half of the expander link behind a Tandem card in the option
// slot. The card's own driver brings the link up; this one only exchanges
// the device protocol's messages through the card and reads the card's
// link status, and only while the slot manager allows an SPI transaction
// (with a Tandem card: while the card's transmit format is 2).
//
// Setup modes: 0 messages, 1 link status (sections: 0 read 1 byte at
// 0x0100, 1 read 3 bytes at 0x0205, 2 read 3 bytes at 0x0600), 2 receive
// reset (0x0203 = 1). In the 0x0600 status, bits 0-2 of the first data
// byte ask for a receive reset, bits 0-4 of the second are the link-up
// flags of link ports 0-4. Message buffers 0x0900 (transmit) and 0x0A00
// (receive).
//
// Threads: as the Tandem-port driver. The slot manager is read at the
// start of every transaction, inside the exchange loop; Detach (from the
// audio core's teardown) takes the driver out of the poll table before the
// slot manager goes.

#include "cLariatDriverBase.h"

class cPortBPlusManager;

class cPortBPlusLariatDriverBase : public cLariatDriverBase
{
public:
    enum eSetupMode : UBYTE { MODE_MESSAGES = 0, MODE_LINK_STATUS = 1, MODE_RX_RESET = 2 };
    static constexpr UWORD PORTB_TRANSMIT_REGISTER = 0x0900;
    static constexpr UWORD PORTB_RECEIVE_REGISTER = 0x0A00;
    static constexpr UWORD STATUS_REGISTER_0 = 0x0100;
    static constexpr UWORD STATUS_REGISTER_1 = 0x0205;
    static constexpr UWORD STATUS_REGISTER_2 = 0x0600;
    static constexpr UBYTE POLL_PRIORITY = 33;
    static constexpr UBYTE TANDEM_CARD_ID = 0x28;

    cPortBPlusLariatDriverBase(cUSBManager* manager, const char* objectName, cNonVolatileStorageManager& storage,
                               cAudioCoreDM* audioCore, UBYTE busAddress, UBYTE bankNumber,
                               cPortBPlusManager* slotManager);
    ~cPortBPlusLariatDriverBase() override;

    // Parents the device manager and enters the poll table (priority 33,
    // every kicker tick).
    void Initialised();
    // Leaves the poll table once (later calls do nothing).
    void LeavePollTable();
    virtual bool IsTransactionAllowed();

    bool USBSetup() override;
    void USBReturn() override;
    bool IsFathomLinkUp(UBYTE link) override;

    UBYTE GetBankNumber() const { return mBankNumber; }
    UBYTE GetSetupMode() const { return mSetupMode; }

protected:
    UBYTE mBankNumber;
    cPortBPlusManager* mSlotManager;
    UBYTE mSetupMode = MODE_MESSAGES;
    UBYTE mStatusSection = 0;
    bool mInPollTable = false;
};
