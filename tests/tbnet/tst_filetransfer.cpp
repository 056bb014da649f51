// File transfer: message sizes and header fields at the 35000-byte
// boundaries, byte-identical reception through a receiving object, cancel,
// refusal of unsafe names, malformed headers and cut files, and a volume
// that refuses the bytes.
#include "FullVolume.h"
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "cTBNetFileReceiver.h"
#include "cTBNetFileSender.h"
#include "cTBNetFileTransfer.h"
#include "TestMain.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(size);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

QString WriteFile(const QDir& folder, const QString& name, const QByteArray& content)
{
    QFile file(folder.absoluteFilePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return file.fileName();
}

// A receiver in a folder of a temporary tree, and a probe that sends to it
// and collects the replies.
struct sFixture {
    sFixture()
    {
        QDir(mRoot.path()).mkpath("in");
        QDir(mRoot.path()).mkpath("out");
        mReceiver.reset(new cTBNetFileReceiver("File Receiver", InFolder().path()));
    }
    QDir InFolder() const { return QDir(mRoot.filePath("in")); }
    QDir OutFolder() const { return QDir(mRoot.filePath("out")); }
    // Delivers one message from the probe; the reply method it got back.
    UWORD Deliver(cTBNetMessage message)
    {
        message.mConnectionId = 0;
        message.mDestination = mReceiver->GetHandle();
        message.mSource = mSender.GetHandle();
        message.mMethod = cTBNetFileReceiver::FILE_METHOD;
        const size_t before = mSender.mReceived.size();
        PostAndPoll(message);
        if (mSender.mReceived.size() != before + 1)
            return 0xFFFF;
        return mSender.mReceived.back().mMethod;
    }
    QStringList Tree() const
    {
        QStringList all;
        QDirIterator it(mRoot.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(mRoot.path()).relativeFilePath(it.next());
        all.sort();
        return all;
    }

    cRecordingLogger mLogger;
    cRegistryScope mScope;
    QTemporaryDir mRoot;
    cProbeObject mSender{"File Sender Probe"};
    std::unique_ptr<cTBNetFileReceiver> mReceiver;
};

cTBNetMessage Header(int headerLength, int messages, quint32 size, const QByteArray& nameBytes,
                     int length)
{
    cTBNetMessage m(UWORD(qMax(length, 8)));
    memset(m.GetDataBuffer(), 'd', m.GetLength());
    m.SetDataBufferUWORD(UWORD(headerLength), 0);
    m.SetDataBufferUWORD(UWORD(messages), 2);
    m.SetDataBufferULONG(size, 4);
    memcpy(m.GetDataBuffer() + 8, nameBytes.constData(),
           size_t(qMin(nameBytes.size(), int(m.GetLength()) - 8)));
    m.SetLength(UWORD(length));
    return m;
}

void Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = 0;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
}

// A sender aimed at a gate that keeps what arrives and answers only when
// the test says so.
struct sSenderFixture {
    sSenderFixture()
    {
        mSender.reset(new cTBNetFileSender("File Sender", "Gate", cTBNetFileReceiver::FILE_METHOD));
        Poll(); // the target is found
    }
    ~sSenderFixture()
    {
        mSender.reset();
        Poll();
    }
    void Reply(UWORD method, const cNetObject& from, const QByteArray& payload = QByteArray())
    {
        cTBNetMessage reply(UWORD(payload.size()));
        if (!payload.isEmpty())
            memcpy(reply.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        reply.mConnectionId = 0;
        reply.mDestination = mSender->GetHandle();
        reply.mSource = from.GetHandle();
        reply.mMethod = method;
        PostAndPoll(reply);
    }
    QList<int> Lengths() const
    {
        QList<int> lengths;
        for (const auto& m : mGate.mReceived)
            if (m.mMethod == cTBNetFileReceiver::FILE_METHOD)
                lengths << m.GetLength();
        return lengths;
    }
    QString Path(const char* name, int size)
    {
        return WriteFile(QDir(mRoot.path()), name, RandomBytes(size));
    }

    cRecordingLogger mLogger;
    cRegistryScope mScope;
    QTemporaryDir mRoot;
    cProbeObject mGate{"Gate"};
    cProbeObject mStranger{"Stranger"};
    std::unique_ptr<cTBNetFileSender> mSender;
};

} // namespace

class tst_FileTransfer : public QObject
{
    Q_OBJECT
private slots:
    void sendsAndReceives_data();
    void sendsAndReceives();
    void cancelDeletesPartialFile();
    void refused_data();
    void refused();
    void volumeRefusalKeepsNothing_data();
    void volumeRefusalKeepsNothing();
    void shortReadPacksNothing();
    void fileBeyondLimitsIsRefused();
    void senderStopsAndWaits();
    void senderCancelAndFailures_data();
    void senderCancelAndFailures();
    void senderToldWhy_data();
    void senderToldWhy();
    void senderLetsAnEndedTargetGo();
};

void tst_FileTransfer::sendsAndReceives_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("empty file") << 0 << "a.bin" << QList<int>{14};
    QTest::newRow("fills one message") << 34986 << "b.bin" << QList<int>{35000};
    QTest::newRow("one byte over") << 34987 << "c.bin" << QList<int>{35000, 1};
    QTest::newRow("three messages") << 100000 << "file10.bin" << QList<int>{35000, 35000, 30019};
}

