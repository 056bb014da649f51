#pragma once
// A drawn layer of a patch-like grid view (GridControl): either its cells
// or the lines between its rows and columns, drawn by one item from the
// grid backend's cell objects, so that a 64 x 64 grid costs one item rather
// than an item tree per cell and per line.
//
// Geometry follows GridControl: a cell is cellWidth unscaled pixels square,
// at (column * cellWidth - offsetX) * gridScale, likewise for rows. Only
// what falls inside the item gets a scene-graph rectangle node (made by the
// window, so both the software and the OpenGL renderers draw it; no backing
// image, which would cost the item's area in pixels for every grid view
// kept). A cell is drawn only while it is displayed, filled with its
// colour. The lines layer draws a 1-pixel white line at each row and column
// boundary, cut at the grid's end.
//
// Per-cell items stand over the cells in view only, made by the view from
// two lists worked out once before the next frame after anything that can
// change them: cellsInView, the displayed cells inside the item while
// listInView is set (crosspoint controls), and textCellsInView, those of
// them with a text while showText is set and listInView is not (texts hide
// under the controls).
//
// Threads: GUI thread; drawn on the render thread while the GUI thread
// waits.

#include "cRectanglesItem.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

class cIOGridCellBackend;

class cGridCellsItem : public cRectanglesItem
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> cells READ cells WRITE setCells NOTIFY cellsChanged)
    Q_PROPERTY(bool drawLines READ drawLines WRITE setDrawLines NOTIFY drawLinesChanged)
    Q_PROPERTY(int cellWidth READ cellWidth WRITE setCellWidth NOTIFY cellWidthChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY offsetXChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY offsetYChanged)
    Q_PROPERTY(qreal gridScale READ gridScale WRITE setGridScale NOTIFY gridScaleChanged)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(bool showText READ showText WRITE setShowText NOTIFY showTextChanged)
    Q_PROPERTY(bool listInView READ listInView WRITE setListInView NOTIFY listInViewChanged)
    Q_PROPERTY(QList<QObject*> cellsInView READ cellsInView NOTIFY cellsInViewChanged)
    Q_PROPERTY(QList<QObject*> textCellsInView READ textCellsInView NOTIFY textCellsInViewChanged)
public:
    static const QColor LINE_COLOUR; // white

    explicit cGridCellsItem(QQuickItem* parent = nullptr);

    QList<QObject*> cells() const;
    void setCells(const QList<QObject*>& cells);
    bool drawLines() const { return mDrawLines; }
    void setDrawLines(bool drawLines);
    int cellWidth() const { return mCellWidth; }
    void setCellWidth(int cellWidth);
    qreal offsetX() const { return mOffsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return mOffsetY; }
    void setOffsetY(qreal offset);
    qreal gridScale() const { return mGridScale; }
    void setGridScale(qreal scale);
    int rows() const { return mRows; }
    void setRows(int rows);
    int columns() const { return mColumns; }
    void setColumns(int columns);
    bool showText() const { return mShowText; }
    void setShowText(bool showText);
    bool listInView() const { return mListInView; }
    void setListInView(bool listInView);
    QList<QObject*> cellsInView() const { return mCellsInView; }
    QList<QObject*> textCellsInView() const { return mTextCellsInView; }

signals:
    void cellsChanged();
    void drawLinesChanged();
    void cellWidthChanged();
    void offsetXChanged();
    void offsetYChanged();
    void gridScaleChanged();
    void rowsChanged();
    void columnsChanged();
    void showTextChanged();
    void listInViewChanged();
    void cellsInViewChanged();
    void textCellsInViewChanged();

protected:
    void PlaceRectangles(cRectangleNodes& nodes) const override;
    void updatePolish() override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // A cell, or a view property, changed: repaint, and work out the cells
    // in view again before the next frame.
    void CellsMoved();
    // The cell's square in item pixels.
    QRectF CellRect(const cIOGridCellBackend& cell) const;
    bool InView(const cIOGridCellBackend& cell) const;
    // Each calls place(rect, colour) once per rectangle to draw.
    template <typename tPlace> void PlaceCells(tPlace&& place) const;
    template <typename tPlace> void PlaceLines(tPlace&& place) const;

    // Weak: a grid backend may delete its cells before it hands over new
    // ones.
    QVector<QPointer<cIOGridCellBackend>> mCells;
    QList<QObject*> mCellsInView;
    QList<QObject*> mTextCellsInView;
    bool mDrawLines = false;
    int mCellWidth = 37;
    qreal mOffsetX = 0;
    qreal mOffsetY = 0;
    qreal mGridScale = 1;
    int mRows = 0;
    int mColumns = 0;
    bool mShowText = false;
    bool mListInView = false;
};
