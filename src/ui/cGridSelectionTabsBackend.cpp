#include "cGridSelectionTabsBackend.h"

#include <QMetaType>
#include <QQmlEngine>

#include <algorithm>

cGridSelectionTabsBackend::cGridSelectionTabsBackend(
    QObject* parent, int gridType, eGridSelectionMode mode, const QString& title,
    QObject* resultObject, int initialTab, const QString& topLevelChoice,
    bool topLevelChoiceActive, int topLevelChoiceParam1, int topLevelChoiceParam2,
    int minimumWidth, int minimumHeight)
    : QObject(parent),
      mGridType(gridType),
      mMode(mode),
      mTitle(title),
      mResultObject(resultObject),
      mInitialTab(initialTab),
      mTopLevelChoice(topLevelChoice),
      mTopLevelChoiceActive(topLevelChoiceActive),
      mTopLevelChoiceParam1(topLevelChoiceParam1),
      mTopLevelChoiceParam2(topLevelChoiceParam2),
      mMinimumWidth(minimumWidth),
      mMinimumHeight(minimumHeight),
      mGrids(new QQmlObjectListModel<cGridSelectionBackend>(this))
{
    // QML reads the result object through resultObject(), an invokable: a
    // result object without parent (the setting editors, the slot mirrors)
    // would pass to the JavaScript engine's ownership there and be deleted
    // by its collector while its owner still holds it.
    if (resultObject)
        QQmlEngine::setObjectOwnership(resultObject, QQmlEngine::CppOwnership);
}

cGridSelectionTabsBackend::~cGridSelectionTabsBackend()
{
    // The model first, while the grids it lists still exist.
    delete mGrids;
    mGrids = nullptr;
}

cGridSelectionBackend* cGridSelectionTabsBackend::AddGrid(const QString& title, int columns,
                                                          int itemWidth, int itemHeight,
                                                          const QString& emptyInfoString,
                                                          bool elideLabels)
{
    auto* grid = new cGridSelectionBackend(this, title, columns, itemWidth, itemHeight,
                                           emptyInfoString, elideLabels);
    mGrids->append(grid);
    return grid;
}

bool cGridSelectionTabsBackend::isChangedOnlyMode() const
{
    return mMode == GRID_SELECTION_CHANGED_ONLY_SINGLE_PARAM ||
           mMode == GRID_SELECTION_CHANGED_ONLY;
}

bool cGridSelectionTabsBackend::isSingleParamMode() const
{
    return mMode == GRID_SELECTION_MULTIPLE_SINGLE_PARAM ||
           mMode == GRID_SELECTION_CHANGED_ONLY_SINGLE_PARAM;
}

int cGridSelectionTabsBackend::tabWidth() const
{
    const int count = mGrids->count();
    if (count > 0 && count * TAB_WIDTH > MAX_TABS_WIDTH)
        return MAX_TABS_WIDTH / count;
    return TAB_WIDTH;
}

int cGridSelectionTabsBackend::width() const
{
    int result = std::max(mMinimumWidth, tabWidth() * mGrids->count());
    for (int i = 0; i < mGrids->count(); ++i) {
        const cGridSelectionBackend* grid = mGrids->at(i);
        // The multiple modes put a check box in front of each row.
        int gridWidth = grid->columns() * grid->itemWidth();
        if (!isSingleSelectionMode())
            gridWidth += grid->itemHeight();
        result = std::max(result, gridWidth);
    }
    return result;
}

int cGridSelectionTabsBackend::height() const
{
    int tallest = 0;
    for (int i = 0; i < mGrids->count(); ++i) {
        const cGridSelectionBackend* grid = mGrids->at(i);
        int gridHeight = grid->itemHeight() * grid->rows();
        if (!isSingleSelectionMode())
            gridHeight += grid->itemHeight(); // the check-box row
        tallest = std::max(tallest, gridHeight);
    }
    // Title alone, or title and tab bar.
    tallest += mGrids->count() >= 2 ? 120 : 80;
    return std::max(tallest, mMinimumHeight);
}

void cGridSelectionTabsBackend::RegisterTypes()
{
    qRegisterMetaType<cGridSelectionBackendItem*>("cGridSelectionBackendItem*");
    qRegisterMetaType<cGridSelectionBackend*>("cGridSelectionBackend*");
    qRegisterMetaType<cGridSelectionTabsBackend*>("cGridSelectionTabsBackend*");
    RegisterObjectListModelType<cGridSelectionBackendItem>();
    RegisterObjectListModelType<cGridSelectionBackend>();
}
