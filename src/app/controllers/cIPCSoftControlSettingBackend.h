#pragma once
// The page's editor of one soft-control setting (press, release or LED) of
// the switch being configured in a controller slot. It holds no copy of the
// record: its values are the record's fields in the form the page needs,
// and every edit is handed at once to the slot mirror, which rebuilds the
// record from them, stores it and sends it to the unit. The channel rows and
// pop-ups are cIPCControlSettingBackendBase's.
//
// Level-sensing thresholds: the record holds a signed level in 1/256 dB
// (-20480 to 0); the editor holds it + 37376 (0x9200), so that the page's
// gain display (0x8000 = 0 dB) shows the range as -62 dB to +18 dB.
//
// Threads: GUI thread only (QML and the mirror's queued slots).

#include "controllers/cIPCControlSettingBackendBase.h"
#include "cSoftControlSetting.h"
#include "controllers/nSystemManagerControllers.h"

class cIPCSoftControlSettingBackend : public cIPCControlSettingBackendBase
{
    Q_OBJECT
    Q_PROPERTY(int switchIndex READ switchIndex NOTIFY coreChanged)
    Q_PROPERTY(int switchLocation READ switchLocation NOTIFY coreChanged)
    Q_PROPERTY(bool isPress READ isPress NOTIFY coreChanged)
    Q_PROPERTY(bool isRelease READ isRelease NOTIFY coreChanged)
    Q_PROPERTY(bool isLED READ isLED NOTIFY coreChanged)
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
    Q_PROPERTY(int maxLayer READ maxLayer NOTIFY coreChanged)
    Q_PROPERTY(int levelSensingLimitMin READ levelSensingLimitMin CONSTANT)
    Q_PROPERTY(int levelSensingLimitMax READ levelSensingLimitMax CONSTANT)
    Q_PROPERTY(bool showOnlyPress READ showOnlyPress NOTIFY functionIndexChanged)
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

    // Grid ids of the editor's other pop-ups (after the channel ones).
    enum eGridId { SCENE_GRID = 3, ZONE_FROM_GRID = 4, ZONE_TO_GRID = 5, TRACK_GRID = 6 };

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
    // The record the editor's values stand for (a default record for
    // Unused or an unknown code).
    cSoftControlSetting ToSetting() const;

    int switchIndex() const { return mControlIndex; }
    int switchLocation() const { return mControlLocation; }
    eSoftControlType kind() const { return mKind; }
    bool isPress() const { return mKind == SOFT_CONTROL_PRESS; }
    bool isRelease() const { return mKind == SOFT_CONTROL_RELEASE; }
    bool isLED() const { return mKind == SOFT_CONTROL_LED; }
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
    int maxLayer() const { return mMaxLayer; }
    int levelSensingLimitMin() const { return LEVEL_SENSING_LIMIT_MIN; }
    int levelSensingLimitMax() const { return LEVEL_SENSING_LIMIT_MAX; }

    bool showOnlyPress() const { return mFunctionIndex == cSoftControlSetting::PAGING; }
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
    int levelRangeMin() const { return mLevelRangeMin; }
    int levelRangeMax() const { return mLevelRangeMax; }
    QString pagingZonesLabel() const;
    QList<bool> pagingZones() const { return mPagingZones; }

    cAdaptingCCDriver* levelSensingOnDriver() const { return mLevelSensingOnDriver; }
    cAdaptingCCDriver* levelSensingOffDriver() const { return mLevelSensingOffDriver; }
    cAdaptingCCDriver* levelSensingHoldDriver() const { return mLevelSensingHoldDriver; }
    cAdaptingCCDriver* levelRangeMinDriver() const { return mLevelRangeMinDriver; }
    cAdaptingCCDriver* levelRangeMaxDriver() const { return mLevelRangeMaxDriver; }

    void setFunctionIndex(int value) override;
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
    void setLevelRangeMin(int value);
    void setLevelRangeMax(int value);

    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createPagingZonesGridSelection();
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
    void levelRangeMinChanged();
    void levelRangeMaxChanged();
    void pagingZonesLabelChanged();

private:
    void ClearRows() override;
    void ResetValues() override;
    // Rows and limits of a function; mute rows by the loading or the
    // choosing rule.
    void SetRows(int function, bool loading);
    void EmitValues() override;
    void Apply() override;
    void OtherGridChosen(int gridType, int value) override;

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
    int mMaxLayer = 0;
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
    int mLevelRangeMin = 0;
    int mLevelRangeMax = 0;
    QList<bool> mPagingZones;
    cAdaptingCCDriver* mLevelSensingOnDriver;
    cAdaptingCCDriver* mLevelSensingOffDriver;
    cAdaptingCCDriver* mLevelSensingHoldDriver;
    cAdaptingCCDriver* mLevelRangeMinDriver;
    cAdaptingCCDriver* mLevelRangeMaxDriver;
};
