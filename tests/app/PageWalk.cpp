/*
 * Drives the window's pages from outside: objects are looked up by objectName, and tabs, editors
 * and pop-ups are switched through properties and invoked methods, so no page type is included
 * here. The window holds the state, which makes order matter: a main tab is shown before the
 * objects on its page are looked up or counted. WalkEveryPage hands each switch to the visitor as
 * a closure and reads the following counts only after the visitor returns, so a visitor has to run
 * the closure before returning. Tab bars, pages and pop-ups that aren't found are passed over
 * quietly.
 */
#include "PageWalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace nPageWalk {

namespace {

// The tab bar on each main tab's page, by main tab index.
const char* const SUB_TAB_BARS[] = {"unitTabBar", "configureTabBar", "manageTabBar", "channelTabBar",
                                    "overviewTabBar"};
// Runs parallel to SUB_TAB_BARS, and WalkEveryPage indexes both with a fixed bound of 5. A new
// main tab needs an entry in each array and a larger bound.
const char* const MAIN_TAB_NAMES[] = {"Connection", "Configure", "Manage", "Channels", "Assign"};

// The pop-ups of the window's pages, opened and closed one by one.
const char* const POPUPS[] = {"loginDialog",  "updateDialog",   "inputStereosPopup", "zonesConfig",
                              "signalGeneratorPopup", "audioSyncPopup", "chromaticPopup",
                              "meteringPopup", "templatePopup"};

// One turn of the event loop as the application's own loop runs it. The
// walk runs outside any QEventLoop (from a test function or a benchmark),
// and there processEvents() never deletes what was deleteLater()'d at that
// level: the items a Loader, a Repeater or a list view drops on every show
// (and the editors the selected-channel view swaps) would pile up walk after
// walk. Deferred deletions are sent here as QTest::qWait sends them.
void ProcessEvents()
{
    // The 5 ms is an upper limit for one turn. With nothing pending the call returns sooner, so
    // SpinUntil and Settle poll rather than sleep.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SetTab(QQuickWindow* window, const char* bar, int index)
{
    if (QObject* tabs = Find(window, QLatin1String(bar)))
        tabs->setProperty("currentIndex", index);
}

int TabCount(QQuickWindow* window, const char* bar)
{
    // A page without its tab bar counts as zero tabs, so the walk's inner loop doesn't run for it.
    QObject* tabs = Find(window, QLatin1String(bar));
    return tabs ? tabs->property("count").toInt() : 0;
}

void LeaveInputEditor(QQuickWindow* window)
{
    QObject* page = Find(window, QStringLiteral("inputsForm"));
    // leaveSelected is invoked only while a channel is selected, so calling this with the list
    // already showing changes nothing.
    if (page && page->property("selectedChannel").value<QObject*>())
        QMetaObject::invokeMethod(page, "leaveSelected");
}

void LeaveZoneEditor(QQuickWindow* window)
{
    QObject* page = Find(window, QStringLiteral("zonesForm"));
    if (page && page->property("selectedChannel").value<QObject*>())
        QMetaObject::invokeMethod(page, "backToList");
}

bool ShowEditor(QQuickWindow* window, int channelTab, const char* form, int strip, int column)
{
    // The main tab comes first because showing it makes the page that the form is then searched
    // on.
    ShowMainTab(window, 3);
    SetTab(window, "channelTabBar", channelTab);
    QObject* page = Find(window, QLatin1String(form));
    if (!page)
        return false;
    const QVariant strips = page->property("channelStripsNoRHS");
    // A missing property converts to an empty list, so strip 0 is refused too in that case. The
    // column isn't checked here.
    if (strip < 0 || strip >= strips.toList().size())
        return false;
    QMetaObject::invokeMethod(page, "selectStrip", Q_ARG(QVariant, strip), Q_ARG(QVariant, column));
    return true;
}

} // namespace

QQuickWindow* MainWindow()
{
    // The title alone doesn't decide: the window must also be visible, be a Qt Quick window and
    // have isPrimaryWindow set. Without that property the variant converts to false.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QLatin1String("ZRM System Manager") && window->isVisible())
            if (auto* quick = qobject_cast<QQuickWindow*>(window))
                if (quick->property("isPrimaryWindow").toBool())
                    return quick;
    return nullptr;
}

QObject* Find(QQuickWindow* window, const QString& name)
{
    if (!window)
        return nullptr;
    // findChild follows QObject parents, not the visual item tree, so the content item gets its
    // own search. If both hold the name, the window's child wins.
    if (QObject* found = window->findChild<QObject*>(name))
        return found;
    return window->contentItem()->findChild<QObject*>(name);
}

bool SpinUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // done() is asked once more at the deadline, so a condition met during the last turn still
        // counts as success.
        if (timer.elapsed() > boundMs)
            return done();
        ProcessEvents();
    }
    return true;
}

void Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        ProcessEvents();
}

