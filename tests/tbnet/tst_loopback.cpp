// Two processes over real loopback sockets: this one connects on demand to
// a serving peer process (tbnet_test_peer) through a find of
// "127.0.0.1/<object>", links parameters across, and exchanges informs,
// datagrams, files and refused requests.
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "cSeekObject.h"
#include "cSystemBuilder.h"
#include "cTBNetFileReceiver.h"
#include "cTBNetFileSender.h"
#include "TestMain.h"

#include <mutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Collects each find answer as "connection handle" text in the order it arrives, so a test can
// wait for the count to rise and then look at one answer by index.
class cFinder : public cSeekObject
{
public:
    cFinder()
        : cSeekObject("Finder", 0, false, 0)
    {
    }
    // Unregisters here, while the FoundObject override and the members it writes to still exist;
    // by the time the base destructor runs they are gone.
    ~cFinder() override { Unregister(); }
    void FoundObject(const char*, UWORD connectionId, UWORD handle) override
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mFound << QString("%1 %2").arg(connectionId).arg(handle);
    }
    QStringList Found()
    {
        // Returns a copy made under the lock, so the test thread can index it without holding the
        // mutex.
        std::lock_guard<std::mutex> locker(mMutex);
        return mFound;
    }
    std::mutex mMutex;
    QStringList mFound;
};

// A probe whose received messages are read from the test thread.
class cSharedProbe : public cProbeObject
{
public:
    explicit cSharedProbe(const char* name)
        : cProbeObject(name, 4)
    {
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // The lock covers the base handler too, because Received() walks mReceived from the test
        // thread while messages are being delivered.
        std::lock_guard<std::mutex> locker(mMutex);
        cProbeObject::EntrypointMessage(message);
    }
    // "method value" of every message received, value -1 without one.
    QStringList Received()
    {
        // The method is hexadecimal without a prefix and the value decimal: method 0x1000 carrying
        // 4242 reads "1000 4242". A longer payload shows just its first two bytes.
        std::lock_guard<std::mutex> locker(mMutex);
        QStringList all;
        for (const auto& m : mReceived)
            all << QString("%1 %2").arg(m.mMethod, 0, 16).arg(m.GetLength() >= 2 ? int(m.GetDataBufferUWORD(0)) : -1);
        return all;
    }
    std::mutex mMutex;
};

