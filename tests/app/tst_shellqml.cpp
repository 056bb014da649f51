// Runs the QML tests of the application shell (the tst_*.qml files of the
// shell folder) on the application's own start-up: the same order, import
// paths, "systemManager" and "graphicsfactory" as the program. The context
// property "shellProbe" lets the tests see what QML cannot: the registry's
// object names, the network's connections, the object paths and what the
// manager and its in-process unit hold.
#include "PageTestSupport.h"
#include "Syscall.h"
#include "cDiscoveryObject.h"
#include "cKVBox.h"
#include "audio/cMonitoringNetObject.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"
#include "cNetObject.h"
#include "cNetworkConnection.h"
#include "cRegistryRouter.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "system/cKVIdentification.h"
#include "system/cUserProfileManager.h"
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "cSystemBuilder.h"
#include "cTBNetFileTransfer.h"
#include "midi/cSSLMIDIBackend.h"
#include "controllers/cIPCtlrManagerHolderBase.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QtQuickTest>

#include <functional>

namespace ZRM_TOPIC
{

class cShellProbe : public cPageSupport
{
    Q_OBJECT
public:
    explicit cShellProbe(cSystemStartup& startup) : mStartup(startup) {}

    Q_INVOKABLE QStringList registryNames() const
    {
        QStringList names;
        SyscallMessagesPollLock();
        for (UWORD handle = 1; gRegistryRouter && handle < INVALID_HANDLE; ++handle)
            if (gRegistryRouter->GetObject(handle))
                names << QString::fromLatin1(gRegistryRouter->GetObjectName(handle));
        SyscallMessagesPollUnLock();
        names.sort();
        return names;
    }
    Q_INVOKABLE int networkConnections() const
    {
        cNetworkConnection* network = cNetworkConnection::Instance();
        return network ? network->GetNumberOfConnections() : -1;
    }
    Q_INVOKABLE QString path(const QString& objectName) const
    {
        return QString::fromLatin1(Manager()->ConnectedUnitPath(objectName.toLatin1().constData()));
    }
    // Profile id as the in-process unit stored it: name, comment, active
    // and the configuration permission.
    Q_INVOKABLE QVariantMap unitProfile(int id) const
    {
        cUserProfile profile;
        if (!cUserProfileManager::ReadUserProfile(cUserProfileManager::GetUserProfileFilePath(UWORD(id)), profile))
            return QVariantMap();
        return QVariantMap{{"name", profile.Name()},
                           {"comment", profile.Comment()},
                           {"active", profile.mActive},
                           {"config", profile.HasPermission(cUserProfile::CONFIG_PERMISSION)}};
    }
    Q_INVOKABLE bool hasUnitEventLogClient() const { return Manager()->UnitEventLogClient() != nullptr; }
    Q_INVOKABLE bool hasUnitCore() const { return Manager()->UnitCore() != nullptr; }
    Q_INVOKABLE bool hasOfflineServer() const { return Manager()->OfflineServer() != nullptr; }
    Q_INVOKABLE bool hasMirrors() const
    {
        return Manager()->MixerConfiguration() || Manager()->userProfileManager() || Manager()->DiscoveryObject();
    }
    // Runs offline with an in-process unit that reports this boot status:
    // the dispatch lock holds the identification back until it is set.
    Q_INVOKABLE void runOfflineWithBootStatus(int status)
    {
        SyscallMessagesPollLock();
        Manager()->runOffline();
        if (cKVBox* unit = Manager()->UnitCore())
            unit->GetIdentification()->SetBootStatus(static_cast<eHardwareFailure>(status));
        SyscallMessagesPollUnLock();
    }
    Q_INVOKABLE void inputStereoChanged(int pair, bool stereo) { Manager()->InputStereoChanged(pair, stereo); }
    // Every zone's crosspoint of the input carries the stereo role.
    Q_INVOKABLE bool crosspointsOfInputAre(int input, bool left, bool right) const
    {
        for (int z = 0; z < cSystemManager::NUMBER_OF_ZONES; ++z) {
            cZoneInputCrossBackend* crosspoint = Manager()->zoneInputCrossBackend(z, input);
            if (!crosspoint || crosspoint->InputStereoLHS() != left || crosspoint->InputStereoRHS() != right)
                return false;
        }
        return true;
    }
    Q_INVOKABLE void setZoneStereo(int zone, bool left, bool right, int ways)
    {
        // What the manager tells a zone after a change of the mix structure
        // (the pair flag is the left flag of an even zone, the right flag of
        // an odd one).
        if (cZoneChannelBackend* backend = Manager()->zoneChannelBackend(zone))
            backend->SetActiveStatusAndXOvers(backend->IsActive(), ways, (zone % 2) ? right : left);
    }
    Q_INVOKABLE void setZoneWays(int numberOfZones, int zone, int ways)
    {
        QList<bool> pairs;
        QList<int> allWays;
        for (int i = 0; i < 32; ++i)
            pairs << false;
        for (int i = 0; i < 64; ++i)
            allWays << (i == zone ? ways : 0);
        if (Manager()->MixerConfiguration())
            Manager()->MixerConfiguration()->SetZonesConfig(numberOfZones, pairs, allWays, false);
    }
    // The monitoring object's point: [point, type, first, second, sends].
    Q_INVOKABLE QList<int> monitorPoint() const
    {
        cMonitoringNetObject* monitoring = Manager()->MonitoringObject();
        if (!monitoring)
            return QList<int>();
        return QList<int>{monitoring->Point(), monitoring->ChannelType(), monitoring->Channel(),
                          monitoring->SecondChannel(), monitoring->SendCount()};
    }
    // The crosspoint the accessor gives, as its place in the manager's list
    // (-1 for none).
    Q_INVOKABLE int zoneInputCrossIndex(int zone, int input) const
    {
        return Manager()->ZoneInputCrossBackends().indexOf(Manager()->zoneInputCrossBackend(zone, input));
    }
    // Channel backends whose links are made, by kind.
    Q_INVOKABLE QList<int> linkingInputs() const
    {
        QList<int> linking;
        for (int i = 0; i < cSystemManager::NUMBER_OF_INPUTS; ++i)
            if (Manager()->inputChannelBackend(i) && Manager()->inputChannelBackend(i)->AreLinksMade())
                linking << i;
        return linking;
    }
    Q_INVOKABLE QList<int> linkingZones() const
    {
        QList<int> linking;
        for (int z = 0; z < cSystemManager::NUMBER_OF_ZONES; ++z)
            if (Manager()->zoneChannelBackend(z) && Manager()->zoneChannelBackend(z)->AreLinksMade())
                linking << z;
        return linking;
    }
    // Inputs whose links are complete (their compressor's first value came).
    Q_INVOKABLE QList<int> linkedInputs() const
    {
        QList<int> linked;
        for (int i = 0; i < cSystemManager::NUMBER_OF_INPUTS; ++i)
            if (Manager()->inputChannelBackend(i) && Manager()->inputChannelBackend(i)->IsInitialLinkingComplete())
                linked << i;
        return linked;
    }
    Q_INVOKABLE void forceInputLinking(int input)
    {
        if (cInputChannelBackend* backend = Manager()->inputChannelBackend(input))
            Manager()->InputLinkCompletionForced(*backend);
    }
    // What the in-process unit holds of its identity.
    Q_INVOKABLE QString unitNetmask() const
    {
        cSyscallPollLocker lock;
        cKVBox* unit = Manager()->UnitCore();
        return unit ? QString::fromLatin1(unit->GetIdentification()->GetNetmask()) : QString();
    }
    Q_INVOKABLE QString unitName() const
    {
        cSyscallPollLocker lock;
        cKVBox* unit = Manager()->UnitCore();
        return unit ? QString::fromLatin1(unit->GetIdentification()->GetUnitName()) : QString();
    }

