#pragma once
// A controller slot mirror ("SM IPC Unit Manager" of the status hub, "SM
// Internal GPIO Manager" of the manager object): the press, release, LED
// and continuous-control settings of every layer of one controller on the
// unit, plus the name and network settings of the device assigned to the
// slot. Each of its 465 parameters is linked both ways, with Sync, to the
// parameter of the unit object that owns the same record; a retarget
// removes every old link before it queues the new ones.
//
// Parameters (method 0x1000 + index): 0 device name (Latin-1, NUL, length
// characters + 1); 1 network settings (13 bytes: DHCP byte, then address,
// subnet and gateway as big-endian ULONGs); 2 unused; then from the type's
// bases the records of layer y, item i at base + y x count + i (soft-control
// records for press, release and LED, 12-byte continuous-control records).
//
// Threads: the invokables and the Set... operations run on the GUI thread;
// EntrypointMessage runs on the syscall thread. mLock guards the counts,
// bases and record arrays and is a leaf: it is never held while sending,
// informing, emitting or taking the dispatch lock. An edit reaches the unit
// by a message the mirror sends itself, so the inform to the unit runs on
// the syscall thread. Values for QML reach the GUI thread only through the
// four queued ...InternalSignal/...InternalSlot pairs.
//
// The item displays, the setting editors and the texts of the slot editor
// live in cIPCUnitManagerDisplay.cpp.

#include "TBNetTypes.h"
#include "cIPCtlrContinuousControllerSetting.h"
#include "cNetObject.h"
#include "cSoftControlSetting.h"
#include "controllers/nSystemManagerControllers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <mutex>
#include <vector>

class cSystemManager;
class cCopyPasteSeekObject;
class cGridSelectionTabsBackend;
class cIPCItemDisplay;
class cIPCSoftControlSettingBackend;
class cIPCContinuousControlSettingBackend;

class cIPCUnitManager : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(int totalLayers READ totalLayers NOTIFY totalLayersChanged)
    Q_PROPERTY(int numberOfVisibleStrips READ numberOfVisibleStrips WRITE setNumberOfVisibleStrips NOTIFY
                   numberOfVisibleStripsChanged)
    // The type and slot the mirror is targeted at (read-only; change them
    // with selectedSlotChanged).
    Q_PROPERTY(int managerType READ managerType NOTIFY SelectedUnitChanged)
    Q_PROPERTY(int managerIndex READ managerIndex NOTIFY SelectedUnitChanged)
    Q_PROPERTY(QString assignedUnitName READ assignedUnitName NOTIFY unitConfigChanged)
    Q_PROPERTY(bool assignedUnitDHCPEnabled READ assignedUnitDHCPEnabled NOTIFY unitConfigChanged)
    Q_PROPERTY(QString assignedUnitIPAddress READ assignedUnitIPAddress NOTIFY unitConfigChanged)
    Q_PROPERTY(QString assignedUnitSubnet READ assignedUnitSubnet NOTIFY unitConfigChanged)
    Q_PROPERTY(QString assignedUnitGateway READ assignedUnitGateway NOTIFY unitConfigChanged)
    // Slot editor (cIPCUnitManagerDisplay.cpp).
    Q_PROPERTY(int layerBeingConfigured READ layerBeingConfigured NOTIFY layerBeingConfiguredChanged)
    Q_PROPERTY(cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredPress READ
                   softControlSettingBeingConfiguredPress NOTIFY softControlSettingBeingConfiguredPressChanged)
    Q_PROPERTY(cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredRelease READ
                   softControlSettingBeingConfiguredRelease NOTIFY softControlSettingBeingConfiguredReleaseChanged)
    Q_PROPERTY(cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredLED READ
                   softControlSettingBeingConfiguredLED NOTIFY softControlSettingBeingConfiguredLEDChanged)
    Q_PROPERTY(cIPCContinuousControlSettingBackend* continuousControlSettingBeingConfigured READ
                   continuousControlSettingBeingConfigured NOTIFY continuousControlSettingBeingConfiguredChanged)

