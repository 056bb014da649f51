/*
 * Keeps, for each controller slot of four types, the assigned unit name, connection state and
 * error flag, and lets the page assign found units to slots. Messages arrive in EntrypointMessage,
 * which checks them and emits queued signals whose slots update the status managers. Page edits go
 * the other way: the local value changes first, then InformParameter passes it on to the linked
 * objects. Name choice and assignment work on the shared pair mSelectedType and mSelectedIndex, so
 * ipcManagerSelectionChanged has to select the slot before them.
 */
#include "controllers/cIPCStatusHub.h"

#include "IPControllerNames.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGridSelectionTabsBackend.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManager.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const HOLDER_OBJECT = "IP Controller Holder";
const char* const UNASSIGNED = "<unassigned>";

struct sTypeInfo {
    int mSlots;
    int mFirst; // position of slot 0 in the order WC6, WC8, WC1, WCGPIO
    const char* mFindString;
    const char* mPageName;
};
// Indexed by type, so the rows must follow the type values. Each mFirst is the sum of the mSlots
// above it (16 + 16 + 64 = 96 for the last row); changing a slot count means moving the rows below
// it as well.
const sTypeInfo TYPES[cIPCStatusHub::NUMBER_OF_TYPES] = {
    {16, 0, "WC 6 Find", "WC6"},
    {16, 16, "WC 8 Find", "WC8"},
    {64, 32, "WC 1 Find", "WC1"},
    {8, 96, "PORT-8 Find", "GPIO"},
};

// Types come in as plain int from the page, so this test has to precede the use of one as an index
// into TYPES or mLists.
bool IsHubType(int type)
{
    return type >= 0 && type < cIPCStatusHub::NUMBER_OF_TYPES;
}
} // namespace

// ---------------------------------------------------------------- status managers

void cIPCStatusManager::AssignName(const QString& name)
{
    // unitAssignedChanged is emitted just on a step between empty and non-empty; going from one
    // name to another emits unitNameChanged alone. While unitAssignedChanged runs, mUnitName still
    // holds the old name.
    if (name == mUnitName)
        return;
    if (name.isEmpty()) {
        mUnitAssigned = false;
        emit unitAssignedChanged();
    } else if (mUnitName.isEmpty()) {
        mUnitAssigned = true;
        emit unitAssignedChanged();
    }
    mUnitName = name;
    emit unitNameChanged();
}

void cIPCStatusManager::UpdateStatus(int state, bool error)
{
    // State and error are compared separately, so a repeated status emits nothing and bindings are
    // not evaluated again for it.
    if (state != mUnitState) {
        mUnitState = state;
        emit unitStateChanged();
    }
    if (error != mUnitError) {
        mUnitError = error;
        emit unitErrorChanged();
    }
}

cIPCStatusManagerList::cIPCStatusManagerList(int slotCount, QObject* parent)
    : QObject(parent), mManagers(new QQmlObjectListModel<cIPCStatusManager>(this))
{
    // The model is the parent of its managers, so they are destroyed with it.
    for (int slot = 0; slot < slotCount; ++slot)
        mManagers->append(new cIPCStatusManager(mManagers));
}

cIPCStatusManagerList::~cIPCStatusManagerList() = default;

cIPCStatusManager* cIPCStatusManagerList::Manager(int slot) const
{
    // Gives null for a slot out of range; callers test the result instead of the index.
    return slot >= 0 && slot < mManagers->count() ? mManagers->at(slot) : nullptr;
}

// ---------------------------------------------------------------- hub

int cIPCStatusHub::SlotsOf(int type)
{
    return IsHubType(type) ? TYPES[type].mSlots : 0;
}

int cIPCStatusHub::FirstSlotOf(int type)
{
    return IsHubType(type) ? TYPES[type].mFirst : -1;
}

QString cIPCStatusHub::FindStringOf(int type)
{
    return IsHubType(type) ? QString::fromLatin1(TYPES[type].mFindString) : QString();
}

QString cIPCStatusHub::PageNameOf(int type)
{
    return IsHubType(type) ? QString::fromLatin1(TYPES[type].mPageName) : QStringLiteral("Unit");
}

