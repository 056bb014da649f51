#pragma once
// Stand-in for "SM Monitoring", which tells the unit's "Monitor Manager"
// which point of which channel feeds the monitor output: made and released
// per connection by the manager object; makes no net object and no link.
// It keeps the point and counts what it would have sent (only changes are
// sent). QML knows the point enumeration as MonitorPointEnum.

#include <QObject>
#include <QString>

class cSystemManager;

namespace nMonitor
{
Q_NAMESPACE
enum eMonitorSourcePoint {
    MONITOR_OFF = 0,
    MONITOR_PREAMP = 1,
    MONITOR_TRIM = 2,
    MONITOR_GATE = 3,
    MONITOR_GATE_SC_FILTER = 4,
    MONITOR_INSERT_RETURN_A = 5,
    MONITOR_PEQ = 6,
    MONITOR_COMP = 7,
    MONITOR_COMP_SC_FILTER = 8,
    MONITOR_INSERT_RETURN_B = 9,
    MONITOR_GEQ_PEQ = 10,
    MONITOR_DELAY = 11,
    MONITOR_AMM = 12,
    MONITOR_FADER = 13,
    MONITOR_LIMITER = 14
};
Q_ENUM_NS(eMonitorSourcePoint)
} // namespace nMonitor

class cMonitoringNetObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "audio backends")
public:
    struct sPoint {
        int mPoint = nMonitor::MONITOR_OFF;
        int mChannelType = 0;
        int mFirst = 0;
        int mSecond = 0;
        bool operator==(const sPoint& o) const
        {
            return mPoint == o.mPoint && mChannelType == o.mChannelType && mFirst == o.mFirst
                   && mSecond == o.mSecond;
        }
    };

    explicit cMonitoringNetObject(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

    void SetMonitoringPoint(nMonitor::eMonitorSourcePoint point, int channelType, int first, int second)
    {
        sPoint p;
        p.mPoint = point;
        p.mChannelType = channelType;
        p.mFirst = first;
        p.mSecond = second;
        if (point == nMonitor::MONITOR_OFF)
            p = sPoint();
        if (p == mPoint)
            return;
        mPoint = p;
        ++mSends;
        emit monitorPointChangedSignal();
    }
    void ClearMonitoringPoint() { SetMonitoringPoint(nMonitor::MONITOR_OFF, 0, 0, 0); }
    QString monitoringPointInfo() const
    {
        if (mPoint.mPoint == nMonitor::MONITOR_OFF)
            return QStringLiteral("Off");
        return QStringLiteral("%1 %2-%3 point %4")
            .arg(mPoint.mChannelType == 0 ? QStringLiteral("Input") : QStringLiteral("Zone"))
            .arg(mPoint.mFirst + 1)
            .arg(mPoint.mSecond + 1)
            .arg(mPoint.mPoint);
    }

    sPoint Point() const { return mPoint; }
    int Sends() const { return mSends; }

signals:
    void monitorPointChangedSignal();

private:
    cSystemManager& mManager;
    sPoint mPoint;
    int mSends = 0;
};
