// What one peer flooding the unit costs everyone else, route by route.
//
// Each route runs against a fresh `zrm-host serve` child on 127.0.0.1 (its
// own data folder, so its memory is the unit's alone). A measuring client B
// connects first and, on its own thread, asks "Box Identification" of the
// registry every 20 ms (and, where a route holds the scene manager, stores
// a scene every fifth round, or after every find) for the whole route,
// beside the load. Then a flooding peer A (or several) works one way in as
// fast as the unit takes it for the load time, leaves, and the unit is
// given the settle time to drain. Both send a keep-alive each second after
// their Hello, as a manager does. The secure MIDI route first installs a
// key pair and security level 1 on a first run of the unit over the same
// data folder, which then starts again.
//
// Per route, one line: the child's resident memory before the load, its
// peak (the kernel's high-water mark, so nothing between samples is
// missed), its memory at the end of the settle time, the descriptors it
// holds before, at the most seen (sampled every 50 ms) and after, B's
// slowest answer (">=" when a request was still unanswered when the route
// ended) and how many were answered (for stores: accepted, refused, and
// the last refusal after the load ended), and what the route itself did.
//
//   bench_flood_routes [--seconds S] [--settle S] [--cap MB] [--list] [ROUTE...]
//
// S defaults to ZRM_FLOOD_SECONDS or 3 (load time per route) and to
// ZRM_FLOOD_SETTLE_SECONDS or 3 (time after the load); MB to
// ZRM_FLOOD_MEMORY_CAP_MB or 1024: a load that takes the unit's resident
// memory there stops early, and its line says when (the machine may be
// shared). Without ROUTEs every route runs in turn; --list names them.
// Every wait is bounded; the child is killed at the end of its route
// whatever it is doing, and when this program is interrupted. The exit status is 1 only when a route could not be set up
// (the child did not start, an object was not found); figures are printed,
// never judged.

#include "RawTBNetClient.h"
#include "TBNetTypes.h"
#include "audio/cChannelMapper.h"
#include "cNetObject.h"
#include "cTBNetFileTransfer.h"
#include "midi/cConfigManager.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

qint64 MsSince(tClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(tClock::now() - start).count();
}

tClock::time_point After(double seconds)
{
    return tClock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
}

// The child, for the signal handler.
std::atomic<pid_t> gChild{0};

extern "C" void KillChildAndExit(int signal)
{
    const pid_t child = gChild.load();
    if (child > 0)
        ::kill(child, SIGKILL);
    _exit(128 + signal);
}

// ---------------------------------------------------------------------------
// The wire: message frames F0 ... F7 and utility frames E0 ... E7, 16-bit
// fields big-endian.

constexpr UBYTE UTILITY_HELLO = 0x01;
constexpr UBYTE UTILITY_HELLO_ACK = 0x02;
constexpr UBYTE PROTOCOL_VERSION = 3;

QByteArray WordBytes(UWORD value)
{
    QByteArray out;
    PutWord(out, value);
    return out;
}

UWORD Word(const char* in)
{
    return UWORD(UBYTE(in[0]) << 8 | UBYTE(in[1]));
}

// Hello, protocol 3, naming our datagram port (0: none).
QByteArray Hello(quint16 udpPort)
{
    QByteArray out;
    out += char(0xE0);
    PutWord(out, 4);
    out += char(UTILITY_HELLO);
    out += char(PROTOCOL_VERSION);
    PutWord(out, udpPort);
    out += char(0xE7);
    return out;
}

// A subscription's payload: the server puts in our connection.
QByteArray LinkPayload(UWORD handle, UWORD destinationMethod, UWORD sourceMethod, bool sync)
{
    QByteArray link;
    PutWord(link, 0);
    PutWord(link, handle);
    PutWord(link, destinationMethod);
    PutWord(link, sourceMethod);
    link += char(0); // no datagram
    link += char(sync ? 1 : 0);
    return link;
}

bool IsAnswerTo(const sFrame& f, UWORD requester)
{
    return f.mDestination == requester && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
}

// One TCP peer on a non-blocking socket. Writes wait for the kernel only
// until their deadline, reading (and parsing) what comes meanwhile, so a
// unit that stops reading never holds the load past its time. Frames are
// kept for Next() only while mKeep is set; a flooding peer counts them
// through mOnFrame instead, so its own memory stays flat.
class cPeer
{
public:
    ~cPeer() { Close(); }

    bool Connect(quint16 port, tClock::time_point deadline)
    {
        Close();
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (mFd < 0)
            return false;
        const int one = 1;
        ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno != EINPROGRESS)
            return false;
        while (tClock::now() < deadline) {
            pollfd p{mFd, POLLOUT, 0};
            if (::poll(&p, 1, 50) > 0) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &size);
                return error == 0;
            }
        }
        return false;
    }

    void Close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
        mIn.clear();
        mAt = 0;
        mFrames.clear();
        mEnded = false;
        if (mUdp >= 0)
            ::close(mUdp);
        mUdp = -1;
        mHelloAckPort = 0;
    }

    // Hello, naming a datagram socket of ours bound on loopback. The unit
    // answers with its own datagram port (HelloAck), watches the
    // connection from then on and gives it up after 30 s without a
    // keep-alive datagram: Write sends one whenever a second has passed.
    bool SayHello(tClock::time_point deadline)
    {
        mUdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (mUdp < 0 || ::bind(mUdp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::getsockname(mUdp, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return false;
        mLastKeepAlive = tClock::now();
        return WriteBytes(Hello(ntohs(local.sin_port)), deadline, nullptr);
    }

    // Every byte written by the deadline; false when the deadline passed
    // (or the cancel came) while the kernel had no room, or the connection
    // ended.
    bool Write(const QByteArray& bytes, tClock::time_point deadline, const std::atomic<bool>* cancel = nullptr)
    {
        KeepAlive();
        return WriteBytes(bytes, deadline, cancel);
    }

    // A keep-alive datagram when a second has passed since the last one;
    // what the unit sent to our datagram socket is dropped.
    void KeepAlive()
    {
        if (mUdp < 0 || tClock::now() - mLastKeepAlive < std::chrono::seconds(1))
            return;
        mLastKeepAlive = tClock::now();
        char drop[65536];
        while (::recv(mUdp, drop, sizeof drop, 0) > 0) {
        }
        static const char keepAlive[] = {'\xE0', '\x00', '\x01', '\x03', '\xE7'};
        SendDatagram(keepAlive, sizeof keepAlive);
    }

    // One datagram to the unit's datagram port; false when the kernel had
    // no room for it (or no HelloAck came yet).
    bool SendDatagram(const char* bytes, size_t size)
    {
        if (mUdp < 0 || mHelloAckPort == 0)
            return false;
        sockaddr_in unit{};
        unit.sin_family = AF_INET;
        unit.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        unit.sin_port = htons(mHelloAckPort);
        return ::sendto(mUdp, bytes, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&unit), sizeof unit)
               == ssize_t(size);
    }
    int DatagramDescriptor() const { return mUdp; }

private:
    bool WriteBytes(const QByteArray& bytes, tClock::time_point deadline, const std::atomic<bool>* cancel)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            if (mFd < 0 || mEnded)
                return false;
            const ssize_t n = ::send(mFd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                mEnded = true;
                return false;
            }
            const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - tClock::now()).count();
            if (left <= 0 || (cancel && cancel->load()))
                return false;
            pollfd p{mFd, POLLOUT | POLLIN, 0};
            ::poll(&p, 1, int(std::min<qint64>(left, 50)));
            if (p.revents & (POLLIN | POLLHUP | POLLERR))
                Pump();
        }
        Pump();
        return true;
    }

