#pragma once
// What the page's two editors of a controller slot's settings share: the
// continuous-control editor (cIPCContinuousControlSettingBackend) and the
// soft-control editor (cIPCSoftControlSettingBackend). The functions the
// control offers, the channel rows a function uses (input, zone, zone from
// and to, control group) with their values, the minus-infinity flag, the
// channel and group pop-ups, and handing every edit at once to the slot
// mirror (Apply). Each editor adds its own rows and values, and its rule of
// what a function shows.
//
// Threads: GUI thread only.

#include "routing/cAdaptingCCDriver.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class cGridSelectionTabsBackend;
class cIPCUnitManager;
class cSystemManager;

// The driver of one of an editor's gain or time edits: it reads the
// editor's value, writes through the editor's setter and follows the
// value's change signal. A child of the editor.
class cSettingBackendValueDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    template <class tEditor, class tSetterArg>
    cSettingBackendValueDriver(tEditor* editor, int min, int max, int (tEditor::*read)() const,
                               void (tEditor::*write)(tSetterArg), void (tEditor::*changed)())
        : cAdaptingCCDriver(editor, min, max, false),
          mRead([editor, read] { return (editor->*read)(); }),
          mWrite([editor, write](int value) { (editor->*write)(static_cast<tSetterArg>(value)); })
    {
        connect(editor, changed, this, &cAdaptingCCDriver::networkValueChanged);
    }

protected:
    int ReadNetworkValue() const override { return mRead(); }
    void WriteNetworkValue(int value) override { mWrite(value); }

private:
    std::function<int()> mRead;
    std::function<void(int)> mWrite;
};

class cIPCControlSettingBackendBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY coreChanged)
    Q_PROPERTY(QList<int> availableFunctions READ availableFunctions NOTIFY coreChanged)
    Q_PROPERTY(bool usesInputChannel READ usesInputChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneChannel READ usesZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneFromChannel READ usesZoneFromChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneToChannel READ usesZoneToChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesGroupChannel READ usesGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxInputChannel READ maxInputChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxZoneChannel READ maxZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxGroupChannel READ maxGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxScene READ maxScene NOTIFY coreChanged)
    Q_PROPERTY(int functionIndex READ functionIndex WRITE setFunctionIndex NOTIFY functionIndexChanged)
    Q_PROPERTY(int inputChannel READ inputChannel WRITE setInputChannel NOTIFY inputChannelChanged)
    Q_PROPERTY(int zoneChannel READ zoneChannel WRITE setZoneChannel NOTIFY zoneChannelChanged)
    Q_PROPERTY(int zoneFromChannel READ zoneFromChannel WRITE setZoneFromChannel NOTIFY zoneFromChannelChanged)
    Q_PROPERTY(int zoneToChannel READ zoneToChannel WRITE setZoneToChannel NOTIFY zoneToChannelChanged)
    Q_PROPERTY(int groupChannel READ groupChannel WRITE setGroupChannel NOTIFY groupChannelChanged)
    Q_PROPERTY(bool minusInfMin READ minusInfMin WRITE setMinusInfMin NOTIFY minusInfMinChanged)

