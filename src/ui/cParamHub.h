#pragma once
// The application's mirror of N consecutive parameters (4096 .. 4096+N-1) of
// one unit object, its target. Hub parameter P is linked both ways to
// parameter P of the target through the system builder, and each parameter
// that a backend asks about holds one typed driver QObject for QML.
//
// A value the user writes holds against what the target sends until it has
// reached the target: a value from the target that arrives before then
// (a link's first sync, or a change the target made before it had the
// user's value) is not shown, and the user's value is sent (again) once the
// link exists. A link queued with sync makes the parameter await that sync:
// the first value to arrive for it is taken as the sync, and a user's value
// sent before it counts as reached only when sent once more after it. The
// target's value is not known while its sync is awaited, so a re-send that
// is not a user's value (a driver's new range) is skipped then instead of
// putting the driver's default over the target's value. When the hub loses
// its links (Retarget without a path), a user's value still pending goes at
// once over the links that still stand and counts as reached, so that a
// change the target makes meanwhile holds when the links come back; one
// whose link is not made yet keeps that link until it has gone out: the
// value as it was when the hub left, not a later move.
//
// Once the hub has left an object (Retarget to another or to none), nothing
// the user does reaches that object: the builder makes links in queue
// order, and until it has worked every command queued up to the leave
// (and its messages to this hub have arrived) the hub's inform lists may
// still hold the old object. Sends wait until then (a value held so goes
// when the wait ends); the hub learns the end by posting itself a marker
// once the builder's counts show those commands worked.
//
// Threads:
//   GUI thread     construction, driver requests, link management, driver
//                  writes, actionTickSlot and the receive slots. The driver
//                  table, the dirty bits and list and the link command are
//                  touched only here, and the value states written only
//                  here.
//   syscall thread EntrypointMessage and ActionTick. They read only the kind
//                  and layout tables (atomic bytes, published with release
//                  after the driver exists), the value states, the dirty
//                  flag and the leave counts, and alone write the settled
//                  count and the marker; decoded values cross to the GUI
//                  thread by value in queued signals, a multi-value's
//                  items as a hand-over record (sParamHubMultiValues).
// Sends take the dispatch lock one parameter at a time. The owner constructs
// the hub and calls UnregisterAndDeleteLater with the dispatch lock held.

#include "TBNetTypes.h"
#include "cNetObject.h"
#include "cSystemBuilder.h"
#include "sHandOver.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

// The items of a multi-value parameter as they arrived, queued from the
// syscall thread to the GUI thread (see sHandOver).
struct sParamHubMultiValues : sHandOver<QList<int>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sParamHubMultiValues)

class cParamHubBoolDriver;
class cParamHubUBYTEDriver;
class cParamHubCCDriver;
class cParamHubMultiValDriver;
class cParamHubStringDriver;
class cParamHubRangeDriver;

class cParamHub : public QObject, public cNetObject
{
    Q_OBJECT
public:
    enum eParamHubDriverType : UBYTE {
        PARAM_HUB_NONE = 0,
        PARAM_HUB_BOOL = 1,
        PARAM_HUB_CC = 2,
        PARAM_HUB_UBYTE = 3,
        PARAM_HUB_MULTIVAL = 4,
        PARAM_HUB_STRING = 5,
        PARAM_HUB_RANGE = 6
    };

    // targetPath null or empty: untargeted until Retarget.
    cParamHub(const char* name, const char* targetPath, UWORD numberOfParameters);
    ~cParamHub() override;

    static const char* NameForType(int type);

