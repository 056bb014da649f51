// The shared selection pop-ups (scenes, tracks, numbers, output polarity)
// and the labels of sources and patch points.
#include "AppTestSupport.h"
#include "MirrorTestSupport.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "shell/cGridSelectionFactory.h"
#include "shell/cSourceLabels.h"
#include "TestMain.h"

#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {
// Builds the selection pop-ups of cGridSelectionFactory and compares their tabs, items and choices
// with worked examples, and does the same for the texts that cSourceLabels returns. Functions
// ending in _data supply the rows for the test of the same name, which Qt Test runs once per row.
// Tab and Item read a finished pop-up, which the test owns through a unique_ptr. The output
// polarity test goes further: it links a parameter hub to a live polarity object and has to let
// messages through with Settle or Tick before it compares the two sides.
cGridSelectionBackend* Tab(cGridSelectionTabsBackend* popup, int index)
{
    return popup->grids()->at(index);
}

// Both positions count from zero: first the tab, then the item inside that tab.
cGridSelectionBackendItem* Item(cGridSelectionTabsBackend* popup, int tab, int index)
{
    return Tab(popup, tab)->items()->at(index);
}
} // namespace

class tst_GridSelectionFactory : public QObject
{
    Q_OBJECT
private slots:
    void scenePopUpTabs_data();
    void scenePopUpTabs();
    void scenePopUpForSeveralScenes();
    void trackPopUpPages();
    void numberedPopUp();
    void audioSourceLabels_data();
    void audioSourceLabels();
    void patchLabels_data();
    void patchLabels();
    void outputPolarityPopUpAndResult();
};

void tst_GridSelectionFactory::scenePopUpTabs_data()
{
    QTest::addColumn<bool>("allScenes");
    QTest::addColumn<int>("firstSceneWithData");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("initialTab");
    QTest::addColumn<QString>("initialTitle");
    // Ten tabs of 50 scenes: the current scene 120 lies in block 120 / 50 = 2, whose title counts
    // from one, so 100 to 149 reads "101-150".
    QTest::newRow("all blocks") << true << 0 << 10 << 2 << "101-150";
    // Scenes 0 to 49 have no data here, so their tab is dropped: nine tabs remain and the block
    // "101-150" moves from tab 2 to tab 1.
    QTest::newRow("first block empty, data only") << false << 50 << 9 << 1 << "101-150";
}

void tst_GridSelectionFactory::scenePopUpTabs()
{
    QFETCH(bool, allScenes);
    QFETCH(int, firstSceneWithData);
    QFETCH(int, tabs);
    QFETCH(int, initialTab);
    QFETCH(QString, initialTitle);
    QObject result;
    // The 7 comes back as gridType and 120 is the current scene. The first callback tells which
    // scenes have data, here the even ones from firstSceneWithData on, and the second gives the
    // text of an item.
    std::unique_ptr<cGridSelectionTabsBackend> popup(cGridSelectionFactory::CreateSceneGridSelection(
        "Start-up Scene", &result, 7, 120, true, false, allScenes, false,
        [&](int s) { return s >= firstSceneWithData && s % 2 == 0; },
        [](int s) { return QString("Scene %1").arg(s + 1); }));
    // Without a QObject parent nothing else deletes the pop-up, so the unique_ptr may own it.
    QVERIFY(!popup->parent());
    QCOMPARE(popup->grids()->count(), tabs);
    QCOMPARE(popup->initialTab(), initialTab);
    QCOMPARE(Tab(popup.get(), initialTab)->title(), initialTitle);
    QCOMPARE(popup->gridType(), 7);
    QVERIFY(popup->isSingleSelectionMode());
    QCOMPARE(popup->topLevelChoice(), QString("None"));
    // Scene numbers start at 0, so -1 lets the receiver tell "None" from the first scene.
    QCOMPARE(popup->topLevelChoiceParam1(), -1);
    QCOMPARE(popup->resultObject(), &result);
    cGridSelectionBackend* tab = Tab(popup.get(), initialTab);
    QCOMPARE(tab->items()->count(), 50);
    QCOMPARE(tab->columns(), 5);
    QCOMPARE(tab->itemWidth(), 150);
    // Scene 120 is item 120 - 100 = 20 of its block. The text callback adds one for display, while
    // param1 keeps the zero-based number.
    cGridSelectionBackendItem* current = tab->items()->at(20);
    QCOMPARE(current->text(), QString("Scene 121"));
    QCOMPARE(current->param1(), 120);
    QVERIFY(current->highlighted());
    QVERIFY(current->selectable());
    // Item 21 is scene 121, which is odd and so has no data: it stays in the tab in both rows, but
    // can be chosen only when all scenes are allowed.
    QCOMPARE(tab->items()->at(21)->selectable(), allScenes); // no data
    QVERIFY(!tab->items()->at(21)->highlighted());
    QCOMPARE(current->minimumPixelSize(), 10);
}

