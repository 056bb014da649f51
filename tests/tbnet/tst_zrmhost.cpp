// zrm-host against the serving peer process: identification by address and
// by announced name, a file sent to the peer's receiver, discovery of the
// peer's announcement, and failures giving a non-zero exit.
#include "cMultiUnitFinder.h"
#include "TestMain.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// Runs the host program as a child process against a second child, the peer, and judges it by its
// exit code and its tab-separated output. The peer prints the port it serves on, which a test must
// have before it can address the tool to it; after that the peer takes commands on its standard
// input. Files it receives land in the folder it was started with. While the tool runs, the peer
// can be told again and again to announce itself, which the test by name relies on. That test is
// skipped unless the environment variable and the interface checked here are both present.
bool InsideTestNamespace()
{
    return qgetenv("ZRM_IN_TEST_NAMESPACE") == "1"
           && QNetworkInterface::interfaceFromName("zt0").isValid();
}

// Binding to port 0 lets the system choose an unused port. The socket closes on return, which
// leaves the number for another process to bind.
quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.localPort();
}

struct sPeer {
    explicit sPeer(const QString& folder)
    {
        mProcess.setWorkingDirectory(folder);
        mProcess.start(QCoreApplication::applicationDirPath() + "/tbnet_test_peer", {folder});
    }
    ~sPeer()
    {
        Command("quit");
        if (!mProcess.waitForFinished(10000))
            mProcess.kill();
    }
    // Collects output until a whole line has come, since one read may end in the middle of the
    // number. For "PORT 54321\n", at is 0 and end is 10, so the 5 characters from index 5 are
    // taken. Gives 0 if no port came within 60 s; a port once found is kept for later calls.
    quint16 Port()
    {
        QElapsedTimer timer;
        timer.start();
        while (mPort == 0 && timer.elapsed() < 60000) {
            mProcess.waitForReadyRead(100);
            mOutput += mProcess.readAllStandardOutput();
            const int at = mOutput.indexOf("PORT ");
            const int end = mOutput.indexOf('\n', at);
            if (at >= 0 && end > at)
                mPort = quint16(mOutput.mid(at + 5, end - at - 5).toUInt());
        }
        return mPort;
    }
    void Command(const QString& command)
    {
        mProcess.write((command + '\n').toUtf8());
        // No event loop runs here, so the wait is what pushes the bytes into the pipe.
        mProcess.waitForBytesWritten(60000);
    }
    QProcess mProcess;
    QByteArray mOutput;
    quint16 mPort = 0;
};

struct sRun {
    // Stays -1 if the tool did not start, ran out of time or crashed, so a test can tell these
    // from a failure the tool reported itself.
    int mExitCode = -1;
    QStringList mLines; // the tool's own tab-separated lines
};

// Waits in steps of 200 ms for up to 120 s. With an announcer, each step that ends with the tool
// still running sends one more announcement, so a tool that begins to listen late still hears one.
sRun RunTool(const QStringList& args, sPeer* announcer = nullptr, quint16 announcePort = 0)
{
    QProcess tool;
    tool.start(ZRM_HOST_PROGRAM, args);
    sRun run;
    if (!tool.waitForStarted(60000))
        return run;
    QElapsedTimer timer;
    timer.start();
    while (!tool.waitForFinished(200) && timer.elapsed() < 120000)
        if (announcer)
            announcer->Command(QString("announce %1").arg(announcePort));
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    run.mExitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
        if (line.contains('\t') && !line.contains("\t(file:///"))
            run.mLines << QString::fromUtf8(line);
    return run;
}

} // namespace

class tst_ZrmHost : public QObject
{
    Q_OBJECT
private slots:
    void identifiesByAddress();
    void sendsAFile();
    void failuresExitNonZero_data();
    void failuresExitNonZero();
    void discoversAndIdentifiesByName();
};

void tst_ZrmHost::identifiesByAddress()
{
    // Declared before the peer and so destroyed after it: the peer has ended by the time its
    // folder is removed.
    QTemporaryDir folder;
    sPeer peer(folder.path());
    QVERIFY(peer.Port() != 0);
    const sRun run = RunTool({"identify", "127.0.0.1", "--port", QString::number(peer.Port()), "--seconds", "60"});
    QCOMPARE(run.mExitCode, 0);
    QCOMPARE(run.mLines, QStringList{"IDENTIFIED\t127.0.0.1\tFront Of House\tZRM-64 V1.03 - Rev. 62957"
                                     "\t1.0.3\tdhcp\t192.168.10.20\t255.255.255.0\t192.168.1.1"
                                     "\tLPC 2.1\t1010\t0"});
}

