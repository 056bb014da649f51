/*
 * Mirrors the switch, LED and continuous controller settings of one controller slot on the
 * connected unit and exchanges them with it over parameter links. Choosing a slot takes down the
 * old links, resizes the record arrays from a layout table and links the new slot's object. A
 * record from the unit is located by its method number, stored, announced through a queued signal
 * and passed on to the links. A record set locally is stored first and then sent to the mirror's
 * own handle, so it leaves through the same entry point. mLock guards counts and records; the
 * dispatch lock guards links and the shared outgoing message, and is the outer one when both are
 * held.
 */
#include "controllers/cIPCUnitManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGridSelectionTabsBackend.h"
#include "cSystemBuilder.h"
#include "controllers/cCopyPasteSeekObject.h"
#include "controllers/cIPCStatusHub.h"
#include "shell/cSystemManager.h"

#include <QHostAddress>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace
{
// Counts and bases per type; bases are methods. A kind a type lacks has
// count 0 and base 0.
const cIPCUnitManager::sLayout LAYOUTS[] = {
    {"WC6 Manager %02d", 6, 19, 19, 12, 6, 4099, 4213, 4327, 4441, 4188, 4302, 4416, 4530},
    {"WC8 Manager %02d", 6, 23, 23, 8, 8, 4099, 4237, 4375, 4513, 4172, 4310, 4448, 4586},
    {"WC1 Manager %02d", 1, 0, 0, 2, 1, 0, 0, 0, 4099, 0, 0, 0, 4110},
    {"WCGPIO Manager %02d", 1, 8, 8, 0, 8, 4099, 4107, 4115, 0, 4114, 4122, 4130, 0},
    {"GPIO Manager", 1, 2, 2, 0, 2, 4099, 4101, 4103, 0, 4100, 4102, 4104, 0},
    {"level Sensing Soft Switch Manager", 1, 10, 10, 0, 10, 4099, 4109, 4119, 0, 4096, 4106, 4116, 0},
};

// True for the first four layout rows only, by a range test that relies on the order of the enum
// values. The other two types have no device name, no network settings and no slot copy, so
// callers use this to leave those steps out.
bool HasDevice(int type)
{
    return type >= nSystemManagerControllers::WC_6_TYPE && type <= nSystemManagerControllers::WC_GPIO_TYPE;
}

// What the user sees when a copy cannot go on.
void ReportCopyError(cSystemManager& manager, const QString& text)
{
    // Queued with the manager as context object: the dialog opens on the manager's own thread,
    // whichever thread reports the error, and the call is dropped if the manager is destroyed
    // first.
    QMetaObject::invokeMethod(
        &manager, [&manager, text] { manager.showMainDialog(text); }, Qt::QueuedConnection);
}
} // namespace

// The type value is the row number in LAYOUTS, so the rows must stay in the order of the enum. On
// an unknown type the caller's layout is left untouched.
bool cIPCUnitManager::LayoutOf(int type, sLayout& layout)
{
    if (type < 0 || type >= int(sizeof LAYOUTS / sizeof LAYOUTS[0]))
        return false;
    layout = LAYOUTS[type];
    return true;
}

// The display lists get their full length of null entries before CreateDisplays runs, and the
// signal connections are in place before the first slot is selected, because from then on linked
// messages can arrive.
cIPCUnitManager::cIPCUnitManager(cSystemManager& manager, const char* name, eControllerType type)
    : QObject(&manager)
    , cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
    , mManager(manager)
    , mManagerType(type)
{
    mSwitchDisplays.fill(nullptr, NUMBER_OF_SWITCH_DISPLAYS);
    mCCDisplays.fill(nullptr, NUMBER_OF_CC_DISPLAYS);
    CreateDisplays();

    // The four Internal pairs are queued because their signals can be emitted on the syscall
    // thread; the slots then run later on this object's own thread, outside the locks held at the
    // time of the emit.
    connect(this, &cIPCUnitManager::SwitchSettingChangedInternalSignal, this,
            &cIPCUnitManager::SwitchSettingChangedInternalSlot, Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::CCSettingChangedInternalSignal, this,
            &cIPCUnitManager::CCSettingChangedInternalSlot, Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::UnitNameChangedInternalSignal, this,
            &cIPCUnitManager::UnitNameChangedInternalSlot, Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::NetworkConfigChangedInternalSignal, this,
            &cIPCUnitManager::NetworkConfigChangedInternalSlot, Qt::QueuedConnection);

    // Starts on slot 0 of the given type, so that the arrays have their sizes and the links exist.
    // An unknown type is traced and leaves the mirror without a target.
    selectedSlotChanged(type, 0);

    // Decided once, from the type given at construction; a later change of type creates no copy
    // object. That is why gridItemChosen and gridItemsChosen test the pointer as well as the
    // current type.
    if (HasDevice(type)) {
        cSyscallPollLocker lock;
        mCopyPaste = new cCopyPasteSeekObject("SM Controller Copy Paste");
        cSystemManager* owner = &mManager;
        mCopyPaste->SetErrorReport([owner](const QString& text) { ReportCopyError(*owner, text); });
    }
}

