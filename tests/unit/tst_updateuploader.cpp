// "Update Uploader": a firmware package uploaded with file-transfer messages,
// the administrator check bound to the uploading connection, the unpacking
// into a staging folder (nothing is ever run), the markers written on
// confirmation and the status report after a restart; hostile packages.
#include "FirmwarePackage.h"
#include "FullVolume.h"
#include "ShellCommands.h"
#include "TBNetTestSupport.h"
#include "WireClientSupport.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cTBNetFileTransfer.h"
#include "cUserProfile.h"
#include "expansion/FirmwareStaging.h"
#include "expansion/cUpdateUploader.h"
#include "system/cUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(QList<sPackageEntry>)

namespace
{
constexpr UWORD OWN_CONNECTION = 0;
constexpr UWORD OTHER_CONNECTION = 7;
const ULONG ADMIN_VALUE = cEncryption::EncryptPasswordText("letmein");

QByteArray Ulong(ULONG value)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return b;
}

// Every path below root with its size (folders as -1), for "nothing else
// changed" checks.
QStringList Listing(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out << QDir(root).relativeFilePath(info.filePath()) + QLatin1Char('=')
                   + QString::number(info.isDir() && !info.isSymLink() ? -1 : info.size());
    }
    out.sort();
    return out;
}

struct sUploader {
    cRegistryScope mRegistry;
    cUserProfileManager mProfiles{false};
    cUpdateUploader mUploader{"Unknown", &mProfiles};
    cProbeObject mSender{"Sender", 4};
    cProbeObject mListener{"Listener", 8};

    sUploader()
    {
        cUserProfile admin = mProfiles.GetUserProfile(0);
        admin.mPasswordValue = ADMIN_VALUE;
        mProfiles.SetUserProfile(admin, 0);
        for (UWORD p : {UWORD(3), UWORD(4)})
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mUploader.GetHandle(), 0, mListener.GetHandle(),
                                        UWORD(PARAMETER_BASE + p), UWORD(PARAMETER_BASE + p), 0, 0));
    }

    int Send(UWORD method, const QByteArray& payload, UWORD connection = OWN_CONNECTION)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        return Send(m, method, connection);
    }
    int Send(cTBNetMessage m, UWORD method, UWORD connection = OWN_CONNECTION)
    {
        mSender.mReceived.clear();
        RecordingNetwork().mSentMessages.clear();
        m.mConnectionId = connection;
        m.mDestination = mUploader.GetHandle();
        m.mSource = mSender.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
        // Answers to another connection leave through the network.
        const std::vector<cTBNetMessage>& answers =
            connection == OWN_CONNECTION ? mSender.mReceived : RecordingNetwork().mSentMessages;
        for (const cTBNetMessage& r : answers)
            if (r.mDestination == mSender.GetHandle() && (r.mMethod == M_REPLY_OK || r.mMethod == M_REPLY_FAIL)) {
                UBYTE kind = 0;
                mLastCause.clear();
                if (r.mMethod == M_REPLY_FAIL)
                    cTBNetFileTransfer::UnpackFailure(r, kind, mLastCause);
                return r.mMethod;
            }
        return -1;
    }
    // The cause the last refusal carried, empty for a bare one.
    QString mLastCause;
    void Check(ULONG value, UWORD connection = OWN_CONNECTION)
    {
        Send(cUpdateUploader::M_ADMIN_CHECK, Ulong(value), connection);
    }
    // Uploads the file at path; check (when set) goes after the first
    // message, as the application sends it. Answers the reply methods.
    QList<int> Upload(const QString& path, const std::function<void()>& afterFirst = nullptr,
                      UWORD connection = OWN_CONNECTION)
    {
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        QList<int> replies;
        cTBNetMessage m;
        while (transfer && transfer->PackMessage(m)) {
            replies << Send(m, cUpdateUploader::M_UPLOAD, connection);
            if (replies.size() == 1 && afterFirst)
                afterFirst();
        }
        return replies;
    }
    // Informed texts: "ready:<four texts joined by |>" or the error text.
    QStringList Reports()
    {
        Poll();
        QStringList out;
        for (const cTBNetMessage& m : mListener.mReceived) {
            if (m.mMethod == cUpdateUploader::M_READY) {
                QStringList texts;
                const QByteArray payload(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
                for (const QByteArray& t : payload.split('\0').mid(0, 4))
                    texts << QString::fromLatin1(t);
                out << QStringLiteral("ready:") + texts.join(QLatin1Char('|'));
            } else if (m.mMethod == cUpdateUploader::M_ERROR) {
                const char* text = m.GetBoundedString(0);
                out << QString::fromLatin1(text ? text : "<unterminated>");
            }
        }
        mListener.mReceived.clear();
        return out;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            mUploader.ActionTick();
    }
    // Links (with sync) parameter 6 to the listener's parameter
    // destination, a new one each time, so each link brings a report.
    QByteArray StatusReport(UWORD destination)
    {
        mListener.mReceived.clear();
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mUploader.GetHandle(), 0, mListener.GetHandle(),
                                    destination, cUpdateUploader::M_STATUS, 0, 1));
        for (const cTBNetMessage& m : mListener.mReceived)
            if (m.mMethod == destination)
                return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return "<none>";
    }
};

