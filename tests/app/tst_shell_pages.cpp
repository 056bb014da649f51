// The application's real start-up with its main window ("qrc:/main.qml"):
// the splash gives way to the main window, and every shell page and pop-up
// the window can show without a unit is visited and grabbed, the text
// fields with a long text in them. Pages without a host in the window yet
// are loaded into it with the live manager. Each grab goes to the output
// folder ($ZRM_TEST_OUTPUT_DIR, else "shell_pages" under the working
// folder; $ZRM_TEST_WINDOW_SIZE, e.g. "900x750", sets the window's size
// first) and must hold more than one colour; no QML warning may be logged
// on the way. Offline, the pop-ups the pages open over narrow columns must
// lie inside the window at its first size and at its smallest.
#include "scenes/cEmbeddedRecallFormBackend.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cConfigurationArchive.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "controllers/cIPCPopoutManager.h"
#include "PEQTestSupport.h"
#include "PageTestSupport.h"
#include "PageWalk.h"
#include "Syscall.h"
#include "WarningRecorder.h"
#include "TestMain.h"
#include "cMeteringRepeaterBase.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "routing/cInputChannelBackend.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ZRM_TOPIC
{

namespace {
cSystemStartup* gStartup = nullptr;
} // namespace

class tst_ShellPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void splashComesFirst();
    void mainWindowReplacesTheSplash();
    void connectionPages();
    void dialogsAndPopups();
    void archiveMessagesFitTheBox_data();
    void archiveMessagesFitTheBox();
    void pagesWithoutAHost_data();
    void pagesWithoutAHost();
    void runOffline();
    // After the walk over every page and editor, back on the Status page:
    // no meter is subscribed at the meter repeater and no channel
    // intermediate of the unit informs the application; shown again, the
    // inputs list subscribes its meters and shows a trim changed at the unit
    // while it was hidden, and input 1's delay editor a delay changed so.
    void hiddenPagesCostNothing();
    // A second walk over every page, editor and pop-up ends with as many
    // objects under the window as the one before it: what a show drops in
    // place of what it makes (a Loader's page, an editor swapped in, list
    // delegates) is freed by the walk's end.
    void aSecondWalkLeavesNothing();
    void popupsInsideTheWindow_data();
    void popupsInsideTheWindow();
    // An item drawn hovered is drawn plain again once the pointer leaves
    // the window, as the window is told when it does.
    void hoverEndsWhenThePointerLeaves_data();
    void hoverEndsWhenThePointerLeaves();
    // A pop-up opening for the first time draws none of its items hovered
    // while the pointer lies outside it, though the pointer's place in the
    // window lies on one of them as the pop-up stood before it was placed.
    void firstOpeningDrawsNothingHovered();
    // A jump from another page (an AMM strip's name) opens the Channels
    // tab with that channel's view on the column asked for.
    void jumpsSelectTheStrip_data();
    void jumpsSelectTheStrip();
    // The framed cells of the Inputs list draw their frames whole, in the
    // main window at its first size and at its smallest and in a New
    // Window: each cell's content lies inside its frame, and the PEQ
    // graph's cell shows the frame's top and bottom rows.
    void stripFramesWhole_data();
    void stripFramesWhole();
    void leaveOffline();
    void cleanupTestCase();

private:
    QQuickWindow* MainWindow() const;
    // Makes the main window's page of tab index now: it makes each page
    // when first shown, and the Configure page's pop-ups and buttons are
    // looked at before it is.
    void MakePage(int index) const;
    // Shows main tab index with its page made at once, as a jump does.
    void ShowMainTab(int index) const;
    // A press and a release at the item's centre, as the window gets them.
    void Click(QQuickItem* item) const;
    QQuickItem* Find(const char* name) const;
    // Loads a page into the window with the live manager and grabs it.
    void LoadAndGrab(const QString& page, const QString& grabName, const QStringList& popups = QStringList());
    QObject* FindObject(const char* name) const;
    // Grabs the main window, or window, as page.png.
    void Grab(const QString& page, QQuickWindow* window = nullptr);
    // Opens the selected slot's simulator from the slot editor, checks the
    // window's title, grabs it and closes it again.
    void OpenAndGrabSimulator(const QString& title, const QString& grabName);
    // The main window's list of simulator windows.
    int PopoutWindows() const;
    // The "Channels" page: each tab, then each column's editor of the
    // selected input and of the selected zone, with the pop-ups the zone
    // editors open.
    void VisitChannelPages();
    // The "Assign" page: each tab, and the I/O header pop-up.
    void VisitAssignPages();
    void GrabPopup(QObject* popup, const QString& grabName);
    // Puts a long text into the named text fields under root, so that a
    // grab shows the text drawn in them; the fields' own texts are
    // returned for RestoreTexts.
    QStringList FillTexts(QObject* root, const QStringList& names);
    void RestoreTexts(QObject* root, const QStringList& names, const QStringList& texts);
    // Opens the pop-up a popupsInsideTheWindow row names on its page; parts
    // gets the names of the items that must show inside it.
    QObject* OpenNamedPopup(const QString& which, QStringList& parts);
    // A shown grid of a selection pop-up scrolled to its end: its last cell
    // lies inside the grids' visible area.
    void CheckLastCellReachable(QQuickItem* content);
    void Settle(int ms = 50);

    QDir mOutput;
    cWarningRecorder mWarnings{cWarningRecorder::QML_WARNINGS};
};

QQuickWindow* tst_ShellPages::MainWindow() const
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title() == QLatin1String("ZRM System Manager") && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

void tst_ShellPages::MakePage(int index) const
{
    QVariant page;
    QMetaObject::invokeMethod(MainWindow(), "page", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, index));
}

void tst_ShellPages::ShowMainTab(int index) const
{
    FindObject("mainTabBar")->setProperty("currentIndex", index);
    MakePage(index);
}

void tst_ShellPages::Click(QQuickItem* item) const
{
    QQuickWindow* window = MainWindow();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // QTest's window clicks take the application for a widget application
    // when widgets are linked.
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, window->mapToGlobal(centre.toPoint()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, window->mapToGlobal(centre.toPoint()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &press);
    QGuiApplication::sendEvent(window, &release);
}

QObject* tst_ShellPages::FindObject(const char* name) const
{
    QQuickWindow* window = MainWindow();
    if (!window)
        return nullptr;
    if (QObject* found = window->findChild<QObject*>(QLatin1String(name)))
        return found;
    return window->contentItem()->findChild<QObject*>(QLatin1String(name));
}

QQuickItem* tst_ShellPages::Find(const char* name) const
{
    return qobject_cast<QQuickItem*>(FindObject(name));
}

void tst_ShellPages::Settle(int ms)
{
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

void tst_ShellPages::Grab(const QString& page, QQuickWindow* window)
{
    if (!window)
        window = MainWindow();
    QVERIFY(window);
    Settle(100);
    // The scene as the renderer draws it, pop-ups included (they lie in
    // the window's overlay, under the content item).
    QSharedPointer<QQuickItemGrabResult> grab = window->contentItem()->grabToImage();
    QVERIFY2(grab, qPrintable(page));
    bool ready = false;
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [&ready] { ready = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ready, 60000);
    const QImage image = grab->image();
    QVERIFY2(!image.isNull(), qPrintable(page));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 2; y += 3)
        for (int x = 0; x < image.width() && colours.size() < 2; x += 3)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 1, qPrintable(page + " is blank"));
    QVERIFY(image.save(mOutput.filePath(page + ".png")));
}

int tst_ShellPages::PopoutWindows() const
{
    const QVariant list = MainWindow()->property("ipcPopoutWindows");
    if (list.userType() == qMetaTypeId<QJSValue>())
        return list.value<QJSValue>().property(QStringLiteral("length")).toInt();
    return list.toList().size();
}

void tst_ShellPages::OpenAndGrabSimulator(const QString& title, const QString& grabName)
{
    QQuickItem* open = Find("openSimulationButton");
    QVERIFY(open);
    QTRY_VERIFY_WITH_TIMEOUT(open->isVisible(), 60000);
    QMetaObject::invokeMethod(open, "clicked");
    QQuickWindow* popout = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (window->isVisible() && window->title() == title)
                    popout = qobject_cast<QQuickWindow*>(window);
            return popout != nullptr;
        }(),
        60000);
    QObject* sim = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sim = popout->property("simPage").value<QObject*>()) != nullptr, 60000);
    QVERIFY(sim->property("backend").value<QObject*>());
    QVERIFY(popout->width() >= 250);
    QCOMPARE(PopoutWindows(), 1);
    Settle(200);
    QSharedPointer<QQuickItemGrabResult> grab = popout->contentItem()->grabToImage();
    QVERIFY(grab);
    bool ready = false;
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [&ready] { ready = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ready, 60000);
    QVERIFY(!grab->image().isNull());
    QVERIFY(grab->image().save(mOutput.filePath(grabName + ".png")));
    // A closed simulator window is destroyed, not kept hidden.
    const QPointer<QQuickWindow> closed(popout);
    popout->close();
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(PopoutWindows(), 0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(gStartup->Manager()->ipcPopoutManager()->Simulators().size(), 0, 60000);
}

void tst_ShellPages::initTestCase()
{
    const QByteArray dir = qgetenv("ZRM_TEST_OUTPUT_DIR");
    mOutput = QDir(dir.isEmpty() ? QDir::current().filePath("shell_pages") : QString::fromLocal8Bit(dir));
    QVERIFY(mOutput.mkpath("."));
    mWarnings.Install();
    QVERIFY(gStartup->LoadMainWindow());
}

