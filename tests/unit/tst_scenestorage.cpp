// The unit's scene storage: one file per scene in a scratch scenes folder,
// what is and is not stored, and what a failed save leaves behind.
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "cScene.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "ReadOnlyMount.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
void MakeScene(cUnitScene& scene, const char* name, ULONG length)
{
    scene.mHeader.SetName(name);
    scene.mHeader.SetDescription("stored by the test");
    scene.mHeader.mHasData = length > 0;
    scene.mFilter.mZones[1].mFlags[sMixSceneSafeRecallFilter::LEVEL] = false;
    QVERIFY(scene.mData.SetLength(length));
    for (ULONG i = 0; i < length; ++i)
        scene.mData.GetBuffer()[i] = UBYTE(i * 13 + 1);
}

bool SameScene(const cUnitScene& a, const cUnitScene& b)
{
    QByteArray x;
    QByteArray y;
    QBuffer bx(&x);
    QBuffer by(&y);
    bx.open(QIODevice::WriteOnly);
    by.open(QIODevice::WriteOnly);
    bx << a;
    by << b;
    return x == y;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's inode; 0 when there is none.
ino_t Inode(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A save that truncates the scene's file and writes it in place, as the
// store must not: what the checks of a failed save must catch.
bool SaveInPlace(UWORD scene, const cScene& source)
{
    QFile file(cUnitSceneStorageManager::SceneFilePath(scene));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && source.Write(file) && file.flush();
}

// Restores the file-size limit and the signal it raises.
class cFileSizeLimit
{
public:
    explicit cFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~cFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld;
    void (*mOldHandler)(int);
};

// The logged rows as a user reads them: without the source location the
// log view leaves out. Paths and the system's error text belong to the
// console, so a row holding either differs from its words.
QStringList RowWords(const cRecordingLogger& logger)
{
    QStringList rows;
    for (const cRecordingLogger::sRecord& record : logger.Records()) {
        QString text = QString::fromStdString(record.mText);
        const int location = text.indexOf("\t(file:///");
        if (location >= 0)
            text.truncate(location);
        if (text.startsWith("ERROR: "))
            text.remove(0, 7);
        rows << text;
    }
    return rows;
}
} // namespace

class tst_SceneStorage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void storedScenes_data();
    void storedScenes();
    void scenesNotStored_data();
    void scenesNotStored();
    void absentScenesReadEmpty();
    void headerOfAnotherVersion();
    void headerReadStopsBeforeTheData();
    void deleting();
    void removedFolderIsMadeAgain();
    void damagedFilesReadAsNoScene_data();
    void damagedFilesReadAsNoScene();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();

private:
    std::unique_ptr<QTemporaryDir> mRoot;
    std::unique_ptr<cUnitSceneStorageManager> mStorage;
};

void tst_SceneStorage::initTestCase()
{
    mRoot.reset(new QTemporaryDir());
    QVERIFY(mRoot->isValid());
    cFileLocations::SetUnitDataRoot(mRoot->path());
}

void tst_SceneStorage::init()
{
    QDir(cFileLocations::ScenesDirectory()).removeRecursively();
    mStorage.reset(new cUnitSceneStorageManager());
    QVERIFY(QDir(cFileLocations::ScenesDirectory()).exists());
}

void tst_SceneStorage::storedScenes_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("file");
    QTest::newRow("first") << 0 << "Scene 1.dat";
    QTest::newRow("last user scene") << 499 << "Scene 500.dat";
    QTest::newRow("transfer test") << 501 << "Scene 502.dat";
    QTest::newRow("copy buffer") << 0xFFFC << "Scene 65533.dat";
}

void tst_SceneStorage::storedScenes()
{
    QFETCH(int, scene);
    QFETCH(QString, file);
    cRecordingLogger logger;
    const QString path = cFileLocations::ScenesDirectory() + file;
    QCOMPARE(cUnitSceneStorageManager::SceneFilePath(UWORD(scene)), path);

    cUnitScene stored;
    MakeScene(stored, "Stored", 1234);
    QVERIFY(mStorage->SaveScene(UWORD(scene), stored));
    QCOMPARE(QDir(cFileLocations::ScenesDirectory()).entryList(QDir::Files), QStringList{file});
    QCOMPARE(QFileInfo(path).size(), qint64(27249 + 1234));

    cUnitScene loaded;
    QCOMPARE(mStorage->LoadScene(UWORD(scene), loaded), cSceneStorageManagerBase::LOAD_READ);
    QVERIFY(SameScene(loaded, stored));
    cSceneHeader header;
    QCOMPARE(mStorage->LoadSceneHeader(UWORD(scene), header), cSceneStorageManagerBase::LOAD_READ);
    QVERIFY(header == stored.mHeader);

    // A second save replaces the file.
    MakeScene(stored, "Again", 0);
    QVERIFY(mStorage->SaveScene(UWORD(scene), stored));
    QCOMPARE(QFileInfo(path).size(), qint64(27249));
    QCOMPARE(mStorage->LoadScene(UWORD(scene), loaded), cSceneStorageManagerBase::LOAD_READ);
    QVERIFY(SameScene(loaded, stored));
    QVERIFY(logger.Records().empty());
}