// Runs the peer process and collects its standard output as lines. Lines are kept for the life of
// the object, so a match can come from output printed long before the question.
struct sPeer {
    explicit sPeer(const QString& folder)
    {
        // Keeps the peer's error output out of the lines parsed below.
        mProcess.setProcessChannelMode(QProcess::SeparateChannels);
        mProcess.setWorkingDirectory(folder);
        mProcess.start(QCoreApplication::applicationDirPath() + "/tbnet_test_peer", {folder});
    }
    // Asks the peer to end by itself and kills it if it has not done so within ten seconds, so a
    // hung peer does not outlive the test.
    ~sPeer()
    {
        Command("quit");
        if (!mProcess.waitForFinished(10000))
            mProcess.kill();
    }
    QStringList& Lines()
    {
        // Output can arrive split anywhere, so an unfinished line waits in mBuffer: "PORT 50"
        // followed by "12\n" gives the single line "PORT 5012". QProcess takes in new output while
        // events are processed, so callers have to poll with an event loop running.
        mBuffer += mProcess.readAllStandardOutput();
        int end;
        while ((end = mBuffer.indexOf('\n')) >= 0) {
            mLines << QString::fromUtf8(mBuffer.left(end));
            mBuffer.remove(0, end + 1);
        }
        return mLines;
    }
    bool Has(const QString& prefix)
    {
        for (const QString& line : Lines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }
    // Returns 0 until the peer has announced its port, which PeerUp() uses as "not ready yet".
    quint16 Port()
    {
        for (const QString& line : Lines())
            if (line.startsWith("PORT "))
                return quint16(line.mid(5).toUInt());
        return 0;
    }
    void Command(const QString& command)
    {
        mProcess.write((command + '\n').toUtf8());
        // write() only buffers; waiting here pushes the command out without depending on the event
        // loop.
        mProcess.waitForBytesWritten(60000);
    }
    QProcess mProcess;
    QByteArray mBuffer;
    QStringList mLines;
};

// Holds one runtime with its network and one peer process. A test calls PeerUp() first, because
// Seek() and Link() need the peer's port to be set.
struct sFixture {
    sFixture()
        : mNetwork(mRuntime)
        , mPeer(mFolder.path())
    {
        {
            // The objects are made under the syscall lock, and the block releases it before the
            // runtime starts.
            cSyscallPollLocker lock;
            mFinder.reset(new cFinder);
            mLocal.reset(new cSharedProbe("Local"));
            mAsker.reset(new cSharedProbe("Asker"));
        }
        mRuntime.Start(true);
    }
    ~sFixture()
    {
        // The runtime stops first, then the objects go under the lock. Left to the member
        // destructors, they would be destroyed after this lock had been released.
        mRuntime.Stop();
        cSyscallPollLocker lock;
        mFinder.reset();
        mLocal.reset();
        mAsker.reset();
    }
    bool PeerUp()
    {
        QElapsedTimer timer;
        timer.start();
        // qWait processes events, which lets the PORT line come in. After 60 seconds without one
        // the port is 0 and the result false.
        while (mPeer.Port() == 0 && timer.elapsed() < 60000)
            QTest::qWait(10);
        mNetwork.Network()->SetTCPPort(mPeer.Port());
        return mPeer.Port() != 0;
    }
    void Seek(const char* path)
    {
        cSyscallPollLocker lock;
        mFinder->SeekObject(path);
    }
    void Link(const char* source, UWORD sourceParameter, const char* destination,
              UWORD destinationParameter, bool sync, bool datagram, bool bidirect)
    {
        // Both parameters are full method numbers, with PARAMETER_BASE already added by the
        // caller. The call reports no outcome, so tests wait for its effects.
        sParameterLinkingCommand command;
        command.SetSourcePath(source);
        command.SetDestinationPath(destination);
        command.mSourceParameter = sourceParameter;
        command.mDestinationParameter = destinationParameter;
        command.mSync = sync;
        command.mDataGram = datagram;
        gSystemBuilder->AddLinkCommandToList(command, bidirect);
    }
    int Connections() { return mNetwork.Network()->GetNumberOfConnections(); }

    cRecordingLogger mLogger;
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    // Declared before mPeer, whose constructor needs the path; destruction runs in reverse, so the
    // peer has ended before its folder is removed.
    QTemporaryDir mFolder;
    sPeer mPeer;
    std::unique_ptr<cFinder> mFinder;
    std::unique_ptr<cSharedProbe> mLocal;
    std::unique_ptr<cSharedProbe> mAsker;
};

} // namespace

// Each test builds its own sFixture and so starts with a new peer process and no connections.
class tst_Loopback : public QObject
{
    Q_OBJECT
private slots:
    void findOpensOneConnection();
    void linksAndInformsCross();
    void datagramLinkArrives();
    void peerCannotRelayOrDump();
    void fileReachesThePeer();
    void orderlyEndIsReportedOnBothSides();
};

