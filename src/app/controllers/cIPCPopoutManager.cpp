/*
 * Creates simulator backends with unique local names, lists them while they live, and takes each
 * one down through removeIpSimulator, also when the manager itself is destroyed.
 */
#include "cIPCPopoutManager.h"

#include "controllers/cIPCSimulatorBackend.h"

#include <QQmlEngine>

#include <cstdio>

cIPCPopoutManager::cIPCPopoutManager(const char* pathPrefix, QObject* parent)
    : QObject(parent), mPathPrefix(QByteArray(pathPrefix ? pathPrefix : "").left(63))
{
}

cIPCPopoutManager::~cIPCPopoutManager()
{
    DestroySims();
}

cIPCSimulatorBackend* cIPCPopoutManager::addIPSimulator(int Slot, nSystemManagerControllers::eControllerType Type)
{
    char name[64];
    std::snprintf(name, sizeof name, "Sim %d", GetNextId());
    auto* simulator = new cIPCSimulatorBackend(mPathPrefix.constData(), name, this, Type, Slot);
    mSimulators.append(simulator);
    // Handed to QML, which must never collect it: the window gives it back.
    QQmlEngine::setObjectOwnership(simulator, QQmlEngine::CppOwnership);
    return simulator;
}

void cIPCPopoutManager::removeIpSimulator(cIPCSimulatorBackend* Simulator)
{
    if (!Simulator)
        return;
    // The drivers go at once, while the object itself waits for the event loop.
    Simulator->DestroyDrivers();
    // DestroySims loops until the list is empty, so it would never end without this removal.
    mSimulators.removeOne(Simulator);
    Simulator->deleteLater();
}

void cIPCPopoutManager::DestroySims()
{
    while (!mSimulators.isEmpty())
        removeIpSimulator(mSimulators.first());
}
