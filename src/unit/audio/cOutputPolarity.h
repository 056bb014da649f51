#pragma once
// "Output Socket Polarity": the phase-invert flag of every physical output
// socket - 12 local, 128 Tandem-port and 128 Port B outputs - kept in
// non-volatile storage. Each change is handed to the routing side, which
// folds the flag into the output's routing entry.
//
// Parameters (one UBYTE flag each): 4096-4107 local outputs, 4108-4235
// Tandem outputs, 4236-4363 Port B outputs. Status blob: version 1, then the
// 268 flags in parameter order (269 bytes). Runs on the dispatch thread.

#include "cNetObject.h"

class cNonVolatileStorageManager;

// What the output routing does with a polarity change (output index within
// its kind, true = inverted).
class cOutputPolarityMapper
{
public:
    virtual ~cOutputPolarityMapper();
    virtual void NewLocalOutputPolarity(UBYTE output, bool inverted) = 0;
    virtual void NewTandemPolarity(UBYTE output, bool inverted) = 0;
    virtual void NewPortBPolarity(UBYTE output, bool inverted) = 0;
};

class cOutputPolarity : public cNetObject
{
public:
    static constexpr int LOCAL_OUTPUTS = 12;
    static constexpr int TANDEM_OUTPUTS = 128;
    static constexpr int PORTB_OUTPUTS = 128;
    static constexpr int NUMBER_OF_FLAGS = LOCAL_OUTPUTS + TANDEM_OUTPUTS + PORTB_OUTPUTS;
    static constexpr int STATUS_LENGTH = 1 + NUMBER_OF_FLAGS;
    static constexpr UWORD BEGIN_SENTINEL = 14117;
    static constexpr UWORD END_SENTINEL = 28604;

    cOutputPolarity(const char* name, cNonVolatileStorageManager& storage, cOutputPolarityMapper* mapper);
    ~cOutputPolarity() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void Reset();

    void NewLocalOutputPolarity(UBYTE output, bool inverted);
    void NewTandemPolarity(UBYTE output, bool inverted);
    void NewPortBPolarity(UBYTE output, bool inverted);

    void SetRecallFilter(bool safe) { mSafe = safe; }
    // Flag index 0..267 in parameter order.
    bool GetFlag(int index) const { return *Flag(index) != 0; }

private:
    // Stores one flag (index in parameter order) through the New...Polarity
    // operation of its kind, which tells the mapper.
    void StoreFlag(int index, bool inverted);
    void InformFlag(int index);
    UBYTE* Flag(int index) const;

    cOutputPolarityMapper* mMapper;
    UWORD* mBeginSentinel;
    UBYTE* mLocal;
    UBYTE* mTandem;
    UBYTE* mPortB;
    UWORD* mEndSentinel;
    bool mSafe = false;
    cTBNetMessage mMessage;
};
