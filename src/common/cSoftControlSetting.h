#pragma once
// What a soft switch or soft LED does: a function code (0-21) and that
// function's data. A plain value whose object image is also its stored
// form: the unit's managers keep arrays of these 72-byte records in
// non-volatile storage, in host byte order:
//
//   0-3   function code
//   4-71  the function's data (the union below; bytes not named are padding)
//         mute (1, 2, 7, 9, 10): 4 first channel, 5 second, 8-11 mute type,
//                                12 invert flag
//         scene recall (3):      4-5 scene
//         MIDI string (4):       4 length, 5-54 bytes
//         layer (5):             4 layer
//         playback (6):          4-5 track, 8-11 channel
//         level sensing (8):     4-7 meter, 8 channel, 10-11 on threshold,
//                                12-13 off threshold, 14-15 hold
//         level (11-20):         4 first channel, 5 second, 6-7 maximum,
//                                8-9 minimum, 10 minus-infinity flag
//         paging (21):           4 input, 5-68 zone flags 0-63
//
// Message form (big-endian): the function code byte; code 0 ends there;
// codes 1-21 follow with version 1 and the fields (see PackMessage). The
// 32-bit enumerations travel as one byte each.

#include "TBNetTypes.h"

#include <cstddef>

class cTBNetMessage;

class cSoftControlSetting
{
public:
    enum eSoftControlFunction : SLONG {
        UNUSED = 0,
        INPUT_MUTE = 1,
        ZONE_MUTE = 2,
        PRESET_RECALL = 3,
        EXTERNAL_CONTROL = 4,
        LAYER_CHANGE = 5,
        AUDIO_PLAYBACK = 6,
        CONTROL_GROUP_MUTE = 7,
        LEVEL_SENSING = 8,
        IP_XP_MUTE = 9,
        ZONE_XP_MUTE = 10,
        IP_LEVEL_UP = 11,
        IP_LEVEL_DOWN = 12,
        ZONE_LEVEL_UP = 13,
        ZONE_LEVEL_DOWN = 14,
        CONTROL_GROUP_LEVEL_UP = 15,
        CONTROL_GROUP_LEVEL_DOWN = 16,
        IP_XP_UP = 17,
        IP_XP_DOWN = 18,
        ZONE_XP_UP = 19,
        ZONE_XP_DOWN = 20,
        PAGING = 21,
        NUMBER_OF_FUNCTIONS = 22
    };

    enum eMuteType : SLONG { TOGGLE = 0, SET_MUTE_ON = 1, SET_MUTE_OFF = 2 };

    static constexpr UBYTE MESSAGE_VERSION = 1;
    static constexpr int MAX_MIDI_STRING_LENGTH = 50;
    static constexpr int NUMBER_OF_PAGING_ZONES = 64;
    static constexpr size_t STORED_SIZE = 72;

    struct sMuteData {
        UBYTE mFirstChannel;
        UBYTE mSecondChannel;
        eMuteType mMuteType;
        bool mInvert;
    };
    struct sSceneRecallData {
        UWORD mScene;
    };
    struct sSoftSwitchMIDIStringData {
        UBYTE mLength;
        UBYTE mBytes[MAX_MIDI_STRING_LENGTH];
    };
    struct sLayerData {
        UBYTE mLayer;
    };
    struct sAudioPlaybackData {
        UWORD mTrack;   // 0: no track
        SLONG mChannel; // a cPlayback::eChannel, as stored or received
    };
    struct sLevelSensingData {
        SLONG mMeterType; // an eMeterType
        UBYTE mChannel;
        SWORD mOnThreshold;  // GAIN, 1/256 dB
        SWORD mOffThreshold; // GAIN
        UWORD mHold;         // meter updates
    };
    struct sLevelData {
        UBYTE mFirstChannel;
        UBYTE mSecondChannel;
        UWORD mMaximum; // parameter encoding of GAIN
        UWORD mMinimum;
        bool mMinusInfinity;
    };
    struct sPagingData {
        UBYTE mInput;
        bool mZones[NUMBER_OF_PAGING_ZONES];
    };

