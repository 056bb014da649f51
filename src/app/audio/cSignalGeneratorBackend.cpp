/*
 * Gives QML one signal generator at a time. A single hub and a single meter driver serve whichever
 * generator is chosen: setIndex points both at the new one, so the parameter drivers fetched from
 * the hub in the constructor stay in use. The hub is created and unregistered under the dispatch
 * lock.
 */
#include "audio/cSignalGeneratorBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioBackendServices.h"
#include "audio/nMeters.h"
#include "cParamHub.h"

#include <cstdio>

cSignalGeneratorBackend::cSignalGeneratorBackend(cAudioBackendServices& manager)
    : QObject(nullptr)
    , mManager(manager)
{
    char path[cSystemManagerServices::PATH_SIZE] = {};
    GeneratorPath(path, 0);
    {
        cSyscallPollLocker lock;
        mHub = new cParamHub("SM SigGen Hub", path, NUMBER_OF_PARAMETERS);
    }
    mSignalTypeDriver = mHub->UBYTEDriverForParam(SIGNAL_TYPE);
    mFrequencyDriver = mHub->CCDriverForParam(FREQUENCY, FREQUENCY_MIN, FREQUENCY_MAX, false, false);
    mGainDriver = mHub->GainDriverForParam(LEVEL, LEVEL_MIN, LEVEL_MAX, false);
    mMuteDriver = mHub->BoolDriverForParam(MUTE, false);
    // The repeater applies the ballistics; the meter shows what it informs.
    mMeterDriver = new cQtSignalSlotMeterDriver("SM SigGen Meter", GAIN(-12288), 0, 0x7FFF, GAIN(-768), false,
                                                cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    mMeterDriver->Link(nMeters::REPEATER_NAME, FIRST_METER, false);
}

cSignalGeneratorBackend::~cSignalGeneratorBackend()
{
    // Destroyed without UnregisterAndDeleteLater: the hub goes too.
    if (mHub) {
        cSyscallPollLocker lock;
        mHub->UnregisterAndDeleteLater();
    }
}

void cSignalGeneratorBackend::GeneratorPath(char* destination, int index)
{
    // Indexes count from 0 and the unit's names from 1: index 0 gives "Signal Generator 01".
    char name[32];
    snprintf(name, sizeof name, "Signal Generator %02d", index + 1);
    mManager.SetConnectedUnitPath(destination, name);
}

void cSignalGeneratorBackend::setIndex(int index)
{
    if (index == mIndex)
        return;
    if (index < 0 || index >= NUMBER_OF_GENERATORS) {
        TRACE_ERR("Signal generator %d does not exist", index + 1);
        return;
    }
    // This has to run before mIndex changes, because it names the meter parameter of the old
    // generator. Going from index 0 to 3, this call uses 5448 and the one after the retarget 5451.
    if (mMeterDriver)
        mMeterDriver->Link(nMeters::REPEATER_NAME, UWORD(FIRST_METER + mIndex), true);
    mIndex = index;
    char path[cSystemManagerServices::PATH_SIZE] = {};
    GeneratorPath(path, index);
    if (mHub)
        mHub->Retarget(path, false);
    if (mMeterDriver)
        mMeterDriver->Link(nMeters::REPEATER_NAME, UWORD(FIRST_METER + mIndex), false);
    emit indexChanged();
}

void cSignalGeneratorBackend::UnregisterAndDeleteLater()
{
    if (mMeterDriver) {
        mMeterDriver->DestroyDriver();
        mMeterDriver->deleteLater();
        mMeterDriver = nullptr;
    }
    if (mHub) {
        cSyscallPollLocker lock;
        mHub->UnregisterAndDeleteLater();
        // The null pointer tells the destructor that the hub has already been unregistered.
        mHub = nullptr;
    }
    deleteLater();
}
