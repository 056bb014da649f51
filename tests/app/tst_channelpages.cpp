// Runs the QML tests of the channel and assign page frames, the zones page,
// its editors and the source selector page (the tst_*.qml files of the
// channelpages folder) on the application's own start-up, offline against
// the in-process unit. "channelSupport" gives them an observer net object on
// the unit's objects, the system builder's idle state and the count of QML
// warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "shell/cSystemStartup.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class cChannelPagesSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    ~cChannelPagesSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Channel Pages Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    Q_INVOKABLE bool builderIdle() const
    {
        cSyscallPollLocker lock;
        return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy();
    }
    Q_INVOKABLE int qmlWarnings() const { return QmlWarningCount(); }
    // The observer's payloads of a parameter: how many, and the bytes of the
    // latest (empty before the first).
    Q_INVOKABLE int payloadCount(int param) { return int(Observer().receivedPayloads(param).size()); }
    Q_INVOKABLE QList<int> lastPayload(int param)
    {
        const QList<QByteArray> payloads = Observer().receivedPayloads(param);
        QList<int> bytes;
        if (!payloads.isEmpty())
            for (char byte : payloads.last())
                bytes << int(quint8(byte));
        return bytes;
    }

    cPEQObserver& Observer()
    {
        observer();
        return *mObserver;
    }
    void Release()
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    std::unique_ptr<cPEQObserver> mObserver;
};

class cChannelPagesTestSetup : public QObject
{
    Q_OBJECT
public:
    cChannelPagesTestSetup() { mStartup.PrepareApplication(); }

public slots:
    void applicationAvailable()
    {
        mStartup.Start();
        InstallQmlWarningCounter();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        mStartup.SetUpEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("channelSupport"), &mSupport);
    }
    void cleanupTestCase()
    {
        mSupport.Release();
        mStartup.Shutdown();
    }

private:
    cSystemStartup mStartup;
    cChannelPagesSupport mSupport;
};

QUICK_TEST_MAIN_WITH_SETUP(channelpages, cChannelPagesTestSetup)
#include "tst_channelpages.moc"
