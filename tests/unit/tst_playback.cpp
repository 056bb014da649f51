// "Playback Manager" over a scratch audio folder: track files and the list,
// uploads through the file transfer, deletions, slot states, the status blob
// and split mono; and one playback slot's commands to its player.
#include "DiskUtilities.h"
#include "FullVolume.h"
#include "ParamWriteWatch.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cPlaybackManager.h"
#include "audio/cPlaybackSlot.h"
#include "cNonVolatileStorageManager.h"
#include "cTBNetFileTransfer.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

#include <sys/statvfs.h>

namespace ZRM_TOPIC
{

namespace {

void WriteFile(const QString& path, const QByteArray& contents)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A track-list payload from (id, name) pairs.
QByteArray TrackList(std::initializer_list<std::pair<int, const char*>> tracks)
{
    QByteArray out;
    out.append(char(tracks.size() >> 8)).append(char(tracks.size() & 0xFF));
    for (const auto& t : tracks)
        out.append(char(t.first >> 8)).append(char(t.first & 0xFF)).append(t.second).append('\0');
    return out;
}

// A refusal's payload as "kind:cause" (kind 0 answers a message, 1 is a
// transfer given up unasked), or "bare" for none.
QString Failure(const cTBNetMessage& m)
{
    if (m.mMethod != M_REPLY_FAIL)
        return QStringLiteral("not a failure");
    if (m.GetLength() == 0)
        return QStringLiteral("bare");
    const char* cause = m.GetBoundedString(1);
    return QString::number(m.GetDataBufferUBYTE(0)) + ':' + (cause ? QString::fromLatin1(cause) : "<unterminated>");
}

// Every file below folder, relative to it, sorted.
QStringList FilesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

struct sFixture {
    cRecordingLogger mLogger;
    cRegistryScope mScope;
    QTemporaryDir mDir;
    QString mFolder = mDir.filePath("AudioFiles");
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 12, false, true};
    cProbeObject mApp{"app", 8};
    cProbeObject mOther{"other", 8};
    std::unique_ptr<cPlaybackManager> mManager;

    void Make()
    {
        mManager.reset(new cPlaybackManager(mStorage, mFolder));
        Poll();
    }
    // Subscribes probe's parameter i to the manager's parameter i (with sync)
    // and answers what the sync delivered.
    std::vector<cTBNetMessage> Subscribe(cProbeObject& probe, UWORD parameter)
    {
        probe.mReceived.clear();
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mManager->GetHandle(), 0,
                                    probe.GetHandle(), parameter, parameter, 0, 1));
        return Values(probe);
    }
    // The parameter messages probe received since the last call.
    static std::vector<cTBNetMessage> Values(cProbeObject& probe)
    {
        std::vector<cTBNetMessage> out;
        for (const cTBNetMessage& m : probe.mReceived)
            if (m.mMethod >= PARAMETER_BASE)
                out.push_back(m);
        probe.mReceived.clear();
        return out;
    }
    // Sends method with payload from the app; the replies it got (methods 2, 3).
    QList<UWORD> Send(UWORD method, const QByteArray& payload, UWORD connectionId = 0)
    {
        return SendFrom(mApp, connectionId, method, payload);
    }
    // Sends method with payload from probe, as if on connectionId; the
    // replies probe got.
    QList<UWORD> SendFrom(cProbeObject& probe, UWORD connectionId, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = connectionId;
        m.mDestination = mManager->GetHandle();
        m.mSource = probe.GetHandle();
        m.mMethod = method;
        std::vector<cTBNetMessage> kept;
        for (const cTBNetMessage& r : probe.mReceived)
            if (r.mMethod >= PARAMETER_BASE)
                kept.push_back(r);
        probe.mReceived = kept;
        // Replies on a remote connection go out through the network.
        const size_t sentBefore = RecordingNetwork().mSentMessages.size();
        PostAndPoll(m);
        QList<UWORD> replies;
        const std::vector<cTBNetMessage>& sent = RecordingNetwork().mSentMessages;
        const std::vector<cTBNetMessage> received(
            connectionId == 0 ? probe.mReceived : std::vector<cTBNetMessage>(sent.begin() + long(sentBefore), sent.end()));
        for (const cTBNetMessage& r : received)
            if ((r.mMethod == M_REPLY_OK || r.mMethod == M_REPLY_FAIL) && r.mDestination == probe.GetHandle()
                && r.mConnectionId == connectionId)
                replies << r.mMethod;
        return replies;
    }
    // Uploads the file at path as the application does; the replies in order.
    QList<UWORD> Upload(const QString& path)
    {
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        if (!transfer)
            return {};
        QList<UWORD> replies;
        cTBNetMessage m;
        // Stop and wait: the sender goes no further after a refusal.
        while ((replies.isEmpty() || replies.back() == M_REPLY_OK) && transfer->PackMessage(m))
            replies << Send(cPlaybackManager::UPLOAD_FILE, Payload(m));
        return replies;
    }
    // A source file for uploads, outside the audio folder.
    QString Source(const QString& name, const QByteArray& contents)
    {
        QDir().mkpath(mDir.filePath("source"));
        const QString path = mDir.filePath("source/" + name);
        WriteFile(path, contents);
        return path;
    }
};

} // namespace

