#include "cChannelMapperManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"

#include <QStringList>

namespace {
// Below-limit rule per source type (eAudioSourceType order); -1 unchecked.
constexpr int SOURCE_LIMITS[] = {
    12,  // local input
    1,   // no source
    64,  // mixer output
    64,  // input direct out
    4,   // playback
    8,   // signal generator
    256, // AEC
    128, // I/O port input
    128, // Tandem input
    64,  // zone
    -1,  // crossover way: zone in the high byte, way in the low byte
    2,   // monitor out, 0 left and 1 right
    64,  // input insert A send
    64,  // input insert B send
    64,  // zone insert send
};
constexpr int NUMBER_OF_SOURCE_TYPES = int(sizeof(SOURCE_LIMITS) / sizeof(SOURCE_LIMITS[0]));

// The patch types searched for a source's usage, in the order of the text.
// AEC outputs are not searched; zone insert returns only up to the zones.
constexpr int USAGE_ORDER[] = {
    cChannelMapperDiscovery::PATCH_INPUT_CHANNEL,     cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A,
    cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_B, cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN,
    cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT,      cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT,
    cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT,    cChannelMapperDiscovery::PATCH_IMX6,
};
} // namespace

int cChannelMapperManager::SourceNumberLimit(int sourceType)
{
    if (sourceType < 0 || sourceType >= NUMBER_OF_SOURCE_TYPES)
        return 0;
    return SOURCE_LIMITS[sourceType];
}

cChannelMapperManager::cChannelMapperManager(cPatchManagerHost& host, const char* unitPath)
    : QObject(nullptr)
    , cChannelMapperDiscovery(OBJECT_NAME, unitPath)
    , mHost(host)
{
    connect(this, &cChannelMapperManager::SourceChangedSignal, this,
            &cChannelMapperManager::SourceChangedSlot, Qt::QueuedConnection);
}

cChannelMapperManager::~cChannelMapperManager()
{
    Unregister();
}

void cChannelMapperManager::UnregisterAndDeleteLater()
{
    Unregister();
    deleteLater();
}

bool cChannelMapperManager::SetSourceForPatch(int patchType, UWORD index, const sAudioSource& source)
{
    const int type = int(source.mSourceType > 0x7FFFFFFF ? 0x7FFFFFFF : source.mSourceType);
    if (type >= NUMBER_OF_SOURCE_TYPES) {
        TRACE_ERR("Unknown SourceType");
        return false;
    }
    const int limit = SOURCE_LIMITS[type];
    if (limit >= 0 && int(source.mSourceNumber) >= limit) {
        TRACE_ERR("SourceNumber out-of-bounds (max %d, value %d, type %d)", limit,
                  int(source.mSourceNumber), type);
        return false;
    }
    const int entries = TableSize(patchType);
    if (entries == 0) {
        TRACE_ERR("Unknown Patch Type %d", patchType);
        return false;
    }
    if (int(index) >= entries) {
        TRACE_ERR("Patch index %d outside the %d entries of patch type %d", int(index), entries,
                  patchType);
        return false;
    }

    // The right input of a stereo pair follows the left: the next number of
    // the same type, except for no source and the signal generator, which
    // feed both halves alike. Checked before anything is stored, so a pair
    // on the last input of a type is refused whole.
    const bool pair = patchType == PATCH_INPUT_CHANNEL && mHost.IsInputStereoLeft(int(index))
                      && int(index) + 1 < entries;
    sAudioSource right = source;
    if (pair && type != NO_SOURCE && type != SIGNAL_GENERATOR_SOURCE) {
        const int rightNumber = int(source.mSourceNumber) + 1;
        if ((limit >= 0 && rightNumber >= limit) || rightNumber > 0xFFFF) {
            TRACE_ERR("SourceNumber out-of-bounds (max %d, value %d, type %d)", limit, rightNumber,
                      type);
            return false;
        }
        right.mSourceNumber = UWORD(rightNumber);
    }

    cSyscallPollLocker lock;
    sAudioSource* table = Table(patchType);
    const sAudioSource previous = table[index];
    table[index] = source;
    sAudioSource rightPrevious;
    if (pair) {
        rightPrevious = table[index + 1];
        table[index + 1] = right;
    }
    if (pair)
        SendUserChange(patchType, {index, UWORD(index + 1)});
    else
        SendUserChange(patchType, {index});
    SourceChanged(patchType, index, source, previous);
    if (pair)
        SourceChanged(patchType, UWORD(index + 1), right, rightPrevious);
    return true;
}

void cChannelMapperManager::SourceChanged(int patchType, UWORD index, const sAudioSource& source,
                                          const sAudioSource& previous)
{
    emit SourceChangedSignal(patchType, int(index), int(source.mSourceType), int(source.mSourceNumber),
                             int(previous.mSourceType), int(previous.mSourceNumber));
}

int cChannelMapperManager::ZoneBackendForSource(int sourceType, int sourceNumber) const
{
    int zone = -1;
    if (sourceType == ZONE_SOURCE)
        zone = sourceNumber;
    else if (sourceType == XOVER_WAY_SOURCE)
        zone = (sourceNumber >> 8) & 0xFF;
    if (zone < 0 || zone >= mHost.NumberOfZoneBackends())
        return -1;
    if (zone > 0 && mHost.IsZoneBackendStereoRHS(zone))
        --zone;
    return zone;
}

void cChannelMapperManager::SourceChangedSlot(int PatchType, int Channel, int SourceType,
                                              int SourceChannel, int PriorSourceType,
                                              int PriorSourceChannel)
{
    emit PatchSourceChanged(PatchType, Channel, SourceType, SourceChannel, PriorSourceType,
                            PriorSourceChannel);
    const int first = ZoneBackendForSource(SourceType, SourceChannel);
    const int second = ZoneBackendForSource(PriorSourceType, PriorSourceChannel);
    if (first >= 0)
        mHost.ZoneOutputChangedNotification(first);
    if (second >= 0 && second != first)
        mHost.ZoneOutputChangedNotification(second);
}

QString cChannelMapperManager::assignmentsForSource(const sAudioSource& source, int maximum,
                                                    const QString& separator) const
{
    QString text;
    int written = 0;
    int more = 0;
    for (int patchType : USAGE_ORDER) {
        int points = TableSize(patchType);
        if (patchType == PATCH_ZONE_INSERT_RETURN)
            points = qBound(0, mHost.NumberOfZones(), points);
        for (int i = 0; i < points; ++i) {
            if (GetSourceForPatch(patchType, UWORD(i)) != source)
                continue;
            if (written < maximum) {
                if (written > 0)
                    text += separator;
                text += mHost.LabelForPatch(patchType, i);
                ++written;
            } else {
                ++more;
            }
        }
    }
    if (more > 0)
        text += separator + QString("+ %1 more").arg(more);
    return text;
}

QString cChannelMapperManager::assignmentForPatch(int patchType, int index) const
{
    if (index < 0 || index > 0xFFFF)
        return QString();
    const sAudioSource source = GetSourceForPatch(patchType, UWORD(index));
    if (source.mSourceType == NO_SOURCE)
        return QString();
    return mHost.LabelForAudioSource(source);
}
