// Runs the priority-input QML tests (the tst_*.qml files of the priority
// folder) on the application's own start-up, offline against the
// in-process unit with 16 zones. "prioritySupport" gives them an observer
// net object on the unit's objects, the system builder's idle state and
// the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

class cPrioritySupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cPrioritySupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cPrioritySupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Priority Test Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    // Zones in use, all mono and without crossovers; marks the settings
    // carry first (settingsCarried).
    Q_INVOKABLE void useZones(int zones)
    {
        markSettingsCarry();
        mStartup.Manager()->setZonesConfig(zones, Pairs({}), Ways({}));
    }
    // Inputs 2 * pair and 2 * pair + 1 as a stereo pair, as the mixer
    // configuration says.
    Q_INVOKABLE void pairInputs(int pair, bool stereo) { mStartup.Manager()->InputStereoChanged(pair, stereo); }
    // A value for a zone's priority slot as the manager's hub would take
    // it from the unit (the unit itself keeps its slots within 0-63 and
    // 255).
    Q_INVOKABLE void takeSlotValueAtHub(int zone, int slot, int value)
    {
        cZoneChannelBackend* backend = mStartup.Manager()->zoneChannelBackend(zone);
        if (cParamHubUBYTEDriver* driver = backend ? backend->PriorityInputDriver(slot) : nullptr)
            driver->setValueFromHub(UBYTE(value));
    }

    void Release()
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
};

class cPriorityTestSetup : public cPageTestSetup
{
public:
    cPriorityTestSetup() { Publish(QStringLiteral("prioritySupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cPrioritySupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(priorityinputs, cPriorityTestSetup)

} // namespace ZRM_TOPIC

#include "tst_priorityinputs.moc"
