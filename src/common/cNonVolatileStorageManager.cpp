#include "cNonVolatileStorageManager.h"

#include "TBNetTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

cNonVolatileStorageManager::cNonVolatileStorageManager(const QString& path, qint64 size, bool clear,
                                                       bool align)
    : mSizeOfSRAM(size > 0 ? size : 0)
    , mAlign(align)
{
    QDir().mkpath(QFileInfo(path).absolutePath());

    mFile = new QFile(path);
    if (!mFile->open(QIODevice::ReadWrite)) {
        TRACE_ERR("Could not create SRAM File: %s\n%s", qPrintable(mFile->errorString()),
                  qPrintable(path));
        return;
    }
    mFile->flush();
    const qint64 found = mFile->size();
    // Every page of the region gets its blocks on the volume now. A region
    // grown as a hole would be mapped all the same, and on a full volume the
    // first write to a page without a block ends the process (SIGBUS).
    const int allocated = mSizeOfSRAM > 0 ? ::posix_fallocate(mFile->handle(), 0, mSizeOfSRAM) : 0;
    if (allocated != 0) {
        // Whatever part was given stays out of the file's length, so a later
        // start still finds it short and clears it.
        if (found < mSizeOfSRAM && ::ftruncate(mFile->handle(), found) != 0)
            TRACE_ERR("Could not shorten %s again", qPrintable(path));
        mFile->close();
        TRACE_ERR("Non-volatile memory unavailable (%s): settings will not be kept over a restart. %s",
                  std::strerror(allocated), qPrintable(path));
        return;
    }
    if (found < mSizeOfSRAM) {
        // A new file, or one from a layout with fewer blocks: nothing in it
        // can be trusted, so every object starts from its defaults.
        mFile->close();
        if (!mFile->open(QIODevice::ReadWrite)) {
            TRACE_ERR("Could not re-open file %s", qPrintable(mFile->fileName()));
            return;
        }
        clear = true;
    }
    if (mSizeOfSRAM > 0)
        mStartAddress = mFile->map(0, mSizeOfSRAM);
    if (!mStartAddress) {
        TRACE_ERR("SRAM Mapping Failed");
        return;
    }
    if (clear)
        Reset();
}

cNonVolatileStorageManager::~cNonVolatileStorageManager()
{
    if (mFile->isOpen() && !mFile->flush())
        TRACE_ERR("Failed to flush NonVolatileStorage! Err: %d, - %s - %s", int(mFile->error()),
                  qPrintable(mFile->errorString()), qPrintable(mFile->fileName()));
    if (mStartAddress)
        mFile->unmap(mStartAddress);
    mFile->close();
    delete mFile;
}

void* cNonVolatileStorageManager::AllocateBBSRAM(size_t size)
{
    qint64 offset = mNextFreeOffset;
    // The mapping starts on a page boundary, so offsets that are multiples
    // of 8 are addresses that are multiples of 8.
    if (mAlign && (offset & 7) != 0)
        offset += 8 - (offset & 7);
    const qint64 available = mStartAddress ? mSizeOfSRAM : 0;
    const bool fits = mStartAddress && size <= size_t(available) && offset <= available - qint64(size);
    if (!fits) {
        const qint64 end = offset + qint64(size < size_t(INT64_MAX / 2) ? size : size_t(INT64_MAX / 2));
        mNextFreeOffset = end;
        TRACE_ERR("Alloccation out of range. Size = %d", size > size_t(INT32_MAX) ? INT32_MAX : int(size));
        TRACE_ERR("mNextFreeAddress = %X, mStartAddress = %X, mSizeOfSRAM = %X",
                  unsigned(uintptr_t(mStartAddress) + uintptr_t(end)), unsigned(uintptr_t(mStartAddress)),
                  unsigned(mSizeOfSRAM));
        return ScratchBlock(size);
    }
    mNextFreeOffset = offset + qint64(size);
    return mStartAddress + offset;
}

bool cNonVolatileStorageManager::AreSentinelsCorrect(UWORD* beginSentinel, UWORD beginValue,
                                                     UWORD* endSentinel, UWORD endValue,
                                                     const char* /*name*/)
{
    if (*beginSentinel == beginValue && *endSentinel == endValue)
        return true;
    UBYTE* begin = reinterpret_cast<UBYTE*>(beginSentinel);
    UBYTE* end = reinterpret_cast<UBYTE*>(endSentinel);
    if (InsideRegion(begin) && InsideRegion(end) && begin < end) {
        std::memset(begin, 0, size_t(end - begin));
    } else {
        // Some of the blocks are scratch memory (region exhausted): they are
        // not contiguous, and scratch data starts zeroed anyway.
        *beginSentinel = 0;
    }
    return false;
}

void cNonVolatileStorageManager::Reset()
{
    if (mStartAddress)
        std::memset(mStartAddress, 0, size_t(mSizeOfSRAM));
}

void* cNonVolatileStorageManager::ScratchBlock(size_t size)
{
    // Value-initialised: zeroed. At least one byte so the address is unique.
    mScratchBlocks.emplace_back(new (std::nothrow) UBYTE[size ? size : 1]());
    return mScratchBlocks.back().get();
}

bool cNonVolatileStorageManager::InsideRegion(const void* address) const
{
    const UBYTE* p = static_cast<const UBYTE*>(address);
    return mStartAddress && p >= mStartAddress && p < mStartAddress + mSizeOfSRAM;
}
