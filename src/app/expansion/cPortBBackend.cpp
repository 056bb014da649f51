/*
 * Follows the card reported in the unit's option slot and sets up what that card needs. Link
 * starts it by asking for the card id alone; the slot that receives the id then queues the bridge
 * and version links or creates the expander status backend. EntrypointMessage only decodes
 * payloads and emits queued signals, and the slots behind them hold the state and notify the page.
 * setBridgingActive works the other way, sending the page's choice out through the bridge
 * parameter.
 */
#include "cPortBBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManagerServices.h"

#include <cstring>

cPortBBackend::cPortBBackend(cSystemManagerServices& manager)
    : QObject(nullptr)
    , cNetObject("SM PORTB BACKEND", NUMBER_OF_PARAMETERS, false, false)
    , mManager(manager)
{
    connect(this, &cPortBBackend::InternalSlotOptionCardIDReceivedSignal, this,
            &cPortBBackend::InternalSlotOptionCardIDReceivedSlot, Qt::QueuedConnection);
    connect(this, &cPortBBackend::InternalSlotDanteBridgedNetworkSignal, this,
            &cPortBBackend::InternalSlotDanteBridgedNetworkSlot, Qt::QueuedConnection);
    connect(this, &cPortBBackend::InternalSlotDanteVersionSignal, this, &cPortBBackend::InternalSlotDanteVersionSlot,
            Qt::QueuedConnection);
}

cPortBBackend::~cPortBBackend()
{
    SyscallMessagesPollLock();
    Unregister();
    // Still owned when the backend goes without UnregisterAndDeleteLater.
    delete mLariatStatusBackend;
    mLariatStatusBackend = nullptr;
    SyscallMessagesPollUnLock();
}

void cPortBBackend::QueueLinkFrom(const char* objectName, UWORD sourceParameter, UWORD parameter, bool bidirect)
{
    char path[cSystemManagerServices::PATH_SIZE];
    mManager.SetConnectedUnitPath(path, objectName);
    QueueParameterLink(path, sourceParameter, GetName(), parameter, true, false, bidirect, TraceAndDropUnmadeLink);
}

void cPortBBackend::Link()
{
    QueueLinkFrom("Option Card Discovery", 0x1000, PARAMETER_CARD_ID, false);
}

void cPortBBackend::UnregisterAndDeleteLater()
{
    SyscallMessagesPollLock();
    Unregister();
    SyscallMessagesPollUnLock();
    // The member is cleared and the change announced before the object is retired, so bindings
    // read null rather than a dying object. The destructor then finds null and deletes nothing.
    if (cLariatStatusBackend* lariat = mLariatStatusBackend) {
        mLariatStatusBackend = nullptr;
        emit lariatStatusBackendChanged();
        lariat->UnregisterAndDeleteLater();
    }
    deleteLater();
}

void cPortBBackend::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case PARAMETER_CARD_ID:
        // An empty payload has no byte 0 to read, so it is dropped and the last known id stays.
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: card id without data ignored", GetName());
            return;
        }
        emit InternalSlotOptionCardIDReceivedSignal(int(message.GetDataBufferUBYTE(0)));
        return;
    case PARAMETER_BRIDGE:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: bridge setting without data ignored", GetName());
            return;
        }
        emit InternalSlotDanteBridgedNetworkSignal(message.GetDataBufferUBYTE(0) != 0);
        return;
    case PARAMETER_VERSION: {
        // Up to the first NUL, and never past the payload.
        const char* text = reinterpret_cast<const char*>(message.GetDataBuffer());
        const int length = message.GetLength();
        int used = 0;
        while (used < length && text[used] != '\0')
            ++used;
        // The text is copied into a QString because the slot runs later, when the message buffer
        // may hold something else. A payload of "1.2" and two NULs has length 5 and gives used =
        // 3.
        emit InternalSlotDanteVersionSignal(QString::fromLatin1(text, used));
        return;
    }
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

