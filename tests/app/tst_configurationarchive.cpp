// Configuration archives saved from and restored onto the in-process unit
// on the real runtime (syscall thread, action tick, system builder): the
// file's form, the name rule, a save that fails leaving the old file as it
// was, refused and hostile archives, the restore round trip with its wait
// for the unit's new structure and for the re-linked PSU status hub, and
// templates.
#include "AppTestSupport.h"
#include "FullVolume.h"
#include "MirrorTestSupport.h"
#include "cArchiveManager.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cScene.h"
#include "cSceneUploaderDownloader.h"
#include "shell/cConfigurationArchive.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
// Upper limit for each polled wait. The QTRY macros return as soon as their condition holds, so
// the full minute is spent only by a test that is about to fail.
constexpr int WAIT_MS = 60000;

// The manager object's part in a save or restore.
class cArchiveHost : public cConfigurationArchiveHost, public cMixerConfigurationListener
{
public:
    // Journals changes of state, not calls. A restore that raises busy while busy is already on
    // adds nothing, so the journals compared below hold one "busy" and one "idle" for a whole
    // operation.
    void SetIsBusy(bool busy) override
    {
        if (busy != mBusy)
            mJournal << (busy ? "busy" : "idle");
        mBusy = busy;
    }
    void ShowArchiveMessage(const QString& text) override
    {
        // Kept twice on purpose: mMessages holds the words for comparison, mJournal only the
        // moment, so a test can check that the message comes after "idle".
        mMessages << text;
        mJournal << "message";
    }
    void ClearMonitoringPoint() override { mJournal << "monitor off"; }
    cSystemManagerMixerConfigurationDiscovery* ArchiveMixerConfiguration() override { return mMixer; }
    cParamHub* ArchivePSUStatusHub() override { return mPSUHub; }
    // Gives the bare object name as the path, because mirror and unit objects live in one registry
    // here. snprintf cuts at PATH_SIZE and still terminates the string.
    void ObjectPath(char* destination, const char* objectName) override
    {
        std::snprintf(destination, cConfigurationArchive::PATH_SIZE, "%s", objectName);
    }
    void InputStereoChanged(int, bool) override {}
    void InputStereoRebuilt(int) override {}
    // Runs when the mirror reports a new zone structure. The journal line comes first, then a
    // waiting restore goes on, and only then is a plain zone change's busy state dropped. The
    // restore tests expect "idle" after "psu first", which holds only while mPending is not set
    // during a restore.
    void ZonesMixConfigChanged(int) override
    {
        mJournal << QString("zones %1").arg(mMixer ? mMixer->NumberOfZones() : 0);
        // Zone changes made by the tests themselves arrive here too, when there is no restore to
        // continue, so the archive is asked first whether it is waiting.
        if (mArchive && mArchive->IsWaitingForMixConfig())
            mArchive->restoreConfigMixConfigComplete();
        if (mPending) {
            mPending = false;
            SetIsBusy(false);
        }
    }
    // Marks a change made through SetZonesConfig as under way. ZonesMixConfigChanged clears the
    // mark and the busy state, which is what lets WAIT_IDLE follow such a call.
    void SetZoneMixConfigChangedBusy() override
    {
        mPending = true;
        SetIsBusy(true);
    }

    bool mBusy = false;
    bool mPending = false;
    // Order of the events seen, compared as a whole list. A test that checks the journal clears it
    // just before the call of interest, since linking and earlier zone changes leave lines too.
    QStringList mJournal;
    QStringList mMessages;
    // Not owned. Tests set it to null to play a lost connection or a mixer configuration that
    // cannot be had.
    cSystemManagerMixerConfigurationDiscovery* mMixer = nullptr;
    cParamHub* mPSUHub = nullptr;
    cConfigurationArchive* mArchive = nullptr;
};

