#pragma once
// Links between an intermediate and the per-channel blocks it mirrors
// (input, zone and way blocks, and its stereo partner's intermediate).
// Those blocks come and go with the mixer configuration: when two changes
// follow each other, a link queued for the first may name a block the
// second already removed. Such a link is traced and dropped, so it never
// holds up the links queued behind it.
//
// The intermediate itself ends with the change that replaces it: the links
// it queued and the builder has not made yet are then superseded, and are
// dropped without a word (an intermediate made again under the same name
// queues its own), rather than made to its successor a second time or
// traced as failures when no successor of that name comes.

#include "TBNetTypes.h"

// QueueParameterLink with TraceAndDropUnmadeLink as its link-failed
// callback, for the intermediate that one of the paths names. Any thread.
bool QueueBlockLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                    UWORD destinationParameter, bool sync, bool remove, bool bidirect);

// From an intermediate's destructor, dispatch lock held: the block links
// queued so far that name it are superseded.
void EndBlockLinks(const char* intermediateName);
