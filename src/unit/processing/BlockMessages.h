#pragma once
// Message plumbing shared by the processing blocks and their intermediates:
// the length check every handler makes before it reads a payload, and the
// headers of informs, replies and sync answers built in an object's scratch
// message.

#include "cTBNetMessage.h"

// Section design constants shared by the blocks (96 kHz everywhere).
constexpr double BLOCK_SAMPLE_RATE = 96000.0;
constexpr double BLOCK_SAMPLE_PERIOD = 1.0 / 96000.0;
// Q of a flat (0 dB bell) section and of a Butterworth second-order section.
constexpr double FLAT_SECTION_Q = 2.41;
constexpr double BUTTERWORTH_Q = 0.707106781187;

// True when message carries at least needed bytes; otherwise traced as
// refused by object and false. Longer payloads are read as far as their
// layout goes.
bool PayloadFits(const cTBNetMessage& message, int needed, const char* object);

// Header of a change this object makes itself: connection and destination
// 0xFFFF, so InformOtherObjects skips nobody.
void PrepareInform(cTBNetMessage& message, UWORD source, UWORD method, UWORD length);
// Header of an M_REPLY_OK answer to request.
void PrepareReply(cTBNetMessage& message, const cTBNetMessage& request, UWORD source, UWORD length);
// Header of a sync answer to a new subscriber.
void PrepareAnswer(cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method,
                   UWORD source, UWORD length);