cIPCUnitManager::~cIPCUnitManager()
{
    {
        // Unregistering and deleting the copy object happen under one hold of the dispatch lock,
        // so no message can be dispatched to either of them in between.
        cSyscallPollLocker lock;
        Unregister();
        delete mCopyPaste;
        mCopyPaste = nullptr;
    }
    ReleaseDisplays(false);
}

// The destructor runs later and repeats these steps. Setting mCopyPaste to null here is what keeps
// it from deleting the copy object a second time.
void cIPCUnitManager::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
        delete mCopyPaste;
        mCopyPaste = nullptr;
    }
    ReleaseDisplays(true);
    deleteLater();
}

void cIPCUnitManager::setNumberOfVisibleStrips(int strips)
{
    // The range is tested before the cast, as 65542 would otherwise wrap to 6 and be taken for a
    // valid count.
    if (strips < 0 || strips > 0xFFFF || UWORD(strips) == mNumberOfVisibleStrips)
        return;
    mNumberOfVisibleStrips = UWORD(strips);
    emit numberOfVisibleStripsChanged();
}

UWORD cIPCUnitManager::SwitchesPerLayer() const
{
    // The counts change together with the arrays in ResetRecords, so they are read under the same
    // mutex. A caller must not hold mLock already, as std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(mLock);
    return mSwitches;
}

UWORD cIPCUnitManager::LEDsPerLayer() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mLEDs;
}

UWORD cIPCUnitManager::ControlsPerLayer() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mControlCount;
}

// ---------------------------------------------------------------- retarget

void cIPCUnitManager::ResetRecords(const sLayout& layout)
{
    // The caller holds mLock. Counts, bases and arrays must change as one step, since bounds tests
    // against the counts protect the array accesses. Each array is flat, layer by layer: six
    // layers of 19 switches give 114 press records, and switch 3 of layer 2 is at 2 * 19 + 3 = 41.
    // Old records are dropped, not carried over to the new target.
    mTotalLayers = layout.mLayers;
    mNumberOfVisibleStrips = layout.mVisibleStrips;
    mSwitches = layout.mSwitches;
    mLEDs = layout.mLEDs;
    mControlCount = layout.mControls;
    mPressBase = layout.mPressBase;
    mReleaseBase = layout.mReleaseBase;
    mLEDBase = layout.mLEDBase;
    mControlBase = layout.mControlBase;
    mPress.assign(size_t(mTotalLayers) * mSwitches, cSoftControlSetting());
    mRelease.assign(size_t(mTotalLayers) * mSwitches, cSoftControlSetting());
    mLED.assign(size_t(mTotalLayers) * mLEDs, cSoftControlSetting());
    mControls.assign(size_t(mTotalLayers) * mControlCount, cIPCtlrContinuousControllerSetting());
}