// The splash window shows its picture before the main window has loaded.
void tst_ShellPages::splashComesFirst()
{
    QQuickWindow* splash = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((splash = [] {
                                 for (QWindow* w : QGuiApplication::topLevelWindows())
                                     if (w->title() == QLatin1String("Splash Window") && w->isVisible()
                                         && w->isExposed())
                                         return qobject_cast<QQuickWindow*>(w);
                                 return static_cast<QQuickWindow*>(nullptr);
                             }()) != nullptr,
                             60000);
    QCOMPARE(splash->size(), QSize(480, 300));
    // Its picture is loaded (the picture itself is a resource file; the
    // window goes too soon for a grab).
    const QList<QQuickItem*> items = splash->contentItem()->childItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first()->property("source").toUrl(), QUrl("qrc:/Splash.png"));
    QCOMPARE(items.first()->property("status").toInt(), 1); // Image.Ready
}

void tst_ShellPages::mainWindowReplacesTheSplash()
{
    QTRY_VERIFY_WITH_TIMEOUT(MainWindow() != nullptr, 60000);
    QQuickWindow* window = MainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 60000);
    QCOMPARE(window->size(), QSize(1024, 768));
    QCOMPARE(window->minimumSize(), QSize(900, 750));
    // ZRM_TEST_WINDOW_SIZE ("900x750") grabs the pages at another size.
    const QList<QByteArray> size = qgetenv("ZRM_TEST_WINDOW_SIZE").split('x');
    if (size.size() == 2) {
        window->resize(size[0].toInt(), size[1].toInt());
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(size[0].toInt(), size[1].toInt()), 60000);
    }
    // The splash window has gone.
    for (QWindow* other : QGuiApplication::topLevelWindows())
        QVERIFY(!(other->title() == QLatin1String("Splash Window") && other->isVisible()));
    Grab("Connect");
}

void tst_ShellPages::connectionPages()
{
    QQuickItem* connect = Find("unitConnect");
    QVERIFY(connect && connect->isVisible());
    QObject* unitTabs = FindObject("unitTabBar");
    QVERIFY(unitTabs);
    unitTabs->setProperty("currentIndex", 1);
    QVERIFY(Find("logsPage")->isVisible());
    Grab("Logs");
    unitTabs->setProperty("currentIndex", 0);
    QVERIFY(connect->isVisible());
    // Not connected: only the unit tab may be used.
    QVERIFY(!Find("configureTab")->isEnabled());
    QVERIFY(!Find("channelsTab")->isEnabled());
}

void tst_ShellPages::dialogsAndPopups()
{
    const char* popups[] = {"loginDialog", "updateDialog", "inputStereosPopup", "zonesConfig", "signalGeneratorPopup",
                            "audioSyncPopup", "chromaticPopup", "meteringPopup", "templatePopup"};
    MakePage(1);
    for (const char* name : popups) {
        QObject* popup = FindObject(name);
        QVERIFY2(popup, name);
        if (qstrcmp(name, "zonesConfig") == 0)
            QMetaObject::invokeMethod(popup, "showZoneConfigPopup");
        else
            QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
        Grab(QString::fromLatin1(name));
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
    }
}

void tst_ShellPages::archiveMessagesFitTheBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    // The longest of each kind a save or restore tells: a preset list keeps
    // at most eight runs and counts the rest.
    std::vector<UWORD> many;
    for (UWORD scene = 100; scene < 500; scene += 2)
        many.push_back(scene);
    const QStringList texts{cConfigurationArchive::LeftOutText({2}), cConfigurationArchive::LeftOutText({2, 8}),
                            cConfigurationArchive::LeftOutText(many),
                            QStringLiteral("Unable to save configuration: the unit did not send its current "
                                           "settings (it refuses them while it recalls or stores a preset); try "
                                           "again"),
                            QString(cConfigurationArchive::RESTORE_FAILED_TEXT)};
    const QStringList names{"one preset left out", "two presets left out", "200 presets left out",
                            "save failed with its cause", "restore failed"};
    for (const QSize& size : {QSize(1024, 768), QSize(900, 750)})
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %dx%d", qPrintable(names[i]), size.width(), size.height()) << texts[i] << size;
}

// The main dialog shows each message of a configuration save or restore
// whole, inside the window, at its first size and at its smallest.
void tst_ShellPages::archiveMessagesFitTheBox()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QQuickWindow* window = MainWindow();
    QVERIFY(window);
    window->resize(size);
    QTRY_COMPARE_WITH_TIMEOUT(window->contentItem()->size(), QSizeF(size), 60000);
    QObject* popup = FindObject("messageDialog");
    QVERIFY(popup);
    emit gStartup->Manager()->showMainDialogSignal(text, false);
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
    Settle();
    auto* message = qobject_cast<QQuickItem*>(FindObject("messageText"));
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), text);
    const QRectF inWindow(QPointF(popup->property("x").toReal(), popup->property("y").toReal()),
                          QSizeF(popup->property("width").toReal(), popup->property("height").toReal()));
    QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(inWindow), qPrintable(QString("box %1,%2 %3x%4")
                                                                                  .arg(inWindow.x())
                                                                                  .arg(inWindow.y())
                                                                                  .arg(inWindow.width())
                                                                                  .arg(inWindow.height())));
    // The text's lines lie inside the box: none is cut at its edges.
    const QRectF drawn = message->mapRectToScene(
        QRectF(0, 0, message->property("contentWidth").toReal(), message->property("contentHeight").toReal()));
    const QRectF boxRect(QPointF(popup->property("x").toReal(), popup->property("y").toReal()), inWindow.size());
    QVERIFY2(boxRect.contains(drawn), qPrintable(QString("text %1,%2 %3x%4")
                                                   .arg(drawn.x())
                                                   .arg(drawn.y())
                                                   .arg(drawn.width())
                                                   .arg(drawn.height())));
    QVERIFY(message->property("contentWidth").toReal() <= message->width() + 0.5);
    Grab(QStringLiteral("ArchiveMessage_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
    window->resize(QSize(1024, 768));
    QTRY_COMPARE_WITH_TIMEOUT(window->contentItem()->size(), QSizeF(1024, 768), 60000);
}

void tst_ShellPages::pagesWithoutAHost_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("AudioPlayback") << "AudioPlayback";
    QTest::newRow("UnitTimeManagement") << "UnitTimeManagement";
    QTest::newRow("UserProfileManagement") << "UserProfileManagement";
}

void tst_ShellPages::pagesWithoutAHost()
{
    QFETCH(QString, page);
    LoadAndGrab(page, page);
}

void tst_ShellPages::LoadAndGrab(const QString& page, const QString& grabName, const QStringList& popups)
{
    QQuickWindow* window = MainWindow();
    QVERIFY(window);
    QQmlEngine* engine = gStartup->Engine();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/%1.qml").arg(page)));
    QCOMPARE(component.status(), QQmlComponent::Ready);
    QObject* object = component.create(engine->rootContext());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item && object->metaObject()->indexOfProperty("opened") >= 0) {
        // A pop-up page opens over the window's pages.
        object->setProperty("parent", QVariant::fromValue(window->contentItem()));
        QMetaObject::invokeMethod(object, "open");
        QTRY_VERIFY_WITH_TIMEOUT(object->property("opened").toBool(), 60000);
        Grab(grabName);
        QMetaObject::invokeMethod(object, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!object->property("visible").toBool(), 60000);
        delete object;
        Settle();
        return;
    }
    QVERIFY(item);
    // Over the window's pages, on an opaque ground.
    QQmlComponent groundComponent(engine);
    groundComponent.setData("import QtQuick 2.15; Rectangle { color: \"black\" }", QUrl());
    auto* ground = qobject_cast<QQuickItem*>(groundComponent.create());
    QVERIFY(ground);
    ground->setParentItem(window->contentItem());
    ground->setSize(window->contentItem()->size());
    ground->setZ(1000);
    item->setParentItem(ground);
    item->setSize(ground->size());
    item->setVisible(true);
    Grab(grabName);
    for (const QString& name : popups) {
        QObject* popup = item->findChild<QObject*>(name);
        QVERIFY2(popup, qPrintable(name));
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
        Grab(grabName + "_" + name);
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
    }
    delete item;
    delete ground;
    Settle();
}

void tst_ShellPages::GrabPopup(QObject* popup, const QString& grabName)
{
    QVERIFY2(popup, qPrintable(grabName));
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
    Grab(grabName);
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
}

namespace {
// The text input of the field named name under root: a labelled edit
// keeps its input as a child of its own.
QObject* TextInputOf(QObject* root, const QString& name)
{
    QObject* field = root->findChild<QObject*>(name);
    if (field && field->property("inputObjectName").isValid())
        field = field->findChild<QObject*>(field->property("inputObjectName").toString());
    return field;
}
} // namespace

QStringList tst_ShellPages::FillTexts(QObject* root, const QStringList& names)
{
    QStringList texts;
    for (const QString& name : names) {
        QObject* input = TextInputOf(root, name);
        texts << (input ? input->property("text").toString() : QString());
        if (input)
            input->setProperty("text", QStringLiteral("MWgjy Long Typed Name 1234567890"));
    }
    return texts;
}

void tst_ShellPages::RestoreTexts(QObject* root, const QStringList& names, const QStringList& texts)
{
    for (int i = 0; i < names.size() && i < texts.size(); ++i)
        if (QObject* input = TextInputOf(root, names[i]))
            input->setProperty("text", texts[i]);
}

