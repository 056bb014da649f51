#pragma once
// QML item DoubleClickThief: takes mouse double-clicks away from its child
// items and reports them as doubleClicked(); every other event passes on.

#include <QQuickItem>

class cDoubleClickThief : public QQuickItem
{
    Q_OBJECT
public:
    explicit cDoubleClickThief(QQuickItem* parent = nullptr);

signals:
    void doubleClicked();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
};
