/*
 * Sends a configuration file in numbered chunks, whole or cut down to what one runner needs, and
 * tells runners when a scene change gives them other layouts. Callers put items in per-connection
 * queues; the thread in run holds at most one item per connection in mInHand, so order holds
 * within a connection while several advance side by side. Begin prepares an item, and Pump then
 * sends chunks until the reply is finished or the connection's backlog leaves no room. The thread
 * sleeps until new work, a drained connection or a stall deadline wakes it. mQueueMutex guards the
 * queues, the mInHand map and the record of layouts sent to each runner.
 */
#include "cReplyWorkerThread.h"

#include "Syscall.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"

#include <QRegExp>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <optional>

namespace CustomController
{
namespace
{
// Line tests of the configuration file: searched anywhere in one line,
// case-sensitive.
const char* const LAYOUTS_START_PATTERN = R"re([\s]*<Layouts/?>)re";
// LAYOUTS_START_PATTERN matches this form too, so a start line has to be tested against this one
// as well before layouts are expected after it.
const char* const LAYOUTS_EMPTY_PATTERN = R"re([\s]*<Layouts/>)re";
const char* const LAYOUTS_END_PATTERN = R"re([\s]*</Layouts>)re";
// A one-line layout also matches LAYOUT_START_PATTERN, so this must be tested first; otherwise the
// reader would go looking for an end tag that belongs to a later layout.
const char* const LAYOUT_ONE_LINE_PATTERN = R"re([\s]*<Layout .*/>)re";
// The blank after the name keeps "<Layouts>" from counting as a layout.
const char* const LAYOUT_START_PATTERN = R"re([\s]*<Layout )re";
const char* const LAYOUT_END_PATTERN = R"re([\s]*</Layout>)re";
const char* const WIDGET_PATTERN = R"re([\s]*<Widget .*>)re";
// The id tests, each a literal followed by a decimal capture and a double
// quote ([\s]*<Resource id="([0-9]*)", resourceId="([0-9]*)",
// offImageResourceId="([0-9]*)", onImageResourceId="([0-9]*)"), are matched
// on the line's bytes: the leftmost match gives the same capture as a
// regular-expression search, without turning long resource lines into text.
const char* const RESOURCE_PREFIX = "<Resource id=\"";
// The search is case-sensitive: the small "r" keeps this from matching inside offImageResourceId
// or onImageResourceId.
const char* const RESOURCE_ID_PREFIX = "resourceId=\"";
const char* const OFF_IMAGE_ID_PREFIX = "offImageResourceId=\"";
const char* const ON_IMAGE_ID_PREFIX = "onImageResourceId=\"";
// One item of a "scenes" list: a number, a range "N-M", or a quoted
// wildcard pattern of a scene name.
const char* const SCENE_ITEM_PATTERN =
    R"re(((?:\d+(?:-\d+)?)|(?:"(?:[\w~`!@#$%^&*()\-+={}[\]\?\/:;'<>,.| ]|\\\\|\\"\\\*)+")))re";

const char* const RESOURCES_START = "    <Resources>\n";
// Its length is part of the announced total in BeginRunnerConfig, and AppendNextPiece appends the
// same constant, so count and content cannot differ.
const char* const RESOURCES_END_AND_ROOT_END = "    </Resources>\n</CustomControllerConfig>";
// Closes the layouts when the selection stops before the file's own end tag has been read.
const char* const GENERATED_LAYOUTS_END = "    </Layouts>\n";

bool LineMatches(const char* pattern, const QByteArray& line)
{
    QRegExp expression(QString::fromLatin1(pattern), Qt::CaseSensitive, QRegExp::RegExp2);
    return expression.indexIn(QString::fromUtf8(line)) >= 0;
}

// The digits of the leftmost `prefix` digits `"` in line, as an int; false
// when there is none or the digits are no int. found tells whether there was
// such a match at all (its digits may be empty).
bool CapturedInt(const char* prefix, const QByteArray& line, int& value, bool& found)
{
    const int prefixLength = int(std::strlen(prefix));
    // A failed candidate does not end the search: in resourceId="x" resourceId="12" the first
    // stops at the x, the search goes on one byte further and the second gives 12.
    for (int at = line.indexOf(prefix); at >= 0; at = line.indexOf(prefix, at + 1)) {
        int end = at + prefixLength;
        while (end < line.size() && line.at(end) >= '0' && line.at(end) <= '9')
            ++end;
        if (end < line.size() && line.at(end) == '"') {
            // Set before the conversion, so empty digits or a number too large for an int give
            // found = true with a false result. AppendResourceIds depends on telling this from no
            // match.
            found = true;
            bool ok = false;
            value = line.mid(at + prefixLength, end - at - prefixLength).toInt(&ok, 10);
            return ok;
        }
    }
    found = false;
    return false;
}

int AttributeInt(const QXmlStreamAttribute& attribute)
{
    // Text that is no decimal integer counts as 0.
    return attribute.value().toString().toInt(nullptr, 10);
}
} // namespace

// Works on the caller's open file, which must outlive the reader. Starting from file.pos() makes
// the positions absolute file offsets, fit to be handed to Seek later.
cConfigLineReader::cConfigLineReader(QFile& file)
    : mFile(file)
    , mBlockStart(file.pos())
{
}

// Called only once the block is used up, so no unread bytes are lost. mBlockStart moves on by the
// old block's size before the block is replaced; at the end of the file the block is empty, so
// further calls add 0 and the position stays right. A read error looks the same as the end.
bool cConfigLineReader::Fill()
{
    mBlockStart += mBlock.size();
    mBlock = mFile.read(BLOCK_SIZE);
    mOffset = 0;
    return !mBlock.isEmpty();
}

// Not a plain query: it may load the next block, because only a read shows whether more bytes
// follow.
bool cConfigLineReader::AtEnd()
{
    return mOffset >= mBlock.size() && !Fill();
}

// A target inside the loaded block, or just at its end, only moves the offset; the file itself
// stays at the block's end, where Fill reads on. Any other target empties the block, so the next
// read starts at the new position.
void cConfigLineReader::Seek(qint64 position)
{
    if (position >= mBlockStart && position <= mBlockStart + mBlock.size()) {
        mOffset = int(position - mBlockStart);
        return;
    }
    mFile.seek(position);
    mBlock.clear();
    mBlockStart = position;
    mOffset = 0;
}

// Returns one line with its line feed, put together from several blocks if needed. The last line
// may lack the line feed, and at the end of the file the result is empty. Text from a zero byte on
// is dropped: "ab", zero, "cd" and a line feed give "ab" and the line feed. The result can thus be
// shorter than the bytes passed over, so positions must be taken from Pos, not added up from line
// lengths.
QByteArray cConfigLineReader::ReadLine()
{
    QByteArray line;
    // memchr: long resource lines are scanned twice, for the line feed and
    // for a zero byte.
    while (mOffset < mBlock.size() || Fill()) {
        const char* begin = mBlock.constData() + mOffset;
        const size_t left = size_t(mBlock.size() - mOffset);
        if (const void* lineFeed = std::memchr(begin, '\n', left)) {
            const int length = int(static_cast<const char*>(lineFeed) - begin) + 1;
            line.append(begin, length);
            mOffset += length;
            break;
        }
        line.append(begin, int(left));
        mOffset = mBlock.size();
    }
    if (const void* zero = std::memchr(line.constData(), '\0', size_t(line.size()))) {
        const bool hadLineFeed = line.endsWith('\n');
        line.truncate(int(static_cast<const char*>(zero) - line.constData()));
        if (hadLineFeed)
            line.append('\n');
    }
    return line;
}

// An item being worked on: a reply with what it reads and how far its
// connection has taken it, or a scene notice for one connection's runners.
struct cReplyWorkerThread::sInHand {
    std::unique_ptr<sQueueItem> mItem;
    sReplyQueueItem* mReply = nullptr; // mItem, when it is a reply
    // Set by ForgetConnection, under mQueueMutex.
    bool mForgotten = false;

    // The rest: this thread only.
    UWORD mConnectionId = LOCAL_CONNECTION;
    unsigned long long mSerial = 0; // of the connection; 0 for this process's own
    bool mDone = false;
    QFile mFile;
    bool mEmpty = false;  // a missing or empty file: one chunk (0, 0) of no bytes
    bool mRunner = false; // a runner's document, else the whole file
    int mIndex = 0;
    int mLastIndex = 0;
    // A runner's document: what is read and not yet sent (from
    // mPendingOffset), and what is still to read.
    std::unique_ptr<cConfigLineReader> mReader;
    QByteArray mPending;
    int mPendingOffset = 0;
    QByteArray mBeginning;
    // File offset and length of each resource line to send, in file order. The lines are measured
    // before the first chunk and read again only when their turn comes, so a long document is not
    // held in memory.
    std::vector<std::pair<qint64, int>> mResourceLines;
    size_t mNextLine = 0;
    bool mEndAppended = false;
    // Pacing: the stream spans [start, end) of the chunks the kernel has not
    // taken whole; the frame bytes of the chunk queued last, placed at the
    // next look at the backlog; the reply's bytes owed at the last look; how
    // far the kernel had taken the connection's stream at the last look; and
    // when the kernel last took any byte of the reply or of the connection.
    std::deque<std::pair<long long, long long>> mOutstanding;
    long long mUnplaced = 0;
    long long mOwnOwed = 0;
    long long mStreamTaken = 0;
    std::chrono::steady_clock::time_point mLastProgress;
};

cReplyWorkerThread::cReplyWorkerThread(UWORD currentSceneNumber, UWORD numberOfScenes,
                                       const QString& configFilePath)
    : mCurrentSceneNumber(currentSceneNumber)
    , mNumberOfScenes(numberOfScenes)
    , mConfigFilePath(configFilePath)
{
}

// The thread uses the members until run returns, so it is stopped and waited for before they go.
// Items still waiting then are dropped, not sent.
cReplyWorkerThread::~cReplyWorkerThread()
{
    Quit();
    wait();
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (!mQueues.empty()) {
        TRACE_ERR("Queue not empty on destruction");
        mQueues.clear();
    }
    mInHand.clear(); // left by a thread that never ran
}

// run looks at mQuit between its rounds, so chunks being pumped at that moment still go out;
// whatever is in hand afterwards is dropped without a fail answer.
void cReplyWorkerThread::Quit()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQuit = true;
    mQueueCondition.notify_all();
}

// The template supplies the addressing of every answer message. On false nothing was queued and no
// answer will come from here, which is for the caller to handle.
bool cReplyWorkerThread::AddFullReplyToQueue(const cTBNetMessage& messageTemplate)
{
    auto item = std::make_unique<sReplyQueueItem>();
    item->mMessage = messageTemplate;
    item->mFullConfig = true;
    return QueueReply(std::move(item));
}

// The held ids are taken out of the resources to send; the layouts that use them are still sent
// unchanged.
bool cReplyWorkerThread::AddRunnerReplyToQueue(const cTBNetMessage& messageTemplate, UBYTE deviceType,
                                               const std::string& userName,
                                               const std::set<int>& heldResourceIds)
{
    auto item = std::make_unique<sReplyQueueItem>();
    item->mMessage = messageTemplate;
    item->mFullConfig = false;
    item->mDeviceType = deviceType;
    item->mUserName = userName;
    item->mResourceIds = heldResourceIds;
    return QueueReply(std::move(item));
}

bool cReplyWorkerThread::QueueReply(std::unique_ptr<sReplyQueueItem> item)
{
    const UWORD connectionId = item->mMessage.mConnectionId;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // Only waiting replies count against the limit; the one already in hand has left this queue.
    std::deque<std::unique_ptr<sQueueItem>>& waiting = mQueues[connectionId];
    // At most one scene notice waits beside the replies.
    const size_t replies = size_t(std::count_if(waiting.begin(), waiting.end(), [](const auto& queued) {
        return dynamic_cast<const sReplyQueueItem*>(queued.get()) != nullptr;
    }));
    if (replies >= MAX_WAITING_REPLIES)
        return false; // the queue is not empty: the map entry stays valid
    waiting.push_back(std::move(item));
    // Set under the lock and kept until run clears it, so work added while the thread is busy
    // outside the lock is not missed when it comes to wait.
    mWake = true;
    mQueueCondition.notify_all();
    return true;
}

// The scene is stored before the notices are queued, so the worker evaluates layouts against this
// scene or a newer one. The two mutexes are taken one after the other, never nested.
void cReplyWorkerThread::SetCurrentSceneNumberAndName(UWORD scene, const std::string& name,
                                                      const std::list<sRunnerInformItem>& runners,
                                                      UWORD sourceHandle)
{
    {
        std::lock_guard<std::mutex> lock(mSceneMutex);
        mCurrentSceneNumber = scene;
        mCurrentSceneName = name;
    }
    AddSceneChangedQueueItem(runners, scene, name, sourceHandle);
}

void cReplyWorkerThread::AddSceneChangedQueueItem(const std::list<sRunnerInformItem>& runners, UWORD scene,
                                                  const std::string& name, UWORD sourceHandle)
{
    // One item per connection, copied here on the calling thread: each goes
    // in its connection's order.
    std::map<UWORD, std::unique_ptr<sSceneChangedQueueItem>> items;
    for (const sRunnerInformItem& runner : runners) {
        std::unique_ptr<sSceneChangedQueueItem>& item = items[runner.mConnectionId];
        if (!item) {
            item = std::make_unique<sSceneChangedQueueItem>();
            item->mSceneNumber = scene;
            item->mSceneName = name;
            item->mSourceHandle = sourceHandle;
        }
        item->mRunners.push_back(runner);
    }
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // A newer scene change replaces the ones still waiting: a burst is
    // evaluated once.
    for (auto queue = mQueues.begin(); queue != mQueues.end();) {
        std::deque<std::unique_ptr<sQueueItem>>& waiting = queue->second;
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                     [](const std::unique_ptr<sQueueItem>& item) {
                                         return dynamic_cast<sSceneChangedQueueItem*>(item.get()) != nullptr;
                                     }),
                      waiting.end());
        // run takes the front of every queue it finds, so a queue emptied here must leave the map.
        queue = waiting.empty() ? mQueues.erase(queue) : std::next(queue);
    }
    // The notice goes behind the replies already waiting on its connection. Those have updated the
    // runner's layout record by the time the notice is compared with it.
    for (auto& item : items)
        mQueues[item.first].push_back(std::move(item.second));
    mWake = true;
    mQueueCondition.notify_all();
}

