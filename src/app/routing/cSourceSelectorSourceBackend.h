#pragma once
// One used place of a zone's source selector as the list model shows it:
// the source's name, colour, on-level and channel, and the pop-up that
// chooses its channel. Writes of name, colour and on-level go through the
// selector, which stores and sends them; values from the unit are set here
// by the selector without sending anything.
//
// A QObject child of the manager; the selector deletes it later when it
// leaves the list.
//
// Threads: GUI thread only.

#include "TBNetTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

class cAdaptingCCDriver;
class cGridSelectionTabsBackend;
class cSourceSelectorBackend;
class cSourceSelectorOnLevelAdapter;
class cSystemManager;

// What a selector place holds; ALL_OFF (0xFFFF) as number turns every
// source off whatever the type.
enum eSourceSelectorChannelTypes : int {
    SOURCE_INPUT_CHANNEL = 0,
    SOURCE_GROUP_CHANNEL = 1,
    SOURCE_PRESET_CHANNEL = 2,
};

class cSourceSelectorSourceBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourIndexChanged)
    Q_PROPERTY(int onLevel READ onLevel NOTIFY onLevelChanged)
    Q_PROPERTY(int channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(bool channelOff READ channelOff NOTIFY channelChanged)
    Q_PROPERTY(bool isInputChannel READ isInputChannel NOTIFY channelChanged)
    Q_PROPERTY(bool isGroupChannel READ isGroupChannel NOTIFY channelChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelChanged)
    Q_PROPERTY(cAdaptingCCDriver* onLevelDriver READ onLevelDriver CONSTANT)
public:
    static constexpr int INPUT_GRID = 0;
    static constexpr int GROUP_GRID = 1;
    static constexpr int PRESET_GRID = 2;

    cSourceSelectorSourceBackend(cSystemManager& manager, cSourceSelectorBackend* selector, int index, int zone,
                                 QString name, int colourIndex, int onLevel,
                                 eSourceSelectorChannelTypes channelType, int channel);
    ~cSourceSelectorSourceBackend() override;

    QString name() const { return mName; }
    void setName(QString name);
    int colourIndex() const { return mColourIndex; }
    void setColourIndex(int colourIndex);
    int onLevel() const { return mOnLevel; }
    // Stores the level and passes it to the selector (which sends it).
    void setOnLevel(int level);
    int channel() const { return mChannel; }
    bool channelOff() const;
    bool isInputChannel() const { return mChannelType == SOURCE_INPUT_CHANNEL; }
    bool isGroupChannel() const { return mChannelType == SOURCE_GROUP_CHANNEL; }
    QString channelName() const;
    cAdaptingCCDriver* onLevelDriver() const;

    int Index() const { return mIndex; }
    void SetIndex(int index) { mIndex = index; }
    int Zone() const { return mZone; }
    eSourceSelectorChannelTypes ChannelType() const { return mChannelType; }
    cSourceSelectorBackend* Selector() const { return mSelector; }

    // Values from the unit or the selector: stored and announced, nothing
    // sent. SetOnLevelFromSelector always announces.
    void setNameFromNW(QString name);
    void setColourIndexFromNW(int colourIndex);
    void SetOnLevelFromSelector(int level);
    // Called when the selector goes first.
    void DetachSelector() { mSelector = nullptr; }

    Q_INVOKABLE cGridSelectionTabsBackend* createSourceSelectGrid();
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);

signals:
    void nameChanged();
    void colourIndexChanged();
    void onLevelChanged();
    void channelChanged();

public slots:
    void setChannel(eSourceSelectorChannelTypes ChannelType, int Channel);

private:
    cSystemManager& mManager;
    QPointer<cSourceSelectorBackend> mSelector;
    int mIndex;
    int mZone;
    QString mName;
    int mColourIndex;
    int mOnLevel;
    eSourceSelectorChannelTypes mChannelType;
    int mChannel;
    cSourceSelectorOnLevelAdapter* mOnLevelDriver = nullptr;
};

Q_DECLARE_METATYPE(eSourceSelectorChannelTypes)
