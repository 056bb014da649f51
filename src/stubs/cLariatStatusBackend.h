#pragma once
// Stand-in for the expander-status backend of one Tandem location: made and
// released per connection by the manager object; makes no net object and
// no link.

#include <QObject>
#include <QString>

class cSystemManagerServices;

class cLariatStatusBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "expansion I/O and firmware update")
public:
    cLariatStatusBackend(cSystemManagerServices& manager, int location, const char* name, const char* targetPath)
        : mManager(manager), mLocation(location), mName(QString::fromLatin1(name)),
          mTargetPath(QString::fromLatin1(targetPath))
    {
    }
    cSystemManagerServices& Manager() const { return mManager; }
    int Location() const { return mLocation; }
    QString Name() const { return mName; }
    QString TargetPath() const { return mTargetPath; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManagerServices& mManager;
    int mLocation;
    QString mName;
    QString mTargetPath;
};