bool cIPCStatusHub::SlotOfPosition(int position, int& type, int& slot)
{
    // The ranges do not overlap, so at most one row matches. Position 40 fails for 96 and matches
    // 32 to 95, giving type 2, slot 8. On false, type and slot are left untouched.
    for (int t = NUMBER_OF_TYPES - 1; t >= 0; --t) {
        if (position >= TYPES[t].mFirst && position < TYPES[t].mFirst + TYPES[t].mSlots) {
            type = t;
            slot = position - TYPES[t].mFirst;
            return true;
        }
    }
    return false;
}

cIPCStatusHub::cIPCStatusHub(cSystemManager& manager)
    : QObject(&manager)
    , cNetObject("SM IPC Status Hub", NUMBER_OF_PARAMETERS, false, false)
    , mManager(manager)
    , mLists(new QQmlObjectListModel<cIPCStatusManagerList>(this))
{
    // Appended in type order, because StatusManager reads the list of a type with
    // mLists->at(type).
    for (int type = 0; type < NUMBER_OF_TYPES; ++type)
        mLists->append(new cIPCStatusManagerList(TYPES[type].mSlots, mLists));

    // Without a finder the hub still works, but FoundNames then returns an empty list.
    if (gMultiUnitFinder) {
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitFound, this, &cIPCStatusHub::ipcAvailableDevicesChanged);
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitLost, this, &cIPCStatusHub::ipcAvailableDevicesChanged);
    }
    // The three connections are queued so that EntrypointMessage just posts the values, and the
    // status managers and properties change later in the hub's own thread, in its event loop.
    connect(this, &cIPCStatusHub::InternalSignalSetTargetUnit, this, &cIPCStatusHub::InternalSlotSetTargetUnit,
            Qt::QueuedConnection);
    connect(this, &cIPCStatusHub::InternalSignalConnectionsInhibited, this,
            &cIPCStatusHub::InternalSlotConnectionsInhibited, Qt::QueuedConnection);
    connect(this, &cIPCStatusHub::InternalSignalStatus, this, &cIPCStatusHub::InternalSlotStatus,
            Qt::QueuedConnection);

    CreateAssignments();

    // The mirror targets WC6 slot 1 from its construction on.
    mUnitManager = new cIPCUnitManager(mManager, "SM IPC Unit Manager", nSystemManagerControllers::WC_6_TYPE);
}

cIPCStatusHub::~cIPCStatusHub()
{
    cSyscallPollLocker lock;
    Unregister();
}

void cIPCStatusHub::UnregisterAndDeleteLater()
{
    // Cleared at once, so that a selection change before the deferred deletion does not reach the
    // mirror.
    if (mUnitManager) {
        mUnitManager->UnregisterAndDeleteLater();
        mUnitManager = nullptr;
    }
    {
        // The inner block ends the lock before deleteLater; the lock covers the unregistering
        // alone.
        cSyscallPollLocker lock;
        Unregister();
    }
    deleteLater();
}

void cIPCStatusHub::CreateAssignments()
{
    // Without a system builder no links are made, and the slots keep their local values.
    if (!gSystemBuilder)
        return;
    char holderPath[cSystemManagerServices::PATH_SIZE];
    mManager.SetConnectedUnitPath(holderPath, HOLDER_OBJECT);
    // Queues one link from a holder parameter to a hub parameter. A path that cannot be set drops
    // the link without a trace, whereas a link that fails later is reported by the callback.
    auto link = [&](UWORD holderParameter, UWORD hubParameter, bool bidirect) {
        sParameterLinkingCommand command;
        if (!command.SetSourcePath(holderPath) || !command.SetDestinationPath(GetName()))
            return;
        command.mSourceParameter = UWORD(PARAMETER_BASE + holderParameter);
        command.mDestinationParameter = UWORD(PARAMETER_BASE + hubParameter);
        command.mSync = true;
        // Captures nothing, so it may be called after this method has returned. A failed removal
        // is not reported.
        command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
            if (failed && !failed->mRemove)
                TRACE_ERR("Controller status link \"%s\" to \"%s\" not made", failed->mSourcePath,
                          failed->mDestinationPath);
        };
        gSystemBuilder->AddLinkCommandToList(command, bidirect);
    };
    cSyscallPollLocker dispatch;
    link(HOLDER_INHIBIT, P_INHIBIT, true);
    // Holder and hub number their slots alike, so position n links to position n. Status runs one
    // way, from holder to hub, while names and the inhibit flag are linked both ways because the
    // page edits them too.
    for (int n = 0; n < NUMBER_OF_SLOTS; ++n) {
        link(UWORD(HOLDER_STATUS + n), UWORD(P_STATUS + n), false);
        link(UWORD(HOLDER_NAME + n), UWORD(P_NAME + n), true);
    }
}

