/*
 * Connects a cDelay to the delay line: the base class creates it and forwards reset and recall
 * filter to it, and the cDelay calls back through the virtual SetDelay, MuteDelay and UnMuteDelay.
 * The two derived classes differ in how they turn mChannel into a delay channel.
 */
#include "cDelayDriver.h"

#include "cDelay.h"
#include "cFPGADelayUnit.h"

cDelayDriver::cDelayDriver(const char* name, UBYTE channel, cNonVolatileStorageManager& storage, bool reset)
    : mChannel(channel)
{
    // The derived part does not exist yet, so cDelay may only keep the pointer here; it first
    // calls through it in ActionTick.
    mNetObject = new cDelay(name, this, storage, reset);
}

cDelayDriver::~cDelayDriver()
{
    DestroyAudioObject();
}

void cDelayDriver::Reset()
{
    if (mNetObject)
        GetDelay()->LoadDefaults();
}

void cDelayDriver::SetRecallFilter(bool safe)
{
    if (mNetObject)
        GetDelay()->SetSceneSafe(safe);
}

cDelay* cDelayDriver::GetDelay() const
{
    return static_cast<cDelay*>(mNetObject);
}

cInputDelayDriver::cInputDelayDriver(const char* name, cFPGADelayUnit* delayUnit, UBYTE channel,
                                     cNonVolatileStorageManager& storage)
    : cDelayDriver(name, channel, storage, false)
    , mDelayUnit(delayUnit)
{
}

cInputDelayDriver::~cInputDelayDriver() = default;

void cInputDelayDriver::MuteDelay(SWORD)
{
}

void cInputDelayDriver::UnMuteDelay()
{
}

void cInputDelayDriver::SetDelay(UWORD samples)
{
    if (mDelayUnit)
        mDelayUnit->WriteDelayAmount(mChannel, samples);
}

cMixDelayDriver::cMixDelayDriver(const char* name, cFPGADelayUnit* delayUnit, UBYTE mix,
                                 cNonVolatileStorageManager& storage, bool reset)
    : cDelayDriver(name, mix, storage, reset)
    , mDelayUnit(delayUnit)
{
}

cMixDelayDriver::~cMixDelayDriver() = default;

void cMixDelayDriver::MuteDelay(SWORD)
{
}

void cMixDelayDriver::UnMuteDelay()
{
}

void cMixDelayDriver::SetDelay(UWORD samples)
{
    // Mix 3 writes to delay channel 64 + 3 = 67.
    if (mDelayUnit)
        mDelayUnit->WriteDelayAmount(UWORD(FIRST_MIX_DELAY_CHANNEL + mChannel), samples);
}
