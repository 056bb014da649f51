#pragma once
// One of the unit's 64 input channels (0-63) as a channel-like QML object:
// the strip's controls bound to the channel's unit objects, its gate,
// compressor and PEQ editors, five meters, two insert hubs, name, colour,
// stereo state and control-group summary. Made per connection by the
// manager (an odd channel gets the even one before it as partner) and
// deleted later when the connection ends.
//
// Links made at construction: trim and polarity ("Digital Attenuator Input
// Channel nn" 4096 and 4097), the meters (local "SM Meter Repeater"), the
// direct-out level ("Direct Output, Input Channel nn" 4097, a left half
// also driving its right's), and the drivers taken from the manager's hubs
// (fader "Mixer" 0x7000 + ch, mute 0x7080 + ch, total gain 0x70C0 + ch,
// memberships 0x72A0 + ch * 32 + group, name and colour, priority ducker).
// The links to the channel's intermediates (delay, stereo image, PEQ, gate,
// compressor, inserts) stand only while a view shows the channel (its strip
// in the list, the selected channel's view): made by the first
// becameVisible (with sync, so the view shows the unit's values), they are
// complete once the compressor's first value arrives; the last
// becameHidden removes them, so that the unit informs nothing hidden. A right half
// has no intermediates of its own and is complete at once. Pairing removes
// the right half's intermediates, so those late links drop rather than
// wait when their end has gone.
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

class cAdaptingBoolDriver;
class cAdaptingCCDriver;
class cCompressorBackend;
class cGateBackend;
class cGridSelectionTabsBackend;
class cInputChannelSource;
class cPEQBandDriverInterface;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubStringDriver;
class cParamHubUBYTEDriver;
class cQtIntegerSwitchDriver;
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotMeterDriver;
class cQtSignalSlotSwitchDriver;
class cSystemManager;

class cInputChannelBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int channelNumber READ InputNumber CONSTANT)
    Q_PROPERTY(bool isStereoLHS READ IsStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isStereoRHS READ IsStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isInputChannel CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isZoneChannel CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isZoneInputCross CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isZoneZoneCross CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(QString sourceString READ sourceString NOTIFY sourceStringChanged)
    Q_PROPERTY(bool micPreActive READ micPreActive NOTIFY micPreActiveChanged)
    Q_PROPERTY(cAdaptingBoolDriver* micPrePadDriver READ micPrePadDriver CONSTANT)
    Q_PROPERTY(cAdaptingBoolDriver* micPre48VDriver READ micPre48VDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* micPreGainDriver READ micPreGainDriver CONSTANT)
    Q_PROPERTY(bool isAES READ isAES NOTIFY isAESChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* srcBypassDriver READ srcBypassDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* polarityDriver READ polarityDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* trimDriver READ trimDriver CONSTANT)
    Q_PROPERTY(cPEQBandDriverInterface* bandDriverInterface READ bandDriverInterface NOTIFY isStereoRHSChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* delayBypassDriver READ delayBypassDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* delayValueDriver READ delayValueDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostFaderDriver READ meterPostFaderDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostDigitalAttenDriver READ meterPostDigitalAttenDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostPEQDriver READ meterPostPEQDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostCompDriver READ meterPostCompDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostDelayDriver READ meterPostDelayDriver CONSTANT)
    Q_PROPERTY(cInputChannelBackend* stereoRHSBackend READ stereoRHSBackend NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* totalGainDriver READ totalGainDriver CONSTANT)
    Q_PROPERTY(QString groupGainSummary READ groupGainSummary NOTIFY groupGainSummaryChanged)
    Q_PROPERTY(cParamHubCCDriver* priorityDepthDriver READ priorityDepthDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* priorityReleaseDriver READ priorityReleaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* priorityThresholdDriver READ priorityThresholdDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(UBYTE colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)
    Q_PROPERTY(cQtIntegerSwitchDriver* stereoImageModeDriver READ stereoImageModeDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* stereoImageWidthDriver READ stereoImageWidthDriver CONSTANT)
    Q_PROPERTY(QList<QObject*> inputCrossBackends READ inputCrossBackends NOTIFY inputCrossBackendsChanged)
    Q_PROPERTY(QList<QObject*> activeCrosspoints READ activeCrosspoints NOTIFY activeCrosspointsChanged)
    Q_PROPERTY(cGateBackend* gateBackend READ gateBackend CONSTANT)
    Q_PROPERTY(cCompressorBackend* compressorBackend READ compressorBackend CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* directOutLevelDriver READ directOutLevelDriver CONSTANT)
    Q_PROPERTY(QString insertASendLabel READ insertASendLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(QString insertBSendLabel READ insertBSendLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertASendAssigned READ insertASendAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertBSendAssigned READ insertBSendAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(QString insertAReturnLabel READ insertAReturnLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(QString insertBReturnLabel READ insertBReturnLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertAReturnAssigned READ insertAReturnAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertBReturnAssigned READ insertBReturnAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(cParamHubUBYTEDriver* insertAOperatingLevelDriver READ insertAOperatingLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* insertBOperatingLevelDriver READ insertBOperatingLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertABypassDriver READ insertABypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertBBypassDriver READ insertBBypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertAAssignedStatus READ insertAAssignedStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertBAssignedStatus READ insertBAssignedStatus CONSTANT)
    Q_PROPERTY(QObject* ammInputBackend READ ammInputBackend NOTIFY ammInputBackendChanged)
public:
    static constexpr int INPUTS = 64;
    static constexpr int GROUPS = 32;
    // "Mixer" parameters of input ch.
    static constexpr UWORD FADER_BASE = 0x7000;
    static constexpr UWORD MUTE_BASE = 0x7080;
    static constexpr UWORD TOTAL_GAIN_BASE = 0x70C0;
    static constexpr UWORD GROUP_MEMBER_BASE = 0x72A0; // + ch * 32 + group
    // GAIN words: -60 dB to +10 dB, the bottom travelling as 0 (off).
    static constexpr UWORD FADER_MIN = 0x4400;
    static constexpr UWORD FADER_MAX = 0x8A00;
    // Pop-up grid types of gridItemChosen.
    static constexpr int SOURCE_GRID = 0;
    static constexpr int INSERT_A_SEND_GRID = 1;
    static constexpr int INSERT_B_SEND_GRID = 2;
    static constexpr int INSERT_A_RETURN_GRID = 3;
    static constexpr int INSERT_B_RETURN_GRID = 4;

    // partner: the even channel before an odd one, else null.
    cInputChannelBackend(cSystemManager& manager, int index, cInputChannelBackend* partner);
    ~cInputChannelBackend() override;

    int InputNumber() const { return mIndex; }
    bool IsStereoLHS() const { return mStereoLHS; }
    bool IsStereoRHS() const { return mStereoRHS; }
    bool isInputChannel() const { return true; }
    bool isZoneChannel() const { return false; }
    bool isZoneInputCross() const { return false; }
    bool isZoneZoneCross() const { return false; }
    bool isGroup() const { return false; }
    cInputChannelBackend* Partner() const { return mPartner; }

    // The source, its mic preamp and SRC bypass, held by the channel's
    // source object.
    cInputChannelSource* InputSource() const { return mInputSource; }
    QString sourceString() const;
    bool micPreActive() const;
    cAdaptingBoolDriver* micPrePadDriver() const;
    cAdaptingBoolDriver* micPre48VDriver() const;
    cAdaptingCCDriver* micPreGainDriver() const;
    bool isAES() const;
    sAudioSource Source() const;
    void InitialiseSource();
    void SetSourceFromNW(int sourceType, int sourceNumber);

    cQtSignalSlotSwitchDriver* srcBypassDriver() const;
    cQtSignalSlotSwitchDriver* polarityDriver() const { return mPolarityDriver; }
    cQtSignalSlotContinuousControllerDriver* trimDriver() const { return mTrimDriver; }
    cPEQBandDriverInterface* bandDriverInterface() const { return mBandDriverInterface; }
    cQtSignalSlotSwitchDriver* delayBypassDriver() const { return mDelayBypassDriver; }
    cQtSignalSlotContinuousControllerDriver* delayValueDriver() const { return mDelayValueDriver; }
    cQtSignalSlotMeterDriver* meterDriver() const { return mMeterPostFader; }
    // The partner's post-fader meter on a left half, else null.
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;
    cQtSignalSlotMeterDriver* meterPostFaderDriver() const { return mMeterPostFader; }
    cQtSignalSlotMeterDriver* meterPostDigitalAttenDriver() const { return mMeterPostDigitalAtten; }
    cQtSignalSlotMeterDriver* meterPostPEQDriver() const { return mMeterPostPEQ; }
    cQtSignalSlotMeterDriver* meterPostCompDriver() const { return mMeterPostComp; }
    cQtSignalSlotMeterDriver* meterPostDelayDriver() const { return mMeterPostDelay; }
    // The partner on a left half, else null.
    cInputChannelBackend* stereoRHSBackend() const;
    cParamHubBoolDriver* muteSwitchDriver() const { return mMuteDriver; }
    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }
    cParamHubCCDriver* totalGainDriver() const { return mTotalGainDriver; }
    QString groupGainSummary() const;
    cParamHubCCDriver* priorityDepthDriver() const { return mPriorityDepthDriver; }
    cParamHubCCDriver* priorityReleaseDriver() const { return mPriorityReleaseDriver; }
    cParamHubCCDriver* priorityThresholdDriver() const { return mPriorityThresholdDriver; }
    QColor colour() const;
    UBYTE colourIndex() const;
    void setColourIndex(UBYTE index);
    QString name() const;
    void setName(const QString& name);
    // "n: name", or "n/n+1: name" on a left half (numbers from 1).
    QString numberedName() const;
    cQtIntegerSwitchDriver* stereoImageModeDriver() const { return mStereoImageModeDriver; }
    cQtSignalSlotContinuousControllerDriver* stereoImageWidthDriver() const { return mStereoImageWidthDriver; }
    cGateBackend* gateBackend() const { return mGateBackend; }
    cCompressorBackend* compressorBackend() const { return mCompressorBackend; }
    cQtSignalSlotContinuousControllerDriver* directOutLevelDriver() const { return mDirectOutLevelDriver; }
    cParamHubBoolDriver* GroupMemberDriver(int group) const;

    // Crosspoints into the 64 zones (index zone), from the manager's list
    // once SetCrosspointBackends has run; the active ones (on, into a zone
    // in use that is not a right half) in zone order, rebuilt at most once
    // per 20 ms burst of changes.
    QList<QObject*> inputCrossBackends() const { return mInputCrossBackends; }
    QList<QObject*> activeCrosspoints() const { return mActiveCrosspoints; }
    // Once per connection, after the manager made every crosspoint.
    void SetCrosspointBackends();

    // Inserts A (0) and B (1). The send {12 + i, ch} is a router source,
    // the return the patch point (1 + i, ch); both live in the manager's
    // channel-mapper mirror and are read from it on every call.
    QString insertASendLabel() const { return insertSendLabel(0); }
    QString insertBSendLabel() const { return insertSendLabel(1); }
    bool insertASendAssigned() const { return insertSendAssigned(0); }
    bool insertBSendAssigned() const { return insertSendAssigned(1); }
    QString insertAReturnLabel() const { return insertReturnLabel(0); }
    QString insertBReturnLabel() const { return insertReturnLabel(1); }
    bool insertAReturnAssigned() const { return insertReturnAssigned(0); }
    bool insertBReturnAssigned() const { return insertReturnAssigned(1); }
    // Label of the first output the send feeds (AEC outputs too), else
    // "Unassigned".
    QString insertSendLabel(int insert) const;
    // The send feeds a local, Tandem or I/O-port output; on a left half,
    // or the partner's does.
    bool insertSendAssigned(int insert) const;
    QString insertReturnLabel(int insert) const;
    bool insertReturnAssigned(int insert) const;
    // Unpatches every output the send feeds.
    void unassignInsertSend(int insert);
    // Unpatches the return, and the partner's on a left half.
    void unassignInsertReturn(int insert);
    cParamHubUBYTEDriver* insertAOperatingLevelDriver() const { return mInsertAOperatingLevelDriver; }
    cParamHubUBYTEDriver* insertBOperatingLevelDriver() const { return mInsertBOperatingLevelDriver; }
    cParamHubBoolDriver* insertABypassDriver() const { return mInsertABypassDriver; }
    cParamHubBoolDriver* insertBBypassDriver() const { return mInsertBBypassDriver; }
    cParamHubBoolDriver* insertAAssignedStatus() const { return mInsertAAssignedStatus; }
    cParamHubBoolDriver* insertBAssignedStatus() const { return mInsertBAssignedStatus; }
    cParamHub* InsertHub(int insert) const { return insert == 0 ? mInsertAHub : insert == 1 ? mInsertBHub : nullptr; }
    // A patch change reached one of this input's inserts.
    void NotifyInsertsChanged();

    QObject* ammInputBackend() const { return mAMMInputBackend; }
    // The automatic-mixer input backend of this channel stores itself here.
    void SetAMMInputBackend(QObject* backend);

    // Stereo pairing, from the manager's mixer-configuration mirror.
    void SetStereoLHS(bool stereo);
    void SetStereoRHS(bool stereo);
    // The pair's intermediates were made anew with the same pairing: the
    // links to them are made again (while the view shows the channel).
    void IntermediatesRebuilt();

    bool AreLinksMade() const { return mLinksCreated; }
    bool IsInitialLinkingComplete() const { return mLinksComplete; }

    Q_INVOKABLE cGridSelectionTabsBackend* createSourceSelectGrid();
    // Source (0), insert send (1 A, 2 B: param1 patch type + 9/18 marks or
    // -1 for "Unassigned", param2 output number) and insert return (3 A,
    // 4 B: param1 source type, param2 source number) choices.
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);
    // The warning before a send takes an output that another source feeds
    // or that is absent; empty when none is needed.
    Q_INVOKABLE QString shouldConfirmGridItemChosen(int GridType, int Param1, int Param2);
    Q_INVOKABLE cGridSelectionTabsBackend* createMixRoutingGridSelection();
    Q_INVOKABLE void gridItemsChanged(int GridType, QList<int> Items, QList<bool> States);
    // A view of the channel (a strip in the list, the selected channel's
    // view) shows it (ShowBusy true: the page waits for the links) or no
    // longer does. The links stand while any view shows the channel.
    Q_INVOKABLE void becameVisible(bool ShowBusy);
    Q_INVOKABLE void becameHidden();
    Q_INVOKABLE cGridSelectionTabsBackend* createInsertSendGridSelection(int InsertIndex);
    Q_INVOKABLE cGridSelectionTabsBackend* createInsertReturnGridSelection(int InsertIndex);
    Q_INVOKABLE void unassignInsert(int InsertIndex);

signals:
    void isAESChanged();
    void sourceStringChanged();
    void micPreActiveChanged();
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void colourChanged();
    void nameChanged();
    void activeCrosspointsChanged();
    void inputCrossBackendsChanged();
    void insertLabelsChanged();
    // A membership flag changed, or a group of which this channel is a
    // member changed fader, mute or name.
    void groupGainSummaryChanged();
    void ammInputBackendChanged();

public slots:
    void colourChangedSlot();
    void nameChangedSlot();
    void activeCrosspointsChangedNotify();
    void activeCrosspointsChangedApply();
    void audioSourceInputTypesChangedSlot();
    void initialLinksCompletedSlot();

private:
    // "<object> nn" naming of this channel's unit objects (n from 1).
    QByteArray UnitPath(const char* format, int number) const;
    void CreateDirectOutLink(bool remove);
    void CreateIntermediateLinks();
    // Makes (with sync) or removes the links to the channel's
    // intermediates; one list serves both.
    void LinkIntermediates(bool remove);
    // Router source of insert send i: {12 + i, ch}.
    sAudioSource InsertSend(int insert) const;
    // Patch type of insert i's return: 1 (A) or 2 (B).
    static int ReturnPatchType(int insert) { return insert == 0 ? 1 : 2; }

    cSystemManager& mManager;
    cInputChannelBackend* mPartner = nullptr;
    int mIndex;
    bool mStereoLHS = false;
    bool mStereoRHS = false;

    cInputChannelSource* mInputSource = nullptr;
    cQtSignalSlotSwitchDriver* mPolarityDriver = nullptr;
    cQtSignalSlotContinuousControllerDriver* mTrimDriver = nullptr;
    cQtSignalSlotSwitchDriver* mDelayBypassDriver = nullptr;
    cQtSignalSlotContinuousControllerDriver* mDelayValueDriver = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostPEQ = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostDigitalAtten = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostComp = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostDelay = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostFader = nullptr;
    cPEQBandDriverInterface* mBandDriverInterface = nullptr;
    cParamHubCCDriver* mFaderDriver = nullptr;
    cParamHubBoolDriver* mMuteDriver = nullptr;
    cParamHubCCDriver* mTotalGainDriver = nullptr;
    cQtSignalSlotContinuousControllerDriver* mStereoImageWidthDriver = nullptr;
    cQtIntegerSwitchDriver* mStereoImageModeDriver = nullptr;
    cParamHubUBYTEDriver* mColourDriver = nullptr;
    cParamHubStringDriver* mNameDriver = nullptr;
    cGateBackend* mGateBackend = nullptr;
    cCompressorBackend* mCompressorBackend = nullptr;
    cParamHub* mInsertAHub = nullptr;
    cParamHubUBYTEDriver* mInsertAOperatingLevelDriver = nullptr;
    cParamHubBoolDriver* mInsertABypassDriver = nullptr;
    cParamHubBoolDriver* mInsertAAssignedStatus = nullptr;
    cParamHub* mInsertBHub = nullptr;
    cParamHubUBYTEDriver* mInsertBOperatingLevelDriver = nullptr;
    cParamHubBoolDriver* mInsertBBypassDriver = nullptr;
    cParamHubBoolDriver* mInsertBAssignedStatus = nullptr;
    cQtSignalSlotContinuousControllerDriver* mDirectOutLevelDriver = nullptr;
    cParamHubCCDriver* mPriorityDepthDriver = nullptr;
    cParamHubCCDriver* mPriorityReleaseDriver = nullptr;
    cParamHubCCDriver* mPriorityThresholdDriver = nullptr;
    cParamHubBoolDriver* mGroupMemberDrivers[GROUPS] = {};

    // Crosspoints and zone routing.
    void SetActiveCrosspoints();
    QList<QObject*> mInputCrossBackends;
    QList<QObject*> mActiveCrosspoints;
    bool mActiveCrosspointsPending = false;

    bool mLinksCreated = false;
    bool mLinksComplete = false;
    // Views that show the channel now (becameVisible less becameHidden).
    int mViews = 0;
    QObject* mAMMInputBackend = nullptr;
};
