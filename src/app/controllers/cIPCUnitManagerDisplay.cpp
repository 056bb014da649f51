// The slot editor's side of the slot mirror: item displays and their texts,
// the layer being configured, the control being configured with its setting
// editors, and turning an editor's values into a stored record.
//
// Threads: GUI thread only. Records are copied out through the mirror's
// accessors, which take its mutex; no lock is held here while a signal is
// emitted or an editor is touched.

#include "controllers/cIPCUnitManager.h"

#include "TBNetTrace.h"
#include "controllers/cIPCContinuousControlSettingBackend.h"
#include "controllers/cIPCItemDisplay.h"
#include "controllers/cIPCSoftControlSettingBackend.h"

namespace {
constexpr int SWITCH_DISPLAYS = 138;
constexpr int CONTROL_DISPLAYS = 16;
using nSystemManagerControllers::eControllerType;
} // namespace

struct cIPCUnitManager::sDisplayState {
};

// Fills both display arrays and makes the one continuous-control editor, which is reused for every
// control chosen later. The three soft-control editors are not made here;
// setSoftControlBeingConfigured makes new ones for each selection.
void cIPCUnitManager::CreateDisplays()
{
    mSwitchDisplays.resize(SWITCH_DISPLAYS);
    mCCDisplays.resize(CONTROL_DISPLAYS);
    for (int i = 0; i < SWITCH_DISPLAYS; ++i)
        mSwitchDisplays[i] = new cIPCItemDisplay(this);
    for (int i = 0; i < CONTROL_DISPLAYS; ++i)
        mCCDisplays[i] = new cIPCItemDisplay(this);
    mCCEditor = new cIPCContinuousControlSettingBackend(mManager, *this);
}

void cIPCUnitManager::ReleaseDisplays(bool deferred)
{
    // The parameter is a reference to a QObject pointer, which a cIPCItemDisplay pointer cannot
    // bind to, so callers pass a local copy. The null written at the end clears only that copy;
    // each member has to be cleared by the caller as well.
    const auto release = [deferred](QObject*& object) {
        if (!object)
            return;
        // With deleteLater the object lives until control returns to the event loop, so code still
        // running on it can finish. The immediate delete suits the destructor, after which no
        // deferred clean-up should be relied on.
        if (deferred)
            object->deleteLater();
        else
            delete object;
        object = nullptr;
    };
    for (auto& display : mSwitchDisplays) {
        QObject* object = display;
        release(object);
        // Clearing the element makes a second call skip it, and lets the null tests in
        // setLayerToConfigure and the change slots pass over it.
        display = nullptr;
    }
    for (auto& display : mCCDisplays) {
        QObject* object = display;
        release(object);
        display = nullptr;
    }
    QObject* press = mPressEditor;
    QObject* releaseEditor = mReleaseEditor;
    QObject* led = mLEDEditor;
    QObject* cc = mCCEditor;
    release(press);
    release(releaseEditor);
    release(led);
    release(cc);
    mPressEditor = nullptr;
    mReleaseEditor = nullptr;
    mLEDEditor = nullptr;
    mCCEditor = nullptr;
    delete mDisplayState;
    mDisplayState = nullptr;
}

cIPCContinuousControlSettingBackend* cIPCUnitManager::continuousControlSettingBeingConfigured() const
{
    // The editor object outlives each selection, so its existence says nothing about a control
    // being chosen. It is reported only while it holds an index of 0 or more; otherwise readers of
    // the property get null.
    return mCCEditor && mCCEditor->ccIndex() >= 0 ? mCCEditor : nullptr;
}

int cIPCUnitManager::SwitchIndexOf(int index, int position) const
{
    // The page's pair is mapped by controller type first, and only the result is checked against
    // the current count. With 23 switches per layer, 22 is the last index accepted and 23 gives
    // -1.
    const int mapped = nIPCItemDisplayText::SwitchIndexFor(ManagerType(), index, position);
    if (mapped < 0 || mapped >= SwitchesPerLayer())
        return -1;
    return mapped;
}

int cIPCUnitManager::ControlIndexOf(int strip, int position) const
{
    const int mapped = nIPCItemDisplayText::ControlIndexFor(ManagerType(), strip, position);
    if (mapped < 0 || mapped >= ControlsPerLayer())
        return -1;
    return mapped;
}

cIPCItemDisplay* cIPCUnitManager::getSwitchItemDisplay(int SwitchIndex, int Position)
{
    // The limit here is the number of displays, not the switches of the current type as in
    // SwitchIndexOf. A display can therefore be fetched for an index the current type lacks; 137
    // is the last one that exists.
    const int mapped = nIPCItemDisplayText::SwitchIndexFor(ManagerType(), SwitchIndex, Position);
    if (mapped < 0 || mapped >= mSwitchDisplays.size()) {
        TRACE_ERR("Switch %d position %d has no display", SwitchIndex, Position);
        return nullptr;
    }
    return mSwitchDisplays.at(mapped);
}