cIPCStatusManager* cIPCStatusHub::StatusManager(int type, int slot) const
{
    if (!IsHubType(type))
        return nullptr;
    cIPCStatusManagerList* list = mLists->at(type);
    return list ? list->Manager(slot) : nullptr;
}

QString cIPCStatusHub::GetAssignedDeviceName(eControllerType type, int slot) const
{
    cIPCStatusManager* status = StatusManager(int(type), slot);
    return status ? status->unitName() : QString();
}

// Returns the first matching slot, or -1. The comparison is exact, including case, and an empty
// name matches a slot without a unit.
int cIPCStatusHub::GetIndexOfIPControllerName(eControllerType type, const QString& name) const
{
    // The exclusion compares the index only, whichever list is searched:
    // a name held by the same slot number of another type counts as free.
    for (int slot = 0; slot < SlotsOf(int(type)); ++slot) {
        if (slot == mSelectedIndex)
            continue;
        cIPCStatusManager* status = StatusManager(int(type), slot);
        if (status && status->unitName() == name)
            return slot;
    }
    return -1;
}

bool cIPCStatusHub::isIPControllerNameCurrentlyInUse(QString Name)
{
    for (int type = 0; type < NUMBER_OF_TYPES; ++type)
        if (GetIndexOfIPControllerName(eControllerType(type), Name) >= 0)
            return true;
    return false;
}

// ---------------------------------------------------------------- selection

void cIPCStatusHub::ipcManagerSelectionChanged(int Type, int WhichSelected)
{
    // A refused selection leaves the former one in place and emits nothing.
    if (!IsHubType(Type) || WhichSelected < 0 || WhichSelected >= SlotsOf(Type)) {
        TRACE_ERR("Controller slot %d of type %d refused", WhichSelected, Type);
        return;
    }
    // Index, type and mirror are all switched before the first signal, so a handler never sees the
    // new index with the old type.
    mSelectedIndex = WhichSelected;
    mSelectedType = Type;
    if (mUnitManager)
        mUnitManager->selectedSlotChanged(eControllerType(Type), UWORD(WhichSelected));
    emit ipcAvailableDevicesChanged();
    emit ipcSelectedIndexChanged();
    emit ipcSelectedTypeChanged();
    emit selectedUnitManagerChanged();
}

QStringList cIPCStatusHub::FoundNames(int type) const
{
    QStringList names;
    if (!IsHubType(type) || !gMultiUnitFinder)
        return names;
    const QList<sUnit> units = gMultiUnitFinder->GetFoundUnitsOfFindString(FindStringOf(type));
    for (const sUnit& unit : units) {
        // An announced name becomes a slot's target and the host part of an
        // object path: only names a user could type are offered.
        if (!IsIPControllerNameValid(unit.mName)) {
            TRACE_ERR("Announced controller name of %d characters refused", int(unit.mName.size()));
            continue;
        }
        names << unit.mName;
    }
    return names;
}

// The current name comes first, even when its unit is not found at present, then the unassigned
// entry, then the other found names. With A assigned and A and B found, the list is A,
// <unassigned>, B.
QStringList cIPCStatusHub::ipcAvailableDevices() const
{
    QStringList devices;
    const QString current = GetAssignedDeviceName(eControllerType(mSelectedType), mSelectedIndex);
    if (!current.isEmpty())
        devices << current;
    devices << QString::fromLatin1(UNASSIGNED);
    for (const QString& name : FoundNames(mSelectedType))
        if (name != current)
            devices << name;
    return devices;
}

QStringList cIPCStatusHub::DeviceEntries() const
{
    QStringList names;
    for (const sDeviceEntry& entry : mDeviceEntries)
        names << entry.mName;
    return names;
}