void tst_SceneStorage::scenesNotStored_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<bool>("traced");
    QTest::newRow("update base") << 0xFFFB << false;
    QTest::newRow("undo") << 0xFFFD << false;
    QTest::newRow("current settings") << 0xFFFE << false;
    QTest::newRow("500") << 500 << true;
    QTest::newRow("502") << 502 << true;
    QTest::newRow("none") << 0xFFFF << true;
}

void tst_SceneStorage::scenesNotStored()
{
    QFETCH(int, scene);
    QFETCH(bool, traced);
    cRecordingLogger logger;
    cUnitScene stored;
    MakeScene(stored, "Nowhere", 10);
    QVERIFY(!mStorage->SaveScene(UWORD(scene), stored));
    QVERIFY(QDir(cFileLocations::ScenesDirectory()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    if (traced) {
        QCOMPARE(int(logger.Records().size()), 1);
        QVERIFY(logger.Contains(
            QString("SaveScene called with unhandled scene number: %1").arg(scene).toStdString()));
    } else {
        QVERIFY(logger.Records().empty());
    }
}

void tst_SceneStorage::absentScenesReadEmpty()
{
    cRecordingLogger logger;
    cUnitScene scene;
    MakeScene(scene, "Leftover", 50);
    scene.mFilter.mANC[0] = false;
    QCOMPARE(mStorage->LoadScene(7, scene), cSceneStorageManagerBase::LOAD_MISSING);
    QVERIFY(SameScene(scene, cUnitScene()));
    QCOMPARE(scene.mData.GetLength(), ULONG(0));
    QVERIFY(scene.mFilter.mANC[0]);

    cSceneHeader header;
    header.SetName("Leftover");
    QCOMPARE(mStorage->LoadSceneHeader(7, header), cSceneStorageManagerBase::LOAD_MISSING);
    QVERIFY(header == cSceneHeader());
    QVERIFY(logger.Records().empty());
}

void tst_SceneStorage::headerOfAnotherVersion()
{
    cUnitScene stored;
    MakeScene(stored, "Versioned", 5);
    QVERIFY(mStorage->SaveScene(3, stored));
    const QString path = cUnitSceneStorageManager::SceneFilePath(3);
    QByteArray bytes = ReadFile(path);
    bytes[0] = '\0';
    QVERIFY(WriteFile(path, bytes));

    cRecordingLogger logger;
    cSceneHeader header;
    header.SetName("Leftover");
    QCOMPARE(mStorage->LoadSceneHeader(3, header), cSceneStorageManagerBase::LOAD_DAMAGED);
    QVERIFY(header == cSceneHeader());
    QCOMPARE(logger.Count("Preset 4's file on the unit is damaged: its scene version 0 is unknown"), 1);
    QCOMPARE(int(logger.Records().size()), 1);

    // An empty file is no scene either.
    logger.Clear();
    QVERIFY(WriteFile(path, QByteArray()));
    header.SetName("Leftover");
    QCOMPARE(mStorage->LoadSceneHeader(3, header), cSceneStorageManagerBase::LOAD_DAMAGED);
    QVERIFY(header == cSceneHeader());
    QCOMPARE(int(logger.Records().size()), 1);
}

void tst_SceneStorage::headerReadStopsBeforeTheData()
{
    cUnitScene stored;
    MakeScene(stored, "Listed", 100);
    QVERIFY(mStorage->SaveScene(9, stored));
    const QString path = cUnitSceneStorageManager::SceneFilePath(9);
    // Everything between the header and the data length is garbage; the
    // file keeps its size.
    QByteArray bytes = ReadFile(path);
    bytes.replace(327, 26916, QByteArray(26916, '\xFF'));
    QVERIFY(WriteFile(path, bytes));

    cRecordingLogger logger;
    cSceneHeader header;
    QCOMPARE(mStorage->LoadSceneHeader(9, header), cSceneStorageManagerBase::LOAD_READ);
    QVERIFY(header == stored.mHeader);
    QVERIFY(logger.Records().empty());

    // Only the scene version and the header block are read.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    mStorage->LoadSceneHeader(9, device, header);
    QCOMPARE(device.pos(), qint64(327));
}

void tst_SceneStorage::deleting()
{
    cRecordingLogger logger;
    QVERIFY(mStorage->DeleteScene(42));
    QVERIFY(logger.Records().empty());

    cUnitScene stored;
    MakeScene(stored, "Doomed", 1);
    QVERIFY(mStorage->SaveScene(42, stored));
    QVERIFY(QFile::exists(cUnitSceneStorageManager::SceneFilePath(42)));
    QVERIFY(mStorage->DeleteScene(42));
    QVERIFY(!QFile::exists(cUnitSceneStorageManager::SceneFilePath(42)));
    cUnitScene loaded;
    QCOMPARE(mStorage->LoadScene(42, loaded), cSceneStorageManagerBase::LOAD_MISSING);
    QVERIFY(logger.Records().empty());

    // A folder that keeps its files keeps the scene, and says so in words.
    QVERIFY(mStorage->SaveScene(42, stored));
    {
        cReadOnlyMount readOnly(cFileLocations::ScenesDirectory());
        QVERIFY2(readOnly.Holds(), readOnly.Why());
        QVERIFY(!mStorage->DeleteScene(42));
    }
    QVERIFY(QFile::exists(cUnitSceneStorageManager::SceneFilePath(42)));
    QCOMPARE(RowWords(logger), QStringList{"Preset 43 not deleted: the unit cannot delete the preset's file"});
}

void tst_SceneStorage::removedFolderIsMadeAgain()
{
    QVERIFY(QDir(cFileLocations::ScenesDirectory()).removeRecursively());
    cUnitScene stored;
    MakeScene(stored, "Phoenix", 20);
    QVERIFY(mStorage->SaveScene(11, stored));
    cUnitScene loaded;
    QCOMPARE(mStorage->LoadScene(11, loaded), cSceneStorageManagerBase::LOAD_READ);
    QVERIFY(SameScene(loaded, stored));
}

void tst_SceneStorage::damagedFilesReadAsNoScene_data()
{
    QTest::addColumn<int>("cut");     // bytes kept from the start; -1 all
    QTest::addColumn<int>("version"); // the first byte; -1 as written
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("why"); // what the log line says is wrong
    QTest::newRow("empty") << 0 << -1 << QByteArray() << "it is empty";
    QTest::newRow("cut inside the header") << 200 << -1 << QByteArray() << "it is cut short in its header";
    QTest::newRow("cut after the header") << 400 << -1 << QByteArray() << "it is cut short after its header";
    QTest::newRow("cut inside the data") << 27249 + 500 << -1 << QByteArray()
                                         << "it is 27749 bytes, 28249 expected";
    QTest::newRow("last byte missing") << 27249 + 1000 - 1 << -1 << QByteArray()
                                       << "it is 28248 bytes, 28249 expected";
    QTest::newRow("version 2") << -1 << 2 << QByteArray() << "its scene version 2 is unknown";
    QTest::newRow("bytes after the scene") << -1 << -1 << QByteArray("more") << "it is 28253 bytes, 28249 expected";
}

void tst_SceneStorage::damagedFilesReadAsNoScene()
{
    QFETCH(int, cut);
    QFETCH(int, version);
    QFETCH(QByteArray, tail);
    QFETCH(QString, why);
    cUnitScene stored;
    MakeScene(stored, "Damaged", 1000);
    QVERIFY(mStorage->SaveScene(4, stored));
    const QString path = cUnitSceneStorageManager::SceneFilePath(4);
    QByteArray bytes = ReadFile(path);
    QCOMPARE(bytes.size(), 27249 + 1000);
    if (cut >= 0)
        bytes = bytes.left(cut);
    if (version >= 0)
        bytes[0] = char(version);
    QVERIFY(WriteFile(path, bytes + tail));

    // The destinations hold another scene, as a reused buffer does.
    cUnitScene other;
    MakeScene(other, "Other", 700);
    cUnitScene loaded;
    MakeScene(loaded, "Other", 700);
    cRecordingLogger logger;
    QCOMPARE(mStorage->LoadScene(4, loaded), cSceneStorageManagerBase::LOAD_DAMAGED);
    QVERIFY(SameScene(loaded, cUnitScene()));
    QVERIFY(!logger.Records().empty());
    cSceneHeader header = other.mHeader;
    QCOMPARE(mStorage->LoadSceneHeader(4, header), cSceneStorageManagerBase::LOAD_DAMAGED);
    QVERIFY(header == cSceneHeader());
    // The file is left as it is.
    QCOMPARE(ReadFile(path), bytes + tail);

    // One log line, naming the file and what is wrong with it, however
    // often the same damage is read; again once the file was whole between.
    const std::string line = "Preset 5's file on the unit is damaged: " + why.toStdString();
    QCOMPARE(logger.Count(line), 1);
    QCOMPARE(int(logger.Records().size()), 1);
    QCOMPARE(mStorage->LoadScene(4, loaded), cSceneStorageManagerBase::LOAD_DAMAGED);
    QCOMPARE(int(logger.Records().size()), 1);
    QVERIFY(mStorage->SaveScene(4, stored));
    QVERIFY(WriteFile(path, bytes + tail));
    QCOMPARE(mStorage->LoadSceneHeader(4, header), cSceneStorageManagerBase::LOAD_DAMAGED);
    QCOMPARE(logger.Count(line), 2);
    QCOMPARE(int(logger.Records().size()), 2);
}

void tst_SceneStorage::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("inPlace"); // the save that loses the file instead of the store's
    QTest::addColumn<QString>("trace");
    QTest::addColumn<int>("length");  // of the replacement's data
    QTest::addColumn<qint64>("limit"); // where writes stop on the "full disk"
    // The limit refuses as a file too large, not as a full volume.
    const QString full = "Preset 6 not stored: the unit could not write the preset's file";
    QTest::newRow("read-only folder") << true << false << "Preset 6 not stored: the unit cannot write its Scenes folder"
                                      << 200000 << qint64(0);
    QTest::newRow("disk full") << false << false << full << 200000 << qint64(64 * 1024);
    // Only the last bytes, still in the file's buffer when it is
    // committed, meet the full disk.
    QTest::newRow("disk full at the last bytes") << false << false << full << 300 << qint64(27249 + 300 - 10);
    QTest::newRow("read-only folder, written in place") << true << true << "" << 200000 << qint64(0);
    QTest::newRow("disk full, written in place") << false << true << "" << 200000 << qint64(64 * 1024);
}

void tst_SceneStorage::failedSaveKeepsTheOldFile()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, inPlace);
    QFETCH(QString, trace);
    QFETCH(int, length);
    QFETCH(qint64, limit);
    cUnitScene old;
    MakeScene(old, "Old", 300);
    QVERIFY(mStorage->SaveScene(5, old));
    const QString path = cUnitSceneStorageManager::SceneFilePath(5);
    const QByteArray before = ReadFile(path);
    QCOMPARE(before.size(), 27249 + 300);
    const ino_t inode = Inode(path);
    QVERIFY(inode != 0);
    const QString folder = cFileLocations::ScenesDirectory();

    cUnitScene replacement;
    MakeScene(replacement, "New", ULONG(length));
    const auto save = [&] { return inPlace ? SaveInPlace(5, replacement) : mStorage->SaveScene(5, replacement); };
    cRecordingLogger logger;
    bool saved = true;
    if (readOnlyFolder) {
        // The folder takes no new file, its file stays writable.
        cReadOnlyMount readOnly(folder);
        QVERIFY2(readOnly.Holds(), readOnly.Why());
        saved = save();
    } else {
        // Writes stop once the file passes the limit, as on a full disk.
        cFileSizeLimit fileSizeLimit(limit);
        saved = save();
    }
    // The older file is kept whole, the same file, with no temporary file
    // left beside it.
    const bool kept = ReadFile(path) == before && Inode(path) == inode
        && QDir(folder).entryList(QDir::Files | QDir::Hidden) == QStringList{"Scene 6.dat"};
    QCOMPARE(kept, !inPlace);
    if (inPlace)
        return;
    QVERIFY(!saved);
    QCOMPARE(RowWords(logger), QStringList{trace});
}

ZRM_TEST_GUILESS_MAIN(tst_SceneStorage)

} // namespace ZRM_TOPIC

#include "tst_scenestorage.moc"
