// The manager object's share of the mix structure, the patching, the
// labels, the selection pop-ups and the configuration archives. GUI thread.

#include "cSystemManager.h"

#include "cFileLocations.h"
#include "audio/cMonitoringNetObject.h"
#include "cParamHub.h"
#include "shell/cGridSelectionFactory.h"
#include "shell/cSourceLabels.h"

// ---------------------------------------------------------------- mix structure

void cSystemManager::ZonesMixConfigChanged(int previousNumberOfZones)
{
    // Without a mixer configuration the list stays empty, and ways.value(z, 0) below then yields 0
    // for each zone instead of reading past the end.
    const QList<int> ways = mMixerConfiguration ? mMixerConfiguration->GetZonesXOverConfig() : QList<int>();
    const int zones = numberOfZones();
    // The crosspoint lists are indexed by arithmetic further down, so they are touched only when
    // they hold the full matrix. A list that is still empty or partly filled is skipped, while the
    // zone channels are updated all the same.
    const bool withInputCrosspoints = mZoneInputCrossBackends.size() == NUMBER_OF_ZONES * NUMBER_OF_INPUTS;
    const bool withZoneCrosspoints = mZoneZoneCrossBackends.size() == NUMBER_OF_ZONES * NUMBER_OF_ZONES;
    bool stereoLayoutChanged = false;
    // The loop runs over the zone backends, not just the zones in the current mix, so that zones
    // dropped by a smaller mix are told they are inactive.
    for (int z = 0; z < mZoneChannelBackends->count() && z < NUMBER_OF_ZONES; ++z) {
        cZoneChannelBackend* backend = mZoneChannelBackends->at(z);
        // Zones pair up as even left and odd right, and z / 2 is the pair number: zones 4 and 5
        // both ask about pair 2, with 4 as the left side.
        const bool stereo = mMixerConfiguration && mMixerConfiguration->IsZoneStereoPair(z / 2);
        const bool left = (z % 2) == 0;
        // The old state has to be compared before the call below hands the backend the new one.
        // Looking at left zones alone is enough, since both sides of a pair share one stereo
        // setting.
        if (z < zones && left && backend->IsStereoLHS() != stereo)
            stereoLayoutChanged = true;
        backend->SetActiveStatusAndXOvers(z < zones, ways.value(z, 0), stereo);
        if (withInputCrosspoints) {
            for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
                // Row z holds that zone's crosspoints, one per input, so the largest index is
                // NUMBER_OF_ZONES * NUMBER_OF_INPUTS - 1, which the size check above covers.
                cZoneInputCrossBackend* cross = mZoneInputCrossBackends[z * NUMBER_OF_INPUTS + i];
                if (left)
                    cross->SetZoneStereoLHS(stereo);
                else
                    cross->SetZoneStereoRHS(stereo);
            }
        }
        if (withZoneCrosspoints) {
            for (int j = 0; j < NUMBER_OF_ZONES; ++j) {
                // Zone z is the destination along its row and the source down its column. With z =
                // 2 and j = 5, "to" is entry 2 * NUMBER_OF_ZONES + 5 and "from" is entry 5 *
                // NUMBER_OF_ZONES + 2. When j equals z both are the same crosspoint, which takes
                // both flags.
                cZoneZoneCrossBackend* to = mZoneZoneCrossBackends[z * NUMBER_OF_ZONES + j];
                cZoneZoneCrossBackend* from = mZoneZoneCrossBackends[j * NUMBER_OF_ZONES + z];
                if (left) {
                    to->SetZoneToStereoLHS(stereo);
                    from->SetZoneFromStereoLHS(stereo);
                } else {
                    to->SetZoneToStereoRHS(stereo);
                    from->SetZoneFromStereoRHS(stereo);
                }
            }
        }
    }
    // A restore that is waiting for the new mix resumes here, after the loop, so it continues with
    // backends that already have the new zone count, crossovers and stereo pairs.
    if (mConfigurationArchive && mConfigurationArchive->IsWaitingForMixConfig())
        mConfigurationArchive->restoreConfigMixConfigComplete();
    ScheduleGridRefreshes();
    // Only a change that was marked as pending ends the busy state. The flag is cleared first, so
    // one pending change releases it once.
    if (mZoneMixConfigChangePending) {
        mZoneMixConfigChangePending = false;
        SetIsBusy(false);
    }
    // The signals come after the backends are updated, so directly connected slots that read them
    // see the new layout. A change of both stereo layout and zone count asks for the pop-ups to
    // close twice.
    if (stereoLayoutChanged) {
        emit zoneStereosChanged();
        emit forceCloseAllPopups(true);
    }
    if (zones != previousNumberOfZones) {
        emit numberOfZonesChanged();
        emit forceCloseAllPopups(true);
    }
    // These two go out on every call, even when neither the zone count nor the stereo layout has
    // changed.
    emit numberOfSpareChannelsChanged();
    emit zoneChannelBackendsNoRHSChanged();
}

