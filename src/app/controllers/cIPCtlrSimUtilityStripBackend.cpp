/*
 * Makes a switch driver and an LED driver for the view control and for each layer control of a
 * simulated controller slot, and links them to parameters of that slot's manager object. A table
 * chosen by controller type supplies both the numbers in the driver names and the parameter
 * methods, so a type without a table gets neither drivers nor links. Construction makes the
 * drivers first and then links them with link byte 0. CreateAssignment repeats the same walk for
 * whatever byte it is given, and DestroyDrivers passes the end of use on to each driver.
 */
#include "cIPCtlrSimUtilityStripBackend.h"

#include "TBNetTrace.h"
#include "cQtSwitchDrivers.h"
#include "controllers/cIPCSimulatorStripBackend.h"

#include <cstdio>

namespace
{
// Device object numbers (1-based) and manager parameters of the view and
// layer controls of a type.
struct sUtilityLayout {
    int mView;
    int mFirstLayer;
    UWORD mViewSwitch;
    UWORD mViewLED;
    UWORD mLayerSwitch;
    UWORD mLayerLED;
};

const sUtilityLayout* UtilityLayoutOf(nSystemManagerControllers::eControllerType type)
{
    // The layer entries are first values to which the layer's index is added. For WC6, index 2
    // gives object number 15, switch method 0x1014 and LED method 0x1027.
    static const sUtilityLayout WC6 = {19, 13, 0x1018, 0x102B, 0x1012, 0x1025};
    static const sUtilityLayout WC8 = {23, 17, 0x101C, 0x1033, 0x1016, 0x102D};
    if (type == nSystemManagerControllers::WC_6_TYPE)
        return &WC6;
    if (type == nSystemManagerControllers::WC_8_TYPE)
        return &WC8;
    return nullptr;
}

constexpr UBYTE READ_SIGNAL_INTERVAL = cIPCSimulatorStripBackend::READ_SIGNAL_INTERVAL;
} // namespace

cIPCtlrSimUtilityStripBackend::cIPCtlrSimUtilityStripBackend(const char* unitPathPrefix, int slotIndex,
                                                             eControllerType type, const char* localPrefix,
                                                             QObject* parent)
    : QObject(parent), mUnitPathPrefix(QByteArray(unitPathPrefix ? unitPathPrefix : "").left(63)),
      mSlotIndex(slotIndex), mType(type), mLocalPrefix(QByteArray(localPrefix ? localPrefix : "").left(63)),
      mLayerSwitches(this), mLayerLEDs(this)
{
    // The drivers must exist before linking: CreateAssignment returns without doing anything while
    // there is no view switch.
    CreateDrivers();
    CreateAssignment(0);
}

void cIPCtlrSimUtilityStripBackend::CreateDrivers()
{
    const sUtilityLayout* l = UtilityLayoutOf(mType);
    if (!l) {
        if (mType == nSystemManagerControllers::WC_1_TYPE || mType == nSystemManagerControllers::WC_GPIO_TYPE)
            TRACE_ERR("IPC Sim utility strip should nt be created for this type %d", int(mType));
        else
            TRACE_ERR("Unknown IPControllerType type: %d", int(mType));
        return;
    }
    // Builds the local prefix followed by the numbered text, at most 63 bytes in all. Number 13
    // ends the switch name in "Soft Switch 13".
    auto name = [this](const char* format, int number) {
        char text[64];
        std::snprintf(text, sizeof text, format, number);
        return (mLocalPrefix + QByteArray(text)).left(63);
    };
    auto makeSwitch = [&](int number) {
        auto* driver = new cQtBooleanSwitchDriver(name("IP Controller Soft Switch %02d", number).constData(),
                                                  READ_SIGNAL_INTERVAL, true, this);
        driver->SetDropFailedLinks(true);
        return driver;
    };
    auto makeLED = [&](int number) {
        auto* driver = new cQtIntegerSwitchDriver(name("IP Controller Soft LED %02d", number).constData(),
                                                  READ_SIGNAL_INTERVAL, true, this);
        driver->SetDropFailedLinks(true);
        return driver;
    };
    mViewSwitch = makeSwitch(l->mView);
    mViewLED = makeLED(l->mView);
    for (int i = 0; i < NUMBER_OF_LAYERS; ++i) {
        mLayerSwitches.append(makeSwitch(l->mFirstLayer + i));
        mLayerLEDs.append(makeLED(l->mFirstLayer + i));
    }
}

void cIPCtlrSimUtilityStripBackend::CreateAssignment(UBYTE linkByte)
{
    const sUtilityLayout* l = UtilityLayoutOf(mType);
    if (!l || !mViewSwitch)
        return;
    const QByteArray manager = cIPCSimulatorStripBackend::ManagerPath(mUnitPathPrefix.constData(), mType, mSlotIndex);
    const char* path = manager.constData();
    mViewSwitch->Link(path, l->mViewSwitch, linkByte, 0, true);
    mViewLED->Link(path, l->mViewLED, linkByte, 1, false);
    // The list counts limit the loop along with the number of layers, so at() is never called
    // beyond the drivers that were made.
    for (int i = 0; i < NUMBER_OF_LAYERS && i < mLayerSwitches.count() && i < mLayerLEDs.count(); ++i) {
        mLayerSwitches.at(i)->Link(path, UWORD(l->mLayerSwitch + i), linkByte, 0, true);
        mLayerLEDs.at(i)->Link(path, UWORD(l->mLayerLED + i), linkByte, 1, false);
    }
}

// Works for a type without a layout as well: the null tests cover the view drivers, and the loops
// do not run on empty lists.
void cIPCtlrSimUtilityStripBackend::DestroyDrivers()
{
    if (mViewSwitch)
        mViewSwitch->DestroyDriver();
    if (mViewLED)
        mViewLED->DestroyDriver();
    for (int i = 0; i < mLayerSwitches.count(); ++i)
        mLayerSwitches.at(i)->DestroyDriver();
    for (int i = 0; i < mLayerLEDs.count(); ++i)
        mLayerLEDs.at(i)->DestroyDriver();
}
