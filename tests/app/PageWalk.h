#pragma once
// A walk over the main window's pages: every main tab and every tab of the
// tab bar on it, the editors (every column of the selected-channel view) of
// one input and one zone, and the window's own pop-ups, ending back on the
// unit tab's Status page. Page tests, benchmarks and long-run soaks share
// it; each step goes through a visitor, which runs the step's switch and
// waits as it needs (the default lets the scene graph render the page).
//
// Threads: GUI thread only; no QtTest dependency, so a benchmark may use it.

#include <QString>

#include <functional>

class QObject;
class QQuickWindow;

namespace nPageWalk {

// The visible main window ("ZRM System Manager"), or null.
QQuickWindow* MainWindow();
// The window's (or its content's) child of that objectName, or null.
QObject* Find(QQuickWindow* window, const QString& name);

// Runs the event loop until done() holds or boundMs pass; done() at the end.
// Both run deferred deletions as the application's event loop does.
bool SpinUntil(const std::function<bool()>& done, int boundMs = 60000);
// Runs the event loop for ms, so that what changed is rendered.
void Settle(int ms = 100);

// One step of the walk: its name ("Channels", "Channels/Zones",
// "Input 1/Gate", "Popup/zonesConfig") and the switch that shows it.
using tVisitor = std::function<void(const QString& step, const std::function<void()>& show)>;
// Runs show, then settles for 100 ms.
void SettleVisitor(const QString& step, const std::function<void()>& show);

// Main tab index (0 Connection ... 4 Assign); its page is made when first
// shown.
void ShowMainTab(QQuickWindow* window, int index);
// The unit tab's Status page (or Connect page without a unit).
void ShowStatus(QQuickWindow* window);
// The Channels page's inputs list (or zones list), with no channel selected.
void ShowInputsList(QQuickWindow* window);
void ShowZonesList(QQuickWindow* window);
// The editor of column `column` of input (zone) strip `strip` of the
// Channels page, shown on its tab; false when the list has no such strip.
bool ShowInputEditor(QQuickWindow* window, int strip, int column);
bool ShowZoneEditor(QQuickWindow* window, int strip, int column);
// The columns of the selected-input (zone) view.
int InputEditorCount(QQuickWindow* window);
int ZoneEditorCount(QQuickWindow* window);

// The whole walk: each main tab with each tab of its own bar, the editors
// of input strip inputStrip and zone strip zoneStrip (the first strip when
// the list is shorter), the pop-ups, then the Status page.
void WalkEveryPage(QQuickWindow* window, const tVisitor& visit = SettleVisitor, int inputStrip = 0,
                   int zoneStrip = 0);

} // namespace nPageWalk
