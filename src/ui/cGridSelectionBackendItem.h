#pragma once
// One button of a selection pop-up grid. The builder sets every field when
// it makes the item; QML writes only `selected` (a toggle by the user) and
// the pop-up compares it with `initialSelected` in the changed-only modes.
// GUI thread only.

#include <QObject>
#include <QString>

class cGridSelectionBackendItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool initialSelected READ initialSelected CONSTANT)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool selectable READ selectable CONSTANT)
    Q_PROPERTY(bool highlighted READ highlighted CONSTANT)
    Q_PROPERTY(bool visible READ visible CONSTANT)
    Q_PROPERTY(int param1 READ param1 CONSTANT)
    Q_PROPERTY(int param2 READ param2 CONSTANT)
    Q_PROPERTY(int minimumPixelSize READ minimumPixelSize CONSTANT)

public:
    // parent: the grid that holds the item.
    cGridSelectionBackendItem(QObject* parent, const QString& text, bool selected,
                              bool selectable, bool highlighted, bool visible, int param1,
                              int param2, int minimumPixelSize = 9);

    QString text() const { return mText; }
    bool initialSelected() const { return mInitialSelected; }
    bool selected() const { return mSelected; }
    bool selectable() const { return mSelectable; }
    bool highlighted() const { return mHighlighted; }
    bool visible() const { return mVisible; }
    int param1() const { return mParam1; }
    int param2() const { return mParam2; }
    int minimumPixelSize() const { return mMinimumPixelSize; }

    void setSelected(bool selected);
    // Relabels a live grid; textChanged only when the text differs.
    void setText(const QString& text);

signals:
    void textChanged();
    void selectedChanged();

private:
    QString mText;
    const bool mInitialSelected;
    bool mSelected;
    const bool mSelectable;
    const bool mHighlighted;
    const bool mVisible;
    const int mParam1;
    const int mParam2;
    const int mMinimumPixelSize;
};
