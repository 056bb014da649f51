#pragma once
// Places a label above or below a component widget. The label gets its
// minimum size, centred across the width; the component its size hint,
// widened or heightened to fill where its size policy expands. The layout
// owns its items, not the widgets. GUI thread.

#include <QLayout>

// Where a label stands relative to its component.
enum eLabelAlignment : int {
    LABEL_ABOVE = 0,
    LABEL_BELOW = 1,
};

class cLabeledComponentLayout : public QLayout
{
    Q_OBJECT
public:
    cLabeledComponentLayout(int Spacing, eLabelAlignment Alignment, QWidget* Parent = nullptr);
    ~cLabeledComponentLayout() override;

    void SetComponent(QWidget* Component);
    void SetLabel(QWidget* Label);

    // Keeps Item as the component, replacing the previous one.
    void addItem(QLayoutItem* Item) override;
    // 0 the label, 1 the component, when both are present; a missing one
    // leaves no gap, so iterating layouts find every present item.
    int count() const override;
    QLayoutItem* itemAt(int Index) const override;
    QLayoutItem* takeAt(int Index) override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& Rect) override;

private:
    QLayoutItem** Slot(int Index) const;

    QLayoutItem* mLabelItem = nullptr;
    QLayoutItem* mComponentItem = nullptr;
    eLabelAlignment mLabelAlignment;
};