// ---------------------------------------------------------------- patching

bool cSystemManager::IsInputStereoLeft(int input) const
{
    return mMixerConfiguration && mMixerConfiguration->IsInputStereoLeft(input);
}

bool cSystemManager::IsInputStereoRight(int input) const
{
    return mMixerConfiguration && mMixerConfiguration->IsInputStereoRight(input);
}

// This counts the backend objects, which can be more than numberOfZones() gives for the current
// mix.
int cSystemManager::NumberOfZoneBackends() const
{
    return mZoneChannelBackends->count();
}

bool cSystemManager::IsZoneBackendStereoRHS(int zone) const
{
    return zone >= 0 && zone < mZoneChannelBackends->count() && mZoneChannelBackends->at(zone)->IsStereoRHS();
}

void cSystemManager::ZoneOutputChangedNotification(int zone)
{
    if (zone >= 0 && zone < mZoneChannelBackends->count())
        mZoneChannelBackends->at(zone)->OutputChangedNotification();
}

// A patch change can touch three parties: the patched destination, the new source and the prior
// source. Each is handled on its own. If a destination moves from input 4's insert A send to zone
// 2's insert send, input 4 and zone 2 are both notified, besides whatever the destination itself
// needs.
void cSystemManager::PatchSourceChangedSlot(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                                            int PriorSourceType, int PriorSourceNumber)
{
    // Both lookups turn an index outside the list into nullptr, so a report about a channel with
    // no backend is dropped by the callers' pointer tests.
    auto input = [this](int index) -> cInputChannelBackend* {
        return index >= 0 && index < mInputChannelBackends->count() ? mInputChannelBackends->at(index) : nullptr;
    };
    auto zone = [this](int index) -> cZoneChannelBackend* {
        return index >= 0 && index < mZoneChannelBackends->count() ? mZoneChannelBackends->at(index) : nullptr;
    };
    if (PatchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL) {
        // Reports come queued, so one can be older than the mirror (the
        // report of a choice made just before the latest): the channel
        // takes what the mirror holds now, never an earlier source back.
        cInputChannelBackend* backend = input(IndexNumber);
        if (backend && mChannelMapperManager) {
            // The index has passed the range check in input(), so it is not negative when narrowed
            // to UWORD.
            const sAudioSource now =
                mChannelMapperManager->GetSourceForPatch(PatchType, UWORD(IndexNumber));
            backend->SetSourceFromNW(int(now.mSourceType), int(now.mSourceNumber));
        }
    } else if (PatchType == cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A
               || PatchType == cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_B) {
        if (cInputChannelBackend* backend = input(IndexNumber))
            backend->NotifyInsertsChanged();
    } else if (PatchType == cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN) {
        if (cZoneChannelBackend* backend = zone(IndexNumber))
            backend->NotifyInsertsChanged();
    }
    auto isInputSend = [](int type) {
        return type == INPUT_INSERT_A_SEND_SOURCE || type == INPUT_INSERT_B_SEND_SOURCE;
    };
    if (isInputSend(SourceType))
        if (cInputChannelBackend* backend = input(SourceNumber))
            backend->NotifyInsertsChanged();
    // The prior source needs telling as well, because its send has just lost a destination. A move
    // between the A and B sends of one input notifies that input twice.
    if (isInputSend(PriorSourceType))
        if (cInputChannelBackend* backend = input(PriorSourceNumber))
            backend->NotifyInsertsChanged();
    if (SourceType == ZONE_INSERT_SEND_SOURCE)
        if (cZoneChannelBackend* backend = zone(SourceNumber))
            backend->NotifyInsertsChanged();
    if (PriorSourceType == ZONE_INSERT_SEND_SOURCE)
        if (cZoneChannelBackend* backend = zone(PriorSourceNumber))
            backend->NotifyInsertsChanged();
}

