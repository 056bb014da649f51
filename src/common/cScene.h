#pragma once
// A scene: its header and its data; cUnitScene adds the recall filter set.
//
// Stream form (the scene file): version 1, the header's stream, the filter
// set's stream (a cUnitScene only), the data's stream. A unit scene with L
// data bytes takes 1 + 326 + 26,916 + 6 + L bytes.

#include "cSceneData.h"
#include "cSceneHeader.h"
#include "cUnitSceneSafesOrRecallFilter.h"

class QIODevice;

class cScene
{
public:
    static constexpr UBYTE STREAM_VERSION = 1;

    cScene() = default;
    virtual ~cScene();

    // Header reset and data length 0.
    virtual void Reset();
    // The filter block between header and data. A plain scene has none:
    // both trace and touch the device not at all. They return false when
    // the stream cannot go on (a failed write, or a block that could not be
    // read to its end).
    virtual bool StoreRecallFilters(QIODevice& device) const;
    virtual bool RestoreRecallFilters(QIODevice& device);

    // The stream form. Write returns true when every byte was written.
    // Read stops at the first block that could not be read to its end (a
    // wrong version or a stream ending inside it) and then resets the whole
    // scene, so that nothing read before stands for the stream. Read returns
    // true only when every block was read to its end.
    bool Write(QIODevice& device) const;
    bool Read(QIODevice& device);

    cSceneHeader mHeader;
    cSceneData mData;

private:
    bool ReadBlocks(QIODevice& device);
};

class cUnitScene : public cScene
{
public:
    // Every filter flag set.
    cUnitScene() = default;
    ~cUnitScene() override;

    // The base reset, then every filter flag back to 1.
    void Reset() override;
    bool StoreRecallFilters(QIODevice& device) const override;
    bool RestoreRecallFilters(QIODevice& device) override;

    cUnitSceneSafesOrRecallFilter mFilter;
};

QIODevice& operator<<(QIODevice& device, const cScene& scene);
QIODevice& operator>>(QIODevice& device, cScene& scene);