// Waiting items can be dropped at once, but the item in hand may be in use by the thread outside
// the lock, so it is only marked and run removes it in its next round.
void cReplyWorkerThread::ForgetConnection(UWORD connectionId)
{
    std::deque<std::unique_ptr<sQueueItem>> dropped; // deleted after the lock
    std::lock_guard<std::mutex> lock(mQueueMutex);
    const auto queue = mQueues.find(connectionId);
    if (queue != mQueues.end()) {
        dropped.swap(queue->second);
        mQueues.erase(queue);
    }
    const auto hand = mInHand.find(connectionId);
    if (hand != mInHand.end())
        hand->second->mForgotten = true;
    // Records sort by connection first and handle second, so those of one connection lie together,
    // starting at the first key not below handle 0.
    auto record = mRunnerLayoutIndices.lower_bound(std::make_pair(connectionId, UWORD(0)));
    while (record != mRunnerLayoutIndices.end() && record->first.first == connectionId)
        record = mRunnerLayoutIndices.erase(record);
    mWake = true;
    mQueueCondition.notify_all();
}

// Called through the listener that run registers. Connections with nothing in hand are ignored, so
// other traffic does not wake the thread. A counter serves better than a flag here: run compares
// it with the value it saw before looking at the backlogs.
void cReplyWorkerThread::TransmitDrained(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mInHand.count(connectionId) == 0)
        return;
    ++mDrains;
    mQueueCondition.notify_all();
}