// A file that cannot be opened gives an empty array, which compares equal to an empty file.
// Callers therefore compare against content that is not empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so an existing file is replaced. A short write counts as
// failure.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Lists the temporary folder with its subfolders and hidden entries, for comparison before and
// after an operation. The tests' own QTemporaryDir folders lie in it, so the first listing must be
// taken once the test's files are in place. Anything else that adds or removes entries meanwhile
// also breaks the comparison.
QStringList TempEntries()
{
    QStringList entries;
    QDirIterator it(QDir::tempPath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    // QDirIterator promises no order, so two listings of the same content are comparable only when
    // sorted.
    entries.sort();
    return entries;
}

// Unpacks a whole gzip stream in memory and returns it only when inflate reached the end of the
// stream. Cut or corrupt data ends the loop with another code and gives a null array.
QByteArray Gunzip(const QByteArray& data)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // zlib wrapping.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return QByteArray();
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    char buffer[16384];
    int result = Z_OK;
    // One round yields at most 16384 bytes. An output of 40000 bytes takes three rounds, 16384,
    // 16384 and 7232, and only what a round really filled is appended.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, int(sizeof(buffer) - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// GNU tar's answer, or a null array when it fails.
QByteArray Tar(const QStringList& arguments)
{
    QProcess tar;
    tar.start("tar", arguments);
    // waitForFinished is also false when tar could not be started, so a machine without tar gives
    // the null array as well.
    if (!tar.waitForFinished(60000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return QByteArray();
    return tar.readAllStandardOutput();
}

// A hand-made gzip tar: (name, content) files and, when given, one hostile
// entry of a kind.
struct sEntry {
    enum eKind { FILE, SYMLINK, HARDLINK } mKind;
    // Written into the tar as given. Names with "..", or absolute ones, reach the reader
    // unchanged.
    QByteArray mName;
    QByteArray mData; // content, or the link target
};

// Writes the entries in list order, which matters where a later entry goes through an earlier
// link. After the first failure no more headers or data are written, but the remaining entries are
// still allocated and freed, and the result is false.
bool WriteArchive(const QString& path, const QList<sEntry>& entries)
{
    struct archive* a = archive_write_new();
    // This format stays with plain ustar headers and adds pax ones only where a value does not
    // fit, such as a very long path.
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    bool ok = true;
    for (const sEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.mName.constData());
        archive_entry_set_perm(entry, 0644);
        if (e.mKind == sEntry::FILE) {
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size belongs to the header, so it must be set before archive_write_header; the
            // data written afterwards has to match it.
            archive_entry_set_size(entry, e.mData.size());
        } else if (e.mKind == sEntry::SYMLINK) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.mData.constData());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // A hard link entry names its target and carries no data of its own, hence no size and
            // no write below.
            archive_entry_set_hardlink(entry, e.mData.constData());
        }
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (e.mKind == sEntry::FILE && !e.mData.isEmpty())
            ok = ok && archive_write_data(a, e.mData.constData(), size_t(e.mData.size())) == e.mData.size();
        archive_entry_free(entry);
    }
    // The close stands first in the expression so that it runs even after a failed entry. It
    // writes the end of the tar and the gzip trailer, and its own failure counts too.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Unpacks an archive into a folder that vanishes on return and hands back its Mixer.cfg. A failed
// extraction gives a null array, so a caller comparing two results must first know that one of
// them has content.
QByteArray MixerCfgOf(const QString& cfgPath)
{
    QTemporaryDir dir;
    if (!cArchiveManager::Extract(cfgPath, dir.path()))
        return QByteArray();
    return ReadFile(dir.filePath("archive/Mixer.cfg"));
}

// A "Unit Scene Manager" that answers every scene download with an empty
// scene, refuses the current settings while busy (as the unit does during
// another scene action), takes uploads without a word and answers deletes
// and header requests as the unit does.
class cSceneManagerDouble : public cNetObject
{
public:
    cSceneManagerDouble() : cNetObject("Unit Scene Manager", 0, false, false) {}
    // Unregisters while mBusy and mEmpty still exist, since EntrypointMessage uses both.
    ~cSceneManagerDouble() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        // Methods 259 and 260 are answered at once with OK; only 260 gets a body, the header of
        // the empty scene. A message too short for its two-byte index is not answered here and
        // falls through to the next test.
        if ((message.mMethod == 259 || message.mMethod == 260) && message.HasBytes(0, 2)) {
            cTBNetMessage reply(0);
            if (message.mMethod == 260)
                mEmpty.mHeader.CreateTBNetMessage(reply);
            SendReplyTo(message, reply, mHandle, M_REPLY_OK);
            return;
        }
        // What is not a well-formed download ends here. Methods below NON_PARAMETER_BASE go to the
        // base class as usual, the others, uploads among them, are dropped without a reply.
        if (message.mMethod != 261 || !message.HasBytes(0, 2)) {
            if (message.mMethod < NON_PARAMETER_BASE)
                cNetObject::EntrypointMessage(message);
            return;
        }
        // The index 0xFFFE asks for the unit's current settings. Only this download is refused
        // while busy; stored scenes are still sent.
        if (message.GetDataBufferUWORD(0) == 0xFFFE && mBusy.load()) {
            cTBNetMessage fail(0);
            SendReplyTo(message, fail, mHandle, M_REPLY_FAIL);
            return;
        }
        cTBNetMessage reply;
        cSceneUploaderDownloader::SendSceneReplies(mEmpty, message.mConnectionId, message.mSource, mHandle, reply);
    }

    // Atomic because the test sets it while the runtime, already started, may be handling a
    // message.
    std::atomic<bool> mBusy{false};
    cUnitScene mEmpty;
};

