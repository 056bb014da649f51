/*
 * Keeps a mixer unit's scenes moving between memory and storage, lists the objects a scene
 * captures, and answers requests about the power-up scene, recall filters, names, copies and
 * downloads. One loaded scene lives in mScene, and mCurrentSceneNumber says which one it is;
 * UpdatemScene changes both together, after saving pending edits. Work on a stored scene goes
 * through mScratch instead: load it, refuse if damaged, change it, save it, and only then bring
 * mScene into line if it is the same scene. A refused save therefore leaves both the file and the
 * loaded scene as they were. Uploads, the undo scene and the update base have buffers of their
 * own, and messages without a case here go to cSceneManager.
 */
#include "cUnitSceneManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioCoreDM.h"
#include "cKVBox.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSceneUploaderDownloader.h"
#include "cSystemBuilder.h"
#include "expansion/cOptionCardDriverBase.h"
#include "expansion/cPortBPlusManager.h"
#include "scenes/cUnitSceneStorageManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QFile>
#include <sys/stat.h>

namespace
{
// One row stands for mCount objects of the same kind. With a count above 1 the name is used as a
// printf pattern, so it must hold exactly one integer conversion; with a count of 1 it is copied
// as plain text.
struct sObjectRow {
    int mCount;
    const char* mName; // "%02d" takes the instance number from 1 when mCount > 1
    // Both flags travel through ForEachObject into the queue entry of each object the row stands
    // for.
    bool mSendStatusOnUpdate;
    bool mRelativeUpdate;
};

// Capture order of the unit-wide objects.
const sObjectRow SYSTEM_TABLE[cUnitSceneManager::SYSTEM_TABLE_ROWS] = {
    {1, "Channel Mapper", true, false},
    {1, "Output Socket Polarity", false, false},
    {12, "Unit Analogue Input, Number %02d", false, false},
    {128, "Port B Analogue Input, Number %02d", false, false},
    {64, "Port B Digital Input, Number %02d", false, false},
    {64, "Port B Digital Output, Number %02d", false, false},
    {128, "Unit Tandem Analogue Input, Number %02d", false, true},
    {64, "Unit Tandem Digital Input, Number %02d", false, false},
    {64, "Unit Tandem Digital Output, Number %02d", false, false},
    {1, "Mixer", true, false},
    {64, "Delay, Input Channel %02d", false, false},
    {64, "Stereo Image Input Channel %02d", false, false},
    {64, "Digital Attenuator Input Channel %02d", false, false},
    {64, "Direct Output, Input Channel %02d", false, false},
    {64, "Gate Input Channel %02d", false, false},
    {64, "Gate side chain, Input Channel %02d", false, false},
    {64, "SCF Gate, Input Channel %02d", false, false},
    {64, "Insert 1, Input Channel %02d", false, false},
    {64, "Insert 2, Input Channel %02d", false, false},
    {64, "Parametric EQ, Input Channel %02d", false, false},
    {64, "Compressor Input Channel %02d", false, false},
    {64, "Compressor side chain, Input Channel %02d", false, false},
    {1, "Mix Mixer", true, false},
    {1, "Input Channel Name Colour Manager", true, false},
    {1, "Zone Channel Name Colour Manager", true, false},
    {1, "Group Channel Name Colour Manager", true, false},
    {1, "XOver Channel Name Colour Manager", true, false},
    {16, "WC6 Manager %02d", false, false},
    {16, "WC8 Manager %02d", false, false},
    {64, "WC1 Manager %02d", false, false},
    {8, "WCGPIO Manager %02d", true, false},
    {1, "GPIO Manager", true, false},
    {64, "Source Select Controller %02d", false, false},
    {64, "Ambient Noise Compensator %02d", false, false},
    {1, "Automatic Mic Mixer", false, false},
    {1, "Multi Priority Ducker", true, false},
    {1, "level Sensing Soft Switch Manager", true, false},
};

// Captured only into the current settings.
const sObjectRow SHOW_TABLE[cUnitSceneManager::SHOW_TABLE_ROWS] = {
    {1, "Audio Clock Source", false, false},      {1, "Metering Repeater", false, false},
    {1, "Scheduled Events Manager", false, false}, {8, "Signal Generator %02d", false, false},
    {1, "Chromatic Meter", false, false},         {1, "Delay Settings", false, false},
    {1, "IP Controller Holder", false, false},    {1, "Playback Manager", false, false},
    {1, "Global Direct Outputs", false, false},   {1, "Unit Scene Manager", false, false},
};

// Each pattern takes one string, the channel text. For zone 3 the third gives "GEQ, Zone 03"; for
// the first of two crossover ways in that zone it gives "GEQ, XOver Zone 03 Way 01 - 02". The
// names must match the objects' own names letter for letter, odd spellings included.
const char* const ZONE_OBJECTS[] = {"Mix Delay, %s",  "Parametric EQ, %s",         "GEQ, %s",
                                    "GEQ-PEQ, %s",    "Compressor, %s",            "Compressor side chain, %s",
                                    "Insert, %s",     "Limiter, %s"};
} // namespace

