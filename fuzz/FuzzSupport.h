// Set-up shared by the fuzz targets that run unit objects in-process: the
// silenced application object, scratch folders and message delivery.
#pragma once

#include "DiskUtilities.h"
#include "Syscall.h"
#include "TBNetTypes.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "cTBNetMessage.h"

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <string>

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

// Turns the mkdtemp pattern `folder` into a fresh folder; aborts when it
// cannot, so nothing is ever written outside a scratch folder.
inline void MakeScratchFolder(char* folder)
{
    if (!mkdtemp(folder))
        abort();
}

inline char*& ScratchHome()
{
    static char* home = nullptr;
    return home;
}

inline void RemoveScratchHome()
{
    RecursivelyRemoveDirectory(QString::fromLocal8Bit(ScratchHome()));
}

// File locations read HOME during static initialisation: call from a
// constructor(101) function of the target so HOME points at the fresh folder
// `folder` (a mkdtemp pattern) before any other initialiser runs. The folder
// is removed at exit.
inline void UseScratchHome(char* folder)
{
    MakeScratchFolder(folder);
    setenv("HOME", folder, 1);
    unsetenv("XDG_DATA_HOME");
    ScratchHome() = folder;
    atexit(RemoveScratchHome);
}

// Posts `message` (method already set) to `destination` as a local message
// from `source` and runs the router once.
inline void Deliver(cTBNetMessage& message, UWORD destination, UWORD source = 0x7777)
{
    message.mConnectionId = 0;
    message.mDestination = destination;
    message.mSource = source;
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
