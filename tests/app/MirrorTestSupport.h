#pragma once
// Pieces shared by the mirror, patch and archive tests: the unit objects
// the mirrors talk to, made in the test's own registry as the offline
// application makes them, and the delivery of messages and queued GUI work
// with the test thread playing both the syscall and the GUI thread.

#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "audio/cChannelMapper.h"
#include "audio/cChannelMapperUSBDriver.h"
#include "audio/cMixerConfigurationNonVolatile.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <memory>

// Delivers everything queued and runs the queued GUI slots until quiet.
// Events posted while posted events are sent wait for the next round, so a
// chain of queued hops takes a round each: a few rounds run in any case.
inline void Settle()
{
    constexpr int QUEUED_HOPS = 4;
    for (int round = 0; round < 500; ++round) {
        Poll();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (round >= QUEUED_HOPS && gRegistryRouter->GetNumberOfMessagesInBuffer() == 0)
            break;
    }
}

// One action tick (hubs send what is dirty), then Settle.
inline void Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    gRegistryRouter->PostLocalMessage(tick);
    Settle();
}

// Sends reply back to where request came from, as source's answer with
// method (a scripted unit object's reply).
inline void SendReplyTo(const cTBNetMessage& request, cTBNetMessage& reply, UWORD source, UWORD method)
{
    reply.mConnectionId = request.mConnectionId;
    reply.mDestination = request.mSource;
    reply.mSource = source;
    reply.mMethod = method;
    SyscallSendMessage(reply);
}

// "Mixer Configuration" (changes committed at once, as the unit does with
// no audio core behind it) and "Channel Mapper" with no device, on storage
// of their own. Make it under the dispatch lock when a runtime runs.
struct sUnitObjects {
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cMixerConfigurationNonVolatile> mMixerConfiguration;
    cUSBManager mUSB{nullptr, "Version 1.1", nullptr};
    std::unique_ptr<cChannelMapperUSBDriver> mRouterDriver;

    explicit sUnitObjects(bool withRouter = true)
    {
        mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 17, true, true));
        mMixerConfiguration.reset(new cMixerConfigurationNonVolatile(*mStorage, nullptr));
        if (withRouter)
            mRouterDriver.reset(new cChannelMapperUSBDriver(&mUSB, *mStorage, *mMixerConfiguration, nullptr));
    }
    ~sUnitObjects()
    {
        mRouterDriver.reset();
        mMixerConfiguration.reset();
        mStorage.reset();
    }
    cChannelMapper* Router() const { return mRouterDriver ? mRouterDriver->GetChannelMapper() : nullptr; }
};
