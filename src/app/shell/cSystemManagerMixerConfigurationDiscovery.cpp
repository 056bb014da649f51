#include "cSystemManagerMixerConfigurationDiscovery.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {
constexpr UWORD CONFIGURATION_PARAM = PARAMETER_BASE;
constexpr UWORD FIRST_INPUT_PAIR_PARAM = PARAMETER_BASE + 1;
constexpr int WAYS_OFFSET = 1;
constexpr int ZONE_PAIRS_OFFSET = 65;
constexpr int APPLY_FLAG_OFFSET = 97;
constexpr const char* FIRST_LINE = "MixerConfigV1";

constexpr int NUMBER_OF_MIXES = cSystemManagerMixerConfigurationDiscovery::NUMBER_OF_MIXES;

// The structure as the mirror last told it, kept for the judgement of link
// failures, which comes on the syscall thread (StructureObjectOfUnitPath).
struct sToldStructure {
    bool mInputsKnown = false;
    quint32 mInputPairs = 0;
    bool mZonesKnown = false;
    int mZones = 0;
    int mWays[NUMBER_OF_MIXES] = {};
    quint32 mZonePairs = 0;
};
std::mutex gToldStructureMutex;
sToldStructure gToldStructure;

// name is prefix, two digits and then the rest, which the caller matches;
// the number is written to *number.
const char* AfterNumbered(const char* name, const char* prefix, int* number)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0)
        return nullptr;
    const char* digits = name + length;
    if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9')
        return nullptr;
    *number = (digits[0] - '0') * 10 + (digits[1] - '0');
    return digits + 2;
}

// name is prefix, a number from 1 to 64 and then exactly suffix.
bool NumberedName(const char* name, const char* prefix, const char* suffix, int* number)
{
    const char* rest = AfterNumbered(name, prefix, number);
    return rest && std::strcmp(rest, suffix) == 0 && *number >= 1 && *number <= NUMBER_OF_MIXES;
}

struct sNameForm {
    const char* mPrefix;
    const char* mWords;
};

// The intermediates the unit makes for each mono input, or for the left
// half of a stereo pair: "<prefix>NN - Intermediate". The stereo image is
// a pair's only.
constexpr char STEREO_IMAGE[] = "Stereo Image Input Channel ";
constexpr sNameForm INPUT_INTERMEDIATES[] = {
    {STEREO_IMAGE, "stereo image"},
    {"SCF Gate, Input Channel ", "gate side-chain filter"},
    {"Gate Input Channel ", "gate"},
    {"SC Select Gate, Input Channel ", "gate side-chain source"},
    {"Parametric EQ, Input Channel ", "PEQ"},
    {"Compressor Input Channel ", "compressor"},
    {"SC Select Compressor, Input Channel ", "compressor side-chain source"},
    {"Insert 1, Input Channel ", "insert A"},
    {"Insert 2, Input Channel ", "insert B"},
    {"Delay, Input Channel ", "delay"},
};
// The intermediates of each mono zone, or of the left half of a stereo
// pair: "<prefix>NN - Intermediate".
constexpr sNameForm ZONE_INTERMEDIATES[] = {
    {"Parametric EQ, Zone Channel ", "PEQ"},
    {"Second Parametric EQ, Zone Channel ", "second PEQ"},
    {"GEQ, Zone Channel ", "GEQ"},
    {"Compressor, Zone Channel ", "compressor"},
    {"SC Select Compressor, Zone Channel ", "compressor side-chain source"},
    {"Delay, ZoneChannel ", "delay"},
    {"Limiter, ZoneChannel ", "limiter"},
    {"Insert, Zone Channel ", "insert"},
};
// The intermediates of a zone's crossover ways: "<prefix>NN Way KK -
// Intermediate".
constexpr sNameForm WAY_INTERMEDIATES[] = {
    {"Second Parametric EQ,, XOver ", "second PEQ"},
    {"GEQ, XOver ", "GEQ"},
    {"Delay, XOver ", "delay"},
    {"Limiter, XOver ", "limiter"},
};
// The blocks of every mix channel: "<prefix><mix channel>", the mix
// channel being "Zone NN", "XOver Zone NN Way KK - WW" or "Unused Mix NN".
constexpr sNameForm MIX_BLOCKS[] = {
    {"Parametric EQ, ", "PEQ"},
    {"GEQ-PEQ, ", "second PEQ"},
    {"GEQ, ", "GEQ"},
    {"Compressor, ", "compressor"},
    {"Compressor side chain, ", "compressor side-chain source"},
    {"Insert, ", "insert"},
    {"Mix Delay, ", "delay"},
    {"Limiter, ", "limiter"},
};
constexpr char INTERMEDIATE[] = " - Intermediate";

