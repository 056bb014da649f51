/*
 * Decodes the status record of each of ten device positions, keeps the latest one and announces
 * what changed. A message for one of the status parameters goes through EntrypointMessage to
 * DeviceStatusMessageRecieved, which compares it with the stored record, updates that field by
 * field and calls the hooks in a fixed order. The queries share the stored records: a port number
 * is matched to a present device through its first port and the port count in its product row, and
 * from there to a card type. The static helpers use only product, card or source codes and no
 * stored state.
 */
#include "cLariatStatusManager.h"

#include "TBNetTrace.h"

namespace
{
// Row of gLineBayDevices for each product type 0-11 (rows 1 and 6 are the
// prototypes and never answered).
constexpr int PRODUCT_ROW[PRODUCT_NONE] = {0, 2, 3, 5, 7, 8, 9, 10, 4, 11, 12, 13};
}

cLariatStatusManagerParent::~cLariatStatusManagerParent() = default;
cApplicationBase::~cApplicationBase() = default;

// The parent may be null and is not owned. The records start as not present with PRODUCT_NONE, so
// the first report of a present device counts as a change.
cLariatStatusManager::cLariatStatusManager(cLariatStatusManagerParent* parent, eLariatLocation location,
                                           const char* name, UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, false, false)
    , mParent(parent)
    , mLocation(location)
{
}

cLariatStatusManager::~cLariatStatusManager()
{
    // Unregisters while the records still exist, since they are destroyed once this body ends.
    Unregister();
}

void cLariatStatusManager::CreateAssignments(const char* path, const tLinkFailedCallback& onFailed)
{
    if (!path)
        return;
    // Both numbers advance together, so the position can be recovered from the method: 4120 is
    // linked to 0x1003, which is position 3.
    for (UWORD i = 0; i < LARIAT_NUMBER_OF_DEVICES; ++i)
        QueueParameterLink(path, UWORD(SOURCE_PARAMETER_DEVICE_STATUS + i), GetName(), UWORD(PARAMETER_BASE + i),
                           true, false, false, onFailed);
}

