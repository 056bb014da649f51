/*
 * Turns the flags packed into a pop-up item's param1 into warning text. Both entry points strip
 * the absent flag first, then test the taken flag, gather one line per affected destination and
 * hand the two lists to one composer, so single and multiple choices share a layout.
 */
#include "routing/nPatchWarning.h"

#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"

#include <algorithm>

namespace
{
// A destination number as the router takes it: 16 bits.
UWORD Destination(int param2)
{
    return UWORD(param2);
}

QString TakenLine(const cSystemManager& manager, int patchType, int number)
{
    sAudioSource current;
    if (const cChannelMapperManager* mapper = manager.ChannelMapperManager())
        current = mapper->GetSourceForPatch(patchType, Destination(number));
    // The two-argument arg() replaces both places in one pass, so a "%2" inside a source's label
    // is not mistaken for the second place.
    return QStringLiteral("\n%1 currently assigned to %2")
        .arg(manager.LabelForAudioSource(current), manager.LabelForPatch(patchType, number));
}

QString Compose(const QString& taken, const QString& absent, const QString& absentHeading)
{
    QString text = QStringLiteral("\nWARNING!\n\n");
    if (!taken.isEmpty())
        text += QStringLiteral("This will remove existing assignments!\n%1\n").arg(taken);
    if (!absent.isEmpty()) {
        if (!taken.isEmpty())
            text += QLatin1Char('\n');
        text += absentHeading.arg(absent);
    }
    return text + QStringLiteral("\n\nApply changes anyway?");
}
} // namespace

namespace nPatchWarning
{
QString ForChosenItem(const cSystemManager& manager, int param1, int param2)
{
    if (param1 < 0)
        return QString();
    QString absent;
    // ABSENT comes off before TAKEN is tested, because 18 alone would also pass the test against
    // 9. For example 31 becomes 13, which is still taken, and 13 % 9 gives patch type 4; 22
    // becomes 4, absent but not taken.
    if (param1 >= ABSENT) {
        param1 -= ABSENT;
        absent = QLatin1Char('\n') + manager.LabelForPatch(param1 % TAKEN, param2);
    }
    QString taken;
    if (param1 >= TAKEN)
        taken = TakenLine(manager, param1 % TAKEN, param2);
    if (taken.isEmpty() && absent.isEmpty())
        return QString();
    return Compose(taken, absent, QStringLiteral("Channel unavailable:\n%1\n"));
}

QString ForChangedItems(const cSystemManager& manager, const QList<int>& params, const QList<bool>& states)
{
    QString taken;
    QString absent;
    int takenCount = 0;
    int absentCount = 0;
    // A trailing half pair or a surplus of states is ignored: 5 params and 3 states give 2 items.
    const int items = std::min(states.size(), params.size() / 2);
    for (int k = 0; k < items; ++k) {
        if (!states.at(k))
            continue;
        int n = params.at(2 * k);
        const int d = params.at(2 * k + 1);
        if (n < 0)
            continue;
        if (n >= ABSENT) {
            n -= ABSENT;
            if (++absentCount <= MAX_NAMED)
                absent += QLatin1Char('\n') + manager.LabelForPatch(n % TAKEN, d);
        }
        // The count goes on past MAX_NAMED while the label lookups stop, so five taken
        // destinations give three lines and "(... 2 more)".
        if (n >= TAKEN && ++takenCount <= MAX_NAMED)
            taken += TakenLine(manager, n % TAKEN, d);
    }
    if (takenCount == 0 && absentCount == 0)
        return QString();
    if (takenCount > MAX_NAMED)
        taken += QStringLiteral("\n(... %1 more)").arg(takenCount - MAX_NAMED);
    if (absentCount > MAX_NAMED)
        absent += QStringLiteral("\n(... %1 more)").arg(absentCount - MAX_NAMED);
    return Compose(taken, absent, QStringLiteral("Channels unavailable:\n%1\n"));
}
} // namespace nPatchWarning
