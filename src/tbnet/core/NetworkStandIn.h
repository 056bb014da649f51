#pragma once
// Answers of the network free functions while no transport is built in:
// tests set what they answer and see what they were handed.

#include "cTBNetMessage.h"

#include <string>
#include <vector>

namespace nNetworkStandIn {
struct sState {
    UWORD mFindConnectionAnswer = INVALID_CONNECTION;
    std::vector<std::string> mFindConnectionHosts;
    bool mHasNetwork = false; // false: NetworkGetHostNameFromConnId gives no string
    std::vector<std::pair<UWORD, std::string>> mHostNames;
    std::vector<cTBNetMessage> mSentMessages;
    std::vector<cTBNetMessage> mSentDatagrams;
};
// Guarded by the caller: tests touch it between polls.
sState& State();
void Reset();
} // namespace nNetworkStandIn
