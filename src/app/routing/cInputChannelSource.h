#pragma once
// Where one input channel (index 0-63) takes its audio from, and the
// controls that follow that source: while the source has a mic preamp the
// channel's gain, pad and 48 V drive it through the mic-preamp hub "SM Input
// MicPreHub %02d" (preamp parameters 4097 gain, 4099 48 V, 4100 pad); while
// it is a digital input the SRC bypass switch "SM Input SRCBypass %02d" is
// linked to parameter 4096 of that input's converter. Also the source
// pop-up (grid type 0) and its choice.
//
// Kinds of input (channel-presence backend's AudioSourceInputType):
//   1     digital, with a sample-rate converter
//   2, 3  analogue, with a mic preamp
//   other neither
// One digital input object carries a pair of channels: I/O-port or Tandem
// input n uses object number n / 2 + 1.
//
// The input channel backend owns one as a QObject child, hands it the
// partner channel's object and the left-of-pair flag, and shows its
// properties. The object follows the channel-presence backend's input-type
// changes by itself.
//
// Threads: GUI thread only. Hub retargeting and link commands are queued
// and carried out in order on the syscall thread, so an unlink queued
// before a link reaches the unit first.

#include "sAudioSource.h"

#include <QObject>
#include <QString>

class cAdaptingBoolDriver;
class cAdaptingCCDriver;
class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cQtSignalSlotSwitchDriver;
class cSystemManager;

class cInputChannelSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sourceString READ sourceString NOTIFY sourceStringChanged)
    Q_PROPERTY(bool micPreActive READ micPreActive NOTIFY micPreActiveChanged)
    Q_PROPERTY(bool isAES READ isAES NOTIFY isAESChanged)
    Q_PROPERTY(cAdaptingBoolDriver* micPrePadDriver READ micPrePadDriver CONSTANT)
    Q_PROPERTY(cAdaptingBoolDriver* micPre48VDriver READ micPre48VDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* micPreGainDriver READ micPreGainDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* srcBypassDriver READ srcBypassDriver CONSTANT)
