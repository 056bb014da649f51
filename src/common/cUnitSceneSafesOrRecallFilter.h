#pragma once
// The unit's scene safes: one flag per recallable item. A set flag makes the
// item safe, so a recall that honours safes (method 14) leaves it alone.
// A new set, and Reset, set every flag. Sections follow one another in flag
// order: 64 inputs from 0, 64 zones from 13056, 32 groups from 26240, 12
// local mic pres from 26336, 128 Tandem and 128 Port B analogue inputs from
// 26348 and 26476, wall controllers from 26604, 8 GPIO interfaces from
// 26700, the channel mapper at 26828, the unit-wide items from 26831 and 64
// noise compensators from 26850: 26914 flags in all.

#include "TBNetTypes.h"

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
};

struct sGroupSceneSafeRecallFilter {
    enum eFlag { LEVEL = 0, MUTE = 1, NAME_AND_COLOUR = 2, NUMBER_OF_FLAGS = 3 };
    bool mFlags[NUMBER_OF_FLAGS];
    sGroupSceneSafeRecallFilter() { Reset(); }
    void Reset();
};

struct sIPControllersSceneSafeRecallFilter {
    static constexpr int NUMBER_OF_FLAGS = 96;
    bool mFlags[NUMBER_OF_FLAGS];
    sIPControllersSceneSafeRecallFilter() { Reset(); }
    void Reset();
};

struct sGPIOControllerSceneSafeRecallFilter {
    static constexpr int NUMBER_OF_FLAGS = 16;
    bool mFlags[NUMBER_OF_FLAGS];
    sGPIOControllerSceneSafeRecallFilter() { Reset(); }
    void Reset();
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

    cUnitSceneSafesOrRecallFilter() { Reset(); }
    virtual ~cUnitSceneSafesOrRecallFilter();

    void Reset();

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
