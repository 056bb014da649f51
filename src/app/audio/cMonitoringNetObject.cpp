/*
 * Keeps track of which point in the signal path is being monitored, shares it with a linked object
 * on the connected unit and describes it as short text. A local choice is checked, sent out as
 * bytes and stored at once. A choice arriving as a message is decoded in EntrypointMessage and
 * passes through a queued signal before it is stored, so the members are written from this
 * object's own event loop. Both ways end in monitorPointChangedSignal, after which
 * monitoringPointInfo gives the new text.
 */
#include "audio/cMonitoringNetObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioBackendServices.h"
#include "cSystemBuilder.h"

#include <QVariant>

cMonitoringNetObject::cMonitoringNetObject(cAudioBackendServices& manager)
    : QObject(nullptr)
    , cNetObject("SM Monitoring", NUMBER_OF_PARAMETERS, false, false)
    , mManager(manager)
{
    // Queued even if the sender is on the same thread: EntrypointMessage never touches the members
    // itself, and the slot runs later in this object's thread.
    connect(this, &cMonitoringNetObject::monitorPointChangedSignalInternal, this,
            &cMonitoringNetObject::monitorPointChangedSlotInternal, Qt::QueuedConnection);
    // Without a builder the object still works locally; only the link to the unit is absent.
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s", GetName());
        return;
    }
    char unitPath[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(unitPath, "Monitor Manager");
    sParameterLinkingCommand command;
    // If either path is refused, no command is added to the list.
    if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(GetName()))
        return;
    // Both ends use the same parameter number, which is also the method that InformPoint sends and
    // EntrypointMessage accepts.
    command.mSourceParameter = PARAMETER_BASE;
    command.mDestinationParameter = PARAMETER_BASE;
    command.mSync = true;
    gSystemBuilder->AddLinkCommandToList(command, true);
}

cMonitoringNetObject::~cMonitoringNetObject()
{
    cSyscallPollLocker lock;
    Unregister();
}

void cMonitoringNetObject::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    deleteLater();
}

void cMonitoringNetObject::InformPoint(const UBYTE* bytes, UWORD length)
{
    // Held from filling to sending, since mInformMessage is a member reused for every call.
    cSyscallPollLocker lock;
    // The length comes first, so that the buffer has its size before the bytes are written: 4 for
    // a point, 1 for off.
    mInformMessage.SetLength(length);
    for (UWORD i = 0; i < length; ++i)
        mInformMessage.SetDataBufferUBYTE(bytes[i], i);
    // No single receiver is addressed; InformOtherObjects takes the message from here.
    mInformMessage.mConnectionId = INVALID_CONNECTION;
    mInformMessage.mDestination = INVALID_HANDLE;
    mInformMessage.mSource = GetHandle();
    mInformMessage.mMethod = PARAMETER_BASE;
    InformOtherObjects(mInformMessage);
    ++mSendCount;
}

void cMonitoringNetObject::SetMonitoringPoint(nMonitor::eMonitorSourcePoint point, int channelType, int firstChannel,
                                              int secondChannel)
{
    if (point == nMonitor::MONITOR_OFF) {
        ClearMonitoringPoint();
        return;
    }
    // The channels must fit one byte each, hence the limit of 255; a larger number would be cut to
    // another channel by the UBYTE casts below.
    if (!nMonitor::IsListenPoint(point) || channelType < CHANNEL_INPUT || channelType > CHANNEL_ZONE ||
        firstChannel < 0 || firstChannel > 255 || secondChannel < 0 || secondChannel > 255) {
        TRACE_ERR("%s: monitor point %d of channel type %d, channels %d and %d refused", GetName(), point,
                  channelType, firstChannel, secondChannel);
        return;
    }
    // Mono is expressed by naming the same channel twice: 4 and 4 is mono, 4 and 5 is stereo.
    const bool stereo = firstChannel != secondChannel;
    if (int(point) == mPoint && channelType == mChannelType && firstChannel == mChannel && stereo == mStereo)
        return;
    // This order is what EntrypointMessage reads back: point, type, first channel, second channel.
    const UBYTE bytes[4] = {UBYTE(point), UBYTE(channelType), UBYTE(firstChannel), UBYTE(secondChannel)};
    InformPoint(bytes, 4);
    // Stored directly after sending, without waiting for an answer, so getters are up to date when
    // the signal goes out.
    mPoint = point;
    mChannelType = channelType;
    mChannel = firstChannel;
    mStereo = stereo;
    mSecondChannel = secondChannel;
    emit monitorPointChangedSignal();
}

void cMonitoringNetObject::ClearMonitoringPoint()
{
    // Already off, so there is neither a message nor a signal.
    if (mPoint == POINT_OFF && mChannelType == CHANNEL_NONE && mChannel == -1 && !mStereo)
        return;
    // Off travels as a single byte, without type or channels.
    const UBYTE off = 0;
    InformPoint(&off, 1);
    mPoint = POINT_OFF;
    mChannelType = CHANNEL_NONE;
    mChannel = -1;
    mStereo = false;
    mSecondChannel = -1;
    emit monitorPointChangedSignal();
}

