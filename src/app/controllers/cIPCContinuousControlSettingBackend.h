#pragma once
// The page's editor of the continuous-control setting (rotary or fader) being
// configured in a controller slot. The slot mirror makes one when it is built
// and keeps it: it loads it when a control is chosen, reloads it when the
// unit reports a change of that control and disables it otherwise. Every edit
// is handed at once to the mirror, which rebuilds the record from the
// editor's values, stores it and sends it to the unit.
//
// Levels are UWORD gain values (0x8000 = 0 dB); the preset range is held as
// 0-based scene numbers (the record holds them times 100).
//
// Threads: GUI thread only.

#include "routing/cAdaptingCCDriver.h"
#include "cIPCtlrContinuousControllerSetting.h"

#include <QList>
#include <QObject>
#include <QString>

class cGridSelectionTabsBackend;
class cIPCContinuousControlSettingBackend;
class cIPCUnitManager;
class cSystemManager;

class cSettingBackendAudioRangeMinDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendAudioRangeMinDriver(cIPCContinuousControlSettingBackend* editor);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cIPCContinuousControlSettingBackend* mEditor;
};

class cSettingBackendAudioRangeMaxDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendAudioRangeMaxDriver(cIPCContinuousControlSettingBackend* editor);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cIPCContinuousControlSettingBackend* mEditor;
};

class cIPCContinuousControlSettingBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY coreChanged)
    Q_PROPERTY(QList<int> availableFunctions READ availableFunctions NOTIFY coreChanged)
    Q_PROPERTY(int ccIndex READ ccIndex NOTIFY coreChanged)
    Q_PROPERTY(int ccLocation READ ccLocation NOTIFY coreChanged)
    Q_PROPERTY(bool usesInputChannel READ usesInputChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneChannel READ usesZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneFromChannel READ usesZoneFromChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneToChannel READ usesZoneToChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesGroupChannel READ usesGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesAudioLevels READ usesAudioLevels NOTIFY coreChanged)
    Q_PROPERTY(bool usesSceneRange READ usesSceneRange NOTIFY coreChanged)
    Q_PROPERTY(int maxInputChannel READ maxInputChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxZoneChannel READ maxZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxGroupChannel READ maxGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxScene READ maxScene NOTIFY coreChanged)
    Q_PROPERTY(int audioRangeLimitMin READ audioRangeLimitMin NOTIFY coreChanged)
    Q_PROPERTY(int audioRangeLimitMax READ audioRangeLimitMax NOTIFY coreChanged)
    Q_PROPERTY(int functionIndex READ functionIndex WRITE setFunctionIndex NOTIFY functionIndexChanged)
    Q_PROPERTY(int inputChannel READ inputChannel WRITE setInputChannel NOTIFY inputChannelChanged)
    Q_PROPERTY(int zoneChannel READ zoneChannel WRITE setZoneChannel NOTIFY zoneChannelChanged)
    Q_PROPERTY(int zoneFromChannel READ zoneFromChannel WRITE setZoneFromChannel NOTIFY zoneFromChannelChanged)
    Q_PROPERTY(int zoneToChannel READ zoneToChannel WRITE setZoneToChannel NOTIFY zoneToChannelChanged)
    Q_PROPERTY(int groupChannel READ groupChannel WRITE setGroupChannel NOTIFY groupChannelChanged)
    Q_PROPERTY(int sceneIndexLow READ sceneIndexLow WRITE setSceneIndexLow NOTIFY sceneIndexLowChanged)
    Q_PROPERTY(int sceneIndexHigh READ sceneIndexHigh WRITE setSceneIndexHigh NOTIFY sceneIndexHighChanged)
    Q_PROPERTY(bool audioTaper READ audioTaper WRITE setAudioTaper NOTIFY audioTaperChanged)
    Q_PROPERTY(bool minusInfMin READ minusInfMin WRITE setMinusInfMin NOTIFY minusInfMinChanged)
    Q_PROPERTY(int audioRangeMin READ audioRangeMin WRITE setAudioRangeMin NOTIFY audioRangeMinChanged)
    Q_PROPERTY(int audioRangeMax READ audioRangeMax WRITE setAudioRangeMax NOTIFY audioRangeMaxChanged)
    Q_PROPERTY(bool showValuesOnDisplay READ showValuesOnDisplay WRITE setShowValuesOnDisplay NOTIFY
                   showValuesOnDisplayChanged)
    Q_PROPERTY(cAdaptingCCDriver* audioRangeMinDriver READ audioRangeMinDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* audioRangeMaxDriver READ audioRangeMaxDriver CONSTANT)

