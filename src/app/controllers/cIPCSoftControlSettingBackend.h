#pragma once
// The page's editor of one soft-control setting (press, release or LED) of
// the switch being configured in a controller slot. It holds no copy of the
// record: its values are the record's fields in the form the page needs,
// and every edit is handed at once to the slot mirror, which rebuilds the
// record from them, stores it and sends it to the unit.
//
// Level-sensing thresholds: the record holds a signed level in 1/256 dB
// (-20480 to 0); the editor holds it + 37376 (0x9200), so that the page's
// gain display (0x8000 = 0 dB) shows the range as -62 dB to +18 dB.
//
// Threads: GUI thread only (QML and the mirror's queued slots).

#include "routing/cAdaptingCCDriver.h"
#include "cSoftControlSetting.h"
#include "controllers/nSystemManagerControllers.h"

#include <QList>
#include <QObject>
#include <QString>

class cGridSelectionTabsBackend;
class cIPCSoftControlSettingBackend;
class cIPCUnitManager;
class cSystemManager;

// Value drivers of the editor's gain and hold edits: each reads one editor
// value and writes it through the editor's setter.
class cSettingBackendLevelSensingOnDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelSensingOnDriver(cIPCSoftControlSettingBackend* editor);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cIPCSoftControlSettingBackend* mEditor;
};

class cSettingBackendLevelSensingOffDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelSensingOffDriver(cIPCSoftControlSettingBackend* editor);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cIPCSoftControlSettingBackend* mEditor;
};

class cSettingBackendLevelSensingHoldDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelSensingHoldDriver(cIPCSoftControlSettingBackend* editor);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cIPCSoftControlSettingBackend* mEditor;
};

class cSettingBackendLevelRangeMinDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelRangeMinDriver(cIPCSoftControlSettingBackend* editor);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cIPCSoftControlSettingBackend* mEditor;
};

class cSettingBackendLevelRangeMaxDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelRangeMaxDriver(cIPCSoftControlSettingBackend* editor);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cIPCSoftControlSettingBackend* mEditor;
};

class cIPCSoftControlSettingBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY coreChanged)
    Q_PROPERTY(QList<int> availableFunctions READ availableFunctions NOTIFY coreChanged)
    Q_PROPERTY(int switchIndex READ switchIndex NOTIFY coreChanged)
    Q_PROPERTY(int switchLocation READ switchLocation NOTIFY coreChanged)
    Q_PROPERTY(bool isPress READ isPress NOTIFY coreChanged)
    Q_PROPERTY(bool isRelease READ isRelease NOTIFY coreChanged)
    Q_PROPERTY(bool isLED READ isLED NOTIFY coreChanged)
    Q_PROPERTY(bool usesInputChannel READ usesInputChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneChannel READ usesZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneFromChannel READ usesZoneFromChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneToChannel READ usesZoneToChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesGroupChannel READ usesGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesMIDI READ usesMIDI NOTIFY coreChanged)
    Q_PROPERTY(bool usesLayer READ usesLayer NOTIFY coreChanged)
    Q_PROPERTY(bool usesScene READ usesScene NOTIFY coreChanged)
    Q_PROPERTY(bool usesInvertMute READ usesInvertMute NOTIFY coreChanged)
    Q_PROPERTY(bool usesMuteType READ usesMuteType NOTIFY coreChanged)
    Q_PROPERTY(bool usesAudioPlayer READ usesAudioPlayer NOTIFY coreChanged)
    Q_PROPERTY(bool usesLevelSensing READ usesLevelSensing NOTIFY coreChanged)
    Q_PROPERTY(bool usesLevelRangeMin READ usesLevelRangeMin NOTIFY coreChanged)
    Q_PROPERTY(bool usesLevelRangeMax READ usesLevelRangeMax NOTIFY coreChanged)
    Q_PROPERTY(bool usesMinusInfMin READ usesMinusInfMin NOTIFY coreChanged)
    Q_PROPERTY(bool usesPagingZones READ usesPagingZones NOTIFY coreChanged)
    Q_PROPERTY(int maxInputChannel READ maxInputChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxZoneChannel READ maxZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxGroupChannel READ maxGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxLayer READ maxLayer NOTIFY coreChanged)
    Q_PROPERTY(int maxScene READ maxScene NOTIFY coreChanged)
    Q_PROPERTY(int levelSensingLimitMin READ levelSensingLimitMin CONSTANT)
    Q_PROPERTY(int levelSensingLimitMax READ levelSensingLimitMax CONSTANT)
    Q_PROPERTY(int functionIndex READ functionIndex WRITE setFunctionIndex NOTIFY functionIndexChanged)
    Q_PROPERTY(bool showOnlyPress READ showOnlyPress NOTIFY functionIndexChanged)
    Q_PROPERTY(int inputChannel READ inputChannel WRITE setInputChannel NOTIFY inputChannelChanged)
    Q_PROPERTY(int zoneChannel READ zoneChannel WRITE setZoneChannel NOTIFY zoneChannelChanged)
    Q_PROPERTY(int zoneFromChannel READ zoneFromChannel WRITE setZoneFromChannel NOTIFY zoneFromChannelChanged)
    Q_PROPERTY(int zoneToChannel READ zoneToChannel WRITE setZoneToChannel NOTIFY zoneToChannelChanged)
    Q_PROPERTY(int groupChannel READ groupChannel WRITE setGroupChannel NOTIFY groupChannelChanged)
    Q_PROPERTY(QList<int> midi READ midi WRITE setMidi NOTIFY midiChanged)
    Q_PROPERTY(int layerIndex READ layerIndex WRITE setLayerIndex NOTIFY layerIndexChanged)
    Q_PROPERTY(int sceneIndex READ sceneIndex WRITE setSceneIndex NOTIFY sceneIndexChanged)
    Q_PROPERTY(bool invertMute READ invertMute WRITE setInvertMute NOTIFY invertMuteChanged)
    Q_PROPERTY(int audioTrackIndex READ audioTrackIndex WRITE setAudioTrackIndex NOTIFY audioTrackIndexChanged)
    Q_PROPERTY(int audioTrackMode READ audioTrackMode WRITE setAudioTrackMode NOTIFY audioTrackModeChanged)
    Q_PROPERTY(int levelSensingMeter READ levelSensingMeter WRITE setLevelSensingMeter NOTIFY
                   levelSensingMeterChanged)
    Q_PROPERTY(int levelSensingOn READ levelSensingOn WRITE setLevelSensingOn NOTIFY levelSensingOnChanged)
    Q_PROPERTY(int levelSensingOff READ levelSensingOff WRITE setLevelSensingOff NOTIFY levelSensingOffChanged)
    Q_PROPERTY(int levelSensingHold READ levelSensingHold WRITE setLevelSensingHold NOTIFY levelSensingHoldChanged)
    Q_PROPERTY(int muteType READ muteType WRITE setMuteType NOTIFY muteTypeChanged)
    Q_PROPERTY(bool pressSetsLED READ pressSetsLED WRITE setPressSetsLED NOTIFY pressSetsLEDChanged)
    Q_PROPERTY(bool minusInfMin READ minusInfMin WRITE setMinusInfMin NOTIFY minusInfMinChanged)
    Q_PROPERTY(int levelRangeMin READ levelRangeMin WRITE setLevelRangeMin NOTIFY levelRangeMinChanged)
    Q_PROPERTY(int levelRangeMax READ levelRangeMax WRITE setLevelRangeMax NOTIFY levelRangeMaxChanged)
    Q_PROPERTY(QString pagingZonesLabel READ pagingZonesLabel NOTIFY pagingZonesLabelChanged)
    Q_PROPERTY(cAdaptingCCDriver* levelSensingOnDriver READ levelSensingOnDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelSensingOffDriver READ levelSensingOffDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelSensingHoldDriver READ levelSensingHoldDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelRangeMinDriver READ levelRangeMinDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelRangeMaxDriver READ levelRangeMaxDriver CONSTANT)

