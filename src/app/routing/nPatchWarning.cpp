#include "routing/nPatchWarning.h"

#include "TBNetTrace.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"

namespace
{
constexpr int KINDS = 9;
// Largest param1: every kind with both flags.
constexpr int PARAM1_LIMIT = KINDS + nPatchWarning::TAKEN + nPatchWarning::UNAVAILABLE;

struct sItem {
    int mKind;
    UWORD mNumber;
    bool mTaken;
    bool mUnavailable;
};

// False for an item that names no destination (it is left out, traced).
bool Decode(int param1, int param2, sItem* item)
{
    if (param1 < 0 || param1 >= PARAM1_LIMIT || param2 < 0 || param2 > 0xFFFF) {
        TRACE_ERR("Patch destination (%d, %d) refused", param1, param2);
        return false;
    }
    item->mUnavailable = param1 >= nPatchWarning::UNAVAILABLE;
    if (item->mUnavailable)
        param1 -= nPatchWarning::UNAVAILABLE;
    item->mTaken = param1 >= nPatchWarning::TAKEN;
    item->mKind = param1 % KINDS;
    item->mNumber = UWORD(param2);
    return true;
}

QString Destination(const cSystemManager& manager, const sItem& item)
{
    return manager.LabelForPatch(item.mKind, item.mNumber);
}

// "<source now feeding it> currently assigned to <destination>".
QString TakenLine(const cSystemManager& manager, const sItem& item)
{
    sAudioSource current;
    if (const cChannelMapperManager* mapper = manager.ChannelMapperManager())
        current = mapper->GetSourceForPatch(item.mKind, item.mNumber);
    return QStringLiteral("%1 currently assigned to %2")
        .arg(manager.LabelForAudioSource(current), Destination(manager, item));
}

QString Compose(const QString& taken, const QString& unavailable, const char* unavailableHeading)
{
    QString text = QStringLiteral("\nWARNING!\n\n");
    if (!taken.isEmpty())
        text += QStringLiteral("This will remove existing assignments!\n%1\n").arg(taken);
    if (!unavailable.isEmpty()) {
        if (!taken.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1String(unavailableHeading) + unavailable + QLatin1Char('\n');
    }
    text += QStringLiteral("\n\nApply changes anyway?");
    return text;
}
} // namespace

QString nPatchWarning::ForChangedItems(const cSystemManager& manager, const QList<int>& params,
                                       const QList<bool>& states)
{
    QString taken;
    QString unavailable;
    int takenCount = 0;
    int unavailableCount = 0;
    // A short params list stops at its last complete pair.
    const int items = qMin(states.size(), params.size() / 2);
    for (int k = 0; k < items; ++k) {
        if (!states[k])
            continue;
        sItem item;
        if (!Decode(params[2 * k], params[2 * k + 1], &item))
            continue;
        if (item.mUnavailable && ++unavailableCount <= MAX_NAMED)
            unavailable += QLatin1Char('\n') + Destination(manager, item);
        if (item.mTaken && ++takenCount <= MAX_NAMED)
            taken += QLatin1Char('\n') + TakenLine(manager, item);
    }
    if (takenCount == 0 && unavailableCount == 0)
        return QString();
    if (takenCount > MAX_NAMED)
        taken += QStringLiteral("\n(... %1 more)").arg(takenCount - MAX_NAMED);
    if (unavailableCount > MAX_NAMED)
        unavailable += QStringLiteral("\n(... %1 more)").arg(unavailableCount - MAX_NAMED);
    return Compose(taken, unavailable, "Channels unavailable:\n");
}

QString nPatchWarning::ForChosenItem(const cSystemManager& manager, int param1, int param2)
{
    sItem item;
    if (!Decode(param1, param2, &item) || (!item.mTaken && !item.mUnavailable))
        return QString();
    const QString taken = item.mTaken ? QLatin1Char('\n') + TakenLine(manager, item) : QString();
    const QString unavailable = item.mUnavailable ? QLatin1Char('\n') + Destination(manager, item) : QString();
    return Compose(taken, unavailable, "Channel unavailable:\n");
}