void tst_ZrmHost::sendsAFile()
{
    QTemporaryDir folder;
    QTemporaryDir source;
    sPeer peer(folder.path());
    QVERIFY(peer.Port() != 0);
    // More bytes than a 16-bit count can hold. The pattern repeats every 253 bytes, which shares
    // no factor with a power of two, so lost or swapped blocks of such a size would show.
    QByteArray content(80000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    QFile file(source.filePath("tool.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    // Closing flushes the file, so the other process reads all of it.
    file.close();
    const sRun run = RunTool({"send-file", "127.0.0.1", "File Receiver", "256", file.fileName(),
                              "--port", QString::number(peer.Port()), "--seconds", "60"});
    QCOMPARE(run.mExitCode, 0);
    QCOMPARE(run.mLines, (QStringList{"SENDING\t" + file.fileName(), "SENT\t" + file.fileName()}));
    QFile received(folder.filePath("tool.bin"));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), content);
}

void tst_ZrmHost::failuresExitNonZero_data()
{
    // The words between @ signs stand for paths and a port that exist only once the test runs,
    // which fills them in.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no such object") << QStringList{"send-file", "127.0.0.1", "Nobody", "256", "@FILE@"};
    QTest::newRow("refused file name") << QStringList{"send-file", "127.0.0.1", "File Receiver", "256",
                                                      "@DIR@/.."};
    QTest::newRow("unit never announced") << QStringList{"identify", "Ghost", "--seconds", "1"};
    QTest::newRow("nobody listening") << QStringList{"identify", "127.0.0.1", "--port", "@CLOSED@"};
    QTest::newRow("unknown command") << QStringList{"reboot", "127.0.0.1"};
}

void tst_ZrmHost::failuresExitNonZero()
{
    QFETCH(QStringList, args);
    QTemporaryDir folder;
    sPeer peer(folder.path());
    QVERIFY(peer.Port() != 0);
    QFile file(folder.filePath("x.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Listening and closing again gives a port number that nobody serves, for the row that needs a
    // refused connection.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const QString closedPort = QString::number(closed.serverPort());
    closed.close();
    for (QString& a : args)
        a.replace("@FILE@", file.fileName()).replace("@DIR@", folder.path()).replace("@CLOSED@", closedPort);
    // Rows without a port of their own get the peer's, so they fail for the reason in their name
    // and not because the peer can't be reached.
    if (!args.contains("--port") && args.first() != "reboot")
        args << "--port" << QString::number(peer.Port());
    // A fresh port that the peer is never told to announce on, so the unknown name stays
    // unresolved.
    args << "--discovery-port" << QString::number(FreeUdpPort());
    const sRun run = RunTool(args);
    QVERIFY(run.mExitCode != 0);
    // The tool must have ended by itself with a failure code; a hang or a crash does not pass.
    QVERIFY(run.mExitCode != -1);
}

void tst_ZrmHost::discoversAndIdentifiesByName()
{
    if (!InsideTestNamespace())
        QSKIP("announcements are broadcast only inside the test network namespace");
    QTemporaryDir folder;
    sPeer peer(folder.path());
    QVERIFY(peer.Port() != 0);
    const quint16 announcements = FreeUdpPort();

    // For discover, --port is the port announcements arrive on. For identify below it is the
    // peer's TBNet port, and announcements have their own option.
    const sRun listed = RunTool({"discover", "--port", QString::number(announcements), "--seconds", "2"},
                                &peer, announcements);
    QCOMPARE(listed.mExitCode, 0);
    QVERIFY(!listed.mLines.isEmpty());
    // Splits into the word FOUND, the address and then the announced texts. Reading with value
    // gives an empty string for a missing field, so a short line fails the comparison instead of
    // stopping the program.
    const QStringList found = listed.mLines.first().split('\t');
    QCOMPARE(found.value(0), QString("FOUND"));
    QVERIFY(found.value(1).startsWith("198.18.0."));
    QCOMPARE(found.mid(2), (QStringList{"Peer Unit", "Tamarind Find", "V1.03 - Rev. 62957"}));

    // By name: resolved to the announcing address on the veth pair.
    const sRun named = RunTool({"identify", "Peer Unit", "--port", QString::number(peer.Port()),
                                "--discovery-port", QString::number(announcements), "--seconds", "60"},
                               &peer, announcements);
    QCOMPARE(named.mExitCode, 0);
    QCOMPARE(named.mLines.size(), 1);
    // The second field repeats what was asked for, here the announced name and in the test by
    // address 127.0.0.1. The third is the name the unit itself gives, which differs from the
    // announced one.
    QVERIFY(named.mLines.first().startsWith("IDENTIFIED\tPeer Unit\tFront Of House\t"));
}

ZRM_TEST_MAIN(tst_ZrmHost)

} // namespace ZRM_TOPIC

#include "tst_zrmhost.moc"
