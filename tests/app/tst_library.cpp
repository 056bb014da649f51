// The preset library on the offline application against the in-process
// unit, with scratch user and factory folders: storing a channel's blocks,
// listing and naming entries, recalling onto recording blocks of the test's
// own, and names, types and files from outside that must touch nothing.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "TBNetTestSupport.h"
#include "editors/cLibraryManager.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "TickCounter.h"
#include "UnitSettled.h"
#include "ReadOnlyMount.h"
#include "FullVolume.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace ZRM_TOPIC
{

namespace {
// Upper limit for one wait, a minute in milliseconds. The QTRY macros return as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr int WAIT_MS = 60000;
// Put before an object's name to name its recording block, which keeps it apart from the unit's
// real block. SetUnitPath adds it to the path and recall() cuts it off again, so both must use
// this one constant.
const QString FAKE_PREFIX = QStringLiteral("Test Block: ");

// The sets received by all recording blocks, as pairs of object name and bytes in order of
// arrival. One list for all blocks, rather than one each, is what lets recall() check the order
// across blocks. The mutex lets a block append while the test reads.
struct sJournal {
    std::mutex mMutex;
    QList<QPair<QString, QByteArray>> mSets;
    // Hands out a copy made under the lock, so the caller can walk it without holding the mutex
    // while blocks go on appending.
    QList<QPair<QString, QByteArray>> Sets()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mSets;
    }
};

// A block of the test's own: answers a status request with its blob (or,
// silent, swallows it; failing, answers FAIL) and writes every method 10 it receives into the
// journal.
class cRecordingBlock : public cNetObject
{
public:
    // Keeps a reference to the journal, which must therefore outlive the block. The blob is the
    // block's own copy and is sent unchanged in answer to each status request.
    cRecordingBlock(const QString& name, sJournal& journal, const QByteArray& blob)
        : cNetObject(name.toLatin1().constData(), 0, false, false), mJournal(journal), mBlob(blob),
          mName(name)
    {
    }
    // Unregisters here, under the poll lock, while the blob, the name and the flags still exist;
    // by the time the base destructor runs they are gone. cleanupTestCase already holds such a
    // lock when it clears the blocks, so this one nests inside it.
    ~cRecordingBlock() override
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    // Handles the two methods the library uses on a block, set and get of the current store, and
    // passes everything else on to the base class so that the block still behaves as a normal net
    // object.
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_ALL_SET_CURRENT_STORE) {
            std::lock_guard<std::mutex> guard(mJournal.mMutex);
            // The bytes are copied out of the message, so the journal does not depend on the
            // message buffer after this call returns.
            mJournal.mSets << qMakePair(
                mName, QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength()));
            return;
        }
        if (message.mMethod == M_ALL_GET_CURRENT_STORE) {
            // No reply of any kind goes out, not even a failure, so the asker's wait ends only
            // through its own tick limit.
            if (mSilent)
                return;
            // Read once: length, payload and method of the reply must agree even if the test flips
            // the flag in the middle. A failing reply has length 0 and carries no blob.
            const bool fail = mFail;
            cTBNetMessage reply;
            reply.SetLength(fail ? 0 : UWORD(mBlob.size()));
            for (int i = 0; !fail && i < mBlob.size(); ++i)
                reply.SetDataBufferUBYTE(UBYTE(mBlob.at(i)), i);
            // The reply goes back along the request's route: its sender becomes the destination,
            // this block's handle the source, and the connection id is carried over unchanged.
            reply.mConnectionId = message.mConnectionId;
            reply.mDestination = message.mSource;
            reply.mSource = GetHandle();
            reply.mMethod = fail ? M_REPLY_FAIL : M_REPLY_OK;
            SyscallSendMessage(reply);
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    // Atomic because the test switches them while the block may be handling a message. They stay
    // set until a test clears them: init() does not, and the blocks live on from test to test.
    std::atomic<bool> mSilent{false};
    std::atomic<bool> mFail{false};

private:
    sJournal& mJournal;
    QByteArray mBlob;
    QString mName;
};

// The library with its unit paths led, when asked, to the recording blocks
// ("Test Block: " and the object's name) and some names to no object.
class cTestLibrary : public cLibraryManager
{
public:
    cTestLibrary(cSystemManager& manager, const QString& user, const QString& factory)
        : cLibraryManager(manager, user, factory)
    {
    }
    // Counts the tick before the library acts on it, which lets lostStatusReplyEndsStore prove
    // that the library was really ticked while it waited for a reply.
    void ActionTick() override
    {
        mTicks.fetch_add(1);
        cLibraryManager::ActionTick();
    }
    // False leads the library to the unit's real blocks, true to the recording ones. init() sets
    // it back to false, so each test that wants the recorders has to ask for them.
    std::atomic<bool> mToRecorders{false};
    // The one object name whose path is to lead nowhere; empty for none. It is a plain string
    // without a lock, so set it before an action starts and not while one runs.
    QString mMissing;
    std::atomic<int> mTicks{0};

protected:
    // The missing name is tested first and so wins over the recorders. With mMissing "Compressor
    // Input Channel 13" and mToRecorders true, that block gives "No Such Block", while the delay
    // of the same channel gives "Test Block: Delay, Input Channel 13". Output is cut to PATH_SIZE,
    // terminator included.
    void SetUnitPath(char* destination, const QString& objectName) const override
    {
        if (objectName == mMissing)
            std::snprintf(destination, PATH_SIZE, "No Such Block");
        else if (mToRecorders)
            std::snprintf(destination, PATH_SIZE, "%s", (FAKE_PREFIX + objectName).toLatin1().constData());
        else
            cLibraryManager::SetUnitPath(destination, objectName);
    }
};

