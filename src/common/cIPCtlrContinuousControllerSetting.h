#pragma once
// What a continuous control (rotary, fader) of a wall controller does: a
// function (0-7), its channels, its range and three display flags.
//
// Message form (12 bytes, big-endian): version 1, function, first channel,
// second channel, range low (UWORD), range high (UWORD), minus-infinity
// flag, source-select zone, audio-taper flag, show-values flag.
//
// Stored form (24 bytes, host byte order; a layout of its own, not the
// object's image): 0-3 function, 4 first channel, 5 second channel, 6-7
// range low, 8-9 range high, 10 minus-infinity flag, 11 source-select zone,
// 12 audio-taper flag, 13 show-values flag, 14-23 zero.

#include "TBNetTypes.h"

#include <cstddef>

class cTBNetMessage;

enum eIPCtlrContinuousControllerFunction : SLONG {
    CC_UNUSED = 0,
    CC_INPUT_LEVEL = 1,
    CC_ZONE_OUTPUT_LEVEL = 2,
    CC_ZONE_SOURCE_SELECT = 3,
    CC_PRESET_SELECT = 4, // range: lowest and highest scene, each times 100
    CC_CONTROL_GROUP_LEVEL = 5,
    CC_INPUT_XP = 6,
    CC_ZONE_XP = 7,
    CC_NUMBER_OF_FUNCTIONS = 8
};

class cIPCtlrContinuousControllerSetting
{
public:
    static constexpr UBYTE MESSAGE_VERSION = 1;
    static constexpr int MESSAGE_LENGTH = 12;
    static constexpr size_t STORED_SIZE = 24;

    // As after Reset.
    cIPCtlrContinuousControllerSetting() { Reset(); }
    cIPCtlrContinuousControllerSetting(eIPCtlrContinuousControllerFunction function, UBYTE firstChannel,
                                       UBYTE secondChannel, UWORD rangeLow, UWORD rangeHigh, bool minusInfinity,
                                       UBYTE sourceSelectZone, bool audioTaper, bool showValues);
    virtual ~cIPCtlrContinuousControllerSetting();

    // Function 0, channels 0, range 0 to 0xFFFF, flags and zone 0.
    void Reset();

    static int GetSizeofData() { return MESSAGE_LENGTH; }

    // Writes the 12 bytes at position and advances it; false, writing
    // nothing, when the message does not hold them.
    bool PackMessage(cTBNetMessage& message, int& position) const;
    // Reads 12 bytes at position and advances past them. A version other
    // than 1 is traced and the record read all the same. A record that runs
    // past the payload is refused with a trace: the record is unchanged and
    // position stands at the end of the payload.
    bool FromMessage(const cTBNetMessage& message, int& position);
    // Length 12, packed at 0.
    void SetLengthAndPackMessage(cTBNetMessage& message) const;

    // All nine fields equal.
    bool operator==(const cIPCtlrContinuousControllerSetting& other) const;
    bool operator!=(const cIPCtlrContinuousControllerSetting& other) const { return !(*this == other); }

    // The stored form; flag bytes other than 0 read as true.
    void ToStoredImage(void* image) const;
    void FromStoredImage(const void* image);

    eIPCtlrContinuousControllerFunction mFunction;
    UBYTE mFirstChannel;
    UBYTE mSecondChannel;
    UWORD mRangeLow;
    UWORD mRangeHigh;
    bool mMinusInfinity;
    UBYTE mSourceSelectZone;
    bool mAudioTaper;
    bool mShowValues;
};

// The stored form as a record, for blocks of non-volatile storage.
struct sIPCtlrContinuousControllerStoredSetting {
    SLONG mFunction;
    UBYTE mFirstChannel;
    UBYTE mSecondChannel;
    UWORD mRangeLow;
    UWORD mRangeHigh;
    UBYTE mMinusInfinity;
    UBYTE mSourceSelectZone;
    UBYTE mAudioTaper;
    UBYTE mShowValues;
    UBYTE mReserved[10];
};
static_assert(sizeof(sIPCtlrContinuousControllerStoredSetting) == cIPCtlrContinuousControllerSetting::STORED_SIZE,
              "24-byte stored continuous-control setting");
