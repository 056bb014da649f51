/*
 * Copies one channel's block settings to other channels, or resets a block to its defaults, by
 * messages to the blocks' network objects. A pop-up choice or a reset call becomes a location (an
 * input, a zone, or one crossover way of a zone), then one queued action per object, and the queue
 * runs one action at a time. A reset finds the object by path and sends it one command. A copy
 * finds the source, requests its store, then finds each target and forwards the store to it. Each
 * reply drives mState forward, and the front of mQueue stays the running action until EndAction
 * removes it.
 */
#include "editors/cCopyResetBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGEQFormBackend.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
using eObject = cCopyResetBackend::eChannelCopyResetObject;

// One row per mode, found by position: the mode number is the index into MODE_OBJECTS, so the rows
// must stay in the order of the mode constants. Copy and reset have separate second objects
// because they can differ: the GEQ row copies GEQ and GEQ-PEQ, but names no second object for a
// reset.
struct sModeObjects {
    const char* mPrefix;
    eObject mPrimary;
    eObject mSecondaryCopy;
    eObject mSecondaryReset;
};

// Per mode: the title prefix, the object copied and reset first, then the
// second object of a copy and of a reset (OBJECT_NONE: none).
const sModeObjects MODE_OBJECTS[cCopyResetBackend::NUMBER_OF_MODES] = {
    {"PEQ Settings: ", cCopyResetBackend::OBJECT_PEQ, cCopyResetBackend::OBJECT_NONE,
     cCopyResetBackend::OBJECT_NONE},
    {"Selector Settings: ", cCopyResetBackend::OBJECT_SOURCE_SELECTOR, cCopyResetBackend::OBJECT_NONE,
     cCopyResetBackend::OBJECT_NONE},
    {"Delay Settings: ", cCopyResetBackend::OBJECT_DELAY, cCopyResetBackend::OBJECT_NONE,
     cCopyResetBackend::OBJECT_NONE},
    {"Limiter Settings: ", cCopyResetBackend::OBJECT_LIMITER, cCopyResetBackend::OBJECT_NONE,
     cCopyResetBackend::OBJECT_NONE},
    {"GEQ Settings: ", cCopyResetBackend::OBJECT_GEQ, cCopyResetBackend::OBJECT_GEQ_PEQ,
     cCopyResetBackend::OBJECT_NONE},
    {"", cCopyResetBackend::OBJECT_GEQ_PEQ, cCopyResetBackend::OBJECT_NONE, cCopyResetBackend::OBJECT_NONE},
    {"Compressor Settings: ", cCopyResetBackend::OBJECT_COMPRESSOR, cCopyResetBackend::OBJECT_NONE,
     cCopyResetBackend::OBJECT_NONE},
    {"Gate Settings: ", cCopyResetBackend::OBJECT_GATE, cCopyResetBackend::OBJECT_GATE_SCF,
     cCopyResetBackend::OBJECT_GATE_SCF},
    {"ANC Settings: ", cCopyResetBackend::OBJECT_ANC, cCopyResetBackend::OBJECT_NONE,
     cCopyResetBackend::OBJECT_NONE},
};

// Guards every index into MODE_OBJECTS that starts from a caller's number; ApplyResetMode indexes
// without checking and relies on its callers having asked here.
bool ValidMode(int mode)
{
    return mode >= 0 && mode < cCopyResetBackend::NUMBER_OF_MODES;
}
} // namespace

cCopyResetBackend::cCopyResetBackend(const char* name, cSystemManager& manager)
    : QObject(nullptr), cNetObject(name, 0, true, false), mManager(manager)
{
    // A queued connection can carry a QList<int> argument by name only once the type is
    // registered, and gridItemsChosen takes one.
    qRegisterMetaType<QList<int>>("QList<int>");
}

cCopyResetBackend::~cCopyResetBackend()
{
    // The lock is held while the object leaves the network and its queue is emptied, so an action
    // still waiting is dropped without a report.
    cSyscallPollLocker lock;
    Unregister();
    mQueue.clear();
}

// Takes the object off the network at once but leaves the QObject alive until the event loop
// deletes it. The destructor calls Unregister again, so on this path it runs twice.
void cCopyResetBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    // Outside the inner scope, so that the lock is already released here.
    deleteLater();
}

int cCopyResetBackend::State() const
{
    // Queue changes mState under this same lock, so the value is a consistent snapshot, though it
    // may be outdated once the lock is released.
    cSyscallPollLocker lock;
    return mState;
}