void tst_ShellPages::VisitChannelPages()
{
    cSystemManager* manager = gStartup->Manager();
    QObject* tabs = FindObject("mainTabBar");
    QQuickItem* tab = Find("channelsTab");
    QVERIFY(tab->isEnabled());
    QVERIFY(!Find("channelForm"));
    // The first click answers at once, though the page takes longer than a
    // frame to make: the tab is current and a busy indicator shows in the
    // page's place, and the page comes after.
    Click(tab);
    QCOMPARE(tabs->property("currentIndex").toInt(), 3);
    QQuickItem* busy = Find("pageBusyIndicator");
    QVERIFY(busy && busy->isVisible());
    QVERIFY(!Find("channelForm"));
    // The next frame, as the renderer draws it.
    QSharedPointer<QQuickItemGrabResult> clicked = MainWindow()->contentItem()->grabToImage();
    QVERIFY(clicked);
    bool ready = false;
    connect(clicked.data(), &QQuickItemGrabResult::ready, this, [&ready] { ready = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ready, 60000);
    QVERIFY(clicked->image().save(mOutput.filePath("offline_Channels_clicked.png")));
    QQuickItem* channels = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((channels = Find("channelForm")) != nullptr, 60000);
    QTRY_VERIFY(channels->isVisible());
    QVERIFY(!busy->isVisible());
    const char* channelTabs[] = {"Inputs", "Zones", "ControlGroups", "DirectOuts"};
    for (int tab = 0; tab < 4; ++tab) {
        channels->setProperty("currentTab", tab);
        Grab(QStringLiteral("offline_Channels_") + QString::fromLatin1(channelTabs[tab]));
    }
    // Input 1 selected, one column's editor after the other.
    QObject* inputs = channels->property("inputsPage").value<QObject*>();
    QVERIFY(inputs);
    for (int column = 0; column < 11; ++column) {
        QMetaObject::invokeMethod(channels, "goToInputStrip", Q_ARG(QVariant, 0), Q_ARG(QVariant, column));
        QTRY_VERIFY_WITH_TIMEOUT(inputs->property("selectedChannel").value<QObject*>(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isBusy(), 60000);
        Grab(QStringLiteral("offline_Input_column%1").arg(column));
        if (column == 1) {
            QObject* source = channels->findChild<QObject*>(QStringLiteral("sourceButton"));
            QVERIFY(source);
            QMetaObject::invokeMethod(source, "clicked");
            GrabPopup(channels->findChild<QObject*>(QStringLiteral("sourceSelection")), "offline_InputSourcePopup");
        }
    }
    QMetaObject::invokeMethod(inputs, "leaveSelected");
    // Zone 1 selected, one column's editor after the other.
    QObject* zones = channels->property("zonesPage").value<QObject*>();
    QVERIFY(zones);
    for (int column = 0; column < 13; ++column) {
        QMetaObject::invokeMethod(channels, "goToZoneStrip", Q_ARG(QVariant, 0), Q_ARG(QVariant, column));
        QTRY_VERIFY_WITH_TIMEOUT(zones->property("selectedChannel").value<QObject*>(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isBusy(), 60000);
        Grab(QStringLiteral("offline_Zone_column%1").arg(column));
        if (column == 12) {
            QObject* outputs = channels->findChild<QObject*>(QStringLiteral("zoneOutputs"));
            QVERIFY(outputs);
            QMetaObject::invokeMethod(outputs, "openLimiter", Q_ARG(QVariant, 0));
            GrabPopup(outputs->findChild<QObject*>(QStringLiteral("outputLimiterPopup")), "offline_ZoneLimiterPopup");
            QMetaObject::invokeMethod(outputs, "openRouting", Q_ARG(QVariant, zones->property("selectedChannel")),
                                      Q_ARG(QVariant, 0));
            GrabPopup(channels->findChild<QObject*>(QStringLiteral("zoneGridSelection")), "offline_ZoneOutputsPopup");
        }
    }
    QMetaObject::invokeMethod(zones, "backToList");
    QMetaObject::invokeMethod(channels, "openLibraryPopup", Q_ARG(QVariant, -1), Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, -1), Q_ARG(QVariant, 1), Q_ARG(QVariant, 5));
    GrabPopup(channels->property("libraryPopup").value<QObject*>(), "offline_LibraryPopup");
    tabs->setProperty("currentIndex", 0);
}

void tst_ShellPages::VisitAssignPages()
{
    QObject* tabs = FindObject("mainTabBar");
    ShowMainTab(4);
    QQuickItem* overview = Find("overviewForm");
    QVERIFY(overview);
    QTRY_VERIFY(overview->isVisible());
    const char* assignTabs[] = {"Patchbay", "Crosspoints", "ControlGroups", "Monitoring"};
    for (int tab = 0; tab < 4; ++tab) {
        overview->setProperty("currentTab", tab);
        Grab(QStringLiteral("offline_Assign_") + QString::fromLatin1(assignTabs[tab]));
        if (tab == 0) {
            QObject* popup = overview->findChild<QObject*>(QStringLiteral("ioPopup"));
            QVERIFY(popup);
            QMetaObject::invokeMethod(popup, "open");
            GrabPopup(popup, "offline_Assign_ioPopup");
        }
    }
    tabs->setProperty("currentIndex", 0);
}

namespace {
// Subscriptions at the manager's meter repeater to the channel meters (the
// input and zone levels and gain reductions the pages and editors show;
// the utility and analyser meters belong to the connection's backends).
int MeterSubscriptions(QStringList* where = nullptr)
{
    cSyscallPollLocker lock;
    const cNetObject* repeater = gRegistryRouter ? gRegistryRouter->FindObjectByName("SM Meter Repeater") : nullptr;
    if (!repeater)
        return -1;
    int count = 0;
    for (UWORD p = PARAMETER_BASE; p < cMeteringRepeaterBase::UTILITY_FIRST; ++p) {
        const int here = repeater->GetNumberOfInformListItems(p);
        if (here > 0 && where)
            *where << QString::number(p);
        count += here;
    }
    return count;
}

// A net object's inform list as the test reads it: the member pointer taken
// through a derived class reads any net object's lists.
struct cInformListReader : cNetObject {
    // The handles on method's inform list of object. Dispatch lock held.
    static std::vector<UWORD> Handles(const cNetObject& object, UWORD method)
    {
        sInformEntry** const cNetObject::*lists = &cInformListReader::mInformLists;
        std::vector<UWORD> handles;
        const UWORD index = UWORD(method - PARAMETER_BASE);
        if (method < PARAMETER_BASE || index >= object.GetNumberOfParameters() || !(object.*lists))
            return handles;
        for (const sInformEntry* e = (object.*lists)[index]; e; e = e->mNext)
            handles.push_back(e->mHandle);
        return handles;
    }
};

// Links from the unit's channel intermediates (every input's and zone's
// delay, stereo image, PEQ, gate, compressor, inserts, limiters, graphic
// EQs, crossover, noise compensator) to the application's own objects
// (their names begin "SM"); where gets "object param" of each.
int IntermediateLinks(QStringList* where = nullptr)
{
    static const char* const inputForms[] = {
        "Delay, Input Channel %02d - Intermediate",         "Stereo Image Input Channel %02d - Intermediate",
        "Parametric EQ, Input Channel %02d - Intermediate", "Gate Input Channel %02d - Intermediate",
        "SC Select Gate, Input Channel %02d - Intermediate", "SCF Gate, Input Channel %02d - Intermediate",
        "Compressor Input Channel %02d - Intermediate",     "SC Select Compressor, Input Channel %02d - Intermediate",
        "Insert 1, Input Channel %02d - Intermediate",      "Insert 2, Input Channel %02d - Intermediate"};
    static const char* const zoneForms[] = {
        "Delay, ZoneChannel %02d - Intermediate",          "Parametric EQ, Zone Channel %02d - Intermediate",
        "Second Parametric EQ, Zone Channel %02d - Intermediate", "Compressor, Zone Channel %02d - Intermediate",
        "SC Select Compressor, Zone Channel %02d - Intermediate", "Limiter, ZoneChannel %02d - Intermediate",
        "GEQ, Zone Channel %02d - Intermediate",           "Insert, Zone Channel %02d - Intermediate",
        "XOver %02d - Intermediate",                       "Ambient Noise Compensator %02d"};
    cSyscallPollLocker lock;
    if (!gRegistryRouter)
        return -1;
    int count = 0;
    const auto countAt = [&count, where](const char* form, int channel) {
        char name[96];
        std::snprintf(name, sizeof name, form, channel);
        const cNetObject* object = gRegistryRouter->FindObjectByName(name);
        if (!object)
            return;
        for (UWORD i = 0; i < object->GetNumberOfParameters(); ++i) {
            const UWORD param = UWORD(PARAMETER_BASE + i);
            for (UWORD handle : cInformListReader::Handles(*object, param)) {
                const char* informed = gRegistryRouter->GetObjectName(handle);
                if (!informed || std::strncmp(informed, "SM", 2) != 0)
                    continue;
                ++count;
                if (where)
                    where->append(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(param));
            }
        }
    };
    for (int channel = 1; channel <= cSystemManager::NUMBER_OF_ZONES; ++channel) {
        for (const char* form : inputForms)
            countAt(form, channel);
        for (const char* form : zoneForms)
            countAt(form, channel);
    }
    return count;
}
} // namespace

void tst_ShellPages::hiddenPagesCostNothing()
{
    QVERIFY2(gStartup->Manager()->connectedToUnit(), "not connected: runOffline's offline start did not connect");
    QQuickWindow* window = nPageWalk::MainWindow();
    QVERIFY(window);
    nPageWalk::WalkEveryPage(window);
    QTRY_VERIFY_WITH_TIMEOUT(MeterSubscriptions() == 0, 60000);
    QStringList subscribed;
    QVERIFY2(MeterSubscriptions(&subscribed) == 0, qPrintable(subscribed.join(' ')));
    // Nor is any channel's editor or strip linked to the unit.
    QTRY_VERIFY_WITH_TIMEOUT(IntermediateLinks() == 0, 60000);
    QStringList linked;
    QVERIFY2(IntermediateLinks(&linked) == 0, qPrintable(linked.join(QLatin1String(", "))));

    // The unit's trim of input 1 moves while the inputs list is hidden.
    std::unique_ptr<cPEQObserver> unit;
    {
        cSyscallPollLocker lock;
        unit = std::make_unique<cPEQObserver>("Hidden Pages Test Observer");
    }
    nPageWalk::ShowInputsList(window);
    // The list's pooled strips are the repeater's, under the list item.
    QQuickItem* strip = nullptr;
    const std::function<QQuickItem*(QQuickItem*)> findStrip = [&findStrip](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QLatin1String("inputStrip0"))
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findStrip(child))
                return found;
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT((strip = findStrip(window->contentItem())) != nullptr, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(MeterSubscriptions() > 0, 60000);
    const std::function<QString(QQuickItem*)> trimText = [&trimText](QQuickItem* item) {
        const QString text = item->property("text").toString();
        if (text.startsWith(QLatin1String("Trim ")))
            return text;
        for (QQuickItem* child : item->childItems()) {
            const QString found = trimText(child);
            if (!found.isEmpty())
                return found;
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!trimText(strip).isEmpty(), 60000);
    const bool atSix = trimText(strip) == QLatin1String("Trim 6");
    nPageWalk::ShowStatus(window);
    QTRY_COMPARE_WITH_TIMEOUT(MeterSubscriptions(), 0, 60000);
    unit->setUWORD(QStringLiteral("Digital Attenuator Input Channel 01"), 4096, atSix ? 0x7D00 : 0x8600);
    nPageWalk::Settle(200);
    nPageWalk::ShowInputsList(window);
    QTRY_COMPARE_WITH_TIMEOUT(trimText(strip), atSix ? QStringLiteral("Trim -3") : QStringLiteral("Trim 6"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(MeterSubscriptions() > 0, 60000);

    // Input 1's delay moves at the unit while its editor is hidden; shown
    // again, the editor has the unit's value. That the hidden editor takes
    // nothing meanwhile is the link count's to show: no link of its is left
    // for the unit to inform.
    nPageWalk::ShowStatus(window);
    QTRY_COMPARE_WITH_TIMEOUT(IntermediateLinks(), 0, 60000);
    const cQtSignalSlotContinuousControllerDriver* delay =
        gStartup->Manager()->inputChannelBackend(0)->delayValueDriver();
    const int delaySamples = delay->networkValue() == 960 ? 480 : 960;
    unit->setUWORD(QStringLiteral("Delay, Input Channel 01 - Intermediate"), 4096, delaySamples);
    nPageWalk::Settle(200);
    // The "Delay" column.
    QVERIFY(nPageWalk::ShowInputEditor(window, 0, 7));
    QTRY_COMPARE_WITH_TIMEOUT(delay->networkValue(), delaySamples, 60000);
    QVERIFY(IntermediateLinks() > 0);
    nPageWalk::ShowStatus(window);
    QTRY_COMPARE_WITH_TIMEOUT(IntermediateLinks(), 0, 60000);
    cSyscallPollLocker lock;
    unit.reset();
}

namespace {
// The objects under the window but the QML contexts: Qt Quick Controls'
// Popup makes a context under the pop-up for the dimmer of each opening
// and lets it go only with the pop-up (one context, no items).
int ObjectsUnder(QQuickWindow* window)
{
    const QList<QObject*> objects = window->findChildren<QObject*>();
    return int(std::count_if(objects.begin(), objects.end(),
                             [](QObject* object) { return !qobject_cast<QQmlContext*>(object); }));
}
} // namespace

void tst_ShellPages::aSecondWalkLeavesNothing()
{
    QVERIFY2(gStartup->Manager()->connectedToUnit(), "not connected: runOffline's offline start did not connect");
    QQuickWindow* window = nPageWalk::MainWindow();
    QVERIFY(window);
    nPageWalk::WalkEveryPage(window);
    const int afterFirst = ObjectsUnder(window);
    nPageWalk::WalkEveryPage(window);
    QCOMPARE(ObjectsUnder(window), afterFirst);
}

void tst_ShellPages::runOffline()
{
    cSystemManager* manager = gStartup->Manager();
    QQuickItem* button = Find("runOfflineButton");
    QVERIFY(button);
    Click(button);
    QTRY_VERIFY2_WITH_TIMEOUT(manager->connectedToUnit(), "the offline start did not connect to the in-process unit",
                              60000);
    QVERIFY(manager->isRunningOffline());
    QVERIFY(Find("statusColumn")->isVisible());
    QCOMPARE(Find("connectedToText")->property("text").toString(),
             QStringLiteral("Connected To '%1'").arg(manager->connectedUnitName()));
    QVERIFY(Find("logoBar")->findChild<QQuickItem*>("connectionText")->property("text").toString().startsWith("Connected to "));
    for (const char* hidden : {"userLine", "powerLine", "firmwareLine"})
        QVERIFY2(!Find(hidden)->isVisible(), hidden);
    MakePage(1);
    for (const char* disabled : {"networkButton", "unitTimeButton", "profilesTab", "externalControlTab"})
        QVERIFY2(!Find(disabled)->isEnabled(), disabled);
    Grab("Status");

    // Configure, Unit: the page and its pop-ups on the live backends.
    QObject* tabs = FindObject("mainTabBar");
    QVERIFY(Find("configureTab")->isEnabled());
    tabs->setProperty("currentIndex", 1);
    QTRY_VERIFY(Find("unitConfigManagement")->isVisible());
    Grab("ConfigureUnit");
    const char* popups[] = {"inputStereosPopup", "zonesConfig", "signalGeneratorPopup", "audioSyncPopup",
                            "chromaticPopup", "meteringPopup", "templatePopup"};
    for (const char* name : popups) {
        QObject* popup = FindObject(name);
        QVERIFY2(popup, name);
        if (qstrcmp(name, "zonesConfig") == 0)
            QMetaObject::invokeMethod(popup, "showZoneConfigPopup");
        else
            QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
        Grab(QStringLiteral("offline_") + QString::fromLatin1(name));
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
    }
    // Configure, I/O Port: the in-process unit has no card.
    QObject* configureTabs = FindObject("configureTabBar");
    QVERIFY(configureTabs);
    configureTabs->setProperty("currentIndex", 3);
    QTRY_VERIFY(Find("ioPortManagement")->isVisible());
    QQuickItem* noCard = Find("ioPortManagement")->findChild<QQuickItem*>("noCardText");
    QVERIFY(noCard && noCard->isVisible());
    Grab("ConfigureIOPort");
    // Configure, Tandem: the in-process unit has no expanders.
    configureTabs->setProperty("currentIndex", 2);
    QTRY_VERIFY_WITH_TIMEOUT(Find("tandemStatus")->isVisible(), 60000);
    QVERIFY(Find("tandemStatus")->property("lariatStatusBackend").value<QObject*>());
    QVERIFY(Find("noDevicesText")->isVisible());
    Grab("offline_TandemStatus");
    // Configure, Controllers: the WC6 slots of the in-process unit.
    configureTabs->setProperty("currentIndex", 1);
    QTRY_VERIFY_WITH_TIMEOUT(Find("ipControllers")->isVisible(), 60000);
    FindObject("ipcTypeTabs")->setProperty("currentIndex", 3);
    QTRY_COMPARE_WITH_TIMEOUT(manager->ipcHub()->ipcSelectedType(), 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(Find("connectionsInhibitedBox")->isVisible(), 60000);
    Grab("ConfigureControllers");
    QMetaObject::invokeMethod(Find("deviceAssignmentButton"), "clicked");
    GrabPopup(FindObject("deviceSelection"), "ConfigureControllers_deviceSelection");
    {
        QObject* dialog = FindObject("configureControllerDialog");
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        const QStringList fields{"controllerNameEdit", "controllerAddressEdit", "controllerSubnetEdit",
                                 "controllerGatewayEdit"};
        FillTexts(dialog, fields);
        GrabPopup(dialog, "ConfigureControllers_configureControllerDialog");
    }
    // The slot's simulator in a window of its own, and the unit's GPIO one.
    OpenAndGrabSimulator("WC6 Slot 1", "SimulatorWC6");
    // A WC8 slot's editor with its first switch chosen: its function box
    // lies inside the editor's area, which cuts what runs past it.
    FindObject("ipcTypeTabs")->setProperty("currentIndex", 4);
    {
        QQuickItem* settings = Find("ipcSettings");
        QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible() && settings->property("unitManager").value<QObject*>(), 60000);
        QObject* unitManager = settings->property("unitManager").value<QObject*>();
        QTRY_COMPARE_WITH_TIMEOUT(manager->ipcHub()->ipcSelectedType(), 1, 60000);
        QQuickItem* area = Find("ipcSetupUnitArea");
        QQmlExpression choose(qmlContext(area), area, QStringLiteral("chooseSwitch(0, 0)"));
        choose.evaluate();
        QTRY_VERIFY_WITH_TIMEOUT(unitManager->property("softControlSettingBeingConfiguredPress").value<QObject*>(),
                                 60000);
        QQuickItem* combo = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (combo = [settings] {
                 for (QQuickItem* c : settings->findChildren<QQuickItem*>(QStringLiteral("ipcFunctionCombo")))
                     if (c->isVisible())
                         return c;
                 return static_cast<QQuickItem*>(nullptr);
             }()),
            60000);
        Settle();
        auto* softArea = settings->findChild<QQuickItem*>(QStringLiteral("ipcSoftArea"));
        QVERIFY(softArea);
        const QRectF frame = softArea->mapRectToScene(QRectF(0, 0, softArea->width(), softArea->height()));
        const QRectF box = combo->mapRectToScene(QRectF(0, 0, combo->width(), combo->height()));
        QVERIFY2(frame.contains(box), qPrintable(QStringLiteral("function box's right edge %1 past the area's %2")
                                                     .arg(box.right())
                                                     .arg(frame.right())));
        Grab("ConfigureControllers_WC8Editor");
    }
    FindObject("ipcTypeTabs")->setProperty("currentIndex", 0);
    QTRY_VERIFY_WITH_TIMEOUT(Find("ipControllers")->property("unitTab").toBool(), 60000);
    OpenAndGrabSimulator("Unit GPIO", "SimulatorUnitGPIO");
    configureTabs->setProperty("currentIndex", 0);
    // Manage, Presets, and the preset's two dialogs.
    QVERIFY(Find("manageTab")->isEnabled());
    ShowMainTab(2);
    QTRY_VERIFY(Find("sceneManagerPage")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(manager->sceneManager()->CurrentHeaders(), 500, 60000);
    {
        const QStringList fields{"nameField", "descriptionField"};
        QObject* page = FindObject("sceneManagerPage");
        const QStringList texts = FillTexts(page, fields);
        Grab("ManagePresets");
        RestoreTexts(page, fields, texts);
    }
    const std::pair<const char*, const char*> presetDialogs[] = {{"extrasButton", "sceneExtrasDialog"},
                                                                  {"trackButton", "trackPlaybackDialog"}};
    for (const auto& dialog : presetDialogs) {
        QMetaObject::invokeMethod(Find(dialog.first), "clicked");
        QObject* popup = FindObject(dialog.second);
        QVERIFY2(popup, dialog.second);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
        // The extras dialog's fields with text in them, on each of its tabs.
        const QStringList fields{"midiField", "ipAddressField", "ipPortField", "ipMessageField"};
        FillTexts(popup, fields);
        Grab(QString::fromLatin1(dialog.second));
        if (QObject* tabs = popup->findChild<QObject*>(QStringLiteral("extrasTabBar"))) {
            tabs->setProperty("currentIndex", 1);
            Grab(QString::fromLatin1(dialog.second) + "_ip");
            tabs->setProperty("currentIndex", 0);
        }
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
    }
    // The preset's recall scope, once its editors have come.
    {
        QMetaObject::invokeMethod(Find("recallScopeButton"), "clicked");
        QObject* popup = FindObject("recallScopeDialog");
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(manager->sceneManager()->combinedSafesFiltersBackend(), 60000);
        Settle();
        Grab("recallScopeDialog");
        // The mixing sections, whose columns have the longest labels.
        QObject* sections = popup->findChild<QObject*>(QStringLiteral("combinedSafesFilters"));
        QVERIFY(sections);
        const std::pair<int, const char*> mixing[] = {{1, "recallScopeDialog_InputMixing"},
                                                      {3, "recallScopeDialog_ZoneMixing"}};
        for (const auto& section : mixing) {
            sections->setProperty("currentIndex", section.first);
            Settle();
            Grab(QString::fromLatin1(section.second));
        }
        sections->setProperty("currentIndex", 0);
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
    }
    // Manage, Preset Crossfades: the input tab, then the input/zone grid.
    FindObject("manageTabBar")->setProperty("currentIndex", 1);
    QTRY_VERIFY(Find("sceneCrossfadePage")->isVisible());
    QTRY_VERIFY(Find("crossfadeSelection")->isVisible());
    Grab("ManageCrossfades");
    FindObject("crossfadeTabBar")->setProperty("currentIndex", 3);
    QTRY_VERIFY(Find("crossfadeGrid")->isVisible());
    Settle();
    Grab("ManageCrossfadesInputZone");
    FindObject("manageTabBar")->setProperty("currentIndex", 0);
    // Manage, Events, and the event's edit dialog.
    FindObject("manageTabBar")->setProperty("currentIndex", 3);
    QTRY_VERIFY(Find("scheduledEventsPage")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(manager->scheduledEventsManager()->events()->count(), 50, 60000);
    Grab("ManageEvents");
    QMetaObject::invokeMethod(Find("editEventButton"), "clicked");
    QObject* eventDialog = FindObject("eventEditDialog");
    QVERIFY(eventDialog);
    QTRY_VERIFY_WITH_TIMEOUT(eventDialog->property("opened").toBool(), 60000);
    Grab("eventEditDialog");
    QMetaObject::invokeMethod(eventDialog, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!eventDialog->property("visible").toBool(), 60000);
    FindObject("manageTabBar")->setProperty("currentIndex", 0);
    // The preset's embedded recalls: a recall of preset 3 on this unit is
    // added to the first preset, reaches the unit's scene and is taken out
    // again.
    {
        cSceneManagerBackend* scenes = manager->sceneManager();
        QMetaObject::invokeMethod(Find("embeddedButton"), "clicked");
        QObject* popup = FindObject("embeddedRecallPopup");
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
        // Recalls an earlier run left in the unit's stored preset go first.
        QQmlObjectListModel<cEmbeddedRecallInfo>* rows = scenes->embeddedRecallBackend()->embeddedRecalls();
        cSceneBackend* first = scenes->sceneBackends()->at(0);
        for (;;) {
            QTRY_VERIFY_WITH_TIMEOUT(rows->count() > 0 || !first->hasEmbeddedRecall(), 60000);
            if (rows->count() == 0)
                break;
            const int before = rows->count();
            popup->setProperty("selectedRow", 0);
            QMetaObject::invokeMethod(popup->findChild<QObject*>("removeButton"), "clicked");
            QTRY_VERIFY_WITH_TIMEOUT(rows->count() < before, 60000);
        }
        Grab("embeddedRecallPopup");
        QObject* presetEdit = popup->findChild<QObject*>("presetEdit");
        QVERIFY(presetEdit);
        presetEdit->property("driver").value<QObject*>()->setProperty("networkValue", 3);
        QMetaObject::invokeMethod(popup->findChild<QObject*>("addButton"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(scenes->sceneBackends()->at(0)->hasEmbeddedRecall(), 60000);
        // Delegates are items of the list, not its QObject children.
        std::function<QQuickItem*(QQuickItem*)> findRow = [&findRow](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == QLatin1String("recallRow0"))
                return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = findRow(child))
                    return found;
            return nullptr;
        };
        QQuickItem* list = popup->findChild<QQuickItem*>("recallList");
        QVERIFY(list);
        QQuickItem* row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = findRow(list)) != nullptr, 60000);
        QCOMPARE(row->property("text").toString(), QStringLiteral("Local Unit - Preset 3 - 0.0s"));
        Grab("embeddedRecallPopup_added");
        popup->setProperty("selectedRow", 0);
        QMetaObject::invokeMethod(popup->findChild<QObject*>("removeButton"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(!scenes->sceneBackends()->at(0)->hasEmbeddedRecall(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(scenes->embeddedRecallBackend()->embeddedRecalls()->count(), 0, 60000);
        QVERIFY(!popup->findChild<QObject*>("removeButton")->property("enabled").toBool());
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 60000);
    }
    tabs->setProperty("currentIndex", 0);
    // The pages without a host, now on the connection's backends.
    for (const char* page : {"AudioPlayback", "MIDIManagement"})
        LoadAndGrab(QString::fromLatin1(page), QStringLiteral("offline_") + QString::fromLatin1(page));
    VisitChannelPages();
    VisitAssignPages();
    LoadAndGrab("UnitTimeManagement", "offline_UnitTimeManagement", {"timeEditor"});
    LoadAndGrab("UserProfileManagement", "offline_UserProfileManagement",
                {"passwordDialog", "nameDialog", "activeDialog", "commentDialog", "permissionsDialog"});
}

namespace {
// Pop-ups keep this far from the window's edges (UtilMethods.js).
constexpr qreal POPUP_MARGIN = 10;

// The first item named name under root in the visual tree that is shown,
// Repeater delegates included (they are no QObject children of the item
// they lie in).
QQuickItem* FindShownItem(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = FindShownItem(child, name))
            return found;
    return nullptr;
}

QRectF SceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether outer holds inner, give or take rounding.
bool Holds(const QRectF& outer, const QRectF& inner)
{
    return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

QString Describe(const QRectF& rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}
} // namespace

QObject* tst_ShellPages::OpenNamedPopup(const QString& which, QStringList& parts)
{
    if (which == QLatin1String("firmware")) {
        QObject* dialog = FindObject("updateDialog");
        QMetaObject::invokeMethod(dialog, "open");
        parts << "okButton" << "cancelButton";
        return dialog;
    }
    if (which == QLatin1String("colourPicker")) {
        // The chromatic meter's colours of its quietest step, the lowest
        // picker of its dialog, which drops its swatches down.
        ShowMainTab(1);
        FindObject("configureTabBar")->setProperty("currentIndex", 0);
        QObject* dialog = FindObject("chromaticPopup");
        if (!dialog)
            return nullptr;
        QMetaObject::invokeMethod(dialog, "open");
        QQuickItem* picker = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    picker = FindShownItem(dialog->property("contentItem").value<QQuickItem*>(),
                                           QStringLiteral("colourPicker4"));
                    return dialog->property("opened").toBool() && picker;
                },
                60000))
            return nullptr;
        QMetaObject::invokeMethod(picker, "open");
        parts << "colourSwatch0" << "colourSwatch9";
        return picker->property("_popup").value<QObject*>();
    }
    if (which == QLatin1String("unitTime")) {
        // The unit time page in its pop-up (its button is disabled offline,
        // not the page).
        ShowMainTab(1);
        FindObject("configureTabBar")->setProperty("currentIndex", 0);
        QObject* dialog = FindObject("unitTimePopup");
        if (dialog)
            QMetaObject::invokeMethod(dialog, "open");
        parts << "unitTimeContent" << "pagePopupClose";
        return dialog;
    }
    if (which == QLatin1String("inputStereos") || which == QLatin1String("zones")) {
        // The pair dialogs, with the last pair of their first row.
        ShowMainTab(1);
        FindObject("configureTabBar")->setProperty("currentIndex", 0);
        const bool zones = which == QLatin1String("zones");
        QObject* dialog = FindObject(zones ? "zonesConfig" : "inputStereosPopup");
        if (dialog)
            QMetaObject::invokeMethod(dialog, zones ? "showZoneConfigPopup" : "open");
        parts << "okButton" << "cancelButton";
        if (zones)
            parts << "zonePair7";
        else
            parts << "stereoPair7";
        return dialog;
    }
    if (which == QLatin1String("chromatic")) {
        ShowMainTab(1);
        FindObject("configureTabBar")->setProperty("currentIndex", 0);
        QObject* dialog = FindObject("chromaticPopup");
        if (dialog)
            QMetaObject::invokeMethod(dialog, "open");
        parts << "resetButton";
        return dialog;
    }
    // Zone 1 paired with zone 2, each split in ways (none: 0).
    const auto pairFirstZones = [](int ways) {
        cSystemManager* manager = gStartup->Manager();
        QList<bool> pairs;
        QList<int> wayCounts;
        for (int i = 0; i < 32; ++i)
            pairs << (i == 0);
        for (int i = 0; i < 64; ++i)
            wayCounts << (i < 2 ? ways : 0);
        manager->setZonesConfig(manager->numberOfZones(), pairs, wayCounts);
        return QTest::qWaitFor([manager] { return manager->zonesStereoConfig().value(0) && !manager->isBusy(); },
                               60000);
    };
    if (which == QLatin1String("xoverGEQ")) {
        // The first way's GEQ/PEQ of zone 1, paired with zone 2 and split
        // in two ways.
        if (!pairFirstZones(2))
            return nullptr;
        ShowMainTab(3);
        QQuickItem* channels = Find("channelForm");
        if (!channels || !QTest::qWaitFor([channels] { return channels->isVisible(); }, 60000))
            return nullptr;
        QMetaObject::invokeMethod(channels, "goToZoneStrip", Q_ARG(QVariant, 0), Q_ARG(QVariant, 11));
        QObject* xovers = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    xovers = channels->findChild<QObject*>(QStringLiteral("zoneXOvers"));
                    return xovers && xovers->property("ways").toInt() == 2;
                },
                60000))
            return nullptr;
        QObject* popup = xovers->findChild<QObject*>(QStringLiteral("xoverGEQPopup"));
        if (popup)
            QMetaObject::invokeMethod(popup, "openFor", Q_ARG(QVariant, 0));
        parts << "xoverGEQIn" << "geqGraph" << "geqFaders";
        return popup;
    }
    if (which == QLatin1String("limiterCopyTo")) {
        // The limiter's own "Copy To..." over its dialog.
        QStringList limiterParts;
        QObject* limiter = OpenNamedPopup(QStringLiteral("limiter"), limiterParts);
        if (!limiter || !QTest::qWaitFor([limiter] { return limiter->property("opened").toBool(); }, 60000))
            return nullptr;
        QQuickItem* button =
            FindShownItem(limiter->property("contentItem").value<QQuickItem*>(), QStringLiteral("limiterCopyTo"));
        if (!button)
            return nullptr;
        QMetaObject::invokeMethod(button, "clicked");
        parts << "selectionCancel" << "selectionOk";
        return limiter->findChild<QObject*>(QStringLiteral("limiterGridSelection"));
    }
    if (which == QLatin1String("limiter") || which == QLatin1String("pairLimiter")
        || which == QLatin1String("library")) {
        // A pair's limiter: zone 1's, paired with zone 2.
        if (which == QLatin1String("pairLimiter") && !pairFirstZones(0))
            return nullptr;
        ShowMainTab(3);
        QQuickItem* channels = Find("channelForm");
        if (!channels || !QTest::qWaitFor([channels] { return channels->isVisible(); }, 60000))
            return nullptr;
        if (which == QLatin1String("library")) {
            QMetaObject::invokeMethod(channels, "openLibraryPopup", Q_ARG(QVariant, -1), Q_ARG(QVariant, 0),
                                      Q_ARG(QVariant, -1), Q_ARG(QVariant, 1), Q_ARG(QVariant, 5));
            parts << "libraryListFrame" << "libraryClose";
            return channels->property("libraryPopup").value<QObject*>();
        }
        // The zones page is made when its tab is first shown.
        QMetaObject::invokeMethod(channels, "goToZoneStrip", Q_ARG(QVariant, 0), Q_ARG(QVariant, 12));
        QObject* zones = channels->property("zonesPage").value<QObject*>();
        if (!zones)
            return nullptr;
        QObject* outputs = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    outputs = channels->findChild<QObject*>(QStringLiteral("zoneOutputs"));
                    return zones->property("selectedChannel").value<QObject*>() && outputs;
                },
                60000))
            return nullptr;
        QMetaObject::invokeMethod(outputs, "openLimiter", Q_ARG(QVariant, 0));
        parts << "limiterForm" << "limiterClose";
        return outputs->findChild<QObject*>(QStringLiteral("outputLimiterPopup"));
    }
    // The grids a WC6 slot's setting editor opens, in the editor column at
    // the right of Configure, Controllers; a WC8 switch's list of functions.
    const bool wc8 = which == QLatin1String("wc8Function");
    ShowMainTab(1);
    FindObject("configureTabBar")->setProperty("currentIndex", 1);
    const int typeTab = wc8 ? 4 : 3;
    FindObject("ipcTypeTabs")->setProperty("currentIndex", typeTab);
    // The page follows a change of tab a moment later.
    QObject* controllers = FindObject("ipControllers");
    if (!controllers)
        return nullptr;
    QQmlExpression shown(qmlContext(controllers), controllers,
                         QStringLiteral("shownType === tabTypes[%1]").arg(typeTab));
    if (!QTest::qWaitFor([&shown] { return shown.evaluate().toBool(); }, 60000))
        return nullptr;
    QQuickItem* settings = Find("ipcSettings");
    if (!settings || !QTest::qWaitFor(
                         [settings] { return settings->isVisible() && settings->property("unitManager").value<QObject*>(); },
                         60000))
        return nullptr;
    if (wc8 || which == QLatin1String("selectPreset")) {
        // The first switch's press editor, as a click on the switch
        // chooses it.
        QQuickItem* area = Find("ipcSetupUnitArea");
        if (!area)
            return nullptr;
        QQmlExpression choose(qmlContext(area), area, QStringLiteral("chooseSwitch(0, 0)"));
        choose.evaluate();
        QObject* manager = settings->property("unitManager").value<QObject*>();
        if (!QTest::qWaitFor(
                [manager] { return manager->property("softControlSettingBeingConfiguredPress").value<QObject*>(); },
                60000))
            return nullptr;
        if (wc8) {
            // The list drops from the box as a click on it opens it.
            QQuickItem* combo = nullptr;
            if (!QTest::qWaitFor([&] { return (combo = FindShownItem(settings, QStringLiteral("ipcFunctionCombo"))); },
                                 60000))
                return nullptr;
            QMetaObject::invokeMethod(combo, "prepAndOpen");
            parts << "comboGrid";
            return combo->property("comboPopup").value<QObject*>();
        }
        QQmlExpression open(qmlContext(settings), settings,
                            QStringLiteral("openGrid(unitManager.softControlSettingBeingConfiguredPress"
                                           ".createSceneGridSelection())"));
        open.evaluate();
    } else {
        QQuickItem* button = Find(which == QLatin1String("copyTo") ? "ipcCopyToButton" : "ipcCopyFromButton");
        if (!button || !button->isVisible())
            return nullptr;
        QMetaObject::invokeMethod(button, "clicked");
    }
    parts << "selectionCancel";
    if (which == QLatin1String("copyTo"))
        parts << "selectionOk";
    return settings->findChild<QObject*>(QStringLiteral("ipcSettingsSelection"));
}