bool Stereo(quint32 pairs, int channel)
{
    return (pairs >> (channel / 2)) & 1;
}

// What a user calls channel (0-based) of a kind, and its block.
std::string ChannelWords(const char* kind, int channel, bool pair, const char* block)
{
    char words[96];
    if (pair)
        std::snprintf(words, sizeof words, "%ss %d/%d %s", kind, channel + 1, channel + 2, block);
    else
        std::snprintf(words, sizeof words, "%s %d %s", kind, channel + 1, block);
    return words;
}

// Whether the crossover of zone z (0-based) is made: the unit makes one for
// each zone with ways, the right half of a stereo pair taking its left's.
bool CrossoverMade(const sToldStructure& told, int z)
{
    return z < told.mZones && told.mWays[z] > 0 && !((z & 1) && Stereo(told.mZonePairs, z));
}

// A mix channel's name: a zone's, a crossover way's or a spare mix's, and
// whether the structure has it.
bool MixChannel(const char* name, const sToldStructure& told, int block, sStructureObject* object)
{
    int zone = 0;
    if (NumberedName(name, "Zone ", "", &zone)) {
        object->mExpected = !told.mZonesKnown || zone - 1 < told.mZones;
        object->mWords = ChannelWords("Zone", zone - 1, false, MIX_BLOCKS[block].mWords);
        return true;
    }
    if (const char* rest = AfterNumbered(name, "XOver Zone ", &zone)) {
        int way = 0;
        int ways = 0;
        const char* total = AfterNumbered(rest, " Way ", &way);
        const char* end = total ? AfterNumbered(total, " - ", &ways) : nullptr;
        if (!end || *end != '\0' || zone < 1 || zone > NUMBER_OF_MIXES)
            return false;
        const int z = zone - 1;
        object->mExpected = !told.mZonesKnown || (z < told.mZones && told.mWays[z] == ways && way >= 1 && way <= ways);
        char words[96];
        std::snprintf(words, sizeof words, "Zone %d way %d %s", zone, way, MIX_BLOCKS[block].mWords);
        object->mWords = words;
        return true;
    }
    int mix = 0;
    if (NumberedName(name, "Unused Mix ", "", &mix)) {
        int used = told.mZones;
        for (int z = 0; z < told.mZones && z < NUMBER_OF_MIXES; ++z)
            used += told.mWays[z];
        object->mExpected = !told.mZonesKnown || mix - 1 >= used;
        object->mWords = ChannelWords("Spare mix", mix - 1, false, MIX_BLOCKS[block].mWords);
        return true;
    }
    return false;
}

