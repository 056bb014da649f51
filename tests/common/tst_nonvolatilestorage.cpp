// Non-volatile storage: where claims land, exhaustion, sentinels, and how
// missing, short, long and cleared files are taken, and a volume without
// room for the region.
#include "FullVolume.h"
#include "TBNetTestSupport.h"
#include "cNonVolatileStorageManager.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace ZRM_TOPIC
{

namespace {
constexpr qint64 REGION = 256;

// A file that cannot be opened reads as empty, so callers compare the size or the whole content.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed QVERIFY returns from this helper only; the calling test runs on with the failure
    // recorded.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class tst_NonVolatileStorage : public QObject
{
    Q_OBJECT
private slots:
    void claimOffsets_data();
    void claimOffsets();
    void exhaustionGivesScratch();
    void noMappingGivesScratch();
    void wrongEndSentinelClearsUpToIt();
    void existingFiles_data();
    void existingFiles();
    void survivesReopen();
    void fullVolumeRunsWithoutPersistence_data();
    void fullVolumeRunsWithoutPersistence();
};

void tst_NonVolatileStorage::claimOffsets_data()
{
    QTest::addColumn<bool>("align");
    QTest::addColumn<QList<int>>("offsets");
    // Claims of 2, 4 and 2 bytes: aligned, each starts on the next multiple of 8; unaligned, each
    // starts where the one before ended, 0 + 2 = 2 and 2 + 4 = 6.
    QTest::newRow("aligned") << true << QList<int>{0, 8, 16};
    QTest::newRow("unaligned") << false << QList<int>{0, 2, 6};
}

void tst_NonVolatileStorage::claimOffsets()
{
    QFETCH(bool, align);
    QFETCH(QList<int>, offsets);
    QTemporaryDir dir;
    // The NonVolatile folder does not exist in the fresh temporary folder, so being mapped also
    // means the manager made it.
    cNonVolatileStorageManager storage(dir.filePath("NonVolatile/NonVolatileRamFile"), REGION, false, align);
    QVERIFY(storage.IsMapped());
    const UBYTE* start = storage.GetStartAddress();
    QList<int> got;
    for (size_t size : {2, 4, 2})
        got << int(static_cast<UBYTE*>(storage.AllocateBBSRAM(size)) - start);
    QCOMPARE(got, offsets);
}

void tst_NonVolatileStorage::exhaustionGivesScratch()
{
    cRecordingLogger logger;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("f"), REGION, false, true);
    const UBYTE* start = storage.GetStartAddress();
    // Two bytes use up a whole step of 8, so the next claim starts at 8 and has 256 - 8 = 248
    // bytes left to it.
    UBYTE* first = static_cast<UBYTE*>(storage.AllocateBBSRAM(2));
    // Aligned to 8: the last claim ends exactly at the region's end.
    UBYTE* last = static_cast<UBYTE*>(storage.AllocateBBSRAM(REGION - 8));
    QCOMPARE(first, start);
    QCOMPARE(last, start + 8);
    // Filling the region to its last byte is not yet exhaustion and must leave no trace.
    QVERIFY(logger.Records().empty());

    UBYTE* over = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    QCOMPARE(logger.Count("Alloccation out of range. Size = 1"), 1);
    QCOMPARE(logger.Count("mNextFreeAddress = "), 1);
    // The pointer must lie wholly outside the region, or a claim that failed would share memory
    // with one that succeeded.
    QVERIFY(over < start || over >= start + REGION);
    // Scratch memory starts at zero, as a fresh region does, so a caller sees the same first value
    // either way.
    QCOMPARE(int(over[0]), 0);
    over[0] = 0x5A; // writable, and the region is untouched
    UBYTE* more = static_cast<UBYTE*>(storage.AllocateBBSRAM(32));
    QCOMPARE(logger.Count("Alloccation out of range. Size = 32"), 1);
    // All 32 bytes are written, and the region's last byte, the one nearest to an overrun from its
    // end, must still be zero.
    std::memset(more, 0xFF, 32);
    QCOMPARE(int(start[REGION - 1]), 0);
}

void tst_NonVolatileStorage::noMappingGivesScratch()
{
    cRecordingLogger logger;
    QTemporaryDir dir;
    // A folder where the file should be: it cannot be opened.
    QVERIFY(QDir().mkpath(dir.filePath("f")));
    cNonVolatileStorageManager storage(dir.filePath("f"), REGION, false, true);
    QVERIFY(!storage.IsMapped());
    QVERIFY(logger.Contains("Could not create SRAM File"));
    UWORD* begin = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    ULONG* data = static_cast<ULONG*>(storage.AllocateBBSRAM(4));
    UWORD* end = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    // Without a mapping even the first claim counts as out of range, so each of the three leaves
    // its own trace.
    QCOMPARE(logger.Count("Alloccation out of range"), 3);
    *begin = 1;
    *data = 2;
    *end = 3;
    // The stored 1 and 3 do not match the expected 7 and 8. Here begin and end are separate
    // blocks, so clearing everything between the two addresses would run through foreign memory.
    QVERIFY(!storage.AreSentinelsCorrect(begin, 7, end, 8, nullptr));
    QCOMPARE(*begin, UWORD(0));
    QCOMPARE(*data, ULONG(2)); // scratch blocks are separate; only the sentinel is cleared
}

void tst_NonVolatileStorage::wrongEndSentinelClearsUpToIt()
{
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("f"), REGION, false, true);
    // With alignment the three claims land at 0, 8 and 16, which the byte checks at the end of
    // this test rely on.
    UWORD* begin = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    ULONG* data = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    UWORD* end = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    *begin = 23097;
    *data = 2;
    *end = 47885;
    // Matching sentinels leave the data as it was; this is the control for the failing call below.
    QVERIFY(storage.AreSentinelsCorrect(begin, 23097, end, 47885, nullptr));
    QCOMPARE(*data, ULONG(2));

    *end = 1234;
    const UBYTE* start = storage.GetStartAddress();
    // The begin sentinel takes bytes 0 and 1 and the data starts at 8, so bytes 2 to 7 belong to
    // no claim.
    std::memset(const_cast<UBYTE*>(start) + 2, 0xAA, 6); // alignment gap is cleared too
    QVERIFY(!storage.AreSentinelsCorrect(begin, 23097, end, 47885, nullptr));
    QCOMPARE(*begin, UWORD(0));
    QCOMPARE(*data, ULONG(0));
    // Clearing stops just before the end sentinel, which keeps its wrong value until the caller
    // writes a new one.
    QCOMPARE(*end, UWORD(1234));
    // Bytes 0 to 15 are everything from the begin sentinel up to the end sentinel at 16.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(int(start[i]), 0);
}

