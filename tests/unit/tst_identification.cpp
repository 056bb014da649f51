// "Box Identification": enquiries, the unit-name file, the network-settings
// script and what it refuses, TCP MIDI security, reboot, the certificate
// upload and the pairs it refuses.
#include "DiskUtilities.h"
#include "FullVolume.h"
#include "ReadOnlyMount.h"
#include "TCPMIDITestSupport.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "cFileLocations.h"
#include "system/cKVIdentification.h"
#include "system/ciMX6GPIO.h"
#include "cTBNetFileTransfer.h"
#include "WireClientSupport.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>
#include <vector>

namespace ZRM_TOPIC
{

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray Field(const char* text)
{
    return QByteArray(text).leftJustified(16, ' ', true);
}

QByteArray Settings(int dhcp, const QByteArray& ip, const QByteArray& mask, const QByteArray& gateway)
{
    return QByteArray(1, char(dhcp)) + ip + mask + gateway;
}

const QByteArray SCRIPT_HEAD = "# This bash file resets your network configuration settings on boot up.\n"
                               "#!/bin/bash \n\n";

struct sBox {
    cRegistryScope mRegistry;
    ciMX6GPIO mGPIO;
    cProbeObject mProbe{"Probe", 4};
    cKVIdentification mBox;
    explicit sBox(eHardwareFailure status = HARDWARE_FAILURE_NONE, const char* lpc = "Unknown")
        : mBox(&mGPIO, lpc, status)
    {
    }
    // Sends method with payload from the probe and answers the payload of
    // the reply, or "<none>".
    QByteArray Request(UWORD method, const QByteArray& payload = QByteArray())
    {
        mProbe.mReceived.clear();
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mBox.GetHandle();
        m.mSource = mProbe.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
        for (const cTBNetMessage& r : mProbe.mReceived)
            if (r.mMethod == M_REPLY_OK)
                return QByteArray(reinterpret_cast<const char*>(r.GetDataBuffer()), r.GetLength());
        return "<none>";
    }
    // Reply methods of the file-transfer messages of the file at path, sent
    // from the probe or from another sender on the same connection.
    QList<int> Upload(const QString& path, cProbeObject* from = nullptr)
    {
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        QList<int> replies;
        cTBNetMessage m;
        while (transfer && transfer->PackMessage(m))
            replies << SendUploadMessage(m, from);
        return replies;
    }
    // The reply's method, or -1; its payload in *payload when given.
    int SendUploadMessage(cTBNetMessage m, cProbeObject* from = nullptr, QByteArray* payload = nullptr)
    {
        cProbeObject& sender = from ? *from : mProbe;
        sender.mReceived.clear();
        m.mConnectionId = 0;
        m.mDestination = mBox.GetHandle();
        m.mSource = sender.GetHandle();
        m.mMethod = 0x1005;
        PostAndPoll(m);
        for (const cTBNetMessage& r : sender.mReceived)
            if (r.mMethod == M_REPLY_OK || r.mMethod == M_REPLY_FAIL) {
                if (payload)
                    *payload = QByteArray(reinterpret_cast<const char*>(r.GetDataBuffer()), r.GetLength());
                return r.mMethod;
            }
        return -1;
    }
};

// Links probe to the security level (0x1002) under method, as a manager's
// page links both ways.
void LinkToSecurityLevel(cProbeObject& probe, cNetObject& box, UWORD method, UBYTE sync)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, box.GetHandle(), 0, probe.GetHandle(), method, 0x1002,
                                0, sync));
}

// Records the upload results informed on 0x1003 and 0x1004.
struct sResults {
    cProbeObject mListener{"Listener", 8};
    explicit sResults(cNetObject& box)
    {
        for (UWORD p : {UWORD(3), UWORD(4)})
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, box.GetHandle(), 0, mListener.GetHandle(),
                                        UWORD(PARAMETER_BASE + p), UWORD(PARAMETER_BASE + p), 0, 0));
    }
    QStringList Take()
    {
        QStringList out;
        for (const cTBNetMessage& m : mListener.mReceived) {
            if (m.mMethod == PARAMETER_BASE + 3)
                out << QString("installed/%1").arg(m.GetLength());
            else if (m.mMethod == PARAMETER_BASE + 4)
                out << QString::fromLatin1(m.GetBoundedString(0) ? m.GetBoundedString(0) : "<unterminated>");
        }
        mListener.mReceived.clear();
        return out;
    }
};

bool WriteFile(const QString& path, const QByteArray& contents)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(contents) == contents.size();
}

QString MakeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    const QString path = dir.filePath(name);
    WriteFile(path, contents);
    return path;
}

// Comment lines before the PEM block, as some tools write them, until the
// file holds at least size bytes.
QByteArray PaddedInFront(const QByteArray& pem, int size)
{
    QByteArray out;
    while (out.size() + pem.size() < size)
        out += "# issued for the secure MIDI server of the unit, kept for reference\n";
    return out + pem;
}

} // namespace

class tst_Identification : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void enquiries_data();
    void enquiries();
    void unitName_data();
    void unitName();
    void unitNameFile();
    void scripts_data();
    void scripts();
    void networkSettings_data();
    void networkSettings();
    void staleBackupDoesNotBlockTheScript();
    void tcpMIDISecurity();
    void tcpMIDISecurityKeptAndRefused();
    void tcpMIDISecurityFile_data();
    void tcpMIDISecurityFile();
    void refusedStoresKeepWhatIsStored_data();
    void refusedStoresKeepWhatIsStored();
    void rebootAnswersFailureOnTheDesktop();
    void certificateThenKeyInstalls();
    void cancelStartsAfresh();
    void refusedFileStartsAfresh();
    void uploadedPairChecked_data();
    void uploadedPairChecked();
    void refusedInstallKeepsThePair_data();
    void refusedInstallKeepsThePair();
    void unsafeUploadNameRefused();
    void oversizedFileRefusedBeforeWriting_data();
    void oversizedFileRefusedBeforeWriting();
    void anotherUploadGoesWithinTheBound_data();
    void anotherUploadGoesWithinTheBound();
    void anotherSenderOfTheConnection_data();
    void anotherSenderOfTheConnection();