// Which objects the unit's structure makes and ends, by the unit's own
// name forms, and whether the structure as last told has them. Any thread.
sStructureObject StructureObjectOfUnitPath(const char* path)
{
    sStructureObject object;
    if (!path)
        return object;
    // A connected unit's objects are named "<unit>/<object>".
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    sToldStructure told;
    {
        std::lock_guard<std::mutex> guard(gToldStructureMutex);
        told = gToldStructure;
    }
    object.mStructural = true;
    int n = 0;
    for (const sNameForm& form : INPUT_INTERMEDIATES) {
        if (!NumberedName(name, form.mPrefix, INTERMEDIATE, &n))
            continue;
        const int input = n - 1;
        const bool stereo = Stereo(told.mInputPairs, input);
        const bool left = (input & 1) == 0;
        if (form.mPrefix == STEREO_IMAGE)
            object.mExpected = !told.mInputsKnown || (stereo && left);
        else
            object.mExpected = !told.mInputsKnown || !stereo || left;
        object.mWords = ChannelWords("Input", input, stereo && left, form.mWords);
        return object;
    }
    for (const sNameForm& form : ZONE_INTERMEDIATES) {
        if (!NumberedName(name, form.mPrefix, INTERMEDIATE, &n))
            continue;
        const int z = n - 1;
        const bool stereo = Stereo(told.mZonePairs, z);
        object.mExpected = !told.mZonesKnown || (z < told.mZones && !((z & 1) && stereo));
        object.mWords = ChannelWords("Zone", z, stereo && !(z & 1) && z + 1 < told.mZones, form.mWords);
        return object;
    }
    if (NumberedName(name, "XOver ", INTERMEDIATE, &n)) {
        object.mExpected = !told.mZonesKnown || CrossoverMade(told, n - 1);
        object.mWords = ChannelWords("Zone", n - 1, false, "crossover");
        return object;
    }
    for (const sNameForm& form : WAY_INTERMEDIATES) {
        const char* rest = AfterNumbered(name, form.mPrefix, &n);
        int way = 0;
        if (!rest || !NumberedName(rest, " Way ", INTERMEDIATE, &way) || n < 1 || n > NUMBER_OF_MIXES)
            continue;
        object.mExpected = !told.mZonesKnown || (CrossoverMade(told, n - 1) && way <= told.mWays[n - 1]);
        char words[96];
        std::snprintf(words, sizeof words, "Zone %d way %d %s", n, way, form.mWords);
        object.mWords = words;
        return object;
    }
    for (size_t block = 0; block < sizeof MIX_BLOCKS / sizeof MIX_BLOCKS[0]; ++block) {
        const size_t length = std::strlen(MIX_BLOCKS[block].mPrefix);
        if (std::strncmp(name, MIX_BLOCKS[block].mPrefix, length) == 0
            && MixChannel(name + length, told, int(block), &object))
            return object;
    }
    return sStructureObject();
}
} // namespace

cSystemManagerMixerConfigurationDiscovery::cSystemManagerMixerConfigurationDiscovery(
    cMixerConfigurationListener& listener, const char* unitPath)
    : QObject(nullptr)
    , mListener(listener)
{
    // Link failures are judged by what the structure says of their ends.
    PublishStructure(false);
    SetStructureObjectOfPath(&StructureObjectOfUnitPath);
    mReceiveHub = new cParamHub("SM MixerConfig Hub", unitPath, HUB_PARAMETERS);
    // Each inform here may end intermediates that links were queued for.
    mReceiveHub->SetStructureHub(true);
    mSendHub = new cParamHub("SM MixerConfig Send Hub", unitPath, HUB_PARAMETERS);
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k) {
        const UWORD param = UWORD(FIRST_INPUT_PAIR_PARAM + k);
        mReceiveInputPairs[k] = mReceiveHub->BoolDriverForParam(param, false);
        mSendInputPairs[k] = mSendHub->BoolDriverForParam(param, false);
        if (mReceiveInputPairs[k])
            connect(mReceiveInputPairs[k], &cParamHubBoolDriver::valueChanged, this,
                    [this, k]() { InputStereoPairChangedSlot(k); });
    }
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        mZoneWays.append(0);
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k)
        mZonePairs.append(false);
    mReceiveConfiguration = mReceiveHub->MultiUBYTEDriverForParam(CONFIGURATION_PARAM, MESSAGE_LENGTH);
    mSendConfiguration = mSendHub->MultiUBYTEDriverForParam(CONFIGURATION_PARAM, MESSAGE_LENGTH);
    if (mReceiveConfiguration)
        connect(mReceiveConfiguration, &cParamHubMultiValDriver::valueChanged, this,
                &cSystemManagerMixerConfigurationDiscovery::NumberOfZonesAndZoneStereosAndZoneXOversChangedSlot);
    // Queued after the hub's own value slot: the driver holds the value.
    connect(mReceiveHub, &cParamHub::structureInformSignal, this,
            &cSystemManagerMixerConfigurationDiscovery::StructureInformTakenSlot, Qt::QueuedConnection);
    mTellTimer.setSingleShot(true);
    connect(&mTellTimer, &QTimer::timeout, this, &cSystemManagerMixerConfigurationDiscovery::TellPending);
}