// The offline application's share: the unit's "Mixer Configuration" and
// "Unit PSU Status Monitor" in the same registry as the mirror, a scene
// manager for the scene archiver, the PSU status hub and the archive steps.
struct sOffline {
    cRecordingLogger mLogger;
    cRuntimeScope mRuntime;
    std::unique_ptr<sUnitObjects> mUnit;
    cProbeObject* mPSU = nullptr;
    cSceneManagerDouble* mScenes = nullptr;
    cArchiveHost mHost;
    // Built on mHost, so mHost has to be declared before it: members are constructed in this order
    // and destroyed in reverse.
    cConfigurationArchive mArchive{mHost};
    cSystemManagerMixerConfigurationDiscovery* mMixer = nullptr;
    cParamHub* mPSUHub = nullptr;

    // Creates both sides under the syscall lock, connects the host to them and only then starts
    // the runtime, so no callback finds the host's pointers still null.
    sOffline()
    {
        {
            cSyscallPollLocker lock;
            mUnit.reset(new sUnitObjects(false));
            mPSU = new cProbeObject("Unit PSU Status Monitor", 2);
            mScenes = new cSceneManagerDouble;
            mMixer = new cSystemManagerMixerConfigurationDiscovery(mHost, "Mixer Configuration");
            mPSUHub = new cParamHub("SM PSUStatus Hub", "Unit PSU Status Monitor", 2);
            // The hub gets a driver for each of the probe's two parameters.
            mPSUHub->BoolDriverForParam(PARAMETER_BASE, false);
            mPSUHub->BoolDriverForParam(PARAMETER_BASE + 1, false);
        }
        mHost.mMixer = mMixer;
        mHost.mPSUHub = mPSUHub;
        mHost.mArchive = &mArchive;
        // The hub is also the connection's context object, so the lambda goes with the hub. It
        // journals the first message after each linking, which is how the tests see that the
        // status hub was linked again.
        QObject::connect(mPSUHub, &cParamHub::firstMessageReceivedSignal, mPSUHub,
                         [this]() { mHost.mJournal << "psu first"; });
        mRuntime.Start();
    }
    // Stops the runtime before taking anything apart. Mixer mirror and hub are only unregistered
    // under the lock; their deletion is left to the event queue.
    ~sOffline()
    {
        mRuntime.Stop();
        {
            cSyscallPollLocker lock;
            mMixer->UnregisterAndDeleteLater();
            mPSUHub->UnregisterAndDeleteLater();
            delete mPSU;
            delete mScenes;
            mUnit.reset();
        }
        // No event loop runs after a test returns, so the pending deletions are delivered by hand,
        // while the host that the mirror refers to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The unit starts with 52 zones, so the mirror shows that number once it has heard from the
    // unit. The test is good only at the start, before a test changes the zones.
    bool Linked() const { return mMixer->NumberOfZones() == 52 && !gSystemBuilder->IsBusy(); }
    // Reads the unit's own parameter instead of the mirror, so a test can tell what really arrived
    // there. The lock keeps the runtime from changing it meanwhile.
    int UnitZones()
    {
        cSyscallPollLocker lock;
        return *mUnit->mMixerConfiguration->mNumberOfZones;
    }
};

// Macros, not functions: on a timeout the Qt macro returns from the function it stands in, which
// must be the test itself.
#define WAIT_LINKED(f) QTRY_VERIFY_WITH_TIMEOUT((f).Linked(), WAIT_MS)
// Looks at the host and the archive, since a plain zone change raises only the host's busy flag.
// The starting call must have raised it before returning, or this passes at once.
#define WAIT_IDLE(f) QTRY_VERIFY_WITH_TIMEOUT(!(f).mHost.mBusy && !(f).mArchive.IsRunning(), WAIT_MS)
} // namespace

class tst_ConfigurationArchive : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then the slot of the same name once for each
    // row it added.
    void fileNames_data();
    void fileNames();
    void savesTheUnitsConfigurationOffline();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void refusedArchivesSayWhy_data();
    void refusedArchivesSayWhy();
    void unreadableMixerConfigurationIsNamed_data();
    void unreadableMixerConfigurationIsNamed();
    void hostileArchiveStaysInItsFolder_data();
    void hostileArchiveStaysInItsFolder();
    void restoreRoundTrip();
    void anAbandonedSaveLeavesNothing();
    void templatesRestoreLikeTheirFiles();
};

