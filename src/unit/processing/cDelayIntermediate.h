#pragma once
// The object through which the application and a stereo partner follow
// one delay: delay (0x1000) and bypass (0x1001) are cached and relayed.
// Linked both ways with the source delay and one way to the partner's, all
// with sync; mute on change is not linked. Syscall thread only.

#include "cNetObject.h"

class cDelayIntermediate : public cNetObject
{
public:
    // partnerName null for a mono channel.
    cDelayIntermediate(const char* name, const char* sourceName, const char* partnerName);
    ~cDelayIntermediate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void CreateAssignments(const char* sourceName, const char* partnerName);

    UWORD GetDelay() const { return mDelay; }
    bool IsBypassed() const { return mBypass; }

private:
    UWORD mDelay = 0;
    bool mBypass = false;
    cTBNetMessage mMessage;
};