public:
    using eControllerType = nSystemManagerControllers::eControllerType;

    static constexpr UWORD NUMBER_OF_PARAMETERS = 465;
    static constexpr UWORD P_UNIT_NAME = 0;
    static constexpr UWORD P_NETWORK = 1;
    static constexpr int NETWORK_SETTINGS_LENGTH = 13;
    static constexpr int MAX_NAME_LENGTH = 16;
    // Item displays: the most switches of all layers of one type (6 x 23)
    // and the most controls of one layer.
    static constexpr int NUMBER_OF_SWITCH_DISPLAYS = 138;
    static constexpr int NUMBER_OF_CC_DISPLAYS = 16;

    // Counts and bases of one type; a base is a method (0x1000 + index).
    // A kind the type lacks has count 0 and base 0.
    struct sLayout {
        const char* mUnitObject; // "%02d" is the slot + 1
        UWORD mLayers;
        UWORD mSwitches;
        UWORD mLEDs;
        UWORD mControls;
        UWORD mVisibleStrips;
        UWORD mPressBase, mReleaseBase, mLEDBase, mControlBase;
        UWORD mUnitPressBase, mUnitReleaseBase, mUnitLEDBase, mUnitControlBase;
    };
    // False for a type above 5.
    static bool LayoutOf(int type, sLayout& layout);

    cIPCUnitManager(cSystemManager& manager, const char* name, eControllerType type);
    ~cIPCUnitManager() override;

    // ------------------------------------------------------------ QML
    int totalLayers() const { return mTotalLayers; }
    int numberOfVisibleStrips() const { return mNumberOfVisibleStrips; }
    void setNumberOfVisibleStrips(int strips);
    int managerType() const { return int(mManagerType); }
    int managerIndex() const { return int(mManagerIndex); }
    QString assignedUnitName() const { return mAssignedUnitName; }
    bool assignedUnitDHCPEnabled() const { return mAssignedUnitDHCPEnabled; }
    QString assignedUnitIPAddress() const { return mAssignedUnitIPAddress; }
    QString assignedUnitSubnet() const { return mAssignedUnitSubnet; }
    QString assignedUnitGateway() const { return mAssignedUnitGateway; }

    // Retargets the mirror: old links removed, arrays reset to default
    // records, new links queued (their Sync answers fill the arrays), then
    // layer 0 is shown.
    Q_INVOKABLE void selectedSlotChanged(nSystemManagerControllers::eControllerType TargetManagerType,
                                         UWORD TargetManagerIndex);
    // Sends what differs to the assigned device through the unit's manager.
    Q_INVOKABLE void updateUnitConfig(QString UnitName, bool DHCPEnabled, QString IPAddress, QString Subnet,
                                      QString Gateway);
    // Copying between slots of types 0-3: the grid of slots and its results.
    // The flag's name reads backwards; the pages call it this way:
    // true gives "Copy To" (several slots, gridItemsChosen), false "Copy
    // From" (one slot, gridItemChosen).
    Q_INVOKABLE cGridSelectionTabsBackend* createIPSlotManagerGridSelection(bool CopyFrom);
    Q_INVOKABLE void gridItemChosen(int GridType, int Param, int);
    Q_INVOKABLE void gridItemsChosen(int GridType, QList<int> Params);

    // ------------------------------------------------------------ records
    // Store an edit (GUI thread): a changed record is stored and sent to the
    // unit; the display is refreshed in any case. An index beyond the
    // type's counts is traced and ignored.
    void SetSoftSwitchSetting(UWORD layer, UWORD switchIndex, bool press, const cSoftControlSetting& setting);
    void SetSoftLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting);
    void SetContinuousControllerSetting(UWORD layer, UWORD control,
                                        const cIPCtlrContinuousControllerSetting& setting);
    // Copy one stored record out under the lock; false (out untouched) when
    // the layer or index is outside the counts.
    bool CopySoftSwitchSetting(UWORD layer, UWORD switchIndex, bool press, cSoftControlSetting& out) const;
    bool CopySoftLEDSetting(UWORD layer, UWORD led, cSoftControlSetting& out) const;
    bool CopySoftContinuousControllerSetting(UWORD layer, UWORD control,
                                             cIPCtlrContinuousControllerSetting& out) const;
    // The stored record, or a default record outside the counts.
    cSoftControlSetting GetSoftSwitchSetting(UWORD layer, UWORD switchIndex, bool press) const;
    cSoftControlSetting GetSoftLEDSetting(UWORD layer, UWORD led) const;
    cIPCtlrContinuousControllerSetting GetContinuousControllerSetting(UWORD layer, UWORD control) const;
    // Overwrite one stored record without sending anything; false outside
    // the counts.
    bool NewSwitchSetting(UWORD layer, UWORD switchIndex, bool press, const cSoftControlSetting& setting);
    bool NewLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting);
    bool NewContinuousControllerSetting(UWORD layer, UWORD control,
                                        const cIPCtlrContinuousControllerSetting& setting);

    eControllerType ManagerType() const { return mManagerType; }
    UWORD ManagerIndex() const { return mManagerIndex; }
    UWORD SwitchesPerLayer() const;
    UWORD LEDsPerLayer() const;
    UWORD ControlsPerLayer() const;
    // The copy object (types 0-3 at construction), or none.
    cCopyPasteSeekObject* CopyPaste() const { return mCopyPaste; }

    void EntrypointMessage(cTBNetMessage& message) override;
    // Queues (remove 0) or removes (remove 1) the links to the unit object.
    void CreateAssignments(UBYTE remove);
    void UnregisterAndDeleteLater();

    // ------------------------------------------------------------ slot editor
    // (cIPCUnitManagerDisplay.cpp)
    int layerBeingConfigured() const { return int(mLayerBeingConfigured); }
    cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredPress() const { return mPressEditor; }
    cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredRelease() const { return mReleaseEditor; }
    cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredLED() const { return mLEDEditor; }
    cIPCContinuousControlSettingBackend* continuousControlSettingBeingConfigured() const;

    Q_INVOKABLE cIPCItemDisplay* getSwitchItemDisplay(int SwitchIndex, int Position);
    Q_INVOKABLE cIPCItemDisplay* getCCItemDisplay(int StripIndex, int Position);
    Q_INVOKABLE void setLayerToConfigure(int Layer);
    Q_INVOKABLE void setSoftControlBeingConfigured(int SwitchIndex, int Position);
    Q_INVOKABLE void setContinuousControlBeingConfigured(int StripIndex, int Position);
    Q_INVOKABLE void disableControlBeingConfigured();

    void ApplySoftControlSettingBeingConfigured(cIPCSoftControlSettingBackend* editor);
    void ApplyContinuousControlSettingBeingConfigured();
    QString SettingDisplayText(const cSoftControlSetting& setting, bool led) const;
    void GetSwitchDisplayText(int switchIndex, QString& text, QString& altText);
    QString CCDisplayText(int control);
    // Index within a layer of a switch (index, position) or a control
    // (strip, position) on the page; -1 when it maps outside the counts.
    int SwitchIndexOf(int index, int position) const;
    int ControlIndexOf(int strip, int position) const;

