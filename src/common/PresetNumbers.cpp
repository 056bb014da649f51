/*
 * Turns a set of zero-based scene numbers into a readable phrase: sort, drop duplicates, split off
 * the current settings, then join consecutive numbers into runs. Scenes 0, 1, 2, 4 and 0xFFFE give
 * "presets 1-3 and 5 and the current settings".
 */
#include "PresetNumbers.h"

#include <QStringList>

#include <algorithm>

namespace
{
constexpr UWORD CURRENT_SETTINGS = 0xFFFE;
}

QString nPresetNumbers::Describe(std::vector<UWORD> scenes)
{
    std::sort(scenes.begin(), scenes.end());
    scenes.erase(std::unique(scenes.begin(), scenes.end()), scenes.end());
    const bool settings = !scenes.empty() && scenes.back() == CURRENT_SETTINGS;
    // Must leave the list before the runs are built, or it would be shown as preset 65535.
    if (settings)
        scenes.pop_back();
    // Runs of consecutive presets, counted from 1.
    QStringList runs;
    int presets = 0, hidden = 0;
    for (size_t i = 0; i < scenes.size();) {
        size_t end = i;
        while (end + 1 < scenes.size() && scenes[end + 1] == scenes[end] + 1)
            ++end;
        const int first = int(scenes[i]) + 1, last = int(scenes[end]) + 1;
        const int count = last - first + 1;
        presets += count;
        if (runs.size() < MAX_RUNS_SHOWN)
            runs << (count == 1 ? QString::number(first)
                                : count == 2 ? QStringLiteral("%1, %2").arg(first).arg(last)
                                             : QStringLiteral("%1-%2").arg(first).arg(last));
        else
            hidden += count;
        i = end + 1;
    }
    QStringList parts;
    if (presets > 0) {
        QString list = runs.join(QStringLiteral(", "));
        if (hidden > 0) {
            list += QStringLiteral(" and %1 more").arg(hidden);
        } else if (runs.size() > 1 || runs.first().contains(',')) {
            // Turns the last comma into "and". A single run of two, "1, 2", has a comma of its own
            // and becomes "1 and 2".
            const int cut = list.lastIndexOf(QStringLiteral(", "));
            list.replace(cut, 2, QStringLiteral(" and "));
        }
        parts << (presets == 1 ? QStringLiteral("preset ") : QStringLiteral("presets ")) + list;
    }
    if (settings)
        parts << QStringLiteral("the current settings");
    return parts.join(QStringLiteral(" and "));
}
