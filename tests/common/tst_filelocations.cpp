/*
 * Checks path functions against fixed texts, one data row per function. paths_data() builds the
 * expected texts from a few base folders and pairs each with a pointer to the function that should
 * return it; paths() calls the pointer and compares. A last test makes sure that asking for a path
 * leaves the disk untouched. A further path function needs only one more row in the table.
 */
#include "cFileLocations.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <QLibraryInfo>

// Run with HOME=/h and XDG_DATA_HOME unset (see CMakeLists.txt), so the
// expected texts are fixed.
class tst_FileLocations : public QObject
{
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void nothingIsCreated();
};

using Getter = QString (*)();
// QTest::addColumn() and QFETCH need the pointer type known to Qt's meta-type system, so this has
// to come before their first use with it.
Q_DECLARE_METATYPE(Getter)

void tst_FileLocations::paths_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QString>("expected");

    // The base folders end in a slash so that a file name can be appended directly. Data and
    // persistent data differ in one folder name only, so a mix-up of the two shows in the
    // comparison.
    const QString data = "/h/.local/share/TollanAndBrisk/TollanBrisk/ZRM-64 V1.03/Data/Unit/";
    const QString persistent =
        "/h/.local/share/TollanAndBrisk/TollanBrisk/ZRM-64 V1.03/PersistentData/Unit/";
    // applicationDirPath() needs an existing QCoreApplication, so this text cannot move to a
    // constant set up before main().
    const QString resources = QCoreApplication::applicationDirPath() + "/Resources/";
    const QString firmware = resources + "PackagedFirmware/";

    struct sRow {
        const char* mName;
        Getter mGetter;
        QString mExpected;
    };
    // Texts are compared exactly, so a slash at the end counts: "Scenes/" has one, "AudioFiles"
    // and "Help" have none. The user library lies under "ZRM" without a version, the export folder
    // directly below the home folder, and the export archive in the temporary folder.
    const sRow rows[] = {
        {"data", &cFileLocations::DataDirectory, data},
        {"persistent", &cFileLocations::PersistentDataDirectory, persistent},
        {"network folder", &cFileLocations::NetworkSettingsDirectory, data},
        {"network script", &cFileLocations::NetworkSettingsFilePath, data + "networking.sh"},
        {"temp network script", &cFileLocations::TempNetworkSettingsFilePath,
         data + "tempnetworking.sh"},
        {"network security", &cFileLocations::NetworkSecuritySettingsFilePath,
         data + "Network Security.cfg"},
        {"tls key", &cFileLocations::TLSKeyFilePath, data + "key.key"},
        {"tls certificate", &cFileLocations::TLSCertificateFilePath, data + "key.pem"},
        {"unit name", &cFileLocations::UnitNameFilePath, persistent + "UnitName.dat"},
        {"scenes", &cFileLocations::ScenesDirectory, data + "Scenes/"},
        {"non-volatile", &cFileLocations::NonVolatileFilePath,
         data + "NonVolatile/NonVolatileRamFile"},
        {"user profiles", &cFileLocations::UserProfilesDirectory, persistent + "UserProfiles/"},
        {"event logs", &cFileLocations::EventLogDirectory, persistent + "EventLogs/"},
        {"unit log name", &cFileLocations::UnitEventLogFileName, "UnitEventLog.log"},
        {"manager log name", &cFileLocations::SystemManagerEventLogFileName,
         "SystemManagerEventLog.log"},
        {"export", &cFileLocations::EventExportDirectory, "/h/ExportedEventLogs/"},
        {"export archive", &cFileLocations::EventLogsTarTempFilePath,
         QDir(QDir::tempPath()).absolutePath() + "/ExportedEventLogs.tar.gz"},
        {"custom controller", &cFileLocations::CustomControllerConfigPath,
         data + "CustomControllerConfig.xml"},
        {"audio files", &cFileLocations::AudioFileDirectory, persistent + "AudioFiles"},
        {"recent units", &cFileLocations::RecentUnitsFilePath, persistent + "RecentUnits.txt"},
        {"user library", &cFileLocations::UserLibraryPath,
         "/h/.local/share/TollanAndBrisk/TollanBrisk/ZRM/Libraries/"},
        {"templates", &cFileLocations::TemplateShowPath, resources + "FactoryConfigs/"},
        {"factory library", &cFileLocations::FactoryLibraryPath, resources + "FactoryLibraries/"},
        {"help", &cFileLocations::HelpFilePath, resources + "Help"},
        {"help viewer", &cFileLocations::AssistantPath,
         QLibraryInfo::location(QLibraryInfo::BinariesPath) + "/assistant"},
        {"wc6", &cFileLocations::WC6FirmwarePath, firmware + "WC6Firmware.bin"},
        {"wc8", &cFileLocations::WC8FirmwarePath, firmware + "WC8Firmware.bin"},
        {"wc1", &cFileLocations::WC1FirmwarePath, firmware + "WC1Firmware.bin"},
        {"wcg8", &cFileLocations::WCG8FirmwarePath, firmware + "WCG8Firmware.bin"},
        {"wc6 version", &cFileLocations::WC6FirmwareVersionPath, firmware + "WC6FirmwareVersion.txt"},
        {"wc8 version", &cFileLocations::WC8FirmwareVersionPath, firmware + "WC8FirmwareVersion.txt"},
        {"wc1 version", &cFileLocations::WC1FirmwareVersionPath, firmware + "WC1FirmwareVersion.txt"},
        {"wcg8 version", &cFileLocations::WCG8FirmwareVersionPath,
         firmware + "WCG8FirmwareVersion.txt"},
    };
    // The name labels the row in the test output, so a failing path is found without counting
    // rows.
    for (const sRow& row : rows)
        QTest::newRow(row.mName) << row.mGetter << row.mExpected;
}

void tst_FileLocations::paths()
{
    QFETCH(Getter, getter);
    QFETCH(QString, expected);
    QCOMPARE(getter(), expected);
}

// The results are dropped because only side effects matter. /h is the home folder of the test run,
// so a function that made its folder would leave it behind where the process may create it. The
// check needs a machine on which /h does not exist beforehand.
void tst_FileLocations::nothingIsCreated()
{
    cFileLocations::DataDirectory();
    cFileLocations::EventLogDirectory();
    cFileLocations::EventExportDirectory();
    QVERIFY(!QFileInfo::exists("/h"));
}

ZRM_TEST_GUILESS_MAIN(tst_FileLocations)
#include "tst_filelocations.moc"