void SettleVisitor(const QString&, const std::function<void()>& show)
{
    show();
    Settle();
}

void ShowMainTab(QQuickWindow* window, int index)
{
    SetTab(window, "mainTabBar", index);
    // A page chosen on the tab bar is made a frame later; the walk goes on
    // with it at once.
    QVariant page;
    QMetaObject::invokeMethod(window, "page", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, index));
}

void ShowStatus(QQuickWindow* window)
{
    ShowMainTab(window, 0);
    SetTab(window, "unitTabBar", 0);
}

void ShowInputsList(QQuickWindow* window)
{
    ShowMainTab(window, 3);
    SetTab(window, "channelTabBar", 0);
    LeaveInputEditor(window);
}

void ShowZonesList(QQuickWindow* window)
{
    ShowMainTab(window, 3);
    SetTab(window, "channelTabBar", 1);
    LeaveZoneEditor(window);
}

bool ShowInputEditor(QQuickWindow* window, int strip, int column)
{
    return ShowEditor(window, 0, "inputsForm", strip, column);
}

bool ShowZoneEditor(QQuickWindow* window, int strip, int column)
{
    return ShowEditor(window, 1, "zonesForm", strip, column);
}

int InputEditorCount(QQuickWindow* window)
{
    QObject* page = Find(window, QStringLiteral("inputsForm"));
    return page ? page->property("columns").toList().size() : 0;
}

int ZoneEditorCount(QQuickWindow* window)
{
    QObject* page = Find(window, QStringLiteral("zonesForm"));
    // The zone page's columns property is an object with a columnCount, while the input page's is
    // a plain list. The two counts can't share one helper.
    QObject* columns = page ? page->property("columns").value<QObject*>() : nullptr;
    return columns ? columns->property("columnCount").toInt() : 0;
}

namespace {

int StripCount(QQuickWindow* window, const char* form)
{
    QObject* page = Find(window, QLatin1String(form));
    return page ? page->property("channelStripsNoRHS").toList().size() : 0;
}

} // namespace

void WalkEveryPage(QQuickWindow* window, const tVisitor& visit, int inputStrip, int zoneStrip)
{
    for (int tab = 0; tab < 5; ++tab) {
        const QString name = QLatin1String(MAIN_TAB_NAMES[tab]);
        visit(name, [window, tab] { ShowMainTab(window, tab); });
        const char* bar = SUB_TAB_BARS[tab];
        const int count = TabCount(window, bar);
        // Starts at 1 because the main tab's own step stands for sub tab 0. A Manage bar with
        // three tabs gives "Manage", "Manage/1" and "Manage/2".
        for (int sub = 1; sub < count; ++sub)
            visit(name + QLatin1Char('/') + QString::number(sub), [window, bar, sub] { SetTab(window, bar, sub); });
        SetTab(window, bar, 0);
        if (tab == 3) {
            // The Channels page: every editor of the chosen input and zone.
            ShowInputsList(window);
            // The strip falls back to 0 when the list is too short: strip 5 of 4 becomes 0. Step
            // names count strips from one and columns from zero, so the first step is "Input 1/0".
            const int input = inputStrip < StripCount(window, "inputsForm") ? inputStrip : 0;
            for (int column = 0; column < InputEditorCount(window); ++column)
                visit(QStringLiteral("Input %1/%2").arg(input + 1).arg(column),
                      [window, input, column] { ShowInputEditor(window, input, column); });
            LeaveInputEditor(window);
            ShowZonesList(window);
            const int zone = zoneStrip < StripCount(window, "zonesForm") ? zoneStrip : 0;
            for (int column = 0; column < ZoneEditorCount(window); ++column)
                visit(QStringLiteral("Zone %1/%2").arg(zone + 1).arg(column),
                      [window, zone, column] { ShowZoneEditor(window, zone, column); });
            LeaveZoneEditor(window);
            SetTab(window, "channelTabBar", 0);
        }
    }
    for (const char* name : POPUPS) {
        QObject* popup = Find(window, QLatin1String(name));
        if (!popup)
            continue;
        visit(QStringLiteral("Popup/") + QLatin1String(name), [popup, name] {
            // zonesConfig is opened through its own method; the other pop-ups take the plain open
            // call.
            if (qstrcmp(name, "zonesConfig") == 0)
                QMetaObject::invokeMethod(popup, "showZoneConfigPopup");
            else
                QMetaObject::invokeMethod(popup, "open");
        });
        // The visitor may return while the pop-up is still opening, so close waits for opened.
        // After 10 s the walk goes on regardless.
        SpinUntil([popup] { return popup->property("opened").toBool(); }, 10000);
        QMetaObject::invokeMethod(popup, "close");
        // visible is awaited so that the next pop-up isn't opened over one that is still closing.
        SpinUntil([popup] { return !popup->property("visible").toBool(); }, 10000);
    }
    ShowStatus(window);
}

} // namespace nPageWalk