void tst_NonVolatileStorage::existingFiles_data()
{
    QTest::addColumn<int>("existing");   // -1: no file
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("keepsData");
    QTest::addColumn<int>("fileSize");
    QTest::newRow("missing") << -1 << false << false << int(REGION);
    // A file of 128 bytes is brought to 256, but its old bytes are dropped rather than kept as a
    // first half.
    QTest::newRow("short") << int(REGION / 2) << false << false << int(REGION);
    QTest::newRow("exact") << int(REGION) << false << true << int(REGION);
    // A file longer than the region is neither cut nor refused; its first 256 bytes are the
    // region.
    QTest::newRow("long") << int(REGION * 2) << false << true << int(REGION * 2);
    QTest::newRow("cleared") << int(REGION) << true << false << int(REGION);
}

void tst_NonVolatileStorage::existingFiles()
{
    QFETCH(int, existing);
    QFETCH(bool, clear);
    QFETCH(bool, keepsData);
    QFETCH(int, fileSize);
    QTemporaryDir dir;
    const QString path = dir.filePath("NonVolatile/NonVolatileRamFile");
    // In the "missing" row neither file nor folder is made here, so the manager has to create
    // both.
    if (existing >= 0) {
        QVERIFY(QDir().mkpath(dir.filePath("NonVolatile")));
        WriteAll(path, QByteArray(existing, char(0x5A)));
    }
    {
        // The inner scope destroys the manager before the file is read back, so the check sees
        // what it leaves on disk.
        cNonVolatileStorageManager storage(path, REGION, clear, true);
        QVERIFY(storage.IsMapped());
        const UBYTE* start = storage.GetStartAddress();
        // Checking both ends shows that the region was kept or cleared over its full length, not
        // just at the start.
        QCOMPARE(int(start[0]), keepsData ? 0x5A : 0);
        QCOMPARE(int(start[REGION - 1]), keepsData ? 0x5A : 0);
    }
    const QByteArray after = ReadAll(path);
    QCOMPARE(after.size(), fileSize);
    if (fileSize > REGION)
        QCOMPARE(int(after.at(int(REGION))), 0x5A); // bytes past the region are left alone
}

