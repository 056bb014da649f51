/*
 * Keeps at most one control bound to the external controller and turns attaching and releasing
 * into queued link commands. ConnectWidget stores the control, its path and its parameters, queues
 * the links and signals the control; Unbind reads the same fields to queue the matching removals.
 * The fields must therefore survive until Unbind has run, and SetNULL comes only after it. When
 * the control or its driver is being deleted, the state is cleared without queuing or signalling.
 */
#include "cExternalControllerManagerBase.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cContinuousController.h"
#include "cSystemBuilder.h"

cExternalControllerManagerBase::cExternalControllerManagerBase() : QObject(nullptr) {}

cExternalControllerManagerBase::~cExternalControllerManagerBase() = default;

void cExternalControllerManagerBase::SetNULL()
{
    mCurrentWidget = nullptr;
    mWidgetObjectName = nullptr;
    mValueParameter = 0;
    mRangeParameter = 0;
    mControllerParameter = 0;
}

// Builds one command from the control's path to the controller's path and hands it to the system
// builder. Nothing is queued when the builder or either name is missing, or when a path is refused
// by the command; the caller is not told.
void cExternalControllerManagerBase::QueueLink(UWORD sourceParameter, UWORD destinationParameter,
                                               bool sync, bool remove, bool bidirect)
{
    const char* controller = GetExternalControllerName();
    if (!gSystemBuilder || !mWidgetObjectName || !controller) {
        TRACE_ERR("External control link of \"%s\" to \"%s\" not queued",
                  mWidgetObjectName ? mWidgetObjectName : "", controller ? controller : "");
        return;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(mWidgetObjectName) || !command.SetDestinationPath(controller))
        return;
    command.mSourceParameter = sourceParameter;
    command.mDestinationParameter = destinationParameter;
    command.mSync = sync;
    command.mRemove = remove;
    // The named controller may not exist: drop the link instead of seeking
    // it for ever.
    command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
        TRACE_ERR("External control link of \"%s\" 0x%X to \"%s\" 0x%X dropped: object not found",
                  failed->mSourcePath, unsigned(failed->mSourceParameter),
                  failed->mDestinationPath, unsigned(failed->mDestinationParameter));
    };
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
}

// Needs a non-null mCurrentWidget and the fields as ConnectWidget stored them. It leaves them set,
// so the caller has to overwrite or clear them afterwards.
void cExternalControllerManagerBase::Unbind()
{
    // A control attached with an unhandled type was never linked.
    if (mControllerParameter != 0) {
        // The removals name the same parameter pairs and directions that ConnectWidget linked: the
        // range one way, the value both ways.
        if (mRangeParameter != 0)
            QueueLink(mRangeParameter, M_CONTINUOUS_CONTROLLER_RANGE, false, true, false);
        QueueLink(mValueParameter, mControllerParameter, false, true, true);
    }
    // Emitted while the control is still connected; after the disconnects below it would never
    // hear of its release.
    emit DisconnectedFromExternalControlSignal();
    disconnect(this, SIGNAL(ConnectedToExternalControlSignal()), mCurrentWidget, nullptr);
    disconnect(this, SIGNAL(DisconnectedFromExternalControlSignal()), mCurrentWidget, nullptr);
    disconnect(mCurrentWidget, SIGNAL(destroyed(QObject*)), this, SLOT(WidgetDeleted(QObject*)));
}

void cExternalControllerManagerBase::ConnectWidget(
    QObject* Object, const char* ObjectName, UWORD ValueParameter, UWORD RangeParameter,
    cExternalControllerManagerBase::eControlType ControlType)
{
    if (!Object)
        return;
    // Runs before the new values are stored, because the removals need the old control's name and
    // parameters. Attaching the same control again thus unlinks it and links it afresh.
    if (mCurrentWidget)
        Unbind();
    mCurrentWidget = Object;
    mWidgetObjectName = ObjectName;
    mValueParameter = ValueParameter;
    mRangeParameter = RangeParameter;

    connect(this, SIGNAL(ConnectedToExternalControlSignal()), Object,
            SLOT(ConnectedToExternalControl()));
    connect(this, SIGNAL(DisconnectedFromExternalControlSignal()), Object,
            SLOT(DisconnectedFromExternalControl()));
    // Without this the manager would keep a dangling pointer after the control is deleted.
    connect(Object, SIGNAL(destroyed(QObject*)), this, SLOT(WidgetDeleted(QObject*)));

    bool sync = false;
    switch (ControlType) {
    case ABSOLUTE_CONTROL:
        // With ABSOLUTE_CONTROL and a range parameter, two links are queued: range to 0x1002 one
        // way, then value with 0x1000 both ways. Both are synced.
        mControllerParameter = M_CONTINUOUS_CONTROLLER_VALUE;
        sync = true;
        break;
    case DELTA_CONTROL:
        mControllerParameter = M_CONTINUOUS_CONTROLLER_DELTA;
        break;
    default:
        // Zero marks the control as unlinked, which Unbind checks later so that it queues no
        // removal for it.
        mControllerParameter = 0;
        TRACE_ERR("Unhandled eControlType");
        break;
    }
    // After an unhandled type there is no controller parameter to link to,
    // so nothing is linked; the control is still told it is attached.
    if (mControllerParameter != 0) {
        // The controller learns the control's range first.
        if (RangeParameter != 0)
            QueueLink(RangeParameter, M_CONTINUOUS_CONTROLLER_RANGE, true, false, false);
        QueueLink(ValueParameter, mControllerParameter, sync, false, true);
    }
    emit ConnectedToExternalControlSignal();
}

void cExternalControllerManagerBase::DisconnectWidget(QObject* Object)
{
    if (!Object || Object != mCurrentWidget)
        return;
    // Unbind reads the fields that SetNULL clears, so this order matters.
    Unbind();
    SetNULL();
}

void cExternalControllerManagerBase::DisconnectThisWidget(QObject* Object)
{
    if (Object && Object == mCurrentWidget)
        DisconnectWidget(Object);
}

void cExternalControllerManagerBase::DisconnectCurrentWidget()
{
    if (mCurrentWidget)
        DisconnectWidget(mCurrentWidget);
}

void cExternalControllerManagerBase::WidgetDriverDeleted(QObject* Object)
{
    if (Object && Object == mCurrentWidget) {
        // The control may outlive its driver, so it is cut off from both signals here and will not
        // react when another control is attached later.
        disconnect(this, nullptr, mCurrentWidget, nullptr);
        disconnect(mCurrentWidget, SIGNAL(destroyed(QObject*)), this,
                   SLOT(WidgetDeleted(QObject*)));
        SetNULL();
    }
}

void cExternalControllerManagerBase::WidgetDeleted(QObject* Widget)
{
    // A late signal from a control that is no longer the current one must not clear the present
    // binding.
    if (Widget && Widget == mCurrentWidget)
        SetNULL();
}
