#pragma once
// Parameter messages to the in-process unit's objects, and writing to and
// watching those objects by name as another client would: a probe net
// object sends them parameter messages and subscribes to their parameters,
// and the registry delivers at once (the test's thread plays the syscall
// thread).

#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "cTBNetMessage.h"

#include <QByteArray>
#include <QtTest>

#include <cstring>

// A local message from source to method of destination carrying payload.
// The unit tests' files keep no copies of these two: a unity batch puts
// them beside this header, and lookup by the arguments' types would then
// find both.
inline cTBNetMessage Message(UWORD destination, UWORD source, UWORD method, const QByteArray& payload)
{
    cTBNetMessage m(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = 0;
    m.mDestination = destination;
    m.mSource = source;
    m.mMethod = method;
    return m;
}

// The bytes a message carries.
inline QByteArray Payload(const cTBNetMessage& m)
{
    return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
}

// Sends payload to method of the named object as from, and delivers it and
// what it set off. Fails the test when there is no such object.
inline void WriteParam(const cProbeObject& from, const char* object, UWORD method, const QByteArray& payload)
{
    cNetObject* target = gRegistryRouter->FindObjectByName(object);
    QVERIFY2(target, object);
    PostAndPoll(Message(target->GetHandle(), from.GetHandle(), method, payload));
    Poll();
}

// Subscribes watcher to method of the named object and forgets what the
// watcher received so far (the subscription's first value among it). Fails
// the test when there is no such object.
inline void WatchParam(cProbeObject& watcher, const char* object, UWORD method)
{
    cNetObject* target = gRegistryRouter->FindObjectByName(object);
    QVERIFY2(target, object);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, target->GetHandle(), 0, watcher.GetHandle(), method,
                                method, 0, 0));
    Poll();
    watcher.mReceived.clear();
}