void tst_FileTransfer::sendsAndReceives()
{
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(QList<int>, lengths);
    sFixture f;
    const QByteArray content = RandomBytes(size);
    const QString path = WriteFile(f.OutFolder(), name, content);
    std::unique_ptr<cTBNetFileTransfer> sending(cTBNetFileTransfer::Construct(path));
    QVERIFY(sending);

    QList<int> sent;
    cTBNetMessage message;
    while (sending->PackMessage(message)) {
        if (sent.isEmpty()) {
            const int h = 9 + name.size();
            QCOMPARE(int(message.GetDataBufferUWORD(0)), h);
            QCOMPARE(int(message.GetDataBufferUWORD(2)), lengths.size());
            QCOMPARE(message.GetDataBufferULONG(4), ULONG(size));
            QCOMPARE(QByteArray(message.GetDataBufferString(8)), name.toLatin1());
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()) + h,
                                message.GetLength() - h),
                     content.left(message.GetLength() - h));
        }
        sent << message.GetLength();
        QCOMPARE(f.Deliver(message), UWORD(M_REPLY_OK));
    }
    QVERIFY(sending->IsComplete());
    QCOMPARE(sending->Progress(), 1.0f);
    QCOMPARE(sent, lengths);

    QFile received(f.InFolder().absoluteFilePath(name));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), content);
}

void tst_FileTransfer::cancelDeletesPartialFile()
{
    sFixture f;
    const QString path = WriteFile(f.OutFolder(), "big.bin", RandomBytes(100000));
    std::unique_ptr<cTBNetFileTransfer> sending(cTBNetFileTransfer::Construct(path));
    cTBNetMessage message;
    QVERIFY(sending->PackMessage(message));
    QCOMPARE(f.Deliver(message), UWORD(M_REPLY_OK));
    QVERIFY(f.InFolder().exists("big.bin"));
    QCOMPARE(f.Deliver(cTBNetMessage()), UWORD(M_REPLY_OK));
    QVERIFY(!f.InFolder().exists("big.bin"));
    // The receiver starts afresh: the next message is a header again.
    std::unique_ptr<cTBNetFileTransfer> next(cTBNetFileTransfer::Construct(path));
    QVERIFY(next->PackMessage(message));
    QCOMPARE(f.Deliver(message), UWORD(M_REPLY_OK));
}

