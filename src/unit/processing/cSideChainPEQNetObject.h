#pragma once
// The gate's key filter as a net object ("SCF Gate, Input Channel %02d"),
// and its driver, which writes the sections into the input processor.
//
// Parameters (n bands): 0x1000 bypassed, 0x1001 band-pass enabled, 0x1002
// band-pass frequency word, 0x1003 settings blob (4 + 29 n bytes), 0x1004 + b
// band record (29 bytes), then in runs of n from 0x1004 + n: gain word
// (GainToUWORD), frequency word, width index, type, Q type, band bypass.
//
// Band record: 0 gain word, 2 frequency, 4 width, 6 type, 7 Q type,
// 8 bypass, 9-28 the words b0 b1 b2 -a1 -a2.
// Settings blob: 0 bypassed, 1 band-pass, 2 band-pass frequency, then the
// band records from 4.
// Status blob (5 + 29 n): 0 version 1, per band from 1 + 29 b the five
// words, the gain as a signed GAIN, frequency, width, type, Q type, bypass;
// then bypassed, band-pass and its frequency. Words in blobs and records are
// installed as they are, never redesigned.
//
// On the tick list: each tick advances the band-pass transition. Syscall
// thread only.

#include "cAudioDriver.h"
#include "cNetObject.h"
#include "cSideChainPEQUnit.h"

class cFPGAAudioProc;

class cSideChainPEQNetObject : public cNetObject
{
public:
    static constexpr UBYTE VERSION = 1;
    static constexpr int BAND_RECORD_LENGTH = 29;

    cSideChainPEQNetObject(const char* name, UBYTE bands, cSideChainDriverInterface* driver,
                           cNonVolatileStorageManager& storage, double divisor, double period, double rate,
                           ULONG scale, bool reset);
    ~cSideChainPEQNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void Reset();
    void InformObjectsOfNewSettings();
    void PackageSettings();
    void BandFullDataInformObjects(UBYTE band);
    void SetRecallFilter(bool safe) { mSafe = safe; }

    int SettingsLength() const { return 4 + BAND_RECORD_LENGTH * mBands; }
    int StatusLength() const { return 5 + BAND_RECORD_LENGTH * mBands; }
    cSideChainPEQUnit* GetUnit() const { return mUnit; }

    // The band record of a unit's band b at offset of message.
    static void PutBandRecord(cTBNetMessage& message, const cSideChainPEQUnit& unit, UBYTE band, int offset);

private:
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void SetParametric(const cTBNetMessage& message);
    void SetBandFullData(const cTBNetMessage& message);

    UBYTE mBands;
    UWORD mBases[7];
    cSideChainPEQUnit* mUnit = nullptr;
    bool mSafe = false;
    cTBNetMessage mMessage;
};

class cSideChainPEQDriver : public cAudioDriver, public cSideChainDriverInterface
{
public:
    cSideChainPEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& storage, double divisor,
                        double period, double rate, ULONG scale, ULONG baseAddress,
                        cFPGAAudioProc* processor, bool reset);
    ~cSideChainPEQDriver() override;

    // Section at base + 5 band, written b2 b1 b0 -a2 -a1.
    void UpdateCoefficients(UBYTE band, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4) override;
    void Reset();
    void SetRecallFilter(bool safe);
    cSideChainPEQNetObject* GetNetObject() const { return mObject; }

private:
    cFPGAAudioProc* mProcessor;
    ULONG mBaseAddress;
    cSideChainPEQNetObject* mObject = nullptr;
};
