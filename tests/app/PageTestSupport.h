#pragma once
// What the page tests share. Their programs run on the application's own
// start-up, offline against the in-process unit: the QtTest programs of
// the backends through RunOnStartup, the QML test programs through a
// cPageTestSetup, whose support object (a cPageSupport) the QML reaches
// and which must see no QML warning.

#include "BuilderIdle.h"
#include "UnitSettled.h"
#include "WarningRecorder.h"
#include "shell/cSystemStartup.h"

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QtTest>

#include <functional>
#include <memory>

class QColor;
class QQmlEngine;
class QQuickItem;
class cSystemManager;
class cTraceRecorder;

// The whole of a backend test program: prepares the start-up, makes the
// application object (a QApplication, as the program's) and starts the
// start-up on it, runs the tests of a TestObject made with the start-up,
// and shuts the start-up down while the application object still exists.
template <class TestObject>
int RunOnStartup(int argc, char** argv)
{
    cSystemStartup startup;
    startup.PrepareApplication();
    QApplication app(argc, argv);
    startup.Start();
    int result = 0;
    {
        TestObject test(startup);
        result = QTest::qExec(&test, argc, argv);
    }
    startup.Shutdown();
    return result;
}

// Connects the manager offline and waits until the connection has
// completed and the manager is no longer busy. onBuilt runs once built()
// holds as the manager makes the channel backends (checked on each
// selectedInputChanged), before the connection completes.
void ConnectOffline(cSystemManager& manager, const std::function<bool()>& built,
                    const std::function<void()>& onBuilt);
// Ends the connection and waits until it has ended.
void DisconnectOffline(cSystemManager& manager);
// What item shows, as the renderer draws it (the event loop runs
// meanwhile, for 60 s at most); null when no image came.
QImage GrabItem(QQuickItem* item);

// The base of a page test's support object: the count of QML warnings
// since start-up (the tests check it stays 0), whether the system builder
// has made every link queued so far, and whether the unit's recall of the
// settings it carried across a zone configuration change is over
// (UnitSettled.h): markSettingsCarry before the change, then, once the
// manager is no longer busy, wait until settingsCarried holds.
class cPageSupport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE int qmlWarnings() const { return QmlWarningCount(); }
    Q_INVOKABLE bool builderIdle() const { return SystemBuilderIdle(); }
    // Informs of the unit's structure that the manager's mirror has
    // counted so far, on the thread that delivers them: a test that waits
    // for a number without running the event loop knows the mirror will
    // take them together.
    Q_INVOKABLE int structureInforms() const { return int(StructureInformsArrived()); }
    Q_INVOKABLE void markSettingsCarry();
    Q_INVOKABLE bool settingsCarried() const;
    // Saves what item shows, as the renderer draws it, as <name>.png in the
    // output folder ($ZRM_TEST_OUTPUT_DIR, else "page_grabs" under the
    // working folder); false when no image came.
    Q_INVOKABLE bool grabToFile(QQuickItem* item, const QString& name);
    // How many pixels of what item shows differ from colour; -1 without
    // an image.
    Q_INVOKABLE int pixelsOtherThan(QQuickItem* item, const QColor& colour);
    // The bounds of the path a QPainterPathWrapper holds, as a graph's
    // shape draws it; an empty rectangle for anything else.
    Q_INVOKABLE QRectF pathBounds(QObject* path) const;
    // How many error traces (console "ERROR:" lines, red event-log rows)
    // that contain text were reported since the start-up started; -1 when
    // they are not recorded.
    Q_INVOKABLE int errorTraces(const QString& text) const;

private:
    // What item shows, as the renderer draws it (the event loop runs
    // meanwhile); null when no image came.
    QImage Grab(QQuickItem* item);

    friend class cPageTestSetup;
    // The page test's start-up, set when the set-up publishes the object.
    cSystemStartup* mCarryStartup = nullptr;
    // The set-up's, while the start-up runs.
    const cTraceRecorder* mTraces = nullptr;
    sCarryMark mCarryMark;
};

// The set-up object of a page test program (ZRM_QUICK_TEST_MAIN_WITH_SETUP):
// prepares the application's start-up before the application object
// exists, starts it once it does and installs the QML warning counter,
// gives every engine the tests make the start-up's set-up and the support
// object under its context name, and after the last test releases the
// support object (ReleaseSupport) before the start-up shuts down.
//
// A page test derives from it, keeps its support object as a member (made
// after the start-up, so it may take it) and publishes it from its
// constructor.
class cPageTestSetup : public QObject
{
    Q_OBJECT
public:
    cPageTestSetup();
    ~cPageTestSetup() override;

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    void cleanupTestCase();

protected:
    cSystemStartup& Startup() { return mStartup; }
    void Publish(const QString& contextName, QObject* support);
    // What the support object must let go of while the unit still runs;
    // nothing by default.
    virtual void ReleaseSupport() {}

private:
    cSystemStartup mStartup;
    QString mContextName;
    QObject* mSupport = nullptr;
    // Installed once the start-up's logger is; deleted after the start-up
    // has shut down, when no thread reports a trace any more.
    std::unique_ptr<cTraceRecorder> mTraces;
};
