/*
 * Backs the editing form of one zone's or crossover way's graphic EQ and the PEQ that goes with
 * it. The constructor builds the hub, drivers, reset object and output meters under names derived
 * from zone and way, and RecreateLinks then points them at the matching objects of the connected
 * unit. A negative way means the zone itself, and this choice decides names, paths and meter
 * numbers throughout. Bypass and reset act on both EQs together, while the type driver selects
 * between them.
 */
#include "editors/cGEQFormBackend.h"

#include "Syscall.h"
#include "audio/nMeters.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "editors/cResetSeekObject.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"

#include <algorithm>
#include <cstdio>

namespace {
// Parameter numbers on the intermediate, which differ from those of the graph driver's own net
// object: 4099 there feeds 4097 here, and 4100 feeds 4098. Only the bypass is 4096 on both sides.
constexpr UWORD BAND_COEFFS_PARAM = 4099;
constexpr UWORD GRAPH_INVALIDATE_PARAM = 4100;
constexpr UWORD INTERMEDIATE_BYPASS_PARAM = 4096;
} // namespace

// ------------------------------------------------------------ fader bank

cGEQBackend::cGEQBackend(cParamHub& hub, int numberOfBands, int zone, int way, QObject* parent)
    : QObject(parent), mZone(zone), mWay(way)
{
    // The position in mFaders is the band: entry b drives parameter FADER_PARAM + b, so the order
    // of appending matters.
    for (int b = 0; b < numberOfBands; ++b)
        mFaders.append(hub.CCDriverForParam(UWORD(FADER_PARAM + b), FADER_MIN, FADER_MAX, false, false));
}

// ------------------------------------------------------- combined bypass

cGEQPEQBypassDriver::cGEQPEQBypassDriver(cParamHubBoolDriver* geqBypass, cPEQBandDriverInterface* peq,
                                         QObject* parent)
    : QObject(parent), mGEQBypass(geqBypass), mPEQ(peq)
{
    if (mGEQBypass)
        connect(mGEQBypass, &cParamHubBoolDriver::valueChanged, this, &cGEQPEQBypassDriver::valueChanged);
    if (mPEQ && mPEQ->BypassDriver())
        connect(mPEQ->BypassDriver(), &cParamHubBoolDriver::valueChanged, this,
                &cGEQPEQBypassDriver::valueChanged);
}

bool cGEQPEQBypassDriver::value() const
{
    // True only when both EQs are bypassed. If one is active, or either is missing, the answer is
    // false, although setValue(false) still clears whichever is present.
    return mGEQBypass && mGEQBypass->value() && mPEQ && mPEQ->IsFullyBypassed();
}

void cGEQPEQBypassDriver::setValue(bool value)
{
    // The two halves are written one after the other, so a listener woken by the first write can
    // still read the old combined value.
    if (mGEQBypass)
        mGEQBypass->setValue(value);
    if (mPEQ)
        mPEQ->SetFullyBypassed(value);
}

// ------------------------------------------------------------ form