public:
    enum eSoftControlType { SOFT_CONTROL_PRESS = 0, SOFT_CONTROL_RELEASE = 1, SOFT_CONTROL_LED = 2 };
    Q_ENUM(eSoftControlType)

    // Grid ids of the selection pop-ups (gridItemChosen's first argument).
    enum eGridId {
        INPUT_GRID = 0,
        ZONE_GRID = 1,
        GROUP_GRID = 2,
        SCENE_GRID = 3,
        ZONE_FROM_GRID = 4,
        ZONE_TO_GRID = 5,
        TRACK_GRID = 6
    };

    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_GROUPS = 32;
    static constexpr int NUMBER_OF_SCENES = 100;
    static constexpr int NUMBER_OF_PAGING_ZONES = cSoftControlSetting::NUMBER_OF_PAGING_ZONES;
    static constexpr int LEVEL_SENSING_LIMIT_MIN = 0x4200; // -62 dB as shown
    static constexpr int LEVEL_SENSING_LIMIT_MAX = 0x9200; // +18 dB as shown; a record value of 0
    static constexpr int LEVEL_SENSING_OFFSET = 0x9200;    // editor value = record value + this
    static constexpr int LEVEL_RANGE_LIMIT_MIN = 0x4400;   // -60 dB
    static constexpr int LEVEL_RANGE_LIMIT_MAX = 0x8A00;   // +10 dB
    static constexpr int LEVEL_SENSING_HOLD_MAX = 250;     // meter updates
    // The most external-control bytes an edit may hold: one below the
    // record's 50, which the editor never fills.
    static constexpr int MAX_MIDI_BYTES = cSoftControlSetting::MAX_MIDI_STRING_LENGTH - 1;

    cIPCSoftControlSettingBackend(cSystemManager& manager, cIPCUnitManager& unitManager);
    ~cIPCSoftControlSettingBackend() override;

    void setFromSoftControlSetting(nSystemManagerControllers::eControllerType type, int switchIndex,
                                   int switchLocation, eSoftControlType kind, const cSoftControlSetting& setting,
                                   bool pressSetsLED);
    void disable();
    // The record the editor's values stand for (a default record for
    // Unused or an unknown code).
    cSoftControlSetting ToSetting() const;

    bool active() const { return mSwitchIndex >= 0; }
    QList<int> availableFunctions() const { return mAvailableFunctions; }
    int switchIndex() const { return mSwitchIndex; }
    int switchLocation() const { return mSwitchLocation; }
    eSoftControlType kind() const { return mKind; }
    bool isPress() const { return mKind == SOFT_CONTROL_PRESS; }
    bool isRelease() const { return mKind == SOFT_CONTROL_RELEASE; }
    bool isLED() const { return mKind == SOFT_CONTROL_LED; }
    bool usesInputChannel() const { return mUsesInputChannel; }
    bool usesZoneChannel() const { return mUsesZoneChannel; }
    bool usesZoneFromChannel() const { return mUsesZoneFromChannel; }
    bool usesZoneToChannel() const { return mUsesZoneToChannel; }
    bool usesGroupChannel() const { return mUsesGroupChannel; }
    bool usesMIDI() const { return mUsesMIDI; }
    bool usesLayer() const { return mUsesLayer; }
    bool usesScene() const { return mUsesScene; }
    bool usesInvertMute() const { return mUsesInvertMute; }
    bool usesMuteType() const { return mUsesMuteType; }
    bool usesAudioPlayer() const { return mUsesAudioPlayer; }
    bool usesLevelSensing() const { return mUsesLevelSensing; }
    bool usesLevelRangeMin() const { return mUsesLevelRangeMin; }
    bool usesLevelRangeMax() const { return mUsesLevelRangeMax; }
    bool usesMinusInfMin() const { return mUsesMinusInfMin; }
    bool usesPagingZones() const { return mUsesPagingZones; }
    int maxInputChannel() const { return mMaxInputChannel; }
    int maxZoneChannel() const { return mMaxZoneChannel; }
    int maxGroupChannel() const { return mMaxGroupChannel; }
    int maxLayer() const { return mMaxLayer; }
    int maxScene() const { return mMaxScene; }
    int levelSensingLimitMin() const { return LEVEL_SENSING_LIMIT_MIN; }
    int levelSensingLimitMax() const { return LEVEL_SENSING_LIMIT_MAX; }

    int functionIndex() const { return mFunctionIndex; }
    bool showOnlyPress() const { return mFunctionIndex == cSoftControlSetting::PAGING; }
    int inputChannel() const { return mInputChannel; }
    int zoneChannel() const { return mZoneChannel; }
    int zoneFromChannel() const { return mZoneFromChannel; }
    int zoneToChannel() const { return mZoneToChannel; }
    int groupChannel() const { return mGroupChannel; }
    QList<int> midi() const { return mMIDI; }
    int layerIndex() const { return mLayerIndex; }
    int sceneIndex() const { return mSceneIndex; }
    bool invertMute() const { return mInvertMute; }
    int audioTrackIndex() const { return mAudioTrackIndex; }
    int audioTrackMode() const { return mAudioTrackMode; }
    int levelSensingMeter() const { return mLevelSensingMeter; }
    int levelSensingOn() const { return mLevelSensingOn; }
    int levelSensingOff() const { return mLevelSensingOff; }
    int levelSensingHold() const { return mLevelSensingHold; }
    int muteType() const { return mMuteType; }
    bool pressSetsLED() const { return mPressSetsLED; }
    bool minusInfMin() const { return mMinusInfMin; }
    int levelRangeMin() const { return mLevelRangeMin; }
    int levelRangeMax() const { return mLevelRangeMax; }
    QString pagingZonesLabel() const;
    QList<bool> pagingZones() const { return mPagingZones; }

    cAdaptingCCDriver* levelSensingOnDriver() const { return mLevelSensingOnDriver; }
    cAdaptingCCDriver* levelSensingOffDriver() const { return mLevelSensingOffDriver; }
    cAdaptingCCDriver* levelSensingHoldDriver() const { return mLevelSensingHoldDriver; }
    cAdaptingCCDriver* levelRangeMinDriver() const { return mLevelRangeMinDriver; }
    cAdaptingCCDriver* levelRangeMaxDriver() const { return mLevelRangeMaxDriver; }

    void setFunctionIndex(int value);
    void setInputChannel(int value);
    void setZoneChannel(int value);
    void setZoneFromChannel(int value);
    void setZoneToChannel(int value);
    void setGroupChannel(int value);
    // Refused (nothing stored, false) when the list holds more than
    // MAX_MIDI_BYTES; the page says why.
    bool setMidi(const QList<int>& value);
    void setLayerIndex(int value);
    void setSceneIndex(int value);
    void setInvertMute(bool value);
    void setAudioTrackIndex(int value);
    void setAudioTrackMode(int value);
    void setLevelSensingMeter(int value);
    void setLevelSensingOn(int value);
    void setLevelSensingOff(int value);
    // Compared and stored as the integer part of the value.
    void setLevelSensingHold(double value);
    void setMuteType(int value);
    void setPressSetsLED(bool value);
    void setMinusInfMin(bool value);
    void setLevelRangeMin(int value);
    void setLevelRangeMax(int value);

    Q_INVOKABLE QString functionLabelForFunctionType(int function) const;
    Q_INVOKABLE cGridSelectionTabsBackend* createInputChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneChannelGridSelection(int GridType = ZONE_GRID);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneFromChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneToChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createGroupChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createPagingZonesGridSelection();
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);
    Q_INVOKABLE void gridItemsChosen(int GridType, QList<int> Params);

    // For the slot mirror.
    bool validForLED() const;
    static bool ValidForLED(int function);
    // Copies the low byte of each entry into bytes (room for 50) and returns
    // the count; a list longer than MAX_MIDI_BYTES is cut to it with a trace.
    static UBYTE ExtractMIDI(const QList<int>& list, UBYTE* bytes);
    static QList<int> ConvertMIDIFromSetting(const UBYTE* bytes, int count);
    void ApplyPagingZonesToSimpleArray(bool* zones) const;
    void SetPagingZones(const bool* zones);
    void ResetPagingZones();
    // A zone counts as selected when the array is given and its flag set,
    // or else when the list is given and its flag set.
    static QString PagingZonesLabel(const bool* zones, const QList<bool>* list);
    static QList<int> FunctionsOffered(nSystemManagerControllers::eControllerType type, eSoftControlType kind);