int cCopyResetBackend::QueuedActions() const
{
    cSyscallPollLocker lock;
    // Includes the running action, which leaves the queue only in EndAction: one copy in progress
    // with nothing behind it gives 1.
    return int(mQueue.size());
}

void cCopyResetBackend::SetReplyTicks(int ticks)
{
    cSyscallPollLocker lock;
    // At least one tick, so zero or a negative number makes the wait for a source's settings end
    // at the first tick rather than before it.
    mReplyTicks = std::max(ticks, 1);
}

// ---------------------------------------------------------------- names

bool cCopyResetBackend::ObjectName(char* destination, int size, const sCopyResetLocation& location,
                                   eChannelCopyResetObject object)
{
    if (!destination || size <= 0)
        return false;
    // Cleared first, so a refused location or object leaves an empty string rather than old text.
    destination[0] = '\0';
    // An input location must have neither zone nor way. Indexes count from 0 and names from 1, so
    // input 0 with OBJECT_PEQ gives "Parametric EQ, Input Channel 01".
    if (location.mInput >= 0) {
        if (location.mInput >= NUMBER_OF_INPUTS || location.mZone >= 0 || location.mWay >= 0)
            return false;
        const int n = location.mInput + 1;
        const char* format = nullptr;
        switch (object) {
        case OBJECT_PEQ: format = "Parametric EQ, Input Channel %02d"; break;
        case OBJECT_DELAY: format = "Delay, Input Channel %02d"; break;
        case OBJECT_COMPRESSOR: format = "Compressor Input Channel %02d"; break;
        case OBJECT_GATE: format = "Gate Input Channel %02d"; break;
        case OBJECT_GATE_SCF: format = "SCF Gate, Input Channel %02d"; break;
        // An input has no selector, limiter, GEQ or compensator name; this false is what makes
        // ApplyCopyMode and ApplyResetMode refuse such a request before anything is queued.
        default: return false;
        }
        std::snprintf(destination, size_t(size), format, n);
        return true;
    }
    if (location.mZone < 0 || location.mZone >= NUMBER_OF_ZONES || location.mWay >= MAX_WAYS)
        return false;
    const int n = location.mZone + 1;
    char channel[64];
    // The way count is part of the name, so a location with the wrong mNumberOfWays names another
    // object. Zone 4, way 1 of 3 gives "XOver Zone 05 Way 02 - 03".
    if (location.mWay >= 0)
        std::snprintf(channel, sizeof channel, "XOver Zone %02d Way %02d - %02d", n, location.mWay + 1,
                      location.mNumberOfWays);
    else
        std::snprintf(channel, sizeof channel, "Zone %02d", n);
    char zoneChannel[16];
    std::snprintf(zoneChannel, sizeof zoneChannel, "Zone %02d", n);
    switch (object) {
    case OBJECT_PEQ: std::snprintf(destination, size_t(size), "Parametric EQ, %s", channel); return true;
    case OBJECT_GEQ_PEQ: std::snprintf(destination, size_t(size), "GEQ-PEQ, %s", channel); return true;
    // Uses the zone number alone, so a way location yields its zone's selector, as it does for the
    // compressor and compensator below.
    case OBJECT_SOURCE_SELECTOR:
        std::snprintf(destination, size_t(size), "Source Select Controller %02d", n);
        return true;
    case OBJECT_DELAY: std::snprintf(destination, size_t(size), "Mix Delay, %s", channel); return true;
    case OBJECT_LIMITER: std::snprintf(destination, size_t(size), "Limiter, %s", channel); return true;
    case OBJECT_GEQ: std::snprintf(destination, size_t(size), "GEQ, %s", channel); return true;
    // A way has no compressor or compensator of its own: the zone's serve.
    case OBJECT_COMPRESSOR: std::snprintf(destination, size_t(size), "Compressor, %s", zoneChannel); return true;
    case OBJECT_ANC: std::snprintf(destination, size_t(size), "Ambient Noise Compensator %02d", n); return true;
    default: return false;
    }
}

// The destination must hold PATH_SIZE characters. The name is completed to a path on the connected
// unit, and the path is empty if the location has no such object.
bool cCopyResetBackend::SetObjectPath(char* destination, const sCopyResetLocation& location,
                                      eChannelCopyResetObject object) const
{
    char name[PATH_SIZE];
    if (!ObjectName(name, PATH_SIZE, location, object)) {
        destination[0] = '\0';
        return false;
    }
    mManager.SetConnectedUnitPath(destination, name);
    return true;
}

