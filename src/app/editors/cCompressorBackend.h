#pragma once
// The application's side of one compressor, of an input or of a zone: a
// hub on the compressor's intermediate (settings and the side-chain
// filter), the key-level and gain-reduction meters, and the side-chain key
// source (a hub on the source select's intermediate). The hubs stay
// untargeted until RecreateLinks; the compressor hub's first message after
// that raises initialLinksCompleted.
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

class cCompressorBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* typeDriver READ typeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* softKneeDriver READ softKneeDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* ratioDriver READ ratioDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ gainDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterSCDriver READ meterSCDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGRDriver READ meterGRDriver CONSTANT)
    Q_PROPERTY(QString sideChainSourceString READ sideChainSourceString NOTIFY sideChainSourceStringChanged)
    Q_PROPERTY(QObject* sideChainPEQBackend READ sideChainPEQBackend CONSTANT)
public:
    static constexpr int NUMBER_OF_RATIOS = 41;

    // Exactly one of input and zone is given.
    cCompressorBackend(cSystemManager& manager, cInputChannelBackend* input, cZoneChannelBackend* zone);
    ~cCompressorBackend() override;

    void RecreateLinks();

    cParamHubUBYTEDriver* typeDriver() const { return mTypeDriver; }
    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubBoolDriver* softKneeDriver() const { return mSoftKneeDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* ratioDriver() const { return mRatioDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    cParamHubCCDriver* gainDriver() const { return mGainDriver; }
    cQtSignalSlotMeterDriver* meterSCDriver() const;
    cQtSignalSlotMeterDriver* meterGRDriver() const;
    QString sideChainSourceString() const;
    QObject* sideChainPEQBackend() const;

    cParamHub* CompressorHub() const { return mCompressorHub; }
    cParamHub* SelectHub() const { return mSelectHub; }
    cParamHubMultiValDriver* SelectDriver() const { return mSelectDriver; }
    cSideChainPEQDriverInterface* FilterInterface() const { return mFilterInterface; }
    cHistoryMeterDriver* SideChainMeter() const { return mSideChainMeter; }
    cHistoryMeterDriver* GainReductionMeter() const { return mGainReductionMeter; }
    int ChannelIndex() const { return mIndex; }
    bool IsZone() const { return mZone && !mInput; }

    // The compressor block's ratio of a table index (1 outside the table)
    // and 1 / ratio - 1.
    static double GetRatio(int index);
    static double GetRatioCoeff(int index);

    Q_INVOKABLE cGridSelectionTabsBackend* createSideChainSelectGrid();
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);

signals:
    void sideChainSourceStringChanged();
    void initialLinksCompleted();

private:
    cSystemManager& mManager;
    cInputChannelBackend* mInput;
    cZoneChannelBackend* mZone;
    int mIndex = 0;
    cParamHub* mCompressorHub = nullptr;
    cParamHubUBYTEDriver* mTypeDriver = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubBoolDriver* mSoftKneeDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mRatioDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    cParamHubCCDriver* mGainDriver = nullptr;
    cHistoryMeterDriver* mSideChainMeter = nullptr;
    cHistoryMeterDriver* mGainReductionMeter = nullptr;
    cParamHub* mSelectHub = nullptr;
    cParamHubMultiValDriver* mSelectDriver = nullptr;
    cSideChainPEQDriverInterface* mFilterInterface = nullptr;
};
