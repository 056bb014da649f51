#pragma once
// A value and its unit as two text displays on one text baseline, fed by a
// value interpreter and highlighted while a user control shows its
// connected highlight. cTwinTextLayout places the two texts side by side.
// GUI thread.

#include "cUIUtility.h"

#include <QColor>
#include <QLayout>
#include <QWidget>

struct sFontStyle;
class cTextDisplay;
class cUserControl;
class cValueInterpreterQObject;

class cTwinTextWidget : public QWidget
{
    Q_OBJECT
public:
    // No texts.
    explicit cTwinTextWidget(QWidget* Parent = nullptr);
    cTwinTextWidget(const sFontStyle& ValueStyle, const sFontStyle& UnitsStyle,
                    QWidget* Parent = nullptr);

    void Init(const sFontStyle& ValueStyle, const sFontStyle& UnitsStyle);
    // Shows the interpreter's texts, the current ones at once.
    void ConnectToValueInterpreter(cValueInterpreterQObject* Interpreter);
    // Both texts take the active colour while the control shows its
    // connected highlight.
    void ConnectToExternalControlState(cUserControl* Control);
    void SetBackground(QColor Colour);

    cTextDisplay* GetValueText() const { return mValueText; }
    cTextDisplay* GetUnitsText() const { return mUnitsText; }

signals:
    void MousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    cTextDisplay* mValueText = nullptr;
    cTextDisplay* mUnitsText = nullptr;
};

class cTwinTextLayout : public QLayout
{
    Q_OBJECT
public:
    explicit cTwinTextLayout(QWidget* Parent = nullptr);
    ~cTwinTextLayout() override;

    void SetTextDisplays(cTextDisplay* First, cTextDisplay* Second,
                         cUIUtility::eAlignment Alignment);

    // Items come only through SetTextDisplays; the argument is deleted.
    void addItem(QLayoutItem* Item) override;
    int count() const override;
    QLayoutItem* itemAt(int Index) const override;
    QLayoutItem* takeAt(int Index) override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& Rect) override;

private slots:
    void FontSizeAdjusterChanged();

private:
    struct sEntry {
        cTextDisplay* mDisplay = nullptr;
        QLayoutItem* mItem = nullptr;
    };
    sEntry* Slot(int Index) const;

    sEntry mFirst;
    sEntry mSecond;
    cUIUtility::eAlignment mAlignment = cUIUtility::ALIGN_CENTRE;
};
