#pragma once
// Attaches the one external controller (a net object with the standard
// continuous-controller parameters: 0x1000 value, 0x1002 range, 0x1004
// relative change) to one on-screen control at a time. Attaching links the
// control's net-object parameters to the controller's and tells the control
// through ConnectedToExternalControlSignal; releasing unlinks them and sends
// DisconnectedFromExternalControlSignal. A control that is deleted, or
// whose driver is, is forgotten silently: its links go with its net object.
//
// Every control that can be attached has the slots
// ConnectedToExternalControl() and DisconnectedFromExternalControl(); the
// manager connects to them by signature.
//
// GUI thread. Links are queued to the system builder, which makes them in
// order on the syscall thread, so an unlink queued before a link runs first.
// A link whose controller cannot be found is traced and dropped.

#include "TBNetTypes.h"

#include <QObject>

class cExternalControllerManagerBase : public QObject
{
    Q_OBJECT
public:
    enum eControlType : int {
        ABSOLUTE_CONTROL = 0, // control value <-> controller 0x1000, synced
        DELTA_CONTROL = 1,    // control value <-> controller 0x1004, not synced
    };
    Q_ENUM(eControlType)

    cExternalControllerManagerBase();
    ~cExternalControllerManagerBase() override;

    // The controller's net-object path, the destination of every link.
    virtual const char* GetExternalControllerName() = 0;

    // Releases Object when it is the attached control (and not null).
    void DisconnectThisWidget(QObject* Object);
    void DisconnectCurrentWidget();
    // The attached control's driver is going away: forget the control
    // without unlinking or signalling.
    void WidgetDriverDeleted(QObject* Object);
    void SetNULL();

    QObject* GetCurrentWidget() const { return mCurrentWidget; }

public slots:
    // Attaches Object, releasing any attached control first (the same one
    // included). ObjectName is the net-object name of the control's driver;
    // it is not copied and must stay valid while the control is attached.
    // RangeParameter 0 means none.
    virtual void ConnectWidget(QObject* Object, const char* ObjectName, UWORD ValueParameter,
                               UWORD RangeParameter,
                               cExternalControllerManagerBase::eControlType ControlType);
    // Releases Object when it is the attached control; otherwise nothing.
    virtual void DisconnectWidget(QObject* Object);

signals:
    void ConnectedToExternalControlSignal();
    void DisconnectedFromExternalControlSignal();

private slots:
    void WidgetDeleted(QObject* Widget);

private:
    // Unlinks the attached control, signals it and cuts its connections.
    void Unbind();
    void QueueLink(UWORD sourceParameter, UWORD destinationParameter, bool sync, bool remove,
                   bool bidirect);

    QObject* mCurrentWidget = nullptr;
    const char* mWidgetObjectName = nullptr;
    UWORD mValueParameter = 0;
    UWORD mRangeParameter = 0;
    UWORD mControllerParameter = 0;
};
