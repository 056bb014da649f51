#pragma once
// Stand-in for the channel copy-and-reset backend ("SM Copy Reset"): made
// and released per connection by the manager object; makes no net object
// and no link. QML knows its enumeration as ChannelCopyResetMode.

#include <QObject>
#include <QString>

class cSystemManager;

class cCopyResetBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.8")
public:
    enum eCopyResetMode { COPY_RESET_INPUT = 0, COPY_RESET_ZONE = 1 };
    Q_ENUM(eCopyResetMode)

    cCopyResetBackend(const char* name, cSystemManager& manager)
        : mName(QString::fromLatin1(name)), mManager(manager)
    {
    }
    QString Name() const { return mName; }
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    QString mName;
    cSystemManager& mManager;
};