signals:
    void coreChanged();
    void functionIndexChanged();
    void inputChannelChanged();
    void zoneChannelChanged();
    void zoneFromChannelChanged();
    void zoneToChannelChanged();
    void groupChannelChanged();
    void midiChanged();
    void layerIndexChanged();
    void sceneIndexChanged();
    void invertMuteChanged();
    void audioTrackIndexChanged();
    void audioTrackModeChanged();
    void levelSensingOnChanged();
    void levelSensingOffChanged();
    void levelSensingHoldChanged();
    void levelSensingMeterChanged();
    void pressSetsLEDChanged();
    void muteTypeChanged();
    void minusInfMinChanged();
    void levelRangeMinChanged();
    void levelRangeMaxChanged();
    void pagingZonesLabelChanged();

private:
    void ResetValues();
    void ClearUses();
    // Rows and limits of a function; mute rows by the loading or the
    // choosing rule.
    void SetRows(int function, bool loading);
    void EmitAll();
    void Apply();
    // Stores value in member when it differs: emit, apply. False when equal.
    bool SetInt(int& member, int value, void (cIPCSoftControlSettingBackend::*signal)());
    bool SetBool(bool& member, bool value, void (cIPCSoftControlSettingBackend::*signal)());
    cGridSelectionTabsBackend* CreateChannelGrid(int gridId, const QString& title, const QString& page, bool zones,
                                                 int highlighted, bool multiple);
    int NumberOfZones() const;

    cSystemManager& mManager;
    cIPCUnitManager& mUnitManager;
    QList<int> mAvailableFunctions;
    int mSwitchIndex = -1;
    int mSwitchLocation = -1;
    bool mUsesInputChannel = false;
    bool mUsesZoneChannel = false;
    bool mUsesZoneFromChannel = false;
    bool mUsesZoneToChannel = false;
    bool mUsesGroupChannel = false;
    bool mUsesMIDI = false;
    bool mUsesLayer = false;
    bool mUsesScene = false;
    bool mUsesInvertMute = false;
    bool mUsesMuteType = false;
    bool mUsesAudioPlayer = false;
    bool mUsesLevelSensing = false;
    bool mUsesLevelRangeMin = false;
    bool mUsesLevelRangeMax = false;
    bool mUsesMinusInfMin = false;
    bool mUsesPagingZones = false;
    int mMaxInputChannel = 0;
    int mMaxZoneChannel = 0;
    int mMaxGroupChannel = 0;
    int mMaxLayer = 0;
    int mMaxScene = 0;
    int mFunctionIndex = 0;
    int mInputChannel = 0;
    int mZoneChannel = 0;
    int mZoneFromChannel = 0;
    int mZoneToChannel = 0;
    int mGroupChannel = 0;
    QList<int> mMIDI;
    int mLayerIndex = 0;
    int mSceneIndex = 0;
    bool mInvertMute = false;
    int mAudioTrackIndex = -1;
    int mAudioTrackMode = 0;
    int mLevelSensingMeter = 1;
    int mLevelSensingOn = LEVEL_SENSING_LIMIT_MAX;
    int mLevelSensingOff = LEVEL_SENSING_LIMIT_MIN;
    int mLevelSensingHold = 0;
    int mMuteType = 0;
    eSoftControlType mKind = SOFT_CONTROL_PRESS;
    // The slot's controller type as last loaded.
    nSystemManagerControllers::eControllerType mSlotType = nSystemManagerControllers::INTERNAL_GPIO_TYPE;
    bool mPressSetsLED = true;
    bool mMinusInfMin = false;
    int mLevelRangeMin = 0;
    int mLevelRangeMax = 0;
    QList<bool> mPagingZones;
    cAdaptingCCDriver* mLevelSensingOnDriver;
    cAdaptingCCDriver* mLevelSensingOffDriver;
    cAdaptingCCDriver* mLevelSensingHoldDriver;
    cAdaptingCCDriver* mLevelRangeMinDriver;
    cAdaptingCCDriver* mLevelRangeMaxDriver;
};