UWORD cReplyWorkerThread::GetCurrentSceneNumber() const
{
    std::lock_guard<std::mutex> lock(mSceneMutex);
    return mCurrentSceneNumber;
}

std::string cReplyWorkerThread::GetCurrentSceneName() const
{
    std::lock_guard<std::mutex> lock(mSceneMutex);
    return mCurrentSceneName;
}

// Each round sweeps forgotten items, takes new ones, works on them without the lock, then removes
// the finished ones and waits. The raw pointers used outside the lock stay valid because other
// threads only mark entries of mInHand; while the thread runs, this loop alone erases them.
void cReplyWorkerThread::run()
{
    const int listener = NetworkAddTransmitDrainedListener([this](UWORD id) { TransmitDrained(id); });
    std::vector<std::unique_ptr<sInHand>> finished; // deleted outside the lock
    std::unique_lock<std::mutex> lock(mQueueMutex);
    while (!mQuit) {
        // Done before new items are taken, so a forgotten item does not hold up the next one
        // queued under the same connection id.
        for (auto hand = mInHand.begin(); hand != mInHand.end();) {
            if (hand->second->mForgotten) {
                finished.push_back(std::move(hand->second));
                hand = mInHand.erase(hand);
            } else {
                ++hand;
            }
        }
        // Each connection with nothing in hand takes its next item.
        std::vector<std::pair<UWORD, sInHand*>> started;
        for (auto queue = mQueues.begin(); queue != mQueues.end();) {
            if (mInHand.count(queue->first) == 0) {
                auto hand = std::make_unique<sInHand>();
                hand->mItem = std::move(queue->second.front());
                queue->second.pop_front();
                started.emplace_back(queue->first, hand.get());
                mInHand.emplace(queue->first, std::move(hand));
            }
            queue = queue->second.empty() ? mQueues.erase(queue) : std::next(queue);
        }
        std::vector<std::pair<UWORD, sInHand*>> hands;
        for (const auto& hand : mInHand)
            hands.emplace_back(hand.first, hand.second.get());
        // A drained word from here on wakes the wait below.
        const unsigned long long drains = mDrains;
        // Cleared while the lock is held and after the queues were read: whatever is queued from
        // here on sets it again and keeps the wait below from sleeping.
        mWake = false;
        lock.unlock();

        finished.clear();
        for (const auto& hand : started)
            Begin(*hand.second, hand.first);
        bool anyDone = false;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        for (const auto& hand : hands) {
            if (!hand.second->mDone)
                Pump(*hand.second);
            if (hand.second->mDone) {
                anyDone = true;
                continue;
            }
            // The moment this reply counts as stalled. The earliest of them bounds the wait, since
            // a reader that takes nothing causes no drained word, and Pump must run again to
            // notice the stall.
            const auto bound = hand.second->mLastProgress + std::chrono::milliseconds(mStallMs.load());
            if (!deadline || bound < *deadline)
                deadline = bound;
        }

        lock.lock();
        for (const auto& hand : hands) {
            if (hand.second->mDone) {
                const auto entry = mInHand.find(hand.first);
                finished.push_back(std::move(entry->second));
                mInHand.erase(entry);
            }
        }
        if (anyDone)
            continue; // those connections take their next items now
        const auto woken = [&] { return mQuit || mWake || mDrains != drains; };
        if (deadline)
            mQueueCondition.wait_until(lock, *deadline, woken);
        else
            mQueueCondition.wait(lock, woken);
    }
    // Quitting abandons unfinished replies where they stand; the other side gets no further
    // message about them.
    for (auto& hand : mInHand)
        finished.push_back(std::move(hand.second));
    mInHand.clear();
    lock.unlock();
    finished.clear();
    // The listener captures this, so it has to go before run returns and lets the destructor carry
    // on.
    NetworkRemoveTransmitDrainedListener(listener);
}

