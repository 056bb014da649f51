#pragma once
// What the unit utility backends (metering ballistics, playback, signal
// generator, chromatic meter, analyser, monitoring) need of the
// application's manager object beyond object paths: the number of zones and
// its change signal, the input and zone page backends the meter example and
// the monitor description read, and which zones serve as crossover ways.
// The manager object implements it. GUI thread only, except
// SetConnectedUnitPath (see cSystemManagerServices).
//
// The channel backends are handed out as QObjects; the backends read their
// properties "name", "numberedName", "meterDriver", "channelNumber",
// "isStereoLHS" and "isStereoRHS".

#include "shell/cSystemManagerServices.h"

class QObject;

class cAudioBackendServices : public cSystemManagerServices
{
public:
    // The manager as a QObject; it carries the signal numberOfZonesChanged().
    virtual QObject* ManagerObject() = 0;
    // Zones configured on the unit; 0 before the configuration is known.
    virtual int NumberOfZones() const = 0;
    // The page backend of input or zone index (0-63); null when out of range
    // or not built.
    virtual QObject* InputChannelBackendObject(int index) const = 0;
    virtual QObject* ZoneChannelBackendObject(int index) const = 0;
    // True when zone index serves as crossover way *way (from 0) of zone
    // *zone; both written only then.
    virtual bool ZoneIsXOverWay(int index, int* zone, int* way) const = 0;
};
