// A scene download as a peer may send it, fed to the assembler: blocks of
// any size in any number. The assembler either takes a block whose size
// fits its step or abandons the download; the data never passes its
// declared length or the buffer.
//
// Input: blocks, each a big-endian UWORD length, a pattern length byte n
// and n pattern bytes (cut at the end of the input); the block is the
// pattern repeated to the length (zeros without one), so the 26,914-byte
// filter block fits a short input.
#include "FuzzSupport.h"
#include "cScene.h"
#include "cSceneUploaderDownloader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        qInstallMessageHandler(fuzz::Quiet);
        return true;
    }();
    (void)started;
    static cUnitScene scene;
    cSceneUploaderDownloader download(scene);
    download.NewScene();
    size_t at = 0;
    bool complete = false;
    while (at + 3 <= size && !complete && !download.IsAbandoned()) {
        const size_t length = (size_t(data[at]) << 8) | data[at + 1];
        size_t pattern = data[at + 2];
        at += 3;
        if (pattern > size - at)
            pattern = size - at;
        cTBNetMessage block{UWORD(length)};
        for (size_t i = 0; i < length; ++i)
            block.GetDataBuffer()[i] = pattern ? data[at + i % pattern] : 0;
        block.mMethod = M_REPLY_OK;
        at += pattern;
        const ULONG before = download.GetReceived();
        complete = download.SceneGotInfo(block);
        if (scene.mData.GetLength() > cSceneData::MAX_LENGTH || download.GetReceived() > scene.mData.GetLength())
            __builtin_trap();
        if (download.GetStep() >= 4 && !download.IsAbandoned() && download.GetReceived() != before + length)
            __builtin_trap();
    }
    if (complete && download.GetReceived() != scene.mData.GetLength())
        __builtin_trap();
    return 0;
}
