#pragma once
// The application's mirror of one Tandem link's devices: a status manager
// linked to the ten device-status parameters of the link's status object
// on the unit, and a list of device view objects for the Tandem page,
// rebuilt whenever anything about a device changes.
//
// Threads: the change hooks run on the syscall thread inside the manager's
// message handler and only emit InternalStatusChangedSignal, which reaches
// InternalStatusChangedSlot queued on the GUI thread; the rebuild reads
// the records under the dispatch lock, as do the router queries.

#include "cLariatStatusManager.h"

#include <QList>
#include <QObject>

class cSystemManager;

class cLariatStatusBackend : public QObject, public cLariatStatusManager
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> deviceBackends READ deviceBackends NOTIFY statusChanged)
    Q_PROPERTY(bool hasConnections READ hasConnections NOTIFY statusChanged)

public:
    // location: an eLariatLocation. targetPath: the unit path of the link's
    // status object.
    cLariatStatusBackend(cSystemManager& manager, int location, const char* name, const char* targetPath);
    cLariatStatusBackend(cLariatStatusManagerParent* statusParent, int location, const char* name,
                         const char* targetPath);
    ~cLariatStatusBackend() override;

    QList<QObject*> deviceBackends() const { return mDeviceBackends; }
    bool hasConnections() const { return mHasConnections; }

    // Any thread; each takes the dispatch lock.
    bool deviceConnected(const sAudioSource& source) const;
    bool outputConnected(UBYTE output) const;
    // 0 the source is on no present device, 2 on an analogue input card,
    // 1 on a digital input card, else 0.
    UBYTE audioSourceInputType(const sAudioSource& source) const;

    void UnregisterAndDeleteLater();

signals:
    void statusChanged();
    void InternalStatusChangedSignal();

private slots:
    void InternalStatusChangedSlot();

protected:
    void InformPresentChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformBoardIdChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformUpdateStateChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformLockedChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformPSU1GoodChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformPSU2GoodChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformLinkAChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformLinkBChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformIOCardsChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformThruModeChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformMeActiveChanged(UBYTE) override { emit InternalStatusChangedSignal(); }
    void InformStatusChanged(UBYTE) override { emit InternalStatusChangedSignal(); }

private:
    void ReleaseDeviceBackends();

    QList<QObject*> mDeviceBackends;
    bool mHasConnections = false;
};
