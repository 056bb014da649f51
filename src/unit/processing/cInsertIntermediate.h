#pragma once
// The object through which the application and a stereo partner follow an
// insert: assigned, bypass and level mode are cached and relayed. Linked
// both ways with the source insert (three links); with a partner, bypass
// and level mode go on to it one way. The assignment is not passed on:
// each insert gets its own from the channel mapper. Syscall thread only.

#include "cNetObject.h"

class cInsertIntermediate : public cNetObject
{
public:
    cInsertIntermediate(const char* name, const char* sourceName, const char* partnerName);
    ~cInsertIntermediate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void CreateAssignments(const char* sourceName, const char* partnerName);

    bool IsAssigned() const { return mAssigned; }
    bool IsBypassed() const { return mBypass; }
    ULONG GetLevelMode() const { return mLevelMode; }

private:
    bool mAssigned = false;
    bool mBypass = false;
    ULONG mLevelMode = 0;
    cTBNetMessage mMessage;
};
