#pragma once
// Stand-in for a zone's ambient noise compensator editor: made by the zone
// backend, one per zone. It makes no net object; becameVisible and
// UnregisterAndDeleteLater are recorded (the latter also deletes it later),
// and its bypass driver is null.

#include "StandInSupport.h"

#include <QObject>
#include <string>

class cSystemManager;

class cAmbientCompensatorBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "graphic EQ, mic mixer and noise compensator editors")
    Q_PROPERTY(QObject* bypassDriver READ bypassDriver CONSTANT)
public:
    cAmbientCompensatorBackend(cSystemManager& manager, int zone) : mManager(manager), mZone(zone) {}
    cSystemManager& Manager() const { return mManager; }
    int ZoneNumber() const { return mZone; }
    QObject* bypassDriver() const { return nullptr; }
    Q_INVOKABLE void becameVisible()
    {
        ++mBecameVisible;
        nStandInCalls::Record("Compensator " + std::to_string(mZone) + ": becameVisible");
    }
    void UnregisterAndDeleteLater()
    {
        nStandInCalls::Record("Compensator " + std::to_string(mZone) + ": UnregisterAndDeleteLater");
        deleteLater();
    }
    int BecameVisibleCount() const { return mBecameVisible; }

private:
    cSystemManager& mManager;
    int mZone;
    int mBecameVisible = 0;
};