cSystemManagerMixerConfigurationDiscovery::~cSystemManagerMixerConfigurationDiscovery() = default;

void cSystemManagerMixerConfigurationDiscovery::UnregisterAndDeleteLater()
{
    if (mReceiveHub) {
        mReceiveHub->UnregisterAndDeleteLater();
        // Unregistered, it counts no more informs: those it counted that
        // no telling took in never will be, and no run is pending for them.
        const ULONG counted = mReceiveHub->StructureInformsCounted();
        NoteStructureTold(counted - mInformsTold);
        mInformsTold = counted;
    }
    if (mSendHub)
        mSendHub->UnregisterAndDeleteLater();
    mReceiveHub = nullptr;
    mSendHub = nullptr;
    // Nothing is told of a connection that has ended, and its structure
    // judges no link.
    mTellTimer.stop();
    PublishStructure(false);
    mInformedPairs = 0;
    mFirstAnswerPairs = 0;
    mConfigurationInformed = false;
    mReceiveConfiguration = nullptr;
    mSendConfiguration = nullptr;
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k) {
        mReceiveInputPairs[k] = nullptr;
        mSendInputPairs[k] = nullptr;
    }
    deleteLater();
}

int cSystemManagerMixerConfigurationDiscovery::GetZoneXOvers(int zone) const
{
    return zone >= 0 && zone < mZoneWays.size() ? mZoneWays.at(zone) : 0;
}

QList<bool> cSystemManagerMixerConfigurationDiscovery::GetInputsStereoConfig() const
{
    QList<bool> pairs;
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k)
        pairs.append(IsInputStereoPair(k));
    return pairs;
}

bool cSystemManagerMixerConfigurationDiscovery::IsInputStereoPair(int pair) const
{
    // The last value informed: a backend made while a telling waits starts
    // from it, and the telling then changes nothing for it.
    return pair >= 0 && pair < NUMBER_OF_PAIRS && mReceiveInputPairs[pair]
           && mReceiveInputPairs[pair]->value();
}

bool cSystemManagerMixerConfigurationDiscovery::IsInputStereoLeft(int input) const
{
    return input >= 0 && (input & 1) == 0 && IsInputStereoPair(input / 2);
}

bool cSystemManagerMixerConfigurationDiscovery::IsInputStereoRight(int input) const
{
    return input >= 0 && (input & 1) != 0 && IsInputStereoPair(input / 2);
}

bool cSystemManagerMixerConfigurationDiscovery::IsZoneStereoPair(int pair) const
{
    return pair >= 0 && pair < mZonePairs.size() && mZonePairs.at(pair);
}

bool cSystemManagerMixerConfigurationDiscovery::IsZoneStereoLeft(int zone) const
{
    return zone >= 0 && (zone & 1) == 0 && IsZoneStereoPair(zone / 2);
}

bool cSystemManagerMixerConfigurationDiscovery::IsZoneStereoRight(int zone) const
{
    return zone >= 0 && (zone & 1) != 0 && IsZoneStereoPair(zone / 2);
}

int cSystemManagerMixerConfigurationDiscovery::GetMixNumberForXOver(int zone, int way) const
{
    if (zone < 0 || zone >= mZoneWays.size() || zone >= mFirstWayMix.size() || way < 0)
        return NUMBER_OF_MIXES;
    if (way >= mZoneWays.at(zone))
        return NUMBER_OF_MIXES;
    const int mix = mFirstWayMix.at(zone) + way;
    return mix > NUMBER_OF_MIXES - 1 ? NUMBER_OF_MIXES : mix;
}

bool cSystemManagerMixerConfigurationDiscovery::isZoneXOverWay(int mix, int* zone, int* way) const
{
    if (mix < 0 || mix >= mZoneOfMix.size() || mix >= mWayOfMix.size() || mZoneOfMix.at(mix) < 0)
        return false;
    if (zone)
        *zone = mZoneOfMix.at(mix);
    if (way)
        *way = mWayOfMix.at(mix);
    return true;
}

