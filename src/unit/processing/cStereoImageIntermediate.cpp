/*
 * Holds one width and one mode for a stereo pair and spreads a change from the application or the
 * even input to the other two sides. Links queued at construction tie the parameters to the two
 * channels' stereo image blocks. EntrypointMessage then decides by the method a value arrives on
 * whether it becomes the pair's value or is answered with it. Width and mode share one path and
 * differ in payload size and parameter numbers.
 */
#include "cStereoImageIntermediate.h"

#include "BlockLinks.h"
#include "ProcessingMessages.h"
#include "TBNetTrace.h"

#include <cstdio>

using namespace nProcessingMessages;

namespace {
constexpr UWORD P_APP_WIDTH = PARAMETER_BASE + 1;
constexpr UWORD P_APP_MODE = PARAMETER_BASE + 2;
constexpr UWORD P_EVEN_WIDTH = PARAMETER_BASE + 3;
constexpr UWORD P_EVEN_MODE = PARAMETER_BASE + 4;
constexpr UWORD P_ODD_WIDTH = PARAMETER_BASE + 5;
constexpr UWORD P_ODD_MODE = PARAMETER_BASE + 6;
// Parameter numbers inside a channel's own block. They overlap this object's numbers: base + 1 is
// the mode there but the application's width here, so the two sets must not be mixed.
constexpr UWORD P_BLOCK_WIDTH = PARAMETER_BASE + 0;
constexpr UWORD P_BLOCK_MODE = PARAMETER_BASE + 1;
} // namespace

cStereoImageIntermediate::cStereoImageIntermediate(const char* name, UBYTE evenChannel)
    : cNetObject(name, 7, false, false)
    , mEvenChannel(evenChannel)
{
    CreateAssignments();
}

cStereoImageIntermediate::~cStereoImageIntermediate()
{
    EndBlockLinks(GetName());
    Unregister();
}

void cStereoImageIntermediate::CreateAssignments()
{
    const char* own = GetName();
    if (!own)
        return;
    char even[64];
    char odd[64];
    // Channel numbers in block names count from 1, so even channel 0 links to "01" and "02". The
    // text has to match the blocks' names exactly, or the links find no block.
    std::snprintf(even, sizeof(even), "Stereo Image Input Channel %02d", mEvenChannel + 1);
    std::snprintf(odd, sizeof(odd), "Stereo Image Input Channel %02d", mEvenChannel + 2);
    QueueBlockLink(even, P_BLOCK_WIDTH, own, P_EVEN_WIDTH, true, false, true);
    QueueBlockLink(even, P_BLOCK_MODE, own, P_EVEN_MODE, true, false, true);
    QueueBlockLink(odd, P_BLOCK_WIDTH, own, P_ODD_WIDTH, true, false, true);
    QueueBlockLink(odd, P_BLOCK_MODE, own, P_ODD_MODE, true, false, true);
}

void cStereoImageIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    const bool width = method == P_APP_WIDTH || method == P_EVEN_WIDTH || method == P_ODD_WIDTH;
    const bool mode = method == P_APP_MODE || method == P_EVEN_MODE || method == P_ODD_MODE;
    if (!width && !mode) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // The length is checked before the payload is read: two bytes for a width, one for a mode.
    if (!HasLength(*this, message, width ? 2 : 1))
        return;
    // Builds its messages in mMessage, so the received message stays intact for the
    // InformOtherObjects call at the end.
    auto inform = [this, width](UWORD target, ULONG value) {
        if (width)
            InformUWORD(*this, mMessage, target, UWORD(value));
        else
            InformUBYTE(*this, mMessage, target, UBYTE(value));
    };
    const ULONG value = width ? message.GetDataBufferUWORD(0) : message.GetDataBufferUBYTE(0);
    switch (method) {
    // A width of 40 arriving on 4097 sets mWidth to 40 and goes out on 4099 and 4101; the received
    // message itself is then passed on under 4097.
    case P_APP_WIDTH:
    case P_APP_MODE:
        // Both channels follow the application.
        if (width)
            mWidth = UWORD(value);
        else
            mMode = value;
        inform(width ? P_EVEN_WIDTH : P_EVEN_MODE, value);
        inform(width ? P_ODD_WIDTH : P_ODD_MODE, value);
        break;
    case P_EVEN_WIDTH:
    case P_EVEN_MODE:
        // The even input leads: the application and the odd input follow.
        if (width)
            mWidth = UWORD(value);
        else
            mMode = value;
        inform(width ? P_APP_WIDTH : P_APP_MODE, value);
        inform(width ? P_ODD_WIDTH : P_ODD_MODE, value);
        break;
    // Only the two odd parameters get here, since other methods left above. The value is not
    // stored: with the pair at 100, an odd width of 40 leaves mWidth alone and sends 100 back on
    // 4101. An equal value needs no answer, which keeps the correction from repeating itself.
    default: {
        // The odd input alone (a recall on that channel only) is set back
        // to the pair's value.
        const ULONG pair = width ? mWidth : mMode;
        if (value != pair)
            inform(method, pair);
        break;
    }
    }
    InformOtherObjects(message);
}

void cStereoImageIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    switch (sourceMethod) {
    case P_APP_WIDTH:
        SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, mWidth);
        return;
    case P_APP_MODE:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, UBYTE(mMode));
        return;
    // Stored values are handed to a newly bound object through the application parameters alone; a
    // request on a channel-side parameter is traced and left unanswered.
    case P_EVEN_WIDTH:
    case P_EVEN_MODE:
    case P_ODD_WIDTH:
    case P_ODD_MODE:
        TRACE_ERR("No one should sync to this parameter");
        return;
    default:
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
}
