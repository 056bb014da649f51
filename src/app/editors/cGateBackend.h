#pragma once
// The application's side of one input's gate: a hub on the gate's
// intermediate (type, enable, times, threshold, depth), the key-level and
// gain-reduction meters, the side-chain key source (a hub on the source
// select's intermediate) and the side-chain filter (a hub on its
// intermediate, shown through a cSideChainPEQDriverInterface). The hubs
// stay untargeted until RecreateLinks.
//
// GUI thread. The destructor, run from a deferred delete, releases the hubs
// under the dispatch lock; the meters go with the backend as its children.

#include <QList>
#include <QObject>
#include <QString>

class cGridSelectionTabsBackend;
class cHistoryMeterDriver;
class cInputChannelBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubMultiValDriver;
class cParamHubUBYTEDriver;
class cQtSignalSlotMeterDriver;
class cSideChainPEQDriverInterface;
class cSystemManager;
class cZoneChannelBackend;

class cGateBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* typeDriver READ typeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* holdDriver READ holdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* depthDriver READ depthDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGateSCDriver READ meterGateSCDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGateGRDriver READ meterGateGRDriver CONSTANT)
    Q_PROPERTY(QString sideChainSourceString READ sideChainSourceString NOTIFY sideChainSourceStringChanged)
    Q_PROPERTY(QObject* sideChainPEQBackend READ sideChainPEQBackend CONSTANT)
public:
    cGateBackend(cSystemManager& manager, cInputChannelBackend* input, cZoneChannelBackend* zone);
    ~cGateBackend() override;

    void RecreateLinks();

    cParamHubUBYTEDriver* typeDriver() const { return mTypeDriver; }
    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* holdDriver() const { return mHoldDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    cParamHubCCDriver* depthDriver() const { return mDepthDriver; }
    cQtSignalSlotMeterDriver* meterGateSCDriver() const;
    cQtSignalSlotMeterDriver* meterGateGRDriver() const;
    QString sideChainSourceString() const;
    QObject* sideChainPEQBackend() const;

    cParamHub* GateHub() const { return mGateHub; }
    cParamHub* SelectHub() const { return mSelectHub; }
    cParamHub* FilterHub() const { return mFilterHub; }
    cParamHubMultiValDriver* SelectDriver() const { return mSelectDriver; }
    cSideChainPEQDriverInterface* FilterInterface() const { return mFilterInterface; }
    cHistoryMeterDriver* SideChainMeter() const { return mSideChainMeter; }
    cHistoryMeterDriver* GainReductionMeter() const { return mGainReductionMeter; }
    int ChannelIndex() const { return mIndex; }

    Q_INVOKABLE cGridSelectionTabsBackend* createSideChainSelectGrid();
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);

signals:
    void sideChainSourceStringChanged();

private:
    cSystemManager& mManager;
    cInputChannelBackend* mInput;
    cZoneChannelBackend* mZone;
    int mIndex = 0;
    cParamHub* mGateHub = nullptr;
    cParamHubUBYTEDriver* mTypeDriver = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mHoldDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    cParamHubCCDriver* mDepthDriver = nullptr;
    cHistoryMeterDriver* mSideChainMeter = nullptr;
    cHistoryMeterDriver* mGainReductionMeter = nullptr;
    cParamHub* mSelectHub = nullptr;
    cParamHubMultiValDriver* mSelectDriver = nullptr;
    cParamHub* mFilterHub = nullptr;
    cSideChainPEQDriverInterface* mFilterInterface = nullptr;
};