void tst_GridSelectionFactory::scenePopUpForSeveralScenes()
{
    // The callback reports no data for any scene, yet the ten tabs must all appear, because this
    // call allows scenes without data.
    std::unique_ptr<cGridSelectionTabsBackend> popup(cGridSelectionFactory::CreateSceneGridSelection(
        "Copy to", nullptr, 1, 3, false, false, true, true, [](int) { return false; },
        [](int s) { return QString::number(s); }));
    QCOMPARE(popup->mode(), cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM);
    QVERIFY(!popup->hasTopLevelChoice());
    // Scene 3 is passed as the current one, but a pop-up for choosing several scenes does not
    // highlight it.
    QVERIFY(!Item(popup.get(), 0, 3)->highlighted());
    QCOMPARE(popup->grids()->count(), 10);
}

void tst_GridSelectionFactory::trackPopUpPages()
{
    QList<cGridSelectionFactory::sTrack> tracks;
    // One track more than the 32 that fit on a page, numbered 100 to 132, so the second page holds
    // a single item.
    for (int i = 0; i < 33; ++i)
        tracks << cGridSelectionFactory::sTrack{QString("Track %1").arg(i), 100 + i};
    std::unique_ptr<cGridSelectionTabsBackend> popup(
        cGridSelectionFactory::CreateTrackGridSelection(nullptr, 4, 132, tracks));
    QCOMPARE(popup->title(), QString("Select track"));
    QCOMPARE(popup->grids()->count(), 2);
    QCOMPARE(Tab(popup.get(), 0)->items()->count(), 32);
    QCOMPARE(Tab(popup.get(), 1)->items()->count(), 1);
    QCOMPARE(Tab(popup.get(), 1)->title(), QString("Page 2"));
    // The current track 132 is the last in the list, at position 32, so the pop-up opens on page
    // 32 / 32 = 1.
    QCOMPARE(popup->initialTab(), 1);
    // The text joins the track's number and its name. They differ here because the numbers start
    // at 100 and the names at 0.
    QCOMPARE(Item(popup.get(), 1, 0)->text(), QString("132: Track 32"));
    QCOMPARE(Item(popup.get(), 1, 0)->param1(), 132);
    QVERIFY(Item(popup.get(), 1, 0)->highlighted());
    QVERIFY(!Item(popup.get(), 0, 0)->highlighted());

    std::unique_ptr<cGridSelectionTabsBackend> empty(
        cGridSelectionFactory::CreateTrackGridSelection(nullptr, 4, 0, {}));
    // No tracks means no pages at all, not one empty page. The initial tab is still 0, so it must
    // not be used to fetch a grid without looking at the count.
    QCOMPARE(empty->grids()->count(), 0);
    QCOMPARE(empty->initialTab(), 0);
    QVERIFY(!empty->hasTopLevelChoice());

    // A chooser that may clear the track offers it with no tracks too.
    std::unique_ptr<cGridSelectionTabsBackend> none(
        cGridSelectionFactory::CreateTrackGridSelection(nullptr, 1, 0, {}, "Select None"));
    QCOMPARE(none->topLevelChoice(), QString("Select None"));
    QVERIFY(none->topLevelChoiceActive());
    QCOMPARE(none->topLevelChoiceParam1(), 0);
    QCOMPARE(none->topLevelChoiceParam2(), 0);
}

