#pragma once
// Driver halves of a channel's delay: each owns its cDelay and writes the
// delay to its delay channel of the delay line (input n on n, mix m on
// 64 + m). Without a delay unit everything is accepted and nothing written.
// The delay line has no mute of its own, so MuteDelay and UnMuteDelay do
// nothing and mute on change only postpones the write.

#include "TBNetTypes.h"
#include "cAudioDriver.h"

class cDelay;
class cFPGADelayUnit;
class cNonVolatileStorageManager;

class cDelayDriver : public cAudioDriver
{
public:
    cDelayDriver(const char* name, UBYTE channel, cNonVolatileStorageManager& storage, bool reset);
    ~cDelayDriver() override;

    virtual void MuteDelay(SWORD level) = 0;
    virtual void UnMuteDelay() = 0;
    virtual void SetDelay(UWORD samples) = 0;

    // Defaults of the delay (channel reset).
    void Reset();
    void SetRecallFilter(bool safe);
    cDelay* GetDelay() const;
    UBYTE GetChannel() const { return mChannel; }

protected:
    UBYTE mChannel;
};

class cInputDelayDriver : public cDelayDriver
{
public:
    cInputDelayDriver(const char* name, cFPGADelayUnit* delayUnit, UBYTE channel,
                      cNonVolatileStorageManager& storage);
    ~cInputDelayDriver() override;

    void MuteDelay(SWORD level) override;
    void UnMuteDelay() override;
    void SetDelay(UWORD samples) override;

private:
    cFPGADelayUnit* mDelayUnit;
};

class cMixDelayDriver : public cDelayDriver
{
public:
    static constexpr UWORD FIRST_MIX_DELAY_CHANNEL = 64;

    cMixDelayDriver(const char* name, cFPGADelayUnit* delayUnit, UBYTE mix, cNonVolatileStorageManager& storage,
                    bool reset);
    ~cMixDelayDriver() override;

    void MuteDelay(SWORD level) override;
    void UnMuteDelay() override;
    void SetDelay(UWORD samples) override;

private:
    cFPGADelayUnit* mDelayUnit;
};