void tst_ConfigurationArchive::fileNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "/o/x" << "/o/x.cfg";
    QTest::newRow("suffix") << "/o/x.cfg" << "/o/x.cfg";
    // The suffix is compared with case, so ".CFG" counts as part of the name and ".cfg" is still
    // added.
    QTest::newRow("upper case") << "/o/x.CFG" << "/o/x.CFG.cfg";
}

void tst_ConfigurationArchive::fileNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(cConfigurationArchive::ConfigFilePath(chosen), written);
}

void tst_ConfigurationArchive::savesTheUnitsConfigurationOffline()
{
    sOffline f;
    WAIT_LINKED(f);
    // Values chosen to be recognisable in Mixer.cfg: 24 zones, the second zone pair stereo and a
    // two-way crossover there.
    QVERIFY(f.mMixer->SetZonesConfig(24, Pairs({1}), Ways({{2, 2}}), false));
    WAIT_IDLE(f);
    QCOMPARE(f.mMixer->NumberOfZones(), 24);
    QTemporaryDir out;
    // The older file stands under the name the save will write, so the test covers replacing. It
    // also puts that name in the listing taken next, which therefore must not change.
    QVERIFY(WriteFile(out.filePath("conf.cfg"), "an older configuration"));
    const QStringList before = TempEntries();

    QVERIFY(f.mArchive.writeConfig(QUrl("file://" + out.filePath("conf"))));
    // The save goes on after writeConfig returns, since the scenes still have to come from the
    // unit.
    QVERIFY(f.mHost.mBusy);
    WAIT_IDLE(f);
    QCOMPARE(f.mHost.mMessages, QStringList());
    QCOMPARE(TempEntries(), before);

    const QString cfg = out.filePath("conf.cfg");
    const QByteArray bytes = ReadFile(cfg);
    QCOMPARE(bytes.left(2), QByteArray("\x1f\x8b"));
    // A tar header has its magic at byte 257. The length 6 is given so that the terminating zero
    // is compared too.
    QCOMPARE(Gunzip(bytes).mid(257, 6), QByteArray("ustar\0", 6));
    const QStringList names = QString::fromLatin1(Tar({"tzf", cfg})).split('\n', Qt::SkipEmptyParts);
    QVERIFY(names.contains("archive/Version.txt"));
    QVERIFY(names.contains("archive/Mixer.cfg"));
    for (const QString& name : names)
        QVERIFY2(name.startsWith("archive/"), qPrintable(name));
    QCOMPARE(Tar({"xzOf", cfg, "archive/Version.txt"}), QByteArray("1\nV1.03 - Rev. 62957\n"));
    // The first row of 32 letters is the input pairs, all mono. In the second, zone pair 1 is the
    // second letter, hence "mS". The number of zones follows, then 64 digits: "0022" puts a 2 on
    // zones 2 and 3, the two of that pair, and 60 zeros fill the rest.
    QCOMPARE(Tar({"xzOf", cfg, "archive/Mixer.cfg"}),
             "MixerConfigV1\n" + QByteArray(32, 'm') + "\nmSmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\n24\n0022"
                 + QByteArray(60, '0') + "\n");
}

void tst_ConfigurationArchive::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("told");
    // The unit refuses its current settings while it recalls or stores:
    // the dialog says so.
    QTest::newRow("scene manager busy")
        << "archiver"
        << "Unable to save configuration: the unit did not send its current settings (it refuses them while it "
           "recalls or stores a preset); try again";
    // Without a mixer configuration there is no known cause to tell, so the message is the bare
    // sentence.
    QTest::newRow("Mixer.cfg not written") << "mixer" << "Unable to save configuration";
    // A storage failure is told in the user's words, the system's error
    // text going to the log only.
    QTest::newRow("target cannot be written")
        << "target" << "Unable to save configuration: the file cannot be written there";
    QTest::newRow("full disk") << "full" << "Unable to save configuration: the disk is full";
}

