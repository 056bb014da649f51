/*
 * Stores a stereo width and mode and passes them to a driver, substituting neutral settings while
 * the channel is mono. Parameter messages, status blobs and default loads change the stored values
 * first and then call UpdateDriver, which chooses what the driver receives. Linked objects are
 * informed after the driver has been updated. A change between mono and stereo discards the stored
 * values and starts again from the defaults.
 */
#include "cStereoImage.h"

#include "ProcessingMessages.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cStereoImageDriver.h"

using namespace nProcessingMessages;

namespace {
constexpr UWORD P_WIDTH = PARAMETER_BASE + 0;
constexpr UWORD P_MODE = PARAMETER_BASE + 1;
} // namespace

cStereoImage::cStereoImage(const char* name, cStereoImageDriver* driver, UBYTE channel,
                           cNonVolatileStorageManager& storage, bool stereo)
    : cNetObject(name, 2, false, false)
    , mDriver(driver)
    , mChannel(channel)
    , mStereo(stereo)
{
    // Claim order and sizes form the persistent layout and must stay as they are for stored values
    // to be found again.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mWidth = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mMode = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)) {
        // Defaults go in before the sentinels, so an interrupted first initialisation does not
        // pass as valid data.
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    } else {
        UpdateDriver();
    }
}

cStereoImage::~cStereoImage()
{
    Unregister();
}

void cStereoImage::UpdateDriver()
{
    if (!mDriver)
        return;
    // In mono the driver gets the default width and left/right mode whatever is stored. The stored
    // values are not touched, so status replies still show them.
    if (mStereo)
        mDriver->SetStereoImage(*mWidth, eStereoImageMode(*mMode));
    else
        mDriver->SetStereoImage(DEFAULT_WIDTH, STEREO_IMAGE_LR);
}

void cStereoImage::LoadDefaults()
{
    *mWidth = DEFAULT_WIDTH;
    *mMode = STEREO_IMAGE_LR;
    UpdateDriver();
    InformUWORD(*this, mMessage, P_WIDTH, *mWidth);
    InformUBYTE(*this, mMessage, P_MODE, *mMode);
}

void cStereoImage::Reset()
{
    LoadDefaults();
}

void cStereoImage::SetStereo(bool stereo)
{
    if (stereo == mStereo)
        return;
    // Must be set before LoadDefaults, because UpdateDriver reads it to choose between stored and
    // neutral settings.
    mStereo = stereo;
    LoadDefaults();
}

void cStereoImage::SetStatus(const cTBNetMessage& message)
{
    if (!HasLength(*this, message, STATUS_SIZE))
        return;
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != STEREO_IMAGE_VERSION1) {
        TRACE_ERR("Invalid version %d", int(version));
        return;
    }
    // Width takes bytes 1 and 2, mode byte 3. A blob equal to the stored values ends here without
    // a driver update or messages.
    const UWORD width = message.GetDataBufferUWORD(1);
    const UBYTE mode = message.GetDataBufferUBYTE(3);
    // An identical blob
    if (width == *mWidth && mode == *mMode)
        return;
    *mWidth = width;
    *mMode = mode;
    UpdateDriver();
    InformUWORD(*this, mMessage, P_WIDTH, *mWidth);
    InformUBYTE(*this, mMessage, P_MODE, *mMode);
}

void cStereoImage::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE: {
        // The width goes out high byte first: 0x1234 becomes 0x12, 0x34 after the version byte,
        // followed by the mode.
        const UBYTE blob[STATUS_SIZE] = {STEREO_IMAGE_VERSION1, UBYTE(*mWidth >> 8), UBYTE(*mWidth & 0xFF), *mMode};
        Reply(*this, mMessage, message, blob, STATUS_SIZE);
        return;
    }
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // Scene safe blocks only this conditional recall; the unconditional set above ignores it.
        if (!mSceneSafe)
            SetStatus(message);
        return;
    case P_WIDTH:
        if (!HasLength(*this, message, 2))
            return;
        *mWidth = message.GetDataBufferUWORD(0);
        // Runs for a repeated value too, since single parameters are not compared with the stored
        // ones as a status blob is.
        UpdateDriver();
        InformOtherObjects(message);
        return;
    case P_MODE:
        if (!HasLength(*this, message, 1))
            return;
        *mMode = message.GetDataBufferUBYTE(0);
        UpdateDriver();
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cStereoImage::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // A new connection receives the stored value, which in mono can differ from what the driver
    // was given.
    if (sourceMethod == P_WIDTH)
        SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, *mWidth);
    else if (sourceMethod == P_MODE)
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, *mMode);
    else
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
