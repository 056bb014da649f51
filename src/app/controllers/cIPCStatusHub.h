#pragma once
// "SM IPC Status Hub": the controllers page's view of the unit's "IP
// Controller Holder". Per slot (16 WC6, 16 WC8, 64 WC1, 8 WCGPIO) it mirrors
// the assigned device name and the connection status, it mirrors the
// switch that inhibits every controller connection, it assigns a found
// device, an address or nothing to the selected slot, and it owns the slot
// mirror "SM IPC Unit Manager" of the selected slot.
//
// Parameters (method 0x1000 + index): 0 connections inhibited (UBYTE);
// 1-104 statuses (byte 0 connection state, byte 1 error flag) of the slots
// in the order WC6, WC8, WC1, WCGPIO; 105-208 the names of the same slots
// (Latin-1, NUL, length characters + 1; empty = unassigned). The holder
// numbers them the other way round: names 0-103, statuses 104-207,
// inhibit 208.
//
// Threads: every invokable runs on the GUI thread and informs under the
// dispatch lock. EntrypointMessage runs on the syscall thread: names and
// the inhibit flag reach the GUI thread through the queued Internal pairs;
// statuses are handed over queued as well and stored on the GUI thread, so
// no QObject property is written from the syscall thread.

#include "QQmlObjectListModel.h"
#include "TBNetTypes.h"
#include "cMultiUnitFinder.h"
#include "cNetObject.h"
#include "controllers/IPCtlrSupport.h"
#include "controllers/cIPCUnitManager.h"
#include "controllers/nSystemManagerControllers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class cSystemManager;
class cGridSelectionTabsBackend;

// One slot: its assigned name and connection state (an eIPConnectionState
// of the unit's manager). GUI thread.
class cIPCStatusManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString unitName READ unitName NOTIFY unitNameChanged)
    Q_PROPERTY(bool unitAssigned READ unitAssigned NOTIFY unitAssignedChanged)
    Q_PROPERTY(int unitState READ unitState NOTIFY unitStateChanged)
    Q_PROPERTY(bool unitConnected READ unitConnected NOTIFY unitStateChanged)
    Q_PROPERTY(bool unitError READ unitError NOTIFY unitErrorChanged)

public:
    explicit cIPCStatusManager(QObject* parent = nullptr) : QObject(parent) {}

    QString unitName() const { return mUnitName; }
    bool unitAssigned() const { return mUnitAssigned; }
    int unitState() const { return mUnitState; }
    bool unitConnected() const { return mUnitState == IPC_CONNECTED; }
    bool unitError() const { return mUnitError; }

    // A different name: an empty one unassigns, a first one assigns; each
    // with its change signal, then the name's.
    void AssignName(const QString& name);
    // Each value signals only when it changes.
    void UpdateStatus(int state, bool error);

Q_SIGNALS:
    void unitNameChanged();
    void unitAssignedChanged();
    void unitStateChanged();
    void unitErrorChanged();

private:
    QString mUnitName;
    bool mUnitAssigned = false;
    bool mUnitError = false;
    int mUnitState = IPC_NOT_CONNECTED;
};

// The status managers of one controller type.
class cIPCStatusManagerList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cIPCStatusManager>* managers READ managers CONSTANT)

public:
    cIPCStatusManagerList(int slotCount, QObject* parent);
    ~cIPCStatusManagerList() override;

    QQmlObjectListModel<cIPCStatusManager>* managers() const { return mManagers; }
    cIPCStatusManager* Manager(int slot) const;
    int Count() const { return mManagers->count(); }

private:
    QQmlObjectListModel<cIPCStatusManager>* mManagers;
};

class cIPCStatusHub : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cIPCStatusManagerList>* ipcStatusManagerLists READ ipcStatusManagerLists CONSTANT)
    Q_PROPERTY(QStringList ipcAvailableDevices READ ipcAvailableDevices NOTIFY ipcAvailableDevicesChanged)
    Q_PROPERTY(int ipcSelectedType READ ipcSelectedType NOTIFY ipcSelectedTypeChanged)
    Q_PROPERTY(int ipcSelectedIndex READ ipcSelectedIndex NOTIFY ipcSelectedIndexChanged)
    Q_PROPERTY(cIPCUnitManager* selectedUnitManager READ selectedUnitManager NOTIFY selectedUnitManagerChanged)
    Q_PROPERTY(bool connectionsInhibited READ connectionsInhibited WRITE setConnectionsInhibited NOTIFY
                   connectionsInhibitedChanged)

