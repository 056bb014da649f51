/*
 * Gives one strip of a simulated controller its drivers and links them to the unit's manager
 * objects. StripLayoutOf is the single table behind both steps: CreateDrivers takes the object
 * numbers from it, and CreateAssignments the manager parameters. Drivers the layout leaves out are
 * not created, and linking skips them by testing the pointers. Paths are built anew from the type
 * and slot on each linking call, so links must be taken away before the slot changes. The screen
 * driver is handled apart from the others: it is created and deleted under the dispatch lock and
 * linked parameter by parameter.
 */
#include "cIPCSimulatorStripBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotLCDScreenDriver.h"
#include "cQtSwitchDrivers.h"
#include "cSystemBuilder.h"

#include <cstdio>

namespace
{
using nSystemManagerControllers::eControllerType;

constexpr UBYTE NO_SYNC = 0;
constexpr UBYTE SYNC = 1;

// The numbers filled in here count from 1 and cover the whole device, not the strip: the lower
// button of the first WC6 strip is soft switch 07.
const char* const SOFT_SWITCH = "IP Controller Soft Switch %02d";
const char* const SOFT_LED = "IP Controller Soft LED %02d";
const char* const LCD_SCREEN = "IP Controller LCD Screen %02d";
const char* const CONTINUOUS = "IP Controller Continuous Ctlr %02d";
const char* const LATCHING = "IP Controller Latching Switch Control %02d";

// Which controls a strip of each type has: the 1-based numbers of its
// objects on a device (0 for none) and the manager parameters they are
// linked to, for strip n.
struct sStripLayout {
    int mUpper = 0, mLower = 0, mScreen = 0, mMain = 0, mShift = 0, mPush = 0;
    UWORD mUpperSwitch = 0, mLowerSwitch = 0, mUpperLED = 0, mLowerLED = 0;
    UWORD mMainValue = 0, mMainRange = 0, mShiftValue = 0, mShiftRange = 0, mPushSwitch = 0;
};

// Fills only the fields the type has and relies on the caller passing a fresh layout, whose zeros
// mean "no such control". Returns false for an unknown type, leaving the layout untouched.
bool StripLayoutOf(eControllerType type, int n, sStripLayout& l)
{
    switch (type) {
    case nSystemManagerControllers::WC_6_TYPE:
        // Each parameter block holds six entries, one per strip, with the lower or shifted block
        // right after the upper or main one. Strip 2 has buttons 3 and 9, switch parameters 0x1008
        // and 0x100E, and LED parameters 0x101B and 0x1021.
        l.mUpper = n + 1, l.mLower = n + 7, l.mScreen = n + 1, l.mMain = n + 1, l.mShift = n + 7, l.mPush = n + 1;
        l.mUpperSwitch = UWORD(0x1006 + n), l.mLowerSwitch = UWORD(0x100C + n);
        l.mUpperLED = UWORD(0x1019 + n), l.mLowerLED = UWORD(0x101F + n);
        l.mMainValue = UWORD(0x1038 + n), l.mMainRange = UWORD(0x1050 + n);
        l.mShiftValue = UWORD(0x103E + n), l.mShiftRange = UWORD(0x1056 + n);
        l.mPushSwitch = UWORD(0x102C + n);
        return true;
    case nSystemManagerControllers::WC_8_TYPE:
        // Here the blocks are eight long, so lower buttons count from 9 and their switches start
        // at 0x100E. The shift control and push switch stay 0, as this type has neither.
        l.mUpper = n + 1, l.mLower = n + 9, l.mScreen = n + 1, l.mMain = n + 1;
        l.mUpperSwitch = UWORD(0x1006 + n), l.mLowerSwitch = UWORD(0x100E + n);
        l.mUpperLED = UWORD(0x101D + n), l.mLowerLED = UWORD(0x1025 + n);
        l.mMainValue = UWORD(0x1034 + n), l.mMainRange = UWORD(0x1044 + n);
        return true;
    case nSystemManagerControllers::WC_1_TYPE:
        // There is only one strip, so n is not used. The shift control is number 7, as on the
        // first strip of a WC6.
        l.mScreen = 1, l.mMain = 1, l.mShift = 7, l.mPush = 1;
        l.mMainValue = 0x1008, l.mMainRange = 0x100C;
        l.mShiftValue = 0x1009, l.mShiftRange = 0x100D;
        l.mPushSwitch = 0x1006;
        return true;
    case nSystemManagerControllers::WC_GPIO_TYPE:
        // Eight strips use switch parameters 0x1002 to 0x1009, with the LEDs directly after them
        // from 0x100A.
        l.mUpper = n + 1;
        l.mUpperSwitch = UWORD(0x1002 + n), l.mUpperLED = UWORD(0x100A + n);
        return true;
    case nSystemManagerControllers::INTERNAL_GPIO_TYPE:
        l.mUpper = n + 1;
        // Two strips: switches at 0x1000 and 0x1001, LEDs at 0x1002 and 0x1003.
        l.mUpperSwitch = UWORD(0x1000 + n), l.mUpperLED = UWORD(0x1002 + n);
        return true;
    default:
        return false;
    }
}

// The screen manager's parameters in link order: those sent on sync first.
constexpr UWORD SCREEN_SYNCED[] = {0x1000, 0x1001, 0x1002, 0x1004, 0x1005, 0x1006, 0x1007, 0x1009, 0x100B, 0x100C};
constexpr UWORD SCREEN_UNSYNCED[] = {0x1003, 0x100A, 0x1008};

// Takes the pointer by reference so that the member itself becomes null. Later linking calls then
// skip the driver, and a repeated destroy does nothing.
template <class tDriver>
void DestroyLater(tDriver*& driver)
{
    if (!driver)
        return;
    driver->DestroyDriver();
    driver->deleteLater();
    driver = nullptr;
}
} // namespace

