#pragma once
// The application's view of the unit's option slot, "SM PORTB BACKEND":
// the card id from the unit's "Option Card Discovery", and by card the
// internal network bridge and version of a Dante card, the bridge of a
// Waves card, or the expander status backend of a Tandem card.
//
// Parameters: 0x1000 card id (from "Option Card Discovery" 0x1000), 0x1001
// internal network bridge (both ways with "Port B Dante" 0x1181 or "Port B
// Waves3" 0x1000), 0x1002 the Dante module's version text (from "Port B
// Dante" 0x1000). Every link is made with Sync, and every link carries a
// link-failed callback that traces and drops it: a unit may report a card
// whose objects are missing.
//
// Threads: messages arrive on the syscall thread and only emit the
// internal signals, queued to the GUI thread, where the state, the
// property signals, the links and the expander status backend are made.
// setBridgingActive runs on the GUI thread and informs under the dispatch
// lock.

#include "TBNetTypes.h"
#include "cLariatStatusBackend.h"
#include "cNetObject.h"

#include <QObject>
#include <QString>

class cSystemManagerServices;

class cPortBBackend : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(int optionCardID READ optionCardID NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool optionCardPresent READ optionCardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(QString optionCardText READ optionCardText NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool madiCardPresent READ madiCardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool waves3CardPresent READ waves3CardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool danteCardPresent READ danteCardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool bridgingActive READ bridgingActive WRITE setBridgingActive NOTIFY bridgingActiveChanged)
    Q_PROPERTY(QString optionCardVersion READ optionCardVersion NOTIFY optionCardVersionChanged)
    Q_PROPERTY(cLariatStatusBackend* lariatStatusBackend READ lariatStatusBackend NOTIFY lariatStatusBackendChanged)
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 5;
    static constexpr UWORD PARAMETER_CARD_ID = 0x1000;
    static constexpr UWORD PARAMETER_BRIDGE = 0x1001;
    static constexpr UWORD PARAMETER_VERSION = 0x1002;
    // Card ids (the low six bits the slot reads).
    static constexpr int CARD_DANTE_64_OLD = 0x20;
    static constexpr int CARD_WAVES = 0x21;
    static constexpr int CARD_DANTE_BROOKLYN = 0x22;
    static constexpr int CARD_WAVES_V2 = 0x23;
    static constexpr int CARD_DANTE_64 = 0x24;
    static constexpr int CARD_DANTE_128 = 0x25;
    static constexpr int CARD_TANDEM = 0x28;
    static constexpr int CARD_MADI = 0x2A;
    static constexpr int CARD_NONE_FITTED = 0x3F;
    // Entries of the page's bridge switch.
    static constexpr int BRIDGE_ENTRY_ON = 0;
    static constexpr int BRIDGE_ENTRY_OFF = 1;

    explicit cPortBBackend(cSystemManagerServices& manager);
    ~cPortBBackend() override;

    // Queues the link from the unit's "Option Card Discovery".
    void Link();
    void UnregisterAndDeleteLater();

    void EntrypointMessage(cTBNetMessage& message) override;

    int optionCardID() const { return mCardId; }
    bool optionCardPresent() const { return mCardId > 0 && mCardId != CARD_NONE_FITTED; }
    QString optionCardText() const;
    bool madiCardPresent() const { return mCardId == CARD_MADI; }
    bool waves3CardPresent() const { return mCardId == CARD_WAVES || mCardId == CARD_WAVES_V2; }
    bool danteCardPresent() const { return mCardId == CARD_DANTE_64 || mCardId == CARD_DANTE_128; }
    bool tandemCardPresent() const { return mCardId == CARD_TANDEM; }
    bool bridgingActive() const { return mBridgingActive; }
    // Stores a different value (and says so), then informs 0x1001 with it,
    // changed or not.
    void setBridgingActive(bool active);
    QString optionCardVersion() const { return mVersion; }
    cLariatStatusBackend* lariatStatusBackend() const { return mLariatStatusBackend; }

    // Every channel of the slot counts as present for the router pages.
    bool IsInputConnected(UBYTE) const { return true; }
    bool IsOutputConnected(UBYTE) const { return true; }

    // The page's bridge switch: 0 "On", 1 "Off"; any other entry is traced
    // and ignored.
    Q_INVOKABLE void bridgeEntryChosen(int index);

public slots:
    // Called by the page when it is shown or hidden.
    void visibleChanged(bool) {}

    void InternalSlotOptionCardIDReceivedSlot(int id);
    void InternalSlotDanteBridgedNetworkSlot(bool bridged);
    void InternalSlotDanteVersionSlot(const QString& version);

signals:
    void optionCardIDChanged();
    void bridgingActiveChanged();
    void optionCardVersionChanged();
    void lariatStatusBackendChanged();

    void InternalSlotOptionCardIDReceivedSignal(int id);
    void InternalSlotDanteBridgedNetworkSignal(bool bridged);
    void InternalSlotDanteVersionSignal(const QString& version);

private:
    // Queues a link from the unit object's parameter to one of ours.
    void QueueLinkFrom(const char* objectName, UWORD sourceParameter, UWORD parameter, bool bidirect);

    cSystemManagerServices& mManager;
    int mCardId = 0;
    // The id whose links and objects are made; a repeated report of it
    // makes none again.
    int mServedCardId = -1;
    QString mVersion;
    bool mBridgingActive = false;
    cLariatStatusBackend* mLariatStatusBackend = nullptr;
    cTBNetMessage mMessage;
};
