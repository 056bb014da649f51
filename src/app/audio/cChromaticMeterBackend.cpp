/*
 * Lets a settings page edit the thresholds, colours and intensity modes of a level meter on a
 * connected unit. The constructor seeks the unit's object and opens a hub on the same path, then
 * hands three hub drivers to a step object for each level. Edits travel through those drivers,
 * while the reset command goes as a message straight to the address that FoundObject stored. The
 * live colour driver exists only while the preview runs, and its pointer doubles as the on/off
 * state. Teardown clears the hub pointer, which later calls test before using the hub.
 */
#include "audio/cChromaticMeterBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioBackendServices.h"
#include "cParamHub.h"

namespace {
struct sPaletteColour {
    const char* mLabel;
    int mRed;
    int mGreen;
    int mBlue;
};
// The position in this table is the colour index used by mappedColour, setMappedColour and both
// static lists, so reordering it changes the meaning of an index everywhere.
constexpr sPaletteColour PALETTE[] = {
    {"White", 204, 204, 204},   {"Red", 255, 0, 0},        {"Orange", 255, 102, 0},
    {"Orange/Yellow", 210, 159, 0}, {"Yellow", 204, 204, 0}, {"Green", 0, 210, 0},
    {"Green/Blue", 0, 153, 99}, {"Blue", 0, 0, 255},       {"Blue/Red", 128, 0, 255},
    {"Off", 0, 0, 0}};
constexpr int PALETTE_SIZE = int(sizeof PALETTE / sizeof PALETTE[0]);
constexpr const char* STEP_LABELS[cChromaticMeterBackend::NUMBER_OF_STEPS] = {
    "Upper Nominal Level", "Nominal Level", "Lower Nominal Level", "Signal Presence", "Active 'Open Mic'"};

// Three bytes as a colour; black for a list of another length.
QColor ColourOf(const QList<int>& rgb)
{
    if (rgb.size() != 3)
        return QColor(0, 0, 0);
    // Clamping keeps the QColor valid, since components outside 0 to 255 would give an invalid
    // colour: 300 becomes 255 and -1 becomes 0.
    return QColor(qBound(0, rgb[0], 255), qBound(0, rgb[1], 255), qBound(0, rgb[2], 255));
}
} // namespace

// ------------------------------------------------ cChromaticMeterStepBackend

cChromaticMeterStepBackend::cChromaticMeterStepBackend(cChromaticMeterBackend* backend, const QString& label,
                                                       cParamHubCCDriver* levelDriver,
                                                       cParamHubUBYTEDriver* intensityDriver,
                                                       cParamHubMultiValDriver* colourDriver)
    : QObject(backend)
    , mBackend(backend)
    , mLabel(label)
    , mLevelDriver(levelDriver)
    , mIntensityDriver(intensityDriver)
    , mColourDriver(colourDriver)
{
    // One signal serves both colour properties, as mappedColour and rgbColour are read from the
    // same driver value.
    if (mColourDriver)
        connect(mColourDriver, &cParamHubMultiValDriver::valueChanged, this,
                &cChromaticMeterStepBackend::mappedColourChanged);
}

int cChromaticMeterStepBackend::mappedColour() const
{
    if (!mColourDriver)
        return -1;
    const QList<int> rgb = mColourDriver->value();
    if (rgb.size() != 3)
        return -1;
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        // Only an exact match counts: 204, 204, 204 gives 0, but 204, 204, 205 gives -1. Black is
        // a palette entry too and gives 9, so "Off" differs from an unknown colour.
        if (rgb[0] == PALETTE[i].mRed && rgb[1] == PALETTE[i].mGreen && rgb[2] == PALETTE[i].mBlue)
            return i;
    }
    return -1;
}

void cChromaticMeterStepBackend::setMappedColour(int index)
{
    if (index < 0 || index >= PALETTE_SIZE) {
        TRACE_ERR("Chromatic meter colour %d is not in the palette", index);
        return;
    }
    // Nothing is stored or emitted here; mappedColourChanged follows from the driver's own
    // valueChanged.
    if (mColourDriver)
        mColourDriver->setValue({PALETTE[index].mRed, PALETTE[index].mGreen, PALETTE[index].mBlue});
}

QColor cChromaticMeterStepBackend::rgbColour() const
{
    return mColourDriver ? ColourOf(mColourDriver->value()) : QColor(0, 0, 0);
}

// -------------------------------------------------- cChromaticMeterBackend

