#pragma once
// The data of one selection pop-up (GridSelectionTabs): one or more grids,
// one per tab, the selection mode, an optional top-level choice beside the
// title, and the result object whose members the pop-up calls by name
// (gridItemChosen, gridItemsChosen, gridItemsChanged and, when the flags
// say so, the shouldConfirm... and validate... queries).
//
// A builder makes it without parent and returns it to QML, which then owns
// it; the grids and their items go with it as QObject children. The result
// object is held weakly: a result object deleted while a pop-up is open
// reads as null. GUI thread only.

#include "QQmlObjectListModel.h"
#include "cGridSelectionBackend.h"

#include <QObject>
#include <QPointer>
#include <QString>

class cGridSelectionTabsBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cGridSelectionBackend>* grids READ grids CONSTANT)
    Q_PROPERTY(bool isSingleSelectionMode READ isSingleSelectionMode CONSTANT)
    Q_PROPERTY(bool isChangedOnlyMode READ isChangedOnlyMode CONSTANT)
    Q_PROPERTY(bool isSingleParamMode READ isSingleParamMode CONSTANT)
    Q_PROPERTY(bool hasTopLevelChoice READ hasTopLevelChoice CONSTANT)
    Q_PROPERTY(bool topLevelChoiceActive READ topLevelChoiceActive CONSTANT)
    Q_PROPERTY(int topLevelChoiceParam1 READ topLevelChoiceParam1 CONSTANT)
    Q_PROPERTY(int topLevelChoiceParam2 READ topLevelChoiceParam2 CONSTANT)
    Q_PROPERTY(QString topLevelChoice READ topLevelChoice CONSTANT)
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)
    Q_PROPERTY(int initialTab READ initialTab NOTIFY initialTabChanged)
    Q_PROPERTY(int gridType READ gridType CONSTANT)
    Q_PROPERTY(bool mayNeedConfirm READ mayNeedConfirm CONSTANT)
    Q_PROPERTY(bool hasValidation READ hasValidation CONSTANT)

public:
    enum eGridSelectionMode {
        GRID_SELECTION_SINGLE = 0,
        GRID_SELECTION_MULTIPLE_SINGLE_PARAM = 1,
        GRID_SELECTION_MULTIPLE = 2,
        GRID_SELECTION_CHANGED_ONLY_SINGLE_PARAM = 3,
        GRID_SELECTION_CHANGED_ONLY = 4
    };
    Q_ENUM(eGridSelectionMode)

    // Tab width per grid, and the most the tabs may take together.
    static constexpr int TAB_WIDTH = 120;
    static constexpr int MAX_TABS_WIDTH = 900;

    cGridSelectionTabsBackend(QObject* parent, int gridType, eGridSelectionMode mode,
                              const QString& title, QObject* resultObject, int initialTab,
                              const QString& topLevelChoice, bool topLevelChoiceActive,
                              int topLevelChoiceParam1, int topLevelChoiceParam2,
                              int minimumWidth, int minimumHeight);
    ~cGridSelectionTabsBackend() override;

    // Makes a grid with this object as parent and appends it.
    cGridSelectionBackend* AddGrid(const QString& title, int columns, int itemWidth,
                                   int itemHeight, const QString& emptyInfoString = QString(),
                                   bool elideLabels = true);

    QString title() const { return mTitle; }
    QQmlObjectListModel<cGridSelectionBackend>* grids() const { return mGrids; }
    eGridSelectionMode mode() const { return mMode; }
    bool isSingleSelectionMode() const { return mMode == GRID_SELECTION_SINGLE; }
    bool isChangedOnlyMode() const;
    bool isSingleParamMode() const;
    bool hasTopLevelChoice() const { return !mTopLevelChoice.isEmpty(); }
    bool topLevelChoiceActive() const { return mTopLevelChoiceActive; }
    int topLevelChoiceParam1() const { return mTopLevelChoiceParam1; }
    int topLevelChoiceParam2() const { return mTopLevelChoiceParam2; }
    QString topLevelChoice() const { return mTopLevelChoice; }
    int tabWidth() const;
    // Content size of the pop-up, from the grids as they are now.
    int width() const;
    int height() const;
    int initialTab() const { return mInitialTab; }
    int gridType() const { return mGridType; }
    bool mayNeedConfirm() const { return mMayNeedConfirm; }
    bool hasValidation() const { return mHasValidation; }
    // Set by the builder when its result object answers the queries.
    void SetMayNeedConfirm(bool on) { mMayNeedConfirm = on; }
    void SetHasValidation(bool on) { mHasValidation = on; }

    Q_INVOKABLE QObject* resultObject() const { return mResultObject.data(); }

    // Pointer meta-types of the three classes and their list models, so that
    // QML can take them from invokables and properties. Once, before QML.
    static void RegisterTypes();

signals:
    void initialTabChanged();

private:
    const int mGridType;
    const eGridSelectionMode mMode;
    const QString mTitle;
    const QPointer<QObject> mResultObject;
    const int mInitialTab;
    const QString mTopLevelChoice;
    const bool mTopLevelChoiceActive;
    const int mTopLevelChoiceParam1;
    const int mTopLevelChoiceParam2;
    const int mMinimumWidth;
    const int mMinimumHeight;
    bool mMayNeedConfirm = false;
    bool mHasValidation = false;
    QQmlObjectListModel<cGridSelectionBackend>* mGrids;
};
