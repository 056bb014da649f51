#pragma once
// Stand-in for the crosspoint of one zone into another: made per connection
// by the manager object (4096), keeps the stereo roles the manager sets;
// makes no net object and no link.

#include <QObject>

class cSystemManager;

class cZoneZoneCrossBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
public:
    cZoneZoneCrossBackend(cSystemManager& manager, int zoneTo, int zoneFrom)
        : mManager(manager), mZoneTo(zoneTo), mZoneFrom(zoneFrom)
    {
    }
    cSystemManager& Manager() const { return mManager; }
    int ZoneTo() const { return mZoneTo; }
    int ZoneFrom() const { return mZoneFrom; }

    void SetZoneToStereoLHS(bool stereo) { mToLHS = stereo; }
    void SetZoneToStereoRHS(bool stereo) { mToRHS = stereo; }
    void SetZoneFromStereoLHS(bool stereo) { mFromLHS = stereo; }
    void SetZoneFromStereoRHS(bool stereo) { mFromRHS = stereo; }
    bool ZoneToStereoLHS() const { return mToLHS; }
    bool ZoneToStereoRHS() const { return mToRHS; }
    bool ZoneFromStereoLHS() const { return mFromLHS; }
    bool ZoneFromStereoRHS() const { return mFromRHS; }

private:
    cSystemManager& mManager;
    int mZoneTo;
    int mZoneFrom;
    bool mToLHS = false;
    bool mToRHS = false;
    bool mFromLHS = false;
    bool mFromRHS = false;
};
