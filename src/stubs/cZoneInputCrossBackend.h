/*
 * Records which zone and input a crosspoint belongs to, the objects it was built with, and the
 * stereo flags set on it afterwards. The constructor arguments have getters but no setters, so
 * that wiring is fixed for the object's life. The flags and the change counter are changed through
 * public calls that store or count and do nothing else: no signal is emitted and no other object
 * is called.
 */
#pragma once
// Stand-in for the crosspoint of one input into one zone: made per
// connection by the manager object (4096), keeps the stereo roles the
// manager sets; makes no net object and no link.

#include <QObject>

class cSystemManager;
class cInputChannelBackend;
class cZoneChannelBackend;

class cZoneInputCrossBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
public:
    // Passes no parent to QObject, so whoever makes the object must see to its deletion. The
    // pointers are stored unchecked and come back from the getters as given.
    cZoneInputCrossBackend(cSystemManager& manager, int zone, int input,
                           cZoneInputCrossBackend* zonePartner, cZoneInputCrossBackend* inputPartner,
                           cInputChannelBackend* inputBackend, cZoneChannelBackend* zoneBackend)
        : mManager(manager), mZone(zone), mInput(input), mZonePartner(zonePartner),
          mInputPartner(inputPartner), mInputBackend(inputBackend), mZoneBackend(zoneBackend)
    {
    }
    cSystemManager& Manager() const { return mManager; }
    int Zone() const { return mZone; }
    int Input() const { return mInput; }
    cZoneInputCrossBackend* ZonePartner() const { return mZonePartner; }
    cZoneInputCrossBackend* InputPartner() const { return mInputPartner; }
    cInputChannelBackend* InputBackend() const { return mInputBackend; }
    cZoneChannelBackend* ZoneBackend() const { return mZoneBackend; }

    void SetInputStereoLHS(bool stereo) { mInputStereoLHS = stereo; }
    void SetInputStereoRHS(bool stereo) { mInputStereoRHS = stereo; }
    void SetZoneStereoLHS(bool stereo) { mZoneStereoLHS = stereo; }
    void SetZoneStereoRHS(bool stereo) { mZoneStereoRHS = stereo; }
    // Nothing sets the count back: after two calls GroupAssignmentsChangedCount returns 2.
    void GroupAssignmentsChanged() { ++mGroupAssignmentsChanged; }

    bool InputStereoLHS() const { return mInputStereoLHS; }
    bool InputStereoRHS() const { return mInputStereoRHS; }
    bool ZoneStereoLHS() const { return mZoneStereoLHS; }
    bool ZoneStereoRHS() const { return mZoneStereoRHS; }
    int GroupAssignmentsChangedCount() const { return mGroupAssignmentsChanged; }

private:
    cSystemManager& mManager;
    int mZone;
    int mInput;
    // These four pointers are borrowed: the class does not delete them.
    cZoneInputCrossBackend* mZonePartner;
    cZoneInputCrossBackend* mInputPartner;
    cInputChannelBackend* mInputBackend;
    cZoneChannelBackend* mZoneBackend;
    bool mInputStereoLHS = false;
    bool mInputStereoRHS = false;
    bool mZoneStereoLHS = false;
    bool mZoneStereoRHS = false;
    int mGroupAssignmentsChanged = 0;
};
