/*
 * Turns soft-control and continuous-control records into short display texts, and turns positions
 * on a controller's page into indices within a layer. SettingDisplayText words a single record,
 * and SwitchDisplayTexts calls it for the press, release and LED records of a switch, then joins
 * the results by controller type. CCDisplayText does the same job for a continuous control in one
 * step. The functions keep no state. A function code without a wording gives an empty string,
 * which SwitchDisplayTexts uses to leave out the release and LED lines. Most channel numbers are
 * stored from 0 and shown from 1.
 */
#include "controllers/cIPCItemDisplay.h"

#include "controllers/cIPCSoftControlSettingBackend.h"

namespace nIPCItemDisplayText
{
namespace {
using F = cSoftControlSetting;

constexpr int TYPE_WC6 = 0;
constexpr int TYPE_WC8 = 1;
constexpr int TYPE_WC1 = 2;
constexpr int TYPE_WCGPIO = 3;
constexpr int TYPE_INTERNAL_GPIO = 4;
constexpr int TYPE_LEVEL_SENSING = 5;

// The form of QString::arg that fills several places at once takes strings only, so numbers mixed
// with words are converted here first.
QString Number(int value)
{
    return QString::number(value);
}
} // namespace

// Numbers the switches row by row, with position as the row and index as the column. On a WC6,
// index 3 in row 1 gives 6 * 1 + 3 = 9. Types outside the switch have a single row, so position
// plays no part.
int SwitchIndexFor(int type, int index, int position)
{
    if (index < 0 && position < 0)
        return -1;
    switch (type) {
    case TYPE_WC6:
        // Rows of six: two button rows, the layer keys, then the view key.
        return position <= 2 ? 6 * position + index : 18 + index;
    case TYPE_WC8:
        // The third row takes only six indices, 16 to 21, although the rows before it hold eight.
        // That is why position 3 starts at 22 and not at 24.
        return position <= 2 ? 8 * position + index : 22 + index;
    case TYPE_WC1:
        return index + position;
    default:
        return index;
    }
}

// Position 0 is the upper control of a strip. On a WC6, strip 2 gives 8 for the upper rotary and 2
// for the lower one; on a WC1, strip 0 gives 1 and 0.
int ControlIndexFor(int type, int strip, int position)
{
    if (strip < 0 && position < 0)
        return -1;
    switch (type) {
    case TYPE_WC6:
        // The upper rotaries follow the six lower ones.
        return position == 0 ? strip + 6 : strip;
    case TYPE_WC1:
        return position == 0 ? strip + 1 : strip;
    default:
        return strip;
    }
}

QString SettingDisplayText(const cSoftControlSetting& setting, bool led)
{
    const int function = setting.GetFunction();
    switch (function) {
    case F::INPUT_MUTE:
    case F::ZONE_MUTE:
    case F::CONTROL_GROUP_MUTE:
    case F::IP_XP_MUTE:
    case F::ZONE_XP_MUTE: {
        const F::sMuteData mute = setting.GetMuteData();
        QString kind;
        QString channels;
        if (function == F::IP_XP_MUTE || function == F::ZONE_XP_MUTE) {
            kind = function == F::IP_XP_MUTE ? QStringLiteral("IpXP") : QStringLiteral("ZnXP");
            // Crosspoint mutes name both channels: first channel 0 and second channel 4 read
            // "1/5".
            channels = QStringLiteral("%1/%2").arg(mute.mFirstChannel + 1).arg(mute.mSecondChannel + 1);
        } else {
            kind = function == F::INPUT_MUTE ? QStringLiteral("Ip")
                                             : (function == F::ZONE_MUTE ? QStringLiteral("Zn") : QStringLiteral("Gp"));
            channels = Number(mute.mFirstChannel + 1);
        }
        QString type;
        if (!led) {
            switch (mute.mMuteType) {
            case F::TOGGLE:
                type = QStringLiteral("Tog");
                break;
            case F::SET_MUTE_ON:
                // The blank pads the word to three characters, the length of "Tog" and "Off".
                type = QStringLiteral("On ");
                break;
            case F::SET_MUTE_OFF:
                type = QStringLiteral("Off");
                break;
            default:
                break;
            }
        }
        return QStringLiteral("%1 %2 Mute %3").arg(kind, channels, type);
    }
    case F::PRESET_RECALL:
        return QStringLiteral("Preset %1").arg(setting.GetSceneRecallData().mScene + 1);
    case F::EXTERNAL_CONTROL:
        return QStringLiteral("External Control");
    case F::LAYER_CHANGE:
        return QStringLiteral("Layer %1").arg(setting.GetLayerData().mLayer + 1);
    case F::AUDIO_PLAYBACK:
        // The track number is shown as stored, unlike the channels, scenes and layers, which get 1
        // added.
        return QStringLiteral("Track %1").arg(setting.GetAudioPlaybackData().mTrack);
    case F::LEVEL_SENSING:
        return QStringLiteral("Lvl Sns");
    case F::IP_LEVEL_UP:
    case F::IP_LEVEL_DOWN:
    case F::ZONE_LEVEL_UP:
    case F::ZONE_LEVEL_DOWN:
    case F::CONTROL_GROUP_LEVEL_UP:
    case F::CONTROL_GROUP_LEVEL_DOWN: {
        const F::sLevelData level = setting.GetLevelData();
        // The kind is found by comparing codes, so the level functions must stay numbered with
        // inputs first, then zones, then groups. The direction comes from parity: each up function
        // needs an odd code and each down function an even one. Renumbering cSoftControlSetting
        // would change these texts without a compile error.
        const QString kind = function <= F::IP_LEVEL_DOWN
                                 ? QStringLiteral("Ip")
                                 : (function <= F::ZONE_LEVEL_DOWN ? QStringLiteral("Zn") : QStringLiteral("Gp"));
        const QString way = (function % 2) == 1 ? QStringLiteral("Up") : QStringLiteral("Dn");
        return QStringLiteral("%1 %2 Lvl %3").arg(kind, Number(level.mFirstChannel + 1), way);
    }
    case F::IP_XP_UP:
    case F::IP_XP_DOWN:
    case F::ZONE_XP_UP:
    case F::ZONE_XP_DOWN: {
        const F::sLevelData level = setting.GetLevelData();
        // Depends on the numbering in the same way: input crosspoints before zone crosspoints, and
        // odd codes for up.
        const QString kind = function <= F::IP_XP_DOWN ? QStringLiteral("IpXP") : QStringLiteral("ZnXP");
        const QString way = (function % 2) == 1 ? QStringLiteral("Up") : QStringLiteral("Dn");
        return QStringLiteral("%1 %2/%3 Lvl %4")
            .arg(kind, Number(level.mFirstChannel + 1), Number(level.mSecondChannel + 1), way);
    }
    case F::PAGING:
        return QStringLiteral("Paging Ip %1").arg(setting.GetPagingData().mInput + 1);
    default:
        return QString();
    }
}

void SwitchDisplayTexts(int type, const cSoftControlSetting& press, const cSoftControlSetting& release,
                        const cSoftControlSetting& led, QString& text, QString& altText)
{
    const QString ledText = SettingDisplayText(led, true);
    const QString pressText = SettingDisplayText(press, false);
    // A paging press takes over the whole text: the zones go on the second line, and the release
    // and LED records are not shown. altText is assigned only for the two GPIO types; for other
    // types it keeps what the caller passed in.
    if (press.GetFunction() == F::PAGING) {
        const F::sPagingData paging = press.GetPagingData();
        text = pressText + QLatin1Char('\n') + cIPCSoftControlSettingBackend::PagingZonesLabel(paging.mZones, nullptr);
        if (type == TYPE_WCGPIO || type == TYPE_INTERNAL_GPIO)
            altText = QStringLiteral("Paging");
        return;
    }
    const QString releaseText = SettingDisplayText(release, false);
    text = pressText;
    if (!releaseText.isEmpty())
        text += QStringLiteral("\nRls: ") + releaseText;
    // These types show the LED record in a text of its own, so it goes to altText and is not added
    // as a line to text.
    if (type == TYPE_WCGPIO || type == TYPE_INTERNAL_GPIO || type == TYPE_LEVEL_SENSING) {
        altText = ledText;
        return;
    }
    // An LED that says the same as the press adds no line: "Preset 4" for both shows once. A mute
    // LED lacks the mute-type word, so "Ip 5 Mute " differs from "Ip 5 Mute Tog" and gets its
    // line.
    if (!ledText.isEmpty() && ledText != pressText)
        text += QStringLiteral("\nLED: ") + ledText;
    altText = text;
}

QString CCDisplayText(const cIPCtlrContinuousControllerSetting& setting)
{
    switch (setting.mFunction) {
    case CC_INPUT_LEVEL:
        return QStringLiteral("Ip %1 Level").arg(setting.mFirstChannel + 1);
    case CC_ZONE_OUTPUT_LEVEL:
        return QStringLiteral("Zn %1 Level").arg(setting.mFirstChannel + 1);
    case CC_CONTROL_GROUP_LEVEL:
        return QStringLiteral("Grp %1 Level").arg(setting.mFirstChannel + 1);
    case CC_ZONE_SOURCE_SELECT:
        // Source selection keeps its zone in a field of its own, not in mFirstChannel.
        return QStringLiteral("Zn %1 Sel").arg(setting.mSourceSelectZone + 1);
    case CC_PRESET_SELECT:
        return QStringLiteral("Preset Sel");
    case CC_INPUT_XP:
        return QStringLiteral("IpXP %1/%2").arg(setting.mFirstChannel + 1).arg(setting.mSecondChannel + 1);
    case CC_ZONE_XP:
        return QStringLiteral("ZnXP %1/%2").arg(setting.mFirstChannel + 1).arg(setting.mSecondChannel + 1);
    default:
        return QString();
    }
}
} // namespace nIPCItemDisplayText