void tst_ConfigurationArchive::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, failure);
    QFETCH(QString, told);
    sOffline f;
    WAIT_LINKED(f);
    QTemporaryDir folder;
    // Declared after the folder that contains it, so it is destroyed before that folder is
    // removed.
    std::unique_ptr<cFullVolume> volume;
    if (failure == "full") {
        volume = std::make_unique<cFullVolume>(folder.filePath("volume"), 256 * 1024);
        QVERIFY2(volume->Holds(), volume->Why());
    }
    const QDir out(volume ? folder.filePath("volume") : folder.path());
    const QByteArray old("the configuration saved yesterday");
    QVERIFY(WriteFile(out.filePath("conf.cfg"), old));
    QString target = out.filePath("conf");
    // The fault is set only now, after linking and after the old file was written, since either
    // step could fail because of it.
    if (failure == "archiver")
        f.mScenes->mBusy.store(true);
    else if (failure == "mixer")
        f.mHost.mMixer = nullptr;
    else if (failure == "target")
        target = out.filePath("conf.cfg/inside"); // below a file: no folder to write in
    else
        QVERIFY(volume->Fill(0));
    const QStringList before = TempEntries();

    // Some faults are found before writeConfig returns, others only while the save runs. Both ways
    // must end in the same state, so the wait is made only when the save started.
    if (f.mArchive.writeConfig(QUrl::fromLocalFile(target)))
        WAIT_IDLE(f);
    QVERIFY(!f.mHost.mBusy);
    QCOMPARE(f.mHost.mMessages, QStringList() << told);
    QCOMPARE(ReadFile(out.filePath("conf.cfg")), old);
    // Nothing may remain beside the old file, such as a half-written new one. The listing after it
    // also covers hidden names and other folders.
    QCOMPARE(out.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList() << "conf.cfg");
    QCOMPARE(TempEntries(), before);
    QVERIFY(f.mLogger.Contains("Configuration save to"));
}

// A file that cannot be restored is refused before anything reaches the
// unit, and the refusal says what is wrong with it. A file of far more
// entries than a save writes is refused at once, not unpacked to the end.
void tst_ConfigurationArchive::refusedArchivesSayWhy_data()
{
    // What is done to the file: "tar" is a complete archive, "text" no archive, "cut" an archive
    // halved, and "entries" one with 200000 surplus files.
    QTest::addColumn<QString>("form");
    // Content of Version.txt. Empty means that the entry is left out altogether.
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("told");
    QTest::newRow("version 2") << "tar" << QByteArray("2\nx\n")
                               << "Unable to restore configuration: the file was saved by a newer version of the "
                                  "application";
    QTest::newRow("version not a number")
        << "tar" << QByteArray("abc\n") << "Unable to restore configuration: the file is damaged";
    QTest::newRow("version 0") << "tar" << QByteArray("0\n")
                               << "Unable to restore configuration: the file is not a configuration file";
    QTest::newRow("no Version.txt")
        << "tar" << QByteArray() << "Unable to restore configuration: the file is not a configuration file";
    QTest::newRow("not an archive")
        << "text" << QByteArray() << "Unable to restore configuration: the file is not a configuration file";
    QTest::newRow("download cut short")
        << "cut" << QByteArray("1\n") << "Unable to restore configuration: the file is damaged";
    QTest::newRow("200,000 empty entries")
        << "entries" << QByteArray("1\n")
        << "Unable to restore configuration: the file is not a configuration file (it holds too many entries)";
}

void tst_ConfigurationArchive::refusedArchivesSayWhy()
{
    QFETCH(QString, form);
    QFETCH(QByteArray, version);
    QFETCH(QString, told);
    sOffline f;
    WAIT_LINKED(f);
    QTemporaryDir in;
    const QString path = in.filePath("old.cfg");
    QList<sEntry> entries;
    if (!version.isEmpty())
        entries << sEntry{sEntry::FILE, "archive/Version.txt", version};
    // A valid configuration unlike the unit's: 12 zones and all input pairs stereo. Had it been
    // applied, the unit would no longer show its 52 zones at the end.
    entries << sEntry{sEntry::FILE, "archive/Mixer.cfg",
                      "MixerConfigV1\n" + QByteArray(32, 'S') + "\n" + QByteArray(32, 'm') + "\n12\n"
                          + QByteArray(64, '0') + "\n"};
    if (form == "cut") {
        // Bytes that do not compress, so that the cut falls in this entry.
        QByteArray noise(200 * 1024, '\0');
        // A fixed seed gives the same bytes in each run. The generator wraps at 32 bits and its
        // top byte is used, as the low bits repeat quickly; the first step gives 3554416254, whose
        // top byte is 211.
        quint32 seed = 12345;
        for (char& c : noise)
            c = char((seed = seed * 1103515245u + 12345u) >> 24);
        entries << sEntry{sEntry::FILE, "archive/CurrentSettings.dat", noise};
    }
    if (form == "entries")
        for (int i = 0; i < 200000; ++i)
            entries << sEntry{sEntry::FILE, "archive/e" + QByteArray::number(i), QByteArray()};
    if (form == "text") {
        QVERIFY(WriteFile(path, "MixerConfigV1\nnot a tar\n"));
    } else {
        QVERIFY(WriteArchive(path, entries));
        if (form == "cut") {
            const QByteArray whole = ReadFile(path);
            QVERIFY(WriteFile(path, whole.left(whole.size() / 2)));
        }
    }
    const QStringList before = TempEntries();
    // Linking may already have journalled zone changes, so the count is compared later, not
    // expected to be zero.
    const int informs = f.mHost.mJournal.filter("zones").size();

    QElapsedTimer took;
    took.start();
    QVERIFY(!f.mArchive.restoreConfig(QUrl::fromLocalFile(path)));
    // Far less than unpacking every entry (seconds on a loaded machine).
    QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(f.mHost.mMessages, QStringList() << told);
    QVERIFY(!f.mHost.mBusy);
    QCOMPARE(TempEntries(), before);
    // Nothing went to the unit: a later change makes its round trip first.
    f.mMixer->SetInputsStereoConfig(Pairs({9}));
    // The mirror shows pair 9 once the unit has answered. Anything the refused restore had sent
    // would have gone out before this request.
    QTRY_COMPARE_WITH_TIMEOUT(f.mMixer->GetInputsStereoConfig(), Pairs({9}), WAIT_MS);
    QCOMPARE(f.UnitZones(), 52);
    QCOMPARE(f.mMixer->NumberOfZones(), 52);
    QCOMPARE(f.mHost.mJournal.filter("zones").size(), informs);
}

