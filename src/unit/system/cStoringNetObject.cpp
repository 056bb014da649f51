/*
 * Answers a change that was not kept by finding the sender's entry in the parameter's inform list
 * and sending the held value to the method registered there.
 */
#include "cStoringNetObject.h"

void cStoringNetObject::SyncSender(const cTBNetMessage& request)
{
    const UWORD index = UWORD(request.mMethod - PARAMETER_BASE);
    if (!mInformLists || request.mMethod < PARAMETER_BASE || index >= mNumberOfParameters)
        return;
    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext) {
        if (e->mHandle == request.mSource && e->mConnectionId == request.mConnectionId) {
            UpdateNewObject(e->mConnectionId, e->mHandle, e->mDestinationMethod, request.mMethod);
            return;
        }
    }
}
