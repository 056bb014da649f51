// Log files as they are read back at start: any bytes, read line by line.
#include "sTraceEvent.h"

#include <QByteArray>
#include <QTextStream>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QTextStream in(&bytes);
    in.setCodec("UTF-8");
    int lines = 0;
    while (!in.atEnd() && lines++ < 10000) {
        sTraceEvent event;
        in >> event;
        if (strlen(event.mText) > MAX_EVENT_TEXT_LENGTH)
            __builtin_trap();
    }
    return 0;
}