QString cPortBBackend::optionCardText() const
{
    switch (mCardId) {
    case CARD_DANTE_64_OLD: return QStringLiteral("Dante 64x64");
    case CARD_WAVES: return QStringLiteral("Waves");
    case CARD_DANTE_BROOKLYN: return QStringLiteral("Dante Brooklyn II");
    case CARD_WAVES_V2: return QStringLiteral("Waves V2");
    case CARD_DANTE_64: return QStringLiteral("Dante 64x64 V2");
    case CARD_DANTE_128: return QStringLiteral("Dante 128x128 V2");
    case CARD_TANDEM: return QStringLiteral("Tandem");
    case CARD_MADI: return QStringLiteral("MADI");
    // Also covers ids that mean no card: 0x3F and an unlisted 0x26 both read "Unknown", and only
    // optionCardPresent tells them apart (false and true).
    default: return QStringLiteral("Unknown");
    }
}

void cPortBBackend::InternalSlotOptionCardIDReceivedSlot(int id)
{
    if (id != mCardId) {
        mCardId = id;
        emit optionCardIDChanged();
    }
    // Kept apart from mCardId, which starts at 0 while this starts at -1: a first report of 0
    // changes no property but is still recorded as served.
    if (id == mServedCardId)
        return;
    mServedCardId = id;
    switch (id) {
    case CARD_DANTE_64:
    case CARD_DANTE_128:
        QueueLinkFrom("Port B Dante", 0x1181, PARAMETER_BRIDGE, true);
        QueueLinkFrom("Port B Dante", 0x1000, PARAMETER_VERSION, false);
        break;
    case CARD_WAVES:
    case CARD_WAVES_V2:
        // Both card families feed the same bridge parameter, so the bridge slot and setter need
        // not know which card is fitted.
        QueueLinkFrom("Port B Waves3", 0x1000, PARAMETER_BRIDGE, true);
        break;
    case CARD_TANDEM:
        // The backend stays once made, even if another card is reported afterwards; a later return
        // to Tandem reuses it instead of creating a second.
        if (!mLariatStatusBackend) {
            char path[cSystemManagerServices::PATH_SIZE];
            mManager.SetConnectedUnitPath(path, "Port B Plus Lariat Option Card");
            SyscallMessagesPollLock();
            // The manager is the status manager's parent when it is the
            // application's own; a test's services have none.
            mLariatStatusBackend = new cLariatStatusBackend(dynamic_cast<cLariatStatusManagerParent*>(&mManager), 1,
                                                            "SM LARIAT BACKEND PORTB", path);
            SyscallMessagesPollUnLock();
            emit lariatStatusBackendChanged();
        }
        break;
    default:
        break;
    }
}

void cPortBBackend::InternalSlotDanteBridgedNetworkSlot(bool bridged)
{
    // setBridgingActive has already stored its value, so the same value coming back over the
    // two-way link emits nothing.
    if (bridged == mBridgingActive)
        return;
    mBridgingActive = bridged;
    emit bridgingActiveChanged();
}

void cPortBBackend::InternalSlotDanteVersionSlot(const QString& version)
{
    mVersion = version;
    emit optionCardVersionChanged();
}

void cPortBBackend::setBridgingActive(bool active)
{
    // The page's choice is shown at once, ahead of the unit; a different value reported later
    // replaces it through InternalSlotDanteBridgedNetworkSlot.
    if (active != mBridgingActive) {
        mBridgingActive = active;
        emit bridgingActiveChanged();
    }
    SyscallMessagesPollLock();
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(active ? 1 : 0, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = GetHandle();
    mMessage.mMethod = PARAMETER_BRIDGE;
    InformOtherObjects(mMessage);
    SyscallMessagesPollUnLock();
}

void cPortBBackend::bridgeEntryChosen(int index)
{
    // Checked first because the comparison below would take any index other than 0 as off: -1, for
    // example, would switch bridging off.
    if (index != BRIDGE_ENTRY_ON && index != BRIDGE_ENTRY_OFF) {
        TRACE_ERR("%s: bridge entry %d ignored", GetName(), index);
        return;
    }
    setBridgingActive(index == BRIDGE_ENTRY_ON);
}
