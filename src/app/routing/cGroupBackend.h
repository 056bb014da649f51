#pragma once
// One of the unit's 32 control groups (index 0-31) as a channel-like QML
// object: fader ("Mixer" 0x7240 + g, GAIN 0x4400-0x8A00, off at the
// bottom), mute ("Mixer" 0x7280 + g), name and colour index ("Group Channel
// Name Colour Manager" 0x1000 + g and 0x1020 + g), and the pop-ups that
// choose the group's inputs and zones. Membership is read from the mixer
// hub's drivers (input 0x72A0 + i*32 + g, zone 0x7AA0 + z*32 + g) and from
// the assigns hub for crosspoints; a change of fader, mute or name is
// announced to every member's group summary.
//
// Threads: GUI thread only.

#include "TBNetTypes.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

class cGridSelectionTabsBackend;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubStringDriver;
class cParamHubUBYTEDriver;
class cSystemManager;

class cGroupBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isInputChannel READ isInputChannel CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isZoneChannel CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isZoneInputCross CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isZoneZoneCross CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(int groupNumber READ GroupNumber CONSTANT)
    Q_PROPERTY(int channelNumber READ GroupNumber CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(UBYTE colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)
public:
    static constexpr int INPUTS = 64;
    static constexpr int ZONES = 64;
    static constexpr int GROUPS = 32;
    static constexpr int INPUT_GRID = 0;
    static constexpr int ZONE_GRID = 1;

    cGroupBackend(cSystemManager& manager, int index);

    bool isInputChannel() const { return false; }
    bool isZoneChannel() const { return false; }
    bool isZoneInputCross() const { return false; }
    bool isZoneZoneCross() const { return false; }
    bool isGroup() const { return true; }
    int GroupNumber() const { return mIndex; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMuteDriver; }
    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }
    QColor colour() const;
    UBYTE colourIndex() const;
    void setColourIndex(UBYTE index);
    QString name() const;
    void setName(const QString& name);
    QString numberedName() const;

    // Membership questions of the members' group summaries; false for an
    // index out of range.
    bool InputIsMember(int input) const;
    bool ZoneIsMember(int zone) const;
    bool ZoneInputCrossIsMember(int zone, int input) const;

    Q_INVOKABLE cGridSelectionTabsBackend* createInputAssignGrid();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneAssignGrid();
    // Indices outside 0-63 are ignored.
    Q_INVOKABLE void gridItemsChosen(int GridType, QList<int> Items);

signals:
    void colourChanged();
    void nameChanged();

public slots:
    void colourChangedSlot();
    void nameChangedSlot();
    void muteOrFaderChangedSlot();

private:
    cParamHubBoolDriver* InputMemberDriver(int input) const;
    cParamHubBoolDriver* ZoneMemberDriver(int zone) const;
    cGridSelectionTabsBackend* CreateAssignGrid(bool zones);

    cSystemManager& mManager;
    int mIndex;
    cParamHubBoolDriver* mMuteDriver = nullptr;
    cParamHubCCDriver* mFaderDriver = nullptr;
    cParamHubUBYTEDriver* mColourDriver = nullptr;
    cParamHubStringDriver* mNameDriver = nullptr;
};
