// Runs the QML tests of the channel and assign page frames, the zones page,
// its editors and the source selector page (the tst_*.qml files of the
// channelpages folder) on the application's own start-up, offline against
// the in-process unit. "channelSupport" gives them an observer net object on
// the unit's objects, the system builder's idle state and the count of QML
// warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PEQTestSupport.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace ZRM_TOPIC
{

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
    cObserverPageSupport mSupport{"Channel Pages Observer"};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(channelpages, cChannelPagesTestSetup)

} // namespace ZRM_TOPIC

#include "tst_channelpages.moc"
