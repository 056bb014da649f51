#pragma once
// One embedded recall on its way: looks up the target's "Unit Scene
// Manager", counts the delay down in registry ticks (20 ms) and then sends
// the recall without undo (parameter 4098, the target scene as a UWORD) at
// most once. Look-up and countdown run side by side; the recall goes out on
// the first tick on which both are done. A failed look-up, or a box type it
// cannot send to, finishes the worker without sending; its owner deletes
// it on the owner's next tick.
//
// The look-up answer counts only when it comes from a registry (the seek
// object checks that). Syscall thread only.

#include "cSeekObject.h"

#include <QHostAddress>

enum eBoxType : int {
    BOX_LOCAL = 0,     // "Local Unit": this unit
    BOX_NETWORK = 1,   // a unit found on the LAN answering "Tamarind Find"
    BOX_NOT_FOUND = 2  // no such unit
};

class cEmbeddedPatchRecallWorker : public cSeekObject
{
public:
    static constexpr const char* SCENE_MANAGER_NAME = "Unit Scene Manager";
    // Recall without undo, parameter 4098 of the scene manager.
    static constexpr UWORD RECALL_NO_UNDO_METHOD = 0x1002;

    // delay in 1/256 s. Starts the look-up at once.
    cEmbeddedPatchRecallWorker(const char* name, const QHostAddress& address, eBoxType boxType,
                               UWORD scene, UWORD delay);
    ~cEmbeddedPatchRecallWorker() override;

    void ActionTick() override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    // The target's connection ending before the recall went out finishes
    // the worker without sending: its connection id may be handed to
    // another unit's connection before the countdown ends.
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    // Ticks of 20 ms for a delay in 1/256 s: delay x (1/256) x 50 in
    // floating point, truncated toward zero (256 gives 50, 65535 gives
    // 12799, below 6 gives 0). Every UWORD delay gives an exact product, so
    // the result is the same on every build.
    static UWORD DelayTicks(UWORD delay);

    bool IsFinished() const { return mFinished; }
    UWORD RemainingDelay() const { return mRemainingDelay; }
    eBoxType BoxType() const { return mBoxType; }
    UWORD Scene() const { return mScene; }
    const QHostAddress& Address() const { return mAddress; }
    UWORD TargetConnection() const { return mTargetConnection; }

private:
    QHostAddress mAddress;
    eBoxType mBoxType;
    UWORD mScene;
    UWORD mRemainingDelay;
    bool mFinished = false;
    UWORD mTargetConnection = INVALID_CONNECTION;
    UWORD mTargetHandle = INVALID_HANDLE;
    cTBNetMessage mRecall;
};