public:
    // Grid ids of the channel pop-ups (gridItemChosen's first argument);
    // each editor numbers its other pop-ups from 3 on.
    enum eChannelGridId { INPUT_GRID = 0, ZONE_GRID = 1, GROUP_GRID = 2 };

    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_GROUPS = 32;
    static constexpr int NUMBER_OF_SCENES = 100;

    // No control being configured: nothing offered, every row hidden and
    // every value at its default.
    void disable();

    bool active() const { return mControlIndex >= 0; }
    QList<int> availableFunctions() const { return mAvailableFunctions; }
    bool usesInputChannel() const { return mUsesInputChannel; }
    bool usesZoneChannel() const { return mUsesZoneChannel; }
    bool usesZoneFromChannel() const { return mUsesZoneFromChannel; }
    bool usesZoneToChannel() const { return mUsesZoneToChannel; }
    bool usesGroupChannel() const { return mUsesGroupChannel; }
    int maxInputChannel() const { return mMaxInputChannel; }
    int maxZoneChannel() const { return mMaxZoneChannel; }
    int maxGroupChannel() const { return mMaxGroupChannel; }
    int maxScene() const { return mMaxScene; }
    int functionIndex() const { return mFunctionIndex; }
    int inputChannel() const { return mInputChannel; }
    int zoneChannel() const { return mZoneChannel; }
    int zoneFromChannel() const { return mZoneFromChannel; }
    int zoneToChannel() const { return mZoneToChannel; }
    int groupChannel() const { return mGroupChannel; }
    bool minusInfMin() const { return mMinusInfMin; }

    // The rows and starting values of the chosen function, by the editor's
    // own rule; emits and applies.
    virtual void setFunctionIndex(int value) = 0;
    void setInputChannel(int value);
    void setZoneChannel(int value);
    void setZoneFromChannel(int value);
    void setZoneToChannel(int value);
    void setGroupChannel(int value);
    void setMinusInfMin(bool value);

    Q_INVOKABLE QString functionLabelForFunctionType(int function) const;
    Q_INVOKABLE cGridSelectionTabsBackend* createInputChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneChannelGridSelection(int GridType = ZONE_GRID);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneFromChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneToChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createGroupChannelGridSelection();
    // The channel pop-ups' results here; the editor's own through
    // OtherGridChosen.
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);

signals:
    void coreChanged();
    void functionIndexChanged();
    void inputChannelChanged();
    void zoneChannelChanged();
    void zoneFromChannelChanged();
    void zoneToChannelChanged();
    void groupChannelChanged();
    void minusInfMinChanged();

protected:
    // What the shared code needs to know of an editor.
    struct sEditorForm {
        // The functions' names, indexed by function code.
        const char* const* mFunctionLabels;
        int mNumberOfFunctions;
        // Grid ids of the zone-from and zone-to pop-ups.
        int mZoneFromGrid;
        int mZoneToGrid;
    };

    cIPCControlSettingBackendBase(cSystemManager& manager, cIPCUnitManager& unitManager, const sEditorForm& form);

    // Every row hidden and every limit at its default; an editor with rows
    // of its own clears them too.
    virtual void ClearRows();
    // Every value at its default; likewise.
    virtual void ResetValues();
    // coreChanged, functionIndexChanged and the channel signals, then the
    // editor's own (EmitValues).
    void EmitAll();
    virtual void EmitValues() = 0;
    // Hands the editor's values to the slot mirror, which rebuilds the
    // record from them, stores it and sends it to the unit.
    virtual void Apply() = 0;
    // A result of one of the editor's own pop-ups.
    virtual void OtherGridChosen(int gridType, int value) = 0;

    // Stores value in member when it differs, then emits signal (one of
    // editor's) and applies. False when equal.
    template <class tValue, class tEditor>
    bool SetValue(tValue& member, tValue value, void (tEditor::*signal)())
    {
        if (member == value)
            return false;
        member = value;
        emit(static_cast<tEditor*>(this)->*signal)();
        Apply();
        return true;
    }

    // A pop-up of the inputs (all 64) or of the configured zones, a pair
    // shown as one item. Without selected it picks one channel and marks
    // highlighted; with it, it picks several and ticks those whose flag is
    // set.
    cGridSelectionTabsBackend* CreateChannelGrid(int gridId, const QString& title, const QString& page, bool zones,
                                                 int highlighted, const QList<bool>* selected = nullptr);
    int NumberOfZones() const;

    cSystemManager& mManager;
    cIPCUnitManager& mUnitManager;
    QList<int> mAvailableFunctions;
    // The control being configured (its index and location in the slot);
    // -1 when none.
    int mControlIndex = -1;
    int mControlLocation = -1;
    bool mUsesInputChannel = false;
    bool mUsesZoneChannel = false;
    bool mUsesZoneFromChannel = false;
    bool mUsesZoneToChannel = false;
    bool mUsesGroupChannel = false;
    int mMaxInputChannel = 0;
    int mMaxZoneChannel = 0;
    int mMaxGroupChannel = 0;
    int mMaxScene = 0;
    int mFunctionIndex = 0;
    int mInputChannel = 0;
    int mZoneChannel = 0;
    int mZoneFromChannel = 0;
    int mZoneToChannel = 0;
    int mGroupChannel = 0;
    bool mMinusInfMin = false;

private:
    const sEditorForm mForm;
};
