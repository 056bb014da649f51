// Runs the QML tests of the channel strip views and the input pages (the
// tst_*.qml files of the channelviews folder) on the application's own
// start-up, offline against the in-process unit. "channelSupport" gives
// them an observer net object on the unit's objects (linked by bare name,
// as another client would be), the zone and input pairing, the system
// builder's idle state and the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "audio/cMonitoringNetObject.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "routing/cFLiConfig.h"
#include "routing/cInputChannelBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QKeyEvent>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

QList<bool> PairFlags(const QList<int>& leftChannels)
{
    QList<bool> pairs;
    for (int k = 0; k < 32; ++k)
        pairs << leftChannels.contains(2 * k);
    return pairs;
}
} // namespace

class cChannelViewsSupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cChannelViewsSupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cChannelViewsSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Channel Views Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    // Zones in use; the zone pairs by their left zone, and (zone, ways)
    // crossovers given flat: [zone, ways, zone, ways, ...]. Marks the
    // settings carry first (settingsCarried).
    Q_INVOKABLE void useZones(int zones, const QList<int>& leftZones, const QList<int>& zoneWays)
    {
        markSettingsCarry();
        QList<int> ways;
        for (int z = 0; z < 64; ++z)
            ways << 0;
        for (int i = 0; i + 1 < zoneWays.size(); i += 2)
            if (zoneWays.at(i) >= 0 && zoneWays.at(i) < 64)
                ways[zoneWays.at(i)] = zoneWays.at(i + 1);
        mStartup.Manager()->setZonesConfig(zones, PairFlags(leftZones), ways);
    }
    // The input pairs by their left input; all others mono.
    Q_INVOKABLE void pairInputs(const QList<int>& leftInputs)
    {
        mStartup.Manager()->setInputsStereoConfig(PairFlags(leftInputs));
    }
    // The socket type (0 none, 1 digital, 2 analogue) of an I/O-port
    // input, as the unit's Port B card would report it.
    Q_INVOKABLE int ioSocketType(int ioInput) const
    {
        cParamHubUBYTEDriver* driver = SocketDriver(ioInput);
        return driver ? driver->value() : -1;
    }
    // Reports of input-channel sources the patch mirror has handed on,
    // counted from the first call. Queued as the manager's own slot is and
    // connected after it, so a report counts once the manager has taken it.
    Q_INVOKABLE int inputSourceReports()
    {
        cChannelMapperManager* mapper = mStartup.Manager()->ChannelMapperManager();
        if (mapper && mapper != mWatchedMapper) {
            mWatchedMapper = mapper;
            connect(
                mapper, &cChannelMapperManager::PatchSourceChanged, this,
                [this](int type) {
                    if (type == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL)
                        ++mInputSourceReports;
                },
                Qt::QueuedConnection);
        }
        return mInputSourceReports;
    }
    Q_INVOKABLE bool inputLinksMade(int input) const
    {
        const cInputChannelBackend* backend = mStartup.Manager()->inputChannelBackend(input);
        return backend && backend->AreLinksMade();
    }
    // A key press and release that carry a character QtTest cannot type
    // (it has no key code for it), sent to the item's window as a keyboard
    // would.
    Q_INVOKABLE void typeCharacter(QQuickItem* item, const QString& text)
    {
        if (!item || !item->window())
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(item->window(), &press);
        QCoreApplication::sendEvent(item->window(), &release);
    }
    // The manager's listening point: [point, channel type, channel].
    Q_INVOKABLE QList<int> monitorPoint() const
    {
        const cMonitoringNetObject* monitoring = mStartup.Manager()->MonitoringObject();
        if (!monitoring)
            return QList<int>();
        return QList<int>{monitoring->Point(), monitoring->ChannelType(), monitoring->Channel()};
    }
    // The names the observer received for param, each up to its first NUL.
    Q_INVOKABLE QStringList namesReceived(int param) const
    {
        QStringList names;
        if (!mObserver)
            return names;
        for (const QByteArray& payload : mObserver->receivedPayloads(param)) {
            const int end = payload.indexOf('\0');
            names << QString::fromUtf8(end < 0 ? payload : payload.left(end));
        }
        return names;
    }
    // The bytes of the latest payload of this length the observer received
    // for param (parameters of different objects may share a number, and
    // their payloads differ in length); empty when there is none.
    Q_INVOKABLE QList<int> lastPayload(int param, int length) const
    {
        QList<int> bytes;
        if (!mObserver)
            return bytes;
        const QList<QByteArray> payloads = mObserver->receivedPayloads(param);
        for (auto it = payloads.crbegin(); it != payloads.crend(); ++it) {
            if (it->size() != length)
                continue;
            for (char byte : *it)
                bytes << int(UBYTE(byte));
            break;
        }
        return bytes;
    }
    // Sends a name as another client would: UTF-8, NUL-padded to 16 bytes.
    Q_INVOKABLE void sendName(const QString& objectName, int param, const QString& name)
    {
        QByteArray bytes = name.toUtf8().left(16);
        bytes.append(QByteArray(16 - bytes.size(), '\0'));
        static_cast<cPEQObserver*>(observer())->setParameter(objectName, param, bytes);
    }

    // A multi-channel view on the running manager, deleted with the
    // support; and the manager's disconnection call on one.
    Q_INVOKABLE QObject* makeFLiConfig()
    {
        auto* config = new cFLiConfig(*mStartup.Manager());
        mFLiConfigs << config;
        return config;
    }
    Q_INVOKABLE void fliUnitDisconnected(QObject* config)
    {
        if (auto* view = qobject_cast<cFLiConfig*>(config))
            view->UnitDisconnected();
    }

    // Each view's input part is the manager's child: emptied and deleted
    // with its view. Called while the unit is still connected, since the
    // manager tells only the views in its own list when it disconnects and
    // their models must not outlive the backends they list.
    Q_INVOKABLE void releaseFLiConfigs()
    {
        for (const QPointer<cFLiConfig>& config : mFLiConfigs) {
            if (!config)
                continue;
            config->UnitDisconnected();
            delete config->inputChannelConfig();
            delete config.data();
        }
        mFLiConfigs.clear();
    }

    void Release()
    {
        releaseFLiConfigs();
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    cParamHubUBYTEDriver* SocketDriver(int ioInput) const
    {
        cParamHub* hub = mStartup.Manager()->PortBSocketTypeHub();
        return hub && ioInput >= 0 ? hub->UBYTEDriverForParam(UWORD(PARAMETER_BASE + ioInput)) : nullptr;
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
    QPointer<cChannelMapperManager> mWatchedMapper;
    int mInputSourceReports = 0;
    QList<QPointer<cFLiConfig>> mFLiConfigs;
};

class cChannelViewsTestSetup : public cPageTestSetup
{
public:
    cChannelViewsTestSetup() { Publish(QStringLiteral("channelSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cChannelViewsSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(channelviews, cChannelViewsTestSetup)

} // namespace ZRM_TOPIC

#include "tst_channelviews.moc"
