#pragma once
// Another peer of the unit's own registry that stores and recalls presets of
// the unit's scene manager, as a script or a show sequence would; its
// answers are taken and dropped. The recall-stream test and benchmark share
// it.
//
// Threads: GUI thread; each request takes the dispatch lock.

#include "Syscall.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"

class cRecallPeer : public cNetObject
{
public:
    explicit cRecallPeer(const char* name) : cNetObject(name, 1, false, false) {}
    ~cRecallPeer() override
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod < PARAMETER_BASE && message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL)
            cNetObject::EntrypointMessage(message);
    }
    // False while the unit has no scene manager.
    bool Store(UWORD scene) { return Send(STORE, scene); }
    bool Recall(UWORD scene) { return Send(PARAMETER_BASE, scene); }

private:
    static constexpr UWORD STORE = 258;

    bool Send(UWORD method, UWORD scene)
    {
        cSyscallPollLocker lock;
        cNetObject* target = gRegistryRouter->FindObjectByName("Unit Scene Manager");
        if (!target)
            return false;
        cTBNetMessage message(2);
        message.SetDataBufferUWORD(scene, 0);
        message.mConnectionId = 0;
        message.mDestination = target->GetHandle();
        message.mSource = GetHandle();
        message.mMethod = method;
        SyscallSendMessage(message);
        return true;
    }
};
