/*
 * Presents one parametric equaliser as getters, setters and change signals per band, on top of a
 * parameter hub. Setters write to the hub's drivers, and a driver's valueChanged comes back out as
 * a signal of this class, with the value read again through the matching getter. CreateAssignments
 * points the hub at the intermediate and seeks the PEQ object itself, whose address FoundObject
 * stores for reset. Alongside, mAwaiting and mAwaited track which parameters have yet to arrive
 * from the current target, and HasValuesChanged is emitted when the set becomes complete or is
 * started over.
 */
#include "editors/cPEQBandDriverInterface.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cTBNetMessage.h"
#include "editors/cPEQBandDrivers.h"
#include "shell/cSystemManager.h"

#include <cstdio>

cPEQBandDriverInterface::cPEQBandDriverInterface(QObject* parent, cSystemManager& manager,
                                                 const char* seekName, ePEQLocation location,
                                                 int channel, int way)
    : cPEQDriverInterface(parent)
    , cSeekObject(seekName, 0, false, 0)
    , mManager(manager)
    , mLocation(location)
    , mChannel(channel)
    , mWay(way)
{
    char location_text[32];
    // A way takes precedence over the location. Channel 0 with way 1 names the hub "SM PEQ HUB ZN
    // SEC XO 02 01"; an input on channel 0 gives "SM PEQ HUB IP 01".
    if (way >= 0)
        std::snprintf(location_text, sizeof location_text, "ZN SEC XO %02d", way + 1);
    else
        std::snprintf(location_text, sizeof location_text, "%s",
                      location == PEQ_LOCATION_INPUT  ? "IP"
                      : location == PEQ_LOCATION_ZONE ? "ZN"
                                                      : "ZN SEC");
    char hubName[PATH_SIZE];
    std::snprintf(hubName, sizeof hubName, "SM PEQ HUB %s %02d", location_text, channel + 1);
    mHub = new cParamHub(hubName, nullptr, NUMBER_OF_HUB_PARAMS);
    // Crossover-way intermediates vanish with a configuration change; a
    // link to one that is gone must not hold up the links queued after it.
    mHub->SetDropFailedLinks(true);

    for (int b = 0; b < NUMBER_OF_BANDS; ++b)
        mBands.append(new cPEQBandDrivers(*mHub, b, FREQ_WORD_MIN, FREQ_WORD_MAX, false, this));

    for (int i = 0; i < NUMBER_OF_BANDS; ++i) {
        // A copy made in each pass, which the lambdas capture by value; each connection thus keeps
        // its own band number after the loop has moved on.
        const uint b = uint(i);
        auto* band = static_cast<cPEQBandDrivers*>(mBands.at(i));
        // The signals carry the getter's result, so listeners receive the same units as callers of
        // the getters; the gain, for one, is converted from its word.
        connect(band->FrequencyDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, b] { emit FreqChanged(b, GetFreq(b)); });
        connect(band->WidthDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, b] { emit QualityFactorChanged(b, GetQualityFactor(b)); });
        connect(band->GainDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, b] { emit GainChanged(b, GetGain(b)); });
        connect(band->BandTypeDriver(), &cParamHubUBYTEDriver::valueChanged, this,
                [this, b] { emit TypeChanged(b, GetType(b)); });
        // A frequency change is followed by the band's range.
        connect(band->FrequencyDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, b] { emit FreqRangeChanged(b, GetFreqMin(b), GetFreqMax(b)); });
        connect(band->BypassDriver(), &cParamHubBoolDriver::valueChanged, this,
                [this, b] { emit BypassChanged(b, IsBypassed(b)); });
    }
    mBypassDriver = mHub->BoolDriverForParam(FULL_BYPASS_PARAM, false);
    connect(mBypassDriver, &cParamHubBoolDriver::valueChanged, this,
            [this] { emit FullyBypassedChanged(IsFullyBypassed()); });

    // The hub hands each value from the target to its driver through a
    // queued slot of its own, connected in its constructor: connected
    // queued after it, these run once the driver holds the value.
    connect(mHub, &cParamHub::setValueForBoolFromNWSignal, this,
            [this](int index, bool) { ValueArrivedSlot(index); }, Qt::QueuedConnection);
    connect(mHub, &cParamHub::setValueForCCFromNWSignal, this,
            [this](int index, UWORD) { ValueArrivedSlot(index); }, Qt::QueuedConnection);
    connect(mHub, &cParamHub::setValueForUBYTEFromNWSignal, this,
            [this](int index, UBYTE) { ValueArrivedSlot(index); }, Qt::QueuedConnection);
    // Needs mHub's parameters only as index numbers, but must run before the first queued arrival,
    // which finds its flag set here.
    AwaitValues();
}

