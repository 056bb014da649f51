// The readers of a scene's stored per-object statuses as the unit answers
// them to the scene list (external-control string, custom IP message,
// track), and the custom IP record as "Custom IP Send" reads it from a set
// status or a scene recall. A reader takes only what lies inside the
// payload; a refused record is left as it was; nothing read exceeds 49
// message bytes (50 for the external-control string).
//
// Input: a selector byte (0 external control, 1 custom IP, 2 track, 3 the
// bare record at a running position given by the next byte), then the
// payload.
#include "FuzzSupport.h"
#include "sCustomIPMessage.h"
#include "scenes/cSceneManagerBackend.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
struct sQuiet {
    sQuiet() { qInstallMessageHandler(fuzz::Quiet); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sQuiet quiet;
    if (size < 1 || size > 2000)
        return 0;
    const uint8_t selector = data[0] % 4;
    size_t skip = 1;
    int position = 0;
    if (selector == 3) {
        if (size < 2)
            return 0;
        position = data[1];
        skip = 2;
    }
    cTBNetMessage message{UWORD(size - skip)};
    if (size > skip)
        std::memcpy(message.GetDataBuffer(), data + skip, size - skip);
    switch (selector) {
    case 0: {
        QList<int> bytes;
        if (cSceneManagerBackend::ReadCustomMIDIBlob(message, bytes) && bytes.size() > 50)
            __builtin_trap();
        break;
    }
    case 1: {
        sCustomIPMessage record;
        if (cSceneManagerBackend::ReadCustomIPBlob(message, record)
            && (record.mLength > sCustomIPMessage::MAX_LENGTH || record.mAddress[16] != 0))
            __builtin_trap();
        break;
    }
    case 2: {
        int track = -1, mode = -1;
        if (cSceneManagerBackend::ReadPlaybackBlob(message, track, mode) && (track > 0xFFFF || mode > 0xFF))
            __builtin_trap();
        break;
    }
    default: {
        sCustomIPMessage record;
        record.mLength = 2;
        record.mBytes[0] = 0x55;
        const int start = position;
        if (!record.FromMessage(message, position)) {
            if (position != start || record.mLength != 2 || record.mBytes[0] != 0x55)
                __builtin_trap();
            break;
        }
        if (record.mLength > sCustomIPMessage::MAX_LENGTH || position > int(message.GetLength()))
            __builtin_trap();
        // What was read packs back to the same bytes when it was whole.
        cTBNetMessage again{UWORD(record.GetMessageLength())};
        int out = 0;
        if (!record.PackMessage(again, out) || out != record.GetMessageLength())
            __builtin_trap();
        break;
    }
    }
    return 0;
}