void cMonitoringNetObject::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("%s: empty monitor point dropped", GetName());
        return;
    }
    const int point = message.GetDataBufferUBYTE(0);
    // Tested before the length check below, which would drop the one-byte off message.
    if (point == POINT_OFF) {
        emit monitorPointChangedSignalInternal(POINT_OFF, CHANNEL_NONE, -1, false);
        return;
    }
    // Any other point needs three more bytes from position 1 on. Reading starts only after this
    // check.
    if (point > LAST_POINT || !message.HasBytes(1, 3)) {
        TRACE_ERR("%s: monitor point %d of %d bytes dropped", GetName(), point, int(message.GetLength()));
        return;
    }
    const int type = message.GetDataBufferUBYTE(1);
    const int first = message.GetDataBufferUBYTE(2);
    const int second = message.GetDataBufferUBYTE(3);
    // The second channel is reduced to a flag: bytes 4 and 5 give channel 4 in stereo, 4 and 4
    // give mono.
    emit monitorPointChangedSignalInternal(point, type, first, second != first);
}

void cMonitoringNetObject::monitorPointChangedSlotInternal(int Point, int ChannelType, int Channel, bool Stereo)
{
    mPoint = Point;
    mChannelType = ChannelType;
    mChannel = Channel;
    mStereo = Stereo;
    // The queued signal carries no second channel, so a received stereo point has -1 here, unlike
    // one set locally.
    mSecondChannel = -1;
    emit monitorPointChangedSignal();
}

QString cMonitoringNetObject::PointName(int point, bool zone, bool xOverWay)
{
    // Points 5, 6 and 13 are named by the kind of channel; for instance 13 is "Pre Fader" on an
    // input but "Post Fader" on a zone. Numbers outside 1 to 14 give an empty string, which the
    // caller leaves out.
    switch (point) {
    case 1: return QStringLiteral("Post Preamp");
    case 2: return QStringLiteral("Post Trim");
    case 3: return QStringLiteral("Post Gate");
    case 4: return QStringLiteral("Post Gate SC");
    case 5: return zone ? QStringLiteral("Post Insert") : QStringLiteral("Post Insert A");
    case 6: return xOverWay ? QStringLiteral("Post Filter") : QStringLiteral("Post PEQ");
    case 7: return QStringLiteral("Post Comp");
    case 8: return QStringLiteral("Post Comp SC");
    case 9: return QStringLiteral("Post Insert B");
    case 10: return QStringLiteral("Post GEQ/PEQ");
    case 11: return QStringLiteral("Post Delay");
    case 12: return QStringLiteral("Post AMM");
    case 13: return zone ? QStringLiteral("Post Fader") : QStringLiteral("Pre Fader");
    case 14: return QStringLiteral("Post Limiter");
    default: return QString();
    }
}

QString cMonitoringNetObject::monitoringPointInfo() const
{
    if (mPoint == POINT_OFF)
        return QStringLiteral("Off");
    // Types other than CHANNEL_INPUT are described as zones.
    const bool zone = mChannelType != CHANNEL_INPUT;
    int channel = mChannel;
    int way = -1;
    QString text;
    QObject* backend = nullptr;
    if (zone) {
        int ownerZone = -1;
        int ownerWay = -1;
        // A zone that serves as a crossover way is described by the zone
        // it belongs to and the way's number.
        if (mManager.ZoneIsXOverWay(channel, &ownerZone, &ownerWay)) {
            // From here on the number and name are those of the owning zone. If zone index 5 is
            // way 1 of zone index 2, named Hall, point 6 reads "Zn3(Hall)X2 Post Filter".
            channel = ownerZone;
            way = ownerWay;
        }
        backend = mManager.ZoneChannelBackendObject(channel);
        text = mStereo ? QStringLiteral("Zn%1/%2").arg(channel + 1).arg(channel + 2)
                       : QStringLiteral("Zn%1").arg(channel + 1);
    } else {
        backend = mManager.InputChannelBackendObject(channel);
        // Indexes start at 0 and the text at 1, so channel 4 reads "Ip5", or "Ip5/6" in stereo.
        text = mStereo ? QStringLiteral("Ip%1/%2").arg(channel + 1).arg(channel + 2)
                       : QStringLiteral("Ip%1").arg(channel + 1);
    }
    // A missing backend or an empty name only drops the part in brackets.
    const QString name = backend ? backend->property("name").toString() : QString();
    if (!name.isEmpty())
        text += QStringLiteral("(%1)").arg(name);
    // way stays -1 for inputs and ordinary zones, which therefore get no X suffix.
    if (way >= 0)
        text += QStringLiteral("X%1").arg(way + 1);
    const QString pointName = PointName(mPoint, zone, way >= 0);
    if (!pointName.isEmpty())
        text += QStringLiteral(" ") + pointName;
    return text;
}