// Points the mirror at another slot, possibly of another type with other array sizes. An unknown
// type is refused before anything changes, so the old target and its links stay.
void cIPCUnitManager::selectedSlotChanged(nSystemManagerControllers::eControllerType TargetManagerType,
                                          UWORD TargetManagerIndex)
{
    sLayout layout;
    if (!LayoutOf(int(TargetManagerType), layout)) {
        TRACE_ERR("Unknown Manager Type");
        return;
    }
    // The dispatch lock keeps the syscall thread out while the arrays are
    // swapped and the links change; mLock is taken inside it, as always.
    {
        cSyscallPollLocker dispatch;
        bool hadTarget;
        {
            // mLock is released again before CreateAssignments, which only needs the dispatch
            // lock. Zero layers means that no slot was selected so far and there are no links to
            // remove.
            std::lock_guard<std::mutex> guard(mLock);
            hadTarget = mTotalLayers > 0;
        }
        // Must come before the type and index are overwritten: the removal builds its paths and
        // method numbers from them, and they have to match those used when the links were made.
        if (hadTarget)
            CreateAssignments(1);
        {
            std::lock_guard<std::mutex> guard(mLock);
            mManagerType = TargetManagerType;
            mManagerIndex = TargetManagerIndex;
            ResetRecords(layout);
        }
        // Linked only after the arrays have their new sizes, so that an arriving record finds its
        // place.
        CreateAssignments(0);
    }
    // Signalled after both locks are released, so a receiver can call the getters, which take
    // mLock themselves. Layer 0 is chosen last because the layer shown before may not exist in the
    // new target, for example when going from six layers to one.
    emit totalLayersChanged();
    emit numberOfVisibleStripsChanged();
    emit SelectedUnitChanged();
    setLayerToConfigure(0);
}

bool cIPCUnitManager::UnitObjectPath(char* path, int size) const
{
    sLayout layout;
    if (!LayoutOf(int(mManagerType), layout)) {
        TRACE_ERR("Unknown Manager type");
        return false;
    }
    char objectName[64];
    // Slots count from 0 but object names from 1 with two digits: index 0 of the first type gives
    // "WC6 Manager 01". The two internal names hold no placeholder, so printf ignores the number
    // for them.
    std::snprintf(objectName, sizeof objectName, layout.mUnitObject, int(mManagerIndex) + 1);
    // SetConnectedUnitPath is given no buffer size, so a buffer shorter than PATH_SIZE is refused
    // before the call.
    if (size < cSystemManagerServices::PATH_SIZE)
        return false;
    mManager.SetConnectedUnitPath(path, objectName);
    return true;
}

// Same path as UnitObjectPath, but for any slot of the current type, as copying needs slots other
// than the selected one. The slot is not range checked here; the callers do that. An unknown type
// gives an empty string.
QString cIPCUnitManager::SlotPath(int slot) const
{
    sLayout layout;
    if (!LayoutOf(int(mManagerType), layout))
        return QString();
    char objectName[64];
    std::snprintf(objectName, sizeof objectName, layout.mUnitObject, slot + 1);
    char path[cSystemManagerServices::PATH_SIZE];
    mManager.SetConnectedUnitPath(path, objectName);
    return QString::fromLatin1(path);
}

// Makes the links to the current slot, or removes the same set when remove is not 0. Without a
// system builder nothing is linked.
void cIPCUnitManager::CreateAssignments(UBYTE remove)
{
    if (!gSystemBuilder)
        return;
    char unitPath[cSystemManagerServices::PATH_SIZE];
    if (!UnitObjectPath(unitPath, int(sizeof unitPath)))
        return;
    sLayout layout;
    // The result can be ignored, since UnitObjectPath has just succeeded with the same type.
    LayoutOf(int(mManagerType), layout);

    // The unit's object is the source and this mirror the destination. The two sides number the
    // same record differently, hence separate base values for each. A path that the command does
    // not accept skips that link only.
    auto link = [&](UWORD unitMethod, UWORD mirrorMethod) {
        sParameterLinkingCommand command;
        if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(GetName()))
            return;
        command.mSourceParameter = unitMethod;
        command.mDestinationParameter = mirrorMethod;
        command.mSync = true;
        command.mRemove = remove != 0;
        // A connection that ends while the links are made leaves an end
        // that is never found: traced and dropped so that the builder goes
        // on. Captures nothing, as the command may outlive the mirror.
        command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
            if (failed && !failed->mRemove)
                TRACE_ERR("Controller setting link \"%s\" to \"%s\" not made", failed->mSourcePath,
                          failed->mDestinationPath);
        };
        gSystemBuilder->AddLinkCommandToList(command, true);
    };

    cSyscallPollLocker dispatch;
    // Name and network settings have the same numbers on both sides, so no base is involved.
    if (HasDevice(int(mManagerType))) {
        link(PARAMETER_BASE + P_UNIT_NAME, PARAMETER_BASE + P_UNIT_NAME);
        link(PARAMETER_BASE + P_NETWORK, PARAMETER_BASE + P_NETWORK);
    }
    // One link per record, with the layers running on without gaps. The WC6 layout makes 114
    // press, 114 release, 114 LED and 72 control links, plus the two above: 416. A kind with count
    // 0 makes none.
    const int switches = layout.mLayers * layout.mSwitches;
    for (int n = 0; n < switches; ++n) {
        link(UWORD(layout.mUnitPressBase + n), UWORD(layout.mPressBase + n));
        link(UWORD(layout.mUnitReleaseBase + n), UWORD(layout.mReleaseBase + n));
    }
    for (int n = 0; n < layout.mLayers * layout.mLEDs; ++n)
        link(UWORD(layout.mUnitLEDBase + n), UWORD(layout.mLEDBase + n));
    for (int n = 0; n < layout.mLayers * layout.mControls; ++n)
        link(UWORD(layout.mUnitControlBase + n), UWORD(layout.mControlBase + n));
}

