#include "cScene.h"

#include "DeviceBlocks.h"
#include "TBNetTrace.h"

#include <QIODevice>

cScene::~cScene() = default;

void cScene::Reset()
{
    mHeader.Reset();
    mData.Reset();
}

bool cScene::StoreRecallFilters(QIODevice&) const
{
    TRACE_ERR("Base class should never be called");
    return true;
}

bool cScene::RestoreRecallFilters(QIODevice&)
{
    TRACE_ERR("Base class should never be called");
    return true;
}

bool cScene::Write(QIODevice& device) const
{
    const UBYTE version = STREAM_VERSION;
    return WriteDeviceBlock(device, &version, 1) && mHeader.Write(device) && StoreRecallFilters(device)
        && mData.Write(device);
}

bool cScene::Read(QIODevice& device)
{
    if (ReadBlocks(device))
        return true;
    // What the stream did not give must not stand for it: no block keeps
    // what it held before.
    Reset();
    return false;
}

bool cScene::ReadBlocks(QIODevice& device)
{
    UBYTE version = 0;
    if (ReadDeviceBlock(device, &version, 1) != 1) {
        TRACE_ERR("Truncated Scene: no version byte");
        return false;
    }
    if (version != STREAM_VERSION) {
        TRACE_ERR("Invalid Scene Version: %d", int(version));
        return false;
    }
    // Each block has a fixed place only when the one before it was read to
    // its end; past a block that was not, the bytes cannot be placed.
    if (!mHeader.Read(device) || !RestoreRecallFilters(device))
        return false;
    return mData.Read(device);
}

cUnitScene::~cUnitScene() = default;

void cUnitScene::Reset()
{
    cScene::Reset();
    mFilter.Reset();
}

bool cUnitScene::StoreRecallFilters(QIODevice& device) const
{
    return mFilter.Write(device);
}

bool cUnitScene::RestoreRecallFilters(QIODevice& device)
{
    return mFilter.Read(device);
}

QIODevice& operator<<(QIODevice& device, const cScene& scene)
{
    scene.Write(device);
    return device;
}

QIODevice& operator>>(QIODevice& device, cScene& scene)
{
    scene.Read(device);
    return device;
}
