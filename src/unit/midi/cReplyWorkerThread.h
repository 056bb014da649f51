#pragma once
// The custom-controller configuration server's reply thread. It reads the
// configuration file ("CustomControllerConfig" XML, one element per line
// where the unit looks), sends the whole file or a runner's reduced
// document in chunks, and after a scene change tells each runner whose
// selection of layouts changed (method 260).
//
// Chunk message: the answer template with UWORD chunk index, UWORD last
// chunk index, then at most CHUNK_SIZE bytes. A document of T bytes has
// last index (T - 1) / CHUNK_SIZE; a missing or empty file is one message
// (0, 0) with no bytes.
//
// Replies to one connection go in the order they were asked for, scene
// notices to its runners among them; connections do not wait for each other.
// Chunks to a TBNet connection are paced to the peer's reading by the
// reply's own bytes: the next chunk is queued once the kernel has taken
// all but WINDOW_BYTES of the ones before it (and the connection owes less
// than half its cap), so a document of any size reaches a slow reader
// whole, in little memory, and other traffic of the connection still fits
// under the cap. This thread waits for the transport's word that a
// connection drained, never polls. A reply whose connection the kernel
// takes no byte of for STALL_MS (neither of the reply nor of the other
// traffic it waits behind or for) is dropped with a refusal
// (M_REPLY_FAIL); its reader and its other traffic keep their connection.
// A reply to this process's own objects (connection 0) is posted at once.
//
// One connection has at most MAX_WAITING_REPLIES replies waiting behind the
// one in hand: a request past that is not queued (the Add call says so) and
// the server refuses it at once, so that what a peer's requests make this
// thread hold does not grow with the rate it sends them.
//
// A connection's end (ForgetConnection) drops every reply and notice still
// owed to it and its runners' layout records, before its id can be given
// to another: sends name the connection by its serial, so nothing meant
// for it reaches the next holder of the id.
//
// Threads: the Add*/Set*/Forget calls come from the syscall thread, the
// drained word from connection threads; everything else runs on this
// thread. Locks: mQueueMutex guards the queues, the items in hand, the
// layout records and the wake-up state, and is never held while this
// thread reads the file, sends or asks the network, since the server takes
// it under the connection-table mutex (ForgetConnection). mConfigFileMutex
// is held while a reply opens the file and while a scene-change scan reads
// it, and by the server while it replaces the file; mSceneMutex may be
// taken under it.

