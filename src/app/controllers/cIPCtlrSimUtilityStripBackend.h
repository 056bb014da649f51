#pragma once
// The utility strip of a simulated WC6 or WC8: the view switch and LED and
// the six layer switches and LEDs, linked like the strips' switches and
// LEDs to the slot's manager object on the unit. GUI thread only.

#include "QQmlObjectListModel.h"
#include "TBNetTypes.h"
#include "cQtSwitchDrivers.h"
#include "controllers/nSystemManagerControllers.h"

#include <QByteArray>
#include <QObject>

class cIPCtlrSimUtilityStripBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cQtBooleanSwitchDriver* viewSwitchDriver READ viewSwitchDriver CONSTANT)
    Q_PROPERTY(cQtIntegerSwitchDriver* viewLEDDriver READ viewLEDDriver CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cQtBooleanSwitchDriver>* layerSwitchDrivers READ layerSwitchDrivers CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cQtIntegerSwitchDriver>* layerLEDDrivers READ layerLEDDrivers CONSTANT)
    Q_PROPERTY(int numberOfLayers READ numberOfLayers CONSTANT)
public:
    using eControllerType = nSystemManagerControllers::eControllerType;
    static constexpr int NUMBER_OF_LAYERS = 6;

    // Makes the drivers of the type and links them.
    cIPCtlrSimUtilityStripBackend(const char* unitPathPrefix, int slotIndex, eControllerType type,
                                  const char* localPrefix, QObject* parent);

    // linkByte 0 makes the links, 255 takes them away.
    void CreateAssignment(UBYTE linkByte);
    void DestroyDrivers();
    void SetTypeIndex(int slotIndex) { mSlotIndex = slotIndex; }

    cQtBooleanSwitchDriver* viewSwitchDriver() const { return mViewSwitch; }
    cQtIntegerSwitchDriver* viewLEDDriver() const { return mViewLED; }
    QQmlObjectListModel<cQtBooleanSwitchDriver>* layerSwitchDrivers() { return &mLayerSwitches; }
    QQmlObjectListModel<cQtIntegerSwitchDriver>* layerLEDDrivers() { return &mLayerLEDs; }
    int numberOfLayers() const { return NUMBER_OF_LAYERS; }

private:
    void CreateDrivers();

    QByteArray mUnitPathPrefix;
    int mSlotIndex;
    eControllerType mType;
    QByteArray mLocalPrefix;
    cQtBooleanSwitchDriver* mViewSwitch = nullptr;
    cQtIntegerSwitchDriver* mViewLED = nullptr;
    QQmlObjectListModel<cQtBooleanSwitchDriver> mLayerSwitches;
    QQmlObjectListModel<cQtIntegerSwitchDriver> mLayerLEDs;
};
