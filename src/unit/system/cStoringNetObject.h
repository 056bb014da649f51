#pragma once
// A net object whose parameters are kept in files: a change is taken only
// once written, and a change that could not be written goes back to whoever
// sent it, so that its view comes back to what is stored.
//
// Runs on the syscall thread like any net object.

#include "cNetObject.h"

class cStoringNetObject : public cNetObject
{
public:
    using cNetObject::cNetObject;

protected:
    // Sends the sender of request (a parameter change not kept) the value
    // held, through UpdateNewObject under the method the sender subscribes
    // with. A sender that does not subscribe to the parameter gets nothing.
    void SyncSender(const cTBNetMessage& request);
};