private:
    // The "ec2" pair installed, and A's pair ("rsa2") and B's ("rsa") as
    // a.pem, a.key, b.pem and b.key in files.
    bool InstallEc2AndMakeTwoPairs(const QTemporaryDir& files);
    // Their paths: A's certificate and key, then B's.
    static std::array<QString, 4> TwoPairs(const QTemporaryDir& files)
    {
        return {files.filePath("a.pem"), files.filePath("a.key"), files.filePath("b.pem"), files.filePath("b.key")};
    }

    // PEM texts made once: "<name>.pem" and "<name>.key" for the pairs
    // "rsa", "rsa2", "ec", "ec2" (P-256), "rsa1024", "secp256k1",
    // "brainpool" (brainpoolP256r1), and "encrypted.key" (the "ec" key
    // under a pass phrase).
    QMap<QString, QByteArray> mPem;
};

bool tst_Identification::InstallEc2AndMakeTwoPairs(const QTemporaryDir& files)
{
    const QString pem = cFileLocations::TLSCertificateFilePath();
    return QDir().mkpath(QFileInfo(pem).absolutePath()) && WriteFile(pem, mPem["ec2.pem"])
           && WriteFile(cFileLocations::TLSKeyFilePath(), mPem["ec2.key"])
           && WriteFile(files.filePath("a.pem"), mPem["rsa2.pem"])
           && WriteFile(files.filePath("a.key"), mPem["rsa2.key"])
           && WriteFile(files.filePath("b.pem"), mPem["rsa.pem"])
           && WriteFile(files.filePath("b.key"), mPem["rsa.key"]);
}

void tst_Identification::initTestCase()
{
    QTemporaryDir keys;
    const QList<QPair<QString, eTestKeyKind>> pairs{
        {"rsa", eTestKeyKind::RSA}, {"rsa2", eTestKeyKind::RSA}, {"ec", eTestKeyKind::EC}, {"ec2", eTestKeyKind::EC},
        {"rsa1024", eTestKeyKind::RSA_1024}, {"secp256k1", eTestKeyKind::EC_SECP256K1},
        {"brainpool", eTestKeyKind::EC_BRAINPOOL_P256R1}};
    for (const auto& pair : pairs) {
        const QString key = keys.filePath(pair.first + ".key");
        const QString certificate = keys.filePath(pair.first + ".pem");
        QVERIFY2(MakeTLSKeyPair(key, certificate, pair.second), "openssl could not make a key pair");
        mPem[pair.first + ".key"] = ReadFile(key);
        mPem[pair.first + ".pem"] = ReadFile(certificate);
    }
    QProcess encrypt;
    encrypt.start("openssl", {"pkey", "-in", keys.filePath("ec.key"), "-aes256", "-passout", "pass:unit"});
    QVERIFY(encrypt.waitForFinished(120000) && encrypt.exitCode() == 0);
    mPem["encrypted.key"] = encrypt.readAllStandardOutput();
    QVERIFY(mPem["encrypted.key"].startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
}

void tst_Identification::init()
{
    // Each test program has its own scratch home: start every test clean.
    RecursivelyRemoveDirectory(cFileLocations::DataDirectory());
    RecursivelyRemoveDirectory(cFileLocations::PersistentDataDirectory());
}

void tst_Identification::enquiries_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("box type") << 0x100 << QByteArray("ZRM-64-Unit V1.03 - Rev. 62957", 31);
    QTest::newRow("boot status") << 0x101 << QByteArray(1, char(2));
    QTest::newRow("version") << 0x102 << QByteArray("V1.03 - Rev. 62957", 19);
    QTest::newRow("unit name") << 0x103 << QByteArray("Offline").leftJustified(17, '\0');
    QTest::newRow("network settings")
        << 0x105 << Settings(0, "192.168.1.90    ", Field("255.255.255.0"), Field("192.168.1.254"));
    QTest::newRow("LPC version") << 0x107 << QByteArray("Version 1.1\0", 12).leftJustified(13, '\0');
    QTest::newRow("DIP switches") << 0x109 << Bytes({0, 1, 0, 0});
    QTest::newRow("sync") << 0x108 << QByteArray("<none>");
    QTest::newRow("unknown command") << 0x10F << QByteArray("<none>");
}

void tst_Identification::enquiries()
{
    QFETCH(int, method);
    QFETCH(QByteArray, reply);
    sBox box(HARDWARE_FAILURE_MIX_FPGA, "Version 1.1");
    box.mGPIO.SetDIPSwitch(1, true);
    QCOMPARE(box.Request(UWORD(method)), reply);
}

void tst_Identification::unitName_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("20 characters") << QByteArray("Main Hall Left Rack\0", 21) << QByteArray("Main Hall Left R");
    QTest::newRow("no NUL in payload") << QByteArray("Foyer") << QByteArray("Foyer");
    QTest::newRow("NUL inside") << QByteArray("Bar\0Junk", 8) << QByteArray("Bar");
    QTest::newRow("empty payload") << QByteArray() << QByteArray("Offline");
}

void tst_Identification::unitName()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, name);
    {
        sBox box;
        QCOMPARE(box.Request(0x104, payload), QByteArray("<none>"));
        QCOMPARE(box.Request(0x103), name.leftJustified(17, '\0'));
        QCOMPARE(ReadFile(cFileLocations::UnitNameFilePath()), name);
    }
    sBox again; // read back at the next start
    QCOMPARE(QByteArray(again.mBox.GetUnitName()), name);
}

void tst_Identification::unitNameFile()
{
    const QString path = cFileLocations::UnitNameFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Stage Right Rack Number Two\nsecond line");
    f.close();
    sBox box;
    QCOMPARE(QByteArray(box.mBox.GetUnitName()), QByteArray("Stage Right Rack"));
    QCOMPARE(ReadFile(path), QByteArray("Stage Right Rack Number Two\nsecond line")); // not rewritten
}

void tst_Identification::scripts_data()
{
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("static") << 0
                            << SCRIPT_HEAD + "#/sbin/udhcpc eth0 --background\n"
                                             "ifconfig eth0 192.168.1.90 netmask 255.255.255.0 up\n"
                                             "route add default gw 192.168.1.254 eth0\n";
    QTest::newRow("DHCP") << 1
                          << SCRIPT_HEAD + "/sbin/udhcpc eth0 --background\n"
                                           "#ifconfig eth0 192.168.1.90 netmask 255.255.255.0 up\n"
                                           "#route add default gw 192.168.1.254 eth0\n";
}