QString cCopyResetBackend::PathOf(const sCopyResetLocation& location, eChannelCopyResetObject object) const
{
    char path[PATH_SIZE];
    SetObjectPath(path, location, object);
    return QString::fromLatin1(path);
}

// Packs the pop-up's origin and mode into one number, which comes back with the user's choice.
// Each index is stored plus one, so -1 becomes 0. Zone 3, way 1, mode 2 gives 1024 + 64 + 2 =
// 1090. The mode must stay below 32 and way + 1 below 8, or they would spill into the next field.
int cCopyResetBackend::GridType(int input, int zone, int way, int mode)
{
    return 32768 * (input + 1) + 256 * (zone + 1) + 32 * (way + 1) + mode;
}

// Reverses GridType: for 1090 the mode is 1090 % 32 = 2, the zone 1090 / 256 - 1 = 3 and the way
// 34 % 8 - 1 = 1. It checks only fixed ranges; whether the channel exists now is left to
// LocationFromOrigin.
bool cCopyResetBackend::DecodeGridType(int gridType, int& input, int& zone, int& way, int& mode)
{
    input = zone = way = -1;
    mode = -1;
    if (gridType < 0)
        return false;
    mode = gridType % 32;
    if (gridType >= 32768) {
        input = gridType / 32768 - 1;
        // With an input, the zone and way fields must both be 0, so anything from 32 up in the
        // remainder means a mixed origin and is refused.
        if (input >= NUMBER_OF_INPUTS || gridType % 32768 >= 32)
            return false;
    } else {
        zone = (gridType / 256) % 128 - 1;
        way = (gridType / 32) % 8 - 1;
        if (zone < 0 || zone >= NUMBER_OF_ZONES || way >= MAX_WAYS)
            return false;
    }
    return ValidMode(mode);
}

// ---------------------------------------------------------------- channels

bool cCopyResetBackend::ValidInput(int input) const
{
    return input >= 0 && input < NUMBER_OF_INPUTS && mManager.inputChannelBackend(input);
}

// The zone count comes from the manager and can be below NUMBER_OF_ZONES, so both limits are
// checked before the backend is requested.
bool cCopyResetBackend::ValidZone(int zone) const
{
    return zone >= 0 && zone < NUMBER_OF_ZONES && zone < mManager.numberOfZones()
        && mManager.zoneChannelBackend(zone);
}

// Gives 0 both for a zone without crossover and for a zone that does not exist, so callers can
// loop over the result without a check of their own.
int cCopyResetBackend::WaysOfZone(int zone) const
{
    const cZoneChannelBackend* backend = ValidZone(zone) ? mManager.zoneChannelBackend(zone) : nullptr;
    return backend ? backend->NumberOfXOverWays() : 0;
}

// Turns indexes, with -1 for unused, into a location that exists at this moment. An input excludes
// zone and way, while a way needs its zone.
bool cCopyResetBackend::LocationFromOrigin(int input, int zone, int way, sCopyResetLocation& location) const
{
    location = sCopyResetLocation();
    if (input >= 0) {
        if (zone >= 0 || way >= 0 || !ValidInput(input))
            return false;
        location.mInput = input;
        return true;
    }
    if (!ValidZone(zone) || way < -1 || way >= MAX_WAYS)
        return false;
    location.mZone = zone;
    if (way >= 0) {
        const int ways = WaysOfZone(zone);
        if (way >= ways)
            return false;
        location.mWay = way;
        // Recorded with the way because ObjectName needs it to form a way's name.
        location.mNumberOfWays = ways;
    }
    return true;
}

// Decodes the two numbers each grid item carries: param1 is the channel index, and param2 is 0 for
// an input, 1 for a zone and way + 2 for a way. Item (4, 3) is therefore way 1 of zone 4.
bool cCopyResetBackend::LocationFromItem(int param1, int param2, sCopyResetLocation& location) const
{
    if (param2 == 0)
        return LocationFromOrigin(param1, -1, -1, location);
    if (param2 == 1)
        return LocationFromOrigin(-1, param1, -1, location);
    if (param2 >= 2 && param2 < 2 + MAX_WAYS)
        return LocationFromOrigin(-1, param1, param2 - 2, location);
    return false;
}