public Q_SLOTS:
    void SwitchSettingChangedInternalSlot(UBYTE LayerIndex, UWORD SwitchIndex, int ControlMode);
    void CCSettingChangedInternalSlot(UBYTE LayerIndex, UWORD CCIndex);
    void UnitNameChangedInternalSlot(QString Name);
    void NetworkConfigChangedInternalSlot(bool DHCPEnabled, ULONG Address, ULONG Subnet, ULONG Gateway);

Q_SIGNALS:
    void totalLayersChanged();
    void numberOfVisibleStripsChanged();
    void unitConfigChanged();
    void SelectedUnitChanged();
    void layerBeingConfiguredChanged();
    void softControlSettingBeingConfiguredPressChanged();
    void softControlSettingBeingConfiguredReleaseChanged();
    void softControlSettingBeingConfiguredLEDChanged();
    void continuousControlSettingBeingConfiguredChanged();

    void SwitchSettingChangedInternalSignal(UBYTE LayerIndex, UWORD SwitchIndex, int ControlMode);
    void CCSettingChangedInternalSignal(UBYTE LayerIndex, UWORD CCIndex);
    void UnitNameChangedInternalSignal(QString Name);
    void NetworkConfigChangedInternalSignal(bool DHCPEnabled, ULONG Address, ULONG Subnet, ULONG Gateway);

