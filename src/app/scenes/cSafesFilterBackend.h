#pragma once
// A grid of check boxes over two trees of axis nodes: the recall-scope
// editor of one area of a scene's recall filter set. The leaves of each tree
// are the things the flags are about; inner nodes aggregate them. Every pair
// (column node, row node) is a cell; a cell of two leaves is one check box,
// any other cell shows the combined state of the leaf cells beneath it and
// sets them all when clicked.
//
// Positions: both trees are flattened in pre-order (root at 0); a cell is at
// (column position, row position) and sits at y * columns + x. Leaf indices
// are the creator's numbers (an input, an item code); the leaf maps turn
// them into positions, -1 where no leaf carries an index.
//
// Ownership: the grid takes the two trees; its node list models parent the
// nodes, the grid parents the cells, and all of them go with the grid.
//
// Threads: GUI thread only; no locking.

#include "QQmlObjectListModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

class cSafesFilterBackend;

enum CheckBoxGridCellStatus { CELL_CHECKED = 0, CELL_UNCHECKED = 1, CELL_PARTIAL = 2 };

class cCheckBoxGridAxisNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool childrenVisible READ childrenVisible NOTIFY childrenVisibleChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(int depth READ depth CONSTANT)
    Q_PROPERTY(bool isLeaf READ isLeaf CONSTANT)
public:
    // An inner node; children must not be empty.
    cCheckBoxGridAxisNode(const QString& label, const QList<cCheckBoxGridAxisNode*>& children, bool childrenVisible);
    // A leaf carrying leafIndex (0 or more).
    cCheckBoxGridAxisNode(const QString& label, int leafIndex);

    bool visible() const { return mVisible; }
    bool childrenVisible() const { return mChildrenVisible; }
    QString label() const { return mLabel; }
    int depth() const { return mDepth; }
    bool isLeaf() const { return mChildren.isEmpty(); }
    int LeafIndex() const { return mLeafIndex; }
    const QList<cCheckBoxGridAxisNode*>& Children() const { return mChildren; }
    // Leaf indices of the subtree until the grid is built, flattened
    // positions afterwards.
    const QVector<int>& LeafPositions() const { return mLeafPositions; }
    cSafesFilterBackend* Grid() const { return mGrid; }

    void ObtainLeafIndices();
    void SetDepth(int depth);
    void Flatten(QList<cCheckBoxGridAxisNode*>& list);
    int MaxLeafIndex() const;
    void RemapLeafIndices(const QVector<int>& map);
    void RecalculateVisibility(bool visible);
    void setChildrenVisible(bool visible);
    void SetGrid(cSafesFilterBackend* grid) { mGrid = grid; }

    // Expands or collapses an inner node; nothing on a leaf.
    Q_INVOKABLE void clicked();

signals:
    void visibleChanged();
    void childrenVisibleChanged();

private:
    cSafesFilterBackend* mGrid = nullptr;
    bool mVisible = false;
    bool mChildrenVisible;
    QString mLabel;
    int mLeafIndex;
    QList<cCheckBoxGridAxisNode*> mChildren;
    QVector<int> mLeafPositions;
    int mDepth = 0;
};

class cCheckBoxGridCell : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int cellStatus READ cellStatus NOTIFY cellStatusChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(int x READ x CONSTANT)
    Q_PROPERTY(int y READ y CONSTANT)
public:
    cCheckBoxGridCell(cSafesFilterBackend& grid, int x, int y);

    int cellStatus() const { return mStatus; }
    CheckBoxGridCellStatus Status() const { return mStatus; }
    bool visible() const { return mVisible; }
    int x() const { return mX; }
    int y() const { return mY; }

    // Each emits its notification only on a change.
    void setVisible(bool visible);
    void setStatus(CheckBoxGridCellStatus status);

    // A checked cell becomes unchecked, any other checked.
    Q_INVOKABLE void clicked();

signals:
    void cellStatusChanged();
    void visibleChanged();

