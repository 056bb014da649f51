#pragma once
// Stand-in for the crossover graph backend, made once with the manager
// object and kept for its life.

#include <QObject>

class cSystemManager;

class cXOverGraphBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.8")
public:
    explicit cXOverGraphBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }

private:
    cSystemManager& mManager;
};