void tst_Identification::scripts()
{
    QFETCH(int, dhcp);
    QFETCH(QByteArray, script);
    sBox box;
    QVERIFY(!QFileInfo::exists(cFileLocations::NetworkSettingsFilePath()));
    // DHCP on: the address fields are not used, whatever they hold.
    const QByteArray fields = dhcp ? QByteArray(48, 'x')
                                   : Field("192.168.1.90") + Field("255.255.255.0") + Field("192.168.1.254");
    box.Request(0x106, QByteArray(1, char(dhcp)) + fields);
    QCOMPARE(ReadFile(cFileLocations::NetworkSettingsFilePath()), script);
    QVERIFY(!QFileInfo::exists(cFileLocations::TempNetworkSettingsFilePath()));
    QVERIFY(!QFileInfo::exists(cFileLocations::NetworkSettingsDirectory() + "networking.old"));
    QCOMPARE(box.Request(0x105).left(1), QByteArray(1, char(dhcp)));
    QCOMPARE(box.Request(0x105).mid(1, 16), Field("192.168.1.90"));
}

void tst_Identification::networkSettings_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("ip");
    const QByteArray mask = Field("255.255.0.0");
    const QByteArray gw = Field("10.0.0.254");
    QTest::newRow("trailing blanks") << Settings(0, Field("10.0.0.1"), mask, gw) << true << QByteArray("10.0.0.1");
    QTest::newRow("16 characters") << Settings(0, "192.168.100.1234", mask, gw) << true
                                   << QByteArray("192.168.100.123");
    QTest::newRow("NUL padded") << Settings(0, QByteArray("10.1.2.3").leftJustified(16, '\0'), mask, gw) << true
                                << QByteArray("10.1.2.3");
    QTest::newRow("command") << Settings(0, Field("1.2.3.4;reboot"), mask, gw) << false << QByteArray();
    QTest::newRow("in netmask") << Settings(0, Field("10.0.0.1"), Field("255.0.0.0 $(id)"), gw) << false
                                << QByteArray();
    QTest::newRow("octet 256") << Settings(0, Field("10.0.0.256"), mask, gw) << false << QByteArray();
    QTest::newRow("three parts") << Settings(0, Field("10.0.1"), mask, gw) << false << QByteArray();
    QTest::newRow("inner blank") << Settings(0, Field("10.0 .0.1"), mask, gw) << false << QByteArray();
    QTest::newRow("empty") << Settings(0, Field(""), mask, gw) << false << QByteArray();
    QTest::newRow("48 bytes") << Settings(0, Field("10.0.0.1"), mask, gw).left(48) << false << QByteArray();
}

void tst_Identification::networkSettings()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, ip);
    cRecordingLogger logger;
    sBox box;
    const QByteArray before = box.Request(0x105);
    box.Request(0x106, payload);
    if (!accepted) {
        QCOMPARE(box.Request(0x105), before);
        QVERIFY(!QFileInfo::exists(cFileLocations::NetworkSettingsFilePath()));
        QVERIFY(logger.Contains("Network settings refused"));
        return;
    }
    QCOMPARE(QByteArray(box.mBox.GetIPAddress()), ip);
    QCOMPARE(box.Request(0x105).mid(1, 16), Field(ip.constData()));
    QVERIFY(ReadFile(cFileLocations::NetworkSettingsFilePath()).contains("ifconfig eth0 " + ip + " netmask 255.255.0.0 up\n"));
}

void tst_Identification::staleBackupDoesNotBlockTheScript()
{
    sBox box;
    const QString dir = cFileLocations::NetworkSettingsDirectory();
    QVERIFY(QDir().mkpath(dir));
    QFile old(dir + "networking.old");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    box.Request(0x106, Settings(0, Field("10.0.0.1"), Field("255.0.0.0"), Field("10.0.0.2")));
    box.Request(0x106, Settings(0, Field("10.0.0.3"), Field("255.0.0.0"), Field("10.0.0.2")));
    QVERIFY(ReadFile(cFileLocations::NetworkSettingsFilePath()).contains("ifconfig eth0 10.0.0.3 "));
    QVERIFY(!QFileInfo::exists(dir + "networking.old"));
}

void tst_Identification::tcpMIDISecurity()
{
    sBox box;
    QCOMPARE(box.mBox.GetTCPMIDISecurity(), UBYTE(0));
    cProbeObject other("Other", 4);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, box.mBox.GetHandle(), 0, other.GetHandle(),
                                PARAMETER_BASE + 2, 0x1002, 0, 1));
    box.Request(0x1002, Bytes({2}));
    cProbeObject late("Late", 4);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, box.mBox.GetHandle(), 0, late.GetHandle(),
                                PARAMETER_BASE + 1, 0x1002, 0, 1));
    QCOMPARE(late.mReceived.back().mMethod, UWORD(PARAMETER_BASE + 1)); // sync-up
    QCOMPARE(late.mReceived.back().GetLength(), UWORD(1));
    QCOMPARE(late.mReceived.back().GetDataBufferUBYTE(0), UBYTE(2));
    const size_t before = other.mReceived.size();
    box.Request(0x1002, Bytes({1}));
    QCOMPARE(box.mBox.GetTCPMIDISecurity(), UBYTE(1));
    QCOMPARE(other.mReceived.size(), before + 1);
    QCOMPARE(other.mReceived.back().GetDataBufferUBYTE(0), UBYTE(1));
    box.Request(0x1002, QByteArray());
    QCOMPARE(box.mBox.GetTCPMIDISecurity(), UBYTE(1));
}

void tst_Identification::tcpMIDISecurityKeptAndRefused()
{
    {
        sBox box;
        cProbeObject other("Other", 4);
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, box.mBox.GetHandle(), 0, other.GetHandle(),
                                    PARAMETER_BASE + 2, 0x1002, 0, 0));
        const size_t linked = other.mReceived.size();
        box.Request(0x1002, Bytes({2}));
        QCOMPARE(other.mReceived.size(), linked + 1);
        cRecordingLogger logger;
        // Neither reaches the level, the file or the other subscribers.
        box.Request(0x1002, Bytes({3}));
        box.Request(0x1002, QByteArray());
        QCOMPARE(box.mBox.GetTCPMIDISecurity(), UBYTE(2));
        QCOMPARE(other.mReceived.size(), linked + 1);
        QVERIFY(logger.Contains("level 3"));
        QVERIFY(logger.Contains("empty payload"));
    }
    QCOMPARE(ReadFile(cFileLocations::NetworkSecuritySettingsFilePath()), QByteArray("2\n"));
    QVERIFY(!QFileInfo::exists(cFileLocations::NetworkSecuritySettingsFilePath() + ".new"));
    // A new unit core starts at the level kept.
    sBox again;
    QCOMPARE(again.mBox.GetTCPMIDISecurity(), UBYTE(2));
}

