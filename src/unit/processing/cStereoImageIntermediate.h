#pragma once
// Keeps the width and mode of a stereo input pair equal and is what the
// application binds: 4097 width and 4098 mode for the application; 4099
// and 4100 linked both ways with the even input's width and mode, 4101 and
// 4102 with the odd input's. A change on the odd input alone is answered
// with the pair's value. Nothing persistent. Syscall thread only.

#include "cNetObject.h"

class cStereoImageIntermediate : public cNetObject
{
public:
    cStereoImageIntermediate(const char* name, UBYTE evenChannel);
    ~cStereoImageIntermediate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    UWORD GetWidth() const { return mWidth; }
    ULONG GetMode() const { return mMode; }

private:
    void CreateAssignments();

    UBYTE mEvenChannel;
    UWORD mWidth = 100;
    ULONG mMode = 0;
    cTBNetMessage mMessage;
};