// Starts the wait for a full set of values: five flags per band and one for the whole-EQ bypass.
// Called at construction and whenever the hub's target changes.
void cPEQBandDriverInterface::AwaitValues()
{
    // Asked before the flags are reset, so that the signal below goes out only when a complete set
    // is being given up, not when a wait merely starts again.
    const bool had = HasValues();
    mAwaiting.fill(false, NUMBER_OF_HUB_PARAMS);
    // Flags are indexed as the hub indexes its parameters: the parameter number less
    // PARAMETER_BASE.
    const auto await = [this](UWORD param) { mAwaiting[int(param - PARAMETER_BASE)] = true; };
    for (int b = 0; b < NUMBER_OF_BANDS; ++b) {
        await(UWORD(cPEQBandDrivers::GAIN_PARAM + b));
        await(UWORD(cPEQBandDrivers::FREQ_PARAM + b));
        await(UWORD(cPEQBandDrivers::WIDTH_PARAM + b));
        await(UWORD(cPEQBandDrivers::TYPE_PARAM + b));
        await(UWORD(cPEQBandDrivers::BYPASS_PARAM + b));
    }
    await(FULL_BYPASS_PARAM);
    // Counted from the flags, so the count and the flags agree even if two parameters were to
    // share an index.
    mAwaited = int(mAwaiting.count(true));
    if (had)
        emit HasValuesChanged();
}

// Counts each parameter once. When three are awaited and one of them arrives twice, the second
// arrival finds its flag cleared and the count stays at two. The signal goes out on the arrival
// that brings the count to zero.
void cPEQBandDriverInterface::ValueArrivedSlot(int HubIndex)
{
    if (HubIndex < 0 || HubIndex >= mAwaiting.size() || !mAwaiting.at(HubIndex))
        return;
    mAwaiting[HubIndex] = false;
    if (--mAwaited == 0)
        emit HasValuesChanged();
}

cPEQBandDriverInterface::~cPEQBandDriverInterface()
{
    cSyscallPollLocker lock;
    // The hub deletes its drivers (the whole-EQ bypass driver among them)
    // later; the band objects are children and go with this object.
    mHub->UnregisterAndDeleteLater();
    mHub = nullptr;
    mBypassDriver = nullptr;
    Unregister();
}

// The one range check behind the band getters and setters. The index is unsigned, so a -1 passed
// by a caller becomes a huge number and is refused as well. The operation name serves only the
// trace line.
cPEQBandDrivers* cPEQBandDriverInterface::Band(uint BandIndex, const char* operation) const
{
    if (BandIndex >= uint(mBands.size())) {
        TRACE_ERR("%s: band index %u out of range", operation, BandIndex);
        return nullptr;
    }
    return static_cast<cPEQBandDrivers*>(mBands.at(int(BandIndex)));
}

cPEQBandDrivers* cPEQBandDriverInterface::BandDrivers(uint BandIndex) const
{
    return Band(BandIndex, "BandDrivers");
}

// Returns a copy of the text, which a later CreateAssignments does not alter.
QByteArray cPEQBandDriverInterface::IntermediateName() const
{
    return QByteArray(mIntermediateName);
}

QByteArray cPEQBandDriverInterface::PEQObjectName() const
{
    return QByteArray(mPEQName);
}

// Takes the dispatch lock because FoundObject writes the handle when a look-up is answered.
UWORD cPEQBandDriverInterface::PEQHandle() const
{
    cSyscallPollLocker lock;
    return mPEQHandle;
}