int cSystemManagerMixerConfigurationDiscovery::NumberOfSpareChannels() const
{
    if (mNumberOfZones <= 0)
        return NUMBER_OF_MIXES;
    int used = 0;
    for (int z = 0; z < mNumberOfZones && z < mZoneWays.size(); ++z)
        used += mZoneWays.at(z) + 1;
    return qMax(0, NUMBER_OF_MIXES - used);
}

void cSystemManagerMixerConfigurationDiscovery::InputStereoPairChangedSlot(int pair)
{
    if (pair < 0 || pair >= NUMBER_OF_PAIRS)
        return;
    // The pair's first value on this connection (its link's sync) is where
    // it starts, not a change: the unit rebuilt nothing for it.
    const quint32 bit = quint32(1) << pair;
    if (mAnsweredPairs & bit)
        mInformedPairs |= bit;
    else
        mFirstAnswerPairs |= bit;
    ScheduleTell();
}

void cSystemManagerMixerConfigurationDiscovery::NumberOfZonesAndZoneStereosAndZoneXOversChangedSlot()
{
    mConfigurationInformed = true;
    ScheduleTell();
}

void cSystemManagerMixerConfigurationDiscovery::StructureInformTakenSlot(int index)
{
    if (!mReceiveHub)
        return;
    // Each parameter's first inform is its link's sync; any value signal of
    // it came just before this.
    const int pair = index - int(FIRST_INPUT_PAIR_PARAM - PARAMETER_BASE);
    if (pair >= 0 && pair < NUMBER_OF_PAIRS)
        mAnsweredPairs |= quint32(1) << pair;
    // Changed or not, the inform is told with its run: until then, link
    // failures wait to be judged.
    ++mInformsTaken;
    ScheduleTell();
}

void cSystemManagerMixerConfigurationDiscovery::ScheduleTell()
{
    // Until the connection's first configuration is in, each inform is told
    // at once: the owner builds its pages on the first values as they come.
    if (!mFolding || !mConfigurationTaken) {
        TellPending();
        return;
    }
    if (!mReceiveHub || mTellPosted)
        return;
    if (!mFirstUntold.isValid())
        mFirstUntold.start();
    const bool inRun = mTellTimer.isActive() || (mSinceTold.isValid() && mSinceTold.elapsed() < mTellGapMs);
    if (!inRun) {
        // Posted behind the informs already queued: one telling takes them all.
        mTellPosted = true;
        QMetaObject::invokeMethod(this, &cSystemManagerMixerConfigurationDiscovery::TellPending,
                                  Qt::QueuedConnection);
        return;
    }
    // A run: told once it has been quiet a while, or at the longest wait.
    const qint64 longest = MAX_TELL_GAP_MS - mFirstUntold.elapsed();
    mTellTimer.start(int(qBound<qint64>(0, qMin<qint64>(QUIET_MS, longest), MAX_TELL_GAP_MS)));
}

void cSystemManagerMixerConfigurationDiscovery::TellPending()
{
    mTellPosted = false;
    mTellTimer.stop();
    mFirstUntold.invalidate();
    if (!mReceiveHub)
        return;
    QElapsedTimer duration;
    duration.start();
    const quint32 informed = mInformedPairs;
    const quint32 firstAnswers = mFirstAnswerPairs & ~informed;
    mInformedPairs = 0;
    mFirstAnswerPairs = 0;
    const bool configuration = mConfigurationInformed;
    mConfigurationInformed = false;
    if (configuration)
        TakeConfiguration();
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k) {
        const quint32 bit = quint32(1) << k;
        if (!((informed | firstAnswers) & bit) || !mReceiveInputPairs[k])
            continue;
        const bool stereo = mReceiveInputPairs[k]->value();
        if (stereo == mInputPairs[k]) {
            // A run that ends where it started changes nothing to show,
            // but the links name objects that ended.
            if (informed & bit)
                mListener.InputStereoRebuilt(k);
            continue;
        }
        mInputPairs[k] = stereo;
        mListener.InputStereoChanged(k, stereo);
    }
    // Everything taken so far is told: link failures held for the run are
    // judged against the structure told now once it stays quiet, and links
    // whose objects ended in it are made again.
    PublishStructure(true);
    if (mReceiveHub) {
        NoteStructureTold(mInformsTaken - mInformsTold);
        mInformsTold = mInformsTaken;
        cParamHub::StructureRunTold();
    }
    // Informs within twice this telling's time are taken for a run.
    mTellGapMs = qMin<qint64>(2 * duration.elapsed(), MAX_TELL_GAP_MS);
    mSinceTold.start();
}