void tst_FileTransfer::refused_data()
{
    QTest::addColumn<int>("headerLength"); // -1: 9 + name length
    QTest::addColumn<int>("messages");     // -1: the right count
    QTest::addColumn<QByteArray>("name");  // bytes at offset 8, NUL added unless "!"-prefixed
    QTest::addColumn<int>("length");       // -1: the header and 4 data bytes

    QTest::newRow("parent folder") << -1 << -1 << QByteArray("../x.bin") << -1;
    QTest::newRow("absolute path") << -1 << -1 << QByteArray("@ROOT@/x.bin") << -1;
    QTest::newRow("sub-folder") << -1 << -1 << QByteArray("sub/x.bin") << -1;
    QTest::newRow("backslash") << -1 << -1 << QByteArray("..\\x.bin") << -1;
    QTest::newRow("empty name") << -1 << -1 << QByteArray("") << -1;
    QTest::newRow("dot") << -1 << -1 << QByteArray(".") << -1;
    QTest::newRow("dot dot") << -1 << -1 << QByteArray("..") << -1;
    QTest::newRow("no NUL before H") << 13 << -1 << QByteArray("!x.binzzzz") << -1;
    QTest::newRow("shorter than 8 bytes") << -1 << -1 << QByteArray("x.bin") << 7;
    QTest::newRow("H below 9") << 8 << -1 << QByteArray("x.bin") << -1;
    QTest::newRow("H beyond the message") << 60 << -1 << QByteArray("x.bin") << 20;
    QTest::newRow("message count 0") << -1 << 0 << QByteArray("x.bin") << -1;
    QTest::newRow("message count wrong") << -1 << 2 << QByteArray("x.bin") << -1;
    QTest::newRow("last message short of the size") << -1 << -1 << QByteArray("x.bin") << 17;
}

void tst_FileTransfer::refused()
{
    QFETCH(int, headerLength);
    QFETCH(int, messages);
    QFETCH(QByteArray, name);
    QFETCH(int, length);
    sFixture f;
    name.replace("@ROOT@", f.mRoot.path().toUtf8());
    if (name.startsWith('!'))
        name = name.mid(1);
    else
        name.append('\0');
    const int h = headerLength >= 0 ? headerLength : 8 + name.size();
    const quint32 size = 4;
    const int count = messages >= 0 ? messages : int((quint32(h) + size + 34999) / 35000);
    const int total = length >= 0 ? length : h + int(size);
    const QStringList before = f.Tree();

    QCOMPARE(f.Deliver(Header(h, count, size, name, total)), UWORD(M_REPLY_FAIL));
    QCOMPARE(f.Tree(), before);
    QVERIFY(!QFile::exists(f.mRoot.filePath("x.bin")));
    // Refused headers leave the receiver ready for a good one.
    QCOMPARE(f.Deliver(Header(14, 1, 0, QByteArray("y.bin", 6), 14)), UWORD(M_REPLY_OK));
    QVERIFY(f.InFolder().exists("y.bin"));
}

void tst_FileTransfer::volumeRefusalKeepsNothing_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("room"); // bytes left free on the volume
    QTest::addColumn<QList<int>>("replies");
    // All of a small file waits in the file layer until the last message.
    QTest::newRow("small file, volume full") << 10240 << 0 << QList<int>{M_REPLY_FAIL};
    QTest::newRow("three messages, room for one") << 100000 << 40000
                                                  << QList<int>{M_REPLY_OK, M_REPLY_FAIL};
}

void tst_FileTransfer::volumeRefusalKeepsNothing()
{
    QFETCH(int, size);
    QFETCH(int, room);
    QFETCH(QList<int>, replies);
    sFixture f;
    const QByteArray content = RandomBytes(size);
    const QString path = WriteFile(f.OutFolder(), "track.bin", content);
    cFullVolume volume(f.InFolder().path(), 1 << 20);
    QVERIFY2(volume.Holds(), volume.Why());
    QVERIFY(volume.Fill(room));
    auto send = [&f, &path]() {
        std::unique_ptr<cTBNetFileTransfer> sending(cTBNetFileTransfer::Construct(path));
        QList<int> got;
        cTBNetMessage message;
        while ((got.isEmpty() || got.back() == M_REPLY_OK) && sending->PackMessage(message))
            got << f.Deliver(message);
        return got;
    };

    QCOMPARE(send(), replies);
    QVERIFY(!f.InFolder().exists("track.bin"));
    QVERIFY(f.mLogger.Contains("Could not write file"));

    // With room again the receiver takes the same file afresh, whole.
    volume.Empty();
    const QList<int> whole = send();
    QVERIFY(!whole.isEmpty() && !whole.contains(M_REPLY_FAIL));
    QFile received(f.InFolder().absoluteFilePath("track.bin"));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), content);
}

