/*
 * Finds or makes the PEQ interface of a channel, and plays a second client that sends parameters
 * to the unit's objects and records what comes back. Outgoing calls resolve an object name to a
 * handle and pass through Send; incoming messages land in EntrypointMessage, which files them
 * under a mutex for the query methods to read. The record is not emptied by reading, so counts and
 * lists keep growing over the observer's life. The page support class makes that observer on
 * demand and gives it up in Release.
 */
#include "PEQTestSupport.h"

#include "AppTestSupport.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "cTBNetMessage.h"
#include "editors/cGEQFormBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <QQmlEngine>

#include <cstdio>

cPEQBandDriverInterface* MakePEQInterface(cSystemManager& manager,
                                          cPEQBandDriverInterface::ePEQLocation location,
                                          int channel, int way, bool assign)
{
    // The channel backends name theirs "Input" or "Zone"; a zone's second
    // PEQs are its GEQ forms' own, and any other interface a test makes
    // needs a name of its own beside them.
    char kind[32];
    if (location == cPEQBandDriverInterface::PEQ_LOCATION_INPUT)
        std::snprintf(kind, sizeof kind, "Input");
    else if (location == cPEQBandDriverInterface::PEQ_LOCATION_ZONE)
        std::snprintf(kind, sizeof kind, "Zone");
    else if (way < 0)
        std::snprintf(kind, sizeof kind, "Zone Second");
    else
        std::snprintf(kind, sizeof kind, "Zone Second Way %02d", way + 1);
    // Numbers in the name count from 1: channel 0 with way 4 of a second PEQ gives "SM PEQ
    // INTERFACE Zone Second Way 05 01". The name serves only the interface made at the end; a
    // backend's own interface is returned without it.
    char seekName[64];
    std::snprintf(seekName, sizeof seekName, "SM PEQ INTERFACE %s %02d", kind, channel + 1);
    cSyscallPollLocker lock;
    // An input or zone backend owns its interface (its parent).
    if (location == cPEQBandDriverInterface::PEQ_LOCATION_INPUT
        || (location == cPEQBandDriverInterface::PEQ_LOCATION_ZONE && way < 0)) {
        cPEQBandDriverInterface* own = nullptr;
        if (location == cPEQBandDriverInterface::PEQ_LOCATION_INPUT) {
            cInputChannelBackend* input = manager.inputChannelBackend(channel);
            own = input ? input->bandDriverInterface() : nullptr;
        } else {
            cZoneChannelBackend* zone = manager.zoneChannelBackend(channel);
            own = zone ? zone->bandDriverInterface() : nullptr;
        }
        // Null tells the caller that the channel has no backend; no substitute is made.
        if (!own)
            return nullptr;
        // Handed back unlinked, so that the next CreateAssignments links
        // every parameter afresh and the unit sends each value again.
        own->Hub()->Retarget(nullptr, false);
        if (assign)
            own->CreateAssignments();
        return own;
    }
    // A zone's second PEQs are its GEQ forms' own.
    if (location == cPEQBandDriverInterface::PEQ_LOCATION_ZONE_SECOND && way >= -1 && way < 4) {
        cZoneChannelBackend* zone = manager.zoneChannelBackend(channel);
        // Way -1 picks the zone's own form and 0 to 3 the crossover forms. The range check above
        // is what lets the last branch stand for way 3 alone.
        cGEQFormBackend* form = !zone                ? nullptr
                                : way < 0            ? zone->geqFormBackend()
                                : way == 0           ? zone->xover0GEQFormBackend()
                                : way == 1           ? zone->xover1GEQFormBackend()
                                : way == 2           ? zone->xover2GEQFormBackend()
                                                     : zone->xover3GEQFormBackend();
        cPEQBandDriverInterface* own = form ? form->peqBackend() : nullptr;
        if (!own)
            return nullptr;
        own->Hub()->Retarget(nullptr, false);
        if (assign)
            own->CreateAssignments();
        return own;
    }
    // No parent is given here, which is how a caller can tell that this one is theirs to delete.
    auto* peq = new cPEQBandDriverInterface(nullptr, manager, seekName, location, channel, way);
    if (assign)
        peq->CreateAssignments();
    return peq;
}

cPEQObserver::cPEQObserver(const char* name) : QObject(nullptr), cNetObject(name, PARAMETERS, false, false) {}

cPEQObserver::~cPEQObserver()
{
    // Leaves the registry while the mutex and the message store still exist: members are destroyed
    // before the cNetObject base, so leaving it to the base would be too late for them.
    cSyscallPollLocker lock;
    Unregister();
}

