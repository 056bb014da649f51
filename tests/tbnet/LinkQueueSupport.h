#pragma once
// The system builder's waiting link commands as text, for tests that check
// which links a piece of code queues and in what order.

#include "Syscall.h"
#include "cSystemBuilder.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// Waiting link commands from index from on: "source 0x1000 > destination
// 0x1001" followed by " sync", " both", " remove", " datagram" as flagged.
// A caller on another thread than the syscall thread holds the dispatch
// lock across the calls it compares, so that the builder takes none off
// meanwhile.
inline QStringList QueuedLinks(size_t from = 0)
{
    QStringList out;
    if (!gSystemBuilder)
        return out;
    const std::vector<sParameterLinkingCommand> commands = gSystemBuilder->GetQueuedCommands();
    for (size_t i = from; i < commands.size(); ++i) {
        const sParameterLinkingCommand& c = commands[i];
        QString s = QString("%1 0x%2 > %3 0x%4")
                        .arg(c.mSourcePath)
                        .arg(c.mSourceParameter, 0, 16)
                        .arg(c.mDestinationPath)
                        .arg(c.mDestinationParameter, 0, 16);
        if (c.mSync)
            s += " sync";
        if (c.mBidirect)
            s += " both";
        if (c.mRemove)
            s += " remove";
        if (c.mDataGram)
            s += " datagram";
        out << s;
    }
    return out;
}
