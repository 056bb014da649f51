#pragma once
// Stand-in for an expander configuration entry; the manager's model of them
// stays empty.

#include <QObject>

class cFLiConfig : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
public:
    explicit cFLiConfig(QObject* parent = nullptr) : QObject(parent) {}
    void UnitDisconnected() {}
};
