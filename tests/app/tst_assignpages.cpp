// Runs the QML tests of the assign matrix and control-group pages (the
// tst_*.qml files of the assignpages folder) on the application's own
// start-up, offline against the in-process unit. "assignSupport" gives them
// an observer net object on the unit's objects, the system builder's idle
// state and the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class cAssignPagesSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cAssignPagesSupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cAssignPagesSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Assign Pages Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    // Zones in use, all mono and without crossovers.
    Q_INVOKABLE void useZones(int zones) { mStartup.Manager()->setZonesConfig(zones, Pairs({}), Ways({})); }
    Q_INVOKABLE bool builderIdle() const
    {
        cSyscallPollLocker lock;
        return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy();
    }
    Q_INVOKABLE int qmlWarnings() const { return QmlWarningCount(); }

    void Release()
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
};

class cAssignPagesTestSetup : public QObject
{
    Q_OBJECT
public:
    cAssignPagesTestSetup() { mStartup.PrepareApplication(); }

public slots:
    void applicationAvailable()
    {
        mStartup.Start();
        InstallQmlWarningCounter();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        mStartup.SetUpEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("assignSupport"), &mSupport);
    }
    void cleanupTestCase()
    {
        mSupport.Release();
        mStartup.Shutdown();
    }

private:
    cSystemStartup mStartup;
    cAssignPagesSupport mSupport{mStartup};
};

QUICK_TEST_MAIN_WITH_SETUP(assignpages, cAssignPagesTestSetup)
#include "tst_assignpages.moc"
