/*
 * Declares a read-only set of display values for one device. The constructor fills every value
 * that applies, and the getters only return them, so there is no setter or change signal. A
 * changed record therefore needs a new object, since bindings to the constant properties would not
 * notice a later change.
 */
#pragma once
// What the Tandem status page shows of one present device: fixed at
// construction from the device's record, replaced on every rebuild.

#include "cLariatStatusManager.h"

#include <QObject>
#include <QString>
#include <QStringList>

class cLariatDeviceStatusBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString productType READ productType CONSTANT)
    Q_PROPERTY(QString deviceType READ deviceType CONSTANT)
    Q_PROPERTY(QStringList ioCardDescriptions READ ioCardDescriptions CONSTANT)
    Q_PROPERTY(QString updateState READ updateState CONSTANT)
    Q_PROPERTY(QString thruMode READ thruMode CONSTANT)
    Q_PROPERTY(bool showAudioSyncLocked READ showAudioSyncLocked CONSTANT)
    Q_PROPERTY(bool audioSyncLocked READ audioSyncLocked CONSTANT)
    Q_PROPERTY(bool showPSUStatus READ showPSUStatus CONSTANT)
    Q_PROPERTY(bool psu1Good READ psu1Good CONSTANT)
    Q_PROPERTY(bool psu2Present READ psu2Present CONSTANT)
    Q_PROPERTY(bool psu2Good READ psu2Good CONSTANT)

public:
    // The record is read only during construction and no reference to it is kept, so it may go
    // away afterwards.
    cLariatDeviceStatusBackend(UBYTE device, const sLariatDeviceStatus& status, QObject* parent = nullptr);

    QString productType() const { return mProductType; }
    QString deviceType() const { return mDeviceType; }
    QStringList ioCardDescriptions() const { return mIOCardDescriptions; }
    QString updateState() const { return mUpdateState; }
    QString thruMode() const { return mThruMode; }
    bool showAudioSyncLocked() const { return mShowAudioSyncLocked; }
    bool audioSyncLocked() const { return mAudioSyncLocked; }
    bool showPSUStatus() const { return mShowPSUStatus; }
    bool psu1Good() const { return mPSU1Good; }
    bool psu2Present() const { return mPSU2Present; }
    bool psu2Good() const { return mPSU2Good; }

    // Static because it depends on the code alone and can be used without a device object.
    static QString UpdateStateText(ULONG updateState);

private:
    QString mProductType;
    // Empty for product types that have no device position to show.
    QString mDeviceType;
    // One entry per card slot in the record's order, filled only for an RB32.
    QStringList mIOCardDescriptions;
    QString mUpdateState;
    QString mThruMode;
    bool mShowAudioSyncLocked = true;
    // Copied from the record for every product type; heed it only when the show flag above is
    // true.
    bool mAudioSyncLocked = false;
    bool mShowPSUStatus = false;
    // The supply states are likewise copied for every type, and mShowPSUStatus tells whether they
    // are meant for display.
    bool mPSU1Good = false;
    bool mPSU2Present = false;
    bool mPSU2Good = false;
};
