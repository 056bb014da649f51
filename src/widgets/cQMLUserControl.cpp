/*
 * Gives QML controls a backend object that wraps a network driver and tracks whether an external
 * controller is attached. Property reads and writes go to the driver, and the driver's signals are
 * passed on as the backend's own. The base class keeps two states, really connected and merely
 * displayed as connected, and signals each one only when it changes. Connecting is a request to
 * the external controller manager; the state itself moves only through the Connected and
 * Disconnected methods.
 */
#include "cQMLUserControl.h"

#include "QQmlVariantListModel.h"
#include "TBNetTrace.h"
#include "cContinuousController.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotListBoxDriver.h"

namespace {
// A read signal every 50 polls.
constexpr UBYTE READ_SIGNAL_PERIOD = 50;
constexpr UWORD ZERO_DB = 0x8000;
} // namespace

// ---- base

cQMLUserControl::cQMLUserControl(const cControlData& ControlData, QObject* Parent)
    : QObject(Parent), cControlData(ControlData)
{
}

// By now the derived destructors have run and the backends have deleted their drivers, so a slot
// on this signal can use only the base part.
cQMLUserControl::~cQMLUserControl()
{
    emit AboutToBeDeleted();
}

// Both flags change before their signals go out, so a slot reads the new state. If the control was
// already displayed as connected, only ConnectionChanged is emitted.
void cQMLUserControl::ConnectedToExternalControl()
{
    if (mControlConnected)
        return;
    mControlConnected = true;
    if (!mDisplayAsConnected) {
        mDisplayAsConnected = true;
        emit displayAsConnectedChanged(true);
    }
    emit ConnectionChanged(true);
}

// A control that was only displayed as connected is left alone, because the return comes before
// the display flag is looked at.
void cQMLUserControl::DisconnectedFromExternalControl()
{
    if (!mControlConnected)
        return;
    mControlConnected = false;
    if (mDisplayAsConnected) {
        mDisplayAsConnected = false;
        emit displayAsConnectedChanged(false);
    }
    emit ConnectionChanged(false);
}

// Changes the look only: mControlConnected stays as it is, so a toggle request still treats the
// control as unconnected.
void cQMLUserControl::DisplayAsConnectedToExternalControl()
{
    if (mDisplayAsConnected)
        return;
    mDisplayAsConnected = true;
    emit displayAsConnectedChanged(true);
}

void cQMLUserControl::DisplayAsDisconnectedFromExternalControl()
{
    if (!mDisplayAsConnected)
        return;
    mDisplayAsConnected = false;
    emit displayAsConnectedChanged(false);
}

// Only emits a request, and silently drops it for a control without the connectable flag; the
// connection state does not change here.
void cQMLUserControl::PublicToggleConnection()
{
    if (HasControlFlag(CONNECTABLE_TO_EXTERNAL_CONTROL))
        emit ToggleConnection();
}

void cQMLUserControl::PublicRequestConnection()
{
    if (HasControlFlag(CONNECTABLE_TO_EXTERNAL_CONTROL))
        emit ConnectionRequested();
}

void cQMLUserControl::PublicRequestDisconnection()
{
    if (HasControlFlag(CONNECTABLE_TO_EXTERNAL_CONTROL))
        emit DisconnectionRequested();
}

// The real connection state picks the direction, not the displayed one. The flag is not changed
// here, and without a manager the request does nothing.
void cQMLUserControl::RequestToggleExternalControl(
    const char* ObjectName, UWORD ValueParameter, UWORD RangeParameter,
    cExternalControllerManagerBase::eControlType ControlType)
{
    cExternalControllerManagerBase* manager = GetExternalControllerManager();
    if (!manager)
        return;
    if (mControlConnected)
        manager->DisconnectThisWidget(this);
    else
        manager->ConnectWidget(this, ObjectName, ValueParameter, RangeParameter, ControlType);
}

// ---- continuous

