#pragma once
// One strip of a simulated controller: its switches, LEDs, screen and
// continuous controls, each a control driver with a net object of its own
// named from the simulator's local prefix, linked parameter by parameter to
// the unit's manager object of the slot (or to "GPIO Manager") where a real
// device's objects would be linked.
//
// GUI thread only. The drivers take the dispatch lock themselves to make
// and delete their net objects; links are only queued here and made by the
// system builder on the syscall thread. Every link is queued to drop itself
// (traced) when an end is gone, as a simulator closed before its links were
// made leaves them without their local end.

#include "TBNetTypes.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSwitchDrivers.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"
#include "controllers/nSystemManagerControllers.h"

#include <QByteArray>
#include <QObject>

class cIPCSimulatorStripBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cQtBooleanSwitchDriver* upperSwitchDriver READ upperSwitchDriver CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* lowerSwitchDriver READ lowerSwitchDriver CONSTANT)
    Q_PROPERTY(cQtIntegerSwitchDriver* upperLEDDriver READ upperLEDDriver CONSTANT)
    Q_PROPERTY(cQtIntegerSwitchDriver* lowerLEDDriver READ lowerLEDDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotLCDScreenDriver* screenDriver READ screenDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* mainContinuousControllerDriver READ
                   mainContinuousControllerDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* shiftContinuousControllerDriver READ
                   shiftContinuousControllerDriver CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* shiftControlDriver READ shiftControlDriver CONSTANT)
public:
    using eControllerType = nSystemManagerControllers::eControllerType;

    // Continuous controls run over 0x4500..0x8A00, as the devices' do.
    static constexpr UWORD CONTROL_MINIMUM = 0x4500;
    static constexpr UWORD CONTROL_MAXIMUM = 0x8A00;
    static constexpr UBYTE READ_SIGNAL_INTERVAL = 50;

    // Makes the drivers of the type and links them.
    cIPCSimulatorStripBackend(const char* unitPathPrefix, eControllerType type, int slotIndex,
                              int stripIndex, const char* localPrefix, QObject* parent);
    ~cIPCSimulatorStripBackend() override;

    void CreateDrivers();
    // linkByte 0 makes the links, 255 takes them away.
    void CreateAssignments(UBYTE linkByte);
    // The screen's thirteen links from the strip's screen manager.
    void LinkLCDScreen(const char* screenManagerPath, UBYTE linkByte);
    void DestroyDrivers();
    void SetTypeIndex(int slotIndex) { mSlotIndex = slotIndex; }

    // The unit object the strip's controls are linked to ("WC8 Manager
    // 03", "GPIO Manager", prefixed); empty for a type without one.
    static QByteArray ManagerPath(const char* unitPathPrefix, eControllerType type, int slotIndex);
    // The strip's screen manager ("WC6 - 2 LCD Screen Manager 01", prefixed).
    static QByteArray ScreenManagerPath(const char* unitPathPrefix, eControllerType type, int slotIndex,
                                        int stripIndex);

    cQtBooleanSwitchDriver* upperSwitchDriver() const { return mUpperSwitch; }
    cQtBooleanSwitchDriver* lowerSwitchDriver() const { return mLowerSwitch; }
    cQtIntegerSwitchDriver* upperLEDDriver() const { return mUpperLED; }
    cQtIntegerSwitchDriver* lowerLEDDriver() const { return mLowerLED; }
    cQtSignalSlotLCDScreenDriver* screenDriver() const { return mScreen; }
    cQtSignalSlotContinuousControllerDriver* mainContinuousControllerDriver() const { return mMainControl; }
    cQtSignalSlotContinuousControllerDriver* shiftContinuousControllerDriver() const { return mShiftControl; }
    cQtBooleanSwitchDriver* shiftControlDriver() const { return mShiftSwitch; }

    int SlotIndex() const { return mSlotIndex; }
    int StripIndex() const { return mStripIndex; }

private:
    QByteArray LocalName(const char* format, int number) const;

    QByteArray mUnitPathPrefix;
    eControllerType mType;
    int mSlotIndex;
    int mStripIndex;
    QByteArray mLocalPrefix;

    cQtBooleanSwitchDriver* mUpperSwitch = nullptr;
    cQtBooleanSwitchDriver* mLowerSwitch = nullptr;
    cQtIntegerSwitchDriver* mUpperLED = nullptr;
    cQtIntegerSwitchDriver* mLowerLED = nullptr;
    cQtSignalSlotLCDScreenDriver* mScreen = nullptr;
    cQtSignalSlotContinuousControllerDriver* mMainControl = nullptr;
    cQtSignalSlotContinuousControllerDriver* mShiftControl = nullptr;
    cQtBooleanSwitchDriver* mShiftSwitch = nullptr;
};
