#include "cNetObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cAudioDriver.h"
#include "cRegistryRouter.h"

#include <algorithm>
#include <vector>

cNetObject::cNetObject(const char* name, UWORD numberOfParameters, bool scanForTick,
                       bool scanForTock)
    : mNumberOfParameters(numberOfParameters)
    , mTickScanned(scanForTick)
{
    if (numberOfParameters > MAX_NUMBER_OF_PARAMETERS)
        TRACE_ERR("%s - NumberOfParameters  = 0x%X, exceeds maximum", name ? name : "",
                  unsigned(numberOfParameters));

    if (mNumberOfParameters > 0) {
        mInformLists = new sInformEntry*[mNumberOfParameters];
        for (UWORD i = 0; i < mNumberOfParameters; ++i)
            mInformLists[i] = nullptr;
    }

    if (gRegistryRouter) {
        gRegistryRouter->RegisterNetworkObject(this, name ? name : "");
        if (scanForTick)
            gRegistryRouter->AddObjectToScan(this);
        if (scanForTock)
            gRegistryRouter->AddObjectToTockScan(this);
    } else {
        TRACE_ERR("No registry for net object %s", name ? name : "");
    }
    mRegistered = true;
}

cNetObject::~cNetObject()
{
    if (mRegistered)
        TRACE_ERR("This object (%s) should have been unregistered by now", NameForTrace());
    FreeInformLists();
    while (mDeleteList) {
        sDeleteEntry* next = mDeleteList->mNext;
        delete mDeleteList;
        mDeleteList = next;
    }
}

void cNetObject::YourHandleIs(UWORD handle, const char* name)
{
    mHandle = handle;
    mSystemMessage.mSource = handle;
    mName = name;
}

void cNetObject::Unregister()
{
    if (mRegistered) {
        if (gRegistryRouter)
            gRegistryRouter->UnRegisterNetworkObject(this);
        mRegistered = false;
    }
    // Method 9 goes to every object linked with this one, either way: the
    // objects that inform it (its delete list) drop their inform entries
    // for it, and its own subscribers drop their delete entries for it (and
    // any inform entries they hold for it). Without the second half a
    // subscriber kept a delete entry for every source that ever informed
    // it, and the source's handle stayed named after its end. Each
    // (connection, handle) hears it once, in key order.
    std::vector<ULONG> linked;
    auto key = [](UWORD connectionId, UWORD handle) { return ULONG(connectionId) << 16 | handle; };
    while (mDeleteList) {
        sDeleteEntry* entry = mDeleteList;
        mDeleteList = entry->mNext;
        linked.push_back(key(entry->mConnectionId, entry->mHandle));
        delete entry;
    }
    if (mInformLists)
        for (UWORD i = 0; i < mNumberOfParameters; ++i)
            for (sInformEntry* e = mInformLists[i]; e; e = e->mNext)
                linked.push_back(key(e->mConnectionId, e->mHandle));
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    for (ULONG k : linked)
        SendSystemMessage(UWORD(k >> 16), UWORD(k & 0xFFFF), M_OBJECT_DELETED);
    FreeInformLists();
}

void cNetObject::FreeInformLists()
{
    if (!mInformLists)
        return;
    for (UWORD i = 0; i < mNumberOfParameters; ++i) {
        sInformEntry* entry = mInformLists[i];
        while (entry) {
            sInformEntry* next = entry->mNext;
            delete entry;
            entry = next;
        }
    }
    delete[] mInformLists;
    mInformLists = nullptr;
}

