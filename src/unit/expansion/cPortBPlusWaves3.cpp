/*
 * Writes one fixed value to the Waves card's program register and programs its FPGA, leaving the
 * bridge setting to a net object created later. The register write goes out once through the
 * exchange loop and can be repeated directly through SetupProgReg.
 */
#include "cPortBPlusWaves3.h"

#include "OptionCardSupport.h"
#include "audio/cUSBDevice.h"
#include "cPortBPlusWaves3NetObject.h"

cPortBPlusWaves3::cPortBPlusWaves3(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                                   cEthernetSwitchSetup* ethernetSwitch)
    : cOptionCardDriverBase(manager, programRegisterAddress, cardBusAddress)
    , mEthernetSwitch(ethernetSwitch)
{
    AddDriver(POLL_PRIORITY, 0);
    USBStart();
}

cPortBPlusWaves3::~cPortBPlusWaves3()
{
    // Leaves the poll table first, so USBSetup isn't called on a driver being torn down.
    RemoveDriver();
    delete mNetObject;
    mNetObject = nullptr;
}

void cPortBPlusWaves3::WriteProgReg()
{
    const UBYTE value = PROGRAM_VALUE;
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mProgramRegisterAddress, nOptionCard::SETTING_PROGRAM_WRITE, &value, 1);
    WritePacket(packet.data(), packet.size(), "Error Tx File SetupProgReg");
}

bool cPortBPlusWaves3::USBSetup()
{
    if (!mDevice || !mSetupPending)
        return false;
    // Cleared along with the write, so later polls return false.
    mSetupPending = false;
    WriteProgReg();
    return true;
}

void cPortBPlusWaves3::SetupProgReg()
{
    // This write bypasses the exchange loop, so it has to take the manager's lock itself.
    std::unique_lock<std::recursive_mutex> lock = LockManager();
    WriteProgReg();
    if (mDevice)
        mDevice->Flush();
}

void cPortBPlusWaves3::SetupCard()
{
    if (!mDevice)
        return;
    ProgramCardFPGA(nOptionCard::WAVES_FPGA_IMAGE_SIZE, PROGRAM_VALUE, "FPGA Programming failed");
}

void cPortBPlusWaves3::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    if (!mNetObject)
        mNetObject = new cPortBPlusWaves3NetObject("Port B Waves3", storage, mEthernetSwitch);
}

cNetObject* cPortBPlusWaves3::GetNetObject()
{
    return mNetObject;
}

void cPortBPlusWaves3::SetRecallFilter(bool safe)
{
    // A filter set before CreateNetObjects has no object to go to and isn't remembered.
    if (mNetObject)
        mNetObject->SetRecallSafe(safe);
}