void tst_ShellPages::CheckLastCellReachable(QQuickItem* content)
{
    QQuickItem* area = FindShownItem(content, QStringLiteral("gridArea"));
    QVERIFY(area);
    // To the end along each axis that scrolls, as a drag of the pill does.
    for (const char* name : {"gridScrollBar", "gridHorizontalScrollBar"}) {
        QQuickItem* bar = FindShownItem(content, QString::fromLatin1(name));
        if (!bar)
            continue;
        QVERIFY2(Holds(SceneRect(content), SceneRect(bar)), name);
        bar->setProperty("value", 1.0);
        QMetaObject::invokeMethod(bar, "moved");
    }
    Settle();
    QQuickItem* shownGrid = nullptr;
    for (int g = 0; !shownGrid && g < 20; ++g)
        shownGrid = FindShownItem(area, QStringLiteral("grid%1").arg(g));
    QVERIFY(shownGrid);
    const int items = shownGrid->property("itemCount").toInt();
    QVERIFY(items > 0);
    QQuickItem* last = FindShownItem(shownGrid, QStringLiteral("cell%1").arg(items - 1));
    if (!last)
        last = FindShownItem(shownGrid, QStringLiteral("toggle%1").arg(items - 1));
    QVERIFY(last);
    QVERIFY2(Holds(SceneRect(area), SceneRect(last)),
             qPrintable(Describe(SceneRect(last)) + " outside " + Describe(SceneRect(area))));
}