// A mixer configuration that cannot be read (garbage, or past its bound)
// in an otherwise good file: the scenes are restored, the unit keeps its
// zones and input pairs, and the dialog says that part was not restored.
void tst_ConfigurationArchive::unreadableMixerConfigurationIsNamed_data()
{
    QTest::addColumn<QByteArray>("mixer");
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a mixer configuration\n");
    // The first line is right and the next runs to 102400 letters where 32 belong, so it is the
    // length that fails here.
    QTest::newRow("past its bound") << "MixerConfigV1\n" + QByteArray(100 * 1024, 'S');
}

void tst_ConfigurationArchive::unreadableMixerConfigurationIsNamed()
{
    QFETCH(QByteArray, mixer);
    sOffline f;
    WAIT_LINKED(f);
    QTemporaryDir out;
    QVERIFY(f.mArchive.writeConfig(QUrl::fromLocalFile(out.filePath("A.cfg"))));
    WAIT_IDLE(f);
    // The saved file is unpacked, given the bad Mixer.cfg and packed again, so version and scenes
    // stay as the save wrote them and only that part is at fault.
    QVERIFY(cArchiveManager::Extract(out.filePath("A.cfg"), out.filePath("unpacked")));
    QVERIFY(WriteFile(out.filePath("unpacked/archive/Mixer.cfg"), mixer));
    QVERIFY(cArchiveManager::ArchiveDirectory(out.filePath("unpacked/archive"), out.filePath("B.tar"),
                                              cArchiveManager::COMPRESSION_GZIP));
    // The saved file came from 52 zones. With the unit now at 24, finding 24 after the restore
    // shows that its structure was left alone.
    QVERIFY(f.mMixer->SetZonesConfig(24, Pairs({1}), Ways({{2, 2}}), false));
    WAIT_IDLE(f);

    f.mHost.mJournal.clear();
    // The packer was given "B.tar" and adds ".gz" for the gzip form. The restore takes the file
    // although it does not end in ".cfg".
    QVERIFY(f.mArchive.restoreConfig(QUrl::fromLocalFile(out.filePath("B.tar.gz"))));
    WAIT_IDLE(f);
    QCOMPARE(f.mHost.mMessages,
             QStringList() << "Configuration restored without its zones and input pairs: the file's mixer "
                              "configuration is damaged");
    // No "zones" line, as no structure was sent, yet the status hub was linked again. The message
    // comes last, once the unit is free.
    QCOMPARE(f.mHost.mJournal, QStringList() << "monitor off" << "busy" << "psu first" << "idle" << "message");
    QCOMPARE(f.UnitZones(), 24);
    QCOMPARE(f.mMixer->NumberOfZones(), 24);
    QVERIFY(f.mLogger.Contains("mixer configuration was not restored"));
}

void tst_ConfigurationArchive::hostileArchiveStaysInItsFolder_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("dot-dot name") << 0;
    QTest::newRow("absolute name") << 1;
    QTest::newRow("symlink then a file through it") << 2;
    QTest::newRow("hard link to an outside file") << 3;
}