class tst_Playback : public QObject
{
    Q_OBJECT

private slots:
    void emptyFolderAndUpload();
    void listing_data();
    void listing();
    void lastTrackId();
    void longLists_data();
    void longLists();
    void uploadRefusals_data();
    void uploadRefusals();
    void competingAndCutUploads();
    void uploadUnderWayIsNeverListed_data();
    void uploadUnderWayIsNeverListed();
    void wholeUploadBound_data();
    void wholeUploadBound();
    void fullVolumeKeepsNoTrack_data();
    void fullVolumeKeepsNoTrack();
    void deleteTrack();
    void deleteAllLeavesLinkTargets();
    void syncUp();
    void statusAndSplitMono();
    void relaysAndRequests();
    void slotCommands();
    void alsaPlugString_data();
    void alsaPlugString();
};

void tst_Playback::emptyFolderAndUpload()
{
    sFixture f;
    f.Make();
    QVERIFY(QFileInfo(f.mFolder).isDir());
    std::vector<cTBNetMessage> sync = f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    QCOMPARE(sync.size(), size_t(1));
    QCOMPARE(Payload(sync[0]), Bytes({0, 0}));
    f.Subscribe(f.mApp, cPlaybackManager::DISK_USAGE);
    QCOMPARE(f.mManager->GetNextTrackId(), ULONG(1));

    // Three messages: header with the first part, then two of data.
    QByteArray contents(80000, '\0');
    for (int i = 0; i < contents.size(); ++i)
        contents[i] = char(i * 7);
    const QList<UWORD> replies = f.Upload(f.Source("Song.wav", contents));
    QCOMPARE(replies, (QList<UWORD>{M_REPLY_OK, M_REPLY_OK, M_REPLY_OK}));
    QCOMPARE(QDir(f.mFolder).entryList(QDir::Files), QStringList{"00001 - Song.wav"});
    QCOMPARE(ReadFile(f.mFolder + "/00001 - Song.wav"), contents);

    // The list, then the disk usage of the folder's volume, measured.
    std::vector<cTBNetMessage> informed = sFixture::Values(f.mApp);
    QCOMPARE(informed.size(), size_t(2));
    QCOMPARE(informed[0].mMethod, UWORD(cPlaybackManager::TRACK_LIST));
    QCOMPARE(Payload(informed[0]), TrackList({{1, "Song.wav"}}));
    QCOMPARE(informed[1].mMethod, UWORD(cPlaybackManager::DISK_USAGE));
    QCOMPARE(informed[1].GetLength(), UWORD(8));
    const qint64 used = informed[1].GetDataBufferSLONG(0);
    const qint64 free = informed[1].GetDataBufferSLONG(4);
    // The volume's size from its own file system: the mount table (which
    // QStorageInfo reads) lists no root in a chroot whose root is no mount
    // point.
    struct statvfs volume {};
    QCOMPARE(statvfs(QFile::encodeName(f.mFolder).constData(), &volume), 0);
    const qint64 totalKilobytes =
        qint64(volume.f_blocks) * qint64(volume.f_frsize ? volume.f_frsize : volume.f_bsize) / 1024;
    QVERIFY(used > 0);
    QVERIFY(free > 1);
    // Used and free together are the volume's size (other writers may move
    // the split between them).
    QVERIFY(qAbs(used + free - totalKilobytes) <= 1);
    QCOMPARE(f.mManager->GetFilePath(1), f.mFolder + "/00001 - Song.wav");
    QCOMPARE(f.mManager->GetFilePath(2), QString());

    // The next one is numbered on.
    QCOMPARE(f.Upload(f.Source("b", "x")), QList<UWORD>{M_REPLY_OK});
    QVERIFY(QFileInfo::exists(f.mFolder + "/00002 - b"));
}

void tst_Playback::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<ULONG>("nextId");

    QTest::newRow("ascending ids") << QStringList{"00007 - Seven", "00003 - Three"}
                                   << TrackList({{3, "Three"}, {7, "Seven"}}) << ULONG(8);
    QTest::newRow("not a number") << QStringList{"abcde - x"} << TrackList({{0, "x"}}) << ULONG(1);
    QTest::newRow("above 32767") << QStringList{"40000 - x"} << TrackList({{40000, "x"}}) << ULONG(40001);
    QTest::newRow("short name") << QStringList{"00009"} << TrackList({{9, ""}}) << ULONG(10);
}

void tst_Playback::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, list);
    QFETCH(ULONG, nextId);
    sFixture f;
    QDir().mkpath(f.mFolder);
    // A folder in the audio folder is not a track.
    QDir().mkpath(f.mFolder + "/00005 - folder");
    for (const QString& file : files)
        WriteFile(f.mFolder + "/" + file, "data");
    f.Make();
    std::vector<cTBNetMessage> sync = f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    QCOMPARE(sync.size(), size_t(1));
    QCOMPARE(Payload(sync[0]), list);
    QCOMPARE(f.mManager->GetNextTrackId(), nextId);
    // Every refresh moves the next id on by one.
    f.mManager->RefreshTrackList();
    QCOMPARE(f.mManager->GetNextTrackId(), nextId + 1);
}