cIPCItemDisplay* cIPCUnitManager::getCCItemDisplay(int StripIndex, int Position)
{
    const int mapped = nIPCItemDisplayText::ControlIndexFor(ManagerType(), StripIndex, Position);
    if (mapped < 0 || mapped >= mCCDisplays.size()) {
        TRACE_ERR("Control strip %d position %d has no display", StripIndex, Position);
        return nullptr;
    }
    return mCCDisplays.at(mapped);
}

QString cIPCUnitManager::SettingDisplayText(const cSoftControlSetting& setting, bool led) const
{
    return nIPCItemDisplayText::SettingDisplayText(setting, led);
}

void cIPCUnitManager::GetSwitchDisplayText(int switchIndex, QString& text, QString& altText)
{
    // Outside the counts the accessors give default records.
    const UWORD layer = mLayerBeingConfigured;
    // The three records are copied one by one, each under its own short lock, so a change arriving
    // in between can show in one and not in another. That change also brings its own signal, which
    // refreshes the text again.
    const cSoftControlSetting press = GetSoftSwitchSetting(layer, static_cast<UWORD>(switchIndex), true);
    const cSoftControlSetting release = GetSoftSwitchSetting(layer, static_cast<UWORD>(switchIndex), false);
    const cSoftControlSetting led = GetSoftLEDSetting(layer, static_cast<UWORD>(switchIndex));
    nIPCItemDisplayText::SwitchDisplayTexts(ManagerType(), press, release, led, text, altText);
}

QString cIPCUnitManager::CCDisplayText(int control)
{
    return nIPCItemDisplayText::CCDisplayText(
        GetContinuousControllerSetting(mLayerBeingConfigured, static_cast<UWORD>(control)));
}

void cIPCUnitManager::setLayerToConfigure(int Layer)
{
    // The check keeps the cast to UWORD exact: 65536 would otherwise become layer 0. A layer
    // beyond the type's count is not refused; its records read as defaults.
    if (Layer < 0 || Layer > 0xFFFF) {
        TRACE_ERR("Layer %d out of range", Layer);
        return;
    }
    // Stored before the loops because GetSwitchDisplayText and CCDisplayText take their layer from
    // this member, not from an argument.
    mLayerBeingConfigured = static_cast<UWORD>(Layer);
    emit layerBeingConfiguredChanged();
    // The smaller count limits the loop. A type with 23 switches per layer refreshes displays 0 to
    // 22 of the 138 and leaves the texts of the others as they were.
    const int switches = qMin<int>(SwitchesPerLayer(), mSwitchDisplays.size());
    for (int s = 0; s < switches; ++s) {
        cIPCItemDisplay* display = mSwitchDisplays.at(s);
        if (!display)
            continue;
        QString text;
        QString altText;
        GetSwitchDisplayText(s, text, altText);
        display->SetTexts(text, altText);
        emit display->textChanged();
    }
    const int controls = qMin<int>(ControlsPerLayer(), mCCDisplays.size());
    for (int c = 0; c < controls; ++c) {
        cIPCItemDisplay* display = mCCDisplays.at(c);
        if (!display)
            continue;
        const QString text = CCDisplayText(c);
        display->SetTexts(text, text);
        emit display->textChanged();
    }
}

void cIPCUnitManager::SwitchSettingChangedInternalSlot(UBYTE LayerIndex, UWORD SwitchIndex, int)
{
    // LayerIndex is not tested here: the text is built from the configured layer, so a change in
    // another layer only writes the same text again.
    if (SwitchIndex < mSwitchDisplays.size() && mSwitchDisplays.at(SwitchIndex)) {
        // The display always shows the layer being configured.
        QString text;
        QString altText;
        GetSwitchDisplayText(SwitchIndex, text, altText);
        cIPCItemDisplay* display = mSwitchDisplays.at(SwitchIndex);
        display->SetTexts(text, altText);
        emit display->textChanged();
    }
    // The editors are reloaded only when the changed record is the one they show. Testing press
    // and LED is enough, since a release editor is made only together with a press editor.
    if (!(mPressEditor || mLEDEditor) || LayerIndex != mLayerBeingConfigured ||
        static_cast<int>(SwitchIndex) != mSwitchBeingConfigured)
        return;
    const cSoftControlSetting press = GetSoftSwitchSetting(LayerIndex, SwitchIndex, true);
    const cSoftControlSetting release = GetSoftSwitchSetting(LayerIndex, SwitchIndex, false);
    const cSoftControlSetting led = GetSoftLEDSetting(LayerIndex, SwitchIndex);
    const eControllerType type = ManagerType();
    // Reloads keep each editor's own switch and location.
    if (mLEDEditor)
        mLEDEditor->setFromSoftControlSetting(type, mLEDEditor->switchIndex(), mLEDEditor->switchLocation(),
                                              cIPCSoftControlSettingBackend::SOFT_CONTROL_LED, led, true);
    // The last argument is true only if an LED editor is open and both records are equal. On the
    // GPIO types the press editor has no LED editor beside it, so it gets false there, as it did
    // when it was made.
    if (mPressEditor)
        mPressEditor->setFromSoftControlSetting(type, mPressEditor->switchIndex(), mPressEditor->switchLocation(),
                                                cIPCSoftControlSettingBackend::SOFT_CONTROL_PRESS, press,
                                                mLEDEditor && press == led);
    if (mReleaseEditor)
        mReleaseEditor->setFromSoftControlSetting(type, mReleaseEditor->switchIndex(),
                                                  mReleaseEditor->switchLocation(),
                                                  cIPCSoftControlSettingBackend::SOFT_CONTROL_RELEASE, release, true);
}

