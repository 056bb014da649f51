#pragma once
// One curve of a graph item for QML: the held path and a signal on every
// new one. A path element ("PathPainterPath") follows a wrapper and hands
// its path to a QML shape. GUI thread.

#include <QObject>
#include <QPainterPath>

class QPainterPathWrapper : public QObject
{
    Q_OBJECT
public:
    explicit QPainterPathWrapper(QObject* parent) : QObject(parent) {}

    const QPainterPath& painterPath() const { return mPath; }
    // Always announced, changed or not: the graph only sets new curves.
    void setPainterPath(const QPainterPath& path)
    {
        mPath = path;
        emit painterPathChanged();
    }

signals:
    void painterPathChanged();

private:
    QPainterPath mPath;
};
