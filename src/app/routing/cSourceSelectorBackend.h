#pragma once
// The application's mirror of one zone's "Source Select Controller %02d":
// up to 20 sources (inputs, control groups, presets or "all off"), their
// names, colours and on-levels, the two fade times and the current source.
// The object is a net object of its own ("SM Source Select Ctlr %02d" when
// the zone backend makes it), linked parameter by parameter with the unit
// object; edits are stored here and sent at once, values from the unit come
// back as messages and move the mirror.
//
// Unit parameters (big-endian):
//   4096        list, 20 entries of 4 bytes: in use (UBYTE), channel type
//               (UBYTE), channel number (UWORD); the used entries come first
//   4097 + i    on-level of place i (GAIN word, 0x8000 = 0 dB)
//   4117 + i    name of place i, UTF-8 in a 17-byte field, NUL-terminated
//   4137 + i    colour index of place i (UBYTE)
//   4157, 4158  on-fade and off-fade time (UWORD, steps of 20 ms)
//   4160        current source (UBYTE)
//
// Each link is made with sync: the first value to arrive for a parameter
// after its link was queued is taken as that sync. The unit sent it when it
// had not yet had an edit made here since (the edit may even have gone out
// before the link existed, to nobody): such a sync is not shown, and the
// edit is sent again, now over the link.
//
// What an edit changed keeps the edit's value until the unit is known to
// have taken it (see cPendingUserWrites): the unit never tells a writer its
// own write, and a value it told before the write reached it (another
// client's write, a recall) may still be on its way, which would otherwise
// go into the next whole-list write. Each edit sent over a synced link is
// followed by a status request to the unit object, answered in order with
// its state after the edit. Until that answer a told value does not move
// what the edit changed (a place's source; the whole list for an add, a
// removal, a move, a reset or a copy; a parameter of its own), and a told
// list sets the other places; the answer then sets everything but what
// later edits changed. An answer not come within the bound gives the
// edit's values back to the unit's next ones, with a trace.
//
// Threads: EntrypointMessage runs on the syscall thread under the dispatch
// lock and only decodes the message and queues the values to the GUI
// thread; everything else runs on the GUI thread, which alone touches the
// stored places and the list model. Sends take the dispatch lock, which
// also guards the marks of the edits not yet taken and the unit's address
// (both threads use them).

#include "QQmlObjectListModel.h"
#include "TBNetTypes.h"
#include "cNetObject.h"
#include "routing/cSourceSelectorSourceBackend.h"
#include "sHandOver.h"
#include "shell/cPendingUserWrites.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

// The used entries of a source selector's list as received, channel type
// and channel number by turns, queued from the syscall thread to the GUI
// thread (see sHandOver).
struct sSourceSelectorSources : sHandOver<QList<int>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sSourceSelectorSources)

// The unit selector's status blob, queued from the syscall thread to the
// GUI thread (see sHandOver).
struct sSourceSelectorStatus : sHandOver<QByteArray> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sSourceSelectorStatus)

class cAdaptingCCDriver;
class cGridSelectionTabsBackend;
class cSourceSelectorOffFadeTimeAdapter;
class cSourceSelectorOnFadeTimeAdapter;
class cSystemManager;

class cSourceSelectorBackend : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
    Q_PROPERTY(QQmlObjectListModel<cSourceSelectorSourceBackend>* sourcesList READ sourcesList NOTIFY
                   sourcesListChanged)
    Q_PROPERTY(UWORD onFadeTime READ onFadeTime NOTIFY onFadeTimeChanged)
    Q_PROPERTY(UWORD offFadeTime READ offFadeTime NOTIFY offFadeTimeChanged)
    Q_PROPERTY(int currentSource READ currentSource NOTIFY currentSourceChanged)
    Q_PROPERTY(cAdaptingCCDriver* onFadeTimeDriver READ onFadeTimeDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* offFadeTimeDriver READ offFadeTimeDriver CONSTANT)