void tst_Identification::tcpMIDISecurityFile_data()
{
    QTest::addColumn<QString>("place"); // what is at the file's path: "file", "nothing" or "folder"
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("traced");
    QTest::newRow("TLS") << "file" << QByteArray("1\n") << 1 << false;
    QTest::newRow("disabled, no line end") << "file" << QByteArray("2") << 2 << false;
    QTest::newRow("plain") << "file" << QByteArray("0\n") << 0 << false;
    QTest::newRow("missing") << "nothing" << QByteArray() << 0 << false;
    // A file that is there but damaged never opens the unit: no server.
    QTest::newRow("out of range") << "file" << QByteArray("3\n") << 2 << true;
    QTest::newRow("two digits") << "file" << QByteArray("11\n") << 2 << true;
    QTest::newRow("empty") << "file" << QByteArray() << 2 << true;
    QTest::newRow("binary") << "file" << QByteArray("\x01\xFF\x00", 3) << 2 << true;
    QTest::newRow("folder in its place") << "folder" << QByteArray() << 2 << true;
}

void tst_Identification::tcpMIDISecurityFile()
{
    QFETCH(QString, place);
    QFETCH(QByteArray, contents);
    QFETCH(int, level);
    QFETCH(bool, traced);
    const QString path = cFileLocations::NetworkSecuritySettingsFilePath();
    QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
    if (place == "file")
        QVERIFY(WriteFile(path, contents));
    else if (place == "folder")
        QVERIFY(QDir().mkpath(path + "/inside"));
    cRecordingLogger logger;
    sBox box;
    QCOMPARE(int(box.mBox.GetTCPMIDISecurity()), level);
    QCOMPARE(logger.Contains("TCP MIDI security file"), traced);
    // A manager's page is shown the level read.
    cProbeObject page("Page", 4);
    LinkToSecurityLevel(page, box.mBox, PARAMETER_BASE + 2, 1);
    QCOMPARE(int(page.mReceived.back().GetDataBufferUBYTE(0)), level);
    // The file is left as it was until a level is chosen again.
    if (place == "file")
        QCOMPARE(ReadFile(path), contents);
    box.Request(0x1002, Bytes({1}));
    QCOMPARE(box.mBox.GetTCPMIDISecurity(), UBYTE(place == "folder" ? level : 1));
}

void tst_Identification::refusedStoresKeepWhatIsStored_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("read-only files") << "files";
    QTest::newRow("read-only folders") << "folders";
    QTest::newRow("full volumes") << "full";
}

// The security level, the unit name and the network settings are taken
// only when written: a store that refuses leaves the unit answering, and
// starting again, with what its files hold.
void tst_Identification::refusedStoresKeepWhatIsStored()
{
    QFETCH(QString, refusal);
    const QString data = cFileLocations::DataDirectory();
    const QString persistent = cFileLocations::PersistentDataDirectory();
    const QString level = cFileLocations::NetworkSecuritySettingsFilePath();
    const QString name = cFileLocations::UnitNameFilePath();
    const QString script = cFileLocations::NetworkSettingsFilePath();
    std::unique_ptr<cFullVolume> volumes[2];
    if (refusal == "full") {
        volumes[0].reset(new cFullVolume(data, 256 * 1024));
        volumes[1].reset(new cFullVolume(persistent, 256 * 1024));
        for (const auto& volume : volumes)
            QVERIFY2(volume->Holds(), volume->Why());
    }
    const QByteArray storedSettings = Settings(0, Field("10.0.0.1"), Field("255.0.0.0"), Field("10.0.0.254"));
    const QByteArray newSettings = Settings(0, Field("10.9.9.9"), Field("255.255.0.0"), Field("10.9.0.1"));
    QByteArray storedScript;
    {
        sBox box;
        // The probe that sends the requests stands for the sender's page.
        cProbeObject other("Other", 4);
        LinkToSecurityLevel(box.mProbe, box.mBox, PARAMETER_BASE + 2, 0);
        LinkToSecurityLevel(other, box.mBox, PARAMETER_BASE + 3, 0);
        box.Request(0x1002, Bytes({1}));
        box.Request(0x104, "Stored");
        box.Request(0x106, storedSettings);
        QCOMPARE(ReadFile(level), QByteArray("1\n"));
        QCOMPARE(ReadFile(name), QByteArray("Stored"));
        storedScript = ReadFile(script);
        QVERIFY(storedScript.contains("ifconfig eth0 10.0.0.1 netmask 255.0.0.0 up\n"));
        const QStringList dataFiles = QDir(data).entryList(QDir::Files);
        const QStringList persistentFiles = QDir(persistent).entryList(QDir::Files);
        other.mReceived.clear();

        cRecordingLogger logger;
        {
            std::vector<std::unique_ptr<cReadOnlyMount>> readOnly;
            if (refusal != "full") {
                const QStringList paths =
                    refusal == "files" ? QStringList{level, name, script} : QStringList{data, persistent};
                for (const QString& path : paths) {
                    readOnly.emplace_back(new cReadOnlyMount(path));
                    QVERIFY2(readOnly.back()->Holds(), readOnly.back()->Why());
                }
            } else {
                for (const auto& volume : volumes)
                    QVERIFY(volume->Fill(0));
            }
            box.mProbe.mReceived.clear();
            box.Request(0x1002, Bytes({0}));
            // The sender's page is sent the level kept; nobody else hears of it.
            QCOMPARE(int(box.mProbe.mReceived.size()), 1);
            QCOMPARE(box.mProbe.mReceived.front().mMethod, UWORD(PARAMETER_BASE + 2));
            QCOMPARE(int(box.mProbe.mReceived.front().GetDataBufferUBYTE(0)), 1);
            QCOMPARE(int(other.mReceived.size()), 0);
            QCOMPARE(box.mBox.GetTCPMIDISecurity(), UBYTE(1));

            box.Request(0x104, "Not Stored");
            QCOMPARE(box.Request(0x103), QByteArray("Stored").leftJustified(17, '\0'));
            box.Request(0x106, newSettings);
            QCOMPARE(box.Request(0x105), storedSettings);
            QCOMPARE(logger.Count("Could not"), 3);
        }
        for (const auto& volume : volumes)
            if (volume)
                volume->Empty();
        // Every file as it was, nothing left beside them.
        QCOMPARE(ReadFile(level), QByteArray("1\n"));
        QCOMPARE(ReadFile(name), QByteArray("Stored"));
        QCOMPARE(ReadFile(script), storedScript);
        QCOMPARE(QDir(data).entryList(QDir::Files), dataFiles);
        QCOMPARE(QDir(persistent).entryList(QDir::Files), persistentFiles);
    }
    // The next start of the unit core reads what was kept.
    sBox again;
    QCOMPARE(again.mBox.GetTCPMIDISecurity(), UBYTE(1));
    QCOMPARE(QByteArray(again.mBox.GetUnitName()), QByteArray("Stored"));
}

