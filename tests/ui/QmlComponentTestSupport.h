#pragma once
// What the QML component tests need from C++: an in-process registry with
// an untargeted parameter hub whose drivers the tests bind controls to, a
// stand-in for the application's double-click catcher ("Tamarind" 1.0
// DoubleClickThief), a builder of selection pop-up models from JS
// descriptions, and a count of the QML warnings seen while counting.

#include "TBNetTestSupport.h"
#include "WarningRecorder.h"

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>

#include <memory>

class cParamHub;
class QQmlEngine;

// Takes its children's double-clicks and reports them instead.
class cTestDoubleClickThief : public QQuickItem
{
    Q_OBJECT
public:
    explicit cTestDoubleClickThief(QQuickItem* parent = nullptr);

signals:
    void doubleClicked();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
};

class cComponentTestSupport : public QObject
{
    Q_OBJECT
public:
    cComponentTestSupport();
    ~cComponentTestSupport() override;

    // Registers the QML types, installs the warning counter and publishes
    // this object to the engine as "testSupport".
    void Prepare(QQmlEngine* engine);

    // Deletes the hub and the registry while the application still exists.
    void Shutdown();

    // Text of a resource file.
    Q_INVOKABLE QString readResource(const QString& path) const;
    // Names of the .qml files in a resource folder.
    Q_INVOKABLE QStringList listResources(const QString& folder) const;
    // A gain-like continuous driver of a fresh hub parameter.
    Q_INVOKABLE QObject* ccDriver(int min, int max, bool zeroAtMin, bool zeroInfAtMax);
    // Counts QML warnings from now on, passing them on to the handler in
    // place (the test log's, which each test file installs anew).
    Q_INVOKABLE void beginCountingWarnings();
    Q_INVOKABLE void endCountingWarnings();
    Q_INVOKABLE int warningCount() const;
    Q_INVOKABLE int handlesInUse() const;
    Q_INVOKABLE bool hasNetObject(const QString& name) const;
    // A selection model: description { gridType, mode, title, topLevelChoice,
    // topLevelChoiceActive, topLevelChoiceParam1, topLevelChoiceParam2,
    // mayNeedConfirm, hasValidation, initialTab, grids: [{ title, columns,
    // itemWidth, itemHeight, items: [{ text, selected, selectable,
    // highlighted, visible, param1, param2 }] }] }. Owned by JS.
    Q_INVOKABLE QObject* makeSelection(const QVariantMap& description, QObject* resultObject);

private:
    static constexpr int HUB_PARAMETERS = 1024;
    cRecordingLogger mLogger;
    cWarningRecorder mWarnings{cWarningRecorder::ALL_WARNINGS};
    std::unique_ptr<cRegistryScope> mScope;
    cParamHub* mHub = nullptr;
    int mNextParameter = 0;
};
