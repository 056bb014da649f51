#pragma once
// QML controls with the external-controller behaviour of the QWidget user
// controls: cQMLUserControl keeps the attached and highlight state and asks
// the manager of its cControlData to attach or release it; the value travels
// through the standard QML control drivers. cQMLContinuousControllerBackend
// wraps a continuous-controller driver, cQMLListBoxBackend a list-box
// driver with a model of entry descriptions.
//
// GUI thread; the drivers' net objects run on the syscall thread and their
// signals reach the backends through automatic connections.

#include "TBNetTypes.h"
#include "cControlData.h"
#include "cExternalControllerManagerBase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "QQmlVariantListModel.h"
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotListBoxDriver;

class cQMLUserControl : public QObject, public cControlData
{
    Q_OBJECT
    Q_PROPERTY(bool displayAsConnected READ displayAsConnected NOTIFY displayAsConnectedChanged)
public:
    cQMLUserControl(const cControlData& ControlData, QObject* Parent = nullptr);
    ~cQMLUserControl() override;

    bool displayAsConnected() const { return mDisplayAsConnected; }
    bool IsControlConnected() const { return mControlConnected; }
    void SignalDeletion() { emit AboutToBeDeleted(); }

signals:
    void ToggleConnection();
    void ConnectionRequested();
    void DisconnectionRequested();
    void ConnectionChanged(bool ConnectedToExternalControl);
    void PositionChanged(float Position);
    void RequestShow();
    void RequestHide();
    void AboutToBeDeleted();
    void displayAsConnectedChanged(bool arg);

public slots:
    void ConnectedToExternalControl();
    void DisconnectedFromExternalControl();
    void DisplayAsConnectedToExternalControl();
    void DisplayAsDisconnectedFromExternalControl();
    void PublicToggleConnection();
    void PublicRequestConnection();
    void PublicRequestDisconnection();
    // Releases the control when attached, else attaches it; nothing
    // without a manager.
    void RequestToggleExternalControl(const char* ObjectName, UWORD ValueParameter,
                                      UWORD RangeParameter,
                                      cExternalControllerManagerBase::eControlType ControlType);

protected:
    bool mControlConnected = false;
    bool mDisplayAsConnected = false;
};

class cQMLContinuousControllerBackend : public cQMLUserControl
{
    Q_OBJECT
    Q_PROPERTY(double value READ Value WRITE setValue NOTIFY ValueChanged)
    Q_PROPERTY(int network_value READ networkValue WRITE SetNetworkValue NOTIFY
                   ValuePropertyChanged)
    Q_PROPERTY(double zeroValue READ zeroValue NOTIFY zeroValueChanged)
    Q_PROPERTY(UWORD range READ range NOTIFY rangeChanged)
public:
    cQMLContinuousControllerBackend(const char* Name, const cControlData& ControlData, UWORD Min,
                                    UWORD Max, bool LevelType);
    ~cQMLContinuousControllerBackend() override;

    // The position of the current raw value; 0.0 without a driver.
    double Value() const;
    int networkValue() const;
    // The position of raw value 0x8000 (0 dB as a gain); 0.0 without a driver.
    double zeroValue() const;
    UWORD range() const;

    void DestroyDriver();
    cQtSignalSlotContinuousControllerDriver* GetDriver() const { return mDriver; }

    void LinkRange(const char* Target, UWORD Parameter, UBYTE Remove);
    void Link(const char* Target, UWORD Parameter, UBYTE Remove, bool Bidirect);
    void ReverseLinkRange(const char* Target, UWORD Parameter, UBYTE Remove);
    void ReverseLink(const char* Target, UWORD Parameter, UBYTE Remove, bool Bidirect);

signals:
    void ValueChanged(float Value);
    void zeroValueChanged(double arg);
    void ValuePropertyChanged();
    void rangeChanged();

public slots:
    void requestToggleExternalControl();
    void setValue(double arg);
    void SetValue(double arg);
    void SetNetworkValue(int arg);
    void setRange(UWORD Min, UWORD Max, bool LevelType);
    // The highlight alone, for controls that cannot be attached (shown
    // while dragged).
    void requstDisplayAsConnectedToExternalControl();
    void requstDisplayAsDisconnectedFromExternalControl();

private:
    cQtSignalSlotContinuousControllerDriver* mDriver;
};

class cQMLListBoxBackend : public cQMLUserControl
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QQmlVariantListModel* descriptions READ descriptions CONSTANT)
    Q_PROPERTY(QString currentDescription READ currentDescription NOTIFY currentDescriptionChanged)
    Q_PROPERTY(int value READ value WRITE setValueInt NOTIFY valueChanged)
public:
    cQMLListBoxBackend(const char* Name, const QStringList& Descriptions,
                       const QList<UBYTE>& Values, const cControlData& ControlData,
                       QObject* Parent = nullptr);
    ~cQMLListBoxBackend() override;

    int currentIndex() const;
    QQmlVariantListModel* descriptions() const { return mDescriptions; }
    // The description of the current index; empty when the value is in no
    // entry, or (traced) when the index has no description.
    QString currentDescription() const;
    int value() const;
    void setValueInt(int arg) { setValue(UBYTE(arg)); }

    void AddItem(UBYTE Value, QString Description);
    void Clear();
    // (Target, Parameter) <-> the switch value, both ways.
    void Link(const char* Target, UWORD Parameter, UBYTE Remove, UBYTE Sync);
    cQtSignalSlotListBoxDriver* GetDriver() const { return mDriver; }

signals:
    void currentIndexChanged(int arg);
    void currentDescriptionChanged(QString arg);
    void valueChanged(UBYTE arg);

public slots:
    void requestToggleExternalControl();
    void requestDisconnectExternalControl();
    void setCurrentIndex(int arg);
    void setValue(UBYTE arg);

private slots:
    void driverValueChanged();

private:
    cQtSignalSlotListBoxDriver* mDriver;
    QQmlVariantListModel* mDescriptions;
};

// A URL parsed tolerantly from Latin-1 text; empty for null.
QUrl ResolveUrl(const char* Text);
QUrl ResolveUrl(QUrl Url);