void tst_NonVolatileStorage::survivesReopen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    {
        cNonVolatileStorageManager storage(path, REGION, false, true);
        // This claim is not used itself; it moves the next one to offset 8, away from the start of
        // the region.
        storage.AllocateBBSRAM(2);
        *static_cast<ULONG*>(storage.AllocateBBSRAM(4)) = 0xCAFEF00D;
    }
    cNonVolatileStorageManager storage(path, REGION, false, true);
    // A claim is found again only by its place in the sequence, so the reopened storage must be
    // asked for the same sizes in the same order.
    storage.AllocateBBSRAM(2);
    QCOMPARE(*static_cast<ULONG*>(storage.AllocateBBSRAM(4)), ULONG(0xCAFEF00D));
}

void tst_NonVolatileStorage::fullVolumeRunsWithoutPersistence_data()
{
    // A mapping of such a file looks usable, but the first write to a page needs a block the full
    // volume cannot give, so the length alone proves nothing.
    QTest::addColumn<bool>("hole"); // a full-length file whose pages have no blocks yet
    QTest::newRow("no file") << false;
    QTest::newRow("full-length file without blocks") << true;
}

void tst_NonVolatileStorage::fullVolumeRunsWithoutPersistence()
{
    QFETCH(bool, hole);
    constexpr qint64 LARGE_REGION = 64 * 1024;
    cRecordingLogger logger;
    QTemporaryDir dir;
    cFullVolume volume(dir.filePath("NonVolatile"), 1 << 20);
    QVERIFY2(volume.Holds(), volume.Why());
    const QString path = volume.Folder() + "/NonVolatileRamFile";
    if (hole) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing data, which is what leaves the pages without
        // blocks.
        QVERIFY(file.resize(LARGE_REGION));
    }
    // The volume is filled only after the file has its length, so no room is left for the file's
    // own blocks.
    QVERIFY(volume.Fill());
    {
        cNonVolatileStorageManager storage(path, LARGE_REGION, false, true);
        // Both cases must be noticed while opening, before a caller gets a pointer into the
        // region.
        QVERIFY(!storage.IsMapped());
        QVERIFY(logger.Contains("settings will not be kept over a restart"));
        // Every claim is memory that takes writes.
        std::memset(storage.AllocateBBSRAM(size_t(LARGE_REGION)), 0xA5, size_t(LARGE_REGION));
    }
    // Nothing grown stays behind to pass for a stored region.
    QCOMPARE(QFileInfo(path).size(), hole ? LARGE_REGION : qint64(0));

    // With room again the region is given for real and kept over a reopen.
    volume.Empty();
    {
        // In the second row the file already has its full length, so this also covers a file that
        // was turned down before and is now accepted.
        cNonVolatileStorageManager storage(path, LARGE_REGION, false, true);
        QVERIFY(storage.IsMapped());
        std::memset(storage.AllocateBBSRAM(size_t(LARGE_REGION)), 0x5A, size_t(LARGE_REGION));
    }
    // The manager is gone by now, so the full 65,536 bytes are compared as they stand in the file.
    QCOMPARE(ReadAll(path), QByteArray(int(LARGE_REGION), char(0x5A)));
}

ZRM_TEST_GUILESS_MAIN(tst_NonVolatileStorage)

} // namespace ZRM_TOPIC

#include "tst_nonvolatilestorage.moc"