void tst_Identification::rebootAnswersFailureOnTheDesktop()
{
    cRecordingLogger logger;
    sBox box;
    QCOMPARE(box.Request(0x10A), QByteArray("<none>"));
    QVERIFY(logger.Contains("Reboot failed: RunShellCommand only supported on Linux"));
    QCOMPARE(box.Request(0x103).left(7), QByteArray("Offline")); // still answering
}

void tst_Identification::certificateThenKeyInstalls()
{
    QTemporaryDir files;
    const QByteArray certificate = PaddedInFront(mPem["rsa.pem"], 40000); // two transfer messages
    const QByteArray key = mPem["rsa.key"];
    const QString pem = cFileLocations::TLSCertificateFilePath();
    const QString keyPath = cFileLocations::TLSKeyFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(pem).absolutePath()));
    MakeFile(files, "old.pem", "old certificate");
    QVERIFY(QFile::copy(files.filePath("old.pem"), pem));

    sBox box;
    sResults results(box.mBox);
    QCOMPARE(box.Upload(MakeFile(files, "unit.crt", certificate)), (QList<int>{M_REPLY_OK, M_REPLY_OK}));
    QVERIFY(results.Take().isEmpty());
    QCOMPARE(ReadFile(pem), QByteArray("old certificate")); // the certificate alone installs nothing
    QCOMPARE(box.mBox.GetCertificateFileName(), QString("unit.crt"));
    QVERIFY(QFileInfo(cKVIdentification::UploadFolder()).isDir());
    QCOMPARE(int(QFileInfo(cKVIdentification::UploadFolder()).permissions() & 0x0077), 0); // owner only

    QCOMPARE(box.Upload(MakeFile(files, "unit.key", key)), QList<int>{M_REPLY_OK});
    QCOMPARE(results.Take(), QStringList{"installed/0"});
    QCOMPARE(ReadFile(pem), mPem["rsa.pem"]); // the certificate alone, without the lines before it
    QCOMPARE(ReadFile(keyPath), key);
    QCOMPARE(QFileInfo(keyPath).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!QFileInfo::exists(cKVIdentification::UploadFolder()));
    QVERIFY(!QFileInfo::exists(pem + ".new"));
    QVERIFY(box.mBox.GetCertificateFileName().isEmpty());
    QVERIFY(box.mBox.GetKeyFileName().isEmpty());
}

void tst_Identification::cancelStartsAfresh()
{
    QTemporaryDir files;
    sBox box;
    sResults results(box.mBox);
    box.Upload(MakeFile(files, "first.crt", mPem["rsa2.pem"]));
    box.Request(0x1006);
    QCOMPARE(results.Take(), QStringList{"Upload Cancelled"});
    QVERIFY(!QFileInfo::exists(cKVIdentification::UploadFolder()));

    // The next upload begins with the certificate again.
    box.Upload(MakeFile(files, "second.crt", mPem["rsa.pem"]));
    box.Upload(MakeFile(files, "second.key", mPem["rsa.key"]));
    QCOMPARE(results.Take(), QStringList{"installed/0"});
    QCOMPARE(ReadFile(cFileLocations::TLSCertificateFilePath()), mPem["rsa.pem"]);
    QCOMPARE(ReadFile(cFileLocations::TLSKeyFilePath()), mPem["rsa.key"]);
}

void tst_Identification::refusedFileStartsAfresh()
{
    QTemporaryDir files;
    const QString certificate = MakeFile(files, "unit.crt", mPem["rsa.pem"]);
    sBox box;
    sResults results(box.mBox);
    {
        // All of a small certificate waits in the file layer until its
        // last message meets the full volume.
        cFullVolume volume(cFileLocations::DataDirectory(), 1 << 20);
        QVERIFY2(volume.Holds(), volume.Why());
        QVERIFY(volume.Fill());
        QCOMPARE(box.Upload(certificate), QList<int>{M_REPLY_FAIL});
        QVERIFY(box.mBox.GetCertificateFileName().isEmpty());
    }

    // The sender stopped at the refusal; its next upload starts afresh.
    QCOMPARE(box.Upload(certificate), QList<int>{M_REPLY_OK});
    QCOMPARE(box.Upload(MakeFile(files, "unit.key", mPem["rsa.key"])), QList<int>{M_REPLY_OK});
    QCOMPARE(results.Take(), QStringList{"installed/0"});
    QCOMPARE(ReadFile(cFileLocations::TLSCertificateFilePath()), mPem["rsa.pem"]);
}

