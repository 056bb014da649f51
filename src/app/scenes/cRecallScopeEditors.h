#pragma once
// The fourteen recall-scope grids of a scene's recall filter set, one per
// area of the set, built from a set and written back into one. One table
// describes every area: its label, its two trees, and which flag of the set
// each leaf cell (column leaf, row leaf) stands for. A checked cell is a
// flag of 1: the item is safe from the scene's recall.
//
// Inputs and zones that are the right-hand side of a stereo pair have no
// leaf; writing back gives them their left partner's values. Zones at or
// above the configured zone count have no leaf either; writing back derives
// their flags from the zones in use (any used flag set gives 1).
//
// Threads: GUI thread only, like the grids.

#include "cSafesFilterBackend.h"

#include <QList>
#include <QString>

class QObject;
class cCombinedSafesFiltersBackend;
class cUnitSceneSafesOrRecallFilter;

// What the grids read of the current mixer state.
class cRecallScopeMixerState
{
public:
    virtual ~cRecallScopeMixerState() = default;
    virtual int NumberOfZones() const = 0;
    virtual bool IsInputStereoRHS(int input) const = 0;
    virtual bool IsZoneStereoRHS(int zone) const = 0;
    virtual QString InputName(int input) const = 0;
    virtual QString ZoneName(int zone) const = 0;
    virtual QString GroupName(int group) const = 0;
};

namespace nRecallScopeEditors {

// In the order of the combined editor.
enum eArea {
    INPUT_PROCESSING = 0,
    INPUT_MIXING,
    ZONE_PROCESSING,
    ZONE_MIXING,
    CONTROL_GROUPS,
    UNIT_PREAMPS,
    TANDEM_PREAMPS,
    PORT_PREAMPS,
    IP_CONTROLLERS,
    GPIO_CONTROLLERS,
    UNIT_GPIO,
    IO_PATCHBAY,
    LEVEL_SENSING,
    OTHER,
    NUMBER_OF_AREAS
};

// A filled grid (fill phase ended) of one area, parented to parent.
cSafesFilterBackend* Create(eArea area, const cRecallScopeMixerState& state, const cUnitSceneSafesOrRecallFilter& set,
                            QObject* parent);
// Writes the area's flags, and only those, from grid (made by Create for
// the same area) into set.
void Apply(eArea area, const cRecallScopeMixerState& state, cUnitSceneSafesOrRecallFilter& set,
           const cSafesFilterBackend& grid);

// All fourteen grids in order.
QList<cSafesFilterBackend*> CreateAll(const cRecallScopeMixerState& state, const cUnitSceneSafesOrRecallFilter& set,
                                      QObject* parent);
// All fourteen in order; a combined editor of any other size writes nothing.
void ApplyAll(const cRecallScopeMixerState& state, cUnitSceneSafesOrRecallFilter& set,
              const cCombinedSafesFiltersBackend& editor);

} // namespace nRecallScopeEditors