void tst_GridSelectionFactory::numberedPopUp()
{
    std::unique_ptr<cGridSelectionTabsBackend> zones(cGridSelectionFactory::CreateGenericNumberedGridSelection(
        nullptr, "Zones", 3, 12, 64, 8, 16, true));
    cGridSelectionBackend* tab = Tab(zones.get(), 0);
    // With the last argument true the list takes every second number: 12, 14 and so on up to 64,
    // which is (64 - 12) / 2 + 1 = 27 items.
    QCOMPARE(tab->items()->count(), 27);
    QCOMPARE(tab->items()->at(0)->text(), QString("12"));
    QCOMPARE(tab->items()->at(26)->param2(), 64);
    // The current number 16 is two steps of 2 above 12, hence item 2.
    QVERIFY(tab->items()->at(2)->highlighted());
    QCOMPARE(tab->columns(), 8);
    std::unique_ptr<cGridSelectionTabsBackend> none(cGridSelectionFactory::CreateGenericNumberedGridSelection(
        nullptr, "Zones", 3, 10, 9, 8, 0, false));
    // A first number above the last, 10 against 9, leaves the tab in place with nothing in it.
    QCOMPARE(Tab(none.get(), 0)->items()->count(), 0);
    // The ends of the int range do not wrap.
    std::unique_ptr<cGridSelectionTabsBackend> top(cGridSelectionFactory::CreateGenericNumberedGridSelection(
        nullptr, "", 3, 2147483646, 2147483647, 8, 0, true));
    // The step of 2 from 2147483646 would pass the largest int, so the list has to end after one
    // item and not carry on from a negative number.
    QCOMPARE(Tab(top.get(), 0)->items()->count(), 1);
}

void tst_GridSelectionFactory::audioSourceLabels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("label");
    QTest::newRow("local input") << 0 << 2 << "Local Input 3";
    QTest::newRow("no source") << 1 << 0 << "No Source";
    // For this type the high byte is the zone and the low byte the way, both from zero: 0x0301 is
    // zone 3, way 1, shown as "Zone 4, X2" because that zone has no names.
    QTest::newRow("way") << 10 << 0x0301 << "Zone 4, X2";
    QTest::newRow("named way") << 10 << 0x0200 << "Zone 3, Low";
    // Way 2 would need a fourth entry in the list of zone 2, which has three, so the label falls
    // back to X and the way's number.
    QTest::newRow("way beyond the names") << 10 << 0x0202 << "Zone 3, X3";
    QTest::newRow("monitor left") << 11 << 0 << "Monitor Out L";
    QTest::newRow("monitor right") << 11 << 1 << "Monitor Out R";
    QTest::newRow("zone insert") << 14 << 63 << "Zone 64 Insert Send";
    // An unknown type still gives a label that carries the type's number.
    QTest::newRow("unknown") << 20 << 0 << "Source Type 20";
}

void tst_GridSelectionFactory::audioSourceLabels()
{
    QFETCH(int, type);
    QFETCH(int, number);
    QFETCH(QString, label);
    // Zone 3 (index 2) names its outputs; the name "%1" stays as written.
    auto outputs = [](int zone) {
        // Entry 0 is the zone's own name and the ways follow it, so way 0 is "Low" and way 1 is
        // "High". An empty list means that nothing is named.
        return zone == 2 ? QStringList{"Zone 3", "Low", "High"} : QStringList();
    };
    QCOMPARE(cSourceLabels::LabelForAudioSource(Source(type, number), outputs), label);
}

void tst_GridSelectionFactory::patchLabels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::newRow("input") << 0 << 0 << "I/P 1";
    QTest::newRow("insert B") << 2 << 5 << "I/P 6 InsB Ret";
    QTest::newRow("tandem") << 6 << 0 << "Tandem Output 1";
    QTest::newRow("i.MX6") << 5 << 3 << "iMX6 I/P 4";
    // Unlike the audio sources, an unknown patch type gives a fixed text without its number.
    QTest::newRow("unknown") << 9 << 0 << "Unknown Patch Type";
}

void tst_GridSelectionFactory::patchLabels()
{
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(QString, label);
    QCOMPARE(cSourceLabels::LabelForPatch(type, index), label);
}