void tst_Playback::lastTrackId()
{
    sFixture f;
    QDir().mkpath(f.mFolder);
    WriteFile(f.mFolder + "/65535 - last", "data");
    f.Make();
    QCOMPARE(f.mManager->GetTracks().count(65535), size_t(1));
    QCOMPARE(f.mManager->GetNextTrackId(), ULONG(65536));
    // No id is left for an upload: refused, nothing written.
    QCOMPARE(f.Upload(f.Source("more", "x")), QList<UWORD>{M_REPLY_FAIL});
    QCOMPARE(QDir(f.mFolder).entryList(QDir::Files), QStringList{"65535 - last"});
}

void tst_Playback::longLists_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<bool>("sent");

    // Each track takes 2 + 232 + 1 bytes after the 2-byte count.
    QTest::newRow("34782 bytes") << 148 << true;
    QTest::newRow("35017 bytes") << 149 << false;
    // 65802 bytes: a 16-bit sum would wrap to 266 and pass the limit.
    QTest::newRow("past 65535 bytes") << 280 << false;
}

void tst_Playback::longLists()
{
    QFETCH(int, tracks);
    QFETCH(bool, sent);
    sFixture f;
    QDir().mkpath(f.mFolder);
    for (int i = 1; i <= tracks; ++i)
        WriteFile(f.mFolder + "/" + cPlaybackManager::TrackFilePrefix(ULONG(i)) + QString(232, 'a'), "");
    f.Make();
    const std::vector<cTBNetMessage> sync = f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    QCOMPARE(sync.size(), size_t(sent ? 1 : 0));
    QCOMPARE(f.mLogger.Contains("Message too long"), !sent);
    if (sent) {
        QCOMPARE(sync[0].GetLength(), UWORD(2 + 235 * tracks));
        QCOMPARE(sync[0].GetDataBufferUWORD(0), UWORD(tracks));
    }
}

void tst_Playback::uploadRefusals_data()
{
    QTest::addColumn<QByteArray>("header");

    auto header = [](const QByteArray& name) {
        const int h = 9 + name.size();
        QByteArray out = Bytes({h >> 8, h & 0xFF, 0, 1, 0, 0, 0, 1});
        return out + name + QByteArray(1, '\0') + "x";
    };
    QTest::newRow("parent") << header("../x");
    QTest::newRow("dot dot") << header("..");
    QTest::newRow("dot") << header(".");
    QTest::newRow("empty") << header("");
    QTest::newRow("absolute") << header("/tmp/x");
    QTest::newRow("inner separator") << header("a/b");
    QTest::newRow("backslash") << header("a\\b");
    QTest::newRow("name not terminated") << header("abc").left(11);
    QTest::newRow("short header") << Bytes({0, 9, 0, 1});
    QTest::newRow("count does not fit size") << Bytes({0, 10, 0, 2, 0, 0, 0, 1, 'a', 0, 'x'});
}

void tst_Playback::uploadRefusals()
{
    QFETCH(QByteArray, header);
    sFixture f;
    f.Make();
    f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    const QStringList before = FilesBelow(f.mDir.path());
    QCOMPARE(f.Send(cPlaybackManager::UPLOAD_FILE, header), QList<UWORD>{M_REPLY_FAIL});
    QCOMPARE(FilesBelow(f.mDir.path()), before);
    QVERIFY(sFixture::Values(f.mApp).empty());

    // The refused header leaves no transfer behind: the next upload is whole.
    QCOMPARE(f.Upload(f.Source("good", "abc")), QList<UWORD>{M_REPLY_OK});
    QCOMPARE(ReadFile(f.mFolder + "/00001 - good"), QByteArray("abc"));
}

