#pragma once
// Unpacks a unit firmware package ("Firmware.tar.xz") into the unit's home
// folder without running anything.
//
// The package is a tar archive (any compression libarchive reads) whose
// every entry is the folder "Firmware" or a regular file or folder below
// it; a leading "./" is dropped. Anything else - a name outside
// "Firmware/", a link, a device, a fifo - refuses the whole package. The
// archive is first read through once (headers and data, so a damaged
// stream is found before anything is written), then extracted into a
// private staging folder inside the home folder, checked again there,
// stripped of set-user-id, set-group-id and sticky bits, and only then
// moved to "<home>/Firmware". A refused or failed package leaves no
// "Firmware" folder behind.
//
// Runs on the caller's thread; touches nothing outside homeFolder.

#include <QString>

namespace nFirmwareStaging
{
// The folder every entry of a package lies in, and its name below the home
// folder once staged.
inline const QString FIRMWARE_FOLDER = QStringLiteral("Firmware");

// Status given with a package refused by the entry rules (libarchive's own
// statuses are 0 or negative; this one matches its "entry failed").
constexpr int REFUSED_STATUS = -25;

// True when the package was staged as <homeFolder>/Firmware (or held no
// entries at all). On failure *status is libarchive's status (or
// REFUSED_STATUS) and *errorText says why.
bool StageFirmwarePackage(const QString& archivePath, const QString& homeFolder, int* status,
                          QString* errorText);

// The entry name as it will be written ("./" prefixes dropped), or an empty
// text when the name is not acceptable in a package.
QString NormalisedPackageEntryName(const QString& name);
} // namespace nFirmwareStaging