// Finds the right half when the location is the left of a stereo pair. For a mono channel or a
// right half it returns false, and right is then just a copy of location.
bool cCopyResetBackend::StereoRight(const sCopyResetLocation& location, sCopyResetLocation& right) const
{
    right = location;
    if (location.mInput >= 0) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(location.mInput);
        if (!input || !input->IsStereoLHS() || location.mInput + 1 >= NUMBER_OF_INPUTS)
            return false;
        right.mInput = location.mInput + 1;
        return true;
    }
    const cZoneChannelBackend* zone = ValidZone(location.mZone) ? mManager.zoneChannelBackend(location.mZone) : nullptr;
    if (!zone || !zone->IsStereoLHS() || location.mZone + 1 >= NUMBER_OF_ZONES)
        return false;
    // Only the zone moves on; way and way count are kept, so a way of the left zone maps to the
    // same way of the right one.
    right.mZone = location.mZone + 1;
    return true;
}

QString cCopyResetBackend::ChannelLabel(bool zone, int index) const
{
    QString name;
    bool left = false;
    if (zone) {
        const cZoneChannelBackend* backend = mManager.zoneChannelBackend(index);
        name = backend ? backend->name() : QString();
        left = backend && backend->IsStereoLHS();
    } else {
        const cInputChannelBackend* backend = mManager.inputChannelBackend(index);
        name = backend ? backend->name() : QString();
        left = backend && backend->IsStereoLHS();
    }
    // A pair is shown as one item under both numbers: index 2 as the left half reads "3/4: " and
    // then the left channel's name.
    if (left)
        return QStringLiteral("%1/%2: ").arg(index + 1).arg(index + 2) + name;
    return QStringLiteral("%1: ").arg(index + 1) + name;
}

// ---------------------------------------------------------------- pop-ups

