#pragma once
// Stand-in for the firmware-update backend, made once by the manager object
// and released when the manager goes. It offers the page's properties in
// their idle state and never uploads.

#include <QObject>
#include <QString>
#include <QUrl>

class cSystemManager;

class cUpdaterBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.12")
    Q_PROPERTY(bool hasPackagedFirmware READ False CONSTANT)
    Q_PROPERTY(bool readyToUpdate READ False CONSTANT)
    Q_PROPERTY(bool updateSuccessful READ False CONSTANT)
    Q_PROPERTY(bool updateFailed READ False CONSTANT)
    Q_PROPERTY(bool unitBeingUpdatedIsDevMode READ False CONSTANT)
    Q_PROPERTY(QString updateStatus READ Empty CONSTANT)
    Q_PROPERTY(QString currentUnitFirmwareVersion READ Empty CONSTANT)
    Q_PROPERTY(QString currentM4FirmwareVersion READ Empty CONSTANT)
    Q_PROPERTY(QString uploadedUnitFirmwareVersion READ Empty CONSTANT)
    Q_PROPERTY(QString uploadedM4FirmwareVersion READ Empty CONSTANT)
    Q_PROPERTY(int updateProgressElapsed READ Zero CONSTANT)
public:
    explicit cUpdaterBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

    Q_INVOKABLE void uploadFirmware(QString, QUrl, QString) {}
    Q_INVOKABLE void uploadPackagedFirmware(QString, QString) {}
    Q_INVOKABLE void confirmUpdate() {}
    Q_INVOKABLE void cancelUpdate() {}

private:
    bool False() const { return false; }
    QString Empty() const { return QString(); }
    int Zero() const { return 0; }

    cSystemManager& mManager;
};