void tst_Identification::uploadedPairChecked_data()
{
    QTest::addColumn<QByteArray>("certificate");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("result"); // as sResults gives it

    const QString installed = "installed/0";
    const QString badCertificate = "Certificate refused: not a PEM certificate with an RSA or EC key";
    const QString badKey = "Key refused: not an unencrypted PEM RSA or EC private key";
    const QString otherKey = "Key refused: it does not belong to the certificate";
    const QString notServed = "Certificate refused: TLS will not serve it (key too short or signature too weak)";
    const QByteArray text = "see the unit notes"; // 18 bytes
    QRandomGenerator random(5);
    QByteArray noise(3000, '\0');
    for (char& c : noise)
        c = char(random.bounded(256));
    const QByteArray armouredCertificate = "-----BEGIN CERTIFICATE-----\n" + noise.toBase64() + "\n-----END CERTIFICATE-----\n";
    const QByteArray armouredKey = "-----BEGIN PRIVATE KEY-----\n" + noise.toBase64() + "\n-----END PRIVATE KEY-----\n";
    // OpenSSL reads a block under the old label as a certificate, Qt only
    // the one after it.
    QByteArray oldLabel = mPem["rsa.pem"];
    oldLabel.replace("-----BEGIN CERTIFICATE-----", "-----BEGIN X509 CERTIFICATE-----");
    oldLabel.replace("-----END CERTIFICATE-----", "-----END X509 CERTIFICATE-----");

    QTest::newRow("RSA pair") << mPem["rsa.pem"] << mPem["rsa.key"] << installed;
    QTest::newRow("EC pair") << mPem["ec.pem"] << mPem["ec.key"] << installed;
    QTest::newRow("18-byte text as certificate") << text << mPem["rsa.key"] << badCertificate;
    QTest::newRow("18-byte text as key") << mPem["rsa.pem"] << text << badKey;
    QTest::newRow("3000 random bytes as certificate") << noise << mPem["rsa.key"] << badCertificate;
    QTest::newRow("3000 random bytes as key") << mPem["rsa.pem"] << noise << badKey;
    QTest::newRow("garbage in certificate armour") << armouredCertificate << mPem["rsa.key"] << badCertificate;
    QTest::newRow("garbage in key armour") << mPem["rsa.pem"] << armouredKey << badKey;
    QTest::newRow("empty certificate") << QByteArray() << mPem["rsa.key"] << badCertificate;
    QTest::newRow("empty key") << mPem["rsa.pem"] << QByteArray() << badKey;
    QTest::newRow("files swapped") << mPem["rsa.key"] << mPem["rsa.pem"] << badCertificate;
    QTest::newRow("key under a pass phrase") << mPem["ec.pem"] << mPem["encrypted.key"] << badKey;
    QTest::newRow("RSA key of another pair") << mPem["rsa.pem"] << mPem["rsa2.key"] << otherKey;
    QTest::newRow("EC key of another pair") << mPem["ec.pem"] << mPem["ec2.key"] << otherKey;
    QTest::newRow("EC key for an RSA certificate") << mPem["rsa.pem"] << mPem["ec.key"] << otherKey;
    QTest::newRow("key of an \"X509 CERTIFICATE\" block before another certificate")
        << oldLabel + mPem["rsa2.pem"] << mPem["rsa.key"] << otherKey;
    QTest::newRow("self-signed RSA-1024 pair") << mPem["rsa1024.pem"] << mPem["rsa1024.key"] << notServed;
    // OpenSSL loads keys on these curves, but no TLS client offers them.
    QTest::newRow("EC pair on secp256k1") << mPem["secp256k1.pem"] << mPem["secp256k1.key"] << notServed;
    QTest::newRow("EC pair on brainpoolP256r1") << mPem["brainpool.pem"] << mPem["brainpool.key"] << notServed;
}

// A pair the secure MIDI server could not use is refused with why, and the
// pair installed before stays byte for byte.
void tst_Identification::uploadedPairChecked()
{
    QFETCH(QByteArray, certificate);
    QFETCH(QByteArray, key);
    QFETCH(QString, result);
    const QString pem = cFileLocations::TLSCertificateFilePath();
    const QString keyPath = cFileLocations::TLSKeyFilePath();
    const QByteArray oldCertificate = mPem["ec2.pem"];
    const QByteArray oldKey = mPem["ec2.key"];
    QVERIFY(QDir().mkpath(QFileInfo(pem).absolutePath()));
    QVERIFY(WriteFile(pem, oldCertificate) && WriteFile(keyPath, oldKey));

    QTemporaryDir files;
    cRecordingLogger logger;
    sBox box;
    sResults results(box.mBox);
    for (const QString& path : {MakeFile(files, "unit.pem", certificate), MakeFile(files, "unit.key", key)}) {
        const QList<int> replies = box.Upload(path);
        QVERIFY(!replies.isEmpty() && !replies.contains(M_REPLY_FAIL));
    }
    QCOMPARE(results.Take(), QStringList{result});
    const bool accepted = result == "installed/0";
    if (accepted) {
        // The certificate and key as the server presents them, in PEM.
        const QSsl::KeyAlgorithm algorithm = QSslCertificate(certificate).publicKey().algorithm();
        QVERIFY(ReadFile(pem).startsWith("-----BEGIN CERTIFICATE-----"));
        QVERIFY(QSslCertificate(ReadFile(pem)) == QSslCertificate(certificate));
        QVERIFY(QSslKey(ReadFile(keyPath), algorithm, QSsl::Pem, QSsl::PrivateKey)
                == QSslKey(key, algorithm, QSsl::Pem, QSsl::PrivateKey));
    } else {
        QCOMPARE(ReadFile(pem), oldCertificate);
        QCOMPARE(ReadFile(keyPath), oldKey);
    }
    QCOMPARE(logger.Contains("Uploaded TLS certificate and key not installed"), !accepted);
    QVERIFY(!QFileInfo::exists(pem + ".new"));
    QVERIFY(!QFileInfo::exists(keyPath + ".new"));
    QVERIFY(!QFileInfo::exists(cKVIdentification::UploadFolder()));
    // The next upload begins with the certificate again.
    QVERIFY(box.mBox.GetCertificateFileName().isEmpty());
    QVERIFY(box.mBox.GetKeyFileName().isEmpty());
}

void tst_Identification::refusedInstallKeepsThePair_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("read-only key") << "key";
    QTest::newRow("read-only certificate") << "certificate";
    QTest::newRow("folder in the certificate's place") << "folder";
}

// A pair is installed whole or not at all: when either rename fails, the
// installed key stays beside the installed certificate.
void tst_Identification::refusedInstallKeepsThePair()
{
    QFETCH(QString, refusal);
    const QString pem = cFileLocations::TLSCertificateFilePath();
    const QString keyPath = cFileLocations::TLSKeyFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(pem).absolutePath()));
    QVERIFY(WriteFile(keyPath, mPem["ec2.key"]));
    if (refusal == "folder")
        QVERIFY(QDir().mkpath(pem + "/inside"));
    else
        QVERIFY(WriteFile(pem, mPem["ec2.pem"]));
    const QStringList before = QDir(QFileInfo(pem).path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);

    QTemporaryDir files;
    sBox box;
    sResults results(box.mBox);
    {
        std::unique_ptr<cReadOnlyMount> readOnly;
        if (refusal != "folder") {
            readOnly.reset(new cReadOnlyMount(refusal == "key" ? keyPath : pem));
            QVERIFY2(readOnly->Holds(), readOnly->Why());
        }
        box.Upload(MakeFile(files, "unit.pem", mPem["rsa.pem"]));
        box.Upload(MakeFile(files, "unit.key", mPem["rsa.key"]));
        QCOMPARE(results.Take(), QStringList{"Failed to install uploaded files"});
    }
    QCOMPARE(ReadFile(keyPath), mPem["ec2.key"]);
    if (refusal != "folder")
        QCOMPARE(ReadFile(pem), mPem["ec2.pem"]);
    QCOMPARE(QDir(QFileInfo(pem).path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), before);

    // Once the store takes it, the same pair installs.
    if (refusal == "folder")
        QVERIFY(QDir(pem).removeRecursively());
    box.Upload(MakeFile(files, "unit.pem", mPem["rsa.pem"]));
    box.Upload(MakeFile(files, "unit.key", mPem["rsa.key"]));
    QCOMPARE(results.Take(), QStringList{"installed/0"});
    QVERIFY(QSslCertificate(ReadFile(pem)) == QSslCertificate(mPem["rsa.pem"]));
}