    // Code 0, data zero.
    cSoftControlSetting();

    eSoftControlFunction GetFunction() const { return mFunction; }
    // Sets the code and leaves the data as it is.
    void SetFunction(eSoftControlFunction function) { mFunction = function; }

    // Packed lengths by code: the most a record of that code takes in a
    // message (code 4 takes 3 + its length). 0, with a trace, for an
    // unknown code.
    UBYTE GetMessageLength() const;
    static UBYTE GetMessageLength(SLONG function);
    // The bytes this record takes when packed.
    int GetPackedLength() const;

    // Writes the record at position and advances it. The message must
    // already hold it: false, writing nothing, when it does not.
    bool PackMessage(cTBNetMessage& message, int& position) const;
    // Reads a record at position and advances it. A record that runs past
    // the payload is refused with a trace: the record is unchanged and
    // position stands at the end of the payload. An unknown code (traced)
    // is kept with position past the code byte; a version other than 1
    // (traced) keeps the code and leaves the data, position past the
    // version byte. A MIDI string longer than 50 keeps its first 50 bytes
    // and moves past all of them.
    bool FromMessage(const cTBNetMessage& message, int& position);
    // Sets the length to the packed length of the code and packs at 0; an
    // unknown code gives length 0.
    void SetLengthAndPackMessage(cTBNetMessage& message) const;

    // Equal codes and equal fields of that code.
    bool operator==(const cSoftControlSetting& other) const;
    bool operator!=(const cSoftControlSetting& other) const { return !(*this == other); }
    bool MuteEquals(const cSoftControlSetting& other) const;
    bool SceneRecallEquals(const cSoftControlSetting& other) const;
    bool CustomMIDIStringEquals(const cSoftControlSetting& other) const;
    bool LayerEquals(const cSoftControlSetting& other) const;
    bool AudioPlaybackEquals(const cSoftControlSetting& other) const;
    bool LevelSensingEquals(const cSoftControlSetting& other) const;
    bool LevelEquals(const cSoftControlSetting& other) const;
    bool PagingEquals(const cSoftControlSetting& other) const;

    // A copy of the data when the code has that data; otherwise a trace
    // and a record of zeros.
    sMuteData GetMuteData() const;
    sSceneRecallData GetSceneRecallData() const;
    sSoftSwitchMIDIStringData GetSoftSwitchMIDIStringData() const;
    sLayerData GetLayerData() const;
    sAudioPlaybackData GetAudioPlaybackData() const;
    sLevelSensingData GetLevelSensingData() const;
    sLevelData GetLevelData() const;
    sPagingData GetPagingData() const;

    // Set the code and its data.
    void SetMuteData(eSoftControlFunction function, const sMuteData& data);
    void SetSceneRecallData(const sSceneRecallData& data);
    void SetSoftSwitchMIDIStringData(const sSoftSwitchMIDIStringData& data);
    void SetLayerData(const sLayerData& data);
    void SetAudioPlaybackData(const sAudioPlaybackData& data);
    void SetLevelSensingData(const sLevelSensingData& data);
    void SetLevelData(eSoftControlFunction function, const sLevelData& data);
    void SetPagingData(const sPagingData& data);

    static bool IsMuteFunction(SLONG function);
    static bool IsLevelFunction(SLONG function);

    // The stored form. A stored image is outside input: flag bytes other
    // than 0 read as true and a MIDI length above 50 as 50.
    void ToStoredImage(void* image) const;
    void FromStoredImage(const void* image);

private:
    eSoftControlFunction mFunction;
    union uData {
        sMuteData mMute;
        sSceneRecallData mSceneRecall;
        sSoftSwitchMIDIStringData mMIDIString;
        sLayerData mLayer;
        sAudioPlaybackData mAudioPlayback;
        sLevelSensingData mLevelSensing;
        sLevelData mLevel;
        sPagingData mPaging;
        UBYTE mBytes[STORED_SIZE - 4];
    } mData;

    friend struct sSoftControlSettingLayout;
};
