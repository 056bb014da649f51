/*
 * Builds tabbed selection popups for scenes, tracks, plain numbers and output polarities, and
 * writes polarity choices back to the hub. Each builder makes one popup, adds its grids in tab
 * order, fills them with items that carry one or two integers identifying the choice, and returns
 * it. The polarity popup and the code that applies its changes share one table, which turns an
 * output type and a zero-based index into a hub parameter. No state is kept between calls, so hub
 * and lists come in as arguments each time.
 */
#include "cGridSelectionFactory.h"

#include "TBNetTypes.h"
#include "audio/cAudioPlaybackBackend.h"
#include "cChannelMapperDiscovery.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"

namespace {
constexpr int MIN_WIDTH = 200;
constexpr int MIN_HEIGHT = 100;
constexpr int MIN_PIXEL_SIZE = 10;

// One row per polarity tab: its title, the output type its items carry, the number of outputs and
// the parameter of the first.
struct sPolarityKind {
    const char* mTitle;
    int mPatchType;
    int mOutputs;
    int mFirstParameter;
};
// The parameter ranges follow each other without gaps: offsets 0-11, 12-139 and 140-267. A changed
// output count must therefore move the first parameter of every later row. Row order is also tab
// order.
const sPolarityKind POLARITY_KINDS[] = {
    {"Local Outputs", cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 12, PARAMETER_BASE + 0},
    {"Tandem Outputs", cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 128, PARAMETER_BASE + 12},
    {"I/O Port Outputs", cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 128, PARAMETER_BASE + 140},
};
} // namespace

cGridSelectionTabsBackend* cGridSelectionFactory::CreateSceneGridSelection(
    const QString& title, QObject* resultObject, int gridType, int currentScene, bool withNone,
    bool noneActive, bool allScenes, bool several, const std::function<bool(int)>& sceneHasData,
    const std::function<QString(int)>& sceneLabel)
{
    const int blocks = NUMBER_OF_SCENES / SCENES_PER_TAB;
    // A missing sceneHasData counts as no scene having data, so without allScenes no block gets a
    // tab.
    auto hasData = [&](int scene) { return sceneHasData && sceneHasData(scene); };
    // Which blocks get a tab, and the tab to open on: the number of tabs made
    // before the current scene's block.
    QList<bool> tabbed;
    int initialTab = 0;
    int tabs = 0;
    for (int b = 0; b < blocks; ++b) {
        const int first = b * SCENES_PER_TAB;
        // Taken before this block's own tab is counted, because blocks without a tab shift the
        // numbering: if only the first and third blocks are shown, a current scene in the third
        // opens tab 1, not 2.
        if (currentScene >= first && currentScene < first + SCENES_PER_TAB)
            initialTab = tabs;
        bool show = allScenes;
        // Stops at the first scene with data, since one is enough to show the block.
        for (int s = first; !show && s < first + SCENES_PER_TAB; ++s)
            show = hasData(s);
        tabbed.append(show);
        if (show)
            ++tabs;
    }

    auto* popup = new cGridSelectionTabsBackend(
        nullptr, gridType,
        several ? cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM
                : cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
        title, resultObject, initialTab, withNone ? QString("None") : QString(), noneActive, -1, -1,
        MIN_WIDTH, MIN_HEIGHT);
    for (int b = 0; b < blocks; ++b) {
        if (!tabbed.at(b))
            continue;
        const int first = b * SCENES_PER_TAB;
        cGridSelectionBackend* tab = popup->AddGrid(
            QString("%1-%2").arg(first + 1).arg(first + SCENES_PER_TAB), 5, 150, 30, QString(), true);
        for (int s = first; s < first + SCENES_PER_TAB; ++s) {
            // Empty scenes in a shown block are still added, only not selectable, so every scene
            // keeps its place in the grid.
            const bool selectable = allScenes || hasData(s);
            const bool highlighted = !several && s == currentScene;
            // The label counts from 1 while the item carries the zero-based scene number.
            tab->AddItem(sceneLabel ? sceneLabel(s) : QString::number(s + 1), false, selectable,
                         highlighted, true, s, 0, MIN_PIXEL_SIZE);
        }
    }
    return popup;
}

// Copies name and unique index out of the playback's tracks; a null playback gives an empty list.
QList<cGridSelectionFactory::sTrack> cGridSelectionFactory::TracksOf(const cAudioPlaybackBackend* playback)
{
    QList<sTrack> tracks;
    if (playback)
        for (const cAudioPlaybackTrack* track : playback->trackList()->toList())
            tracks << sTrack{track->name(), track->uniqueIndex()};
    return tracks;
}