public:
    // Takes what the socket holds, without waiting.
    void Pump()
    {
        if (mFd < 0)
            return;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(mFd, chunk, sizeof chunk, 0);
            if (n > 0) {
                mIn.append(chunk, int(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                mEnded = true;
            break;
        }
        Parse();
    }

    // The next kept frame that matches, until the deadline or the cancel.
    bool Next(const std::function<bool(const sFrame&)>& match, sFrame& frame, tClock::time_point deadline,
              const std::atomic<bool>* cancel = nullptr)
    {
        for (;;) {
            while (!mFrames.empty()) {
                frame = mFrames.front();
                mFrames.pop_front();
                if (match(frame))
                    return true;
            }
            if (mEnded || tClock::now() >= deadline || (cancel && cancel->load()))
                return false;
            pollfd p{mFd, POLLIN, 0};
            ::poll(&p, 1, 20);
            Pump();
            // A client waiting for its answer still keeps its connection.
            KeepAlive();
        }
    }

    UWORD Find(const char* name, UWORD source, tClock::time_point deadline)
    {
        if (!Write(MessageFrame(REGISTRY_HANDLE, source, M_REG_FIND_OBJECT, QByteArray(name) + '\0'), deadline))
            return INVALID_HANDLE;
        sFrame reply;
        if (!Next([source](const sFrame& f) { return IsAnswerTo(f, source); }, reply, deadline))
            return INVALID_HANDLE;
        return reply.mMethod == M_REPLY_OK && reply.mData.size() >= 2 ? Word(reply.mData.constData())
                                                                       : INVALID_HANDLE;
    }

    // The datagram port the unit named in its HelloAck, 0 until one came.
    quint16 HelloAckPort() const { return mHelloAckPort; }
    bool Ended() const { return mEnded; }
    int Descriptor() const { return mFd; }

    bool mKeep = true;
    std::function<void(const sFrame&)> mOnFrame;

private:
    void Parse()
    {
        while (mIn.size() - mAt > 0) {
            const char* p = mIn.constData() + mAt;
            const int left = mIn.size() - mAt;
            const UBYTE start = UBYTE(p[0]);
            if (start == 0xE0) {
                if (left < 3)
                    break;
                const int length = Word(p + 1);
                if (left < 4 + length)
                    break;
                if (length >= 4 && UBYTE(p[3]) == UTILITY_HELLO_ACK)
                    mHelloAckPort = Word(p + 5);
                mAt += 4 + length;
                continue;
            }
            if (start != 0xF0) {
                ++mAt;
                continue;
            }
            if (left < 11)
                break;
            const int length = Word(p + 9);
            if (left < 12 + length)
                break;
            sFrame frame;
            frame.mDestination = Word(p + 3);
            frame.mSource = Word(p + 5);
            frame.mMethod = Word(p + 7);
            frame.mData = QByteArray(p + 11, length);
            mAt += 12 + length;
            if (mOnFrame)
                mOnFrame(frame);
            if (mKeep)
                mFrames.push_back(frame);
        }
        if (mAt > 0 && (mAt == mIn.size() || mAt > 1 << 20)) {
            mIn.remove(0, mAt);
            mAt = 0;
        }
    }

    int mFd = -1;
    int mUdp = -1;
    tClock::time_point mLastKeepAlive;
    QByteArray mIn;
    int mAt = 0;
    std::deque<sFrame> mFrames;
    bool mEnded = false;
    quint16 mHelloAckPort = 0;
};

// ---------------------------------------------------------------------------
// The served unit.

// Resident and peak resident MB of pid, -1 when unreadable.
void Memory(qint64 pid, int& now, int& peak)
{
    now = peak = -1;
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "VmRSS:")
            now = int(words[1].toLongLong() / 1024);
        if (words.size() >= 2 && words[0] == "VmHWM:")
            peak = int(words[1].toLongLong() / 1024);
    }
}

// Descriptors pid holds, -1 when unreadable.
int Descriptors(qint64 pid)
{
    DIR* folder = ::opendir(QString("/proc/%1/fd").arg(pid).toLocal8Bit().constData());
    if (!folder)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(folder))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(folder);
    return count;
}

qint64 BytesUnder(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

class cServer
{
public:
    explicit cServer(const QString& root)
        : mData(root + "/data")
        , mOutputPath(root + "/serve-output.txt")
    {
        mProcess.setStandardOutputFile(mOutputPath);
        mProcess.setStandardErrorFile(root + "/serve-traces.txt");
        mProcess.start(ZRM_HOST_PROGRAM,
                       {"serve", "--port", "0", "--listen", "127.0.0.1", "--midi-port", "0", "--data", mData});
        if (mProcess.waitForStarted(60000))
            gChild.store(pid_t(mProcess.processId()));
    }
    ~cServer()
    {
        gChild.store(0);
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(60000);
        }
    }
    // Waits for the READY line; false when none came within the bound.
    bool WaitReady()
    {
        const auto deadline = After(60);
        while (tClock::now() < deadline && mProcess.state() != QProcess::NotRunning) {
            mProcess.waitForFinished(100);
            QFile file(mOutputPath);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (line.startsWith("MIDI\t"))
                    mMidiPort = quint16(line.mid(5).trimmed().toUInt());
                if (line.startsWith("READY\t"))
                    mPort = quint16(line.mid(6).trimmed().toUInt());
            }
            if (mPort != 0)
                return true;
        }
        return false;
    }
    // SIGTERM, as a shut-down in order; false when it did not end in time.
    bool Terminate()
    {
        gChild.store(0);
        ::kill(pid_t(mProcess.processId()), SIGTERM);
        return mProcess.waitForFinished(60000) && mProcess.exitStatus() == QProcess::NormalExit
               && mProcess.exitCode() == 0;
    }
    qint64 Pid() const { return mProcess.processId(); }
    const QString mData;
    quint16 mPort = 0;
    quint16 mMidiPort = 0;

private:
    const QString mOutputPath;
    QProcess mProcess;
};

// ---------------------------------------------------------------------------
// B: finds (and stores) beside the load, on its own thread.

class cMeasurer
{
public:
    static constexpr UWORD FINDER = 0x0B01;
    static constexpr UWORD STORER = 0x0B02;

    // B stores after every storeEvery-th find.
    bool Start(quint16 port, bool stores, int storeEvery = 5)
    {
        mStoreEvery = std::max(1, storeEvery);
        const auto deadline = After(60);
        if (!mPeer.Connect(port, deadline) || !mPeer.SayHello(deadline))
            return false;
        if (mPeer.Find("Box Identification", FINDER, deadline) == INVALID_HANDLE)
            return false;
        if (stores) {
            mScenes = mPeer.Find("Unit Scene Manager", STORER, deadline);
            if (mScenes == INVALID_HANDLE)
                return false;
        }
        mThread = std::thread([this]() { Run(); });
        return true;
    }
    // From now on refusals of B's stores are after the load.
    void LoadEnded() { mLoadEnd.store(tClock::now().time_since_epoch().count()); }
    void Stop()
    {
        mStop.store(true);
        if (mThread.joinable())
            mThread.join();
    }

