// The slot editor's part of the slot mirror: item displays, the layer being
// configured, the control being configured and its editors. This first
// form keeps the mirror usable without displays or editors.
#include "controllers/cIPCUnitManager.h"

struct cIPCUnitManager::sDisplayState {
};

void cIPCUnitManager::CreateDisplays()
{
}

void cIPCUnitManager::ReleaseDisplays(bool deferred)
{
    Q_UNUSED(deferred);
}

cIPCContinuousControlSettingBackend* cIPCUnitManager::continuousControlSettingBeingConfigured() const
{
    return nullptr;
}

int cIPCUnitManager::SwitchIndexOf(int index, int position) const
{
    int mapped = -1;
    switch (mManagerType) {
    case nSystemManagerControllers::WC_6_TYPE:
        mapped = position <= 2 ? 6 * position + index : 18 + index;
        break;
    case nSystemManagerControllers::WC_8_TYPE:
        mapped = position <= 2 ? 8 * position + index : 22 + index;
        break;
    case nSystemManagerControllers::WC_1_TYPE:
        mapped = index + position;
        break;
    default:
        mapped = index;
        break;
    }
    return mapped >= 0 && mapped < int(SwitchesPerLayer()) ? mapped : -1;
}

int cIPCUnitManager::ControlIndexOf(int strip, int position) const
{
    int mapped = strip;
    if (mManagerType == nSystemManagerControllers::WC_6_TYPE && position == 0)
        mapped = strip + 6;
    else if (mManagerType == nSystemManagerControllers::WC_1_TYPE && position == 0)
        mapped = strip + 1;
    return mapped >= 0 && mapped < int(ControlsPerLayer()) ? mapped : -1;
}

cIPCItemDisplay* cIPCUnitManager::getSwitchItemDisplay(int SwitchIndex, int Position)
{
    const int index = SwitchIndexOf(SwitchIndex, Position);
    return index >= 0 ? mSwitchDisplays.value(index) : nullptr;
}

cIPCItemDisplay* cIPCUnitManager::getCCItemDisplay(int StripIndex, int Position)
{
    const int index = ControlIndexOf(StripIndex, Position);
    return index >= 0 ? mCCDisplays.value(index) : nullptr;
}

void cIPCUnitManager::setLayerToConfigure(int Layer)
{
    if (Layer < 0 || Layer > 0xFFFF)
        return;
    mLayerBeingConfigured = UWORD(Layer);
    emit layerBeingConfiguredChanged();
}

void cIPCUnitManager::setSoftControlBeingConfigured(int SwitchIndex, int Position)
{
    mSwitchBeingConfigured = SwitchIndexOf(SwitchIndex, Position);
    mControlBeingConfigured = -1;
}

void cIPCUnitManager::setContinuousControlBeingConfigured(int StripIndex, int Position)
{
    mControlBeingConfigured = ControlIndexOf(StripIndex, Position);
    mSwitchBeingConfigured = -1;
}

void cIPCUnitManager::disableControlBeingConfigured()
{
    mSwitchBeingConfigured = -1;
    mControlBeingConfigured = -1;
    emit softControlSettingBeingConfiguredPressChanged();
    emit softControlSettingBeingConfiguredReleaseChanged();
    emit softControlSettingBeingConfiguredLEDChanged();
    emit continuousControlSettingBeingConfiguredChanged();
}

void cIPCUnitManager::ApplySoftControlSettingBeingConfigured(cIPCSoftControlSettingBackend* editor)
{
    Q_UNUSED(editor);
}

void cIPCUnitManager::ApplyContinuousControlSettingBeingConfigured()
{
}

QString cIPCUnitManager::SettingDisplayText(const cSoftControlSetting& setting, bool led) const
{
    Q_UNUSED(setting);
    Q_UNUSED(led);
    return QString();
}

void cIPCUnitManager::GetSwitchDisplayText(int switchIndex, QString& text, QString& altText)
{
    Q_UNUSED(switchIndex);
    text.clear();
    altText.clear();
}

QString cIPCUnitManager::CCDisplayText(int control)
{
    Q_UNUSED(control);
    return QString();
}

void cIPCUnitManager::SwitchSettingChangedInternalSlot(UBYTE LayerIndex, UWORD SwitchIndex, int ControlMode)
{
    Q_UNUSED(LayerIndex);
    Q_UNUSED(SwitchIndex);
    Q_UNUSED(ControlMode);
}

void cIPCUnitManager::CCSettingChangedInternalSlot(UBYTE LayerIndex, UWORD CCIndex)
{
    Q_UNUSED(LayerIndex);
    Q_UNUSED(CCIndex);
}