cIPCSimulatorStripBackend::cIPCSimulatorStripBackend(const char* unitPathPrefix, eControllerType type,
                                                     int slotIndex, int stripIndex, const char* localPrefix,
                                                     QObject* parent)
    : QObject(parent), mUnitPathPrefix(QByteArray(unitPathPrefix ? unitPathPrefix : "").left(63)), mType(type),
      mSlotIndex(slotIndex), mStripIndex(stripIndex), mLocalPrefix(QByteArray(localPrefix ? localPrefix : "").left(63))
{
    // The drivers must exist first, since CreateAssignments links only those whose pointer is set.
    CreateDrivers();
    CreateAssignments(0);
}

cIPCSimulatorStripBackend::~cIPCSimulatorStripBackend()
{
    // The screen driver has no QObject parent; the others go with the strip.
    if (mScreen) {
        cSyscallPollLocker lock;
        delete mScreen;
        mScreen = nullptr;
    }
}

// Joins prefix and name without a separator: "Sim 0" and switch 7 give "Sim 0IP Controller Soft
// Switch 07". The result is cut to 63 characters.
QByteArray cIPCSimulatorStripBackend::LocalName(const char* format, int number) const
{
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return (mLocalPrefix + QByteArray(text)).left(63);
}

// Slots count from 0 but names from 1, so slot 0 of a WC6 is "WC6 Manager 01" behind the unit's
// prefix. The unit's own GPIO has a single manager, whose format takes no number, so the slot is
// ignored there. An unknown type gives an empty path.
QByteArray cIPCSimulatorStripBackend::ManagerPath(const char* unitPathPrefix, eControllerType type, int slotIndex)
{
    const char* format = nullptr;
    switch (type) {
    case nSystemManagerControllers::WC_6_TYPE: format = "WC6 Manager %02d"; break;
    case nSystemManagerControllers::WC_8_TYPE: format = "WC8 Manager %02d"; break;
    case nSystemManagerControllers::WC_1_TYPE: format = "WC1 Manager %02d"; break;
    case nSystemManagerControllers::WC_GPIO_TYPE: format = "WCGPIO Manager %02d"; break;
    case nSystemManagerControllers::INTERNAL_GPIO_TYPE: format = "GPIO Manager"; break;
    default: return QByteArray();
    }
    char name[64];
    std::snprintf(name, sizeof name, format, slotIndex + 1);
    return QByteArray(unitPathPrefix ? unitPathPrefix : "") + QByteArray(name);
}