private:
    cSafesFilterBackend& mGrid;
    bool mVisible = false;
    CheckBoxGridCellStatus mStatus = CELL_UNCHECKED;
    int mX;
    int mY;
};

class cSafesFilterBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cCheckBoxGridAxisNode>* xAxisNodes READ xAxisNodes CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cCheckBoxGridAxisNode>* yAxisNodes READ yAxisNodes CONSTANT)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(int xAxisNodesTotalVisible READ xAxisNodesTotalVisible NOTIFY axisNodesTotalVisibleChanged)
    Q_PROPERTY(int yAxisNodesTotalVisible READ yAxisNodesTotalVisible NOTIFY axisNodesTotalVisibleChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(cCheckBoxGridCell* rootCell READ rootCell CONSTANT)
public:
    // Takes over both trees and builds the grid: nodes flattened, leaf maps,
    // every cell unchecked, roots visible, the rest as their parents'
    // expansion flags say.
    cSafesFilterBackend(QObject* parent, const QString& label, cCheckBoxGridAxisNode* columnRoot,
                        cCheckBoxGridAxisNode* rowRoot);
    ~cSafesFilterBackend() override;

    QQmlObjectListModel<cCheckBoxGridAxisNode>* xAxisNodes() const { return mColumnNodes; }
    QQmlObjectListModel<cCheckBoxGridAxisNode>* yAxisNodes() const { return mRowNodes; }
    QList<QObject*> cells() const { return mVisibleCells; }
    int xAxisNodesTotalVisible() const;
    int yAxisNodesTotalVisible() const;
    QString label() const { return mLabel; }
    cCheckBoxGridCell* rootCell() const { return mCells.value(0); }

    // Fill phase: leaf cells only; an index outside its map, or without a
    // leaf, is ignored.
    void SetLeafState(int columnLeafIndex, int rowLeafIndex, bool checked);
    // False where either index has no leaf; an index outside its map is
    // traced as well.
    bool GetLeafState(int columnLeafIndex, int rowLeafIndex) const;
    // Ends the fill phase: every aggregate recomputed, rootCellStatusChanged.
    void LeafInitCompleted();
    void RecalculateNonLeafStatusAt(int x, int y);
    void RecalculateNonLeafStatuses();
    void RecalculateCellVisibilities();
    // Null outside the grid.
    cCheckBoxGridCell* CellAt(int x, int y) const;
    int Columns() const { return mColumnList.count(); }
    int Rows() const { return mRowList.count(); }

    // Sets every leaf cell under (X, Y); positions outside the lists are
    // ignored.
    Q_INVOKABLE void setStatusAt(int X, int Y, bool Checked);
    Q_INVOKABLE void toggleOpenX(int X);
    Q_INVOKABLE void toggleOpenY(int Y);

signals:
    void cellsChanged();
    void axisNodesTotalVisibleChanged();
    void rootCellStatusChanged();

private:
    static QVector<int> BuildLeafMap(cCheckBoxGridAxisNode* root, const QList<cCheckBoxGridAxisNode*>& list,
                                     cSafesFilterBackend* grid);
    void RecalculateAllAggregates();
    void ToggleOpen(cCheckBoxGridAxisNode* node);
    CheckBoxGridCellStatus LeafStatus(int x, int y) const { return mCells[y * mColumnList.count() + x]->Status(); }

    QString mLabel;
    cCheckBoxGridAxisNode* mColumnRoot;
    cCheckBoxGridAxisNode* mRowRoot;
    QQmlObjectListModel<cCheckBoxGridAxisNode>* mColumnNodes;
    QQmlObjectListModel<cCheckBoxGridAxisNode>* mRowNodes;
    // The flattened trees, as the models hold them.
    QList<cCheckBoxGridAxisNode*> mColumnList;
    QList<cCheckBoxGridAxisNode*> mRowList;
    QVector<cCheckBoxGridCell*> mCells;
    QList<QObject*> mVisibleCells;
    QVector<int> mColumnLeafMap;
    QVector<int> mRowLeafMap;
    bool mLeafInitComplete = false;
};