// Run again after each configuration or unit change: names are rebuilt from the channel, location
// and way, then the hub is retargeted and the PEQ object sought.
void cPEQBandDriverInterface::CreateAssignments()
{
    // Names count channels from 1: channel 0 is "Input Channel 01".
    const int n = mChannel + 1;
    if (mWay >= 0)
        std::snprintf(mIntermediateName, sizeof mIntermediateName,
                      "Second Parametric EQ,, XOver %02d Way %02d - Intermediate", n, mWay + 1);
    else if (mLocation == PEQ_LOCATION_INPUT)
        std::snprintf(mIntermediateName, sizeof mIntermediateName,
                      "Parametric EQ, Input Channel %02d - Intermediate", n);
    else if (mLocation == PEQ_LOCATION_ZONE)
        std::snprintf(mIntermediateName, sizeof mIntermediateName,
                      "Parametric EQ, Zone Channel %02d - Intermediate", n);
    else
        std::snprintf(mIntermediateName, sizeof mIntermediateName,
                      "Second Parametric EQ, Zone Channel %02d - Intermediate", n);
    // Values from one intermediate say nothing of another's (of another
    // unit's, either).
    const QByteArray target(mManager.ConnectedUnitPath(mIntermediateName));
    // With an unchanged target the values already received still count, and no new wait starts.
    // With a new one the wait is reset before the retarget below, so that the new target's values
    // are counted from the first.
    if (target != mValuesFrom) {
        mValuesFrom = target;
        AwaitValues();
    }
    // The old links went with the configuration that made them.
    mHub->Retarget(target.constData(), true);

    char inner[64];
    if (mWay >= 0) {
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(mChannel);
        // The number of ways is part of the object's name, so a change of crossover needs a new
        // look-up. Channel 0, way 1 of a 3-way crossover gives "GEQ-PEQ, XOver Zone 01 Way 02 -
        // 03".
        const int ways = zone ? zone->NumberOfXOverWays() : 0;
        std::snprintf(inner, sizeof inner, "XOver Zone %02d Way %02d - %02d", n, mWay + 1, ways);
        std::snprintf(mPEQName, sizeof mPEQName, "GEQ-PEQ, %s", inner);
    } else if (mLocation == PEQ_LOCATION_INPUT) {
        std::snprintf(mPEQName, sizeof mPEQName, "Parametric EQ, Input Channel %02d", n);
    } else {
        std::snprintf(inner, sizeof inner, "Zone %02d", n);
        // Channel 2 gives "Parametric EQ, Zone 03" for the zone's first equaliser and "GEQ-PEQ,
        // Zone 03" for its second.
        std::snprintf(mPEQName, sizeof mPEQName, "%s%s",
                      mLocation == PEQ_LOCATION_ZONE ? "Parametric EQ, " : "GEQ-PEQ, ", inner);
    }
    // The answer comes through FoundObject, which reset depends on.
    SeekObject(mManager.ConnectedUnitPath(mPEQName));
}

// Only the hub is unlinked. The stored PEQ address and mValuesFrom stay, so a CreateAssignments
// for the same target does not start a new wait.
void cPEQBandDriverInterface::RemoveAssignments()
{
    mHub->Retarget(nullptr, false);
}

// Stores the answer whether or not the object was found: after a failed look-up the invalid handle
// makes reset refuse to send.
void cPEQBandDriverInterface::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (handle == INVALID_HANDLE)
        TRACE_ERR("PEQ object %s not found", path ? path : "");
    mPEQConnectionId = connectionId;
    mPEQHandle = handle;
}

// Goes straight to the PEQ object with a message that has no payload, not through the hub, and
// sets no driver here.
void cPEQBandDriverInterface::reset()
{
    // Keeps the connection and handle a matching pair from the check until the message is sent.
    cSyscallPollLocker lock;
    if (mPEQHandle == INVALID_HANDLE || mPEQConnectionId == INVALID_CONNECTION) {
        TRACE_ERR("Reset of %s before its PEQ object was found, nothing sent", GetName());
        return;
    }
    cTBNetMessage message;
    message.SetLength(0);
    message.mConnectionId = mPEQConnectionId;
    message.mDestination = mPEQHandle;
    message.mSource = GetHandle();
    message.mMethod = M_ALL_COPY_DEFAULT_TO_CURRENT_STORE;
    SyscallSendMessage(message);
}

// Copies through this object's own drivers, as if each value had been set here. Names, targets and
// the stored PEQ address are not copied; null or the object itself is ignored.
void cPEQBandDriverInterface::CopyFrom(const cPEQBandDriverInterface* other)
{
    if (!other || other == this)
        return;
    mBypassDriver->setValue(other->IsFullyBypassed());
    for (int b = 0; b < NUMBER_OF_BANDS; ++b)
        static_cast<cPEQBandDrivers*>(mBands.at(b))
            ->CopyFrom(static_cast<const cPEQBandDrivers*>(other->mBands.at(b)));
}