cChromaticMeterBackend::cChromaticMeterBackend(cAudioBackendServices& manager)
    : QObject(nullptr)
    , cSeekObject("SM ChromMeter SeekObject", 0, false, 0)
    , mManager(manager)
{
    char path[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(path, "Chromatic Meter");
    {
        // The lock spans both the search and the creation of the hub, and is released before the
        // drivers are requested.
        cSyscallPollLocker lock;
        SeekObject(path);
        mHub = new cParamHub("SM ChromMeter Hub", path, NUMBER_OF_PARAMETERS);
    }
    // The three parameter ranges run in parallel with the labels. Step 2, "Lower Nominal Level",
    // takes threshold 0x1002, mode 0x100C and colour 0x1007.
    for (int step = 0; step < NUMBER_OF_STEPS; ++step) {
        cParamHubCCDriver* level =
            mHub->GainDriverForParam(UWORD(FIRST_THRESHOLD + step), THRESHOLD_MIN, THRESHOLD_MAX, false);
        cParamHubUBYTEDriver* mode = mHub->UBYTEDriverForParam(UWORD(FIRST_MODE + step));
        cParamHubMultiValDriver* colour = mHub->MultiUBYTEDriverForParam(UWORD(FIRST_COLOUR + step), 3);
        // The step becomes a QObject child of this backend and is deleted with it.
        mSteps.append(new cChromaticMeterStepBackend(this, QString::fromLatin1(STEP_LABELS[step]), level, mode,
                                                     colour));
    }
}

cChromaticMeterBackend::~cChromaticMeterBackend()
{
    cSyscallPollLocker lock;
    // Destroyed without UnregisterAndDeleteLater: the hub goes too.
    if (mHub)
        mHub->UnregisterAndDeleteLater();
    Unregister();
}

QStringList cChromaticMeterBackend::mappedColourLabels()
{
    // Built in palette order, so a position in this list can be passed to setMappedColour as it
    // is.
    QStringList labels;
    for (const sPaletteColour& colour : PALETTE)
        labels << QString::fromLatin1(colour.mLabel);
    return labels;
}

QList<QColor> cChromaticMeterBackend::mappedColours()
{
    QList<QColor> colours;
    for (const sPaletteColour& colour : PALETTE)
        colours << QColor(colour.mRed, colour.mGreen, colour.mBlue);
    return colours;
}

QColor cChromaticMeterBackend::currentStatus() const
{
    return mLiveColourDriver ? ColourOf(mLiveColourDriver->value()) : QColor(0, 0, 0);
}

void cChromaticMeterBackend::setCurrentStatusUpdatesActive(bool active)
{
    // Past this test a stop request is sure to have a live driver, so the branch below can use it
    // unchecked.
    if (active == currentStatusUpdatesActive() || !mHub)
        return;
    if (active) {
        // The LED colour is output only: the unit has nothing to answer a
        // sync with.
        mHub->SetSyncForParam(LED_COLOUR, false);
        // Without a driver the function returns before the signals, as the preview has stayed off.
        mLiveColourDriver = mHub->MultiUBYTEDriverForParam(LED_COLOUR, 3);
        if (!mLiveColourDriver)
            return;
        connect(mLiveColourDriver, &cParamHubMultiValDriver::valueChanged, this,
                &cChromaticMeterBackend::currentStatusChanged);
    } else {
        // Disconnected before the parameter is cleared, so that clearing it cannot reach
        // currentStatusChanged through the old driver.
        mLiveColourDriver->disconnect(this);
        mHub->ClearParam(LED_COLOUR);
        mLiveColourDriver = nullptr;
    }
    // Emitted after the pointer has changed, because both getters read it. The colour changes as
    // well: stopping turns it black, starting shows the driver's value.
    emit currentStatusUpdatesActiveChanged();
    emit currentStatusChanged();
}

void cChromaticMeterBackend::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        TRACE_ERR("%s: %s not found", GetName(), path);
    // A failed search is stored too, which leaves IsUnitObjectFound false and makes reset do
    // nothing.
    mUnitConnectionId = connectionId;
    mUnitHandle = handle;
}

void cChromaticMeterBackend::reset()
{
    // Local copies make sure that the values tested are the ones sent, even if FoundObject stores
    // new ones meanwhile.
    const UWORD connectionId = mUnitConnectionId.load();
    const UWORD handle = mUnitHandle.load();
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        return;
    cTBNetMessage message(0);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mMethod = M_ALL_COPY_DEFAULT_TO_CURRENT_STORE;
    cSyscallPollLocker lock;
    message.mSource = GetHandle();
    SyscallSendMessage(message);
}

void cChromaticMeterBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        if (mHub) {
            mHub->UnregisterAndDeleteLater();
            // deleteLater runs the destructor afterwards, and the null pointer keeps it from
            // disposing of the hub a second time.
            mHub = nullptr;
        }
        Unregister();
    }
    // The driver came from the hub just given up; from here until deletion currentStatus answers
    // black.
    mLiveColourDriver = nullptr;
    deleteLater();
}
