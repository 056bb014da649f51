/*
 * Translates one device record into ready display values, with the product type deciding which of
 * them apply. Texts that do not apply stay empty, and show flags cover the lock and supply states.
 */
#include "cLariatDeviceStatusBackend.h"

#include "LariatUtils.h"

cLariatDeviceStatusBackend::cLariatDeviceStatusBackend(UBYTE device, const sLariatDeviceStatus& s, QObject* parent)
    : QObject(parent)
{
    const ULONG type = s.mProductType;
    mProductType = LariatUtils::GetRBUnitTypeString(type);
    // Other types keep an empty text. Skipping the lookup also avoids its trace for a position
    // outside the table.
    if (type == PRODUCT_RB32 || type == PRODUCT_RB168 || type == PRODUCT_RB164 || type == PRODUCT_RB_HUB ||
        type == PRODUCT_RB012 || type == PRODUCT_RB_DUAL_MASTER)
        mDeviceType = LariatUtils::GetLariatDeviceString(device);
    if (type == PRODUCT_RB32)
        for (UBYTE card : s.mIOCardTypes)
            mIOCardDescriptions << LariatUtils::GetLariatCardDescription(card);
    mUpdateState = UpdateStateText(s.mUpdateState);
    if (type == PRODUCT_RB168)
        mThruMode = s.mThruMode ? QStringLiteral("Mode: Cascade") : QStringLiteral("Mode: Redundant");
    // Lists the types without the display, so an unknown type still shows it.
    mShowAudioSyncLocked = !(type == PRODUCT_LB2412 || type == PRODUCT_LB84 || type == PRODUCT_LC168);
    mAudioSyncLocked = s.mLocked;
    mShowPSUStatus = type == PRODUCT_RB32;
    mPSU1Good = s.mPSU1Good;
    // Follows from the product type, not from a reading in the record.
    mPSU2Present = type == PRODUCT_RB32;
    mPSU2Good = s.mPSU2Good;
}

QString cLariatDeviceStatusBackend::UpdateStateText(ULONG updateState)
{
    switch (updateState) {
    case UPDATE_REQUIRED:
        return QStringLiteral("Update Waiting to Start");
    case UPDATE_UPDATING:
        return QStringLiteral("Update Started");
    case UPDATE_COMPLETE:
        return QStringLiteral("Update Complete");
    case UPDATE_FAILED:
        // A failed update is shown as such, not as one still to start.
        return QStringLiteral("Update Failed");
    default:
        // Any other state gives an empty text.
        return QString();
    }
}