void tst_ShellPages::popupsInsideTheWindow_data()
{
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QSize>("size");
    const char* popups[] = {"selectPreset", "copyTo",       "copyFrom",  "limiter",  "pairLimiter",
                            "limiterCopyTo", "library",     "firmware",  "wc8Function", "colourPicker",
                            "chromatic",    "unitTime",     "xoverGEQ", "inputStereos", "zones"};
    for (const QSize& size : {QSize(1024, 768), QSize(900, 750)})
        for (const char* popup : popups)
            QTest::addRow("%s %dx%d", popup, size.width(), size.height()) << QString::fromLatin1(popup) << size;
}

// The pop-ups the pages open over narrow columns lie wholly inside the
// window and clear of its edges, at the window's first size and at its
// smallest, with their buttons shown inside them; a selection grid larger
// than the room scrolls to its last cell, and its tab titles show whole.
void tst_ShellPages::popupsInsideTheWindow()
{
    QFETCH(QString, popup);
    QFETCH(QSize, size);
    QVERIFY2(gStartup->Manager()->connectedToUnit(), "not connected: runOffline's offline start did not connect");
    QQuickWindow* window = MainWindow();
    QVERIFY(window);
    window->resize(size);
    QTRY_COMPARE_WITH_TIMEOUT(window->contentItem()->size(), QSizeF(size), 60000);
    // The crossover and pair limiter rows pair zones 1 and 2: single zones
    // again for the rows after them, whatever they found.
    const auto unpair = qScopeGuard([&popup] {
        if (popup != QLatin1String("xoverGEQ") && popup != QLatin1String("pairLimiter"))
            return;
        cSystemManager* manager = gStartup->Manager();
        manager->setZonesConfig(manager->numberOfZones(), QVector<bool>(32, false).toList(),
                                QVector<int>(64, 0).toList());
        (void)QTest::qWaitFor([manager] { return !manager->zonesStereoConfig().value(0) && !manager->isBusy(); }, 60000);
    });
    QStringList parts;
    QObject* shown = OpenNamedPopup(popup, parts);
    QVERIFY2(shown, qPrintable(popup));
    QTRY_VERIFY_WITH_TIMEOUT(shown->property("opened").toBool(), 60000);
    Settle();
    auto* content = shown->property("contentItem").value<QQuickItem*>();
    QVERIFY(content && content->parentItem());
    const QRectF frame = SceneRect(content->parentItem());
    const QRectF room = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(POPUP_MARGIN, POPUP_MARGIN, -POPUP_MARGIN,
                                                                     -POPUP_MARGIN);
    QVERIFY2(Holds(room, frame), qPrintable(Describe(frame) + " outside " + Describe(room)));
    // Nor over the status bar, whose indicators stay readable.
    const QRectF statusBar = SceneRect(Find("logoBar"));
    QVERIFY2(frame.bottom() <= statusBar.top() - POPUP_MARGIN + 0.5,
             qPrintable(Describe(frame) + " over the status bar " + Describe(statusBar)));
    for (const QString& name : parts) {
        QQuickItem* part = FindShownItem(content, name);
        QVERIFY2(part, qPrintable(name + " shown"));
        QVERIFY2(Holds(frame, SceneRect(part)), qPrintable(name + " " + Describe(SceneRect(part))));
    }
    if (popup == QLatin1String("pairLimiter")) {
        // The two gain-reduction histories, one above the other: the time
        // labels under each read whole, clear of the other's frame.
        QQuickItem* left = nullptr;
        QQuickItem* right = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((left = FindShownItem(content, QStringLiteral("limiterHistory")))
                                     && (right = FindShownItem(content, QStringLiteral("limiterHistoryRHS"))),
                                 60000);
        Settle();
        for (const auto& [history, other] : {std::make_pair(left, right), std::make_pair(right, left)}) {
            int labels = 0;
            for (QQuickItem* label : history->childItems()) {
                if (label->objectName() != QLatin1String("timeLabel"))
                    continue;
                ++labels;
                const QString what = history->objectName() + " " + label->property("text").toString() + " "
                                     + Describe(SceneRect(label));
                QVERIFY2(!SceneRect(label).intersects(SceneRect(other)),
                         qPrintable(what + " on " + other->objectName() + " " + Describe(SceneRect(other))));
                QVERIFY2(Holds(frame, SceneRect(label)), qPrintable(what + " outside " + Describe(frame)));
            }
            QCOMPARE(labels, 3);
        }
    }
    if (popup == QLatin1String("unitTime")) {
        // The page's content stands in the middle of the room above the
        // Close button, as far from the dialog's top as from the button.
        const QRectF body = SceneRect(FindShownItem(content, QStringLiteral("unitTimeContent")));
        const QRectF close = SceneRect(FindShownItem(content, QStringLiteral("pagePopupClose")));
        const qreal above = body.top() - frame.top();
        const qreal below = close.top() - body.bottom();
        QVERIFY2(qAbs(above - below) <= 20, qPrintable(QStringLiteral("%1 px above the content %2, %3 px below it")
                                                           .arg(above)
                                                           .arg(Describe(body))
                                                           .arg(below)));
    }
    if (popup == QLatin1String("xoverGEQ")) {
        // The output meters' scale at the right keeps a gap to the form's
        // graph and faders.
        QQuickItem* form = FindShownItem(content, QStringLiteral("xoverGEQForm"));
        QVERIFY(form);
        QList<QQuickItem*> labels;
        const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (!item->isVisible() || item == form)
                return;
            if (item->objectName() == QLatin1String("scaleLabel"))
                labels << item;
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        collect(content);
        QVERIFY(!labels.isEmpty());
        for (const char* name : {"geqGraph", "geqFaders"}) {
            QQuickItem* part = nullptr;
            QTRY_VERIFY2_WITH_TIMEOUT((part = FindShownItem(form, QString::fromLatin1(name))), name, 60000);
            const QRectF clear = SceneRect(part).adjusted(-4, -4, 4, 4);
            for (QQuickItem* label : labels)
                QVERIFY2(!clear.intersects(SceneRect(label)),
                         qPrintable(QStringLiteral("%1 %2 by the scale's %3 %4")
                                        .arg(QLatin1String(name), Describe(SceneRect(part)),
                                             label->property("text").toString().trimmed(),
                                             Describe(SceneRect(label)))));
        }
    }
    if (popup == QLatin1String("library")) {
        // The list takes the area down to the bottom and across to the
        // buttons at the right.
        const QRectF list = SceneRect(FindShownItem(content, QStringLiteral("libraryListFrame")));
        const QRectF close = SceneRect(FindShownItem(content, QStringLiteral("libraryClose")));
        QVERIFY2(list.bottom() > frame.bottom() - 40, qPrintable(Describe(list)));
        QVERIFY2(close.right() > frame.right() - 40, qPrintable(Describe(close)));
    }
    QQuickItem* tabBar = FindShownItem(content, QStringLiteral("tabBar"));
    QCOMPARE(tabBar != nullptr, popup == QLatin1String("selectPreset"));
    if (tabBar) {
        const int count = tabBar->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* tab = nullptr;
            QMetaObject::invokeMethod(tabBar, "itemAt", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, i));
            QVERIFY(tab);
            auto* title = tab->property("contentItem").value<QQuickItem*>();
            QVERIFY(title);
            const QString text = title->property("text").toString();
            QVERIFY2(!title->property("truncated").toBool(), qPrintable(text));
            // All the tabs show at once, none scrolled out of the bar.
            QVERIFY2(Holds(SceneRect(tabBar), SceneRect(tab)), qPrintable(text + " " + Describe(SceneRect(tab))));
        }
    }
    if (FindShownItem(content, QStringLiteral("gridArea")))
        CheckLastCellReachable(content);
    // The page's tab titles above a dialog show whole, none cut by it.
    if (QQuickItem* pageTabs = Find("configureTabBar"); pageTabs && pageTabs->isVisible()) {
        const int count = pageTabs->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* tab = nullptr;
            QMetaObject::invokeMethod(pageTabs, "itemAt", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, i));
            QVERIFY(tab);
            if (!tab->isVisible())
                continue;
            auto* title = tab->property("contentItem").value<QQuickItem*>();
            QVERIFY(title);
            const QRectF titleRect = SceneRect(title);
            QVERIFY2(!frame.intersects(titleRect), qPrintable(title->property("text").toString() + " "
                                                              + Describe(titleRect) + " under " + Describe(frame)));
        }
    }
    Grab(QStringLiteral("fit_%1_%2x%3").arg(popup).arg(size.width()).arg(size.height()));
    // A selection opened over another dialog closes that one as well.
    QObjectList toClose{shown};
    for (QObject* owner = shown->parent(); owner; owner = owner->parent())
        if (owner->objectName() == QLatin1String("outputLimiterPopup"))
            toClose << owner;
    // The colour picker's dialog likewise.
    if (popup == QLatin1String("colourPicker"))
        toClose << FindObject("chromaticPopup");
    for (QObject* open : toClose) {
        QMetaObject::invokeMethod(open, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!open->property("visible").toBool(), 60000);
    }
    FindObject("mainTabBar")->setProperty("currentIndex", 0);
}