// ---------------------------------------------------------------- records

void cIPCUnitManager::SendToSelf(UWORD method, const cSoftControlSetting* soft,
                                 const cIPCtlrContinuousControllerSetting* cc)
{
    // Sends one record to this object's own handle; EntrypointMessage recognises it by source and
    // connection and only forwards it. The lock also covers mOut, which InformParameter reuses.
    // Exactly one of soft and cc must be given. While unregistered nothing is sent, though the
    // caller has already stored the record.
    cSyscallPollLocker dispatch;
    if (!IsRegistered())
        return;
    if (soft)
        soft->SetLengthAndPackMessage(mOut);
    else if (cc)
        cc->SetLengthAndPackMessage(mOut);
    mOut.mConnectionId = LOCAL_CONNECTION;
    mOut.mDestination = mHandle;
    mOut.mSource = mHandle;
    mOut.mMethod = method;
    SyscallSendMessage(mOut);
}

// Stores a press or release record and forwards it when it differs from the stored one. A press
// record can change the release and LED records of the same switch as well.
void cIPCUnitManager::SetSoftSwitchSetting(UWORD layer, UWORD switchIndex, bool press,
                                           const cSoftControlSetting& setting)
{
    cSoftControlSetting previous;
    bool changed = false;
    UWORD method = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (switchIndex >= mSwitches) {
            TRACE_ERR("Soft switch index %d greater than total number of soft switches %d", int(switchIndex),
                      int(mSwitches));
            return;
        }
        if (layer >= mTotalLayers) {
            TRACE_ERR("Soft switch layer %d greater than total number of layers %d", int(layer), int(mTotalLayers));
            return;
        }
        const size_t index = size_t(layer) * mSwitches + switchIndex;
        cSoftControlSetting& stored = press ? mPress[index] : mRelease[index];
        // Copied before the store, because the test for leaving the paging function further down
        // needs the replaced record.
        previous = stored;
        if (stored != setting) {
            stored = setting;
            changed = true;
            method = UWORD((press ? mPressBase : mReleaseBase) + index);
        }
    }
    // Called after mLock is released: SendToSelf takes the dispatch lock, and taking it inside
    // mLock would reverse the lock order and could deadlock against selectedSlotChanged.
    if (changed)
        SendToSelf(method, &setting, nullptr);
    // Signalled even when the record is unchanged. The last value tells the kind: 0 press, 1
    // release, 2 LED.
    emit SwitchSettingChangedInternalSignal(UBYTE(layer), switchIndex, press ? 0 : 1);
    if (!press)
        return;
    // A paging press owns the whole switch: no release, and its LED shows
    // the paging. Leaving paging frees the output of the GPIO types again.
    // A paging record that replaces another keeps the new one in the LED.
    if (setting.GetFunction() == cSoftControlSetting::PAGING) {
        // The nested call is for a release and returns before this block, so it goes no deeper.
        // Using the switch index for the LED works because each layout has as many LEDs as
        // switches.
        SetSoftSwitchSetting(layer, switchIndex, false, cSoftControlSetting());
        SetSoftLEDSetting(layer, switchIndex, setting);
    } else if (previous.GetFunction() == cSoftControlSetting::PAGING
               && (mManagerType == nSystemManagerControllers::WC_GPIO_TYPE
                   || mManagerType == nSystemManagerControllers::INTERNAL_GPIO_TYPE)) {
        SetSoftLEDSetting(layer, switchIndex, cSoftControlSetting());
    }
}

