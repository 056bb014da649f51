#include "cReplyWorkerThread.h"

#include "Syscall.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"

#include <QRegExp>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstring>

namespace CustomController
{
namespace
{
// Line tests of the configuration file: searched anywhere in one line,
// case-sensitive.
const char* const LAYOUTS_START_PATTERN = R"re([\s]*<Layouts/?>)re";
const char* const LAYOUTS_EMPTY_PATTERN = R"re([\s]*<Layouts/>)re";
const char* const LAYOUTS_END_PATTERN = R"re([\s]*</Layouts>)re";
const char* const LAYOUT_ONE_LINE_PATTERN = R"re([\s]*<Layout .*/>)re";
const char* const LAYOUT_START_PATTERN = R"re([\s]*<Layout )re";
const char* const LAYOUT_END_PATTERN = R"re([\s]*</Layout>)re";
const char* const WIDGET_PATTERN = R"re([\s]*<Widget .*>)re";
// The id tests, each a literal followed by a decimal capture and a double
// quote ([\s]*<Resource id="([0-9]*)", resourceId="([0-9]*)",
// offImageResourceId="([0-9]*)", onImageResourceId="([0-9]*)"), are matched
// on the line's bytes: the leftmost match gives the same capture as a
// regular-expression search, without turning long resource lines into text.
const char* const RESOURCE_PREFIX = "<Resource id=\"";
const char* const RESOURCE_ID_PREFIX = "resourceId=\"";
const char* const OFF_IMAGE_ID_PREFIX = "offImageResourceId=\"";
const char* const ON_IMAGE_ID_PREFIX = "onImageResourceId=\"";
// One item of a "scenes" list: a number, a range "N-M", or a quoted
// wildcard pattern of a scene name.
const char* const SCENE_ITEM_PATTERN =
    R"re(((?:\d+(?:-\d+)?)|(?:"(?:[\w~`!@#$%^&*()\-+={}[\]\?\/:;'<>,.| ]|\\\\|\\"\\\*)+")))re";

const char* const RESOURCES_START = "    <Resources>\n";
const char* const RESOURCES_END_AND_ROOT_END = "    </Resources>\n</CustomControllerConfig>";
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
    for (int at = line.indexOf(prefix); at >= 0; at = line.indexOf(prefix, at + 1)) {
        int end = at + prefixLength;
        while (end < line.size() && line.at(end) >= '0' && line.at(end) <= '9')
            ++end;
        if (end < line.size() && line.at(end) == '"') {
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

cConfigLineReader::cConfigLineReader(QFile& file)
    : mFile(file)
    , mBlockStart(file.pos())
{
}

bool cConfigLineReader::Fill()
{
    mBlockStart += mBlock.size();
    mBlock = mFile.read(BLOCK_SIZE);
    mOffset = 0;
    return !mBlock.isEmpty();
}

bool cConfigLineReader::AtEnd()
{
    return mOffset >= mBlock.size() && !Fill();
}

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

cReplyWorkerThread::cReplyWorkerThread(UWORD currentSceneNumber, UWORD numberOfScenes,
                                       const QString& configFilePath)
    : mCurrentSceneNumber(currentSceneNumber)
    , mNumberOfScenes(numberOfScenes)
    , mConfigFilePath(configFilePath)
{
}

cReplyWorkerThread::~cReplyWorkerThread()
{
    Quit();
    wait();
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (!mQueue.isEmpty()) {
        TRACE_ERR("Queue not empty on destruction");
        qDeleteAll(mQueue);
        mQueue.clear();
    }
}

void cReplyWorkerThread::Quit()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQuit = true;
    mQueueCondition.notify_all();
}

void cReplyWorkerThread::AddFullReplyToQueue(const cTBNetMessage& messageTemplate)
{
    auto* item = new sReplyQueueItem;
    item->mMessage = messageTemplate;
    item->mFullConfig = true;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.append(item);
    mQueueCondition.notify_all();
}

void cReplyWorkerThread::AddRunnerReplyToQueue(const cTBNetMessage& messageTemplate, UBYTE deviceType,
                                               const std::string& userName,
                                               const std::set<int>& heldResourceIds)
{
    auto* item = new sReplyQueueItem;
    item->mMessage = messageTemplate;
    item->mFullConfig = false;
    item->mDeviceType = deviceType;
    item->mUserName = userName;
    item->mResourceIds = heldResourceIds;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.append(item);
    mQueueCondition.notify_all();
}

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
    auto* item = new sSceneChangedQueueItem;
    item->mRunners = runners; // copied here, on the calling thread
    item->mSceneNumber = scene;
    item->mSceneName = name;
    item->mSourceHandle = sourceHandle;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // A newer scene change replaces the one still waiting: a burst is
    // evaluated once.
    for (int i = mQueue.size() - 1; i >= 0; --i) {
        if (dynamic_cast<sSceneChangedQueueItem*>(mQueue.at(i))) {
            delete mQueue.at(i);
            mQueue.removeAt(i);
        }
    }
    mQueue.append(item);
    mQueueCondition.notify_all();
}

void cReplyWorkerThread::ForgetConnection(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mInHandConnection == connectionId) {
        mInHandForgotten = true;
        mQueueCondition.notify_all();
    }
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

void cReplyWorkerThread::run()
{
    std::unique_lock<std::mutex> lock(mQueueMutex);
    for (;;) {
        while (mQueue.isEmpty()) {
            // Quit is also looked at before waiting: a wake-up given while
            // an item was in hand is not seen by a later wait.
            if (mQuit)
                return;
            mQueueCondition.wait(lock);
            if (mQuit)
                return;
        }
        sQueueItem* item = mQueue.takeFirst();
        auto* reply = dynamic_cast<sReplyQueueItem*>(item);
        mInHandConnection = reply ? reply->mMessage.mConnectionId : INVALID_CONNECTION;
        mInHandForgotten = false;
        // Released while the item is processed: a paced reply may take as
        // long as its reader, and queuing must not wait for it.
        lock.unlock();
        if (reply) {
            mLastDrained = std::chrono::steady_clock::now();
            mLastOwed = -1;
            if (reply->mFullConfig)
                SendFullConfigData(*reply);
            else
                SendRunnerConfigData(*reply);
        } else if (auto* scene = dynamic_cast<sSceneChangedQueueItem*>(item)) {
            SendSceneChange(*scene);
        }
        delete item;
        lock.lock();
        mInHandConnection = INVALID_CONNECTION;
    }
}

bool cReplyWorkerThread::WaitForRoom(UWORD connectionId, qint64 bytes)
{
    if (connectionId == LOCAL_CONNECTION)
        return true;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            if (mQuit || mInHandForgotten)
                return false;
        }
        const std::optional<sTransmitBacklog> backlog = NetworkGetTransmitBacklog(connectionId);
        if (!backlog)
            return false;
        if (backlog->mOwed == 0 || backlog->mOwed + bytes <= backlog->mCap / 4)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (mLastOwed < 0 || backlog->mOwed < mLastOwed)
            mLastDrained = now;
        mLastOwed = backlog->mOwed;
        if (now - mLastDrained >= std::chrono::milliseconds(mStallMs.load()))
            return true; // a reader that stopped: the cap ends its connection
        std::unique_lock<std::mutex> lock(mQueueMutex);
        mQueueCondition.wait_for(lock, std::chrono::milliseconds(PACING_POLL_MS),
                                 [this] { return mQuit || mInHandForgotten; });
    }
}

cReplyWorkerThread::eOpened cReplyWorkerThread::OpenConfigFile(QFile& file)
{
    std::lock_guard<std::mutex> fileLock(mConfigFileMutex);
    if (!file.exists() || file.size() <= 0)
        return EMPTY;
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE_ERR("Could not open custom controller config file");
        return FAILED;
    }
    return OPENED;
}

bool cReplyWorkerThread::SendConfigDataMessage(cTBNetMessage& messageTemplate, const QByteArray& bytes,
                                               int index, int lastIndex)
{
    if (!WaitForRoom(messageTemplate.mConnectionId, qint64(bytes.size()) + 4)) {
        TRACE_DIAG("Custom controller config reply to connection %d dropped at chunk %d of %d",
                   int(messageTemplate.mConnectionId), index, lastIndex);
        return false;
    }
    cTBNetMessage message(messageTemplate);
    message.SetLength(UWORD(bytes.size() + 4));
    message.SetDataBufferUWORD(UWORD(index), 0);
    message.SetDataBufferUWORD(UWORD(lastIndex), 2);
    if (!bytes.isEmpty())
        std::memcpy(message.GetDataBuffer() + 4, bytes.constData(), size_t(bytes.size()));
    message.mMethod = M_REPLY_OK;
    SyscallSendMessage(message);
    return true;
}

void cReplyWorkerThread::SendEmptyAnswer(cTBNetMessage& messageTemplate)
{
    SendConfigDataMessage(messageTemplate, QByteArray(), 0, 0);
}

void cReplyWorkerThread::SendFailAnswer(cTBNetMessage& messageTemplate)
{
    cTBNetMessage message(messageTemplate);
    message.SetLength(0);
    message.mMethod = M_REPLY_FAIL;
    SyscallSendMessage(message);
}

void cReplyWorkerThread::SendFullConfigData(sReplyQueueItem& item)
{
    QFile file(mConfigFilePath);
    switch (OpenConfigFile(file)) {
    case EMPTY:
        SendEmptyAnswer(item.mMessage);
        return;
    case FAILED:
        SendFailAnswer(item.mMessage);
        return;
    case OPENED:
        break;
    }
    const qint64 lastIndex = (file.size() - 1) / CHUNK_SIZE;
    if (lastIndex >= MAX_CHUNKS) {
        TRACE_ERR("Custom controller config file too large to send %lld", static_cast<long long>(file.size()));
        SendFailAnswer(item.mMessage);
        return;
    }
    int sent = 0;
    for (int index = 0; index <= lastIndex; ++index) {
        if (file.atEnd())
            break;
        const QByteArray bytes = file.read(CHUNK_SIZE);
        if (bytes.isEmpty())
            break;
        if (!SendConfigDataMessage(item.mMessage, bytes, index, int(lastIndex)))
            return;
        ++sent;
    }
    if (sent < lastIndex + 1) {
        TRACE_ERR("Problem sending file %d %d %d", sent, int(lastIndex), file.atEnd() ? 1 : 0);
        SendFailAnswer(item.mMessage);
    }
}

void cReplyWorkerThread::SendRunnerConfigData(sReplyQueueItem& item)
{
    QFile file(mConfigFilePath);
    switch (OpenConfigFile(file)) {
    case EMPTY:
        SendEmptyAnswer(item.mMessage);
        return;
    case FAILED:
        SendFailAnswer(item.mMessage);
        return;
    case OPENED:
        break;
    }

    cConfigLineReader reader(file);
    const QByteArray header = GetDataUpToLayouts(reader);
    sLayoutSelection selection = GetLayoutData(reader, item.mDeviceType, item.mUserName);
    for (int held : item.mResourceIds)
        selection.mResourceIds.erase(held);

    const std::pair<UWORD, UWORD> runner(item.mMessage.mConnectionId, item.mMessage.mDestination);
    mRunnerLayoutIndices.erase(runner);
    for (int index : selection.mIndices)
        mRunnerLayoutIndices.insert(std::make_pair(runner, index)); // equal keys keep insertion order

    const QByteArray beginning = header + selection.mLayoutsPart + RESOURCES_START;
    const QByteArray end(RESOURCES_END_AND_ROOT_END);
    std::vector<std::pair<qint64, int>> resourceLines;
    const qint64 resourceLength = GetResourceSeekPositionsAndLength(reader, selection.mResourceIds, resourceLines);

    // T counts bytes, so multi-byte UTF-8 text announces the right last index.
    const qint64 total = qint64(beginning.size()) + resourceLength + qint64(end.size());
    const qint64 lastIndex = (total - 1) / CHUNK_SIZE;
    if (lastIndex >= MAX_CHUNKS) {
        TRACE_ERR("Custom controller runner document too large to send %lld", static_cast<long long>(total));
        SendFailAnswer(item.mMessage);
        return;
    }

    // Every chunk is filled to CHUNK_SIZE bytes but the last.
    QByteArray pending;
    int index = 0;
    bool dropped = false;
    auto append = [&](const QByteArray& bytes) {
        pending.append(bytes);
        int sent = 0;
        while (!dropped && pending.size() - sent >= CHUNK_SIZE && index < lastIndex) {
            dropped = !SendConfigDataMessage(item.mMessage, pending.mid(sent, CHUNK_SIZE), index++, int(lastIndex));
            sent += CHUNK_SIZE;
        }
        pending.remove(0, sent);
    };
    append(beginning);
    for (auto line = resourceLines.cbegin(); !dropped && line != resourceLines.cend(); ++line) {
        reader.Seek(line->first);
        // Read back from the file the scan read; the length is the one
        // announced in any case.
        append(reader.ReadLine().leftJustified(line->second, ' ', true));
    }
    append(end);
    if (!dropped)
        SendConfigDataMessage(item.mMessage, pending, index, int(lastIndex));
}

void cReplyWorkerThread::SendSceneChange(sSceneChangedQueueItem& item)
{
    for (const sRunnerInformItem& runner : item.mRunners) {
        const std::vector<int> matching = GetMatchingLayoutIndices(runner);
        const std::vector<int> current = GetCurrentLayoutIndices(runner.mConnectionId, runner.mHandle);
        if (matching == current)
            continue;
        cTBNetMessage message(0);
        message.mConnectionId = runner.mConnectionId;
        message.mDestination = runner.mHandle;
        message.mSource = item.mSourceHandle;
        message.mMethod = M_SCENE_CHANGED;
        SyscallSendMessage(message);
    }
}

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
        if (deviceType == 0 || (orientationOne && orientationTwo)) {
            selection.mLayoutsPart.append(GENERATED_LAYOUTS_END);
            return selection;
        }
        ++layoutIndex;
    }
    return selection;
}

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
            if (text.size() >= 3) {
                QRegExp wildcard(text.mid(1, text.size() - 2), Qt::CaseSensitive, QRegExp::WildcardUnix);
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
            if (secondOk) {
                // "N-M" holds N up to, but not including, M.
                if (firstOk && first <= fileSceneNumber && fileSceneNumber < second)
                    return true;
            } else if (firstOk && first == fileSceneNumber) {
                return true;
            }
        }
        position += length > 0 ? length : 1;
    }
    return false;
}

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
        if (found)
            continue; // a plain resource id hides the image ids of the line
        if (CapturedInt(OFF_IMAGE_ID_PREFIX, line, id, found))
            ids.insert(id);
        if (CapturedInt(ON_IMAGE_ID_PREFIX, line, id, found))
            ids.insert(id);
    }
}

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
        positions.emplace_back(position, line.size());
        total += line.size();
    }
    return total;
}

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
    GetDataUpToLayouts(reader);
    return GetLayoutData(reader, runner.mDeviceType, runner.mUserName).mIndices;
}

std::vector<int> cReplyWorkerThread::GetCurrentLayoutIndices(UWORD connectionId, UWORD handle) const
{
    std::vector<int> indices;
    const auto range = mRunnerLayoutIndices.equal_range(std::make_pair(connectionId, handle));
    for (auto it = range.first; it != range.second; ++it)
        indices.push_back(it->second);
    return indices;
}
} // namespace CustomController
