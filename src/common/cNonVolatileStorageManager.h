#pragma once
// The unit's battery-backed memory: one file of fixed size, mapped, from
// which every persistent object claims its blocks while the unit core is
// built. No directory and no header: a block is found again after a restart
// only because the objects are built in the same order and claim the same
// sizes. Contents are raw host-order memory images, so every claimed item
// uses the fixed-width types below and every record claimed whole has its
// sizeof checked where it is declared.
//
// Claims happen on the thread that builds the unit core; afterwards each
// block belongs to the object that claimed it. The manager has no lock.

#include "TBNetTypes.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

static_assert(sizeof(UBYTE) == 1, "UBYTE must be 8 bits");
static_assert(sizeof(UWORD) == 2, "UWORD must be 16 bits");
static_assert(sizeof(SWORD) == 2, "SWORD must be 16 bits");
static_assert(sizeof(ULONG) == 4, "ULONG must be 32 bits");
static_assert(sizeof(SLONG) == 4, "SLONG must be 32 bits");

class QFile;

class cNonVolatileStorageManager
{
public:
    // Maps the first size bytes of the file at path, making its folder and
    // growing (and then clearing) a missing or short file. clear zeroes the
    // whole region; align starts every block on a multiple of 8 bytes. The
    // region's blocks are allocated on the volume first; when the volume
    // cannot give them (full), nothing is mapped, the error says that
    // settings will not be kept, and the unit runs on scratch blocks.
    cNonVolatileStorageManager(const QString& path, qint64 size, bool clear, bool align);
    virtual ~cNonVolatileStorageManager();

    // The next block of size bytes. When the region is exhausted, or was
    // never mapped, the block is zeroed scratch memory owned by the manager
    // and never persisted, so callers may always write what they get.
    void* AllocateBBSRAM(size_t size);

    // True when both sentinels hold their values; otherwise zeroes every
    // byte from the begin sentinel up to (not including) the end sentinel
    // and answers false. name is not used.
    bool AreSentinelsCorrect(UWORD* beginSentinel, UWORD beginValue, UWORD* endSentinel,
                             UWORD endValue, const char* name);

    // Zeroes the whole region.
    void Reset();

    // The allocator's position: the offset from the start of the region at
    // which the next claim begins (before alignment). The audio core winds
    // it back to rebuild the mix channels over their own blocks and then
    // puts it back where it stood.
    qint64 GetNextFreeOffset() const { return mNextFreeOffset; }
    void SetNextFreeOffset(qint64 offset) { mNextFreeOffset = offset < 0 ? 0 : offset; }

    bool IsMapped() const { return mStartAddress != nullptr; }
    const UBYTE* GetStartAddress() const { return mStartAddress; }
    qint64 GetSizeOfSRAM() const { return mSizeOfSRAM; }

private:
    void* ScratchBlock(size_t size);
    bool InsideRegion(const void* address) const;

    qint64 mSizeOfSRAM;
    UBYTE* mStartAddress = nullptr;
    // Offset of the first byte not yet handed out; may lie beyond the
    // region once it is exhausted.
    qint64 mNextFreeOffset = 0;
    QFile* mFile = nullptr;
    bool mAlign;
    std::vector<std::unique_ptr<UBYTE[]>> mScratchBlocks;

    cNonVolatileStorageManager(const cNonVolatileStorageManager&) = delete;
    cNonVolatileStorageManager& operator=(const cNonVolatileStorageManager&) = delete;
};