// Ties the item to the connection now behind the id, by its serial, so that a later connection
// with the same id is not taken for it. False means the connection has ended and the item is to be
// dropped.
bool cReplyWorkerThread::Attach(sInHand& hand, UWORD connectionId)
{
    hand.mConnectionId = connectionId;
    hand.mLastProgress = std::chrono::steady_clock::now();
    // This process's own messages have no backlog to look up, and Pump does not pace them.
    if (connectionId == LOCAL_CONNECTION)
        return true;
    const std::optional<sTransmitBacklog> backlog = NetworkGetTransmitBacklog(connectionId);
    if (!backlog)
        return false;
    hand.mSerial = backlog->mSerial;
    // Bytes queued less bytes still owed is how far the stream has been taken: 5000 queued with
    // 1200 owed gives 3800.
    hand.mStreamTaken = backlog->mQueued - backlog->mOwed;
    // The connection's end marks the item before its id is free: unmarked
    // now, the id still named the item's connection when it was looked up.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return !hand.mForgotten;
}

// On return either mDone is set or the reply is ready for Pump. A scene notice is dealt with
// completely here, as its few messages are not paced.
void cReplyWorkerThread::Begin(sInHand& hand, UWORD connectionId)
{
    if (auto* scene = dynamic_cast<sSceneChangedQueueItem*>(hand.mItem.get())) {
        if (Attach(hand, connectionId))
            SendSceneChange(hand, *scene);
        hand.mDone = true;
        return;
    }
    hand.mReply = dynamic_cast<sReplyQueueItem*>(hand.mItem.get());
    if (!hand.mReply || !Attach(hand, connectionId)) {
        TRACE_DIAG("Custom controller config reply to connection %d dropped: the connection ended",
                   int(connectionId));
        hand.mDone = true;
        return;
    }
    switch (OpenConfigFile(hand.mFile)) {
    case EMPTY:
        hand.mEmpty = true;
        if (!hand.mReply->mFullConfig) {
            // The runner is sent no layout: its record of the layouts it
            // was sent last no longer stands.
            std::lock_guard<std::mutex> lock(mQueueMutex);
            if (!hand.mForgotten)
                mRunnerLayoutIndices.erase(
                    std::make_pair(hand.mReply->mMessage.mConnectionId, hand.mReply->mMessage.mDestination));
        }
        return;
    case FAILED:
        SendFailAnswer(hand);
        hand.mDone = true;
        return;
    case OPENED:
        break;
    }
    if (hand.mReply->mFullConfig)
        BeginFullConfig(hand);
    else
        BeginRunnerConfig(hand);
}

// The mutex covers the checks and the opening only; chunks are read later from the open file
// without it. A missing file and one of no bytes are both EMPTY, which is answered as a success,
// while FAILED leads to a fail answer.
cReplyWorkerThread::eOpened cReplyWorkerThread::OpenConfigFile(QFile& file)
{
    std::lock_guard<std::mutex> fileLock(mConfigFileMutex);
    file.setFileName(mConfigFilePath);
    if (!file.exists() || file.size() <= 0)
        return EMPTY;
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE_ERR("Could not open custom controller config file");
        return FAILED;
    }
    return OPENED;
}

void cReplyWorkerThread::BeginFullConfig(sInHand& hand)
{
    // Needs a size above 0, which OpenConfigFile has checked. Taking 1 off first makes a file of
    // exactly CHUNK_SIZE bytes end at index 0, and one byte more end at index 1.
    const qint64 lastIndex = (hand.mFile.size() - 1) / CHUNK_SIZE;
    if (lastIndex >= MAX_CHUNKS) {
        TRACE_ERR("Custom controller config file too large to send %lld",
                  static_cast<long long>(hand.mFile.size()));
        SendFailAnswer(hand);
        hand.mDone = true;
        return;
    }
    hand.mLastIndex = int(lastIndex);
}

