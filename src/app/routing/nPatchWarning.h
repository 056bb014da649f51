#pragma once
// The warning a patch-destination pop-up shows before it applies a choice
// that takes a destination from another source ("taken", param1 + 9) or
// uses a destination whose channel is absent ("unavailable", param1 + 18).
// A pop-up item carries the destination as param1 (patch type, plus the
// two flags) and param2 (its number from 0).
//
// GUI thread (reads the manager's patch mirror and labels).

#include <QList>
#include <QString>

class cSystemManager;

namespace nPatchWarning
{
// Flags added to a destination item's patch type.
constexpr int TAKEN = 9;
constexpr int UNAVAILABLE = 18;
// Destinations named in each list before "(... n more)".
constexpr int MAX_NAMED = 3;

// The warning for the items of a changed-only pop-up: params holds a
// (param1, param2) pair per state; only items being switched on count,
// and only complete pairs are read. Empty when nothing needs confirming.
QString ForChangedItems(const cSystemManager& manager, const QList<int>& params, const QList<bool>& states);

// The warning for one chosen destination: "Channel unavailable:" for an
// absent one, and what feeds a taken one. Empty when neither.
QString ForChosenItem(const cSystemManager& manager, int param1, int param2);
} // namespace nPatchWarning
