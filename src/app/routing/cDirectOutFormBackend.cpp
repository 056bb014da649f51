/*
 * Connects the page's shared direct output settings to the unit through four switch drivers. The
 * three follow switches are handed to QML as they are, while the source goes through a table of
 * names and unit values. setSourceIndex stores a position and emits sourceIndexChanged, which runs
 * SetSourcePoint to write the value. A value from the unit enters through SetSourceIndex, which
 * emits the same signal and so passes that value to the driver again.
 */
#include "cDirectOutFormBackend.h"

#include "TBNetTrace.h"
#include "cInputChannelBackend.h"
#include "cQtSwitchDrivers.h"

#include <cstring>
#include <string>

namespace
{
constexpr UBYTE DIRECT_OUT_READ_SIGNAL_EVERY = 50;
constexpr UWORD SOURCE_PARAM = 4096;
constexpr UWORD FOLLOW_FADER_PARAM = 4097;
constexpr UWORD FOLLOW_MUTE_PARAM = 4098;
constexpr UWORD FOLLOW_ALL_PARAM = 4099;
} // namespace

// The unit has no source point 1.
const cDirectOutFormBackend::sSourcePoint cDirectOutFormBackend::mSourcePoints[] = {
    {"Post Preamp", 0}, {"Post Gate", 2}, {"Post Ins A Ret", 3}, {"Post PEQ", 4},
    {"Post Comp", 5},   {"Post Ins B Ret", 6}, {"Post Delay", 7},
};
// Counted from the table, so valid positions are 0 to 6. Position and unit value differ from the
// second entry on: position 3, Post PEQ, travels as 4.
const int cDirectOutFormBackend::NUMBER_OF_SOURCE_POINTS = int(sizeof(mSourcePoints) / sizeof(mSourcePoints[0]));

cDirectOutFormBackend::cDirectOutFormBackend(const char* pathPrefix,
                                             QQmlObjectListModel<cInputChannelBackend>* inputChannels,
                                             QObject* parent)
    : QObject(parent), mInputChannels(inputChannels)
{
    const char* prefix = pathPrefix ? pathPrefix : "";
    const size_t length = std::strlen(prefix);
    if (length >= sizeof(mPrefix))
        TRACE_ERR("Path prefix of %d characters cut to %d", int(length), int(sizeof(mPrefix) - 1));
    // One byte is kept for the terminator, so a 70-character prefix is cut to 63.
    const size_t kept = length < sizeof(mPrefix) ? length : sizeof(mPrefix) - 1;
    std::memcpy(mPrefix, prefix, kept);
    mPrefix[kept] = '\0';

    mSource = new cQtIntegerSwitchDriver("SM Global Direct Out Source", DIRECT_OUT_READ_SIGNAL_EVERY, true, this);
    mFollowAll = new cQtBooleanSwitchDriver("SM Global Direct Out Follow DCA", DIRECT_OUT_READ_SIGNAL_EVERY,
                                            true, this);
    mFollowFader = new cQtBooleanSwitchDriver("SM Global Direct Out Follow Fader", DIRECT_OUT_READ_SIGNAL_EVERY,
                                              true, this);
    mFollowMute = new cQtBooleanSwitchDriver("SM Global Direct Out Follow Mute", DIRECT_OUT_READ_SIGNAL_EVERY,
                                             true, this);

    // Both connections are made before Link, so that a source value arriving on linking finds its
    // slot.
    connect(this, &cDirectOutFormBackend::sourceIndexChanged, this, &cDirectOutFormBackend::SetSourcePoint);
    connect(mSource, &cQtIntegerSwitchDriver::ValueChanged, this, &cDirectOutFormBackend::SetSourceIndex);

    const std::string path = std::string(mPrefix) + OBJECT_NAME;
    mSource->Link(path.c_str(), SOURCE_PARAM, 0, 1, true);
    mFollowAll->Link(path.c_str(), FOLLOW_ALL_PARAM, 0, 1, true);
    mFollowFader->Link(path.c_str(), FOLLOW_FADER_PARAM, 0, 1, true);
    mFollowMute->Link(path.c_str(), FOLLOW_MUTE_PARAM, 0, 1, true);
}

cDirectOutFormBackend::~cDirectOutFormBackend() = default;

QStringList cDirectOutFormBackend::sourcePoints() const
{
    QStringList names;
    for (const sSourcePoint& point : mSourcePoints)
        names << QString::fromLatin1(point.mName);
    return names;
}

void cDirectOutFormBackend::setSourceIndex(int index)
{
    if (index < 0 || index >= NUMBER_OF_SOURCE_POINTS) {
        TRACE_ERR("Direct output source index %d outside 0-%d", index, NUMBER_OF_SOURCE_POINTS - 1);
        return;
    }
    if (index == mSourceIndex)
        return;
    // The index must be stored before the signal, because SetSourcePoint takes no argument and
    // reads mSourceIndex.
    mSourceIndex = index;
    emit sourceIndexChanged();
}

void cDirectOutFormBackend::SetSourcePoint()
{
    // After DestroyDrivers mSource is null: the position can still change, but nothing is written.
    if (mSource && mSourceIndex >= 0 && mSourceIndex < NUMBER_OF_SOURCE_POINTS)
        mSource->SetValue(mSourcePoints[mSourceIndex].mValue);
}

void cDirectOutFormBackend::SetSourceIndex(int value)
{
    // Value 4 finds position 3; value 1 matches no entry, so no signal is raised.
    for (int i = 0; i < NUMBER_OF_SOURCE_POINTS; ++i) {
        if (mSourcePoints[i].mValue == value) {
            mSourceIndex = i;
            emit sourceIndexChanged();
            return;
        }
    }
}

void cDirectOutFormBackend::DestroyDrivers()
{
    // The null tests make a second call do nothing, since the pointers are cleared at the end.
    for (cQtBooleanSwitchDriver* driver : {mFollowAll, mFollowFader, mFollowMute})
        if (driver)
            driver->DestroyDriver();
    if (mSource)
        mSource->DestroyDriver();
    // The driver objects themselves go with the backend, which the manager
    // deletes later: QML may still hold them until then.
    mFollowAll = nullptr;
    mFollowFader = nullptr;
    mFollowMute = nullptr;
    mSource = nullptr;
}
