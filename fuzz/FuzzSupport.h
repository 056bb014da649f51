// Set-up shared by the fuzz targets that run unit objects in-process: the
// silenced application object, the scratch folder and message delivery.
#pragma once

#include "Syscall.h"
#include "TBNetTypes.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "cTBNetMessage.h"

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

inline void Quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// Silences Qt's messages (libFuzzer reports on standard error) and makes the
// process's application object, named `name`. Called once per process; the
// object lives until the process ends.
inline QCoreApplication* StartApplication(const char* name)
{
    qInstallMessageHandler(Quiet);
    static std::string stored(name);
    static int argc = 1;
    static char* argv[] = {&stored[0], nullptr};
    return new QCoreApplication(argc, argv);
}

// The process's own scratch folder (absolute), made by FuzzSetup.cpp before
// any other initialiser runs; it is also HOME, TMPDIR and the working
// folder, and is removed at exit.
const char* ScratchFolder();

// Removes the folder `path` and everything below it (links not followed).
void RemoveTree(const char* path);

// Older form, for targets that still name a folder of their own: turns the
// mkdtemp pattern `folder` into a fresh folder, removed at exit; aborts when
// it cannot. New targets use ScratchFolder().
inline void MakeScratchFolder(char* folder)
{
    if (!mkdtemp(folder))
        abort();
    static std::vector<char*> folders;
    if (folders.empty())
        atexit([] {
            for (char* f : folders)
                RemoveTree(f);
        });
    folders.push_back(folder);
}

// Older form: MakeScratchFolder, then HOME points there (call from a
// constructor(101) function). New targets need nothing: HOME is the
// scratch folder already.
inline void UseScratchHome(char* folder)
{
    MakeScratchFolder(folder);
    setenv("HOME", folder, 1);
}

// A subscription an input asks for with the registry (handle 0) as the
// subscriber would have the block send the registry's own requests (the
// message-pool dump among them) as informs: the subscriber goes to a handle
// nobody holds instead. Payload: word 0, subscriber handle, method, source
// method, two flag bytes.
inline void KeepAwayFromRegistry(cTBNetMessage& message)
{
    if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST && message.GetLength() >= 4
        && message.GetDataBufferUWORD(2) == REGISTRY_HANDLE)
        message.SetDataBufferUWORD(0x7776, 2);
}

// Posts `message` (method already set) to `destination` as a local message
// from `source` and runs the router once.
inline void Deliver(cTBNetMessage& message, UWORD destination, UWORD source = 0x7777)
{
    message.mConnectionId = 0;
    message.mDestination = destination;
    message.mSource = source;
    KeepAwayFromRegistry(message);
    gRegistryRouter->PostLocalMessage(message);
    gRegistryRouter->SyscallPoll();
}

// Makes `subscriber` receive parameter `sourceMethod` of `source` as
// `method`, as a local add-to-inform-list request.
inline void Subscribe(cNetObject& source, UWORD sourceMethod, cNetObject& subscriber, UWORD method)
{
    cTBNetMessage link(LINK_PAYLOAD_LENGTH);
    link.SetDataBufferUWORD(0, 0);
    link.SetDataBufferUWORD(subscriber.GetHandle(), 2);
    link.SetDataBufferUWORD(method, 4);
    link.SetDataBufferUWORD(sourceMethod, 6);
    link.SetDataBufferUBYTE(0, 8);
    link.SetDataBufferUBYTE(0, 9);
    link.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
    Deliver(link, source.GetHandle(), subscriber.GetHandle());
}

} // namespace fuzz
