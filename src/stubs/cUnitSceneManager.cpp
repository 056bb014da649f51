/*
 * Keeps the current and the last recalled scene number and moves them through net messages. A
 * parameter write arrives at EntrypointMessage, which stores the number where needed and forwards
 * the message; UpdateNewObject later sends the stored number to an object that asks for it. The
 * power-up scene is held apart from these, in non-volatile storage between two sentinels. The
 * intermediate answers a store request by calling its root object straight back.
 */
#include "cUnitSceneManager.h"

#include "cKVBox.h"
#include "cNonVolatileStorageManager.h"
#include "Syscall.h"

cUnitSceneManager::cUnitSceneManager(const char* name, cKVBox*, cUnitSceneStorageManager*,
                                     cNonVolatileStorageManager& storage, cMixerConfigurationBase&)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
{
    // Three single-word blocks, each its own claim.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mPowerupScene = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Correct sentinels keep the stored power-up scene; otherwise all three words are rewritten
    // and the scene becomes NO_SCENE.
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END,
                                     nullptr)) {
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mPowerupScene = NO_SCENE;
        *mSentinelEnd = SENTINEL_END;
    }
}

cUnitSceneManager::~cUnitSceneManager()
{
    Unregister();
}

void cUnitSceneManager::EntrypointMessage(cTBNetMessage& message)
{
    // A scene number written to 4096 is taken as recalled and passed on, so
    // that subscribers of the recall parameter see it as they would a recall.
    if (message.mMethod == PARAMETER_BASE && message.HasBytes(0, 2)) {
        // Stored before forwarding, so a listener that reads GetCurrentScene in response already
        // gets the new number.
        mCurrentScene = message.GetDataBufferUWORD(0);
        nStandInCalls::Record("Unit Scene Manager: Recall");
        InformOtherObjects(message);
        return;
    }
    // Covers 4100 to 4102. Only 4101 is also remembered, because UpdateNewObject answers from it.
    if (message.mMethod >= PARAMETER_BASE + 4 && message.mMethod <= PARAMETER_BASE + 6 && message.HasBytes(0, 2)) {
        if (message.mMethod == PARAMETER_BASE + 5)
            mLastRecalled = message.GetDataBufferUWORD(0);
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

std::string cUnitSceneManager::GetSceneName(UWORD scene) const
{
    // Uses find because operator[] would insert missing scenes and is not available on a const
    // map.
    const auto it = mSceneNames.find(scene);
    return it == mSceneNames.end() ? std::string() : it->second;
}

void cUnitSceneManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                        UWORD sourceMethod)
{
    // The reply goes to the asking object's own method, with this object as source; before any
    // write it carries 0xFFFF.
    if (sourceMethod == PARAMETER_BASE || sourceMethod == PARAMETER_BASE + 5) {
        cTBNetMessage reply(2);
        reply.SetDataBufferUWORD(sourceMethod == PARAMETER_BASE ? mCurrentScene : mLastRecalled, 0);
        reply.mConnectionId = connectionId;
        reply.mDestination = handle;
        reply.mSource = mHandle;
        reply.mMethod = destinationMethod;
        SyscallSendMessage(reply);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}

void cUnitSceneManager::RecallPowerupScene()
{
    nStandInCalls::Record("Unit Scene Manager: RecallPowerupScene");
}

void cUnitSceneManager::NewMixerConfiguration(bool flag)
{
    nStandInCalls::Record(flag ? "Unit Scene Manager: NewMixerConfiguration true"
                               : "Unit Scene Manager: NewMixerConfiguration false");
}

cSceneManagerIntermediate::cSceneManagerIntermediate(cKVBox* root)
    : cNetObject("Unit Scene Manager Intermediate", 1, false, false)
    , mRoot(root)
{
}

cSceneManagerIntermediate::~cSceneManagerIntermediate()
{
    Unregister();
}

void cSceneManagerIntermediate::StoreCurrentSettings()
{
    nStandInCalls::Record("Unit Scene Manager Intermediate: StoreCurrentSettings");
    // The root is called back before this method returns; without a root there is no answer.
    if (mRoot)
        mRoot->CurrentSettingsStored(false);
}

void cSceneManagerIntermediate::RestoreCurrentSettings()
{
    nStandInCalls::Record("Unit Scene Manager Intermediate: RestoreCurrentSettings");
}
