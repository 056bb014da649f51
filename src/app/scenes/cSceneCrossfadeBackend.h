#pragma once
// The "Preset Crossfades" page backend of one connection: the crossfade
// times (frames of 20 ms, 0 none, 0-1000 on the page) of the 64 inputs, the
// zones, the 32 control groups and both crosspoint matrices, each through
// the CC driver the manager's hubs already hold for it:
//   inputs i                "SM Mixer Hub"      0x7040 + i
//   zones z                 "SM Mixer Hub"      0x7140 + z
//   control groups g        "SM Mixer Hub"      0x7260 + g
//   input i to zone z       "SM Mixer Hub"      0x3000 + i * 64 + z
//   zone f to zone t        "SM Mix Mixer Hub"  0x3000 + f * 64 + t
// The selection lists are the page's only state; the grids it hands out
// (a selection grid for the first three modes, a crosspoint grid for the
// other two) are views of them, one at a time, rebuilt on every tab change.
//
// Threads: GUI thread only; the drivers' valueChanged arrives there.

#include "cCrossfadeGridBackend.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class cGridSelectionBackend;
class cParamHubCCDriver;
class cSystemManager;

class cSceneCrossfadeBackend : public QObject
{
    Q_OBJECT
public:
    enum eMode { NO_MODE = 0, INPUTS = 1, ZONES = 2, GROUPS = 3, INPUT_ZONE = 4, ZONE_ZONE = 5 };
    static constexpr int GROUP_COUNT = 32;
    static constexpr int CROSSPOINTS = cCrossfadeGridBackend::CHANNELS * cCrossfadeGridBackend::CHANNELS;

    explicit cSceneCrossfadeBackend(cSystemManager& manager);

    Q_INVOKABLE cGridSelectionBackend* createInputGrid();
    Q_INVOKABLE cGridSelectionBackend* createZoneGrid();
    Q_INVOKABLE cGridSelectionBackend* createGroupGrid();
    Q_INVOKABLE cCrossfadeGridBackend* createInputZoneGrid();
    Q_INVOKABLE cCrossfadeGridBackend* createZoneZoneGrid();
    // Sets the time of item Index of the current mode; an index outside the
    // current list does nothing (false).
    Q_INVOKABLE bool setCrossFadeTimeForItem(int Time, int Index);
    // Takes the shown selection grid's choices back into the selection
    // list, then drops the shown grid.
    Q_INVOKABLE void clearGrids();

    void UnregisterAndDeleteLater();
    // "n: name " or "n/n+1: name " of item index of the current mode, and
    // the time when it is not 0.
    QString TextForItem(int index) const;
    void CrossfadeTimeNotificationSlot(int index);

    cSystemManager& Manager() const { return mManager; }
    eMode Mode() const { return mMode; }
    const QVector<bool>& Selection(eMode mode) const { return mSelections[mode]; }
    const QVector<cParamHubCCDriver*>& Drivers(eMode mode) const { return mDrivers[mode]; }

private:
    cGridSelectionBackend* CreateSelectionGrid(eMode mode, int count);
    cCrossfadeGridBackend* CreateCrosspointGrid(eMode mode);
    void SetMode(eMode mode);
    void ConnectDrivers();
    bool IsRightHandChannel(int index) const;

    cSystemManager& mManager;
    // Indexed by eMode; entry NO_MODE stays empty.
    QVector<bool> mSelections[ZONE_ZONE + 1];
    QVector<cParamHubCCDriver*> mDrivers[ZONE_ZONE + 1];
    QPointer<cGridSelectionBackend> mSelectionGrid;
    QPointer<cCrossfadeGridBackend> mCrosspointGrid;
    eMode mMode = NO_MODE;
};
