#pragma once
// The application's identification enquiry, net object "SM Discovery
// Object": completion is the Qt signal InitialEnquiryCompleteSignal,
// emitted on the syscall thread (receivers on the GUI thread get it
// queued). Create it under the dispatch lock; dispose of it with
// UnregisterAndDeleteLater.

#include "cDiscoveryObjectBase.h"

#include <QObject>
#include <QString>

class cDiscoveryObject : public QObject, public cDiscoveryObjectBase
{
    Q_OBJECT
public:
    // An empty host name finds the in-process unit's object; a maximum
    // below 1 means the default of 12.
    cDiscoveryObject(const QString& hostName, int maximumRetries);
    ~cDiscoveryObject() override;

    void InitialEnquiryComplete() override;
    void UnregisterAndDeleteLater();

signals:
    void InitialEnquiryCompleteSignal();
};
