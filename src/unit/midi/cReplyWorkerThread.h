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
// Threads: the Add*/Set* calls come from the syscall thread; everything
// else runs on this thread. Locks, in order: mQueueMutex (held while one
// item is processed, so queuing waits for the item in hand), then
// mConfigFileMutex (held for each read of the file, and by the server while
// it replaces the file), then mSceneMutex.

#include "cTBNetMessage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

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

    void SendConfigDataMessage(cTBNetMessage& messageTemplate, const QByteArray& bytes, int index,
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