void tst_Playback::competingAndCutUploads()
{
    sFixture f;
    f.Make();
    std::unique_ptr<cTBNetFileTransfer> first(
        cTBNetFileTransfer::Construct(f.Source("long", QByteArray(50000, 'a'))));
    cTBNetMessage m;
    QVERIFY(first->PackMessage(m));
    QCOMPARE(f.Send(cPlaybackManager::UPLOAD_FILE, Payload(m)), QList<UWORD>{M_REPLY_OK});

    // Another sender's header while the first file is open is refused and
    // does not become part of that file.
    std::unique_ptr<cTBNetFileTransfer> second(cTBNetFileTransfer::Construct(f.Source("other", "b")));
    cTBNetMessage intruder;
    QVERIFY(second->PackMessage(intruder));
    intruder.mConnectionId = 0;
    intruder.mDestination = f.mManager->GetHandle();
    intruder.mSource = f.mOther.GetHandle();
    intruder.mMethod = cPlaybackManager::UPLOAD_FILE;
    PostAndPoll(intruder);
    QCOMPARE(Failure(f.mOther.mReceived.back()), QString("0:another upload is in progress"));

    QVERIFY(first->PackMessage(m));
    QCOMPARE(f.Send(cPlaybackManager::UPLOAD_FILE, Payload(m)), QList<UWORD>{M_REPLY_OK});
    QCOMPARE(ReadFile(f.mFolder + "/00001 - long"), QByteArray(50000, 'a'));

    // A sender whose connection ends leaves no partial track.
    std::unique_ptr<cTBNetFileTransfer> third(cTBNetFileTransfer::Construct(f.Source("cut", QByteArray(50000, 'c'))));
    QVERIFY(third->PackMessage(m));
    f.Send(cPlaybackManager::UPLOAD_FILE, Payload(m), 4);
    QVERIFY(QFileInfo::exists(f.mFolder + "/00002 - cut"));
    QCOMPARE(RecordingNetwork().mSentMessages.back().mMethod, UWORD(M_REPLY_OK));
    f.mManager->ConnectionTerminated(4, true);
    QVERIFY(!QFileInfo::exists(f.mFolder + "/00002 - cut"));
    QCOMPARE(f.Upload(f.Source("after", "z")), QList<UWORD>{M_REPLY_OK});

    // A sender that falls silent holds the folder for 30 s of ticks at most.
    std::unique_ptr<cTBNetFileTransfer> silent(cTBNetFileTransfer::Construct(f.Source("silent", QByteArray(50000, 's'))));
    QVERIFY(silent->PackMessage(m));
    const QString prefix = f.mFolder + "/" + cPlaybackManager::TrackFilePrefix(f.mManager->GetNextTrackId());
    QCOMPARE(f.Send(cPlaybackManager::UPLOAD_FILE, Payload(m)), QList<UWORD>{M_REPLY_OK});
    for (int t = 1; t < cPlaybackManager::TRANSFER_TIMEOUT_TICKS; ++t)
        f.mManager->ActionTick();
    QVERIFY(f.mManager->IsUploadInProgress());
    f.mApp.mReceived.clear();
    f.mManager->ActionTick();
    QVERIFY(!f.mManager->IsUploadInProgress());
    Poll();
    // Its sender is told at once, unasked.
    QCOMPARE(f.mApp.mReceived.size(), size_t(1));
    QCOMPARE(Failure(f.mApp.mReceived.back()), QString("1:nothing of it came for 30 s"));
    QVERIFY(QFileInfo::exists(f.mFolder + "/00001 - long"));
    QVERIFY(!QFileInfo::exists(prefix + "silent"));
    PostAndPoll(intruder);
    QCOMPARE(f.mOther.mReceived.back().mMethod, UWORD(M_REPLY_OK));
    QCOMPARE(ReadFile(prefix + "other"), QByteArray("b"));
}

void tst_Playback::uploadUnderWayIsNeverListed_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("sender cancels") << "cancel";
    QTest::newRow("sender's connection ends") << "connection";
    QTest::newRow("sender falls silent") << "silent";
}

// A on connection 4 uploads a second track; B on connection 5 deletes the
// first meanwhile, then A's upload is given up.
void tst_Playback::uploadUnderWayIsNeverListed()
{
    QFETCH(QString, end);
    const UWORD a = 4;
    const UWORD b = 5;
    sFixture f;
    f.Make();
    QCOMPARE(f.Upload(f.Source("first", "1")), QList<UWORD>{M_REPLY_OK});
    f.Subscribe(f.mOther, cPlaybackManager::TRACK_LIST);

    std::unique_ptr<cTBNetFileTransfer> second(
        cTBNetFileTransfer::Construct(f.Source("second", QByteArray(50000, '2'))));
    cTBNetMessage m;
    QVERIFY(second->PackMessage(m));
    QCOMPARE(f.SendFrom(f.mApp, a, cPlaybackManager::UPLOAD_FILE, Payload(m)), QList<UWORD>{M_REPLY_OK});
    QVERIFY(QFileInfo::exists(f.mFolder + "/00002 - second"));

    // The half-written file is no track, in the list B is told or in a lookup.
    QCOMPARE(f.SendFrom(f.mOther, b, cPlaybackManager::DELETE_TRACK, Bytes({0, 1})), QList<UWORD>());
    std::vector<cTBNetMessage> informed = sFixture::Values(f.mOther);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(Payload(informed[0]), TrackList({}));
    QCOMPARE(f.mManager->GetFilePath(2), QString());
    QCOMPARE(f.SendFrom(f.mOther, b, cPlaybackManager::DELETE_TRACK, Bytes({0, 2})),
             QList<UWORD>{M_REPLY_FAIL});
    QVERIFY(QFileInfo::exists(f.mFolder + "/00002 - second"));

    if (end == "cancel") {
        QCOMPARE(f.SendFrom(f.mApp, a, cPlaybackManager::UPLOAD_FILE, QByteArray()), QList<UWORD>{M_REPLY_OK});
    } else if (end == "connection") {
        f.mManager->ConnectionTerminated(a, true);
    } else {
        for (int t = 0; t < cPlaybackManager::TRANSFER_TIMEOUT_TICKS; ++t)
            f.mManager->ActionTick();
    }
    QVERIFY(!f.mManager->IsUploadInProgress());
    QCOMPARE(QDir(f.mFolder).entryList(QDir::Files), QStringList());

    // No entry is left behind: a newcomer's list is empty, and deleting it
    // is refused.
    const std::vector<cTBNetMessage> sync = f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    QCOMPARE(sync.size(), size_t(1));
    QCOMPARE(Payload(sync[0]), TrackList({}));
    QVERIFY(f.mManager->GetTracks().empty());
    QCOMPARE(f.SendFrom(f.mOther, b, cPlaybackManager::DELETE_TRACK, Bytes({0, 2})),
             QList<UWORD>{M_REPLY_FAIL});

    // B's upload is taken and listed under a fresh id.
    QVERIFY(f.mManager->GetNextTrackId() > 2);
    const QString name = cPlaybackManager::TrackFilePrefix(f.mManager->GetNextTrackId()) + "b";
    std::unique_ptr<cTBNetFileTransfer> upload(cTBNetFileTransfer::Construct(f.Source("b", "b")));
    QVERIFY(upload->PackMessage(m));
    QCOMPARE(f.SendFrom(f.mOther, b, cPlaybackManager::UPLOAD_FILE, Payload(m)), QList<UWORD>{M_REPLY_OK});
    QCOMPARE(QDir(f.mFolder).entryList(QDir::Files), QStringList{name});
    QCOMPARE(f.mManager->GetTracks().size(), size_t(1));
}

