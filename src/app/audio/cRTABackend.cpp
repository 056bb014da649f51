/*
 * Puts the 31-band analyser of the monitor signal within reach of QML. The constructor builds left
 * and right meter drivers, a combined net object and the drivers for mute, level and peak band,
 * and links them to the local repeater or the unit's monitor manager. A combined message enters
 * cRTANetObject::EntrypointMessage, which hands its levels to the cRTABand objects; a band signals
 * when its level differs. The atomics in cRTABand let the syscall thread store while the GUI
 * thread reads. UnregisterAndDeleteLater is the regular way out, and the destructor covers meters
 * that did not take it.
 */
#include "audio/cRTABackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioBackendServices.h"
#include "audio/nMeters.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cSystemBuilder.h"

#include <cstdio>

namespace {
// The position is the band index, so the order has to follow the meters. A label too many does not
// compile, but one too few leaves a null entry at the end. The k stands at the decimal point: 2k5
// is 2.5 kHz.
constexpr const char* BAND_LABELS[cRTANetObject::NUMBER_OF_BANDS] = {
    "20",  "25",  "31.5", "40",  "50",   "63",  "80",  "100", "125", "160", "200",
    "250", "315", "400",  "500", "630",  "800", "1k",  "1k25", "1k6", "2k",  "2k5",
    "3k15", "4k", "5k",   "6k3", "8k",   "10k", "12k5", "16k", "20k"};
constexpr UBYTE RTA_READ_SIGNAL_EVERY = 50;
} // namespace

// ---------------------------------------------------------------- cRTABand

cRTABand::cRTABand(QObject* parent)
    : QObject(parent)
{
}

float cRTABand::value() const
{
    // Both ends are loaded once, so the clamp and the division use the same pair and the result
    // stays within 0 to 1 even when a setter runs in between.
    const int bottom = mBottom.load();
    const int top = mTop.load();
    if (top <= bottom)
        return 0.0f;
    // With the default ends -12288 and 0, a level of -6144 gives 6144 / 12288 = 0.5; a level of
    // 256 is clamped to 0 and gives 1.
    const int level = qBound(bottom, int(mLevel.load()), top);
    return float(level - bottom) / float(top - bottom);
}

void cRTABand::setBottomOfMeter(GAIN bottom)
{
    // The exchange stores and returns the old end in one step, so an unchanged end emits nothing.
    // A moved end also moves the position, hence the second signal.
    if (mBottom.exchange(bottom) == bottom)
        return;
    emit bottomOfMeterChanged(bottom);
    emit valueChanged();
}

void cRTABand::setTopOfMeter(GAIN top)
{
    if (mTop.exchange(top) == top)
        return;
    emit topOfMeterChanged(top);
    emit valueChanged();
}

void cRTABand::NewMeterValueLog(SWORD level)
{
    if (mLevel.exchange(level) != level)
        emit valueChanged();
}

// ----------------------------------------------------------- cRTANetObject

cRTANetObject::cRTANetObject(const char* name, QObject* parent)
    : QObject(parent)
    , cNetObject(name, 1, false, false)
    , mBands(new QQmlObjectListModel<cRTABand>(this))
{
    QList<cRTABand*> bands;
    for (int i = 0; i < NUMBER_OF_BANDS; ++i)
        bands.append(new cRTABand(this));
    mBands->append(bands);
}

cRTANetObject::~cRTANetObject()
{
    // The lock keeps the dispatch from delivering a message while the object unregisters.
    cSyscallPollLocker lock;
    Unregister();
}

void cRTANetObject::Link(const char* sourcePath, UWORD sourceParameter)
{
    QueueParameterLink(sourcePath, sourceParameter, GetName(), PARAMETER_BASE, false, false, false);
}

void cRTANetObject::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Only whole levels inside the payload: a short message updates the
    // bands it carries.
    const int carried = qMin(int(NUMBER_OF_BANDS), int(message.GetLength()) / 2);
    // A level takes two bytes: a payload of 11 bytes updates bands 0 to 4, ignores the odd byte
    // and leaves bands 5 to 30 at their last level.
    for (int i = 0; i < carried; ++i)
        mBands->at(i)->NewMeterValueLog(message.GetDataBufferSWORD(2 * i));
}

