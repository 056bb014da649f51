// Scenes in configuration archives through the manager object on the
// application's own start-up, offline against the in-process unit core:
// what a save puts in the archive, a save beside a busy unit, damaged
// scene files in a restored archive, uploads the unit cannot store (and the
// preset list that reads their files afterwards), and the
// round trip that gives the same scene files back.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PEQTestSupport.h"
#include "PageTestSupport.h"
#include "ReadOnlyMount.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "TraceRecorder.h"
#include "TBNetTestSupport.h"
#include "cArchiveManager.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cScene.h"
#include "cSceneUploaderDownloader.h"
#include "log/cEventLogItem.h"
#include "scenes/cSceneManagerBackend.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
// Input 1's level on the unit's mixer.
constexpr int INPUT_1_LEVEL = 0x7000;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray Word(int value)
{
    return QByteArray() + char((value >> 8) & 0xFF) + char(value & 0xFF);
}

// The scene files of an archive (name to bytes), from its unpacked copy.
QMap<QString, QByteArray> SceneFilesOf(const QString& cfgPath)
{
    QMap<QString, QByteArray> files;
    QTemporaryDir dir;
    if (!cArchiveManager::Extract(cfgPath, dir.path()))
        return files;
    const QDir archive(dir.filePath("archive"));
    for (const QString& name : archive.entryList(QStringList() << "*.dat", QDir::Files))
        files[name] = ReadFile(archive.filePath(name));
    return files;
}

// A ustar archive up to the end of the entry named name, without the end
// of archive; empty when no entry has that name.
QByteArray TarCutAfter(const QByteArray& tar, const QByteArray& name)
{
    for (int at = 0; at + 512 <= tar.size();) {
        const QByteArray entry = tar.mid(at, 100).constData();
        const qint64 size = tar.mid(at + 124, 12).trimmed().toLongLong(nullptr, 8);
        at += 512 + int((size + 511) / 512 * 512);
        if (entry == name)
            return tar.left(at);
    }
    return QByteArray();
}

// data as one whole gzip stream at path.
bool WriteGzip(const QString& path, const QByteArray& data)
{
    QProcess gzip;
    gzip.start("gzip", QStringList() << "-c" << "-n");
    if (!gzip.waitForStarted(WAIT_MS))
        return false;
    gzip.write(data);
    gzip.closeWriteChannel();
    return gzip.waitForFinished(WAIT_MS) && gzip.exitStatus() == QProcess::NormalExit && gzip.exitCode() == 0
        && WriteFile(path, gzip.readAllStandardOutput());
}

// A unit scene file's bytes read whole and cleanly.
bool IsWholeSceneFile(const QByteArray& bytes, cUnitScene& scene)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return scene.Read(buffer) && buffer.atEnd();
}
} // namespace