void tst_GridSelectionFactory::outputPolarityPopUpAndResult()
{
    // Locals are destroyed in reverse order, so the logger and the registry scope outlive the
    // unit's objects declared below them.
    cRecordingLogger logger;
    cRegistryScope scope(true);
    sUnitObjects unit;
    cOutputPolarity* polarity = unit.Router()->GetOutputPolarity();
    auto* hub = new cParamHub("SM Output Polarity", "Output Socket Polarity",
                              cGridSelectionFactory::POLARITY_HUB_PARAMETERS);
    Settle();

    cParamHubBoolDriver* driver = cGridSelectionFactory::OutputPolarityDriver(hub, 6, 127);
    QVERIFY(driver);
    // Parameters start at 4096 and the 12 local outputs take flags 0 to 11. Type 6 follows from
    // flag 12, so its index 127 is flag 139, parameter 4235.
    QCOMPARE(driver->Index(), 4235 - 4096);
    QCOMPARE(cGridSelectionFactory::OutputPolarityDriver(hub, 0, 0), nullptr);
    // The local outputs have indexes 0 to 11, so 12 is the first one past the end; it must give
    // null and not run on into the next type's flags.
    QCOMPARE(cGridSelectionFactory::OutputPolarityDriver(hub, 4, 12), nullptr);
    QCOMPARE(cGridSelectionFactory::OutputPolarityDriver(hub, 7, -1), nullptr);
    // Local output 3 inverted on the unit before the pop-up opens.
    cGridSelectionFactory::OutputPolarityDriver(hub, 4, 2);
    Settle();
    cProbeObject other("Other", 1);
    cTBNetMessage invert(1);
    invert.SetDataBufferUBYTE(1, 0);
    invert.mConnectionId = LOCAL_CONNECTION;
    invert.mDestination = polarity->GetHandle();
    invert.mSource = other.GetHandle();
    // The method number selects the flag: 4098 - 4096 = 2, the third local output. The single data
    // byte of 1 turns it on.
    invert.mMethod = 4098;
    PostAndPoll(invert);
    // The pop-up takes its initial selection from the hub, so the change has to reach the hub
    // before the pop-up is created.
    Settle();

    QObject result;
    std::unique_ptr<cGridSelectionTabsBackend> popup(
        cGridSelectionFactory::CreateOutputPolaritySelection(&result, hub));
    QCOMPARE(popup->mode(), cGridSelectionTabsBackend::GRID_SELECTION_CHANGED_ONLY);
    QCOMPARE(popup->title(), QString("Select which Outputs should have Polarities Inverted"));
    QCOMPARE(popup->grids()->count(), 3);
    QCOMPARE(Tab(popup.get(), 0)->title(), QString("Local Outputs"));
    QCOMPARE(Tab(popup.get(), 0)->items()->count(), 12);
    QCOMPARE(Tab(popup.get(), 0)->columns(), 4);
    QCOMPARE(Tab(popup.get(), 2)->title(), QString("I/O Port Outputs"));
    QCOMPARE(Tab(popup.get(), 2)->items()->count(), 128);
    QCOMPARE(Tab(popup.get(), 2)->columns(), 16);
    QCOMPARE(Tab(popup.get(), 2)->itemWidth(), 37);
    QVERIFY(Item(popup.get(), 0, 2)->initialSelected());
    QVERIFY(Item(popup.get(), 0, 2)->selected());
    QVERIFY(!Item(popup.get(), 0, 1)->selected());
    // Each item carries its output type in param1, while its text is the output's number counted
    // from one.
    QCOMPARE(Item(popup.get(), 2, 0)->param1(), 7);
    QCOMPARE(Item(popup.get(), 2, 0)->text(), QString("1"));

    // An unchanged confirm, and incomplete pairs, set nothing.
    cGridSelectionFactory::ApplyOutputPolarityChanges(hub, {}, {});
    cGridSelectionFactory::ApplyOutputPolarityChanges(hub, {7}, {true});
    // These pairs are complete, but type 0 has no driver, as seen above, and the pair (3, 1) must
    // leave the flags alone as well.
    cGridSelectionFactory::ApplyOutputPolarityChanges(hub, {0, 0, 3, 1}, {true, true});
    Tick();
    // Only flag 2, set by the message earlier, may be on: this catches both a flag set by mistake
    // and that one being lost.
    for (int flag = 0; flag < cOutputPolarity::NUMBER_OF_FLAGS; ++flag)
        QCOMPARE(polarity->GetFlag(flag), flag == 2);
    // I/O port output 1 inverted: parameter 4236.
    cGridSelectionFactory::ApplyOutputPolarityChanges(hub, {7, 0, 7}, {true, false});
    Tick();
    // The list is read as pairs of type and index. The pair (7, 0) is applied, while the last 7
    // has no index and is dropped with its false. Flag 140 comes right after the 12 + 128 flags of
    // the types before it.
    QVERIFY(polarity->GetFlag(4236 - 4096));
    QCOMPARE(cGridSelectionFactory::OutputPolarityDriver(hub, 7, 0)->value(), true);

    // The hub is deleted later, not in this call, so Settle must run while the unit and the
    // registry scope still exist.
    hub->UnregisterAndDeleteLater();
    Settle();
}

ZRM_TEST_GUILESS_MAIN(tst_GridSelectionFactory)

} // namespace ZRM_TOPIC

#include "tst_gridselectionfactory.moc"