void cNetObject::SendSystemMessage(UWORD connectionId, UWORD handle, UWORD method)
{
    mSystemMessage.SetLength(0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = method;
    SyscallSendMessage(mSystemMessage);
}

void cNetObject::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_OBJECT_ADD_TO_INFORM_LIST:
        AddObjectToInformList(message);
        break;
    case M_OBJECT_REMOVE_FROM_INFORM_LIST:
        RemoveObjectFromInformList(message);
        break;
    case M_OBJECT_ADD_TO_DELETE_LIST:
        AddObjectToDeleteList(message);
        break;
    case M_OBJECT_DELETED:
        ObjectDeleted(message);
        break;
    case M_OBJECT_REMOVE_FROM_DELETE_LIST:
        DecrementDeleteListRefCount(message);
        break;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        TRACE("NYI - M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE for %s on %d", NameForTrace(),
              int(message.mMethod));
        SendSystemMessage(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        break;
    case M_ALL_RELATIVE_UPDATE_CURRENT_STORE:
        TRACE("NYI - M_ALL_RELATIVE_UPDATE_CURRENT_STORE for %s on %d", NameForTrace(),
              int(message.mMethod));
        SendSystemMessage(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        break;
    default:
        TRACE("Unknown Method: %d  Source: %d, ConnId: %d ObjectName: \"%s\", mHandle = %d",
              int(message.mMethod), int(message.mSource), int(message.mConnectionId),
              NameForTrace(), int(mHandle));
        break;
    }
}

void cNetObject::ActionTick()
{
    TRACE("Object %s, scanned with no ActionTick?", NameForTrace());
}

void cNetObject::RequestTick()
{
    if (mTickScanned && gRegistryRouter)
        gRegistryRouter->RequestTick(this);
}

void cNetObject::IdleUntilTickRequested()
{
    if (mTickScanned && gRegistryRouter)
        gRegistryRouter->IdleFromTick(this);
}

void cNetObject::ActionTock()
{
    TRACE("Object %s, tock scanned with no ActionTock?", NameForTrace());
}

void cNetObject::ConnectionTerminated(UWORD connectionId, bool)
{
    if (mInformLists) {
        for (UWORD i = 0; i < mNumberOfParameters; ++i) {
            sInformEntry** link = &mInformLists[i];
            while (*link) {
                sInformEntry* entry = *link;
                if (entry->mConnectionId == connectionId) {
                    *link = entry->mNext;
                    delete entry;
                } else {
                    link = &entry->mNext;
                }
            }
        }
    }
    sDeleteEntry** link = &mDeleteList;
    while (*link) {
        sDeleteEntry* entry = *link;
        if (entry->mConnectionId == connectionId) {
            *link = entry->mNext;
            delete entry;
        } else {
            link = &entry->mNext;
        }
    }
}

void cNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD, UWORD sourceMethod)
{
    TRACE("UpdateNewObject needs overloading to enable sync-up");
    TRACE("Object Name: \"%s\" SourceMethod: 0x%X, Destination Handle: 0x%X  ConnectionId: %d",
          NameForTrace(), unsigned(sourceMethod), unsigned(handle), int(connectionId));
    if (sourceMethod >= NON_PARAMETER_BASE && sourceMethod < PARAMETER_BASE)
        TRACE("NON_PARAMETER_BASE Adjusted SourceMethod: %d,", int(sourceMethod - NON_PARAMETER_BASE));
    else if (sourceMethod >= PARAMETER_BASE)
        TRACE("PARAMETER_BASE Adjusted SourceMethod: %d,", int(sourceMethod - PARAMETER_BASE));
}

void cNetObject::AddObjectToInformList(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, LINK_PAYLOAD_LENGTH)) {
        TRACE_ERR("Subscription to %s dropped: payload of %d bytes, %d needed", NameForTrace(),
                  int(message.GetLength()), int(LINK_PAYLOAD_LENGTH));
        return;
    }
    const UWORD connectionId = message.GetDataBufferUWORD(0);
    const UWORD handle = message.GetDataBufferUWORD(2);
    const UWORD destinationMethod = message.GetDataBufferUWORD(4);
    const UWORD sourceMethod = message.GetDataBufferUWORD(6);
    const UBYTE datagram = message.GetDataBufferUBYTE(8);
    const UBYTE sync = message.GetDataBufferUBYTE(9);
    const UWORD index = UWORD(sourceMethod - PARAMETER_BASE);

    if (index >= mNumberOfParameters || !mInformLists) {
        TRACE("Add Parameter out of range Object Name: \"%s\" Parameter: %d, mNumberOfParameters: %d",
              NameForTrace(), int(index), int(mNumberOfParameters));
        TRACE("ConnectionId: %d, Handle: %d, DestinationMethod: 0x%X, SourceMethod: 0x%X",
              int(connectionId), int(handle), unsigned(destinationMethod), unsigned(sourceMethod));
        return;
    }

    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext) {
        if (e->mConnectionId == connectionId && e->mHandle == handle
            && e->mDestinationMethod == destinationMethod)
            return;
    }

    mInformLists[index] =
        new sInformEntry{connectionId, handle, destinationMethod, datagram, mInformLists[index]};
    SendSystemMessage(connectionId, handle, M_OBJECT_ADD_TO_DELETE_LIST);

    if (sync)
        UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}

void cNetObject::RemoveObjectFromInformList(const cTBNetMessage& message)
{
    // Bytes 8 and 9 are not read for an unsubscription.
    if (!message.HasBytes(0, 8)) {
        TRACE_ERR("Unsubscription from %s dropped: payload of %d bytes, 8 needed", NameForTrace(),
                  int(message.GetLength()));
        return;
    }
    const UWORD connectionId = message.GetDataBufferUWORD(0);
    const UWORD handle = message.GetDataBufferUWORD(2);
    const UWORD destinationMethod = message.GetDataBufferUWORD(4);
    const UWORD sourceMethod = message.GetDataBufferUWORD(6);
    const UWORD index = UWORD(sourceMethod - PARAMETER_BASE);

    if (index >= mNumberOfParameters || !mInformLists) {
        TRACE("Remove Parameter out of range Object Name: \"%s\" Parameter: %d Adjusted: %d, mNumberOfParameters: %d",
              NameForTrace(), int(sourceMethod), int(index), int(mNumberOfParameters));
        TRACE("ConnectionId: %d, Handle: %d, Method: %d", int(connectionId), int(handle),
              int(destinationMethod));
        return;
    }

    sInformEntry** link = &mInformLists[index];
    while (*link) {
        sInformEntry* e = *link;
        if (e->mConnectionId == connectionId && e->mHandle == handle
            && e->mDestinationMethod == destinationMethod) {
            *link = e->mNext;
            delete e;
            SendSystemMessage(connectionId, handle, M_OBJECT_REMOVE_FROM_DELETE_LIST);
            return;
        }
        link = &e->mNext;
    }
}

