#include "cMainframeSceneHeaderGetter.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

#include <algorithm>

cMainframeSceneHeaderGetter::cMainframeSceneHeaderGetter(const char* name, const char* unitPrefix)
    : cSeekObject(name, 1, false, 0)
    , mPath(std::string(unitPrefix ? unitPrefix : "") + "Unit Scene Manager")
{
    CreateAssignments();
    SeekObject(mPath.c_str());
}

cMainframeSceneHeaderGetter::~cMainframeSceneHeaderGetter()
{
    Unregister();
}

void cMainframeSceneHeaderGetter::CreateAssignments()
{
    if (!gSystemBuilder)
        return;
    sParameterLinkingCommand command;
    command.SetSourcePath(mPath.c_str());
    command.SetDestinationPath(mName);
    command.mSourceParameter = HEADER_CHANGED_PARAMETER;
    command.mDestinationParameter = PARAMETER_BASE;
    // An absent scene manager must not hold the builder's queue: the link
    // is dropped with a trace.
    command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
        TRACE_ERR("Scene header link from %s dropped", failed->mSourcePath);
    };
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cMainframeSceneHeaderGetter::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mManagerConnection = connectionId;
    mManagerHandle = handle;
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        return;
    mSeekingManager = false;
    RequestSceneHeader(mNextScene);
}

void cMainframeSceneHeaderGetter::SceneHeaderRxed(UWORD)
{
}

void cMainframeSceneHeaderGetter::RequestSceneHeader(UWORD scene)
{
    mRequest.SetLength(2);
    mRequest.SetDataBufferUWORD(scene, 0);
    mRequest.mConnectionId = mManagerConnection;
    mRequest.mDestination = mManagerHandle;
    mRequest.mSource = mHandle;
    mRequest.mMethod = HEADER_REQUEST_METHOD;
    SyscallSendMessage(mRequest);
}

void cMainframeSceneHeaderGetter::StoreSceneHeader(const cTBNetMessage& answer)
{
    if (answer.GetLength() != cSceneHeader::MESSAGE_LENGTH) {
        TRACE_ERR("%s: header answer of %d bytes taken as failed", mName, int(answer.GetLength()));
        RequestFailed();
        return;
    }
    TakeAnswer(&answer);
}

void cMainframeSceneHeaderGetter::TakeAnswer(const cTBNetMessage* answer)
{
    // No answer: the manager refused the scene's header (it does so while
    // the scene's last upload is not stored, or its file is damaged). The
    // scene is marked damaged, as the manager cannot serve it; the header
    // held stays for when it can again.
    auto keep = [this, answer](UWORD scene) {
        mDamaged.set(scene, answer == nullptr);
        if (answer)
            mHeaders[scene].UnpackTBNetMessage(*answer);
    };
    if (mNextScene < NUMBER_OF_SCENES) {
        const UWORD scene = mNextScene;
        keep(scene);
        SceneHeaderRxed(scene);
        ++mNextScene;
        if (mNextScene < NUMBER_OF_SCENES)
            RequestSceneHeader(mNextScene);
        else if (!mChanged.empty())
            RequestSceneHeader(mChanged.front());
        return;
    }
    if (mChanged.empty())
        return;
    const UWORD scene = mChanged.front();
    keep(scene);
    SceneHeaderRxed(scene);
    mChanged.pop_front();
    if (!mChanged.empty())
        RequestSceneHeader(mChanged.front());
}

void cMainframeSceneHeaderGetter::SceneHeaderChanged(const cTBNetMessage& report)
{
    if (!report.HasBytes(0, 2)) {
        TRACE_ERR("%s: header change report of %d bytes dropped", mName, int(report.GetLength()));
        return;
    }
    const UWORD scene = report.GetDataBufferUWORD(0);
    if (scene >= NUMBER_OF_SCENES) {
        TRACE_ERR("SceneHeaderChanged invalid Scene: %d", int(scene));
        return;
    }
    const bool wasEmpty = mChanged.empty();
    // A repeat for a scene already waiting merges into it: its fetch reads
    // the newest header anyway. The front is not waiting while its request
    // is outstanding (once the fill is done and nothing is paused): that
    // answer may predate this change, so the scene goes to the back once
    // more. The queue so holds each scene at most once, plus the one in
    // flight.
    const bool frontInFlight = !mSeekingManager && !mPaused && IsFillComplete() && !wasEmpty;
    const auto waiting = mChanged.begin() + (frontInFlight ? 1 : 0);
    if (std::find(waiting, mChanged.end(), scene) == mChanged.end())
        mChanged.push_back(scene);
    if (mSeekingManager)
        return;
    if (mPaused) {
        // Nothing is outstanding while paused: the traffic starts again
        // where it stopped.
        mPaused = false;
        RequestSceneHeader(IsFillComplete() ? mChanged.front() : mNextScene);
        return;
    }
    if (wasEmpty && IsFillComplete())
        RequestSceneHeader(scene);
}

void cMainframeSceneHeaderGetter::RequestFailed()
{
    if (!IsFillComplete()) {
        TRACE_ERR("%s: header of preset %d not fetched; the fill waits for the next change report", mName,
                  int(mNextScene) + 1);
        mPaused = true;
    } else if (!mChanged.empty()) {
        TRACE_ERR("%s: header of preset %d not fetched; traffic paused until the next change report", mName,
                  int(mChanged.front()) + 1);
        mChanged.pop_front();
        mPaused = true;
    }
    // Otherwise nothing was asked for: a stray answer changes nothing.
}

const cSceneHeader* cMainframeSceneHeaderGetter::GetSceneHeader(UWORD scene) const
{
    return scene < NUMBER_OF_SCENES ? &mHeaders[scene] : nullptr;
}

void cMainframeSceneHeaderGetter::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case PARAMETER_BASE:
        SceneHeaderChanged(message);
        return;
    case M_REPLY_OK:
    case M_REPLY_FAIL:
        if (IsSeeking()) {
            cSeekObject::EntrypointMessage(message);
            return;
        }
        if (mSeekingManager || message.mConnectionId != mManagerConnection || message.mSource != mManagerHandle) {
            TRACE_ERR("%s: reply %d from handle %d on connection %d ignored", mName, int(message.mMethod),
                      int(message.mSource), int(message.mConnectionId));
            return;
        }
        if (mPaused) {
            TRACE_ERR("%s: reply %d while paused ignored", mName, int(message.mMethod));
            return;
        }
        if (message.mMethod == M_REPLY_FAIL) {
            // A refusal is the manager's answer for that scene, not a
            // fault of the traffic: the scenes after it are still fetched,
            // so one scene the unit could not store hides no other.
            // The manager has logged why; the console line is enough here.
            TRACE("%s: header of preset %d refused; shown as damaged", mName,
                  int(IsFillComplete() && !mChanged.empty() ? mChanged.front() : mNextScene) + 1);
            TakeAnswer(nullptr);
            return;
        }
        StoreSceneHeader(message);
        return;
    default:
        cSeekObject::EntrypointMessage(message);
        return;
    }
}