void cSystemManagerMixerConfigurationDiscovery::PublishStructure(bool known)
{
    sToldStructure told;
    told.mInputsKnown = known;
    told.mZonesKnown = known && mConfigurationTaken;
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k)
        if (mInputPairs[k])
            told.mInputPairs |= quint32(1) << k;
    told.mZones = qBound(0, mNumberOfZones, int(NUMBER_OF_MIXES));
    for (int z = 0; z < NUMBER_OF_MIXES && z < mZoneWays.size(); ++z)
        told.mWays[z] = mZoneWays.at(z);
    for (int k = 0; k < NUMBER_OF_PAIRS && k < mZonePairs.size(); ++k)
        if (mZonePairs.at(k))
            told.mZonePairs |= quint32(1) << k;
    std::lock_guard<std::mutex> guard(gToldStructureMutex);
    gToldStructure = told;
}

void cSystemManagerMixerConfigurationDiscovery::TakeConfiguration()
{
    if (!mReceiveConfiguration)
        return;
    const QList<int> v = mReceiveConfiguration->value();
    if (v.size() < MESSAGE_LENGTH) {
        TRACE_ERR("Mixer configuration of %d values ignored, %d needed", int(v.size()), MESSAGE_LENGTH);
        return;
    }
    const int previousNumberOfZones = mNumberOfZones;
    mNumberOfZones = v.at(0);
    mZoneWays = v.mid(WAYS_OFFSET, NUMBER_OF_MIXES);

    mFirstWayMix.clear();
    mZoneOfMix.clear();
    mWayOfMix.clear();
    mFirstWayMix.reserve(NUMBER_OF_MIXES);
    int sum = mNumberOfZones;
    for (int z = 0; z < NUMBER_OF_MIXES; ++z) {
        mFirstWayMix.append(sum);
        // A stereo pair's right zone uses as many mixes as its left.
        const bool rightOfStereo = (z & 1) != 0 && UBYTEToBool(UBYTE(v.at(ZONE_PAIRS_OFFSET + z / 2)));
        sum += rightOfStereo ? mZoneWays.at(z - 1) : mZoneWays.at(z);
        mZoneOfMix.append(-1);
        mWayOfMix.append(-1);
    }
    for (int z = 0; z < mNumberOfZones && z < NUMBER_OF_MIXES; ++z) {
        for (int w = 0; w < mZoneWays.at(z); ++w) {
            const int mix = GetMixNumberForXOver(z, w);
            if (mix <= NUMBER_OF_MIXES - 1) {
                mZoneOfMix[mix] = z;
                mWayOfMix[mix] = w;
            }
        }
    }
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k)
        mZonePairs[k] = UBYTEToBool(UBYTE(v.at(ZONE_PAIRS_OFFSET + k)));
    mConfigurationTaken = true;
    mListener.ZonesMixConfigChanged(previousNumberOfZones);
}

void cSystemManagerMixerConfigurationDiscovery::SetInputsStereoConfig(const QList<bool>& stereo)
{
    const int count = qMin(int(stereo.size()), int(NUMBER_OF_PAIRS));
    for (int k = 0; k < count; ++k)
        if (mSendInputPairs[k] && mSendInputPairs[k]->value() != stereo.at(k))
            mSendInputPairs[k]->setValue(stereo.at(k));
}