void tst_ShellPages::hoverEndsWhenThePointerLeaves_data()
{
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("owner");
    // True while the owner draws nothing hovered.
    QTest::addColumn<QString>("plain");
    // The list of a WC8 switch's functions, the chromatic meter's colour
    // swatches, the input pairs' toggles.
    QTest::newRow("function list") << "wc8Function" << "comboCell0" << "ipcFunctionCombo" << "hoveredIndex === -1";
    QTest::newRow("colour picker") << "colourPicker" << "colourSwatch0" << "colourPicker4" << "hoveredIndex === -1";
    QTest::newRow("input stereos") << "inputStereos" << "stereoPair0" << "stereoPair0" << "!isHovered";
}

void tst_ShellPages::hoverEndsWhenThePointerLeaves()
{
    QFETCH(QString, popup);
    QFETCH(QString, item);
    QFETCH(QString, owner);
    QFETCH(QString, plain);
    QVERIFY2(gStartup->Manager()->connectedToUnit(), "not connected: runOffline's offline start did not connect");
    QQuickWindow* window = MainWindow();
    QVERIFY(window);
    QObject* shown = nullptr;
    QObjectList toClose;
    if (popup == QLatin1String("inputStereos")) {
        ShowMainTab(1);
        FindObject("configureTabBar")->setProperty("currentIndex", 0);
        shown = FindObject("inputStereosPopup");
    } else {
        QStringList parts;
        shown = OpenNamedPopup(popup, parts);
        if (popup == QLatin1String("colourPicker"))
            toClose << FindObject("chromaticPopup");
    }
    QVERIFY(shown);
    if (popup == QLatin1String("inputStereos"))
        QMetaObject::invokeMethod(shown, "open");
    toClose.prepend(shown);
    // Closed again whatever the row found, so that no pop-up stands over
    // the rows after it.
    const auto closeAll = qScopeGuard([&toClose] {
        for (QObject* open : toClose) {
            QMetaObject::invokeMethod(open, "close");
            (void)QTest::qWaitFor([open] { return !open->property("visible").toBool(); }, 60000);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(shown->property("opened").toBool(), 60000);
    Settle();
    QQuickItem* target = FindShownItem(window->contentItem(), item);
    QVERIFY2(target, qPrintable(item));
    QQuickItem* drawer = FindShownItem(window->contentItem(), owner);
    QVERIFY2(drawer, qPrintable(owner));
    QQmlExpression drawnPlain(qmlContext(drawer), drawer, plain);
    QVERIFY(drawnPlain.evaluate().toBool());
    // The pointer over the item, as the window gets a move.
    const QPointF over = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QMouseEvent move(QEvent::MouseMove, over, over, window->mapToGlobal(over.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QGuiApplication::sendEvent(window, &move);
    QTRY_VERIFY_WITH_TIMEOUT(!drawnPlain.evaluate().toBool(), 60000);
    // Then out of the window.
    QEvent leave(QEvent::Leave);
    QGuiApplication::sendEvent(window, &leave);
    QTRY_VERIFY_WITH_TIMEOUT(drawnPlain.evaluate().toBool(), 60000);
    FindObject("mainTabBar")->setProperty("currentIndex", 0);
}

void tst_ShellPages::firstOpeningDrawsNothingHovered()
{
    QQuickWindow* window = MainWindow();
    QVERIFY(window);
    // A page of its own, whose input pairs' pop-up has never opened.
    QQmlEngine* engine = gStartup->Engine();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/UnitConfigManagement.qml")));
    QCOMPARE(component.status(), QQmlComponent::Ready);
    std::unique_ptr<QObject> object(component.create(engine->rootContext()));
    auto* page = qobject_cast<QQuickItem*>(object.get());
    QVERIFY2(page, qPrintable(component.errorString()));
    page->setParentItem(window->contentItem());
    page->setSize(window->contentItem()->size());
    page->setZ(1000);
    QObject* popup = page->findChild<QObject*>(QStringLiteral("inputStereosPopup"));
    QVERIFY(popup);
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(content && content->parentItem());
    // The pairs, shown or not (a Repeater's items are no QObject children
    // of the grid they lie in).
    QList<QQuickItem*> pairs;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName().startsWith(QLatin1String("stereoPair")))
            pairs << item;
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(content);
    QCOMPARE(pairs.size(), 32);
    // The pointer where the first pair lies while the pop-up's item stands
    // where it stood before opening (the window's top-left corner), moved
    // there as the platform moves it.
    QQuickItem* first = pairs.first();
    QCOMPARE(first->objectName(), QStringLiteral("stereoPair0"));
    const QPointF pointer = first->mapToScene(QPointF(first->width() / 2, first->height() / 2));
    const auto leave = qScopeGuard([&] {
        QEvent leave(QEvent::Leave);
        QGuiApplication::sendEvent(window, &leave);
        QMetaObject::invokeMethod(popup, "close");
        (void)QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); }, 60000);
    });
    QTest::mouseMove(window, pointer.toPoint());
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 60000);
    Settle();
    const QRectF frame = SceneRect(content->parentItem());
    QVERIFY2(!frame.contains(pointer), qPrintable(Describe(frame)));
    for (QQuickItem* pair : pairs)
        QVERIFY2(!pair->property("isHovered").toBool(), qPrintable(pair->property("text").toString()));
}