void tst_ConfigurationArchive::hostileArchiveStaysInItsFolder()
{
    QFETCH(int, kind);
    sOffline f;
    WAIT_LINKED(f);
    QTemporaryDir outside;
    QVERIFY(WriteFile(outside.filePath("victim.txt"), "untouched\n"));
    const QByteArray outsidePath = QFile::encodeName(outside.path());
    // A valid version comes first, so the refusal is not caused by a missing or wrong version.
    QList<sEntry> entries{{sEntry::FILE, "archive/Version.txt", "1\n"}};
    switch (kind) {
    // Both names lead one level above the folder unpacked into: in the second, the first ".." only
    // cancels "archive".
    case 0: entries << sEntry{sEntry::FILE, "../escape", "x"}
                    << sEntry{sEntry::FILE, "archive/../../escape", "x"}; break;
    case 1: entries << sEntry{sEntry::FILE, outsidePath + "/absolute.txt", "x"}; break;
    // The link leads to an outside folder, and the next entry would write its file through that
    // link.
    case 2: entries << sEntry{sEntry::SYMLINK, "archive/link", outsidePath}
                    << sEntry{sEntry::FILE, "archive/link/through.txt", "x"}; break;
    // The second entry has the link's name and data, so writing it into the existing file would
    // change the victim as well.
    default: entries << sEntry{sEntry::HARDLINK, "archive/hard", outsidePath + "/victim.txt"}
                     << sEntry{sEntry::FILE, "archive/hard", "overwritten\n"}; break;
    }
    QTemporaryDir in;
    const QString path = in.filePath("hostile.cfg");
    QVERIFY(WriteArchive(path, entries));
    const QStringList before = TempEntries();

    QVERIFY(!f.mArchive.restoreConfig(QUrl::fromLocalFile(path)));
    QCOMPARE(f.mHost.mMessages, QStringList() << "Unable to restore configuration: the file is not a configuration "
                                                 "file");
    QVERIFY(!f.mHost.mBusy);
    QCOMPARE(TempEntries(), before);
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList() << "victim.txt");
    QCOMPARE(ReadFile(outside.filePath("victim.txt")), QByteArray("untouched\n"));
    // "../escape" would land here if the archive were unpacked in a folder directly below the
    // temporary folder, and beside the archive if unpacked there.
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/escape"));
    QVERIFY(!QFileInfo::exists(in.filePath("escape")));
    QCOMPARE(f.UnitZones(), 52);
}

void tst_ConfigurationArchive::restoreRoundTrip()
{
    sOffline f;
    WAIT_LINKED(f);
    QVERIFY(f.mMixer->SetZonesConfig(24, Pairs({1}), Ways({{2, 2}}), false));
    f.mMixer->SetInputsStereoConfig(Pairs({0, 7}));
    WAIT_IDLE(f);
    // The input pairs are not part of the busy state, so they are polled separately after
    // WAIT_IDLE.
    QTRY_COMPARE_WITH_TIMEOUT(f.mMixer->GetInputsStereoConfig(), Pairs({0, 7}), WAIT_MS);
    QTemporaryDir out;
    const QString a = out.filePath("A.cfg");
    QVERIFY(f.mArchive.writeConfig(QUrl::fromLocalFile(a)));
    WAIT_IDLE(f);
    const QByteArray mixerA = MixerCfgOf(a);
    // Guards the later comparison: two failed extractions would both be empty and compare equal.
    QVERIFY(mixerA.startsWith("MixerConfigV1\n"));

    QVERIFY(f.mMixer->SetZonesConfig(16, Pairs({}), Ways({}), false));
    f.mMixer->SetInputsStereoConfig(Pairs({}));
    WAIT_IDLE(f);
    QTRY_COMPARE_WITH_TIMEOUT(f.mMixer->GetInputsStereoConfig(), Pairs({}), WAIT_MS);
    QCOMPARE(f.mMixer->NumberOfZones(), 16);

    // A new structure: the scenes wait for the unit's inform, and busy
    // stays on until the re-linked PSU status hub's first message.
    const QStringList before = TempEntries();
    f.mHost.mJournal.clear();
    QVERIFY(f.mArchive.restoreConfig(QUrl::fromLocalFile(a)));
    // Read before any event is processed here, while the unit's inform is still outstanding.
    QVERIFY(f.mArchive.IsWaitingForMixConfig());
    QVERIFY(f.mHost.mBusy);
    WAIT_IDLE(f);
    QCOMPARE(f.mHost.mJournal, QStringList() << "monitor off" << "busy" << "zones 24" << "psu first" << "idle");
    QCOMPARE(f.mHost.mMessages, QStringList());
    QCOMPARE(f.mMixer->NumberOfZones(), 24);
    QCOMPARE(f.UnitZones(), 24);
    QTRY_COMPARE_WITH_TIMEOUT(f.mMixer->GetInputsStereoConfig(), Pairs({0, 7}), WAIT_MS);
    QCOMPARE(TempEntries(), before);
    QVERIFY(f.mPSUHub->IsTargeted());

    QVERIFY(f.mArchive.writeConfig(QUrl::fromLocalFile(out.filePath("B.cfg"))));
    WAIT_IDLE(f);
    // A second save gives the same Mixer.cfg byte for byte, so zones, crossovers and pairs all
    // came back. The scenes are not compared.
    QCOMPARE(MixerCfgOf(out.filePath("B.cfg")), mixerA);

    // The present structure: straight on to the scenes.
    f.mHost.mJournal.clear();
    QVERIFY(f.mArchive.restoreConfig(QUrl::fromLocalFile(a)));
    QVERIFY(!f.mArchive.IsWaitingForMixConfig());
    WAIT_IDLE(f);
    QCOMPARE(f.mHost.mJournal, QStringList() << "monitor off" << "busy" << "psu first" << "idle");
}