cGridSelectionTabsBackend* cGridSelectionFactory::CreateTrackGridSelection(QObject* resultObject,
                                                                           int gridId,
                                                                           int currentUniqueIndex,
                                                                           const QList<sTrack>& tracks,
                                                                           const QString& noneChoice)
{
    const int count = tracks.size();
    // Rounds up, so a last, partly filled page counts. Zero tracks needs its own case because -1
    // divided by a page size above one truncates to 0 and would yield one blank page.
    const int pages = count == 0 ? 0 : (count - 1) / TRACKS_PER_PAGE + 1;
    int initialTab = 0;
    // Matches the track's unique index, not its list position; without a match the popup opens on
    // the first page.
    for (int i = 0; i < count; ++i)
        if (tracks.at(i).mUniqueIndex == currentUniqueIndex) {
            initialTab = i / TRACKS_PER_PAGE;
            break;
        }
    auto* popup = new cGridSelectionTabsBackend(nullptr, gridId,
                                                cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                                QString("Select track"), resultObject, initialTab,
                                                noneChoice, !noneChoice.isEmpty(),
                                                noneChoice.isEmpty() ? -1 : 0, noneChoice.isEmpty() ? -1 : 0,
                                                MIN_WIDTH, MIN_HEIGHT);
    for (int p = 0; p < pages; ++p) {
        cGridSelectionBackend* tab =
            popup->AddGrid(QString("Page %1").arg(p + 1), 4, 200, 30, QString(), true);
        for (int i = p * TRACKS_PER_PAGE; i < count && i < (p + 1) * TRACKS_PER_PAGE; ++i) {
            const sTrack& track = tracks.at(i);
            tab->AddItem(QString::number(track.mUniqueIndex) + QString(": ") + track.mName, false,
                         true, track.mUniqueIndex == currentUniqueIndex, true, track.mUniqueIndex, 0,
                         MIN_PIXEL_SIZE);
        }
    }
    return popup;
}

cGridSelectionTabsBackend* cGridSelectionFactory::CreateGenericNumberedGridSelection(
    QObject* resultObject, const QString& title, int gridId, int min, int max, int columns,
    int currentValue, bool evenOnly)
{
    auto* popup = new cGridSelectionTabsBackend(nullptr, gridId,
                                                cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                                title, resultObject, 0, QString(), false, -1, -1,
                                                MIN_WIDTH, MIN_HEIGHT);
    cGridSelectionBackend* tab = popup->AddGrid(QString(), columns, 60, 35, QString(), true);
    // Counting in 64 bits lets the loop end when max is the largest int, where an int counter
    // would overflow. With evenOnly the values step from min, so min must be even: 2 to 7 gives 2,
    // 4, 6.
    const qint64 step = evenOnly ? 2 : 1;
    for (qint64 v = min; v <= max; v += step)
        tab->AddItem(QString::number(v), false, true, v == currentValue, true, int(v), int(v),
                     MIN_PIXEL_SIZE);
    return popup;
}

// Returns 0 for an unknown type or an index out of range, which callers treat as no parameter.
// Index 5 of the tandem outputs gives PARAMETER_BASE + 17.
int cGridSelectionFactory::OutputPolarityParameter(int patchType, int index)
{
    for (const sPolarityKind& kind : POLARITY_KINDS)
        if (kind.mPatchType == patchType)
            return index >= 0 && index < kind.mOutputs ? kind.mFirstParameter + index : 0;
    return 0;
}

cParamHubBoolDriver* cGridSelectionFactory::OutputPolarityDriver(cParamHub* polarityHub, int patchType,
                                                                 int index)
{
    const int parameter = OutputPolarityParameter(patchType, index);
    if (!polarityHub || parameter == 0)
        return nullptr;
    return polarityHub->BoolDriverForParam(UWORD(parameter), false);
}

cGridSelectionTabsBackend* cGridSelectionFactory::CreateOutputPolaritySelection(QObject* resultObject,
                                                                               cParamHub* polarityHub)
{
    auto* popup = new cGridSelectionTabsBackend(
        nullptr, 0, cGridSelectionTabsBackend::GRID_SELECTION_CHANGED_ONLY,
        QString("Select which Outputs should have Polarities Inverted"), resultObject, 0, QString(),
        false, -1, -1, MIN_WIDTH, MIN_HEIGHT);
    for (const sPolarityKind& kind : POLARITY_KINDS) {
        // Cells shrink as outputs grow: 12 outputs take 4 wide columns in 3 rows, 128 take 16
        // narrow ones in 8 rows.
        int columns = 16;
        int width = 37;
        int height = 25;
        if (kind.mOutputs <= 16) {
            columns = 4;
            width = 100;
            height = 30;
        } else if (kind.mOutputs <= 64) {
            columns = 8;
            width = 100;
            height = 30;
        }
        cGridSelectionBackend* tab =
            popup->AddGrid(QString(kind.mTitle), columns, width, height, QString(), true);
        for (int i = 0; i < kind.mOutputs; ++i) {
            cParamHubBoolDriver* driver = OutputPolarityDriver(polarityHub, kind.mPatchType, i);
            // An output without a driver, as with a null hub, shows as not inverted.
            const bool inverted = driver && driver->value();
            // Type and index travel with the item as the pair that ApplyOutputPolarityChanges
            // expects.
            tab->AddItem(QString::number(i + 1), inverted, true, false, true, kind.mPatchType, i,
                         MIN_PIXEL_SIZE);
        }
    }
    return popup;
}

// Takes params as flat pairs of type and index, one pair per state: states.at(1) belongs to params
// 2 and 3. It stops at the first state without a complete pair and passes over outputs that have
// no driver.
void cGridSelectionFactory::ApplyOutputPolarityChanges(cParamHub* polarityHub, const QList<int>& params,
                                                       const QList<bool>& states)
{
    for (int i = 0; i < states.size(); ++i) {
        if (2 * i + 1 >= params.size())
            break;
        cParamHubBoolDriver* driver = OutputPolarityDriver(polarityHub, params.at(2 * i), params.at(2 * i + 1));
        if (driver)
            driver->setValue(states.at(i));
    }
}