// Builds an entry file byte by byte: type, version and object count, then for each object its
// code, a two-byte length and the data. Entry(0, 1, {{6, "E"}}) gives the seven bytes 00 01 01 06
// 00 01 45. A count of -1 writes the true number of objects; a value from 0 up is written as
// given, so that a test can make a header that does not match its contents.
QByteArray Entry(int type, int version, const QList<QPair<int, QByteArray>>& objects, int count = -1)
{
    QByteArray bytes;
    bytes.append(char(type)).append(char(version)).append(char(count >= 0 ? count : objects.size()));
    for (const auto& object : objects) {
        // The length goes high byte first: 300 bytes are written as 01 2C.
        bytes.append(char(object.first)).append(char(object.second.size() >> 8)).append(char(object.second.size() & 0xFF));
        bytes.append(object.second);
    }
    return bytes;
}

// Every file and folder below root with its size (-1 for folders).
QMap<QString, qint64> Tree(const QString& root)
{
    // Sorted by path, so two walks of an unchanged folder compare equal whatever order the file
    // system lists its entries in.
    QMap<QString, qint64> tree;
    // Hidden and system entries are included, so that names starting with a dot, such as ".lbf",
    // and special files count as changes too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        tree.insert(info.filePath(), info.isDir() ? -1 : info.size());
    }
    return tree;
}
} // namespace

