#pragma once
// The short names (at most 8 characters) and colour indices of one kind of
// channel, kept in non-volatile storage, with scene recall honouring
// per-channel safes and scene update storing only what changed since
// tracking began. The audio core makes four: inputs, zones, groups and
// crossover ways.
//
// Parameters, n channels: 0x1000 + i name of channel i (9 bytes, NUL
// terminated), 0x1000 + n + i its colour index (1 byte).
// Status blob (10, 11, 14, 15): version 1, n names of 9 bytes, n colours:
// 10 x n + 1 bytes.
// Storage claims: begin sentinel 0xC1D6 (2), the n names (9 each, one by
// one), the n colours, end sentinel 0xD3C1 (2). Runs on the dispatch thread.

#include "cNetObject.h"

#include <vector>

class cNonVolatileStorageManager;

class cNameColourManager : public cNetObject
{
public:
    static constexpr int NAME_SIZE = 9; // 8 characters and a NUL
    static constexpr UWORD BEGIN_SENTINEL = 0xC1D6;
    static constexpr UWORD END_SENTINEL = 0xD3C1;

    cNameColourManager(const char* name, UBYTE channels, UBYTE defaultColour, const char* prefix,
                       cNonVolatileStorageManager& storage, int firstNumber);
    ~cNameColourManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    int StatusLength() const { return 10 * mNumberOfChannels + 1; }
    void Reset(UBYTE colour, const char* prefix, int firstNumber);

    void SetChannelRecallFilter(UBYTE channel, bool safe);
    bool GetChannelRecallFilter(UBYTE channel) const
    {
        return channel < mRecallFilter.size() && mRecallFilter[channel];
    }
    void SetSceneUpdateFilter(UBYTE channel, bool chosen);
    void ResetUpdateFilters();
    void SetChannelName(UBYTE channel, const char* name);
    void SetChannelColour(UBYTE channel, UBYTE colour);
    void StoreChannelName(UBYTE channel, const char* name);
    void StoreChannelColour(UBYTE channel, UBYTE colour);
    const char* GetChannelName(UBYTE channel) const;
    UBYTE GetChannelColour(UBYTE channel) const;
    void InformOtherObjectsOfNewName(UBYTE channel);
    void InformOtherObjectsOfNewColour(UBYTE channel);
    // Kind 0: the recall filter; otherwise the changed flag while tracking,
    // else the scene-update filter.
    bool GetChannelNameFilter(int kind, UBYTE channel) const;
    bool GetChannelColourFilter(int kind, UBYTE channel) const;
    bool GetDirty() const;
    void SetTrackingChanges(bool on);

private:
    void GetStatus(const cTBNetMessage& request);
    // Applies a blob to names and colours (the live arrays or a copy).
    void SetStatus(const cTBNetMessage& message, char* names, UBYTE* colours, bool all, bool update);
    void UpdateCurrentStore(const cTBNetMessage& message);
    void FillStatus(const char* names, const UBYTE* colours);
    void Reply(const cTBNetMessage& request, UWORD method);
    char* Name(int channel) const { return mChannelName[channel]; }

    UBYTE mNumberOfChannels;
    UWORD mColourParameterBase;
    UWORD* mBeginSentinel;
    std::vector<char*> mChannelName;
    UBYTE* mChannelColour;
    UWORD* mEndSentinel;
    std::vector<bool> mRecallFilter;
    std::vector<bool> mNameChanged;
    std::vector<bool> mColourChanged;
    std::vector<bool> mSceneUpdateFilter;
    bool mTrackingChanges = false;
    cTBNetMessage mMessage;
};