void cNetObject::AddObjectToDeleteList(const cTBNetMessage& message)
{
    for (sDeleteEntry* e = mDeleteList; e; e = e->mNext) {
        if (e->mConnectionId == message.mConnectionId && e->mHandle == message.mSource) {
            ++e->mReferenceCount;
            return;
        }
    }
    mDeleteList = new sDeleteEntry{message.mConnectionId, message.mSource, 1, mDeleteList};
}

void cNetObject::DecrementDeleteListRefCount(const cTBNetMessage& message)
{
    sDeleteEntry** link = &mDeleteList;
    while (*link) {
        sDeleteEntry* e = *link;
        if (e->mConnectionId == message.mConnectionId && e->mHandle == message.mSource) {
            if (--e->mReferenceCount == 0) {
                *link = e->mNext;
                delete e;
            }
            return;
        }
        link = &e->mNext;
    }
}

void cNetObject::ObjectDeleted(const cTBNetMessage& message)
{
    const UWORD connectionId = message.mConnectionId;
    const UWORD handle = message.mSource;
    if (mInformLists) {
        for (UWORD i = 0; i < mNumberOfParameters; ++i) {
            sInformEntry** link = &mInformLists[i];
            while (*link) {
                sInformEntry* e = *link;
                if (e->mConnectionId == connectionId && e->mHandle == handle) {
                    *link = e->mNext;
                    delete e;
                } else {
                    link = &e->mNext;
                }
            }
        }
    }
    sDeleteEntry** link = &mDeleteList;
    while (*link) {
        sDeleteEntry* e = *link;
        if (e->mConnectionId == connectionId && e->mHandle == handle) {
            *link = e->mNext;
            delete e;
            return;
        }
        link = &e->mNext;
    }
}

UWORD cNetObject::GetDeleteListCount(UWORD connectionId, UWORD handle) const
{
    for (sDeleteEntry* e = mDeleteList; e; e = e->mNext)
        if (e->mConnectionId == connectionId && e->mHandle == handle)
            return e->mReferenceCount;
    return 0;
}

size_t cNetObject::GetDeleteListLength() const
{
    size_t length = 0;
    for (sDeleteEntry* e = mDeleteList; e; e = e->mNext)
        ++length;
    return length;
}

void cNetObject::InformOtherObjects(const cTBNetMessage& message)
{
    if (!mInformLists)
        return;
    const UWORD index = UWORD(message.mMethod - PARAMETER_BASE);
    if (index >= mNumberOfParameters || !mInformLists[index])
        return;

    mInformMessage = message;
    mInformMessage.mSource = mHandle;
    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext) {
        if (e->mHandle == message.mSource && e->mConnectionId == message.mConnectionId)
            continue;
        mInformMessage.mConnectionId = e->mConnectionId;
        mInformMessage.mDestination = e->mHandle;
        mInformMessage.mMethod = e->mDestinationMethod;
        if (e->mDatagram)
            SyscallSendDatagramMessage(mInformMessage);
        else
            SyscallSendMessage(mInformMessage);
    }
}

void cNetObject::InformObjectsOnConnection(const cTBNetMessage& message, UWORD connectionId)
{
    if (!mInformLists || connectionId == INVALID_CONNECTION)
        return;
    const UWORD index = UWORD(message.mMethod - PARAMETER_BASE);
    if (index >= mNumberOfParameters)
        return;
    mInformMessage = message;
    mInformMessage.mSource = mHandle;
    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext) {
        if (e->mConnectionId != connectionId)
            continue;
        mInformMessage.mConnectionId = e->mConnectionId;
        mInformMessage.mDestination = e->mHandle;
        mInformMessage.mMethod = e->mDestinationMethod;
        if (e->mDatagram)
            SyscallSendDatagramMessage(mInformMessage);
        else
            SyscallSendMessage(mInformMessage);
    }
}

UWORD cNetObject::GetNumberOfInformListItems(UWORD method) const
{
    const UWORD index = UWORD(method - PARAMETER_BASE);
    if (method < PARAMETER_BASE || index >= mNumberOfParameters) {
        TRACE("Parameter out of range Object Name: \"%s\" Parameter: %d", NameForTrace(),
              int(method) - int(PARAMETER_BASE));
        return 0;
    }
    if (!mInformLists)
        return 0;
    UWORD count = 0;
    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext)
        ++count;
    return count;
}

cAudioDriver::~cAudioDriver()
{
    if (mNetObject)
        TRACE_ERR("ERROR - The audio object should have been destroyed by now");
}

void cAudioDriver::RequestNetObjectTick()
{
    if (mNetObject)
        mNetObject->RequestTick();
}

void cAudioDriver::DestroyAudioObject()
{
    delete mNetObject;
    mNetObject = nullptr;
}
