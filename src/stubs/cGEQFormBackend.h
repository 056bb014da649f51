#pragma once
// Stand-in for a graphic EQ form of a zone or one of its crossover ways
// (way -1: the whole zone): made by the zone backend, five per zone. It
// makes no net object; RecreateLinks is only recorded, and its drivers are
// null.

#include "StandInSupport.h"

#include <QObject>
#include <string>

class cSystemManager;

class cGEQFormBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "graphic EQ, mic mixer and noise compensator editors")
    Q_PROPERTY(bool unitTypeIsGEQ READ unitTypeIsGEQ WRITE setUnitTypeIsGEQ NOTIFY geqTypeChanged)
    Q_PROPERTY(QObject* bypassDriver READ bypassDriver CONSTANT)
public:
    cGEQFormBackend(QObject* parent, int zone, int way, cSystemManager& manager)
        : QObject(parent), mZone(zone), mWay(way), mManager(manager)
    {
    }
    cSystemManager& Manager() const { return mManager; }
    int ZoneNumber() const { return mZone; }
    int WayNumber() const { return mWay; }
    bool unitTypeIsGEQ() const { return mUnitTypeIsGEQ; }
    // Graphic (true) or parametric mode; only kept here.
    void setUnitTypeIsGEQ(bool geq)
    {
        if (geq == mUnitTypeIsGEQ)
            return;
        mUnitTypeIsGEQ = geq;
        emit geqTypeChanged();
    }
    QObject* bypassDriver() const { return nullptr; }
    void RecreateLinks()
    {
        nStandInCalls::Record("GEQ form " + std::to_string(mZone) + "/" + std::to_string(mWay) + ": RecreateLinks");
    }

signals:
    void geqTypeChanged();

private:
    bool mUnitTypeIsGEQ = true;
    int mZone;
    int mWay;
    cSystemManager& mManager;
};
