#pragma once
// Kinds of audio channel a route or key source names. Stored in 32 bits.

enum eAudioChannelType { AUDIO_CHANNEL_INPUT = 0, AUDIO_CHANNEL_ZONE = 1, AUDIO_CHANNEL_NO_SENDS = 2 };