// The document is the header, the matching layouts, the wanted resource lines and a fixed end. The
// three reading steps share one reader, each starting where the one before stopped, so their order
// is fixed. The whole length must be known here because every chunk announces the last index.
void cReplyWorkerThread::BeginRunnerConfig(sInHand& hand)
{
    sReplyQueueItem& item = *hand.mReply;
    hand.mRunner = true;
    hand.mReader = std::make_unique<cConfigLineReader>(hand.mFile);
    cConfigLineReader& reader = *hand.mReader;
    const QByteArray header = GetDataUpToLayouts(reader);
    sLayoutSelection selection = GetLayoutData(reader, item.mDeviceType, item.mUserName);
    for (int held : item.mResourceIds)
        selection.mResourceIds.erase(held);

    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        // ForgetConnection has already erased the records of a forgotten connection; adding new
        // ones now would leave them under an id that another connection may take over.
        if (!hand.mForgotten) {
            const std::pair<UWORD, UWORD> runner(item.mMessage.mConnectionId, item.mMessage.mDestination);
            // The new selection replaces the old record rather than adding to it, as
            // SendSceneChange compares against the latest one only.
            mRunnerLayoutIndices.erase(runner);
            for (int index : selection.mIndices)
                mRunnerLayoutIndices.insert(std::make_pair(runner, index)); // equal keys keep insertion order
        }
    }

    hand.mBeginning = header + selection.mLayoutsPart + RESOURCES_START;
    const qint64 resourceLength =
        GetResourceSeekPositionsAndLength(reader, selection.mResourceIds, hand.mResourceLines);

    // T counts bytes, so multi-byte UTF-8 text announces the right last index.
    const qint64 total = qint64(hand.mBeginning.size()) + resourceLength + qint64(std::strlen(RESOURCES_END_AND_ROOT_END));
    const qint64 lastIndex = (total - 1) / CHUNK_SIZE;
    if (lastIndex >= MAX_CHUNKS) {
        TRACE_ERR("Custom controller runner document too large to send %lld", static_cast<long long>(total));
        SendFailAnswer(hand);
        hand.mDone = true;
        return;
    }
    hand.mLastIndex = int(lastIndex);
}

// Sends until the reply is done or there is no room; in the latter case it returns with the hand
// unchanged, to be called again after a wake. A reply to this process itself goes out in one call.
void cReplyWorkerThread::Pump(sInHand& hand)
{
    const bool paced = hand.mConnectionId != LOCAL_CONNECTION;
    while (!hand.mDone) {
        if (paced) {
            // Looked up anew for every chunk, since the chunk just sent and other traffic both
            // change it. A different serial means the id now belongs to another connection, which
            // must not get the rest of this reply.
            const std::optional<sTransmitBacklog> backlog = NetworkGetTransmitBacklog(hand.mConnectionId);
            if (!backlog || backlog->mSerial != hand.mSerial) {
                TRACE_DIAG("Custom controller config reply to connection %d dropped at chunk %d of %d: the "
                           "connection ended",
                           int(hand.mConnectionId), hand.mIndex, hand.mLastIndex);
                hand.mDone = true;
                return;
            }
            if (!HasRoom(hand, *backlog)) {
                // HasRoom has just refreshed mLastProgress if any byte was taken, so this time
                // check has to come after it.
                const long long stallMs = mStallMs.load();
                if (std::chrono::steady_clock::now() - hand.mLastProgress < std::chrono::milliseconds(stallMs))
                    return;
                TRACE_ERR("Custom controller config reply to connection %d made no progress for %lld ms: dropped "
                          "at chunk %d of %d",
                          int(hand.mConnectionId), stallMs, hand.mIndex, hand.mLastIndex);
                SendFailAnswer(hand);
                hand.mDone = true;
                return;
            }
        }
        QByteArray bytes;
        bool last = false;
        if (!NextChunk(hand, bytes, last)) {
            TRACE_ERR("Problem sending file %d %d %d", hand.mIndex, hand.mLastIndex, hand.mFile.atEnd() ? 1 : 0);
            SendFailAnswer(hand);
            hand.mDone = true;
            return;
        }
        if (!SendConfigDataMessage(hand, bytes)) {
            TRACE_DIAG("Custom controller config reply to connection %d dropped at chunk %d of %d: the connection "
                       "ended",
                       int(hand.mConnectionId), hand.mIndex, hand.mLastIndex);
            hand.mDone = true;
            return;
        }
        if (paced) {
            // CHUNK_FRAME_BYTES is for a full chunk, so a shorter one takes off the difference:
            // 100 bytes below CHUNK_SIZE count as CHUNK_FRAME_BYTES - 100.
            hand.mUnplaced = bytes.size() + CHUNK_FRAME_BYTES - CHUNK_SIZE;
            // Added at once so that new bytes do not hide progress: with 3000 owed and 2000 sent
            // this becomes 5000, and 4500 at the next look shows that 500 were taken.
            hand.mOwnOwed += hand.mUnplaced;
        }
        if (last)
            hand.mDone = true;
        else
            ++hand.mIndex;
    }
}