cGridSelectionTabsBackend* cIPCStatusHub::createIpcAvailableDevicesGrid()
{
    // The list is a snapshot: the grid items carry indexes into it, and gridItemChosen looks them
    // up there, so units found or lost while the grid is open do not shift the choice.
    mDeviceEntries.clear();
    for (const QString& name : FoundNames(mSelectedType))
        mDeviceEntries.append(sDeviceEntry{name, true});
    std::sort(mDeviceEntries.begin(), mDeviceEntries.end(),
              [](const sDeviceEntry& a, const sDeviceEntry& b) { return a.mName < b.mName; });

    const int count = mDeviceEntries.size();
    // The columns grow with the count: 16 names give 4, 17 to 36 give 6, and more give 8.
    const int columns = count < 17 ? 4 : count <= 36 ? 6 : 8;
    const QString current = GetAssignedDeviceName(eControllerType(mSelectedType), mSelectedIndex);
    // Stays -1 when the slot has no name or its unit is not among those found; the first tab is
    // then used.
    int currentIndex = -1;
    if (!current.isEmpty())
        for (int n = 0; n < count && currentIndex < 0; ++n)
            if (mDeviceEntries[n].mName == current)
                currentIndex = n;
    // Up to 64 names go on a tab: 64 give one tab and 65 give two. With no names one tab remains,
    // to carry the empty text.
    const int tabCount = count == 0 ? 1 : (count - 1) / 64 + 1;

    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               QStringLiteral("Select Device to Assign"), this,
                                               currentIndex >= 0 ? currentIndex / 64 : 0,
                                               QStringLiteral("Unassigned"), currentIndex == -1, -1, -1, 350, 150);
    const QString empty = count == 0 && IsHubType(mSelectedType)
                              ? QStringLiteral("No %1 devices found").arg(PageNameOf(mSelectedType))
                              : QString();
    for (int tab = 0; tab < tabCount; ++tab) {
        cGridSelectionBackend* grid = tabs->AddGrid(QString::number(tab + 1), columns, 100, 40, empty, true);
        // n counts across the tabs, not within one: with 70 names the second tab holds 64 to 69.
        // It must stay so, since n comes back as the index of the entry.
        for (int n = 64 * tab; n < std::min(count, 64 * (tab + 1)); ++n)
            grid->AddItem(mDeviceEntries[n].mName, false, mDeviceEntries[n].mSelectable, n == currentIndex, true, n,
                          0, 10);
    }
    return tabs;
}

void cIPCStatusHub::gridItemChosen(int Type, int Param1, int Param2)
{
    Q_UNUSED(Type);
    Q_UNUSED(Param2);
    // -1 stands for the unassigned choice, not for an entry of the list.
    if (Param1 == -1) {
        setDevice(QString());
        return;
    }
    if (Param1 < 0 || Param1 >= mDeviceEntries.size())
        return;
    const QString name = mDeviceEntries[Param1].mName;
    // The search skips the selected index, so choosing the slot's own name again goes straight
    // through. A name held by another slot is kept pending until the page answers through
    // reassignIPControllerAccepted.
    if (GetIndexOfIPControllerName(eControllerType(mSelectedType), name) < 0) {
        setDevice(name);
        return;
    }
    mPendingName = name;
    emit ipcAlreadyConnected();
}

void cIPCStatusHub::reassignIPControllerAccepted(bool Accepted)
{
    // Taken and cleared before the answer is looked at, so a refusal drops the name and a second
    // answer finds nothing to assign.
    const QString name = mPendingName;
    mPendingName.clear();
    if (!Accepted || name.isEmpty())
        return;
    // Searched again rather than remembered, because a name message may have changed the slots
    // since the question was asked. The other slot is emptied first, so that two slots of the type
    // do not hold the same name.
    const int other = GetIndexOfIPControllerName(eControllerType(mSelectedType), name);
    if (other >= 0)
        AssignUnitToSlot(eControllerType(mSelectedType), UBYTE(other), QString());
    setDevice(name);
}

// ---------------------------------------------------------------- assigning

void cIPCStatusHub::setDevice(QString Name)
{
    // ipcAvailableDevices offers this label as an entry; in a slot, unassigned is the empty name.
    if (Name == QLatin1String(UNASSIGNED))
        Name.clear();
    AssignUnitToSlot(eControllerType(mSelectedType), UBYTE(mSelectedIndex), Name);
    emit ipcAvailableDevicesChanged();
}

void cIPCStatusHub::AssignUnitToSlot(eControllerType type, UBYTE slot, const QString& name)
{
    cIPCStatusManager* status = StatusManager(int(type), slot);
    if (!status) {
        TRACE_ERR("Controller slot %d of type %d refused", int(slot), int(type));
        return;
    }
    // The holder keeps at most 16 characters of a target and refuses a
    // name it could not use as a path: send only what it can take.
    if (!name.isEmpty() && !IsIPControllerNameValid(name)) {
        TRACE_ERR("Controller name \"%s\" refused", qPrintable(name.left(MAX_NAME_LENGTH)));
        return;
    }
    // Set locally without waiting for the unit. If the same name comes back in a message,
    // AssignName finds it equal and emits nothing.
    status->AssignName(name);
    QByteArray text = name.toLatin1();
    // The NUL is part of the payload, so unassigning sends one zero byte rather than an empty
    // message. For WC1 slot 5 the parameter is P_NAME + 32 + 5.
    text.append('\0');
    InformParameter(UWORD(P_NAME + FirstSlotOf(int(type)) + slot), text);
}

