/*
 * Supplies fake audio services with fixed sets of channel backends, and helpers that drive the
 * object network by hand. Tests set up state through the setters, send messages with AudioTick or
 * Deliver, then read what a probe received with TakeMethod or CountLinks. Nothing is delivered in
 * the background: messages and queued Qt events move when the helpers pump them.
 */
#include "AudioTestSupport.h"

#include <cstdio>

cFakeAudioServices::cFakeAudioServices(int numberOfZones)
    : mNumberOfZones(numberOfZones)
{
    // All 64 inputs and zones are made whatever numberOfZones says; that figure is only stored.
    // Names count from 1 and indices from 0, so index 0 is "In 1".
    for (int i = 0; i < 64; ++i) {
        mInputs << new cFakeChannelBackend(QStringLiteral("In %1").arg(i + 1), i, this);
        mZones << new cFakeChannelBackend(QStringLiteral("Zone %1").arg(i + 1), i, this);
    }
}

void cFakeAudioServices::SetConnectedUnitPath(char* destination, const char* objectName)
{
    // With a unit host set, the object name is prefixed by it and a slash; without one, the bare
    // name is used.
    if (mUnitHost.isEmpty())
        snprintf(destination, PATH_SIZE, "%s", objectName);
    else
        snprintf(destination, PATH_SIZE, "%s/%s", mUnitHost.constData(), objectName);
}

QObject* cFakeAudioServices::InputChannelBackendObject(int index) const
{
    return index >= 0 && index < mInputs.size() ? mInputs[index] : nullptr;
}

QObject* cFakeAudioServices::ZoneChannelBackendObject(int index) const
{
    return index >= 0 && index < mZones.size() ? mZones[index] : nullptr;
}

bool cFakeAudioServices::ZoneIsXOverWay(int index, int* zone, int* way) const
{
    // When the index has no entry, zone and way are left unwritten, so callers must look at the
    // result first.
    const auto it = mXOverWays.constFind(index);
    if (it == mXOverWays.constEnd())
        return false;
    *zone = it.value().first;
    *way = it.value().second;
    return true;
}

void cFakeAudioServices::SetNumberOfZones(int zones)
{
    mNumberOfZones = zones;
    emit numberOfZonesChanged();
}

void cFakeAudioServices::SetInputStereo(int leftChannel)
{
    // The right-hand partner is the next channel, so leftChannel must lie in 0 to 62. The flags
    // are only set here, and no signal is emitted.
    mInputs[leftChannel]->mStereoLHS = true;
    mInputs[leftChannel + 1]->mStereoRHS = true;
}

void cFakeAudioServices::SetZoneStereo(int leftZone)
{
    mZones[leftZone]->mStereoLHS = true;
    mZones[leftZone + 1]->mStereoRHS = true;
}

#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>

void AudioSettle()
{
    // Handling a message can queue Qt events, and those can post further messages, so the two are
    // pumped in turn. Twelve rounds bound the wait; a longer chain needs another call.
    for (int i = 0; i < 12; ++i) {
        Poll();
        QCoreApplication::sendPostedEvents();
    }
}

void AudioTick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    gRegistryRouter->PostLocalMessage(tick);
    AudioSettle();
}

void Deliver(const cNetObject& source, const cNetObject& target, UWORD method, const QByteArray& payload)
{
    // The length is a UWORD, so a payload can hold at most 65535 bytes.
    cTBNetMessage message(UWORD(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        message.SetDataBufferUBYTE(UBYTE(payload[i]), i);
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = target.GetHandle();
    message.mSource = source.GetHandle();
    message.mMethod = method;
    PostAndPoll(message);
    // Runs one round only; follow with AudioSettle when the delivery sets off further exchanges.
    QCoreApplication::sendPostedEvents();
}

QList<QByteArray> TakeMethod(cProbeObject& probe, UWORD method)
{
    QList<QByteArray> taken;
    std::vector<cTBNetMessage> kept;
    for (const cTBNetMessage& message : probe.mReceived) {
        if (message.mMethod == method)
            taken << QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
        else
            kept.push_back(message);
    }
    // Taken messages leave the probe and the others stay in order, so a second call returns only
    // what has arrived since.
    probe.mReceived = kept;
    return taken;
}

int CountLinks(const cProbeObject& probe, UWORD param)
{
    int count = 0;
    for (const cTBNetMessage& message : probe.mReceived) {
        // Link payload: the subscriber's destination method at 4, the
        // source method (the probe's parameter) at 6.
        if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST && message.HasBytes(6, 2) &&
            message.GetDataBufferUWORD(6) == param)
            ++count;
    }
    return count;
}
