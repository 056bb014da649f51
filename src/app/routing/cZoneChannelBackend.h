#pragma once
// One of the unit's 64 zones (0-63) as a channel-like QML object: gain,
// mute, total gain, balance, control-group memberships, name and colour
// through the manager's hubs; seven meters; the zone delay; the crossover
// (frequencies, slopes, bypass, per-way delays); the insert hub; the PEQ
// interface, compressor, limiters, graphic EQ forms and noise compensator;
// the zone's outputs and what each feeds. Made per connection by the
// manager, all 64 whatever the zone count (an odd zone gets the even one
// before it as partner), and deleted later when the connection ends.
//
// Links made at construction: the meters (local "SM Meter Repeater"), the
// drivers taken from the manager's hubs ("Mixer" fader 0x7100 + zone, mute
// 0x7180 + zone, total gain 0x71C0 + zone, balance 0x7200 + zone,
// memberships 0x7AA0 + zone * 32 + group; name 4096 + zone and colour
// 4160 + zone; priority inputs) and the crossover-levels hub. The links to
// the zone's intermediates (delay, crossover, way delays, compressor,
// limiters, inserts, graphic EQs, noise compensator) stand only while a
// view shows the zone (its strip in the list, the selected zone's view),
// and only for an active zone that is not a right half: made by the first
// becameVisible (with sync), they are complete once the compressor's first
// value arrives; the last becameHidden removes them, so that the unit
// informs nothing hidden. A change of the mix structure removes
// intermediates, so those late links drop rather than wait when their end
// has gone.
//
// Threads: GUI thread. Net objects of the drivers are made in the
// constructor, which runs under the manager's dispatch lock; the destructor
// runs from a deferred delete and takes the lock itself.

#include "TBNetTypes.h"
#include "sAudioSource.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class cAmbientCompensatorBackend;
class cCompressorBackend;
class cGEQFormBackend;
class cGridSelectionTabsBackend;
class cInputChannelBackend;
class cLimiterBackend;
class cPEQBandDriverInterface;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubStringDriver;
class cParamHubUBYTEDriver;
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotMeterDriver;
class cQtSignalSlotSwitchDriver;
class cSourceSelectorBackend;
class cSystemManager;
class QTimer;

class cZoneChannelBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int channelNumber READ ZoneNumber CONSTANT)
    Q_PROPERTY(bool isStereoLHS READ IsStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isStereoRHS READ IsStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isInputChannel CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isZoneChannel CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isZoneInputCross CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isZoneZoneCross CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(int numberOfXOvers READ NumberOfXOverWays NOTIFY xOversChanged)
    Q_PROPERTY(cPEQBandDriverInterface* bandDriverInterface READ bandDriverInterface NOTIFY isStereoRHSChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostExtInDriver READ meterPostExtInDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostMatrixDriver READ meterPostMatrixDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostPEQDriver READ meterPostPEQDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostCompDriver READ meterPostCompDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostFaderDriver READ meterPostFaderDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostLimiterDriver READ meterPostLimiterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostGEQDriver READ meterPostGEQDriver CONSTANT)
    Q_PROPERTY(cZoneChannelBackend* stereoRHSBackend READ stereoRHSBackend NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cInputChannelBackend* priorityInput1 READ priorityInput1 NOTIFY priorityInput1Changed)
    Q_PROPERTY(cInputChannelBackend* priorityInput2 READ priorityInput2 NOTIFY priorityInput2Changed)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* totalGainDriver READ totalGainDriver CONSTANT)
    Q_PROPERTY(QString groupGainSummary READ groupGainSummary NOTIFY groupGainSummaryChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(UBYTE colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)
    Q_PROPERTY(cParamHubCCDriver* balanceDriver READ balanceDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* delayBypassDriver READ delayBypassDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* delayValueDriver READ delayValueDriver CONSTANT)
    Q_PROPERTY(QList<QObject*> inputCrossBackends READ inputCrossBackends NOTIFY inputCrossBackendsChanged)
    Q_PROPERTY(QList<QObject*> zoneCrossBackends READ zoneCrossBackends NOTIFY zoneCrossBackendsChanged)
    Q_PROPERTY(QList<QObject*> allActiveCrosspoints READ allActiveCrosspoints NOTIFY allActiveCrosspointsChanged)
    Q_PROPERTY(cSourceSelectorBackend* sourceSelector READ sourceSelector CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassXOversDriver READ bypassXOversDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq0Driver READ xoverFreq0Driver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq1Driver READ xoverFreq1Driver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq2Driver READ xoverFreq2Driver CONSTANT)
    Q_PROPERTY(int xover0LowerSlope READ xover0LowerSlope WRITE setXOver0LowerSlope NOTIFY xover0LowerSlopeChanged)
    Q_PROPERTY(int xover0HigherSlope READ xover0HigherSlope WRITE setXOver0HigherSlope NOTIFY xover0HigherSlopeChanged)
    Q_PROPERTY(int xover1LowerSlope READ xover1LowerSlope WRITE setXOver1LowerSlope NOTIFY xover1LowerSlopeChanged)
    Q_PROPERTY(int xover1HigherSlope READ xover1HigherSlope WRITE setXOver1HigherSlope NOTIFY xover1HigherSlopeChanged)
    Q_PROPERTY(int xover2LowerSlope READ xover2LowerSlope WRITE setXOver2LowerSlope NOTIFY xover2LowerSlopeChanged)
    Q_PROPERTY(int xover2HigherSlope READ xover2HigherSlope WRITE setXOver2HigherSlope NOTIFY xover2HigherSlopeChanged)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* xover0DelayValueDriver READ xover0DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* xover1DelayValueDriver READ xover1DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* xover2DelayValueDriver READ xover2DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* xover3DelayValueDriver READ xover3DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* xover0DelayBypassDriver READ xover0DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* xover1DelayBypassDriver READ xover1DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* xover2DelayBypassDriver READ xover2DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* xover3DelayBypassDriver READ xover3DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(cAmbientCompensatorBackend* ambientCompensatorBackend READ ambientCompensatorBackend CONSTANT)
    Q_PROPERTY(cCompressorBackend* compressorBackend READ compressorBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* limiterBackend READ limiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover0LimiterBackend READ xover0LimiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover1LimiterBackend READ xover1LimiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover2LimiterBackend READ xover2LimiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover3LimiterBackend READ xover3LimiterBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* geqFormBackend READ geqFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover0GEQFormBackend READ xover0GEQFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover1GEQFormBackend READ xover1GEQFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover2GEQFormBackend READ xover2GEQFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover3GEQFormBackend READ xover3GEQFormBackend CONSTANT)
    Q_PROPERTY(QStringList stripOutputs READ stripOutputs NOTIFY outputChangedSignal)
    Q_PROPERTY(QString insertASendLabel READ insertASendLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertASendAssigned READ insertASendAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(QString insertAReturnLabel READ insertAReturnLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertAReturnAssigned READ insertAReturnAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(cParamHubUBYTEDriver* insertAOperatingLevelDriver READ insertAOperatingLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertABypassDriver READ insertABypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertAAssignedStatus READ insertAAssignedStatus CONSTANT)
public:
    static constexpr int ZONES = 64;
    static constexpr int GROUPS = 32;
    static constexpr int MAX_WAYS = 4;
    // "Mixer" parameters of zone z.
    static constexpr UWORD FADER_BASE = 0x7100;
    static constexpr UWORD MUTE_BASE = 0x7180;
    static constexpr UWORD TOTAL_GAIN_BASE = 0x71C0;
    static constexpr UWORD BALANCE_BASE = 0x7200;
    static constexpr UWORD GROUP_MEMBER_BASE = 0x7AA0; // + z * 32 + group
    // GAIN words: -60 dB to +10 dB, the bottom travelling as 0 (off).
    static constexpr UWORD FADER_MIN = 0x4400;
    static constexpr UWORD FADER_MAX = 0x8A00;
    // Grid type of the output patch pop-up of zone output k: base + k.
    static constexpr int OUTPUT_GRID_BASE = 3;
    // Grid types of gridItemChosen.
    static constexpr int INSERT_SEND_GRID = 0;
    static constexpr int INSERT_RETURN_GRID = 1;
    static constexpr int PRIORITY_INPUT_1_GRID = 2;
    static constexpr int PRIORITY_INPUT_2_GRID = 3;
    // A priority slot's value for no input.
    static constexpr int NO_PRIORITY_INPUT = 255;

    // partner: the even zone before an odd one, else null.
    cZoneChannelBackend(cSystemManager& manager, int index, cZoneChannelBackend* partner);
    ~cZoneChannelBackend() override;

    int ZoneNumber() const { return mIndex; }
    bool IsStereoLHS() const { return mStereoLHS; }
    bool IsStereoRHS() const { return mStereoRHS; }
    bool IsActive() const { return mActive; }
    int NumberOfXOverWays() const { return mWays; }
    bool isInputChannel() const { return false; }
    bool isZoneChannel() const { return true; }
    bool isZoneInputCross() const { return false; }
    bool isZoneZoneCross() const { return false; }
    bool isGroup() const { return false; }
    cZoneChannelBackend* Partner() const { return mPartner; }
    bool AreLinksMade() const { return mLinksStarted; }
    bool IsInitialLinkingComplete() const { return mLinksComplete; }

    cPEQBandDriverInterface* bandDriverInterface() const { return mBandDriverInterface; }
    cQtSignalSlotMeterDriver* meterDriver() const { return mMeterPostFader; }
    // The partner's post-fader meter on a left half, else null.
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;
    cQtSignalSlotMeterDriver* meterPostExtInDriver() const { return mMeterPostExtIn; }
    cQtSignalSlotMeterDriver* meterPostMatrixDriver() const { return mMeterPostMatrix; }
    cQtSignalSlotMeterDriver* meterPostPEQDriver() const { return mMeterPostPEQ; }
    cQtSignalSlotMeterDriver* meterPostCompDriver() const { return mMeterPostComp; }
    cQtSignalSlotMeterDriver* meterPostFaderDriver() const { return mMeterPostFader; }
    cQtSignalSlotMeterDriver* meterPostLimiterDriver() const { return mMeterPostLimiter; }
    cQtSignalSlotMeterDriver* meterPostGEQDriver() const { return mMeterPostGEQ; }
    // The partner on a left half, else null.
    cZoneChannelBackend* stereoRHSBackend() const;
    // The input backends the zone's two priority slots name ("Multi
    // Priority Ducker" 4288 + zone and 4352 + zone); null for a value
    // above 63 (255: none).
    cInputChannelBackend* priorityInput1() const { return PriorityInput(0); }
    cInputChannelBackend* priorityInput2() const { return PriorityInput(1); }
    cInputChannelBackend* PriorityInput(int slot) const;
    cParamHubUBYTEDriver* PriorityInputDriver(int slot) const;
    cParamHubBoolDriver* muteSwitchDriver() const { return mMuteDriver; }
    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }
    cParamHubCCDriver* totalGainDriver() const { return mTotalGainDriver; }
    cParamHubCCDriver* balanceDriver() const { return mBalanceDriver; }
    QString groupGainSummary() const;
    QColor colour() const;
    UBYTE colourIndex() const;
    void setColourIndex(UBYTE index);
    QString name() const;
    void setName(const QString& name);
    // "n: name", or "n/n+1: name" on a left half (numbers from 1).
    QString numberedName() const;
    cQtSignalSlotSwitchDriver* delayBypassDriver() const { return mDelayBypassDriver; }
    cQtSignalSlotContinuousControllerDriver* delayValueDriver() const { return mDelayValueDriver; }
    cParamHubBoolDriver* GroupMemberDriver(int group) const;

    // Crosspoints into this zone: the 64 inputs' (index input) and the 64
    // zones' (index source zone), from the manager's lists once
    // SetCrosspointBackends has run; the active ones, input crosspoints
    // first, rebuilt at most once per 20 ms burst of changes.
    QList<QObject*> inputCrossBackends() const { return mInputCrossBackends; }
    QList<QObject*> zoneCrossBackends() const { return mZoneCrossBackends; }
    QList<QObject*> allActiveCrosspoints() const { return mAllActiveCrosspoints; }
    // Once per connection, after the manager made every crosspoint.
    void SetCrosspointBackends();
    void SetActiveCrosspoints();
    // The zone's source selector ("Source Select Controller nn").
    cSourceSelectorBackend* sourceSelector() const { return mSourceSelector; }

    // Crossover.
    cParamHubBoolDriver* bypassXOversDriver() const { return mBypassXOversDriver; }
    cParamHubCCDriver* xoverFreq0Driver() const { return mXOverFreqDrivers[0]; }
    cParamHubCCDriver* xoverFreq1Driver() const { return mXOverFreqDrivers[1]; }
    cParamHubCCDriver* xoverFreq2Driver() const { return mXOverFreqDrivers[2]; }
    // Slope index 0-5 (Butterworth 12, 18, 24, Linkwitz-Riley 12, 24, first
    // order) of crossover point n: the low-pass band types 4-9 below the
    // point, the high-pass types 10-15 above it. Not range checked: an
    // unexpected type reads outside 0-5.
    int xoverNLowerSlope(int n) const;
    int xoverNHigherSlope(int n) const;
    void setXOverNLowerSlope(int n, int slope);
    void setXOverNHigherSlope(int n, int slope);
    int xover0LowerSlope() const { return xoverNLowerSlope(0); }
    int xover0HigherSlope() const { return xoverNHigherSlope(0); }
    int xover1LowerSlope() const { return xoverNLowerSlope(1); }
    int xover1HigherSlope() const { return xoverNHigherSlope(1); }
    int xover2LowerSlope() const { return xoverNLowerSlope(2); }
    int xover2HigherSlope() const { return xoverNHigherSlope(2); }
    void setXOver0LowerSlope(int slope) { setXOverNLowerSlope(0, slope); }
    void setXOver0HigherSlope(int slope) { setXOverNHigherSlope(0, slope); }
    void setXOver1LowerSlope(int slope) { setXOverNLowerSlope(1, slope); }
    void setXOver1HigherSlope(int slope) { setXOverNHigherSlope(1, slope); }
    void setXOver2LowerSlope(int slope) { setXOverNLowerSlope(2, slope); }
    void setXOver2HigherSlope(int slope) { setXOverNHigherSlope(2, slope); }
    cQtSignalSlotContinuousControllerDriver* xover0DelayValueDriver() const { return mWayDelayValue[0]; }
    cQtSignalSlotContinuousControllerDriver* xover1DelayValueDriver() const { return mWayDelayValue[1]; }
    cQtSignalSlotContinuousControllerDriver* xover2DelayValueDriver() const { return mWayDelayValue[2]; }
    cQtSignalSlotContinuousControllerDriver* xover3DelayValueDriver() const { return mWayDelayValue[3]; }
    cQtSignalSlotSwitchDriver* xover0DelayBypassDriver() const { return mWayDelayBypass[0]; }
    cQtSignalSlotSwitchDriver* xover1DelayBypassDriver() const { return mWayDelayBypass[1]; }
    cQtSignalSlotSwitchDriver* xover2DelayBypassDriver() const { return mWayDelayBypass[2]; }
    cQtSignalSlotSwitchDriver* xover3DelayBypassDriver() const { return mWayDelayBypass[3]; }
    // "SM XOver Levels %02d": level of way w at parameter 4096 + w.
    cParamHub* XOverLevelsHub() const { return mXOverLevelsHub; }
    cParamHub* XOverHub() const { return mXOverHub; }
    // Replaces the way delay drivers (the old ones are deleted later: QML
    // may still hold them) and, for a left or mono zone with ways, links
    // the crossover hub and the new drivers.
    void setXOverDrivers();

    cAmbientCompensatorBackend* ambientCompensatorBackend() const { return mAmbientCompensator; }
    cCompressorBackend* compressorBackend() const { return mCompressorBackend; }
    cLimiterBackend* limiterBackend() const { return mLimiters[0]; }
    cLimiterBackend* xover0LimiterBackend() const { return mLimiters[1]; }
    cLimiterBackend* xover1LimiterBackend() const { return mLimiters[2]; }
    cLimiterBackend* xover2LimiterBackend() const { return mLimiters[3]; }
    cLimiterBackend* xover3LimiterBackend() const { return mLimiters[4]; }
    cGEQFormBackend* geqFormBackend() const { return mGEQForms[0]; }
    cGEQFormBackend* xover0GEQFormBackend() const { return mGEQForms[1]; }
    cGEQFormBackend* xover1GEQFormBackend() const { return mGEQForms[2]; }
    cGEQFormBackend* xover2GEQFormBackend() const { return mGEQForms[3]; }
    cGEQFormBackend* xover3GEQFormBackend() const { return mGEQForms[4]; }

    // Outputs: 0 the whole zone, k >= 1 way k - 1.
    sAudioSource OutputSource(int output) const;
    QStringList stripOutputs() const;
    Q_INVOKABLE QStringList zoneOutputs() const;
    Q_INVOKABLE QStringList zoneOutputTargets() const;
    Q_INVOKABLE QList<QObject*> zoneOutputPolarityDrivers() const;
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneOutputRoutingGridSelection(int WhichOutput);
    // Sends the new number of ways (0, 2, 3 or 4; both halves of a pair)
    // to the unit; the zone changes when the new structure comes back.
    Q_INVOKABLE void setXOversConfig(int XOvers);
    // A patch of this zone's outputs changed.
    void OutputChangedNotification();
    // Whether this zone's mix carries a crossover way of another zone.
    bool isXOverWay(int* zone, int* way) const;

    // The insert: its send {14, zone} is a router source, its return the
    // patch point (3, zone); both are read from the manager's
    // channel-mapper mirror on every call.
    QString insertASendLabel() const;
    // The send feeds a local, Tandem or I/O-port output; on a left half,
    // or the partner's does.
    bool insertASendAssigned() const;
    QString insertAReturnLabel() const;
    bool insertAReturnAssigned() const;
    sAudioSource InsertSend() const;
    // Unpatches every output the send feeds.
    void unassignInsertSend();
    cParamHubUBYTEDriver* insertAOperatingLevelDriver() const { return mInsertOperatingLevelDriver; }
    cParamHubBoolDriver* insertABypassDriver() const { return mInsertBypassDriver; }
    cParamHubBoolDriver* insertAAssignedStatus() const { return mInsertAssignedStatus; }
    cParamHub* InsertHub() const { return mInsertHub; }
    // A patch change reached this zone's insert (a right half's reaches
    // its left too).
    void NotifyInsertsChanged();

    // From the manager after each change of the mix structure.
    void SetActiveStatusAndXOvers(bool active, int ways, bool pairStereo);

    // Routing, insert and priority pop-ups come with zone routing.
    // Routing pop-ups (grid types 0 inputs, 1 zones, 2 both; items: param1
    // the channel, param2 0 for an input, 1 for a zone) and the result of
    // them and of the output patch pop-ups (OUTPUT_GRID_BASE + output;
    // items: a (param1, param2) patch destination each). Lists from QML:
    // only complete (param1, param2) pairs are read.
    Q_INVOKABLE cGridSelectionTabsBackend* createRoutingGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneZoneRoutingGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createMixRoutingGridSelection();
    Q_INVOKABLE void gridItemsChanged(int GridType, QList<int> Params, QList<bool> States);
    // The warning the output patch pop-up shows first; empty for none.
    Q_INVOKABLE QString shouldConfirmGridItemsChanged(int WhichOutput, QList<int> Params, QList<bool> RoutingState);
    // Patches output WhichOutput to each destination switched on and the
    // unassigned source to each switched off.
    void ApplyRoutingChanges(int WhichOutput, const QList<int>& Params, const QList<bool>& RoutingState);
    // The warning before the insert send takes an output that another
    // source feeds or that is absent; empty when none is needed.
    Q_INVOKABLE QString shouldConfirmGridItemChosen(int GridType, int Param1, int Param2);
    // The insert pop-ups (the index is not used: a zone has one insert).
    Q_INVOKABLE cGridSelectionTabsBackend* createInsertSendGridSelection(int InsertIndex);
    Q_INVOKABLE cGridSelectionTabsBackend* createInsertReturnGridSelection(int InsertIndex);
    // Clears the send and the return (on a left half the partner's too).
    Q_INVOKABLE void unassignInsert(int InsertIndex);
    // Priority slot Which (0 or 1) pop-up; null for another slot.
    Q_INVOKABLE cGridSelectionTabsBackend* createPriorityInputGridSelection(int Which);
    // Single-choice pop-ups: insert send (0: param1 patch type + 9/18
    // marks or -1 "Unassigned", param2 output number), insert return (1:
    // source type, number), priority slot 1 (2) and 2 (3): param1 an
    // input 0-63 or 255 for none.
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);
    // A view of the zone (a strip in the list, the selected zone's view)
    // shows it (ShowBusy true: the page waits for the links) or no longer
    // does. The links stand while any view shows the zone.
    Q_INVOKABLE void becameVisible(bool ShowBusy);
    Q_INVOKABLE void becameHidden();

signals:
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void priorityInput1Changed();
    void priorityInput2Changed();
    void colourChanged();
    void nameChanged();
    void xOversChanged();
    void outputChangedSignal();
    void allActiveCrosspointsChanged();
    void xover0LowerSlopeChanged();
    void xover0HigherSlopeChanged();
    void xover1LowerSlopeChanged();
    void xover1HigherSlopeChanged();
    void xover2LowerSlopeChanged();
    void xover2HigherSlopeChanged();
    // Slopes or frequencies changed; one signal per 20 ms burst.
    void xoverDetailsChanged();
    void xoverDelaysAndLimitersChanged();
    void inputCrossBackendsChanged();
    void zoneCrossBackendsChanged();
    void insertLabelsChanged();
    // A membership flag changed, or a group of which this zone is a member
    // changed fader, mute or name.
    void groupGainSummaryChanged();

public slots:
    void colourChangedSlot();
    void nameChangedSlot();
    void allActiveCrosspointsChangedNotify();
    void allActiveCrosspointsChangedApply();
    void xoverDetailsChangedPendingSlot();
    void xoverDetailsChangedTimerSlot();
    void initialLinksCompletedSlot();

private:
    // "<object> nn" naming of this zone's unit objects.
    QByteArray UnitPath(const char* format, int a, int b = 0) const;
    void CreateIntermediateLinks();
    // Makes (with sync) or removes the links to the zone's intermediates
    // but the crossover's; one list serves both.
    void LinkIntermediates(bool remove);
    // Removes them and the crossover's.
    void RemoveIntermediateLinks();
    // Deletes (later) the way delay drivers; true when there were any.
    bool DropWayDrivers();

    cSystemManager& mManager;
    cZoneChannelBackend* mPartner = nullptr;
    int mIndex;
    bool mStereoLHS = false;
    bool mStereoRHS = false;
    bool mActive = false;
    int mWays = 0;
    bool mLinksStarted = false;
    bool mLinksComplete = false;
    // Views that show the zone now (becameVisible less becameHidden).
    int mViews = 0;
    bool mXOverDetailsPending = false;

    cQtSignalSlotMeterDriver* mMeterPostExtIn = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostMatrix = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostPEQ = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostComp = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostFader = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostLimiter = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostGEQ = nullptr;
    cPEQBandDriverInterface* mBandDriverInterface = nullptr;
    cParamHubCCDriver* mFaderDriver = nullptr;
    cParamHubBoolDriver* mMuteDriver = nullptr;
    cParamHubCCDriver* mTotalGainDriver = nullptr;
    cParamHubCCDriver* mBalanceDriver = nullptr;
    cParamHub* mXOverHub = nullptr;
    cParamHubCCDriver* mXOverFreqDrivers[3] = {};
    QList<cParamHubUBYTEDriver*> mXOverTypeDrivers;
    cParamHubBoolDriver* mBypassXOversDriver = nullptr;
    cParamHubUBYTEDriver* mColourDriver = nullptr;
    cParamHubStringDriver* mNameDriver = nullptr;
    cQtSignalSlotSwitchDriver* mDelayBypassDriver = nullptr;
    cQtSignalSlotContinuousControllerDriver* mDelayValueDriver = nullptr;
    cSourceSelectorBackend* mSourceSelector = nullptr;
    cAmbientCompensatorBackend* mAmbientCompensator = nullptr;
    cCompressorBackend* mCompressorBackend = nullptr;
    cGEQFormBackend* mGEQForms[MAX_WAYS + 1] = {};
    cLimiterBackend* mLimiters[MAX_WAYS + 1] = {};
    cParamHub* mInsertHub = nullptr;
    cParamHubUBYTEDriver* mInsertOperatingLevelDriver = nullptr;
    cParamHubBoolDriver* mInsertBypassDriver = nullptr;
    cParamHubBoolDriver* mInsertAssignedStatus = nullptr;
    cParamHubBoolDriver* mGroupMemberDrivers[GROUPS] = {};
    cParamHub* mXOverLevelsHub = nullptr;
    cParamHubUBYTEDriver* mPriorityInputDrivers[2] = {};
    cQtSignalSlotContinuousControllerDriver* mWayDelayValue[MAX_WAYS] = {};
    cQtSignalSlotSwitchDriver* mWayDelayBypass[MAX_WAYS] = {};
    QTimer* mXOverDetailsTimer = nullptr;

    // Crosspoints and routing.
    enum eRoutingGrids { ROUTING_INPUTS = 1, ROUTING_ZONES = 2 };
    cGridSelectionTabsBackend* CreateRoutingGrid(int gridType, const QString& title, int grids);
    QList<QObject*> mInputCrossBackends;
    QList<QObject*> mZoneCrossBackends;
    QList<QObject*> mAllActiveCrosspoints;
    bool mActiveCrosspointsPending = false;
};