    cParamHubBoolDriver* BoolDriverForParam(UWORD param, bool invert);
    cParamHubUBYTEDriver* UBYTEDriverForParam(UWORD param);
    cParamHubCCDriver* CCDriverForParam(UWORD param, UWORD min, UWORD max, bool zeroAtMin,
                                        bool zeroInfAtMax);
    cParamHubCCDriver* GainDriverForParam(UWORD param, UWORD min, UWORD max, bool zeroAtMin);
    cParamHubCCDriver* BalanceDriverForParam(UWORD param);
    cParamHubMultiValDriver* MultiValDriverForParam(UWORD param, bool isSigned, int itemSize,
                                                    int count);
    cParamHubMultiValDriver* MultiUBYTEDriverForParam(UWORD param, int count);
    cParamHubMultiValDriver* MultiUWORDDriverForParam(UWORD param, int count);
    cParamHubMultiValDriver* MultiSWORDDriverForParam(UWORD param, int count);
    cParamHubStringDriver* StringDriverForParam(UWORD param);
    cParamHubRangeDriver* RangeDriverForParam(UWORD param);

    void Retarget(const char* targetPath, bool keepOldLinks);
    void RefreshLink(UWORD param);
    void ClearParam(UWORD param);
    void SetSyncForParam(UWORD param, bool sync);
    // Off by default: a link end that cannot be found is sought again until
    // it exists. On: the link is dropped instead, and told only if it
    // lasts (LinkFailedOption), so that links queued behind it (to objects
    // a configuration change removed, say) are still made. Applies to
    // links queued from now on.
    void SetDropFailedLinks(bool drop);
    // Whether the informs this hub takes tell the unit's structure: each one
    // it hands on is counted (NoteStructureInform) and followed by
    // structureInformSignal, so that its mirror can tell the run it belongs
    // to (NoteStructureTold). Set before the hub's links are made.
    void SetStructureHub(bool structure) { mStructureHub.store(structure, std::memory_order_relaxed); }
    // Structure informs this hub has counted so far (any thread).
    ULONG StructureInformsCounted() const { return mStructureInformsCounted.load(std::memory_order_acquire); }
    // GUI thread, after each telling of a run of structure informs: hubs
    // whose target ended during the run link again now (see
    // linksEndedInternalSignal).
    static void StructureRunTold();

    // One firstMessageReceivedSignal for the next message to that method
    // (0: any hub parameter), however often it is armed before.
    void RequestSignalOnFirstMessage(UWORD method);
    void UnregisterAndDeleteLater();

    bool IsTargeted() const { return mTargeted; }
    UWORD NumberOfParams() const { return mNumberOfParams; }

    // Marks one parameter for the next tick's send of the value its driver
    // holds, as a re-send that is not the user's: skipped while the link's
    // sync is awaited. GUI thread.
    void setDirty(int index);
    // Marks a value the user wrote for the next tick's send; it holds
    // against the target's values until it has reached the target. GUI
    // thread.
    void MarkUserValue(int index);

    // Immediate sends outside the tick, each under the dispatch lock. True
    // when the hub had a subscriber of the parameter to send it to.
    bool setValueForBoolFromDriver(int index, bool value);
    bool setValueForCCFromDriver(int index, UWORD value);
    bool setValueForUBYTEFromDriver(int index, UBYTE value);
    bool setValueForMultiUBYTEFromDriver(int index, const QList<int>& value);
    bool setValueForMultiUWORDFromDriver(int index, const QList<int>& value);
    bool setValueForMultiSWORDFromDriver(int index, const QList<int>& value);
    bool setValueForStringFromDriver(int index, const QString& value);

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;

