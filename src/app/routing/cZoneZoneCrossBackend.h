#pragma once
// The crosspoint of one zone (the source, 0-63) into another (the
// destination, 0-63) of the unit's "Mix Mixer" as a channel-like QML
// object: gain, mute and on switch (the assign switch that routes the
// source into the destination), drivers of the manager's "SM Mix Mixer
// Hub" at base + source * 64 + destination (gain 0x2000, mute 0x4000, on
// 0x5000). Name, colour and meters are the source zone's. The manager makes
// all 4096 per connection, destination major, and deletes them later when
// the connection ends; a crosspoint has no net object of its own.
//
// Threads: GUI thread. Made under the manager's dispatch lock.

#include "TBNetTypes.h"

#include <QColor>
#include <QObject>
#include <QString>

class cParamHubBoolDriver;
class cParamHubCCDriver;
class cQtSignalSlotMeterDriver;
class cSystemManager;
class cZoneChannelBackend;

class cZoneZoneCrossBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isZoneToStereoLHS READ ZoneToStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isZoneToStereoRHS READ ZoneToStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isZoneFromStereoLHS READ ZoneFromStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isZoneFromStereoRHS READ ZoneFromStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isInputChannel CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isZoneChannel CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isZoneInputCross CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isZoneZoneCross CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(int zoneToNumber READ ZoneTo CONSTANT)
    Q_PROPERTY(int zoneFromNumber READ ZoneFrom CONSTANT)
    Q_PROPERTY(int channelNumber READ ZoneFrom CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* assignSwitchDriver READ assignSwitchDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(UBYTE colourIndex READ colourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver NOTIFY isStereoLHSChanged)
public:
    static constexpr int ZONES = 64;
    // "Mix Mixer" parameters: base + source * 64 + destination.
    static constexpr UWORD GAIN_BASE = 0x2000;
    static constexpr UWORD MUTE_BASE = 0x4000;
    static constexpr UWORD ON_BASE = 0x5000;
    // GAIN words: -60 dB to +10 dB, the bottom travelling as 0 (off).
    static constexpr UWORD FADER_MIN = 0x4400;
    static constexpr UWORD FADER_MAX = 0x8A00;

    static UWORD Param(UWORD base, int zoneTo, int zoneFrom) { return UWORD(base + zoneFrom * ZONES + zoneTo); }

    // The source zone's backend must exist.
    cZoneZoneCrossBackend(cSystemManager& manager, int zoneTo, int zoneFrom);

    cSystemManager& Manager() const { return mManager; }
    int ZoneTo() const { return mZoneTo; }
    int ZoneFrom() const { return mZoneFrom; }
    cZoneChannelBackend* SourceBackend() const { return mSourceBackend; }

    bool isInputChannel() const { return false; }
    bool isZoneChannel() const { return false; }
    bool isZoneInputCross() const { return false; }
    bool isZoneZoneCross() const { return true; }
    bool isGroup() const { return false; }

    bool ZoneToStereoLHS() const { return mToLHS; }
    bool ZoneToStereoRHS() const { return mToRHS; }
    bool ZoneFromStereoLHS() const { return mFromLHS; }
    bool ZoneFromStereoRHS() const { return mFromRHS; }
    // From the manager after a change of the mix structure. A right half
    // that becomes mono, and a source that stops being a left half, have
    // the unit send the crosspoint's values again.
    void SetZoneToStereoLHS(bool stereo);
    void SetZoneToStereoRHS(bool stereo);
    void SetZoneFromStereoLHS(bool stereo);
    void SetZoneFromStereoRHS(bool stereo);

    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMuteDriver; }
    cParamHubBoolDriver* assignSwitchDriver() const { return mAssignDriver; }
    // The assign switch is on.
    bool IsAssigned() const;

    QColor colour() const;
    UBYTE colourIndex() const;
    QString name() const;
    cQtSignalSlotMeterDriver* meterDriver() const;
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;

signals:
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void colourChanged();
    void nameChanged();
    void assignStatusChanged();

private:
    void RefreshLinks();

    cSystemManager& mManager;
    const int mZoneTo;
    const int mZoneFrom;
    bool mToLHS = false;
    bool mToRHS = false;
    bool mFromLHS = false;
    bool mFromRHS = false;
    cZoneChannelBackend* mSourceBackend = nullptr;
    cParamHubCCDriver* mFaderDriver = nullptr;
    cParamHubBoolDriver* mMuteDriver = nullptr;
    cParamHubBoolDriver* mAssignDriver = nullptr;
};
