// The slot editor's displays and the two setting editors on the offline
// application: display texts and index mapping, the editors the slot mirror
// makes for a chosen control, what an editor loads from a record, what a
// function choice resets, and the record an editor's values stand for.
//
// Editors made here on their own stand at a switch index outside every
// slot, so their edits build records but store none.
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cSystemBuilder.h"
#include "controllers/cIPCUnitManager.h"
#include "controllers/cIPCContinuousControlSettingBackend.h"
#include "controllers/cIPCItemDisplay.h"
#include "controllers/cIPCSoftControlSettingBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace
{
// Only a failing wait lasts this long; the QTRY macros go on as soon as their condition holds.
constexpr int WAIT_MS = 60000;
// A switch index no slot has: an editor standing there stores nothing.
constexpr int NOWHERE = 1000;

using F = cSoftControlSetting;

// Every queued link made: a retargeted mirror then holds the unit's records
// (the Sync answers are stored on the syscall thread as the links are made).
using nSystemManagerControllers::eControllerType;
using E = cIPCSoftControlSettingBackend;

// Builds the record a mute function stores. Channels count from 0, so 2 is displayed as "Ip 3".
// The type is 0 for toggle, 1 for on and 2 for off, as the display rows below show.
cSoftControlSetting Mute(F::eSoftControlFunction function, int first, int second, int type, bool invert = false)
{
    cSoftControlSetting s;
    F::sMuteData mute{};
    mute.mFirstChannel = UBYTE(first);
    mute.mSecondChannel = UBYTE(second);
    mute.mMuteType = F::eMuteType(type);
    mute.mInvert = invert;
    s.SetMuteData(function, mute);
    return s;
}

// Takes the maximum before the minimum, the other way round from CC() below. The second channel
// matters only to crosspoint functions such as ZONE_XP_UP.
cSoftControlSetting Level(F::eSoftControlFunction function, int first, int second, int max, int min, bool inf)
{
    cSoftControlSetting s;
    F::sLevelData level{};
    level.mFirstChannel = UBYTE(first);
    level.mSecondChannel = UBYTE(second);
    level.mMaximum = UWORD(max);
    level.mMinimum = UWORD(min);
    level.mMinusInfinity = inf;
    s.SetLevelData(function, level);
    return s;
}

// Zone numbers count from 0 and index the array directly without a check, so they must lie inside
// it.
cSoftControlSetting Paging(int input, std::initializer_list<int> zones)
{
    cSoftControlSetting s;
    F::sPagingData paging{};
    paging.mInput = UBYTE(input);
    for (int z : zones)
        paging.mZones[z] = true;
    s.SetPagingData(paging);
    return s;
}

// Thresholds are signed here, as the record keeps them. The editor shows them moved up by 37376.
cSoftControlSetting Sensing(int meter, int channel, int on, int off, int hold)
{
    cSoftControlSetting s;
    F::sLevelSensingData sensing{};
    sensing.mMeterType = meter;
    sensing.mChannel = UBYTE(channel);
    sensing.mOnThreshold = SWORD(on);
    sensing.mOffThreshold = SWORD(off);
    sensing.mHold = UWORD(hold);
    s.SetLevelSensingData(sensing);
    return s;
}

// The fixed flags are minus infinity on, audio taper off and values shown on the display. They are
// the opposite of what an editor sets for CC_INPUT_LEVEL, so a reset to defaults is visible in all
// three.
cIPCtlrContinuousControllerSetting CC(eIPCtlrContinuousControllerFunction function, int first, int second, int low,
                                      int high, int zone = 0)
{
    return cIPCtlrContinuousControllerSetting(function, UBYTE(first), UBYTE(second), UWORD(low), UWORD(high), true,
                                              UBYTE(zone), false, true);
}
} // namespace

// Lets a test data column carry a whole record. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(cSoftControlSetting)