void tst_Playback::wholeUploadBound_data()
{
    QTest::addColumn<int>("ticksPerMessage");
    QTest::addColumn<bool>("givenUp");
    // One message within every idle bound keeps no upload alive for long.
    QTest::newRow("a message every 25 s") << 1250 << true;
    // Nor does a round trip past 10 s, which leaves only 2 messages in
    // some 30 s.
    QTest::newRow("a message every 11 s") << 550 << true;
    // A slow but steady stop-and-wait sender finishes, whatever its round
    // trip up to 10 s: 70 KB/s, 17.5 KB/s (about 150 kbit/s), 3.5 KB/s.
    QTest::newRow("a message every 0.5 s") << 25 << false;
    QTest::newRow("a message every 2 s") << 100 << false;
    QTest::newRow("a message every 10 s") << 500 << false;
}

void tst_Playback::wholeUploadBound()
{
    constexpr int TICKS_PER_SECOND = 50; // 20 ms ticks
    QFETCH(int, ticksPerMessage);
    QFETCH(bool, givenUp);
    const UWORD a = 4;
    const UWORD b = 5;
    sFixture f;
    f.Make();
    f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    // 120 messages: 60 s of ticks at the steady rate.
    const int messages = 120;
    const QByteArray contents(35000 * messages - 100, 'a');
    std::unique_ptr<cTBNetFileTransfer> upload(cTBNetFileTransfer::Construct(f.Source("long", contents)));
    std::unique_ptr<cTBNetFileTransfer> other(cTBNetFileTransfer::Construct(f.Source("other", "b")));
    cTBNetMessage intruder;
    QVERIFY(other->PackMessage(intruder));

    cTBNetMessage m;
    int sent = 0;
    int ticks = 0;
    // Past both the idle bound and the least rate of the dripping sender,
    // and past the whole of a steady sender's upload.
    const int limit = qMax(90 * TICKS_PER_SECOND, (messages + 30) * ticksPerMessage);
    size_t sentBefore = 0;
    while (ticks < limit && (sent == 0 || f.mManager->IsUploadInProgress())) {
        sentBefore = RecordingNetwork().mSentMessages.size();
        if (sent < messages && ticks % ticksPerMessage == 0) {
            QVERIFY(upload->PackMessage(m));
            QCOMPARE(f.SendFrom(f.mApp, a, cPlaybackManager::UPLOAD_FILE, Payload(m)),
                     QList<UWORD>{M_REPLY_OK});
            ++sent;
            if (sent == messages)
                break;
        }
        f.mManager->ActionTick();
        ++ticks;
    }
    const QString file = f.mFolder + "/00001 - long";
    if (givenUp) {
        QVERIFY(!f.mManager->IsUploadInProgress());
        QVERIFY(sent < messages);
        // Cut soon after the first 30 s, well before the idle bound would
        // have let the drip run on.
        QVERIFY2(ticks < 35 * TICKS_PER_SECOND, qPrintable(QString::number(ticks)));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(f.mLogger.Contains("Upload abandoned"));
        // A is told on the tick that cut its upload, with the cause.
        const std::vector<cTBNetMessage>& out = RecordingNetwork().mSentMessages;
        QCOMPARE(out.size(), sentBefore + 1);
        QCOMPARE(out.back().mConnectionId, a);
        QCOMPARE(out.back().mDestination, f.mApp.GetHandle());
        QCOMPARE(Failure(out.back()),
                 QString("1:too slow: 70000 bytes came in its last 30 s, below the 105000 needed"));
        // The next message of A is the rest of the upload given up: refused
        // in words, and no new failure in the log. B is taken.
        QVERIFY(upload->PackMessage(m));
        const auto errors = [&] {
            int n = 0;
            for (const cRecordingLogger::sRecord& record : f.mLogger.Records())
                n += record.mLevel == 2;
            return n;
        };
        const int before = errors();
        QCOMPARE(f.SendFrom(f.mApp, a, cPlaybackManager::UPLOAD_FILE, Payload(m)), QList<UWORD>{M_REPLY_FAIL});
        QCOMPARE(Failure(RecordingNetwork().mSentMessages.back()), QString("0:the upload was given up"));
        QCOMPARE(errors(), before);
        QCOMPARE(f.SendFrom(f.mOther, b, cPlaybackManager::UPLOAD_FILE, Payload(intruder)),
                 QList<UWORD>{M_REPLY_OK});
        QCOMPARE(QDir(f.mFolder).entryList(QDir::Files).size(), 1);
        QVERIFY(QDir(f.mFolder).entryList(QDir::Files).first().endsWith(" - other"));
    } else {
        QCOMPARE(sent, messages);
        QVERIFY(!f.mManager->IsUploadInProgress());
        QCOMPARE(ReadFile(file), contents);
        QVERIFY(!f.mLogger.Contains("Upload abandoned"));
    }
}

