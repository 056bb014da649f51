/*
 * Builds the strips of one simulated controller and keeps them linked to the slot it stands for.
 * Each strip makes and links its own drivers on construction, so ConfigureInterfaceDrivers only
 * has to create them. A change of slot relinks the existing strips, while a change of type
 * destroys them and builds new ones.
 */
#include "cIPCSimulatorBackend.h"

namespace
{
constexpr UBYTE LINK = 0;
constexpr UBYTE UNLINK = 255;
} // namespace

cIPCSimulatorBackend::cIPCSimulatorBackend(const char* unitPathPrefix, const char* localPrefix, QObject* parent,
                                           eControllerType type, int slotIndex)
    : QObject(parent), mUnitPathPrefix(QByteArray(unitPathPrefix ? unitPathPrefix : "").left(63)),
      mLocalPrefix(QByteArray(localPrefix ? localPrefix : "").left(63)), mStrips(this), mType(type),
      mSlotIndex(slotIndex)
{
    // The strips link themselves as they are made, the utility strip last:
    // the builder works its queue in order, and each control acts once its
    // own links are made.
    ConfigureInterfaceDrivers();
}

cIPCSimulatorBackend::~cIPCSimulatorBackend()
{
    // Normally done by the popout manager already; QML hears nothing more.
    blockSignals(true);
    DestroyDrivers();
}

int cIPCSimulatorBackend::StripCount(eControllerType type)
{
    switch (type) {
    case nSystemManagerControllers::WC_6_TYPE: return 6;
    case nSystemManagerControllers::WC_8_TYPE: return 8;
    case nSystemManagerControllers::WC_1_TYPE: return 1;
    case nSystemManagerControllers::WC_GPIO_TYPE: return 8;
    case nSystemManagerControllers::INTERNAL_GPIO_TYPE: return 2;
    default: return 0;
    }
}

void cIPCSimulatorBackend::ConfigureInterfaceDrivers()
{
    // A type that StripCount does not know gets no strips, and no utility strip either.
    for (int n = 0; n < StripCount(mType); ++n)
        mStrips.append(new cIPCSimulatorStripBackend(mUnitPathPrefix.constData(), mType, mSlotIndex, n,
                                                     mLocalPrefix.constData(), this));
    if (mType == nSystemManagerControllers::WC_6_TYPE || mType == nSystemManagerControllers::WC_8_TYPE) {
        mUtilityStrip = new cIPCtlrSimUtilityStripBackend(mUnitPathPrefix.constData(), mSlotIndex, mType,
                                                          mLocalPrefix.constData(), this);
        emit utilityStripChanged();
    }
}

void cIPCSimulatorBackend::CreateAssignments(UBYTE linkByte)
{
    if (mUtilityStrip)
        mUtilityStrip->CreateAssignment(linkByte);
    for (cIPCSimulatorStripBackend* strip : mStrips)
        strip->CreateAssignments(linkByte);
}

// A second call finds an empty list and a null utility strip and does nothing, so the destructor
// may follow an earlier call. The drivers go now; the strip objects wait for the event loop.
void cIPCSimulatorBackend::DestroyDrivers()
{
    for (cIPCSimulatorStripBackend* strip : mStrips) {
        strip->DestroyDrivers();
        strip->deleteLater();
    }
    mStrips.clear();
    if (mUtilityStrip) {
        mUtilityStrip->DestroyDrivers();
        mUtilityStrip->deleteLater();
        // Cleared before the signal, so that QML reads null when it asks again.
        mUtilityStrip = nullptr;
        emit utilityStripChanged();
    }
}

void cIPCSimulatorBackend::selectedSlotChanged(int Type, int Slot)
{
    const auto type = eControllerType(Type);
    if (type == mType) {
        if (Slot == mSlotIndex)
            return;
        for (cIPCSimulatorStripBackend* strip : mStrips) {
            // Unlinking must come before SetTypeIndex, because a strip builds the manager's path
            // from the slot it holds at that moment. With the order reversed, the links to the old
            // slot would stay.
            strip->CreateAssignments(UNLINK);
            strip->SetTypeIndex(Slot);
        }
        if (mUtilityStrip) {
            mUtilityStrip->CreateAssignment(UNLINK);
            mUtilityStrip->SetTypeIndex(Slot);
        }
        mSlotIndex = Slot;
        CreateAssignments(LINK);
        return;
    }
    DestroyDrivers();
    mType = type;
    emit unitTypeChanged();
    // Set before the rebuild, since the new strips receive the slot in their constructors and link
    // at once.
    mSlotIndex = Slot;
    ConfigureInterfaceDrivers();
}
