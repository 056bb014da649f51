#pragma once
// The items of every patch-like grid (the I/O patch grid, the assign grid,
// the scene crossfade grid): a row header, a column header and a cell,
// shown by the QML view GridControl through the grid backend's leftAxis,
// topAxis and cells.
//
// A header may stand for an audio source (its type is not NO_SOURCE) or for
// a patch destination (its patch type is not NO_PATCH_POINT, 9); `available`
// asks the channel-presence backend each time it is read, so a header whose
// presence signal is connected to availableChanged stays current. A header
// that is neither is always available.
//
// A cell carries optional crosspoint drivers (mute switch and fader); the
// I/O grid gives it none, the assign grid sets them again when it reuses the
// cell for another mode. appearanceChanged follows every change of what a
// view draws (displayed, position, text, colours), so a painted view needs
// one connection per cell.
//
// Threads: GUI thread only.

#include "QQmlObjectListModel.h"
#include "sAudioSource.h"

#include <QColor>
#include <QObject>
#include <QString>

class cParamHubBoolDriver;
class cParamHubCCDriver;
class cSystemManager;

// What a header holds; shared by the row and column headers.
class cIOGridAxisItemBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool hasColour READ hasColour CONSTANT)
    Q_PROPERTY(QColor colour READ colour CONSTANT)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(int audioSourceType READ audioSourceType NOTIFY audioConfigChanged)
    Q_PROPERTY(int audioSourceChannel READ audioSourceChannel NOTIFY audioConfigChanged)
    Q_PROPERTY(int patchType READ patchType NOTIFY audioConfigChanged)
    Q_PROPERTY(int patchChannel READ patchChannel NOTIFY audioConfigChanged)
public:
    // Patch type of a header that is not a destination.
    static constexpr int NO_PATCH_POINT = 9;

    // The label of channel index (from 0): its number, or both numbers
    // ("5/6") for the left half of a stereo pair.
    static QString ChannelLabel(int index, bool stereoLeft);

    int Index() const { return mIndex; }
    QString label() const { return mLabel; }
    QString name() const { return mName; }
    bool hasColour() const { return mHasColour; }
    QColor colour() const { return mColour; }
    bool available() const;
    int audioSourceType() const { return int(mAudioSource.mSourceType); }
    int audioSourceChannel() const { return mAudioSource.mSourceNumber; }
    int patchType() const { return mPatchType; }
    int patchChannel() const { return mPatchChannel; }
    sAudioSource AudioSource() const { return mAudioSource; }

    // patchType: a cChannelMapperDiscovery::ePatchType. Both emit
    // audioConfigChanged.
    void SetPatchInfo(int patchType, int patchChannel);
    void SetAudioSource(const sAudioSource& source);

signals:
    void availableChanged();
    void audioConfigChanged();

protected:
    // An empty label becomes the decimal text of index + 1.
    cIOGridAxisItemBase(QObject* parent, cSystemManager& manager, int index, const QString& label,
                        const QString& name, bool hasColour, const QColor& colour);

private:
    cSystemManager& mManager;
    int mIndex;
    bool mHasColour;
    QColor mColour;
    QString mLabel;
    QString mName;
    sAudioSource mAudioSource;
    int mPatchType = NO_PATCH_POINT;
    int mPatchChannel = -1;
};

// Row header; extraText is drawn at the right end of the row header.
class cIOGridLeftAxisItemBackend : public cIOGridAxisItemBase
{
    Q_OBJECT
    Q_PROPERTY(QString extraText READ extraText CONSTANT)
public:
    cIOGridLeftAxisItemBackend(QObject* parent, cSystemManager& manager, int index, const QString& label,
                               const QString& name, bool hasColour, const QColor& colour,
                               const QString& extraText = QString());
    QString extraText() const { return mExtraText; }

private:
    QString mExtraText;
};

// Column header.
class cIOGridTopAxisItemBackend : public cIOGridAxisItemBase
{
    Q_OBJECT
public:
    cIOGridTopAxisItemBackend(QObject* parent, cSystemManager& manager, int index, const QString& label,
                              const QString& name, bool hasColour, const QColor& colour);
};

class cIOGridCellBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool displayed READ displayed NOTIFY displayedChanged)
    Q_PROPERTY(int row READ row NOTIFY rowChanged)
    Q_PROPERTY(int column READ column NOTIFY columnChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(QColor textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver NOTIFY driversChanged)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver NOTIFY driversChanged)
public:
    static const QColor ON_COLOUR;  // grey (221, 221, 221)
    static const QColor OFF_COLOUR; // black

    // Both drivers may be null; they are not owned.
    cIOGridCellBackend(QObject* parent, cParamHubBoolDriver* muteSwitch = nullptr,
                       cParamHubCCDriver* fader = nullptr);

    bool active() const { return mActive; }
    bool displayed() const { return mDisplayed; }
    int row() const { return mRow; }
    int column() const { return mColumn; }
    QString text() const { return mText; }
    QColor colour() const { return mColour; }
    QColor textColour() const { return mTextColour; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMuteSwitch; }
    cParamHubCCDriver* faderDriver() const { return mFader; }

    // On a change: active shows grey with black text, inactive black with
    // grey text; emits activeChanged, colourChanged, textColourChanged.
    void SetActive(bool active);
    // Each emits its notification only on a change.
    void SetDisplayed(bool displayed);
    void SetPosition(int row, int column);
    void SetText(const QString& text);
    void SetColours(const QColor& colour, const QColor& textColour);
    // Active, displayed and at (row, column), notifying row, column and
    // displayed (in that order) whatever changed.
    void Place(int row, int column);
    // Inactive and not displayed, colours unchanged.
    void Hide();
    // Both may be null; emits driversChanged on a change.
    void SetDrivers(cParamHubBoolDriver* muteSwitch, cParamHubCCDriver* fader);

signals:
    void activeChanged();
    void displayedChanged();
    void rowChanged();
    void columnChanged();
    void textChanged();
    void colourChanged();
    void textColourChanged();
    void driversChanged();
    void appearanceChanged();

private:
    bool mActive = false;
    bool mDisplayed = false;
    int mRow = 0;
    int mColumn = 0;
    QString mText;
    QColor mColour;
    QColor mTextColour;
    cParamHubBoolDriver* mMuteSwitch;
    cParamHubCCDriver* mFader;
};

using cIOGridLeftAxisModel = QQmlObjectListModel<cIOGridLeftAxisItemBackend>;
using cIOGridTopAxisModel = QQmlObjectListModel<cIOGridTopAxisItemBackend>;
