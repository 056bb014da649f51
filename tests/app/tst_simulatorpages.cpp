// Runs the simulator window's page tests (the tst_*.qml files of the
// simulator folder) on the application's own start-up, offline against the
// in-process unit or over TCP to a headless unit host child ("zrm-host
// serve"). "simSupport" sets controller settings on the unit's objects as
// another client would, reads the mixer, counts the simulator windows,
// starts and kills the unit host, and counts QML warnings, which must
// stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "Syscall.h"
#include "TBNetTypes.h"
#include "audio/cMixer.h"
#include "cIPCtlrContinuousControllerSetting.h"
#include "cRegistryRouter.h"
#include "cSoftControlSetting.h"
#include "cSwitchObject.h"
#include "cSystemBuilder.h"
#include "cNetworkConnection.h"
#include "cTBNetMessage.h"
#include "controllers/cGPIOManager.h"
#include "controllers/cIPCtlrManager.h"
#include "controllers/cIPCPopoutManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QObject>
#include <QWindow>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{

// The caller holds the dispatch lock.
cNetObject* Find(const QString& name)
{
    return gRegistryRouter ? gRegistryRouter->FindObjectByName(name.toLatin1().constData()) : nullptr;
}

void Deliver(cNetObject* object, UWORD method, const cSoftControlSetting& setting)
{
    cTBNetMessage message;
    setting.SetLengthAndPackMessage(message);
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = object->GetHandle();
    message.mSource = 0x7777;
    message.mMethod = method;
    object->EntrypointMessage(message);
}
} // namespace

class cSimulatorTestSupport : public cPageSupport
{
    Q_OBJECT
public:
    // The state a switch object last read from its driver and sent on;
    // -1 without one.
    Q_INVOKABLE int switchSent(const QString& name) const
    {
        cSyscallPollLocker lock;
        auto* object = dynamic_cast<cSwitchObject*>(Find(name));
        return object ? object->GetValue() : -1;
    }
    // Names of registered objects that begin with prefix, sorted.
    Q_INVOKABLE QStringList objectsNamed(const QString& prefix) const
    {
        QStringList names;
        cSyscallPollLocker lock;
        for (ULONG handle = 1; gRegistryRouter && handle <= MAX_HANDLE; ++handle) {
            cNetObject* object = gRegistryRouter->GetObject(UWORD(handle));
            if (object && object->GetName() && QString::fromLatin1(object->GetName()).startsWith(prefix))
                names << QString::fromLatin1(object->GetName());
        }
        names.sort();
        return names;
    }
    // Simulator backends in existence, those whose deletion is still
    // pending included.
    Q_INVOKABLE int simulators() const
    {
        cSystemManager* manager = mStartup ? mStartup->Manager() : nullptr;
        cIPCPopoutManager* popouts = manager ? manager->ipcPopoutManager() : nullptr;
        return popouts ? popouts->findChildren<cIPCSimulatorBackend*>().size() : 0;
    }
    // Simulator windows in existence, shown or not.
    Q_INVOKABLE int popoutWindows() const
    {
        int count = 0;
        for (QWindow* window : QGuiApplication::allWindows())
            count += window->property("simBackend").isValid();
        return count;
    }
    // Top-level windows shown under this title.
    Q_INVOKABLE int shownWindowsTitled(const QString& title) const
    {
        int count = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            count += window->isVisible() && window->title() == title;
        return count;
    }
    // Starts a unit host child on a fresh data folder (its administrator
    // "Admin" without a password) and points the manager's outgoing TCP
    // connections at it; the bound port, 0 when it did not start.
    Q_INVOKABLE int startUnitHost()
    {
        mHost.reset();
        mHostData = std::make_unique<QTemporaryDir>();
        if (!mHostData->isValid())
            return 0;
        mHost = std::make_unique<cUnitHost>(QStringLiteral(ZRM_HOST_PROGRAM), mHostData->path());
        if (mHost->Port() != 0)
            cNetworkConnection::Instance()->SetTCPPort(mHost->Port());
        return mHost->Port();
    }
    // The unit goes away at once, as on a power cut.
    Q_INVOKABLE void killUnitHost()
    {
        if (mHost)
            mHost->Kill();
    }
    // Stops the unit host and gives the manager the product's port back.
    Q_INVOKABLE void stopUnitHost()
    {
        mHost.reset();
        mHostData.reset();
        cNetworkConnection::Instance()->SetTCPPort(TBNET_DEFAULT_TCP_PORT);
    }
    Q_INVOKABLE bool registered(const QString& name) const
    {
        cSyscallPollLocker lock;
        return Find(name) != nullptr;
    }
    // Switch index of layer 0 of the named unit object ("WC6 Manager 01"
    // or "GPIO Manager") toggles the mute of input (0-based) on press, and
    // its LED shows that mute.
    Q_INVOKABLE bool setInputMuteSwitch(const QString& object, int index, int input)
    {
        cSoftControlSetting setting;
        cSoftControlSetting::sMuteData mute{};
        mute.mFirstChannel = UBYTE(input);
        mute.mMuteType = cSoftControlSetting::TOGGLE;
        setting.SetMuteData(cSoftControlSetting::INPUT_MUTE, mute);
        cSyscallPollLocker lock;
        cNetObject* found = Find(object);
        if (auto* wall = dynamic_cast<cIPCtlrManager*>(found)) {
            wall->NewSoftSwitchPressSetting(0, index, setting);
            wall->NewSoftLEDSetting(0, index, setting);
            return true;
        }
        if (auto* gpio = dynamic_cast<cGPIOManager*>(found)) {
            Deliver(gpio, UWORD(cGPIOManager::PRESS_SETTING + index), setting);
            Deliver(gpio, UWORD(cGPIOManager::LED_SETTING + index), setting);
            return true;
        }
        return false;
    }
    // Continuous control index of layer 0 of a wall controller's manager
    // sets the level of input (0-based), showing values on the screen.
    Q_INVOKABLE bool setInputLevelControl(const QString& object, int index, int input)
    {
        const cIPCtlrContinuousControllerSetting setting(CC_INPUT_LEVEL, UBYTE(input), 0, 0, 0xFFFF, true, 0, false,
                                                         true);
        cSyscallPollLocker lock;
        auto* wall = dynamic_cast<cIPCtlrManager*>(Find(object));
        if (!wall)
            return false;
        wall->NewContinuousControllerSetting(0, index, setting);
        return true;
    }
    Q_INVOKABLE bool inputMute(int input) const
    {
        cSyscallPollLocker lock;
        auto* mixer = dynamic_cast<cMixer*>(Find(QStringLiteral("Mixer")));
        return mixer && mixer->GetInputAttributes(input).mMute != 0;
    }
    // The input's level target in 1/256 dB.
    Q_INVOKABLE int inputLevel(int input) const
    {
        cSyscallPollLocker lock;
        auto* mixer = dynamic_cast<cMixer*>(Find(QStringLiteral("Mixer")));
        return mixer ? mixer->GetInputAttributes(input).mGain.mTargetGain : 0;
    }

    cSystemStartup* mStartup = nullptr;

private:
    std::unique_ptr<QTemporaryDir> mHostData;
    std::unique_ptr<cUnitHost> mHost;
};

class cSimulatorPagesTestSetup : public cPageTestSetup
{
public:
    cSimulatorPagesTestSetup()
    {
        mSupport.mStartup = &Startup();
        Publish(QStringLiteral("simSupport"), &mSupport);
    }

private:
    cSimulatorTestSupport mSupport;
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(simulatorpages, cSimulatorPagesTestSetup)

} // namespace ZRM_TOPIC

#include "tst_simulatorpages.moc"
