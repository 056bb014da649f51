/*
 * Shows a value and its unit side by side in two text displays and reports left-button presses.
 * Init creates the displays and their layout and has to come before the Connect methods and
 * SetBackground, which do nothing while there are no displays. Afterwards texts and highlight
 * arrive through signals. The layout owns one item per display but not the displays, which are
 * children of the widget, and leaves the placing to cUIUtility::LayoutTwinTextDisplays.
 */
#include "cTwinTextWidget.h"

#include "cFontManager.h"
#include "cTextDisplay.h"
#include "cUserControl.h"
#include "cValueInterpreterQObject.h"

#include <QMouseEvent>
#include <QWidgetItem>

cTwinTextWidget::cTwinTextWidget(QWidget* Parent) : QWidget(Parent) {}

cTwinTextWidget::cTwinTextWidget(const sFontStyle& ValueStyle, const sFontStyle& UnitsStyle,
                                 QWidget* Parent)
    : QWidget(Parent)
{
    Init(ValueStyle, UnitsStyle);
}

void cTwinTextWidget::Init(const sFontStyle& ValueStyle, const sFontStyle& UnitsStyle)
{
    // A second call changes nothing; the styles of the first one stay.
    if (mValueText)
        return;
    mValueText = new cTextDisplay(QString(), ValueStyle, this);
    mUnitsText = new cTextDisplay(QString(), UnitsStyle, this);
    auto* layout = new cTwinTextLayout;
    layout->SetTextDisplays(mValueText, mUnitsText, cUIUtility::ALIGN_CENTRE);
    setLayout(layout);
    cUIUtility::SetTransparent(this);
}

void cTwinTextWidget::ConnectToValueInterpreter(cValueInterpreterQObject* Interpreter)
{
    if (!Interpreter || !mValueText)
        return;
    connect(Interpreter, &cValueInterpreterQObject::ValueTextChanged, mValueText,
            &cTextDisplay::TextChanged);
    connect(Interpreter, &cValueInterpreterQObject::UnitsTextChanged, mUnitsText,
            &cTextDisplay::TextChanged);
    // Must follow the connections: the current texts are sent as signals, which would be lost if
    // nobody listened yet.
    Interpreter->Broadcast();
}

void cTwinTextWidget::ConnectToExternalControlState(cUserControl* Control)
{
    if (!Control || !mValueText)
        return;
    connect(Control, &cUserControl::DisplayAsConnected, mValueText, &cTextDisplay::SetActive,
            Qt::UniqueConnection);
    connect(Control, &cUserControl::DisplayAsConnected, mUnitsText, &cTextDisplay::SetActive,
            Qt::UniqueConnection);
}

void cTwinTextWidget::SetBackground(QColor Colour)
{
    if (mValueText)
        mValueText->SetBackground(Colour);
    if (mUnitsText)
        mUnitsText->SetBackground(Colour);
}

void cTwinTextWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit MousePressed();
    // The base handler ignores the press, so it still travels on to the parent widget after the
    // signal.
    QWidget::mousePressEvent(event);
}

// ---- layout

cTwinTextLayout::cTwinTextLayout(QWidget* Parent) : QLayout(Parent)
{
    setContentsMargins(0, 0, 0, 0);
}

cTwinTextLayout::~cTwinTextLayout()
{
    // Deleting a QWidgetItem leaves its widget alive.
    delete mFirst.mItem;
    delete mSecond.mItem;
}

void cTwinTextLayout::SetTextDisplays(cTextDisplay* First, cTextDisplay* Second,
                                      cUIUtility::eAlignment Alignment)
{
    // The old items go first, so the same displays can be set again without leaking their items.
    delete mFirst.mItem;
    delete mSecond.mItem;
    mFirst = {First, First ? new QWidgetItem(First) : nullptr};
    mSecond = {Second, Second ? new QWidgetItem(Second) : nullptr};
    mAlignment = Alignment;
    invalidate();
}

void cTwinTextLayout::addItem(QLayoutItem* Item)
{
    delete Item;
}

cTwinTextLayout::sEntry* cTwinTextLayout::Slot(int Index) const
{
    // Indices count only the entries present: with the first one empty, index 0 is the second. Any
    // other index gives null, which Qt takes as the end when it walks a layout. The cast lets the
    // const itemAt and the modifying takeAt share this lookup.
    auto* self = const_cast<cTwinTextLayout*>(this);
    sEntry* present[2] = {nullptr, nullptr};
    int n = 0;
    if (mFirst.mItem)
        present[n++] = &self->mFirst;
    if (mSecond.mItem)
        present[n++] = &self->mSecond;
    return Index >= 0 && Index < n ? present[Index] : nullptr;
}

int cTwinTextLayout::count() const
{
    return (mFirst.mItem ? 1 : 0) + (mSecond.mItem ? 1 : 0);
}

QLayoutItem* cTwinTextLayout::itemAt(int Index) const
{
    const sEntry* entry = Slot(Index);
    return entry ? entry->mItem : nullptr;
}

QLayoutItem* cTwinTextLayout::takeAt(int Index)
{
    sEntry* entry = Slot(Index);
    if (!entry)
        return nullptr;
    // The caller becomes owner of the item. The entry loses its display as well, so setGeometry no
    // longer places it.
    QLayoutItem* item = entry->mItem;
    *entry = sEntry();
    invalidate();
    return item;
}

Qt::Orientations cTwinTextLayout::expandingDirections() const
{
    return {};
}

QSize cTwinTextLayout::sizeHint() const
{
    return minimumSize();
}

QSize cTwinTextLayout::minimumSize() const
{
    const QSize first = mFirst.mItem ? mFirst.mItem->minimumSize() : QSize(-1, -1);
    const QSize second = mSecond.mItem ? mSecond.mItem->minimumSize() : QSize(-1, -1);
    const QMargins margins = contentsMargins();
    // Widths add up and the larger height counts: 30x15 beside 12x10 needs 42x15, plus the
    // margins.
    return QSize(first.width() + second.width() + margins.left() + margins.right(),
                 std::max(first.height(), second.height()) + margins.top() + margins.bottom());
}

void cTwinTextLayout::setGeometry(const QRect& Rect)
{
    // The base class stores the rectangle, which FontSizeAdjusterChanged reads back through
    // geometry() to place the texts again.
    QLayout::setGeometry(Rect);
    cUIUtility::LayoutTwinTextDisplays(Rect, mFirst.mDisplay, mSecond.mDisplay, mAlignment);
}

void cTwinTextLayout::FontSizeAdjusterChanged()
{
    setGeometry(geometry());
}