#include "TBNetNetwork.h"
#include "cTBNetMessage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace CustomController
{
// One runner (a controller app) that asked for its configuration.
struct sRunnerInformItem {
    UWORD mConnectionId = 0;
    UWORD mHandle = 0;
    UBYTE mDeviceType = 0; // 0 desktop, 1 phone, 2 tablet; others match no layout
    std::string mUserName;
};

struct sQueueItem {
    virtual ~sQueueItem() = default;
};

struct sReplyQueueItem : sQueueItem {
    cTBNetMessage mMessage; // answer template: connection id, destination, source, method 2
    bool mFullConfig = false;
    UBYTE mDeviceType = 0;
    std::string mUserName;
    std::set<int> mResourceIds; // resources the runner already holds
};

struct sSceneChangedQueueItem : sQueueItem {
    std::list<sRunnerInformItem> mRunners;
    UWORD mSceneNumber = 0;
    std::string mSceneName;
    UWORD mSourceHandle = 0;
};

class cConfigLineReader;

class cReplyWorkerThread : public QThread
{
public:
    static constexpr int CHUNK_SIZE = 32000;
    // The chunk index is a UWORD.
    static constexpr qint64 MAX_CHUNKS = 65536;
    static constexpr UWORD M_SCENE_CHANGED = 260;
    // A chunk's frame: the chunk, its two index words and the framing.
    static constexpr qint64 CHUNK_FRAME_BYTES = CHUNK_SIZE + 4 + 12;
    // What a paced reply may have queued that the kernel has not taken:
    // a few chunks keep a fast reader's link busy between wake-ups.
    static constexpr qint64 WINDOW_BYTES = 4 * CHUNK_FRAME_BYTES;
    // A reply whose connection the kernel took no byte of for this long is
    // dropped.
    static constexpr int STALL_MS = 30000;
    // Replies one connection may have waiting behind the one in hand. A
    // runner asks again on a configuration update or a scene change and a
    // sync client once, each waiting for its document: a real client has
    // one or two waiting.
    static constexpr size_t MAX_WAITING_REPLIES = 16;

    cReplyWorkerThread(UWORD currentSceneNumber, UWORD numberOfScenes, const QString& configFilePath);
    ~cReplyWorkerThread() override;

    void Quit();
    // False, with nothing queued, when the template's connection has
    // MAX_WAITING_REPLIES replies waiting already.
    bool AddFullReplyToQueue(const cTBNetMessage& messageTemplate);
    bool AddRunnerReplyToQueue(const cTBNetMessage& messageTemplate, UBYTE deviceType,
                               const std::string& userName, const std::set<int>& heldResourceIds);
    void SetCurrentSceneNumberAndName(UWORD scene, const std::string& name,
                                      const std::list<sRunnerInformItem>& runners, UWORD sourceHandle);
    void AddSceneChangedQueueItem(const std::list<sRunnerInformItem>& runners, UWORD scene,
                                  const std::string& name, UWORD sourceHandle);
    // The connection ended: what is owed to it goes (see above). The server
    // calls this before the id can be given to a new connection.
    void ForgetConnection(UWORD connectionId);
    // Tests change the stall bound.
    void SetStallTimeout(std::chrono::milliseconds timeout) { mStallMs = timeout.count(); }
    UWORD GetCurrentSceneNumber() const;
    std::string GetCurrentSceneName() const;
    UWORD GetNumberOfScenes() const { return mNumberOfScenes; }

    // The server holds this while it replaces the file.
    std::mutex& ConfigFileMutex() { return mConfigFileMutex; }

    // Scene-list test of a Layout's "scenes" attribute: scene is 0-based,
    // the list counts from 1. Pure; any thread.
    static bool SceneInSceneString(const QString& sceneList, int sceneNumber, const std::string& sceneName);

protected:
    void run() override;

private:
    // The steps below run on this thread only.
    struct sLayoutSelection {
        QByteArray mLayoutsPart;
        std::set<int> mResourceIds;
        std::vector<int> mIndices;
    };
    struct sInHand;

    enum eOpened { OPENED, EMPTY, FAILED };
    // Opens the configuration file under the file lock. The server replaces
    // the file by renaming a new one over its name, so an open file reads
    // the same bytes to its end without the lock.
    eOpened OpenConfigFile(QFile& file);
    // Queues a reply unless its connection has the most waiting. Takes
    // mQueueMutex.
    bool QueueReply(std::unique_ptr<sReplyQueueItem> item);
    // Looks up the connection of an item just taken in hand; false when the
    // item is to go (its connection ended).
    bool Attach(sInHand& hand, UWORD connectionId);
    // Starts an item just taken in hand: a scene notice is sent whole, a
    // reply opens its document.
    void Begin(sInHand& hand, UWORD connectionId);
    void BeginFullConfig(sInHand& hand);
    void BeginRunnerConfig(sInHand& hand);
    // Sends what the connection has room for; the reply is done when it is
    // sent whole, dropped or refused.
    void Pump(sInHand& hand);
    bool HasRoom(sInHand& hand, const sTransmitBacklog& backlog);
    // The next chunk's bytes, and whether it is the reply's last; false
    // when the file ended early.
    bool NextChunk(sInHand& hand, QByteArray& bytes, bool& last);
    void AppendNextPiece(sInHand& hand);
    // False when the message's connection is gone (nothing sent).
    bool Send(sInHand& hand, cTBNetMessage& message);
    bool SendConfigDataMessage(sInHand& hand, const QByteArray& bytes);
    void SendFailAnswer(sInHand& hand);
    void SendSceneChange(sInHand& hand, const sSceneChangedQueueItem& item);
    // From a connection's thread.
    void TransmitDrained(UWORD connectionId);

    QByteArray GetDataUpToLayouts(cConfigLineReader& file);
    sLayoutSelection GetLayoutData(cConfigLineReader& file, UBYTE deviceType, const std::string& userName);
    bool DoesLayoutDataMatch(const QByteArray& layout, UBYTE deviceType, const std::string& userName,
                             int& orientation);
    void AppendResourceIds(const QByteArray& layout, std::set<int>& ids);
    qint64 GetResourceSeekPositionsAndLength(cConfigLineReader& file, std::set<int> wanted,
                                             std::vector<std::pair<qint64, int>>& positions);
    std::vector<int> GetMatchingLayoutIndices(const sRunnerInformItem& runner);
    std::vector<int> GetCurrentLayoutIndices(UWORD connectionId, UWORD handle);

    // Standard mutexes rather than Qt's: race checkers see their hand-overs.
    std::mutex mQueueMutex;
    std::condition_variable mQueueCondition;
    // Per connection: the items waiting, oldest first, and the one in hand.
    // This thread owns the items in hand and alone adds or removes them;
    // others only mark them forgotten.
    std::map<UWORD, std::deque<std::unique_ptr<sQueueItem>>> mQueues;
    std::map<UWORD, std::unique_ptr<sInHand>> mInHand;
    bool mQuit = false;
    // Set with each new item and forgotten connection; mDrains counts the
    // drained words for connections with an item in hand.
    bool mWake = false;
    unsigned long long mDrains = 0;
    // The layouts each runner (connection, handle) was last sent, in order.
    std::multimap<std::pair<UWORD, UWORD>, int> mRunnerLayoutIndices;

    std::atomic<long long> mStallMs{STALL_MS};

    mutable std::mutex mSceneMutex;
    UWORD mCurrentSceneNumber;
    const UWORD mNumberOfScenes;
    std::string mCurrentSceneName;

    const QString mConfigFilePath;
    std::mutex mConfigFileMutex;
};

// Reads the configuration file line by line through a block buffer of its
// own, so a long resource line costs one copy; positions are file offsets.
class cConfigLineReader
{
public:
    explicit cConfigLineReader(QFile& file);
    bool AtEnd();
    qint64 Pos() const { return mBlockStart + mOffset; }
    void Seek(qint64 position);
    // One line as the unit treats it: the bytes up to the first zero byte,
    // with the line feed kept when the line had one.
    QByteArray ReadLine();

private:
    bool Fill();

    static constexpr int BLOCK_SIZE = 65536;
    QFile& mFile;
    QByteArray mBlock;
    int mOffset = 0;
    qint64 mBlockStart = 0;
};
} // namespace CustomController
