#pragma once
// The one catalogue of the file and folder paths that the application and
// the in-process unit use. It only builds texts: it creates no folder and
// opens no file; whoever writes into a folder creates it.
//
// The unit's data lives below the user's generic data folder (on Linux
// $XDG_DATA_HOME or ~/.local/share) in "TollanAndBrisk/TollanBrisk/<product
// and version>/Data/Unit/" and ".../PersistentData/Unit/"; the packaged
// resources (firmware, template configurations, factory libraries, help)
// lie in the folder "Resources" beside the executable. Both roots are read
// once during static initialisation and never change during a run, so every
// getter may be called from any thread without a lock.
//
// Every getter returns a new copy that the caller may extend.

#include <QString>

class cFileLocations
{
public:
    cFileLocations() = delete;

    // Roots the unit's data, persistent-data and home folders in root
    // ("Data/Unit", "PersistentData/Unit" and "Home/Unit" inside it). For a headless unit host; call
    // it before any other thread reads a location and before the unit is
    // built, since the getters take no lock.
    static void SetUnitDataRoot(const QString& root);
    // Replaces the packaged-firmware folder (beside the executable) with
    // folder; same rules as SetUnitDataRoot.
    static void SetPackagedFirmwareDirectory(const QString& folder);

    static QString DataDirectory();
    static QString PersistentDataDirectory();
    static QString NetworkSettingsDirectory();
    static QString NetworkSettingsFilePath();
    static QString TempNetworkSettingsFilePath();
    static QString NetworkSecuritySettingsFilePath();
    static QString TLSKeyFilePath();
    static QString TLSCertificateFilePath();
    static QString UnitNameFilePath();
    static QString ScenesDirectory();
    static QString NonVolatileFilePath();
    static QString UserProfilesDirectory();
    static QString EventLogDirectory();
    static QString UnitEventLogFileName();
    static QString SystemManagerEventLogFileName();
    // "ExportedEventLogs" in the home folder. The logger takes only its name
    // (what the logs are packed under); it neither reads nor writes there.
    static QString EventExportDirectory();
    // The event-log server takes only its file name, for an archive built
    // in a private temporary folder of each request.
    static QString EventLogsTarTempFilePath();
    static QString CustomControllerConfigPath();
    static QString AudioFileDirectory();
    static QString RecentUnitsFilePath();
    static QString TemplateShowPath();
    static QString UserLibraryPath();
    static QString FactoryLibraryPath();
    static QString HelpFilePath();
    static QString AssistantPath();
    static QString WC6FirmwarePath();
    static QString WC8FirmwarePath();
    static QString WC1FirmwarePath();
    static QString WCG8FirmwarePath();
    static QString WC6FirmwareVersionPath();
    static QString WC8FirmwareVersionPath();
    static QString WC1FirmwareVersionPath();
    static QString WCG8FirmwareVersionPath();

    // The unit firmware package that comes with the application and the
    // version texts beside it.
    static QString PackagedUnitFirmwarePath();
    static QString PackagedUnitFirmwareVersionPath();
    static QString PackagedM4FirmwareVersionPath();

    // The in-process unit's home folder, where a firmware upload, its
    // unpacked folder and the update markers live ("Home" beside the unit's
    // data folders, so SetUnitDataRoot confines it too). Ends with the
    // separator.
    static QString UnitHomeDirectory();
};
