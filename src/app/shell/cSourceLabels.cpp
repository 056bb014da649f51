/*
 * Turns the zero-based numbers of audio sources and patch points into the one-based names shown to
 * the user. Both functions are a switch over the type and keep no state; only a crossover way
 * looks further, asking the optional zoneOutputs callback for its name.
 */
#include "cSourceLabels.h"

#include "cChannelMapperDiscovery.h"

QString cSourceLabels::LabelForAudioSource(const sAudioSource& source, const tZoneOutputs& zoneOutputs)
{
    const int number = int(source.mSourceNumber) + 1;
    switch (source.mSourceType) {
    case LOCAL_INPUT_SOURCE:
        return QString("Local Input %1").arg(number);
    case NO_SOURCE:
        return QString("No Source");
    case MIXER_OUTPUT_SOURCE:
        return QString("Mixer Output %1").arg(number);
    case INPUT_DIRECT_OUT_SOURCE:
        return QString("I/P Direct Out %1").arg(number);
    case PLAYBACK_SOURCE:
        return QString("Playback %1").arg(number);
    case SIGNAL_GENERATOR_SOURCE:
        return QString("SigGen %1").arg(number);
    case AEC_OUTPUT_SOURCE:
        return QString("AEC %1").arg(number);
    case IO_PORT_INPUT_SOURCE:
        return QString("I/O Port Input %1").arg(number);
    case TANDEM_INPUT_SOURCE:
        return QString("Tandem Input %1").arg(number);
    case ZONE_SOURCE:
        return QString("Zone %1").arg(number);
    // The source number packs the zone in its high byte and the way in its low byte: 0x0201 is
    // zone 2, way 1, shown as "Zone 3, X2" when no name is found.
    case XOVER_WAY_SOURCE: {
        const int zone = (source.mSourceNumber >> 8) & 0xFF;
        const int way = source.mSourceNumber & 0xFF;
        QString wayName = QString("X%1").arg(way + 1);
        // Calling an empty std::function throws, hence the second test. Zones above 63 keep the X
        // name too.
        if (zone <= 63 && zoneOutputs) {
            const QStringList outputs = zoneOutputs(zone);
            // Way 0 reads entry 1, as entry 0 is the zone itself; a list too short for the way
            // leaves the X name.
            if (way + 1 < outputs.size())
                wayName = outputs.at(way + 1);
        }
        // One multi-arg call: a user-given way name holding "%1" stays as written.
        return QString("Zone %1, %2").arg(QString::number(zone + 1), wayName);
    }
    // Bit 0 alone picks the side: 0 and 2 give L, 1 and 3 give R.
    case MONITOR_OUT_SOURCE:
        return (source.mSourceNumber & 1) ? QString("Monitor Out R") : QString("Monitor Out L");
    case INPUT_INSERT_A_SEND_SOURCE:
        return QString("Input %1 Insert A Send").arg(number);
    case INPUT_INSERT_B_SEND_SOURCE:
        return QString("Input %1 Insert B Send").arg(number);
    case ZONE_INSERT_SEND_SOURCE:
        return QString("Zone %1 Insert Send").arg(number);
    // A type with no case here is shown by its raw number.
    default:
        return QString("Source Type %1").arg(source.mSourceType);
    }
}

QString cSourceLabels::LabelForPatch(int patchType, int index)
{
    const int number = index + 1;
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_INPUT_CHANNEL:
        return QString("I/P %1").arg(number);
    case cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A:
        return QString("I/P %1 InsA Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_B:
        return QString("I/P %1 InsB Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN:
        return QString("Zone %1 Ins Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT:
        return QString("Local Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_IMX6:
        return QString("iMX6 I/P %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT:
        return QString("Tandem Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT:
        return QString("I/O Port Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_AEC_OUTPUT:
        return QString("AEC %1").arg(number);
    default:
        return QString("Unknown Patch Type");
    }
}
