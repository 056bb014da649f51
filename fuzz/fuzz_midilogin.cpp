// The first read of a TLS MIDI client, taken as a login: an accepted one
// has an id from 0 to 31 and a password that lies inside the input and
// holds no zero byte; scrambling any password reads only its 16 bytes.
#include "midi/cTCPMidiServer.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    UBYTE id = 0xFF;
    QByteArray password;
    if (!cTCPMidiServer::ParseLogin(bytes, &id, &password))
        return 0;
    if (id > cTCPMidiServer::MAX_USER_ID || size < 2 || password.size() > int(size) - 1 || password.contains('\0'))
        __builtin_trap();
    (void)cTCPMidiServer::ScramblePassword(password);
    return 0;
}