cGridSelectionTabsBackend* cCopyResetBackend::createInputCopyFromGridSelection(int input, int mode)
{
    return createCopyGridSelection(mode, true, input, -1, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createInputCopyToGridSelection(int input, int mode)
{
    return createCopyGridSelection(mode, false, input, -1, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneCopyFromGridSelection(int zone, int mode)
{
    return createCopyGridSelection(mode, true, -1, zone, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneCopyToGridSelection(int zone, int mode)
{
    return createCopyGridSelection(mode, false, -1, zone, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneWayCopyFromGridSelection(int zone, int way, int mode)
{
    return createCopyGridSelection(mode, true, -1, zone, way);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneWayCopyToGridSelection(int zone, int way, int mode)
{
    return createCopyGridSelection(mode, false, -1, zone, way);
}

// Builds the pop-up for either direction. Copying from allows a single choice, since a target
// takes one source; copying to allows several. An invalid origin or mode gives a null pointer.
cGridSelectionTabsBackend* cCopyResetBackend::createCopyGridSelection(int mode, bool copyFrom, int input, int zone,
                                                                      int way)
{
    sCopyResetLocation origin;
    if (!ValidMode(mode) || !LocationFromOrigin(input, zone, way, origin)) {
        TRACE_ERR("Copy pop-up refused: input %d, zone %d, way %d, mode %d", input, zone, way, mode);
        return nullptr;
    }
    input = origin.mInput;
    zone = origin.mZone;
    way = origin.mWay;

    // The origin's own kind of channel is shown in each mode; the modes below add the other kinds.
    bool showInputs = input >= 0;
    bool showZones = zone >= 0;
    bool showWays = way >= 0;
    if (mode == CHANNEL_COPY_PEQ || mode == CHANNEL_COPY_COMP)
        showInputs = showZones = true;
    if (mode == CHANNEL_COPY_DELAY)
        showInputs = showZones = showWays = true;
    if (mode == CHANNEL_COPY_LIMITER || mode == CHANNEL_COPY_GEQ)
        showWays = true;
    const int zones = mManager.numberOfZones();
    bool anyWays = false;
    for (int z = 0; z < zones && z < NUMBER_OF_ZONES; ++z)
        anyWays = anyWays || WaysOfZone(z) > 0;
    // Drops the ways tab if no zone has a crossover, which would leave it empty.
    showWays = showWays && anyWays;

    int initialTab = 0;
    // The tab index depends on which tabs come before. With inputs and zones both shown, the order
    // is inputs 0, zones 1, ways 2; without inputs, zones are 0 and ways 1. A way origin was
    // checked above, so its zone has ways and the tab exists.
    if (showInputs && showZones)
        initialTab = zone < 0 ? 0 : (way < 0 ? 1 : 2);
    else if (showZones && zone >= 0 && way >= 0)
        initialTab = 1;

    const QString title = QString::fromLatin1(MODE_OBJECTS[mode].mPrefix)
        + (copyFrom ? QStringLiteral("Select location to copy from") : QStringLiteral("Select locations to copy to"));
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, GridType(input, zone, way, mode),
        copyFrom ? cGridSelectionTabsBackend::GRID_SELECTION_SINGLE : cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE,
        title, this, initialTab, QString(), false, -1, -1, 200, 100);

    auto addChannels = [&](bool zonesTab, int count) {
        cGridSelectionBackend* grid =
            tabs->AddGrid(zonesTab ? QStringLiteral("Zones") : QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
        for (int i = 0; i < count; ++i) {
            bool right = false;
            if (zonesTab) {
                const cZoneChannelBackend* backend = mManager.zoneChannelBackend(i);
                right = backend && backend->IsStereoRHS();
            } else {
                const cInputChannelBackend* backend = mManager.inputChannelBackend(i);
                right = backend && backend->IsStereoRHS();
            }
            // The right half of a pair gets an empty item instead of being skipped, so item i
            // remains channel i. The left half's item stands for both, and ApplyCopyMode adds the
            // right one to the targets.
            if (right) {
                grid->AddItem(QString(), false, false, false, false, i, zonesTab ? 1 : 0, 10);
                continue;
            }
            // With a way as origin, its zone's own item does not count as the origin: the zone and
            // its way are different locations.
            const bool origin = zonesTab ? (zone == i && way < 0) : input == i;
            grid->AddItem(ChannelLabel(zonesTab, i), false, !origin, false, true, i, zonesTab ? 1 : 0, 10);
        }
    };
    if (showInputs)
        addChannels(false, NUMBER_OF_INPUTS);
    if (showZones)
        addChannels(true, qMin(zones, int(NUMBER_OF_ZONES)));
    if (showWays) {
        cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("XOver Ways"), 8, 110, 30, QString(), true);
        for (int z = 0; z < zones && z < NUMBER_OF_ZONES; ++z) {
            const cZoneChannelBackend* backend = mManager.zoneChannelBackend(z);
            const int ways = WaysOfZone(z);
            // A right zone is left out here altogether, since each of these items carries its own
            // zone and way and does not depend on position.
            if (!backend || ways <= 0 || backend->IsStereoRHS())
                continue;
            const QString label = ChannelLabel(true, z);
            for (int w = 0; w < ways; ++w)
                grid->AddItem(label + QStringLiteral(" X%1").arg(w + 1), false, !(zone == z && way == w), false,
                              true, z, w + 2, 10);
        }
    }
    return tabs;
}

// Answer to a copy-from pop-up: the channel it was opened for is the target and the chosen item is
// the source, the reverse of gridItemsChosen.
void cCopyResetBackend::gridItemChosen(int gridType, int param1, int param2)
{
    int input, zone, way, mode;
    sCopyResetLocation target;
    sCopyResetLocation source;
    if (!DecodeGridType(gridType, input, zone, way, mode) || !LocationFromOrigin(input, zone, way, target)
        || !LocationFromItem(param1, param2, source)) {
        TRACE_ERR("Copy source refused: grid type %d, item %d, %d", gridType, param1, param2);
        return;
    }
    ApplyCopyMode(source, {target}, mode);
}

// Answer to a copy-to pop-up. The list is flat, two numbers per chosen item: 0, 0, 4, 3 means
// input 0 and way 1 of zone 4. An odd length is refused.
void cCopyResetBackend::gridItemsChosen(int gridType, QList<int> items)
{
    int input, zone, way, mode;
    sCopyResetLocation source;
    if (!DecodeGridType(gridType, input, zone, way, mode) || !LocationFromOrigin(input, zone, way, source)
        || items.size() % 2 != 0) {
        TRACE_ERR("Copy targets refused: grid type %d, %d parameters", gridType, int(items.size()));
        return;
    }
    std::vector<sCopyResetLocation> targets;
    for (int i = 0; i + 1 < items.size(); i += 2) {
        sCopyResetLocation target;
        if (!LocationFromItem(items[i], items[i + 1], target)) {
            TRACE_ERR("Copy target refused: item %d, %d", items[i], items[i + 1]);
            // One bad item refuses the whole choice, as nothing has been queued yet.
            return;
        }
        targets.push_back(target);
    }
    ApplyCopyMode(source, targets, mode);
}

// ---------------------------------------------------------------- queueing

void cCopyResetBackend::ApplyCopyMode(const sCopyResetLocation& source,
                                      const std::vector<sCopyResetLocation>& targets, int mode)
{
    if (!ValidMode(mode))
        return;
    // Both halves of a target pair take the source channel's settings; the
    // source itself is never expanded.
    std::vector<sCopyResetLocation> expanded;
    for (const sCopyResetLocation& target : targets) {
        expanded.push_back(target);
        sCopyResetLocation right;
        if (StereoRight(target, right))
            expanded.push_back(right);
    }
    std::vector<sCopyResetAction> actions;
    // Each object becomes an action of its own with the full target list. A GEQ copy thus queues
    // two, GEQ first and GEQ-PEQ second, and the source is asked for its settings twice.
    for (eObject object : {MODE_OBJECTS[mode].mPrimary, MODE_OBJECTS[mode].mSecondaryCopy}) {
        if (object == OBJECT_NONE)
            continue;
        char name[PATH_SIZE];
        bool complete = ObjectName(name, PATH_SIZE, source, object);
        // The name buffer is only scratch here; what counts is whether the source and every target
        // have this object. If one lacks it, the return below also discards the actions already
        // built, so a copy is queued whole or not at all.
        for (const sCopyResetLocation& target : expanded)
            complete = complete && ObjectName(name, PATH_SIZE, target, object);
        if (!complete) {
            TRACE_ERR("Copy of object kind %d refused: a location has no such object", int(object));
            return;
        }
        sCopyResetAction action;
        action.mLocation = source;
        action.mTargets = expanded;
        action.mObject = object;
        actions.push_back(std::move(action));
    }
    if (expanded.empty())
        return;
    Queue(std::move(actions));
}

// Queues one action per object and channel, because a reset goes straight to its own object. The
// gate of a stereo pair on inputs 0 and 1 gives four: both gates, then both gate filters. The
// caller must have checked mode and location.
void cCopyResetBackend::ApplyResetMode(const sCopyResetLocation& location, int mode)
{
    std::vector<sCopyResetLocation> locations{location};
    sCopyResetLocation right;
    if (StereoRight(location, right))
        locations.push_back(right);
    eObject primary = MODE_OBJECTS[mode].mPrimary;
    if (mode == CHANNEL_COPY_GEQ && location.mZone >= 0) {
        // The GEQ form decides which of the zone's two EQs is in use.
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(location.mZone);
        const cGEQFormBackend* form = nullptr;
        if (zone && location.mWay < 0)
            form = zone->geqFormBackend();
        else if (zone && location.mWay < MAX_WAYS) {
            const cGEQFormBackend* ways[MAX_WAYS] = {zone->xover0GEQFormBackend(), zone->xover1GEQFormBackend(),
                                                     zone->xover2GEQFormBackend(), zone->xover3GEQFormBackend()};
            form = ways[location.mWay];
        }
        // Without a form the table's OBJECT_GEQ stands. For a stereo pair the left zone's form
        // decides for both halves.
        if (form && !form->unitTypeIsGEQ())
            primary = OBJECT_GEQ_PEQ;
    }
    std::vector<sCopyResetAction> actions;
    for (eObject object : {primary, MODE_OBJECTS[mode].mSecondaryReset}) {
        if (object == OBJECT_NONE)
            continue;
        for (const sCopyResetLocation& at : locations) {
            char name[PATH_SIZE];
            if (!ObjectName(name, PATH_SIZE, at, object)) {
                TRACE_ERR("Reset of object kind %d refused: the location has no such object", int(object));
                return;
            }
            sCopyResetAction action;
            action.mLocation = at;
            action.mReset = true;
            action.mObject = object;
            actions.push_back(std::move(action));
        }
    }
    Queue(std::move(actions));
}

void cCopyResetBackend::resetInputElement(int input, int mode)
{
    sCopyResetLocation location;
    if (!ValidMode(mode) || !LocationFromOrigin(input, -1, -1, location)) {
        TRACE_ERR("Reset refused: input %d, mode %d", input, mode);
        return;
    }
    ApplyResetMode(location, mode);
}

void cCopyResetBackend::resetZoneElement(int zone, int mode)
{
    sCopyResetLocation location;
    if (!ValidMode(mode) || !LocationFromOrigin(-1, zone, -1, location)) {
        TRACE_ERR("Reset refused: zone %d, mode %d", zone, mode);
        return;
    }
    ApplyResetMode(location, mode);
}

void cCopyResetBackend::resetWayElement(int zone, int way, int mode)
{
    sCopyResetLocation location;
    if (!ValidMode(mode) || !LocationFromOrigin(-1, zone, way, location)) {
        TRACE_ERR("Reset refused: zone %d, way %d, mode %d", zone, way, mode);
        return;
    }
    ApplyResetMode(location, mode);
}

// Appends the actions together under the lock, so those of one request stay next to each other. If
// an action is already running, they wait until EndAction reaches them.
void cCopyResetBackend::Queue(std::vector<sCopyResetAction>&& actions)
{
    cSyscallPollLocker lock;
    for (sCopyResetAction& action : actions)
        mQueue.push_back(std::move(action));
    if (mState == STATE_IDLE)
        BeginAction();
}

// ---------------------------------------------------------------- state machine

void cCopyResetBackend::SendFind(const sCopyResetLocation& location, eChannelCopyResetObject object)
{
    char path[PATH_SIZE];
    SetObjectPath(path, location, object);
    const size_t length = strnlen(path, PATH_SIZE - 1);
    // The message carries the terminating null as well, so a path of 20 characters is sent with
    // length 21.
    mFindMessage.SetLength(UWORD(length + 1));
    memcpy(mFindMessage.GetDataBuffer(), path, length);
    mFindMessage.GetDataBuffer()[length] = '\0';
    mFindMessage.mConnectionId = LOCAL_CONNECTION;
    mFindMessage.mDestination = REGISTRY_HANDLE;
    // Naming this object as the sender brings the registry's reply back to EntrypointMessage.
    mFindMessage.mSource = mHandle;
    mFindMessage.mMethod = M_REG_FIND_OBJECT;
    SyscallSendMessage(mFindMessage);
}

void cCopyResetBackend::BeginAction()
{
    // While the object is not registered, the queue is kept and nothing is sent.
    if (mQueue.empty() || !mRegistered)
        return;
    const sCopyResetAction& action = mQueue.front();
    // The state is set before the find is sent, because FoundObject interprets the reply by it
    // alone.
    mState = action.mReset ? STATE_RESET_FIND : STATE_SOURCE_FIND;
    mMissingTargets.clear();
    mTargetPaths.clear();
    mSourceConnection = INVALID_CONNECTION;
    mSourceHandle = INVALID_HANDLE;
    SendFind(action.mLocation, action.mObject);
}

// Removes the running action and starts the next. References to the front of the queue are invalid
// afterwards, so callers build their failure text first and do not touch the action again.
void cCopyResetBackend::EndAction()
{
    mState = STATE_IDLE;
    if (!mQueue.empty())
        mQueue.pop_front();
    if (!mQueue.empty())
        BeginAction();
}

void cCopyResetBackend::ReportFailure(const QString& text)
{
    TRACE_ERR("%s", text.toUtf8().constData());
    mManager.ShowMainDialogLater(text);
}

// Limits only the wait for the source's settings; the find states have no time limit here. With
// mReplyTicks at 3, two ticks pass and the third gives up.
void cCopyResetBackend::ActionTick()
{
    // Nothing awaited: out of the tick walk until a status request asks
    // for ticks again.
    if (mState != STATE_SOURCE_STATUS || mQueue.empty()) {
        IdleUntilTickRequested();
        return;
    }
    if (++mTicksAwaited < mReplyTicks)
        return;
    // A late reply is ignored, unless the next action has asked the same
    // source: then it carries that block's settings all the same.
    const sCopyResetAction& action = mQueue.front();
    ReportFailure(QStringLiteral("Copy failed: \"%1\" did not send its settings")
                      .arg(PathOf(action.mLocation, action.mObject)));
    EndAction();
}

void cCopyResetBackend::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Needed before the code below takes the front of the queue, which must not be done when it is
    // empty.
    if (mState == STATE_IDLE || mQueue.empty()) {
        TRACE_ERR("Reply %d from %d/%d with no action running ignored", int(message.mMethod),
                  int(message.mConnectionId), int(message.mSource));
        return;
    }
    if (mState == STATE_SOURCE_STATUS) {
        // Only the block that was asked may supply the settings; another sender's reply would
        // otherwise be written to the targets.
        if (message.mConnectionId != mSourceConnection || message.mSource != mSourceHandle) {
            TRACE_ERR("Reply %d from %d/%d ignored: status of %d/%d awaited", int(message.mMethod),
                      int(message.mConnectionId), int(message.mSource), int(mSourceConnection),
                      int(mSourceHandle));
            return;
        }
        const sCopyResetAction& action = mQueue.front();
        if (message.mMethod == M_REPLY_FAIL) {
            ReportFailure(QStringLiteral("Copy failed: \"%1\" refused its settings")
                              .arg(PathOf(action.mLocation, action.mObject)));
            EndAction();
            return;
        }
        mState = STATE_SENDING;
        // The reply itself becomes the command: its data stays as received, while method and
        // sender are replaced here and the address is filled in for each target in FoundObject.
        mStatusMessage = message;
        mStatusMessage.mMethod = M_ALL_SET_CURRENT_STORE;
        mStatusMessage.mSource = mHandle;
        // Set to the full number before the first find goes out, so the count cannot reach zero
        // while targets are still to be asked.
        mTargetFindsOutstanding = int(action.mTargets.size());
        for (const sCopyResetLocation& target : action.mTargets) {
            // Queued in step with the finds, so that a failed reply, which brings no path, can
            // still be matched to its target's name.
            mTargetPaths.push_back(PathOf(target, action.mObject));
            SendFind(target, action.mObject);
        }
        if (mTargetFindsOutstanding == 0)
            EndAction();
        return;
    }
    // A find reply: only the registry's, and a found one carries the handle.
    if (message.mSource != REGISTRY_HANDLE
        || (message.mMethod == M_REPLY_OK && message.GetLength() != 2)) {
        TRACE_ERR("Find reply %d from %d/%d of %d bytes ignored", int(message.mMethod), int(message.mConnectionId),
                  int(message.mSource), int(message.GetLength()));
        return;
    }
    // The object's address comes in two parts: the connection from the reply's header and the
    // handle from its two data bytes. A failed find is passed on as the invalid pair.
    if (message.mMethod == M_REPLY_OK)
        FoundObject(message.mConnectionId, message.GetDataBufferUWORD(0));
    else
        FoundObject(INVALID_CONNECTION, INVALID_HANDLE);
}

// Continues the running action with the registry's answer; the same call serves resets, copy
// sources and copy targets, told apart by mState.
void cCopyResetBackend::FoundObject(UWORD connectionId, UWORD handle)
{
    if (mQueue.empty())
        return;
    const bool found = connectionId != INVALID_CONNECTION && handle != INVALID_HANDLE;
    const sCopyResetAction& action = mQueue.front();
    switch (mState) {
    case STATE_RESET_FIND:
        if (found) {
            SendSystemMessage(connectionId, handle, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
        } else {
            ReportFailure(QStringLiteral("Reset failed: \"%1\" not found").arg(PathOf(action.mLocation, action.mObject)));
        }
        // The reset ends as soon as the command is sent; no confirmation from the block is
        // awaited.
        EndAction();
        return;
    case STATE_SOURCE_FIND:
        if (found) {
            mState = STATE_SOURCE_STATUS;
            mTicksAwaited = 0;
            // ActionTick drops out of the tick walk when no settings are awaited, so ticks must be
            // requested again or the time limit would not run.
            RequestTick();
            mSourceConnection = connectionId;
            mSourceHandle = handle;
            SendSystemMessage(connectionId, handle, M_ALL_GET_CURRENT_STORE);
        } else {
            ReportFailure(
                QStringLiteral("Copy failed: source \"%1\" not found").arg(PathOf(action.mLocation, action.mObject)));
            EndAction();
        }
        return;
    case STATE_SENDING: {
        // Finds are answered in the order they were sent.
        QString path;
        if (!mTargetPaths.empty()) {
            path = mTargetPaths.front();
            mTargetPaths.pop_front();
        }
        if (found) {
            mStatusMessage.mConnectionId = connectionId;
            mStatusMessage.mDestination = handle;
            SyscallSendMessage(mStatusMessage);
        } else {
            // A missing target does not stop the copy. With three targets and one missing, two
            // receive the settings and the single report after the last reply names the third.
            mMissingTargets << QStringLiteral("\"%1\"").arg(path);
        }
        if (--mTargetFindsOutstanding <= 0) {
            if (!mMissingTargets.isEmpty())
                ReportFailure(QStringLiteral("Copy incomplete: %1 not found").arg(mMissingTargets.join(QStringLiteral(", "))));
            EndAction();
        }
        return;
    }
    default:
        return;
    }
}