public:
    static constexpr int PLACES = 20;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 86;
    static constexpr UWORD LIST_PARAM = 4096;
    static constexpr UWORD ON_LEVEL_BASE = 4097;
    static constexpr UWORD NAME_BASE = 4117;
    static constexpr UWORD COLOUR_BASE = 4137;
    static constexpr UWORD ON_FADE_PARAM = 4157;
    static constexpr UWORD OFF_FADE_PARAM = 4158;
    static constexpr UWORD CURRENT_SOURCE_PARAM = 4160;
    static constexpr int ENTRY_SIZE = 4;
    static constexpr int LIST_SIZE = PLACES * ENTRY_SIZE;
    // The name field: at most 16 bytes of UTF-8 and the NUL.
    static constexpr int NAME_FIELD = 17;
    static constexpr int NAME_BYTES = NAME_FIELD - 1;
    static constexpr UWORD ALL_OFF = 0xFFFF;
    static constexpr UWORD ZERO_DB = 0x8000;
    static constexpr UWORD MAX_FADE_TIME = 500;
    // Messages of one full update: list, 20 names, 20 colours, 20 levels.
    static constexpr int FULL_UPDATE_MESSAGES = 1 + 3 * PLACES;
    // Grid types of the add pop-ups.
    static constexpr int SOURCES_GRID = 0;
    static constexpr int PRESETS_GRID = 1;
    // The unit selector's status: version 1, the list (80), on-levels as
    // GAIN (40), on-fade, off-fade, current source, 20 names of 17 bytes,
    // 20 colours.
    static constexpr int STATUS_SIZE = 486;
    static constexpr int REPLY_BOUND_TICKS = cPendingUserWrites::REPLY_BOUND_TICKS;

    // parent: the zone backend; zone 0-63; ownName: this net object's name;
    // unitPath: the path of the unit's selector object. Queues the 64 links
    // with the system builder.
    cSourceSelectorBackend(QObject* parent, cSystemManager& manager, int zone, const char* ownName,
                           const char* unitPath);
    ~cSourceSelectorBackend() override;

    QString info() const { return QStringLiteral("<not configured>"); }
    QQmlObjectListModel<cSourceSelectorSourceBackend>* sourcesList() const { return mSources; }
    // Whether a link's sync has yet to arrive (GUI thread): until then the
    // mirror does not hold all of the unit's values.
    bool AwaitsSync() const;
    // Places and parameters whose edit the unit is not yet known to have
    // taken (any thread; takes the dispatch lock).
    int PendingEdits() const;
    UWORD onFadeTime() const { return mOnFadeTime; }
    UWORD offFadeTime() const { return mOffFadeTime; }
    int currentSource() const { return mCurrentSource; }
    cAdaptingCCDriver* onFadeTimeDriver() const;
    cAdaptingCCDriver* offFadeTimeDriver() const;

    int Zone() const { return mZone; }
    int NumberOfSources() const { return mNumberOfSources; }
    cSystemManager& Manager() const { return mManager; }

    // The stored values of a place (any of the 20, used or not); an index
    // outside 0-19 answers empty or 0.
    QString SourceName(int place) const;
    UBYTE SourceColourIndex(int place) const;
    UWORD SourceOnLevel(int place) const;
    eSourceSelectorChannelTypes SourceChannelType(int place) const;
    UWORD SourceChannel(int place) const;

    Q_INVOKABLE void resetAll();
    Q_INVOKABLE cGridSelectionTabsBackend* createAddSourcesGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createAddPresetsGridSelection();
    // Grid type 0: pairs (param1, param2), an incomplete last pair ignored;
    // any other grid type: scene indices.
    Q_INVOKABLE void gridItemsChosen(int GridType, QList<int> Items);
    Q_INVOKABLE QString shouldConfirmGridItemsChosen(int GridType, QList<int> Items);

    // The net-object entry (syscall thread).
    void EntrypointMessage(cTBNetMessage& message) override;
    // Bounds the wait for a status answer (syscall thread).
    void ActionTick() override;

    // Sends the list, the 20 names, colours and on-levels (61 messages)
    // under one hold of the dispatch lock.
    void UpdateAllToNW();
    // Appends a source at the next free place with on-level 0 dB; nothing
    // on a full list. The name is cut to 16 bytes of UTF-8 at a character
    // boundary.
    void addSource(eSourceSelectorChannelTypes ChannelType, UWORD Channel, QString Name, UBYTE Colour);
    // Rebuilds the list model from the stored places.
    void ResetSourceBackends();
    void UpdateSourceIndexes();
    // Copies fades, places and count from another selector (not the
    // current source) and sends everything.
    void SetFromOther(cSourceSelectorBackend* other);
    bool InputPresentInSources(int input) const;
    bool GroupPresentInSources(int group) const;

    // Cuts a name to at most maxBytes bytes of UTF-8 without splitting a
    // character.
    static QByteArray Utf8Cut(const QString& name, int maxBytes = NAME_BYTES);

signals:
    void infoChanged();
    void sourcesListChanged();
    void onFadeTimeChanged();
    void offFadeTimeChanged();
    void currentSourceChanged();
    void sourcesFromNWInternalSignal(sSourceSelectorSources Sources);
    void sourceNameFromNWInternalSignal(int Which, QString Name);
    void sourceColourIndexFromNWInternalSignal(int Which, int Colour);
    void sourceOnLevelFromNWInternalSignal(int Which, int Level);
    void onFadeTimeFromNWInternalSignal(UWORD Time);
    void offFadeTimeFromNWInternalSignal(UWORD Time);
    void currentSourceFromNWInternalSignal(UBYTE Which);
    void statusFromNWInternalSignal(uint Answered, sSourceSelectorStatus Status);

