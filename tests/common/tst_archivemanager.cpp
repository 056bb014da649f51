/*
 * Tests cArchiveManager by packing folders into tar archives, plain or compressed, and unpacking
 * them again. The tests build their input in a QTemporaryDir with WriteFile, call
 * ArchiveDirectory, Archive or Extract, and then judge the result from the disk with ReadFile and
 * Tree as well as from the returned bool. Archives that cArchiveManager would not write itself
 * come from the test data folder through ZRM_FINDTESTDATA. Failure cases check what is left on
 * disk, because a refused call must not damage or add files where it has no business.
 */
#include "cArchiveManager.h"
#include "FullVolume.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace ZRM_TOPIC
{

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table
// first, and the slot of the same name without the ending then runs once per row.
class tst_ArchiveManager : public QObject
{
    Q_OBJECT

private slots:
    void writesFolderAndExtractsIt();
    void completeSuffix_data();
    void completeSuffix();
    void unreadableFileKeepsHeaderAndRest();
    void refusedRequests();
    void emptyFolderGivesEmptyArchive();
    void refusingDiskKeepsNoCutArchive_data();
    void refusingDiskKeepsNoCutArchive();
    void hostileArchivesStayInTheirFolder_data();
    void hostileArchivesStayInTheirFolder();
    void privilegedModesAreNotRestored();
    void sizeCap_data();
    void sizeCap();
    void declaredHugeEntryIsRefusedBeforeItsData();
};

// Makes the missing parent folders too, so a test can name a nested path directly. A failing
// QVERIFY here marks the test as failed but returns only from this helper, so the calling test
// goes on.
static void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened reads as empty, the same as an empty file. The callers compare with
// non-empty content, so a missing file still shows up as a mismatch.
static QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every path below root, relative to it, sorted.
static QStringList Tree(const QString& root)
{
    QStringList paths;
    // Hidden and System bring in dot files and dangling links, which the default filter would pass
    // over. Links to folders are listed but not entered, because FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, so without sorting two listings of the same folder could
    // compare as different.
    paths.sort();
    return paths;
}

void tst_ArchiveManager::writesFolderAndExtractsIt()
{
    QTemporaryDir work;
    // Both folder names are chosen to be awkward: "tar.d" puts "tar" and a dot in the path ahead
    // of the file name, and "archive" is the name the entries must begin with.
    const QString source = work.filePath("tar.d/archive");
    // Larger than one 8192-byte chunk, not a multiple of it.
    QByteArray big(20000, '\0');
    // 20000 bytes make two full chunks of 8192 and a rest of 3616. Since 7 is odd, the pattern
    // runs through all 256 byte values, zero included, before it repeats.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    WriteFile(source + "/Version.txt", "1\nV1.03\n");
    WriteFile(source + "/Scenes/Scene1.dat", big);
    // Must be left out of the archive: the listing below has no entry for it.
    WriteFile(source + "/.hidden", "no");

    // The folders out/more do not exist yet, so ArchiveDirectory has to make them. The name asked
    // for ends in .tar, and the compression turns it into .tar.gz.
    const QString requested = work.filePath("tar.d/out/more/archived.tar");
    QVERIFY(cArchiveManager::ArchiveDirectory(source, requested, cArchiveManager::COMPRESSION_GZIP));
    const QString written = work.filePath("tar.d/out/more/archived.tar.gz");
    QVERIFY(QFileInfo::exists(written));
    QVERIFY(!QFileInfo::exists(requested));

    QProcess tar;
    // The system's tar serves as an independent reader, so an error shared by the writer and
    // Extract cannot hide. The test needs that program on the path.
    tar.start("tar", {"tzf", written});
    QVERIFY(tar.waitForFinished(60000));
    QCOMPARE(tar.exitCode(), 0);
    QStringList names = QString::fromLocal8Bit(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    names.sort();
    QCOMPARE(names, QStringList({"archive/Scenes/", "archive/Scenes/Scene1.dat", "archive/Version.txt"}));

    // The current folder belongs to the whole process, so an Extract that changed it and did not
    // go back would upset relative paths elsewhere.
    const QString cwd = QDir::currentPath();
    const QString jail = work.filePath("jail/new");
    QVERIFY(cArchiveManager::Extract(written, jail));
    QCOMPARE(QDir::currentPath(), cwd);
    QCOMPARE(ReadFile(jail + "/archive/Version.txt"), QByteArray("1\nV1.03\n"));
    QCOMPARE(ReadFile(jail + "/archive/Scenes/Scene1.dat"), big);
}

// The compression is kept as an int and cast to eCompressionType in the test; 0 is none, 1 is
// bzip2 and 2 is gzip. An ending already on the file name is replaced rather than added to, so
// x.cfg becomes x.tar.gz and not x.cfg.tar.gz.
void tst_ArchiveManager::completeSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("compression");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tar, none") << "/a/x.tar" << 0 << "/a/x.tar";
    QTest::newRow("cfg, gzip") << "/a/x.cfg" << 2 << "/a/x.tar.gz";
    QTest::newRow("no dot, gzip") << "/a/x" << 2 << "/a/x.tar.gz";
    QTest::newRow("bzip2") << "/a/x.tar" << 1 << "/a/x.tar.bz2";
    // Only the file name counts: the dot and "tar" in the folder names must stay as they are.
    QTest::newRow("tar in a folder name") << "/my.tar/tar/x.cfg" << 2 << "/my.tar/tar/x.tar.gz";
    QTest::newRow("trailing dot") << "/a/x." << 0 << "/a/x.tar";
}

void tst_ArchiveManager::completeSuffix()
{
    QFETCH(QString, path);
    QFETCH(int, compression);
    QFETCH(QString, expected);
    QCOMPARE(cArchiveManager::WithCompleteSuffix(
                 path, cArchiveManager::eCompressionType(compression)),
             expected);
}

// A source file that cannot be read makes Archive return false, yet the archive is finished: the
// lost file keeps an empty entry and the files after it are still stored.
void tst_ArchiveManager::unreadableFileKeepsHeaderAndRest()
{
    QTemporaryDir work;
    WriteFile(work.filePath("a.txt"), "first");
    WriteFile(work.filePath("c.txt"), "third");
    const QString archive = work.filePath("x.tar");
    QVERIFY(!cArchiveManager::Archive(
        {work.filePath("a.txt"), work.filePath("gone.txt"), work.filePath("c.txt")}, 10,
        {"d/a.txt", "d/gone.txt", "d/c.txt"}, archive, cArchiveManager::COMPRESSION_NONE));
    QCOMPARE(cArchiveManager::GetFileList(archive), QStringList({"d/a.txt", "d/gone.txt", "d/c.txt"}));
    // A tar reader finds the next header by the size in the current one. If the entry for gone.txt
    // promised bytes that do not follow, c.txt would be taken for its data.
    QVERIFY(cArchiveManager::Extract(archive, work.filePath("out")));
    QCOMPARE(ReadFile(work.filePath("out/d/c.txt")), QByteArray("third"));
    QCOMPARE(QFileInfo(work.filePath("out/d/gone.txt")).size(), 0);
}

void tst_ArchiveManager::refusedRequests()
{
    QTemporaryDir work;
    QVERIFY(!cArchiveManager::ArchiveDirectory(work.filePath("missing"), work.filePath("m.tar"),
                                               cArchiveManager::COMPRESSION_NONE));
    // One source path but no entry name: the two lists must pair up, and the request is refused
    // before an archive file is created.
    QVERIFY(!cArchiveManager::Archive({work.filePath("a")}, 0, {}, work.filePath("l.tar"),
                                      cArchiveManager::COMPRESSION_NONE));
    QVERIFY(!QFileInfo::exists(work.filePath("l.tar")));

    // A name of 1028 characters is beyond the 255 bytes that common Linux file systems allow, so
    // this must come back as a plain failure.
    const QString longPath = work.filePath(QString(1024, 'p') + ".tar");
    QVERIFY(!cArchiveManager::Extract(longPath, work.filePath("out")));
    QVERIFY(!cArchiveManager::Extract(work.filePath("none.tar"), work.filePath("out")));
}

// A folder without entries is no error. The archive is made, lists nothing, not even the folder
// itself, and can be extracted.
void tst_ArchiveManager::emptyFolderGivesEmptyArchive()
{
    QTemporaryDir work;
    QVERIFY(QDir().mkpath(work.filePath("empty")));
    QVERIFY(cArchiveManager::ArchiveDirectory(work.filePath("empty"), work.filePath("e"),
                                              cArchiveManager::COMPRESSION_BZIP2));
    QVERIFY(QFileInfo::exists(work.filePath("e.tar.bz2")));
    QVERIFY(cArchiveManager::GetFileList(work.filePath("e.tar.bz2")).isEmpty());
    QVERIFY(cArchiveManager::Extract(work.filePath("e.tar.bz2"), work.filePath("out")));
}

void tst_ArchiveManager::refusingDiskKeepsNoCutArchive_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<qint64>("freeBytes"); // room left on the volume
    QTest::addColumn<int>("noiseBytes");   // a log that does not compress
    // Nothing left: a small archive fails only when closed, where the
    // compressor hands over what it holds.
    QTest::newRow("full volume, small archive") << "volume" << qint64(0) << 0;
    // Room for part of it: the data writes fail part way.
    QTest::newRow("full part way") << "volume" << qint64(48 * 1024) << 256 * 1024;
    // A folder with something in it already has the archive's name, so no file can be created
    // there or renamed over it. The free byte count is not used in this row.
    QTest::newRow("folder in its place") << "folder" << qint64(0) << 0;
}