    // true: with the ticks held (after the queued ones have been
    // delivered, bounded) a small file is queued for upload, so the sender
    // keeps it waiting; false: the ticks resume and the upload runs.
    Q_INVOKABLE bool setFilesRemaining(bool remaining)
    {
        cAudioPlaybackBackend* playback = Manager()->audioPlaybackBackend();
        if (!playback)
            return false;
        if (!remaining) {
            SyscallSetStartTicks(true);
            return true;
        }
        SyscallSetStartTicks(false);
        QDeadlineTimer deadline(10000);
        while (SyscallGetNumberOfMessagesInBuffer() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!mUploadFile.isOpen() && !mUploadFile.open())
            return false;
        mUploadFile.write(QByteArray(100, 'u'));
        mUploadFile.flush();
        playback->uploadFiles({QUrl::fromLocalFile(mUploadFile.fileName())});
        return playback->filesRemaining() > 0;
    }

    // ---- external-control security page

    Q_INVOKABLE int unitSecurityLevel() const
    {
        cSyscallPollLocker lock;
        cKVBox* unit = Manager()->UnitCore();
        return unit ? int(unit->GetIdentification()->GetTCPMIDISecurity()) : -1;
    }
    // The level the next unit core starts with.
    Q_INVOKABLE bool writeSecurityLevelFile(int level)
    {
        QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
        QFile file(cFileLocations::NetworkSecuritySettingsFilePath());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray::number(level) + "\n") > 0;
    }
    // Counts the levels the unit informs on to its other subscribers.
    Q_INVOKABLE void watchSecurityLevel()
    {
        if (!mSecurityWatcher)
            mSecurityWatcher = std::make_unique<cProbeObject>("Shell Probe Security Watcher", 4);
        sParameterLinkingCommand command;
        command.SetSourcePath("Box Identification");
        command.SetDestinationPath("Shell Probe Security Watcher");
        command.mSourceParameter = 0x1002;
        command.mDestinationParameter = 0x1002;
        gSystemBuilder->AddLinkCommandToList(command, false);
        QDeadlineTimer deadline(60000);
        while (gSystemBuilder->IsBusy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Q_INVOKABLE int securityLevelInforms() const
    {
        cSyscallPollLocker lock;
        int count = 0;
        if (mSecurityWatcher)
            for (const cTBNetMessage& m : mSecurityWatcher->mReceived)
                count += m.mMethod == 0x1002 ? 1 : 0;
        return count;
    }
    Q_INVOKABLE QObject* sslFileSender() const
    {
        cSSLMIDIBackend* backend = Manager()->sslMIDIBackend();
        return backend ? backend->FileSender() : nullptr;
    }
    // A fresh key and self-signed certificate: [certificate URL, key URL].
    Q_INVOKABLE QVariantList makeKeyPair()
    {
        const QString key = mKeys.filePath("unit.key");
        const QString certificate = mKeys.filePath("unit.pem");
        QProcess keyProcess;
        keyProcess.start("openssl", {"genrsa", "-traditional", "-out", key, "2048"});
        QProcess certificateProcess;
        if (keyProcess.waitForFinished(120000) && keyProcess.exitCode() == 0)
            certificateProcess.start("openssl", {"req", "-new", "-x509", "-key", key, "-out", certificate, "-days",
                                                 "2", "-subj", "/CN=zrm-page-test"});
        if (!certificateProcess.waitForFinished(120000) || certificateProcess.exitCode() != 0)
            return {};
        return {QUrl::fromLocalFile(certificate), QUrl::fromLocalFile(key)};
    }
    // A file of 64 KiB + 1 bytes, more than a certificate or key may be.
    Q_INVOKABLE QUrl makeOversizedFile(const QString& name)
    {
        QFile file(mKeys.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(64 * 1024 + 1))
            return QUrl();
        return QUrl::fromLocalFile(file.fileName());
    }
    // Whether the in-process unit holds exactly these files as its TLS
    // certificate and key.
    Q_INVOKABLE bool installedPairIs(const QUrl& certificate, const QUrl& key) const
    {
        const auto bytes = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray certificateBytes = bytes(certificate.toLocalFile());
        const QByteArray keyBytes = bytes(key.toLocalFile());
        return !certificateBytes.isEmpty() && !keyBytes.isEmpty()
               && bytes(cFileLocations::TLSCertificateFilePath()) == certificateBytes
               && bytes(cFileLocations::TLSKeyFilePath()) == keyBytes;
    }
    // ---- another client of the unit's mixer configuration

    // Writes input pair's flag as another manager's OK does, writes times,
    // alternating so that the last write is lastValue; the unit informs
    // every write to its other subscribers.
    Q_INVOKABLE bool peerWriteInputPair(int pair, bool lastValue, int writes)
    {
        return PeerWrite(writes, [&](int i, cTBNetMessage& m, const cMixerConfigurationBase&) {
            m = cTBNetMessage(1);
            m.SetDataBufferUBYTE(UBYTE(Alternate(i, writes, lastValue) ? 1 : 0), 0);
            m.mMethod = UWORD(PARAMETER_BASE + 1 + pair);
        });
    }
    // The same for a zone pair: the whole configuration message with the
    // unit's zones and ways and that one pair flag changed.
    Q_INVOKABLE bool peerWriteZonePair(int pair, bool lastValue, int writes)
    {
        return PeerWrite(writes, [&](int i, cTBNetMessage& m, const cMixerConfigurationBase& unit) {
            m = cTBNetMessage(98);
            m.SetDataBufferUBYTE(unit.GetNumberOfZones(), 0);
            for (int z = 0; z < 64; ++z)
                m.SetDataBufferUBYTE(unit.mXOverWays[z], 1 + z);
            for (int k = 0; k < 32; ++k)
                m.SetDataBufferUBYTE(UBYTE(unit.mZoneStereoPairs[k] ? 1 : 0), 65 + k);
            m.SetDataBufferUBYTE(UBYTE(Alternate(i, writes, lastValue) ? 1 : 0), 65 + pair);
            m.SetDataBufferUBYTE(0, 97);
            m.mMethod = PARAMETER_BASE;
        });
    }
    // What the in-process unit holds.
    Q_INVOKABLE bool unitInputPair(int pair) const
    {
        cSyscallPollLocker lock;
        cKVBox* unit = Manager()->UnitCore();
        return unit && unit->GetMixerConfiguration()->IsInputStereo(2 * pair);
    }
    Q_INVOKABLE bool unitZonePair(int pair) const
    {
        cSyscallPollLocker lock;
        cKVBox* unit = Manager()->UnitCore();
        return unit && unit->GetMixerConfiguration()->IsZoneStereo(2 * pair);
    }
    // The mirror has told the manager every inform it took.
    Q_INVOKABLE bool mixerConfigurationTold() const
    {
        return Manager()->MixerConfiguration() && !Manager()->MixerConfiguration()->IsTellPending();
    }

    // Net objects of the probe go before the registry.
    void Release()
    {
        cSyscallPollLocker lock;
        mSecurityWatcher.reset();
        mPairPeer.reset();
    }
    // Holds the syscall thread back between two calls from QML.
    Q_INVOKABLE void holdDispatch(bool hold)
    {
        if (hold == mHoldingDispatch)
            return;
        mHoldingDispatch = hold;
        if (hold)
            SyscallMessagesPollLock();
        else
            SyscallMessagesPollUnLock();
    }
    Q_INVOKABLE void releaseDispatch() { holdDispatch(false); }
    // A message to the security backend as the unit would inform it.
    Q_INVOKABLE void informSslBackend(int method, const QString& text)
    {
        cSSLMIDIBackend* backend = Manager()->sslMIDIBackend();
        if (!backend)
            return;
        const QByteArray latin1 = text.toLatin1() + '\0';
        cTBNetMessage m(UWORD(latin1.size()));
        memcpy(m.GetDataBuffer(), latin1.constData(), size_t(latin1.size()));
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = backend->GetHandle();
        m.mSource = INVALID_HANDLE;
        m.mMethod = UWORD(method);
        gRegistryRouter->PostLocalMessage(m);
    }

    // Starts (a certificate upload of the file at url) or cancels an upload
    // to the unit's identification from another connection, one the table
    // does not hold, so that the unit's answers go nowhere. Starting waits
    // until the unit took the certificate.
    Q_INVOKABLE bool otherConnectionCertificateUpload(const QUrl& certificate, bool start)
    {
        cKVBox* unit = Manager()->UnitCore();
        if (!unit)
            return false;
        cTBNetMessage m(0);
        if (start) {
            std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(certificate.toLocalFile()));
            if (!transfer || !transfer->PackMessage(m))
                return false;
        }
        cKVIdentification* box = unit->GetIdentification();
        m.mConnectionId = UWORD(cNetworkConnection::MAX_CONNECTIONS + 1);
        m.mDestination = box->GetHandle();
        m.mSource = 0x0100;
        m.mMethod = start ? cKVIdentification::M_UPLOAD_SSL_CERT : cKVIdentification::M_CANCEL_UPLOAD_SSL_CERT;
        gRegistryRouter->PostLocalMessage(m);
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            {
                cSyscallPollLocker lock;
                if (box->GetCertificateFileName().isEmpty() != start)
                    return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }

    // Whether the unit's identification holds a certificate upload: its
    // certificate came, its key not yet.
    Q_INVOKABLE bool unitHoldsCertificateUpload() const
    {
        cKVBox* unit = Manager()->UnitCore();
        if (!unit)
            return false;
        cSyscallPollLocker lock;
        return !unit->GetIdentification()->GetCertificateFileName().isEmpty();
    }
    // Waits until it does, without running this thread's events: what the
    // page would do about its upload in the meantime waits as well.
    Q_INVOKABLE bool waitUntilUnitHoldsCertificateUpload() const
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (unitHoldsCertificateUpload())
                return true;
            QThread::msleep(5);
        }
        return false;
    }

