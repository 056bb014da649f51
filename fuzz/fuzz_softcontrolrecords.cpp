// Blobs of soft-control and continuous-control setting records as a peer or
// a stored status may hold them: read record after record until the blob
// ends. Every read stays inside the payload, moves forward, and what it
// takes packs into at most its table length and reads back the same.
//
// Input: a selector byte (even: soft-control records, odd: continuous-control
// records), then the blob.
#include "FuzzSupport.h"
#include "cIPCtlrContinuousControllerSetting.h"
#include "cSoftControlSetting.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void SoftControls(const cTBNetMessage& blob)
{
    int position = 0;
    while (position < int(blob.GetLength())) {
        cSoftControlSetting setting;
        const int before = position;
        const bool taken = setting.FromMessage(blob, position);
        if (position <= before || position > int(blob.GetLength()))
            __builtin_trap();
        if (!taken)
            continue;
        const int length = setting.GetMessageLength();
        cTBNetMessage packed;
        setting.SetLengthAndPackMessage(packed);
        if (packed.GetLength() != length || setting.GetPackedLength() > length)
            __builtin_trap();
        cSoftControlSetting back;
        int at = 0;
        if (!back.FromMessage(packed, at) || at != setting.GetPackedLength() || !(back == setting))
            __builtin_trap();
        UBYTE image[cSoftControlSetting::STORED_SIZE];
        setting.ToStoredImage(image);
        cSoftControlSetting stored;
        stored.FromStoredImage(image);
        if (!(stored == setting))
            __builtin_trap();
    }
}

void ContinuousControls(const cTBNetMessage& blob)
{
    int position = 0;
    while (position < int(blob.GetLength())) {
        cIPCtlrContinuousControllerSetting setting;
        const int before = position;
        const bool taken = setting.FromMessage(blob, position);
        if (position <= before || position > int(blob.GetLength()))
            __builtin_trap();
        if (!taken)
            continue;
        cTBNetMessage packed;
        setting.SetLengthAndPackMessage(packed);
        cIPCtlrContinuousControllerSetting back;
        int at = 0;
        if (!back.FromMessage(packed, at) || !(back == setting))
            __builtin_trap();
        UBYTE image[cIPCtlrContinuousControllerSetting::STORED_SIZE];
        setting.ToStoredImage(image);
        cIPCtlrContinuousControllerSetting stored;
        stored.FromStoredImage(image);
        if (!(stored == setting))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(fuzz::Quiet), true);
    (void)quiet;
    if (size < 1 || size > 0xFFFF)
        return 0;
    cTBNetMessage blob{UWORD(size - 1)};
    if (size > 1)
        memcpy(blob.GetDataBuffer(), data + 1, size - 1);
    if (data[0] % 2 == 0)
        SoftControls(blob);
    else
        ContinuousControls(blob);
    return 0;
}
