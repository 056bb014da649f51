// Request paths of the custom-controller server resolved under random mixer
// configurations. Input: byte 0 the number of zones (modulo 65), bytes 1-4
// the input pair flags and bytes 5-8 the zone pair flags (one bit a pair),
// then the path. A failed path always ends with ("", 0); a resolved one
// never names an empty object.
#include "FuzzSupport.h"
#include "midi/cConfigManagerTamarind.h"
#include "midi/cSceneNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace CustomController;

namespace {

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_ccpaths");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mSceneNames = new cSceneNames(nullptr);
    }
    QCoreApplication* mApp;
    cSceneNames* mSceneNames;
};

ULONG Bits(const uint8_t* data)
{
    return ULONG(data[0]) << 24 | ULONG(data[1]) << 16 | ULONG(data[2]) << 8 | ULONG(data[3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size < 9 || size > 4096)
        return 0;
    cMixerConfiguration configuration;
    *configuration.mNumberOfZones = UBYTE(data[0] % 65);
    const ULONG inputPairs = Bits(data + 1);
    const ULONG zonePairs = Bits(data + 5);
    for (int pair = 0; pair < cMixerConfigurationBase::NUMBER_OF_PAIRS; ++pair) {
        configuration.mInputStereoPairs[pair] = (inputPairs >> pair) & 1;
        configuration.mZoneStereoPairs[pair] = (zonePairs >> pair) & 1;
    }
    const std::string path(reinterpret_cast<const char*>(data + 9), size - 9);
    UWORD status = 0xAAAA;
    cConfigManager::tNameParamList pairs = {{"stale", 1}};
    cConfigManagerTamarind::GetNetObjectNameAndParameter(path, status, pairs, *target.mSceneNames, configuration);
    if (status == 1) {
        if (pairs.empty() || !pairs.back().first.empty() || pairs.back().second != 0)
            abort();
    } else if (status == 0) {
        if (pairs.empty())
            abort();
        for (const auto& pair : pairs)
            if (pair.first.empty())
                abort();
    } else {
        abort();
    }
    return 0;
}