// Also keeps the pacing state, so it must run once before each paced chunk, not just when an
// answer is wanted. Example: with 10000 bytes queued and a last chunk of 2000, the span is [8000,
// 10000); if 1500 are owed, the stream is taken up to 8500 and 1500 bytes of the span are still
// owed.
bool cReplyWorkerThread::HasRoom(sInHand& hand, const sTransmitBacklog& backlog)
{
    // The chunk queued last ends at the latest where the stream ends now.
    if (hand.mUnplaced > 0) {
        hand.mOutstanding.emplace_back(backlog.mQueued - hand.mUnplaced, backlog.mQueued);
        hand.mUnplaced = 0;
    }
    const long long taken = backlog.mQueued - backlog.mOwed;
    // Spans are added in stream order, so the taken ones are always at the front. The end is
    // exclusive: a span ending just where the stream is taken is finished.
    while (!hand.mOutstanding.empty() && hand.mOutstanding.front().second <= taken)
        hand.mOutstanding.pop_front();
    long long owed = 0;
    for (const auto& span : hand.mOutstanding)
        owed += span.second - std::max(span.first, taken);
    // The connection's other traffic counts too: a reply queued behind it,
    // or kept back by it from the cap's lower half, is only waiting while
    // the reader takes that traffic. Only a reader that takes nothing at
    // all stalls the reply.
    if (owed < hand.mOwnOwed || taken > hand.mStreamTaken)
        hand.mLastProgress = std::chrono::steady_clock::now();
    hand.mOwnOwed = owed;
    hand.mStreamTaken = std::max(hand.mStreamTaken, taken);
    // The first limit bounds this reply's own bytes under way, the second leaves the upper half of
    // the connection's cap to other traffic. An empty backlog passes the second in any case, so a
    // small cap cannot block a reply for good.
    return owed + CHUNK_FRAME_BYTES <= WINDOW_BYTES
           && (backlog.mOwed == 0 || backlog.mOwed + CHUNK_FRAME_BYTES <= backlog.mCap / 2);
}

// False means the file gave no bytes where the announced indices still expect some. An empty file
// passes with no bytes and last set, since both its indices are 0.
bool cReplyWorkerThread::NextChunk(sInHand& hand, QByteArray& bytes, bool& last)
{
    last = hand.mIndex >= hand.mLastIndex;
    if (hand.mEmpty)
        return true;
    if (!hand.mRunner) {
        if (hand.mFile.atEnd())
            return false;
        bytes = hand.mFile.read(CHUNK_SIZE);
        return !bytes.isEmpty();
    }
    // A runner's document ends with its bytes, whatever index that is.
    // Every chunk is filled to CHUNK_SIZE bytes but the last.
    for (;;) {
        // The index test keeps the final chunk out of this branch even when it is exactly full.
        // With a total of two full chunks, index 0 is cut here, while index 1 goes on until the
        // end is appended and is then sent below with last set.
        if (hand.mPending.size() - hand.mPendingOffset >= CHUNK_SIZE && hand.mIndex < hand.mLastIndex) {
            bytes = hand.mPending.mid(hand.mPendingOffset, CHUNK_SIZE);
            hand.mPendingOffset += CHUNK_SIZE;
            last = false;
            return true;
        }
        if (hand.mEndAppended) {
            bytes = hand.mPending.mid(hand.mPendingOffset);
            hand.mPendingOffset = hand.mPending.size();
            last = true;
            return true;
        }
        AppendNextPiece(hand);
    }
}

void cReplyWorkerThread::AppendNextPiece(sInHand& hand)
{
    // Bytes already sent are dropped before more are added, so the buffer holds less than a chunk
    // plus the next piece in the usual case, however long the document is.
    hand.mPending.remove(0, hand.mPendingOffset);
    hand.mPendingOffset = 0;
    // Null, not empty, is the mark that the beginning has been used. It cannot be null before
    // that, as it contains at least RESOURCES_START.
    if (!hand.mBeginning.isNull()) {
        hand.mPending.append(hand.mBeginning);
        hand.mBeginning = QByteArray();
    } else if (hand.mNextLine < hand.mResourceLines.size()) {
        // The recorded length decides: for a line measured at 40 bytes, 38 read now are padded
        // with two blanks and 45 are cut to 40, so the chunk count already announced still holds.
        const std::pair<qint64, int>& line = hand.mResourceLines[hand.mNextLine++];
        hand.mReader->Seek(line.first);
        // Read back from the file the scan read; the length is the one
        // announced in any case.
        hand.mPending.append(hand.mReader->ReadLine().leftJustified(line.second, ' ', true));
    } else {
        hand.mPending.append(RESOURCES_END_AND_ROOT_END);
        hand.mEndAppended = true;
    }
}

// Pump and SendSceneChange take false as the end of the connection and stop. A message to this
// process itself counts as sent.
bool cReplyWorkerThread::Send(sInHand& hand, cTBNetMessage& message)
{
    if (hand.mConnectionId == LOCAL_CONNECTION) {
        SyscallSendMessage(message);
        return true;
    }
    return SendNetworkMessageOnConnection(message, hand.mSerial);
}

// The data is the chunk's index at offset 0, the last index at offset 2 and the bytes from offset
// 4, so 100 bytes make a length of 104. Each chunk is built on a fresh copy, which leaves the
// template fit for the next chunk and for a fail answer.
bool cReplyWorkerThread::SendConfigDataMessage(sInHand& hand, const QByteArray& bytes)
{
    cTBNetMessage message(hand.mReply->mMessage);
    message.SetLength(UWORD(bytes.size() + 4));
    message.SetDataBufferUWORD(UWORD(hand.mIndex), 0);
    message.SetDataBufferUWORD(UWORD(hand.mLastIndex), 2);
    // The single chunk of an empty file carries just the two indices, both 0, and a length of 4.
    if (!bytes.isEmpty())
        std::memcpy(message.GetDataBuffer() + 4, bytes.constData(), size_t(bytes.size()));
    message.mMethod = M_REPLY_OK;
    return Send(hand, message);
}

// Needs mReply to be set, so it is not for scene notices. The result of Send is ignored because
// every caller ends the reply right after.
void cReplyWorkerThread::SendFailAnswer(sInHand& hand)
{
    cTBNetMessage message(hand.mReply->mMessage);
    message.SetLength(0);
    message.mMethod = M_REPLY_FAIL;
    Send(hand, message);
}

