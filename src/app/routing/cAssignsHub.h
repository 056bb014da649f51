#pragma once
// "SM Assigns Hub": the application's mirror of the unit mixer's assignment
// state in five families (0-based: input 0-63, zone 0-63, group 0-31):
//   input to zone      "Mixer" 0x5000 + I*64+Z  bool driver of "SM Mixer Hub"
//   zone to zone       "Mix Mixer" 0x5000 + F*64+T  driver of "SM Mix Mixer Hub"
//   input to group     "Mixer" 0x72A0 + I*32+G  driver of "SM Mixer Hub"
//   zone to group      "Mixer" 0x7AA0 + Z*32+G  driver of "SM Mixer Hub"
//   crosspoint groups  "Mixer" 0x82A0 + I*64+Z, linked both ways with this
//                      object's method 0x1000 + I*64+Z.
// A crosspoint-group value is 32 bytes, byte G 1 when the crosspoint of
// input I into zone Z belongs to control group G; a shorter payload is
// traced and dropped, bytes past the 32nd are ignored.
//
// Threads: the object lives on the GUI thread; EntrypointMessage runs on
// the syscall thread and only queues the received flags to the GUI thread,
// where every stored flag is read and written. Sends inform under the
// dispatch lock.

#include "TBNetTypes.h"
#include "cNetObject.h"
#include "sHandOver.h"

#include <QMetaType>
#include <QObject>
#include <QVector>

#include <array>

class cParamHubBoolDriver;
class cSystemManager;

// The 32 group flags of one crosspoint as received, queued from the syscall
// thread to the GUI thread (see sHandOver).
struct sCrosspointGroupFlags : sHandOver<QVector<bool>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sCrosspointGroupFlags)

class cAssignsHub : public QObject, public cNetObject
{
    Q_OBJECT
public:
    static constexpr int INPUTS = 64;
    static constexpr int ZONES = 64;
    static constexpr int GROUPS = 32;
    static constexpr int CROSSPOINTS = INPUTS * ZONES;
    static constexpr UWORD INPUT_TO_ZONE_BASE = 0x5000;
    static constexpr UWORD ZONE_TO_ZONE_BASE = 0x5000;
    static constexpr UWORD INPUT_TO_GROUP_BASE = 0x72A0;
    static constexpr UWORD ZONE_TO_GROUP_BASE = 0x7AA0;
    static constexpr UWORD CROSSPOINT_GROUPS_BASE = 0x82A0;

    explicit cAssignsHub(cSystemManager& manager);
    ~cAssignsHub() override;

    // Readers and writers trace and refuse indices out of range (readers
    // then answer false).
    bool inputToZone(int input, int zone) const;
    bool zoneToZone(int zoneFrom, int zoneTo) const;
    bool inputToGroup(int input, int group) const;
    bool zoneToGroup(int zone, int group) const;
    // group -1: whether the crosspoint belongs to any group.
    bool crosspointToGroup(int input, int zone, int group) const;
    bool crosspointToGroups(int input, int zone) const;
    QVector<bool> crosspointToGroupsVector(int input, int zone) const;

    void setInputToZone(int input, int zone, bool value);
    void setZoneToZone(int zoneFrom, int zoneTo, bool value);
    void setInputToGroup(int input, int group, bool value);
    void setZoneToGroup(int zone, int group, bool value);
    void setCrosspointToGroup(int input, int zone, int group, bool value);
    // flags must hold 32 entries.
    void setCrosspointToGroups(int input, int zone, const QVector<bool>& flags);

    // The shared drivers of the four hub families, null out of range.
    cParamHubBoolDriver* InputToGroupDriver(int input, int group) const;
    cParamHubBoolDriver* InputToZoneDriver(int input, int zone) const;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UnregisterAndDeleteLater();

signals:
    void inputToZoneChanged(int Input, int Zone);
    void zoneToZoneChanged(int ZoneFrom, int ZoneTo);
    void inputToGroupChanged(int Input, int Group);
    void zoneToGroupChanged(int Zone, int Group);
    void crosspointToGroupsChanged(int Input, int Zone);
    void InternalCrosspointGroupsChangedSignal(int Input, int Zone, sCrosspointGroupFlags Flags);

private slots:
    void InternalCrosspointGroupsChangedSlot(int Input, int Zone, const sCrosspointGroupFlags& Flags);

private:
    void CreateAssignments();
    void UpdateComboCrosspoints(int input, int zone);
    void SendCrosspointGroupMessage(int input, int zone);
    void CrosspointGroupsApplied(int input, int zone);
    bool CheckPair(const char* what, int first, int firstLimit, int second, int secondLimit) const;

    cSystemManager& mManager;
    std::array<cParamHubBoolDriver*, CROSSPOINTS> mInputToZone{};
    std::array<cParamHubBoolDriver*, ZONES * ZONES> mZoneToZone{};
    std::array<cParamHubBoolDriver*, INPUTS * GROUPS> mInputToGroup{};
    std::array<cParamHubBoolDriver*, ZONES * GROUPS> mZoneToGroup{};
    QVector<QVector<bool>> mCrosspointGroups;
    std::array<UBYTE, CROSSPOINTS> mCrosspointAnyGroup{};
};