void tst_ArchiveManager::refusingDiskKeepsNoCutArchive()
{
    QFETCH(QString, place);
    QFETCH(qint64, freeBytes);
    QFETCH(int, noiseBytes);
    QTemporaryDir work;
    WriteFile(work.filePath("logs/small.log"), "a few lines\n");
    if (noiseBytes > 0) {
        // Random bytes do not compress: the archive is about their size.
        QByteArray noise(noiseBytes, '\0');
        // A fixed seed gives the same bytes on each run, so the archive meets the full volume at
        // the same point.
        QRandomGenerator generator(7);
        // The range is counted in 32-bit words, 65536 of them for 256 KiB, so noiseBytes has to be
        // a multiple of 4.
        generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        WriteFile(work.filePath("logs/large.log"), noise);
    }

    const QString out = work.filePath("out");
    const QString archive = out + "/logs.tar.gz";
    // Declared after the temporary folder and therefore destroyed before it, so the volume is gone
    // when the folder that holds it is removed.
    std::unique_ptr<cFullVolume> volume;
    if (place == "volume") {
        volume = std::make_unique<cFullVolume>(out, 1024 * 1024);
        QVERIFY2(volume->Holds(), volume->Why());
        // Has to come before Fill, which may leave no room at all for it.
        WriteFile(archive, "earlier archive");
        QVERIFY(volume->Fill(freeBytes));
    } else {
        QVERIFY(QDir().mkpath(archive + "/inside"));
    }
    // Taken after the volume is filled, so whatever Fill put there is part of both listings.
    const QStringList before = Tree(out);

    // Asking for logs.tar with gzip leads to logs.tar.gz, the very name that is already taken.
    QVERIFY(!cArchiveManager::ArchiveDirectory(work.filePath("logs"), out + "/logs.tar",
                                               cArchiveManager::COMPRESSION_GZIP));
    // Nothing cut is left beside it, and what was there stays whole.
    QCOMPARE(Tree(out), before);
    if (place == "volume")
        QCOMPARE(ReadFile(archive), QByteArray("earlier archive"));
    else
        QVERIFY(QFileInfo(archive + "/inside").isDir());
}

