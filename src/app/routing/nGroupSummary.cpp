/*
 * Formats group fader levels and the multi-line list of the control groups a strip belongs to,
 * reading the groups' drivers anew at each call.
 */
#include "routing/nGroupSummary.h"

#include "cParamHubDrivers.h"
#include "routing/cGroupBackend.h"
#include "shell/cSystemManager.h"

namespace nGroupSummary
{
QString LevelText(UWORD value)
{
    // Zero has to be caught first, as the formula below would turn it into -128.0 dB.
    if (value == 0)
        return QStringLiteral(": -Inf dB");
    // 0x8000 is 0 dB, 256 steps per dB.
    const QString level = QString::number((double(value) - 32768.0) / 256.0, 'f', 1);
    // The raw word decides the sign, so 0x8000 gives "0.0 dB" without a plus. 0x8680 gives 1664 /
    // 256, shown as "+6.5 dB".
    if (value <= 0x8000)
        return QStringLiteral(": %1 dB").arg(level);
    return QStringLiteral(": +%1 dB").arg(level);
}

// isMember can be called twice for a group, once per pass, so it should answer the same both times
// and have no side effects.
QString Build(const cSystemManager& manager, const std::function<bool(const cGroupBackend&)>& isMember)
{
    QString text = QStringLiteral("Control Groups Assigned:\n");
    int lines = 0;
    int members = 0;
    // Muted groups first, then the others with their levels.
    for (int pass = 0; pass < 2; ++pass) {
        const bool mutedPass = pass == 0;
        for (int g = 0; g < cSystemManager::NUMBER_OF_GROUPS; ++g) {
            const cGroupBackend* group = manager.groupBackend(g);
            if (!group || !isMember(*group))
                continue;
            const cParamHubBoolDriver* mute = group->muteSwitchDriver();
            const bool muted = mute && mute->value();
            if (muted != mutedPass)
                continue;
            ++members;
            // Keeps counting past the limit: seven members give five lines and "(+2 others...)".
            if (lines >= MAX_LINES)
                continue;
            ++lines;
            text += QLatin1Char('\n') + group->name();
            if (muted) {
                text += QStringLiteral(": MUTED");
            } else {
                const cParamHubCCDriver* fader = group->faderDriver();
                text += LevelText(fader ? UWORD(fader->valueUWORD()) : UWORD(0));
            }
        }
    }
    if (members == 0)
        return QString();
    if (members > lines)
        text += QStringLiteral("\n(+%1 others...)").arg(members - lines);
    return text;
}
} // namespace nGroupSummary
