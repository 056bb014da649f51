#pragma once
// The text a channel strip shows for the control groups it belongs to, and
// the level text of one group fader. One formatter for inputs, zones and
// crosspoints, so that every summary reads alike.
//
// GUI thread (reads the group backends' drivers).

#include "TBNetTypes.h"

#include <QString>

#include <functional>

class cGroupBackend;
class cSystemManager;

namespace nGroupSummary
{
// Lines listed before the rest are counted as "(+n others...)".
constexpr int MAX_LINES = 5;

// A group fader's raw GAIN word as ": -Inf dB" (0), ": -3.5 dB" or
// ": 0.0 dB" (up to 0x8000) or ": +6.5 dB" (above): (v - 32768) / 256 dB
// with one decimal.
QString LevelText(UWORD value);

// "Control Groups Assigned:\n", then a line per member group, muted groups
// first (": MUTED"), then unmuted ones with their fader's level, at most
// MAX_LINES lines, then "\n(+n others...)" for those left out. Empty when
// isMember answers false for all 32 groups.
QString Build(const cSystemManager& manager, const std::function<bool(const cGroupBackend&)>& isMember);
} // namespace nGroupSummary
