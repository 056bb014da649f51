/*
 * Builds the texts of the program's folder and file paths and hands them out through static
 * getters. BuildLocations works out the base folders once, from the executable's place and the
 * user's data and home folders, and the result stays in one shared sLocations object. Most getters
 * read that object and append a file or subfolder name to one of its bases. The two setters
 * overwrite some of the bases in place, so a path fetched before such a call keeps the old root
 * while later calls give the new one.
 */
#include "cFileLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>

namespace {

// The trailing space is part of the folder name, as BuildLocations joins this text and
// PRODUCT_VERSION with nothing between them. Changing either text moves the data, persistent-data
// and home folders to a new place, and files under the former name are no longer found there.
const char* const PRODUCT_NAME = "ZRM-64 ";
const char* const PRODUCT_VERSION = "V1.03";
const char* const EVENT_LOG_FILE_SUFFIX = "EventLog.log";

// The folder texts end with a separator, so getters can append a name directly. The exceptions are
// mHelpDirectory and mHomeDirectory, which end without one; mHelpViewerPath names a program, not a
// folder.
struct sLocations {
    QString mPackagedFirmwareDirectory;
    QString mTemplateDirectory;
    QString mFactoryLibraryDirectory;
    QString mHelpDirectory;
    QString mHelpViewerPath;
    QString mDataDirectory;
    QString mPersistentDataDirectory;
    QString mUserLibraryDirectory;
    QString mNetworkSettingsDirectory;
    QString mHomeDirectory;
    QString mUnitHomeDirectory;
};

// The folder that holds the packaged resources: "Resources" beside the
// executable. The executable's own path is read from the kernel, because no
// application object exists yet during static initialisation.
QString ResourcesDirectory()
{
    // Resolving the link gives the real file, so starting the program through a symbolic link
    // still finds the resources beside the real executable.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // canonicalFilePath returns an empty text when the link cannot be resolved; the current folder
    // then stands in for the executable's folder.
    const QString folder = executable.isEmpty() ? QDir::currentPath()
                                                : QFileInfo(executable).absolutePath();
    return folder + QStringLiteral("/Resources");
}

// root + each part, every one followed by the platform separator.
QString JoinFolders(const QString& root, std::initializer_list<QString> parts)
{
    // Each part gets its separator in front and the last one is closed by the return, so root must
    // come without a trailing one: "/srv/u" with "Data" and "Unit" gives "/srv/u/Data/Unit/".
    const QChar separator = QDir::separator();
    QString path = root;
    for (const QString& part : parts)
        path += separator + part;
    return path + separator;
}

sLocations BuildLocations()
{
    sLocations l;
    const QString productFolder = QString::fromLatin1(PRODUCT_NAME) + QLatin1String(PRODUCT_VERSION);

    const QString resources = ResourcesDirectory();
    l.mPackagedFirmwareDirectory = resources + QStringLiteral("/PackagedFirmware/");
    l.mTemplateDirectory = resources + QStringLiteral("/FactoryConfigs/");
    l.mFactoryLibraryDirectory = resources + QStringLiteral("/FactoryLibraries/");
    l.mHelpDirectory = resources + QStringLiteral("/Help");
    // The help viewer is the Qt 5 one of the system (Debian's qt5-assistant),
    // in Qt's binaries folder.
    l.mHelpViewerPath = QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/assistant");

    // The generic data folder takes the place of the application-support
    // folder; writableLocation only names it and creates nothing. It does
    // not depend on the application's name, which main sets later.
    QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // writableLocation returns an empty text when it cannot determine the folder. Without this
    // fallback the joined paths would begin at the file system's root.
    if (support.isEmpty())
        support = QDir::homePath() + QStringLiteral("/.local/share");
    support = QDir::toNativeSeparators(support);
    const QString company = QStringLiteral("TollanAndBrisk");
    const QString brand = QStringLiteral("TollanBrisk");

    // The product folder, which holds the version, is part of this path and of the persistent-data
    // and home paths, so each version keeps its own unit data.
    l.mDataDirectory = JoinFolders(support, {company, brand, productFolder, QStringLiteral("Data"),
                                             QStringLiteral("Unit")});
    l.mPersistentDataDirectory =
        JoinFolders(support, {company, brand, productFolder, QStringLiteral("PersistentData"),
                              QStringLiteral("Unit")});
    // No version is in this path, so the user's libraries stay in the same place when
    // PRODUCT_VERSION changes.
    l.mUserLibraryDirectory = JoinFolders(
        support, {company, brand, QStringLiteral("ZRM"), QStringLiteral("Libraries")});
    // Network settings share the data folder. This is a copy of the text, so it has to be assigned
    // after mDataDirectory and again wherever that one changes.
    l.mNetworkSettingsDirectory = l.mDataDirectory;
    l.mUnitHomeDirectory = JoinFolders(support, {company, brand, productFolder, QStringLiteral("Home"),
                                                 QStringLiteral("Unit")});
    l.mHomeDirectory = QDir::toNativeSeparators(QDir::homePath());
    return l;
}

// The local static is built on the first call, whichever caller comes first, and the language
// guarantees that this happens once even with several threads. Only the setters need this writable
// form.
sLocations& MutableLocations()
{
    static sLocations locations = BuildLocations();
    return locations;
}

// The read-only view for the getters; its first use builds the locations as well.
const sLocations& Locations() { return MutableLocations(); }

// Reads the home folder and the executable's place once, before main runs,
// so a later change of either is not seen; the function-local static keeps
// a caller from another file's static initialiser safe as well.
[[maybe_unused]] const bool gLocationsBuilt = (Locations(), true);

} // namespace

