#pragma once
// A simulated controller: the strips (and, for a WC6 or WC8, the utility
// strip) of one controller type, linked to the unit's manager object of
// one slot exactly where a real device's objects would be linked, so that
// a simulated press acts through the slot's settings and the simulated
// LEDs, controls and screens follow the unit. Each simulator names its
// driver objects from a local prefix of its own ("Sim %d").
//
// GUI thread only; links are queued to the system builder.

#include "QQmlObjectListModel.h"
#include "TBNetTypes.h"
#include "controllers/cIPCSimulatorStripBackend.h"
#include "controllers/cIPCtlrSimUtilityStripBackend.h"
#include "controllers/nSystemManagerControllers.h"

#include <QByteArray>
#include <QObject>

class cIPCSimulatorBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cIPCSimulatorStripBackend>* strips READ strips CONSTANT)
    Q_PROPERTY(cIPCtlrSimUtilityStripBackend* utilityStrip READ utilityStrip NOTIFY utilityStripChanged)
    Q_PROPERTY(int unitType READ unitType NOTIFY unitTypeChanged)
public:
    using eControllerType = nSystemManagerControllers::eControllerType;

    // unitPathPrefix: the unit's name and "/", empty offline. Makes the
    // drivers of the type and links them.
    cIPCSimulatorBackend(const char* unitPathPrefix, const char* localPrefix, QObject* parent, eControllerType type,
                         int slotIndex);
    ~cIPCSimulatorBackend() override;

    void ConfigureInterfaceDrivers();
    // linkByte 0 makes the links, 255 takes them away; utility strip first.
    void CreateAssignments(UBYTE linkByte);
    void DestroyDrivers();

    // Retargets the simulator: another slot of the same type relinks every
    // control; another type rebuilds the drivers. The same slot does nothing.
    Q_INVOKABLE void selectedSlotChanged(int Type, int Slot);

    QQmlObjectListModel<cIPCSimulatorStripBackend>* strips() { return &mStrips; }
    cIPCtlrSimUtilityStripBackend* utilityStrip() const { return mUtilityStrip; }
    int unitType() const { return int(mType); }

    eControllerType UnitType() const { return mType; }
    int SlotIndex() const { return mSlotIndex; }
    QByteArray LocalPrefix() const { return mLocalPrefix; }

signals:
    void utilityStripChanged();
    void unitTypeChanged();

private:
    static int StripCount(eControllerType type);

    QByteArray mUnitPathPrefix;
    QByteArray mLocalPrefix;
    QQmlObjectListModel<cIPCSimulatorStripBackend> mStrips;
    cIPCtlrSimUtilityStripBackend* mUtilityStrip = nullptr;
    eControllerType mType;
    int mSlotIndex;
};
