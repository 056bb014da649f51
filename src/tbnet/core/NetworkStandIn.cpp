/*
 * Answers the network calls from one process-wide record and stores what is sent instead of
 * transmitting it. A test fills in the answers through State, runs the code, then reads the
 * recorded hosts and messages. The lookups, the sends and Reset lock one mutex, while State hands
 * out a bare reference without it.
 */
#include "NetworkStandIn.h"

#include "TBNetNetwork.h"

#include <mutex>

namespace {
std::mutex gStandInMutex;
}

namespace nNetworkStandIn {
sState& State()
{
    static sState state;
    return state;
}

void Reset()
{
    std::lock_guard<std::mutex> guard(gStandInMutex);
    // Replaces the contents, not the object, so a reference from State stays valid across a reset.
    State() = sState();
}
} // namespace nNetworkStandIn

void NetworkInitialise()
{
}

UWORD NetworkFindConnection(const char* hostName)
{
    std::lock_guard<std::mutex> guard(gStandInMutex);
    auto& state = nNetworkStandIn::State();
    state.mFindConnectionHosts.emplace_back(hostName);
    return state.mFindConnectionAnswer;
}

std::optional<std::string> NetworkGetHostNameFromConnId(UWORD connectionId)
{
    std::lock_guard<std::mutex> guard(gStandInMutex);
    auto& state = nNetworkStandIn::State();
    if (!state.mHasNetwork)
        return std::nullopt;
    // The first entry wins when an id is listed twice.
    for (const auto& entry : state.mHostNames)
        if (entry.first == connectionId)
            return entry.second;
    return std::string();
}

void SendNetworkMessage(const cTBNetMessage& message)
{
    std::lock_guard<std::mutex> guard(gStandInMutex);
    nNetworkStandIn::State().mSentMessages.push_back(message);
}

void SendNetworkDatagramMessage(const cTBNetMessage& message)
{
    std::lock_guard<std::mutex> guard(gStandInMutex);
    nNetworkStandIn::State().mSentDatagrams.push_back(message);
}
