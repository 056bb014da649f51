#pragma once
// The one mapping between a parameter word and the value it stands for,
// shared by the unit and the application:
//   gain       word = g + 0x8000 (16-bit wrap), off (-32767) is word 0
//   frequency  word = trunc(log2(f / 4) * 4608): 4608 steps per octave from 4 Hz
//   time       0 for 0 s, else trunc(log10(t / 1 us) / (11/65536) + 1)
//   bool       UBYTE 0 or 1

#include "TBNetTypes.h"

#include <cstddef>

// The project's one double-to-word conversion: truncates toward zero inside
// 0..65535, gives 0 below the scale and for NaN, 0xFFFF above it.
UWORD SaturatingDoubleToUWORD(double value);

GAIN UWORDToGain(UWORD word);
UWORD GainToUWORD(GAIN gain);
double UWORDToFreq(UWORD word);
UWORD FreqToUWORD(double hertz);
double UWORDToTime(UWORD word);
UWORD TimeToUWORD(double seconds);
bool UBYTEToBool(UBYTE value);
UBYTE BoolToUBYTE(bool value);

void Wait(int milliseconds);
void Wait_u(int microseconds);

// Copies at most size - 1 characters, always terminates when size > 0;
// returns strlen(source).
size_t strlcpy(char* destination, const char* source, size_t size);
// Appends within size, terminated; returns the length the full result would
// have had (size + strlen(source) when destination has no NUL within size).
size_t strlcat(char* destination, const char* source, size_t size);