    // Bytes on the wire for a text: Latin-1 and a terminating zero. Received
    // bytes (up to the first zero, within length) decode as UTF-8 when they
    // are valid UTF-8, else as Latin-1.
    static QString DecodeHubString(const UBYTE* bytes, int length);

signals:
    void setValueForBoolFromNWSignal(int HubIndex, bool Value);
    void setValueForCCFromNWSignal(int CCHubIndex, UWORD Value);
    void setValueForUBYTEFromNWSignal(int HubIndex, UBYTE Value);
    void setValueForMultiValFromNWSignal(int HubIndex, sParamHubMultiValues Value);
    void setValueForStringFromNWSignal(int HubIndex, QString Value);
    void setValueForRangeFromNWSignal(int HubIndex, UWORD Min, UWORD Max, bool IsLevelType);
    void actionTickSignal();
    // The outgoing half of a parameter's link was made while a user's value
    // waited for it.
    void linkMadeInternalSignal(int HubIndex);
    // The links of the object the hub left last are gone: held sends go.
    void leaveSettledInternalSignal();
    // The object that parameters were linked to ended (it said so, or the
    // unit answered a link to its handle so): those parameters link again
    // to their target path, once no run of structure informs is pending,
    // which finds the object that replaced it.
    void linksEndedInternalSignal();
    // A structure hub handed a value of that parameter on (after its value
    // signal).
    void structureInformSignal(int HubIndex);
    void firstMessageReceivedInternalSignal();
    void firstMessageReceivedSignal();

public slots:
    void setValueForBoolFromNWSlot(int HubIndex, bool Value);
    void setValueForCCFromNWSlot(int CCHubIndex, UWORD Value);
    void setValueForUBYTEFromNWSlot(int HubIndex, UBYTE Value);
    void setValueForMultiValFromNWSlot(int HubIndex, const sParamHubMultiValues& Received);
    void setValueForStringFromNWSlot(int HubIndex, QString Value);
    void setValueForRangeFromNWSlot(int HubIndex, UWORD Min, UWORD Max, bool ZeroAtMin);
    void actionTickSlot();
    void linkMadeInternalSlot(int HubIndex);
    void leaveSettledInternalSlot();
    void linksEndedInternalSlot();
    void firstMessageReceivedInternalSlot();

private:
    // MultiVal wire layouts, kept beside the kind for the syscall thread.
    enum eMultiValLayout : UBYTE { LAYOUT_UBYTE = 0, LAYOUT_UWORD = 1, LAYOUT_SWORD = 2 };
    // Value state bits of a parameter.
    enum eValueState : UBYTE {
        // The driver holds a value the user wrote that has not yet reached
        // the target.
        USER_VALUE_PENDING = 1,
        // A link with sync was queued and no value has arrived since.
        SYNC_AWAITED = 2,
        // The hub lost its links before this user's value found its link:
        // that link stays until the value, kept in mDeferredValues as it was
        // when the hub left, has gone out over it. Set only while
        // untargeted; USER_VALUE_PENDING beside it is a later move, which
        // that link never takes.
        UNLINK_DEFERRED = 4
    };
    // A parameter's value as its kind sends it: a number (a Bool's wire
    // value, a CC's raw word, a UBYTE), items or a text.
    struct sDeferredValue {
        int mNumber = 0;
        QList<int> mItems;
        QString mText;
    };

