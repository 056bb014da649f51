#pragma once
// The unit's scene safes: one flag per recallable item. A set flag makes the
// item safe, so a recall that honours safes (method 14) leaves it alone.
// A new set, and Reset, set every flag. Sections follow one another in flag
// order: 64 inputs from 0, 64 zones from 13056, 32 groups from 26240, 12
// local mic pres from 26336, 128 Tandem and 128 Port B analogue inputs from
// 26348 and 26476, wall controllers from 26604, 8 GPIO interfaces from
// 26700, the channel mapper at 26828, the unit-wide items from 26831 and 64
// noise compensators from 26850: 26914 flags in all.
//
// Message form: one byte per flag (0 clear, 1 set) in flag order, except
// that the send flags of an input or zone section travel interleaved per
// destination zone (level, on, mute of zone 0, then of zone 1, ...), while
// the records keep them grouped by family (levels, then ons, then mutes).
// Stream form: version byte 1, then the message form, then the end marker
// 0xBA. Plain values; no locking.

#include "TBNetTypes.h"

class QIODevice;
class cMixerConfigurationBase;
class cTBNetMessage;

struct sInputSceneSafeRecallFilter {
    enum eFlag {
        TRIM = 0,
        STEREO_IMAGE = 1,
        GATE = 2,
        PEQ = 3,
        COMPRESSOR = 4,
        DELAY = 5,
        LEVEL = 6,
        MUTE = 7,
        NAME_AND_COLOUR = 8,
        INSERTS = 9,
        DIRECT_OUT = 10,
        GROUP_ASSIGNS = 11,
        SEND_LEVEL = 12, // + zone
        SEND_ON = 76,    // + zone
        SEND_MUTE = 140, // + zone
        NUMBER_OF_FLAGS = 204
    };
    bool mFlags[NUMBER_OF_FLAGS];
    sInputSceneSafeRecallFilter() { Reset(); }
    void Reset();
    // The stereo-image flag counts only for the first input of a stereo pair.
    bool AreAnyFiltersSet(bool firstOfStereoPair) const;
};

struct sMixSceneSafeRecallFilter {
    enum eFlag {
        PRIORITY_INPUTS = 0,
        INSERTS = 1,
        PEQ = 2,
        GEQ_PEQ = 3,
        COMPRESSOR = 4,
        DELAY = 5,
        LIMITER = 6,
        LEVEL = 7,
        MUTE = 8,
        BALANCE = 9,
        NAME_AND_COLOUR = 10,
        SOURCE_SELECTOR = 11,
        GROUP_ASSIGNS = 12,
        SEND_LEVEL = 14, // + destination zone
        SEND_ON = 78,
        SEND_MUTE = 142,
        NUMBER_OF_FLAGS = 206
    };
    bool mFlags[NUMBER_OF_FLAGS];
    sMixSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
};

struct sGroupSceneSafeRecallFilter {
    enum eFlag { LEVEL = 0, MUTE = 1, NAME_AND_COLOUR = 2, NUMBER_OF_FLAGS = 3 };
    bool mFlags[NUMBER_OF_FLAGS];
    sGroupSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
};

struct sIPControllersSceneSafeRecallFilter {
    static constexpr int NUMBER_OF_FLAGS = 96;
    bool mFlags[NUMBER_OF_FLAGS];
    sIPControllersSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
};

struct sGPIOControllerSceneSafeRecallFilter {
    static constexpr int NUMBER_OF_FLAGS = 16;
    bool mFlags[NUMBER_OF_FLAGS];
    sGPIOControllerSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
};

struct sChannelMapperSceneSafeRecallFilter {
    enum eFlag { INPUT_PATCHBAY = 0, INSERT_PATCHBAY = 1, OUTPUT_PATCHBAY = 2, NUMBER_OF_FLAGS = 3 };
    bool mFlags[NUMBER_OF_FLAGS];
    sChannelMapperSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
};

