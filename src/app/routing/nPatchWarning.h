#pragma once
// The warning a patch pop-up shows before it applies a choice that takes a
// destination from the source feeding it now, or that patches a channel
// which is not present. Pop-up items of patch destinations carry
// param1 = patch type (cChannelMapperDiscovery::ePatchType), + TAKEN when
// another live source feeds the destination, + ABSENT when its channel is
// not present; param2 = the destination's number from 0. So param1 mod 9
// is the patch type.
//
// GUI thread (reads the channel-mapper mirror).

#include <QList>
#include <QString>

class cSystemManager;

namespace nPatchWarning
{
constexpr int TAKEN = 9;
constexpr int ABSENT = 18;
// Destinations named in each list of ForChangedItems before the
// "(... n more)" line.
constexpr int MAX_NAMED = 3;

// One destination chosen in a single-choice pop-up: "" when it is free and
// present (or param1 is negative: the pop-up's "Unassigned"), else
// "\nWARNING!\n\n", "This will remove existing assignments!\n\n<source>
// currently assigned to <destination>\n" when taken, "\n" between the two
// parts, "Channel unavailable:\n\n<destination>\n" when absent, and
// "\n\nApply changes anyway?".
QString ForChosenItem(const cSystemManager& manager, int param1, int param2);

// The changed items of a changed-only pop-up: params holds (param1,
// param2) per item, states the new state of each. Only items being
// switched on count, and only complete pairs are read. The same form as
// ForChosenItem with the heading "Channels unavailable:" and at most
// MAX_NAMED destinations named in each list, then "\n(... n more)".
QString ForChangedItems(const cSystemManager& manager, const QList<int>& params, const QList<bool>& states);
} // namespace nPatchWarning
