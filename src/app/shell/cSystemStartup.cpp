#include "cSystemStartup.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cActionTickDriver.h"
#include "cBasicSwitchImageFactory.h"
#include "cDrawingUtility.h"
#include "cEventLogServer.h"
#include "cEventLoggerController.h"
#include "cFontManager.h"
#include "cMultiUnitFinder.h"
#include "cNetworkConnection.h"
#include "cQMLFactoryImageProvider.h"
#include "cSwitchImageFactoryInterface.h"
#include "cSyscallThread.h"
#include "cThemeColours.h"
#include "cUISettings.h"
#include "shell/RegisterMetaTypes.h"
#include "shell/SystemVersion.h"
#include "shell/cSystemManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QProcessEnvironment>
#include <QQuickStyle>
#include <QStringList>
#include <QSettings>

#ifdef __GLIBC__
#include <malloc.h>
#endif

constexpr const char* cSystemStartup::FIND_STRINGS[5];

// The main window lives in a resource of this static library; without a
// reference from code the linker would drop its registration.
static void InitialiseMainResources()
{
    Q_INIT_RESOURCE(main);
}

cSystemStartup::cSystemStartup()
{
    mTimer.start();
}

cSystemStartup::~cSystemStartup()
{
    Shutdown();
}

int cSystemStartup::Run(int& argc, char** argv, const QUrl& page)
{
    cSystemStartup startup;
    startup.PrepareApplication();
    int exitCode = -1;
    {
        QApplication application(argc, argv);
        startup.Start();
        if (startup.LoadMainWindow(page)) {
            startup.PrintBootTime();
            exitCode = application.exec();
        }
        startup.Shutdown();
    }
    return exitCode;
}

void cSystemStartup::PrepareApplication()
{
#ifdef __GLIBC__
    // glibc maps blocks above a threshold on their own and unmaps them when
    // they are freed, but each such free raises the threshold to the
    // block's size (up to 32 MiB). From then on the large, short-lived
    // blocks a page makes while it is shown (item and model arrays, images)
    // come from the heap between long-lived small blocks, and the heap
    // pages they leave stay resident: every page shown again left a little
    // more behind. A fixed threshold keeps them mapped.
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
#endif
    SetToolkitSwitches();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    cFontManager::SetApplicationFont();
}

namespace
{
// The switches SetToolkitSwitches set (those set before the start are the
// user's, and stay theirs).
QStringList gSwitchesSet;

void SetSwitch(const char* variable)
{
    if (qEnvironmentVariableIsSet(variable))
        return;
    qputenv(variable, "1");
    gSwitchesSet << QString::fromLatin1(variable);
}
} // namespace

void cSystemStartup::SetToolkitSwitches()
{
    // The FreeType font engine keeps a copy of every glyph it draws, one
    // small block each, in a set for each scale the text was drawn at (ten
    // scales per font), and the pop-ups scale their text in and out through
    // a dozen scales at every opening. Those blocks were made among the
    // short-lived blocks of the pages shown then and kept the heap pages
    // around them resident once the pages had gone: the resident set crept
    // up over an evening's use. With that cache off, the software renderer
    // draws text from the raster engine's glyph images instead (at most
    // four per font), as it does with other font engines. Each font engine
    // reads the switch when it is made, at any time of the run. Measured
    // (bench_app_memory, offscreen, one run each on a loaded machine): the
    // resident set after a disconnect 143.0 MB against 144.9 MB with the
    // cache, the same after five walks over every page (246 MB) and the
    // same CPU time over the walks.
    SetSwitch(NO_GLYPH_COPIES_VARIABLE);
    // The JavaScript engine compiles a function to machine code once it has
    // run three times, and keeps the code and the compiler's records of it
    // for as long as the function's file stays loaded. The pages' functions
    // reach that count at random moments of an evening, each of an editor
    // or pop-up the first time it is used a few times, so those records
    // were made among the short-lived blocks of whatever pages were shown
    // then and kept the heap pages around them resident after those pages
    // had gone: the resident set rose over the first rounds of use. The
    // pages' scripts are short bindings and handlers, and they show and run
    // as fast through the interpreter. Measured (bench_app_memory,
    // offscreen, one run each side by side): the first show of every page
    // took 3.1 s in all against 4.5 s with compiling (the busiest,
    // Configure, 432 ms against 635 ms); three more walks over every page
    // took the same 27 s, with 26.3 s of CPU time against 23.7 s; the
    // resident set after them was 247.4 MB against 248.8 MB, and after a
    // disconnect 144.7 MB against 148.4 MB. Each engine reads the switch
    // when it is made.
    SetSwitch(NO_SCRIPT_COMPILING_VARIABLE);
}

QProcessEnvironment cSystemStartup::ChildProcessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : qAsConst(gSwitchesSet))
        environment.remove(variable);
    return environment;
}

void cSystemStartup::Start()
{
    SetStyleOrganisationAndSettingsFormat();
    StartFontsAndEventLogger();
    StartObjectNetwork();
    MakeInterfaceSingletons();
    StartUnitFinders();
    MakeEventLogServer();
    MakeManager();
    StartDispatch();
}

void cSystemStartup::SetStyleOrganisationAndSettingsFormat()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QCoreApplication::setOrganizationName(QString::fromLatin1(SYSTEM_ORGANISATION_NAME));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void cSystemStartup::StartFontsAndEventLogger()
{
    RegisterMetaTypes();
    cFontManager::Init(1.0f);
    mLogger = cEventLoggerController::InitEventLogger();
    QCoreApplication::setApplicationName(QString::fromLatin1(SYSTEM_PRODUCT_NAME) + QLatin1Char(' ')
                                         + QString::fromLatin1(SYSTEM_VERSION_TEXT));
}