class tst_ControllerEditors : public QObject
{
    Q_OBJECT
public:
    // The startup object belongs to the caller and must outlive the tests; the manager is reached
    // through it each time.
    explicit tst_ControllerEditors(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    // The unit's own GPIO and level-sensing slot.
    cIPCUnitManager* GPIOMirror() const { return Manager()->internalGPIOManager(); }

    // Makes an editor apart from the mirror's own. The type given here decides its rows and
    // function list, although the mirror passed in stands on another kind of slot.
    std::unique_ptr<E> SoftEditor(eControllerType type, E::eSoftControlType kind, const cSoftControlSetting& record,
                                  bool pressSetsLED = false)
    {
        auto editor = std::make_unique<E>(*Manager(), *GPIOMirror());
        editor->setFromSoftControlSetting(type, NOWHERE, 0, kind, record, pressSetsLED);
        return editor;
    }
    // Location 0 is an upper rotary and 1 a lower one, which decides the functions offered.
    std::unique_ptr<cIPCContinuousControlSettingBackend> CCEditor(int location,
                                                                  const cIPCtlrContinuousControllerSetting& record)
    {
        auto editor = std::make_unique<cIPCContinuousControlSettingBackend>(*Manager(), *GPIOMirror());
        editor->setFromContinuousControlSetting(NOWHERE, location, record);
        return editor;
    }

    cSystemStartup& mStartup;

private slots:
    // Brings up the offline application once for the whole class. Being connected is not enough:
    // the manager must be free and the builder's links made before a mirror can be trusted to hold
    // the unit's records. The tests share this connection, so what one leaves set is there for the
    // next.
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(GPIOMirror());
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
    }
    // Waits for the disconnection to finish, so the application is not taken down with a link
    // still closing.
    void cleanupTestCase()
    {
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // ---------------------------------------------------------- displays

    void switchTexts_data()
    {
        // The number stands for the controller type: 0 is WC6, 1 WC8, 3 WCGPIO and 5 level
        // sensing.
        QTest::addColumn<int>("type");
        QTest::addColumn<cSoftControlSetting>("press");
        QTest::addColumn<cSoftControlSetting>("release");
        QTest::addColumn<cSoftControlSetting>("led");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("altText");
        const cSoftControlSetting none;
        // The trailing space is real. An LED record has no mute type, but the space before the
        // missing word stays.
        const QString wc6Mute = QStringLiteral("Ip 3 Mute Tog\nLED: Ip 3 Mute ");
        QTest::newRow("WC6 mute with its LED") << 0 << Mute(F::INPUT_MUTE, 2, 0, 0) << none
                                               << Mute(F::INPUT_MUTE, 2, 0, 0) << wc6Mute << wc6Mute;
        // The second line is the release function, and an unused LED record adds no line. Zone
        // crosspoint 0 to 2 is shown as "1/3" and zone 4 as "Zn 5".
        QTest::newRow("WC8 zone XP level, release, no LED")
            << 1 << Level(F::ZONE_XP_UP, 0, 2, 35328, 17408, true) << Mute(F::ZONE_MUTE, 4, 0, 2) << none
            << QStringLiteral("ZnXP 1/3 Lvl Up\nRls: Zn 5 Mute Off")
            << QStringLiteral("ZnXP 1/3 Lvl Up\nRls: Zn 5 Mute Off");
        QTest::newRow("WCGPIO paging input") << 3 << Paging(1, {0, 1}) << none << Paging(1, {0, 1})
                                             << QStringLiteral("Paging Ip 2\nZn 1,2") << QStringLiteral("Paging");
        // Zones are listed up to the fourth and then cut with "...", so eight zones show as
        // "1,2,3,4,...". The row before has two and shows both.
        QTest::newRow("WC6 paging press") << 0 << Paging(1, {0, 1, 2, 3, 4, 5, 6, 7}) << none << none
                                          << QStringLiteral("Paging Ip 2\nZn 1,2,3,4,...") << QString();
        // The LED record of such a switch holds the sensing data. It gives the short second text
        // and no LED line in the first.
        QTest::newRow("level sensing") << 5 << Mute(F::CONTROL_GROUP_MUTE, 0, 0, 1) << Mute(F::IP_XP_MUTE, 1, 3, 0)
                                       << Sensing(1, 0, 0, -20480, 10)
                                       << QStringLiteral("Gp 1 Mute On \nRls: IpXP 2/4 Mute Tog")
                                       << QStringLiteral("Lvl Sns");
    }
    void switchTexts()
    {
        QFETCH(int, type);
        QFETCH(cSoftControlSetting, press);
        QFETCH(cSoftControlSetting, release);
        QFETCH(cSoftControlSetting, led);
        QFETCH(QString, text);
        QFETCH(QString, altText);
        QString gotText;
        QString gotAltText;
        nIPCItemDisplayText::SwitchDisplayTexts(type, press, release, led, gotText, gotAltText);
        QCOMPARE(gotText, text);
        QCOMPARE(gotAltText, altText);
    }

    void recordTexts_data()
    {
        QTest::addColumn<cSoftControlSetting>("record");
        QTest::addColumn<bool>("led");
        QTest::addColumn<QString>("text");
        cSoftControlSetting preset;
        // Preset and layer are stored from 0 and displayed from 1, so 4 reads "Preset 5" and 2
        // reads "Layer 3". The track number is displayed as stored.
        preset.SetSceneRecallData({4});
        cSoftControlSetting layer;
        layer.SetLayerData({2});
        cSoftControlSetting track;
        track.SetAudioPlaybackData({7, 0});
        cSoftControlSetting unknown;
        // A code no function has, as a damaged or newer record might hold. It must give an empty
        // text.
        unknown.SetFunction(F::eSoftControlFunction(40));
        QTest::newRow("preset") << preset << false << QStringLiteral("Preset 5");
        QTest::newRow("layer") << layer << false << QStringLiteral("Layer 3");
        QTest::newRow("track as stored") << track << false << QStringLiteral("Track 7");
        QTest::newRow("zone XP mute off") << Mute(F::ZONE_XP_MUTE, 0, 5, 2) << false
                                          << QStringLiteral("ZnXP 1/6 Mute Off");
        // The same record as in the row before. Drawn for an LED it loses the word "Off" but keeps
        // the space.
        QTest::newRow("LED has no mute type") << Mute(F::ZONE_XP_MUTE, 0, 5, 2) << true
                                              << QStringLiteral("ZnXP 1/6 Mute ");
        // A group function has one channel, so no "/" follows: 31 reads "Gp 32".
        QTest::newRow("group level down") << Level(F::CONTROL_GROUP_LEVEL_DOWN, 31, 0, 0, 0, false) << false
                                          << QStringLiteral("Gp 32 Lvl Dn");
        QTest::newRow("input XP up") << Level(F::IP_XP_UP, 63, 7, 0, 0, false) << false
                                     << QStringLiteral("IpXP 64/8 Lvl Up");
        QTest::newRow("unknown code") << unknown << false << QString();
    }
    void recordTexts()
    {
        QFETCH(cSoftControlSetting, record);
        QFETCH(bool, led);
        QFETCH(QString, text);
        QCOMPARE(nIPCItemDisplayText::SettingDisplayText(record, led), text);
    }

    void controlTexts_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("text");
        QTest::newRow("input level") << int(CC_INPUT_LEVEL) << QStringLiteral("Ip 4 Level");
        QTest::newRow("zone level") << int(CC_ZONE_OUTPUT_LEVEL) << QStringLiteral("Zn 4 Level");
        QTest::newRow("group level") << int(CC_CONTROL_GROUP_LEVEL) << QStringLiteral("Grp 4 Level");
        // The source-select zone is its own byte, not the first channel.
        QTest::newRow("source select") << int(CC_ZONE_SOURCE_SELECT) << QStringLiteral("Zn 10 Sel");
        QTest::newRow("preset select") << int(CC_PRESET_SELECT) << QStringLiteral("Preset Sel");
        QTest::newRow("zone XP") << int(CC_ZONE_XP) << QStringLiteral("ZnXP 4/6");
        QTest::newRow("unused") << int(CC_UNUSED) << QString();
    }
    void controlTexts()
    {
        QFETCH(int, function);
        // One record serves for the rows: first channel 3, second 5 and zone byte 9. They read
        // "4", "/6" and "Zn 10", so a function reading the wrong field shows the wrong number.
        QFETCH(QString, text);
        QCOMPARE(nIPCItemDisplayText::CCDisplayText(CC(eIPCtlrContinuousControllerFunction(function), 3, 5, 0, 0, 9)),
                 text);
    }

