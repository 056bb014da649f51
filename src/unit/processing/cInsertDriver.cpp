/*
 * Turns an insert's state into coefficient words and passes the channel's calls on to the net
 * object that holds that state. Assignment, reset and scene-safe calls go down to the net object,
 * which later calls back from its tick, first MuteReturn and then SetBypassAndLevel, so a change
 * reaches the processor in two steps. The writes share one helper that drops them when there is no
 * processor.
 */
#include "cInsertDriver.h"

#include "audio/cFPGAAudioProc.h"
#include "cCoeffLookup.h"
#include "cInsertNetObject.h"

cInsertDriver::cInsertDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                             UWORD sendAddress, UWORD returnAddress, UWORD bypassAddress, bool reset)
    : mSendAddress(sendAddress)
    , mReturnAddress(returnAddress)
    , mBypassAddress(bypassAddress)
    , mProcessor(processor)
{
    mNetObject = new cInsertNetObject(name, this, storage, reset);
}

cInsertDriver::~cInsertDriver()
{
    DestroyAudioObject();
}

cInsertNetObject* cInsertDriver::GetInsert() const
{
    // The cast holds because the constructor stores a cInsertNetObject in mNetObject.
    return static_cast<cInsertNetObject*>(mNetObject);
}

void cInsertDriver::AssignInsert(bool assigned, bool forceDigital)
{
    if (mNetObject)
        GetInsert()->SetAssigned(assigned, forceDigital);
}

void cInsertDriver::Reset()
{
    if (mNetObject)
        GetInsert()->Reset();
}

void cInsertDriver::SetRecallFilter(bool safe)
{
    if (mNetObject)
        GetInsert()->SetSceneSafe(safe);
}

void cInsertDriver::Write(ULONG address, ULONG word)
{
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(UWORD(address), word);
}

void cInsertDriver::MuteReturn(SWORD level)
{
    // Return and bypass path get the same word, so neither feeds the channel at its old level
    // while a change is pending; the send is left alone.
    const ULONG word = COEFF_LOOKUP.GetCoeffS3d24(level, false);
    Write(mReturnAddress, word);
    Write(mBypassAddress, word);
}

void cInsertDriver::SetBypassAndLevel(bool assigned, bool bypassed, ULONG levelMode)
{
    if (!mProcessor)
        return;
    // A mode above 2 leaves the send word as it was. On a live insert it also leaves the return at
    // the word MuteReturn wrote, while the bypass path still closes.
    const bool known = levelMode <= INSERT_LEVEL_CONSUMER;
    const ULONG send = levelMode == INSERT_LEVEL_CONSUMER ? SEND_CONSUMER : SEND_UNITY;
    if (!assigned || bypassed) {
        // The send keeps running; only the return is cut and the bypass
        // path opened.
        Write(mReturnAddress, 0);
        Write(mBypassAddress, UNITY_BYPASS);
        if (known)
            Write(mSendAddress, send);
        return;
    }
    if (known) {
        const ULONG ret = levelMode == INSERT_LEVEL_DIGITAL    ? RETURN_DIGITAL
                          : levelMode == INSERT_LEVEL_ANALOGUE ? RETURN_ANALOGUE
                                                               : RETURN_CONSUMER;
        Write(mReturnAddress, ret);
        Write(mSendAddress, send);
    }
    Write(mBypassAddress, 0);
}