    // Watches objects for their deletion.
    Q_INVOKABLE void track(QObject* object) { mTracked.append(QPointer<QObject>(object)); }
    Q_INVOKABLE int trackedAlive() const
    {
        int alive = 0;
        for (const QPointer<QObject>& object : mTracked)
            alive += object ? 1 : 0;
        return alive;
    }
    Q_INVOKABLE void reportOtherConnectionClosed()
    {
        cDiscoveryObject* discovery = Manager()->DiscoveryObject();
        const UWORD id = discovery ? discovery->GetIdentificationConnectionId() : 0;
        Manager()->HostDisconnected(static_cast<UWORD>(id + 7), std::string("other"));
    }
    // The unit's controller holder: whether connections are inhibited, and
    // the target of a slot (type 0 WC6, 1 WC8, 2 WC1, 3 WCGPIO) as its
    // status blob holds it (17-byte fields after a version byte, WC1 first).
    Q_INVOKABLE bool controllersInhibited() const
    {
        cSyscallPollLocker lock;
        auto* holder = dynamic_cast<cIPCtlrManagerHolderBase*>(gRegistryRouter->FindObjectByName("IP Controller Holder"));
        return holder && holder->GetInhibit();
    }
    Q_INVOKABLE QString controllerTarget(int type, int slot) const
    {
        const int firsts[] = {64, 80, 0, 96};
        cSyscallPollLocker lock;
        auto* holder = dynamic_cast<cIPCtlrManagerHolderBase*>(gRegistryRouter->FindObjectByName("IP Controller Holder"));
        if (!holder || type < 0 || type > 3)
            return QStringLiteral("<none>");
        cTBNetMessage blob;
        holder->PackStatus(blob);
        const int at = 1 + 17 * (firsts[type] + slot);
        if (!blob.HasBytes(at, 17))
            return QStringLiteral("<none>");
        return QString::fromLatin1(reinterpret_cast<const char*>(blob.GetDataBuffer()) + at);
    }

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    static bool Alternate(int i, int writes, bool last) { return (writes - 1 - i) % 2 == 0 ? last : !last; }
    // Posts writes messages from the peer object to the unit's "Mixer
    // Configuration", each made by fill from the unit's structure, under
    // the dispatch lock, then waits until the unit has taken them all.
    bool PeerWrite(int writes, const std::function<void(int, cTBNetMessage&, const cMixerConfigurationBase&)>& fill)
    {
        {
            cSyscallPollLocker lock;
            cKVBox* unit = Manager()->UnitCore();
            if (!unit || writes < 1)
                return false;
            if (!mPairPeer)
                mPairPeer = std::make_unique<cProbeObject>("Shell Probe Pair Peer");
            cMixerConfigurationNonVolatile* configuration = unit->GetMixerConfiguration();
            for (int i = 0; i < writes; ++i) {
                cTBNetMessage m(0);
                fill(i, m, *configuration);
                m.mConnectionId = LOCAL_CONNECTION;
                m.mDestination = configuration->GetHandle();
                m.mSource = mPairPeer->GetHandle();
                gRegistryRouter->PostLocalMessage(m);
            }
        }
        QDeadlineTimer deadline(60000);
        while (SyscallGetNumberOfMessagesInBuffer() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !deadline.hasExpired();
    }

    cSystemStartup& mStartup;
    QList<QPointer<QObject>> mTracked;
    QTemporaryFile mUploadFile;
    QTemporaryDir mKeys;
    std::unique_ptr<cProbeObject> mSecurityWatcher;
    std::unique_ptr<cProbeObject> mPairPeer;
    bool mHoldingDispatch = false;
};

class cShellTestSetup : public cPageTestSetup
{
public:
    cShellTestSetup()
    {
        // The in-process unit keeps its files (profiles, certificate,
        // settings) in a folder of this run's own, not in the scratch home
        // that copies of the program run at once would share and write
        // over one another. Kept until the program ends, after the unit.
        static QTemporaryDir unitData;
        cFileLocations::SetUnitDataRoot(unitData.path());
        Publish(QStringLiteral("shellProbe"), &mProbe);
    }

protected:
    void ReleaseSupport() override { mProbe.Release(); }

private:
    cShellProbe mProbe{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(shellqml, cShellTestSetup)

} // namespace ZRM_TOPIC

#include "tst_shellqml.moc"
