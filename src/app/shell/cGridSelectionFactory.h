#pragma once
// The selection pop-ups shared by several pages: scenes, playback tracks, a
// number from a range, and the outputs whose polarity is inverted. Each
// factory returns a new pop-up model without parent (its tabs and items are
// its children) for QML to own. GUI thread.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class cAudioPlaybackBackend;
class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;

class cGridSelectionFactory
{
public:
    static constexpr int NUMBER_OF_SCENES = 500;
    static constexpr int SCENES_PER_TAB = 50;
    static constexpr int TRACKS_PER_PAGE = 32;
    // Parameters of "SM Output Polarity": local outputs, then Tandem, then
    // I/O port outputs.
    static constexpr int POLARITY_HUB_PARAMETERS = 12 + 128 + 128;

    struct sTrack {
        QString mName;
        int mUniqueIndex = 0;
    };

    cGridSelectionFactory() = delete;

    // sceneHasData and sceneLabel answer for a scene index (0 to 499).
    static cGridSelectionTabsBackend* CreateSceneGridSelection(
        const QString& title, QObject* resultObject, int gridType, int currentScene, bool withNone,
        bool noneActive, bool allScenes, bool several, const std::function<bool(int)>& sceneHasData,
        const std::function<QString(int)>& sceneLabel);
    // The playback backend's track list (none without a backend).
    static QList<sTrack> TracksOf(const cAudioPlaybackBackend* playback);
    // noneChoice, when given, is the top-level choice that reports track 0,
    // offered even when there are no tracks.
    static cGridSelectionTabsBackend* CreateTrackGridSelection(QObject* resultObject, int gridId,
                                                               int currentUniqueIndex,
                                                               const QList<sTrack>& tracks,
                                                               const QString& noneChoice = QString());
    static cGridSelectionTabsBackend* CreateGenericNumberedGridSelection(
        QObject* resultObject, const QString& title, int gridId, int min, int max, int columns,
        int currentValue, bool evenOnly);
    // resultObject receives gridItemsChanged; the items start from the
    // hub's present flags.
    static cGridSelectionTabsBackend* CreateOutputPolaritySelection(QObject* resultObject,
                                                                    cParamHub* polarityHub);
    // The result of the polarity pop-up: item i's patch type and output at
    // params 2i and 2i + 1; incomplete pairs and other patch types skipped.
    static void ApplyOutputPolarityChanges(cParamHub* polarityHub, const QList<int>& params,
                                           const QList<bool>& states);
    // The bool driver of an output's polarity: patch type 4 (12 local
    // outputs), 6 (128 Tandem) or 7 (128 I/O port); null otherwise.
    static cParamHubBoolDriver* OutputPolarityDriver(cParamHub* polarityHub, int patchType, int index);
    // The hub parameter of that output, or 0.
    static int OutputPolarityParameter(int patchType, int index);
};
