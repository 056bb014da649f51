#pragma once
// Stand-in for a wall-controller or GPIO unit manager: made and released
// per connection by the manager object; makes no net object and no link.

#include "nSystemManagerControllers.h"

#include <QObject>
#include <QString>

class cSystemManager;

class cIPCUnitManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.10")
public:
    cIPCUnitManager(cSystemManager& manager, const char* name,
                    nSystemManagerControllers::eControllerType type)
        : mManager(manager), mName(QString::fromLatin1(name)), mType(type)
    {
    }
    cSystemManager& Manager() const { return mManager; }
    QString Name() const { return mName; }
    nSystemManagerControllers::eControllerType Type() const { return mType; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
    QString mName;
    nSystemManagerControllers::eControllerType mType;
};