struct sOtherSceneSafeRecallFilter {
    enum eFlag {
        IO_PORT_SETUP = 0,
        OUTPUT_POLARITY = 1,
        AMM = 2,
        PRIORITY_INPUT_SETTINGS = 3,
        UNIT_GPI_1 = 5, // GPI 2 at 6
        UNIT_GPO_1 = 7, // GPO 2 at 8
        LEVEL_SENSING_SWITCH = 9, // + switch (0-9)
        NUMBER_OF_FLAGS = 19
    };
    bool mFlags[NUMBER_OF_FLAGS];
    sOtherSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
};

class cUnitSceneSafesOrRecallFilter
{
public:
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_ZONES = 64;
    static constexpr int NUMBER_OF_GROUPS = 32;
    static constexpr int NUMBER_OF_MIC_PRES = 12;
    static constexpr int NUMBER_OF_EXPANDER_INPUTS = 128;
    static constexpr int NUMBER_OF_GPIO_CONTROLLERS = 8;
    static constexpr int NUMBER_OF_ANC = 64;
    static constexpr int NUMBER_OF_FLAGS = 26914;
    static constexpr UBYTE STREAM_VERSION = 1;
    static constexpr UBYTE STREAM_END_MARKER = 0xBA;
    // The stream block after the version byte: the flags and the marker.
    static constexpr int STREAM_BLOCK_LENGTH = NUMBER_OF_FLAGS + 1;

    cUnitSceneSafesOrRecallFilter() { Reset(); }
    virtual ~cUnitSceneSafesOrRecallFilter();

    void Reset();

    // True when a flag that matters in this configuration is set: inputs
    // (a stereo pair once, by its first input), the configured zones (a
    // stereo pair once), then every section that does not depend on it.
    bool AreAnyFiltersSet(const cMixerConfigurationBase& configuration) const;

    static int GetMessageLength() { return NUMBER_OF_FLAGS; }

    // Writers put their part at offset and advance it; they return false,
    // writing nothing, when the message is too short for the part (size the
    // message first). Readers take their part from offset and advance it;
    // a payload too short for the part is refused with a trace, leaving the
    // set and offset unchanged. A byte other than 0 or 1 reads as set.
    bool AddSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddInputSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddMixSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddGroupSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddUnitMicPreSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddTandemIOSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddPortBIOSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddIPControllerSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddGPIOControllerSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddChannelMapperSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddOtherSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;
    bool AddANCSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message, int& offset) const;

    bool GetSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetInputSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetMixSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetGroupSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetUnitMicPreSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetTandemIOSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetPortBIOSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetIPControllerSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetGPIOControllerSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetChannelMapperSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetOtherSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);
    bool GetANCSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message, int& offset);

    // The stream form. Write returns true when every byte was written.
    // Read returns true when the stream stood at the end of the block
    // afterwards, so a following block may be read: a wrong version or a
    // stream ending inside the block is traced and leaves the set as it was
    // (false); a wrong end marker is traced and the flags read stand (true).
    bool Write(QIODevice& device) const;
    bool Read(QIODevice& device);

    sInputSceneSafeRecallFilter mInputs[NUMBER_OF_INPUTS];
    sMixSceneSafeRecallFilter mZones[NUMBER_OF_ZONES];
    sGroupSceneSafeRecallFilter mGroups[NUMBER_OF_GROUPS];
    bool mUnitMicPres[NUMBER_OF_MIC_PRES];
    bool mTandemIO[NUMBER_OF_EXPANDER_INPUTS];
    bool mPortBIO[NUMBER_OF_EXPANDER_INPUTS];
    sIPControllersSceneSafeRecallFilter mIPControllers;
    sGPIOControllerSceneSafeRecallFilter mGPIOControllers[NUMBER_OF_GPIO_CONTROLLERS];
    sChannelMapperSceneSafeRecallFilter mChannelMapper;
    sOtherSceneSafeRecallFilter mOther;
    bool mANC[NUMBER_OF_ANC];
};

QIODevice& operator<<(QIODevice& device, const cUnitSceneSafesOrRecallFilter& filter);
QIODevice& operator>>(QIODevice& device, cUnitSceneSafesOrRecallFilter& filter);