void cIPCUnitManager::CCSettingChangedInternalSlot(UBYTE LayerIndex, UWORD CCIndex)
{
    // Unlike the switch slot, this one leaves at once for another layer, since neither the display
    // nor the editor shows that layer's record.
    if (LayerIndex != mLayerBeingConfigured)
        return;
    if (CCIndex < mCCDisplays.size() && mCCDisplays.at(CCIndex)) {
        cIPCItemDisplay* display = mCCDisplays.at(CCIndex);
        display->SetTexts(CCDisplayText(CCIndex), QString());
        emit display->textChanged();
    }
    // mControlBeingConfigured is -1 while no control is chosen, and an unsigned CCIndex never
    // equals that, so the editor is then left alone.
    if (mCCEditor && static_cast<int>(CCIndex) == mControlBeingConfigured)
        mCCEditor->setFromContinuousControlSetting(CCIndex, mCCEditor->ccLocation(),
                                                   GetContinuousControllerSetting(LayerIndex, CCIndex));
}

void cIPCUnitManager::setSoftControlBeingConfigured(int SwitchIndex, int Position)
{
    // Only the pair -1, -1 clears the selection. A single -1, such as switch -1 at position 0,
    // goes through the mapping like any other pair.
    const bool clear = SwitchIndex == -1 && Position == -1;
    const int mapped = clear ? -1 : SwitchIndexOf(SwitchIndex, Position);
    // Refused before any member changes, so a bad request leaves the previous selection and its
    // editors in place.
    if (!clear && mapped < 0) {
        TRACE_ERR("Switch %d position %d outside the %d switches of type %d", SwitchIndex, Position,
                  SwitchesPerLayer(), static_cast<int>(ManagerType()));
        return;
    }
    // A switch and a continuous control are never selected together. Setting the other index to -1
    // stops CCSettingChangedInternalSlot from reloading an editor that is no longer in use.
    mSwitchBeingConfigured = mapped;
    mControlBeingConfigured = -1;
    if (mCCEditor) {
        mCCEditor->disable();
        emit continuousControlSettingBeingConfiguredChanged();
    }
    // The loop runs over the addresses of the members so that the members themselves become null.
    // Branches below that make fewer than three editors rely on this.
    for (cIPCSoftControlSettingBackend** editor : {&mPressEditor, &mReleaseEditor, &mLEDEditor}) {
        if (*editor)
            (*editor)->deleteLater();
        *editor = nullptr;
    }
    if (clear)
        return;
    const UWORD layer = mLayerBeingConfigured;
    const UWORD index = static_cast<UWORD>(mapped);
    const cSoftControlSetting press = GetSoftSwitchSetting(layer, index, true);
    const cSoftControlSetting release = GetSoftSwitchSetting(layer, index, false);
    const cSoftControlSetting led = GetSoftLEDSetting(layer, index);
    const eControllerType type = ManagerType();
    // The editor receives the page's own switch and position, not the mapped index, because
    // ApplySoftControlSettingBeingConfigured maps them again when it stores the values.
    const auto make = [&](cIPCSoftControlSettingBackend::eSoftControlType kind, const cSoftControlSetting& record,
                          bool flag) {
        auto* editor = new cIPCSoftControlSettingBackend(mManager, *this);
        editor->setFromSoftControlSetting(type, SwitchIndex, Position, kind, record, flag);
        return editor;
    };
    if (type == nSystemManagerControllers::WC_GPIO_TYPE || type == nSystemManagerControllers::INTERNAL_GPIO_TYPE) {
        // Position 0 is the input (press and release), any other the output.
        if (Position == 0) {
            mPressEditor = make(cIPCSoftControlSettingBackend::SOFT_CONTROL_PRESS, press, false);
            mReleaseEditor = make(cIPCSoftControlSettingBackend::SOFT_CONTROL_RELEASE, release, true);
        } else if (press.GetFunction() != cSoftControlSetting::PAGING) {
            mLEDEditor = make(cIPCSoftControlSettingBackend::SOFT_CONTROL_LED, led, true);
        }
    } else {
        mLEDEditor = make(cIPCSoftControlSettingBackend::SOFT_CONTROL_LED, led, true);
        mPressEditor = make(cIPCSoftControlSettingBackend::SOFT_CONTROL_PRESS, press, press == led);
        mReleaseEditor = make(cIPCSoftControlSettingBackend::SOFT_CONTROL_RELEASE, release, true);
    }
    // Emitted only after all the editors are made, so a handler that reads more than one property
    // sees the complete new set. They are emitted for null editors too, so that bindings drop the
    // old ones.
    emit softControlSettingBeingConfiguredPressChanged();
    emit softControlSettingBeingConfiguredReleaseChanged();
    emit softControlSettingBeingConfiguredLEDChanged();
}

