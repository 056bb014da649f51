/*
 * Rebuilds files from a run of messages: the first FILE_METHOD message makes a transfer, later
 * ones are unpacked into the same one, and completion drops it so that the next message starts
 * afresh.
 */
#include "cTBNetFileReceiver.h"

#include "cTBNetFileTransfer.h"

cTBNetFileReceiver::cTBNetFileReceiver(const char* objectName, const QString& folderPath)
    : cNetObject(objectName, 0, false, false)
    , mFolder(folderPath)
{
}

cTBNetFileReceiver::~cTBNetFileReceiver()
{
    Unregister();
    delete mTransfer;
}

void cTBNetFileReceiver::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != FILE_METHOD) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!mTransfer)
        mTransfer = cTBNetFileTransfer::Construct();
    const bool ok = mTransfer->UnpackMessage(message, mFolder, QString());
    SendReply(message, ok);
    // Tested whatever the reply was: a failed message alone does not end the transfer.
    if (mTransfer->IsComplete()) {
        delete mTransfer;
        mTransfer = nullptr;
    }
}

void cTBNetFileReceiver::SendReply(cTBNetMessage& message, bool ok)
{
    SendSystemMessage(message.mConnectionId, message.mSource, ok ? M_REPLY_OK : M_REPLY_FAIL);
}
