/*
 * Implements the headers and cells that a routing grid hands to its view. A header keeps its
 * identity from construction, while its audio source or patch destination is set afterwards and
 * decides how its availability is looked up. A cell is a small state holder: its setters compare,
 * store, then signal, and Place and Hide switch several states together when a grid reuses cells.
 * The individual signals serve property bindings, and appearanceChanged comes after them as the
 * summary for a painted view.
 */
#include "cIOGridItemBackends.h"

#include "cChannelStatusBackend.h"
#include "shell/cSystemManager.h"

const QColor cIOGridCellBackend::ON_COLOUR(221, 221, 221);
const QColor cIOGridCellBackend::OFF_COLOUR(0, 0, 0);

cIOGridAxisItemBase::cIOGridAxisItemBase(QObject* parent, cSystemManager& manager, int index,
                                         const QString& label, const QString& name, bool hasColour,
                                         const QColor& colour)
    : QObject(parent),
      mManager(manager),
      mIndex(index),
      mHasColour(hasColour),
      mColour(colour),
      mLabel(label.isEmpty() ? QString::number(index + 1) : label),
      mName(name)
{
}

QString cIOGridAxisItemBase::ChannelLabel(int index, bool stereoLeft)
{
    return stereoLeft ? QStringLiteral("%1/%2").arg(index + 1).arg(index + 2) : QString::number(index + 1);
}

// An audio source takes precedence, so the patch point is looked at only when the source type is
// NO_SOURCE. While the manager has no channel-presence backend, the header counts as available.
bool cIOGridAxisItemBase::available() const
{
    const cChannelStatusBackend* status = mManager.ChannelStatusBackend();
    if (mAudioSource.mSourceType != NO_SOURCE)
        return status ? status->AudioSourcePresent(mAudioSource) : true;
    if (mPatchType == NO_PATCH_POINT)
        return true;
    return status ? status->OutputChannelPresent(mPatchType, mPatchChannel) : true;
}

void cIOGridAxisItemBase::SetPatchInfo(int patchType, int patchChannel)
{
    mPatchType = patchType;
    mPatchChannel = patchChannel;
    emit audioConfigChanged();
}

void cIOGridAxisItemBase::SetAudioSource(const sAudioSource& source)
{
    mAudioSource = source;
    emit audioConfigChanged();
}

cIOGridLeftAxisItemBackend::cIOGridLeftAxisItemBackend(QObject* parent, cSystemManager& manager, int index,
                                                       const QString& label, const QString& name,
                                                       bool hasColour, const QColor& colour,
                                                       const QString& extraText)
    : cIOGridAxisItemBase(parent, manager, index, label, name, hasColour, colour), mExtraText(extraText)
{
}

cIOGridTopAxisItemBackend::cIOGridTopAxisItemBackend(QObject* parent, cSystemManager& manager, int index,
                                                     const QString& label, const QString& name,
                                                     bool hasColour, const QColor& colour)
    : cIOGridAxisItemBase(parent, manager, index, label, name, hasColour, colour)
{
}

cIOGridCellBackend::cIOGridCellBackend(QObject* parent, cParamHubBoolDriver* muteSwitch, cParamHubCCDriver* fader)
    : QObject(parent), mColour(OFF_COLOUR), mTextColour(ON_COLOUR), mMuteSwitch(muteSwitch), mFader(fader)
{
}

// Activation also resets both colours to the standard pair, so colours given through SetColours
// last only until the next change of the active state.
void cIOGridCellBackend::SetActive(bool active)
{
    if (active == mActive)
        return;
    mActive = active;
    mColour = active ? ON_COLOUR : OFF_COLOUR;
    mTextColour = active ? OFF_COLOUR : ON_COLOUR;
    emit activeChanged();
    emit colourChanged();
    emit textColourChanged();
    emit appearanceChanged();
}

void cIOGridCellBackend::SetDisplayed(bool displayed)
{
    if (displayed == mDisplayed)
        return;
    mDisplayed = displayed;
    emit displayedChanged();
    emit appearanceChanged();
}

void cIOGridCellBackend::SetPosition(int row, int column)
{
    // Both coordinates are stored before either signal goes out, so a slot on rowChanged already
    // reads the new column.
    const bool rowMoved = row != mRow;
    const bool columnMoved = column != mColumn;
    mRow = row;
    mColumn = column;
    if (rowMoved)
        emit rowChanged();
    if (columnMoved)
        emit columnChanged();
    if (rowMoved || columnMoved)
        emit appearanceChanged();
}

void cIOGridCellBackend::SetText(const QString& text)
{
    if (text == mText)
        return;
    mText = text;
    emit textChanged();
    emit appearanceChanged();
}

// Leaves the active state alone. Each colour is stored just before its own signal, so a slot on
// colourChanged may still read the old text colour; at appearanceChanged both are new.
void cIOGridCellBackend::SetColours(const QColor& colour, const QColor& textColour)
{
    const bool colourChanges = colour != mColour;
    const bool textColourChanges = textColour != mTextColour;
    if (colourChanges) {
        mColour = colour;
        emit colourChanged();
    }
    if (textColourChanges) {
        mTextColour = textColour;
        emit textColourChanged();
    }
    if (colourChanges || textColourChanges)
        emit appearanceChanged();
}

// SetActive runs first and does nothing on a cell that is already active, which therefore keeps
// custom colours. On an inactive cell it emits appearanceChanged before the move, and a second one
// follows if the cell was hidden or changes position.
void cIOGridCellBackend::Place(int row, int column)
{
    SetActive(true);
    const bool moves = !mDisplayed || row != mRow || column != mColumn;
    mDisplayed = true;
    mRow = row;
    mColumn = column;
    emit rowChanged();
    emit columnChanged();
    emit displayedChanged();
    if (moves)
        emit appearanceChanged();
}

// Skips SetActive so that the colours stay as they are. Because mActive becomes false, the next
// Place activates the cell again and restores the standard colours.
void cIOGridCellBackend::Hide()
{
    const bool wasDisplayed = mDisplayed;
    mActive = false;
    mDisplayed = false;
    emit activeChanged();
    emit displayedChanged();
    if (wasDisplayed)
        emit appearanceChanged();
}

void cIOGridCellBackend::SetDrivers(cParamHubBoolDriver* muteSwitch, cParamHubCCDriver* fader)
{
    if (muteSwitch == mMuteSwitch && fader == mFader)
        return;
    mMuteSwitch = muteSwitch;
    mFader = fader;
    emit driversChanged();
}