void cReplyWorkerThread::SendSceneChange(sInHand& hand, const sSceneChangedQueueItem& item)
{
    for (const sRunnerInformItem& runner : item.mRunners) {
        const std::vector<int> matching = GetMatchingLayoutIndices(runner);
        const std::vector<int> current = GetCurrentLayoutIndices(runner.mConnectionId, runner.mHandle);
        // Both lists are in file order, so comparing them as vectors is enough. A runner whose
        // layouts stay the same hears nothing. The record is left alone here; it changes when a
        // reply to the runner is prepared.
        if (matching == current)
            continue;
        cTBNetMessage message(0);
        message.mConnectionId = runner.mConnectionId;
        message.mDestination = runner.mHandle;
        message.mSource = item.mSourceHandle;
        message.mMethod = M_SCENE_CHANGED;
        // All runners of one item share its connection, so once a send fails the others cannot be
        // reached either.
        if (!Send(hand, message))
            return;
    }
}

// Goes back to the start of the layouts line, which GetLayoutData expects to read first. Without
// such a line the whole file becomes the header and the reader is left at the end.
QByteArray cReplyWorkerThread::GetDataUpToLayouts(cConfigLineReader& file)
{
    QByteArray header;
    while (!file.AtEnd()) {
        const qint64 position = file.Pos();
        const QByteArray line = file.ReadLine();
        if (LineMatches(LAYOUTS_START_PATTERN, line)) {
            file.Seek(position);
            break;
        }
        header.append(line);
    }
    return header;
}

// Collects the layouts that match, their resource ids and their indices. The index counts every
// layout in the file, matching or not, so it names the same layout for all runners. The reader is
// left where the resource scan can go on.
cReplyWorkerThread::sLayoutSelection cReplyWorkerThread::GetLayoutData(cConfigLineReader& file, UBYTE deviceType,
                                                                     const std::string& userName)
{
    sLayoutSelection selection;
    if (file.AtEnd())
        return selection;
    const QByteArray start = file.ReadLine();
    selection.mLayoutsPart.append(start);
    if (LineMatches(LAYOUTS_EMPTY_PATTERN, start))
        return selection;

    int layoutIndex = 0;
    bool orientationOne = false;
    bool orientationTwo = false;
    while (!file.AtEnd()) {
        const qint64 position = file.Pos();
        const QByteArray line = file.ReadLine();
        if (LineMatches(LAYOUTS_END_PATTERN, line)) {
            selection.mLayoutsPart.append(line);
            return selection;
        }
        QByteArray layout;
        if (LineMatches(LAYOUT_ONE_LINE_PATTERN, line)) {
            layout = line;
        } else if (LineMatches(LAYOUT_START_PATTERN, line)) {
            layout = line;
            while (!file.AtEnd()) {
                const QByteArray inner = file.ReadLine();
                layout.append(inner);
                if (LineMatches(LAYOUT_END_PATTERN, inner))
                    break;
            }
        } else {
            // Not part of a layout: the selection ends here, and the
            // resource scan starts at this line.
            file.Seek(position);
            return selection;
        }

        // 0 serves both orientations, 1 and 2 one each; another value covers neither, though such
        // a layout is still selected.
        int orientation = 0;
        if (!DoesLayoutDataMatch(layout, deviceType, userName, orientation)) {
            ++layoutIndex;
            continue;
        }
        AppendResourceIds(layout, selection.mResourceIds);
        selection.mLayoutsPart.append(layout);
        selection.mIndices.push_back(layoutIndex);
        if (orientation == 0) {
            orientationOne = true;
            orientationTwo = true;
        } else if (orientation == 1) {
            orientationOne = true;
        } else if (orientation == 2) {
            orientationTwo = true;
        }
        // Device type 0 takes the first match only. Others go on until both orientations are
        // covered: matches with orientations 1, 1 and 2 at indices 0, 3 and 5 are all kept, and
        // the search ends at 5. Layouts after that are skipped by the resource scan, which passes
        // over lines without a resource id.
        if (deviceType == 0 || (orientationOne && orientationTwo)) {
            selection.mLayoutsPart.append(GENERATED_LAYOUTS_END);
            return selection;
        }
        ++layoutIndex;
    }
    return selection;
}

// Judges by the attributes of the first element alone, so the widgets inside play no part. User,
// device and scene must all hold. The flags are only ever raised, so the order of the attributes
// does not matter. Text in which no element can be read does not match.
bool cReplyWorkerThread::DoesLayoutDataMatch(const QByteArray& layout, UBYTE deviceType,
                                             const std::string& userName, int& orientation)
{
    orientation = 0;
    QXmlStreamReader reader(layout);
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    if (reader.tokenType() != QXmlStreamReader::StartElement)
        return false;

    bool userHolds = false;
    bool deviceHolds = false;
    bool sceneHolds = false;
    const QString user = QString::fromStdString(userName);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringRef name = attribute.name();
        if (name == QLatin1String("allUsers")) {
            if (AttributeInt(attribute) != 0)
                userHolds = true;
        } else if (name == QLatin1String("users")) {
            if (!userHolds) {
                // Exact names: case kept, blanks kept, empty names kept.
                const QStringList names = attribute.value().toString().split(QLatin1Char(','));
                userHolds = names.contains(user, Qt::CaseSensitive);
            }
        } else if (name == QLatin1String("desktop")) {
            // Device type 0 goes with desktop, 1 with phone and 2 with tablet; for any other value
            // no layout matches.
            if (AttributeInt(attribute) != 0 && deviceType == 0)
                deviceHolds = true;
        } else if (name == QLatin1String("phone")) {
            if (AttributeInt(attribute) != 0 && deviceType == 1)
                deviceHolds = true;
        } else if (name == QLatin1String("tablet")) {
            if (AttributeInt(attribute) != 0 && deviceType == 2)
                deviceHolds = true;
        } else if (name == QLatin1String("orientation")) {
            orientation = AttributeInt(attribute);
        } else if (name == QLatin1String("allScenes")) {
            if (AttributeInt(attribute) != 0)
                sceneHolds = true;
        } else if (name == QLatin1String("scenes")) {
            if (!sceneHolds)
                sceneHolds = SceneInSceneString(attribute.value().toString(), GetCurrentSceneNumber(),
                                                GetCurrentSceneName());
        }
    }
    return userHolds && deviceHolds && sceneHolds;
}

