#pragma once
// What the application's meter drivers share: the local repeater they link
// to and the scale and ballistics of the channel and processing meters.
// Levels are GAIN words, 1/256 dB.

#include "TBNetTypes.h"

namespace nMeters
{
// The application's meter repeater; its settings are linked both ways with
// the unit's repeater.
constexpr const char* REPEATER_NAME = "SM Meter Repeater";

// Level meters (channels, analyser bands, processing outputs and key
// inputs): -48 dB to 0 dB.
constexpr GAIN LEVEL_FLOOR = -12288;
constexpr GAIN LEVEL_TOP = 0;
// Gain-reduction meters: -25 dB to 0 dB.
constexpr GAIN GAIN_REDUCTION_FLOOR = -6400;
// Rising at once, falling 3 dB a message; the repeater applies the
// ballistics the user sets.
constexpr GAIN ATTACK_STEP = 0x7FFF;
constexpr GAIN DECAY_STEP = -768;
} // namespace nMeters