void tst_ArchiveManager::hostileArchivesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("dot-dot name") << "dotdot.tar";
    QTest::newRow("absolute name") << "absolute.tar";
    QTest::newRow("symlink then file through it") << "symlink.tar";
    QTest::newRow("hard link to an outside file") << "hardlink.tar";
}

// The archive is unpacked into "jail" beside a file that must not change. Extract has to report
// failure, and the checks then look outside the jail, at that file's content and inside the jail.
void tst_ArchiveManager::hostileArchivesStayInTheirFolder()
{
    QFETCH(QString, fixture);
    const QString archive = ZRM_FINDTESTDATA("data/archives/" + fixture);
    QVERIFY(!archive.isEmpty());

    QTemporaryDir work;
    WriteFile(work.filePath("outside.txt"), "untouched\n");
    const QString cwd = QDir::currentPath();

    QVERIFY(!cArchiveManager::Extract(archive, work.filePath("jail")));

    QCOMPARE(QDir::currentPath(), cwd);
    // The pattern drops what lies below jail/ but keeps the entry "jail" itself, so the expected
    // list names the folder and the one file beside it.
    QStringList outside = Tree(work.path()).filter(QRegularExpression("^(?!jail/)"));
    QCOMPARE(outside, QStringList({"jail", "outside.txt"}));
    QCOMPARE(ReadFile(work.filePath("outside.txt")), QByteArray("untouched\n"));
    // This path lies outside the temporary folder, where Tree cannot see it. A file left there by
    // anything else would fail the test as well.
    QVERIFY(!QFileInfo::exists("/tmp/zrm-absolute-escape"));
    // A link left behind could lead a later write out of the folder, so none may remain even after
    // a refusal. isSymLink looks at the entry itself, not at its target.
    for (const QString& inside : Tree(work.filePath("jail")))
        QVERIFY2(!QFileInfo(work.filePath("jail/" + inside)).isSymLink(), qPrintable(inside));
}

