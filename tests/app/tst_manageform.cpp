// Runs the Manage page's QML tests (the tst_*.qml files of the manage
// folder) on the application's own start-up, offline against the
// in-process unit. "sceneSupport" reads what the unit's scene manager
// and scheduled-events manager hold, damages its scene files, records the
// main dialog's messages, listens for custom IP datagrams on loopback and
// counts QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGridSelectionTabsBackend.h"
#include "audio/cMixer.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "scenes/cScheduledEventManager.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QUdpSocket>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

class cSceneTestSupport : public cPageSupport
{
    Q_OBJECT
public:
    explicit cSceneTestSupport(cSystemStartup& startup) : mStartup(startup) {}

    Q_INVOKABLE int headersCurrent() const
    {
        cSceneManagerBackend* scenes = mStartup.Manager()->sceneManager();
        return scenes ? scenes->CurrentHeaders() : 0;
    }
    Q_INVOKABLE int activeRequest() const
    {
        cSceneManagerBackend* scenes = mStartup.Manager()->sceneManager();
        return scenes ? scenes->ActiveRequest() : -1;
    }
    Q_INVOKABLE QString unitSceneName(int scene) const
    {
        cUnitSceneManager* unit = UnitScenes();
        return unit ? QString::fromStdString(unit->GetSceneName(UWORD(scene))) : QString();
    }
    Q_INVOKABLE int unitPowerUpScene() const
    {
        cUnitSceneManager* unit = UnitScenes();
        cSyscallPollLocker lock;
        return unit ? int(unit->GetPowerupScene()) : -1;
    }
    // A scene grid of the manager, as the soft-control and event pages ask
    // for it: the label of item scene in its tab.
    Q_INVOKABLE QString sceneGridLabel(int scene) const
    {
        std::unique_ptr<cGridSelectionTabsBackend> grid(
            mStartup.Manager()->createSceneGridSelection("Scene", nullptr, 2, scene, false, false, true, false));
        auto* tab = grid->grids()->at(scene / 50);
        return tab ? tab->items()->at(scene % 50)->text() : QString();
    }
    // Event index of the unit's "Scheduled Events Manager" as the page's
    // fields.
    Q_INVOKABLE QVariantMap unitEvent(int index) const
    {
        cKVBox* box = mStartup.Manager()->UnitCore();
        QVariantMap map;
        if (!box)
            return map;
        cSyscallPollLocker lock;
        const cScheduledEvent e = box->GetScheduledEventManager()->GetEvent(index);
        map["active"] = e.mActive;
        map["once"] = e.mOnce;
        map["type"] = int(e.mType);
        map["number"] = int(e.mNumber);
        map["hour"] = int(e.mHour);
        map["minute"] = int(e.mMinute);
        map["second"] = int(e.mSecond);
        QVariantList days;
        for (bool day : e.mDays)
            days << day;
        map["days"] = days;
        return map;
    }
    // Changes the hour of a unit event as another client of the unit would.
    Q_INVOKABLE void setUnitEventHour(int index, int hour)
    {
        cKVBox* box = mStartup.Manager()->UnitCore();
        if (!box)
            return;
        cSyscallPollLocker lock;
        cScheduledEventManager* events = box->GetScheduledEventManager();
        cScheduledEvent e = events->GetEvent(index);
        e.mHour = UBYTE(hour);
        cTBNetMessage m;
        e.SetLengthAndPackMessage(m);
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = events->GetHandle();
        m.mSource = 0x7777;
        m.mMethod = UWORD(cScheduledEventManager::EVENT_BASE + index);
        events->EntrypointMessage(m);
    }
    // The flags (in flag order) that the open recall-scope editors write as
    // clear into a fresh set; empty without editors.
    Q_INVOKABLE QVariantList scopeClearFlags() const
    {
        QVariantList clear;
        cSceneManagerBackend* scenes = mStartup.Manager()->sceneManager();
        if (!scenes || !scenes->combinedSafesFiltersBackend())
            return clear;
        std::unique_ptr<cUnitSceneSafesOrRecallFilter> set(new cUnitSceneSafesOrRecallFilter);
        scenes->ApplyAllFilters(*set);
        cTBNetMessage message{UWORD(cUnitSceneSafesOrRecallFilter::GetMessageLength())};
        int offset = 0;
        // The input section leads the message in flag order.
        set->AddSceneSafesOrRecallFilterToTBNetMessage(message, offset);
        for (int k = 0; k < cUnitSceneSafesOrRecallFilter::GetMessageLength(); ++k) {
            if (message.GetDataBufferUBYTE(k) == 0)
                clear << k;
        }
        return clear;
    }
    // The crossfade time (frames) the unit's "Mixer" holds for input.
    Q_INVOKABLE int unitInputCrossfade(int input) const
    {
        cSyscallPollLocker lock;
        cNetObject* object = gRegistryRouter ? gRegistryRouter->FindObjectByName("Mixer") : nullptr;
        auto* mixer = dynamic_cast<cMixer*>(object);
        return mixer ? int(mixer->GetInputAttributes(input).mGain.mCrossFadeTime) : -1;
    }
    // A move with the button held and the given modifiers, sent to the
    // item's window as the platform would.
    Q_INVOKABLE void moveMouse(QObject* item, qreal x, qreal y, int modifiers)
    {
        auto* quickItem = qobject_cast<QQuickItem*>(item);
        QQuickWindow* window = quickItem ? quickItem->window() : nullptr;
        if (!window)
            return;
        const QPointF scene = quickItem->mapToScene(QPointF(x, y));
        QMouseEvent event(QEvent::MouseMove, scene, scene, window->mapToGlobal(scene.toPoint()), Qt::NoButton,
                          Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
        QGuiApplication::sendEvent(window, &event);
    }
    // Empties the unit's file of scene, or cuts its end off, behind the
    // unit's back.
    Q_INVOKABLE bool damageSceneFile(int scene, bool cut) const
    {
        QFile file(cUnitSceneStorageManager::SceneFilePath(UWORD(scene)));
        return file.open(QIODevice::ReadWrite) && file.resize(cut ? file.size() - 10 : 0);
    }
    // Sets the version byte of an object's status stored in the unit's
    // file of scene (the byte after the object's name and its NUL), as a
    // unit of another software version would have stored it.
    Q_INVOKABLE bool setStoredStatusVersion(int scene, const QString& object, int version) const
    {
        QFile file(cUnitSceneStorageManager::SceneFilePath(UWORD(scene)));
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        const QByteArray name = object.toLatin1() + '\0';
        const int at = bytes.indexOf(name);
        if (at < 0 || at + name.size() >= bytes.size())
            return false;
        bytes[at + name.size()] = char(version);
        return file.seek(0) && file.write(bytes) == bytes.size() && file.flush();
    }
    Q_INVOKABLE bool sceneFileExists(int scene) const
    {
        return QFile::exists(cUnitSceneStorageManager::SceneFilePath(UWORD(scene)));
    }
    // A diagnostic line in the application's log: once it shows in the
    // Logs, every line traced before it has arrived there too.
    Q_INVOKABLE void logMarker(const QString& text) const { TRACE_DIAG("%s", qPrintable(text)); }
    // The main dialog's messages from the first call on, as told.
    Q_INVOKABLE QStringList dialogs()
    {
        if (!mDialogsRecorded) {
            mDialogsRecorded = true;
            connect(mStartup.Manager(), &cSystemManager::showMainDialogSignal, this,
                    [this](const QString& text) { mDialogs << text; });
        }
        return mDialogs;
    }
    Q_INVOKABLE int listen()
    {
        mListener.reset(new QUdpSocket);
        mListener->bind(QHostAddress(QHostAddress::LocalHost), 0);
        return mListener->localPort();
    }
    // Whether a datagram holding text has arrived at the listener.
    Q_INVOKABLE bool received(const QString& text)
    {
        while (mListener && mListener->hasPendingDatagrams()) {
            QByteArray datagram(int(mListener->pendingDatagramSize()), 0);
            mListener->readDatagram(datagram.data(), datagram.size());
            mReceived << QString::fromLatin1(datagram);
        }
        return mReceived.contains(text);
    }

private:
    cUnitSceneManager* UnitScenes() const
    {
        cKVBox* box = mStartup.Manager()->UnitCore();
        return box ? box->GetUnitSceneManager() : nullptr;
    }

    cSystemStartup& mStartup;
    std::unique_ptr<QUdpSocket> mListener;
    QStringList mReceived;
    bool mDialogsRecorded = false;
    QStringList mDialogs;
};

class cManageFormTestSetup : public cPageTestSetup
{
public:
    cManageFormTestSetup() { Publish(QStringLiteral("sceneSupport"), &mSupport); }

private:
    cSceneTestSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(manageform, cManageFormTestSetup)

} // namespace ZRM_TOPIC

#include "tst_manageform.moc"
