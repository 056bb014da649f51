// Disk utilities: removing a tree never follows a symbolic link out of it.
#include "DiskUtilities.h"
#include "TBNetTestSupport.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZRM_TOPIC
{

namespace {
// Makes a file of one byte. The parent folder must exist already, since opening a file does not
// create folders.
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
    void spaceInsideChrootWithoutMountPoint();
};

// Puts three kinds of link into the tree, to a folder, to a file and to nothing. The links must go
// with the tree while their targets stay.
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
    // An existence check follows links and reports this one as missing. Code relying on that would
    // leave the link behind, and its folder could then not be removed.
    QVERIFY(QFile::link(root.filePath("nowhere"), tree + "/dangling"));

    QVERIFY(RecursivelyRemoveDirectory(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(!QFileInfo::exists(root.filePath("Data"))); // emptied parents go too
    QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
    // The climb through emptied parents ends here, because root still holds "outside".
    QVERIFY(QFileInfo::exists(root.path()));
}

// When the path given is itself a link, only the link is removed and the folder it points to keeps
// its content.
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

// An empty path is refused and logged, whereas a folder that is already missing counts as removed.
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

// A child in a mount namespace of its own mounts an 8 MiB tmpfs and chroots
// into a folder on it: its root is no mount point and no mount table can be
// read there, yet the figures must be those of the tmpfs.
void tst_DiskUtilities::spaceInsideChrootWithoutMountPoint()
{
    constexpr qint64 SIZE = 8 * 1024 * 1024;
    QTemporaryDir root;
    const QByteArray mountPoint = QFile::encodeName(root.filePath("volume"));
    QVERIFY(QDir().mkpath(root.filePath("volume")));
    // The pipe brings the child's figures back, since after fork the two processes no longer share
    // memory.
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(fds[0]);
        // The first figure stays 0 when a set-up step fails and becomes 2 when the measuring call
        // itself fails, so the parent can tell a skip from a failure.
        qint64 figures[3] = {0, 0, 0}; // 1 when measured, total, available
        // The order matters: the mounts are made private before the tmpfs is mounted, or it could
        // spread to the parent's namespace. chdir follows chroot because chroot alone leaves the
        // current folder outside the new root. The first failure stops the chain.
        if (unshare(CLONE_NEWNS) == 0
            && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && mount("zrmtest", mountPoint.constData(), "tmpfs", 0, "size=8m") == 0
            && mkdir((mountPoint + "/inner").constData(), 0700) == 0
            && chroot((mountPoint + "/inner").constData()) == 0 && chdir("/") == 0
            && mkdir("/Audio", 0700) == 0)
            figures[0] = DetermineDiskSpace(QStringLiteral("/Audio"), figures[1], figures[2]) ? 1 : 2;
        // _exit runs no destructors, so the child's copy of the QTemporaryDir does not delete the
        // folder the parent is still using.
        const ssize_t written = write(fds[1], figures, sizeof figures);
        _exit(written == ssize_t(sizeof figures) ? 0 : 1);
    }
    // With its own copy of the write end open, the parent would wait forever in read if the child
    // ended without writing.
    close(fds[1]);
    qint64 figures[3] = {0, 0, 0};
    const ssize_t got = read(fds[0], figures, sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    QCOMPARE(got, ssize_t(sizeof figures));
    if (figures[0] == 0)
        QSKIP("no mount namespace may be made here");
    QCOMPARE(figures[0], qint64(1));
    QCOMPARE(figures[1], SIZE);
    // The folders made on the tmpfs may use a little of it, so the free figure may lie up to 64
    // KiB below the total: above 8323072 and at most 8388608.
    QVERIFY(figures[2] > SIZE - 64 * 1024 && figures[2] <= SIZE);
}

ZRM_TEST_GUILESS_MAIN(tst_DiskUtilities)

} // namespace ZRM_TOPIC

#include "tst_diskutilities.moc"