void cPEQObserver::EntrypointMessage(cTBNetMessage& message)
{
    // The bytes are copied, so the record does not depend on the message's buffer after this call.
    const QByteArray payload(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
    // Replies are sorted out before parameters: an OK reply replaces the stored status, a method
    // from PARAMETER_BASE up joins the record, and the rest goes to the base class, outside the
    // mutex.
    if (message.mMethod == M_REPLY_OK) {
        std::lock_guard<std::mutex> guard(mMutex);
        mStatus = payload;
        ++mStatusReplies;
        return;
    }
    if (message.mMethod >= PARAMETER_BASE) {
        std::lock_guard<std::mutex> guard(mMutex);
        mMessages.emplace_back(message.mMethod, payload);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

int cPEQObserver::handleOf(const QString& objectName) const
{
    cSyscallPollLocker lock;
    cNetObject* object = gRegistryRouter ? gRegistryRouter->FindObjectByName(objectName.toLatin1().constData()) : nullptr;
    return object ? object->GetHandle() : INVALID_HANDLE;
}

void cPEQObserver::Send(UWORD handle, UWORD method, const QByteArray& payload)
{
    cSyscallPollLocker lock;
    cTBNetMessage message;
    message.SetLength(UWORD(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        message.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
    message.mConnectionId = 0;
    message.mDestination = handle;
    message.mSource = GetHandle();
    message.mMethod = method;
    SyscallSendMessage(message);
}

void cPEQObserver::setParameter(const QString& objectName, int param, const QByteArray& payload)
{
    Send(UWORD(handleOf(objectName)), UWORD(param), payload);
}

void cPEQObserver::setUWORD(const QString& objectName, int param, int value)
{
    QByteArray payload;
    // High byte first, the order in which received() puts words together: 1000 goes out as 0x03
    // 0xE8. Bits above the low 16 are dropped.
    payload.append(char((value >> 8) & 0xFF)).append(char(value & 0xFF));
    setParameter(objectName, param, payload);
}

void cPEQObserver::setUBYTE(const QString& objectName, int param, int value)
{
    // Only the low eight bits are sent, so 300 arrives as 44 and -1 as 255.
    setParameter(objectName, param, QByteArray(1, char(value)));
}

void cPEQObserver::subscribe(const QString& objectName, int param)
{
    sParameterLinkingCommand command;
    // Source and destination use the same number, so changes arrive here under the number of the
    // unit object's parameter and received(param) finds them.
    command.mSourceParameter = UWORD(param);
    command.mDestinationParameter = UWORD(param);
    command.SetSourcePath(objectName.toLatin1().constData());
    command.SetDestinationPath(GetName());
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cPEQObserver::requestStatus(const QString& objectName)
{
    // The answer comes later through EntrypointMessage. Note statusReplies() before asking and
    // wait for it to rise, since lastStatus() holds the previous blob until then.
    Send(UWORD(handleOf(objectName)), M_ALL_GET_CURRENT_STORE, QByteArray());
}

QByteArray cPEQObserver::lastStatus() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mStatus;
}

int cPEQObserver::statusReplies() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mStatusReplies;
}

QList<int> cPEQObserver::received(int param) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    QList<int> values;
    // Shorter payloads are skipped and bytes past the second ignored. The UBYTE casts prevent sign
    // extension, so values are unsigned: 0xFF 0x9C reads as 65436, not -100.
    for (const auto& message : mMessages)
        if (message.first == param && message.second.size() >= 2)
            values << ((UBYTE(message.second.at(0)) << 8) | UBYTE(message.second.at(1)));
    return values;
}

QList<int> cPEQObserver::receivedUBYTE(int param) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    QList<int> values;
    // The size must be exactly one, which keeps word parameters out of this list.
    for (const auto& message : mMessages)
        if (message.first == param && message.second.size() == 1)
            values << UBYTE(message.second.at(0));
    return values;
}

QList<QByteArray> cPEQObserver::receivedPayloads(int param) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    QList<QByteArray> payloads;
    for (const auto& message : mMessages)
        if (message.first == param)
            payloads << message.second;
    return payloads;
}

QList<int> cPEQObserver::bandRecord(int band) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    // Version byte, then 28-byte records: gain at 20, frequency 22, Q 24,
    // type 26, bypass 27.
    const int base = 1 + 28 * band;
    if (mStatus.size() < base + 28)
        return QList<int>();
    auto word = [this](int at) { return (UBYTE(mStatus.at(at)) << 8) | UBYTE(mStatus.at(at + 1)); };
    // Gain alone is signed: 0xFF9C becomes -100 here, while frequency and Q stay unsigned words.
    return QList<int>{int(SWORD(word(base + 20))), word(base + 22), word(base + 24),
                      int(UBYTE(mStatus.at(base + 26))), int(UBYTE(mStatus.at(base + 27)))};
}

cObserverPageSupport::~cObserverPageSupport()
{
    Release();
}

QObject* cObserverPageSupport::observer()
{
    return &Observer();
}

cPEQObserver& cObserverPageSupport::Observer()
{
    // Made again if something asks after Release, so nothing should touch the observer once it has
    // been released for shutdown.
    if (!mObserver) {
        cSyscallPollLocker lock;
        mObserver = std::make_unique<cPEQObserver>(mObserverName);
        // The unique_ptr owns this parentless object; without the call QML could take it for its
        // own and garbage-collect it.
        QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
    }
    return *mObserver;
}

int cObserverPageSupport::payloadCount(int param)
{
    return int(Observer().receivedPayloads(param).size());
}

QList<int> cObserverPageSupport::lastPayload(int param)
{
    const QList<QByteArray> payloads = Observer().receivedPayloads(param);
    QList<int> bytes;
    // An empty result means either no payload yet or a latest payload without bytes; payloadCount
    // tells them apart.
    if (!payloads.isEmpty())
        for (char byte : payloads.last())
            bytes << int(quint8(byte));
    return bytes;
}

void cObserverPageSupport::Release()
{
    // Calling this twice is harmless, as the destructor does after an explicit release: resetting
    // an empty pointer does nothing.
    cSyscallPollLocker lock;
    mObserver.reset();
}
