#pragma once
// What the core asks of the network layer. Every function is safe to call
// when no network connection object exists: it then does nothing.

#include "TBNetTypes.h"

#include <functional>
#include <optional>
#include <string>

class cTBNetMessage;

void NetworkInitialise();
// The connection to host, opened on demand (blocking until the TCP attempt
// ends); 0xFFFF on failure. openedSerial, when given, is set to the serial
// of the connection (sTransmitBacklog::mSerial) when this call opened it,
// and to 0 when it found one open (whoever opened that one may close it):
// a caller that opened a connection closes it, when done, by that serial.
UWORD NetworkFindConnection(const char* hostName, unsigned long long* openedSerial = nullptr);
// The host name of a connection (empty when the id has none), or nothing at
// all when the network connection object does not exist.
std::optional<std::string> NetworkGetHostNameFromConnId(UWORD connectionId);
// Ends the connection of that serial (sTransmitBacklog::mSerial) while it
// holds the id: its end runs on the main thread, after the frames already
// queued for it have gone out. Nothing happens to a connection that has the
// id by then (the one named ended meanwhile, and the id went on).
void NetworkDisconnectConnection(UWORD connectionId, unsigned long long serial);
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
    // Bytes ever queued for the connection: the kernel has taken the stream
    // up to mQueued - mOwed, so a sender that noted mQueued after queuing a
    // frame can tell when that frame has gone, whatever else shares the
    // connection.
    long long mQueued = 0;
    // Tells this connection from every other that held, or will hold, its
    // id (never 0).
    unsigned long long mSerial = 0;
};
std::optional<sTransmitBacklog> NetworkGetTransmitBacklog(UWORD connectionId);
// The serial of the connection that holds connectionId now (as
// sTransmitBacklog::mSerial, whatever state its sockets are in): nothing
// when no connection holds it or there is no network connection object.
// For a local message that names a connection, to tell that connection from
// whichever is given its id after its end. Takes the connection-table
// mutex: the caller may hold the dispatch lock and the system builder's list
// mutex, nothing that comes after them.
std::optional<unsigned long long> NetworkGetConnectionSerial(UWORD connectionId);
// SendNetworkMessage, but only while the message's connection id still
// names the connection of that serial (sTransmitBacklog::mSerial); false,
// with nothing sent, once that connection has gone, even when the id was
// given to another since. Locks as NetworkGetTransmitBacklog.
bool SendNetworkMessageOnConnection(const cTBNetMessage& message, unsigned long long serial);
// Each listener is called with a connection's id whenever the kernel took
// bytes that TCP connection owed its peer, or the connection stopped
// sending: a paced sender waits for this rather than asking the backlog
// over and over. Called on the connection's thread with no lock of the
// network held; a listener returns at once and calls nothing of the
// network. Removing waits for a call in progress, so the listener's object
// may go right after. Any thread; works without a network connection
// object too.
int NetworkAddTransmitDrainedListener(std::function<void(UWORD connectionId)> listener);
void NetworkRemoveTransmitDrainedListener(int listenerId);
void SendNetworkDatagramMessage(const cTBNetMessage& message);
// Between Begin and End, the calling thread's sends queue their frames but
// wake the connection threads only at NetworkFlushDeferredSends (and at End),
// once per connection. Scopes nest.
void NetworkBeginDeferredSends();
void NetworkFlushDeferredSends();
void NetworkEndDeferredSends();
// Wakes the reader of the connection that holds connectionId, which stopped
// reading while too many of its messages waited in the registry
// (cRegistryRouter::HoldConnectionReading): it reads on, on its own thread.
// Any thread; takes the connection-table mutex, so the caller holds no lock
// that comes after it.
void NetworkResumeReading(UWORD connectionId);
