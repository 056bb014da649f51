// MIDI and custom IP messages as the user types them: any text, parsed into
// at most 50 bytes or refused with a position inside the text.
#include "shell/cSystemManager.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    int error = -1;
    const QList<int> bytes = cSystemManager::convertMIDIOrCustomIPFromQStringWithError(text, true, error);
    if (bytes.size() > cSystemManager::MAX_BYTE_STRING_LENGTH)
        __builtin_trap();
    for (int value : bytes)
        if (value < 0 || value > 255)
            __builtin_trap();
    // A refusal names a place inside the upper-cased text, or the length.
    if (error != -1 && error != -cSystemManager::MAX_BYTE_STRING_LENGTH
        && (error < 0 || error >= text.toUpper().size() || !bytes.isEmpty()))
        __builtin_trap();
    return 0;
}