void tst_Loopback::findOpensOneConnection()
{
    sFixture f;
    QVERIFY(f.PeerUp());
    f.Seek("127.0.0.1/Echo");
    QTRY_COMPARE_WITH_TIMEOUT(f.mFinder->Found().size(), 1, 60000);
    // Connection 1, with any handle but 65535, which is what an object that was not found gets.
    QVERIFY(f.mFinder->Found()[0].startsWith("1 "));
    QVERIFY(!f.mFinder->Found()[0].endsWith(" 65535"));
    f.Seek("127.0.0.1/File Receiver");
    QTRY_COMPARE_WITH_TIMEOUT(f.mFinder->Found().size(), 2, 60000);
    QVERIFY(f.mFinder->Found()[1].startsWith("1 "));
    f.Seek("127.0.0.1/Nobody");
    QTRY_COMPARE_WITH_TIMEOUT(f.mFinder->Found().size(), 3, 60000);
    // A failed find is answered as well, with both numbers 65535, so waiting for the third answer
    // ends.
    QCOMPARE(f.mFinder->Found()[2], QString("65535 65535"));
    // Three finds to one host share a connection, checked on this side and then on the peer's.
    QCOMPARE(f.Connections(), 1);
    f.mPeer.Command("connections");
    QTRY_VERIFY_WITH_TIMEOUT(f.mPeer.Has("CONNECTIONS 1"), 60000);
}

void tst_Loopback::linksAndInformsCross()
{
    sFixture f;
    QVERIFY(f.PeerUp());
    f.mPeer.Command("change 0 4242");
    // Echo's parameter 0 to Local's parameter 0 and back, with Sync.
    f.Link("127.0.0.1/Echo", PARAMETER_BASE, "Local", PARAMETER_BASE, true, false, true);
    QTRY_VERIFY_WITH_TIMEOUT(f.mLocal->Received().contains("1000 4242"), 60000);
    // Sync: Echo counts Local on its delete list (method 8), then the value.
    const QStringList received = f.mLocal->Received();
    QVERIFY(std::any_of(received.begin(), received.end(),
                        [](const QString& m) { return m.startsWith("8 "); }));

    // A second value after the link exists shows that ordinary changes follow, not just the first
    // Sync.
    f.mPeer.Command("change 0 7");
    QTRY_VERIFY_WITH_TIMEOUT(f.mLocal->Received().contains("1000 7"), 60000);

    // This side's change reaches Echo, which informs everyone but us: a
    // later change from the peer shows nothing came back meanwhile.
    {
        // The block gives the lock back before the wait below, during which the change has to be
        // delivered.
        cSyscallPollLocker lock;
        f.mLocal->Change(0, 99);
    }
    // The question is sent again on each try, since an earlier answer may have been printed before
    // the change arrived.
    QTRY_VERIFY_WITH_TIMEOUT((f.mPeer.Command("value 0"), f.mPeer.Has("VALUE 0 99")), 60000);
    f.mPeer.Command("change 0 8");
    QTRY_VERIFY_WITH_TIMEOUT(f.mLocal->Received().contains("1000 8"), 60000);
    QVERIFY(!f.mLocal->Received().contains("1000 99"));
}