cQMLContinuousControllerBackend::cQMLContinuousControllerBackend(const char* Name,
                                                                 const cControlData& ControlData,
                                                                 UWORD Min, UWORD Max,
                                                                 bool LevelType)
    : cQMLUserControl(ControlData, nullptr)
    , mDriver(new cQtSignalSlotContinuousControllerDriver(Name, Min, Max, LevelType,
                                                          READ_SIGNAL_PERIOD, this))
{
    // This connection is matched by its text at run time, so renaming the signal or changing its
    // argument on either side breaks it without a compile error.
    connect(mDriver, SIGNAL(ValueChanged(float)), this, SIGNAL(ValueChanged(float)));
    connect(mDriver, &cQtSignalSlotContinuousControllerDriver::ValuePropertyChanged, this,
            &cQMLContinuousControllerBackend::ValuePropertyChanged);
    connect(mDriver, &cQtSignalSlotContinuousControllerDriver::rangeChanged, this,
            &cQMLContinuousControllerBackend::rangeChanged);
}

cQMLContinuousControllerBackend::~cQMLContinuousControllerBackend()
{
    DestroyDriver();
}

// Clearing the pointer lets the other methods fall back to their defaults once the driver is gone,
// and makes a second call, such as the destructor's, harmless.
void cQMLContinuousControllerBackend::DestroyDriver()
{
    delete mDriver;
    mDriver = nullptr;
}

// Converts the driver's current network value on each read, so no second copy can fall out of
// step. Without a driver it reads 0.0.
double cQMLContinuousControllerBackend::Value() const
{
    return mDriver ? double(mDriver->GetFloatForUWORD(UWORD(mDriver->networkValue()))) : 0.0;
}

int cQMLContinuousControllerBackend::networkValue() const
{
    return mDriver ? mDriver->networkValue() : 0;
}

double cQMLContinuousControllerBackend::zeroValue() const
{
    return mDriver ? double(mDriver->GetFloatForUWORD(ZERO_DB)) : 0.0;
}

UWORD cQMLContinuousControllerBackend::range() const
{
    return mDriver ? mDriver->GetRange() : UWORD(0);
}

void cQMLContinuousControllerBackend::LinkRange(const char* Target, UWORD Parameter, UBYTE Remove)
{
    if (mDriver)
        mDriver->LinkRange(Target, Parameter, Remove);
}

void cQMLContinuousControllerBackend::Link(const char* Target, UWORD Parameter, UBYTE Remove,
                                           bool Bidirect)
{
    if (mDriver)
        mDriver->Link(Target, Parameter, Remove, Bidirect);
}

void cQMLContinuousControllerBackend::ReverseLinkRange(const char* Target, UWORD Parameter,
                                                       UBYTE Remove)
{
    if (mDriver)
        mDriver->ReverseLinkRange(Target, Parameter, Remove);
}

void cQMLContinuousControllerBackend::ReverseLink(const char* Target, UWORD Parameter,
                                                  UBYTE Remove, bool Bidirect)
{
    if (mDriver)
        mDriver->ReverseLink(Target, Parameter, Remove, Bidirect);
}

// An absolute controller needs the range parameter as well as the value to place itself; the list
// box asks for delta control and passes 0 for the range.
void cQMLContinuousControllerBackend::requestToggleExternalControl()
{
    if (mDriver)
        RequestToggleExternalControl(mDriver->GetObjectName(), M_CONTINUOUS_CONTROLLER_VALUE,
                                     M_CONTINUOUS_CONTROLLER_RANGE,
                                     cExternalControllerManagerBase::ABSOLUTE_CONTROL);
}

void cQMLContinuousControllerBackend::setValue(double arg)
{
    if (mDriver)
        mDriver->SetValue(float(arg));
}

void cQMLContinuousControllerBackend::SetValue(double arg)
{
    setValue(arg);
}

void cQMLContinuousControllerBackend::SetNetworkValue(int arg)
{
    if (mDriver)
        mDriver->SetNetworkValue(arg);
}

void cQMLContinuousControllerBackend::setRange(UWORD Min, UWORD Max, bool LevelType)
{
    if (mDriver)
        mDriver->setRange(Min, Max, LevelType);
}

// Only for controls that cannot be connected: a connectable one shows its real connection, which a
// display request from outside must not override.
void cQMLContinuousControllerBackend::requstDisplayAsConnectedToExternalControl()
{
    if (!HasControlFlag(CONNECTABLE_TO_EXTERNAL_CONTROL))
        DisplayAsConnectedToExternalControl();
}

void cQMLContinuousControllerBackend::requstDisplayAsDisconnectedFromExternalControl()
{
    if (!HasControlFlag(CONNECTABLE_TO_EXTERNAL_CONTROL))
        DisplayAsDisconnectedFromExternalControl();
}

// ---- list box