// One matching item is enough. Scene 4 counts as 5 in the list, so "5" and "5-8" hold it, but
// "3-5" does not. Text between the items, such as commas, is passed over by the search.
bool cReplyWorkerThread::SceneInSceneString(const QString& sceneList, int sceneNumber,
                                            const std::string& sceneName)
{
    QRegExp item(QString::fromLatin1(SCENE_ITEM_PATTERN), Qt::CaseSensitive, QRegExp::RegExp2);
    const int fileSceneNumber = sceneNumber + 1; // the list counts from 1
    int position = 0;
    while ((position = item.indexIn(sceneList, position)) >= 0) {
        if (item.captureCount() != 1) {
            TRACE_ERR("Unexpected capture count %d", item.captureCount());
            return false;
        }
        const QString text = item.cap(0);
        const int length = item.matchedLength();
        if (text.startsWith(QLatin1Char('"'))) {
            // Two quotes and at least one character between them.
            if (text.size() >= 3) {
                QRegExp wildcard(text.mid(1, text.size() - 2), Qt::CaseSensitive, QRegExp::WildcardUnix);
                // The pattern must cover the whole name: Act* holds for "Act 2" but not for "My
                // Act".
                if (wildcard.exactMatch(QString::fromStdString(sceneName)))
                    return true;
            }
        } else {
            QRegExp digits(QStringLiteral("[\\d]+"));
            QStringList numbers;
            for (int at = 0; (at = digits.indexIn(text, at)) >= 0; at += digits.matchedLength())
                numbers << digits.cap(0);
            bool firstOk = false;
            const int first = numbers.isEmpty() ? 0 : numbers.at(0).toInt(&firstOk, 10);
            bool secondOk = false;
            const int second = numbers.size() >= 2 ? numbers.at(1).toInt(&secondOk, 10) : 0;
            // A second number too large for an int fails to convert, and the item is then judged
            // by its first number alone.
            if (secondOk) {
                // "N-M" holds N up to, but not including, M.
                if (firstOk && first <= fileSceneNumber && fileSceneNumber < second)
                    return true;
            } else if (firstOk && first == fileSceneNumber) {
                return true;
            }
        }
        // Moves past the item just judged; the step of at least 1 keeps the loop from standing
        // still on an empty match.
        position += length > 0 ? length : 1;
    }
    return false;
}

// Works line by line, so the ids of a widget count only if they stand on the same line as its tag.
// Ids used by several widgets are kept once, as the target is a set.
void cReplyWorkerThread::AppendResourceIds(const QByteArray& layout, std::set<int>& ids)
{
    const QList<QByteArray> lines = layout.split('\n');
    for (const QByteArray& line : lines) {
        if (!LineMatches(WIDGET_PATTERN, line))
            continue;
        int id = 0;
        bool found = false;
        if (CapturedInt(RESOURCE_ID_PREFIX, line, id, found))
            ids.insert(id);
        // This holds even when the id's digits were empty or too large: the image ids of the line
        // are then still left out.
        if (found)
            continue; // a plain resource id hides the image ids of the line
        if (CapturedInt(OFF_IMAGE_ID_PREFIX, line, id, found))
            ids.insert(id);
        if (CapturedInt(ON_IMAGE_ID_PREFIX, line, id, found))
            ids.insert(id);
    }
}

// Takes wanted as its own copy and strikes off each id found, so the scan stops early once all are
// found. With 3 and 7 wanted and lines for 3, 5, 3 and 7, the first 3 and the 7 are recorded. An
// id without a line adds nothing to the result.
qint64 cReplyWorkerThread::GetResourceSeekPositionsAndLength(cConfigLineReader& file, std::set<int> wanted,
                                                             std::vector<std::pair<qint64, int>>& positions)
{
    qint64 total = 0;
    while (!file.AtEnd() && !wanted.empty()) {
        const qint64 position = file.Pos();
        const QByteArray line = file.ReadLine();
        int id = 0;
        bool found = false;
        if (!CapturedInt(RESOURCE_PREFIX, line, id, found))
            continue;
        if (wanted.erase(id) == 0)
            continue; // not wanted, or taken already
        // This is the length after ReadLine has cut at a zero byte, the same that the second
        // reading gives for an unchanged line.
        positions.emplace_back(position, line.size());
        total += line.size();
    }
    return total;
}

// Runs the same selection as a runner's document, so its result can be compared with the record. A
// missing or empty file gives no indices, just as an empty reply leaves no record, and so no
// notice is sent. The file mutex is held for the whole evaluation, and the scene mutex is taken
// briefly inside it.
std::vector<int> cReplyWorkerThread::GetMatchingLayoutIndices(const sRunnerInformItem& runner)
{
    std::lock_guard<std::mutex> fileLock(mConfigFileMutex);
    QFile file(mConfigFilePath);
    if (!file.exists() || file.size() <= 0)
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE_ERR("Could not open custom controller config file");
        return {};
    }
    cConfigLineReader reader(file);
    // Called only to move the reader to the layouts; the header itself is not needed.
    GetDataUpToLayouts(reader);
    return GetLayoutData(reader, runner.mDeviceType, runner.mUserName).mIndices;
}

// Equal keys come back in the order they were inserted, which is file order. A runner with no
// record gives an empty list, so it gets a notice as soon as any layout matches.
std::vector<int> cReplyWorkerThread::GetCurrentLayoutIndices(UWORD connectionId, UWORD handle)
{
    std::vector<int> indices;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    const auto range = mRunnerLayoutIndices.equal_range(std::make_pair(connectionId, handle));
    for (auto it = range.first; it != range.second; ++it)
        indices.push_back(it->second);
    return indices;
}
} // namespace CustomController