// ------------------------------------------------------------- cRTABackend

cRTABackend::cRTABackend(cAudioBackendServices& manager)
    : QObject(nullptr)
    , mManager(manager)
{
    for (const char* label : BAND_LABELS)
        mBandLabels << QString::fromLatin1(label);

    char name[64];
    for (int band = 0; band < NUMBER_OF_BANDS; ++band) {
        for (int side = 0; side < 2; ++side) {
            snprintf(name, sizeof name, "SM RTA Meter %s %02d", side == 0 ? "L" : "R", band + 1);
            auto* meter = new cQtSignalSlotMeterDriver(name, nMeters::LEVEL_FLOOR, nMeters::LEVEL_TOP,
                                                       nMeters::ATTACK_STEP, nMeters::DECAY_STEP, false,
                                                       cQtSignalSlotMeterDriver::NO_BALLISTICS);
            // The two ranges adjoin: left takes 5496 to 5526 and right 5527 to 5557. Names count
            // from 1, so band 0 on the left is "SM RTA Meter L 01".
            meter->Link(nMeters::REPEATER_NAME, UWORD((side == 0 ? LEFT_FIRST : RIGHT_FIRST) + band), false);
            (side == 0 ? mMetersL : mMetersR).append(meter);
        }
    }

    char monitorPath[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(monitorPath, "Monitor Manager");
    mMuteDriver = new cQtBooleanSwitchDriver("SM Monitor Mute Driver", RTA_READ_SIGNAL_EVERY, true, this);
    mMuteDriver->Link(monitorPath, MONITOR_MUTE, 0, 1, true);
    mLevelDriver = new cQtSignalSlotContinuousControllerDriver("SM Monitor Level Driver", LEVEL_MIN, LEVEL_MAX,
                                                               true, RTA_READ_SIGNAL_EVERY, this);
    mLevelDriver->Link(monitorPath, MONITOR_LEVEL, 0, true);
    {
        // The lock spans only the construction of the net object; its link is queued after the
        // release.
        cSyscallPollLocker lock;
        mCombined = new cRTANetObject("SM RTA Meter Combined", this);
    }
    mCombined->Link(nMeters::REPEATER_NAME, COMBINED);
    mPeakBandDriver = new cQtIntegerSwitchDriver("RTA Meter Peak Band", RTA_READ_SIGNAL_EVERY, true, this);
    mPeakBandDriver->Link(nMeters::REPEATER_NAME, PEAK_BAND, 0, 0, true);
}

// After UnregisterAndDeleteLater both lists are empty, so no meter is deleted twice.
cRTABackend::~cRTABackend()
{
    // The meters go only through UnregisterAndDeleteLater; a backend
    // destroyed without it still must not leave their net objects behind.
    qDeleteAll(mMetersL);
    qDeleteAll(mMetersR);
}

QQmlObjectListModel<cRTABand>* cRTABackend::rtaMetersCombined() const
{
    return mCombined ? mCombined->bands() : nullptr;
}

void cRTABackend::UnregisterAndDeleteLater()
{
    // The members are emptied and the change is signalled before the teardown, so a view that
    // rereads the lists finds them empty. The copies keep the meters reachable for the loop.
    const QList<QObject*> left = mMetersL;
    const QList<QObject*> right = mMetersR;
    mMetersL.clear();
    mMetersR.clear();
    emit metersChanged();
    // Net objects go now; the QObjects later, so that a view still bound to
    // them during this event reads a silent meter instead of freed memory.
    for (QObject* meter : left + right) {
        static_cast<cQtSignalSlotMeterDriver*>(meter)->DestroyDriver();
        meter->deleteLater();
    }
    if (mMuteDriver)
        mMuteDriver->DestroyDriver();
    if (mLevelDriver)
        mLevelDriver->DestroyDriver();
    if (mCombined) {
        {
            cSyscallPollLocker lock;
            mCombined->Unregister();
        }
        mCombined->deleteLater();
        // From here on rtaMetersCombined returns null instead of the bands of an object about to
        // be deleted.
        mCombined = nullptr;
    }
    if (mPeakBandDriver) {
        mPeakBandDriver->DestroyDriver();
        mPeakBandDriver->deleteLater();
        mPeakBandDriver = nullptr;
    }
    deleteLater();
}