void tst_Playback::fullVolumeKeepsNoTrack_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("room"); // bytes left free on the volume
    QTest::addColumn<QList<UWORD>>("replies");
    // All of a small track waits in the file layer until its last message.
    QTest::newRow("10 KB track, volume full") << 10240 << 0 << QList<UWORD>{M_REPLY_FAIL};
    QTest::newRow("80 KB track, room for part") << 80000 << 40000
                                                << QList<UWORD>{M_REPLY_OK, M_REPLY_FAIL};
}

void tst_Playback::fullVolumeKeepsNoTrack()
{
    QFETCH(int, size);
    QFETCH(int, room);
    QFETCH(QList<UWORD>, replies);
    sFixture f;
    const QString source = f.Source("Song.wav", QByteArray(size, 's'));
    cFullVolume volume(f.mFolder, 1 << 20);
    QVERIFY2(volume.Holds(), volume.Why());
    f.Make();
    f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    QVERIFY(volume.Fill(room));

    QCOMPARE(f.Upload(source), replies);
    QCOMPARE(QDir(f.mFolder).entryList(QDir::Files), QStringList());
    QVERIFY(f.mLogger.Contains("Could not write file"));
    for (const cTBNetMessage& informed : sFixture::Values(f.mApp))
        QCOMPARE(Payload(informed), TrackList({}));
    QCOMPARE(f.mManager->GetFilePath(1), QString());

    // With room again the same track is stored whole and listed.
    volume.Empty();
    const QList<UWORD> whole = f.Upload(source);
    QVERIFY(!whole.isEmpty() && !whole.contains(M_REPLY_FAIL));
    const QStringList stored = QDir(f.mFolder).entryList(QDir::Files);
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.first().endsWith(" - Song.wav"));
    QCOMPARE(ReadFile(f.mFolder + "/" + stored.first()), QByteArray(size, 's'));
}

void tst_Playback::deleteTrack()
{
    sFixture f;
    QDir().mkpath(f.mFolder);
    WriteFile(f.mFolder + "/00003 - a", "a");
    WriteFile(f.mFolder + "/00004 - b", "b");
    f.Make();
    f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    f.Subscribe(f.mApp, cPlaybackManager::DISK_USAGE);

    // Unknown ids and short requests are refused and change nothing.
    QCOMPARE(f.Send(cPlaybackManager::DELETE_TRACK, Bytes({0, 9})), QList<UWORD>{M_REPLY_FAIL});
    QCOMPARE(f.Send(cPlaybackManager::DELETE_TRACK, Bytes({0})), QList<UWORD>{M_REPLY_FAIL});
    QVERIFY(sFixture::Values(f.mApp).empty());

    // A deletion done is not answered.
    QCOMPARE(f.Send(cPlaybackManager::DELETE_TRACK, Bytes({0, 3})), QList<UWORD>());
    QVERIFY(!QFileInfo::exists(f.mFolder + "/00003 - a"));
    std::vector<cTBNetMessage> informed = sFixture::Values(f.mApp);
    QCOMPARE(informed.size(), size_t(2));
    QCOMPARE(Payload(informed[0]), TrackList({{4, "b"}}));
    QCOMPARE(informed[1].mMethod, UWORD(cPlaybackManager::DISK_USAGE));
    QVERIFY(informed[1].GetDataBufferSLONG(4) > 1);

    // A track whose file has gone cannot be removed: refused, and its
    // entry leaves the list.
    QFile::remove(f.mFolder + "/00004 - b");
    QCOMPARE(f.Send(cPlaybackManager::DELETE_TRACK, Bytes({0, 4})), QList<UWORD>{M_REPLY_FAIL});
    informed = sFixture::Values(f.mApp);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(Payload(informed[0]), TrackList({}));
    QCOMPARE(f.mManager->GetFilePath(4), QString());
}

