#pragma once
// The crosspoint of one input (0-63) into one zone (0-63) of the unit's
// "Mixer" as a channel-like QML object: gain, mute, on switch (the assign
// switch that routes the input into the zone) and the total gain the unit
// works out, all drivers of the manager's "SM Mixer Hub" at base + input *
// 64 + zone (gain 0x2000, mute 0x4000, on 0x5000, total 0x6000); the
// crosspoint's control groups (0x82A0 + input * 64 + zone) come through the
// assigns hub. Name, colour and meters are the input's; the zone's name and
// colour are relayed too. The manager makes all 4096 per connection, zone
// major, and deletes them later when the connection ends; a crosspoint has
// no net object of its own.
//
// Threads: GUI thread. Made under the manager's dispatch lock.

#include "TBNetTypes.h"

#include <QColor>
#include <QObject>
#include <QString>

class cInputChannelBackend;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cQtSignalSlotMeterDriver;
class cSystemManager;
class cZoneChannelBackend;

class cZoneInputCrossBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isZoneStereoLHS READ ZoneStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isZoneStereoRHS READ ZoneStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputStereoLHS READ InputStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isInputStereoRHS READ InputStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isInputChannel CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isZoneChannel CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isZoneInputCross CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isZoneZoneCross CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(int zoneNumber READ Zone CONSTANT)
    Q_PROPERTY(int inputNumber READ Input CONSTANT)
    Q_PROPERTY(int channelNumber READ Input CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* totalGainDriver READ totalGainDriver CONSTANT)
    Q_PROPERTY(QString groupGainSummary READ groupGainSummary NOTIFY groupGainSummaryChanged)
    Q_PROPERTY(cParamHubBoolDriver* assignSwitchDriver READ assignSwitchDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(UBYTE colourIndex READ colourIndex NOTIFY colourChanged)
    Q_PROPERTY(QColor zoneColour READ zoneColour NOTIFY zoneColourChanged)
    Q_PROPERTY(UBYTE zoneColourIndex READ zoneColourIndex NOTIFY zoneColourChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString zoneName READ zoneName NOTIFY zoneNameChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver NOTIFY isStereoLHSChanged)
public:
    static constexpr int INPUTS = 64;
    static constexpr int ZONES = 64;
    static constexpr int GROUPS = 32;
    // "Mixer" parameters: base + input * 64 + zone.
    static constexpr UWORD GAIN_BASE = 0x2000;
    static constexpr UWORD MUTE_BASE = 0x4000;
    static constexpr UWORD ON_BASE = 0x5000;
    static constexpr UWORD TOTAL_GAIN_BASE = 0x6000;
    static constexpr UWORD GROUPS_BASE = 0x82A0;
    // GAIN words: -60 dB to +10 dB, the bottom travelling as 0 (off).
    static constexpr UWORD FADER_MIN = 0x4400;
    static constexpr UWORD FADER_MAX = 0x8A00;
    // Entries the group summary names before "(+n others...)".
    static constexpr int SUMMARY_ENTRIES = 3;

    static UWORD Param(UWORD base, int zone, int input) { return UWORD(base + input * ZONES + zone); }

    // zonePartner and inputPartner (the crosspoints of the even zone or
    // input before an odd one) are not used: each crosspoint stands alone.
    cZoneInputCrossBackend(cSystemManager& manager, int zone, int input, cZoneInputCrossBackend* zonePartner,
                           cZoneInputCrossBackend* inputPartner, cInputChannelBackend* inputBackend,
                           cZoneChannelBackend* zoneBackend);

    cSystemManager& Manager() const { return mManager; }
    int Zone() const { return mZone; }
    int Input() const { return mInput; }
    cInputChannelBackend* InputBackend() const { return mInputBackend; }
    cZoneChannelBackend* ZoneBackend() const { return mZoneBackend; }

    bool isInputChannel() const { return false; }
    bool isZoneChannel() const { return false; }
    bool isZoneInputCross() const { return true; }
    bool isZoneZoneCross() const { return false; }
    bool isGroup() const { return false; }

    bool ZoneStereoLHS() const { return mZoneStereoLHS; }
    bool ZoneStereoRHS() const { return mZoneStereoRHS; }
    bool InputStereoLHS() const { return mInputStereoLHS; }
    bool InputStereoRHS() const { return mInputStereoRHS; }
    // From the manager after a change of the mix structure or of an input
    // pair. A right half that becomes mono has the unit send the
    // crosspoint's values again (they were the left's while paired).
    void SetZoneStereoLHS(bool stereo);
    void SetZoneStereoRHS(bool stereo);
    void SetInputStereoLHS(bool stereo);
    void SetInputStereoRHS(bool stereo);

    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMuteDriver; }
    cParamHubCCDriver* totalGainDriver() const { return mTotalGainDriver; }
    cParamHubBoolDriver* assignSwitchDriver() const { return mAssignDriver; }
    // The assign switch is on.
    bool IsAssigned() const;

    // "Control Groups Assigned to XP:  " then, "; " apart, muted member
    // groups (": MUTED") and the others with their fader's level, at most
    // SUMMARY_ENTRIES, then " (+n others...)". Empty for no member group.
    QString groupGainSummary() const;
    // The assigns hub reported a change of this crosspoint's groups.
    void GroupAssignmentsChanged();

    QColor colour() const;
    UBYTE colourIndex() const;
    QColor zoneColour() const;
    UBYTE zoneColourIndex() const;
    QString name() const;
    QString zoneName() const;
    cQtSignalSlotMeterDriver* meterDriver() const;
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;

signals:
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void colourChanged();
    void nameChanged();
    void zoneNameChanged();
    void zoneColourChanged();
    void assignStatusChanged();
    void groupGainSummaryChanged();

private:
    void RefreshLinks();

    cSystemManager& mManager;
    const int mZone;
    const int mInput;
    bool mZoneStereoLHS = false;
    bool mZoneStereoRHS = false;
    bool mInputStereoLHS = false;
    bool mInputStereoRHS = false;
    cInputChannelBackend* mInputBackend = nullptr;
    cZoneChannelBackend* mZoneBackend = nullptr;
    cParamHubCCDriver* mFaderDriver = nullptr;
    cParamHubBoolDriver* mMuteDriver = nullptr;
    cParamHubCCDriver* mTotalGainDriver = nullptr;
    cParamHubBoolDriver* mAssignDriver = nullptr;
};