// Moves four of the bases and leaves the user library, the packaged resources and the user's home
// folder where they were. A relative root is resolved against the current folder at the time of
// the call.
void cFileLocations::SetUnitDataRoot(const QString& root)
{
    sLocations& l = MutableLocations();
    // absolutePath drops a trailing slash, which JoinFolders relies on: "/srv/u/" becomes
    // "/srv/u", and the data folder then becomes "/srv/u/Data/Unit/" without a doubled separator.
    const QString base = QDir::toNativeSeparators(QDir(root).absolutePath());
    l.mDataDirectory = JoinFolders(base, {QStringLiteral("Data"), QStringLiteral("Unit")});
    l.mPersistentDataDirectory = JoinFolders(base, {QStringLiteral("PersistentData"), QStringLiteral("Unit")});
    // Must follow the assignment of mDataDirectory, or the network files would stay under the
    // former root.
    l.mNetworkSettingsDirectory = l.mDataDirectory;
    l.mUnitHomeDirectory = JoinFolders(base, {QStringLiteral("Home"), QStringLiteral("Unit")});
}

void cFileLocations::SetPackagedFirmwareDirectory(const QString& folder)
{
    // The slash is put back because absolutePath removes it and the firmware getters append their
    // file names directly.
    MutableLocations().mPackagedFirmwareDirectory = QDir(folder).absolutePath() + QLatin1Char('/');
}

QString cFileLocations::DataDirectory() { return Locations().mDataDirectory; }
QString cFileLocations::PersistentDataDirectory() { return Locations().mPersistentDataDirectory; }
QString cFileLocations::NetworkSettingsDirectory() { return Locations().mNetworkSettingsDirectory; }

QString cFileLocations::NetworkSettingsFilePath()
{
    return Locations().mNetworkSettingsDirectory + QStringLiteral("networking.sh");
}

QString cFileLocations::TempNetworkSettingsFilePath()
{
    return Locations().mNetworkSettingsDirectory + QStringLiteral("tempnetworking.sh");
}

QString cFileLocations::NetworkSecuritySettingsFilePath()
{
    return Locations().mNetworkSettingsDirectory + QStringLiteral("Network Security.cfg");
}

// The key and the certificate share the base name "key" and differ only in the extension: ".key"
// here, ".pem" for the certificate.
QString cFileLocations::TLSKeyFilePath()
{
    return Locations().mNetworkSettingsDirectory + QStringLiteral("key.key");
}

QString cFileLocations::TLSCertificateFilePath()
{
    return Locations().mNetworkSettingsDirectory + QStringLiteral("key.pem");
}

QString cFileLocations::UnitNameFilePath()
{
    return Locations().mPersistentDataDirectory + QStringLiteral("UnitName.dat");
}

