#pragma once
// The net object of one input's stereo image: width (4096, UWORD 0-100)
// and mode (4097, UBYTE). Persistent block, in claim order: begin sentinel
// (UWORD), width (UWORD), mode (UBYTE), end sentinel (UWORD). Status blob,
// 4 bytes: version 1, width (big-endian), mode. A change of the channel's
// stereo state loads the defaults (width 100, mode 0). Syscall thread only.

#include "cNetObject.h"

class cNonVolatileStorageManager;
class cStereoImageDriver;

class cStereoImage : public cNetObject
{
public:
    static constexpr UBYTE STEREO_IMAGE_VERSION1 = 1;
    static constexpr UWORD SENTINEL_BEGINNING = 11093;
    static constexpr UWORD SENTINEL_END = 38769;
    static constexpr int STATUS_SIZE = 4;
    static constexpr UWORD DEFAULT_WIDTH = 100;

    cStereoImage(const char* name, cStereoImageDriver* driver, UBYTE channel, cNonVolatileStorageManager& storage,
                 bool stereo);
    ~cStereoImage() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetStereo(bool stereo);
    void Reset();
    void SetSceneSafe(bool safe) { mSceneSafe = safe; }

    UWORD GetWidth() const { return *mWidth; }
    UBYTE GetMode() const { return *mMode; }
    bool IsStereo() const { return mStereo; }

private:
    void LoadDefaults();
    void UpdateDriver();
    void SetStatus(const cTBNetMessage& message);

    cStereoImageDriver* mDriver;
    [[maybe_unused]] UBYTE mChannel;
    bool mStereo;
    bool mSceneSafe = false;
    UWORD* mBeginSentinel;
    UWORD* mWidth;
    UBYTE* mMode;
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};
