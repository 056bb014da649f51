/*
 * Publishes each scene's name as a parameter that others can subscribe to. A subscription goes
 * through UpdateNewObject, which fills the cache and answers the asker; a header change arrives
 * through the scene manager link and informs subscribers only when the cached name differs. The
 * cache therefore serves both as the store of sent names and as the list of scenes worth
 * following.
 */
#include "cSceneNames.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"
#include "scenes/cUnitSceneManager.h"

#include <algorithm>
#include <cstring>

namespace CustomController
{
namespace
{
constexpr UWORD SCENE_HEADER_CHANGED_METHOD = PARAMETER_BASE + 4;

// Name text with its terminating zero as the whole payload.
void FillName(cTBNetMessage& message, const std::string& name)
{
    // The count stops at the first zero byte and includes the terminator: "Intro" gives length 6
    // with the zero at index 5. The cap keeps the length within a UWORD, so an overlong name is
    // cut to 65534 characters and still ends in a zero.
    const size_t length = std::min<size_t>(std::strlen(name.c_str()) + 1, 0xFFFF);
    message.SetLength(UWORD(length));
    std::memcpy(message.GetDataBuffer(), name.c_str(), length - 1);
    message.SetDataBufferUBYTE(0, int(length - 1));
}
} // namespace

cSceneNames::cSceneNames(cUnitSceneManager* sceneManager)
    : cNetObject(OBJECT_NAME, NUMBER_OF_SCENES + 1, false, false)
    , mUnitSceneManager(sceneManager)
{
}

cSceneNames::~cSceneNames()
{
    Unregister();
    mSceneNameCache.clear();
}

void cSceneNames::ConnectToSceneManager()
{
    if (!gSystemBuilder)
        return;
    sParameterLinkingCommand command;
    command.SetSourcePath(SCENE_MANAGER_NAME);
    command.SetDestinationPath(OBJECT_NAME);
    command.mSourceParameter = SCENE_HEADER_CHANGED_METHOD;
    command.mDestinationParameter = PARAMETER_BASE;
    mSceneManagerLink.Queue(command, false);
}

void cSceneNames::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE) {
        SceneHeaderChanged(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

std::string cSceneNames::SceneName(UWORD scene) const
{
    return mUnitSceneManager ? mUnitSceneManager->GetSceneName(scene) : std::string();
}

void cSceneNames::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // Name methods run from 0x1001 to 0x11F4, scenes 0 to 499; parameter 0 and other methods are
    // left to the base class.
    if (sourceMethod < FIRST_NAME_METHOD || sourceMethod >= FIRST_NAME_METHOD + NUMBER_OF_SCENES) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const UWORD scene = UWORD(sourceMethod - FIRST_NAME_METHOD);
    // Later subscribers get the cached name rather than a fresh one, so they start from the same
    // text the earlier ones were last sent.
    auto cached = mSceneNameCache.find(scene);
    if (cached == mSceneNameCache.end())
        cached = mSceneNameCache.emplace(scene, SceneName(scene)).first;
    cTBNetMessage reply;
    FillName(reply, cached->second);
    reply.mConnectionId = connectionId;
    reply.mDestination = handle;
    reply.mSource = mHandle;
    reply.mMethod = destinationMethod;
    SyscallSendMessage(reply);
}

void cSceneNames::SceneHeaderChanged(const cTBNetMessage& message)
{
    if (message.GetLength() != 2)
        return;
    const UWORD scene = message.GetDataBufferUWORD(0);
    const auto cached = mSceneNameCache.find(scene);
    if (cached == mSceneNameCache.end())
        return; // nobody has asked for its name
    const std::string name = SceneName(scene);
    if (name == cached->second)
        return;
    // The cache is updated before the inform, so a repeated notice with the same name stops at the
    // comparison above.
    cached->second = name;
    cTBNetMessage inform;
    FillName(inform, name);
    inform.mConnectionId = INVALID_CONNECTION;
    inform.mSource = mHandle;
    // Only scenes below 500 ever enter the cache, so a scene found there gives a method within the
    // name range; scene 2 informs on 0x1003.
    inform.mMethod = UWORD(FIRST_NAME_METHOD + scene);
    InformOtherObjects(inform);
}
} // namespace CustomController