void tst_FileTransfer::shortReadPacksNothing()
{
    cRecordingLogger logger;
    QTemporaryDir root;
    const QString path = WriteFile(QDir(root.path()), "shrinks.bin", RandomBytes(100000));
    std::unique_ptr<cTBNetFileTransfer> sending(cTBNetFileTransfer::Construct(path));
    QVERIFY(QFile::resize(path, 10)); // the file shrinks under the sender
    cTBNetMessage message;
    QVERIFY(!sending->PackMessage(message));
    QVERIFY(sending->IsComplete());
    QVERIFY(logger.Contains("File read failed while packing message"));
}

void tst_FileTransfer::fileBeyondLimitsIsRefused()
{
    cRecordingLogger logger;
    QTemporaryDir root;
    const QString path = root.filePath("huge.bin");
    QFile sparse(path);
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // 65535 messages of 35000 bytes, less a header of 17: one byte too many.
    QVERIFY(sparse.resize(qint64(65535) * 35000 - 17 + 1));
    sparse.close();
    bool beyond = false;
    QVERIFY(!cTBNetFileTransfer::Construct(path, &beyond));
    QVERIFY(beyond);
    QVERIFY(QFile::resize(path, qint64(65535) * 35000 - 17));
    std::unique_ptr<cTBNetFileTransfer> fits(cTBNetFileTransfer::Construct(path, &beyond));
    QVERIFY(fits);
    QVERIFY(!beyond);
}

void tst_FileTransfer::senderStopsAndWaits()
{
    sSenderFixture f;
    QSignalSpy remaining(f.mSender.get(), &cTBNetFileSender::filesRemainingChanged);
    f.mSender->SendFiles({f.Path("file10.bin", 100000), f.Path("empty", 0)});
    QCOMPARE(f.mSender->filesRemaining(), 2);
    Tick();
    QCOMPARE(f.Lengths(), QList<int>{35000});
    QCOMPARE(f.mSender->filesRemaining(), 1); // dropped at the header
    Tick();
    f.Reply(M_REPLY_OK, f.mStranger); // not the target: does not count
    QCOMPARE(f.Lengths(), QList<int>{35000});
    f.Reply(M_REPLY_OK, f.mGate);
    f.Reply(M_REPLY_OK, f.mGate);
    QCOMPARE(f.Lengths(), (QList<int>{35000, 35000, 30019}));
    QCOMPARE(f.mSender->filesRemaining(), 1); // the next file waits for the last OK
    f.Reply(M_REPLY_OK, f.mGate);
    QCOMPARE(f.Lengths(), (QList<int>{35000, 35000, 30019, 14}));
    QCOMPARE(f.mSender->filesRemaining(), 0);
    QVERIFY(!f.mSender->AllAnswered()); // the last message is still unanswered
    f.Reply(M_REPLY_OK, f.mGate);
    QCOMPARE(f.Lengths().size(), 4); // rests until SendFiles
    QVERIFY(f.mSender->AllAnswered());
    QVERIFY(remaining.count() >= 3);
    f.mSender->SendFiles({f.Path("more.bin", 5)});
    QVERIFY(!f.mSender->AllAnswered());
}

void tst_FileTransfer::senderCancelAndFailures_data()
{
    QTest::addColumn<QString>("event"); // what happens after the first message
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("failure"); // what LastFailure tells
    QTest::newRow("cancel mid-file") << "cancel" << QList<int>{35000, 0} << false
                                     << int(cTBNetFileSender::NO_FAILURE);
    QTest::newRow("target refuses") << "fail" << QList<int>{35000} << true << int(cTBNetFileSender::REFUSED);
    QTest::newRow("file shrinks under the sender") << "shrink" << QList<int>{35000, 0} << true
                                                   << int(cTBNetFileSender::UNREADABLE);
    QTest::newRow("file beyond the limits") << "huge" << QList<int>{} << true << int(cTBNetFileSender::BEYOND_LIMITS);
    QTest::newRow("file gone before it is sent") << "gone" << QList<int>{} << true
                                                 << int(cTBNetFileSender::UNREADABLE);
}