void cIPCUnitManager::SetSoftLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting)
{
    bool changed = false;
    UWORD method = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (led >= mLEDs) {
            TRACE_ERR("Soft LED index %d greater than total number of soft switches %d", int(led), int(mLEDs));
            return;
        }
        if (layer >= mTotalLayers) {
            TRACE_ERR("Soft LED layer %d greater than total number of layers %d", int(layer), int(mTotalLayers));
            return;
        }
        const size_t index = size_t(layer) * mLEDs + led;
        if (mLED[index] != setting) {
            mLED[index] = setting;
            changed = true;
            method = UWORD(mLEDBase + index);
        }
    }
    if (changed)
        SendToSelf(method, &setting, nullptr);
    emit SwitchSettingChangedInternalSignal(UBYTE(layer), led, 2);
}

void cIPCUnitManager::SetContinuousControllerSetting(UWORD layer, UWORD control,
                                                     const cIPCtlrContinuousControllerSetting& setting)
{
    UWORD method = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (control >= mControlCount) {
            TRACE_ERR("ContinuousCtlr index %d greater than total number of ContinuousCtlrs %d", int(control),
                      int(mControlCount));
            return;
        }
        if (layer >= mTotalLayers) {
            TRACE_ERR("ContinuousCtlr layer %d greater than total number of layers %d", int(layer),
                      int(mTotalLayers));
            return;
        }
        const size_t index = size_t(layer) * mControlCount + control;
        // An equal record ends here without a signal, unlike the switch and LED setters, which
        // signal in that case too.
        if (mControls[index] == setting)
            return;
        mControls[index] = setting;
        method = UWORD(mControlBase + index);
    }
    SendToSelf(method, nullptr, &setting);
    emit CCSettingChangedInternalSignal(UBYTE(layer), control);
}

// Hands out a copy, because a reference into the array would not survive a change of slot. When
// layer or index is out of range the result is false and out keeps its old value.
bool cIPCUnitManager::CopySoftSwitchSetting(UWORD layer, UWORD switchIndex, bool press,
                                            cSoftControlSetting& out) const
{
    std::lock_guard<std::mutex> guard(mLock);
    if (layer >= mTotalLayers || switchIndex >= mSwitches)
        return false;
    const size_t index = size_t(layer) * mSwitches + switchIndex;
    out = press ? mPress[index] : mRelease[index];
    return true;
}

bool cIPCUnitManager::CopySoftLEDSetting(UWORD layer, UWORD led, cSoftControlSetting& out) const
{
    std::lock_guard<std::mutex> guard(mLock);
    if (layer >= mTotalLayers || led >= mLEDs)
        return false;
    out = mLED[size_t(layer) * mLEDs + led];
    return true;
}

bool cIPCUnitManager::CopySoftContinuousControllerSetting(UWORD layer, UWORD control,
                                                          cIPCtlrContinuousControllerSetting& out) const
{
    std::lock_guard<std::mutex> guard(mLock);
    if (layer >= mTotalLayers || control >= mControlCount)
        return false;
    out = mControls[size_t(layer) * mControlCount + control];
    return true;
}

// For callers that need no error: an index out of range gives a default record, which looks the
// same as a setting that was never made.
cSoftControlSetting cIPCUnitManager::GetSoftSwitchSetting(UWORD layer, UWORD switchIndex, bool press) const
{
    cSoftControlSetting setting;
    CopySoftSwitchSetting(layer, switchIndex, press, setting);
    return setting;
}

cSoftControlSetting cIPCUnitManager::GetSoftLEDSetting(UWORD layer, UWORD led) const
{
    cSoftControlSetting setting;
    CopySoftLEDSetting(layer, led, setting);
    return setting;
}

cIPCtlrContinuousControllerSetting cIPCUnitManager::GetContinuousControllerSetting(UWORD layer, UWORD control) const
{
    cIPCtlrContinuousControllerSetting setting;
    CopySoftContinuousControllerSetting(layer, control, setting);
    return setting;
}

