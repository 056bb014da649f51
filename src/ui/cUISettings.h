#pragma once
// Two switches of appearance, published to QML as the singleton UISettings
// of module "UISettingsSingleton" 1.0. main makes the one instance into
// gUISettings and keeps it for the whole run; both values are constant.

#include <QColor>
#include <QObject>

class QJSEngine;
class QQmlEngine;

class cUISettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enableDisplayAsConnected MEMBER mEnableDisplayAsConnected CONSTANT)
    Q_PROPERTY(QColor listboxBackGroundColour MEMBER mListboxBackGroundColour CONSTANT)

public:
    // The application keeps the connected highlight on; the widget tests
    // also run with it off.
    explicit cUISettings(bool enableDisplayAsConnected = true);

    // gUISettings; null, with the error trace "gUISettings is NULL", before
    // main made it.
    static cUISettings* Instance();
    // Provider of the QML singleton: the object of Instance with C++
    // ownership set, so the engine never deletes what main owns.
    static QObject* UISettingsSingletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);

    const bool mEnableDisplayAsConnected;
    const QColor mListboxBackGroundColour;
};

extern cUISettings* gUISettings;