// Slot 0, strip 2 of a WC6 gives "WC6 - 1 LCD Screen Manager 03". The GPIO types have no screens
// and get an empty path.
QByteArray cIPCSimulatorStripBackend::ScreenManagerPath(const char* unitPathPrefix, eControllerType type,
                                                        int slotIndex, int stripIndex)
{
    const char* shortName = nullptr;
    switch (type) {
    case nSystemManagerControllers::WC_6_TYPE: shortName = "WC6 -"; break;
    case nSystemManagerControllers::WC_8_TYPE: shortName = "WC8 -"; break;
    case nSystemManagerControllers::WC_1_TYPE: shortName = "WC1 -"; break;
    default: return QByteArray();
    }
    // The unit names its screen managers from a prefix of at most 9
    // characters.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%s %d", shortName, slotIndex + 1);
    // Slot numbers of up to three digits fit, as "WC6 - 100" has exactly 9 characters; a fourth
    // digit would be cut off. A shorter prefix already ends earlier and is unchanged.
    prefix[9] = '\0';
    char name[64];
    std::snprintf(name, sizeof name, "%s LCD Screen Manager %02d", prefix, stripIndex + 1);
    return QByteArray(unitPathPrefix ? unitPathPrefix : "") + QByteArray(name);
}

void cIPCSimulatorStripBackend::CreateDrivers()
{
    sStripLayout l;
    if (!StripLayoutOf(mType, mStripIndex, l)) {
        TRACE_ERR("Cannot Create Strip for invalid IP Manager type %d", int(mType));
        return;
    }
    // The format is a parameter because the buttons and the push switch use the same driver class
    // under different names.
    auto makeSwitch = [this](const char* format, int number) {
        auto* driver = new cQtBooleanSwitchDriver(LocalName(format, number).constData(), READ_SIGNAL_INTERVAL, true, this);
        driver->SetDropFailedLinks(true);
        return driver;
    };
    auto makeLED = [this](int number) {
        auto* driver = new cQtIntegerSwitchDriver(LocalName(SOFT_LED, number).constData(), READ_SIGNAL_INTERVAL, true, this);
        driver->SetDropFailedLinks(true);
        return driver;
    };
    auto makeControl = [this](int number) {
        auto* driver = new cQtSignalSlotContinuousControllerDriver(LocalName(CONTINUOUS, number).constData(),
                                                                   CONTROL_MINIMUM, CONTROL_MAXIMUM, false,
                                                                   READ_SIGNAL_INTERVAL, this);
        driver->SetDropFailedLinks(true);
        return driver;
    };
    if (l.mUpper) {
        mUpperSwitch = makeSwitch(SOFT_SWITCH, l.mUpper);
        mUpperLED = makeLED(l.mUpper);
    }
    if (l.mLower) {
        mLowerSwitch = makeSwitch(SOFT_SWITCH, l.mLower);
        mLowerLED = makeLED(l.mLower);
    }
    if (l.mScreen) {
        // Its net object registers under the dispatch lock.
        cSyscallPollLocker lock;
        // This driver gets no SetDropFailedLinks call; LinkLCDScreen passes a handler for unmade
        // links with each link instead.
        mScreen = new cQtSignalSlotLCDScreenDriver(LocalName(LCD_SCREEN, l.mScreen).constData());
    }
    if (l.mMain)
        mMainControl = makeControl(l.mMain);
    if (l.mShift)
        mShiftControl = makeControl(l.mShift);
    if (l.mPush)
        mShiftSwitch = makeSwitch(LATCHING, l.mPush);
}