// Stores only: nothing is sent to the links and nothing is signalled, which is left to the caller.
// False means that layer or index does not exist in the current target.
bool cIPCUnitManager::NewSwitchSetting(UWORD layer, UWORD switchIndex, bool press, const cSoftControlSetting& setting)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (layer >= mTotalLayers || switchIndex >= mSwitches)
        return false;
    const size_t index = size_t(layer) * mSwitches + switchIndex;
    (press ? mPress[index] : mRelease[index]) = setting;
    return true;
}

bool cIPCUnitManager::NewLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (layer >= mTotalLayers || led >= mLEDs)
        return false;
    mLED[size_t(layer) * mLEDs + led] = setting;
    return true;
}

bool cIPCUnitManager::NewContinuousControllerSetting(UWORD layer, UWORD control,
                                                     const cIPCtlrContinuousControllerSetting& setting)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (layer >= mTotalLayers || control >= mControlCount)
        return false;
    mControls[size_t(layer) * mControlCount + control] = setting;
    return true;
}

// ---------------------------------------------------------------- unit messages

bool cIPCUnitManager::RecordOfMethod(UWORD method, eKind& kind, UWORD& layer, UWORD& index) const
{
    // The caller holds mLock, as bases and counts belong to the current target. The method's
    // offset from the base is split by the count per layer: with a press base of 4099 and 19
    // switches, method 4120 has offset 21, which is layer 1, switch 2.
    const struct {
        eKind mKind;
        UWORD mBase;
        UWORD mCount;
    } ranges[] = {{KIND_PRESS, mPressBase, mSwitches},
                  {KIND_RELEASE, mReleaseBase, mSwitches},
                  {KIND_LED, mLEDBase, mLEDs},
                  {KIND_CONTROL, mControlBase, mControlCount}};
    for (const auto& range : ranges) {
        const int size = int(mTotalLayers) * range.mCount;
        // Skipping count 0 prevents a division by zero below and ignores the base 0 of a missing
        // kind. The upper bound is computed as int so that it cannot wrap at 16 bits.
        if (range.mCount == 0 || method < range.mBase || int(method) >= int(range.mBase) + size)
            continue;
        kind = range.mKind;
        layer = UWORD((method - range.mBase) / range.mCount);
        index = UWORD((method - range.mBase) % range.mCount);
        return true;
    }
    return false;
}

