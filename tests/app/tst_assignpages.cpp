// Runs the QML tests of the assign matrix and control-group pages (the
// tst_*.qml files of the assignpages folder) on the application's own
// start-up, offline against the in-process unit. "assignSupport" gives them
// an observer net object on the unit's objects, the system builder's idle
// state and the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

namespace ZRM_TOPIC
{

class cAssignPagesSupport : public cObserverPageSupport
{
    Q_OBJECT
public:
    explicit cAssignPagesSupport(cSystemStartup& startup) : cObserverPageSupport("Assign Pages Observer"), mStartup(startup)
    {
    }

    // Zones in use, all mono and without crossovers; marks the settings
    // carry first (settingsCarried).
    Q_INVOKABLE void useZones(int zones)
    {
        markSettingsCarry();
        mStartup.Manager()->setZonesConfig(zones, Pairs({}), Ways({}));
    }

private:
    cSystemStartup& mStartup;
};

class cAssignPagesTestSetup : public cPageTestSetup
{
public:
    cAssignPagesTestSetup() { Publish(QStringLiteral("assignSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cAssignPagesSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(assignpages, cAssignPagesTestSetup)

} // namespace ZRM_TOPIC

#include "tst_assignpages.moc"
