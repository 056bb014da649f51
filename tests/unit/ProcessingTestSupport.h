#pragma once
// Small helpers of the processing-block tests: sending a payload to a net
// object from a probe, reading what a probe was informed, subscribing a
// probe, and (from LinkQueueSupport.h) the system builder's waiting link
// commands as text.

#include "LinkQueueSupport.h"
#include "TBNetTestSupport.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstring>

// Delivers method with payload to object as coming from sender.
inline void SendTo(cNetObject& object, cNetObject& sender, UWORD method, const QByteArray& payload)
{
    cTBNetMessage m(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = 0;
    m.mDestination = object.GetHandle();
    m.mSource = sender.GetHandle();
    m.mMethod = method;
    PostAndPoll(m);
}

inline QByteArray Word(int value)
{
    return QByteArray() + char((value >> 8) & 0xFF) + char(value & 0xFF);
}

inline QByteArray Byte(int value)
{
    return QByteArray(1, char(value));
}

inline QByteArray PayloadOf(const cTBNetMessage& m)
{
    return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
}

// Payloads the probe received with method, oldest first.
inline QList<QByteArray> Received(const cProbeObject& probe, UWORD method)
{
    QList<QByteArray> out;
    for (const cTBNetMessage& m : probe.mReceived)
        if (m.mMethod == method)
            out << PayloadOf(m);
    return out;
}

// The methods the probe received, in order, parameters only.
inline QList<int> ReceivedMethods(const cProbeObject& probe)
{
    QList<int> out;
    for (const cTBNetMessage& m : probe.mReceived)
        if (m.mMethod >= PARAMETER_BASE)
            out << m.mMethod;
    return out;
}

// Subscribes probe to parameter method of object (same method at the probe).
inline void Subscribe(cNetObject& object, cProbeObject& probe, UWORD method)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), 0, probe.GetHandle(), method,
                                method, 0, 0));
}

// The asker's reply to method 11 (the last message it received).
inline QByteArray StatusOf(cNetObject& object, cProbeObject& asker)
{
    asker.mReceived.clear();
    SendTo(object, asker, M_ALL_GET_CURRENT_STORE, QByteArray());
    return asker.mReceived.empty() ? QByteArray() : PayloadOf(asker.mReceived.back());
}