public slots:
    void sourcesFromNWInternalSlot(const sSourceSelectorSources& Received);
    void sourceNameFromNWInternalSlot(int Which, QString Name);
    void sourceColourIndexFromNWInternalSlot(int Which, int Colour);
    void sourceOnLevelFromNWInternalSlot(int Which, int Level);
    void onFadeTimeFromNWInternalSlot(UWORD Time);
    void offFadeTimeFromNWInternalSlot(UWORD Time);
    void currentSourceFromNWInternalSlot(UBYTE Which);
    // The unit's answer numbered Answered to a status request; an empty or
    // unreadable blob only ends the wait.
    void statusFromNWInternalSlot(uint Answered, const sSourceSelectorStatus& Status);
    // Places outside 0-19 are traced and refused.
    void removeSource(int Which);
    void moveSourceUp(int Which);
    void moveSourceDown(int Which);
    void setSourceName(int Which, QString Name);
    void setSourceColourIndex(int Which, UBYTE Colour);
    void setSourceChannel(int Which, eSourceSelectorChannelTypes ChannelType, int Channel);
    void setOnFadeTime(UWORD Time);
    void setOffFadeTime(UWORD Time);
    void setSourceOnLevel(int Which, int Gain);
    void setCurrentSource(int Which);

private:
    struct sPlace
    {
        QString mName;
        UBYTE mColourIndex = 0;
        UWORD mOnLevel = 0;
        eSourceSelectorChannelTypes mChannelType = SOURCE_INPUT_CHANNEL;
        UWORD mChannel = 0;
    };

    bool CheckPlace(const char* what, int place) const;
    void QueueLinks(const char* ownName, const char* unitPath);
    cSourceSelectorSourceBackend* NewItem(int place);
    void DeleteItemLater(cSourceSelectorSourceBackend* item);
    // Fill and inform one parameter message; the caller holds the dispatch
    // lock.
    void SendLocked(UWORD param, const QByteArray& payload);
    void Send(UWORD param, const QByteArray& payload);
    QByteArray ListPayload() const;
    QByteArray NamePayload(int place) const;
    void SendOnFadeTime();
    void SendOffFadeTime();
    void SwapPlaces(int first, int second);
    // The payload of what this mirror holds for a parameter it sends.
    QByteArray PayloadOf(UWORD param) const;
    // A value from the unit for param arrived (GUI thread): false when it
    // is a sync older than an edit made here, which is then sent again, or
    // when an edit of param awaits the unit's status (for the list: of
    // every place, which TakeList leaves to the places).
    bool TakeFromUnit(UWORD param);
    // The entry of mWrites a parameter (not the list) stands for; the list's
    // places are entries 0-19.
    static std::size_t EntryOf(UWORD param) { return std::size_t(PLACES) + (param - ON_LEVEL_BASE); }
    static constexpr std::size_t ENTRIES = std::size_t(PLACES) + (NUMBER_OF_PARAMETERS - 1);
    // Marks the list's places from first to the last as edited (GUI
    // thread; dispatch lock).
    void MarkPlacesLocked(int first, int last = PLACES - 1);
    // After sends: a status request for the edits not yet asked about
    // whose links are synced, once the unit's address is known (GUI
    // thread; dispatch lock).
    void AskStatusLocked();
    // The used entries told (channel type and number by turns) set the
    // places no edit holds (GUI thread).
    void TakeList(const QList<int>& sources);
    void ApplyName(int place, const QString& name);
    void ApplyColourIndex(int place, UBYTE colour);
    void ApplyOnLevel(int place, UWORD level);
    void ApplyOnFadeTime(UWORD time);
    void ApplyOffFadeTime(UWORD time);
    void ApplyCurrentSource(UBYTE which);

    cSystemManager& mManager;
    int mZone;
    int mNumberOfSources = 0;
    QPointer<QQmlObjectListModel<cSourceSelectorSourceBackend>> mSources;
    UWORD mOnFadeTime = 0;
    UWORD mOffFadeTime = 0;
    int mCurrentSource = 0;
    std::array<sPlace, PLACES> mPlaces;
    cSourceSelectorOnFadeTimeAdapter* mOnFadeTimeDriver = nullptr;
    cSourceSelectorOffFadeTimeAdapter* mOffFadeTimeDriver = nullptr;
    // Per parameter (index from 4096), GUI thread: the link's sync is
    // awaited, and an edit was sent while it was.
    enum eSyncState : UBYTE { SYNC_AWAITED = 1, EDITED_BEFORE_SYNC = 2 };
    std::array<UBYTE, NUMBER_OF_PARAMETERS> mSyncStates{};
    // Dispatch lock: what edits changed until the unit has taken them, and
    // the unit object as its values arrive here (where status requests go).
    cPendingUserWrites mWrites{ENTRIES};
    UWORD mUnitConnection = INVALID_CONNECTION;
    UWORD mUnitHandle = INVALID_HANDLE;
};