cGEQFormBackend::cGEQFormBackend(QObject* parent, int zone, int way, cSystemManager& manager)
    : QObject(parent), mManager(manager), mZone(zone), mWay(way)
{
    const int n = zone + 1;
    char hubName[64];
    char peqName[64];
    char driverName[64];
    char resetName[64];
    // Names count from 1 while zone and way count from 0: zone 4, way 1 gives "SM GEQ Hub Zone 05
    // XO02". The PEQ name puts the way first: "SM PEQ INTERFACE XO 02 05".
    if (way >= 0) {
        std::snprintf(hubName, sizeof hubName, "SM GEQ Hub Zone %02d XO%02d", n, way + 1);
        char location[16];
        std::snprintf(location, sizeof location, "XO %02d", way + 1);
        std::snprintf(peqName, sizeof peqName, "SM PEQ INTERFACE %s %02d", location, n);
        std::snprintf(driverName, sizeof driverName, "SM GEQ Graph Driver %02d XO%02d", n, way + 1);
        std::snprintf(resetName, sizeof resetName, "SM Reset GEQ %02d XO %02d", n, way + 1);
    } else {
        std::snprintf(hubName, sizeof hubName, "SM GEQ Hub Zone %02d", n);
        std::snprintf(peqName, sizeof peqName, "SM PEQ INTERFACE %s %02d", "ZN SEC", n);
        std::snprintf(driverName, sizeof driverName, "SM GEQ Graph Driver %02d", n);
        std::snprintf(resetName, sizeof resetName, "SM Reset GEQ %02d", n);
    }

    // Held to the end of the constructor. The graph driver's constructor takes the same lock
    // again, so it has to be one that a thread can take repeatedly.
    cSyscallPollLocker lock;
    mHub = new cParamHub(hubName, nullptr, HUB_PARAMETERS);
    // Zones and crossover ways come and go with the configuration: a link to
    // an intermediate that went must not hold up the links queued behind it.
    mHub->SetDropFailedLinks(true);
    mPEQ = new cPEQBandDriverInterface(this, manager, peqName, cPEQBandDriverInterface::PEQ_LOCATION_ZONE_SECOND,
                                       zone, way);
    mFaderBank = new cGEQBackend(*mHub, NUMBER_OF_BANDS, zone, way, this);
    mGraphDriver = new cGEQDriver(driverName, NUMBER_OF_BANDS, this);
    mGraphDriver->SetDropFailedLinks(true);
    mBypassDriver = mHub->BoolDriverForParam(BYPASS_PARAM, false);
    mTypeDriver = mHub->UBYTEDriverForParam(TYPE_PARAM);
    connect(mTypeDriver, &cParamHubUBYTEDriver::valueChanged, this, &cGEQFormBackend::geqTypeChanged);
    mResetSeek = new cResetSeekObject(resetName);
    // Has to follow the bypass driver and the PEQ, because its constructor connects to their
    // signals.
    mCombinedBypass = new cGEQPEQBypassDriver(mBypassDriver, mPEQ, this);
    // The meters start without a net object name; RecreateLinks names and links them.
    mOutput = new cQtSignalSlotMeterDriver(nullptr, nMeters::LEVEL_FLOOR, 0, nMeters::ATTACK_STEP, nMeters::DECAY_STEP,
                                           false, cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    mOutputRHS = new cQtSignalSlotMeterDriver(nullptr, nMeters::LEVEL_FLOOR, 0, nMeters::ATTACK_STEP,
                                              nMeters::DECAY_STEP, false,
                                              cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
}

cGEQFormBackend::~cGEQFormBackend()
{
    // Covers the hub and the reset object, which are released by hand. Children such as the graph
    // driver are deleted later by the QObject destructor, when this lock is gone, and the graph
    // driver's destructor takes it for itself.
    cSyscallPollLocker lock;
    mHub->UnregisterAndDeleteLater();
    mHub = nullptr;
    delete mResetSeek;
    mResetSeek = nullptr;
}

bool cGEQFormBackend::IsStereoLeft() const
{
    const cZoneChannelBackend* zone = mManager.zoneChannelBackend(mZone);
    return zone && zone->IsStereoLHS();
}

cQtSignalSlotMeterDriver* cGEQFormBackend::meterOutputRHSDriver() const
{
    // Null unless the zone is the left side of a stereo pair. The answer follows the zone's
    // current state, so it can change between calls.
    return IsStereoLeft() ? mOutputRHS : nullptr;
}

bool cGEQFormBackend::unitTypeIsGEQ() const
{
    // Any value other than TYPE_PEQ counts as graphic EQ.
    return mTypeDriver->value() != TYPE_PEQ;
}

void cGEQFormBackend::setUnitTypeIsGEQ(bool geq)
{
    if (geq == unitTypeIsGEQ())
        return;
    mTypeDriver->setValue(geq ? TYPE_GEQ : TYPE_PEQ);
    emit geqTypeChanged();
}

bool cGEQFormBackend::bypassed() const
{
    return mCombinedBypass->value();
}

void cGEQFormBackend::setBypassed(bool bypassed)
{
    mCombinedBypass->setValue(bypassed);
}

void cGEQFormBackend::reset()
{
    mResetSeek->SendResetMessage();
    mPEQ->reset();
}

QByteArray cGEQFormBackend::IntermediatePath() const
{
    const cZoneChannelBackend* zone = mManager.zoneChannelBackend(mZone);
    const int ways = zone ? zone->NumberOfXOverWays() : 0;
    char intermediate[96];
    if (mWay >= 0) {
        // The way counts from 0: with 2 ways, way 1 is the last and way 2 gets an empty path. A
        // missing zone backend counts as 0 ways. Callers take an empty path to mean that there is
        // nothing to link.
        if (mWay >= ways)
            return QByteArray();
        std::snprintf(intermediate, sizeof intermediate, "GEQ, XOver %02d Way %02d - Intermediate", mZone + 1,
                      mWay + 1);
    } else {
        std::snprintf(intermediate, sizeof intermediate, "GEQ, Zone Channel %02d - Intermediate", mZone + 1);
    }
    return QByteArray(mManager.ConnectedUnitPath(intermediate));
}

void cGEQFormBackend::RemoveLinks()
{
    // The path comes from the present configuration, so call this while the way still exists;
    // afterwards the path is empty and nothing is removed. The reset object and the meters are not
    // touched here.
    const QByteArray path = IntermediatePath();
    if (path.isEmpty())
        return;
    {
        cSyscallPollLocker lock;
        mHub->Retarget(nullptr, false);
    }
    mPEQ->RemoveAssignments();
    // Repeats the path and parameter numbers used by RecreateLinks, with 1 as the remove flag, so
    // that the same three links are named.
    mGraphDriver->Link(path.constData(), INTERMEDIATE_BYPASS_PARAM, BAND_COEFFS_PARAM, GRAPH_INVALIDATE_PARAM, 1);
}

void cGEQFormBackend::RecreateLinks()
{
    const cZoneChannelBackend* zone = mManager.zoneChannelBackend(mZone);
    const int ways = zone ? zone->NumberOfXOverWays() : 0;
    const int n = mZone + 1;
    const QByteArray path = IntermediatePath();
    // Leaves before anything is changed: the meters keep their names and links, and no signal goes
    // out.
    if (path.isEmpty())
        return;
    {
        cSyscallPollLocker lock;
        // A way's old intermediate went with the configuration that made it.
        mHub->Retarget(path.constData(), mWay >= 0);
    }
    mPEQ->CreateAssignments();
    mGraphDriver->Link(path.constData(), INTERMEDIATE_BYPASS_PARAM, BAND_COEFFS_PARAM, GRAPH_INVALIDATE_PARAM, 0);

    // The reset goes to the unit's EQ object, not to the intermediate. A way's name also carries
    // the number of ways: way 1 of zone 4 with 3 ways is "GEQ, XOver Zone 05 Way 02 - 03", so a
    // changed count needs a new link.
    char unitObject[96];
    if (mWay >= 0)
        std::snprintf(unitObject, sizeof unitObject, "GEQ, XOver Zone %02d Way %02d - %02d", n, mWay + 1, ways);
    else
        std::snprintf(unitObject, sizeof unitObject, "GEQ, Zone %02d", n);
    mResetSeek->Link(mManager.ConnectedUnitPath(unitObject));

    // GetMixNumberForXOver's answer for "no mix".
    constexpr int NO_MIX = cSystemManagerMixerConfigurationDiscovery::NUMBER_OF_MIXES;
    // A zone's mix number is its own index, while a way's comes from the mixer configuration.
    // Without a configuration it becomes NO_MIX, which fails the range check below.
    int mix = mZone;
    if (mWay >= 0) {
        const cSystemManagerMixerConfigurationDiscovery* configuration = mManager.MixerConfiguration();
        mix = configuration ? configuration->GetMixNumberForXOver(mZone, mWay) : NO_MIX;
    }
    char left[64];
    char right[64];
    if (mWay >= 0) {
        std::snprintf(left, sizeof left, "SM ZoneXOver GEQMeter %s %d %d", "Out", n, mWay + 1);
        std::snprintf(right, sizeof right, "SM ZoneXOver GEQMeter %s %d %d", "OutRHS", n, mWay + 1);
    } else {
        std::snprintf(left, sizeof left, "SM Zone Meter %s %02d", "GEQ", n);
        std::snprintf(right, sizeof right, "SM Zone Meter %s %02d", "GEQRHS", n);
    }
    // Both meters are torn down and renamed before the mix is checked, so without a valid mix they
    // are left with new names and no link from this call.
    mOutput->DestroyDriver();
    mOutput->setNetObjectName(QString::fromLatin1(left));
    mOutputRHS->DestroyDriver();
    mOutputRHS->setNetObjectName(QString::fromLatin1(right));
    if (mix >= 0 && mix < NO_MIX) {
        mOutput->Link("SM Meter Repeater", UWORD(OUTPUT_METER_PARAM + mix), false);
        if (IsStereoLeft()) {
            // The right side's meter lies one mix further on for a zone, but a whole set of ways
            // further for a crossover way: with 3 ways, a left mix of 10 pairs with 13. This
            // counts on the right zone's ways directly following the left's.
            const int step = mWay >= 0 ? std::max(ways, 1) : 1;
            mOutputRHS->Link("SM Meter Repeater", UWORD(OUTPUT_METER_PARAM + mix + step), false);
        }
    }
    // Emitted even when no meter was linked, since the getter depends on the stereo state, which
    // may have changed since the last call.
    emit meterOutputRHSDriverChanged();
}