    // Turns a place on the drawn controller, a column index and a row position, into the index its
    // record is stored under.
    void indexMapping_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isSwitch");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("mapped");
        // The upper rotaries are stored after the lower ones. The WC6 has six, so column 2 above
        // is 6 + 2 = 8 and column 2 below stays 2; with the single column of a WC1, 0 becomes 1.
        QTest::newRow("WC6 upper rotary") << 0 << false << 2 << 0 << 8;
        QTest::newRow("WC6 lower rotary") << 0 << false << 2 << 1 << 2;
        QTest::newRow("WC1 upper rotary") << 2 << false << 0 << 0 << 1;
        QTest::newRow("WC8 fader") << 1 << false << 5 << 2 << 5;
        // A WC6 has rows of six buttons: column 3 in the second row is 6 + 3 = 9, and layer key 5
        // is 12 + 5 = 17. The view key follows them at 18.
        QTest::newRow("WC6 second button row") << 0 << true << 3 << 1 << 9;
        QTest::newRow("WC6 layer key") << 0 << true << 5 << 2 << 17;
        QTest::newRow("WC6 view key") << 0 << true << 0 << 3 << 18;
        QTest::newRow("WC8 view key") << 1 << true << 0 << 3 << 22;
        // A GPIO output has the same index as its input, as both belong to one switch record.
        QTest::newRow("GPIO output") << 3 << true << 6 << 1 << 6;
        // An index of -1 means nothing is chosen and must come out as -1, not be moved into the
        // valid range by a row offset.
        QTest::newRow("cleared") << 0 << true << -1 << -1 << -1;
    }
    void indexMapping()
    {
        QFETCH(int, type);
        QFETCH(bool, isSwitch);
        QFETCH(int, index);
        QFETCH(int, position);
        QFETCH(int, mapped);
        QCOMPARE(isSwitch ? nIPCItemDisplayText::SwitchIndexFor(type, index, position)
                          : nIPCItemDisplayText::ControlIndexFor(type, index, position),
                 mapped);
    }

    // ------------------------------------------------ the mirror's editors

    void gpioPagingInputGivesTheOutputNoEditor()
    {
        cIPCUnitManager* mirror = GPIOMirror();
        QCOMPARE(int(mirror->ManagerType()), int(nSystemManagerControllers::INTERNAL_GPIO_TYPE));
        const cSoftControlSetting paging = Paging(1, {0, 1});
        // Only the press record of switch 1 is written. The same paging record then has to turn up
        // as the LED setting, without the test setting it, which the next line waits for.
        mirror->SetSoftSwitchSetting(0, 1, true, paging);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->GetSoftLEDSetting(0, 1) == paging, WAIT_MS);
        cIPCItemDisplay* output = mirror->getSwitchItemDisplay(1, 1);
        QVERIFY(output);
        QTRY_COMPARE_WITH_TIMEOUT(output->altText(), QStringLiteral("Paging"), WAIT_MS);
        QCOMPARE(output->text(), QStringLiteral("Paging Ip 2\nZn 1,2"));

        // Position 1 is the output. While paging has it there is nothing to edit, so none of the
        // three editors is made.
        mirror->setSoftControlBeingConfigured(1, 1);
        QVERIFY(!mirror->softControlSettingBeingConfiguredPress());
        QVERIFY(!mirror->softControlSettingBeingConfiguredRelease());
        QVERIFY(!mirror->softControlSettingBeingConfiguredLED());

        // Position 0 is the input of the same switch. It can be edited, but without an LED editor,
        // since the output follows the paging record.
        mirror->setSoftControlBeingConfigured(1, 0);
        cIPCSoftControlSettingBackend* press = mirror->softControlSettingBeingConfiguredPress();
        QVERIFY(press && mirror->softControlSettingBeingConfiguredRelease());
        QVERIFY(!mirror->softControlSettingBeingConfiguredLED());
        QVERIFY(press->showOnlyPress());
        QVERIFY(!press->pressSetsLED());
        QVERIFY(press->availableFunctions().contains(F::PAGING));
        QVERIFY(!press->availableFunctions().contains(F::LAYER_CHANGE));

        // Choosing another function on the page resets the output.
        press->setFunctionIndex(F::INPUT_MUTE);
        // Leaving paging must free the output again, or it would keep a paging record that no
        // input drives.
        QTRY_COMPARE_WITH_TIMEOUT(int(mirror->GetSoftLEDSetting(0, 1).GetFunction()), int(F::UNUSED), WAIT_MS);
        // The press record starts from defaults: channel 0, toggle, not inverted. Nothing of the
        // paging record remains.
        QCOMPARE(mirror->GetSoftSwitchSetting(0, 1, true), Mute(F::INPUT_MUTE, 0, 0, 0));
        // Sets the switch back to unused, as the tests after this one use the same unit.
        press->setFunctionIndex(F::UNUSED);
        QTRY_COMPARE_WITH_TIMEOUT(int(mirror->GetSoftSwitchSetting(0, 1, true).GetFunction()), int(F::UNUSED),
                                  WAIT_MS);
        mirror->disableControlBeingConfigured();
    }

    void clearingTheChoiceDeletesEditorsSilently()
    {
        cIPCUnitManager* mirror = GPIOMirror();
        mirror->setSoftControlBeingConfigured(0, 0);
        // A QPointer turns null when its object is deleted, so the end of the editors can be
        // checked without touching freed memory.
        QPointer<cIPCSoftControlSettingBackend> press = mirror->softControlSettingBeingConfiguredPress();
        QPointer<cIPCSoftControlSettingBackend> release = mirror->softControlSettingBeingConfiguredRelease();
        QVERIFY(press && release);
        QSignalSpy pressChanged(mirror, &cIPCUnitManager::softControlSettingBeingConfiguredPressChanged);
        QSignalSpy releaseChanged(mirror, &cIPCUnitManager::softControlSettingBeingConfiguredReleaseChanged);
        QSignalSpy ledChanged(mirror, &cIPCUnitManager::softControlSettingBeingConfiguredLEDChanged);

        // A switch beyond the slot's two is ignored and keeps the editors.
        mirror->setSoftControlBeingConfigured(7, 0);
        // The slot has switches 0 and 1. Choosing 7 leaves the same editor object in place; it is
        // not rebuilt.
        QCOMPARE(mirror->softControlSettingBeingConfiguredPress(), press.data());

        mirror->setSoftControlBeingConfigured(-1, -1);
        QVERIFY(!mirror->softControlSettingBeingConfiguredPress());
        QVERIFY(!mirror->softControlSettingBeingConfiguredRelease());
        // The mirror lets go of the editors at once but deletes them through the event queue.
        // Delivering the deletions here shows that they really go and do not merely become
        // unreachable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!press);
        QVERIFY(!release);
        // Covers both the ignored choice and the clearing: none of the three change signals is
        // sent, so code using the editors must not count on being told.
        QCOMPARE(pressChanged.count() + releaseChanged.count() + ledChanged.count(), 0);
    }

    void levelSensingSlotShowsItsSettingAndOffersNoLEDList()
    {
        cIPCUnitManager* mirror = GPIOMirror();
        // Points the same mirror at another slot. Its switch count changes at once from 2 to 10,
        // but its records are valid only after the builder is idle again.
        mirror->selectedSlotChanged(nSystemManagerControllers::LEVEL_SENSING_TYPE, 0);
        QCOMPARE(mirror->SwitchesPerLayer(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        const cSoftControlSetting sensing = Sensing(11, 2, -2560, -5120, 25);
        mirror->SetSoftLEDSetting(0, 3, sensing);
        cIPCItemDisplay* display = mirror->getSwitchItemDisplay(3, 0);
        QVERIFY(display);
        QTRY_COMPARE_WITH_TIMEOUT(display->altText(), QStringLiteral("Lvl Sns"), WAIT_MS);

        mirror->setSoftControlBeingConfigured(3, 0);
        cIPCSoftControlSettingBackend* led = mirror->softControlSettingBeingConfiguredLED();
        QVERIFY(led && mirror->softControlSettingBeingConfiguredPress() &&
                mirror->softControlSettingBeingConfiguredRelease());
        // On this slot the LED record always holds the sensing setting, so there is no function to
        // choose, although the editor still names LEVEL_SENSING as its function.
        QVERIFY(led->availableFunctions().isEmpty());
        QVERIFY(!mirror->softControlSettingBeingConfiguredPress()->availableFunctions().contains(F::PAGING));
        QCOMPARE(led->functionIndex(), int(F::LEVEL_SENSING));
        // Meter position 11 measures a zone, so the record's channel 2 is taken as a zone and the
        // input row is not used.
        QVERIFY(led->usesZoneChannel() && !led->usesInputChannel());
        QCOMPARE(led->zoneChannel(), 2);

        mirror->SetSoftLEDSetting(0, 3, cSoftControlSetting());
        QTRY_COMPARE_WITH_TIMEOUT(display->altText(), QString(), WAIT_MS);
        mirror->disableControlBeingConfigured();
        // Returns the mirror to the GPIO slot with its two switches, which GPIOMirror() is
        // expected to give, and waits for the links to be made again.
        mirror->selectedSlotChanged(nSystemManagerControllers::INTERNAL_GPIO_TYPE, 0);
        QCOMPARE(mirror->SwitchesPerLayer(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
    }

    // ------------------------------------------------ soft-control editor

    void levelFunctionsKeepTheirValues()
    {
        auto editor = SoftEditor(nSystemManagerControllers::WC_6_TYPE, E::SOFT_CONTROL_PRESS,
                                 Level(F::IP_LEVEL_UP, 5, 0, 30000, 20000, false));
        QVERIFY(editor->usesLevelRangeMax());
        // From one level function to another the values stay. Channel 5 and both ends of the range
        // are carried over, although a "down" function has no row for the maximum and only keeps
        // the value.
        editor->setFunctionIndex(F::IP_XP_DOWN);
        QCOMPARE(editor->inputChannel(), 5);
        QCOMPARE(editor->levelRangeMax(), 30000);
        QCOMPARE(editor->levelRangeMin(), 20000);
        QVERIFY(!editor->minusInfMin());
        QVERIFY(!editor->usesLevelRangeMax());
        QVERIFY(editor->usesInputChannel() && editor->usesZoneChannel());

        // A mute is another kind of function, so channel 5 does not carry over and the record
        // starts from channel 0 with a toggle.
        editor->setFunctionIndex(F::INPUT_MUTE);
        QCOMPARE(editor->inputChannel(), 0);
        QCOMPARE(editor->muteType(), 0);
        QVERIFY(editor->usesMuteType() && editor->usesInvertMute());
        QCOMPARE(editor->ToSetting(), Mute(F::INPUT_MUTE, 0, 0, 0));

        // Zone XP Up from another kind starts at zone 1 to zone 3.
        editor->setFunctionIndex(F::ZONE_XP_UP);
        QCOMPARE(editor->zoneFromChannel(), 0);
        QCOMPARE(editor->zoneToChannel(), 2);
        // The default range comes with minus infinity on. The 30000 and 20000 loaded at the start
        // do not return after the detour through the mute.
        QCOMPARE(editor->levelRangeMin(), 17408);
        QCOMPARE(editor->levelRangeMax(), 35328);
        QVERIFY(editor->minusInfMin());
        QCOMPARE(editor->ToSetting(), Level(F::ZONE_XP_UP, 0, 2, 35328, 17408, true));
    }

    void muteRows_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<bool>("muteType");
        // An LED shows a state and does not change it, so it has the invert row but no choice of
        // toggle, on or off.
        QTest::newRow("GPIO LED") << int(nSystemManagerControllers::WC_GPIO_TYPE) << int(E::SOFT_CONTROL_LED) << true
                                  << false;
        QTest::newRow("GPIO press") << int(nSystemManagerControllers::WC_GPIO_TYPE) << int(E::SOFT_CONTROL_PRESS)
                                    << false << true;
        QTest::newRow("unit GPIO press") << int(nSystemManagerControllers::INTERNAL_GPIO_TYPE)
                                         << int(E::SOFT_CONTROL_PRESS) << false << true;
        QTest::newRow("WC6 press") << int(nSystemManagerControllers::WC_6_TYPE) << int(E::SOFT_CONTROL_PRESS) << true
                                   << true;
        QTest::newRow("WC8 release") << int(nSystemManagerControllers::WC_8_TYPE) << int(E::SOFT_CONTROL_RELEASE)
                                     << false << true;
    }
    void muteRows()
    {
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(bool, invert);
        QFETCH(bool, muteType);
        // The record is inverted in each row. The values are loaded whether or not the row for
        // them is offered, so invertMute() is true even where usesInvertMute() is false.
        auto editor = SoftEditor(eControllerType(type), E::eSoftControlType(kind), Mute(F::ZONE_MUTE, 4, 0, 1, true));
        QCOMPARE(editor->usesInvertMute(), invert);
        QCOMPARE(editor->usesMuteType(), muteType);
        QVERIFY(editor->usesZoneChannel());
        QCOMPARE(editor->zoneChannel(), 4);
        QCOMPARE(editor->muteType(), 1);
        QVERIFY(editor->invertMute());
    }

    void functionsOffered_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("functions");
        // The function codes shared by the press and release rows below. The lists are compared
        // with their order, so the extra codes must follow in the order the editor offers them.
        const QList<int> common{0, 1, 2, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        // Code 21 stands in the press rows only, and code 5 only in those for WC6, WC1 and WC8.
        // The LED rows have their own, shorter list, in which 8 appears.
        QTest::newRow("GPIO press") << int(nSystemManagerControllers::WC_GPIO_TYPE) << int(E::SOFT_CONTROL_PRESS)
                                    << (common + QList<int>{3, 4, 6, 21});
        QTest::newRow("level sensing release") << int(nSystemManagerControllers::LEVEL_SENSING_TYPE)
                                               << int(E::SOFT_CONTROL_RELEASE) << (common + QList<int>{3, 4, 6});
        QTest::newRow("WC6 press") << int(nSystemManagerControllers::WC_6_TYPE) << int(E::SOFT_CONTROL_PRESS)
                                   << (common + QList<int>{3, 4, 5, 6, 21});
        QTest::newRow("WC1 release") << int(nSystemManagerControllers::WC_1_TYPE) << int(E::SOFT_CONTROL_RELEASE)
                                     << (common + QList<int>{3, 4, 5, 6});
        QTest::newRow("WC8 LED") << int(nSystemManagerControllers::WC_8_TYPE) << int(E::SOFT_CONTROL_LED)
                                 << QList<int>{0, 1, 2, 7, 9, 10, 3, 5, 6, 8};
        QTest::newRow("unit GPIO LED") << int(nSystemManagerControllers::INTERNAL_GPIO_TYPE)
                                       << int(E::SOFT_CONTROL_LED) << QList<int>{0, 1, 2, 7, 9, 10, 3, 6, 8};
        QTest::newRow("level sensing LED") << int(nSystemManagerControllers::LEVEL_SENSING_TYPE)
                                           << int(E::SOFT_CONTROL_LED) << QList<int>{};
    }
    void functionsOffered()
    {
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(QList<int>, functions);
        auto editor = SoftEditor(eControllerType(type), E::eSoftControlType(kind), cSoftControlSetting());
        QCOMPARE(editor->availableFunctions(), functions);
    }

    void levelSensingThresholdsCarryTheOffset()
    {
        auto editor = SoftEditor(nSystemManagerControllers::INTERNAL_GPIO_TYPE, E::SOFT_CONTROL_LED,
                                 Sensing(2, 6, 0, -20480, 40));
        // The editor adds 37376 so that its values are never negative: 0 becomes 37376 and -20480
        // becomes 16896. ToSetting takes it off again, so the record returns unchanged.
        QCOMPARE(editor->levelSensingOn(), 37376);
        QCOMPARE(editor->levelSensingOff(), 16896);
        QCOMPARE(editor->levelSensingHold(), 40);
        QVERIFY(editor->usesInputChannel() && !editor->usesZoneChannel());
        QCOMPARE(editor->inputChannel(), 6);
        QCOMPARE(editor->ToSetting(), Sensing(2, 6, 0, -20480, 40));
        QCOMPARE(editor->levelSensingOnDriver()->networkValue(), 37376);

        // A zone meter position takes the zone row; the record the zone.
        QSignalSpy core(editor.get(), &E::coreChanged);
        editor->setZoneChannel(3);
        editor->setLevelSensingMeter(14);
        // One signal for both calls together, so changing the meter, which swaps the input row for
        // the zone row, is not announced twice.
        QCOMPARE(core.count(), 1);
        QVERIFY(editor->usesZoneChannel() && !editor->usesInputChannel());
        // Changes the hold time through its driver, as a control on the page would, and not
        // through the editor. The record must take it up all the same.
        editor->levelSensingHoldDriver()->setNetworkValue(120);
        // The channel is now the zone, 3, and no longer the input 6 that was loaded: the meter
        // position decides which of the two is stored.
        QCOMPARE(editor->ToSetting(), Sensing(14, 3, 0, -20480, 120));
    }

    void pagingZonesFollowStereoPairs()
    {
        // Zones 1 and 2 a stereo pair.
        QList<bool> pairs;
        // Pair p covers zones 2p and 2p + 1, so setting pair 0 links zones 0 and 1, displayed as 1
        // and 2.
        for (int p = 0; p < 32; ++p)
            pairs << (p == 0);
        QList<int> ways;
        for (int z = 0; z < 64; ++z)
            ways << 0;
        // Taken before the change, so that the wait below can tell settings carried over by this
        // change from earlier ones.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // The eight zones stay in force for the tests after this one.
        Manager()->setZonesConfig(8, pairs, ways);
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == 8, WAIT_MS);
        // The number of zones and the stereo state reach the mirror separately, and the paging
        // editor needs both, so each is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->zoneChannelBackend(0)->IsStereoLHS(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));

        auto editor = SoftEditor(nSystemManagerControllers::WC_GPIO_TYPE, E::SOFT_CONTROL_PRESS, Paging(3, {}));
        QCOMPARE(editor->pagingZonesLabel(), QStringLiteral("No Zones Set"));
        QSignalSpy label(editor.get(), &E::pagingZonesLabelChanged);
        // Only the left zone of the pair is chosen. The right one is added by the editor, hence
        // "Zn 1,2", and the label changes once, not once per zone.
        editor->gridItemsChosen(5, {0});
        QCOMPARE(editor->pagingZonesLabel(), QStringLiteral("Zn 1,2"));
        QCOMPARE(label.count(), 1);
        // Zone 1 is missing from the list on purpose. It is in the record compared below, because
        // zone 0 brings it along.
        editor->gridItemsChosen(5, {0, 2, 3, 4, 5, 6, 7});
        QCOMPARE(editor->pagingZonesLabel(), QStringLiteral("Zn 1,2,3,4,..."));
        QCOMPARE(editor->ToSetting(), Paging(3, {0, 1, 2, 3, 4, 5, 6, 7}));

        // The pop-up offers the pair once and starts from the chosen zones.
        std::unique_ptr<cGridSelectionTabsBackend> grid(editor->createPagingZonesGridSelection());
        auto* items = grid->grids()->at(0)->items();
        // The right-hand zone keeps its place in the list and is only hidden, so an item's index
        // is still its zone number.
        QCOMPARE(items->count(), 8);
        QCOMPARE(items->at(0)->text().left(5), QStringLiteral("1/2: "));
        QVERIFY(!items->at(1)->visible());
        QVERIFY(items->at(0)->selected() && items->at(7)->selected());
    }

    void externalControlStringsStopAt49Bytes()
    {
        auto editor = SoftEditor(nSystemManagerControllers::WC_6_TYPE, E::SOFT_CONTROL_PRESS, cSoftControlSetting());
        editor->setFunctionIndex(F::EXTERNAL_CONTROL);
        QList<int> bytes;
        // Fifty bytes from 0x90 to 0xC1, one more than fits. The list is refused as a whole and
        // nothing is stored, where a shortened string would send something else.
        for (int i = 0; i < 50; ++i)
            bytes << (0x90 + i);
        QVERIFY(!editor->setMidi(bytes));
        QVERIFY(editor->midi().isEmpty());
        bytes.removeLast();
        QVERIFY(editor->setMidi(bytes));
        QCOMPARE(editor->midi(), bytes);
        // A longer list from elsewhere is cut.
        UBYTE out[F::MAX_MIDI_STRING_LENGTH] = {};
        // The static helper cuts where setMidi refuses: of 52 values it writes 49 and returns that
        // count. The last one written is 0x90 + 48 = 0xC0.
        QCOMPARE(int(E::ExtractMIDI(bytes + QList<int>{1, 2, 3}, out)), 49);
        QCOMPARE(int(out[48]), (0x90 + 48) & 0xFF);
        const F::sSoftSwitchMIDIStringData midi = editor->ToSetting().GetSoftSwitchMIDIStringData();
        QCOMPARE(int(midi.mLength), 49);
    }

    // ------------------------------------------ continuous-control editor

    void presetRangeLoadsAndStoresInHundreds()
    {
        // The record keeps scene numbers times 100, so 500 and 2000 load as 5 and 20, and 9 is
        // stored as 900.
        auto editor = CCEditor(0, CC(CC_PRESET_SELECT, 0, 0, 500, 2000));
        QCOMPARE(editor->sceneIndexLow(), 5);
        QCOMPARE(editor->sceneIndexHigh(), 20);
        QVERIFY(editor->usesSceneRange() && !editor->usesAudioLevels());
        // From 0 to 20 would be 21 scenes, so the upper end follows down to 19. The end just set
        // stays and the other one gives way.
        editor->setSceneIndexLow(0);
        // Twenty scenes at most.
        QCOMPARE(editor->sceneIndexHigh(), 19);
        editor->setSceneIndexHigh(9);
        const cIPCtlrContinuousControllerSetting record = editor->ToSetting();
        QCOMPARE(int(record.mFunction), int(CC_PRESET_SELECT));
        QCOMPARE(int(record.mRangeLow), 0);
        QCOMPARE(int(record.mRangeHigh), 900);
    }

    void sceneRangeRule()
    {
        auto editor = CCEditor(0, CC(CC_PRESET_SELECT, 0, 0, 1000, 1000));
        QSignalSpy high(editor.get(), &cIPCContinuousControlSettingBackend::sceneIndexHighChanged);
        // The lower end moves past the upper, which stands at 10, and takes it along to 40, so the
        // range is never upside down.
        editor->setSceneIndexLow(40);
        QCOMPARE(editor->sceneIndexHigh(), 40);
        QCOMPARE(high.count(), 1);
        QSignalSpy low(editor.get(), &cIPCContinuousControlSettingBackend::sceneIndexLowChanged);
        // The rule from the other side: 90 with 40 would span 51 scenes, so the lower end rises to
        // 90 - 19 = 71.
        editor->gridItemChosen(cIPCContinuousControlSettingBackend::SCENE_HIGH_GRID, 90, 0);
        QCOMPARE(editor->sceneIndexHigh(), 90);
        QCOMPARE(editor->sceneIndexLow(), 71);
        QCOMPARE(low.count(), 1);
    }

    void choosingAFunctionStartsFromDefaults()
    {
        // Everything in this record differs from the defaults of CC_INPUT_LEVEL, so a value that
        // survives the change of function would be noticed.
        auto editor = CCEditor(1, CC(CC_ZONE_XP, 3, 4, 20000, 30000));
        QCOMPARE(editor->zoneFromChannel(), 3);
        QCOMPARE(editor->zoneToChannel(), 4);
        QVERIFY(editor->minusInfMin() && editor->showValuesOnDisplay() && !editor->audioTaper());
        editor->setFunctionIndex(CC_INPUT_LEVEL);
        QCOMPARE(editor->inputChannel(), 0);
        QVERIFY(editor->audioTaper());
        QCOMPARE(editor->audioRangeMin(), 17664);
        QCOMPARE(editor->audioRangeMax(), 35328);
        QVERIFY(!editor->minusInfMin());
        QVERIFY(!editor->showValuesOnDisplay());
        QVERIFY(editor->usesInputChannel() && editor->usesAudioLevels() && !editor->usesZoneFromChannel());
        QCOMPARE(editor->maxInputChannel(), 64);
        const cIPCtlrContinuousControllerSetting record = editor->ToSetting();
        // In this order the last four arguments are minus infinity, the zone byte, audio taper and
        // values on the display.
        QCOMPARE(record, cIPCtlrContinuousControllerSetting(CC_INPUT_LEVEL, 0, 0, 17664, 35328, false, 0, true,
                                                            false));
    }

    void locationDecidesTheFunctions()
    {
        auto upper = CCEditor(0, CC(CC_UNUSED, 0, 0, 0, 0xFFFF));
        // Source and preset select are offered only at the upper location, the other functions
        // only at the lower one. Unused is in both lists.
        QCOMPARE(upper->availableFunctions(), (QList<int>{0, 3, 4}));
        QStringList labels;
        for (int f : upper->availableFunctions())
            labels << upper->functionLabelForFunctionType(f);
        QCOMPARE(labels, (QStringList{"Unused", "Zone Source Select", "Preset Select"}));
        auto lower = CCEditor(1, CC(CC_UNUSED, 0, 0, 0, 0xFFFF));
        QCOMPARE(lower->availableFunctions(), (QList<int>{0, 1, 2, 5, 6, 7}));
    }

    void sourceSelectTakesTheZoneByte()
    {
        // Channels 7 and 1 are in the record but mean nothing for this function. The zone comes
        // from its own byte, 3.
        auto editor = CCEditor(0, CC(CC_ZONE_SOURCE_SELECT, 7, 1, 0, 0xFFFF, 3));
        QCOMPARE(editor->zoneChannel(), 3);
        QVERIFY(editor->usesZoneChannel());
        QVERIFY(!editor->usesInputChannel() && !editor->usesAudioLevels() && !editor->usesSceneRange());
        editor->gridItemChosen(cIPCContinuousControlSettingBackend::ZONE_GRID, 5, 0);
        // Only the function and the zone byte carry information. The stale channels come out as 0
        // and the flags as false, although the loaded record had two of them set.
        QCOMPARE(editor->ToSetting(),
                 cIPCtlrContinuousControllerSetting(CC_ZONE_SOURCE_SELECT, 0, 0, 0, 0xFFFF, false, 5, false, false));
        // A disabled editor offers no functions at all, so a page still bound to it has nothing to
        // choose from.
        editor->disable();
        QVERIFY(!editor->active());
        QVERIFY(editor->availableFunctions().isEmpty());
    }
};

// RunOnStartup hands the test class the cSystemStartup its constructor asks for, which is why the
// plain Qt Test main is not used here.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_ControllerEditors>(argc, argv);
}

#include "tst_controllereditors.moc"