// ---------------------------------------------------------------- labels

QString cSystemManager::LabelForPatch(int patchType, int index) const
{
    return cSourceLabels::LabelForPatch(patchType, index);
}

QString cSystemManager::LabelForAudioSource(const sAudioSource& source) const
{
    // The label code gets a zone's outputs through this callback, and a zone number outside the
    // list gives an empty list.
    return cSourceLabels::LabelForAudioSource(source, [this](int zone) {
        return zone >= 0 && zone < mZoneChannelBackends->count() ? mZoneChannelBackends->at(zone)->zoneOutputs()
                                                                 : QStringList();
    });
}

// ---------------------------------------------------------------- pop-ups

cGridSelectionTabsBackend* cSystemManager::createSceneGridSelection(QString Title, QObject* ResultObject,
                                                                   int GridType, int CurrentScene, bool WithNone,
                                                                   bool NoneActive, bool AllScenes, bool Several)
{
    // The callbacks hold this pointer as it is now and cope with null: no scene then counts as
    // having data, and labels fall back to the number counted from one, so scene 0 reads "1".
    cSceneManagerBackend* scenes = mSceneManager;
    return cGridSelectionFactory::CreateSceneGridSelection(
        Title, ResultObject, GridType, CurrentScene, WithNone, NoneActive, AllScenes, Several,
        [scenes](int scene) { return scenes && scenes->sceneHasData(scene); },
        [scenes](int scene) {
            return scenes ? scenes->SceneNames()->sceneLabelForIndex(scene) : QString::number(scene + 1);
        });
}

cGridSelectionTabsBackend* cSystemManager::createTrackGridSelection(QObject* ResultObject, int GridID,
                                                                   int CurrentUniqueIndex)
{
    return cGridSelectionFactory::CreateTrackGridSelection(ResultObject, GridID, CurrentUniqueIndex,
                                                           cGridSelectionFactory::TracksOf(mAudioPlaybackBackend));
}

cGridSelectionTabsBackend* cSystemManager::createGenericNumberedGridSelection(QObject* ResultObject,
                                                                             QString Title, int GridID,
                                                                             int Min, int Max, int Columns,
                                                                             int CurrentValue, bool EvenOnly)
{
    return cGridSelectionFactory::CreateGenericNumberedGridSelection(ResultObject, Title, GridID, Min, Max,
                                                                     Columns, CurrentValue, EvenOnly);
}

// The manager passes itself to the factory here, and gridItemsChanged below applies changes to the
// same hub.
cGridSelectionTabsBackend* cSystemManager::createOutputPolaritySelection()
{
    return cGridSelectionFactory::CreateOutputPolaritySelection(this, mOutputPolarityHub);
}

// The first argument is ignored, so whatever arrives here is applied as output polarity. Another
// grid reporting to this slot would need to be told apart first.
void cSystemManager::gridItemsChanged(int, QList<int> Params, QList<bool> States)
{
    cGridSelectionFactory::ApplyOutputPolarityChanges(mOutputPolarityHub, Params, States);
}

cParamHubBoolDriver* cSystemManager::OutputPolarityDriver(int patchType, int index)
{
    return cGridSelectionFactory::OutputPolarityDriver(mOutputPolarityHub, patchType, index);
}

// ---------------------------------------------------------------- archives

void cSystemManager::writeConfig(QUrl Location)
{
    mConfigurationArchive->writeConfig(Location);
}

// A restore may have to wait for the mix structure to change, in which case ZonesMixConfigChanged
// carries it on.
void cSystemManager::restoreConfig(QUrl Location)
{
    mConfigurationArchive->restoreConfig(Location);
}

void cSystemManager::restoreTemplateConfig(int Index)
{
    mConfigurationArchive->restoreTemplateConfig(templateLocation(), mTemplateConfigList, Index);
}

void cSystemManager::ShowArchiveMessage(const QString& text)
{
    showMainDialog(text, false);
}

// Without a monitoring object there is nothing to clear and the call does nothing.
void cSystemManager::ClearMonitoringPoint()
{
    if (mMonitoring)
        mMonitoring->ClearMonitoringPoint();
}

// No length travels with destination, so the caller has to supply a buffer with room for the whole
// path.
void cSystemManager::ObjectPath(char* destination, const char* objectName)
{
    SetConnectedUnitPath(destination, objectName);
}