public:
    static constexpr int SOURCE_GRID = 0;
    static constexpr UWORD GAIN_PARAM = 4097;
    static constexpr UWORD PHANTOM_PARAM = 4099;
    static constexpr UWORD PAD_PARAM = 4100;
    static constexpr UWORD SRC_BYPASS_PARAM = 4096;

    // Makes, in this order, the mic-preamp hub (6 parameters, no target)
    // with its pad, 48 V and gain drivers, the three adapting drivers over
    // them and the SRC bypass switch (the hub under the dispatch lock,
    // which it takes itself).
    cInputChannelSource(cSystemManager& manager, int channel, QObject* parent);
    // Takes the dispatch lock to destroy the switch's net object and
    // unregister the hub.
    ~cInputChannelSource() override;

    int Channel() const { return mChannel; }
    // The object of the other channel of this channel's pair (2k / 2k+1);
    // used while this channel is the left of a stereo pair.
    void SetPartner(cInputChannelSource* partner) { mPartner = partner; }
    cInputChannelSource* Partner() const { return mPartner; }
    // Stores the flag only; the owner announces the new source text.
    void SetStereoLHS(bool stereo) { mStereoLHS = stereo; }
    bool IsStereoLHS() const { return mStereoLHS; }

    // Applies the source the manager's channel-mapper mirror holds for this
    // input.
    void InitialiseSource();
    // Applies a source reported by the unit; the source already applied
    // is left as it is.
    void SetSourceFromNW(int sourceType, int sourceNumber);
    // Patches the source on the unit and, when the patch is accepted,
    // applies it. False when refused (traced by the patch manager).
    bool SetSource(const sAudioSource& source);
    // Applies a source here: SRC bypass unlinked from the old digital
    // input, source stored, preamp hub retargeted, SRC bypass linked to the
    // new digital input, then the three change signals.
    void SetSourceShared(const sAudioSource& source);
    // Targets the hub at the current source's preamp, or at nothing.
    void HandleMicPreLinks();

    // stereo: the label of a pair patched as a pair choice patches it, the
    // right half holding the left's next source of the same kind.
    static QString SourceString(const sAudioSource& source, bool stereo);
    // The label of a stereo pair from what each half holds: one name with
    // both numbers for halves of one numbered kind ("Local Input 4/5",
    // "Local Input 4/3"), the one name where both hold the same source,
    // else both names ("Local Input 4/Playback 1").
    static QString PairSourceString(const sAudioSource& left, const sAudioSource& right);
    // The source of that type and number.
    static sAudioSource MakeSource(ULONG type, UWORD number)
    {
        sAudioSource source;
        source.mSourceType = type;
        source.mSourceNumber = number;
        return source;
    }
    QString sourceString() const;
    bool isAES() const { return SourceIsAES(mSource); }
    bool micPreActive() const { return SourceHasMicPre(mSource); }
    bool SourceIsAES(const sAudioSource& source) const;
    bool SourceHasMicPre(const sAudioSource& source) const;
    sAudioSource CurrentSource() const { return mSource; }
    bool DigitalInputLinked() const { return mDigitalInputLinked; }

    cParamHub* MicPreHub() const { return mMicPreHub; }
    cParamHubBoolDriver* PadHubDriver() const { return mPadDriver; }
    cParamHubBoolDriver* PhantomHubDriver() const { return mPhantomDriver; }
    cParamHubCCDriver* GainHubDriver() const { return mGainDriver; }
    cAdaptingBoolDriver* micPrePadDriver() const { return mPadAdapter; }
    cAdaptingBoolDriver* micPre48VDriver() const { return mPhantomAdapter; }
    cAdaptingCCDriver* micPreGainDriver() const { return mGainAdapter; }
    cQtSignalSlotSwitchDriver* srcBypassDriver() const { return mSRCBypassDriver; }

    // The source pop-up: grid type 0, single choice, no parent; the pop-up
    // reports its choice to resultObject (this object when null).
    cGridSelectionTabsBackend* CreateSourceSelectGrid(QObject* resultObject);
    Q_INVOKABLE cGridSelectionTabsBackend* createSourceSelectGrid() { return CreateSourceSelectGrid(this); }
    // The pop-up's choice (grid type 0 only): patches and applies the
    // source here and, on the left of a pair, the matching source on the
    // partner. A type the pop-up does not offer, or a number at or above
    // the type's limit, is traced and refused: nothing is patched or
    // applied. False when refused or not a source choice.
    Q_INVOKABLE bool gridItemChosen(int GridType, int SourceType, int SourceNumber);

signals:
    void isAESChanged();
    void sourceStringChanged();
    void micPreActiveChanged();

public slots:
    // An I/O-port or Tandem source is applied again when the kind of its
    // input may have changed; other sources are left alone.
    void audioSourceInputTypesChangedSlot();

private:
    int InputType(const sAudioSource& source) const;
    // "Port B ..." or "Unit Tandem ..." digital input of a source as a unit
    // object path; false (with the error trace) for another type.
    bool DigitalInputPath(const sAudioSource& source, char* path) const;
    void LinkSRCBypass(const sAudioSource& source, bool remove);

    cSystemManager& mManager;
    const int mChannel;
    cInputChannelSource* mPartner = nullptr;
    bool mStereoLHS = false;
    sAudioSource mSource;
    bool mDigitalInputLinked = false;

    cParamHub* mMicPreHub = nullptr;
    cParamHubBoolDriver* mPadDriver = nullptr;
    cParamHubBoolDriver* mPhantomDriver = nullptr;
    cParamHubCCDriver* mGainDriver = nullptr;
    cAdaptingBoolDriver* mPadAdapter = nullptr;
    cAdaptingBoolDriver* mPhantomAdapter = nullptr;
    cAdaptingCCDriver* mGainAdapter = nullptr;
    cQtSignalSlotSwitchDriver* mSRCBypassDriver = nullptr;
};