void cIPCUnitManager::setContinuousControlBeingConfigured(int StripIndex, int Position)
{
    const bool clear = StripIndex == -1 && Position == -1;
    const int mapped = clear ? -1 : ControlIndexOf(StripIndex, Position);
    if (!clear && mapped < 0) {
        TRACE_ERR("Control strip %d position %d outside the %d controls of type %d", StripIndex, Position,
                  ControlsPerLayer(), static_cast<int>(ManagerType()));
        return;
    }
    mControlBeingConfigured = mapped;
    mSwitchBeingConfigured = -1;
    // The soft-control editors are disabled but not deleted, and their pointers stay set. With
    // mSwitchBeingConfigured at -1, incoming switch changes no longer reload them.
    for (cIPCSoftControlSettingBackend* editor : {mPressEditor, mReleaseEditor, mLEDEditor})
        if (editor)
            editor->disable();
    if (clear || !mCCEditor)
        return;
    // The first argument is the mapped index, not the strip. That is why applying this editor uses
    // ccIndex directly, while the soft-control editors have to be mapped again.
    mCCEditor->setFromContinuousControlSetting(
        mapped, Position, GetContinuousControllerSetting(mLayerBeingConfigured, static_cast<UWORD>(mapped)));
    emit continuousControlSettingBeingConfiguredChanged();
}

void cIPCUnitManager::disableControlBeingConfigured()
{
    for (cIPCSoftControlSettingBackend* editor : {mPressEditor, mReleaseEditor, mLEDEditor})
        if (editor)
            editor->disable();
    if (mCCEditor)
        mCCEditor->disable();
    mSwitchBeingConfigured = -1;
    mControlBeingConfigured = -1;
    emit softControlSettingBeingConfiguredPressChanged();
    emit softControlSettingBeingConfiguredReleaseChanged();
    emit softControlSettingBeingConfiguredLEDChanged();
    emit continuousControlSettingBeingConfiguredChanged();
}

void cIPCUnitManager::ApplySoftControlSettingBeingConfigured(cIPCSoftControlSettingBackend* editor)
{
    if (!editor || editor->switchIndex() < 0 || editor->switchLocation() < 0)
        return;
    // Mapped again at the time of storing, so the pair is checked against the type and counts the
    // mirror has now, which a retarget may have changed since the editor was opened.
    const int mapped = SwitchIndexOf(editor->switchIndex(), editor->switchLocation());
    if (mapped < 0) {
        TRACE_ERR("Switch %d position %d outside the %d switches of type %d", editor->switchIndex(),
                  editor->switchLocation(), SwitchesPerLayer(), static_cast<int>(ManagerType()));
        return;
    }
    const cSoftControlSetting record = editor->ToSetting();
    const UWORD layer = mLayerBeingConfigured;
    const UWORD index = static_cast<UWORD>(mapped);
    if (editor->isRelease()) {
        SetSoftSwitchSetting(layer, index, false, record);
    } else if (editor->isLED()) {
        SetSoftLEDSetting(layer, index, record);
    } else {
        SetSoftSwitchSetting(layer, index, true, record);
        // One editor can write two records. Storing the same values for press and LED makes them
        // compare equal, which is what the flag given to the press editor is worked out from at
        // the next load.
        if (editor->pressSetsLED() && editor->validForLED())
            SetSoftLEDSetting(layer, index, record);
    }
}

void cIPCUnitManager::ApplyContinuousControlSettingBeingConfigured()
{
    // An editor with a negative index or location has no record to write to, and the cast below
    // would turn -1 into 65535.
    if (!mCCEditor || mCCEditor->ccIndex() < 0 || mCCEditor->ccLocation() < 0)
        return;
    SetContinuousControllerSetting(mLayerBeingConfigured, static_cast<UWORD>(mCCEditor->ccIndex()),
                                   mCCEditor->ToSetting());
}
