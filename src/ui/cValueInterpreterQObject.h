#pragma once
// Base of the widget library's value interpreters: a subclass emits its
// current texts from Broadcast.

#include <QObject>
#include <QString>

class cValueInterpreterQObject : public QObject
{
    Q_OBJECT
public:
    explicit cValueInterpreterQObject(QObject* parent = nullptr) : QObject(parent) {}
    virtual void Broadcast() = 0;

signals:
    void ValueTextChanged(QString ValueText);
    void UnitsTextChanged(QString UnitsText);
    void ValueChanged();
};
