/*
 * Builds an expander link's objects and keeps its settings in memory. The base constructor makes
 * the status object, then a concrete driver's constructor calls CreateInputsAndOutputs, which
 * makes the analogue and digital objects; each construction claims storage, so creation order
 * decides the layout. The driver owns all of these objects and deletes them in its destructor.
 * Gains, pads and phantom power sit in arrays indexed by input, and the setters ignore an index
 * out of range.
 */
#include "cLariatDriverBase.h"

#include "TBNetTrace.h"

#include <cstdio>
#include <cstring>

namespace
{
// Names come from the drivers' own constant formats, each taking one number.
void FormatName(char (&buffer)[64], const char* format, int number)
{
    // A null format falls back to two digits, so 7 becomes "07"; longer names are cut to 63
    // characters plus the terminator.
    std::snprintf(buffer, sizeof(buffer), format ? format : "%02d", number);
}
} // namespace

cLariatNetObject::cLariatNetObject(const char* name, cNonVolatileStorageManager& storage)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING, {NUMBER_OF_STEREO_LINKS}, SENTINEL_END))
{
}

cLariatNetObject::~cLariatNetObject()
{
    // Done in this body because mBlock is destroyed only after it ends, so the object is still
    // whole while it unregisters.
    Unregister();
}

cDigitalInput::cDigitalInput(cNonVolatileStorageManager& storage, UWORD pair, const char* name)
    : cNetObject(name, 1, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING, {sizeof(UBYTE)}, SENTINEL_END))
    , mPair(pair)
{
}

cDigitalInput::~cDigitalInput()
{
    Unregister();
}

cDigitalOutput::cDigitalOutput(cNonVolatileStorageManager& storage, UWORD pair, const char* name)
    : cNetObject(name, 1, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING, {sizeof(ULONG)}, SENTINEL_END))
    , mPair(pair)
{
    // Only a block that was not valid gets the default rate; a valid one keeps its stored value.
    // The item is addressed as bytes, hence the memcpy.
    if (!mBlock.mWasValid) {
        const ULONG rate = DEFAULT_SAMPLE_RATE;
        std::memcpy(mBlock.mItems[0], &rate, sizeof(rate));
    }
}

cDigitalOutput::~cDigitalOutput()
{
    Unregister();
}

// The status object is made in the initialiser list, so its block is claimed before a derived
// constructor body can claim anything else.
cLariatDriverBase::cLariatDriverBase(const char* objectName, cNonVolatileStorageManager& storage,
                                     UBYTE busAddress)
    : mLariatNetObject(new cLariatNetObject(objectName, storage))
    , mBusAddress(busAddress)
{
    // Every pad is on until a setting says otherwise.
    std::memset(mPad, 1, sizeof(mPad));
}

cLariatDriverBase::~cLariatDriverBase()
{
    // The inputs were handed a pointer to this driver, so they are deleted while its members still
    // exist.
    for (cAnalogueInput*& input : mInputs) {
        delete input;
        input = nullptr;
    }
    for (int i = 0; i < NUMBER_OF_PAIRS; ++i) {
        delete mDigitalInputs[i];
        mDigitalInputs[i] = nullptr;
        delete mDigitalOutputs[i];
        mDigitalOutputs[i] = nullptr;
    }
    delete mLariatNetObject;
    mLariatNetObject = nullptr;
}

// Meant to run once per driver, from the derived constructor: a second call would claim new
// storage and overwrite the pointers without deleting the old objects.
void cLariatDriverBase::CreateInputsAndOutputs(cNonVolatileStorageManager& storage, const char* analogueFormat,
                                               const char* digitalInputFormat,
                                               const char* digitalOutputFormat)
{
    char name[64];
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
        FormatName(name, analogueFormat, i + 1);
        mInputs[i] = new cAnalogueInput(storage, this, UWORD(i), name);
        // Pairs are made at their even input. Input 0 brings digital input and output 0, input 1
        // adds nothing, and input 2 brings pair 1, whose names carry the number 2 because
        // numbering in names starts at 1.
        if ((i & 1) == 0) {
            FormatName(name, digitalInputFormat, i / 2 + 1);
            mDigitalInputs[i / 2] = new cDigitalInput(storage, UWORD(i / 2), name);
            FormatName(name, digitalOutputFormat, i / 2 + 1);
            mDigitalOutputs[i / 2] = new cDigitalOutput(storage, UWORD(i / 2), name);
        }
    }
}

void cLariatDriverBase::SetGain(UWORD input, GAIN gain)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    // Clamps to 0 through MAX_GAIN: -5 is stored as 0 and 20000 as 15360.
    mGain[input] = gain < 0 ? GAIN(0) : (gain > MAX_GAIN ? MAX_GAIN : gain);
}

void cLariatDriverBase::SetPad(UWORD input, bool on)
{
    if (input < NUMBER_OF_INPUTS)
        mPad[input] = on ? 1 : 0;
}

void cLariatDriverBase::SetPhPwr(UWORD input, bool on)
{
    if (input < NUMBER_OF_INPUTS)
        mPhantom[input] = on ? 1 : 0;
}

cAnalogueInput* cLariatDriverBase::GetAnalogueInput(UWORD input) const
{
    // Unlike the setters, a bad index is traced as well as refused, and the caller must be ready
    // for null.
    if (input >= NUMBER_OF_INPUTS) {
        TRACE_ERR("Invalid Port Number %d", int(input));
        return nullptr;
    }
    return mInputs[input];
}

cNetObject* cLariatDriverBase::GetDigitalInput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalInputs[pair];
}

cDigitalOutput* cLariatDriverBase::GetDigitalOutput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalOutputs[pair];
}

void cLariatDriverBase::SetDigitalInputRecallFilter(UWORD pair, bool safe)
{
    // The null test covers a driver whose pairs have not been created yet.
    if (pair < NUMBER_OF_PAIRS && mDigitalInputs[pair])
        mDigitalInputs[pair]->SetRecallFilter(safe);
}

void cLariatDriverBase::SetHardwareOffline(bool offline)
{
    // Reaches the analogue inputs only; the digital pairs and the status object are left alone.
    for (cAnalogueInput* input : mInputs)
        if (input)
            input->SetOffline(offline);
}

cSBDriver::cSBDriver(cUSBManager*, const char* objectName, cAudioCoreDM*, cNonVolatileStorageManager& storage,
                     cChannelMapper*, uint64_t sourceMac, UBYTE busAddress, const char* analogueFormat,
                     const char* digitalInputFormat, const char* digitalOutputFormat)
    : cLariatDriverBase(objectName, storage, busAddress)
    , mSourceMac(sourceMac)
{
    // The base has already claimed the status block, so these blocks come after it.
    CreateInputsAndOutputs(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
}

cSBDriver::~cSBDriver() = default;

// Of the two UBYTE arguments only the later one, busAddress, reaches the base; the earlier one is
// ignored.
cPortBPlusLariatDriver::cPortBPlusLariatDriver(cUSBManager*, cNonVolatileStorageManager& storage,
                                               cChannelMapper*, cAudioCoreDM*, UBYTE, const char* objectName,
                                               const char* analogueFormat, const char* digitalInputFormat,
                                               const char* digitalOutputFormat, UBYTE busAddress,
                                               cPortBPlusManager*, cPortBSocketType*)
    : cLariatDriverBase(objectName, storage, busAddress)
{
    CreateInputsAndOutputs(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
}

cPortBPlusLariatDriver::~cPortBPlusLariatDriver() = default;
