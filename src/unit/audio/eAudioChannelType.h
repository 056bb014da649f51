#pragma once
// Kinds of audio channel a route or key source names. Stored in 32 bits; a
// stored or received value outside the list is still a value of the type
// (fixed underlying type), so it can be handed on and refused where routed.

#include "TBNetTypes.h"

enum eAudioChannelType : ULONG { AUDIO_CHANNEL_INPUT = 0, AUDIO_CHANNEL_ZONE = 1, AUDIO_CHANNEL_NO_SENDS = 2 };
