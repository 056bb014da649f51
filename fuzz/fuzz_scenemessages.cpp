// The message readers of scene transfers as a peer may send them: the
// scene header, a data slice at a running offset, and the recall filter
// set at an offset. A reader either takes what lies inside the payload or
// refuses and changes nothing.
//
// Input: a selector byte, then for
//   0 (header):  the payload;
//   1 (data):    a big-endian ULONG receive offset, a UWORD payload length,
//                then bytes repeated to fill that length;
//   2 (filters): a UWORD read offset, a UWORD payload length, then bytes
//                repeated to fill it.
#include "FuzzSupport.h"
#include "cSceneData.h"
#include "cSceneHeader.h"
#include "cUnitSceneSafesOrRecallFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct sTarget {
    sTarget() { qInstallMessageHandler(fuzz::Quiet); }
    cSceneData mData;
    cUnitSceneSafesOrRecallFilter mFilter;
};

sTarget& Target()
{
    static sTarget target;
    return target;
}

// A payload of length bytes, the pattern repeated (zeros without one).
void Fill(cTBNetMessage& message, UWORD length, const uint8_t* pattern, size_t patternSize)
{
    message.SetLength(length);
    for (UWORD i = 0; i < length; ++i)
        message.GetDataBuffer()[i] = patternSize ? pattern[i % patternSize] : 0;
}

void Header(const uint8_t* data, size_t size)
{
    cTBNetMessage message{UWORD(size)};
    if (size > 0)
        memcpy(message.GetDataBuffer(), data, size);
    cSceneHeader header;
    header.SetName("Kept");
    const cSceneHeader before = header;
    const bool taken = header.UnpackTBNetMessage(message);
    if (taken != (size >= size_t(cSceneHeader::MESSAGE_LENGTH)) || (!taken && !(header == before)))
        __builtin_trap();
    if (strnlen(header.GetName(), 21) > 20 || strnlen(header.GetDescription(), 301) > 300)
        __builtin_trap();
    // The message form of what was taken reads back the same.
    cTBNetMessage again;
    header.CreateTBNetMessage(again);
    cSceneHeader back;
    if (!back.UnpackTBNetMessage(again) || !(back == header))
        __builtin_trap();
}

void Data(const uint8_t* data, size_t size)
{
    if (size < 6)
        return;
    ULONG offset = (ULONG(data[0]) << 24) | (ULONG(data[1]) << 16) | (ULONG(data[2]) << 8) | data[3];
    const UWORD length = UWORD((data[4] << 8) | data[5]);
    cTBNetMessage message;
    Fill(message, length, data + 6, size - 6);
    const ULONG before = offset;
    const bool fits = ULONG(length) <= cSceneData::CAPACITY && before <= cSceneData::CAPACITY - length;
    const bool taken = Target().mData.UnpackTBNetMessage(message, offset);
    if (taken != fits || offset != (taken ? before + length : before))
        __builtin_trap();
    if (taken && length > 0 && memcmp(Target().mData.GetBuffer() + before, message.GetDataBuffer(), length) != 0)
        __builtin_trap();
}

void Filters(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    int offset = (data[0] << 8) | data[1];
    const UWORD length = UWORD((data[2] << 8) | data[3]);
    cTBNetMessage message;
    Fill(message, length, data + 4, size - 4);
    cUnitSceneSafesOrRecallFilter& filter = Target().mFilter;
    filter.Reset();
    const int before = offset;
    const bool fits = before + cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS <= int(length);
    const bool taken = filter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset);
    if (taken != fits || offset != (taken ? before + cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS : before))
        __builtin_trap();
    // Written back, every flag is 0 or 1 and matches a non-zero byte read.
    cTBNetMessage out(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS);
    int at = 0;
    if (!filter.AddSceneSafesOrRecallFilterToTBNetMessage(out, at))
        __builtin_trap();
    for (int i = 0; i < cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS; ++i) {
        const UBYTE flag = out.GetDataBuffer()[i];
        if (flag > 1 || (taken && flag != (message.GetDataBuffer()[before + i] != 0 ? 1 : 0)) || (!taken && !flag))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xFFFF)
        return 0;
    Target();
    switch (data[0] % 3) {
    case 0:
        Header(data + 1, size - 1);
        break;
    case 1:
        Data(data + 1, size - 1);
        break;
    default:
        Filters(data + 1, size - 1);
        break;
    }
    return 0;
}
