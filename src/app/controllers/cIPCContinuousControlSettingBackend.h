#pragma once
// The page's editor of the continuous-control setting (rotary or fader) being
// configured in a controller slot. The slot mirror makes one when it is built
// and keeps it: it loads it when a control is chosen, reloads it when the
// unit reports a change of that control and disables it otherwise. Every edit
// is handed at once to the mirror, which rebuilds the record from the
// editor's values, stores it and sends it to the unit. The channel rows and
// pop-ups are cIPCControlSettingBackendBase's.
//
// Levels are UWORD gain values (0x8000 = 0 dB); the preset range is held as
// 0-based scene numbers (the record holds them times 100).
//
// Threads: GUI thread only.

#include "controllers/cIPCControlSettingBackendBase.h"
#include "cIPCtlrContinuousControllerSetting.h"

class cIPCContinuousControlSettingBackend : public cIPCControlSettingBackendBase
{
    Q_OBJECT
    Q_PROPERTY(int ccIndex READ ccIndex NOTIFY coreChanged)
    Q_PROPERTY(int ccLocation READ ccLocation NOTIFY coreChanged)
    Q_PROPERTY(bool usesSceneRange READ usesSceneRange NOTIFY coreChanged)
    Q_PROPERTY(int sceneIndexLow READ sceneIndexLow WRITE setSceneIndexLow NOTIFY sceneIndexLowChanged)
    Q_PROPERTY(int sceneIndexHigh READ sceneIndexHigh WRITE setSceneIndexHigh NOTIFY sceneIndexHighChanged)
    Q_PROPERTY(bool usesAudioLevels READ usesAudioLevels NOTIFY coreChanged)
    Q_PROPERTY(bool audioTaper READ audioTaper WRITE setAudioTaper NOTIFY audioTaperChanged)
    Q_PROPERTY(int audioRangeLimitMin READ audioRangeLimitMin NOTIFY coreChanged)
    Q_PROPERTY(int audioRangeLimitMax READ audioRangeLimitMax NOTIFY coreChanged)
    Q_PROPERTY(int audioRangeMin READ audioRangeMin WRITE setAudioRangeMin NOTIFY audioRangeMinChanged)
    Q_PROPERTY(int audioRangeMax READ audioRangeMax WRITE setAudioRangeMax NOTIFY audioRangeMaxChanged)
    Q_PROPERTY(cAdaptingCCDriver* audioRangeMinDriver READ audioRangeMinDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* audioRangeMaxDriver READ audioRangeMaxDriver CONSTANT)
    Q_PROPERTY(bool showValuesOnDisplay READ showValuesOnDisplay WRITE setShowValuesOnDisplay NOTIFY
                   showValuesOnDisplayChanged)

public:
    // Grid ids of the editor's other pop-ups (after the channel ones).
    enum eGridId { SCENE_LOW_GRID = 3, SCENE_HIGH_GRID = 4, ZONE_FROM_GRID = 5, ZONE_TO_GRID = 6 };
    static constexpr int AUDIO_RANGE_LIMIT_MIN = 0x4500; // -59 dB
    static constexpr int AUDIO_RANGE_LIMIT_MAX = 0x8A00; // +10 dB
    // The preset range covers at most this many scenes.
    static constexpr int MAX_SCENES_IN_RANGE = 20;
    static constexpr int SCENE_RANGE_FACTOR = 100;

    cIPCContinuousControlSettingBackend(cSystemManager& manager, cIPCUnitManager& unitManager);

    void setFromContinuousControlSetting(int ccIndex, int ccLocation,
                                         const cIPCtlrContinuousControllerSetting& setting);
    // The record the editor's values stand for.
    cIPCtlrContinuousControllerSetting ToSetting() const;

    int ccIndex() const { return mControlIndex; }
    int ccLocation() const { return mControlLocation; }
    bool usesAudioLevels() const { return mUsesAudioLevels; }
    bool usesSceneRange() const { return mUsesSceneRange; }
    int audioRangeLimitMin() const { return mAudioRangeLimitMin; }
    int audioRangeLimitMax() const { return mAudioRangeLimitMax; }
    int sceneIndexLow() const { return mSceneIndexLow; }
    int sceneIndexHigh() const { return mSceneIndexHigh; }
    bool audioTaper() const { return mAudioTaper; }
    int audioRangeMin() const { return mAudioRangeMin; }
    int audioRangeMax() const { return mAudioRangeMax; }
    bool showValuesOnDisplay() const { return mShowValuesOnDisplay; }
    cAdaptingCCDriver* audioRangeMinDriver() const { return mAudioRangeMinDriver; }
    cAdaptingCCDriver* audioRangeMaxDriver() const { return mAudioRangeMaxDriver; }

    // Every choice starts from the same defaults; nothing carries over.
    void setFunctionIndex(int value) override;
    void setSceneIndexLow(int value);
    void setSceneIndexHigh(int value);
    void setAudioTaper(bool value);
    void setAudioRangeMin(int value);
    void setAudioRangeMax(int value);
    void setShowValuesOnDisplay(bool value);

    Q_INVOKABLE cGridSelectionTabsBackend* createSceneLowGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneHighGridSelection();

signals:
    void sceneIndexLowChanged();
    void sceneIndexHighChanged();
    void audioTaperChanged();
    void audioRangeMinChanged();
    void audioRangeMaxChanged();
    void showValuesOnDisplayChanged();

private:
    void ClearRows() override;
    void ResetValues() override;
    void SetRows(int function);
    void EmitValues() override;
    void Apply() override;
    void OtherGridChosen(int gridType, int value) override;
    // The range rule after the low (or high) scene changed; signals the
    // other one when it moves.
    void KeepRangeAfterLow();
    void KeepRangeAfterHigh();

    bool mUsesAudioLevels = false;
    bool mUsesSceneRange = false;
    int mAudioRangeLimitMin = AUDIO_RANGE_LIMIT_MIN;
    int mAudioRangeLimitMax = AUDIO_RANGE_LIMIT_MAX;
    int mSceneIndexLow = 0;
    int mSceneIndexHigh = 0;
    bool mAudioTaper = false;
    int mAudioRangeMin = 0;
    int mAudioRangeMax = 0;
    bool mShowValuesOnDisplay = false;
    cAdaptingCCDriver* mAudioRangeMinDriver;
    cAdaptingCCDriver* mAudioRangeMaxDriver;
};