public:
    using eControllerType = nSystemManagerControllers::eControllerType;

    static constexpr UWORD NUMBER_OF_PARAMETERS = 209;
    static constexpr int NUMBER_OF_TYPES = 4;
    static constexpr int NUMBER_OF_SLOTS = 104;
    static constexpr UWORD P_INHIBIT = 0;
    static constexpr UWORD P_STATUS = 1;
    static constexpr UWORD P_NAME = 105;
    static constexpr UWORD HOLDER_NAME = 0;
    static constexpr UWORD HOLDER_STATUS = 104;
    static constexpr UWORD HOLDER_INHIBIT = 208;
    // Announced names that are longer are never offered.
    static constexpr int MAX_NAME_LENGTH = 16;

    explicit cIPCStatusHub(cSystemManager& manager);
    ~cIPCStatusHub() override;

    // Slots of a type (0 for a type above 3), the first slot's position in
    // the order WC6, WC8, WC1, WCGPIO, the finder string, the page name.
    static int SlotsOf(int type);
    static int FirstSlotOf(int type);
    static QString FindStringOf(int type);
    static QString PageNameOf(int type);

    QQmlObjectListModel<cIPCStatusManagerList>* ipcStatusManagerLists() const { return mLists; }
    QStringList ipcAvailableDevices() const;
    int ipcSelectedType() const { return mSelectedType; }
    int ipcSelectedIndex() const { return mSelectedIndex; }
    cIPCUnitManager* selectedUnitManager() const { return mUnitManager; }
    bool connectionsInhibited() const { return mConnectionsInhibited; }
    void setConnectionsInhibited(bool inhibited);

    Q_INVOKABLE void ipcManagerSelectionChanged(int Type, int WhichSelected);
    // "<unassigned>" stands for the empty name.
    Q_INVOKABLE void setDevice(QString Name);
    Q_INVOKABLE bool isIPControllerNameCurrentlyInUse(QString Name);
    Q_INVOKABLE cGridSelectionTabsBackend* createIpcAvailableDevicesGrid();
    Q_INVOKABLE void gridItemChosen(int Type, int Param1, int Param2);
    Q_INVOKABLE void reassignIPControllerAccepted(bool Accepted);

    void AssignUnitToSlot(eControllerType type, UBYTE slot, const QString& name);
    // The slot of a type, other than the selected index, that holds name;
    // -1 for none.
    int GetIndexOfIPControllerName(eControllerType type, const QString& name) const;
    QString GetAssignedDeviceName(eControllerType type, int slot) const;
    cIPCStatusManager* StatusManager(int type, int slot) const;
    void CreateAssignments();
    void EntrypointMessage(cTBNetMessage& message) override;
    void UnregisterAndDeleteLater();

    // The names the last grid offered, sorted (tests).
    QStringList DeviceEntries() const;

public Q_SLOTS:
    void InternalSlotSetTargetUnit(int WhichType, int ManagerIndex, QString UnitName);
    void InternalSlotConnectionsInhibited(bool Inhibited);
    void InternalSlotStatus(int WhichType, int ManagerIndex, int State, bool Error);

Q_SIGNALS:
    void ipcAvailableDevicesChanged();
    void ipcSelectedTypeChanged();
    void ipcSelectedIndexChanged();
    void selectedUnitManagerChanged();
    void connectionsInhibitedChanged();
    void ipcAlreadyConnected();

    void InternalSignalSetTargetUnit(int WhichType, int ManagerIndex, QString UnitName);
    void InternalSignalConnectionsInhibited(bool Inhibited);
    void InternalSignalStatus(int WhichType, int ManagerIndex, int State, bool Error);

private:
    struct sDeviceEntry {
        QString mName;
        bool mSelectable;
    };
    // Type and slot of the n-th slot in the order WC6, WC8, WC1, WCGPIO.
    static bool SlotOfPosition(int position, int& type, int& slot);
    QStringList FoundNames(int type) const;
    void InformParameter(UWORD parameter, const QByteArray& payload);

    cSystemManager& mManager;
    QQmlObjectListModel<cIPCStatusManagerList>* mLists;
    int mSelectedType = 0;
    int mSelectedIndex = 0;
    cIPCUnitManager* mUnitManager = nullptr;
    QVector<sDeviceEntry> mDeviceEntries;
    bool mConnectionsInhibited = false;
    QString mPendingName;
};