void cIPCStatusHub::InformParameter(UWORD parameter, const QByteArray& payload)
{
    cSyscallPollLocker lock;
    // An unregistered hub sends nothing, though the caller has already changed its local value.
    if (!IsRegistered())
        return;
    cTBNetMessage message(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    message.mConnectionId = INVALID_CONNECTION;
    message.mDestination = INVALID_HANDLE;
    message.mSource = mHandle;
    // EntrypointMessage takes the same base off again, so both sides must use PARAMETER_BASE.
    message.mMethod = UWORD(PARAMETER_BASE + parameter);
    InformOtherObjects(message);
}

void cIPCStatusHub::setConnectionsInhibited(bool inhibited)
{
    // An unchanged value is not sent, which also keeps a page binding from repeating it to the
    // unit.
    if (inhibited == mConnectionsInhibited)
        return;
    mConnectionsInhibited = inhibited;
    emit connectionsInhibitedChanged();
    InformParameter(P_INHIBIT, QByteArray(1, inhibited ? '\1' : '\0'));
}

// ---------------------------------------------------------------- unit messages

void cIPCStatusHub::EntrypointMessage(cTBNetMessage& message)
{
    // A method below the base gives a negative index, which matches none of the ranges and ends in
    // the base class.
    const int index = int(message.mMethod) - int(PARAMETER_BASE);
    if (index == P_INHIBIT) {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Connections inhibited of %d bytes refused", int(message.GetLength()));
            return;
        }
        emit InternalSignalConnectionsInhibited(message.GetDataBufferUBYTE(0) != 0);
        return;
    }
    int type = 0;
    int slot = 0;
    if (index >= P_NAME && index < P_NAME + NUMBER_OF_SLOTS && SlotOfPosition(index - P_NAME, type, slot)) {
        // Up to the first NUL, never past the payload.
        const char* text = reinterpret_cast<const char*>(message.GetDataBuffer());
        // A payload without a NUL is read to its end, and a missing buffer counts as an empty
        // name, which unassigns the slot.
        const int length = text ? int(strnlen(text, message.GetLength())) : 0;
        emit InternalSignalSetTargetUnit(type, slot, QString::fromLatin1(text, length));
        // Names are also passed on to the linked objects; the inhibit flag and status are not.
        InformOtherObjects(message);
        return;
    }
    if (index >= P_STATUS && index < P_STATUS + NUMBER_OF_SLOTS && SlotOfPosition(index - P_STATUS, type, slot)) {
        // Needs two bytes, state and error flag. A state above IPC_CONNECTED is refused here,
        // since UpdateStatus stores what it is given.
        if (!message.HasBytes(0, 2) || message.GetDataBufferUBYTE(0) > IPC_CONNECTED) {
            TRACE_ERR("Controller status of %d bytes refused", int(message.GetLength()));
            return;
        }
        emit InternalSignalStatus(type, slot, int(message.GetDataBufferUBYTE(0)), message.GetDataBufferUBYTE(1) != 0);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cIPCStatusHub::InternalSlotSetTargetUnit(int WhichType, int ManagerIndex, QString UnitName)
{
    // Changes the local name without InformParameter, so a received name is not sent out a second
    // time from here.
    if (cIPCStatusManager* status = StatusManager(WhichType, ManagerIndex))
        status->AssignName(UnitName);
    emit ipcAvailableDevicesChanged();
}

void cIPCStatusHub::InternalSlotConnectionsInhibited(bool Inhibited)
{
    // Works like setConnectionsInhibited but sends nothing, since the value came from a message.
    if (Inhibited == mConnectionsInhibited)
        return;
    mConnectionsInhibited = Inhibited;
    emit connectionsInhibitedChanged();
}

void cIPCStatusHub::InternalSlotStatus(int WhichType, int ManagerIndex, int State, bool Error)
{
    if (cIPCStatusManager* status = StatusManager(WhichType, ManagerIndex))
        status->UpdateStatus(State, Error);
}
