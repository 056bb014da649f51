#pragma once
// Links between an intermediate and the per-channel blocks it mirrors
// (input, zone and way blocks, and its stereo partner's intermediate).
// Those blocks come and go with the mixer configuration: when two changes
// follow each other, a link queued for the first may name a block the
// second already removed. Such a link is traced and dropped, so it never
// holds up the links queued behind it.

#include "TBNetTypes.h"

// QueueParameterLink with TraceAndDropUnmadeLink as its link-failed
// callback. Any thread.
bool QueueBlockLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                    UWORD destinationParameter, bool sync, bool remove, bool bidirect);
