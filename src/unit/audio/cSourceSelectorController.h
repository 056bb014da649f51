#pragma once
// "Source Select Controller %02d" (zone + 1): a zone's list of up to 20
// sources - inputs, control groups or presets (scenes) - of which one is
// selected. Selecting an input or group fades its level up to its on-level
// and every other entry's down to off; the levels are linked both ways with
// the crosspoint or group levels of "Mixer", so the selector works by moving
// those. Selecting a preset recalls the scene through the link of parameter
// 4161 with "Unit Scene Manager".
//
// Parameters (big-endian): 4096 the list, 20 records of UBYTE enabled, UBYTE
// type, UWORD number; 4097+i on-level (GAIN word); 4117+i name (17 bytes,
// at most 16 characters); 4137+i colour; 4157/4158 on/off-fade ticks; 4159
// count (read-only); 4160 selected entry; 4161 scene; 4162+i present level.
// Status blob, 486 bytes: version 1, list (80), on-levels raw (40), on-fade,
// off-fade, selected, 20 names of 17, 20 colours.
//
// Storage claims: begin sentinel 0xBFAD (2), enabled (20), types (80),
// numbers (40), on-levels (40), on-fade (2), off-fade (2), selected (1),
// per entry its name (17) and colour (1), end sentinel 0x4BAD (2).
//
// Runs on the dispatch thread (messages and ticks).

#include "cMixerConfiguration.h"
#include "cNetObject.h"
#include "processing/sGainXFade.h"

class cNonVolatileStorageManager;
class cUnitMIDIManager;

class cSourceSelectorController : public cNetObject
{
public:
    enum eEntryType : ULONG { INPUT_ENTRY = 0, GROUP_ENTRY = 1, PRESET_ENTRY = 2 };

    static constexpr int ENTRIES = 20;
    static constexpr int NAME_SIZE = 17;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 86;
    static constexpr int LIST_LENGTH = 4 * ENTRIES;
    static constexpr int STATUS_LENGTH = 486;
    static constexpr UWORD BEGIN_SENTINEL = 0xBFAD;
    static constexpr UWORD END_SENTINEL = 0x4BAD;
    static constexpr UWORD ALL_OFF = 0xFFFF;
    static constexpr UBYTE TICKS_PER_STEP = 4;

    cSourceSelectorController(const char* name, cNonVolatileStorageManager& storage, UBYTE zone,
                              const cMixerConfigurationBase& configuration);
    ~cSourceSelectorController() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void MIDISetSource(UBYTE entry);
    void NewMixerConfiguration(const cMixerConfigurationBase& configuration);
    void SetSafe(bool safe) { mSafe = safe; }
    void SetUnitMIDIManager(cUnitMIDIManager* manager) { mUnitMIDIManager = manager; }
    void SendLevel(UBYTE entry);
    void StoreChannelName(UBYTE entry, const char* name);
    void StoreChannelColour(UBYTE entry, UBYTE colour);

    UBYTE GetNumberOfSources() const { return mNumberOfSources; }
    UBYTE GetSelectedSource() const { return *mSelectedSource; }
    const sGainXFade& GetOutputLevel(int entry) const { return mOutputLevel[entry % ENTRIES]; }
    bool IsEntryEnabled(int entry) const { return mEntryEnabled[entry % ENTRIES] != 0; }
    UWORD GetEntryNumber(int entry) const { return mEntryNumber[entry % ENTRIES]; }
    const char* GetEntryName(int entry) const { return mEntryName[entry % ENTRIES]; }
    bool IsFading() const { return mFading; }

private:
    void LoadDefaults();
    void CreateAssignments(bool remove);
    void CreateAssignmentToSceneManager();
    void UpdateNumberOfSources();
    void SetSource(UBYTE entry);
    void SceneRecalled(UWORD scene);
    bool CheckForAndRemoveStereoRHS();
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void InformObjectsOfNewSettings(bool list, bool names, bool colours);
    // The number an entry links with: ALL_OFF for no link (all off, or a
    // number past its kind's range).
    UWORD LinkNumber(int entry) const;
    bool BuildValue(UWORD method);
    void InformValue(UWORD method);
    void InformWord(UWORD method, UWORD value);
    void StoreName(int entry, const char* text, int available);

    UBYTE mZone;
    cMixerConfiguration mConfiguration;
    UWORD* mBeginSentinel;
    UBYTE* mEntryEnabled;
    ULONG* mEntryType;
    UWORD* mEntryNumber;
    SWORD* mOnLevel;
    UWORD* mOnFadeTime;
    UWORD* mOffFadeTime;
    UBYTE* mSelectedSource;
    char* mEntryName[ENTRIES];
    UBYTE* mEntryColour[ENTRIES];
    UWORD* mEndSentinel;
    UBYTE mNumberOfSources = 0;
    sGainXFade mOutputLevel[ENTRIES];
    bool mFading = false;
    UBYTE mTickDivider = TICKS_PER_STEP;
    bool mSafe = true;
    cUnitMIDIManager* mUnitMIDIManager = nullptr;
    cTBNetMessage mMessage;
};
