/*
 * Carries the byte stream over a C file stream; without one, reads and writes move 0 bytes, Flush
 * fails and Close succeeds.
 */
#include "cUSBDevice.h"

cUSBFileDevice::~cUSBFileDevice()
{
    Close();
}

size_t cUSBFileDevice::Write(const UBYTE* data, size_t count)
{
    return mFile ? fwrite(data, 1, count, mFile) : 0;
}

bool cUSBFileDevice::Flush()
{
    return mFile && fflush(mFile) == 0;
}

size_t cUSBFileDevice::Read(UBYTE* data, size_t count)
{
    return mFile ? fread(data, 1, count, mFile) : 0;
}

bool cUSBFileDevice::Close()
{
    if (!mFile)
        return true;
    const int result = fclose(mFile);
    // Cleared even if fclose fails, since the stream may not be used again and the destructor
    // calls Close too.
    mFile = nullptr;
    return result == 0;
}
