/*
 * Keeps one button's state; after construction only its selection and text can change, and a
 * setter signals only a real change.
 */
#include "cGridSelectionBackendItem.h"

// The selected argument seeds both fields; the const one stays as the reference for later toggles.
cGridSelectionBackendItem::cGridSelectionBackendItem(QObject* parent, const QString& text,
                                                     bool selected, bool selectable,
                                                     bool highlighted, bool visible, int param1,
                                                     int param2, int minimumPixelSize)
    : QObject(parent),
      mText(text),
      mInitialSelected(selected),
      mSelected(selected),
      mSelectable(selectable),
      mHighlighted(highlighted),
      mVisible(visible),
      mParam1(param1),
      mParam2(param2),
      mMinimumPixelSize(minimumPixelSize)
{
}

void cGridSelectionBackendItem::setSelected(bool selected)
{
    if (selected == mSelected)
        return;
    // Stored before the signal, so that a directly connected slot reads the new value.
    mSelected = selected;
    emit selectedChanged();
}

void cGridSelectionBackendItem::setText(const QString& text)
{
    if (text == mText)
        return;
    mText = text;
    emit textChanged();
}
