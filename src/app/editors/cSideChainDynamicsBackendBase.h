#pragma once
// What the gate and compressor backends share: the application's side of a
// keyed dynamics block of one channel. A hub on the block's intermediate
// with the type, bypass, attack, release and threshold drivers (the derived
// backend adds its own), the key-level and gain-reduction meters, the
// side-chain key source (a hub on the source select's intermediate) and the
// side-chain filter, shown through a cSideChainPEQDriverInterface, whose
// parameters are on the block's hub or on a hub of their own. Which
// parameters and names a block uses is its sLayout. The hubs stay untargeted
// until the derived backend's RecreateLinks.
//
// GUI thread. The destructor, run from a deferred delete, releases the hubs
// under the dispatch lock; the meters go with the backend as its children.

#include "TBNetTypes.h"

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
class cSideChainPEQDriverInterface;
class cSystemManager;
class cZoneChannelBackend;
struct sSideChainOwner;

class cSideChainDynamicsBackendBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* typeDriver READ typeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(QString sideChainSourceString READ sideChainSourceString NOTIFY sideChainSourceStringChanged)
    Q_PROPERTY(QObject* sideChainPEQBackend READ sideChainPEQBackend CONSTANT)
public:
    // A CC parameter and its range, in the parameter's raw UWORD values.
    struct sRange {
        UWORD mParam;
        UWORD mMin;
        UWORD mMax;
    };

    // Where one block keeps what the base drives.
    struct sLayout {
        // "Gate" or "Compressor": side-chain titles and traces.
        const char* mBlock;
        // "Gate" or "Comp": the application's hub and meter names.
        const char* mTag;
        UWORD mBlockHubParams;
        UWORD mTypeParam;
        // Its driver inverts the parameter's value.
        UWORD mBypassParam;
        sRange mAttack;
        sRange mRelease;
        sRange mThreshold;
        // Meter-repeater parameters of the first channel's key level and
        // gain reduction, on an input and on a zone.
        UWORD mInputKeyMeter;
        UWORD mInputGainReductionMeter;
        UWORD mZoneKeyMeter;
        UWORD mZoneGainReductionMeter;
        // 0: the side-chain filter's parameters are on the block's hub;
        // else on a hub of their own with this many parameters.
        UWORD mFilterHubParams;
        sRange mHighPass;
        sRange mLowPass;
        sRange mBandPass;
        UWORD mHighPassTypeParam;
        UWORD mLowPassTypeParam;
        UWORD mBandPassEnableParam;
        UWORD mFilterBypassParam;
    };

    ~cSideChainDynamicsBackendBase() override;

    cParamHubUBYTEDriver* typeDriver() const { return mTypeDriver; }
    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    QString sideChainSourceString() const;
    QObject* sideChainPEQBackend() const;

    cParamHub* SelectHub() const { return mSelectHub; }
    // Unlinks every hub from its intermediate (the editor is no longer
    // shown); the derived backend's RecreateLinks links them again.
    void RemoveLinks();
    cParamHubMultiValDriver* SelectDriver() const { return mSelectDriver; }
    cSideChainPEQDriverInterface* FilterInterface() const { return mFilterInterface; }
    cHistoryMeterDriver* SideChainMeter() const { return mSideChainMeter; }
    cHistoryMeterDriver* GainReductionMeter() const { return mGainReductionMeter; }
    int ChannelIndex() const { return mIndex; }
    bool IsZone() const { return mZone && !mInput; }

    Q_INVOKABLE cGridSelectionTabsBackend* createSideChainSelectGrid();
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);

signals:
    void sideChainSourceStringChanged();

protected:
    // Exactly one of input and zone is given (an input wins). Builds the
    // hubs and meters under the dispatch lock; layout must outlive the
    // backend.
    cSideChainDynamicsBackendBase(cSystemManager& manager, cInputChannelBackend* input, cZoneChannelBackend* zone,
                                  const sLayout& layout);

    // False for the right half of a pair (driven through its left half's
    // intermediates), a zone beyond the configured ones and a backend of
    // neither an input nor a zone: RecreateLinks leaves its hubs alone.
    bool HasOwnIntermediates() const;
    // Retargets hub at the connected unit's object whose name is form with
    // the channel number (1-based) put in.
    void RetargetHub(cParamHub* hub, const char* form) const;
    cParamHub* BlockHub() const { return mBlockHub; }
    cParamHub* OwnFilterHub() const { return mFilterHub; }

    cSystemManager& mManager;

private:
    sSideChainOwner Owner() const;

    const sLayout& mLayout;
    cInputChannelBackend* mInput;
    cZoneChannelBackend* mZone;
    int mIndex = 0;
    cParamHub* mBlockHub = nullptr;
    cParamHubUBYTEDriver* mTypeDriver = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    cHistoryMeterDriver* mSideChainMeter = nullptr;
    cHistoryMeterDriver* mGainReductionMeter = nullptr;
    cParamHub* mSelectHub = nullptr;
    cParamHubMultiValDriver* mSelectDriver = nullptr;
    cParamHub* mFilterHub = nullptr;
    cSideChainPEQDriverInterface* mFilterInterface = nullptr;
};