bool cSystemManagerMixerConfigurationDiscovery::SetZonesConfig(int zones, QList<bool> zonePairs,
                                                               QList<int> ways, bool restore)
{
    if (zonePairs.size() != NUMBER_OF_PAIRS || ways.size() != NUMBER_OF_MIXES) {
        TRACE_ERR("Zone configuration refused: %d pair flags and %d ways, 32 and 64 needed",
                  int(zonePairs.size()), int(ways.size()));
        return false;
    }
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k)
        if (zonePairs.at(k))
            ways[2 * k + 1] = ways.at(2 * k);
    // The unit refuses a structure that does not fit its mixes and never
    // answers it, which would leave the busy state on for good.
    UBYTE wayBytes[NUMBER_OF_MIXES];
    UBYTE pairBytes[NUMBER_OF_PAIRS];
    bool inRange = zones >= 0 && zones <= NUMBER_OF_MIXES;
    for (int z = 0; z < NUMBER_OF_MIXES; ++z) {
        inRange = inRange && ways.at(z) >= 0 && ways.at(z) <= cMixerConfigurationBase::MAX_XOVER_WAYS;
        wayBytes[z] = UBYTE(qBound(0, ways.at(z), 255));
    }
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k)
        pairBytes[k] = zonePairs.at(k) ? 1 : 0;
    if (!inRange || !cMixerConfigurationBase::IsConfigValid(UBYTE(zones), wayBytes, pairBytes, nullptr)) {
        TRACE_ERR("Zone configuration refused: %d zones and their crossover ways do not fit the mixes",
                  zones);
        return false;
    }

    const bool structural = zones != mNumberOfZones || ways != mZoneWays;
    if (!structural && zonePairs == mZonePairs)
        return false;
    if (!mSendConfiguration)
        return false;
    if (structural && !restore)
        mListener.SetZoneMixConfigChangedBusy();

    QList<int> message;
    message.reserve(MESSAGE_LENGTH);
    message.append(zones);
    message.append(ways);
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k)
        message.append(BoolToUBYTE(zonePairs.at(k)));
    message.append(restore ? 1 : 0);
    mSendConfiguration->setValue(message);
    return true;
}

QByteArray cSystemManagerMixerConfigurationDiscovery::FormatMixerConfig(const QList<bool>& inputPairs,
                                                                        const QList<bool>& zonePairs,
                                                                        int zones, const QList<int>& ways)
{
    QByteArray text(FIRST_LINE);
    text += '\n';
    for (bool stereo : inputPairs)
        text += stereo ? 'S' : 'm';
    text += '\n';
    for (bool stereo : zonePairs)
        text += stereo ? 'S' : 'm';
    text += '\n';
    text += QByteArray::number(zones);
    text += '\n';
    for (int w : ways)
        text += char('0' + qBound(0, w, 9));
    text += '\n';
    return text;
}

bool cSystemManagerMixerConfigurationDiscovery::WriteConfig(const QString& path) const
{
    const QByteArray text =
        FormatMixerConfig(GetInputsStereoConfig(), mZonePairs, mNumberOfZones, mZoneWays);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        TRACE_ERR("Unable to open %s for the mixer configuration", qPrintable(path));
        return false;
    }
    // QSaveFile's commit renames even when writing out its buffer failed:
    // the flush is what tells a full disk.
    if (file.write(text) != text.size() || !file.flush() || !file.commit()) {
        TRACE_ERR("Unable to write the mixer configuration to %s", qPrintable(path));
        return false;
    }
    return true;
}