void cLariatStatusManager::EntrypointMessage(cTBNetMessage& message)
{
    // Methods 0x1000 to 0x1009 give devices 0 to 9; 0x100A and above, or anything below 0x1000,
    // goes to the base class.
    if (message.mMethod >= PARAMETER_BASE && message.mMethod < PARAMETER_BASE + LARIAT_NUMBER_OF_DEVICES) {
        DeviceStatusMessageRecieved(UBYTE(message.mMethod - PARAMETER_BASE), message.GetDataBuffer(),
                                    message.GetLength());
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cLariatStatusManager::DeviceStatusMessageRecieved(UBYTE device, const UBYTE* r, UWORD length)
{
    if (device >= LARIAT_NUMBER_OF_DEVICES) {
        TRACE_ERR("Unknown Device %d", int(device));
        return;
    }
    // Must come before any byte is read: the highest index used below is 30, hence 31 bytes.
    if (!r || length < DEVICE_RECORD_LENGTH) {
        TRACE_ERR("Device status of device %d is %d bytes, %d needed", int(device), int(length),
                  DEVICE_RECORD_LENGTH);
        return;
    }
    // PRODUCT_NONE itself is accepted. Refusing larger values here keeps every stored type valid
    // for the cast below and for the row lookup.
    if (r[30] > PRODUCT_NONE) {
        TRACE_ERR("Unhandled eLineBayProductType %d", int(r[30]));
        return;
    }
    sLariatDeviceStatus& d = mDevices[device];
    // The record is decoded into a copy first, so that the stored one still holds the old values
    // for the comparisons and for DeviceRecordChanging.
    sLariatDeviceStatus n;
    n.mPresent = r[9] != 0;
    n.mBoardId = r[10];
    n.mUpdateState = r[14];
    n.mLocked = r[15] != 0;
    n.mPSU1Good = r[16] != 0;
    n.mPSU2Good = r[17] != 0;
    n.mLinkAUp = r[18] != 0;
    n.mLinkBUp = r[19] != 0;
    for (int i = 0; i < 4; ++i)
        n.mIOCardTypes[i] = r[22 + i];
    n.mThruMode = r[26] != 0;
    n.mMeActive = r[27] != 0;
    n.mFirstInputPort = r[28];
    n.mFirstOutputPort = r[29];
    n.mProductType = eLineBayProductType(r[30]);

    bool cardsDiffer = false;
    for (int i = 0; i < 4; ++i)
        cardsDiffer = cardsDiffer || n.mIOCardTypes[i] != d.mIOCardTypes[i];
    // Worked out before anything is stored, because afterwards the old and new fields would be
    // equal. The same result decides the closing calls, so before and after calls come in pairs.
    const bool recordChanges = n.mPresent != d.mPresent || cardsDiffer || n.mMeActive != d.mMeActive;
    // Without a parent, InformRecordChanging and InformStatusChanged are not called either; the
    // hooks for single fields still are.
    if (recordChanges && mParent) {
        mParent->DeviceRecordChanging(mLocation, d);
        InformRecordChanging(device);
    }

    // Each field is stored before its own hook runs, but the fields further down are still old at
    // that point. In InformPresentChanged, for instance, the card types, ports and product type
    // are those of the previous report.
    if (n.mPresent != d.mPresent) {
        d.mPresent = n.mPresent;
        InformPresentChanged(device);
    }
    if (n.mBoardId != d.mBoardId) {
        d.mBoardId = n.mBoardId;
        InformBoardIdChanged(device);
    }
    if (n.mUpdateState != d.mUpdateState) {
        d.mUpdateState = n.mUpdateState;
        InformUpdateStateChanged(device);
    }
    if (n.mLocked != d.mLocked) {
        d.mLocked = n.mLocked;
        InformLockedChanged(device);
    }
    if (n.mPSU1Good != d.mPSU1Good) {
        d.mPSU1Good = n.mPSU1Good;
        InformPSU1GoodChanged(device);
    }
    if (n.mPSU2Good != d.mPSU2Good) {
        d.mPSU2Good = n.mPSU2Good;
        InformPSU2GoodChanged(device);
    }
    if (n.mLinkAUp != d.mLinkAUp) {
        d.mLinkAUp = n.mLinkAUp;
        InformLinkAChanged(device);
    }
    if (n.mLinkBUp != d.mLinkBUp) {
        d.mLinkBUp = n.mLinkBUp;
        InformLinkBChanged(device);
    }
    if (cardsDiffer) {
        for (int i = 0; i < 4; ++i)
            d.mIOCardTypes[i] = n.mIOCardTypes[i];
        InformIOCardsChanged(device);
    }
    if (n.mThruMode != d.mThruMode) {
        d.mThruMode = n.mThruMode;
        InformThruModeChanged(device);
    }
    if (n.mMeActive != d.mMeActive) {
        d.mMeActive = n.mMeActive;
        InformMeActiveChanged(device);
    }
    // The ports and product type have no hook of their own, and a change in these alone is stored
    // without any call. They are set before DeviceRecordChanged, which therefore sees the complete
    // new record.
    d.mFirstInputPort = n.mFirstInputPort;
    d.mFirstOutputPort = n.mFirstOutputPort;
    d.mProductType = n.mProductType;

    if (recordChanges && mParent) {
        mParent->DeviceRecordChanged(mLocation, d);
        InformStatusChanged(device);
    }
}

const sLariatDeviceStatus* cLariatStatusManager::FindInputDevice(UBYTE number) const
{
    for (const sLariatDeviceStatus& d : mDevices) {
        if (!d.mPresent)
            continue;
        const sLineBayDevice* row = GetLineBayDevice(d.mProductType);
        if (!row)
            continue;
        // The range is half open: with first port 32 and 16 inputs, 32 to 47 match and 48 does
        // not. If ranges overlap, the lowest position wins. A device without inputs never matches.
        if (number >= d.mFirstInputPort && int(number) < int(d.mFirstInputPort) + int(row->mInputs))
            return &d;
    }
    return nullptr;
}

const sLariatDeviceStatus* cLariatStatusManager::FindOutputDevice(UBYTE number) const
{
    for (const sLariatDeviceStatus& d : mDevices) {
        if (!d.mPresent)
            continue;
        const sLineBayDevice* row = GetLineBayDevice(d.mProductType);
        if (!row)
            continue;
        // Same rule as for inputs, but with the output start and count, so one port number can
        // belong to different devices in the two directions.
        if (number >= d.mFirstOutputPort && int(number) < int(d.mFirstOutputPort) + int(row->mOutputs))
            return &d;
    }
    return nullptr;
}

// Only the source number is used; the source type is not checked here.
// IsAudioSourcedFromLariatLocation tests the type.
bool cLariatStatusManager::IsDeviceConnected(const sAudioSource& source) const
{
    return FindInputDevice(UBYTE(source.mSourceNumber)) != nullptr;
}

bool cLariatStatusManager::IsOutputConnected(UBYTE output) const
{
    return FindOutputDevice(output) != nullptr;
}

const sLariatDeviceStatus* cLariatStatusManager::GetDeviceStatusForInputPortNumber(UBYTE input) const
{
    return FindInputDevice(input);
}

const sLariatDeviceStatus* cLariatStatusManager::GetDeviceStatusForOutputPortNumber(UBYTE output) const
{
    return FindOutputDevice(output);
}

bool cLariatStatusManager::InputCardTest(const sAudioSource& source, bool (*test)(UBYTE)) const
{
    const UBYTE number = UBYTE(source.mSourceNumber);
    const sLariatDeviceStatus* d = FindInputDevice(number);
    if (!d || d->mProductType == PRODUCT_RB_HUB)
        return false;
    // Products without cards (a hub) never get here with a zero divisor;
    // the guard keeps any other such row from dividing by zero.
    const UBYTE perCard = GetNumberOfInputsPerCard(d->mProductType);
    if (perCard == 0)
        return false;
    // The offset within the device selects the card: with first port 32 and 4 inputs per card,
    // input 41 has offset 9 and falls on card index 2.
    const int card = (number - d->mFirstInputPort) / perCard;
    // Keeps the index inside the four stored types and the product's own card count. Inputs left
    // over by the rounded division end here: 10 inputs on 4 cards give 2 per card, so offset 8
    // would be card 4.
    if (card >= 4 || card >= GetNumberOfCards(d->mProductType))
        return false;
    return test(d->mIOCardTypes[card]);
}

bool cLariatStatusManager::IsAnalogueInputCard(const sAudioSource& source) const
{
    // The parameter type of InputCardTest picks the static overload that takes a card type, not
    // this method.
    return InputCardTest(source, &cLariatStatusManager::IsAnalogueInputCard);
}

bool cLariatStatusManager::IsDigitalInputCard(const sAudioSource& source) const
{
    return InputCardTest(source, &cLariatStatusManager::IsDigitalInputCard);
}

bool cLariatStatusManager::GetIsSBPresent() const
{
    // Only the two hub positions are examined; the same product at another position does not
    // count.
    for (int i = LARIAT_PRIMARY_HUB; i <= LARIAT_SECONDARY_HUB; ++i)
        if (mDevices[i].mPresent && mDevices[i].mProductType == PRODUCT_SB4816)
            return true;
    return false;
}

bool cLariatStatusManager::AreAnyRivetDevicesPresent() const
{
    for (const sLariatDeviceStatus& d : mDevices)
        if (d.mPresent && IsRivetDevice(d.mProductType))
            return true;
    return false;
}

bool cLariatStatusManager::AreAnyLariatDevicesPresent() const
{
    for (const sLariatDeviceStatus& d : mDevices)
        if (d.mPresent && IsLariatDevice(d.mProductType))
            return true;
    return false;
}

bool cLariatStatusManager::IsDualMasterDevicePresent() const
{
    // Only position 0 is examined.
    const sLariatDeviceStatus& d = mDevices[LARIAT_RB1_PRIMARY];
    return d.mPresent && (d.mProductType == PRODUCT_TANDEM_DUAL_MASTER || d.mProductType == PRODUCT_RB_DUAL_MASTER ||
                          d.mProductType == PRODUCT_RIVET_DUAL_MASTER);
}

eLineBayProductType cLariatStatusManager::GetLineBayProductType(eLariatDevice device) const
{
    UBYTE index = device;
    if (index >= LARIAT_NUMBER_OF_DEVICES) {
        TRACE_ERR("Unknown Device %d", int(index));
        index = 0;
    }
    // The index is a UBYTE, which selects the other overload; passing device itself would call
    // this method again without end.
    return GetLineBayProductType(index);
}

eLineBayProductType cLariatStatusManager::GetLineBayProductType(UBYTE index) const
{
    // The presence test is needed because a record keeps whatever product type was last reported,
    // even for an absent device.
    if (index >= LARIAT_NUMBER_OF_DEVICES || !mDevices[index].mPresent)
        return PRODUCT_NONE;
    return mDevices[index].mProductType;
}

const sLariatDeviceStatus& cLariatStatusManager::GetDeviceStatus(UBYTE device) const
{
    // An index out of range yields position 0, so the caller cannot tell it from a real answer.
    // The reference is to the live record and changes with later reports.
    return mDevices[device < LARIAT_NUMBER_OF_DEVICES ? device : 0];
}

const sLineBayDevice* cLariatStatusManager::GetLineBayDevice(ULONG productType)
{
    // The table is not in product type order, so the type goes through PRODUCT_ROW: type 8 reads
    // row 4. PRODUCT_NONE gives null without a trace, and callers must handle null.
    if (productType < PRODUCT_NONE)
        return &gLineBayDevices[PRODUCT_ROW[productType]];
    if (productType != PRODUCT_NONE)
        TRACE_ERR("Unhandled eLineBayProductType %d", int(productType));
    return nullptr;
}

UBYTE cLariatStatusManager::GetNumberOfCards(ULONG productType)
{
    const sLineBayDevice* row = GetLineBayDevice(productType);
    return row ? row->mNumberOfCards : 0;
}

UBYTE cLariatStatusManager::GetNumberOfInputsPerCard(ULONG productType)
{
    const sLineBayDevice* row = GetLineBayDevice(productType);
    // Zero means there is no per-card count, so callers must test for it before dividing.
    if (!row || row->mNumberOfCards == 0 || productType == PRODUCT_RB_HUB)
        return 0;
    return UBYTE(row->mInputs / row->mNumberOfCards);
}

bool cLariatStatusManager::HasLocalIO(ULONG productType)
{
    return productType < PRODUCT_NONE && productType != PRODUCT_RB_HUB;
}

bool cLariatStatusManager::IsRivetDevice(ULONG t)
{
    return t == PRODUCT_LB2412 || t == PRODUCT_LB84 || t == PRODUCT_LC168;
}

bool cLariatStatusManager::IsLariatDevice(ULONG t)
{
    return t == PRODUCT_RB32 || t == PRODUCT_RB168 || t == PRODUCT_RB164 || t == PRODUCT_RB_HUB ||
           t == PRODUCT_SB4816 || t == PRODUCT_RB012;
}

bool cLariatStatusManager::IsAnalogueInputCard(UBYTE c)
{
    return c == CARD_MIC_IN || c == CARD_MIC_IN_DLX || c == CARD_RB1608_IO || c == CARD_RB1604_IO ||
           c == CARD_SB4816_IO || c == CARD_RB1608_TYPE2_IO || c == CARD_RIVET;
}

bool cLariatStatusManager::IsDigitalInputCard(UBYTE c)
{
    return c == CARD_DIGITAL_IN;
}

bool cLariatStatusManager::CardHasDigitalAssistance(UBYTE c)
{
    // A subset of the analogue input cards: CARD_MIC_IN_DLX and CARD_RB1604_IO are left out.
    return c == CARD_MIC_IN || c == CARD_RB1608_IO || c == CARD_SB4816_IO || c == CARD_RB1608_TYPE2_IO ||
           c == CARD_RIVET;
}

UBYTE cLariatStatusManager::GetLariatDeviceIDFromDevice(UBYTE device)
{
    if (device < LARIAT_NUMBER_OF_DEVICES)
        return device;
    TRACE_ERR("Unknown Device %d", int(device));
    // The fallback 0 is also a valid position, unlike GetLariatDeviceFromDeviceID, which returns
    // 10 for a bad value.
    return 0;
}

UBYTE cLariatStatusManager::GetLariatDeviceFromDeviceID(UBYTE id)
{
    if (id < LARIAT_NUMBER_OF_DEVICES)
        return id;
    TRACE_ERR("Unknown Device ID %d", int(id));
    return LARIAT_NUMBER_OF_DEVICES;
}

bool cLariatStatusManager::IsAudioSourcedFromLariatLocation(eLariatLocation location, const sAudioSource& source)
{
    // LARIAT_LOCATION_IO_PORT_2 matches no source type, so it gives false for every source.
    return (source.mSourceType == IO_PORT_INPUT_SOURCE && location == LARIAT_LOCATION_IO_PORT_1) ||
           (source.mSourceType == TANDEM_INPUT_SOURCE && location == LARIAT_LOCATION_TANDEM_PORT);
}