void tst_Playback::deleteAllLeavesLinkTargets()
{
    sFixture f;
    QDir().mkpath(f.mFolder + "/inner");
    const QString target = f.mDir.filePath("precious");
    WriteFile(target, "keep me");
    QDir().mkpath(f.mDir.filePath("elsewhere"));
    WriteFile(f.mDir.filePath("elsewhere/file"), "keep");
    QVERIFY(QFile::link(target, f.mFolder + "/00002 - link"));
    QVERIFY(QFile::link(f.mDir.filePath("elsewhere"), f.mFolder + "/00003 - dirlink"));
    WriteFile(f.mFolder + "/00001 - a", "a");
    WriteFile(f.mFolder + "/inner/x", "x");
    f.Make();
    f.Subscribe(f.mApp, cPlaybackManager::TRACK_LIST);
    f.Subscribe(f.mApp, cPlaybackManager::DISK_USAGE);

    f.Send(cPlaybackManager::DELETE_ALL_TRACKS, QByteArray());
    QCOMPARE(ReadFile(target), QByteArray("keep me"));
    QCOMPARE(ReadFile(f.mDir.filePath("elsewhere/file")), QByteArray("keep"));
    QVERIFY(QFileInfo(f.mFolder).isDir());
    QVERIFY(QDir(f.mFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    std::vector<cTBNetMessage> informed = sFixture::Values(f.mApp);
    QCOMPARE(informed.size(), size_t(2));
    QCOMPARE(Payload(informed[0]), Bytes({0, 0}));
    QCOMPARE(informed[1].mMethod, UWORD(cPlaybackManager::DISK_USAGE));
    QCOMPARE(f.mManager->GetNextTrackId(), ULONG(1));
}

void tst_Playback::syncUp()
{
    sFixture f;
    f.Make();
    const std::vector<cTBNetMessage> states = f.Subscribe(f.mApp, cPlaybackManager::PLAYBACK_STATE);
    QCOMPARE(states.size(), size_t(3));
    for (int slot = 0; slot < 3; ++slot)
        QCOMPARE(Payload(states[size_t(slot)]), Bytes({slot, 0, 0, 0, 2, 0}));

    std::vector<cTBNetMessage> usage = f.Subscribe(f.mApp, cPlaybackManager::DISK_USAGE);
    QCOMPARE(usage.size(), size_t(1));
    QCOMPARE(usage[0].GetLength(), UWORD(8));
    QCOMPARE(usage[0].GetDataBufferSLONG(0), f.mManager->GetKilobytesUsed());
    QCOMPARE(usage[0].GetDataBufferSLONG(4), f.mManager->GetKilobytesFree());
    QVERIFY(f.mManager->GetKilobytesFree() > 1);

    QCOMPARE(Payload(f.Subscribe(f.mApp, cPlaybackManager::SPLIT_MONO).at(0)), Bytes({0}));
    QCOMPARE(Payload(f.Subscribe(f.mApp, cPlaybackManager::SCENE_TRACK).at(0)), Bytes({0, 0, 0}));
}

void tst_Playback::statusAndSplitMono()
{
    sFixture f;
    f.Make();
    f.Subscribe(f.mApp, cPlaybackManager::SPLIT_MONO);
    f.Subscribe(f.mApp, cPlaybackManager::SCENE_TRACK);
    auto status = [&]() {
        f.mApp.mReceived.clear();
        f.Send(M_ALL_GET_CURRENT_STORE, QByteArray());
        for (const cTBNetMessage& m : f.mApp.mReceived)
            if (m.mMethod == M_REPLY_OK)
                return Payload(m);
        return QByteArray("<none>");
    };
    QCOMPARE(status(), Bytes({1, 0, 0, 0, 0}));

    // With safes the split mono byte is not applied; the scene pair is.
    f.Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 0, 5, 1, 1}));
    std::vector<cTBNetMessage> informed = sFixture::Values(f.mApp);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(informed[0].mMethod, UWORD(cPlaybackManager::SCENE_TRACK));
    QCOMPARE(Payload(informed[0]), Bytes({0, 5, 1}));
    QCOMPARE(status(), Bytes({1, 0, 5, 1, 0}));

    // Without: split mono changes and is informed; the same pair is not.
    f.Send(M_ALL_SET_CURRENT_STORE, Bytes({1, 0, 5, 1, 1}));
    informed = sFixture::Values(f.mApp);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(informed[0].mMethod, UWORD(cPlaybackManager::SPLIT_MONO));
    QCOMPARE(Payload(informed[0]), Bytes({1}));

    // Wrong version and short blobs change nothing.
    f.Send(M_ALL_SET_CURRENT_STORE, Bytes({2, 0, 9, 0, 0}));
    f.Send(M_ALL_SET_CURRENT_STORE, Bytes({1, 0, 9, 0}));
    QVERIFY(sFixture::Values(f.mApp).empty());
    QCOMPARE(status(), Bytes({1, 0, 5, 1, 1}));
    QVERIFY(f.mLogger.Contains("Version number mismatch, Version  = 2"));

    // Split mono survives a restart; the scene pair does not.
    f.mManager.reset();
    cNonVolatileStorageManager again(f.mDir.filePath("nv"), 1 << 12, false, true);
    cPlaybackManager restarted(again, f.mFolder);
    QVERIFY(restarted.GetSplitMono());
    QCOMPARE(restarted.GetSceneTrack(), UWORD(0));
}