// The driver holds an encoded word; this conversion is the reverse of the one in SetBandGain. A
// bad index yields 0, the same as a real gain of 0, and only the trace tells them apart.
GAIN cPEQBandDriverInterface::GetGain(uint BandIndex) const
{
    const cPEQBandDrivers* band = Band(BandIndex, "GetGain");
    return band ? UWORDToGain(UWORD(band->GainDriver()->valueUWORD())) : 0;
}

UWORD cPEQBandDriverInterface::GetFreq(uint BandIndex) const
{
    const cPEQBandDrivers* band = Band(BandIndex, "GetFreq");
    return band ? UWORD(band->FrequencyDriver()->valueUWORD()) : 0;
}

UWORD cPEQBandDriverInterface::GetQualityFactor(uint BandIndex) const
{
    const cPEQBandDrivers* band = Band(BandIndex, "GetQualityFactor");
    return band ? UWORD(band->WidthDriver()->valueUWORD()) : 0;
}

// The limits are the frequency driver's own, read at each call, so they follow any change the
// driver takes on.
UWORD cPEQBandDriverInterface::GetFreqMin(uint BandIndex) const
{
    const cPEQBandDrivers* band = Band(BandIndex, "GetFreqMin");
    return band ? UWORD(band->FrequencyDriver()->min()) : 0;
}

UWORD cPEQBandDriverInterface::GetFreqMax(uint BandIndex) const
{
    const cPEQBandDrivers* band = Band(BandIndex, "GetFreqMax");
    return band ? UWORD(band->FrequencyDriver()->max()) : 0;
}

UBYTE cPEQBandDriverInterface::GetType(uint BandIndex) const
{
    const cPEQBandDrivers* band = Band(BandIndex, "GetType");
    return band ? band->BandTypeDriver()->value() : 0;
}

bool cPEQBandDriverInterface::IsBypassed(uint BandIndex) const
{
    const cPEQBandDrivers* band = Band(BandIndex, "IsBypassed");
    return band ? band->BypassDriver()->value() : false;
}

// The destructor clears the driver pointer; without a driver the answer is "not bypassed".
bool cPEQBandDriverInterface::IsFullyBypassed() const
{
    return mBypassDriver ? mBypassDriver->value() : false;
}

// A bad index is traced and changes nothing. The setters emit no signal themselves: GainChanged
// comes from the driver's valueChanged.
void cPEQBandDriverInterface::SetBandGain(uint BandIndex, GAIN Gain)
{
    if (cPEQBandDrivers* band = Band(BandIndex, "SetBandGain"))
        band->GainDriver()->setValueUWORD(GainToUWORD(Gain));
}

void cPEQBandDriverInterface::SetBandFreq(uint BandIndex, UWORD Freq)
{
    if (cPEQBandDrivers* band = Band(BandIndex, "SetBandFreq"))
        band->FrequencyDriver()->setValueUWORD(Freq);
}

void cPEQBandDriverInterface::SetBandQualityFactor(uint BandIndex, UWORD QualityFactor)
{
    if (cPEQBandDrivers* band = Band(BandIndex, "SetBandQualityFactor"))
        band->WidthDriver()->setValueUWORD(QualityFactor);
}

// Accepts the call and ignores its arguments. FreqRangeChanged is emitted from the frequency
// driver's valueChanged instead.
void cPEQBandDriverInterface::SetBandFreqRange(uint, UWORD, UWORD)
{
    // Band ranges come only from the unit.
}

void cPEQBandDriverInterface::SetBandType(uint BandIndex, UBYTE Type)
{
    if (cPEQBandDrivers* band = Band(BandIndex, "SetBandType"))
        band->BandTypeDriver()->setValue(Type);
}

void cPEQBandDriverInterface::SetBandBypassed(uint BandIndex, bool Bypass)
{
    if (cPEQBandDrivers* band = Band(BandIndex, "SetBandBypassed"))
        band->BypassDriver()->setValue(Bypass);
}

// Acts on the whole equaliser's own parameter; the bands' separate bypass settings keep their
// values.
void cPEQBandDriverInterface::SetFullyBypassed(bool Bypass)
{
    mBypassDriver->setValue(Bypass);
}
