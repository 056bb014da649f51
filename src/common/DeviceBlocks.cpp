/*
 * Repeats a device's read or write from the point reached until the block is complete or a call
 * makes no progress; 10 bytes may pass as 4, 4 and 2.
 */
#include "DeviceBlocks.h"

#include <QIODevice>

qint64 ReadDeviceBlock(QIODevice& device, void* data, qint64 count)
{
    char* out = static_cast<char*>(data);
    qint64 done = 0;
    while (done < count) {
        const qint64 got = device.read(out + done, count - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

bool WriteDeviceBlock(QIODevice& device, const void* data, qint64 count)
{
    const char* in = static_cast<const char*>(data);
    qint64 done = 0;
    while (done < count) {
        const qint64 put = device.write(in + done, count - done);
        // Zero counts as failure too, otherwise the loop might never end.
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}