cUnitSceneManager::cUnitSceneManager(const char* name, cKVBox* root, cUnitSceneStorageManager* sceneStorage,
                                     cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration)
    : cSceneManager(name, sceneStorage, &mScene, &mUpload, HANDLE_CACHE_SIZE)
    , mRoot(root)
    , mConfiguration(configuration)
{
    // Three single-word blocks, each its own claim.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // The value sits between the two sentinels and is reached through this pointer from then on,
    // so a write to it needs no separate save.
    mPowerupScene = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // When the check fails, the stored word cannot be relied on. NO_SCENE is put in its place,
    // which makes RecallPowerupScene do nothing until a client chooses a scene.
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END,
                                     "Unit Scene Manager")) {
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mPowerupScene = NO_SCENE;
        *mSentinelEnd = SENTINEL_END;
    }
}

cUnitSceneManager::~cUnitSceneManager()
{
    // Done here because the base destructor runs only after this class's members are gone; by then
    // a message could no longer be handled.
    Unregister();
}

// ---------------------------------------------------------------------------
// The object list

template <typename F> void cUnitSceneManager::ForEachObject(UWORD scene, F&& visit)
{
    // This one buffer is overwritten for each object, so a visitor must copy the name if it keeps
    // it. Both visitors in this file do.
    char name[MAX_OBJECT_NAME_LENGTH + 1];
    char channel[40];
    // The names have two-digit numbers and the limit is 64 zones; a larger configured count is cut
    // to that.
    const int zones = std::min(int(mConfiguration.GetNumberOfZones()), 64);
    for (int z = 1; z <= zones; ++z) {
        std::snprintf(channel, sizeof(channel), "Zone %02d", z);
        for (const char* pattern : ZONE_OBJECTS) {
            std::snprintf(name, sizeof(name), pattern, channel);
            visit(name, false, false);
        }
    }
    // Crossover ways come after all the plain zones, not beside their own zone. The visiting order
    // is the capture order, so moving this loop changes the order of the queue.
    for (int z = 1; z <= zones; ++z) {
        // The table of ways is indexed from 0 while zones count from 1. Without a table no zone
        // has ways, and more than 4 are cut to 4. A zone with 2 ways adds 2 x 8 = 16 objects.
        const int ways = mConfiguration.mXOverWays ? std::min(int(mConfiguration.mXOverWays[z - 1]), 4) : 0;
        for (int k = 1; k <= ways; ++k) {
            std::snprintf(channel, sizeof(channel), "XOver Zone %02d Way %02d - %02d", z, k, ways);
            for (const char* pattern : ZONE_OBJECTS) {
                std::snprintf(name, sizeof(name), pattern, channel);
                visit(name, false, false);
            }
        }
    }
    // The option card's own object, when the fitted card's driver has one.
    if (mRoot && mRoot->GetAudioCore() && mRoot->GetAudioCore()->GetPortBManager()) {
        // Each step may be null: no driver, a driver without an object, or an object without a
        // name. In those cases nothing is visited for the card.
        cOptionCardDriverBase* card = mRoot->GetAudioCore()->GetPortBManager()->GetCardDriver();
        cNetObject* object = card ? card->GetNetObject() : nullptr;
        if (object && object->GetName())
            visit(object->GetName(), false, false);
    }
    // Declared outside the lambda so that the last row's values outlive it. The last row of
    // SYSTEM_TABLE sets status sending to true and relative update to false, so the show objects
    // and the crossover levels are visited with those values and not with the flags in SHOW_TABLE.
    // A new row at the end of SYSTEM_TABLE can change them.
    bool sendStatus = false, relative = false;
    const auto rows = [&](const sObjectRow* table, int count) {
        for (int r = 0; r < count; ++r) {
            const sObjectRow& row = table[r];
            sendStatus = row.mSendStatusOnUpdate;
            relative = row.mRelativeUpdate;
            for (int i = 1; i <= row.mCount; ++i) {
                if (row.mCount == 1)
                    std::snprintf(name, sizeof(name), "%s", row.mName);
                else
                    std::snprintf(name, sizeof(name), row.mName, i);
                visit(name, sendStatus, relative);
            }
        }
    };
    rows(SYSTEM_TABLE, SYSTEM_TABLE_ROWS);
    // User presets and the other scenes stop here; what follows is captured only with the current
    // settings.
    if (scene != CURRENT_SETTINGS_SCENE)
        return;
    // The show table keeps the flags the last system row left.
    for (const sObjectRow& row : SHOW_TABLE) {
        for (int i = 1; i <= row.mCount; ++i) {
            if (row.mCount == 1)
                std::snprintf(name, sizeof(name), "%s", row.mName);
            else
                std::snprintf(name, sizeof(name), row.mName, i);
            visit(name, sendStatus, relative);
        }
    }
    // All 64 names are visited whatever the configuration, unlike the crossover ways above, which
    // follow the number of zones.
    for (int i = 1; i <= 64; ++i) {
        std::snprintf(name, sizeof(name), "XOver Levels %02d", i);
        visit(name, sendStatus, relative);
    }
}

