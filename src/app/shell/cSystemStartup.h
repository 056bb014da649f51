#pragma once
// The application's start-up and shut-down, one member per step, shared by
// main, the QML runner, the QML tests and the start-up benchmark so that all
// of them bring the process up in the same order with the same QML set-up.
// Each makes a QApplication (widgets) as its application object.
//
// Order (GUI thread): note the time and set the application attributes and
// font (PrepareApplication, before the application object exists); make the
// application object (the caller); Start: style, organisation, settings
// format, meta types, fonts, event logger, application name, object-network
// runtime, interface singletons, unit finders, the "Event Log Server", the
// manager, dispatch and ticks; then SetUpEngine and LoadMainWindow on a QML
// engine. Shutdown runs the reverse, the event logger last. Every owned
// object is released by Shutdown (also after a failed load), so the logger
// is flushed and every thread joined before the process ends.

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

class QQmlApplicationEngine;
class QQmlEngine;
class cActionTickDriver;
class cEventLogServer;
class cEventLoggerController;
class cSyscallThread;
class cSystemManager;

class cSystemStartup
{
public:
    static constexpr const char* MAIN_QML = "qrc:/main.qml";
    // Blocks of this size and more are mapped on their own.
    static constexpr int LARGE_BLOCK_BYTES = 256 * 1024;
    // Qt's switch that keeps the FreeType font engine from caching glyphs
    // of its own; set to "1" unless already set.
    static constexpr const char* NO_GLYPH_COPIES_VARIABLE = "QT_NO_FT_CACHE";
    // Qt's switch that runs every script function through the JavaScript
    // engine's interpreter, never compiling any to machine code; set to "1"
    // unless already set.
    static constexpr const char* NO_SCRIPT_COMPILING_VARIABLE = "QV4_FORCE_INTERPRETER";
    static constexpr const char* FIND_STRINGS[5] = {"Tamarind Find", "WC 1 Find", "WC 6 Find", "WC 8 Find",
                                                    "PORT-8 Find"};

    // Step 1: the boot time counts from here.
    cSystemStartup();
    ~cSystemStartup();

    // The program's whole run on a page (main's and the QML runner's): the
    // start-up, the event loop and the shut-down. The exit code is the
    // event loop's, or -1 when the page gave no root object. The
    // application object is a QApplication: the pages' file dialogs are
    // Qt's widget dialogs, which need one.
    static int Run(int& argc, char** argv, const QUrl& page = QUrl(QString::fromLatin1(MAIN_QML)));

    // Steps 2 and 3: before the application object exists. Also fixes the
    // size from which the allocator maps blocks on their own and sets the
    // toolkit switches.
    void PrepareApplication();
    // The switches of Qt's internals this process runs with, each with its
    // reason (see the definition): set in this process's environment unless
    // already set there, for Qt reads them as it makes its objects.
    static void SetToolkitSwitches();
    // The environment for a child process: this process's, without the
    // switches SetToolkitSwitches set, which are this process's own.
    static QProcessEnvironment ChildProcessEnvironment();
    // Steps 5 to 19, on the application made by the caller (step 4).
    void Start();
    // Step 20 without the load: import paths, "systemManager" and the
    // "graphicsfactory" image provider.
    void SetUpEngine(QQmlEngine& engine);
    // Steps 20 and 21 on an engine of its own: false when the page gave no
    // root object.
    bool LoadMainWindow(const QUrl& url = QUrl(QString::fromLatin1(MAIN_QML)));
    // Step 22's line: "Booted in: " and the milliseconds since step 1.
    void PrintBootTime() const;
    qint64 ElapsedMs() const { return mTimer.elapsed(); }
    // S1 to S9 (S10 is the caller's application object). Safe to call
    // twice; the second call does nothing.
    void Shutdown();

    cSystemManager* Manager() const { return mManager; }
    QQmlApplicationEngine* Engine() const { return mEngine; }

    // The individual steps, in order.
    void SetStyleOrganisationAndSettingsFormat(); // 5-7
    void StartFontsAndEventLogger();              // 8-10
    void StartObjectNetwork();                    // 11-14
    void MakeInterfaceSingletons();               // 15
    void StartUnitFinders();                      // 16
    void MakeEventLogServer();                    // 17
    void MakeManager();                           // 18
    void StartDispatch();                         // 19
    void ReleaseMonitoringAndTheme();             // S1
    void DeleteFinderAndManager();                // S2
    void DeleteEventLogServer();                  // S3
    void StopTicks();                             // S4
    void DestroyEngine();                         // S5
    void StopThreads();                           // S6
    void RemoveNetwork();                         // S7
    void RemoveRegistry();                        // S8
    void StopEventLogger();                       // S9

private:
    QElapsedTimer mTimer;
    cEventLoggerController* mLogger = nullptr;
    cSyscallThread* mSyscallThread = nullptr;
    cActionTickDriver* mTickDriver = nullptr;
    cEventLogServer* mEventLogServer = nullptr;
    cSystemManager* mManager = nullptr;
    QQmlApplicationEngine* mEngine = nullptr;
    bool mNetworkStarted = false;
    bool mShutDown = false;

    cSystemStartup(const cSystemStartup&) = delete;
    cSystemStartup& operator=(const cSystemStartup&) = delete;
};
