#pragma once
// Objects the application makes and hands to QML stay the application's:
// without this, the QML engine takes an object that has no parent when it
// first reaches JavaScript and may delete it.

#include <QQmlEngine>

class QObject;

inline void KeepFromQml(QObject* object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}