// A file with set-user-id, set-group-id and execute bits and a sticky
// folder come out with this process's ordinary modes.
void tst_ArchiveManager::privilegedModesAreNotRestored()
{
    const QString archive = ZRM_FINDTESTDATA("data/archives/setuid.tar");
    QVERIFY(!archive.isEmpty());
    QTemporaryDir work;
    QVERIFY(cArchiveManager::Extract(archive, work.filePath("out")));
    QCOMPARE(ReadFile(work.filePath("out/archive/tool")), QByteArray("#!/bin/sh\n"));

    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat file {};
    QCOMPARE(stat(QFile::encodeName(work.filePath("out/archive/tool")).constData(), &file), 0);
    // 07777 keeps the set-id and sticky bits next to the ordinary ones. With a umask of 022 the
    // file must come out as 0644 and the folder as 0755, so any bit restored from the archive
    // shows.
    QCOMPARE(int(file.st_mode & 07777), int(0666 & ~mask));
    struct stat folder {};
    QCOMPARE(stat(QFile::encodeName(work.filePath("out/archive")).constData(), &folder), 0);
    QCOMPARE(int(folder.st_mode & 07777), int(0777 & ~mask));
}

void tst_ArchiveManager::sizeCap_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("extracted");
    // Two files of 600 bytes.
    QTest::newRow("both fit") << qint64(1200) << true;
    // The cap is inclusive and counts the sum of the files: 600 + 600 = 1200 still fits, while
    // 1199 is passed only by the second file.
    QTest::newRow("the second passes the cap") << qint64(1199) << false;
    QTest::newRow("the first passes the cap") << qint64(599) << false;
}

void tst_ArchiveManager::sizeCap()
{
    QFETCH(qint64, cap);
    QFETCH(bool, extracted);
    QTemporaryDir work;
    WriteFile(work.filePath("in/archive/a.dat"), QByteArray(600, 'a'));
    WriteFile(work.filePath("in/archive/b.dat"), QByteArray(600, 'b'));
    QVERIFY(cArchiveManager::ArchiveDirectory(work.filePath("in/archive"), work.filePath("t.tar"),
                                              cArchiveManager::COMPRESSION_GZIP));
    QCOMPARE(cArchiveManager::Extract(work.filePath("t.tar.gz"), work.filePath("out"), cap), extracted);
    // Holds for refusals too: with a cap of 1199 the first file may remain, but what is on disk
    // must not exceed the cap.
    qint64 total = 0;
    cArchiveManager::GetRecursiveFilePathList(work.filePath("out"), total);
    QVERIFY(total <= cap);
}

// The header declares 4 GiB: refused at the header, nothing of it written.
void tst_ArchiveManager::declaredHugeEntryIsRefusedBeforeItsData()
{
    const QString archive = ZRM_FINDTESTDATA("data/archives/oversized.tar");
    QVERIFY(!archive.isEmpty());
    QTemporaryDir work;
    QVERIFY(!cArchiveManager::Extract(archive, work.filePath("out")));
    // The file must not even exist empty, so the declared size has to be judged before the output
    // file is opened.
    QVERIFY(!QFileInfo::exists(work.filePath("out/archive/Mixer.cfg")));
}

ZRM_TEST_GUILESS_MAIN(tst_ArchiveManager)

} // namespace ZRM_TOPIC

#include "tst_archivemanager.moc"