    qint64 mSlowestFind = 0;
    bool mFindUnanswered = false;
    int mFinds = 0;
    qint64 mSlowestStore = 0;
    bool mStoreUnanswered = false;
    int mStoresOk = 0;
    int mStoresRefused = 0;
    // The last refusal of a store after the load ended, ms after its end;
    // -1 when none came after it.
    qint64 mLastRefusalAfterLoadMs = -1;
    bool mStores = false;

private:
    // Sends one request and waits for its answer until the stop, and 1 s
    // after it; the time it took, or waited so far when unanswered
    // (answered false).
    qint64 Ask(const QByteArray& request, UWORD requester, bool& answered, UWORD& method)
    {
        const auto start = tClock::now();
        const auto never = After(24 * 3600);
        const auto match = [requester](const sFrame& f) { return IsAnswerTo(f, requester); };
        answered = false;
        if (!mPeer.Write(request, never, &mStop))
            return MsSince(start);
        sFrame reply;
        answered = mPeer.Next(match, reply, never, &mStop) || mPeer.Next(match, reply, After(1));
        method = reply.mMethod;
        return MsSince(start);
    }

    void Run()
    {
        mStores = mScenes != INVALID_HANDLE;
        const QByteArray find =
            MessageFrame(REGISTRY_HANDLE, FINDER, M_REG_FIND_OBJECT, QByteArray("Box Identification") + '\0');
        // Scene 9, apart from the scenes the loads recall or add to.
        const QByteArray store = MessageFrame(mScenes, STORER, 258, WordBytes(9));
        for (int round = 0; !mStop.load() && !mPeer.Ended(); ++round) {
            bool answered = false;
            UWORD method = 0;
            const qint64 ms = Ask(find, FINDER, answered, method);
            mSlowestFind = std::max(mSlowestFind, ms);
            if (!answered) {
                mFindUnanswered = true;
                break;
            }
            ++mFinds;
            if (mStores && round % mStoreEvery == mStoreEvery - 1) {
                const qint64 storeMs = Ask(store, STORER, answered, method);
                mSlowestStore = std::max(mSlowestStore, storeMs);
                if (!answered) {
                    mStoreUnanswered = true;
                    break;
                }
                (method == M_REPLY_OK ? mStoresOk : mStoresRefused)++;
                const auto loadEnd = tClock::time_point(tClock::duration(mLoadEnd.load()));
                if (method != M_REPLY_OK && mLoadEnd.load() != 0)
                    mLastRefusalAfterLoadMs = MsSince(loadEnd);
            }
            for (int i = 0; i < 4 && !mStop.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    cPeer mPeer;
    UWORD mScenes = INVALID_HANDLE;
    int mStoreEvery = 5;
    std::atomic<bool> mStop{false};
    std::atomic<tClock::rep> mLoadEnd{0};
    std::thread mThread;
};

// ---------------------------------------------------------------------------
// The routes.

struct sContext {
    cServer& mServer;
    tClock::time_point mEnd;         // of the load
    const std::atomic<bool>* mCapped; // the unit reached the memory cap
    QString mFigure;                 // what the route did, for its line
    QString mError;                  // set up failed
    bool Loading() const { return tClock::now() < mEnd && !mCapped->load(); }
};

constexpr UWORD A_HANDLE = 0x0A01;

// A: connected and said Hello.
bool ConnectA(cPeer& a, sContext& c)
{
    const auto deadline = After(60);
    if (!a.Connect(c.mServer.mPort, deadline) || !a.SayHello(deadline)) {
        c.mError = "A could not connect";
        return false;
    }
    return true;
}

UWORD FindOrFail(cPeer& a, sContext& c, const char* name)
{
    const UWORD handle = a.Find(name, A_HANDLE, After(60));
    if (handle == INVALID_HANDLE)
        c.mError = QString("%1 not found").arg(name);
    return handle;
}

// Sends the units in turn until the load's end, each alone in its write or
// `copies` copies of it in one write; the number of frames sent. Replies
// are read and dropped.
qint64 Flood(cPeer& a, sContext& c, const std::vector<QByteArray>& units, int copies)
{
    a.mKeep = false;
    std::vector<QByteArray> writes;
    for (const QByteArray& unit : units)
        writes.push_back(copies > 1 ? unit.repeated(copies) : unit);
    qint64 frames = 0;
    for (size_t i = 0; c.Loading(); ++i) {
        if (!a.Write(writes[i % writes.size()], c.mEnd, c.mCapped))
            break;
        frames += copies;
    }
    return frames;
}

QString Count(qint64 n)
{
    return QString::number(n);
}

// Input pair 1's stereo flag of "Mixer Configuration", 1 and 0 in turn,
// one frame per write.
void PairFlag(sContext& c)
{
    cPeer a;
    if (!ConnectA(a, c))
        return;
    const UWORD configuration = FindOrFail(a, c, "Mixer Configuration");
    if (configuration == INVALID_HANDLE)
        return;
    const qint64 n = Flood(a, c,
                           {MessageFrame(configuration, A_HANDLE, 0x1001, QByteArray(1, 1)),
                            MessageFrame(configuration, A_HANDLE, 0x1001, QByteArray(1, 0))},
                           1);
    c.mFigure = Count(n) + " flags written";
}

// "Channel Mapper"'s input patch table (parameter 0x1000), reversed and
// back in turn: one table per write, or `copies` in one write.
void MapperTables(sContext& c, int copies)
{
    cPeer a;
    if (!ConnectA(a, c))
        return;
    const UWORD mapper = FindOrFail(a, c, "Channel Mapper");
    if (mapper == INVALID_HANDLE)
        return;
    // The table as held, from the status blob (version, then the tables).
    const int size = cChannelMapper::TableSize(cChannelMapper::INPUT_SOURCES) * 3;
    const int offset = cChannelMapper::TableOffset(cChannelMapper::INPUT_SOURCES);
    if (!a.Write(MessageFrame(mapper, A_HANDLE, M_ALL_GET_CURRENT_STORE), After(60)))
        return;
    sFrame reply;
    if (!a.Next([](const sFrame& f) { return IsAnswerTo(f, A_HANDLE); }, reply, After(60))
        || reply.mData.size() < offset + size) {
        c.mError = "no input patch table";
        return;
    }
    const QByteArray table = reply.mData.mid(offset, size);
    QByteArray reversed;
    for (int entry = size / 3 - 1; entry >= 0; --entry)
        reversed += table.mid(entry * 3, 3);
    if (reversed == table) // symmetric: rotated by one entry instead
        reversed = table.mid(3) + table.left(3);
    // Each table differs from the one before it, within a write too.
    const QByteArray there = MessageFrame(mapper, A_HANDLE, 0x1000, reversed);
    const QByteArray back = MessageFrame(mapper, A_HANDLE, 0x1000, table);
    const qint64 n = copies > 1 ? Flood(a, c, {there + back}, copies / 2) * 2 : Flood(a, c, {there, back}, 1);
    c.mFigure = Count(n) + " tables written";
}

// A logged in to "Custom Controller Config Manager" as the first profile,
// "Admin", with its blank password: the server's handle, or INVALID_HANDLE
// (c's error set).
UWORD LogInToController(cPeer& a, sContext& c)
{
    using CustomController::cConfigManager;
    if (!ConnectA(a, c))
        return INVALID_HANDLE;
    const UWORD server = FindOrFail(a, c, "Custom Controller Config Manager");
    if (server == INVALID_HANDLE)
        return INVALID_HANDLE;
    const QByteArray login =
        cConfigManager::LoginHash("Admin") + '\0' + cConfigManager::LoginHash(std::string()) + '\0';
    sFrame reply;
    if (!a.Write(MessageFrame(server, A_HANDLE, cConfigManager::M_AUTHENTICATE, login), After(60))
        || !a.Next([](const sFrame& f) { return IsAnswerTo(f, A_HANDLE); }, reply, After(60))
        || reply.mMethod != M_REPLY_OK) {
        c.mError = "login refused";
        return INVALID_HANDLE;
    }
    return server;
}

// After a login, whole-file requests, 2,000 a write.
void ControllerRequests(sContext& c)
{
    using CustomController::cConfigManager;
    cPeer a;
    const UWORD server = LogInToController(a, c);
    if (server == INVALID_HANDLE)
        return;
    qint64 replies = 0;
    a.mOnFrame = [&replies](const sFrame& f) {
        if (f.mDestination == A_HANDLE)
            ++replies;
    };
    const qint64 n = Flood(a, c, {MessageFrame(server, A_HANDLE, cConfigManager::M_GET_FULL_CONFIG)}, 2000);
    c.mFigure = Count(n) + " requests sent, " + Count(replies) + " answers read";
}

// After a login, request paths (method 259: ULONG request id, the path
// zero-terminated), each a path of its own, so that the server has every
// one to resolve and remember: short ones ("mute/ip/N"), 2,000 a write, or
// 60,000-byte ones (a number and then 'x's), 16 a write. Answers (257) are
// counted.
void ControllerPaths(sContext& c, bool longPaths)
{
    using CustomController::cConfigManager;
    cPeer a;
    const UWORD server = LogInToController(a, c);
    if (server == INVALID_HANDLE)
        return;
    qint64 answers = 0;
    a.mKeep = false;
    a.mOnFrame = [&answers](const sFrame& f) {
        if (f.mDestination == A_HANDLE && f.mMethod == cConfigManager::M_NAME_PARAM_ANSWER)
            ++answers;
    };
    constexpr int LONG_PATH = 60000;
    const int perWrite = longPaths ? 16 : 2000;
    quint32 id = 0;
    qint64 sent = 0;
    qint64 bytes = 0;
    while (c.Loading()) {
        QByteArray write;
        for (int i = 0; i < perWrite; ++i, ++id) {
            QByteArray payload;
            PutWord(payload, UWORD(id >> 16));
            PutWord(payload, UWORD(id & 0xFFFF));
            if (longPaths) {
                const QByteArray number = QByteArray::number(id) + '/';
                payload += number + QByteArray(LONG_PATH - number.size(), 'x');
            } else {
                payload += "mute/ip/" + QByteArray::number(id);
            }
            payload += '\0';
            write += MessageFrame(server, A_HANDLE, cConfigManager::M_REQUEST_NAME_PARAM, payload);
        }
        if (!a.Write(write, c.mEnd, c.mCapped))
            break;
        sent += perWrite;
        bytes += write.size();
    }
    a.Pump();
    c.mFigure = QString("%1 %2 paths sent (%3 MB), %4 answered by the load's end")
                    .arg(sent)
                    .arg(longPaths ? "60,000-byte" : "short")
                    .arg(bytes / (1024 * 1024))
                    .arg(answers);
}

// Datagrams after a Hello that names our datagram port: each about 60 KB
// of frames, sent as fast as the kernel takes them. UDP promises nothing:
// what the unit's socket had no room for is lost.
void Datagrams(sContext& c, bool links)
{
    cPeer a;
    const UWORD mixer = ConnectA(a, c) ? FindOrFail(a, c, "Mixer") : INVALID_HANDLE;
    if (mixer == INVALID_HANDLE)
        return;
    if (a.HelloAckPort() == 0) {
        c.mError = "no HelloAck";
        return;
    }
    // Group levels (0x7240 + group) 0 dB and -10 dB in turn; or the
    // unit's delete list of "Mixer" joined under a new handle each frame.
    constexpr int DATAGRAM = 60 * 1024;
    std::vector<QByteArray> datagrams(2);
    int frames = 0;
    UWORD handle = 0x0100;
    for (QByteArray& datagram : datagrams) {
        frames = 0;
        while (datagram.size() + 14 <= DATAGRAM) {
            if (links) {
                datagram += MessageFrame(mixer, handle, M_OBJECT_ADD_TO_DELETE_LIST);
                handle = UWORD(handle == 0xEFFF ? 0x0100 : handle + 1);
            } else {
                const UWORD level = UWORD(&datagram == &datagrams[0] ? 0x8000 : 0x8000 - 10 * 256);
                datagram += MessageFrame(mixer, A_HANDLE, UWORD(0x7240 + frames % 32), WordBytes(level));
            }
            ++frames;
        }
    }
    a.mKeep = false;
    qint64 sent = 0;
    while (c.Loading()) {
        const QByteArray& datagram = datagrams[size_t(sent % 2)];
        if (a.SendDatagram(datagram.constData(), size_t(datagram.size()))) {
            ++sent;
        } else {
            pollfd p{a.DatagramDescriptor(), POLLOUT, 0};
            ::poll(&p, 1, 5);
        }
        if (sent % 16 == 0) {
            a.Pump();
            a.KeepAlive();
        }
    }
    c.mFigure = Count(sent) + " datagrams of " + Count(frames) + " frames sent";
}

// 19 connections that never say Hello (every other one sends half a
// frame), then new clients in turn, each given 1 s to connect, say Hello
// and have a find answered, until the load's end.
void WithoutHello(sContext& c)
{
    std::vector<std::unique_ptr<cPeer>> silent;
    for (int i = 0; i < 19; ++i) {
        silent.emplace_back(new cPeer);
        if (!silent.back()->Connect(c.mServer.mPort, After(60))) {
            c.mError = "a silent socket could not connect";
            return;
        }
        if (i % 2 == 1)
            silent.back()->Write(
                MessageFrame(REGISTRY_HANDLE, A_HANDLE, M_REG_FIND_OBJECT, QByteArray("Mixer") + '\0').left(7), After(60));
    }
    const auto start = tClock::now();
    int tried = 0;
    int in = 0;
    qint64 first = -1;
    while (c.Loading()) {
        const auto attempt = tClock::now();
        const auto deadline = std::min(c.mEnd, attempt + std::chrono::seconds(1));
        cPeer client;
        ++tried;
        if (client.Connect(c.mServer.mPort, deadline) && client.SayHello(deadline)
            && client.Find("Box Identification", A_HANDLE, deadline) != INVALID_HANDLE) {
            ++in;
            if (first < 0)
                first = MsSince(start);
        }
        client.Close();
        std::this_thread::sleep_until(std::min(c.mEnd, attempt + std::chrono::milliseconds(200)));
    }
    c.mFigure = QString("%1 of %2 new clients got in, the first after %3")
                    .arg(in)
                    .arg(tried)
                    .arg(first < 0 ? QString("none") : QString("%1 ms").arg(first));
}

// Stores scenes 1 and 2, so that recalls of them have work to do.
bool StoreScenes(cPeer& a, sContext& c, UWORD scenes)
{
    for (UWORD scene : {UWORD(1), UWORD(2)}) {
        sFrame reply;
        if (!a.Write(MessageFrame(scenes, A_HANDLE, 258, WordBytes(scene)), After(60))
            || !a.Next([](const sFrame& f) { return IsAnswerTo(f, A_HANDLE); }, reply, After(60))
            || reply.mMethod != M_REPLY_OK) {
            c.mError = "scenes 1 and 2 not stored";
            return false;
        }
    }
    return true;
}

// Recalls of scenes 1 and 2 in turn ("Unit Scene Manager" parameter
// 0x1000): one per write, or 2,000 in one write.
void Recalls(sContext& c, int copies)
{
    cPeer a;
    if (!ConnectA(a, c))
        return;
    const UWORD scenes = FindOrFail(a, c, "Unit Scene Manager");
    if (scenes == INVALID_HANDLE || !StoreScenes(a, c, scenes))
        return;
    const QByteArray pair =
        MessageFrame(scenes, A_HANDLE, 0x1000, WordBytes(1)) + MessageFrame(scenes, A_HANDLE, 0x1000, WordBytes(2));
    const qint64 n = copies > 1 ? Flood(a, c, {pair}, copies / 2) * 2
                                : Flood(a, c, {MessageFrame(scenes, A_HANDLE, 0x1000, WordBytes(1)),
                                               MessageFrame(scenes, A_HANDLE, 0x1000, WordBytes(2))},
                                        1);
    c.mFigure = Count(n) + " recalls sent";
}

// Program changes 1 and 2 in turn (scenes 1 and 2) on the plain MIDI port,
// 2,000 in one write.
void ProgramChanges(sContext& c)
{
    cPeer a;
    if (!ConnectA(a, c))
        return;
    const UWORD scenes = FindOrFail(a, c, "Unit Scene Manager");
    if (scenes == INVALID_HANDLE || !StoreScenes(a, c, scenes))
        return;
    a.Close();
    if (c.mServer.mMidiPort == 0) {
        c.mError = "no MIDI port";
        return;
    }
    cPeer midi;
    if (!midi.Connect(c.mServer.mMidiPort, After(60))) {
        c.mError = "MIDI port refused";
        return;
    }
    midi.mKeep = false;
    const QByteArray pair("\xC0\x01\xC0\x02", 4);
    const QByteArray write = pair.repeated(1000);
    qint64 n = 0;
    while (c.Loading() && midi.Write(write, c.mEnd, c.mCapped))
        n += 2000;
    c.mFigure = Count(n) + " program changes sent";
}

// Objects of the served unit that never answer a status request (method
// 11), as found by asking each.
const char* const SILENT_OBJECTS[] = {
    "Box Identification",         "Event Log Server",
    "Custom Controller Config Manager", "Custom Controller Scene Names",
    "Action Tick Driver",         "Update Uploader",
    "Front Panel RGB LED",        "Unit PSU Status Monitor",
    "Unit Scene Manager Intermediate", "MIDI Manager",
    "User Profile Manager",       "Monitor Manager",
    "Date Time Manager",          "Unit Lariat Status Manager",
    "GPIO Mgr Soft LED 01",       "GPIO Mgr Soft LED 02",
    "Level Sensing Mgr Soft LED 01", "Level Sensing Mgr Soft LED 02",
    "Level Sensing Mgr Soft LED 03",
};

// Adds (256) to scene 1, each naming the next of the silent objects: 16 in
// one write, then one more each time one is answered.
void SilentAdds(sContext& c)
{
    cPeer a;
    if (!ConnectA(a, c))
        return;
    const UWORD scenes = FindOrFail(a, c, "Unit Scene Manager");
    if (scenes == INVALID_HANDLE)
        return;
    constexpr int OBJECTS = int(sizeof SILENT_OBJECTS / sizeof SILENT_OBJECTS[0]);
    int next = 0;
    const auto add = [&]() {
        return MessageFrame(scenes, A_HANDLE, 256, WordBytes(1) + QByteArray(SILENT_OBJECTS[next++ % OBJECTS]) + '\0');
    };
    qint64 answered = 0;
    qint64 refused = 0;
    a.mKeep = false;
    a.mOnFrame = [&](const sFrame& f) {
        if (IsAnswerTo(f, A_HANDLE)) {
            ++answered;
            refused += f.mMethod == M_REPLY_FAIL ? 1 : 0;
        }
    };
    QByteArray first;
    for (int i = 0; i < 16; ++i)
        first += add();
    if (!a.Write(first, c.mEnd, c.mCapped))
        return;
    qint64 toppedUp = 0;
    while (c.Loading() && !a.Ended()) {
        if (answered > toppedUp) {
            ++toppedUp;
            a.Write(add(), c.mEnd, c.mCapped);
            continue;
        }
        pollfd p{a.Descriptor(), POLLIN, 0};
        ::poll(&p, 1, 20);
        a.Pump();
        a.KeepAlive();
    }
    c.mFigure = QString("%1 adds sent, %2 answered (%3 refused)").arg(next).arg(answered).arg(refused);
}

// Link entries on "Mixer": a subscription (6) and a delete-list entry (8)
// under a new handle each, 2,000 frames in one write.
void LinkEntries(sContext& c)
{
    cPeer a;
    if (!ConnectA(a, c))
        return;
    const UWORD mixer = FindOrFail(a, c, "Mixer");
    if (mixer == INVALID_HANDLE)
        return;
    a.mKeep = false;
    constexpr int PER_WRITE = 2000;
    qint64 sent = 0;
    UWORD handle = 0x0100;
    UWORD method = PARAMETER_BASE;
    while (c.Loading()) {
        QByteArray write;
        for (int i = 0; i < PER_WRITE / 2; ++i) {
            write += MessageFrame(mixer, handle, M_OBJECT_ADD_TO_INFORM_LIST,
                           LinkPayload(handle, method, PARAMETER_BASE, false));
            write += MessageFrame(mixer, handle, M_OBJECT_ADD_TO_DELETE_LIST);
            if (++handle == 0xF000) {
                handle = 0x0100;
                ++method;
            }
        }
        if (!a.Write(write, c.mEnd, c.mCapped))
            break;
        sent += PER_WRITE;
    }
    c.mFigure = Count(sent) + " entries sent";
}

// A certificate upload to "Box Identification" (0x1005) whose header
// announces 2,000,000,000 bytes, then 35,000-byte messages, 30 a write,
// without waiting for their answers. The figure: what the unit's data
// folder grew by, at its largest and after.
void CertificateUpload(sContext& c, std::atomic<qint64>& diskPeak, qint64 diskStart)
{
    cPeer a;
    if (!ConnectA(a, c))
        return;
    const UWORD identification = FindOrFail(a, c, "Box Identification");
    if (identification == INVALID_HANDLE)
        return;
    constexpr UWORD UPLOAD = 0x1005;
    constexpr quint32 ANNOUNCED = 2000000000u;
    constexpr int MESSAGE = 35000;
    const QByteArray name("flood.pem");
    const int headerLength = 9 + name.size();
    const UWORD messages = UWORD((quint64(headerLength) + ANNOUNCED + MESSAGE - 1) / MESSAGE);
    QByteArray header;
    PutWord(header, UWORD(headerLength));
    PutWord(header, messages);
    PutWord(header, UWORD(ANNOUNCED >> 16));
    PutWord(header, UWORD(ANNOUNCED & 0xFFFF));
    header += name + '\0';
    header += QByteArray(MESSAGE - header.size(), 'A');
    qint64 answered = 0;
    qint64 refused = 0;
    a.mKeep = false;
    a.mOnFrame = [&](const sFrame& f) {
        if (IsAnswerTo(f, A_HANDLE)) {
            ++answered;
            refused += f.mMethod == M_REPLY_FAIL ? 1 : 0;
        }
    };
    if (!a.Write(MessageFrame(identification, A_HANDLE, UPLOAD, header), c.mEnd, c.mCapped))
        return;
    const QByteArray body = MessageFrame(identification, A_HANDLE, UPLOAD, QByteArray(MESSAGE, 'A')).repeated(30);
    qint64 sent = 1;
    while (c.Loading() && sent + 30 < messages && a.Write(body, c.mEnd, c.mCapped))
        sent += 30;
    c.mFigure = QString("%1 messages sent, %2 answered (%3 refused); data folder +%4 MB at most")
                    .arg(sent)
                    .arg(answered)
                    .arg(refused)
                    .arg((diskPeak.load() - diskStart) / (1024 * 1024));
}

// The pair the secure MIDI route installs: a throwaway EC P-256 key and a
// self-signed certificate for it, valid until 2126, made once with openssl
// for this benchmark (Qt makes no keys).
const char FLOOD_TLS_KEY[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgYOd+0dAVsMuUsHsi
m5JX2DUuy1iSWg+ZUTP97r9LcyKhRANCAATWivDD9vmb3scTNjZ6qtQaUjoUoAJL
fSv/zsm6NHZ108hxI9QC/INe3g0w7A04r6zVS6DsobZSk1JGqJY0srlQ
-----END PRIVATE KEY-----
)";
const char FLOOD_TLS_CERTIFICATE[] = R"(-----BEGIN CERTIFICATE-----
MIIBijCCATGgAwIBAgIUOhrJA4bvQdiUyYnmE9oyUp760pUwCgYIKoZIzj0EAwIw
GjEYMBYGA1UEAwwPenJtLWZsb29kLWJlbmNoMCAXDTI2MTIyNDIyNDYyNloYDzIx
MjYxMTMwMjI0NjI2WjAaMRgwFgYDVQQDDA96cm0tZmxvb2QtYmVuY2gwWTATBgcq
hkjOPQIBBggqhkjOPQMBBwNCAATWivDD9vmb3scTNjZ6qtQaUjoUoAJLfSv/zsm6
NHZ108hxI9QC/INe3g0w7A04r6zVS6DsobZSk1JGqJY0srlQo1MwUTAdBgNVHQ4E
FgQUG6QuR4pwmO45BbxFV+jhxb4NWAIwHwYDVR0jBBgwFoAUG6QuR4pwmO45BbxF
V+jhxb4NWAIwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiARu43x
Z1HA/GFN8siviZWZ7WhsKUFkWGmqH31PdQ2hMwIgUhPxZuSWJ++Sh2eC0FOsqeBS
rivVXoFq+6WOXRfGtFk=
-----END CERTIFICATE-----
)";

// Uploads the pair to "Box Identification" (0x1005, the certificate then
// the key, stop-and-wait) and sets the MIDI security level to 1 (0x1002);
// both act at the unit's next start. Empty on success, else what failed.
QString InstallTLS(quint16 port, const QString& folder)
{
    constexpr UWORD TCP_MIDI_SECURITY = 0x1002;
    constexpr UWORD UPLOAD_SSL_CERT = 0x1005;
    const QString certificate = folder + "/unit.pem";
    const QString key = folder + "/unit.key";
    for (const auto& file : {std::make_pair(certificate, FLOOD_TLS_CERTIFICATE), std::make_pair(key, FLOOD_TLS_KEY)}) {
        QFile out(file.first);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != qint64(strlen(file.second)) || !out.flush())
            return "the key pair could not be written";
    }
    cPeer a;
    const auto deadline = After(60);
    if (!a.Connect(port, deadline) || !a.SayHello(deadline))
        return "no connection to set TLS up";
    const UWORD identification = a.Find("Box Identification", A_HANDLE, deadline);
    if (identification == INVALID_HANDLE)
        return "Box Identification not found";
    for (const QString& path : {certificate, key}) {
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        if (!transfer)
            return "the key pair could not be read";
        cTBNetMessage m;
        while (transfer->PackMessage(m)) {
            const QByteArray data(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
            sFrame reply;
            if (!a.Write(MessageFrame(identification, A_HANDLE, UPLOAD_SSL_CERT, data), deadline)
                || !a.Next([](const sFrame& f) { return IsAnswerTo(f, A_HANDLE); }, reply, deadline)
                || reply.mMethod != M_REPLY_OK)
                return "the key pair upload was refused";
        }
    }
    // A write has no answer: the find after it comes once it is done.
    if (!a.Write(MessageFrame(identification, A_HANDLE, TCP_MIDI_SECURITY, QByteArray(1, 1)), deadline)
        || a.Find("Box Identification", A_HANDLE, deadline) == INVALID_HANDLE)
        return "security level 1 not set";
    return QString();
}

// A TLS client of the MIDI port (no verification: the certificate is
// self-signed) that logs in as the first profile with its blank password;
// the time from its connect to AuthOK, or -1 when it did not come within
// the bound.
qint64 GoodMidiLogin(quint16 port, int boundMs)
{
    const auto start = tClock::now();
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForEncrypted(boundMs))
        return -1;
    socket.write(QByteArray("\0\0", 2));
    QByteArray in;
    while (!in.contains("AuthOK") && MsSince(start) < boundMs) {
        socket.waitForReadyRead(int(std::max<qint64>(1, boundMs - MsSince(start))));
        in += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
    }
    return in.contains("AuthOK") ? MsSince(start) : -1;
}

// On the TLS MIDI port (security level 1, the pair installed): rounds of
// 16 TLS connections that finish their handshake and then send nothing and
// 16 bare TCP connects, each round followed by a good login (bounded at
// 10 s), until the load's end; all stay open until then. At most as many
// as this program's descriptors allow.
void MidiTLSIdle(sContext& c)
{
    const quint16 port = c.mServer.mMidiPort;
    if (port == 0) {
        c.mError = "no MIDI port";
        return;
    }
    constexpr int PER_ROUND = 16;
    constexpr int LOGIN_BOUND_MS = 10000;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const size_t most = size_t(std::min<rlim_t>(2000, limit.rlim_cur > 200 ? (limit.rlim_cur - 200) / 2 : 0));
    std::vector<std::unique_ptr<QSslSocket>> idle;
    std::vector<std::unique_ptr<cPeer>> bare;
    int handshaken = 0;
    int failed = 0;
    int unfinished = 0;
    int logins = 0;
    int refused = 0;
    qint64 firstLogin = -1;
    qint64 slowestLogin = 0;
    while (c.Loading()) {
        const size_t from = idle.size();
        for (int i = 0; i < PER_ROUND && idle.size() < most; ++i) {
            idle.emplace_back(new QSslSocket);
            idle.back()->setPeerVerifyMode(QSslSocket::VerifyNone);
            idle.back()->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            if (bare.size() < most) {
                bare.emplace_back(new cPeer);
                bare.back()->Connect(port, std::min(c.mEnd, After(1)));
            }
        }
        // The round's handshakes run on this thread's events.
        const auto roundEnd = std::min(c.mEnd, After(5));
        const auto pending = [&]() {
            return std::any_of(idle.begin() + long(from), idle.end(), [](const std::unique_ptr<QSslSocket>& s) {
                return !s->isEncrypted() && s->state() != QAbstractSocket::UnconnectedState;
            });
        };
        while (pending() && tClock::now() < roundEnd)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (size_t i = from; i < idle.size(); ++i) {
            if (idle[i]->isEncrypted())
                ++handshaken;
            else if (idle[i]->state() == QAbstractSocket::UnconnectedState)
                ++failed;
            else
                ++unfinished;
        }
        const qint64 ms = GoodMidiLogin(port, LOGIN_BOUND_MS);
        if (ms < 0) {
            ++refused;
            slowestLogin = std::max<qint64>(slowestLogin, LOGIN_BOUND_MS);
        } else {
            ++logins;
            slowestLogin = std::max(slowestLogin, ms);
            if (firstLogin < 0)
                firstLogin = ms;
        }
        if (idle.size() >= most)
            std::this_thread::sleep_until(std::min(c.mEnd, After(0.2)));
    }
    c.mFigure = QString("%1 TLS connections idle after their handshake (%2 refused, %3 unfinished at the "
                        "load's end), %4 bare connects; good logins %5 ok, %6 not in %7 s, slowest %8%9 ms, "
                        "the first %10 ms")
                    .arg(handshaken)
                    .arg(failed)
                    .arg(unfinished)
                    .arg(bare.size())
                    .arg(logins)
                    .arg(refused)
                    .arg(LOGIN_BOUND_MS / 1000)
                    .arg(refused ? ">=" : "")
                    .arg(slowestLogin)
                    .arg(firstLogin);
}

// Subscriptions of bound different parameter-and-handle pairs to object
// (method 6; parameter i % parameters under handle 0x400 + i / parameters),
// the most one connection may make it hold.
QByteArray LinksToTheBound(UWORD object, ULONG parameters)
{
    const ULONG bound = cNetObject::LINK_ENTRIES_PER_PARAMETER * parameters + cNetObject::LINK_ENTRIES_PER_OBJECT;
    QByteArray frames;
    frames.reserve(int(bound * 22));
    for (ULONG i = 0; i < bound; ++i)
        frames += MessageFrame(object, A_HANDLE, M_OBJECT_ADD_TO_INFORM_LIST,
                        LinkPayload(UWORD(0x400 + i / parameters), 0x1000, UWORD(PARAMETER_BASE + i % parameters),
                                    false));
    return frames;
}

// 18 peers subscribe "Mixer" (33,440 parameters) and "Mix Mixer" (20,480)
// up to their bound on each, their writes of 4,000 frames taking turns,
// then wait for the unit's method 8 answers until all are in or the load
// ends, and leave together.
void ManyPeersLinks(sContext& c)
{
    constexpr int PEERS = 18;
    constexpr int PER_WRITE = 4000;
    constexpr int FRAME = 22;
    std::vector<std::unique_ptr<cPeer>> peers;
    std::vector<qint64> taken(PEERS, 0);
    for (int p = 0; p < PEERS; ++p) {
        peers.emplace_back(new cPeer);
        if (!ConnectA(*peers.back(), c))
            return;
    }
    const UWORD mixer = FindOrFail(*peers[0], c, "Mixer");
    const UWORD mixMixer = mixer == INVALID_HANDLE ? INVALID_HANDLE : FindOrFail(*peers[0], c, "Mix Mixer");
    if (mixMixer == INVALID_HANDLE)
        return;
    for (int p = 0; p < PEERS; ++p) {
        peers[size_t(p)]->mKeep = false;
        peers[size_t(p)]->mOnFrame = [&taken, p](const sFrame& f) {
            taken[size_t(p)] += f.mMethod == M_OBJECT_ADD_TO_DELETE_LIST ? 1 : 0;
        };
    }
    const auto start = tClock::now();
    const QByteArray links = LinksToTheBound(mixer, 33440) + LinksToTheBound(mixMixer, 20480);
    const qint64 each = links.size() / FRAME;
    qint64 sent = 0;
    for (int at = 0; at < links.size() && c.Loading(); at += PER_WRITE * FRAME) {
        const QByteArray write = links.mid(at, PER_WRITE * FRAME);
        for (auto& peer : peers)
            if (peer->Write(write, c.mEnd, c.mCapped))
                sent += write.size() / FRAME;
    }
    const auto total = [&taken]() { return std::accumulate(taken.begin(), taken.end(), qint64(0)); };
    while (c.Loading() && total() < each * PEERS) {
        for (auto& peer : peers) {
            peer->Pump();
            peer->KeepAlive();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& peer : peers)
        peer->Pump();
    const bool all = total() == each * PEERS;
    c.mFigure = QString("%1 peers: %2 of %3 links sent, %4 taken%5")
                    .arg(PEERS)
                    .arg(sent)
                    .arg(each * PEERS)
                    .arg(total())
                    .arg(all ? QString(", every peer at its bound after %1 s").arg(double(MsSince(start)) / 1000, 0, 'f', 1)
                             : QString(" by the load's end"));
}

struct sRoute {
    const char* mName;
    const char* mWhat;
    bool mStores; // B stores scenes too
    bool mDisk;   // the data folder's size is followed
    int mStoreEvery = 5; // B's finds per store
    bool mTLS = false;   // the unit serves MIDI over TLS (level 1, a pair installed)
};

const sRoute ROUTES[] = {
    {"pair-flag", "input pair 1 stereo flag, one write each", false, false},
    {"mapper-one", "input patch table reversed and back, one write each", false, false},
    {"mapper-many", "input patch table reversed and back, 1,000 a write", false, false},
    {"cc-requests", "custom-controller whole-file requests after a login, 2,000 a write", false, false},
    {"udp-group", "60 KB datagrams of group-level writes", false, false},
    {"udp-links", "60 KB datagrams of delete-list entries (method 8)", false, false},
    {"no-hello", "19 sockets without Hello, then new clients", false, false},
    {"recall-many", "scene recalls, 2,000 a write", true, false},
    {"recall-one", "scene recalls, one write each", true, false},
    {"midi-program", "program changes on the plain MIDI port, 2,000 a write", true, false},
    {"scene-adds", "adds naming different silent objects, topped up", true, false},
    {"links", "methods 6 and 8 under a new handle each on Mixer, 2,000 a write", false, false},
    {"cert-upload", "certificate upload announcing 2 GB", false, true},
    {"recall-store", "scene recalls, one write each, B storing after every find", true, false, 1},
    {"cc-paths", "custom-controller request paths after a login, short, 2,000 a write", false, false},
    {"cc-long-paths", "custom-controller request paths after a login, 60,000 bytes, 16 a write", false, false},
    {"midi-tls-idle", "TLS MIDI connections idle after the handshake and bare connects, good logins timed", false,
     false, 5, true},
    {"link-peers", "18 peers to their link bound on Mixer and Mix Mixer, then gone", false, false},
};

// One route on a fresh unit; false when it could not be set up.
bool RunRoute(const sRoute& route, double seconds, double settle, int capMb)
{
    QTemporaryDir root;
    if (!root.isValid()) {
        printf("%-13s ERROR no scratch folder\n", route.mName);
        return false;
    }
    if (route.mTLS) {
        // The level and the pair act at the unit's next start: set up on
        // a first run of the unit over the same data folder.
        cServer setup(root.path());
        const QString failed = setup.WaitReady() ? InstallTLS(setup.mPort, root.path()) : "the unit did not start";
        if (!failed.isEmpty() || !setup.Terminate()) {
            printf("%-13s ERROR %s\n", route.mName,
                   failed.isEmpty() ? "the unit did not shut down" : qPrintable(failed));
            return false;
        }
    }
    cServer server(root.path());
    if (!server.WaitReady()) {
        printf("%-13s ERROR the unit did not start\n", route.mName);
        return false;
    }
    cMeasurer b;
    if (!b.Start(server.mPort, route.mStores, route.mStoreEvery)) {
        printf("%-13s ERROR the measuring client could not start\n", route.mName);
        return false;
    }
    int startMb = 0;
    int peakMb = 0;
    Memory(server.Pid(), startMb, peakMb);
    const int startFds = Descriptors(server.Pid());
    std::atomic<int> peakFds{startFds};
    // The unit's memory, and the data folder's size where the route fills
    // it, followed while the route runs: a load that takes the unit to the
    // cap stops there, so that one route cannot take the machine.
    std::atomic<qint64> diskPeak{0};
    std::atomic<bool> sampling{true};
    std::atomic<bool> capped{false};
    std::atomic<qint64> cappedAfterMs{0};
    const qint64 diskStart = route.mDisk ? BytesUnder(server.mData) : 0;
    diskPeak.store(diskStart);
    const auto loadStart = tClock::now();
    std::thread sampler([&]() {
        for (int round = 0; sampling.load(); ++round) {
            int now = 0;
            int peak = 0;
            Memory(server.Pid(), now, peak);
            peakFds.store(std::max(peakFds.load(), Descriptors(server.Pid())));
            if (now >= capMb && !capped.load()) {
                cappedAfterMs.store(MsSince(loadStart));
                capped.store(true);
            }
            if (route.mDisk && round % 2 == 0)
                diskPeak.store(std::max(diskPeak.load(), BytesUnder(server.mData)));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    sContext c{server, After(seconds), &capped, QString(), QString()};
    const QString name(route.mName);
    if (name == "pair-flag")
        PairFlag(c);
    else if (name == "mapper-one")
        MapperTables(c, 1);
    else if (name == "mapper-many")
        MapperTables(c, 1000);
    else if (name == "cc-requests")
        ControllerRequests(c);
    else if (name == "udp-group")
        Datagrams(c, false);
    else if (name == "udp-links")
        Datagrams(c, true);
    else if (name == "no-hello")
        WithoutHello(c);
    else if (name == "recall-many")
        Recalls(c, 2000);
    else if (name == "recall-one")
        Recalls(c, 1);
    else if (name == "midi-program")
        ProgramChanges(c);
    else if (name == "scene-adds")
        SilentAdds(c);
    else if (name == "links")
        LinkEntries(c);
    else if (name == "cert-upload")
        CertificateUpload(c, diskPeak, diskStart);
    else if (name == "recall-store")
        Recalls(c, 1);
    else if (name == "cc-paths")
        ControllerPaths(c, false);
    else if (name == "cc-long-paths")
        ControllerPaths(c, true);
    else if (name == "midi-tls-idle")
        MidiTLSIdle(c);
    else if (name == "link-peers")
        ManyPeersLinks(c);
    // A has left (its sockets closed on return); the unit drains.
    b.LoadEnded();
    std::this_thread::sleep_until(After(settle));
    int afterMb = 0;
    Memory(server.Pid(), afterMb, peakMb);
    const int afterFds = Descriptors(server.Pid());
    sampling.store(false);
    sampler.join();
    peakFds.store(std::max({peakFds.load(), afterFds}));
    b.Stop();
    if (route.mDisk)
        c.mFigure += QString(", +%1 MB after").arg((BytesUnder(server.mData) - diskStart) / (1024 * 1024));

    QString line = QString("%1 %2 MB %3 MB %4 MB %5 %6 %7  find %8%9 ms (%10)")
                       .arg(route.mName, -13)
                       .arg(startMb, 5)
                       .arg(peakMb, 5)
                       .arg(afterMb, 5)
                       .arg(startFds, 5)
                       .arg(peakFds.load(), 5)
                       .arg(afterFds, 5)
                       .arg(b.mFindUnanswered ? ">=" : "  ")
                       .arg(b.mSlowestFind, 6)
                       .arg(b.mFinds);
    if (b.mStores)
        line += QString("  store %1%2 ms (%3 ok, %4 refused%5)")
                    .arg(b.mStoreUnanswered ? ">=" : "")
                    .arg(b.mSlowestStore)
                    .arg(b.mStoresOk)
                    .arg(b.mStoresRefused)
                    .arg(b.mLastRefusalAfterLoadMs < 0
                             ? QString()
                             : QString(", the last %1 s after the load")
                                   .arg(double(b.mLastRefusalAfterLoadMs) / 1000, 0, 'f', 1));
    line += "  " + (c.mError.isEmpty() ? c.mFigure : "ERROR " + c.mError);
    if (capped.load())
        line += QString(" (load stopped at the %1 MB cap after %2 s)")
                    .arg(capMb)
                    .arg(double(cappedAfterMs.load()) / 1000, 0, 'f', 1);
    printf("%s\n", qPrintable(line));
    fflush(stdout);
    return c.mError.isEmpty();
}

double NumberFrom(const char* variable, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(variable).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

int Usage()
{
    fputs("usage: bench_flood_routes [--seconds S] [--settle S] [--cap MB] [--list] [ROUTE...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, KillChildAndExit);
    std::signal(SIGTERM, KillChildAndExit);
    std::signal(SIGPIPE, SIG_IGN);
    double seconds = NumberFrom("ZRM_FLOOD_SECONDS", 3);
    double settle = NumberFrom("ZRM_FLOOD_SETTLE_SECONDS", 3);
    double capMb = NumberFrom("ZRM_FLOOD_MEMORY_CAP_MB", 1024);
    QStringList chosen;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--list") {
            for (const sRoute& route : ROUTES)
                printf("%-13s %s\n", route.mName, route.mWhat);
            return 0;
        }
        if (a == "--seconds" || a == "--settle" || a == "--cap") {
            bool ok = false;
            const double value = i + 1 < args.size() ? args[++i].toDouble(&ok) : 0;
            if (!ok || value <= 0 || value > (a == "--cap" ? 1e6 : 3600))
                return Usage();
            (a == "--seconds" ? seconds : a == "--settle" ? settle : capMb) = value;
            continue;
        }
        if (a.startsWith("--"))
            return Usage();
        const bool known = std::any_of(std::begin(ROUTES), std::end(ROUTES),
                                       [&a](const sRoute& route) { return a == route.mName; });
        if (!known) {
            fprintf(stderr, "unknown route %s (--list names them)\n", qPrintable(a));
            return 2;
        }
        chosen << a;
    }
    printf("%.1f s of load (at most, up to a unit of %d MB) and %.1f s to settle per route; memory and open "
           "descriptors of the unit: before, peak, after\n",
           seconds, int(capMb), settle);
    printf("%-13s %8s %8s %8s %5s %5s %5s  B's slowest answer (answered)  what the route did\n", "route", "before",
           "peak", "after", "fds", "peak", "after");
    fflush(stdout);
    bool allRan = true;
    for (const sRoute& route : ROUTES)
        if (chosen.isEmpty() || chosen.contains(route.mName))
            allRan = RunRoute(route, seconds, settle, int(capMb)) && allRan;
    return allRan ? 0 : 1;
}