void tst_Playback::relaysAndRequests()
{
    sFixture f;
    f.Make();
    for (UWORD p : {cPlaybackManager::SPLIT_MONO, cPlaybackManager::PLAYBACK_ERROR,
                    cPlaybackManager::START_TRACK, cPlaybackManager::SCENE_TRACK}) {
        f.Subscribe(f.mApp, p);
        f.Subscribe(f.mOther, p);
    }
    f.Send(cPlaybackManager::SPLIT_MONO, Bytes({1}));
    QVERIFY(f.mManager->GetSplitMono());
    f.Send(cPlaybackManager::PLAYBACK_ERROR, Bytes({0, 4, 1}));
    f.Send(cPlaybackManager::START_TRACK, Bytes({1, 0, 4}));
    // Stored, not informed.
    f.Send(cPlaybackManager::SCENE_TRACK, Bytes({0, 6, 1}));
    QCOMPARE(f.mManager->GetSceneTrack(), UWORD(6));
    QCOMPARE(f.mManager->GetSceneChannel(), UBYTE(1));
    // No slot plays: requests for slot 0 and slot 5 find none; short ones are refused.
    f.Send(cPlaybackManager::SLOT_STATE_REQUEST, Bytes({0, 1}));
    f.Send(cPlaybackManager::SLOT_STATE_REQUEST, Bytes({5, 1}));
    f.Send(cPlaybackManager::SLOT_STATE_REQUEST, Bytes({0}));
    f.Send(cPlaybackManager::SPLIT_MONO, QByteArray());
    f.Send(cPlaybackManager::SCENE_TRACK, Bytes({0, 7}));
    QCOMPARE(f.mManager->GetSceneTrack(), UWORD(6));

    QVERIFY(sFixture::Values(f.mApp).empty()); // the sender is not echoed
    std::vector<cTBNetMessage> relayed = sFixture::Values(f.mOther);
    QCOMPARE(relayed.size(), size_t(3));
    QCOMPARE(relayed[0].mMethod, UWORD(cPlaybackManager::SPLIT_MONO));
    QCOMPARE(Payload(relayed[0]), Bytes({1}));
    QCOMPARE(Payload(relayed[1]), Bytes({0, 4, 1}));
    QCOMPARE(Payload(relayed[2]), Bytes({1, 0, 4}));
}

void tst_Playback::slotCommands()
{
    cRecordingLogger logger;
    cPlaybackSlot slot(1, 4, cPlayback::Mono2, true, "/folder/00004 - Song - Live.wav");
    QCOMPARE(slot.GetTitle(), QString("Song - Live.wav"));
    QCOMPARE(slot.GetState(), cPlayback::Playing);

    // Without a player the commands only move the state.
    slot.Pause();
    QCOMPARE(slot.GetState(), cPlayback::Paused);
    slot.Play();
    QCOMPARE(slot.GetState(), cPlayback::Playing);

    QBuffer input;
    input.open(QIODevice::WriteOnly);
    slot.AttachPlayerInput(&input);
    slot.Play();                       // already playing: nothing
    slot.RequestStateChange(cPlayback::Paused);
    slot.Pause();                      // already paused: nothing
    slot.RequestStateChange(7);        // not a state
    QCOMPARE(slot.GetState(), cPlayback::Paused);
    slot.RequestStateChange(cPlayback::Playing);
    slot.RequestStateChange(cPlayback::Idle);
    QCOMPARE(input.data(), QByteArray("  q"));
    // Stopping waits for the player's end, which the shell-command service
    // of this platform never reports.
    QCOMPARE(slot.GetState(), cPlayback::Playing);
    slot.Tick();
    QCOMPARE(slot.GetState(), cPlayback::Playing);
}

void tst_Playback::alsaPlugString_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("splitMono");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("traced");

    QTest::newRow("stereo mono 1") << int(cPlayback::Mono1) << false << "asrc" << false;
    QTest::newRow("stereo mono 2") << int(cPlayback::Mono2) << false << "asrc" << false;
    QTest::newRow("split mono 1") << int(cPlayback::Mono1) << true << "asrc_1" << false;
    QTest::newRow("split mono 2") << int(cPlayback::Mono2) << true << "asrc_2" << false;
    QTest::newRow("split other") << 2 << true << "" << true;
}

void tst_Playback::alsaPlugString()
{
    QFETCH(int, channel);
    QFETCH(bool, splitMono);
    QFETCH(QString, device);
    QFETCH(bool, traced);
    cRecordingLogger logger;
    const QString result = cPlaybackSlot::AlsaPlugString(channel, splitMono);
    QCOMPARE(result, device);
    QCOMPARE(result.isNull(), device.isEmpty());
    QCOMPARE(logger.Contains("Unrecognised playback channel"), traced);
}

ZRM_TEST_GUILESS_MAIN(tst_Playback)

} // namespace ZRM_TOPIC

#include "tst_playback.moc"
