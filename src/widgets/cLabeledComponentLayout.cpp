/*
 * Arranges up to two items, a label and a component, in one column. SetLabel and SetComponent wrap
 * widgets in items, and Slot maps Qt's item indexes onto whichever of the two exist, for itemAt
 * and takeAt. minimumSize and setGeometry must agree on the same sizes: the label's minimum size,
 * the spacing and the component's size hint. A change of items calls invalidate, so that Qt asks
 * for the sizes again.
 */
#include "cLabeledComponentLayout.h"

#include <QWidgetItem>

cLabeledComponentLayout::cLabeledComponentLayout(int Spacing, eLabelAlignment Alignment,
                                                 QWidget* Parent)
    : QLayout(Parent), mLabelAlignment(Alignment)
{
    setSpacing(Spacing);
    setContentsMargins(0, 0, 0, 0);
}

cLabeledComponentLayout::~cLabeledComponentLayout()
{
    // Deleting a widget item leaves its widget alone; that belongs to its parent widget.
    delete mLabelItem;
    delete mComponentItem;
}

void cLabeledComponentLayout::SetComponent(QWidget* Component)
{
    if (!Component)
        return;
    // Makes the widget a child of the widget this layout is installed on, so the layout needs its
    // parent first.
    addChildWidget(Component);
    addItem(new QWidgetItem(Component));
}

void cLabeledComponentLayout::SetLabel(QWidget* Label)
{
    if (!Label)
        return;
    addChildWidget(Label);
    delete mLabelItem;
    mLabelItem = new QWidgetItem(Label);
    invalidate();
}

void cLabeledComponentLayout::addItem(QLayoutItem* Item)
{
    delete mComponentItem;
    mComponentItem = Item;
    invalidate();
}

// Gives the address of the member behind an index, so takeAt can clear it. With no label, index 0
// is the component and index 1 gives null.
QLayoutItem** cLabeledComponentLayout::Slot(int Index) const
{
    auto* self = const_cast<cLabeledComponentLayout*>(this);
    QLayoutItem** present[2] = {nullptr, nullptr};
    int n = 0;
    if (mLabelItem)
        present[n++] = &self->mLabelItem;
    if (mComponentItem)
        present[n++] = &self->mComponentItem;
    return Index >= 0 && Index < n ? present[Index] : nullptr;
}

int cLabeledComponentLayout::count() const
{
    return (mLabelItem ? 1 : 0) + (mComponentItem ? 1 : 0);
}

QLayoutItem* cLabeledComponentLayout::itemAt(int Index) const
{
    QLayoutItem** slot = Slot(Index);
    return slot ? *slot : nullptr;
}

QLayoutItem* cLabeledComponentLayout::takeAt(int Index)
{
    QLayoutItem** slot = Slot(Index);
    if (!slot)
        return nullptr;
    // Clearing the slot passes ownership to the caller; otherwise the destructor would delete the
    // item a second time.
    QLayoutItem* item = *slot;
    *slot = nullptr;
    invalidate();
    return item;
}

Qt::Orientations cLabeledComponentLayout::expandingDirections() const
{
    return {};
}

QSize cLabeledComponentLayout::sizeHint() const
{
    return minimumSize();
}

QSize cLabeledComponentLayout::minimumSize() const
{
    // The component counts with its size hint, not its minimum. A 60x100 component and a 40x12
    // label with spacing 2 give 60x114 without margins.
    const QSize component = mComponentItem ? mComponentItem->sizeHint() : QSize(-1, -1);
    const QSize label = mLabelItem ? mLabelItem->minimumSize() : QSize(-1, -1);
    int height = component.height();
    if (mLabelItem)
        height += spacing() + label.height();
    const QMargins margins = contentsMargins();
    return QSize(std::max(component.width(), label.width()) + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void cLabeledComponentLayout::setGeometry(const QRect& Rect)
{
    QLayout::setGeometry(Rect);
    const QRect area = Rect.marginsRemoved(contentsMargins());
    int labelHeight = 0;
    if (mLabelItem) {
        const QSize label = mLabelItem->minimumSize();
        labelHeight = label.height();
        // A 40 wide label in a 60 wide area starts 10 in; one wider than the area starts at the
        // left edge and not before it.
        const int x = area.left() + std::max(0, (area.width() - label.width()) / 2);
        // Any alignment but below puts the label at the top.
        const int y = mLabelAlignment == LABEL_BELOW ? area.top() + area.height() - labelHeight
                                                     : area.top();
        mLabelItem->setGeometry(QRect(QPoint(x, y), label));
    }
    if (!mComponentItem)
        return;
    // A 12 high label with spacing 2 takes 14 from the height; without a label no spacing is kept.
    const int gap = mLabelItem ? labelHeight + spacing() : 0;
    const int y = mLabelAlignment == LABEL_ABOVE ? area.top() + gap : area.top();
    QSize size = mComponentItem->sizeHint();
    int x = area.left();
    const Qt::Orientations expanding = mComponentItem->expandingDirections();
    // A component that does not expand is centred without a limit: 120 wide in an area of 100, it
    // starts at -10 and overhangs both sides equally.
    if (expanding & Qt::Horizontal)
        size.setWidth(std::max(size.width(), area.width()));
    else
        x = area.left() + (area.width() - size.width()) / 2;
    // Only the height beside the label is filled: 114 less a gap of 14 leaves 100.
    if (expanding & Qt::Vertical)
        size.setHeight(std::max(size.height(), area.height() - gap));
    mComponentItem->setGeometry(QRect(QPoint(x, y), size));
}
