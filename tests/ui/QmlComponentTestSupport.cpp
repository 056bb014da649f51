/*
 * Backs the QML component tests with an object the engine exposes as testSupport. Prepare sets up
 * the process-wide registry, hub, theme and settings on its first call, then equips each engine it
 * is given; the invokable methods work on that state, and Shutdown tears it down. Warning counting
 * is separate: it swaps the Qt message handler and keeps its state in file-level variables, so it
 * is shared by the whole process and not by one support object.
 */
#include "QmlComponentTestSupport.h"

#include "ControlDriverTypes.h"
#include "QmlSupportTypes.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQMLFactoryImageProvider.h"
#include "cRegistryRouter.h"
#include "cTestingModulesFontManager.h"
#include "cThemeColours.h"
#include "cUISettings.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include <atomic>

namespace
{
// Atomic because Qt calls a message handler on whichever thread logs.
std::atomic<int> gWarnings{0};
// Also the on/off flag: non-null exactly while counting is on.
QtMessageHandler gPreviousHandler = nullptr;

void CountingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        ++gWarnings;
    // Everything is passed on, counted or not, so the test log still sees each message.
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}
} // namespace

cTestDoubleClickThief::cTestDoubleClickThief(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick would not call childMouseEventFilter.
    setFiltersChildMouseEvents(true);
}

bool cTestDoubleClickThief::childMouseEventFilter(QQuickItem*, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return false;
    // Returning true keeps the double-click from the child; presses, moves and releases took the
    // early return and still reach it.
    emit doubleClicked();
    return true;
}

cComponentTestSupport::cComponentTestSupport() = default;

cComponentTestSupport::~cComponentTestSupport()
{
    Shutdown();
}

// May run twice, since the destructor calls it again: the pointers are nulled and the scope is
// reset, so the second pass finds nothing to delete. The hub goes before the registry scope it was
// made under.
void cComponentTestSupport::Shutdown()
{
    endCountingWarnings();
    delete mHub;
    mHub = nullptr;
    mScope.reset();
    delete gThemeColours;
    gThemeColours = nullptr;
    delete gUISettings;
    gUISettings = nullptr;
}

QString cComponentTestSupport::readResource(const QString& path) const
{
    QFile file(path);
    // A file that cannot be opened yields an empty string, just as an empty file does.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void cComponentTestSupport::Prepare(QQmlEngine* engine)
{
    // Per process, not per object: a later call, even after Shutdown or on another support object,
    // makes no new hub, and ccDriver then returns null there.
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterQmlSupportTypes();
        RegisterControlDriverTypes();
        qmlRegisterType<cTestDoubleClickThief>("Tamarind", 1, 0, "DoubleClickThief");
        mScope = std::make_unique<cRegistryScope>();
        // The fonts, theme and UI-settings singletons that main makes.
        cTestingModulesFontManager::Init();
        gThemeColours = new cThemeColours;
        gUISettings = new cUISettings;
        mHub = new cParamHub("SM Component Test Hub", nullptr, HUB_PARAMETERS);
    }
    // The engine takes ownership of the provider, so each engine gets its own.
    engine->addImageProvider(QStringLiteral("graphicsfactory"), new cQMLFactoryImageProvider);
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->addImportPath(QStringLiteral("qrc:/qml/TBQml"));
    engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), this);
}

QStringList cComponentTestSupport::listResources(const QString& folder) const
{
    return QDir(folder).entryList(QStringList() << QStringLiteral("*.qml"), QDir::Files, QDir::Name);
}

QObject* cComponentTestSupport::ccDriver(int min, int max, bool zeroAtMin, bool zeroInfAtMax)
{
    // Parameters are never reused: calls 1 to 1024 get offsets 0 to 1023 from PARAMETER_BASE, and
    // call 1025 gets null.
    if (!mHub || mNextParameter >= HUB_PARAMETERS)
        return nullptr;
    const UWORD param = UWORD(PARAMETER_BASE + mNextParameter++);
    return mHub->CCDriverForParam(param, UWORD(min), UWORD(max), zeroAtMin, zeroInfAtMax);
}

void cComponentTestSupport::beginCountingWarnings()
{
    // A repeated begin keeps the running count; installing again would make CountingHandler its
    // own predecessor and recurse without end.
    if (gPreviousHandler)
        return;
    gWarnings = 0;
    gPreviousHandler = qInstallMessageHandler(CountingHandler);
}

void cComponentTestSupport::endCountingWarnings()
{
    if (!gPreviousHandler)
        return;
    // gWarnings is left alone, so the total can still be read after counting ends.
    qInstallMessageHandler(gPreviousHandler);
    gPreviousHandler = nullptr;
}

int cComponentTestSupport::warningCount() const
{
    return gWarnings.load();
}

int cComponentTestSupport::handlesInUse() const
{
    return int(gRegistryRouter->GetNumberOfHandlesInUse());
}

bool cComponentTestSupport::hasNetObject(const QString& name) const
{
    // The temporary Latin-1 bytes live until the end of this full expression, long enough for the
    // lookup.
    return gRegistryRouter->FindObjectByName(name.toLatin1().constData()) != nullptr;
}

// Absent keys fall back to 0, false or an empty string unless a default is given. An item of just
// { text: "A" } is thus selectable and visible, but neither selected nor highlighted, with both
// params 0.
QObject* cComponentTestSupport::makeSelection(const QVariantMap& d, QObject* resultObject)
{
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, d.value(QStringLiteral("gridType")).toInt(),
        cGridSelectionTabsBackend::eGridSelectionMode(d.value(QStringLiteral("mode")).toInt()),
        d.value(QStringLiteral("title")).toString(), resultObject,
        d.value(QStringLiteral("initialTab")).toInt(),
        d.value(QStringLiteral("topLevelChoice")).toString(),
        d.value(QStringLiteral("topLevelChoiceActive")).toBool(),
        d.value(QStringLiteral("topLevelChoiceParam1")).toInt(),
        d.value(QStringLiteral("topLevelChoiceParam2")).toInt(), 200, 100);
    tabs->SetMayNeedConfirm(d.value(QStringLiteral("mayNeedConfirm")).toBool());
    tabs->SetHasValidation(d.value(QStringLiteral("hasValidation")).toBool());
    for (const QVariant& g : d.value(QStringLiteral("grids")).toList()) {
        const QVariantMap grid = g.toMap();
        cGridSelectionBackend* backend = tabs->AddGrid(
            grid.value(QStringLiteral("title")).toString(),
            grid.value(QStringLiteral("columns"), 4).toInt(),
            grid.value(QStringLiteral("itemWidth"), 60).toInt(),
            grid.value(QStringLiteral("itemHeight"), 35).toInt(),
            grid.value(QStringLiteral("emptyInfoString")).toString());
        for (const QVariant& i : grid.value(QStringLiteral("items")).toList()) {
            const QVariantMap item = i.toMap();
            backend->AddItem(item.value(QStringLiteral("text")).toString(),
                             item.value(QStringLiteral("selected")).toBool(),
                             item.value(QStringLiteral("selectable"), true).toBool(),
                             item.value(QStringLiteral("highlighted")).toBool(),
                             item.value(QStringLiteral("visible"), true).toBool(),
                             item.value(QStringLiteral("param1")).toInt(),
                             item.value(QStringLiteral("param2")).toInt());
        }
    }
    // The QML garbage collector may delete the model once no script refers to it, so a test must
    // hold a reference while using it.
    QQmlEngine::setObjectOwnership(tabs, QQmlEngine::JavaScriptOwnership);
    return tabs;
}
