#pragma once
// Key source of a gate or compressor detector: its own channel (self keyed)
// or another input's or zone's signal, routed to the key input by the
// channel mapper. The select keeps the choice in storage, routes it, sets
// the processor's stereo and self-key flags, and re-applies it whenever the
// routing is rebuilt.
//
// Parameter 0x1000 (2 bytes): source type (low byte), source number.
// Status blob: version 1, source type, source number.
// Persistent claims: begin sentinel (2), source type (4), source number (1),
// end sentinel (2). Syscall thread only.

#include "audio/eAudioChannelType.h"
#include "cAudioDriver.h"
#include "cNetObject.h"

class cFPGAAudioProc;
class cNonVolatileStorageManager;
class cSideChainSelectDriver;

// The router's side of a key selection: the channel mapper routes source to
// the key input of the gate or compressor of the destination channel and
// answers false (traced) for a source it cannot route.
class cSideChainSelectRouter
{
public:
    virtual bool SetSideChainSelect(bool compressor, eAudioChannelType destinationType, UBYTE destination,
                                    eAudioChannelType sourceType, UBYTE source) = 0;

protected:
    ~cSideChainSelectRouter() = default;
};

class cSideChainSelect : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 275;
    static constexpr UWORD SENTINEL_END = 5168;
    static constexpr UBYTE SIDE_CHAIN_SELECT_VERSION = 1;
    static constexpr int STATUS_LENGTH = 3;

    cSideChainSelect(const char* name, cSideChainSelectDriver* driver, cSideChainSelectRouter* router,
                     eAudioChannelType ownType, UBYTE ownNumber, bool stereo, bool compressor,
                     cNonVolatileStorageManager& storage, bool reset);
    ~cSideChainSelect() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void Reset() { LoadDefaults(); }
    void LoadDefaults();
    void RefreshSource();
    void SetStereo(bool stereo);
    void SetSource(eAudioChannelType type, UBYTE number);
    bool SetChannelMapperForSource();
    void SetRecallFilter(bool safe) { mSafe = safe; }

    ULONG GetSourceType() const { return *mSourceType; }
    UBYTE GetSourceNumber() const { return *mSourceNumber; }

private:
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void InformSource();

    cSideChainSelectDriver* mDriver;
    cSideChainSelectRouter* mRouter;
    eAudioChannelType mOwnType;
    UBYTE mOwnNumber;
    bool mCompressor;
    bool mStereo;
    bool mSafe = false;
    UWORD* mBeginSentinel;
    ULONG* mSourceType;
    UBYTE* mSourceNumber;
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};

class cSideChainSelectDriver : public cAudioDriver
{
public:
    cSideChainSelectDriver(const char* name, cSideChainSelectRouter* router, eAudioChannelType ownType,
                           UWORD ownNumber, bool stereo, bool compressor, cNonVolatileStorageManager& storage,
                           cFPGAAudioProc* processor, UWORD stereoFlag, UWORD selfKeyFlag, bool reset);
    ~cSideChainSelectDriver() override;

    void Reset();
    void SetRecallFilter(bool safe);
    void SetStereo(bool stereo);
    void RefreshSource();
    // Self-key flag, then stereo flag, of the own channel's flag word.
    void SetSource(bool stereo, bool selfKeyed);
    cSideChainSelect* GetSelect() const { return mSelect; }

private:
    cFPGAAudioProc* mProcessor;
    UWORD mOwnNumber;
    UWORD mStereoFlag;
    UWORD mSelfKeyFlag;
    cSideChainSelect* mSelect = nullptr;
};

// Front end of a select for the application and a stereo partner.
class cSideChainSelectIntermediate : public cNetObject
{
public:
    cSideChainSelectIntermediate(const char* name, const char* blockName, const char* partnerName);
    ~cSideChainSelectIntermediate() override;

    void CreateAssignments(const char* blockName, const char* partnerName);
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

private:
    ULONG mSourceType = 0;
    UBYTE mSourceNumber = 0;
    cTBNetMessage mMessage;
};
