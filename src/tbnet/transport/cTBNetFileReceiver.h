#pragma once
// A named net object that stores the files sent to it (method 256) in its
// folder, one at a time, answering each message M_REPLY_OK or M_REPLY_FAIL
// to the sender's connection and handle. Runs on the syscall thread.

#include "cNetObject.h"

#include <QDir>

class cTBNetFileTransfer;

class cTBNetFileReceiver : public cNetObject
{
public:
    static constexpr UWORD FILE_METHOD = 256;

    cTBNetFileReceiver(const char* objectName, const QString& folderPath);
    ~cTBNetFileReceiver() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void SendReply(cTBNetMessage& message, bool ok);

private:
    QDir mFolder;
    cTBNetFileTransfer* mTransfer = nullptr;
};