class tst_SceneArchive : public QObject
{
    Q_OBJECT
public:
    explicit tst_SceneArchive(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cUnitSceneManager* UnitScenes() const
    {
        cKVBox* box = Manager()->UnitCore();
        return box ? box->GetUnitSceneManager() : nullptr;
    }
    // Sends a request from the test's client to the unit's scene manager
    // (under the dispatch lock, which the caller may hold already).
    void Request(UWORD method, const QByteArray& payload)
    {
        cSyscallPollLocker lock;
        cTBNetMessage m(UWORD(payload.size()));
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = UnitScenes()->GetHandle();
        m.mSource = mClient->GetHandle();
        m.mMethod = method;
        SyscallSendMessage(m);
    }
    int Replies()
    {
        cSyscallPollLocker lock;
        int replies = 0;
        for (const cTBNetMessage& m : mClient->mReceived)
            replies += m.mMethod == M_REPLY_OK || m.mMethod == M_REPLY_FAIL;
        return replies;
    }
    // A request the unit answers, and its answer.
    void Answered(UWORD method, const QByteArray& payload)
    {
        const int before = Replies();
        Request(method, payload);
        QTRY_COMPARE_WITH_TIMEOUT(Replies(), before + 1, WAIT_MS);
    }
    bool UnitIdle() const
    {
        cSyscallPollLocker lock;
        return UnitScenes()->IsIdle();
    }
    void Store(int scene) { Answered(258, Word(scene)); }
    // A whole scene named "Client" uploaded by the test's client into
    // scene, and its header asked for, which the unit answers once it
    // has taken the upload.
    void UploadFromClient(int scene)
    {
        {
            cSyscallPollLocker lock;
            cUnitScene client;
            client.mHeader.SetName("Client");
            cSceneUploaderDownloader(client).SendScene(LOCAL_CONNECTION, UnitScenes()->GetHandle(), UWORD(scene),
                                                       mClient->GetHandle());
        }
        Answered(260, Word(scene));
    }
    QByteArray UnitFile(int scene) const { return ReadFile(cUnitSceneStorageManager::SceneFilePath(UWORD(scene))); }
    // Saves to path and waits for the end; the main dialog's messages.
    QStringList Save(const QString& path)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(UnitIdle(), WAIT_MS); }();
        QSignalSpy dialogs(Manager(), &cSystemManager::showMainDialogSignal);
        Manager()->writeConfig(QUrl::fromLocalFile(path));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS); }();
        QStringList texts;
        for (const QList<QVariant>& d : dialogs)
            texts << d.at(0).toString();
        return texts;
    }
    QStringList Restore(const QString& path)
    {
        QSignalSpy dialogs(Manager(), &cSystemManager::showMainDialogSignal);
        Manager()->restoreConfig(QUrl::fromLocalFile(path));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS); }();
        // What the restore queued is worked through before a later answer;
        // the current settings it sent are then recalled.
        Answered(260, Word(0));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(UnitIdle(), WAIT_MS); }();
        QStringList texts;
        for (const QList<QVariant>& d : dialogs)
            texts << d.at(0).toString();
        return texts;
    }

    // Every preset deleted on the unit, so that only what a test stores
    // is there.
    void DeleteEveryPreset()
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(UnitIdle(), WAIT_MS); }();
        const int before = Replies();
        {
            cSyscallPollLocker lock;
            for (int scene = 0; scene < 500; ++scene)
                Request(259, Word(scene));
        }
        [&] { QTRY_COMPARE_WITH_TIMEOUT(Replies(), before + 500, WAIT_MS); }();
    }
    // The error rows of the manager's Logs lists not among before, once a
    // notification traced now has reached its own list (the rows come in
    // order; offline the in-process unit's rows are in that list too, and
    // the trace recorder sees what its event log gets); the texts.
    QStringList NewErrorRows(const QSet<QObject*>& before)
    {
        const QString marker = QStringLiteral("Scene archive test mark %1").arg(++mMarks);
        TRACE_NOTIF("%s", qPrintable(marker));
        const auto has = [&](const QList<QObject*>& list) {
            for (QObject* entry : list)
                if (static_cast<cEventLogItem*>(entry)->text().contains(marker))
                    return true;
            return false;
        };
        [&] { QTRY_VERIFY_WITH_TIMEOUT(has(Manager()->eventLogLocal()), WAIT_MS); }();
        QStringList rows;
        for (QObject* entry : Manager()->eventLogLocal() + Manager()->eventLogUnit()) {
            auto* item = static_cast<cEventLogItem*>(entry);
            if (!before.contains(entry) && item->error())
                rows << (item->isUnitEvent() ? "[unit] " : "[manager] ") + item->text();
        }
        return rows;
    }
    // The rows of the Logs lists not among before holding text, none of
    // them an error row.
    int NewRows(const QSet<QObject*>& before, const QString& text)
    {
        int rows = 0;
        for (QObject* entry : Manager()->eventLogLocal() + Manager()->eventLogUnit()) {
            auto* item = static_cast<cEventLogItem*>(entry);
            if (before.contains(entry) || !item->text().contains(text))
                continue;
            ++rows;
            if (item->error())
                return -1;
        }
        return rows;
    }
    QSet<QObject*> LogEntries() const
    {
        const QList<QObject*> all = Manager()->eventLogLocal() + Manager()->eventLogUnit();
        return QSet<QObject*>(all.begin(), all.end());
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cProbeObject> mClient;
    int mMarks = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(UnitScenes());
        cSyscallPollLocker lock;
        mClient.reset(new cProbeObject("Scene Archive Test Client", 4));
    }
    void cleanupTestCase()
    {
        {
            cSyscallPollLocker lock;
            mClient.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // The current settings and all 500 scenes, each a whole scene file;
    // those the unit holds are its own files byte for byte.
    void saveCarriesEveryScene()
    {
        Store(0);
        Store(41);
        Store(499);
        Answered(268, Word(41) + QByteArray("Lecture\0", 8));
        QTemporaryDir out;
        QCOMPARE(Save(out.filePath("scenes")), QStringList());
        const QString cfg = out.filePath("scenes.cfg");

        QProcess tar;
        tar.start("tar", QStringList() << "-tzf" << cfg);
        QVERIFY(tar.waitForFinished(60000));
        QCOMPARE(tar.exitCode(), 0);
        QStringList listed = QString::fromLatin1(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        listed.sort();
        QStringList expected{"archive/CurrentSettings.dat", "archive/Mixer.cfg", "archive/Version.txt"};
        for (int n = 1; n <= 500; ++n)
            expected << QString("archive/Scene%1.dat").arg(n);
        expected.sort();
        QCOMPARE(listed, expected);

        const QMap<QString, QByteArray> files = SceneFilesOf(cfg);
        QCOMPARE(files.size(), 501);
        for (auto it = files.begin(); it != files.end(); ++it) {
            cUnitScene scene;
            QVERIFY2(IsWholeSceneFile(it.value(), scene), qPrintable(it.key()));
        }
        for (int scene : {0, 41, 499}) {
            const QByteArray unit = UnitFile(scene);
            QVERIFY(!unit.isEmpty());
            QCOMPARE(files.value(QString("Scene%1.dat").arg(scene + 1)), unit);
        }
        cUnitScene lecture;
        QVERIFY(IsWholeSceneFile(files.value("Scene42.dat"), lecture));
        QCOMPARE(QString(lecture.mHeader.GetName()), QString("Lecture"));
        QVERIFY(lecture.mData.GetLength() > 0);
        cUnitScene settings;
        QVERIFY(IsWholeSceneFile(files.value("CurrentSettings.dat"), settings));
        QVERIFY(settings.mData.GetLength() > 0);
        cUnitScene empty;
        QVERIFY(IsWholeSceneFile(files.value("Scene2.dat"), empty));
        QCOMPARE(empty.mData.GetLength(), ULONG(0));
    }

    // The unit is busy when the archiver asks for the current settings:
    // with an add waiting for an object that answers only when told, or
    // with a run of recalls asked for just before. The download waits its
    // turn and the save goes through; the old file is replaced.
    void busyUnitSaves_data()
    {
        QTest::addColumn<bool>("recalls");
        QTest::newRow("an add waiting for its object") << false;
        QTest::newRow("a run of recalls") << true;
    }
    void busyUnitSaves()
    {
        QFETCH(bool, recalls);
        if (recalls) {
            Store(1);
            Store(2);
        }
        QTemporaryDir out;
        const QByteArray old("yesterday's configuration");
        QVERIFY(WriteFile(out.filePath("conf.cfg"), old));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(UnitIdle(), WAIT_MS); }();
        const int before = Replies();
        QSignalSpy dialogs(Manager(), &cSystemManager::showMainDialogSignal);
        std::unique_ptr<cProbeObject> slow;
        {
            // Queued ahead of the archiver's look-up, so the download
            // arrives while the unit works.
            cSyscallPollLocker lock;
            if (recalls) {
                for (int i = 0; i < 6; ++i)
                    Request(0x1000, Word(1 + i % 2));
            } else {
                slow.reset(new cProbeObject("Scene Archive Slow Object", 1));
                Request(256, Word(3) + QByteArray("Scene Archive Slow Object") + '\0');
            }
            Manager()->writeConfig(QUrl::fromLocalFile(out.filePath("conf")));
        }
        if (!recalls) {
            // The download waits behind the add until the object answers.
            QTRY_COMPARE_WITH_TIMEOUT(
                [&] {
                    cSyscallPollLocker lock;
                    return UnitScenes()->GetWaitingRequests();
                }(),
                size_t(1), WAIT_MS);
            QVERIFY(Manager()->isBusy());
            cSyscallPollLocker lock;
            cTBNetMessage refusal(0);
            refusal.mConnectionId = LOCAL_CONNECTION;
            refusal.mDestination = UnitScenes()->GetHandle();
            refusal.mSource = slow->GetHandle();
            refusal.mMethod = M_REPLY_FAIL;
            gRegistryRouter->PostLocalMessage(refusal);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QCOMPARE(dialogs.count(), 0);
        const QMap<QString, QByteArray> files = SceneFilesOf(out.filePath("conf.cfg"));
        QCOMPARE(files.size(), 501);
        if (recalls) {
            // The recalls all ran before the settings were read.
            cSyscallPollLocker lock;
            QCOMPARE(UnitScenes()->GetCurrentScene(), UWORD(2));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Replies(), before + 1, WAIT_MS);
        }
        cSyscallPollLocker lock;
        slow.reset();
    }

    // Damaged scene files in an archive are refused one by one: the unit
    // keeps those scenes, and the one whose file is missing, the rest is
    // restored, and the restore says what it restored and what not.
    void damagedSceneFilesAreRefused()
    {
        Store(0);
        Store(1);
        Store(2);
        Store(3);
        Answered(268, Word(0) + QByteArray("Zero\0", 5));
        Answered(268, Word(1) + QByteArray("One\0", 4));
        QTemporaryDir work;
        QCOMPARE(Save(work.filePath("A")), QStringList());
        const QByteArray zero = UnitFile(0), one = UnitFile(1), two = UnitFile(2), three = UnitFile(3);

        QVERIFY(cArchiveManager::Extract(work.filePath("A.cfg"), work.filePath("unpacked")));
        const QString folder = work.filePath("unpacked/archive");
        QByteArray scene2 = ReadFile(folder + "/Scene2.dat");
        scene2[0] = 2;
        QVERIFY(WriteFile(folder + "/Scene2.dat", scene2));
        QByteArray scene3 = ReadFile(folder + "/Scene3.dat");
        scene3.replace(1 + 326 + 26916 + 1, 4, QByteArray("\x00\x07\xA1\x20", 4));
        QVERIFY(WriteFile(folder + "/Scene3.dat", scene3));
        const QByteArray scene4 = ReadFile(folder + "/Scene4.dat");
        QVERIFY(WriteFile(folder + "/Scene4.dat", scene4.left(scene4.size() / 2)));
        QVERIFY(QFile::remove(folder + "/Scene1.dat"));
        QVERIFY(cArchiveManager::ArchiveDirectory(folder, work.filePath("B.tar"), cArchiveManager::COMPRESSION_GZIP));

        QCOMPARE(Restore(work.filePath("B.tar.gz")),
                 QStringList() << "Configuration partly restored: the current settings, zones and input pairs were "
                                  "restored; presets 2-4 not sent: the archive's file is not a whole scene file");
        QCOMPARE(UnitFile(0), zero); // no file in the archive: kept
        QCOMPARE(UnitFile(1), one);  // never Scene1.dat's contents
        QCOMPARE(UnitFile(2), two);
        QCOMPARE(UnitFile(3), three);
        QCOMPARE(QString::fromStdString(UnitScenes()->GetSceneName(1)), QString("One"));
    }

    // A preset whose file on the unit is damaged is left out of the save,
    // which keeps everything else and says which presets it left out and
    // why, in the dialog and a plain Logs row (the save worked: no error
    // row, no red mark). The user then stores the preset again; a restore
    // of the archive puts the saved presets back and keeps that one as it
    // is on the unit, saying so in one plain row.
    void saveLeavesOutDamagedPresets_data()
    {
        QTest::addColumn<QList<int>>("damaged");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("kept");
        QTest::newRow("preset 3 cut short")
            << QList<int>{2} << "Configuration saved without preset 3: its file on the unit is damaged"
            << "Restore: preset 3 left as it is on the unit";
        QTest::newRow("presets 3 and 9")
            << QList<int>{2, 8} << "Configuration saved without presets 3 and 9: their files on the unit are damaged"
            << "Restore: presets 3 and 9 left as they are on the unit";
    }
    void saveLeavesOutDamagedPresets()
    {
        QFETCH(QList<int>, damaged);
        QFETCH(QString, told);
        QFETCH(QString, kept);
        DeleteEveryPreset();
        for (int scene : damaged)
            Store(scene);
        for (int scene : {0, 20, 499})
            Store(scene);
        Answered(268, Word(20) + QByteArray("Whole\0", 6));
        QMap<int, QByteArray> whole;
        for (int scene : {0, 20, 499})
            whole[scene] = UnitFile(scene);
        for (int scene : damaged) {
            QFile file(cUnitSceneStorageManager::SceneFilePath(UWORD(scene)));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() / 2));
        }
        // The unit tells each damage once, when it first reads the file:
        // a real failure, told before the save starts.
        for (int scene : damaged)
            Answered(260, Word(scene));
        NewErrorRows(LogEntries());

        QTemporaryDir out;
        QSet<QObject*> before = LogEntries();
        QSignalSpy redMarks(Manager(), &cSystemManager::errorOccurred);
        QCOMPARE(Save(out.filePath("conf")), QStringList() << told);
        QCOMPARE(NewErrorRows(before), QStringList());
        QCOMPARE(redMarks.count(), 0);
        QCOMPARE(NewRows(before, told), 1);
        const QString cfg = out.filePath("conf.cfg");
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList() << "conf.cfg");
        const QMap<QString, QByteArray> files = SceneFilesOf(cfg);
        QCOMPARE(files.size(), 501 - damaged.size());
        QVERIFY(files.contains("CurrentSettings.dat"));
        for (int n = 1; n <= 500; ++n)
            QVERIFY2(files.contains(QString("Scene%1.dat").arg(n)) == !damaged.contains(n - 1), qPrintable(QString::number(n)));
        for (auto it = whole.cbegin(); it != whole.cend(); ++it)
            QCOMPARE(files.value(QString("Scene%1.dat").arg(it.key() + 1)), it.value());
        {
            QTemporaryDir unpacked;
            QVERIFY(cArchiveManager::Extract(cfg, unpacked.path()));
            QVERIFY(ReadFile(unpacked.filePath("archive/Mixer.cfg")).startsWith("MixerConfigV1"));
            QVERIFY(QFile::exists(unpacked.filePath("archive/Version.txt")));
        }

        // Changed after the save: the restore puts the saved presets back.
        // The damaged presets are stored whole again, and stay so.
        Answered(268, Word(20) + QByteArray("Changed\0", 8));
        Answered(259, Word(499));
        QMap<int, QByteArray> mended;
        for (int scene : damaged) {
            Store(scene);
            mended[scene] = UnitFile(scene);
            QVERIFY(!mended[scene].isEmpty());
        }
        before = LogEntries();
        QCOMPARE(Restore(cfg), QStringList());
        for (auto it = whole.cbegin(); it != whole.cend(); ++it)
            QCOMPARE(UnitFile(it.key()), it.value());
        QCOMPARE(QString::fromStdString(UnitScenes()->GetSceneName(20)), QString("Whole"));
        for (auto it = mended.cbegin(); it != mended.cend(); ++it)
            QCOMPARE(UnitFile(it.key()), it.value());
        QCOMPARE(NewErrorRows(before), QStringList());
        QCOMPARE(NewRows(before, kept), 1);
    }

    // A save writes a file for every preset, so a preset the archive holds
    // no file for is one it left out, or one lost since: whatever the
    // record of left-out presets says (a folder in its place, past its
    // bound, a garbage line, nothing), or a tar that stops at an entry's
    // boundary inside a whole gzip stream, the restore keeps the preset
    // the user stored since as it is on the unit and says so in one plain
    // row; nothing failed.
    void presetsWithoutFileAreKept_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("told");
        const QString three = "Restore: preset 3 left as it is on the unit: the configuration file holds no copy of it";
        QTest::newRow("record a folder") << "folder" << three + " (its list of the presets its save left out cannot "
                                                                "be read)";
        QTest::newRow("record past its bound")
            << "bound" << three + " (its list of the presets its save left out cannot be read)";
        QTest::newRow("record a garbage line") << "garbage" << three;
        QTest::newRow("record empty") << "empty" << three;
        QTest::newRow("tar cut after preset 2")
            << "cut" << "Restore: presets 3-500 left as they are on the unit: the configuration file holds no copy "
                        "of them";
    }
    void presetsWithoutFileAreKept()
    {
        QFETCH(QString, form);
        QFETCH(QString, told);
        DeleteEveryPreset();
        Store(0);
        Store(2);
        Answered(268, Word(2) + QByteArray("Three\0", 6));
        const QByteArray one = UnitFile(0);
        QTemporaryDir work;
        QCOMPARE(Save(work.filePath("A")), QStringList());
        QVERIFY(cArchiveManager::Extract(work.filePath("A.cfg"), work.filePath("unpacked")));
        const QString archive = work.filePath("unpacked/archive");
        const QString restored = work.filePath("B.tar.gz");
        if (form == "cut") {
            // Every entry whole up to Scene2.dat, and not one block after
            // it: no end of archive.
            QStringList names{"Version.txt", "Mixer.cfg", "CurrentSettings.dat", "Scene1.dat", "Scene2.dat"};
            for (int n = 3; n <= 500; ++n)
                names << QString("Scene%1.dat").arg(n);
            QStringList paths, entries;
            qint64 total = 0;
            for (const QString& name : names) {
                paths << archive + "/" + name;
                entries << "archive/" + name;
                total += QFileInfo(paths.last()).size();
            }
            QVERIFY(cArchiveManager::Archive(paths, total, entries, work.filePath("whole.tar"),
                                             cArchiveManager::COMPRESSION_NONE));
            const QByteArray cut = TarCutAfter(ReadFile(work.filePath("whole.tar")), "archive/Scene2.dat");
            QVERIFY(!cut.isEmpty());
            QVERIFY(WriteGzip(restored, cut));
        } else {
            QVERIFY(QFile::remove(archive + "/Scene3.dat"));
            const QByteArray line = "3\tits file on the unit was damaged\n";
            if (form == "folder") {
                QVERIFY(QDir().mkpath(archive + "/LeftOut.txt"));
                QVERIFY(WriteFile(archive + "/LeftOut.txt/lines", line));
            } else if (form == "bound") {
                QVERIFY(WriteFile(archive + "/LeftOut.txt", QByteArray(70 * 1024, '\n') + line));
            } else {
                QVERIFY(WriteFile(archive + "/LeftOut.txt", form == "garbage" ? "\x7f\x01 no preset here\n" : ""));
            }
            QVERIFY(cArchiveManager::ArchiveDirectory(archive, work.filePath("B.tar"),
                                                      cArchiveManager::COMPRESSION_GZIP));
        }

        Answered(268, Word(2) + QByteArray("Changed\0", 8));
        Answered(268, Word(0) + QByteArray("Changed\0", 8));
        const QByteArray three = UnitFile(2);
        const QSet<QObject*> before = LogEntries();
        QCOMPARE(Restore(restored), QStringList());
        QCOMPARE(UnitFile(2), three);
        QCOMPARE(QString::fromStdString(UnitScenes()->GetSceneName(2)), QString("Changed"));
        QCOMPARE(UnitFile(0), one);
        QCOMPARE(NewErrorRows(before), QStringList());
        QCOMPARE(NewRows(before, told), 1);
        QCOMPARE(NewRows(before, "left as"), 1);
    }

    // A restore into a unit whose Scenes folder and preset files take no
    // write is told once, in the restoring manager's Logs: one row per
    // cause, naming its presets in runs whatever order they came in, in
    // the user's words (no file's path, no system error's text); the
    // dialog gives the same causes. The unit passes each cause on with the
    // refusal and logs none of them itself. Ten presets the archive holds
    // have a read-only file on the unit, two have none (the folder takes
    // no new file), two it holds none of are not deleted; the numbers
    // without a preset add nothing, and nothing is written for them once
    // the folder takes files again. The current settings, which live in no
    // preset file, are restored all the same (input 1's level is the
    // file's again): the dialog says what was restored before what was
    // not, and a plain row says it too.
    void refusedRestoreIsToldOncePerCause()
    {
        DeleteEveryPreset();
        for (int scene = 0; scene < 12; ++scene)
            Store(scene);
        // One client sets the level, another watches what the unit holds.
        std::unique_ptr<cPEQObserver> observer, setter;
        {
            cSyscallPollLocker lock;
            observer = std::make_unique<cPEQObserver>("Scene Archive Level Observer");
            setter = std::make_unique<cPEQObserver>("Scene Archive Level Setter");
        }
        const auto level = [&] {
            const QList<int> values = observer->received(INPUT_1_LEVEL);
            return values.isEmpty() ? -1 : values.last();
        };
        observer->subscribe(QStringLiteral("Mixer"), INPUT_1_LEVEL);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        setter->setUWORD(QStringLiteral("Mixer"), INPUT_1_LEVEL, 0x7800);
        QTRY_COMPARE_WITH_TIMEOUT(level(), 0x7800, WAIT_MS);
        QTemporaryDir out;
        QCOMPARE(Save(out.filePath("A")), QStringList());
        setter->setUWORD(QStringLiteral("Mixer"), INPUT_1_LEVEL, 0x6000);
        QTRY_COMPARE_WITH_TIMEOUT(level(), 0x6000, WAIT_MS);
        Answered(259, Word(3));
        Answered(259, Word(11));
        Store(12);
        Store(13);
        const QString scenes = QFileInfo(cUnitSceneStorageManager::SceneFilePath(0)).path();
        const QSet<QObject*> before = LogEntries();
        QStringList texts;
        {
            // The folder first: it binds its files writable, and each
            // preset's file is then held read-only over that.
            cReadOnlyMount folder(scenes);
            QVERIFY2(folder.Holds(), folder.Why());
            std::vector<std::unique_ptr<cReadOnlyMount>> files;
            for (int scene = 0; scene < 12; ++scene) {
                if (scene == 3 || scene == 11)
                    continue;
                files.emplace_back(new cReadOnlyMount(cUnitSceneStorageManager::SceneFilePath(UWORD(scene))));
                QVERIFY2(files.back()->Holds(), files.back()->Why());
            }
            texts = Restore(out.filePath("A.cfg"));
            while (!files.empty())
                files.pop_back();
        }
        // An upload stored on the restore's connection ends the unit's run
        // of refusals, which it tells then.
        UploadFromClient(99);
        const QStringList rows = NewErrorRows(before);
        const QString all = "dialog:\n" + texts.join('\n') + "\nrows:\n" + rows.join('\n');
        const QStringList causes{
            "presets 1-3 and 5-11 not stored: the unit cannot replace their files (they are read-only)",
            "presets 4 and 12 not stored: the unit cannot write its Scenes folder",
            "presets 13 and 14 not deleted: the unit cannot delete their files"};
        QVERIFY2(rows.size() == causes.size(), qPrintable(all));
        for (int i = 0; i < causes.size(); ++i)
            QVERIFY2(rows.at(i).startsWith("[manager] ") && rows.at(i).contains("Restore: " + causes.at(i)),
                     qPrintable(all));
        const QString restored = "Configuration partly restored: the current settings, zones and input pairs were "
                                 "restored";
        QCOMPARE(texts, QStringList() << restored + "; " + causes.join("; "));
        QCOMPARE(NewRows(before, restored), 1);
        QTRY_COMPARE_WITH_TIMEOUT(level(), 0x7800, WAIT_MS);
        {
            cSyscallPollLocker lock;
            observer.reset();
            setter.reset();
        }
        QCOMPARE(QDir(scenes).entryList(QStringList() << "Scene *.dat", QDir::Files).size(), 13);

        // Writable again: the same restore writes the twelve presets,
        // deletes the two and the client's, and writes nothing for the
        // numbers without one.
        QCOMPARE(Restore(out.filePath("A.cfg")), QStringList());
        QCOMPARE(QDir(scenes).entryList(QStringList() << "Scene *.dat", QDir::Files).size(), 12);
    }

    // Save, change and delete scenes, restore, save again: the same scene
    // files.
    void roundTripGivesTheSameSceneFiles()
    {
        Store(10);
        Store(20);
        Answered(268, Word(10) + QByteArray("Ten\0", 4));
        QTemporaryDir out;
        QCOMPARE(Save(out.filePath("A")), QStringList());
        const QMap<QString, QByteArray> before = SceneFilesOf(out.filePath("A.cfg"));
        QCOMPARE(before.size(), 501);

        Answered(268, Word(10) + QByteArray("Changed\0", 8));
        Answered(259, Word(20));
        Store(30);
        Store(10);
        QCOMPARE(Restore(out.filePath("A.cfg")), QStringList());
        QCOMPARE(QString::fromStdString(UnitScenes()->GetSceneName(10)), QString("Ten"));

        QCOMPARE(Save(out.filePath("B")), QStringList());
        const QMap<QString, QByteArray> after = SceneFilesOf(out.filePath("B.cfg"));
        QCOMPARE(after.size(), 501);
        for (int n = 1; n <= 500; ++n) {
            const QString name = QString("Scene%1.dat").arg(n);
            QVERIFY2(after.value(name) == before.value(name), qPrintable(name));
        }
    }

    // An upload the unit cannot store (a folder stands where its file
    // goes) is not taken, even by the scene in memory, whose header equals
    // the one sent: the unit refuses the header request after it, so the
    // restore reports its failure.
    void droppedUploadFailsTheRestore_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("stored scene") << false;
        QTest::newRow("scene in memory") << true;
    }
    void droppedUploadFailsTheRestore()
    {
        QFETCH(bool, loaded);
        Store(5);
        Answered(268, Word(5) + QByteArray("Five\0", 5));
        QTemporaryDir out;
        QCOMPARE(Save(out.filePath("A")), QStringList());
        const QString blocked = cUnitSceneStorageManager::SceneFilePath(5);
        if (loaded) {
            Store(5); // in memory again, with the header the archive holds
            QVERIFY(QFile::remove(blocked));
        } else {
            Store(6); // scene 5 is no longer the one in memory
            Answered(259, Word(5));
        }
        QVERIFY(QDir().mkpath(blocked));
        const QStringList texts = Restore(out.filePath("A.cfg"));
        QVERIFY(QDir().rmdir(blocked));
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.at(0).startsWith("Configuration partly restored: the current settings, zones and input pairs "
                                        "were restored; preset 6 not stored: the unit cannot write the preset's file"),
                 qPrintable(texts.at(0)));
    }

    // Another client's upload runs all through the restore: the unit
    // refuses every upload the restore starts, drops their blocks and
    // keeps its scenes. Both sides tell it in a row each, whatever the
    // number of presets: the unit's names in runs the presets whose start
    // it refused, with the upload that runs, and the restore's names
    // exactly those presets (each refusal matched to its own scene); then
    // the restore fails.
    void restoreWhileAnotherClientUploads()
    {
        DeleteEveryPreset();
        for (int scene = 0; scene < 12; ++scene)
            Store(scene);
        Answered(268, Word(7) + QByteArray("Seven\0", 6));
        QTemporaryDir out;
        QCOMPARE(Save(out.filePath("A")), QStringList());
        Answered(268, Word(7) + QByteArray("Changed\0", 8));
        const QByteArray seven = UnitFile(7);

        cRecordingLogger logger;
        QSignalSpy dialogs(Manager(), &cSystemManager::showMainDialogSignal);
        // A start without blocks holds the unit's upload for the client;
        // started again now and then (its own start replaces it), it never
        // stays quiet long enough to be abandoned.
        Request(263, Word(450));
        Manager()->restoreConfig(QUrl::fromLocalFile(out.filePath("A.cfg")));
        QElapsedTimer waited;
        waited.start();
        while (Manager()->isBusy() && waited.elapsed() < 4 * WAIT_MS) {
            QTest::qWait(200);
            Request(263, Word(450));
        }
        QVERIFY(!Manager()->isBusy());
        // The client's upload goes in whole, which frees the unit's upload
        // again.
        UploadFromClient(450);
        QTRY_VERIFY_WITH_TIMEOUT(UnitIdle(), WAIT_MS);
        // The unit tells its run of refused starts once it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(logger.Contains(": an upload "), WAIT_MS);
        QStringList texts;
        for (const QList<QVariant>& d : dialogs)
            texts << d.at(0).toString();
        // The dialog names the cause (the presets are those the run named).
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.at(0).startsWith("Configuration partly restored: the zones and input pairs were restored; ")
                     && texts.at(0).endsWith("refused by the unit: another upload was running"),
                 qPrintable(texts.at(0)));
        QCOMPARE(UnitFile(7), seven);
        QCOMPARE(QString::fromStdString(UnitScenes()->GetSceneName(7)), QString("Changed"));

        QSet<int> refusedByUnit, namedByRestore;
        QStringList errors;
        int unitRows = 0, restoreRows = 0;
        for (const cRecordingLogger::sRecord& record : logger.Records()) {
            const QString text = QString::fromStdString(record.mText);
            // The client's own starts, each replacing its upload.
            if (record.mLevel != 2 || text.contains("upload into preset 451 abandoned"))
                continue;
            errors << text;
            if (text.contains(" refused") && text.contains(": an upload from handle")) {
                ++unitRows;
                refusedByUnit += PresetsNamed(text);
            }
            if (text.contains("Restore: ") && text.contains("refused by the unit: another upload was running")) {
                ++restoreRows;
                namedByRestore += PresetsNamed(text);
            }
        }
        const QString all = errors.join('\n');
        QVERIFY2(errors.size() <= 3, qPrintable(all));
        QVERIFY2(unitRows == 1 && restoreRows == 1, qPrintable(all));
        // Every preset the archive holds (no more: a number without one is
        // deleted, not uploaded) and the current settings.
        QSet<int> held{0xFFFF};
        for (int n = 1; n <= 12; ++n)
            held << n;
        QCOMPARE(refusedByUnit, held);
        QCOMPARE(namedByRestore, refusedByUnit);
    }

    // A restore whose uploads storage refuses ends incomplete and leaves
    // the unit's files whole; the manager's own preset list, which asks on
    // the restore's connection, reads them as stored when it fetches a
    // header again, not as damaged.
    void unstoredRestoreLeavesTheListWhole()
    {
        Store(7);
        Answered(268, Word(7) + QByteArray("Seven\0", 6));
        QTemporaryDir out;
        QCOMPARE(Save(out.filePath("A")), QStringList());
        const QByteArray seven = UnitFile(7);
        QStringList texts;
        {
            cReadOnlyMount readOnly(QFileInfo(cUnitSceneStorageManager::SceneFilePath(7)).path());
            QVERIFY2(readOnly.Holds(), readOnly.Why());
            texts = Restore(out.filePath("A.cfg"));
        }
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.at(0).startsWith("Configuration partly restored: the current settings, zones and input pairs "
                                        "were restored; ")
                     && texts.at(0).contains("not stored: the unit cannot write its Scenes folder"),
                 qPrintable(texts.at(0)));
        QCOMPARE(UnitFile(7), seven);
        // Renamed by another client: every list fetches the header again.
        Answered(268, Word(7) + QByteArray("Renamed\0", 8));
        cSceneBackend* row = Manager()->sceneManager()->sceneBackends()->at(7);
        QTRY_COMPARE_WITH_TIMEOUT(row->name(), QString("Renamed"), WAIT_MS);
        QVERIFY(!row->damaged());
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    QTemporaryDir unitData;
    cFileLocations::SetUnitDataRoot(unitData.path());
    return RunOnStartup<tst_SceneArchive>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_scenearchive.moc"
