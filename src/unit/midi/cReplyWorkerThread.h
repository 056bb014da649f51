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
// Chunks to a TBNet connection are paced to the peer's reading: the next
// one waits until what the connection owes its peer leaves room for it
// within a quarter of the connection's cap, so a document of any size
// reaches a slow reader whole, in little memory, and other traffic of the
// connection still fits under the cap. A peer that takes nothing for
// STALL_MS gets the rest unpaced, and the cap closes its connection; a
// reply whose connection closed is dropped. A reply to this process's own
// objects (connection 0) is posted at once. Items are taken one at a time,
// so the ones behind a paced reply wait as long as its reader takes.
//
// Threads: the Add*/Set*/Forget calls come from the syscall thread;
// everything else runs on this thread. Locks: mQueueMutex guards the queue
// and the item in hand and is never held while this thread reads the file,
// sends or asks the network, since the server takes it under the
// connection-table mutex (ForgetConnection). mConfigFileMutex is held while
// a reply opens the file and while a scene-change scan reads it, and by the
// server while it replaces the file; mSceneMutex may be taken under it.

#include "cTBNetMessage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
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
    // How often a paced reply looks at its connection again.
    static constexpr int PACING_POLL_MS = 5;
    // A peer that drains nothing for this long is taken to have stopped
    // reading.
    static constexpr int STALL_MS = 30000;

    cReplyWorkerThread(UWORD currentSceneNumber, UWORD numberOfScenes, const QString& configFilePath);
    ~cReplyWorkerThread() override;

    void Quit();
    void AddFullReplyToQueue(const cTBNetMessage& messageTemplate);
    void AddRunnerReplyToQueue(const cTBNetMessage& messageTemplate, UBYTE deviceType,
                               const std::string& userName, const std::set<int>& heldResourceIds);
    void SetCurrentSceneNumberAndName(UWORD scene, const std::string& name,
                                      const std::list<sRunnerInformItem>& runners, UWORD sourceHandle);
    void AddSceneChangedQueueItem(const std::list<sRunnerInformItem>& runners, UWORD scene,
                                  const std::string& name, UWORD sourceHandle);
    // The connection ended: a reply in hand to it stops. The server calls
    // this before the id can be given to a new connection.
    void ForgetConnection(UWORD connectionId);
    // Tests shorten the stall bound.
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

    enum eOpened { OPENED, EMPTY, FAILED };
    // Opens the configuration file under the file lock. The server replaces
    // the file by renaming a new one over its name, so an open file reads
    // the same bytes to its end without the lock.
    eOpened OpenConfigFile(QFile& file);
    // Waits until the connection has room for bytes more (see above); false
    // when the reply is to be dropped: its connection closed, or is closing
    // for the cap, or this thread is quitting.
    bool WaitForRoom(UWORD connectionId, qint64 bytes);
    // False when the reply is dropped (WaitForRoom).
    bool SendConfigDataMessage(cTBNetMessage& messageTemplate, const QByteArray& bytes, int index,
                               int lastIndex);
    void SendEmptyAnswer(cTBNetMessage& messageTemplate);
    void SendFailAnswer(cTBNetMessage& messageTemplate);
    void SendFullConfigData(sReplyQueueItem& item);
    void SendRunnerConfigData(sReplyQueueItem& item);
    void SendSceneChange(sSceneChangedQueueItem& item);

    QByteArray GetDataUpToLayouts(cConfigLineReader& file);
    sLayoutSelection GetLayoutData(cConfigLineReader& file, UBYTE deviceType, const std::string& userName);
    bool DoesLayoutDataMatch(const QByteArray& layout, UBYTE deviceType, const std::string& userName,
                             int& orientation);
    void AppendResourceIds(const QByteArray& layout, std::set<int>& ids);
    qint64 GetResourceSeekPositionsAndLength(cConfigLineReader& file, std::set<int> wanted,
                                             std::vector<std::pair<qint64, int>>& positions);
    std::vector<int> GetMatchingLayoutIndices(const sRunnerInformItem& runner);
    std::vector<int> GetCurrentLayoutIndices(UWORD connectionId, UWORD handle) const;

    // Standard mutexes rather than Qt's: race checkers see their hand-overs.
    QList<sQueueItem*> mQueue;
    std::mutex mQueueMutex;
    std::condition_variable mQueueCondition;
    bool mQuit = false;
    UWORD mInHandConnection = INVALID_CONNECTION; // the reply being sent
    bool mInHandForgotten = false;

    std::atomic<long long> mStallMs{STALL_MS};
    // The pacing of the reply in hand: when its connection last drained,
    // and what it owed then (-1: not asked yet).
    std::chrono::steady_clock::time_point mLastDrained;
    long long mLastOwed = -1;

    mutable std::mutex mSceneMutex;
    UWORD mCurrentSceneNumber;
    const UWORD mNumberOfScenes;
    std::string mCurrentSceneName;

    const QString mConfigFilePath;
    std::mutex mConfigFileMutex;

    std::multimap<std::pair<UWORD, UWORD>, int> mRunnerLayoutIndices;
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
