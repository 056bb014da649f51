// Bytes as a received "Firmware.tar.xz" through the staging step: whatever
// the package holds, nothing may appear in the home folder but the package
// and a "Firmware" folder of plain files and folders, nothing beside the
// home folder, and nothing is ever run.
#include "FuzzSupport.h"
#include "ShellCommands.h"
#include "expansion/FirmwareStaging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QCoreApplication* application = fuzz::StartApplication("fuzz_firmwarestage");
    static QTemporaryDir base;
    (void)application;
    if (!base.isValid())
        abort();
    const QString home = base.filePath(QStringLiteral("home"));
    const QString package = home + QStringLiteral("/Firmware.tar.xz");
    QDir().mkpath(home);
    {
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly))
            abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const int shellCalls = RunShellCommandCallCount();

    int status = 0;
    QString text;
    nFirmwareStaging::StageFirmwarePackage(package, home, &status, &text);

    if (RunShellCommandCallCount() != shellCalls)
        abort();
    if (QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        != QStringList{QStringLiteral("home")})
        abort();
    for (const QString& name :
         QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (name != QLatin1String("Firmware.tar.xz") && name != QLatin1String("Firmware"))
            abort();
    }
    const QString firmware = home + QStringLiteral("/Firmware");
    if (QFileInfo(firmware).isSymLink() || (QFileInfo::exists(firmware) && !QFileInfo(firmware).isDir()))
        abort();
    QDirIterator it(firmware, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            abort();
    }
    QDir(home).removeRecursively();
    return 0;
}