void tst_FileTransfer::senderCancelAndFailures()
{
    QFETCH(QString, event);
    QFETCH(QList<int>, lengths);
    QFETCH(bool, error);
    QFETCH(int, failure);
    sSenderFixture f;
    QSignalSpy errors(f.mSender.get(), &cTBNetFileSender::errorEncountered);
    const QString path = f.Path("data.bin", 100000);
    if (event == "huge")
        QVERIFY(QFile::resize(path, qint64(65535) * 35000));
    if (event == "gone")
        QVERIFY(QFile::remove(path));
    f.mSender->SendFiles({path, f.Path("next.bin", 10)});
    Tick();
    if (event == "cancel")
        f.mSender->CancelSend();
    else if (event == "fail")
        f.Reply(M_REPLY_FAIL, f.mGate);
    else if (event == "shrink")
        QVERIFY(QFile::resize(path, 10));
    if (event != "fail")
        f.Reply(M_REPLY_OK, f.mGate);
    f.Reply(M_REPLY_OK, f.mGate);
    Tick();
    QCOMPARE(f.Lengths(), lengths);
    QCOMPARE(errors.count(), error ? 1 : 0);
    QCOMPARE(int(f.mSender->LastFailure().mKind), failure);
    if (error)
        QCOMPARE(f.mSender->LastFailure().mPath, path);
    QVERIFY(!f.mSender->busy());
    QCOMPARE(f.mSender->fileProgress(), 0.0f);
    // A refusal, or a file that cannot be sent, drops the files queued
    // behind it.
    QVERIFY(f.mSender->FilePathsRemaining().isEmpty());

    // A new request starts again with a fresh file.
    f.mSender->SendFiles({f.Path("again.bin", 5)});
    Tick();
    QCOMPARE(f.Lengths().size(), lengths.size() + 1);
    QVERIFY(f.mGate.mReceived.back().GetLength() > 0);
}

void tst_FileTransfer::senderToldWhy_data()
{
    QTest::addColumn<QByteArray>("failure"); // what the target answers the first message
    QTest::addColumn<bool>("unasked");        // sent unasked, before that answer
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cause");
    const QByteArray busy = QByteArray(1, '\0') + "another upload is in progress" + QByteArray(1, '\0');
    QTest::newRow("refused with a cause") << busy << false << int(cTBNetFileSender::REFUSED)
                                          << "another upload is in progress";
    // An older target answers a bare FAIL.
    QTest::newRow("bare refusal") << QByteArray() << false << int(cTBNetFileSender::REFUSED) << "";
    QTest::newRow("cause without its NUL") << QByteArray("\0abc", 4) << false << int(cTBNetFileSender::REFUSED)
                                           << "";
    // The target gives the transfer up while a message is on its way; that
    // message's answer (a refusal) follows and belongs to no later one.
    QTest::newRow("given up") << (QByteArray(1, '\1') + "too slow" + QByteArray(1, '\0')) << true
                              << int(cTBNetFileSender::GIVEN_UP) << "too slow";
    // A peer's cause that would start lines of its own in the trace and the
    // log: each control character reads as a space.
    QTest::newRow("cause with control characters")
        << (QByteArray(1, '\0') + "full\nERROR: forged\r\x1b[2K\x7f\x85!" + QByteArray(1, '\0')) << false
        << int(cTBNetFileSender::REFUSED) << "full ERROR: forged  [2K  !";
}

