#pragma once
// The application's editor of the unit's automatic mic mixers ("Automatic
// Mic Mixer"): one hub mirroring its 606 parameters, the manager-wide
// drivers, eight AMM backends (one per possible AMM) and 64 input backends
// (one per input channel, registered with the input's channel backend),
// and the side-chain filter as a two-band PEQ source.
//
// The channel table (parameter 4162) holds 64 slots; with n AMMs (4161:
// 1, 2, 4 or 8) AMM k owns slots k*C .. k*C+C-1, C = 64 / n, each slot an
// input 0-63 or 254 for empty. While n is anything else (0 until the unit
// answers) tables are ignored and nothing is built from n.
//
// GUI thread. Made once per connection by the manager after its input
// backends exist, released with UnregisterAndDeleteLater.

#include "TBNetTypes.h"

#include <QList>
#include <QObject>
#include <QString>

class cAMMManagerBackend;
class cFilterPEQDriverInterface;
class cGridSelectionTabsBackend;
class cInputChannelBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubMultiValDriver;
class cParamHubUBYTEDriver;
class cSystemManager;

// One input's face in the AMM pages and on its input strip.
class cAMMInputBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* onDriver READ onDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* soloDriver READ soloDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* chairDriver READ chairDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* priorityLevelDriver READ priorityLevelDriver CONSTANT)
    Q_PROPERTY(QObject* inputChannelBackend READ inputChannelBackend CONSTANT)
    Q_PROPERTY(float outputGainZeroToOne READ outputGainZeroToOne NOTIFY outputGainZeroToOneChanged)
    Q_PROPERTY(int ammPresence READ ammPresence NOTIFY ammPresenceChanged)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY bypassedChanged)
public:
    cAMMInputBackend(cAMMManagerBackend& manager, cInputChannelBackend* input, int index, int initialGain);

    cParamHubBoolDriver* onDriver() const { return mOn; }
    cParamHubBoolDriver* soloDriver() const { return mSolo; }
    cParamHubBoolDriver* chairDriver() const { return mChair; }
    cParamHubCCDriver* priorityLevelDriver() const { return mPriorityLevel; }
    QObject* inputChannelBackend() const;
    float outputGainZeroToOne() const { return mOutputGainZeroToOne; }
    int ammPresence() const;
    bool bypassed() const;
    int Index() const { return mIndex; }

signals:
    void outputGainZeroToOneChanged();
    void ammPresenceChanged();
    void bypassedChanged();

public slots:
    // g: the AMM output gain in 1/256 dB; -60 dB and below read 0, +10 dB
    // and above 1.
    void SetOutputGain(int g);

private:
    cAMMManagerBackend& mManager;
    cInputChannelBackend* mInput;
    int mIndex;
    cParamHubBoolDriver* mOn = nullptr;
    cParamHubBoolDriver* mSolo = nullptr;
    cParamHubBoolDriver* mChair = nullptr;
    cParamHubCCDriver* mPriorityLevel = nullptr;
    float mOutputGainZeroToOne = -1.0f;
};

// One possible AMM (0-7): its drivers and the inputs assigned to it.
class cAMMBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bestMicDriver READ bestMicDriver CONSTANT)
    Q_PROPERTY(QList<QObject*> inputBackends READ inputBackends NOTIFY inputBackendsChanged)
public:
    cAMMBackend(cAMMManagerBackend& manager, int index);

    cParamHubBoolDriver* bypassDriver() const { return mBypass; }
    cParamHubBoolDriver* bestMicDriver() const { return mBestMic; }
    QList<QObject*> inputBackends() const { return mInputBackends; }
    int Index() const { return mIndex; }
    const QList<bool>& InputAssigns() const { return mAssigns; }

    void SetInputAssignsFromManager(const QList<bool>& assigns);
    void SetInputBackends();

    Q_INVOKABLE void inputAssigns() {}

public slots:
    cGridSelectionTabsBackend* createAssignedInputsGridSelection();
    QString validateGridItemsChosen(int grid, QList<int> params);
    void gridItemsChosen(int grid, QList<int> params);
    void bypassedChangedSlot();

signals:
    void inputBackendsChanged();

private:
    cAMMManagerBackend& mManager;
    int mIndex;
    cParamHubBoolDriver* mBypass = nullptr;
    cParamHubBoolDriver* mBestMic = nullptr;
    QList<bool> mAssigns;
    QList<QObject*> mInputBackends;
};

class cAMMManagerBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* numberOfAMMsDriver READ numberOfAMMsDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* modeDriver READ modeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* followFaderDriver READ followFaderDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* hpfDriver READ hpfDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* lpfDriver READ lpfDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* holdTimeDriver READ holdTimeDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* onAttenuationDriver READ onAttenuationDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* offAttenuationDriver READ offAttenuationDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* chairThresholdDriver READ chairThresholdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* chairOverrideDriver READ chairOverrideDriver CONSTANT)
    Q_PROPERTY(QList<QObject*> ammList READ ammList CONSTANT)
    Q_PROPERTY(cFilterPEQDriverInterface* filterBackend READ filterBackend CONSTANT)
public:
    static constexpr int INPUTS = 64;
    static constexpr int AMMS = 8;
    static constexpr int PARAMETERS = 606;
    static constexpr UWORD OUTPUT_GAINS_PARAM = 4096;
    static constexpr UWORD ON_BASE = 4097;
    static constexpr UWORD NUMBER_OF_AMMS_PARAM = 4161;
    static constexpr UWORD CHANNEL_TABLE_PARAM = 4162;
    static constexpr UWORD OFF_ATTENUATION_PARAM = 4163;
    static constexpr UWORD HOLD_TIME_PARAM = 4164;
    static constexpr UWORD ON_ATTENUATION_PARAM = 4165;
    static constexpr UWORD PRIORITY_LEVEL_BASE = 4166;
    static constexpr UWORD MODE_PARAM = 4230;
    static constexpr UWORD HPF_PARAM = 4231;
    static constexpr UWORD LPF_PARAM = 4232;
    static constexpr UWORD SOLO_BASE = 4233;
    static constexpr UWORD CHAIR_BASE = 4297;
    static constexpr UWORD CHAIR_OVERRIDE_PARAM = 4361;
    static constexpr UWORD BEST_MIC_BASE = 4362;
    static constexpr UWORD CHAIR_THRESHOLD_PARAM = 4434;
    static constexpr UWORD BYPASS_BASE = 4435;
    static constexpr UWORD FOLLOW_FADER_PARAM = 4443;
    static constexpr int EMPTY_SLOT = 254;

    explicit cAMMManagerBackend(cSystemManager& manager);
    ~cAMMManagerBackend() override;

    cSystemManager& Manager() const { return mManager; }
    cParamHub* Hub() const { return mHub; }

    cParamHubUBYTEDriver* numberOfAMMsDriver() const;
    cParamHubBoolDriver* modeDriver() const;
    cParamHubBoolDriver* followFaderDriver() const;
    cParamHubCCDriver* hpfDriver() const;
    cParamHubCCDriver* lpfDriver() const;
    cParamHubCCDriver* holdTimeDriver() const;
    cParamHubUBYTEDriver* onAttenuationDriver() const;
    cParamHubCCDriver* offAttenuationDriver() const;
    cParamHubCCDriver* chairThresholdDriver() const;
    cParamHubCCDriver* chairOverrideDriver() const;
    QList<QObject*> ammList() const { return mAMMList; }
    cFilterPEQDriverInterface* filterBackend() const { return mFilter; }

    // Per input (0-63) and per AMM (0-7); null out of range.
    cParamHubBoolDriver* onDriver(int input) const;
    cParamHubBoolDriver* soloDriver(int input) const;
    cParamHubBoolDriver* chairDriver(int input) const;
    cParamHubCCDriver* priorityLevelDriver(int input) const;
    cParamHubBoolDriver* bypassDriver(int amm) const;
    cAMMBackend* AMM(int amm) const;
    cAMMInputBackend* InputBackend(int input) const;

    // The number of AMMs (1, 2, 4 or 8), or 0 while the unit's value is none
    // of them.
    int ValidNumberOfAMMs() const;
    // The AMM an input is assigned to, -1 for none (or out of range).
    int ammPresence(int input) const;

    Q_INVOKABLE QObject* inputBackend(int input) const;
    // Whether going to m AMMs would unassign inputs; false for an m that is
    // not 1, 2, 4 or 8, and while the current number is unknown.
    Q_INVOKABLE bool changeToNumberOfAMMsIsDestructive(int m) const;

    // Sends the table built from the AMM backends' assigns.
    void ChangedAssignedInputs();
    void NotifyInputChannelsOfAMMChanges();
    void UnregisterAndDeleteLater();

public slots:
    void InputUpdateReceived();
    void OutputGainsReceived();

private:
    cSystemManager& mManager;
    cParamHub* mHub = nullptr;
    cParamHubMultiValDriver* mChannelTable = nullptr;
    QList<QObject*> mAMMList;
    QList<cAMMBackend*> mAMMs;
    QList<cAMMInputBackend*> mInputs;
    QList<bool> mAssigned;
    cFilterPEQDriverInterface* mFilter = nullptr;
    cParamHubMultiValDriver* mOutputGains = nullptr;
};
