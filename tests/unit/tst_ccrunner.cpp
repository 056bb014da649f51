// The custom-controller reply thread on its own: the documents it cuts for
// runners (layouts by device, user and scene, resources the runner lacks),
// chunking by bytes, whole-file replies, and the scene-change notices it
// sends when a runner's selection of layouts changes.
#include "TBNetTestSupport.h"
#include "midi/cReplyWorkerThread.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

using namespace CustomController;

namespace {

// Upper limit in milliseconds for waiting on an answer or on xmllint. The waits end as soon as the
// result is there.
constexpr int WAIT_MS = 60000;

// A configuration with one line per element where the unit looks.
QByteArray Config(const QList<QByteArray>& layouts, const QList<QByteArray>& resources,
                  const QByteArray& headerExtra = QByteArray())
{
    // Each element starts on a line of its own, and the section tags are indented by two spaces.
    // The unit closes its own documents with four, which lets runnerDocument() tell the two apart.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CustomControllerConfig version=\"1\">\n";
    text += headerExtra;
    text += "  <Layouts>\n";
    for (const QByteArray& layout : layouts)
        text += layout;
    text += "  </Layouts>\n  <Resources>\n";
    for (const QByteArray& resource : resources)
        text += resource;
    text += "  </Resources>\n</CustomControllerConfig>\n";
    return text;
}

// A layout named `name` with the given attributes and one widget line per
// entry of `widgets` (attributes of the widget).
QByteArray Layout(const QByteArray& name, const QByteArray& attributes, const QList<QByteArray>& widgets = {})
{
    // The name comes first in the tag because LayoutNames() looks for it there. Without widgets
    // the layout still gets a separate closing line; the one-line form is written by hand where it
    // is tested.
    QByteArray text = "    <Layout name=\"" + name + "\" " + attributes + ">\n";
    for (const QByteArray& widget : widgets)
        text += "      <Widget type=\"button\" " + widget + "/>\n";
    return text + "    </Layout>\n";
}

// The data is filler whose length sets the size of the line, so chunksCountBytes() can make a
// large file from one resource.
QByteArray Resource(int id, int dataLength = 8)
{
    return "    <Resource id=\"" + QByteArray::number(id) + "\" data=\"" + QByteArray(dataLength, 'Q') + "\"/>\n";
}

// One answer put together again by Collect() from the messages a probe received.
struct sDocument {
    // Set on a refusal, and also when the chunk headers do not form one complete run.
    bool mFailed = false;
    QByteArray mBytes;
    // Payload bytes per chunk, without the four header bytes.
    QList<int> mChunkSizes;
    // Index of the last chunk as the headers state it, or -1 while no chunk has been read.
    int mLastIndex = -1;
};

// A reply thread with its own temporary directory, configuration file and probes that stand in for
// runners. Tests write the file, queue a request and collect the answer from a probe, so nothing
// carries over from one fixture to the next.
class cWorkerFixture
{
public:
    // `scene` is the current scene at the start, counted from 0. With `start` false the thread
    // stays idle until the test starts it, so several items can be queued first.
    explicit cWorkerFixture(UWORD scene = 0, bool start = true)
    {
        QVERIFY(mDir.isValid());
        // Only the path is set here. The file does not exist until Write() is called, which the
        // missing-file row relies on.
        mPath = mDir.filePath("CustomControllerConfig.xml");
        mRunner.reset(new cProbeObject("CC Runner A", 0));
        mOther.reset(new cProbeObject("CC Runner B", 0));
        mMarker.reset(new cProbeObject("CC Marker", 0));
        mWorker.reset(new cReplyWorkerThread(scene, 500, mPath));
        if (start)
            mWorker->start();
    }
    ~cWorkerFixture()
    {
        // The worker goes first so that it does not outlive the probes its messages are addressed
        // to. The logger, registry scope and directory are members declared earlier and are
        // destroyed after this body.
        mWorker.reset();
        mRunner.reset();
        mOther.reset();
        mMarker.reset();
    }

