#pragma once
// Scene numbers told to the user as one phrase, the way the preset list
// counts them (scene 0 is preset 1): "preset 3", "presets 1-8, 12 and 40",
// and the current settings (0xFFFE) by name, last. A long list keeps its
// first runs and counts the rest ("presets 1, 3, 5, ... and 61 more"), so
// that one sentence fits a dialog or a log row.

#include "TBNetTypes.h"

#include <QString>

#include <vector>

namespace nPresetNumbers
{
// Runs shown before the rest is only counted.
constexpr int MAX_RUNS_SHOWN = 8;

// Sorted and deduplicated first; empty for no scene.
QString Describe(std::vector<UWORD> scenes);
} // namespace nPresetNumbers