void cIPCUnitManager::EntrypointMessage(cTBNetMessage& message)
{
    // One flag byte, then three four-byte values at offsets 1, 5 and 9, the order in which
    // updateUnitConfig writes them. Neither these settings nor the name below are passed on to the
    // links.
    if (message.mMethod == PARAMETER_BASE + P_NETWORK) {
        if (!message.HasBytes(0, NETWORK_SETTINGS_LENGTH)) {
            TRACE_ERR("Network settings of %d bytes refused", int(message.GetLength()));
            return;
        }
        emit NetworkConfigChangedInternalSignal(message.GetDataBufferUBYTE(0) != 0, message.GetDataBufferULONG(1),
                                                message.GetDataBufferULONG(5), message.GetDataBufferULONG(9));
        return;
    }
    if (message.mMethod == PARAMETER_BASE + P_UNIT_NAME) {
        // Up to the first NUL, never past the payload.
        const char* text = reinterpret_cast<const char*>(message.GetDataBuffer());
        // A missing buffer counts as length 0 and gives an empty name.
        const int length = text ? int(strnlen(text, message.GetLength())) : 0;
        emit UnitNameChangedInternalSignal(QString::fromLatin1(text, length));
        return;
    }

    eKind kind = KIND_PRESS;
    UWORD layer = 0;
    UWORD index = 0;
    bool stored = false;
    bool isRecord = false;
    {
        // Layer and index are found here but used under a second hold of mLock. They stay valid in
        // between because a change of target needs the dispatch lock, which keeps message handling
        // out.
        std::lock_guard<std::mutex> guard(mLock);
        isRecord = RecordOfMethod(message.mMethod, kind, layer, index);
    }
    if (!isRecord) {
        // Not a record of the current target: the net object's own
        // handling (an unused parameter, or a system method).
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (message.mSource == mHandle && message.mConnectionId == LOCAL_CONNECTION) {
        // A record this mirror sent itself: stored and signalled when it
        // was set, it only goes on to the links. Storing it again here
        // would put back an older record over one set since.
        InformOtherObjects(message);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        int position = 0;
        if (kind == KIND_CONTROL) {
            cIPCtlrContinuousControllerSetting record;
            // Parsed into a local record first, so a malformed message leaves the stored one as it
            // was. It is then neither signalled nor forwarded.
            if (record.FromMessage(message, position)) {
                mControls[size_t(layer) * mControlCount + index] = record;
                stored = true;
            }
        } else {
            cSoftControlSetting record;
            if (record.FromMessage(message, position)) {
                // The row length depends on the kind: LED records step by the LED count, press and
                // release records by the switch count.
                const size_t at = size_t(layer) * (kind == KIND_LED ? mLEDs : mSwitches) + index;
                (kind == KIND_PRESS ? mPress : kind == KIND_RELEASE ? mRelease : mLED)[at] = record;
                stored = true;
            }
        }
    }
    if (!stored) {
        TRACE_ERR("Controller setting record of %d bytes on method %d refused", int(message.GetLength()),
                  int(message.mMethod));
        return;
    }
    if (kind == KIND_CONTROL)
        emit CCSettingChangedInternalSignal(UBYTE(layer), index);
    else
        emit SwitchSettingChangedInternalSignal(UBYTE(layer), index, int(kind));
    InformOtherObjects(message);
}

// Only takes over the value. Calling InformParameter from here would send the unit's own name back
// to it.
void cIPCUnitManager::UnitNameChangedInternalSlot(QString Name)
{
    mAssignedUnitName = Name;
    emit unitConfigChanged();
}

void cIPCUnitManager::NetworkConfigChangedInternalSlot(bool DHCPEnabled, ULONG Address, ULONG Subnet, ULONG Gateway)
{
    mAssignedUnitDHCPEnabled = DHCPEnabled;
    mAssignedUnitIPAddress = QHostAddress(quint32(Address)).toString();
    mAssignedUnitSubnet = QHostAddress(quint32(Subnet)).toString();
    mAssignedUnitGateway = QHostAddress(quint32(Gateway)).toString();
    emit unitConfigChanged();
}

// ---------------------------------------------------------------- device settings

void cIPCUnitManager::InformParameter(UWORD parameter, const QByteArray& payload)
{
    // Passes a device setting straight to the linked objects, without the detour through
    // EntrypointMessage that SendToSelf takes. The payload must fit a 16-bit length; the name is
    // cut and the network block is fixed, so both callers keep to that.
    cSyscallPollLocker dispatch;
    if (!IsRegistered())
        return;
    mOut.SetLength(UWORD(payload.size()));
    // The buffer is fetched after SetLength, when it has the needed size. An empty payload skips
    // the copy, as its buffer pointer may be null.
    if (!payload.isEmpty())
        std::memcpy(mOut.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    mOut.mConnectionId = INVALID_CONNECTION;
    mOut.mDestination = INVALID_HANDLE;
    mOut.mSource = mHandle;
    mOut.mMethod = UWORD(PARAMETER_BASE + parameter);
    InformOtherObjects(mOut);
}

// Takes what the user entered and sends only the part that changed. The members are updated at
// once, without waiting for an answer from the unit.
void cIPCUnitManager::updateUnitConfig(QString UnitName, bool DHCPEnabled, QString IPAddress, QString Subnet,
                                       QString Gateway)
{
    if (UnitName != mAssignedUnitName) {
        mAssignedUnitName = UnitName;
        // Converted to Latin-1 before cutting, so that the limit counts bytes. The NUL is part of
        // the payload: a four-letter name goes as five bytes.
        QByteArray text = UnitName.toLatin1().left(MAX_NAME_LENGTH);
        text.append('\0');
        InformParameter(P_UNIT_NAME, text);
    }
    // The four network values travel as one block, so a change in one resends them all. The
    // comparison is by text, so the same address written differently also counts as a change.
    if (DHCPEnabled != mAssignedUnitDHCPEnabled || IPAddress != mAssignedUnitIPAddress
        || Subnet != mAssignedUnitSubnet || Gateway != mAssignedUnitGateway) {
        mAssignedUnitDHCPEnabled = DHCPEnabled;
        mAssignedUnitIPAddress = IPAddress;
        mAssignedUnitSubnet = Subnet;
        mAssignedUnitGateway = Gateway;
        // A text that is no IPv4 address goes as 0.0.0.0.
        auto toWord = [](const QString& text) {
            bool ok = false;
            const quint32 value = QHostAddress(text).toIPv4Address(&ok);
            return ok ? value : 0u;
        };
        // A message object serves as scratch space, so that its setters lay out the values the way
        // the getters in EntrypointMessage read them.
        cTBNetMessage settings(NETWORK_SETTINGS_LENGTH);
        settings.SetDataBufferUBYTE(DHCPEnabled ? 1 : 0, 0);
        settings.SetDataBufferULONG(toWord(IPAddress), 1);
        settings.SetDataBufferULONG(toWord(Subnet), 5);
        settings.SetDataBufferULONG(toWord(Gateway), 9);
        InformParameter(P_NETWORK, QByteArray(reinterpret_cast<const char*>(settings.GetDataBuffer()),
                                              NETWORK_SETTINGS_LENGTH));
    }
    emit unitConfigChanged();
}

// ---------------------------------------------------------------- copy and paste

cGridSelectionTabsBackend* cIPCUnitManager::createIPSlotManagerGridSelection(bool CopyFrom)
{
    // CopyFrom means that the current slot is the source: several destinations may then be picked,
    // and otherwise one source slot. Types without a device show a single entry.
    const int slotCount = HasDevice(int(mManagerType)) ? cIPCStatusHub::SlotsOf(int(mManagerType)) : 1;
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, 0,
        CopyFrom ? cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM
                 : cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
        CopyFrom ? QStringLiteral("Copy Settings To Unit Manager Slots")
                 : QStringLiteral("Copy Settings From Unit Manager Slot"),
        this, 0, QString(), false, -1, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QString(), 5, 150, 30, QString(), true);
    // Labels count from 1, while the parameter handed back is the slot from 0. The current slot is
    // listed but marked differently, as it cannot be copied onto itself.
    for (int slot = 0; slot < slotCount; ++slot)
        grid->AddItem(QString::number(slot + 1), false, slot != int(mManagerIndex), false, true, slot, 0, 10);
    return tabs;
}

// Copies from the chosen slot into the current one. The slot is checked again here, since the
// target can change while the grid is open.
void cIPCUnitManager::gridItemChosen(int GridType, int Param, int)
{
    Q_UNUSED(GridType);
    if (!HasDevice(int(mManagerType)) || !mCopyPaste) {
        TRACE_ERR("Copy Not Availble for Manager type %d", int(mManagerType));
        return;
    }
    if (Param < 0 || Param >= cIPCStatusHub::SlotsOf(int(mManagerType)) || Param == int(mManagerIndex))
        return;
    // Both byte arrays are named locals, so the pointers passed to StartCopyPaste stay valid
    // during the call.
    const QByteArray source = SlotPath(Param).toLatin1();
    const QByteArray destination = SlotPath(int(mManagerIndex)).toLatin1();
    cSyscallPollLocker dispatch;
    mCopyPaste->StartCopyPaste(source.constData(), destination.constData());
}

// Copies the current slot to each chosen one. Invalid slots and the current slot are dropped
// without an error: with slot 2 current, a choice of 0, 2 and 5 leaves the objects numbered 01 and
// 06. If none remains, no copy starts.
void cIPCUnitManager::gridItemsChosen(int GridType, QList<int> Params)
{
    Q_UNUSED(GridType);
    if (!HasDevice(int(mManagerType)) || !mCopyPaste) {
        TRACE_ERR("Copy Not Availble for Manager type %d", int(mManagerType));
        return;
    }
    QStringList destinations;
    for (int slot : Params)
        if (slot >= 0 && slot < cIPCStatusHub::SlotsOf(int(mManagerType)) && slot != int(mManagerIndex))
            destinations << SlotPath(slot);
    if (destinations.isEmpty())
        return;
    const QByteArray source = SlotPath(int(mManagerIndex)).toLatin1();
    cSyscallPollLocker dispatch;
    mCopyPaste->StartCopyPaste(source.constData(), destinations);
}