sMixerConfigFile cSystemManagerMixerConfigurationDiscovery::ParseMixerConfig(const QByteArray& raw)
{
    // Text mode: a carriage return before a line feed is not part of a line.
    QByteArray text = raw;
    text.replace("\r\n", "\n");
    sMixerConfigFile file;
    int pos = 0;
    const int size = text.size();
    // -1 at the end of the text.
    auto next = [&]() -> int { return pos < size ? int(UBYTE(text.at(pos++))) : -1; };

    // Line 1 is not checked.
    while (pos < size && text.at(pos) != '\n')
        ++pos;
    if (pos < size)
        ++pos;
    int c = next();
    while (c == 'S' || c == 'm') {
        file.mInputPairs.append(c == 'S');
        c = next();
    }
    c = next();
    while (c == 'S' || c == 'm') {
        file.mZonePairs.append(c == 'S');
        c = next();
    }
    // The number of zones, after any white space.
    while (pos < size && (text.at(pos) == ' ' || text.at(pos) == '\t' || text.at(pos) == '\n'
                          || text.at(pos) == '\r' || text.at(pos) == '\v' || text.at(pos) == '\f'))
        ++pos;
    bool negative = false;
    if (pos < size && (text.at(pos) == '-' || text.at(pos) == '+'))
        negative = text.at(pos++) == '-';
    qint64 zones = 0;
    int digits = 0;
    while (pos < size && text.at(pos) >= '0' && text.at(pos) <= '9') {
        if (zones < 1000000)
            zones = zones * 10 + (text.at(pos) - '0');
        ++pos;
        ++digits;
    }
    if (digits > 0) {
        file.mHasNumberOfZones = true;
        file.mNumberOfZones = int(negative ? -zones : zones);
    }
    // The line feed after the number, then the first digit of line 5.
    next();
    c = next();
    while (c >= '0' && c <= '4') {
        file.mWays.append(c - '0');
        c = next();
    }
    return file;
}

bool cSystemManagerMixerConfigurationDiscovery::IsRestorable(const sMixerConfigFile& file, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (file.mZonePairs.size() < NUMBER_OF_PAIRS)
        return refuse(QString("%1 zone pair flags").arg(file.mZonePairs.size()));
    if (file.mWays.size() < NUMBER_OF_MIXES)
        return refuse(QString("%1 crossover ways").arg(file.mWays.size()));
    if (!file.mHasNumberOfZones || file.mNumberOfZones < 0 || file.mNumberOfZones > NUMBER_OF_MIXES)
        return refuse(QString("no number of zones from 0 to 64"));
    UBYTE ways[NUMBER_OF_MIXES];
    UBYTE pairs[NUMBER_OF_PAIRS];
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        ways[z] = UBYTE(file.mWays.at(z));
    for (int k = 0; k < NUMBER_OF_PAIRS; ++k) {
        pairs[k] = file.mZonePairs.at(k) ? 1 : 0;
        if (pairs[k])
            ways[2 * k + 1] = ways[2 * k];
    }
    if (!cMixerConfigurationBase::IsConfigValid(UBYTE(file.mNumberOfZones), ways, pairs, nullptr))
        return refuse(QString("%1 zones and their crossover ways do not fit the mixes")
                          .arg(file.mNumberOfZones));
    return true;
}

bool cSystemManagerMixerConfigurationDiscovery::RestoreConfig(const QString& path, bool& changed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The path and the system's words are for the console; the user's
        // row says what was not restored.
        TRACE("Unable to open %s for the mixer configuration's restore: %s", qPrintable(path),
              qPrintable(file.errorString()));
        TRACE_ERR("The file's mixer configuration was not restored: it cannot be read");
        return false;
    }
    if (file.size() > MAX_FILE_SIZE) {
        TRACE("Mixer configuration %s of %lld bytes refused", qPrintable(path),
              static_cast<long long>(file.size()));
        TRACE_ERR("The file's mixer configuration was not restored: it is too large");
        return false;
    }
    const QByteArray text = file.read(MAX_FILE_SIZE);
    file.close();
    const sMixerConfigFile parsed = ParseMixerConfig(text);
    QString why;
    if (!IsRestorable(parsed, &why)) {
        TRACE("Mixer configuration %s not restored: %s", qPrintable(path), qPrintable(why));
        TRACE_ERR("The file's mixer configuration was not restored: %s", qPrintable(why));
        return false;
    }
    SetInputsStereoConfig(parsed.mInputPairs);
    changed = SetZonesConfig(parsed.mNumberOfZones, parsed.mZonePairs.mid(0, NUMBER_OF_PAIRS),
                             parsed.mWays.mid(0, NUMBER_OF_MIXES), true);
    return true;
}
