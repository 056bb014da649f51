// The Mixer.cfg reader of configuration archives: any text is parsed and
// judged; a text judged restorable is written again from what was read,
// and that text must read back to the same structure.
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void Quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = (qInstallMessageHandler(Quiet), true);
    (void)installed;
    using tMirror = cSystemManagerMixerConfigurationDiscovery;
    const QByteArray text(reinterpret_cast<const char*>(data), int(size > 1 << 20 ? 1 << 20 : size));
    const sMixerConfigFile parsed = tMirror::ParseMixerConfig(text);
    QString why;
    if (!tMirror::IsRestorable(parsed, &why))
        return 0;
    const QList<bool> inputs = parsed.mInputPairs.mid(0, tMirror::NUMBER_OF_PAIRS);
    const QList<bool> zonePairs = parsed.mZonePairs.mid(0, tMirror::NUMBER_OF_PAIRS);
    const QList<int> ways = parsed.mWays.mid(0, tMirror::NUMBER_OF_MIXES);
    const sMixerConfigFile again =
        tMirror::ParseMixerConfig(tMirror::FormatMixerConfig(inputs, zonePairs, parsed.mNumberOfZones, ways));
    if (again.mInputPairs != inputs || again.mZonePairs != zonePairs || again.mWays != ways
        || again.mNumberOfZones != parsed.mNumberOfZones || !tMirror::IsRestorable(again))
        std::abort();
    return 0;
}