QString Home()
{
    return cFileLocations::UnitHomeDirectory();
}

bool HomeHas(const char* name)
{
    return QFileInfo::exists(QDir(Home()).filePath(QLatin1String(name)));
}

bool AnyMarker()
{
    return HomeHas(".update_requested") || HomeHas(".dsp_update_on_boot_requested") || HomeHas(".reboot_required");
}

const QString READY = QStringLiteral("ready:V1.03 - Rev. 62957|Unknown|V1.04 - Rev. 1|M4 2.0");

// The in-process unit with its uploader, served on loopback TCP to
// clients on connections of their own.
struct sServedUploader {
    cLoopbackUnit mUnit;
    cUpdateUploader* mUploader = nullptr;
    UWORD mHandle = 0;

    sServedUploader()
    {
        cUserProfileManager* profiles = mUnit.Make<cUserProfileManager>(false);
        {
            cSyscallPollLocker lock;
            cUserProfile admin = profiles->GetUserProfile(0);
            admin.mPasswordValue = ADMIN_VALUE;
            profiles->SetUserProfile(admin, 0);
        }
        mUploader = mUnit.Make<cUpdateUploader>("Unknown", profiles);
        mHandle = mUploader->GetHandle();
        mUnit.Start();
    }
    // Connects the client and subscribes it to the ready and error texts.
    bool Join(cWireClient& client)
    {
        if (!client.Connect(mUnit))
            return false;
        client.Subscribe(mHandle, cUpdateUploader::M_READY);
        client.Subscribe(mHandle, cUpdateUploader::M_ERROR);
        return true;
    }
    // The client's upload of path with the right check after its first
    // message, as the application sends it.
    QList<int> Upload(cWireClient& client, const QString& path)
    {
        return client.SendFile(mHandle, cUpdateUploader::M_UPLOAD, path, [&]() {
            client.Send(mHandle, cUpdateUploader::M_ADMIN_CHECK, Ulong(ADMIN_VALUE));
        });
    }
};

// A report informed to a client, as sUploader::Reports gives it.
QString Report(const sFrame& frame)
{
    QList<QByteArray> texts = frame.mData.split('\0');
    if (frame.mMethod == cUpdateUploader::M_READY)
        return QStringLiteral("ready:") + QString::fromLatin1(texts.mid(0, 4).join('|'));
    return QString::fromLatin1(texts.value(0));
}
} // namespace

class tst_UpdateUploader : public QObject
{
    Q_OBJECT
    QTemporaryDir mRoot;
    QTemporaryDir mPackages;
    QString mGood;

    // Every report the client was informed of so far, once count came.
    static QStringList ReportsTo(cWireClient& client, int count)
    {
        QStringList reports;
        for (const sFrame& frame : client.Informs(count))
            reports << Report(frame);
        return reports;
    }

