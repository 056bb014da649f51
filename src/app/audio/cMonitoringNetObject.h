#pragma once
// "SM Monitoring": sets and clears the listen point of the unit's monitor
// bus 0 ("Monitor Manager" parameter 4096, linked both ways with sync) on
// behalf of the pages, and describes the point in one line for the main
// window ("Off", "Ip6(Lectern) Post PEQ", "Zn3/4X2 Post Fader").
//
// Point message (4096): UBYTE point; for points 1-14 also UBYTE channel type
// (0 input, 1 zone), UBYTE first channel, UBYTE second channel (the first
// again when mono).
//
// Threads: SetMonitoringPoint, ClearMonitoringPoint and the description run
// on the GUI thread and inform under the dispatch lock. Points from the unit
// arrive on the syscall thread and reach the stored values only through the
// queued monitorPointChangedSignalInternal.

#include "cNetObject.h"
#include "audio/eMonitorSourcePoint.h"

#include <QObject>
#include <QString>

class cAudioBackendServices;

// The tap points under the names QML knows them by ("Tamarind"
// MonitorPointEnum); the values are the unit's.
class cMonitorPointEnum
{
    Q_GADGET
public:
    enum eMonitorSourcePoint {
        MONITOR_OFF = nMonitor::MONITOR_OFF,
        MONITOR_PREAMP = nMonitor::POST_PREAMP,
        MONITOR_TRIM = nMonitor::POST_TRIM,
        MONITOR_GATE = nMonitor::POST_GATE,
        MONITOR_GATE_SC_FILTER = nMonitor::POST_GATE_SIDE_CHAIN,
        MONITOR_INSERT_RETURN_A = nMonitor::POST_INSERT_A,
        MONITOR_PEQ = nMonitor::POST_PEQ,
        MONITOR_COMP = nMonitor::POST_COMPRESSOR,
        MONITOR_COMP_SC_FILTER = nMonitor::POST_COMPRESSOR_SIDE_CHAIN,
        MONITOR_INSERT_RETURN_B = nMonitor::POST_INSERT_B,
        MONITOR_GEQ_PEQ = nMonitor::POST_GEQ_PEQ,
        MONITOR_DELAY = nMonitor::POST_DELAY,
        MONITOR_AMM = nMonitor::POST_AMM,
        MONITOR_FADER = nMonitor::PRE_POST_FADER,
        MONITOR_LIMITER = nMonitor::POST_LIMITER
    };
    Q_ENUM(eMonitorSourcePoint)
};

class cMonitoringNetObject : public QObject, public cNetObject
{
    Q_OBJECT
public:
    static constexpr int NUMBER_OF_PARAMETERS = 4;
    static constexpr int POINT_OFF = 0;
    static constexpr int LAST_POINT = 14;
    static constexpr int CHANNEL_INPUT = 0;
    static constexpr int CHANNEL_ZONE = 1;
    static constexpr int CHANNEL_NONE = 2;

    explicit cMonitoringNetObject(cAudioBackendServices& manager);
    ~cMonitoringNetObject() override;

    void SetMonitoringPoint(nMonitor::eMonitorSourcePoint point, int channelType, int firstChannel,
                            int secondChannel);
    void ClearMonitoringPoint();
    QString monitoringPointInfo() const;

    int Point() const { return mPoint; }
    int ChannelType() const { return mChannelType; }
    int Channel() const { return mChannel; }
    bool IsStereo() const { return mStereo; }
    // The second channel of the point last set here (-1 when cleared or set
    // by the unit), and how many points this object has informed.
    int SecondChannel() const { return mSecondChannel; }
    int SendCount() const { return mSendCount; }

    void EntrypointMessage(cTBNetMessage& message) override;

    void UnregisterAndDeleteLater();

    // The tap point's name as the description ends, empty outside 1-14.
    static QString PointName(int point, bool zone, bool xOverWay);

signals:
    void monitorPointChangedSignalInternal(int Point, int ChannelType, int Channel, bool Stereo);
    void monitorPointChangedSignal();

private slots:
    void monitorPointChangedSlotInternal(int Point, int ChannelType, int Channel, bool Stereo);

private:
    void InformPoint(const UBYTE* bytes, UWORD length);

    cAudioBackendServices& mManager;
    int mPoint = POINT_OFF;
    int mChannelType = CHANNEL_NONE;
    int mChannel = -1;
    bool mStereo = false;
    int mSecondChannel = -1;
    int mSendCount = 0;
};
