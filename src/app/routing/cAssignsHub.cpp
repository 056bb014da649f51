/*
 * Tracks which inputs and zones are assigned to which zones and control groups. Four families live
 * in hub drivers: the constructor fetches one per pair, reads and writes go straight to it, and
 * its valueChanged becomes a signal naming the pair. Crosspoint groups are stored here, with a
 * summary byte per crosspoint. A setter stores the flags, then CrosspointGroupsApplied refreshes
 * the summary, informs other objects, emits and tells the manager. A value from the unit arrives
 * in EntrypointMessage, crosses to the GUI thread by a queued signal and takes the same steps
 * without being sent back.
 */
#include "routing/cAssignsHub.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManager.h"

// Both levels of mCrosspointGroups get their full size here, 4096 by 32. Writers must keep each
// inner vector at 32 entries, since reads and sends go by GROUPS and not by the vector's size.
cAssignsHub::cAssignsHub(cSystemManager& manager)
    : QObject(&manager)
    , cNetObject("SM Assigns Hub", CROSSPOINTS, false, false)
    , mManager(manager)
    , mCrosspointGroups(CROSSPOINTS, QVector<bool>(GROUPS, false))
{
    cParamHub* mixer = manager.MixerHub();
    cParamHub* mixMixer = manager.MixMixerHub();
    // A missing hub leaves its tables null, which readers report as false and writers skip. The
    // lambda captures s by value and turns it back into a pair: s = 133 is input 133 / 64 = 2 and
    // zone 133 % 64 = 5.
    if (mixer) {
        for (int s = 0; s < CROSSPOINTS; ++s) {
            cParamHubBoolDriver* driver = mixer->BoolDriverForParam(UWORD(INPUT_TO_ZONE_BASE + s), false);
            mInputToZone[size_t(s)] = driver;
            if (driver)
                connect(driver, &cParamHubBoolDriver::valueChanged, this,
                        [this, s] { emit inputToZoneChanged(s / ZONES, s % ZONES); });
        }
    }
    if (mixMixer) {
        for (int s = 0; s < ZONES * ZONES; ++s) {
            cParamHubBoolDriver* driver = mixMixer->BoolDriverForParam(UWORD(ZONE_TO_ZONE_BASE + s), false);
            mZoneToZone[size_t(s)] = driver;
            if (driver)
                connect(driver, &cParamHubBoolDriver::valueChanged, this,
                        [this, s] { emit zoneToZoneChanged(s / ZONES, s % ZONES); });
        }
    }
    if (mixer) {
        // Group tables have rows of 32, not 64, so both the division and the remainder use GROUPS:
        // s = 70 is input 2, group 6. These 2048 parameters end at 0x7A9F, right below
        // ZONE_TO_GROUP_BASE.
        for (int s = 0; s < INPUTS * GROUPS; ++s) {
            cParamHubBoolDriver* driver = mixer->BoolDriverForParam(UWORD(INPUT_TO_GROUP_BASE + s), false);
            mInputToGroup[size_t(s)] = driver;
            if (driver)
                connect(driver, &cParamHubBoolDriver::valueChanged, this,
                        [this, s] { emit inputToGroupChanged(s / GROUPS, s % GROUPS); });
        }
        for (int s = 0; s < ZONES * GROUPS; ++s) {
            cParamHubBoolDriver* driver = mixer->BoolDriverForParam(UWORD(ZONE_TO_GROUP_BASE + s), false);
            mZoneToGroup[size_t(s)] = driver;
            if (driver)
                connect(driver, &cParamHubBoolDriver::valueChanged, this,
                        [this, s] { emit zoneToGroupChanged(s / GROUPS, s % GROUPS); });
        }
    }
    CreateAssignments();
}

cAssignsHub::~cAssignsHub()
{
    cSyscallPollLocker lock;
    Unregister();
}

// Unregisters the net object at once but leaves deletion to the event loop, so a slot still
// running can finish. The lock's scope ends before deleteLater, and the destructor later takes the
// lock again for its own Unregister call.
void cAssignsHub::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    deleteLater();
}

void cAssignsHub::CreateAssignments()
{
    // The queued connection copies the flags into an event, for which Qt needs the type
    // registered. It is made before the links below, so a value that linking brings in already has
    // a receiver.
    qRegisterMetaType<sCrosspointGroupFlags>("sCrosspointGroupFlags");
    connect(this, &cAssignsHub::InternalCrosspointGroupsChangedSignal, this,
            &cAssignsHub::InternalCrosspointGroupsChangedSlot, Qt::QueuedConnection);
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s", GetName());
        return;
    }
    char unitPath[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(unitPath, "Mixer");
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(GetName()))
        return;
    command.mSync = true;
    // One link per crosspoint, with the same offset on both sides: input 2, zone 5 is 133, which
    // links 0x8325 to this object's 0x1085. The command is reused, and just the two parameter
    // numbers change.
    for (int i = 0; i < CROSSPOINTS; ++i) {
        command.mSourceParameter = UWORD(CROSSPOINT_GROUPS_BASE + i);
        command.mDestinationParameter = UWORD(PARAMETER_BASE + i);
        gSystemBuilder->AddLinkCommandToList(command, true);
    }
}

