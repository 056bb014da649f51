#pragma once
// The I/O patch grid: a matrix of audio sources against patch destinations
// of the unit's channel mapper, in one of five modes:
//   zones            rows are zones and their crossover ways, columns the
//                    outputs of one kind
//   direct outputs   rows are the 64 input direct outputs, columns outputs
//   monitor outputs  rows are Monitor L and R, columns outputs
//   input channels   rows are the input channels (a stereo pair on one
//                    row), columns the sources of one kind
//   tie lines        rows are outputs, columns the sources of one kind
// A destination has exactly one source, so the grid keeps one cell per
// destination and moves it to the row or column of whatever feeds it.
// Clicking a cell patches or unpatches through the channel-mapper manager;
// cells change only when the manager's PatchSourceChanged comes back.
//
// A header click prepares the information pop-up: its title, what the
// source or output is assigned to, the output's polarity driver and, for an
// analogue input, the mic preamp drivers of "SM IO PopupMicPre Hub", for a
// digital Port B or Tandem input the converter bypass of "SM IO
// PopupSRCBypass Hub"; both hubs are retargeted to the subject's unit
// object.
//
// The grid does no work while hidden: it rebuilds from the channel mapper's
// tables when it shows, and folds bursts of rebuild requests into one after
// 50 ms.
//
// Threads: GUI thread only. Made and released under the dispatch lock.

#include "cIOGridItemBackends.h"
#include "sAudioSource.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <vector>

class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cSystemManager;

class cIOGridBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cIOGridLeftAxisItemBackend>* leftAxis READ leftAxis NOTIFY leftAxisChanged)
    Q_PROPERTY(QQmlObjectListModel<cIOGridTopAxisItemBackend>* topAxis READ topAxis NOTIFY topAxisChanged)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)
    Q_PROPERTY(bool allowControls READ allowControls CONSTANT)
    Q_PROPERTY(bool showText READ showText CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* popupOutputPolarityDriver READ popupOutputPolarityDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(cParamHubBoolDriver* popupMicPrePadDriver READ popupMicPrePadDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(cParamHubBoolDriver* popupMicPre48VDriver READ popupMicPre48VDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(cParamHubCCDriver* popupMicPreGainDriver READ popupMicPreGainDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(cParamHubBoolDriver* popupSRCBypassDriver READ popupSRCBypassDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(QString popupTitle READ popupTitle NOTIFY popupDetailsChanged)
    Q_PROPERTY(QString popupInfo READ popupInfo NOTIFY popupDetailsChanged)
public:
    static constexpr const char* MIC_PRE_HUB_NAME = "SM IO PopupMicPre Hub";
    static constexpr const char* SRC_BYPASS_HUB_NAME = "SM IO PopupSRCBypass Hub";
    static constexpr int REFRESH_DELAY_MS = 50;

    // Sources per source type as grid columns or rows; 0 for a type that is
    // not a grid source.
    static int SourceCount(int sourceType);
    // Destinations per patch type as grid targets, and as monitor targets
    // (the AEC outputs are not); 0 for a type that is not a target.
    static int GridTargetCount(int patchType);
    static int MonitorTargetCount(int patchType);

    // GUI thread, dispatch lock held by the caller.
    explicit cIOGridBackend(cSystemManager& manager);
    ~cIOGridBackend() override;

    QQmlObjectListModel<cIOGridLeftAxisItemBackend>* leftAxis() const { return mLeftAxis; }
    QQmlObjectListModel<cIOGridTopAxisItemBackend>* topAxis() const { return mTopAxis; }
    QList<QObject*> cells() const { return mCells; }
    bool showing() const { return mShowing; }
    void setShowing(bool showing);
    bool allowControls() const { return false; }
    bool showText() const { return false; }

    cParamHubBoolDriver* popupOutputPolarityDriver() const;
    cParamHubBoolDriver* popupMicPrePadDriver() const;
    cParamHubBoolDriver* popupMicPre48VDriver() const;
    cParamHubCCDriver* popupMicPreGainDriver() const;
    cParamHubBoolDriver* popupSRCBypassDriver() const;
    QString popupTitle() const;
    QString popupInfo() const;

    Q_INVOKABLE bool valueAt(int Row, int Column) const;
    Q_INVOKABLE QString textAt(int Row, int Column) const;
    Q_INVOKABLE bool clicked(int Row, int Column);
    Q_INVOKABLE void setForInput(const QString& WhichType);
    Q_INVOKABLE void setForZone(const QString& WhichType);
    Q_INVOKABLE void setForDirectOut(const QString& WhichType);
    Q_INVOKABLE void setForListenOut(const QString& WhichType);
    Q_INVOKABLE void setForTieLine(const QString& WhichInputType, const QString& WhichOutputType);
    Q_INVOKABLE int getLineColour(const QVector<int>& Rows, const QVector<int>& Columns) const;
    Q_INVOKABLE cGridSelectionTabsBackend* shiftLineClick(const QVector<int>& Rows, const QVector<int>& Columns);
    Q_INVOKABLE bool shiftLineForbidRowDupes() const { return mSourceAxis; }
    Q_INVOKABLE bool shiftLineForbidColumnDupes() const { return !mSourceAxis; }
    Q_INVOKABLE bool shiftBoxPermitted() const { return false; }
    Q_INVOKABLE bool preparePopup(int AudioSourceType, int AudioSourceChannel, int PatchType, int PatchChannel);
    Q_INVOKABLE void popupClosed();

    // Rebuilds now.
    void RefreshCurrentMode();
    // Rebuilds once within 50 ms, however often it is asked; nothing while
    // hidden.
    void ScheduleRefresh();
    // End of the connection, dispatch lock held: unregisters the pop-up
    // hubs and deletes them and the grid later.
    void UnregisterAndDeleteLater();

    // For tests and the other grids.
    int PatchType() const { return mPatchType; }
    int SourceType() const { return mSourceType; }
    bool IsTieLine() const { return mTieLine; }
    bool IsRefreshPending() const { return mRefreshPending; }

signals:
    void leftAxisChanged();
    void topAxisChanged();
    void cellsChanged();
    void showingChanged();
    void popupDetailsChanged();

public slots:
    void PatchSourceChanged(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                            int PriorSourceType, int PriorSourceNumber);
    void TimerSlotRefreshCurrentMode();

private:
    // Stores a recognised mode and rebuilds when showing.
    void SetMode(int patchType, int sourceType, bool tieLine);
    // Places the cell of destination by the source feeding it, or hides it.
    void PlaceCell(int destination, const sAudioSource& source);
    bool InsideGrid(int row, int column) const;
    // Input channel of a row in input-channel mode; -1 when there is none.
    int RowInput(int row) const;
    bool IsInputStereoLeft(int input) const;
    int PopupInputType() const;

    cSystemManager& mManager;
    QQmlObjectListModel<cIOGridLeftAxisItemBackend>* mLeftAxis;
    QQmlObjectListModel<cIOGridTopAxisItemBackend>* mTopAxis;
    QVector<cIOGridCellBackend*> mCellsByDestination;
    QList<QObject*> mCells;
    int mPatchType = 0;
    int mSourceType = 0;
    bool mSourceAxis = true;
    bool mTieLine = false;
    std::vector<int> mRowStart;
    bool mShowing = false;
    bool mRefreshPending = false;
    cParamHub* mMicPreHub = nullptr;
    cParamHub* mSRCBypassHub = nullptr;
    cParamHubBoolDriver* mPadDriver = nullptr;
    cParamHubBoolDriver* mPhantomDriver = nullptr;
    cParamHubCCDriver* mGainDriver = nullptr;
    cParamHubBoolDriver* mSRCBypassDriver = nullptr;
    sAudioSource mPopupSource;
    int mPopupPatchType = cIOGridAxisItemBase::NO_PATCH_POINT;
    int mPopupPatchChannel = -1;
};