// Runs the same walk as a capture, so names come in the same order. Apart from the option card's
// object nothing is looked up, so a listed name does not prove that an object of that name exists.
std::vector<std::string> cUnitSceneManager::ObjectNames(UWORD scene)
{
    std::vector<std::string> names;
    ForEachObject(scene, [&](const char* name, bool, bool) { names.emplace_back(name); });
    return names;
}

// Puts one entry per object at the back of mActionQueue, each a copy of the template with its own
// name and flags. Nothing is captured or recalled here; that happens when the queue is worked
// through.
void cUnitSceneManager::AddAllObjectsToSceneQueue(const sSceneObjectInfo& objectTemplate)
{
    ForEachObject(objectTemplate.sceneNumber, [&](const char* name, bool sendStatus, bool relative) {
        sSceneObjectInfo info = objectTemplate;
        std::strncpy(info.objectName, name, MAX_OBJECT_NAME_LENGTH);
        // strncpy writes no terminator when the name fills the whole length, so it is set here.
        info.objectName[MAX_OBJECT_NAME_LENGTH] = 0;
        info.sendStatusOnUpdate = sendStatus;
        info.relativeUpdate = relative;
        mActionQueue.push_back(info);
    });
}

// ---------------------------------------------------------------------------
// Messages

void cUnitSceneManager::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
        // One version byte and the two bytes of the scene number.
        if (!message.HasBytes(0, 3)) {
            TRACE_ERR("%s: status of %d bytes dropped", mName, int(message.GetLength()));
            return;
        }
        if (message.GetDataBufferUBYTE(0) != STATUS_VERSION) {
            TRACE_ERR("Version number mismatch, Version  = %d", int(message.GetDataBufferUBYTE(0)));
            return;
        }
        // Sending back an unchanged status writes nothing and informs no one.
        if (message.GetDataBufferUWORD(1) != *mPowerupScene) {
            SetPowerupScene(message.GetDataBufferUWORD(1));
            InformParameter(P_POWERUP_SCENE, *mPowerupScene);
        }
        return;
    case M_ALL_GET_CURRENT_STORE:
        SendPowerupStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // The power-up scene is not a recallable item.
        return;
    case P_POWERUP_SCENE:
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("%s: power-up scene of %d bytes dropped", mName, int(message.GetLength()));
            return;
        }
        // Unlike the status case above, the value is written and passed on even when it is the
        // same as before.
        SetPowerupScene(message.GetDataBufferUWORD(0));
        InformOtherObjects(message);
        return;
    case M_GET_RECALL_FILTERS:
        // Read and written in turn with the other requests on its preset.
        if (!WaitsItsTurn(message))
            RecallFilterRead(message);
        return;
    case M_SET_RECALL_FILTERS:
        if (!WaitsItsTurn(message))
            RecallFilterWrite(message);
        return;
    case M_CONTINUE_RECALL:
        ContinueRecallRequest();
        return;
    default:
        cSceneManager::EntrypointMessage(message);
        return;
    }
}