// All tests share one offline unit, one scratch folder and one library. Qt Test runs the slots in
// the order they are declared, with init() before each data row, and files written by one test are
// still there for the next. A new test should therefore use entry names and channels of its own,
// or clean up after itself.
class tst_Library : public QObject
{
    Q_OBJECT
public:
    explicit tst_Library(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    // Without a folder the path ends in a slash and is the root of the user library; with one, it
    // is a path below that root.
    QString User(const QString& folder = QString()) const { return mRoot->path() + "/user/" + folder; }
    QString Factory(const QString& folder = QString()) const { return mRoot->path() + "/factory/" + folder; }
    // Replaces a file that is already there. A QVERIFY that fails in here marks the test as failed
    // but returns only from this helper, so the calling slot carries on.
    void Write(const QString& path, const QByteArray& bytes)
    {
        // QFile does not create missing folders, so the parent folder has to exist before the
        // open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The objects of a stored entry; none when it cannot be read or parsed.
    static std::vector<sLibraryObject> Stored(const QString& path)
    {
        QFile file(path);
        std::vector<sLibraryObject> objects;
        // On a failed open the list stays empty, which is why callers check the number of objects
        // before they look at the first.
        if (file.open(QIODevice::ReadOnly))
            nLibraryFile::Parse(file.readAll(), objects);
        return objects;
    }
    // Names in the order the library lists them, user entries marked with a trailing "*", so that
    // "Same*" and "Same" tell a user entry from the factory entry of the same name.
    QStringList Listed()
    {
        QStringList names;
        for (QObject* entry : mLibrary->libraryEntriesForSelectedType())
            names << entry->property("name").toString() + (entry->property("isUserEntry").toBool() ? "*" : "");
        return names;
    }
    // Fetches a block's current store through the observer. The reply count is taken before the
    // request goes out, so that an earlier reply cannot be mistaken for this one.
    QByteArray Status(const QString& block)
    {
        const int before = mObserver->statusReplies();
        mObserver->requestStatus(block);
        // QTRY_VERIFY returns without a value when it fails, which does not compile in a function
        // that returns a QByteArray; the lambda gives it a void function to leave. After a timeout
        // the test is marked as failed and the last status known is returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(mObserver->statusReplies() > before, WAIT_MS); }();
        return mObserver->lastStatus();
    }
    // Local messages are delivered in the order they were posted: once a
    // status round trip is through, every method 10 sent before it has
    // reached its block.
    void Barrier() { Status(QStringLiteral("Delay, Input Channel 01")); }
    // Takes the pairs of code and object name that EntryObjects yields and adds a recorder for
    // each name not yet present. Existing recorders are kept, since net object names are unique.
    // Each blob contains its object's name, so a stored file shows which block every part came
    // from.
    void MakeRecorders(const std::vector<std::pair<int, QString>>& objects)
    {
        // Held for the whole loop, so the blocks of a channel are created under one lock.
        cSyscallPollLocker lock;
        for (const auto& object : objects)
            if (!mRecorders.count(object.second))
                mRecorders[object.second] = std::make_unique<cRecordingBlock>(
                    FAKE_PREFIX + object.second, mJournal, QByteArray("blob of ") + object.second.toLatin1());
    }

    cSystemStartup& mStartup;
    std::unique_ptr<QTemporaryDir> mRoot;
    std::unique_ptr<cTestLibrary> mLibrary;
    std::unique_ptr<cPEQObserver> mObserver;
    std::unique_ptr<cTickCounter> mClock;
    // Declared before mRecorders on purpose: members are destroyed in reverse order, so the
    // journal outlives the blocks that refer to it.
    sJournal mJournal;
    std::map<QString, std::unique_ptr<cRecordingBlock>> mRecorders;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // Taken before the zones are changed, because the wait further down measures the carrying
        // over of the settings against this mark.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // Pair index 1 joins the zones with indices 2 and 3, which is why zone index 3 is expected
        // to be a right-hand side below. The recall row "zone onto a pair" relies on it.
        Manager()->setZonesConfig(8, Pairs({1}), Ways({}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == 8 && !Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        QList<bool> inputPairs;
        // Only the first of the 32 pairs is stereo, so inputs 01 and 02 belong together and all
        // others stand alone. The recall rows count on both cases: channel 0 reaches two inputs,
        // channel 4 just one.
        for (int k = 0; k < 32; ++k)
            inputPairs << (k == 0);
        Manager()->setInputsStereoConfig(inputPairs);
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->inputChannelBackend(1)->IsStereoRHS(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->zoneChannelBackend(3)->IsStereoRHS(), WAIT_MS);

        // The channels' links are made before blocks are read or set.
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
        mRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(mRoot->isValid());
        // Held to the end of the function, so that the old manager is unregistered and the
        // library, observer and clock take their places in one step.
        cSyscallPollLocker lock;
        // The connection's own manager steps aside for the one on scratch
        // folders (net object names are unique).
        Manager()->libraryManager()->Unregister();
        mLibrary = std::make_unique<cTestLibrary>(*Manager(), User(), Factory());
        mObserver = std::make_unique<cPEQObserver>("Library Test Observer");
        mClock = std::make_unique<cTickCounter>("Library Test Clock");
    }
    void cleanupTestCase()
    {
        {
            // The inner block releases the lock before the library is destroyed and before the
            // wait for the disconnect, which needs the rest of the system to run.
            cSyscallPollLocker lock;
            mRecorders.clear();
            mObserver.reset();
            mClock.reset();
            // Unregistered under the lock and destroyed only after it, before the disconnect, as
            // the library was built on this manager.
            mLibrary->Unregister();
        }
        mLibrary.reset();
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }
    void init()
    {
        // Comes first: sets still under way from the test before must reach the journal before it
        // is cleared, or they would show up in the next test.
        Barrier();
        mLibrary->mToRecorders = false;
        mLibrary->mMissing.clear();
        // lostStatusReplyEndsStore shortens this limit, and the other tests need the normal one
        // back, also when that test stopped early.
        mLibrary->SetReplyTicks(cLibraryManager::REPLY_TICKS);
        std::lock_guard<std::mutex> guard(mJournal.mMutex);
        mJournal.mSets.clear();
    }

    // ------------------------------------------------------------ store

    void storeFreshInput()
    {
        // The arguments name the source, input index 0 with -1 for no zone, then the entry type, 0
        // for inputs, and the name. The recorders are off here, so the unit's real blocks answer.
        mLibrary->storeLibraryEntry(0, -1, -1, 0, QStringLiteral("Fresh"));
        // State 0 means that no action is running. A store leaves it within the call itself, as
        // recallDuringStore checks, so waiting for 0 is waiting for the store to end.
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        QFile file(User("Input/Fresh.lbf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // 3 bytes of header, 5 objects with 3 bytes each of code and length, and 4 + 25 + 63 + 116
        // + 226 = 434 bytes of data: 3 + 15 + 434 = 452.
        QCOMPARE(bytes.size(), 452);
        // Type 0, version 1, five objects. The explicit length is needed because the literal
        // starts with a zero byte and would otherwise be taken as empty.
        QCOMPARE(bytes.left(3), QByteArray("\x00\x01\x05", 3));
        std::vector<sLibraryObject> objects;
        QVERIFY(nLibraryFile::Parse(bytes, objects));
        const QList<int> codes{0, 1, 2, 3, 6};
        const QList<int> lengths{4, 25, 63, 116, 226};
        const QStringList names{"Delay, Input Channel 01", "Gate Input Channel 01", "SCF Gate, Input Channel 01",
                                "Compressor Input Channel 01", "Parametric EQ, Input Channel 01"};
        QCOMPARE(int(objects.size()), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(objects[size_t(i)].mCode, codes[i]);
            QCOMPARE(objects[size_t(i)].mBytes.size(), lengths[i]);
            // Each block is asked again and must answer with the stored bytes, so the entry holds
            // the blocks' own status under the right code and not just data of the right length.
            QCOMPARE(objects[size_t(i)].mBytes, Status(names[i]));
        }
        // Listed once the queued rebuild ran.
        mLibrary->setSelectedType(0);
        QTRY_VERIFY_WITH_TIMEOUT(Listed().contains("Fresh*"), WAIT_MS);
    }

    // A block that cannot be found or answers FAIL gives no status: the
    // entry is not stored as if whole, the user is told which block, and
    // an older entry of that name stays.
    void storeWithABlockWithoutStatus_data()
    {
        QTest::addColumn<bool>("found");
        QTest::newRow("not found") << false;
        QTest::newRow("answers FAIL") << true;
    }
    void storeWithABlockWithoutStatus()
    {
        QFETCH(bool, found);
        // Channel index 12 is the channel named 13. The recorders are made for both rows, because
        // the blocks other than the chosen one have to answer normally.
        MakeRecorders(nLibraryFile::EntryObjects(0, 12, 0));
        mLibrary->mToRecorders = true;
        const QString block = QStringLiteral("Compressor Input Channel 13");
        if (found)
            mRecorders[block]->mFail = true;
        else
            mLibrary->mMissing = block;
        // A valid entry with a content no recorder would send, so that it can be told at the end
        // whether the file was replaced.
        Write(User("Input/Partial.lbf"), Entry(0, 1, {{6, "older"}}));
        // Set up before the store starts, so that no message is missed.
        QSignalSpy messages(Manager(), &cSystemManager::showMainDialogSignal);
        mLibrary->storeLibraryEntry(12, -1, -1, 0, QStringLiteral("Partial"));
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, WAIT_MS);
        const QString text = messages.at(0).at(0).toString();
        // The message names the path the library looked up, not the plain object name. For the
        // failing block that is the prefixed name, for the missing one "No Such Block".
        QVERIFY2(text.contains("\"Partial\" not stored") && text.contains("did not answer")
                     && text.contains(found ? FAKE_PREFIX + block : QStringLiteral("No Such Block")),
                 qPrintable(text));
        const std::vector<sLibraryObject> objects = Stored(User("Input/Partial.lbf"));
        QCOMPARE(int(objects.size()), 1);
        QCOMPARE(objects[0].mBytes, QByteArray("older"));
        // The recorder stays in mRecorders for later tests and init() leaves its flags alone, so
        // the failure has to be switched off here.
        mRecorders[block]->mFail = false;
    }

    // Stores zone index 0 over an older entry while the volume has no room. The older entry must
    // survive, no extra file may remain, and the user gets exactly one message with the reason.
    void storeOnAFullDiskSaysSo()
    {
        // The volume hides the folder's other entries while it is mounted.
        cFullVolume volume(User("Zone"), 64 * 1024);
        QVERIFY2(volume.Holds(), volume.Why());
        // Written before the volume is filled, since afterwards there would be no room for it.
        Write(User("Zone/Full.lbf"), Entry(1, 1, {{6, "older"}}));
        QVERIFY(volume.Fill(0));
        // Listed after the filling, so that whatever the filling put into the folder is part of
        // both lists and only the store can make a difference.
        const QStringList before =
            QDir(User("Zone")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QSignalSpy messages(Manager(), &cSystemManager::showMainDialogSignal);
        mLibrary->storeLibraryEntry(-1, 0, -1, 1, QStringLiteral("Full"));
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, WAIT_MS);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QStringLiteral("Library entry \"Full\" not stored: the file could not be written"));
        QCOMPARE(QDir(User("Zone")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        const std::vector<sLibraryObject> objects = Stored(User("Zone/Full.lbf"));
        QCOMPARE(int(objects.size()), 1);
        QCOMPARE(objects[0].mBytes, QByteArray("older"));
    }

    void storeLeavesNothingHalfWritten()
    {
        // An entry name taken by a folder is never written over.
        QVERIFY(QDir().mkpath(User("Zone/Folder.lbf/inside")));
        mLibrary->storeLibraryEntry(-1, 0, -1, 1, QStringLiteral("Folder"));
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        QVERIFY(QFileInfo(User("Zone/Folder.lbf/inside")).isDir());
        // Expects nothing else in the Zone folder, neither a temporary file nor an entry. This
        // holds because the slots that leave files there are declared further down; moving one of
        // them above this test would break it.
        QCOMPARE(QDir(User("Zone")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"Folder.lbf"}));
    }

    // A read-only folder keeps the older entry, the same file, and gets no
    // temporary file. The entry itself stays writable, as the folder's owner
    // could write it: an entry written over in place must be caught.
    void readOnlyFolderKeepsTheOlderEntry_data()
    {
        QTest::addColumn<bool>("inPlace"); // a writer that loses the entry instead of the store
        QTest::newRow("store") << false;
        QTest::newRow("written in place") << true;
    }
    void readOnlyFolderKeepsTheOlderEntry()
    {
        QFETCH(bool, inPlace);
        const QString folder = User("Zone");
        const QString path = User("Zone/Kept.lbf");
        Write(path, QByteArray("older"));
        const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // The inode number tells the same file from a new one moved into its place under the same
        // name. 0 stands for a failed stat.
        const auto inode = [](const QString& file) {
            struct stat status;
            return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        const ino_t before = inode(path);
        // Without this check, two failed look-ups would both give 0 and pass as the same file.
        QVERIFY(before != 0);
        {
            // The inner block limits the read-only mount to the attempt itself; the comparison is
            // made after it has ended.
            cReadOnlyMount readOnly(folder);
            QVERIFY2(readOnly.Holds(), readOnly.Why());
            if (inPlace) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write("newer");
            } else {
                mLibrary->storeLibraryEntry(-1, 0, -1, 1, QStringLiteral("Kept"));
                QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
            }
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // All three have to hold: the old content, the same inode and an unchanged list of files,
        // hidden ones included. A new file with the old content would fail on the inode, a
        // forgotten temporary file on the list.
        const bool kept = file.readAll() == QByteArray("older") && inode(path) == before
            && QDir(folder).entryList(QDir::Files | QDir::Hidden) == entries;
        // The second row tests the check itself. Writing in place keeps the inode and the list but
        // changes the content to "newer", so there the entry must be found not kept.
        QCOMPARE(kept, !inPlace);
    }

    void lostStatusReplyEndsStore()
    {
        // Input 11's delay, the first block asked, swallows its status
        // request: the store is given up after 200 ms, not the product's 5 s.
        MakeRecorders(nLibraryFile::EntryObjects(0, 10, 0));
        const QString silent = QStringLiteral("Delay, Input Channel 11");
        mRecorders[silent]->mSilent = true;
        mLibrary->mToRecorders = true;
        // Ten ticks make up the 200 ms, 20 ms each. The count is also the lower bound checked on
        // mTicks below.
        mLibrary->SetReplyTicks(10);
        // Idle, the library is out of the tick walk; awaiting the reply, it
        // is ticked until it gives up, and then leaves the walk again.
        QVERIFY(StaysOutOfTheTickWalk(*mClock, *mLibrary, WAIT_MS));
        const int ticksBefore = mLibrary->mTicks.load();
        QSignalSpy messages(Manager(), &cSystemManager::showMainDialogSignal);
        mLibrary->storeLibraryEntry(10, -1, -1, 0, QStringLiteral("Unanswered"));
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, WAIT_MS);
        const QString text = messages.at(0).at(0).toString();
        QVERIFY2(text.contains("\"Unanswered\"") && text.contains(FAKE_PREFIX + silent), qPrintable(text));
        QVERIFY(!QFile::exists(User("Input/Unanswered.lbf")));
        // The library has to have used up its full ten ticks; fewer would mean that it gave up for
        // another reason than the missing reply.
        QVERIFY(mLibrary->mTicks.load() - ticksBefore >= 10);
        QVERIFY(StaysOutOfTheTickWalk(*mClock, *mLibrary, WAIT_MS));

        // The next action runs in full.
        mRecorders[silent]->mSilent = false;
        mLibrary->SetReplyTicks(cLibraryManager::REPLY_TICKS);
        mLibrary->storeLibraryEntry(10, -1, -1, 0, QStringLiteral("Answered"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(User("Input/Answered.lbf")), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        const std::vector<sLibraryObject> objects = Stored(User("Input/Answered.lbf"));
        QCOMPARE(int(objects.size()), 5);
        // The delay is the first object of an input entry, so this shows that the block which was
        // silent before has now been read.
        QCOMPARE(objects[0].mBytes, QByteArray("blob of ") + silent.toLatin1());
        // Still the one message from the failed store: the successful one adds none.
        QCOMPARE(messages.count(), 1);
    }

    // ------------------------------------------------------------ names and lists

    void names_data()
    {
        // There are three kinds of verdict: a text for a name that is taken or invalid, a single
        // blank for a name with nothing in it, and an empty string for a name that can be used.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("user name") << "Taken" << "Name already in use";
        QTest::newRow("user name and blanks") << " Taken  " << "Name already in use";
        QTest::newRow("factory name") << "Stock" << "Name already in use";
        QTest::newRow("slash") << "a/b" << "Invalid file name";
        QTest::newRow("star") << "a*" << "Invalid file name";
        QTest::newRow("control") << QString("a\tb") << "Invalid file name";
        QTest::newRow("three blanks") << "   " << " ";
        QTest::newRow("empty") << "" << " ";
        QTest::newRow("fine") << "Vocal Booth" << "";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, verdict);
        // An entry with no objects, just the three header bytes, is enough here, as only the file
        // names matter.
        Write(User("Input/Taken.lbf"), Entry(0, 1, {}));
        Write(Factory("Input/Stock.lbf"), Entry(0, 1, {}));
        // The files were written behind the library's back, so its list has to be rebuilt before
        // the names are compared with it.
        mLibrary->UpdateEntries(0);
        QCOMPARE(mLibrary->newNameValid(0, name), verdict);
    }

    // A new name's leading and trailing blanks stay out of its file name,
    // stored or given in a rename; blanks inside the name stay.
    void newNamesAreTrimmed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("trailing") << "Booth " << "Booth";
        QTest::newRow("leading") << " Booth" << "Booth";
        QTest::newRow("both, blank inside") << "  Vocal Booth  " << "Vocal Booth";
    }
    // Takes one entry through store, rename and delete. In the last row "  Vocal Booth  " is
    // stored as "Vocal Booth.lbf", then renamed with "  Vocal Room  " to "Vocal Room.lbf". The
    // delete at the end clears the way for the next row, as the first two rows both use "Booth".
    void newNamesAreTrimmed()
    {
        QFETCH(QString, name);
        QFETCH(QString, trimmed);
        mLibrary->setSelectedType(0);
        mLibrary->storeLibraryEntry(0, -1, -1, 0, name);
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        QVERIFY(QFile::exists(User("Input/" + trimmed + ".lbf")));
        QVERIFY(!QFile::exists(User("Input/" + name + ".lbf")));
        // The list is rebuilt some time after a store, hence the retry. After a rename the new
        // name is expected at once, without one.
        QTRY_VERIFY_WITH_TIMEOUT(Listed().contains(trimmed + "*"), WAIT_MS);

        const QString renamed = QString(trimmed).replace("Booth", "Room");
        mLibrary->renameLibraryEntry(0, trimmed, QString(name).replace("Booth", "Room"));
        QVERIFY(QFile::exists(User("Input/" + renamed + ".lbf")));
        QVERIFY(!QFile::exists(User("Input/" + trimmed + ".lbf")));
        QVERIFY(Listed().contains(renamed + "*"));
        mLibrary->deleteLibraryEntry(0, renamed);
        QVERIFY(!QFile::exists(User("Input/" + renamed + ".lbf")));
    }

    void listingOrder()
    {
        for (const char* name : {"Zeta", "alpha", "Same"}) {
            Write(User(QStringLiteral("XOver2Way/%1.lbf").arg(name)), Entry(2, 1, {}));
            Write(Factory(QStringLiteral("XOver2Way/%1.lbf").arg(name)), Entry(2, 1, {}));
        }
        // Neither a file with the ending in capitals nor a folder named like an entry may appear
        // in the list.
        Write(User("XOver2Way/ignored.LBF"), QByteArray());
        QDir().mkpath(User("XOver2Way/folder.lbf"));
        mLibrary->UpdateEntries(2);
        mLibrary->setSelectedType(2);
        // Names are sorted by character code, so capitals come before small letters and "Zeta"
        // before "alpha". Where both libraries have a name, the user entry comes first.
        QCOMPARE(Listed(), QStringList({"Same*", "Same", "Zeta*", "Zeta", "alpha*", "alpha"}));
        // There is no type 7, so the request is dropped and the selection stays at 2.
        mLibrary->setSelectedType(7);
        QCOMPARE(mLibrary->selectedType(), 2);
    }

    // ------------------------------------------------------------ recall

    void recall_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("refusal"); // the message's reason, empty: recalled
        const QByteArray a("A"), b("B"), c("C"), d("D"), e("E"), s1("S1"), s2("S2");
        // Inputs 01 and 02 are a stereo pair, so each object goes to both, left before right, and
        // all of one object is sent before the next begins.
        QTest::newRow("input onto a pair, left first")
            << 0 << 0 << Entry(0, 1, {{0, a}, {1, b}, {2, c}, {3, d}, {6, e}})
            << QStringList({"Delay, Input Channel 01=A", "Delay, Input Channel 02=A", "Gate Input Channel 01=B",
                            "Gate Input Channel 02=B", "SCF Gate, Input Channel 01=C",
                            "SCF Gate, Input Channel 02=C", "Compressor Input Channel 01=D",
                            "Compressor Input Channel 02=D", "Parametric EQ, Input Channel 01=E",
                            "Parametric EQ, Input Channel 02=E"})
            << "";
        // Code 9 appears twice in the file, but only the first, S1, reaches the source selector.
        QTest::newRow("zone selector twice, the first sent")
            << 1 << 0 << Entry(1, 1, {{0, a}, {9, s1}, {9, s2}, {10, b}})
            << QStringList({"Mix Delay, Zone 01=A", "Source Select Controller 01=S1",
                            "Ambient Noise Compensator 01=B"})
            << "";
        QTest::newRow("zone onto a pair")
            << 1 << 2 << Entry(1, 1, {{8, a}})
            << QStringList({"Limiter, Zone 03=A", "Limiter, Zone 04=A"}) << "";
        // The object of length 0 is skipped, not sent as an empty set, and the rest of the entry
        // is still recalled. Channel index 4 is not part of a pair, so input 05 alone receives it.
        QTest::newRow("empty blob not sent") << 0 << 4 << Entry(0, 1, {{0, QByteArray()}, {3, d}})
                                             << QStringList({"Compressor Input Channel 05=D"}) << "";
        const QString damaged = QStringLiteral("the file is damaged");
        QTest::newRow("version 7") << 0 << 4 << Entry(0, 7, {{6, e}}) << QStringList()
                                   << "the file is of another version";
        QTest::newRow("version 0") << 1 << 4 << Entry(1, 0, {{8, a}}) << QStringList()
                                   << "the file is of another version";
        // Code 6 does exist for inputs. The entry is refused as a whole because of its type byte,
        // rather than recalled in the parts that would fit.
        QTest::newRow("a zone entry as an input's") << 0 << 4 << Entry(1, 1, {{9, s1}, {6, e}}) << QStringList()
                                                    << "the file is of another type";
        QTest::newRow("an input entry as a zone's") << 1 << 4 << Entry(0, 1, {{0, a}, {6, e}}) << QStringList()
                                                    << "the file is of another type";
        // The header promises three objects and the file ends after two. Nothing is sent, not even
        // the two that are complete.
        QTest::newRow("count 3, two objects") << 0 << 4 << Entry(0, 1, {{0, a}, {6, e}}, 3) << QStringList()
                                              << damaged;
        QTest::newRow("empty file") << 0 << 4 << QByteArray() << QStringList() << damaged;
        QTest::newRow("two bytes") << 0 << 4 << QByteArray("\x00\x01", 2) << QStringList() << damaged;
        // Starts from a valid entry with one object and appends a second that claims 9 bytes but
        // has only the two of "xy". The count at offset 2 is raised to 2, so that the reader does
        // go on to the bad object.
        QTest::newRow("length past the end") << 0 << 4 << Entry(0, 1, {{0, a}}).append("\x06\x00\x09xy", 5).replace(2, 1, "\x02")
                                             << QStringList() << damaged;
        QTest::newRow("count 255, one object") << 0 << 4 << Entry(0, 1, {{0, a}}, 255) << QStringList() << damaged;
    }
    void recall()
    {
        QFETCH(int, type);
        QFETCH(int, channel);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        QFETCH(QString, refusal);
        const int input = type == 0 ? channel : -1;
        const int zone = type == 0 ? -1 : channel;
        MakeRecorders(nLibraryFile::EntryObjects(type, channel, 0));
        // The next channel gets recorders too. It is the right-hand side where the target is a
        // pair, and where it is not, a set sent there by mistake would show up in the journal.
        MakeRecorders(nLibraryFile::EntryObjects(type, channel + 1, 0));
        mLibrary->mToRecorders = true;
        // Placed in the factory library, matching the final false of the recall call; tests that
        // recall from the user folder pass true.
        Write(Factory(cLibraryManager::FolderForEntryType(type) + "/Recalled.lbf"), file);
        QSignalSpy messages(Manager(), &cSystemManager::showMainDialogSignal);
        mLibrary->recallLibraryEntry(input, zone, -1, type, QStringLiteral("Recalled"), false);
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        // State 0 says that the library has finished, not that the blocks have received
        // everything; the barrier makes sure of that before the journal is read.
        Barrier();
        QStringList sets;
        for (const auto& set : mJournal.Sets())
            sets << set.first.mid(FAKE_PREFIX.size()) + "=" + QString::fromLatin1(set.second);
        // Compares order and number as well as content, so a repeated or misplaced set fails.
        QCOMPARE(sets, expected);
        // A refused entry is said to be refused, and why.
        if (refusal.isEmpty()) {
            // Gives a message that is still queued the chance to arrive; without this the count of
            // 0 could simply be too early.
            QCoreApplication::processEvents();
            QCOMPARE(messages.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, WAIT_MS);
            QCOMPARE(messages.at(0).at(0).toString(),
                     QStringLiteral("Library entry \"Recalled\" not recalled: ") + refusal);
        }
    }

    void recallDuringStore()
    {
        MakeRecorders(nLibraryFile::EntryObjects(0, 6, 0));
        Write(User("Input/Busy.lbf"), Entry(0, 1, {{6, "E"}}));
        // Created before the two requests, so that it is listening when the second is refused.
        cRecordingLogger logger;
        {
            // The store waits on its first look-up while the lock is held.
            cSyscallPollLocker lock;
            mLibrary->storeLibraryEntry(6, -1, -1, 0, QStringLiteral("Storing"));
            QCOMPARE(mLibrary->State(), int(cLibraryManager::STATE_STORE_FIND));
            // Asked for while the store is held in its first state. The recall must be ignored,
            // not queued, and must not disturb the store, whose file is checked below.
            mLibrary->recallLibraryEntry(6, -1, -1, 0, QStringLiteral("Busy"), true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        Barrier();
        QVERIFY(mJournal.Sets().isEmpty());
        QVERIFY(QFile::exists(User("Input/Storing.lbf")));
        QVERIFY(logger.Contains("Library action request while one is still ongoing - ignored"));
    }

    void hostileFilesSendNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory") << "directory";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link") << "link";
    }
    void hostileFilesSendNothing()
    {
        QFETCH(QString, kind);
        MakeRecorders(nLibraryFile::EntryObjects(0, 8, 0));
        mLibrary->mToRecorders = true;
        const QString path = User("Input/x.lbf");
        // Clears what an earlier row or run of this test left under the name. The first call takes
        // away a file, link or fifo, the second a folder.
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (kind == "directory") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "fifo") {
            QDir().mkpath(User("Input"));
            // A plain open for reading on a fifo blocks until a writer turns up, so a recall that
            // just opened the path would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // The link's target is a valid entry, so only its being a link, and not its content,
            // can be the reason for the refusal.
            Write(mRoot->path() + "/outside.lbf", Entry(0, 1, {{6, "E"}}));
            QVERIFY(QFile::link(mRoot->path() + "/outside.lbf", path));
        }
        mLibrary->recallLibraryEntry(8, -1, -1, 0, QStringLiteral("x"), true);
        // Checked without waiting: the refusal has to happen within the call, before any action
        // starts.
        QCOMPARE(mLibrary->State(), 0);
        // A later recall is answered in full: nothing of the refused one came.
        Write(User("Input/ok.lbf"), Entry(0, 1, {{6, "E"}}));
        mLibrary->recallLibraryEntry(8, -1, -1, 0, QStringLiteral("ok"), true);
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        Barrier();
        // One set, from the entry "ok" with its single object on an unpaired input. A second would
        // have come from the refused entry.
        QCOMPARE(mJournal.Sets().size(), 1);
        // Not listed either.
        mLibrary->UpdateEntries(0);
        mLibrary->setSelectedType(0);
        QVERIFY(!Listed().contains("x*"));
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    // ------------------------------------------------------------ path safety

    void pathSafety_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << 0 << "../x";
        QTest::newRow("slash") << 0 << "a/b";
        QTest::newRow("backslash") << 0 << "a\\b";
        QTest::newRow("dot dot") << 0 << "..";
        QTest::newRow("dot") << 0 << ".";
        QTest::newRow("empty") << 0 << "";
        QTest::newRow("blanks") << 0 << "   ";
        // The name is harmless in these two rows and "ok.lbf" does exist, so it is the type, just
        // outside the range at either end, that must be refused.
        QTest::newRow("type -1") << -1 << "ok";
        QTest::newRow("type 5") << 5 << "ok";
    }
    void pathSafety()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        MakeRecorders(nLibraryFile::EntryObjects(0, 8, 0));
        mLibrary->mToRecorders = true;
        // Files a careless join would reach.
        const QByteArray entry = Entry(0, 1, {{6, "E"}});
        // From the Input folder, "../x" would lead to this file, "a/b" to the one in the
        // subfolder, and "." with the ending added to "..lbf". As they are all valid entries, an
        // action that got through would change the tree or send a set.
        Write(User("x.lbf"), entry);
        Write(User("Input/a/b.lbf"), entry);
        Write(User("Input/a\\b.lbf"), entry);
        Write(User("Input/ok.lbf"), entry);
        Write(User(".lbf"), entry);
        Write(User("Input/..lbf"), entry);
        // Taken after the files above are written, so that any difference at the end comes from
        // the library's actions.
        const QMap<QString, qint64> before = Tree(mRoot->path());
        cRecordingLogger logger;
        const int traces = int(logger.Records().size());
        mLibrary->storeLibraryEntry(8, -1, -1, type, name);
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        mLibrary->recallLibraryEntry(8, -1, -1, type, name, true);
        QTRY_COMPARE_WITH_TIMEOUT(mLibrary->State(), 0, WAIT_MS);
        mLibrary->renameLibraryEntry(type, name, QStringLiteral("renamed"));
        // The doubtful name is tried as the new name too, not only as the old one: a rename must
        // check both ends. The entry "ok" has to stay where it is.
        mLibrary->renameLibraryEntry(type, QStringLiteral("ok"), name);
        mLibrary->deleteLibraryEntry(type, name);
        Barrier();
        QCOMPARE(Tree(mRoot->path()), before);
        QVERIFY(mJournal.Sets().isEmpty());
        // Blank names are listed names: only a store or a new name refuses them.
        QVERIFY(int(logger.Records().size()) - traces >= (name == "   " ? 2 : 5));
    }

    void renameAndDelete()
    {
        Write(User("Zone/Old.lbf"), Entry(1, 1, {}));
        Write(Factory("Zone/Factory.lbf"), Entry(1, 1, {}));
        // Rename and delete finish within the call, unlike store and recall, so the files can be
        // checked straight away without waiting for a state.
        mLibrary->renameLibraryEntry(1, QStringLiteral("Old"), QStringLiteral("New"));
        QVERIFY(QFile::exists(User("Zone/New.lbf")));
        QVERIFY(!QFile::exists(User("Zone/Old.lbf")));
        mLibrary->deleteLibraryEntry(1, QStringLiteral("New"));
        QVERIFY(!QFile::exists(User("Zone/New.lbf")));
        // Only the user library is touched.
        mLibrary->deleteLibraryEntry(1, QStringLiteral("Factory"));
        QVERIFY(QFile::exists(Factory("Zone/Factory.lbf")));
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_Library>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_library.moc"