// Each index is held to its own limit, since the flat index alone would hide a bad pair: input 0
// with zone 64 gives 64, which is input 1, zone 0. Callers test this before they index a table.
bool cAssignsHub::CheckPair(const char* what, int first, int firstLimit, int second, int secondLimit) const
{
    if (first >= 0 && first < firstLimit && second >= 0 && second < secondLimit)
        return true;
    TRACE_ERR("%s: %s %d, %d out of range", GetName(), what, first, second);
    return false;
}

namespace {
bool DriverValue(const cParamHubBoolDriver* driver)
{
    return driver && driver->value();
}

void SetDriver(cParamHubBoolDriver* driver, bool value)
{
    if (driver)
        driver->setValue(value);
}
} // namespace

bool cAssignsHub::inputToZone(int input, int zone) const
{
    return CheckPair("input to zone", input, INPUTS, zone, ZONES) &&
           DriverValue(mInputToZone[size_t(input * ZONES + zone)]);
}

bool cAssignsHub::zoneToZone(int zoneFrom, int zoneTo) const
{
    return CheckPair("zone to zone", zoneFrom, ZONES, zoneTo, ZONES) &&
           DriverValue(mZoneToZone[size_t(zoneFrom * ZONES + zoneTo)]);
}

bool cAssignsHub::inputToGroup(int input, int group) const
{
    return CheckPair("input to group", input, INPUTS, group, GROUPS) &&
           DriverValue(mInputToGroup[size_t(input * GROUPS + group)]);
}

bool cAssignsHub::zoneToGroup(int zone, int group) const
{
    return CheckPair("zone to group", zone, ZONES, group, GROUPS) &&
           DriverValue(mZoneToGroup[size_t(zone * GROUPS + group)]);
}

// The answer is also null for a valid pair when the hub was missing or gave no driver at
// construction, so callers must test it.
cParamHubBoolDriver* cAssignsHub::InputToGroupDriver(int input, int group) const
{
    return CheckPair("input to group", input, INPUTS, group, GROUPS) ? mInputToGroup[size_t(input * GROUPS + group)]
                                                                     : nullptr;
}

cParamHubBoolDriver* cAssignsHub::InputToZoneDriver(int input, int zone) const
{
    return CheckPair("input to zone", input, INPUTS, zone, ZONES) ? mInputToZone[size_t(input * ZONES + zone)]
                                                                  : nullptr;
}

bool cAssignsHub::crosspointToGroup(int input, int zone, int group) const
{
    if (!CheckPair("crosspoint", input, INPUTS, zone, ZONES))
        return false;
    const int index = input * ZONES + zone;
    // The summary byte answers this without scanning 32 flags. The value -1 is handled before the
    // range test, which would otherwise refuse it.
    if (group == -1)
        return mCrosspointAnyGroup[size_t(index)] != 0;
    if (group < 0 || group >= GROUPS) {
        TRACE_ERR("%s: crosspoint group %d out of range", GetName(), group);
        return false;
    }
    return mCrosspointGroups[index][group];
}

bool cAssignsHub::crosspointToGroups(int input, int zone) const
{
    return crosspointToGroup(input, zone, -1);
}

QVector<bool> cAssignsHub::crosspointToGroupsVector(int input, int zone) const
{
    if (!CheckPair("crosspoint", input, INPUTS, zone, ZONES))
        return QVector<bool>(GROUPS, false);
    return mCrosspointGroups[input * ZONES + zone];
}

void cAssignsHub::setInputToZone(int input, int zone, bool value)
{
    if (CheckPair("input to zone", input, INPUTS, zone, ZONES))
        SetDriver(mInputToZone[size_t(input * ZONES + zone)], value);
}

void cAssignsHub::setZoneToZone(int zoneFrom, int zoneTo, bool value)
{
    if (CheckPair("zone to zone", zoneFrom, ZONES, zoneTo, ZONES))
        SetDriver(mZoneToZone[size_t(zoneFrom * ZONES + zoneTo)], value);
}

void cAssignsHub::setInputToGroup(int input, int group, bool value)
{
    if (CheckPair("input to group", input, INPUTS, group, GROUPS))
        SetDriver(mInputToGroup[size_t(input * GROUPS + group)], value);
}