cQMLListBoxBackend::cQMLListBoxBackend(const char* Name, const QStringList& Descriptions,
                                       const QList<UBYTE>& Values,
                                       const cControlData& ControlData, QObject* Parent)
    : cQMLUserControl(ControlData, Parent)
    , mDriver(new cQtSignalSlotListBoxDriver(Name, Values, READ_SIGNAL_PERIOD))
    , mDescriptions(new QQmlVariantListModel(this))
{
    // Descriptions and values are matched by position, so both lists must have the same order and
    // length. The model is a child of this object and is freed with it, while the driver is
    // deleted in the destructor.
    for (const QString& description : Descriptions)
        mDescriptions->append(QVariant(description));
    // Both driver signals lead to the same slot, so a change that raises both announces the index,
    // description and value twice.
    connect(mDriver, &cQtSignalSlotListBoxDriver::ValueChanged, this,
            &cQMLListBoxBackend::driverValueChanged);
    connect(mDriver, &cQtSignalSlotListBoxDriver::CurrentIndexChanged, this,
            &cQMLListBoxBackend::driverValueChanged);
}

cQMLListBoxBackend::~cQMLListBoxBackend()
{
    delete mDriver;
    mDriver = nullptr;
}

// Answers -1 without a driver, which sets that case apart from the first item at index 0.
int cQMLListBoxBackend::currentIndex() const
{
    return mDriver ? mDriver->GetCurrentIndex() : -1;
}

int cQMLListBoxBackend::value() const
{
    return mDriver ? mDriver->GetValue() : 0;
}

QString cQMLListBoxBackend::currentDescription() const
{
    const int index = currentIndex();
    if (index < mDescriptions->count())
        return mDescriptions->get(index).toString();
    TRACE_ERR("List box index out of range");
    return QString();
}

// The value and its description are appended together to keep the two lists aligned; Clear empties
// both for the same reason.
void cQMLListBoxBackend::AddItem(UBYTE Value, QString Description)
{
    if (mDriver)
        mDriver->AddValue(Value);
    mDescriptions->append(QVariant(Description));
}

void cQMLListBoxBackend::Clear()
{
    if (mDriver)
        mDriver->ClearValues();
    mDescriptions->clear();
}

// A driver without an object name has nothing a link could refer to, so the call is ignored. Links
// made here are always bidirectional.
void cQMLListBoxBackend::Link(const char* Target, UWORD Parameter, UBYTE Remove, UBYTE Sync)
{
    if (mDriver && mDriver->GetObjectName())
        mDriver->Link(Target, Parameter, Remove, Sync, true);
}

void cQMLListBoxBackend::setCurrentIndex(int arg)
{
    if (mDriver)
        mDriver->SetCurrentIndex(arg);
}

void cQMLListBoxBackend::setValue(UBYTE arg)
{
    if (mDriver)
        mDriver->SetValue(arg);
}

void cQMLListBoxBackend::requestToggleExternalControl()
{
    if (mDriver)
        RequestToggleExternalControl(mDriver->GetObjectName(), PARAMETER_BASE + 1, 0,
                                     cExternalControllerManagerBase::DELTA_CONTROL);
}

// Unlike the toggle, this never makes a connection: it does nothing when no controller is
// attached.
void cQMLListBoxBackend::requestDisconnectExternalControl()
{
    cExternalControllerManagerBase* manager = GetExternalControllerManager();
    if (manager && mControlConnected)
        manager->DisconnectThisWidget(this);
}

// Reads the state back from the driver instead of using signal arguments, which lets one slot
// serve both driver signals.
void cQMLListBoxBackend::driverValueChanged()
{
    emit currentIndexChanged(currentIndex());
    emit currentDescriptionChanged(currentDescription());
    emit valueChanged(UBYTE(value()));
}

// ---- URLs

QUrl ResolveUrl(const char* Text)
{
    // Null gives an empty QUrl, which is not valid, so a caller can tell it apart by isValid.
    if (!Text)
        return QUrl();
    // Latin-1 turns each byte into one character, so an accented letter stored as two UTF-8 bytes
    // would become two characters. Tolerant mode repairs input such as a space, which is encoded
    // as %20.
    return QUrl(QString::fromLatin1(Text), QUrl::TolerantMode);
}

// Lets code call ResolveUrl alike for text and for a ready QUrl, which comes back unchanged.
QUrl ResolveUrl(QUrl Url)
{
    return Url;
}