    // Replaces the whole file. The QFile closes when it goes out of scope, so the bytes are on
    // disk before the caller queues its next request.
    void Write(const QByteArray& bytes)
    {
        QFile file(mPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    // The message the worker answers with: it carries the runner's handle as destination and
    // M_REPLY_OK as method, by which Collect() recognises the chunks.
    cTBNetMessage Template(cProbeObject& runner) const
    {
        cTBNetMessage answer(0);
        answer.mConnectionId = LOCAL_CONNECTION;
        answer.mDestination = runner.GetHandle();
        answer.mSource = 1;
        answer.mMethod = M_REPLY_OK;
        return answer;
    }

    // Polls until the runner holds a finished answer (last chunk or a
    // refusal), then reassembles it, checking every chunk's header.
    sDocument Collect(cProbeObject& runner)
    {
        sDocument document;
        // A chunk starts with two words, its own index and the index of the last chunk. When they
        // are equal the answer is complete: a single chunk carries 0 and 0, the last of three
        // carries 2 and 2.
        auto finished = [&] {
            Poll();
            for (const cTBNetMessage& m : runner.mReceived) {
                if (m.mMethod == M_REPLY_FAIL)
                    return true;
                // The length is checked first because a shorter message has no complete header to
                // read.
                if (m.mMethod == M_REPLY_OK && m.GetLength() >= 4
                    && m.GetDataBufferUWORD(0) == m.GetDataBufferUWORD(2))
                    return true;
            }
            return false;
        };
        QElapsedTimer timer;
        timer.start();
        // finished() is evaluated before the clock, so the messages are polled at least once.
        while (!finished() && timer.elapsed() < WAIT_MS)
            QThread::usleep(200);
        int expected = 0;
        for (const cTBNetMessage& m : runner.mReceived) {
            if (m.mMethod == M_REPLY_FAIL) {
                document.mFailed = true;
                continue;
            }
            // Skips other traffic, such as scene notices, which have no chunk header.
            if (m.mMethod != M_REPLY_OK || m.GetLength() < 4)
                continue;
            // Chunks have to arrive in order from 0 and agree on the last index. A gap, a repeat
            // or a changed total marks the answer as failed.
            if (m.GetDataBufferUWORD(0) != expected || (document.mLastIndex >= 0 && m.GetDataBufferUWORD(2) != document.mLastIndex))
                document.mFailed = true;
            document.mLastIndex = m.GetDataBufferUWORD(2);
            ++expected;
            document.mChunkSizes << m.GetLength() - 4;
            document.mBytes.append(reinterpret_cast<const char*>(m.GetDataBuffer()) + 4, m.GetLength() - 4);
        }
        // Drops everything the probe held, scene notices included. Tests that count notices
        // therefore wait on the marker probe and not on the runner.
        runner.mReceived.clear();
        // Catches a run that stops early: with last index 2, three chunks must have been counted.
        if (expected != document.mLastIndex + 1)
            document.mFailed = true;
        return document;
    }

    // Besides fetching the document, a request makes the worker record which layouts this runner
    // now has. Later scene changes are compared with that record, so the scene tests call this for
    // its side effect as well.
    sDocument RunnerDocument(cProbeObject& runner, int device, const std::string& user,
                             const std::set<int>& held = {})
    {
        // Device 0 is a desktop, 1 a phone and 2 a tablet, as the rows of runnerDocument_data()
        // use them.
        mWorker->AddRunnerReplyToQueue(Template(runner), UBYTE(device), user, held);
        return Collect(runner);
    }
    // Also serves as a barrier: when this answer arrives, the items queued before it have been
    // dealt with.
    sDocument FullFile(cProbeObject& runner)
    {
        mWorker->AddFullReplyToQueue(Template(runner));
        return Collect(runner);
    }

    cRecordingLogger mLogger;
    cRegistryScope mRegistry;
    QTemporaryDir mDir;
    QString mPath;
    std::unique_ptr<cProbeObject> mRunner;
    std::unique_ptr<cProbeObject> mOther;
    // Receives the whole-file replies queued behind scene changes, whose
    // arrival tells that the changes ahead of them were evaluated.
    std::unique_ptr<cProbeObject> mMarker;
    // Declared after the probes and the path, which it is constructed with or sends to.
    std::unique_ptr<cReplyWorkerThread> mWorker;
};

// Returns capture group 1 of each match, so the pattern must have one. Matches keep document order
// and duplicates, so a resource sent twice shows up twice.
QStringList Matches(const QByteArray& document, const char* pattern)
{
    QStringList found;
    // Decoded from UTF-8 so that names compare as characters and not as bytes.
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(QString::fromUtf8(document));
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

// The blank after the tag name keeps the enclosing Layouts tag from matching.
QStringList LayoutNames(const QByteArray& document)
{
    return Matches(document, "<Layout name=\"([^\"]*)\"");
}

// Finds only resource elements; the resourceId attributes of widgets do not fit the pattern.
QStringList ResourceIds(const QByteArray& document)
{
    return Matches(document, "<Resource id=\"([0-9]*)\"");
}

// Counts the method-260 notices a runner received, and forgets them.
int SceneNotices(cProbeObject& runner)
{
    int count = 0;
    // Only notices with an empty body count, but the messages of other kinds are discarded below
    // as well.
    for (const cTBNetMessage& m : runner.mReceived)
        if (m.mMethod == cReplyWorkerThread::M_SCENE_CHANGED && m.GetLength() == 0)
            ++count;
    runner.mReceived.clear();
    return count;
}

// Makes a layout match whatever the user and scene, so that only the device decides.
const QByteArray EVERYONE = "allUsers=\"1\" allScenes=\"1\"";

} // namespace

// Each test builds its own cWorkerFixture, so the class holds no state and the tests do not depend
// on their order.
class tst_CCRunner : public QObject
{
    Q_OBJECT
private slots:
    void runnerDocument_data();
    void runnerDocument();
    void heldResourcesAreLeftOut_data();
    void heldResourcesAreLeftOut();
    void chunksCountBytes_data();
    void chunksCountBytes();
    void sceneListItems_data();
    void sceneListItems();
    void sceneChangeNotifiesChangedSelections();
    void queuedSceneChangesAreEvaluatedOnce();
    void emptiedFileLeavesNoLayoutRecord();
};

void tst_CCRunner::runnerDocument_data()
{
    QTest::addColumn<QByteArray>("config");
    // 7 is used as a device type that no layout can match.
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("user");
    // Counted from 0, while scene lists in the file count from 1: scene 4 here is "5" there.
    QTest::addColumn<int>("scene");
    QTest::addColumn<QStringList>("layouts");
    QTest::addColumn<QStringList>("resources");

    // Both layouts match, but a desktop takes only the first. Resource 2 belongs to B and must
    // stay out along with it.
    const QList<QByteArray> twoDesktop = {Layout("A", "desktop=\"1\" " + EVERYONE, {"resourceId=\"1\""}),
                                          Layout("B", "desktop=\"1\" " + EVERYONE, {"resourceId=\"2\""})};
    const QList<QByteArray> resources = {Resource(1), Resource(2), Resource(3)};
    QTest::newRow("desktop gets the first match") << Config(twoDesktop, resources) << 0 << "Alice" << 0
                                                  << QStringList{"A"} << QStringList{"1"};

    // A phone collects layouts until both orientations are covered. P1 and P2 are both taken for
    // orientation 1, D is passed over, P3 completes the set and P4 comes too late.
    const QList<QByteArray> phones = {Layout("P1", "phone=\"1\" orientation=\"1\" " + EVERYONE),
                                      Layout("D", "desktop=\"1\" " + EVERYONE),
                                      Layout("P2", "phone=\"1\" orientation=\"1\" " + EVERYONE),
                                      Layout("P3", "phone=\"1\" orientation=\"2\" " + EVERYONE),
                                      Layout("P4", "phone=\"1\" orientation=\"2\" " + EVERYONE)};
    QTest::newRow("phone: orientations 1, 1, 2") << Config(phones, resources) << 1 << "Alice" << 0
                                                 << QStringList{"P1", "P2", "P3"} << QStringList{};
    // Orientation 0 serves both ways at once, so the search ends at P0 and P1 is not sent.
    const QList<QByteArray> phoneBoth = {Layout("P0", "phone=\"1\" orientation=\"0\" " + EVERYONE),
                                         Layout("P1", "phone=\"1\" orientation=\"1\" " + EVERYONE)};
    QTest::newRow("phone: orientation 0 covers both") << Config(phoneBoth, resources) << 1 << "Alice" << 0
                                                      << QStringList{"P0"} << QStringList{};
    // Orientation 2 never turns up, so the search has to end cleanly at the end of the layouts
    // with what it has.
    const QList<QByteArray> tabletTail = {Layout("T1", "tablet=\"1\" orientation=\"1\" " + EVERYONE)};
    QTest::newRow("tablet: runs to the file's end") << Config(tabletTail, resources) << 2 << "Alice" << 0
                                                    << QStringList{"T1"} << QStringList{};

    const QList<QByteArray> both = {Layout("DP", "desktop=\"1\" phone=\"1\" " + EVERYONE)};
    QTest::newRow("desktop and phone: desktop") << Config(both, resources) << 0 << "Alice" << 0
                                                << QStringList{"DP"} << QStringList{};
    QTest::newRow("desktop and phone: phone") << Config(both, resources) << 1 << "Alice" << 0
                                              << QStringList{"DP"} << QStringList{};
    // No match is not a refusal: the runner gets a well-formed document with empty sections.
    QTest::newRow("desktop and phone: tablet") << Config(both, resources) << 2 << "Alice" << 0
                                               << QStringList{} << QStringList{};
    QTest::newRow("unknown device type") << Config(both, resources) << 7 << "Alice" << 0 << QStringList{}
                                         << QStringList{};
    // Leaving out both users and allUsers does not mean everyone.
    const QList<QByteArray> noUsers = {Layout("N", "desktop=\"1\" allScenes=\"1\"")};
    QTest::newRow("no user attribute matches nobody") << Config(noUsers, resources) << 0 << "Alice" << 0
                                                      << QStringList{} << QStringList{};

    const QList<QByteArray> bob = {Layout("U", "desktop=\"1\" allScenes=\"1\" users=\"Alice,Bob\"")};
    QTest::newRow("users: Bob") << Config(bob, resources) << 0 << "Bob" << 0 << QStringList{"U"} << QStringList{};
    QTest::newRow("users: bob") << Config(bob, resources) << 0 << "bob" << 0 << QStringList{} << QStringList{};
    // The list is split at the comma only, so the second entry is " Bob" with its blank and does
    // not equal "Bob".
    const QList<QByteArray> blank = {Layout("U", "desktop=\"1\" allScenes=\"1\" users=\"Alice, Bob\"")};
    QTest::newRow("users: blank kept") << Config(blank, resources) << 0 << "Bob" << 0 << QStringList{}
                                       << QStringList{};

    // The upper end of a range is excluded: "3-5" covers file scenes 3 and 4. Scene 4 here is file
    // scene 5, so S35 is passed over and S5 is taken.
    const QList<QByteArray> byScene = {Layout("S35", "desktop=\"1\" allUsers=\"1\" scenes=\"3-5\""),
                                       Layout("S5", "desktop=\"1\" allUsers=\"1\" scenes=\"5\"")};
    QTest::newRow("scene 4: 3-5 no, 5 yes") << Config(byScene, resources) << 0 << "Alice" << 4
                                            << QStringList{"S5"} << QStringList{};

    // The first widget has a resourceId, so its image id 2 is not collected. The second has none,
    // so both its image ids, 3 and 4, count. Resource 5 is not referred to at all.
    const QList<QByteArray> widgets = {
        Layout("W", "desktop=\"1\" " + EVERYONE,
               {"resourceId=\"1\" onImageResourceId=\"2\"", "offImageResourceId=\"3\" onImageResourceId=\"4\""})};
    QTest::newRow("resourceId hides the image ids of its line")
        << Config(widgets, {Resource(1), Resource(2), Resource(3), Resource(4), Resource(5)}) << 0 << "Alice" << 0
        << QStringList{"W"} << QStringList{"1", "3", "4"};

    // Opening and closing in one tag, so there is no separate closing line at which the layout
    // could end.
    const QByteArray oneLine = "    <Layout name=\"L1\" desktop=\"1\" " + EVERYONE + "/>\n";
    QTest::newRow("one-line layout") << Config({oneLine}, resources) << 0 << "Alice" << 0 << QStringList{"L1"}
                                     << QStringList{};
    // The user name reaches the worker as UTF-8 bytes and has to match the bytes in the file.
    const QByteArray utf8 = "    <Layout name=\"Zo\xc3\xab\" desktop=\"1\" allScenes=\"1\" users=\"J\xc3\xbcrgen\"/>\n";
    QTest::newRow("multi-byte user name") << Config({utf8}, resources) << 0 << QString::fromUtf8("J\xc3\xbcrgen")
                                          << 0 << QStringList{QString::fromUtf8("Zo\xc3\xab")} << QStringList{};
}

void tst_CCRunner::runnerDocument()
{
    QFETCH(QByteArray, config);
    QFETCH(int, device);
    QFETCH(QString, user);
    QFETCH(int, scene);
    QFETCH(QStringList, layouts);
    QFETCH(QStringList, resources);

    // Braces are needed here: with parentheses this line would declare a function and not a
    // fixture.
    cWorkerFixture f{UWORD(scene)};
    f.Write(config);
    const sDocument document = f.RunnerDocument(*f.mRunner, device, user.toStdString());
    QVERIFY(!document.mFailed);
    QCOMPARE(LayoutNames(document.mBytes), layouts);
    QCOMPARE(ResourceIds(document.mBytes), resources);
    QVERIFY(document.mBytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CustomControllerConfig"));
    // The closing tags are the unit's own, indented by four spaces and without a final newline,
    // unlike those of the file.
    QVERIFY(document.mBytes.endsWith("    </Resources>\n</CustomControllerConfig>"));
    // A desktop selection ends at its first match with a closing tag of its own.
    if (device == 0 && !layouts.isEmpty()) {
        QVERIFY(document.mBytes.contains(">\n    </Layouts>\n    <Resources>\n"));
        // The file's own closing line, indented by two spaces, must not have been copied as well.
        QVERIFY(!document.mBytes.contains("\n  </Layouts>\n"));
    }

    // The reassembled document is well-formed XML.
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    // A machine without xmllint fails the test; it is not skipped.
    QVERIFY2(!xmllint.isEmpty(), "xmllint (libxml2-utils) is needed");
    const QString out = f.mDir.filePath("document.xml");
    QFile file(out);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document.mBytes);
    // Closed before xmllint starts, so that it reads the complete document.
    file.close();
    QProcess lint;
    lint.start(xmllint, {"--noout", out});
    // Also false when the process could not be started at all.
    QVERIFY(lint.waitForFinished(WAIT_MS));
    QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
}

void tst_CCRunner::heldResourcesAreLeftOut_data()
{
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<QStringList>("resources");
    QTest::newRow("none held") << QList<int>{} << QStringList{"1", "2", "3"};
    // 9 is not needed by the layout, so holding it changes nothing.
    QTest::newRow("one held, one unused held") << QList<int>{2, 9} << QStringList{"1", "3"};
    QTest::newRow("all held") << QList<int>{1, 2, 3} << QStringList{};
}

void tst_CCRunner::heldResourcesAreLeftOut()
{
    QFETCH(QList<int>, held);
    QFETCH(QStringList, resources);
    cWorkerFixture f;
    // Resource 2 occurs twice in the file and is sent once; 7 is not used.
    f.Write(Config({Layout("A", "desktop=\"1\" " + EVERYONE,
                           {"resourceId=\"3\"", "offImageResourceId=\"1\" onImageResourceId=\"2\""})},
                   {Resource(1), Resource(2), Resource(7), Resource(2), Resource(3)}));
    const sDocument document =
        f.RunnerDocument(*f.mRunner, 0, "Alice", std::set<int>(held.begin(), held.end()));
    QVERIFY(!document.mFailed);
    // Resources come in the order of the file, not of the widgets, which mention 3 first.
    QCOMPARE(ResourceIds(document.mBytes), resources);
    // With nothing left to send, the section is still written, only empty.
    if (resources.isEmpty())
        QVERIFY(document.mBytes.endsWith("    <Resources>\n    </Resources>\n</CustomControllerConfig>"));
}

void tst_CCRunner::chunksCountBytes_data()
{
    // Sizes of the runner document (and of the file for the whole-file
    // reply); -1 leaves the file missing, 0 makes it empty.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("multiByte");
    QTest::addColumn<QList<int>>("chunks");
    // An absent file is answered with one chunk without payload, index 0 of 0, and not with a
    // refusal.
    QTest::newRow("missing file") << -1 << false << QList<int>{0};
    QTest::newRow("empty file") << 0 << false << QList<int>{0};
    // A full chunk is not followed by an empty one.
    QTest::newRow("exactly one chunk") << 32000 << false << QList<int>{32000};
    QTest::newRow("one byte over") << 32001 << false << QList<int>{32000, 1};
    QTest::newRow("three chunks") << 70000 << false << QList<int>{32000, 32000, 6000};
    // The document has 32010 bytes but well under 32000 characters, so counting characters would
    // give a single chunk.
    QTest::newRow("multi-byte names") << 32010 << true << QList<int>{32000, 10};
}

void tst_CCRunner::chunksCountBytes()
{
    QFETCH(int, size);
    QFETCH(bool, multiByte);
    QFETCH(QList<int>, chunks);
    cWorkerFixture f;
    if (size < 0) {
        QVERIFY(!QFile::exists(f.mPath));
    } else if (size == 0) {
        f.Write(QByteArray());
    } else {
        // The selected layout's name pads the runner's document to the size
        // wanted. "\xc3\xa9" is one character, two bytes.
        const QByteArray unit = multiByte ? QByteArray("\xc3\xa9") : QByteArray("x");
        // Fills up with a single-byte x when the unit does not divide the size evenly: 7 bytes
        // become three two-byte characters and one x.
        auto make = [&](int bytes) {
            const QByteArray padding = unit.repeated(bytes / unit.size()) + QByteArray(bytes % unit.size(), 'x');
            return Config({Layout("A" + padding, "desktop=\"1\" " + EVERYONE, {"resourceId=\"1\""})},
                          {Resource(1, 20000)});
        };
        // Measures the document without padding first. The name appears once in it, so each byte
        // of padding adds exactly one byte, and size - base reaches the size wanted.
        f.Write(make(0));
        const int base = f.RunnerDocument(*f.mRunner, 0, "Alice").mBytes.size();
        // Padding can only lengthen the document, so the wanted size has to be above the base.
        QVERIFY(size > base);
        f.Write(make(size - base));
    }
    const sDocument document = f.RunnerDocument(*f.mRunner, 0, "Alice");
    QVERIFY(!document.mFailed);
    QCOMPARE(document.mChunkSizes, chunks);
    QCOMPARE(document.mLastIndex, chunks.size() - 1);

    // The whole-file reply chunks the file the same way.
    const sDocument whole = f.FullFile(*f.mRunner);
    QVERIFY(!whole.mFailed);
    QFile file(f.mPath);
    if (size <= 0) {
        QCOMPARE(whole.mChunkSizes, QList<int>{0});
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(whole.mBytes, file.readAll());
        // The file differs slightly in size from the runner's document because of the tag
        // indentation, so its last index is worked out from its own size: 32000 bytes give 0 and
        // 32001 give 1.
        QCOMPARE(whole.mLastIndex, int((file.size() - 1) / 32000));
    }
}

void tst_CCRunner::sceneListItems_data()
{
    QTest::addColumn<QString>("list");
    // Counted from 0, so the value 4 stands for 5 in the lists.
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // The range covers 3 and 4 only, whereas "4-6" below does include 5.
    QTest::newRow("3-5 excludes 5") << "3-5" << 4 << "" << false;
    QTest::newRow("5") << "5" << 4 << "" << true;
    QTest::newRow("4-6") << "4-6" << 4 << "" << true;
    QTest::newRow("1-9") << "1-9" << 4 << "" << true;
    QTest::newRow("later item of a list") << "1, 2,5" << 4 << "" << true;
    QTest::newRow("no item matches") << "1,2,7-9" << 4 << "" << false;
    // Quoted items are compared with the scene's name, not its number.
    QTest::newRow("wildcard Intro*") << "\"Intro*\"" << 4 << "Intro 2" << true;
    QTest::newRow("wildcard is case-sensitive") << "\"Intro*\"" << 4 << "intro" << false;
    QTest::newRow("wildcard matches the whole name") << "\"Intro\"" << 4 << "Intro 2" << false;
    // An unreadable number has to count as no match and must not wrap round to some valid scene.
    QTest::newRow("number too large for an int") << "99999999999" << 4 << "" << false;
    // 0xFFFF is the value for having no current scene, so no number range may match it.
    QTest::newRow("no scene current") << "1-9" << 0xFFFF << "" << false;
}

void tst_CCRunner::sceneListItems()
{
    QFETCH(QString, list);
    QFETCH(int, scene);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    // The function is static, so neither a thread nor a file is needed here.
    QCOMPARE(cReplyWorkerThread::SceneInSceneString(list, scene, name.toStdString()), matches);
}

void tst_CCRunner::sceneChangeNotifiesChangedSelections()
{
    cWorkerFixture f(0);
    std::unique_ptr<cProbeObject> late(new cProbeObject("CC Runner C", 0));
    // A follows scene 1 and B scene 2 (the file counts from 1); Alice always
    // gets Fixed; Carol's layout exists only on scene 2.
    f.Write(Config({Layout("A", "desktop=\"1\" users=\"Bob\" scenes=\"1\""),
                    Layout("B", "desktop=\"1\" users=\"Bob\" scenes=\"2\""),
                    Layout("Fixed", "desktop=\"1\" users=\"Alice\" allScenes=\"1\""),
                    Layout("C", "desktop=\"1\" users=\"Carol\" scenes=\"2\"")},
                   {}));
    // These three requests set the starting record: A for Bob, Fixed for Alice and nothing for
    // Carol.
    QCOMPARE(LayoutNames(f.RunnerDocument(*f.mRunner, 0, "Bob").mBytes), QStringList{"A"});
    QCOMPARE(LayoutNames(f.RunnerDocument(*f.mOther, 0, "Alice").mBytes), QStringList{"Fixed"});
    QCOMPARE(LayoutNames(f.RunnerDocument(*late, 0, "Carol").mBytes), QStringList{});

    auto runner = [](cProbeObject& probe, const std::string& user) {
        sRunnerInformItem item;
        item.mConnectionId = LOCAL_CONNECTION;
        item.mHandle = probe.GetHandle();
        item.mDeviceType = 0;
        item.mUserName = user;
        return item;
    };
    const std::list<sRunnerInformItem> runners = {runner(*f.mRunner, "Bob"), runner(*f.mOther, "Alice"),
                                                  runner(*late, "Carol")};
    // Scene 1 is "2" in the file. Bob's selection moves from A to B and Carol's from nothing to C,
    // while Alice keeps Fixed and must not be told.
    f.mWorker->SetCurrentSceneNumberAndName(1, "Second", runners, 4321);
    // Number and name are readable as soon as the call returns, before the worker is known to have
    // evaluated the change.
    QCOMPARE(f.mWorker->GetCurrentSceneNumber(), UWORD(1));
    QCOMPARE(f.mWorker->GetCurrentSceneName(), std::string("Second"));
    // A whole-file reply queued behind the change marks its end.
    QVERIFY(!f.FullFile(*f.mMarker).mFailed);
    Poll();
    QCOMPARE(SceneNotices(*f.mRunner), 1);
    QCOMPARE(SceneNotices(*f.mOther), 0);
    QCOMPARE(SceneNotices(*late), 1);

    // The record changes only when a runner asks again.
    f.mWorker->SetCurrentSceneNumberAndName(1, "Second", runners, 4321);
    // The scene is the same as before, but Bob's record still says A and Carol's is still empty,
    // so both are told again.
    QVERIFY(!f.FullFile(*f.mMarker).mFailed);
    Poll();
    QCOMPARE(SceneNotices(*f.mRunner), 1);
    QCOMPARE(SceneNotices(*late), 1);
    // Asking again updates Bob's record to B, so the next evaluation finds no difference for him.
    f.RunnerDocument(*f.mRunner, 0, "Bob");
    f.mWorker->SetCurrentSceneNumberAndName(1, "Second", runners, 4321);
    QVERIFY(!f.FullFile(*f.mMarker).mFailed);
    Poll();
    QCOMPARE(SceneNotices(*f.mRunner), 0);
    {
        // The notice comes from the server's handle.
        f.mWorker->SetCurrentSceneNumberAndName(0, "First", runners, 4321);
        QVERIFY(!f.FullFile(*f.mMarker).mFailed);
        Poll();
        // Checks the number of messages of any kind, so that front() is the notice and nothing
        // else.
        QCOMPARE(int(f.mRunner->mReceived.size()), 1);
        QCOMPARE(f.mRunner->mReceived.front().mSource, UWORD(4321));
        f.mRunner->mReceived.clear();
    }
    late.reset();
}

void tst_CCRunner::emptiedFileLeavesNoLayoutRecord()
{
    cWorkerFixture f(0);
    // Matches Bob on all scenes, so the scene change itself cannot alter his selection.
    f.Write(Config({Layout("A", "desktop=\"1\" users=\"Bob\" allScenes=\"1\"")}, {}));
    QCOMPARE(LayoutNames(f.RunnerDocument(*f.mRunner, 0, "Bob").mBytes), QStringList{"A"});
    // An empty configuration gives the runner no layout; a scene change
    // then changes nothing it holds.
    f.Write(QByteArray());
    const sDocument empty = f.RunnerDocument(*f.mRunner, 0, "Bob");
    QVERIFY(!empty.mFailed);
    // The answer is a single empty chunk, without even the document's header.
    QCOMPARE(empty.mBytes, QByteArray());
    sRunnerInformItem bob;
    bob.mConnectionId = LOCAL_CONNECTION;
    bob.mHandle = f.mRunner->GetHandle();
    bob.mUserName = "Bob";
    f.mWorker->SetCurrentSceneNumberAndName(1, "Second", {bob}, 4321);
    QVERIFY(!f.FullFile(*f.mMarker).mFailed);
    Poll();
    // If the record still named A, the empty selection would differ from it and a notice would be
    // sent.
    QCOMPARE(SceneNotices(*f.mRunner), 0);
}

void tst_CCRunner::queuedSceneChangesAreEvaluatedOnce()
{
    // Three changes queued before the thread runs: only the last stays.
    cWorkerFixture f(0, false);
    // The layout matches on every scene and the runner's record is empty,
    // so each evaluation would notify.
    f.Write(Config({Layout("A", "desktop=\"1\" " + EVERYONE)}, {}));
    sRunnerInformItem runner;
    runner.mHandle = f.mRunner->GetHandle();
    runner.mUserName = "Bob";
    f.mWorker->SetCurrentSceneNumberAndName(3, "Three", {runner}, 1);
    f.mWorker->SetCurrentSceneNumberAndName(5, "Five", {runner}, 1);
    f.mWorker->SetCurrentSceneNumberAndName(8, "Nine", {runner}, 1);
    // Started only now, so that all three changes are waiting when the worker first looks at its
    // queue.
    f.mWorker->start();
    QVERIFY(!f.FullFile(*f.mMarker).mFailed);
    Poll();
    // Evaluating each of the three would have given three notices, since the runner never asked
    // for a document in between.
    QCOMPARE(SceneNotices(*f.mRunner), 1);
    QCOMPARE(f.mWorker->GetCurrentSceneName(), std::string("Nine"));
}

ZRM_TEST_MAIN(tst_CCRunner)

} // namespace ZRM_TOPIC

#include "tst_ccrunner.moc"
