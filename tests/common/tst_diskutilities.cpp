// Disk utilities: removing a tree never follows a symbolic link out of it.
#include "DiskUtilities.h"
#include "TBNetTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
} // namespace

class tst_DiskUtilities : public QObject
{
    Q_OBJECT
private slots:
    void removesTreeButNotLinkTargets();
    void linkAsTheFolderItself();
    void refusals();
    void freeSpace();
};

void tst_DiskUtilities::removesTreeButNotLinkTargets()
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    Touch(outside + "/keep.txt");
    const QString tree = root.filePath("Data/Unit");
    QVERIFY(QDir().mkpath(tree + "/sub/.hidden"));
    Touch(tree + "/a.txt");
    Touch(tree + "/sub/.hidden/b");
    QVERIFY(QFile::link(outside, tree + "/sub/toOutside"));
    QVERIFY(QFile::link(outside + "/keep.txt", tree + "/fileLink"));
    QVERIFY(QFile::link(root.filePath("nowhere"), tree + "/dangling"));

    QVERIFY(RecursivelyRemoveDirectory(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(!QFileInfo::exists(root.filePath("Data"))); // emptied parents go too
    QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
    QVERIFY(QFileInfo::exists(root.path()));
}

void tst_DiskUtilities::linkAsTheFolderItself()
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    Touch(outside + "/keep.txt");
    QVERIFY(QFile::link(outside, root.filePath("link")));
    QVERIFY(RecursivelyRemoveDirectory(root.filePath("link")));
    QVERIFY(!QFileInfo(root.filePath("link")).isSymLink());
    QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
}

void tst_DiskUtilities::refusals()
{
    cRecordingLogger logger;
    QVERIFY(!RecursivelyRemoveDirectory(QString()));
    QVERIFY(logger.Contains("empty path"));
    QTemporaryDir root;
    QVERIFY(RecursivelyRemoveDirectory(root.filePath("missing")));
}

void tst_DiskUtilities::freeSpace()
{
    QTemporaryDir root;
    QVERIFY(DetermineFreeDiskSpace(root.path()) > 0);
}

QTEST_GUILESS_MAIN(tst_DiskUtilities)
#include "tst_diskutilities.moc"
