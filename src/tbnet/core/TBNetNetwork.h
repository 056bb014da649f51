#pragma once
// What the core asks of the network layer. Every function is safe to call
// when no network connection object exists: it then does nothing.

#include "TBNetTypes.h"

#include <optional>
#include <string>

class cTBNetMessage;

void NetworkInitialise();
// The connection to host, opened on demand (blocking until the TCP attempt
// ends); 0xFFFF on failure.
UWORD NetworkFindConnection(const char* hostName);
// The host name of a connection (empty when the id has none), or nothing at
// all when the network connection object does not exist.
std::optional<std::string> NetworkGetHostNameFromConnId(UWORD connectionId);
// Ends a connection: its end runs on the main thread, after the frames
// already queued for it have gone out.
void NetworkDisconnectConnection(UWORD connectionId);
void SendNetworkMessage(const cTBNetMessage& message);
// What a connection owes its peer: the bytes of the frames queued for it
// and not yet taken by the kernel, and the cap past which the connection is
// closed. Nothing when the id names no open TCP connection or the
// connection is being closed for the cap. For senders that pace a long
// transfer to the peer's reading. Any thread; takes the connection-table
// mutex and then the connection's own, so the caller may hold the dispatch
// lock but no lock that comes after it.
struct sTransmitBacklog {
    long long mOwed = 0;
    long long mCap = 0;
};
std::optional<sTransmitBacklog> NetworkGetTransmitBacklog(UWORD connectionId);
void SendNetworkDatagramMessage(const cTBNetMessage& message);
// Between Begin and End, the calling thread's sends queue their frames but
// wake the connection threads only at NetworkFlushDeferredSends (and at End),
// once per connection. Scopes nest.
void NetworkBeginDeferredSends();
void NetworkFlushDeferredSends();
void NetworkEndDeferredSends();