    QString Package(const QString& name, const QList<sPackageEntry>& entries)
    {
        const QString path = mPackages.filePath(name);
        if (!WriteFirmwarePackage(path, entries))
            qWarning("could not write %s", qPrintable(name));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mRoot.isValid() && mPackages.isValid());
        cFileLocations::SetUnitDataRoot(mRoot.path());
        QVERIFY(Home().startsWith(mRoot.path()));
        mGood = Package("good.tar.xz", GoodPackage());
    }

    void init() { QDir(mRoot.path()).removeRecursively(); QDir().mkpath(mRoot.path()); }

    void goodUploadReadiesAndConfirmWritesMarkers()
    {
        sUploader u;
        const QList<int> replies = u.Upload(mGood, [&]() { u.Check(ADMIN_VALUE); });
        QVERIFY(replies.size() > 1);
        QVERIFY(!replies.contains(M_REPLY_FAIL));
        QCOMPARE(u.Reports(), QStringList{READY});
        QVERIFY(HomeHas("Firmware.tar.xz"));
        QVERIFY(HomeHas("Firmware/TamarindUnitVersion"));
        QCOMPARE(QByteArray(u.StatusReport(PARAMETER_BASE + 6).mid(0, 2)), QByteArray("\0\0", 2));

        u.Send(cUpdateUploader::M_CONFIRM, QByteArray());
        QVERIFY(HomeHas(".update_requested"));
        QVERIFY(HomeHas(".dsp_update_on_boot_requested"));
        QVERIFY(HomeHas(".reboot_required"));
        QCOMPARE(u.StatusReport(PARAMETER_BASE + 7),
                 QByteArray("\0\1V1.03 - Rev. 62957\0Unknown\0\0\0", 31));
        // The flag went with the confirmation.
        QFile::remove(QDir(Home()).filePath(".update_requested"));
        u.Send(cUpdateUploader::M_CONFIRM, QByteArray());
        QVERIFY(!HomeHas(".update_requested"));
        QCOMPARE(u.Reports(), QStringList{cUpdateUploader::NOT_WAITING_TEXT});
    }

    void checkAfterTheLastChunkStillCounts()
    {
        // A one-message package finishes before the application's check.
        {
            sUploader u;
            u.Upload(Package("small.tar.xz", GoodPackage("V1.04 - Rev. 1", "M4 2.0", 0)));
            QVERIFY(u.Reports().isEmpty());
            u.Check(ADMIN_VALUE);
            QCOMPARE(u.Reports(), QStringList{READY});
        }
        // One unit at a time: each fixture makes the process's registry.
        sUploader late;
        late.Upload(Package("small.tar.xz", GoodPackage("V1.04 - Rev. 1", "M4 2.0", 0)));
        late.Ticks(cUpdateUploader::CHECK_WAIT_TICKS);
        QCOMPARE(late.Reports(), QStringList{"Error: Authentication Error"});
    }

    void refusedAuthorisation_data()
    {
        QTest::addColumn<int>("check");
        QTest::newRow("wrong password") << 1;
        QTest::newRow("no check") << 0;
        QTest::newRow("right password from another connection") << 2;
    }
    void refusedAuthorisation()
    {
        QFETCH(int, check);
        sUploader u;
        QStringList early;
        u.Upload(mGood, [&]() {
            if (check == 1)
                u.Check(ADMIN_VALUE + 1);
            if (check == 2)
                u.Check(ADMIN_VALUE, OTHER_CONNECTION);
            early = u.Reports();
        });
        u.Ticks(cUpdateUploader::CHECK_WAIT_TICKS);
        QCOMPARE(early, check == 1 ? QStringList{"Incorrect Admin password"} : QStringList());
        QCOMPARE(u.Reports(), QStringList{"Error: Authentication Error"});
        // The refused package is not kept for anyone.
        QCOMPARE(Listing(Home()), QStringList());
        u.Send(cUpdateUploader::M_CONFIRM, QByteArray());
        QVERIFY(!AnyMarker());
    }

    void confirmNeedsTheUploadersConnection()
    {
        {
            sUploader u;
            u.Upload(mGood, [&]() { u.Check(ADMIN_VALUE); });
            QCOMPARE(u.Reports(), QStringList{READY});
            u.Send(cUpdateUploader::M_CONFIRM, QByteArray(), OTHER_CONNECTION);
            QVERIFY(!AnyMarker());
            // The refusal is the other connection's: the uploader hears none.
            QCOMPARE(u.Reports(), QStringList());
        }
        sUploader none;
        none.Send(cUpdateUploader::M_CONFIRM, QByteArray());
        QVERIFY(!AnyMarker());
        QCOMPARE(none.Reports(), QStringList{cUpdateUploader::NOT_WAITING_TEXT});
    }

    // What the unit reports for a package it cannot unpack: each cause
    // once, the extraction's with its status and the archive library's
    // words.
    void failedUnpacking_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("report"); // a pattern of the whole report
        QTest::newRow("no LPC version file") << QByteArray("no-m4") << "Error: Could not locate LPC version file ";
        QTest::newRow("corrupt archive") << QByteArray("corrupt")
                                         << "Error: Could not extract firmware -\\d+ [^\\n]*";
        QTest::newRow("not an archive") << QByteArray("text")
                                        << "Error: Could not extract firmware -30 Unrecognized archive format";
    }
    void failedUnpacking()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, report);
        QString path;
        if (contents == "no-m4") {
            path = Package("nom4.tar.xz", GoodPackage("V1.04 - Rev. 1", QByteArray()));
        } else {
            path = mPackages.filePath(contents + ".tar.xz");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QFile good(mGood);
            QVERIFY(good.open(QIODevice::ReadOnly));
            QByteArray bytes = good.readAll();
            bytes.truncate(bytes.size() / 2);
            f.write(contents == "corrupt" ? bytes : QByteArray(4096, 'x'));
        }
        sUploader u;
        u.Upload(path, [&]() { u.Check(ADMIN_VALUE); });
        const QStringList reports = u.Reports();
        QCOMPARE(reports.size(), 1);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(report)).match(reports.first()).hasMatch(),
                 qPrintable(reports.first()));
        // Neither the package nor anything unpacked from it is kept.
        QCOMPARE(Listing(Home()), QStringList());
    }

    void storageRefusalKeepsNoPackage_data()
    {
        QTest::addColumn<bool>("fullVolume"); // else a folder in the package's place
        QTest::newRow("volume full") << true;
        QTest::newRow("folder in the package's place") << false;
    }
    void storageRefusalKeepsNoPackage()
    {
        QFETCH(bool, fullVolume);
        // A one-message package: on a full volume all of it waits in the
        // file layer until its last message.
        const QString small = Package("small.tar.xz", GoodPackage("V1.04 - Rev. 1", "M4 2.0", 0));
        const QString blocker = QDir(Home()).filePath("Firmware.tar.xz");
        std::unique_ptr<cFullVolume> volume;
        if (fullVolume) {
            volume.reset(new cFullVolume(Home(), 1 << 20));
            QVERIFY2(volume->Holds(), volume->Why());
            QVERIFY(volume->Fill());
        } else {
            QVERIFY(QDir().mkpath(blocker));
            QFile kept(blocker + "/kept");
            QVERIFY(kept.open(QIODevice::WriteOnly));
        }
        const QStringList before = Listing(Home());
        {
            sUploader u;
            QCOMPARE(u.Upload(small), QList<int>{M_REPLY_FAIL});
            u.Check(ADMIN_VALUE);
            u.Ticks(cUpdateUploader::CHECK_WAIT_TICKS);
            QVERIFY(!u.Reports().contains(READY));
            QCOMPARE(Listing(Home()), before);
        }

        // With the storage free again the same package is staged whole.
        if (volume)
            volume->Empty();
        else
            QVERIFY(QDir(blocker).removeRecursively());
        sUploader again;
        QCOMPARE(again.Upload(small, [&]() { again.Check(ADMIN_VALUE); }), QList<int>{M_REPLY_OK});
        QCOMPARE(again.Reports(), QStringList{READY});
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void secondUploadAndCancelClearFirst()
    {
        sUploader u;
        u.Upload(mGood, [&]() { u.Check(ADMIN_VALUE); });
        QVERIFY(HomeHas("Firmware/image.bin"));
        // The next upload starts by clearing the old folder and archive.
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(mGood));
        cTBNetMessage m;
        QVERIFY(transfer->PackMessage(m));
        QCOMPARE(u.Send(m, cUpdateUploader::M_UPLOAD), int(M_REPLY_OK));
        QVERIFY(!HomeHas("Firmware"));
        QVERIFY(!HomeHas("Firmware.tar.xz"));
        // Cancel mid-upload deletes the partial archive; the next chunk of
        // that upload starts a new transfer, is no header and is refused.
        u.Send(cUpdateUploader::M_CANCEL, QByteArray());
        QCOMPARE(Listing(Home()), QStringList());
        QVERIFY(transfer->PackMessage(m));
        QCOMPARE(u.Send(m, cUpdateUploader::M_UPLOAD), int(M_REPLY_FAIL));
        QCOMPARE(Listing(Home()), QStringList());
    }

    // Until A's upload is reported it is A's: another connection's chunk is
    // refused, and its cancel and its wrong password change nothing, nor
    // are they told to A (whose application would end its own upload).
    void othersCannotTouchARunningUpload_data()
    {
        QTest::addColumn<bool>("allSent"); // else A stopped after its first chunk
        QTest::newRow("mid-upload") << false;
        QTest::newRow("all sent, waiting for the uploader's check") << true;
    }
    void othersCannotTouchARunningUpload()
    {
        QFETCH(bool, allSent);
        sUploader u;
        const QString other = Package("other.tar.xz", GoodPackage("V1.05 - Rev. 2", "M4 3.0", 0));
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(mGood));
        cTBNetMessage m;
        while (transfer->PackMessage(m)) {
            QCOMPARE(u.Send(m, cUpdateUploader::M_UPLOAD), int(M_REPLY_OK));
            if (!allSent)
                break;
        }

        QCOMPARE(u.Upload(other, nullptr, OTHER_CONNECTION), QList<int>{M_REPLY_FAIL});
        // The refused sender is told why.
        QCOMPARE(u.mLastCause, QString::fromLatin1(cUpdateUploader::IN_USE_TEXT));
        u.Send(cUpdateUploader::M_CANCEL, QByteArray(), OTHER_CONNECTION);
        u.Check(ADMIN_VALUE + 1, OTHER_CONNECTION);
        QCOMPARE(u.Reports(), QStringList());

        while (transfer->PackMessage(m))
            QCOMPARE(u.Send(m, cUpdateUploader::M_UPLOAD), int(M_REPLY_OK));
        u.Check(ADMIN_VALUE);
        QCOMPARE(u.Reports(), QStringList{READY});
    }

    // A holds the unit with an upload it does not finish; B's upload is
    // refused until A's is given up (a minute of silence) or A's connection
    // ends, and then goes through as if A had never been there: A's
    // partial package is gone, and A's cancel and late chunk do not touch
    // B's upload. Two clients on connections of their own.
    void anotherUploadGoesWithinTheBound_data()
    {
        QTest::addColumn<QString>("how"); // A's upload ends by
        QTest::newRow("A falls silent") << "silent";
        QTest::newRow("A's connection ends") << "leaves";
        QTest::newRow("A sends a chunk just within each idle bound") << "trickles";
    }
    void anotherUploadGoesWithinTheBound()
    {
        QFETCH(QString, how);
        const bool leaves = how == "leaves";
        const QString mine = Package("a.tar.xz", GoodPackage("V1.09 - Rev. 9", "M4 9.0"));
        cLoopbackUnit unit;
        QVERIFY(unit.IsListening());
        cUserProfileManager* profiles = unit.Make<cUserProfileManager>(false);
        {
            cSyscallPollLocker lock;
            cUserProfile admin = profiles->GetUserProfile(0);
            admin.mPasswordValue = ADMIN_VALUE;
            profiles->SetUserProfile(admin, 0);
        }
        cUpdateUploader* uploader = unit.Make<cUpdateUploader>("Unknown", profiles);
        const UWORD handle = uploader->GetHandle();
        unit.Start();
        cWireClient a;
        cWireClient b;
        QVERIFY(a.Connect(unit) && b.Connect(unit));
        b.Subscribe(handle, cUpdateUploader::M_READY);
        b.Subscribe(handle, cUpdateUploader::M_ERROR);

        std::unique_ptr<cTBNetFileTransfer> held(cTBNetFileTransfer::Construct(mine));
        cTBNetMessage m;
        QVERIFY(held->PackMessage(m));
        QCOMPARE(a.Request(handle, cUpdateUploader::M_UPLOAD, cWireClient::Payload(m)), int(M_REPLY_OK));
        QCOMPARE(b.SendFile(handle, cUpdateUploader::M_UPLOAD, mGood), QList<int>{M_REPLY_FAIL});
        if (leaves) {
            QVERIFY(a.Abort(unit));
        } else if (how == "trickles") {
            // Each chunk comes within the idle bound; the whole upload's
            // bound passes before the package is complete.
            const int bound = cUpdateUploader::UploadTickBound(QFileInfo(mine).size());
            for (int ticks = 0;;) {
                unit.Tick(*uploader, cUpdateUploader::UPLOAD_IDLE_TICKS - 1);
                ticks += cUpdateUploader::UPLOAD_IDLE_TICKS - 1;
                if (ticks >= bound)
                    break;
                QVERIFY(held->PackMessage(m));
                QCOMPARE(a.Request(handle, cUpdateUploader::M_UPLOAD, cWireClient::Payload(m)), int(M_REPLY_OK));
                QCOMPARE(b.SendFile(handle, cUpdateUploader::M_UPLOAD, mGood), QList<int>{M_REPLY_FAIL});
            }
        } else {
            unit.Tick(*uploader, cUpdateUploader::UPLOAD_IDLE_TICKS - 1);
            QCOMPARE(b.SendFile(handle, cUpdateUploader::M_UPLOAD, mGood), QList<int>{M_REPLY_FAIL});
            QVERIFY(!Listing(Home()).isEmpty());
            unit.Tick(*uploader, 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Listing(Home()), QStringList(), cLoopbackUnit::WAIT_MS);

        const QList<int> answers = b.SendFile(handle, cUpdateUploader::M_UPLOAD, mGood, [&]() {
            b.Send(handle, cUpdateUploader::M_ADMIN_CHECK, Ulong(ADMIN_VALUE));
            if (!leaves) {
                a.Send(handle, cUpdateUploader::M_CANCEL);
                QVERIFY(held->PackMessage(m));
                QCOMPARE(a.Request(handle, cUpdateUploader::M_UPLOAD, cWireClient::Payload(m)), int(M_REPLY_FAIL));
            }
        });
        QVERIFY(answers.size() > 1);
        QVERIFY(!answers.contains(M_REPLY_FAIL));
        const QList<sFrame> informs = b.Informs(1);
        QStringList reports;
        for (const sFrame& frame : informs)
            reports << Report(frame);
        QCOMPARE(reports, QStringList{READY});
        b.Send(handle, cUpdateUploader::M_CONFIRM);
        QTRY_VERIFY_WITH_TIMEOUT(HomeHas(".update_requested"), cLoopbackUnit::WAIT_MS);
    }

    // After A's ready report the package waits for A's answer alone:
    // another connection's confirm, cancel, chunk or check changes nothing,
    // nothing of it reaches A (whose application would end its own upload),
    // and a refusal reaches B alone. A's confirm then goes through.
    void aReadyUploadWaitsForItsUploader_data()
    {
        QTest::addColumn<QString>("other");   // what B sends
        QTest::addColumn<QStringList>("toB"); // what B is told
        QTest::newRow("confirm") << "confirm" << QStringList{cUpdateUploader::IN_USE_TEXT};
        QTest::newRow("cancel") << "cancel" << QStringList();
        QTest::newRow("first chunk of its own") << "upload" << QStringList();
        QTest::newRow("wrong password") << "check" << QStringList();
    }
    void aReadyUploadWaitsForItsUploader()
    {
        QFETCH(QString, other);
        QFETCH(QStringList, toB);
        sServedUploader unit;
        cWireClient a;
        cWireClient b;
        QVERIFY(unit.Join(a) && unit.Join(b));
        const QList<int> answers = unit.Upload(a, mGood);
        QVERIFY(!answers.isEmpty() && !answers.contains(M_REPLY_FAIL));
        QCOMPARE(ReportsTo(a, 1), QStringList{READY});
        const QStringList staged = Listing(Home());

        if (other == "confirm")
            b.Send(unit.mHandle, cUpdateUploader::M_CONFIRM);
        else if (other == "cancel")
            b.Send(unit.mHandle, cUpdateUploader::M_CANCEL);
        else if (other == "check")
            b.Send(unit.mHandle, cUpdateUploader::M_ADMIN_CHECK, Ulong(ADMIN_VALUE + 1));
        else
            QCOMPARE(b.SendFile(unit.mHandle, cUpdateUploader::M_UPLOAD, mGood), QList<int>{M_REPLY_FAIL});
        QCOMPARE(ReportsTo(b, toB.size()), toB);
        QVERIFY(!AnyMarker());
        QCOMPARE(Listing(Home()), staged);

        a.Send(unit.mHandle, cUpdateUploader::M_CONFIRM);
        QTRY_VERIFY_WITH_TIMEOUT(HomeHas(".reboot_required"), cLoopbackUnit::WAIT_MS);
        QCOMPARE(ReportsTo(a, 1), QStringList{READY});
        QCOMPARE(ReportsTo(b, 0), toB);
    }

    // A ready upload nobody answers holds the unit for a stated time only:
    // then A is told, its files go, and B's upload goes through.
    void unansweredReadyUploadIsGivenUp()
    {
        sServedUploader unit;
        cWireClient a;
        cWireClient b;
        QVERIFY(unit.Join(a) && unit.Join(b));
        QVERIFY(!unit.Upload(a, mGood).contains(M_REPLY_FAIL));
        QCOMPARE(ReportsTo(a, 1), QStringList{READY});
        unit.mUnit.Tick(*unit.mUploader, cUpdateUploader::ANSWER_WAIT_TICKS - 1);
        QCOMPARE(b.SendFile(unit.mHandle, cUpdateUploader::M_UPLOAD, mGood), QList<int>{M_REPLY_FAIL});
        unit.mUnit.Tick(*unit.mUploader, 1);
        QCOMPARE(ReportsTo(a, 2), (QStringList{READY, cUpdateUploader::ANSWER_TIMED_OUT_TEXT}));
        QTRY_COMPARE_WITH_TIMEOUT(Listing(Home()), QStringList(), cLoopbackUnit::WAIT_MS);

        QVERIFY(!unit.Upload(b, mGood).contains(M_REPLY_FAIL));
        QCOMPARE(ReportsTo(b, 1), QStringList{READY});
        // A's late answer is refused to A alone and does not touch B's.
        a.Send(unit.mHandle, cUpdateUploader::M_CONFIRM);
        a.Send(unit.mHandle, cUpdateUploader::M_CANCEL);
        QCOMPARE(ReportsTo(a, 3),
                 (QStringList{READY, cUpdateUploader::ANSWER_TIMED_OUT_TEXT, cUpdateUploader::IN_USE_TEXT}));
        b.Send(unit.mHandle, cUpdateUploader::M_CONFIRM);
        QTRY_VERIFY_WITH_TIMEOUT(HomeHas(".reboot_required"), cLoopbackUnit::WAIT_MS);
        QCOMPARE(ReportsTo(b, 0), QStringList{READY});
    }

    void otherSenderCannotJoinAnUpload()
    {
        sUploader u;
        cProbeObject intruder("Intruder", 4);
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(mGood));
        cTBNetMessage m;
        QVERIFY(transfer->PackMessage(m));
        QCOMPARE(u.Send(m, cUpdateUploader::M_UPLOAD), int(M_REPLY_OK));
        QVERIFY(transfer->PackMessage(m));
        cTBNetMessage foreign = m;
        foreign.mConnectionId = OWN_CONNECTION;
        foreign.mDestination = u.mUploader.GetHandle();
        foreign.mSource = intruder.GetHandle();
        foreign.mMethod = cUpdateUploader::M_UPLOAD;
        PostAndPoll(foreign);
        QCOMPARE(intruder.mReceived.size(), size_t(1));
        QCOMPARE(int(intruder.mReceived.front().mMethod), int(M_REPLY_FAIL));
        UBYTE kind = 0;
        QString cause;
        cTBNetFileTransfer::UnpackFailure(intruder.mReceived.front(), kind, cause);
        QCOMPARE(cause, QString::fromLatin1(cUpdateUploader::IN_USE_TEXT));
        // The upload itself goes on.
        QCOMPARE(u.Send(m, cUpdateUploader::M_UPLOAD), int(M_REPLY_OK));
    }

    void hostilePackages_data()
    {
        QTest::addColumn<QList<sPackageEntry>>("entries");
        const QList<sPackageEntry> good = GoodPackage("V1.04 - Rev. 1", "M4 2.0", 0);
        const QByteArray outside = QFile::encodeName(mRoot.path() + "/victim");
        QTest::newRow("climbing name") << (good + QList<sPackageEntry>{PackageFile("../x", "x")});
        QTest::newRow("climbing below Firmware") << (good + QList<sPackageEntry>{PackageFile("Firmware/../../x", "x")});
        QTest::newRow("absolute name") << (good + QList<sPackageEntry>{PackageFile(outside, "x")});
        QTest::newRow("symlink then through it")
            << (good + QList<sPackageEntry>{PackageEntry("Firmware/l", sPackageEntry::SYMLINK, "/"),
                                            PackageFile("Firmware/l/x", "x")});
        QTest::newRow("hard link")
            << (good + QList<sPackageEntry>{PackageEntry("Firmware/h", sPackageEntry::HARDLINK,
                                                         "Firmware/TamarindUnitVersion")});
        QTest::newRow("fifo") << (good + QList<sPackageEntry>{PackageEntry("Firmware/f", sPackageEntry::FIFO)});
        QTest::newRow("device") << (good + QList<sPackageEntry>{PackageEntry("Firmware/d", sPackageEntry::DEVICE)});
        QTest::newRow("top-level markers")
            << (good + QList<sPackageEntry>{PackageFile(".update_requested", ""), PackageFile(".reboot_required", "")});
        QTest::newRow("set-user-id file")
            << (good + QList<sPackageEntry>{PackageFile("Firmware/suid", "x", 04755)});
    }
    void hostilePackages()
    {
        QFETCH(QList<sPackageEntry>, entries);
        const QString path = Package("hostile.tar.xz", entries);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        sUploader u;
        QFile victim(mRoot.path() + "/victim");
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("keep");
        victim.close();
        const QStringList before = Listing(mRoot.path());
        const int shellCalls = RunShellCommandCallCount();

        u.Upload(path, [&]() { u.Check(ADMIN_VALUE); });
        const QStringList reports = u.Reports();
        QCOMPARE(reports.size(), 1);
        if (tag == "set-user-id file") {
            // Staged without the bit.
            QCOMPARE(reports.first(), READY);
            QFileInfo suid(QDir(Home()).filePath("Firmware/suid"));
            QVERIFY(suid.exists());
            struct stat info;
            QCOMPARE(::stat(QFile::encodeName(suid.filePath()).constData(), &info), 0);
            QCOMPARE(int(info.st_mode & 07000), 0);
        } else {
            QVERIFY2(reports.first().startsWith("Error: Could not extract firmware "), qPrintable(reports.first()));
            QCOMPARE(reports.first().count("Could not extract firmware"), 1);
            // The refused package goes with whatever was staged from it.
            QCOMPARE(QDir(Home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                     QStringList());
            QStringList after = Listing(mRoot.path());
            after.removeAll(QStringLiteral("Home=-1"));
            after.removeAll(QStringLiteral("Home/Unit=-1"));
            QCOMPARE(after, before);
        }
        QCOMPARE(RunShellCommandCallCount(), shellCalls);
    }

    void unsafeHeaderNameRefused()
    {
        sUploader u;
        const QString path = mPackages.filePath("Firmware.tar.xz");
        QVERIFY(WriteFirmwarePackage(path, GoodPackage("V1.04 - Rev. 1", "M4 2.0", 0)));
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        cTBNetMessage m;
        QVERIFY(transfer->PackMessage(m));
        // Rewrite the header's name "Firmware.tar.xz" as "../Firmware.tar.xz".
        const int headerLength = m.GetDataBufferUWORD(0);
        QByteArray bytes(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        bytes.insert(8, "../");
        cTBNetMessage hostile(UWORD(bytes.size()));
        std::memcpy(hostile.GetDataBuffer(), bytes.constData(), size_t(bytes.size()));
        hostile.SetDataBufferUWORD(UWORD(headerLength + 3), 0);
        const QStringList before = Listing(mRoot.path());
        QCOMPARE(u.Send(hostile, cUpdateUploader::M_UPLOAD), int(M_REPLY_FAIL));
        QStringList after = Listing(mRoot.path());
        after.removeAll(QStringLiteral("Home=-1"));
        after.removeAll(QStringLiteral("Home/Unit=-1"));
        QCOMPARE(after, before);
    }

    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("folder") << "Firmware/" << "Firmware";
        QTest::newRow("dot prefix") << "./Firmware/a" << "Firmware/a";
        QTest::newRow("inner dot") << "Firmware/./a//b" << "Firmware/a/b";
        QTest::newRow("outside") << "Other/a" << "";
        QTest::newRow("climbing") << "Firmware/../a" << "";
        QTest::newRow("absolute") << "/Firmware/a" << "";
        QTest::newRow("prefix only") << "Firmwarex/a" << "";
    }
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalised);
        QCOMPARE(nFirmwareStaging::NormalisedPackageEntryName(name), normalised);
    }
};

ZRM_TEST_GUILESS_MAIN(tst_UpdateUploader)
#include "tst_updateuploader.moc"
