#pragma once
// What the stand-ins share: claiming a non-volatile block framed by two
// sentinel words exactly as the real object claims it (one allocation per
// item, in order, so alignment pads the same way), and one process-wide
// record of the calls that stand-ins only note, so that callers' ordering
// can be checked.

#include "TBNetTypes.h"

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
