// Scene files as a damaged disk, a configuration archive or another unit
// may hand them over: the scene stream reader and the header-only reader
// of the scene storage. Every read must stay inside the bytes, keep the
// data within its buffer, and leave a scene that writes back into a stream
// that reads back the same.
//
// Input: a mode byte, then stream bytes. Mode 0 reads the bytes as they
// are; mode 1 puts them after a whole scene version and header, mode 2
// after the version, header and filter block too, so short inputs reach
// the later blocks.
#include "FuzzSupport.h"
#include "cScene.h"
#include "scenes/cUnitSceneStorageManager.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct sTarget {
    sTarget()
    {
        qInstallMessageHandler(fuzz::Quiet);
        cUnitScene scene;
        scene.mHeader.SetName("Prefix");
        QBuffer buffer(&mWhole);
        buffer.open(QIODevice::WriteOnly);
        buffer << scene;
    }
    QByteArray mWhole;
    cUnitScene mScene;
    cUnitScene mAgain;
    cSceneHeader mHeader;
};

sTarget& Target()
{
    static sTarget target;
    return target;
}

bool SameScene(const cUnitScene& a, const cUnitScene& b)
{
    if (!(a.mHeader == b.mHeader) || !(a.mData == b.mData))
        return false;
    cTBNetMessage ma(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS);
    cTBNetMessage mb(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS);
    int oa = 0;
    int ob = 0;
    a.mFilter.AddSceneSafesOrRecallFilterToTBNetMessage(ma, oa);
    b.mFilter.AddSceneSafesOrRecallFilterToTBNetMessage(mb, ob);
    return memcmp(ma.GetDataBuffer(), mb.GetDataBuffer(), ma.GetLength()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sTarget& t = Target();
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    const int prefix = mode == 0 ? 0 : mode == 1 ? 1 + cSceneHeader::STREAM_LENGTH
                                                 : 1 + cSceneHeader::STREAM_LENGTH + 1
                                                       + cUnitSceneSafesOrRecallFilter::STREAM_BLOCK_LENGTH;
    QByteArray bytes = t.mWhole.left(prefix);
    bytes.append(reinterpret_cast<const char*>(data + 1), int(size - 1));

    t.mScene.Reset();
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        buffer >> t.mScene;
        if (buffer.pos() > bytes.size())
            __builtin_trap();
    }
    if (t.mScene.mData.GetLength() > cSceneData::MAX_LENGTH)
        __builtin_trap();
    if (strnlen(t.mScene.mHeader.GetName(), 21) > 20 || strnlen(t.mScene.mHeader.GetDescription(), 301) > 300)
        __builtin_trap();

    // Whatever was read writes a whole scene that reads back the same.
    QByteArray again;
    {
        QBuffer buffer(&again);
        buffer.open(QIODevice::WriteOnly);
        buffer << t.mScene;
    }
    if (again.size() != 27249 + int(t.mScene.mData.GetLength()))
        __builtin_trap();
    t.mAgain.Reset();
    {
        QBuffer buffer(&again);
        buffer.open(QIODevice::ReadOnly);
        buffer >> t.mAgain;
    }
    if (!SameScene(t.mScene, t.mAgain))
        __builtin_trap();

    // The header-only reader takes at most the version and header block.
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        t.mHeader.Reset();
        cUnitSceneStorageManager::LoadSceneHeader(0, buffer, t.mHeader);
        if (buffer.pos() > 1 + cSceneHeader::STREAM_LENGTH)
            __builtin_trap();
    }
    return 0;
}
