#pragma once
// The devices a Tandem link can carry: the fixed product table, the product
// families, the card-type codes and the device slot record.

#include "TBNetTypes.h"

#include <cstdint>

enum eLineBayProductType : ULONG {
    PRODUCT_RB32 = 0,
    PRODUCT_RB168 = 1,
    PRODUCT_RB164 = 2,
    PRODUCT_RB_HUB = 3,
    PRODUCT_LB2412 = 4,
    PRODUCT_LB84 = 5,
    PRODUCT_LC168 = 6,
    PRODUCT_SB4816 = 7,
    PRODUCT_RB012 = 8,
    PRODUCT_TANDEM_DUAL_MASTER = 9,
    PRODUCT_RB_DUAL_MASTER = 10,
    PRODUCT_RIVET_DUAL_MASTER = 11,
    PRODUCT_NONE = 12
};

struct sLineBayDevice {
    UBYTE mBoardId;
    char mName[32];
    UBYTE mNumberOfCards;
    UBYTE mInputs;
    UBYTE mOutputs;
    eLineBayProductType mProductType;
};

constexpr int NUMBER_OF_LINE_BAY_DEVICES = 14;
extern const sLineBayDevice gLineBayDevices[NUMBER_OF_LINE_BAY_DEVICES];

// Card-type codes a device reports per card slot, and the two the manager
// sets itself.
enum eLariatCardType : UBYTE {
    CARD_NOT_FITTED = 0,
    CARD_MIC_IN = 1,
    CARD_LINE_OUT = 2,
    CARD_DIGITAL_IN = 3,
    CARD_DIGITAL_OUT = 4,
    CARD_MIC_IN_DLX_OLD = 5,
    CARD_LINE_OUT_DLX = 6,
    CARD_MIC_IN_DLX = 7,
    CARD_RESERVED = 8,
    CARD_RB1608_IO = 9,
    CARD_RB1604_IO = 10,
    CARD_SB4816_IO = 11,
    CARD_RB012 = 12,
    CARD_RB1608_TYPE2_IO = 13,
    CARD_RB1608_TYPE2B_IO = 14,
    CARD_RB012_TYPE2 = 15,
    CARD_SB4816_TYPE2_IO = 16,
    CARD_RB1604_TYPE2_IO = 17,
    CARD_INVALID = 18,
    CARD_DUAL_MASTER = 0xFD,
    CARD_RIVET = 0xFE
};
const char* GetCardDescriptionString(UBYTE cardType);

// Product families of the device manager (a product type above 12 belongs
// to none). These count the dual masters 10 and 11 in as Lariat and Rivet
// devices, as discovery and the mic-pre paths need; a status display that
// leaves the dual masters out keeps forms of its own.
bool IsLariatDevice(ULONG productType);
bool IsRivetDevice(ULONG productType);
bool IsHubDevice(ULONG productType);
bool IsCascadableDevice(ULONG productType);
bool IsDualMasterDevice(ULONG productType);
bool HasLocalIO(ULONG productType);
// Mic pre, SRC, output rates and line outputs can be configured.
bool IsConfigurableDevice(ULONG productType);

enum eSlotState : SLONG { SLOT_FREE = 0, SLOT_ASSIGNING = 1, SLOT_PRESENT = 2 };
enum eUpdateState : SLONG {
    UPDATE_NONE = 0,
    UPDATE_REQUIRED = 1,
    UPDATE_UPDATING = 2,
    UPDATE_COMPLETE = 3,
    UPDATE_FAILED = 4
};

// One device slot of a link (slot number = device id): 0-7 the four expander
// positions, primary on the even slot and cascaded secondary on the odd one;
// 8 and 9 the primary and secondary hub.
struct sDiscoveredSnakeDevice {
    static constexpr UBYTE FREE_SLOT_MARK = 0xFF;

    // The MAC as an integer; the first printed octet is bits 40-47.
    uint64_t mMAC = 0;
    const sLineBayDevice* mProduct = nullptr;
    SLONG mState = SLOT_FREE;
    UBYTE mId = 0;
    UBYTE mPort = 0;
    UBYTE mSlotMark = FREE_SLOT_MARK;
    // Silence counter in ms, reset by any message from the device.
    SLONG mAge = 0;
    SLONG mUpdateState = UPDATE_NONE;
    bool mLocked = false;
    bool mPSU1Good = false;
    bool mPSU2Good = false;
    bool mMEActive = false;
    bool mLinks[4] = {};
    UBYTE mCardTypes[4] = {};
    bool mHubPortLinks[4] = {};
    bool mUpdateStarted = false;
    bool mThruMode = false;
    bool mFirmwareMismatch = false;
    UBYTE mFirstInput = 0;
    UBYTE mFirstOutput = 0;
    UBYTE mRivetCardBase = 0;

    bool IsOccupied() const { return mState == SLOT_ASSIGNING || mState == SLOT_PRESENT; }
    // The product type, PRODUCT_NONE without a product row.
    ULONG GetProductType() const { return mProduct ? ULONG(mProduct->mProductType) : ULONG(PRODUCT_NONE); }
};