void tst_Loopback::datagramLinkArrives()
{
    sFixture f;
    QVERIFY(f.PeerUp());
    // One way and without Sync, so a value arrives only through a later change. The last wait
    // repeats that change on each try, so one lost or early datagram does not fail the test.
    f.Link("127.0.0.1/Echo", PARAMETER_BASE + 1, "Local", PARAMETER_BASE + 1, false, true, false);
    f.Seek("127.0.0.1/Echo"); // waits for the link's connection to exist
    QTRY_COMPARE_WITH_TIMEOUT(f.mFinder->Found().size(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(gSystemBuilder->GetNumberOfMadeLinks(), ULONG(1), 60000);
    // Datagrams flow once the Hello exchange has given the UDP ports.
    QTRY_VERIFY_WITH_TIMEOUT((f.mPeer.Command("change 1 31"), f.mLocal->Received().contains("1001 31")),
                             60000);
}

void tst_Loopback::peerCannotRelayOrDump()
{
    sFixture f;
    QVERIFY(f.PeerUp());
    // This find opens connection 1, which the hand-built messages below name as their route.
    f.Seek("127.0.0.1/Echo");
    QTRY_COMPARE_WITH_TIMEOUT(f.mFinder->Found().size(), 1, 60000);
    // Requests arriving over the connection: a host-qualified find and a
    // message-pool dump.
    cTBNetMessage find(UWORD(strlen("127.0.0.2/Echo") + 1));
    // The message holds the 14 characters and the closing NUL, 15 bytes.
    find.SetDataBufferString("127.0.0.2/Echo", 0);
    find.mConnectionId = 1;
    find.mDestination = REGISTRY_HANDLE;
    // The answer comes back to this handle, where Received() can show it.
    find.mSource = f.mAsker->GetHandle();
    find.mMethod = M_REG_FIND_OBJECT;
    SyscallSendMessage(find);
    cTBNetMessage dump;
    dump.mConnectionId = 1;
    dump.mDestination = REGISTRY_HANDLE;
    dump.mSource = f.mAsker->GetHandle();
    dump.mMethod = M_TEST_PRINT_MESS_POOLS;
    SyscallSendMessage(dump);
    // An answer without payload shows as -1: no connection and handle came back for the other
    // host.
    QTRY_VERIFY_WITH_TIMEOUT(f.mAsker->Received().contains("3 -1"), 60000);
    f.mPeer.Command("connections");
    // Had the peer passed the find on, it would have needed a second connection, to 127.0.0.2.
    QTRY_VERIFY_WITH_TIMEOUT(f.mPeer.Has("CONNECTIONS 1"), 60000);
    // The peer traces the refusal on its syscall thread after it answered
    // the find, and answers "connections" on its main thread: the line may
    // come after both.
    QTRY_VERIFY_WITH_TIMEOUT(f.mPeer.Has("LOG 2 ERROR: Messpools dump asked over connection"), 60000);
    // The folder is the peer's working directory, so a dump written under a relative name would
    // appear here.
    QVERIFY(!QFile::exists(f.mFolder.filePath("Messpools.txt")));
}

void tst_Loopback::fileReachesThePeer()
{
    sFixture f;
    QVERIFY(f.PeerUp());
    QTemporaryDir source;
    // More than a 16-bit message length can hold, so the file has to cross in several messages.
    QByteArray content(100000, '\0');
    // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 and byte 256
    // is 1. A block put in the wrong place then shows in the comparison.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);
    QFile file(source.filePath("sent10.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();

    std::unique_ptr<cTBNetFileSender> sender;
    {
        cSyscallPollLocker lock;
        sender.reset(new cTBNetFileSender("Sender", "127.0.0.1/File Receiver",
                                          cTBNetFileReceiver::FILE_METHOD));
    }
    sender->SendFiles({file.fileName()});
    const QString received = f.mFolder.filePath("sent10.bin");
    auto receivedBytes = [&received]() {
        QFile in(received);
        // A file that does not exist yet reads as empty, which keeps the wait below going.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(receivedBytes().size() == content.size(), 60000);
    QCOMPARE(receivedBytes(), content);
    // Declared after the fixture, so this lock is released before the fixture's destructor takes
    // its own.
    cSyscallPollLocker lock;
    sender.reset();
}

void tst_Loopback::orderlyEndIsReportedOnBothSides()
{
    sFixture f;
    QVERIFY(f.PeerUp());
    // The spy is in place before the disconnect, so the signal cannot be missed.
    QSignalSpy ended(f.mNetwork.Network(), &cNetworkConnection::ConnectionDisconnected);
    f.Seek("127.0.0.1/Echo");
    QTRY_COMPARE_WITH_TIMEOUT(f.mFinder->Found().size(), 1, 60000);
    f.mNetwork.Network()->DisconnectFromHost("127.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(f.mPeer.Has("DISCONNECTED 1"), 60000);
    QCOMPARE(f.Connections(), 0);
    // Leaves time for a second signal, which the next check would catch.
    QTest::qWait(100);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!f.mPeer.Has("LOST"));
}

ZRM_TEST_MAIN(tst_Loopback)

} // namespace ZRM_TOPIC

#include "tst_loopback.moc"