QString cFileLocations::ScenesDirectory()
{
    return Locations().mDataDirectory + QStringLiteral("Scenes") + QDir::separator();
}

// The file lies in a subfolder of its own, which its writer must create besides the data folder
// itself.
QString cFileLocations::NonVolatileFilePath()
{
    return Locations().mDataDirectory + QStringLiteral("NonVolatile") + QDir::separator()
        + QStringLiteral("NonVolatileRamFile");
}

QString cFileLocations::UserProfilesDirectory()
{
    return Locations().mPersistentDataDirectory + QStringLiteral("UserProfiles") + QDir::separator();
}

QString cFileLocations::EventLogDirectory()
{
    return Locations().mPersistentDataDirectory + QStringLiteral("EventLogs") + QDir::separator();
}

// Gives "UnitEventLog.log". The system manager's log has the same suffix but another beginning, so
// both logs can lie in one folder without clashing.
QString cFileLocations::UnitEventLogFileName()
{
    return QStringLiteral("Unit") + QLatin1String(EVENT_LOG_FILE_SUFFIX);
}

QString cFileLocations::SystemManagerEventLogFileName()
{
    return QStringLiteral("SystemManager") + QLatin1String(EVENT_LOG_FILE_SUFFIX);
}

QString cFileLocations::EventExportDirectory()
{
    // The home folder text has no trailing separator, so one is added here before the name.
    return Locations().mHomeDirectory + QDir::separator() + QStringLiteral("ExportedEventLogs")
        + QDir::separator();
}

// Worked out at each call from the system's temporary folder instead of being kept in sLocations,
// so SetUnitDataRoot has no effect on it.
QString cFileLocations::EventLogsTarTempFilePath()
{
    return QDir(QDir::tempPath()).absolutePath() + QDir::separator()
        + QStringLiteral("ExportedEventLogs.tar.gz");
}

QString cFileLocations::CustomControllerConfigPath()
{
    return Locations().mDataDirectory + QStringLiteral("CustomControllerConfig.xml");
}

// Unlike ScenesDirectory or UserProfilesDirectory, the result has no trailing separator; a caller
// must add one before a file name.
QString cFileLocations::AudioFileDirectory()
{
    return Locations().mPersistentDataDirectory + QStringLiteral("AudioFiles");
}

QString cFileLocations::RecentUnitsFilePath()
{
    return Locations().mPersistentDataDirectory + QStringLiteral("RecentUnits.txt");
}

QString cFileLocations::TemplateShowPath() { return Locations().mTemplateDirectory; }
QString cFileLocations::UserLibraryPath() { return Locations().mUserLibraryDirectory; }
QString cFileLocations::FactoryLibraryPath() { return Locations().mFactoryLibraryDirectory; }
QString cFileLocations::HelpFilePath() { return Locations().mHelpDirectory; }
QString cFileLocations::AssistantPath() { return Locations().mHelpViewerPath; }

// The image and version getters from here on share one base folder, so
// SetPackagedFirmwareDirectory redirects them together, and a replacement folder must hold files
// under these same names.
QString cFileLocations::WC6FirmwarePath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WC6Firmware.bin");
}

QString cFileLocations::WC8FirmwarePath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WC8Firmware.bin");
}

QString cFileLocations::WC1FirmwarePath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WC1Firmware.bin");
}

QString cFileLocations::WCG8FirmwarePath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WCG8Firmware.bin");
}

QString cFileLocations::WC6FirmwareVersionPath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WC6FirmwareVersion.txt");
}

QString cFileLocations::WC8FirmwareVersionPath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WC8FirmwareVersion.txt");
}

QString cFileLocations::WC1FirmwareVersionPath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WC1FirmwareVersion.txt");
}

QString cFileLocations::WCG8FirmwareVersionPath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("WCG8FirmwareVersion.txt");
}

QString cFileLocations::PackagedUnitFirmwarePath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("Firmware.tar.xz");
}

QString cFileLocations::PackagedUnitFirmwareVersionPath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("TamarindUnitVersion");
}

QString cFileLocations::PackagedM4FirmwareVersionPath()
{
    return Locations().mPackagedFirmwareDirectory + QStringLiteral("TamarindM4Version");
}

QString cFileLocations::UnitHomeDirectory() { return Locations().mUnitHomeDirectory; }
