#pragma once
// "Embedded Scene Recall": a scene-stored object whose status names a
// scene to recall on this unit ("Local Unit") or on another unit found on
// the LAN, after a delay. The scene manager stores the current settings into
// a scene once per embedded recall and hands each stored status back on a
// recall; every status handed back starts one cEmbeddedPatchRecallWorker.
//
// Status (methods 10 and 14 in, the reply to 11 out), big-endian:
//   0 version 1 | 1 target scene UWORD (0-based) | 3 delay UWORD (1/256 s)
//   | 5 target unit name, NUL-terminated, at most 16 characters
// Settings command 256: the status without its version byte; no reply.
//
// A status shorter than 6 bytes or a command shorter than 5, or one whose
// name has no NUL inside the payload, is refused with a trace and starts
// or changes nothing. Names are cut to 16 characters.
//
// Workers are kept in a list whose slots may be empty: a finished worker is
// deleted on this object's next tick and only empty slots at the end are
// dropped, so a new worker's number ("Embedded Scene Recall Worker %02d",
// list length plus 1) never repeats that of a worker still alive.
//
// Threads: syscall thread only (messages and ticks). The unit finder's
// list is taken as a copy under the finder's own lock.

#include "cEmbeddedPatchRecallWorker.h"
#include "cNetObject.h"

#include <QHostAddress>

#include <memory>
#include <vector>

class cKVIdentification;

struct sEmbeddedRecallSettings {
    static constexpr int NAME_LENGTH = 16;
    UWORD mScene = 0;
    UWORD mDelay = 0;
    char mName[NAME_LENGTH + 1] = {};
};

class cEmbeddedPatchRecall : public cNetObject
{
public:
    static constexpr UBYTE VERSION = 1;
    static constexpr UWORD SET_SETTINGS = 256;
    static constexpr int STATUS_MINIMUM_LENGTH = 6;
    static constexpr int SETTINGS_MINIMUM_LENGTH = 5;
    static constexpr const char* LOCAL_UNIT_NAME = "Local Unit";
    static constexpr const char* FIND_STRING = "Tamarind Find";

    explicit cEmbeddedPatchRecall(cKVIdentification& identification);
    ~cEmbeddedPatchRecall() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    // Reaps finished workers.
    void ActionTick() override;

    // Runs one embedded recall from a status; the settings stay as they are.
    void SetStatus(const cTBNetMessage& message);
    // BOX_LOCAL for "Local Unit" (address 127.0.0.1); BOX_NETWORK with the
    // address of the first found unit of that name answering "Tamarind
    // Find"; else BOX_NOT_FOUND.
    eBoxType ConvertNameAddrToHostAddr(const char* name, QHostAddress& address) const;

    // The readers of a status and of command 256: false (traced) when the
    // message is refused, with settings untouched.
    static bool ReadStatus(const cTBNetMessage& message, sEmbeddedRecallSettings& settings);
    static bool ReadSettings(const cTBNetMessage& message, sEmbeddedRecallSettings& settings);

    const sEmbeddedRecallSettings& Settings() const { return mSettings; }
    size_t NumberOfWorkerSlots() const { return mWorkers.size(); }
    // Null for an empty slot or an index past the list.
    const cEmbeddedPatchRecallWorker* Worker(size_t index) const
    {
        return index < mWorkers.size() ? mWorkers[index].get() : nullptr;
    }

private:
    void GetStatus(const cTBNetMessage& request);
    static bool ReadFields(const cTBNetMessage& message, int offset, sEmbeddedRecallSettings& settings);

    cKVIdentification& mIdentification;
    std::vector<std::unique_ptr<cEmbeddedPatchRecallWorker>> mWorkers;
    sEmbeddedRecallSettings mSettings;
    cTBNetMessage mReply;
};
