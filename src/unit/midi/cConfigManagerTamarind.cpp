/*
 * Turns slash-separated request paths, such as mute/ip/5, into pairs of object name and parameter
 * number. A path is split into elements, the first element picks a resolver, and that resolver
 * checks the numbers and appends its pairs, mostly after mapping the odd half of a stereo pair to
 * the even one. The current mixer configuration decides the zone range and the pairing, so a new
 * configuration makes remembered paths be looked at again. The class also queues links from the
 * scene manager, ticks them, and answers questions about users and scene names.
 */
#include "cConfigManagerTamarind.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cSceneNames.h"
#include "cSystemBuilder.h"
#include "scenes/cUnitSceneManager.h"
#include "system/cUserProfileManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace CustomController
{
namespace
{
// Parameters of the unit scene manager the server follows.
constexpr UWORD SCENE_HEADER_CHANGED = PARAMETER_BASE + 4;
constexpr UWORD SCENE_RECALLED = PARAMETER_BASE + 5;
constexpr UWORD SCENE_RECALL_ASKED = PARAMETER_BASE + 6;

// These limits apply to numbers that count from 0, so inputs run from 0 to 63 and groups from 0 to
// 31. Zones have no constant here because their limit comes from the mixer configuration.
constexpr int NUMBER_OF_INPUTS = 64;
constexpr int NUMBER_OF_GROUPS = 32;
constexpr int NUMBER_OF_SOURCE_SELECTORS = 64;
constexpr int NUMBER_OF_AUTO_MIC_MIXERS = 8;

// Each send base starts a grid with 64 cells to a row, where a cell is base + row * 64 + column.
// With 64 input rows the levels fill 0x2000 to 0x2FFF and the mutes 0x4000 to 0x4FFF, clear of the
// channel parameters from 0x7000 up.
constexpr UWORD SEND_LEVEL_BASE = 0x2000;
constexpr UWORD SEND_MUTE_BASE = 0x4000;
constexpr UWORD INPUT_GAIN = 0x7000;
constexpr UWORD INPUT_MUTE = 0x7080;
constexpr UWORD ZONE_GAIN = 0x7100;
constexpr UWORD ZONE_MUTE = 0x7180;
constexpr UWORD ZONE_BALANCE = 0x7200;
constexpr UWORD GROUP_GAIN = 0x7240;
constexpr UWORD GROUP_MUTE = 0x7280;

const char* const MIXER = "Mixer";
const char* const MIX_MIXER = "Mix Mixer";
const char* const INPUT_NAMES = "Input Channel Name Colour Manager";
const char* const ZONE_NAMES = "Zone Channel Name Colour Manager";
const char* const GROUP_NAMES = "Group Channel Name Colour Manager";
const char* const METERS = "Metering Repeater";

using tElements = std::vector<std::string>;

// Split as std::getline splits a stream: every "/" ends an element, a
// final "/" adds no empty element.
tElements Split(const std::string& request)
{
    // An empty request gives no elements at all, which is why callers must test for that before
    // reading element 0. A leading "/" gives an empty first element, and "mute/ip/5/" splits the
    // same as "mute/ip/5".
    tElements elements;
    std::istringstream stream(request);
    std::string element;
    while (std::getline(stream, element, '/'))
        elements.push_back(element);
    return elements;
}

// A stereo pair is controlled through its even member. With 4 and 5 paired, both give 4; with 5
// mono, it stays 5. An even number is returned as it is, without asking the configuration.
int InputPairBase(int input, cMixerConfiguration& configuration)
{
    return (input & 1) && configuration.IsInputStereo(input) ? input - 1 : input;
}

int ZonePairBase(int zone, cMixerConfiguration& configuration)
{
    return (zone & 1) && configuration.IsZoneStereo(zone) ? zone - 1 : zone;
}

// Anything that is not an input is treated as a zone, so the type must already have been
// validated; ChannelNumber does that for the resolvers.
int PairBase(eAudioChannelType type, int number, cMixerConfiguration& configuration)
{
    return type == AUDIO_CHANNEL_INPUT ? InputPairBase(number, configuration) : ZonePairBase(number, configuration);
}

// The format must take exactly one int. snprintf keeps the result inside the buffer and ends it
// with a null, so a longer name would be cut, not overrun.
std::string Numbered(const char* format, int number)
{
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

// A number element of an input, zone or control group in range; -1 else.
int GroupNumber(const std::string& text)
{
    // No separate test for bad text is needed: ToPositiveInt gives -1 for it, which passes the
    // upper limit and is returned unchanged.
    const int number = cConfigManagerTamarind::ToPositiveInt(text);
    return number < NUMBER_OF_GROUPS ? number : -1;
}

// Combines the text and range checks. A type that is neither input nor zone fails validation and
// gives -1, so callers that test only for a negative number also reject unknown types.
int ChannelNumber(eAudioChannelType type, const std::string& text, cMixerConfiguration& configuration)
{
    const int number = cConfigManagerTamarind::ToPositiveInt(text);
    return cConfigManagerTamarind::IsAudioChannelValid(type, number, configuration) ? number : -1;
}

// Finds the cell for a send from numbers that are already valid; it checks no range and maps no
// pairs. Input 3 to zone 5 with base 0x2000 gives 0x2000 + 3 * 64 + 5 = 0x20C5. A combination that
// has no mixer leaves the name empty and the parameter 0, which is how the caller sees the
// failure.
void SendParamAndMixerName(std::string& objectName, UWORD& parameter, UWORD base, eAudioChannelType sourceType,
                           int source, eAudioChannelType destinationType, int destination)
{
    objectName.clear();
    parameter = 0;
    if (sourceType == AUDIO_CHANNEL_ZONE && destinationType == AUDIO_CHANNEL_ZONE) {
        objectName = MIX_MIXER;
        parameter = UWORD(base + source * 64 + destination);
    } else if (sourceType == AUDIO_CHANNEL_INPUT && destinationType == AUDIO_CHANNEL_ZONE) {
        objectName = MIXER;
        parameter = UWORD(base + source * 64 + destination);
    } else if (sourceType == AUDIO_CHANNEL_ZONE && destinationType == AUDIO_CHANNEL_INPUT) {
        // The input is the row here as well, whichever end it is, so zone 5 to input 3 names the
        // same cell as input 3 to zone 5.
        objectName = MIXER;
        parameter = UWORD(base + destination * 64 + source);
    }
}

// The send rule: both ends "ip" or "zone", not both "ip", numbers in range;
// each replaced by its pair base.
bool ResolveSend(const std::string& sourceTypeText, const std::string& sourceText,
                 const std::string& destinationTypeText, const std::string& destinationText, UWORD base,
                 cMixerConfiguration& configuration, cConfigManager::tNameParamList& pairs)
{
    const eAudioChannelType sourceType = cConfigManagerTamarind::ToAudioChannelType(sourceTypeText);
    const eAudioChannelType destinationType = cConfigManagerTamarind::ToAudioChannelType(destinationTypeText);
    if (sourceType == AUDIO_CHANNEL_NO_SENDS || destinationType == AUDIO_CHANNEL_NO_SENDS)
        return false;
    if (sourceType == AUDIO_CHANNEL_INPUT && destinationType == AUDIO_CHANNEL_INPUT)
        return false;
    // Both numbers are checked as written, before pair mapping, so an out-of-range odd zone is
    // refused and not quietly turned into its neighbour.
    const int source = ChannelNumber(sourceType, sourceText, configuration);
    const int destination = ChannelNumber(destinationType, destinationText, configuration);
    if (source < 0 || destination < 0)
        return false;
    std::string objectName;
    UWORD parameter = 0;
    SendParamAndMixerName(objectName, parameter, base, sourceType, PairBase(sourceType, source, configuration),
                          destinationType, PairBase(destinationType, destination, configuration));
    if (objectName.empty())
        return false;
    pairs.emplace_back(objectName, parameter);
    return true;
}

// mute/T/n and the level families: ip, zone or controlgrp.
bool ResolveChannel(const tElements& e, UWORD inputBase, UWORD zoneBase, UWORD groupBase,
                    cMixerConfiguration& configuration, cConfigManager::tNameParamList& pairs)
{
    if (e.size() < 3)
        return false;
    // Control groups are handled before ToAudioChannelType, which does not know "controlgrp" and
    // would make the path fail. Groups have no stereo pairs, so the number is added to the base
    // directly.
    if (e[1] == "controlgrp") {
        const int group = GroupNumber(e[2]);
        if (group < 0)
            return false;
        pairs.emplace_back(MIXER, UWORD(groupBase + group));
        return true;
    }
    const eAudioChannelType type = cConfigManagerTamarind::ToAudioChannelType(e[1]);
    const int number = ChannelNumber(type, e[2], configuration);
    if (number < 0)
        return false;
    const int base = PairBase(type, number, configuration);
    // With inputs 4 and 5 paired, mute/ip/5 gives 0x7080 + 4 = 0x7084, the same parameter as
    // mute/ip/4, so clients on either half share one control.
    pairs.emplace_back(MIXER, UWORD((type == AUDIO_CHANNEL_INPUT ? inputBase : zoneBase) + base));
    return true;
}

bool ResolveOutputBalance(const tElements& e, cMixerConfiguration& configuration,
                          cConfigManager::tNameParamList& pairs)
{
    // The type is expected in the third element and the number in the fourth; the second element
    // is not read here.
    if (e.size() < 4 || e[2] != "zone")
        return false;
    const int zone = ChannelNumber(AUDIO_CHANNEL_ZONE, e[3], configuration);
    // Balance is resolved only for a zone that belongs to a stereo pair, so the same path can
    // start or stop resolving when the pairing changes.
    if (zone < 0 || !configuration.IsZoneStereo(zone))
        return false;
    pairs.emplace_back(MIXER, UWORD(ZONE_BALANCE + ZonePairBase(zone, configuration)));
    return true;
}

bool ResolveSourceSelector(const tElements& e, cConfigManager::tNameParamList& pairs)
{
    if (e.size() < 2)
        return false;
    const int selector = cConfigManagerTamarind::ToPositiveInt(e[1]);
    if (selector < 0 || selector >= NUMBER_OF_SOURCE_SELECTORS)
        return false;
    // Paths count selectors from 0 but object names count from 1, so sourcesel/0 leads to "Source
    // Select Controller 01". The one request yields four pairs, all on that object, in the order
    // of the list below.
    const std::string name = Numbered("Source Select Controller %02d", selector + 1);
    for (UWORD parameter : {UWORD(0x103F), UWORD(0x1040), UWORD(0x1015), UWORD(0x1029)})
        pairs.emplace_back(name, parameter);
    return true;
}

bool ResolveMeter(const tElements& e, cMixerConfiguration& configuration, cConfigManager::tNameParamList& pairs,
                  bool traced)
{
    if (e.size() < 4)
        return false;
    // Each entry holds the parameter for channel 0 of that point, and the channel number is added
    // to it. Zone 3 at "postpre" gives 0x1288 + 3 = 0x128B.
    static const std::pair<const char*, UWORD> inputPoints[] = {
        {"postpre", 0x1008}, {"postpeq", 0x1048}, {"postcomp", 0x1088}, {"postdelay", 0x10C8}};
    static const std::pair<const char*, UWORD> zonePoints[] = {
        {"postpre", 0x1288}, {"postpeq", 0x1308}, {"postgeq", 0x1348}, {"postcomp", 0x1388},
        {"postfad", 0x13C8}, {"postlim", 0x1408}, {"postins", 0x1448}};
    const eAudioChannelType type = cConfigManagerTamarind::ToAudioChannelType(e[2]);
    if (type == AUDIO_CHANNEL_NO_SENDS)
        return false;
    // The number is tested before the point; meters are not mapped to
    // pair bases.
    const int number = ChannelNumber(type, e[3], configuration);
    if (number < 0)
        return false;
    const bool input = type == AUDIO_CHANNEL_INPUT;
    const auto* begin = input ? std::begin(inputPoints) : std::begin(zonePoints);
    const auto* end = input ? std::end(inputPoints) : std::end(zonePoints);
    // Only the table for the channel's own type is searched, so "postdelay" is found for inputs
    // but not for zones, and "postfad" the other way round. The match is exact, including case.
    const auto* point =
        std::find_if(begin, end, [&e](const std::pair<const char*, UWORD>& p) { return e[1] == p.first; });
    if (point == end) {
        if (!traced)
            return false;
        if (input)
            TRACE_ERR("Invalid Metering Source Point for input channel type %s", e[1].c_str());
        else
            TRACE_ERR("Invalid Metering Source Point for mix channel type %s", e[1].c_str());
        return false;
    }
    pairs.emplace_back(METERS, UWORD(point->second + number));
    return true;
}

// A resolved path gives two pairs: first the meter cell in the metering repeater, then a parameter
// of the processor that does the reduction. Inputs accept "comp" and "gate", zones "comp" and
// "limiter"; other combinations fail.
bool ResolveGainReductionMeter(const tElements& e, cMixerConfiguration& configuration,
                               cConfigManager::tNameParamList& pairs)
{
    if (e.size() < 4)
        return false;
    const std::string& kind = e[1];
    const eAudioChannelType type = cConfigManagerTamarind::ToAudioChannelType(e[2]);
    if (type == AUDIO_CHANNEL_NO_SENDS)
        return false;
    const int number = ChannelNumber(type, e[3], configuration);
    if (number < 0)
        return false;
    if (type == AUDIO_CHANNEL_INPUT) {
        // The dynamics of a stereo pair are read at the even member. With inputs 4 and 5 paired,
        // grmeter/comp/ip/5 gives j = 4, so the meter is 0x1208 + 4 = 0x120C and the object is
        // "Compressor Input Channel 05", since object names count from 1.
        const int j = InputPairBase(number, configuration);
        if (kind == "comp") {
            pairs.emplace_back(METERS, UWORD(0x1208 + j));
            pairs.emplace_back(Numbered("Compressor Input Channel %02d", j + 1), 0x1007);
            return true;
        }
        if (kind == "gate") {
            pairs.emplace_back(METERS, UWORD(0x11C8 + j));
            pairs.emplace_back(Numbered("Gate Input Channel %02d", j + 1), 0x1006);
            return true;
        }
        return false;
    }
    if (kind == "comp") {
        // Only the compressor branch maps to the pair base; the mapping is kept inside it so that
        // the limiter below still sees the number as asked.
        const int j = ZonePairBase(number, configuration);
        pairs.emplace_back(METERS, UWORD(0x14C8 + j));
        pairs.emplace_back(Numbered("Compressor, Zone %02d", j + 1), 0x1007);
        return true;
    }
    if (kind == "limiter") {
        // The limiter is per zone, not per pair.
        pairs.emplace_back(METERS, UWORD(0x1508 + number));
        pairs.emplace_back(Numbered("Limiter, Zone %02d", number + 1), 0x1003);
        return true;
    }
    return false;
}

// name/n with n below limit: (object, base + n).
bool ResolveIndexed(const tElements& e, int limit, const std::string& object, UWORD base,
                    cConfigManager::tNameParamList& pairs)
{
    if (e.size() < 2)
        return false;
    const int number = cConfigManagerTamarind::ToPositiveInt(e[1]);
    // Both ends are tested because ToPositiveInt reports bad text as -1, which would otherwise
    // give a parameter just below the base.
    if (number < 0 || number >= limit)
        return false;
    pairs.emplace_back(object, UWORD(base + number));
    return true;
}

bool ResolveChannelName(const tElements& e, cMixerConfiguration& configuration,
                        cConfigManager::tNameParamList& pairs)
{
    if (e.size() < 3)
        return false;
    if (e[1] == "controlgrp") {
        const int group = GroupNumber(e[2]);
        if (group < 0)
            return false;
        // Groups keep their second block at 0x1020, right after 32 entries from 0x1000, while
        // inputs and zones keep theirs at 0x1040. The two offsets must not be swapped, or a group
        // would point outside its own block.
        pairs.emplace_back(GROUP_NAMES, UWORD(0x1020 + group));
        pairs.emplace_back(GROUP_NAMES, UWORD(0x1000 + group));
        return true;
    }
    const eAudioChannelType type = cConfigManagerTamarind::ToAudioChannelType(e[1]);
    const int number = ChannelNumber(type, e[2], configuration);
    if (number < 0)
        return false;
    const int base = PairBase(type, number, configuration);
    const char* object = type == AUDIO_CHANNEL_INPUT ? INPUT_NAMES : ZONE_NAMES;
    // The colour pair comes before the pair from 0x1000, in the same order as for control groups,
    // so position in the list tells the two apart.
    pairs.emplace_back(object, UWORD(0x1040 + base));
    pairs.emplace_back(object, UWORD(0x1000 + base));
    return true;
}

// channellevel/L/T/n or channellevel/sendlevel/T/n/U/m: the colour pair
// first, which stays in the list when the rest fails.
bool ResolveChannelLevel(const tElements& e, cMixerConfiguration& configuration,
                         cConfigManager::tNameParamList& pairs)
{
    // The first four elements are enough for the main level; the send form needs six and is
    // checked again further down.
    if (e.size() < 4)
        return false;
    const std::string& type = e[2];
    UWORD level = 0;
    if (type == "controlgrp") {
        const int group = GroupNumber(e[3]);
        if (group < 0)
            return false;
        pairs.emplace_back(GROUP_NAMES, UWORD(0x1020 + group));
        level = UWORD(GROUP_GAIN + group);
    } else {
        const eAudioChannelType channelType = cConfigManagerTamarind::ToAudioChannelType(type);
        const int number = ChannelNumber(channelType, e[3], configuration);
        if (number < 0)
            return false;
        const int base = PairBase(channelType, number, configuration);
        const bool input = channelType == AUDIO_CHANNEL_INPUT;
        // The colour is always that of the channel in the third and fourth elements. For a send
        // this is the source, not the destination.
        pairs.emplace_back(input ? INPUT_NAMES : ZONE_NAMES, UWORD(0x1040 + base));
        level = UWORD((input ? INPUT_GAIN : ZONE_GAIN) + base);
    }
    if (e[1] == "mainlevel") {
        pairs.emplace_back(MIXER, level);
        return true;
    }
    if (e[1] == "sendlevel") {
        // A control group has a main level but cannot be the source of a send, so that form is
        // refused even when all six elements are there.
        if (e.size() < 6 || type == "controlgrp")
            return false;
        // The elements are shifted by one against a plain sendlevel path because e[1] holds the
        // level kind. ResolveSend repeats the source check and also refuses input to input; the
        // colour pair added above then remains.
        return ResolveSend(e[2], e[3], e[4], e[5], SEND_LEVEL_BASE, configuration, pairs);
    }
    return false;
}

bool ResolvePaging(const tElements& e, cMixerConfiguration& configuration, cConfigManager::tNameParamList& pairs)
{
    if (e.size() < 3)
        return false;
    const int input = ChannelNumber(AUDIO_CHANNEL_INPUT, e[1], configuration);
    if (input < 0)
        return false;
    // This is the start of the input's row in the send mute grid; adding a zone gives the cell.
    // For paging/2/0/1 with mono channels the row is 2 * 64 + 0x4000 = 0x4080 and the pairs are
    // 0x4080 and 0x4081.
    const int row = InputPairBase(input, configuration) * 64 + SEND_MUTE_BASE;
    bool any = false;
    for (size_t i = 2; i < e.size(); ++i) {
        const int zone = ChannelNumber(AUDIO_CHANNEL_ZONE, e[i], configuration);
        // A bad zone is skipped instead of failing the request, so the list can be shorter than
        // the path. Two halves of a stereo zone pair give the same parameter twice, as duplicates
        // are not removed.
        if (zone < 0)
            continue;
        pairs.emplace_back(MIXER, UWORD(row + ZonePairBase(zone, configuration)));
        any = true;
    }
    // At least one valid zone is needed; an input followed only by bad zones fails.
    return any;
}

// traced false: the meter-point errors are not traced (a second look at a
// path already resolved, and traced, once).
bool Resolve(const tElements& e, const cSceneNames& sceneNames, cMixerConfiguration& configuration,
             cConfigManager::tNameParamList& pairs, bool traced)
{
    // The list must not be empty; ResolveUnder tests that first. Each family is compared whole and
    // with case, and elements beyond those a family needs are ignored, except by paging, which
    // reads them all.
    const std::string& family = e[0];
    if (family == "mute")
        return ResolveChannel(e, INPUT_MUTE, ZONE_MUTE, GROUP_MUTE, configuration, pairs);
    // These families share the gain parameters, so they differ only in what the caller does with
    // the value, not in where it goes.
    if (family == "levelup" || family == "leveldown" || family == "mainlevel" || family == "faderonoff"
        || family == "faderstart")
        return ResolveChannel(e, INPUT_GAIN, ZONE_GAIN, GROUP_GAIN, configuration, pairs);
    if (family == "sendlevel" || family == "sendlevelup" || family == "sendleveldown")
        return e.size() >= 5 && ResolveSend(e[1], e[2], e[3], e[4], SEND_LEVEL_BASE, configuration, pairs);
    if (family == "xpmute")
        return e.size() >= 5 && ResolveSend(e[1], e[2], e[3], e[4], SEND_MUTE_BASE, configuration, pairs);
    if (family == "outputBal")
        return ResolveOutputBalance(e, configuration, pairs);
    if (family == "sourcesel")
        return ResolveSourceSelector(e, pairs);
    if (family == "meter")
        return ResolveMeter(e, configuration, pairs, traced);
    if (family == "grmeter")
        return ResolveGainReductionMeter(e, configuration, pairs);
    if (family == "scenerecall") {
        // A scene number written to the scene manager's parameter 0 recalls it.
        if (e.size() < 2)
            return false;
        // The scene number is only checked here and does not appear in the pair: all valid scenes
        // give the same object and parameter.
        const int scene = cConfigManagerTamarind::ToPositiveInt(e[1]);
        if (scene < 0 || scene >= cConfigManagerTamarind::NUMBER_OF_SCENES)
            return false;
        pairs.emplace_back(cSceneNames::SCENE_MANAGER_NAME, PARAMETER_BASE);
        return true;
    }
    // The object is the scene name holder passed in by the caller, not the scene manager, and the
    // scene number is added to its first name method.
    if (family == "scenename")
        return ResolveIndexed(e, cConfigManagerTamarind::NUMBER_OF_SCENES, sceneNames.GetName(),
                              cSceneNames::FIRST_NAME_METHOD, pairs);
    if (family == "ammchactive")
        return ResolveIndexed(e, NUMBER_OF_INPUTS, "Automatic Mic Mixer", 0x1001, pairs);
    if (family == "amminout")
        return ResolveIndexed(e, NUMBER_OF_AUTO_MIC_MIXERS, "Automatic Mic Mixer", 0x1153, pairs);
    if (family == "custmidi") {
        pairs.emplace_back("MIDI Manager", PARAMETER_BASE);
        return true;
    }
    if (family == "channelname")
        return ResolveChannelName(e, configuration, pairs);
    if (family == "channellevel")
        return ResolveChannelLevel(e, configuration, pairs);
    if (family == "paging")
        return ResolvePaging(e, configuration, pairs);
    return false;
}
} // namespace

cConfigManagerTamarind::cConfigManagerTamarind(cUserProfileManager* userProfiles, cUnitSceneManager* sceneManager,
                                               cMixerConfigurationBase& configuration)
    : cConfigManager(OBJECT_NAME, 0xFFFF, NUMBER_OF_SCENES, cFileLocations::CustomControllerConfigPath())
    , mUserProfileManager(userProfiles)
    , mUnitSceneManager(sceneManager)
{
    mMixerConfiguration = configuration;
    *mWidestConfiguration.mNumberOfZones = UBYTE(cMixerConfigurationBase::NUMBER_OF_MIXES);
    // Together with the largest zone count this makes a configuration that accepts every path any
    // real one could accept. MayResolveLater depends on that, so a new configuration rule in a
    // resolver needs a matching widest setting here.
    for (int pair = 0; pair < cMixerConfigurationBase::NUMBER_OF_PAIRS; ++pair)
        mWidestConfiguration.mZoneStereoPairs[pair] = true;
    // Owned by this object and deleted in the destructor; the user profile and scene managers are
    // only borrowed and must outlive their use here.
    mSceneNames = new cSceneNames(sceneManager);
    mSceneNames->ConnectToSceneManager();
    // With sync the scene manager sends its current scene when the first
    // link is made, so the server learns it at start-up.
    LinkFromSceneManager(SCENE_RECALLED, PARAMETER_BASE, true);
    // A recall being asked arrives at the same destination parameter as a finished recall, but
    // without sync, while a header change has a destination of its own.
    LinkFromSceneManager(SCENE_RECALL_ASKED, PARAMETER_BASE, false);
    LinkFromSceneManager(SCENE_HEADER_CHANGED, PARAMETER_BASE + 1, false);
}

cConfigManagerTamarind::~cConfigManagerTamarind()
{
    delete mSceneNames;
    mSceneNames = nullptr;
}

void cConfigManagerTamarind::ActionTick()
{
    cConfigManager::ActionTick();
    // The loop also covers slots that LinkFromSceneManager has not filled.
    for (cRetriedLink& link : mSceneManagerLinks)
        link.Tick();
    if (mSceneNames)
        mSceneNames->TickLinks();
}

void cConfigManagerTamarind::LinkFromSceneManager(UWORD sourceMethod, UWORD destinationMethod, bool sync)
{
    // The count of queued links is also the index of the next free slot, so this test keeps the
    // index in range. A link beyond the room is traced and dropped.
    if (mSceneManagerLinksQueued >= SCENE_MANAGER_LINKS) {
        TRACE_ERR("Custom controller server: link from \"%s\" parameter 0x%04X not queued: room for %d",
                  cSceneNames::SCENE_MANAGER_NAME, unsigned(sourceMethod), SCENE_MANAGER_LINKS);
        return;
    }
    sParameterLinkingCommand command;
    command.SetSourcePath(cSceneNames::SCENE_MANAGER_NAME);
    command.SetDestinationPath(OBJECT_NAME);
    command.mSourceParameter = sourceMethod;
    command.mDestinationParameter = destinationMethod;
    command.mSync = sync;
    // The count moves on only when Queue accepts the command; otherwise the next link uses the
    // same slot.
    if (mSceneManagerLinks[mSceneManagerLinksQueued].Queue(command, false))
        ++mSceneManagerLinksQueued;
}

std::string cConfigManagerTamarind::UserName(UWORD userId)
{
    if (!mUserProfileManager)
        return std::string();
    // The profile is held in a local so that its name stays valid while the string is built.
    // strnlen stops at the size of the field, so a name that fills it without a final null is
    // still read within bounds.
    const cUserProfile profile = mUserProfileManager->GetUserProfile(userId);
    return std::string(profile.mName, strnlen(profile.mName, sizeof profile.mName));
}

std::string cConfigManagerTamarind::UserPassword(UWORD userId)
{
    // A secret: compared as a hash, never traced.
    if (!mUserProfileManager)
        return std::string();
    // The stored number is returned as decimal text. Without a profile manager the result above is
    // an empty string, which no number converts to.
    return std::to_string(static_cast<unsigned int>(mUserProfileManager->GetUserProfile(userId).mPasswordValue));
}

bool cConfigManagerTamarind::UserHasPassword(UWORD userId)
{
    // With no profile manager the user counts as having a password, while UserIsActive answers
    // false in the same case.
    if (!mUserProfileManager)
        return true;
    return mUserProfileManager->GetUserProfile(userId).mPasswordValue != cEncryption::BlankPasswordValue();
}

bool cConfigManagerTamarind::UserIsActive(UWORD userId)
{
    return mUserProfileManager && mUserProfileManager->GetUserProfile(userId).mActive;
}

std::string cConfigManagerTamarind::GetSceneName(UWORD scene) const
{
    return mUnitSceneManager ? mUnitSceneManager->GetSceneName(scene) : std::string();
}

void cConfigManagerTamarind::NewZoneConfiguration(cMixerConfigurationBase& configuration)
{
    // Both notifications carry the whole mixer configuration, so one handler serves zones and
    // inputs.
    NewInputConfiguration(configuration);
}

void cConfigManagerTamarind::NewInputConfiguration(cMixerConfigurationBase& configuration)
{
    // Each remembered path is resolved once under the new configuration and
    // compared with the answer it was last told, in slices (the server's).
    mMixerConfiguration = configuration;
    // Must follow the assignment above, since the paths are to be resolved against the new
    // configuration.
    MappingsMayHaveChanged();
}

bool cConfigManagerTamarind::MayResolveLater(const std::string& request)
{
    // Zones and pairs decide only whether numbers are in range and whether
    // outputBal's zone is stereo: a path that fails under the widest
    // configuration fails under every one.
    UWORD status = 1;
    tNameParamList pairs;
    // The pairs are thrown away; only the status matters. A path such as mute/ip/64 gives false
    // because the input limit is fixed, while a zone above the current count but within the widest
    // one gives true.
    ResolveUnder(request, status, pairs, *mSceneNames, mWidestConfiguration, false);
    return status == 0;
}

void cConfigManagerTamarind::GetNetObjectNameAndParameter(const std::string& request, UWORD& status,
                                                          tNameParamList& pairs)
{
    // Uses this object's own scene names and current configuration; the longer overload lets a
    // caller supply others.
    GetNetObjectNameAndParameter(request, status, pairs, *mSceneNames, mMixerConfiguration);
}

void cConfigManagerTamarind::GetNetObjectNameAndParameter(const std::string& request, UWORD& status,
                                                          tNameParamList& pairs, const cSceneNames& sceneNames,
                                                          cMixerConfiguration& configuration)
{
    ResolveUnder(request, status, pairs, sceneNames, configuration, true);
}

void cConfigManagerTamarind::ResolveUnder(const std::string& request, UWORD& status, tNameParamList& pairs,
                                          const cSceneNames& sceneNames, cMixerConfiguration& configuration,
                                          bool traced)
{
    // Results of an earlier call are dropped first, so a caller may reuse its list. Status ends as
    // 0 for a resolved path and 1 otherwise.
    pairs.clear();
    status = 1;
    const tElements elements = Split(request);
    if (!elements.empty() && Resolve(elements, sceneNames, configuration, pairs, traced)) {
        status = 0;
        return;
    }
    // A failed request still leaves at least one pair, with an empty name and parameter 0 at the
    // end. A colour pair may stand before it, so callers must go by the status and not by the
    // first pair or the list's size.
    pairs.emplace_back(std::string(), 0);
}

int cConfigManagerTamarind::ToPositiveInt(const std::string& text)
{
    // Five digits at most keep the value at 99999 or below, so the sum cannot overflow an int.
    // Leading zeros count towards the length: "00012" gives 12, but "000012" is refused. Zero is
    // accepted, despite the method's name.
    if (text.empty() || text.size() > 5)
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Only the two exact lower-case words are known. Other text, "controlgrp" included, gives
// AUDIO_CHANNEL_NO_SENDS, which the resolvers treat as a failure.
eAudioChannelType cConfigManagerTamarind::ToAudioChannelType(const std::string& text)
{
    if (text == "ip")
        return AUDIO_CHANNEL_INPUT;
    if (text == "zone")
        return AUDIO_CHANNEL_ZONE;
    return AUDIO_CHANNEL_NO_SENDS;
}

bool cConfigManagerTamarind::IsAudioChannelValid(eAudioChannelType type, int number,
                                                 cMixerConfiguration& configuration)
{
    // The input range is fixed, whereas the zone range follows the configuration passed in. The
    // lower test also turns away the -1 that ToPositiveInt gives for bad text.
    if (type == AUDIO_CHANNEL_INPUT)
        return number >= 0 && number < NUMBER_OF_INPUTS;
    if (type == AUDIO_CHANNEL_ZONE)
        return number >= 0 && number < int(configuration.GetNumberOfZones());
    return false;
}

// Numbers are used as given: a caller must check their range and map stereo pairs itself, as
// ResolveSend does. An empty object name on return means that the combination has no mixer.
void cConfigManagerTamarind::GetSendLevelParamBaseAndMixerName(std::string& objectName, UWORD& parameter,
                                                               eAudioChannelType sourceType, int source,
                                                               eAudioChannelType destinationType, int destination)
{
    SendParamAndMixerName(objectName, parameter, SEND_LEVEL_BASE, sourceType, source, destinationType, destination);
}

void cConfigManagerTamarind::GetSendMuteParamAndMixerName(std::string& objectName, UWORD& parameter,
                                                          eAudioChannelType sourceType, int source,
                                                          eAudioChannelType destinationType, int destination)
{
    // Same grid as for the levels with another base: zone 2 to zone 7 gives 0x4000 + 2 * 64 + 7 =
    // 0x4087 on the "Mix Mixer".
    SendParamAndMixerName(objectName, parameter, SEND_MUTE_BASE, sourceType, source, destinationType, destination);
}

const std::list<std::string>& cConfigManagerTamarind::AllObjectRequestRegExpStrs()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The rows are made apart from Resolve's family tests, so a family added in one place
    // does not appear in the other.
    static const std::list<std::string> rows = [] {
        const std::vector<std::string> kinds = {"aux",   "dca",  "fx",   "fxret", "grp",   "ip",
                                                "main",  "mtx",  "staux", "stfx", "stgrp", "stmtx"};
        const std::string n = "\\d+";
        std::vector<std::string> all = {"ammchactive/" + n, "amminout/" + n,  "custmidi",       "mutegrp/" + n,
                                        "paflclear/" + n,   "scenerecall",    "sourcesel/" + n};
        for (const char* family : {"faderonoff", "faderstart", "leveldown", "levelup", "mainlevel", "mute",
                                   "outputBal", "talkbackassign"})
            for (const std::string& kind : kinds)
                all.push_back(std::string(family) + "/" + kind + "/" + n);
        for (const std::string& kind : kinds) {
            all.push_back("pafl/" + kind + "/" + n + "/" + n);
            all.push_back("pan/mainlevel/" + kind + "/" + n);
        }
        // Every kind is combined with every kind, itself included, which gives 12 * 12 = 144 rows
        // for each of the five prefixes.
        for (const char* prefix : {"pan/sendlevel", "sendlevel", "sendleveldown", "sendlevelup", "sendonoff"})
            for (const std::string& from : kinds)
                for (const std::string& to : kinds)
                    all.push_back(std::string(prefix) + "/" + from + "/" + n + "/" + to + "/" + n);
        for (const char* meter : {"comp", "gate"})
            for (const char* kind : {"aux", "grp", "ip", "main", "mtx", "staux", "stgrp", "stmtx"})
                all.push_back(std::string("grmeter/") + meter + "/" + kind + "/" + n);
        const std::vector<std::string> meterKinds = {"aux", "fxret", "grp",   "ip",    "main",
                                                     "mon", "mtx",   "staux", "stgrp", "stmtx"};
        // Inputs are metered at the first three points only.
        const std::pair<const char*, bool> points[] = {{"postcomp", true}, {"postpeq", true}, {"postpre", true},
                                                       {"postfad", false}, {"postgeq", false}, {"postins", false}};
        // For "ip" the flag decides whether a row is made, so the first three points give ten rows
        // each and the last three give nine.
        for (const auto& point : points)
            for (const std::string& kind : meterKinds)
                if (kind != "ip" || point.second)
                    all.push_back(std::string("meter/") + point.first + "/" + kind + "/" + n);
        // This point exists for inputs alone, so it is added by hand. The next two rows have a
        // single space as their point element, which is part of the text to match.
        all.push_back("meter/postdelay/ip/" + n);
        all.push_back("meter/ /fx/" + n);
        all.push_back("meter/ /stfx/" + n);
        for (const char* scope : {"global", "local"})
            for (const char* hand : {"lefths", "righths"})
                all.push_back("taptempo/" + n + "/" + scope + "/" + hand);
        // Sorting makes the order independent of the loops above. It is done in the vector because
        // std::sort needs random access, which std::list does not offer.
        std::sort(all.begin(), all.end());
        return std::list<std::string>(all.begin(), all.end());
    }();
    return rows;
}
} // namespace CustomController
