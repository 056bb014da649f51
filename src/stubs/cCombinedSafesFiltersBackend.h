#pragma once
// Stand-in for the combined recall-scope editor: a list of area editors
// (none yet) whose state is written into a recall filter set. With no
// editors, a set keeps every flag it had.

#include <QList>
#include <QObject>

class cCombinedSafesFiltersBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "recall-scope editors")
    Q_PROPERTY(QList<QObject*> backends READ backends CONSTANT)
public:
    explicit cCombinedSafesFiltersBackend(const QList<QObject*>& backends, QObject* parent = nullptr)
        : QObject(parent), mBackends(backends)
    {
    }
    QList<QObject*> backends() const { return mBackends; }

private:
    QList<QObject*> mBackends;
};