// A target's refusal stops the sender once, and it keeps which file and
// the target's cause; a new request then goes on as far as its answers.
void tst_FileTransfer::senderToldWhy()
{
    QFETCH(QByteArray, failure);
    QFETCH(bool, unasked);
    QFETCH(int, kind);
    QFETCH(QString, cause);
    sSenderFixture f;
    cRecordingLogger logger;
    QSignalSpy errors(f.mSender.get(), &cTBNetFileSender::errorEncountered);
    QSignalSpy busy(f.mSender.get(), &cTBNetFileSender::busyChanged);
    const QString path = f.Path("data.bin", 100000);
    f.mSender->SendFiles({path, f.Path("next.bin", 10)});
    QVERIFY(f.mSender->busy());
    QCOMPARE(busy.count(), 1);
    Tick();
    if (unasked) {
        f.Reply(M_REPLY_OK, f.mGate);
        QCOMPARE(f.Lengths().size(), 2);
    }
    f.Reply(M_REPLY_FAIL, f.mGate, failure);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!f.mSender->busy());
    QCOMPARE(busy.count(), 2);
    const cTBNetFileSender::sFailure told = f.mSender->LastFailure();
    QCOMPARE(int(told.mKind), kind);
    QCOMPARE(told.mPath, path);
    QCOMPARE(told.mCause, cause);
    QCOMPARE(f.mSender->filesRemaining(), 0);
    // Traced as told, on one line (the trace's own tab before the place it
    // was traced from aside).
    if (!cause.isEmpty())
        QVERIFY(logger.Contains(cause.toStdString()));
    for (const cRecordingLogger::sRecord& record : logger.Records()) {
        const std::string text = record.mText.substr(0, record.mText.rfind('\t'));
        for (const char c : text)
            QVERIFY2(UBYTE(c) >= 0x20 && UBYTE(c) != 0x7F, record.mText.c_str());
    }

    f.mSender->SendFiles({f.Path("again.bin", 5)});
    QCOMPARE(f.mSender->LastFailure().mKind, cTBNetFileSender::NO_FAILURE);
    Tick();
    const int before = f.Lengths().size();
    if (unasked) // the answer to the message that was on its way
        f.Reply(M_REPLY_FAIL, f.mGate, QByteArray(1, '\0') + "the file's header is malformed" + QByteArray(1, '\0'));
    QVERIFY(f.mSender->busy());
    f.Reply(M_REPLY_OK, f.mGate);
    QCOMPARE(f.Lengths().size(), before);
    QCOMPARE(errors.count(), 1);
    QVERIFY(f.mSender->AllAnswered());
    QVERIFY(!f.mSender->busy());
}

// A target on another unit whose connection ends: the transfer under way
// fails once, and nothing more, a cancel included, goes to the connection
// id, which the next connection may hold.
void tst_FileTransfer::senderLetsAnEndedTargetGo()
{
    cRecordingLogger logger;
    cRegistryScope scope;
    QTemporaryDir root;
    auto& network = RecordingNetwork();
    network.mHostNames = {{3, "UnitA"}};
    network.mFindConnectionAnswer = 3;
    std::unique_ptr<cTBNetFileSender> sender(
        new cTBNetFileSender("File Sender", "UnitA/Gate", cTBNetFileReceiver::FILE_METHOD));
    Poll();
    cTBNetMessage found(2);
    found.SetDataBufferUWORD(77, 0);
    found.mConnectionId = 3;
    found.mDestination = sender->GetHandle();
    found.mSource = REGISTRY_HANDLE;
    found.mMethod = M_REPLY_OK;
    PostAndPoll(found);
    QSignalSpy errors(sender.get(), &cTBNetFileSender::errorEncountered);
    sender->SendFiles({WriteFile(QDir(root.path()), "data.bin", RandomBytes(100000))});
    Tick();
    const auto sentTo77 = [&network] {
        return std::count_if(network.mSentMessages.begin(), network.mSentMessages.end(),
                             [](const cTBNetMessage& m) { return m.mConnectionId == 3 && m.mDestination == 77; });
    };
    QCOMPARE(sentTo77(), 1L);

    gRegistryRouter->ConnectionTerminated(3, false, 3);
    Poll();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(sender->LastFailure().mKind, cTBNetFileSender::TARGET_GONE);
    QVERIFY(sender->LastFailure().mPath.endsWith("data.bin"));
    sender->CancelSend();
    Poll();
    QCOMPARE(sentTo77(), 1L);
    // A later request fails at once rather than waiting for a target that
    // will not be found.
    const QString again = WriteFile(QDir(root.path()), "again.bin", RandomBytes(10));
    sender->SendFiles({again});
    Tick();
    QCOMPARE(errors.count(), 2);
    QCOMPARE(sender->LastFailure().mKind, cTBNetFileSender::TARGET_GONE);
    QCOMPARE(sender->LastFailure().mPath, again);
    QCOMPARE(sentTo77(), 1L);
    sender.reset();
    Poll();
}

ZRM_TEST_MAIN(tst_FileTransfer)

} // namespace ZRM_TOPIC

#include "tst_filetransfer.moc"
