#pragma once
// The names by which every page shows an audio source or a patch point.
// Numbers in labels count from 1. GUI thread (pure functions).

#include "sAudioSource.h"

#include <QString>
#include <QStringList>

#include <functional>

class cSourceLabels
{
public:
    // The output names of a zone's backend (entry 0 the zone's own output,
    // 1 onwards its crossover ways); empty when there is no such backend.
    using tZoneOutputs = std::function<QStringList(int zone)>;

    cSourceLabels() = delete;

    static QString LabelForAudioSource(const sAudioSource& source,
                                       const tZoneOutputs& zoneOutputs = tZoneOutputs());
    static QString LabelForPatch(int patchType, int index);
};
