/*
 * Checks a name's length and searches it for either slash; the QString form counts UTF-16 units,
 * the other counts bytes and accepts null as invalid.
 */
#include "IPControllerNames.h"

#include <cstring>

bool IsIPControllerNameValid(const QString& name)
{
    return name.size() >= 1 && name.size() <= MAX_IP_CONTROLLER_NAME_LENGTH && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\'));
}

bool IsIPControllerNameValid(const char* text)
{
    if (!text)
        return false;
    const size_t length = strnlen(text, MAX_IP_CONTROLLER_NAME_LENGTH + 1);
    if (length < 1 || length > size_t(MAX_IP_CONTROLLER_NAME_LENGTH))
        return false;
    return !std::memchr(text, '/', length) && !std::memchr(text, '\\', length);
}
