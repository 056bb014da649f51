#pragma once
// One grid (one tab) of a selection pop-up: its items in row-major order and
// the cell size. The builder fills `items` after construction, so `rows`
// is computed from the current count whenever it is read. GUI thread only.

#include "QQmlObjectListModel.h"
#include "cGridSelectionBackendItem.h"

#include <QObject>
#include <QString>

class cGridSelectionBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyInfoString READ emptyInfoString CONSTANT)
    Q_PROPERTY(int columns READ columns CONSTANT)
    Q_PROPERTY(int rows READ rows CONSTANT)
    Q_PROPERTY(int itemWidth READ itemWidth CONSTANT)
    Q_PROPERTY(int itemHeight READ itemHeight CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cGridSelectionBackendItem>* items READ items CONSTANT)
    Q_PROPERTY(bool elideLabels READ elideLabels CONSTANT)

public:
    // parent: the cGridSelectionTabsBackend. columns below 1 count as 1.
    cGridSelectionBackend(QObject* parent, const QString& title, int columns, int itemWidth,
                          int itemHeight, const QString& emptyInfoString, bool elideLabels);

    QString title() const { return mTitle; }
    QString emptyInfoString() const { return mEmptyInfoString; }
    int columns() const { return mColumns; }
    // Items divided by columns, rounded up.
    int rows() const;
    int itemWidth() const { return mItemWidth; }
    int itemHeight() const { return mItemHeight; }
    bool elideLabels() const { return mElideLabels; }

    QQmlObjectListModel<cGridSelectionBackendItem>* items() const { return mItems; }

    // Makes an item with this grid as parent and appends it.
    cGridSelectionBackendItem* AddItem(const QString& text, bool selected, bool selectable,
                                       bool highlighted, bool visible, int param1, int param2,
                                       int minimumPixelSize = 9);

private:
    const QString mTitle;
    const QString mEmptyInfoString;
    const int mColumns;
    const int mItemWidth;
    const int mItemHeight;
    const bool mElideLabels;
    QQmlObjectListModel<cGridSelectionBackendItem>* mItems;
};
