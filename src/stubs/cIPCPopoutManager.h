#pragma once
// Stand-in for the manager of the wall-controller simulators; the manager
// object ends its simulators, then deletes it later.

#include <QObject>
#include <QString>

class cIPCPopoutManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.10")
public:
    cIPCPopoutManager(const char* pathPrefix, QObject* parent)
        : QObject(parent), mPathPrefix(QString::fromLatin1(pathPrefix))
    {
    }
    QString PathPrefix() const { return mPathPrefix; }
    void DestroySims() { mSimsDestroyed = true; }
    bool SimsDestroyed() const { return mSimsDestroyed; }

private:
    QString mPathPrefix;
    bool mSimsDestroyed = false;
};
