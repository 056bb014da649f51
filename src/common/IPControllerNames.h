#pragma once
// The rule for a wall controller's or GPIO interface's name, shared by the
// application (what a user may type) and the unit (what a client or a
// device may set): 1 to 16 characters, no "/" and no "\", since the name
// becomes the host part of an object path.

#include <QString>

constexpr int MAX_IP_CONTROLLER_NAME_LENGTH = 16;

bool IsIPControllerNameValid(const QString& name);
// text is read up to its NUL or up to 17 bytes, whichever comes first; a
// text without a NUL in those bytes is too long.
bool IsIPControllerNameValid(const char* text);