// Gives a newly linked object the present power-up scene at once, sent to the method it asked for,
// so it need not wait for the next change. Links to other methods are the base class's business.
void cUnitSceneManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                        UWORD sourceMethod)
{
    if (sourceMethod != P_POWERUP_SCENE) {
        cSceneManager::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    cTBNetMessage message(2);
    message.SetDataBufferUWORD(*mPowerupScene, 0);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = mHandle;
    message.mMethod = destinationMethod;
    SyscallSendMessage(message);
}

void cUnitSceneManager::SetPowerupScene(UWORD scene)
{
    *mPowerupScene = scene;
}

void cUnitSceneManager::SendPowerupStatus(const cTBNetMessage& request)
{
    // The high byte goes first whatever the processor's byte order: scene 300 (0x012C) is sent as
    // the version followed by 1 and 44.
    UBYTE status[3] = {STATUS_VERSION, UBYTE(*mPowerupScene >> 8), UBYTE(*mPowerupScene & 0xFF)};
    SendReply(request.mConnectionId, request.mSource, M_REPLY_OK, status, sizeof(status));
}

void cUnitSceneManager::RecallFilterRead(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("%s: request 271 of %d bytes refused", mName, int(message.GetLength()));
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    const bool loaded = scene == mCurrentSceneNumber;
    // The loaded scene is answered from memory and its file is not read; mCurrentDamaged remembers
    // how its load went. Another scene is read into mScratch, and only a damaged file refuses the
    // request.
    if (loaded ? mCurrentDamaged : !LoadScratch(scene)) {
        TRACE_ERR("%s: request 271 of preset %d refused: its file is damaged", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    const cUnitScene& source = loaded ? mScene : mScratch;
    // mMessage is shared with the scene replies, so its length, addresses and method are set anew
    // before each send.
    mMessage.SetLength(UWORD(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS));
    int offset = 0;
    source.mFilter.AddSceneSafesOrRecallFilterToTBNetMessage(mMessage, offset);
    mMessage.mConnectionId = message.mConnectionId;
    mMessage.mDestination = message.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

// Changes only the filter of a stored scene. It works on the file's contents even when the scene
// is loaded, so unsaved edits in mScene are not stored along with the filter. A reply is sent from
// here only when the write is refused.
void cUnitSceneManager::RecallFilterWrite(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 2 + cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS)) {
        TRACE_ERR("%s: request 272 of %d bytes dropped", mName, int(message.GetLength()));
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (!LoadScratch(scene)) {
        TRACE_ERR("%s: recall filter of preset %d refused: its file is damaged", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        // As for a name: the clients learn the scene is damaged.
        ForgetDamagedCopy(scene);
        InformHeaderChanged(scene);
        return;
    }
    cUnitScene& target = mScratch;
    // The flags start after the two bytes of the scene number.
    int offset = 2;
    target.mFilter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset);
    // The header carries a summary of the filter for clients that read headers only. It is worked
    // out again against the present configuration, and the old value is compared before it is
    // overwritten.
    const bool any = target.mFilter.AreAnyFiltersSet(mConfiguration);
    const bool changed = any != target.mHeader.mFiltersSet;
    target.mHeader.mFiltersSet = any;
    if (!mStorage->SaveScene(scene, target)) {
        // The loaded scene keeps the filter it had: a recall uses only
        // what is stored.
        TRACE_ERR("%s: recall filter of preset %d refused: not stored", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    if (scene == mCurrentSceneNumber) {
        // Only the filter and its summary are taken over, so other edits in the loaded scene stay
        // as they are.
        mScene.mFilter = target.mFilter;
        mScene.mHeader.mFiltersSet = any;
    }
    // Clients are told only when the summary flips. Setting a second filter where one is already
    // set changes the file but not the header, and informs no one.
    if (changed)
        InformHeaderChanged(scene);
}

void cUnitSceneManager::ContinueRecallRequest()
{
    // A late or stray request must not start the second half of a recall, so both the state and
    // the pending flag have to agree.
    if (mState != STATE_RECALL_STARTING || !mPreRecallPending) {
        TRACE_ERR("%s: request 275 ignored: no recall waits for pre-recall work", mName);
        return;
    }
    // While the builder is busy the request is sent to this object again, and the recall goes on
    // only at the first look that finds it idle.
    if (gSystemBuilder && gSystemBuilder->IsBusy()) {
        ContinuePreRecallWork();
        return;
    }
    ContinueRecallAfterPreRecallWork();
}

// Asks for the next look with a message to this object itself instead of waiting in a loop;
// ContinueRecallRequest receives it and decides again.
void cUnitSceneManager::ContinuePreRecallWork()
{
    cTBNetMessage request(0);
    request.mConnectionId = LOCAL_CONNECTION;
    request.mDestination = mHandle;
    request.mSource = mHandle;
    request.mMethod = M_CONTINUE_RECALL;
    SyscallSendMessage(request);
}

// ---------------------------------------------------------------------------
// Calls from the unit root and the custom-controller server

void cUnitSceneManager::RecallPowerupScene()
{
    cSyscallPollLocker lock;
    // Read once, so the value tested is the value recalled. NO_SCENE ends the test before the
    // damage check, which therefore sees only a real choice.
    const UWORD scene = *mPowerupScene;
    if (scene == NO_SCENE || RefuseDamagedRecall(scene))
        return;
    StoreUndoAndRecall(scene);
}

void cUnitSceneManager::NewMixerConfiguration(bool)
{
    cSyscallPollLocker lock;
    // The zone count and the crossover ways decide which object names exist, so what was
    // remembered under the old configuration is dropped. The next use finds the objects afresh.
    ClearObjectCache(INVALID_CONNECTION);
    ForgetSceneObjectNames();
}

// The loaded scene answers from memory, so its name is the one held in mScene. For another scene
// only the header is read, and no shared buffer is touched.
std::string cUnitSceneManager::GetSceneName(UWORD scene) const
{
    cSyscallPollLocker lock;
    if (scene == mCurrentSceneNumber)
        return mScene.mHeader.GetName();
    cSceneHeader header;
    mStorage->LoadSceneHeader(scene, header);
    return header.GetName();
}

// ---------------------------------------------------------------------------
// Scene buffers

void cUnitSceneManager::CopySceneContents(cUnitScene& to, const cUnitScene& from)
{
    // Only contents move. Which scene a buffer stands for, and whether it is modified or damaged,
    // is kept elsewhere and must be set by the caller.
    to.mHeader = from.mHeader;
    to.mData.Copy(from.mData);
    to.mFilter = from.mFilter;
}

// Only LOAD_DAMAGED counts as failure. Each call overwrites mScratch, so anything still needed
// from an earlier load must be used or copied first.
bool cUnitSceneManager::LoadScratch(UWORD scene)
{
    return mStorage->LoadScene(scene, mScratch) != cSceneStorageManagerBase::LOAD_DAMAGED;
}

void cUnitSceneManager::SetRecallFilters()
{
    if (mRoot)
        mRoot->SetRecallFilters(mScene.mFilter);
}

// Makes mScene hold the given scene. When it is loaded already nothing happens, not even a fresh
// read, so code that changes a scene behind its back must update mScene too or set
// mCurrentSceneNumber to NO_SCENE.
void cUnitSceneManager::UpdatemScene(UWORD scene)
{
    if (scene == mCurrentSceneNumber)
        return;
    // A scene in memory goes back to its own buffer; a stored one to its
    // file. The current settings are sent only when their store ends.
    SaveModifiedScene(false);
    // Cleared before the switch because only a scene read from a file can turn out damaged; the
    // memory buffers cannot.
    mCurrentDamaged = false;
    switch (scene) {
    case UPDATE_BASE_SCENE:
        CopySceneContents(mScene, mUpdateBase);
        break;
    case UNDO_SCENE:
        CopySceneContents(mScene, mUndoScene);
        break;
    case CURRENT_SETTINGS_SCENE:
        // The last recalled scene stays named: storing the current settings
        // (a configuration save) recalls nothing; an upload of them clears it.
        if (mUploadedCurrentSettings) {
            // Takes the upload that CopyUploadSceneToCurrentScene left waiting. The flag is
            // cleared so that the next store of the current settings starts empty again.
            CopySceneContents(mScene, mUpload);
            mUploadedCurrentSettings = false;
        } else {
            mScene.Reset();
        }
        break;
    default:
        mCurrentDamaged = mStorage->LoadScene(scene, mScene) == cSceneStorageManagerBase::LOAD_DAMAGED;
        break;
    }
    // The number is set even when the load found damage, so mCurrentDamaged must be checked before
    // mScene is used as that scene.
    mCurrentSceneNumber = scene;
    mModified = false;
}

// Returns the handles of the objects named in a stored scene, or null when its file is damaged.
// The list is shared: a caller may go on using it after its cache entry has been dropped.
std::shared_ptr<const std::vector<UWORD>> cUnitSceneManager::ObjectsOfStoredScene(UWORD scene)
{
    // Each recall taken asks: a stream of them would read a file each. A
    // file is written aside and renamed over the old one, so its inode,
    // time and size tell a new one; the handles stand while no object
    // came or went.
    sStoredObjects key{};
    struct stat file;
    // The file is looked at before it is loaded. If it is replaced in between, the newer contents
    // are kept under the older key, which fails to match next time and leads to another read. When
    // stat fails the file fields stay zero.
    if (::stat(QFile::encodeName(cUnitSceneStorageManager::SceneFilePath(scene)).constData(), &file) == 0) {
        key.mInode = file.st_ino;
        key.mSize = file.st_size;
        key.mSeconds = file.st_mtim.tv_sec;
        key.mNanoseconds = file.st_mtim.tv_nsec;
    }
    // A handle can change owner or vanish when objects register or leave, so the same file with a
    // different count is worked out again.
    key.mRegistrations = gRegistryRouter->GetRegistrations();
    for (const auto& [cached, objects] : mStoredObjects)
        if (cached.mScene == scene && cached.Same(key))
            return objects;
    // A local scene is used so that mScene and the scratch buffers, which may be in use by another
    // step, are left alone.
    cUnitScene aside;
    if (mStorage->LoadScene(scene, aside) == cSceneStorageManagerBase::LOAD_DAMAGED)
        return nullptr;
    auto handles = std::make_shared<std::vector<UWORD>>();
    AddObjectsNamed(aside.mData, *handles);
    key.mScene = scene;
    // A few presets' worth: those a stream of recalls goes round.
    if (mStoredObjects.size() >= STORED_OBJECTS_KEPT)
        mStoredObjects.pop_front();
    // New entries go to the back and the front one is dropped when full. An outdated entry for the
    // same scene is not sought out; it no longer matches and leaves in its turn.
    mStoredObjects.emplace_back(key, handles);
    return handles;
}

bool cUnitSceneManager::SavemScene()
{
    return mStorage->SaveScene(mCurrentSceneNumber, mScene);
}

void cUnitSceneManager::ResetmScene()
{
    mScene.Reset();
}

// There is a single undo buffer, so each call replaces the last one. UpdatemScene copies it back
// when UNDO_SCENE is asked for.
void cUnitSceneManager::CopymSceneToUndoScene()
{
    CopySceneContents(mUndoScene, mScene);
}

void cUnitSceneManager::CopymSceneToUpdateScene()
{
    CopySceneContents(mUpdateBase, mScene);
}

bool cUnitSceneManager::SavemUploadScene(UWORD scene)
{
    return mStorage->SaveScene(scene, mUpload, false);
}

void cUnitSceneManager::CopyUploadSceneToCurrentScene()
{
    // With another scene loaded, mUpload itself must stay unchanged until UpdatemScene takes it.
    // With the current settings already loaded, UpdatemScene would return early and never take it,
    // so that case is copied straight away below.
    if (mUploadTarget == CURRENT_SETTINGS_SCENE && mCurrentSceneNumber != CURRENT_SETTINGS_SCENE) {
        // Loaded by the recall that follows.
        mUploadedCurrentSettings = true;
        return;
    }
    // The edits of the loaded scene are about to be overwritten, so their requests are settled as
    // not saved first.
    SettleUnsavedEdits(false);
    CopySceneContents(mScene, mUpload);
    mModified = false;
    mCurrentDamaged = false;
}

// Gives the upload a copy of its own under the id, which frees mUpload for the next one. Using the
// same id again replaces the earlier copy.
void cUnitSceneManager::StageUploadScene(ULONG id)
{
    std::unique_ptr<cUnitScene>& staged = mStagedUploads[id];
    staged.reset(new cUnitScene());
    CopySceneContents(*staged, mUpload);
}

// False means either that nothing is staged under the id or that storage refused it. The copy
// stays staged in both outcomes until DropStagedScene removes it.
bool cUnitSceneManager::SaveStagedScene(ULONG id, UWORD scene)
{
    const auto staged = mStagedUploads.find(id);
    return staged != mStagedUploads.end() && mStorage->SaveScene(scene, *staged->second, false);
}

void cUnitSceneManager::CopyStagedSceneToCurrentScene(ULONG id)
{
    const auto staged = mStagedUploads.find(id);
    if (staged == mStagedUploads.end())
        return;
    SettleUnsavedEdits(false);
    CopySceneContents(mScene, *staged->second);
    mModified = false;
    mCurrentDamaged = false;
}

void cUnitSceneManager::DropStagedScene(ULONG id)
{
    mStagedUploads.erase(id);
}

void cUnitSceneManager::ExtractSceneRecallFilters(const cTBNetMessage& message)
{
    // Here the flags begin at the first byte, with no scene number before them as in
    // RecallFilterWrite.
    int offset = 0;
    mUpload.mFilter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset);
}

void cUnitSceneManager::StoreUpdateSceneBase()
{
    mUpdateBase.Reset();
    // If mScene still holds the old base, its number is dropped. Otherwise UpdatemScene would take
    // the new base as already loaded and keep the old contents.
    if (mCurrentSceneNumber == UPDATE_BASE_SCENE)
        mCurrentSceneNumber = NO_SCENE;
    if (mUpdateScope == SCOPE_AUTOMATIC) {
        // This store is for the unit itself, so no earlier requester may be left to receive it.
        ClearStoredRequester();
        StoreAllObjects(UPDATE_BASE_SCENE);
    } else if (mUpdateScope == SCOPE_MANUAL && mLastRecalledScene != NO_SCENE) {
        // In manual scope the base is the last recalled scene as stored. With none recalled, or in
        // another scope, the base stays empty.
        mStorage->LoadScene(mLastRecalledScene, mUpdateBase);
    }
}

void cUnitSceneManager::LogRecallScene(UWORD scene)
{
    // Scenes count from 0 inside and from 1 for people: scene 0 is logged as preset 1. Scenes
    // outside the user range, such as undo, are not logged.
    if (scene < NUMBER_OF_USER_SCENES)
        TRACE_HISTORY("Preset Recall: %d", int(scene) + 1);
}

// ---------------------------------------------------------------------------
// Downloads, copy, paste and header edits

void cUnitSceneManager::SceneDownload(const cTBNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (scene < NUMBER_OF_USER_SCENES) {
        // The file would be older than the scene: its edits are written
        // first, and when storage refuses them they are gone, so that what
        // goes out is what storage holds either way.
        if (scene == mCurrentSceneNumber)
            SaveModifiedScene(false);
        if (!LoadScratch(scene)) {
            // Storage has told the damage itself, once; the sender tells
            // what it goes without (a save leaves the preset out).
            TRACE("%s: download of preset %d refused: its file is damaged", mName, int(scene) + 1);
            SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
            return;
        }
        cSceneUploaderDownloader::SendSceneReplies(mScratch, message.mConnectionId, message.mSource, mHandle,
                                                   mMessage);
        return;
    }
    if (scene == CURRENT_SETTINGS_SCENE) {
        if (MachineWorks()) {
            // Not met: the download waits its turn while the machine works.
            TRACE_ERR("%s: download of the current settings refused: %s", mName, BusyCause().c_str());
            RefuseWithCause(message, BusyCause());
            return;
        }
        // The answer can be sent only once the store has ended, so the requester is remembered
        // here and used by SendCurrentSettings.
        mStoredRequesterConnection = message.mConnectionId;
        mStoredRequesterHandle = message.mSource;
        StoreAllObjects(CURRENT_SETTINGS_SCENE);
        return;
    }
    TRACE("%s: download of preset %d not served", mName, int(scene) + 1);
}

// The data is copied even when the result is false, so the caller must look at the result before
// using it.
bool cUnitSceneManager::DownloadSceneData(UWORD scene, cSceneData& data)
{
    const bool read = LoadScratch(scene);
    data.Copy(mScratch.mData);
    return read;
}

void cUnitSceneManager::SendCurrentSettings()
{
    // No-one is sent them when the requester's connection ended.
    cSceneUploaderDownloader::SendSceneReplies(mScene, mStoredRequesterConnection, mStoredRequesterHandle, mHandle,
                                               mMessage);
    // UpdatemScene returns early while the current settings are loaded and would not empty the
    // buffer, so the sent records are cleared here.
    mScene.Reset();
}

template <typename F> bool cUnitSceneManager::EditHeader(UWORD scene, bool reportDamage, F&& edit)
{
    // A damaged scene is no scene to name: saving it would store an empty
    // one in its place. The clients that show the scene fetch its header
    // again, which tells them it is damaged, instead of going on showing
    // a name the unit no longer holds.
    if (!LoadScratch(scene)) {
        ForgetDamagedCopy(scene);
        if (reportDamage)
            InformHeaderChanged(scene);
        return false;
    }
    cUnitScene& target = mScratch;
    edit(target.mHeader);
    // A refused save returns before mScene is touched, so the loaded header never shows a change
    // that storage lacks.
    if (!mStorage->SaveScene(scene, target))
        return false;
    // The edit runs a second time, on the loaded header, so it must give the same result twice.
    // Only the header is changed; unsaved data in mScene stays unsaved.
    if (scene == mCurrentSceneNumber)
        edit(mScene.mHeader);
    return true;
}

bool cUnitSceneManager::SceneSetName(UWORD scene, const char* name)
{
    return EditHeader(scene, true, [name](cSceneHeader& header) { header.SetName(name); });
}

bool cUnitSceneManager::SceneSetDescription(UWORD scene, const char* description)
{
    return EditHeader(scene, true, [description](cSceneHeader& header) { header.SetDescription(description); });
}

// Unlike a name or description, a lock on a damaged scene does not make the clients fetch the
// header again; the caller just gets false.
bool cUnitSceneManager::SceneSetLocked(UWORD scene, bool locked)
{
    return EditHeader(scene, false, [locked](cSceneHeader& header) { header.mLocked = locked; });
}

void cUnitSceneManager::CopyScene(const cTBNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (!LoadScratch(scene)) {
        // The copy buffer keeps the scene copied before.
        TRACE_ERR("%s: copy of preset %d refused: its file is damaged", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    if (!mStorage->SaveScene(COPY_BUFFER_SCENE, mScratch)) {
        // The copy buffer keeps the scene copied before.
        TRACE_ERR("%s: copy of preset %d refused: not stored", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
    }
}

void cUnitSceneManager::PasteScene(const cTBNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    // The copy goes into mScratch2 because mScratch is needed for the target at the same time.
    if (mStorage->LoadScene(COPY_BUFFER_SCENE, mScratch2) == cSceneStorageManagerBase::LOAD_DAMAGED) {
        TRACE_ERR("%s: paste into preset %d refused: the copy buffer's file is damaged", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    // The paste replaces the whole target: a damaged one gives only its
    // name and description, which it reads as empty.
    LoadScratch(scene);
    cUnitScene& target = mScratch;
    cUnitScene& copy = mScratch2;
    // The target keeps its own name. If it has none it is named after its place, so a paste into
    // scene 4 gives "Scene 5".
    if (target.mHeader.GetName()[0] != 0) {
        copy.mHeader.SetName(target.mHeader.GetName());
    } else {
        char name[cSceneHeader::NAME_LENGTH + 1];
        std::snprintf(name, sizeof(name), "Scene %d", int(scene) + 1);
        copy.mHeader.SetName(name);
    }
    copy.mHeader.SetDescription(target.mHeader.GetDescription());
    // Embedded recalls are not carried over by a paste. The records and the header flag that
    // announces them must go together.
    RemoveRecords(copy.mData, EMBEDDED_RECALL_NAME);
    copy.mHeader.mHasEmbeddedRecall = false;
    if (!mStorage->SaveScene(scene, copy)) {
        // The scene stays as stored, and a loaded one keeps its edits.
        TRACE_ERR("%s: paste into preset %d refused: not stored", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    SceneReplaced(scene);
    if (scene == mCurrentSceneNumber) {
        // The loaded scene becomes what was written, without reading it back
        // into the buffer the next request would take for it.
        SettleUnsavedEdits(false);
        CopySceneContents(mScene, copy);
        mModified = false;
        mCurrentDamaged = false;
    }
    InformHeaderChanged(scene);
}

void cUnitSceneManager::RemoveEmbeddedSceneRecall(const cTBNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    const UWORD index = message.GetDataBufferUWORD(2);
    if (scene >= NUMBER_OF_USER_SCENES)
        return;
    // The removal works on a copy (the loaded scene with its edits, else the
    // stored one), so that a save storage refuses leaves the scene as it
    // was; no answer is sent either way.
    const bool loaded = scene == mCurrentSceneNumber;
    // index counts only embedded recalls, from 0, and other records are passed over. A loaded
    // scene found damaged is refused without reading its file again.
    if (loaded ? mCurrentDamaged : !LoadScratch(scene)) {
        TRACE_ERR("%s: removal of embedded recall %d from preset %d refused: its file is damaged", mName,
                  int(index), int(scene) + 1);
        return;
    }
    if (loaded)
        CopySceneContents(mScratch, mScene);
    cUnitScene& host = mScratch;
    cSceneData& data = host.mData;
    ULONG offset = 0;
    const char* name;
    const UBYTE* status;
    ULONG statusLength, next;
    int seen = 0, remaining = 0;
    bool removed = false;
    while (ReadRecord(data, offset, name, status, statusLength, next)) {
        if (std::strcmp(name, EMBEDDED_RECALL_NAME) != 0) {
            offset = next;
            continue;
        }
        if (!removed && seen == int(index)) {
            UBYTE* buffer = data.GetBuffer();
            const ULONG length = data.GetLength();
            // The tail moves down over the record, and offset stays put because the next record
            // now begins there. With recalls at 40-70 and 70-100 and index 0, 30 bytes move to 40
            // and the length becomes 70; the loop then reads the second recall at 40 and counts it
            // as remaining. The ranges may overlap, hence memmove.
            std::memmove(buffer + offset, buffer + next, length - next);
            data.SetLength(length - (next - offset));
            removed = true;
            ++seen;
            continue;
        }
        ++seen;
        ++remaining;
        offset = next;
    }
    if (!removed) {
        TRACE_ERR("Ask to remove embedded recall that doesn't exist - EmbeddedRecallNumber = %d", int(index));
        return;
    }
    // The header flag goes only with the last embedded recall, and clients are informed only in
    // that case.
    const bool flagCleared = remaining == 0;
    if (flagCleared)
        host.mHeader.mHasEmbeddedRecall = false;
    if (!mStorage->SaveScene(scene, host)) {
        TRACE_ERR("%s: removal of embedded recall %d from preset %d refused: not stored", mName, int(index),
                  int(scene) + 1);
        return;
    }
    if (loaded) {
        // Saved with its edits, whose requests hear so: it is read again
        // when next needed.
        SettleUnsavedEdits(true);
        // mScene still holds the removed record, so it is marked as no scene and the next
        // UpdatemScene reads the saved file.
        mCurrentSceneNumber = NO_SCENE;
        mModified = false;
    }
    if (flagCleared)
        InformHeaderChanged(scene);
}