// Makes and removes links along the same path, so both directions stay matched as long as the type
// and slot are the same for both calls.
void cIPCSimulatorStripBackend::CreateAssignments(UBYTE linkByte)
{
    sStripLayout l;
    if (!StripLayoutOf(mType, mStripIndex, l)) {
        TRACE_ERR("Unknown Manager type %d", int(mType));
        return;
    }
    const QByteArray manager = ManagerPath(mUnitPathPrefix.constData(), mType, mSlotIndex);
    const char* path = manager.constData();
    // Switches both ways without sync: the unit acts on presses only.
    if (mUpperSwitch)
        mUpperSwitch->Link(path, l.mUpperSwitch, linkByte, NO_SYNC, true);
    if (mLowerSwitch)
        mLowerSwitch->Link(path, l.mLowerSwitch, linkByte, NO_SYNC, true);
    // LEDs only follow the unit: they are synced when linked, but not linked both ways like the
    // switches.
    if (mUpperLED)
        mUpperLED->Link(path, l.mUpperLED, linkByte, SYNC, false);
    if (mLowerLED)
        mLowerLED->Link(path, l.mLowerLED, linkByte, SYNC, false);
    // Unlike the buttons, the push switch is linked with sync as well as both ways.
    if (mShiftSwitch)
        mShiftSwitch->Link(path, l.mPushSwitch, linkByte, SYNC, true);
    if (mMainControl) {
        mMainControl->Link(path, l.mMainValue, linkByte, true);
        // The range is a parameter of its own in the manager, so it needs a second link beside the
        // value.
        mMainControl->LinkRange(path, l.mMainRange, linkByte);
    }
    if (mShiftControl) {
        mShiftControl->Link(path, l.mShiftValue, linkByte, true);
        mShiftControl->LinkRange(path, l.mShiftRange, linkByte);
    }
    if (mScreen)
        LinkLCDScreen(ScreenManagerPath(mUnitPathPrefix.constData(), mType, mSlotIndex, mStripIndex).constData(),
                      linkByte);
}

void cIPCSimulatorStripBackend::LinkLCDScreen(const char* screenManagerPath, UBYTE linkByte)
{
    if (!mScreen)
        return;
    // Must equal the name CreateDrivers gave the screen. It does, because the layout's screen
    // number is the strip index plus 1, and a WC1 has only strip 0.
    const QByteArray screen = LocalName(LCD_SCREEN, mStripIndex + 1);
    // Both ends use the same parameter number. The link byte becomes a flag here: 0 makes the
    // link, any other value removes it.
    for (UWORD parameter : SCREEN_SYNCED)
        QueueParameterLink(screenManagerPath, parameter, screen.constData(), parameter, true, linkByte != 0, false,
                           TraceAndDropUnmadeLink);
    for (UWORD parameter : SCREEN_UNSYNCED)
        QueueParameterLink(screenManagerPath, parameter, screen.constData(), parameter, false, linkByte != 0, false,
                           TraceAndDropUnmadeLink);
}

void cIPCSimulatorStripBackend::DestroyDrivers()
{
    DestroyLater(mUpperSwitch);
    DestroyLater(mLowerSwitch);
    DestroyLater(mUpperLED);
    DestroyLater(mLowerLED);
    DestroyLater(mMainControl);
    DestroyLater(mShiftControl);
    DestroyLater(mShiftSwitch);
    // Deleted at once under the lock, not through deleteLater like the others. The null pointer
    // keeps the destructor from deleting it again.
    if (mScreen) {
        cSyscallPollLocker lock;
        mScreen->DestroyDriver();
        delete mScreen;
        mScreen = nullptr;
    }
}