void tst_Identification::unsafeUploadNameRefused()
{
    sBox box;
    // A header naming "../x": H = 13, one message, one byte of data.
    QByteArray header = Bytes({0, 13, 0, 1, 0, 0, 0, 1}) + QByteArray("../x", 5) + "A";
    cTBNetMessage m(UWORD(header.size()));
    memcpy(m.GetDataBuffer(), header.constData(), size_t(header.size()));
    QCOMPARE(box.SendUploadMessage(m), int(M_REPLY_FAIL));
    QVERIFY(!QFileInfo::exists(cFileLocations::DataDirectory() + "x"));
    QVERIFY(!QFileInfo::exists(cFileLocations::DataDirectory() + "../x"));
    QVERIFY(QDir(cKVIdentification::UploadFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(box.mBox.GetCertificateFileName().isEmpty());
}

void tst_Identification::oversizedFileRefusedBeforeWriting_data()
{
    QTest::addColumn<bool>("certificateFirst"); // a good certificate goes before the oversized file
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("refusal"); // the text the refusal carries
    const QByteArray certificate("Certificate refused: the file is larger than 64 KiB, too large for a certificate");
    const QByteArray key("Key refused: the file is larger than 64 KiB, too large for a key");
    QTest::newRow("certificate of 64 KiB + 1") << false << qint64(64 * 1024 + 1) << certificate;
    QTest::newRow("key of 64 KiB + 1 after its certificate") << true << qint64(64 * 1024 + 1) << key;
    QTest::newRow("certificate of 300 MB") << false << qint64(300) * 1024 * 1024 << certificate;
}

// A file announced larger than a certificate or key may be is refused at
// its header, saying why as the check at installation would: nothing of it
// reaches the volume, what the upload wrote before goes, and the next
// upload starts afresh.
void tst_Identification::oversizedFileRefusedBeforeWriting()
{
    QFETCH(bool, certificateFirst);
    QFETCH(qint64, size);
    QFETCH(QByteArray, refusal);
    QTemporaryDir files;
    const QString pem = cFileLocations::TLSCertificateFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(pem).absolutePath()));
    QVERIFY(WriteFile(pem, mPem["ec2.pem"]));
    // Padding in front of a real block; a large file stays sparse on disk.
    const QString oversized = MakeFile(files, "oversized.pem", PaddedInFront(mPem["rsa.pem"], 64 * 1024 + 1));
    {
        QFile file(oversized);
        QVERIFY(file.resize(size));
    }
    sBox box;
    sResults results(box.mBox);
    if (certificateFirst)
        QCOMPARE(box.Upload(MakeFile(files, "unit.pem", mPem["rsa.pem"])), QList<int>{M_REPLY_OK});
    // Only the header: the sender stops at its refusal.
    std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(oversized));
    QVERIFY(transfer);
    cTBNetMessage header;
    QVERIFY(transfer->PackMessage(header));
    QByteArray told;
    QCOMPARE(box.SendUploadMessage(header, nullptr, &told), int(M_REPLY_FAIL));
    QCOMPARE(told, QByteArray(1, char(cTBNetFileTransfer::FAIL_REFUSED)) + refusal + '\0');
    QVERIFY(!QFileInfo::exists(cKVIdentification::UploadFolder()));
    QVERIFY(box.mBox.GetCertificateFileName().isEmpty());
    QVERIFY(results.Take().isEmpty());
    QCOMPARE(ReadFile(pem), mPem["ec2.pem"]);

    QCOMPARE(box.Upload(MakeFile(files, "next.pem", mPem["rsa.pem"])), QList<int>{M_REPLY_OK});
    QCOMPARE(box.Upload(MakeFile(files, "next.key", mPem["rsa.key"])), QList<int>{M_REPLY_OK});
    QCOMPARE(results.Take(), QStringList{"installed/0"});
    QCOMPARE(ReadFile(pem), mPem["rsa.pem"]);
}

void tst_Identification::anotherUploadGoesWithinTheBound_data()
{
    QTest::addColumn<QString>("how"); // A's upload ends by
    QTest::newRow("A falls silent") << "silent";
    QTest::newRow("A's connection ends") << "leaves";
    QTest::newRow("A sends a message just within each idle bound") << "trickles";
}

