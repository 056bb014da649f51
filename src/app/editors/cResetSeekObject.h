#pragma once
// Finds one unit object by path and asks it to load its defaults
// (M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, empty payload). A reset asked for
// before the object is found is kept and sent once it is found; any number
// of such requests send one reset. A failed look-up leaves the object
// unfound and later requests pending.
//
// Threads: FoundObject runs on the syscall thread, SendResetMessage and
// Link on the GUI thread; the found and pending flags and the found address
// are read and written under the dispatch lock on both, so a look-up answer
// arriving between a check and a set cannot lose a reset. Made and deleted
// under the dispatch lock (the destructor takes it and unregisters).

#include "cSeekObject.h"

class cResetSeekObject : public cSeekObject
{
public:
    explicit cResetSeekObject(const char* name);
    ~cResetSeekObject() override;

    // Starts looking the object up afresh; it counts as unfound meanwhile.
    void Link(const char* path);
    void SendResetMessage();
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    // Under the dispatch lock.
    bool IsFound() const;
    bool IsResetPending() const;

private:
    void SendReset();

    UWORD mFoundConnectionId = INVALID_CONNECTION;
    UWORD mFoundHandle = INVALID_HANDLE;
    bool mFound = false;
    bool mResetPending = false;
};
