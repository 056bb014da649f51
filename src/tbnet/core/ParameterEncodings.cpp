/*
 * Converts gains, frequencies and times to 16-bit words and back, and supplies small wait and
 * bounded string helpers. Frequency and time go through a logarithm and then
 * SaturatingDoubleToUWORD, which absorbs infinities and NaN, so those encoders need no range
 * checks of their own. Gain is a plain offset in integer arithmetic.
 */
#include "ParameterEncodings.h"

#include "TBNetTrace.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <QtGlobal>

namespace {
// log10(2) and 11/65536, used exactly as written so unit and application
// produce the same words.
constexpr double LOG10_OF_2 = 0.3010299956639812;
constexpr double TIME_STEP = 0.0001678466796875;
constexpr double STEPS_PER_OCTAVE = 4608.0;
} // namespace

UWORD SaturatingDoubleToUWORD(double value)
{
    // NaN must be caught here: it fails the range comparisons and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(value) || value < 0.0)
        return 0;
    if (value >= 65536.0)
        return 0xFFFF;
    return UWORD(SLONG(value));
}

GAIN UWORDToGain(UWORD word)
{
    if (word == 0)
        return GAIN_OFF;
    // Word 0x8000 gives 0 and 0x8100 gives 256, which is 1 dB.
    return GAIN(UWORD(word - 0x8000));
}

UWORD GainToUWORD(GAIN gain)
{
    // Without this test GAIN_OFF would become word 1.
    if (gain <= GAIN_OFF)
        return 0;
    return UWORD(UWORD(gain) + 0x8000);
}

double UWORDToFreq(UWORD word)
{
    return 4.0 * std::pow(2.0, double(word) / STEPS_PER_OCTAVE);
}

UWORD FreqToUWORD(double hertz)
{
    // 8 Hz gives log2(2) * 4608 = 4608. 0 Hz gives minus infinity and a negative value gives NaN,
    // and both end as word 0.
    return SaturatingDoubleToUWORD(std::log10(hertz * 0.25) / LOG10_OF_2 * STEPS_PER_OCTAVE);
}

double UWORDToTime(UWORD word)
{
    if (word == 0)
        return 0.0;
    return std::pow(10.0, double(word - 1) * TIME_STEP) * 0.000001;
}

UWORD TimeToUWORD(double seconds)
{
    if (seconds == 0.0)
        return 0;
    // The + 1 puts 1 us at word 1, since word 0 means 0 s; times shorter than 1 us also end as 0.
    return SaturatingDoubleToUWORD(std::log10(seconds / 0.000001) / TIME_STEP + 1.0);
}

bool UBYTEToBool(UBYTE value)
{
    if (value == 0)
        return false;
    if (value != 1)
        TRACE_ERR("Bad conversion to boolean for UBYTE with value 0x%X", unsigned(value));
    return true;
}

UBYTE BoolToUBYTE(bool value)
{
    return value ? 1 : 0;
}

void Wait(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(qint64(milliseconds) * 1000));
}

void Wait_u(int microseconds)
{
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

size_t strlcpy(char* destination, const char* source, size_t size)
{
    const size_t length = strlen(source);
    if (size > 0) {
        const size_t n = length < size - 1 ? length : size - 1;
        memcpy(destination, source, n);
        destination[n] = '\0';
    }
    return length;
}

size_t strlcat(char* destination, const char* source, size_t size)
{
    const size_t sourceLength = strlen(source);
    const void* nul = memchr(destination, 0, size);
    if (!nul)
        return size + sourceLength;
    const size_t used = size_t(static_cast<const char*>(nul) - destination);
    const size_t room = size - used - 1;
    // With "ab" in 5 bytes and source "cdef", used and room are both 2, so the result is "abcd"
    // and 6 is returned. A return of size or more means the text was cut.
    const size_t n = sourceLength < room ? sourceLength : room;
    memcpy(destination + used, source, n);
    destination[used + n] = '\0';
    return used + sourceLength;
}
