#pragma once
// The simulator windows' backends of one connection: makes a simulator per
// window, numbered "Sim 0", "Sim 1", ... (never reused within the
// connection, so every simulator's driver objects have names of their
// own), and destroys it when its window closes or the connection ends.
// GUI thread only.

#include "controllers/cIPCSimulatorBackend.h"
#include "controllers/nSystemManagerControllers.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class cIPCPopoutManager : public QObject
{
    Q_OBJECT
public:
    // pathPrefix: the unit's name and "/", empty offline.
    cIPCPopoutManager(const char* pathPrefix, QObject* parent);
    ~cIPCPopoutManager() override;

    Q_INVOKABLE cIPCSimulatorBackend* addIPSimulator(int Slot, nSystemManagerControllers::eControllerType Type);
    Q_INVOKABLE void removeIpSimulator(cIPCSimulatorBackend* Simulator);
    void DestroySims();
    int GetNextId() { return mNextId++; }

    QString PathPrefix() const { return QString::fromLatin1(mPathPrefix); }
    const QList<cIPCSimulatorBackend*>& Simulators() const { return mSimulators; }

private:
    QByteArray mPathPrefix;
    QList<cIPCSimulatorBackend*> mSimulators;
    int mNextId = 0;
};