void tst_ShellPages::jumpsSelectTheStrip_data()
{
    QTest::addColumn<QString>("jump");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("column");
    QTest::newRow("input 3, AMM") << "jumpToInputStrip" << "inputsPage" << 2 << 8;
    QTest::newRow("zone 2, level") << "jumpToZoneStrip" << "zonesPage" << 1 << 1;
}

void tst_ShellPages::jumpsSelectTheStrip()
{
    QFETCH(QString, jump);
    QFETCH(QString, page);
    QFETCH(int, channel);
    QFETCH(int, column);
    QVERIFY2(gStartup->Manager()->connectedToUnit(), "not connected: runOffline's offline start did not connect");
    QQuickWindow* window = MainWindow();
    QVERIFY(window);
    QVERIFY(QMetaObject::invokeMethod(window, jump.toLatin1().constData(), Q_ARG(QVariant, channel),
                                      Q_ARG(QVariant, column)));
    QCOMPARE(FindObject("mainTabBar")->property("currentIndex").toInt(), 3);
    QObject* channels = FindObject("channelForm");
    QVERIFY(channels);
    QObject* list = channels->property(page.toLatin1().constData()).value<QObject*>();
    QVERIFY(list);
    QObject* selected = list->property("selectedChannel").value<QObject*>();
    QVERIFY(selected);
    QCOMPARE(selected->property("channelNumber").toInt(), channel);
    QCOMPARE(list->property("selectedTab").toInt(), column);
    QTRY_VERIFY_WITH_TIMEOUT(!gStartup->Manager()->isBusy(), 60000);
    QMetaObject::invokeMethod(list, "leaveSelected");
    nPageWalk::ShowStatus(window);
}