void tst_ConfigurationArchive::anAbandonedSaveLeavesNothing()
{
    sOffline f;
    WAIT_LINKED(f);
    QTemporaryDir out;
    const QStringList before = TempEntries();
    QVERIFY(f.mArchive.writeConfig(QUrl::fromLocalFile(out.filePath("x"))));
    QVERIFY(!f.mArchive.writeConfig(QUrl::fromLocalFile(out.filePath("y")))); // one at a time
    QVERIFY(!f.mArchive.restoreConfig(QUrl::fromLocalFile(out.filePath("y"))));
    // The connection ends: the owner drops the save and its busy state.
    f.mArchive.Abort();
    QVERIFY(!f.mArchive.IsRunning());
    // Abort removes the working files before it returns; no events are processed in between.
    QCOMPARE(TempEntries(), before);
    // The poll's timer still fires: it finds nothing to finish.
    f.mArchive.writeConfigCheckScenesComplete();
    QVERIFY(!QFileInfo::exists(out.filePath("x.cfg")));
    // Still empty, so neither the two refused calls nor the abandoned save told the user anything.
    QCOMPARE(f.mHost.mMessages, QStringList());
    // Without a connection nothing starts.
    f.mHost.mMixer = nullptr;
    QVERIFY(!f.mArchive.restoreConfig(QUrl::fromLocalFile(out.filePath("x.cfg"))));
    QCOMPARE(f.mHost.mMessages, QStringList() << "Unable to restore configuration");
}

void tst_ConfigurationArchive::templatesRestoreLikeTheirFiles()
{
    sOffline f;
    WAIT_LINKED(f);
    QVERIFY(f.mMixer->SetZonesConfig(30, Pairs({}), Ways({{0, 4}}), false));
    WAIT_IDLE(f);
    QTemporaryDir templates;
    QVERIFY(f.mArchive.writeConfig(QUrl::fromLocalFile(templates.filePath("Hall"))));
    WAIT_IDLE(f);
    QVERIFY(WriteFile(templates.filePath("readme.txt"), "not a template"));
    const QStringList list = cConfigurationArchive::TemplateConfigList(templates.path());
    QCOMPARE(list, QStringList() << "Hall.cfg");

    QVERIFY(f.mMixer->SetZonesConfig(16, Pairs({}), Ways({}), false));
    WAIT_IDLE(f);
    // The list has one entry, so index 1 lies past its end. The call is refused without going
    // busy.
    QVERIFY(!f.mArchive.restoreTemplateConfig(templates.path(), list, 1));
    QVERIFY(!f.mHost.mBusy);
    f.mHost.mJournal.clear();
    QVERIFY(f.mArchive.restoreTemplateConfig(templates.path(), list, 0));
    WAIT_IDLE(f);
    QCOMPARE(f.mHost.mJournal, QStringList() << "monitor off" << "busy" << "zones 30" << "psu first" << "idle");
    // The four-way crossover of zone 0 was cleared by the change to 16 zones, so the 4 can only
    // come from the template.
    QCOMPARE(f.mMixer->GetZoneXOvers(0), 4);
}

ZRM_TEST_GUILESS_MAIN(tst_ConfigurationArchive)

} // namespace ZRM_TOPIC

#include "tst_configurationarchive.moc"
