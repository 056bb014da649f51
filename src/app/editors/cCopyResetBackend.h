#pragma once
// "SM Copy Reset": resets a processing block of an input, zone or crossover
// way to its defaults (method 12), or copies a block's status blob (method
// 11 from the source, method 10 to every target) without knowing its
// layout. Actions are queued and run strictly one after another: each finds
// its objects through the local registry, and the next find goes out only
// when the running action has ended.
//
// Threads: QML calls arrive on the GUI thread and queue under the dispatch
// lock; find and status replies arrive on the syscall thread, which holds
// the dispatch lock while it delivers them. The queue, the state and the
// counters are touched only with the dispatch lock held. A failed step
// (an object not found, a source refusing its status) ends its action with
// a trace and one message in the manager's main dialog, queued to the GUI
// thread; the queue then goes on. A source's status is waited for at most
// the reply ticks: a lost reply must not stall the queue. The backend is in
// the tick walk only while such a reply is awaited.

#include "cNetObject.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class cGridSelectionTabsBackend;
class cSystemManager;

class cCopyResetBackend : public QObject, public cNetObject
{
    Q_OBJECT
public:
    enum eChannelCopyResetMode {
        CHANNEL_COPY_PEQ = 0,
        CHANNEL_COPY_SELECTOR = 1,
        CHANNEL_COPY_DELAY = 2,
        CHANNEL_COPY_LIMITER = 3,
        CHANNEL_COPY_GEQ = 4,
        CHANNEL_COPY_PEQ2 = 5,
        CHANNEL_COPY_COMP = 6,
        CHANNEL_COPY_GATE = 7,
        CHANNEL_COPY_ANC = 8
    };
    Q_ENUM(eChannelCopyResetMode)

    enum eChannelCopyResetObject {
        OBJECT_PEQ = 0,
        OBJECT_GEQ_PEQ = 1,
        OBJECT_SOURCE_SELECTOR = 2,
        OBJECT_DELAY = 3,
        OBJECT_LIMITER = 4,
        OBJECT_GEQ = 5,
        OBJECT_COMPRESSOR = 6,
        OBJECT_GATE = 7,
        OBJECT_GATE_SCF = 8,
        OBJECT_ANC = 9,
        OBJECT_NONE = 10
    };

    // An input (zone, way and ways -1), a zone (input and way -1) or a way
    // of a zone (input -1); ways is the zone's number of ways, used only in
    // way names.
    struct sCopyResetLocation {
        int mInput = -1;
        int mZone = -1;
        int mWay = -1;
        int mNumberOfWays = -1;
    };

    struct sCopyResetAction {
        sCopyResetLocation mLocation;
        std::vector<sCopyResetLocation> mTargets;
        bool mReset = false;
        eChannelCopyResetObject mObject = OBJECT_NONE;
    };

    enum eState { STATE_IDLE = 0, STATE_RESET_FIND = 1, STATE_SOURCE_FIND = 2, STATE_SOURCE_STATUS = 3,
                  STATE_SENDING = 4 };

    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_ZONES = 64;
    static constexpr int MAX_WAYS = 4;
    static constexpr int NUMBER_OF_MODES = 9;
    static constexpr int PATH_SIZE = 128;
    // 5000 ms in ticks of 20 ms.
    static constexpr int REPLY_TICKS = 250;

    cCopyResetBackend(const char* name, cSystemManager& manager);
    ~cCopyResetBackend() override;

    // Unregisters (under the dispatch lock), then deleteLater.
    void UnregisterAndDeleteLater();

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    virtual void FoundObject(UWORD connectionId, UWORD handle);
    // The network path of a kind at a location (the unit's path and the
    // object's name); false, with an empty path, for a kind the location
    // lacks. destination holds PATH_SIZE bytes.
    virtual bool SetObjectPath(char* destination, const sCopyResetLocation& location,
                               eChannelCopyResetObject object) const;

    // The unit object's name of a kind at a location (the bare name, without
    // the unit's path); false for a kind the location lacks.
    static bool ObjectName(char* destination, int size, const sCopyResetLocation& location,
                           eChannelCopyResetObject object);
    // Grid type of a copy pop-up: 32768 (input + 1) + 256 (zone + 1) +
    // 32 (way + 1) + mode.
    static int GridType(int input, int zone, int way, int mode);
    // The origin and mode a grid type stands for; false when it cannot come
    // from GridType with ranges in bounds.
    static bool DecodeGridType(int gridType, int& input, int& zone, int& way, int& mode);

    // For tests and the benchmark: the state and queued actions, read under
    // the dispatch lock.
    int State() const;
    int QueuedActions() const;
    // The ticks a source's status is waited for (at least 1).
    void SetReplyTicks(int ticks);

public slots:
    cGridSelectionTabsBackend* createInputCopyFromGridSelection(int input, int mode);
    cGridSelectionTabsBackend* createInputCopyToGridSelection(int input, int mode);
    cGridSelectionTabsBackend* createZoneCopyFromGridSelection(int zone, int mode);
    cGridSelectionTabsBackend* createZoneCopyToGridSelection(int zone, int mode);
    cGridSelectionTabsBackend* createZoneWayCopyFromGridSelection(int zone, int way, int mode);
    cGridSelectionTabsBackend* createZoneWayCopyToGridSelection(int zone, int way, int mode);
    void gridItemChosen(int gridType, int param1, int param2);
    // items: param1, param2 of each chosen item, in order.
    void gridItemsChosen(int gridType, QList<int> items);
    void resetInputElement(int input, int mode);
    void resetZoneElement(int zone, int mode);
    // A way of -1 is the zone itself (the zone limiter's pop-up).
    void resetWayElement(int zone, int way, int mode);

protected:
    // Appends actions under the dispatch lock and starts the first when idle.
    void Queue(std::vector<sCopyResetAction>&& actions);

private:
    cGridSelectionTabsBackend* createCopyGridSelection(int mode, bool copyFrom, int input, int zone, int way);
    bool ValidInput(int input) const;
    bool ValidZone(int zone) const;
    int WaysOfZone(int zone) const;
    bool LocationFromOrigin(int input, int zone, int way, sCopyResetLocation& location) const;
    bool LocationFromItem(int param1, int param2, sCopyResetLocation& location) const;
    bool StereoRight(const sCopyResetLocation& location, sCopyResetLocation& right) const;
    QString ChannelLabel(bool zone, int index) const;
    void ApplyCopyMode(const sCopyResetLocation& source, const std::vector<sCopyResetLocation>& targets,
                       int mode);
    void ApplyResetMode(const sCopyResetLocation& location, int mode);
    void BeginAction();
    void SendFind(const sCopyResetLocation& location, eChannelCopyResetObject object);
    void EndAction();
    void ReportFailure(const QString& text);
    QString PathOf(const sCopyResetLocation& location, eChannelCopyResetObject object) const;

    cSystemManager& mManager;
    std::deque<sCopyResetAction> mQueue;
    int mState = STATE_IDLE;
    cTBNetMessage mStatusMessage;
    int mTargetFindsOutstanding = 0;
    int mReplyTicks = REPLY_TICKS;
    int mTicksAwaited = 0;
    cTBNetMessage mFindMessage;
    // The source found for a copy: its status is taken only from there.
    UWORD mSourceConnection = INVALID_CONNECTION;
    UWORD mSourceHandle = INVALID_HANDLE;
    // Paths of the running copy's targets that were not found.
    QStringList mMissingTargets;
    // Targets whose finds went out, in order: the replies come back in the
    // order the finds were sent (all through the local registry).
    std::deque<QString> mTargetPaths;
};
