#pragma once
// What the stand-ins share: claiming a non-volatile block framed by two
// sentinel words exactly as the real object claims it (one allocation per
// item, in order, so alignment pads the same way), and one process-wide
// record of the calls that stand-ins only note, so that callers' ordering
// can be checked.

#include "TBNetTypes.h"
#include "cNetObject.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

class cNonVolatileStorageManager;

struct sFramedBlock {
    UWORD* mBeginSentinel = nullptr;
    std::vector<UBYTE*> mItems;
    UWORD* mEndSentinel = nullptr;
    bool mWasValid = false;
};

// Claims the begin sentinel, one block per item size, then the end
// sentinel. When the sentinels are wrong the items are zeroed (the storage
// manager has already cleared them) and both sentinels are written.
sFramedBlock ClaimFramedBlock(cNonVolatileStorageManager& storage, UWORD beginValue,
                              std::initializer_list<size_t> itemSizes, UWORD endValue);

namespace nStandInCalls
{
// Appends "<object>: <call>" to the record. Any thread.
void Record(const std::string& entry);
// A copy of the record so far.
std::vector<std::string> Calls();
void Clear();
} // namespace nStandInCalls

// Base of the stand-ins that a scene store asks for their status: a status
// read (method 11) is answered M_REPLY_FAIL, so the store traces and skips
// the object instead of waiting for an answer that never comes; statuses
// handed back on a recall (methods 10 and 14) are ignored.
class cSceneStandInObject : public cNetObject
{
public:
    using cNetObject::cNetObject;
    void EntrypointMessage(cTBNetMessage& message) override;
};