void tst_ShellPages::stripFramesWhole_data()
{
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<QSize>("size");
    for (bool newWindow : {false, true})
        for (const QSize& size : {QSize(1024, 768), QSize(900, 750)})
            QTest::addRow("%s %dx%d", newWindow ? "New Window" : "main window", size.width(), size.height())
                << newWindow << size;
}

void tst_ShellPages::stripFramesWhole()
{
    QFETCH(bool, newWindow);
    QFETCH(QSize, size);
    QVERIFY2(gStartup->Manager()->connectedToUnit(), "not connected: runOffline's offline start did not connect");
    QQuickWindow* main = nPageWalk::MainWindow();
    QVERIFY(main);
    QQuickWindow* window = main;
    // A New Window closes again whatever the row found; the main window
    // takes its first size again.
    const auto restore = qScopeGuard([main] {
        if (auto* child = main->property("childWindow").value<QQuickWindow*>())
            child->close();
        main->resize(1024, 768);
        nPageWalk::ShowStatus(main);
    });
    if (newWindow) {
        QQuickItem* button = Find("newWindowButton");
        QVERIFY(button && button->isVisible());
        QMetaObject::invokeMethod(button, "clicked");
        QTRY_VERIFY_WITH_TIMEOUT((window = main->property("childWindow").value<QQuickWindow*>()) != nullptr, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 60000);
    } else {
        nPageWalk::ShowInputsList(main);
    }
    window->resize(size);
    QTRY_COMPARE_WITH_TIMEOUT(window->contentItem()->size(), QSizeF(size), 60000);
    QQuickItem* strip = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((strip = FindShownItem(window->contentItem(), QStringLiteral("inputStrip0"))) != nullptr
                                 && strip->property("channel").value<QObject*>(),
                             60000);
    QQuickItem* peqCell = FindShownItem(strip, QStringLiteral("peqCell"));
    QVERIFY(peqCell);
    QTRY_VERIFY_WITH_TIMEOUT(FindShownItem(peqCell, QStringLiteral("peqOverview")), 60000);
    Settle(100);
    // Each framed cell's content area lies inside its frame.
    int cells = 0;
    for (QQuickItem* cell : strip->childItems()) {
        QQuickItem* content = cell->findChild<QQuickItem*>(QStringLiteral("stripBoxContent"));
        if (!content || !cell->isVisible())
            continue;
        ++cells;
        const qreal border = cell->property("border").value<QObject*>()->property("width").toReal();
        const QRectF inside = SceneRect(cell).adjusted(border, border, -border, -border);
        QVERIFY2(Holds(inside, SceneRect(content)), qPrintable(cell->objectName() + " " + Describe(SceneRect(content))
                                                               + " over its frame, inside " + Describe(inside)));
    }
    QCOMPARE(cells, 11);
    // The PEQ cell as drawn: its frame's colour at the middle of its top and
    // bottom rows, where the graph would cover it.
    const QImage image = GrabItem(peqCell);
    QVERIFY(!image.isNull());
    const QColor frame(peqCell->property("border").value<QObject*>()->property("color").value<QColor>());
    const int middle = image.width() * 2 / 5;
    for (int y : {0, image.height() - 1}) {
        const QColor drawn = image.pixelColor(middle, y);
        QVERIFY2(qAbs(drawn.red() - frame.red()) < 40 && qAbs(drawn.green() - frame.green()) < 40
                     && qAbs(drawn.blue() - frame.blue()) < 40,
                 qPrintable(QStringLiteral("row %1: %2 in place of the frame's %3").arg(y).arg(drawn.name(), frame.name())));
    }
    Grab(QStringLiteral("frames_%1_%2x%3")
             .arg(newWindow ? QStringLiteral("newWindow") : QStringLiteral("main"))
             .arg(size.width())
             .arg(size.height()),
         window);
}

void tst_ShellPages::leaveOffline()
{
    MainWindow()->resize(1024, 768);
    cSystemManager* manager = gStartup->Manager();
    if (!manager->connectedToUnit())
        return;
    manager->disconnectFromUnit();
    QTRY_VERIFY_WITH_TIMEOUT(!manager->connectedToUnit(), 60000);
}

void tst_ShellPages::cleanupTestCase()
{
    mWarnings.Uninstall();
    QVERIFY2(mWarnings.Texts().isEmpty(), qPrintable(mWarnings.Texts().join('\n')));
}

ZRM_TEST_MAIN_FUNCTION
{
    cSystemStartup startup;
    gStartup = &startup;
    startup.PrepareApplication();
    int result = 1;
    {
        QApplication application(argc, argv);
        startup.Start();
        tst_ShellPages test;
        result = QTest::qExec(&test, argc, argv);
        // As at the end of the event loop: the windows go first.
        if (startup.Engine() && !startup.Engine()->rootObjects().isEmpty())
            QMetaObject::invokeMethod(startup.Engine()->rootObjects().first(), "unloadWindows");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        startup.Shutdown();
    }
    return result;
}

} // namespace ZRM_TOPIC

#include "tst_shell_pages.moc"
