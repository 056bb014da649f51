// Runs the tool set's and the library pop-up's QML tests (the tst_*.qml
// files of the copylibrary folder) on the application's own start-up,
// offline against the in-process unit. "copyLibrarySupport" gives them an
// observer net object on the unit's objects, the user library's folder and
// a few file helpers, and the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cFileLocations.h"
#include "editors/cLibraryManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

class cCopyLibrarySupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Copy Library Form Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    Q_INVOKABLE QString inputEntryPath(const QString& name) const
    {
        return cFileLocations::UserLibraryPath() + QStringLiteral("/Input/") + name + QStringLiteral(".lbf");
    }
    // A fresh user library (the scratch home outlives a run).
    Q_INVOKABLE void clearUserLibrary() const { QDir(cFileLocations::UserLibraryPath()).removeRecursively(); }
    Q_INVOKABLE bool exists(const QString& path) const { return QFile::exists(path); }
    // The blobs of an entry file, in file order; empty when unreadable.
    Q_INVOKABLE QVariantList blobs(const QString& path) const
    {
        QFile file(path);
        std::vector<sLibraryObject> objects;
        QVariantList blobs;
        if (file.open(QIODevice::ReadOnly) && nLibraryFile::Parse(file.readAll(), objects))
            for (const sLibraryObject& object : objects)
                blobs << object.mBytes;
        return blobs;
    }
    Q_INVOKABLE void writeEntry(const QString& path) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(nLibraryFile::Serialise(0, {}));
    }
    void Release()
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    std::unique_ptr<cPEQObserver> mObserver;
};

class cCopyLibraryFormTestSetup : public cPageTestSetup
{
public:
    cCopyLibraryFormTestSetup() { Publish(QStringLiteral("copyLibrarySupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cCopyLibrarySupport mSupport;
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(copylibraryform, cCopyLibraryFormTestSetup)

} // namespace ZRM_TOPIC

#include "tst_copylibraryform.moc"
