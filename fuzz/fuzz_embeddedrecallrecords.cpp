// The readers of the embedded-recall editor and its loop search: the walk
// over a scene's object records and the reader of the replies that carry a
// scene. A walk never reads past the data and never yields a unit name
// longer than 16 characters; the reader never takes more data than the
// declared length or the scene's limit.
//
// Input: a selector byte (even: the bytes are scene data to walk; odd: the
// bytes are replies, each a big-endian UWORD length and that many bytes).
#include "FuzzSupport.h"
#include "scenes/nEmbeddedRecall.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (qInstallMessageHandler(fuzz::Quiet), true);
    (void)quiet;
    if (size < 1 || size > 200000)
        return 0;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;
    if ((data[0] & 1) == 0) {
        nEmbeddedRecall::WalkEmbeddedRecalls(body, ULONG(bodySize), [](const nEmbeddedRecall::sStoredRecall& r) {
            if (std::strlen(r.mUnitName) > size_t(nEmbeddedRecall::MAX_UNIT_NAME))
                __builtin_trap();
            return true;
        });
        return 0;
    }
    static nEmbeddedRecall::cSceneReceiver receiver;
    receiver.Start();
    size_t at = 0;
    while (at + 2 <= bodySize) {
        const size_t length = (size_t(body[at]) << 8) | body[at + 1];
        at += 2;
        const size_t take = length < bodySize - at ? length : bodySize - at;
        cTBNetMessage reply{UWORD(take)};
        if (take)
            std::memcpy(reply.GetDataBuffer(), body + at, take);
        at += take;
        if (receiver.Take(reply) != nEmbeddedRecall::cSceneReceiver::RECEIVING)
            break;
    }
    if (receiver.GetState() == nEmbeddedRecall::cSceneReceiver::COMPLETE) {
        const cSceneData& sceneData = receiver.GetScene().mData;
        if (sceneData.GetLength() > cSceneData::MAX_LENGTH)
            __builtin_trap();
        nEmbeddedRecall::WalkEmbeddedRecalls(sceneData.GetBuffer(), sceneData.GetLength(),
                                             [](const nEmbeddedRecall::sStoredRecall&) { return true; });
    }
    return 0;
}