void cSystemStartup::StartObjectNetwork()
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        network->InitialiseLostComms();
    mNetworkStarted = true;
    mSyscallThread = new cSyscallThread;
    mTickDriver = new cActionTickDriver(nullptr);
    mTickDriver->StartTimer();
}

void cSystemStartup::MakeInterfaceSingletons()
{
    // The switch-image factory, UI settings and drawing utility live until
    // the process ends; the theme colours go in S1.
    if (!gProjectSwitchImageFactory)
        gProjectSwitchImageFactory = new cBasicSwitchImageFactory;
    if (!gUISettings)
        gUISettings = new cUISettings;
    if (!gDrawingUtility)
        gDrawingUtility = new cDrawingUtility;
    if (!gThemeColours)
        gThemeColours = new cThemeColours;
}

void cSystemStartup::StartUnitFinders()
{
    gMultiUnitFinder = new cMultiUnitFinder(nullptr);
    for (const char* findString : FIND_STRINGS)
        gMultiUnitFinder->StartFindingUnits(QString::fromLatin1(findString), false);
}

void cSystemStartup::MakeEventLogServer()
{
    SyscallMessagesPollLock();
    mEventLogServer = new cEventLogServer("Event Log Server");
    SyscallMessagesPollUnLock();
}

void cSystemStartup::MakeManager()
{
    mManager = new cSystemManager();
    QCoreApplication::instance()->installEventFilter(mManager);
    TRACE_DIAG("ZRM SystemManager launched - %s", SYSTEM_VERSION_TEXT);
}

void cSystemStartup::StartDispatch()
{
    mSyscallThread->StartSyscall();
    SyscallSetStartTicks(true);
}

void cSystemStartup::SetUpEngine(QQmlEngine& engine)
{
    InitialiseMainResources();
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImportPath(QStringLiteral("qrc:/TamarindComponents"));
    engine.addImportPath(QStringLiteral("qrc:/qml/TBQml"));
    QQmlEngine::setObjectOwnership(mManager, QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager);
    engine.addImageProvider(QStringLiteral("graphicsfactory"), new cQMLFactoryImageProvider);
    // The connection's pages are unloaded by then: the collector runs now
    // rather than whenever the next page's scripts allocate. It hands the
    // objects it owned to deleteLater, and the compiled types that nothing
    // uses any more go once those deletes have run: types that only they
    // still used would otherwise stay until the next disconnect, among the
    // next connection's blocks.
    if (mManager) {
        QObject::connect(mManager, &cSystemManager::connectionObjectsReleased, &engine,
                         [&engine] { engine.collectGarbage(); });
        QObject::connect(mManager, &cSystemManager::collectedObjectsDeleted, &engine,
                         [&engine] { engine.trimComponentCache(); });
    }
}

bool cSystemStartup::LoadMainWindow(const QUrl& url)
{
    mEngine = new QQmlApplicationEngine;
    SetUpEngine(*mEngine);
    mEngine->load(url);
    return !mEngine->rootObjects().isEmpty();
}

void cSystemStartup::PrintBootTime() const
{
    qDebug() << "Booted in: " << mTimer.elapsed() << "ms";
}

void cSystemStartup::Shutdown()
{
    if (mShutDown)
        return;
    mShutDown = true;
    ReleaseMonitoringAndTheme();
    DeleteFinderAndManager();
    DeleteEventLogServer();
    StopTicks();
    DestroyEngine();
    StopThreads();
    RemoveNetwork();
    RemoveRegistry();
    StopEventLogger();
}

void cSystemStartup::ReleaseMonitoringAndTheme()
{
    if (mManager) {
        mManager->monitorClear();
        // The connection's backends (some 8,000 crosspoints) are children
        // of the manager and go with deleteLater. Deleted with the manager,
        // their deferred deletions still posted, each would search the whole
        // posted-event list: quadratic, seconds at exit. Sent here, each is
        // taken off the list as it goes. The theme, which the QML engines
        // still hold, goes later, as before.
        if (QCoreApplication::instance()) {
            mManager->ClearModels();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    if (gThemeColours) {
        gThemeColours->deleteLater();
        gThemeColours = nullptr;
    }
}

void cSystemStartup::DeleteFinderAndManager()
{
    delete gMultiUnitFinder;
    gMultiUnitFinder = nullptr;
    if (mManager && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(mManager);
    delete mManager;
    mManager = nullptr;
}

void cSystemStartup::DeleteEventLogServer()
{
    if (!mEventLogServer)
        return;
    SyscallMessagesPollLock();
    delete mEventLogServer;
    mEventLogServer = nullptr;
    SyscallMessagesPollUnLock();
}

void cSystemStartup::StopTicks()
{
    if (mNetworkStarted)
        SyscallSetStartTicks(false);
}

void cSystemStartup::DestroyEngine()
{
    delete mEngine;
    mEngine = nullptr;
}

void cSystemStartup::StopThreads()
{
    delete mTickDriver;
    mTickDriver = nullptr;
    delete mSyscallThread;
    mSyscallThread = nullptr;
}

void cSystemStartup::RemoveNetwork()
{
    if (!mNetworkStarted)
        return;
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        network->UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
}

void cSystemStartup::RemoveRegistry()
{
    if (!mNetworkStarted)
        return;
    mNetworkStarted = false;
    UninitialiseSyscall();
}

void cSystemStartup::StopEventLogger()
{
    // Objects released with deleteLater on this thread go before the logger
    // stops, so their last traces are written.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete mLogger;
    mLogger = nullptr;
}
