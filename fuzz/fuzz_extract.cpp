// Archives as a user may hand them to a restore: extracted into a jail
// folder, after which nothing may exist beside the jail and the working
// directory must be unchanged.
#include "cArchiveManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

static QTemporaryDir* gBase = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gBase)
        gBase = new QTemporaryDir;
    const QString base = gBase->path();
    const QString archive = base + "/in.tar";
    const QString jail = base + "/jail";
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly))
            abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QString cwd = QDir::currentPath();

    cArchiveManager::Extract(archive, jail + "/out");

    if (QDir::currentPath() != cwd)
        abort();
    QStringList beside = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                              | QDir::System);
    beside.sort();
    if (beside != QStringList({"in.tar", "jail"}))
        abort();
    if (QFileInfo::exists("/tmp/zrm-absolute-escape"))
        abort();
    QDir(jail).removeRecursively();
    return 0;
}