// A sends its certificate and never its key. B's files are refused, never
// taken as A's key, until A's upload is given up (a minute of silence) or
// A's connection ends; then B's pair installs as if A had never been there,
// and A's cancel and the rest of A's upload do not touch it. Two clients
// on connections of their own.
void tst_Identification::anotherUploadGoesWithinTheBound()
{
    QFETCH(QString, how);
    const bool leaves = how == "leaves";
    const QString pem = cFileLocations::TLSCertificateFilePath();
    const QString keyPath = cFileLocations::TLSKeyFilePath();
    QTemporaryDir files;
    QVERIFY(InstallEc2AndMakeTwoPairs(files));
    const auto [aCertificate, aKey, bCertificate, bKey] = TwoPairs(files);
    // Two transfer messages, within what a key may be.
    const QString aLongKey = MakeFile(files, "long.key", PaddedInFront(mPem["rsa2.key"], 50000));

    ciMX6GPIO gpio;
    cLoopbackUnit unit;
    QVERIFY(unit.IsListening());
    cKVIdentification* box = unit.Make<cKVIdentification>(&gpio, "Unknown", HARDWARE_FAILURE_NONE);
    const UWORD handle = box->GetHandle();
    unit.Start();
    cWireClient a;
    cWireClient b;
    QVERIFY(a.Connect(unit) && b.Connect(unit));
    for (cWireClient* client : {&a, &b}) {
        client->Subscribe(handle, cKVIdentification::M_SSL_CERT_INSTALLED);
        client->Subscribe(handle, cKVIdentification::M_SSL_CERT_UPLOAD_FAILED);
    }

    QCOMPARE(a.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, aCertificate), QList<int>{M_REPLY_OK});
    QCOMPARE(b.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, bCertificate), QList<int>{M_REPLY_FAIL});
    if (leaves) {
        QVERIFY(a.Abort(unit));
    } else if (how == "trickles") {
        // A's key comes a message at a time, each within the idle bound;
        // the whole upload's bound passes before it is complete.
        static_assert(2 * (cKVIdentification::UPLOAD_IDLE_TICKS - 1) < cKVIdentification::UPLOAD_WHOLE_TICKS,
                      "the key's last message comes after the whole upload's bound");
        std::unique_ptr<cTBNetFileTransfer> key(cTBNetFileTransfer::Construct(aLongKey));
        cTBNetMessage m;
        unit.Tick(*box, cKVIdentification::UPLOAD_IDLE_TICKS - 1);
        QVERIFY(key->PackMessage(m));
        QCOMPARE(a.Request(handle, cKVIdentification::M_UPLOAD_SSL_CERT, cWireClient::Payload(m)),
                 int(M_REPLY_OK));
        QCOMPARE(b.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, bCertificate), QList<int>{M_REPLY_FAIL});
        unit.Tick(*box, cKVIdentification::UPLOAD_IDLE_TICKS - 1);
        QCOMPARE(b.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, bCertificate), QList<int>{M_REPLY_FAIL});
        unit.Tick(*box, cKVIdentification::UPLOAD_WHOLE_TICKS - 2 * (cKVIdentification::UPLOAD_IDLE_TICKS - 1));
        QVERIFY(key->PackMessage(m));
        QCOMPARE(a.Request(handle, cKVIdentification::M_UPLOAD_SSL_CERT, cWireClient::Payload(m)),
                 int(M_REPLY_FAIL));
    } else {
        unit.Tick(*box, cKVIdentification::UPLOAD_IDLE_TICKS - 1);
        QCOMPARE(b.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, bCertificate), QList<int>{M_REPLY_FAIL});
        unit.Tick(*box, 1);
        // A's key, late, is the rest of the upload given up: not a new
        // certificate that would hold the unit again.
        QCOMPARE(a.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, aKey), QList<int>{M_REPLY_FAIL});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(cKVIdentification::UploadFolder()), cLoopbackUnit::WAIT_MS);
    QCOMPARE(ReadFile(pem), mPem["ec2.pem"]);
    QCOMPARE(ReadFile(keyPath), mPem["ec2.key"]);

    QCOMPARE(b.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, bCertificate), QList<int>{M_REPLY_OK});
    if (!leaves) {
        a.Send(handle, cKVIdentification::M_CANCEL_UPLOAD_SSL_CERT);
        QCOMPARE(a.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, aKey), QList<int>{M_REPLY_FAIL});
    }
    QCOMPARE(b.SendFile(handle, cKVIdentification::M_UPLOAD_SSL_CERT, bKey), QList<int>{M_REPLY_OK});
    const QList<sFrame> informs = b.Informs(1);
    QCOMPARE(informs.size(), 1);
    QCOMPARE(int(informs.first().mMethod), int(cKVIdentification::M_SSL_CERT_INSTALLED));
    QVERIFY(QSslCertificate(ReadFile(pem)) == QSslCertificate(mPem["rsa.pem"]));
    // B's result is B's alone: A's page would end its own upload on it.
    if (!leaves)
        QCOMPARE(a.Informs(0).size(), 0);
}

void tst_Identification::anotherSenderOfTheConnection_data()
{
    QTest::addColumn<QString>("end"); // how A's upload ends
    QTest::addColumn<QStringList>("informs");
    QTest::newRow("A cancels its file") << "empty message" << QStringList{};
    QTest::newRow("the connection cancels") << "cancel" << QStringList{"Upload Cancelled"};
    QTest::newRow("A's key refused") << "refused" << QStringList{};
}

// A and B send from one connection, as a page does that started a second
// upload while its first was running: B's files are refused, never taken
// as A's key, until A's upload ends; then B's pair installs, and A's late
// key is refused rather than taken into it.
void tst_Identification::anotherSenderOfTheConnection()
{
    QFETCH(QString, end);
    QFETCH(QStringList, informs);
    const QString pem = cFileLocations::TLSCertificateFilePath();
    const QString keyPath = cFileLocations::TLSKeyFilePath();
    QTemporaryDir files;
    QVERIFY(InstallEc2AndMakeTwoPairs(files));
    const auto [aCertificate, aKey, bCertificate, bKey] = TwoPairs(files);

    sBox box;
    sResults results(box.mBox);
    cProbeObject b("Second Sender");
    cProbeObject page("Page");
    QCOMPARE(box.Upload(aCertificate), QList<int>{M_REPLY_OK});
    QCOMPARE(box.Upload(bCertificate, &b), QList<int>{M_REPLY_FAIL});
    QCOMPARE(box.mBox.GetCertificateFileName(), QString("a.pem"));
    QVERIFY(box.mBox.GetKeyFileName().isEmpty());

    if (end == "empty message") {
        QCOMPARE(box.SendUploadMessage(cTBNetMessage()), int(M_REPLY_OK));
    } else if (end == "cancel") {
        cTBNetMessage cancel;
        cancel.mConnectionId = 0;
        cancel.mDestination = box.mBox.GetHandle();
        cancel.mSource = page.GetHandle();
        cancel.mMethod = cKVIdentification::M_CANCEL_UPLOAD_SSL_CERT;
        PostAndPoll(cancel);
    } else {
        // A header naming "../x": H = 13, one message, one byte of data.
        const QByteArray header = Bytes({0, 13, 0, 1, 0, 0, 0, 1}) + QByteArray("../x", 5) + "A";
        cTBNetMessage m(UWORD(header.size()));
        memcpy(m.GetDataBuffer(), header.constData(), size_t(header.size()));
        QCOMPARE(box.SendUploadMessage(m), int(M_REPLY_FAIL));
    }
    QVERIFY(box.mBox.GetCertificateFileName().isEmpty());
    QVERIFY(!QFileInfo::exists(cKVIdentification::UploadFolder()));
    QCOMPARE(results.Take(), informs);

    QCOMPARE(box.Upload(bCertificate, &b), QList<int>{M_REPLY_OK});
    QCOMPARE(box.Upload(aKey), QList<int>{M_REPLY_FAIL});
    QCOMPARE(box.Upload(bKey, &b), QList<int>{M_REPLY_OK});
    QCOMPARE(results.Take(), QStringList{"installed/0"});
    QVERIFY(QSslCertificate(ReadFile(pem)) == QSslCertificate(mPem["rsa.pem"]));
    QVERIFY(QSslKey(ReadFile(keyPath), QSsl::Rsa) == QSslKey(mPem["rsa.key"], QSsl::Rsa));
}

ZRM_TEST_GUILESS_MAIN(tst_Identification)

} // namespace ZRM_TOPIC

#include "tst_identification.moc"
