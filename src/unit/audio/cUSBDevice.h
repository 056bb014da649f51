#pragma once
// The byte stream to the unit's USB microcontroller. The manager and its
// drivers write whole packets, flush, and read the reply that the command
// answers with; replies have no framing. cUSBFileDevice is the device file
// of the unit; a test may hand the manager any other implementation.

#include "TBNetTypes.h"

#include <cstddef>
#include <cstdio>

class cUSBDevice
{
public:
    virtual ~cUSBDevice() = default;
    // Bytes written; fewer than count is a short write.
    virtual size_t Write(const UBYTE* data, size_t count) = 0;
    virtual bool Flush() = 0;
    // Bytes read; fewer than count when the device has no more.
    virtual size_t Read(UBYTE* data, size_t count) = 0;
};

// The device file, opened "wb+" (read and write). Owns the stream.
class cUSBFileDevice : public cUSBDevice
{
public:
    explicit cUSBFileDevice(FILE* file) : mFile(file) {}
    ~cUSBFileDevice() override;

    size_t Write(const UBYTE* data, size_t count) override;
    bool Flush() override;
    size_t Read(UBYTE* data, size_t count) override;
    // Closes the stream; false (errno set) when that fails.
    bool Close();

private:
    FILE* mFile;

    cUSBFileDevice(const cUSBFileDevice&) = delete;
    cUSBFileDevice& operator=(const cUSBFileDevice&) = delete;
};