    // Index of param, or -1 (traced) when it lies outside the hub.
    int IndexForParam(UWORD param, const char* operation) const;
    // Steps 1 to 3 of every request: the held driver of that kind (with the
    // caller's mismatch traces still to do), or null with *refused set.
    QObject* ExistingDriver(UWORD param, eParamHubDriverType type, int* index, bool* refused) const;
    void StoreDriver(int index, QObject* driver, eParamHubDriverType type, UBYTE layout = 0);
    // againAfterEnd: a link made again because the object it named ended
    // (dropped quietly when no object replaced it).
    void QueueLink(int index, UBYTE remove, bool againAfterEnd = false);
    // Whether the value was sent to a subscriber (Range parameters never are).
    bool SendIndex(int index);
    bool SendMultiVal(int index, const QList<int>& value, eMultiValLayout layout);
    bool SendString(int index, const QString& value);
    bool SendPrepared(int index);
    template <typename T> T* DriverAs(int index, eParamHubDriverType type) const;
    // A value from the target for index arrived (the receive slots), for
    // a parameter without a deferred value; sameAsDriver: it equals what
    // the driver shows. False when the driver keeps a user's value the
    // target did not have yet, which is then sent again.
    bool TakeTargetValue(int index, bool sameAsDriver);
    // A value for a parameter whose link is kept for its deferred value:
    // never shown (the hub has left that object); the deferral ends when
    // the value is the deferred one, which is sent again otherwise.
    void TakeLeftTargetValue(int index, bool sameAsDeferred);
    bool DeferredEquals(int index, int number) const;
    bool DeferredEquals(int index, const QList<int>& items) const;
    bool DeferredEquals(int index, const QString& text) const;
    // The driver's value now, and the send of a kept one.
    sDeferredValue CaptureValue(int index) const;
    bool SendDeferred(int index);
    // After the hub queued the unlinks of an object it left: sends wait
    // until the builder has worked everything queued so far. GUI thread.
    void HoldSendsUntilLinksSettle();
    // Whether sends wait for that. Under the dispatch lock.
    bool LeavePending() const;
    // Syscall thread (ActionTick): posts the marker once the builder has
    // worked the commands of the last leave; false while it has not.
    bool PollLeave();
    UBYTE ValueState(int index) const { return mValueStates[index].load(std::memory_order_relaxed); }
    void SetValueState(int index, UBYTE state) { mValueStates[index].store(state, std::memory_order_release); }

    UWORD mNumberOfParams;
    std::vector<QObject*> mDrivers;
    std::unique_ptr<std::atomic<UBYTE>[]> mKinds;
    std::unique_ptr<std::atomic<UBYTE>[]> mLayouts;
    std::vector<UBYTE> mSyncBytes;
    // eValueState bits per parameter; written on the GUI thread only.
    std::unique_ptr<std::atomic<UBYTE>[]> mValueStates;
    bool mTargeted = false;
    // Kept for the hub's life: source = the target path, destination = the
    // hub; parameters, Sync and Remove set per queued command (the builder
    // queues a copy).
    sParameterLinkingCommand mLinkCommand;
    bool mDropFailedLinks = false;
    std::atomic<bool> mStructureHub{false};
    std::atomic<ULONG> mStructureInformsCounted{0};
    // Per parameter, set on the syscall thread when the object its link
    // named ended; taken on the GUI thread, which links it again.
    std::unique_ptr<std::atomic<UBYTE>[]> mLinkEnded;
    // GUI thread: ended links wait for a run of structure informs to be
    // told (the hub is on the waiting list).
    bool mRelinkWaiting = false;
    void RelinkEnded();

    std::atomic<bool> mDirty{false};
    std::vector<quint64> mDirtyBits;
    std::vector<int> mDirtyList;

    std::atomic<bool> mFirstMessageRequested{false};
    std::atomic<UWORD> mFirstMessageMethod{0};

    // Values of UNLINK_DEFERRED parameters, as they were when the hub left.
    std::unordered_map<int, sDeferredValue> mDeferredValues;

    // Leaves: each one counts up mLeaveGeneration after storing the
    // builder and its request count to wait for (GUI thread); the syscall
    // thread sets mSettledGeneration to a generation once the builder has
    // worked that far and the marker it posted then has come back (FIFO
    // behind the builder's messages to this hub). Sends wait while the two
    // differ.
    std::atomic<cSystemBuilder*> mLeaveBuilder{nullptr};
    std::atomic<ULONG> mLeaveSequence{0};
    std::atomic<UINT> mLeaveGeneration{0};
    std::atomic<UINT> mSettledGeneration{0};
    // Under the dispatch lock (ActionTick and the marker's arrival): the
    // marker on its way, by a number no other hub uses.
    bool mMarkerInFlight = false;
    ULONG mMarkerId = 0;
    cTBNetMessage mMarkerMessage;
    // GUI thread: the last send waited for a leave; the parameters whose
    // sends did, sent again when it has settled.
    bool mSendHeld = false;
    std::vector<int> mHeldIndices;

    cTBNetMessage mOutMessage;
};
