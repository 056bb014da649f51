#pragma once
// Stand-in for the direct-outputs page backend: made per connection with
// the unit path prefix and the manager's input channel model; the manager
// destroys its drivers and deletes it later.

#include <QObject>
#include <QString>

class cDirectOutFormBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
public:
    cDirectOutFormBackend(const char* pathPrefix, QObject* inputChannelBackends, QObject* parent)
        : QObject(parent), mPathPrefix(QString::fromLatin1(pathPrefix)),
          mInputChannelBackends(inputChannelBackends)
    {
    }
    QString PathPrefix() const { return mPathPrefix; }
    QObject* InputChannelBackends() const { return mInputChannelBackends; }
    void DestroyDrivers() { mDriversDestroyed = true; }
    bool DriversDestroyed() const { return mDriversDestroyed; }

private:
    QString mPathPrefix;
    QObject* mInputChannelBackends;
    bool mDriversDestroyed = false;
};