void cAssignsHub::setZoneToGroup(int zone, int group, bool value)
{
    if (CheckPair("zone to group", zone, ZONES, group, GROUPS))
        SetDriver(mZoneToGroup[size_t(zone * GROUPS + group)], value);
}

void cAssignsHub::setCrosspointToGroup(int input, int zone, int group, bool value)
{
    if (!CheckPair("crosspoint", input, INPUTS, zone, ZONES))
        return;
    if (group < 0 || group >= GROUPS) {
        TRACE_ERR("%s: crosspoint group %d out of range", GetName(), group);
        return;
    }
    QVector<bool>& flags = mCrosspointGroups[input * ZONES + zone];
    // An unchanged flag ends here: nothing is sent and no signal is raised. Group -1, valid when
    // reading, is refused above.
    if (flags[group] == value)
        return;
    flags[group] = value;
    CrosspointGroupsApplied(input, zone);
}

void cAssignsHub::setCrosspointToGroups(int input, int zone, const QVector<bool>& flags)
{
    if (!CheckPair("crosspoint", input, INPUTS, zone, ZONES))
        return;
    if (flags.size() != GROUPS) {
        TRACE_ERR("%s: %d crosspoint group flags refused", GetName(), int(flags.size()));
        return;
    }
    QVector<bool>& stored = mCrosspointGroups[input * ZONES + zone];
    if (stored == flags)
        return;
    stored = flags;
    CrosspointGroupsApplied(input, zone);
}

void cAssignsHub::CrosspointGroupsApplied(int input, int zone)
{
    // The summary comes first because receivers of the signal and the manager may ask
    // crosspointToGroups, and must find it in step with the flags the caller has just stored.
    UpdateComboCrosspoints(input, zone);
    SendCrosspointGroupMessage(input, zone);
    emit crosspointToGroupsChanged(input, zone);
    mManager.CrosspointGroupAssignmentsChanged(input, zone);
}

void cAssignsHub::UpdateComboCrosspoints(int input, int zone)
{
    const int index = input * ZONES + zone;
    mCrosspointAnyGroup[size_t(index)] = mCrosspointGroups[index].contains(true) ? 1 : 0;
}

void cAssignsHub::SendCrosspointGroupMessage(int input, int zone)
{
    const int index = input * ZONES + zone;
    cTBNetMessage message(GROUPS);
    message.mConnectionId = INVALID_CONNECTION;
    message.mDestination = INVALID_HANDLE;
    // The method number carries the crosspoint and byte g holds group g, the same layout that
    // EntrypointMessage decodes.
    message.mMethod = UWORD(PARAMETER_BASE + index);
    const QVector<bool>& flags = mCrosspointGroups[index];
    for (int g = 0; g < GROUPS; ++g)
        message.SetDataBufferUBYTE(BoolToUBYTE(flags[g]), UWORD(g));
    cSyscallPollLocker lock;
    message.mSource = GetHandle();
    InformOtherObjects(message);
}

void cAssignsHub::EntrypointMessage(cTBNetMessage& message)
{
    // Methods 0x1000 to 0x1FFF are exactly the 4096 crosspoints, so the index needs no further
    // check; others go to the base class. Method 0x1085 gives 133, which is input 2, zone 5.
    if ((message.mMethod & 0xF000) != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const int index = message.mMethod - PARAMETER_BASE;
    if (!message.HasBytes(0, GROUPS)) {
        TRACE_ERR("%s: crosspoint group value of %d bytes for method 0x%04X dropped", GetName(),
                  int(message.GetLength()), unsigned(message.mMethod));
        return;
    }
    QVector<bool> flags(GROUPS);
    for (int g = 0; g < GROUPS; ++g)
        flags[g] = UBYTEToBool(message.GetDataBufferUBYTE(UWORD(g)));
    emit InternalCrosspointGroupsChangedSignal(index / ZONES, index % ZONES,
                                               sCrosspointGroupFlags(std::move(flags)));
}

void cAssignsHub::InternalCrosspointGroupsChangedSlot(int Input, int Zone, const sCrosspointGroupFlags& Flags)
{
    const QVector<bool>& flags = Flags.Value();
    if (!CheckPair("crosspoint", Input, INPUTS, Zone, ZONES) || flags.size() != GROUPS)
        return;
    // Every value from the unit counts as a change: no comparison.
    mCrosspointGroups[Input * ZONES + Zone] = flags;
    // The same steps as CrosspointGroupsApplied except the send, so a value from the unit is not
    // echoed.
    UpdateComboCrosspoints(Input, Zone);
    emit crosspointToGroupsChanged(Input, Zone);
    mManager.CrosspointGroupAssignmentsChanged(Input, Zone);
}
