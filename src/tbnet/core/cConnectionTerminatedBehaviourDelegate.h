#pragma once
// Tells the system builder what to do with its queue when a network
// connection ends.

#include "TBNetTypes.h"

class cConnectionTerminatedBehaviourDelegate
{
public:
    enum eConnectionTerminatedBehaviour {
        // Drop the commands naming the lost unit at the head of the queue.
        DROP_HEAD_COMMANDS_OF_LOST_UNIT = 0,
        // Abort every link.
        ABORT_ALL_LINKS = 1
    };

    virtual ~cConnectionTerminatedBehaviourDelegate() = default;
    virtual eConnectionTerminatedBehaviour ConnectionTerminatedBehaviour(UWORD connectionId,
                                                                         bool lostComms) = 0;
};