private:
    // Record kinds, in the order their ranges are matched.
    enum eKind { KIND_PRESS = 0, KIND_RELEASE = 1, KIND_LED = 2, KIND_CONTROL = 3 };

    // Under mLock: which kind, layer and index a method addresses.
    bool RecordOfMethod(UWORD method, eKind& kind, UWORD& layer, UWORD& index) const;
    // Sends a record to the mirror itself (GUI thread; takes the dispatch
    // lock) so that the syscall thread informs the unit.
    void SendToSelf(UWORD method, const cSoftControlSetting* soft, const cIPCtlrContinuousControllerSetting* cc);
    void InformParameter(UWORD parameter, const QByteArray& payload);
    void ResetRecords(const sLayout& layout);
    bool UnitObjectPath(char* path, int size) const;
    QString SlotPath(int slot) const;

    // Slot editor hooks (cIPCUnitManagerDisplay.cpp): make the item
    // displays and the continuous-control editor (construction), and let go
    // of displays and editors (deferred at UnregisterAndDeleteLater, at once
    // in the destructor; a second call does nothing).
    void CreateDisplays();
    void ReleaseDisplays(bool deferred);

    cSystemManager& mManager;
    eControllerType mManagerType;
    UWORD mManagerIndex = 0;
    mutable std::mutex mLock;
    std::vector<cSoftControlSetting> mPress;
    std::vector<cSoftControlSetting> mRelease;
    std::vector<cSoftControlSetting> mLED;
    std::vector<cIPCtlrContinuousControllerSetting> mControls;
    UWORD mLayerBeingConfigured = 0;
    UWORD mTotalLayers = 0;
    UWORD mNumberOfVisibleStrips = 0;
    UWORD mSwitches = 0;
    UWORD mLEDs = 0;
    UWORD mControlCount = 0;
    UWORD mPressBase = 0;
    UWORD mReleaseBase = 0;
    UWORD mLEDBase = 0;
    UWORD mControlBase = 0;
    // Slot editor state (owned by the display part).
    QVector<cIPCItemDisplay*> mSwitchDisplays;
    QVector<cIPCItemDisplay*> mCCDisplays;
    cIPCSoftControlSettingBackend* mPressEditor = nullptr;
    cIPCSoftControlSettingBackend* mReleaseEditor = nullptr;
    cIPCSoftControlSettingBackend* mLEDEditor = nullptr;
    cIPCContinuousControlSettingBackend* mCCEditor = nullptr;
    QString mAssignedUnitName;
    bool mAssignedUnitDHCPEnabled = false;
    QString mAssignedUnitIPAddress;
    QString mAssignedUnitSubnet;
    QString mAssignedUnitGateway;
    cCopyPasteSeekObject* mCopyPaste = nullptr;
    int mSwitchBeingConfigured = -1;
    int mControlBeingConfigured = -1;
    // Spare state of the display part, which it makes and frees itself.
    struct sDisplayState;
    sDisplayState* mDisplayState = nullptr;
    cTBNetMessage mOut;
};