public:
    enum eGridId {
        INPUT_GRID = 0,
        ZONE_GRID = 1,
        GROUP_GRID = 2,
        SCENE_LOW_GRID = 3,
        SCENE_HIGH_GRID = 4,
        ZONE_FROM_GRID = 5,
        ZONE_TO_GRID = 6
    };
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_GROUPS = 32;
    static constexpr int NUMBER_OF_SCENES = 100;
    static constexpr int AUDIO_RANGE_LIMIT_MIN = 0x4500; // -59 dB
    static constexpr int AUDIO_RANGE_LIMIT_MAX = 0x8A00; // +10 dB
    // The preset range covers at most this many scenes.
    static constexpr int MAX_SCENES_IN_RANGE = 20;
    static constexpr int SCENE_RANGE_FACTOR = 100;

    cIPCContinuousControlSettingBackend(cSystemManager& manager, cIPCUnitManager& unitManager);

    void setFromContinuousControlSetting(int ccIndex, int ccLocation,
                                         const cIPCtlrContinuousControllerSetting& setting);
    void disable();
    // The record the editor's values stand for.
    cIPCtlrContinuousControllerSetting ToSetting() const;

    bool active() const { return mCCIndex >= 0; }
    QList<int> availableFunctions() const { return mAvailableFunctions; }
    int ccIndex() const { return mCCIndex; }
    int ccLocation() const { return mCCLocation; }
    bool usesInputChannel() const { return mUsesInputChannel; }
    bool usesZoneChannel() const { return mUsesZoneChannel; }
    bool usesZoneFromChannel() const { return mUsesZoneFromChannel; }
    bool usesZoneToChannel() const { return mUsesZoneToChannel; }
    bool usesGroupChannel() const { return mUsesGroupChannel; }
    bool usesAudioLevels() const { return mUsesAudioLevels; }
    bool usesSceneRange() const { return mUsesSceneRange; }
    int maxInputChannel() const { return mMaxInputChannel; }
    int maxZoneChannel() const { return mMaxZoneChannel; }
    int maxGroupChannel() const { return mMaxGroupChannel; }
    int maxScene() const { return mMaxScene; }
    int audioRangeLimitMin() const { return mAudioRangeLimitMin; }
    int audioRangeLimitMax() const { return mAudioRangeLimitMax; }
    int functionIndex() const { return mFunctionIndex; }
    int inputChannel() const { return mInputChannel; }
    int zoneChannel() const { return mZoneChannel; }
    int zoneFromChannel() const { return mZoneFromChannel; }
    int zoneToChannel() const { return mZoneToChannel; }
    int groupChannel() const { return mGroupChannel; }
    int sceneIndexLow() const { return mSceneIndexLow; }
    int sceneIndexHigh() const { return mSceneIndexHigh; }
    bool audioTaper() const { return mAudioTaper; }
    bool minusInfMin() const { return mMinusInfMin; }
    int audioRangeMin() const { return mAudioRangeMin; }
    int audioRangeMax() const { return mAudioRangeMax; }
    bool showValuesOnDisplay() const { return mShowValuesOnDisplay; }
    cAdaptingCCDriver* audioRangeMinDriver() const { return mAudioRangeMinDriver; }
    cAdaptingCCDriver* audioRangeMaxDriver() const { return mAudioRangeMaxDriver; }

    void setFunctionIndex(int value);
    void setInputChannel(int value);
    void setZoneChannel(int value);
    void setZoneFromChannel(int value);
    void setZoneToChannel(int value);
    void setGroupChannel(int value);
    void setSceneIndexLow(int value);
    void setSceneIndexHigh(int value);
    void setAudioTaper(bool value);
    void setMinusInfMin(bool value);
    void setAudioRangeMin(int value);
    void setAudioRangeMax(int value);
    void setShowValuesOnDisplay(bool value);

    Q_INVOKABLE QString functionLabelForFunctionType(int function) const;
    Q_INVOKABLE cGridSelectionTabsBackend* createInputChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneChannelGridSelection(int GridType = ZONE_GRID);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneFromChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneToChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createGroupChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneLowGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneHighGridSelection();
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);

signals:
    void coreChanged();
    void functionIndexChanged();
    void inputChannelChanged();
    void zoneChannelChanged();
    void zoneFromChannelChanged();
    void zoneToChannelChanged();
    void groupChannelChanged();
    void sceneIndexLowChanged();
    void sceneIndexHighChanged();
    void audioTaperChanged();
    void minusInfMinChanged();
    void audioRangeMinChanged();
    void audioRangeMaxChanged();
    void showValuesOnDisplayChanged();

private:
    void ClearRows();
    void ResetValues();
    void SetRows(int function);
    void EmitAll();
    void Apply();
    bool SetInt(int& member, int value, void (cIPCContinuousControlSettingBackend::*signal)());
    bool SetBool(bool& member, bool value, void (cIPCContinuousControlSettingBackend::*signal)());
    // The range rule after the low (or high) scene changed; signals the
    // other one when it moves.
    void KeepRangeAfterLow();
    void KeepRangeAfterHigh();
    cGridSelectionTabsBackend* CreateChannelGrid(int gridId, const QString& title, const QString& page, bool zones,
                                                 int highlighted);

    cSystemManager& mManager;
    cIPCUnitManager& mUnitManager;
    QList<int> mAvailableFunctions;
    int mCCIndex = -1;
    int mCCLocation = -1;
    bool mUsesInputChannel = false;
    bool mUsesZoneChannel = false;
    bool mUsesZoneFromChannel = false;
    bool mUsesZoneToChannel = false;
    bool mUsesGroupChannel = false;
    bool mUsesAudioLevels = false;
    bool mUsesSceneRange = false;
    int mMaxInputChannel = 0;
    int mMaxZoneChannel = 0;
    int mMaxGroupChannel = 0;
    int mMaxScene = 0;
    int mAudioRangeLimitMin = AUDIO_RANGE_LIMIT_MIN;
    int mAudioRangeLimitMax = AUDIO_RANGE_LIMIT_MAX;
    int mFunctionIndex = 0;
    int mInputChannel = 0;
    int mZoneChannel = 0;
    int mZoneFromChannel = 0;
    int mZoneToChannel = 0;
    int mGroupChannel = 0;
    int mSceneIndexLow = 0;
    int mSceneIndexHigh = 0;
    bool mAudioTaper = false;
    bool mMinusInfMin = false;
    int mAudioRangeMin = 0;
    int mAudioRangeMax = 0;
    bool mShowValuesOnDisplay = false;
    cAdaptingCCDriver* mAudioRangeMinDriver;
    cAdaptingCCDriver* mAudioRangeMaxDriver;
};
