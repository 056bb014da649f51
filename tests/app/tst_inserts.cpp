// The insert points of input channels and zones on the offline
// application against the in-process unit with 16 zones: where their sends
// and returns are patched, what the unit's "Channel Mapper" receives when
// the pop-ups choose, the labels, the warnings and the pop-up models. An
// observer net object reads the unit's patch tables.
#include "TBNetTestSupport.h"
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cSystemBuilder.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Upper bound for one polled wait, not a delay: the QTRY macros return as soon as their condition
// holds.
constexpr int WAIT_MS = 60000;
constexpr int ZONES = 16;
const QString MAPPER = QStringLiteral("Channel Mapper");
// "Channel Mapper" parameter of each patch type's table: 4096 + type,
// but Tandem outputs 4103 and I/O-port outputs 4102.
constexpr int RETURN_A_TABLE = 4097;
// The observer reads these tables by parameter number, so the I/O-port entry must be 4102 although
// that patch type is 7, as the pop-up choices below show; 4096 + 7 would give 4103, the Tandem
// table.
constexpr int ZONE_RETURN_TABLE = 4099;
constexpr int LOCAL_OUTPUT_TABLE = 4100;
constexpr int IO_PORT_OUTPUT_TABLE = 4102;

// Every patch point of these kinds, so that each test starts from a
// clean router (the unit keeps its patches between runs).
constexpr int CLEARED_KINDS[] = {cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A,
                                 cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_B,
                                 cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN,
                                 cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT,
                                 cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT,
                                 cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT,
                                 cChannelMapperDiscovery::PATCH_AEC_OUTPUT};
} // namespace

// The tests share one running application and one observer, and each test starts from an empty
// router. Stereo pairing is not reset between tests, so a test that pairs inputs or zones has to
// undo it at its end. Expected patches are checked on two sides: Patched() gives the application's
// own view, Record() what the unit reports.
class tst_Inserts : public QObject
{
    Q_OBJECT
public:
    explicit tst_Inserts(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cChannelMapperManager* Patches() const { return Manager()->ChannelMapperManager(); }
    cInputChannelBackend* Input(int i) const { return Manager()->inputChannelBackend(i); }
    cZoneChannelBackend* Zone(int z) const { return Manager()->zoneChannelBackend(z); }
    // Both arguments are zero-based indexes, while labels count from one: local output 2 is shown
    // as "Local Output 3". This is the application's view, which already shows a choice when the
    // choosing call returns, so the tests compare it without waiting.
    sAudioSource Patched(int kind, int index) const { return Patches()->GetSourceForPatch(kind, UWORD(index)); }
    // Record n of the latest table the observer saw for a parameter.
    QByteArray Record(int parameter, int n) const
    {
        // Each record is three bytes, so record 2 starts at byte 6. Before a first table has
        // arrived, or when the table is too short, the result is empty and a polled comparison
        // simply tries again.
        const QList<QByteArray> tables = mObserver->receivedPayloads(parameter);
        return tables.isEmpty() ? QByteArray() : tables.last().mid(n * 3, 3);
    }
    // Writes only to points that have a source. A QVERIFY that fails here returns from this
    // helper, not from its caller.
    void ClearRouter()
    {
        for (int kind : CLEARED_KINDS)
            for (int d = 0; d < cChannelMapperDiscovery::TableSize(kind); ++d)
                if (Patched(kind, d).mSourceType != NO_SOURCE)
                    QVERIFY(Patches()->SetSourceForPatch(kind, UWORD(d), Source(NO_SOURCE, 0)));
    }
    // Takes the indexes of the pairs to make stereo, so {2} joins zones 4 and 5 and {} makes all
    // 16 zones mono. It returns once the new layout is in place and the settings have been carried
    // over, so that callers can patch straight away.
    void PairZones(std::initializer_list<int> stereo)
    {
        const QList<bool> pairs = Pairs(stereo);
        // The mark must be taken before the configuration changes, because the last wait below is
        // measured against it.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(ZONES, pairs, Ways({}));
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->numberOfZones(), ZONES, WAIT_MS);
        // Even zones are the left halves, so zone 2 * k tells whether pair k has become stereo.
        for (int k = 0; k < ZONES / 2; ++k)
            QTRY_COMPARE_WITH_TIMEOUT(Zone(2 * k)->IsStereoLHS(), pairs.at(k), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
    }
    static cGridSelectionBackendItem* Item(cGridSelectionTabsBackend* tabs, int grid, int item)
    {
        return tabs->grids()->at(grid)->items()->at(item);
    }

    cSystemStartup& mStartup;
    // Made in initTestCase() and destroyed in cleanupTestCase(), both times under
    // cSyscallPollLocker. Keep that lock around any other place that creates or resets it.
    std::unique_ptr<cPEQObserver> mObserver;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // Gives the tests a known layout of 16 mono zones, whatever the unit held before.
        PairZones({});
        {
            // The inner block ends the lock before the polled wait that follows.
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Insert Test Observer");
            // Record() stays empty for a parameter that is not listed here, so a test that reads
            // another table must add it.
            for (int parameter : {RETURN_A_TABLE, ZONE_RETURN_TABLE, LOCAL_OUTPUT_TABLE, IO_PORT_OUTPUT_TABLE})
                mObserver->subscribe(MAPPER, parameter);
        }
        // The observer's links wait behind the channels' background links.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), 4 * WAIT_MS);
    }
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // see one another's patches.
    void init() { ClearRouter(); }
    void cleanupTestCase()
    {
        ClearRouter();
        // Pairs 1 and 2 are the ones the tests make stereo. A failed check leaves its test at once
        // and skips the line that undoes the pairing, so it is undone here as well.
        for (int pair : {1, 2})
            Manager()->InputStereoChanged(pair, false);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        {
            cSyscallPollLocker lock;
            // The observer goes while the unit is still connected; the disconnect comes after it.
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // ------------------------------------------------------ input inserts

    void inputSendGoesToOneOutput()
    {
        // Index 6 is the channel that labels and warnings call Input 7.
        cInputChannelBackend* input = Input(6);
        // The spy is set up before the choice so that the label change cannot be missed.
        QSignalSpy labels(input, &cInputChannelBackend::insertLabelsChanged);
        input->gridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, 4, 2);
        // The choice (4, 2) means patch type 4, local outputs, and destination 2. The unit's
        // record for that output holds the source type in its first byte, here the insert A send,
        // followed by the number 6 of the input.
        QTRY_COMPARE_WITH_TIMEOUT(Record(LOCAL_OUTPUT_TABLE, 2), Bytes({0x0C, 0x00, 0x06}), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(labels.count() > 0, WAIT_MS);
        QCOMPARE(input->insertASendLabel(), QStringLiteral("Local Output 3"));
        QVERIFY(input->insertASendAssigned());
        QCOMPARE(input->insertBSendLabel(), QStringLiteral("Unassigned"));
        QVERIFY(!input->insertBSendAssigned());

        // Another output, chosen with its marks: the first one is cleared.
        input->gridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, 7 + 18, 5);
        // The choice was 7 + 18 = 25: type 7, I/O-port outputs, plus the 18 that marks an absent
        // output. The mark must be stripped before patching, and an absent output is still
        // patched.
        QTRY_COMPARE_WITH_TIMEOUT(Patched(cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 5),
                                  Source(INPUT_INSERT_A_SEND_SOURCE, 6), WAIT_MS);
        // Choosing a new output moves the send instead of adding a second one, so the old output
        // is empty as soon as the new one is set.
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 2), Source(NO_SOURCE, 0));
        // A record with type 1 and number 0 is how the unit shows an output without a source.
        QTRY_COMPARE_WITH_TIMEOUT(Record(LOCAL_OUTPUT_TABLE, 2), Bytes({0x01, 0x00, 0x00}), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(input->insertASendLabel(), QStringLiteral("I/O Port Output 6"), WAIT_MS);

        // A bad destination changes nothing; "Unassigned" only clears.
        input->gridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, 4, 12);
        input->gridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, 4, -1);
        // The earlier patch must survive both bad choices. In particular, -1 as the destination
        // alone does not mean "Unassigned"; that takes -1 as the first parameter, as in the next
        // call.
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 5), Source(INPUT_INSERT_A_SEND_SOURCE, 6));
        input->gridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, -1, -1);
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 5), Source(NO_SOURCE, 0));
        QTRY_COMPARE_WITH_TIMEOUT(input->insertASendLabel(), QStringLiteral("Unassigned"), WAIT_MS);
    }

    // The first parameter is the patch type, plus 9 if the output is taken and plus 18 if it is
    // absent. So 13 is 4 + 9, a taken local output; 24 is 6 + 18, an absent Tandem output; and 31
    // is 4 + 9 + 18, both at once.
    void sendWarning_data()
    {
        QTest::addColumn<int>("param1");
        QTest::addColumn<int>("param2");
        QTest::addColumn<QString>("text");
        QTest::newRow("taken") << 13 << 2
                               << "\nWARNING!\n\nThis will remove existing assignments!\n\nInput 7 Insert A Send "
                                  "currently assigned to Local Output 3\n\n\nApply changes anyway?";
        QTest::newRow("absent") << 24 << 0
                                << "\nWARNING!\n\nChannel unavailable:\n\nTandem Output 1\n\n\nApply changes anyway?";
        QTest::newRow("taken and absent")
            << 31 << 2
            << "\nWARNING!\n\nThis will remove existing assignments!\n\nInput 7 Insert A Send currently assigned to "
               "Local Output 3\n\nChannel unavailable:\n\nLocal Output 3\n\n\nApply changes anyway?";
        // No marks and "Unassigned" both give an empty text, which means that no confirmation is
        // needed.
        QTest::newRow("free and present") << 4 << 3 << "";
        QTest::newRow("unassigned") << -1 << -1 << "";
    }
    // The warning follows the marks in the parameter: the same local output 3 is reported as
    // absent for 31 but not for 13. Only the name of the present user comes from the router.
    void sendWarning()
    {
        QFETCH(int, param1);
        QFETCH(int, param2);
        QFETCH(QString, text);
        // Gives the "taken" rows a user to name. Input 7 holds the output, while input 9 and zone
        // 3 ask for it, so the output belongs to someone else in both cases.
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 2,
                                             Source(INPUT_INSERT_A_SEND_SOURCE, 6)));
        QCOMPARE(Input(8)->shouldConfirmGridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, param1, param2),
                 text);
        QCOMPARE(Zone(2)->shouldConfirmGridItemChosen(cZoneChannelBackend::INSERT_SEND_GRID, param1, param2), text);
    }

    void sendPopupMarksTakenAndAbsentOutputs()
    {
        // Local output 3 feeds input 7's send; Tandem output 5 a zone in
        // use; Tandem output 6 a zone beyond the count, I/O-port output 1
        // a crossover way the zone does not have.
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 2,
                                             Source(INPUT_INSERT_A_SEND_SOURCE, 6)));
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 4, Source(ZONE_SOURCE, 1)));
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 5,
                                             Source(ZONE_SOURCE, ZONES + 1)));
        // The number 1 * 256 + 2 = 258 joins a zone and a way in one value.
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 0,
                                             Source(XOVER_WAY_SOURCE, 1 * 256 + 2)));
        const cChannelStatusBackend* status = Manager()->ChannelStatusBackend();
        // Offline, no Tandem unit is there.
        QVERIFY(!status->OutputChannelPresent(cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 4));
        // Whether these outputs are present is asked and not assumed, and the expected texts and
        // parameters below are worked out from the answer.
        const bool local3 = status->OutputChannelPresent(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 2);
        const bool io1 = status->OutputChannelPresent(cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 0);

        // The argument is the insert, 0 for A and 1 for B. The caller owns the returned pop-up.
        std::unique_ptr<cGridSelectionTabsBackend> popup(Input(8)->createInsertSendGridSelection(0));
        QVERIFY(popup);
        QCOMPARE(popup->gridType(), int(cInputChannelBackend::INSERT_A_SEND_GRID));
        QCOMPARE(popup->title(), QStringLiteral("Insert Send"));
        QVERIFY(popup->mayNeedConfirm());
        // Input 9 has no send yet, so "Unassigned" is the active choice. Its parameter -1 is the
        // value that gridItemChosen() takes as a request to clear.
        QVERIFY(popup->topLevelChoiceActive());
        QCOMPARE(popup->topLevelChoiceParam1(), -1);
        // The tabs are local, Tandem and I/O-port outputs in that order, and an item's place in
        // its tab is its zero-based output index.
        QCOMPARE(popup->grids()->count(), 3);
        QCOMPARE(popup->grids()->at(0)->title(), QStringLiteral("Local Outputs"));
        QCOMPARE(popup->grids()->at(0)->columns(), 4);
        QCOMPARE(popup->grids()->at(1)->columns(), 16);
        QCOMPARE(popup->grids()->at(1)->items()->count(), 128);
        // The text is the output's number from one, then "*" if it is taken and "!" if it is
        // absent.
        QCOMPARE(Item(popup.get(), 0, 2)->text(), QString::fromLatin1(local3 ? "3*" : "3*!"));
        QCOMPARE(Item(popup.get(), 0, 2)->param1(), 4 + 9 + (local3 ? 0 : 18));
        QCOMPARE(Item(popup.get(), 1, 4)->text(), QStringLiteral("5*!"));
        // 33 is 6 + 9 + 18: a Tandem output, taken and absent.
        QCOMPARE(Item(popup.get(), 1, 4)->param1(), 33);
        QCOMPARE(Item(popup.get(), 1, 4)->param2(), 4);
        // No "*" here: the output is patched from zone index 17, but only 0 to 15 exist, so nobody
        // would lose it.
        QCOMPARE(Item(popup.get(), 1, 5)->text(), QStringLiteral("6!"));
        // The 9 is left out for the same reason, as the crossover way that feeds this output does
        // not exist. The result is 7, or 25 when the output is absent.
        QCOMPARE(Item(popup.get(), 2, 0)->param1(), 7 + (io1 ? 0 : 18));
        QVERIFY(!Item(popup.get(), 0, 2)->highlighted());
        // The item's marks give the warning.
        QVERIFY(Input(8)->shouldConfirmGridItemChosen(1, Item(popup.get(), 1, 4)->param1(), 4)
                    .contains(QStringLiteral("Zone 2 currently assigned to Tandem Output 5")));

        // Input 7's own pop-up opens on its output, highlighted.
        popup.reset(Input(6)->createInsertSendGridSelection(0));
        QVERIFY(!popup->topLevelChoiceActive());
        QCOMPARE(popup->initialTab(), 0);
        QVERIFY(Item(popup.get(), 0, 2)->highlighted());
        // An output that the input itself already feeds does not count as taken, so the "*" is
        // gone.
        QCOMPARE(Item(popup.get(), 0, 2)->text(), QString::fromLatin1(local3 ? "3" : "3!"));
        // Inputs have the inserts 0 and 1; another index gives a null pointer instead of a pop-up.
        QVERIFY(!Input(6)->createInsertSendGridSelection(2));
    }

    void sendOnlyToAnEchoCanceller()
    {
        // Patched directly through the manager, because the send pop-ups have no tab for echo
        // cancellers.
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_AEC_OUTPUT, 9,
                                             Source(INPUT_INSERT_B_SEND_SOURCE, 4)));
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_AEC_OUTPUT, 10,
                                             Source(ZONE_INSERT_SEND_SOURCE, 4)));
        QCOMPARE(Input(4)->insertBSendLabel(), QStringLiteral("AEC 10"));
        // The label names the echo canceller, yet the insert does not count as assigned. Label and
        // assigned state can therefore differ, and one must not be derived from the other.
        QVERIFY(!Input(4)->insertBSendAssigned());
        QCOMPARE(Zone(4)->insertASendLabel(), QStringLiteral("AEC 11"));
        QVERIFY(!Zone(4)->insertASendAssigned());
        for (cGridSelectionTabsBackend* raw :
             {Input(4)->createInsertSendGridSelection(1), Zone(4)->createInsertSendGridSelection(0)}) {
            std::unique_ptr<cGridSelectionTabsBackend> popup(raw);
            QCOMPARE(popup->initialTab(), 0);
            QCOMPARE(popup->grids()->at(0)->title(), QStringLiteral("Local Outputs"));
            // With no listed output in use, the pop-up opens on its first tab with "Unassigned"
            // active, although a patch to an echo canceller exists.
            QVERIFY(popup->topLevelChoiceActive());
            QCOMPARE(popup->topLevelChoice(), QStringLiteral("Unassigned"));
        }
        // Clearing takes the echo-canceller outputs too.
        Input(4)->unassignInsert(1);
        Zone(4)->unassignInsert(0);
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_AEC_OUTPUT, 9), Source(NO_SOURCE, 0));
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_AEC_OUTPUT, 10), Source(NO_SOURCE, 0));
    }

    void inputPairReturnsAndUnassign()
    {
        // Input pair 1 is inputs 2 and 3, shown as 3/4.
        Manager()->InputStereoChanged(1, true);
        QVERIFY(Input(2)->IsStereoLHS());
        QVERIFY(Input(3)->IsStereoRHS());
        std::unique_ptr<cGridSelectionTabsBackend> popup(Input(2)->createInsertReturnGridSelection(0));
        QCOMPARE(popup->title(), QStringLiteral("Insert Return 3/4"));
        QCOMPARE(popup->gridType(), int(cInputChannelBackend::INSERT_A_RETURN_GRID));
        QVERIFY(!popup->mayNeedConfirm());
        // In a pair the 12 local inputs are offered as 6 couples, and the 128 inputs of the next
        // tab as 64.
        QCOMPARE(popup->grids()->at(0)->items()->count(), 6);
        QCOMPARE(Item(popup.get(), 0, 1)->text(), QStringLiteral("3/4"));
        // A couple's parameter is the index of its left input: item 1 gives 2, and the right half
        // takes 2 + 1 = 3.
        QCOMPARE(Item(popup.get(), 0, 1)->param2(), 2);
        QCOMPARE(popup->grids()->at(1)->items()->count(), 64);

        Input(2)->gridItemChosen(cInputChannelBackend::INSERT_A_RETURN_GRID, 0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(Record(RETURN_A_TABLE, 2), Bytes({0x00, 0x00, 0x02}), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Record(RETURN_A_TABLE, 3), Bytes({0x00, 0x00, 0x03}), WAIT_MS);
        // The left half's label speaks for the pair, the right half's only for itself.
        QCOMPARE(Input(2)->insertAReturnLabel(), QStringLiteral("Local Input 3/4"));
        QCOMPARE(Input(3)->insertAReturnLabel(), QStringLiteral("Local Input 4"));
        QVERIFY(Input(2)->insertAReturnAssigned());
        popup.reset(Input(2)->createInsertReturnGridSelection(0));
        QVERIFY(Item(popup.get(), 0, 1)->highlighted());
        QVERIFY(!popup->topLevelChoiceActive());

        // The right half's send makes the pair's send assigned.
        Input(3)->gridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, 4, 8);
        Input(2)->gridItemChosen(cInputChannelBackend::INSERT_A_SEND_GRID, 4, 7);
        // Sends, unlike returns, are chosen for each half separately: the right half has output
        // index 8 and the left one 7. The left label names only its own output.
        QVERIFY(Input(2)->insertASendAssigned());
        QCOMPARE(Input(2)->insertASendLabel(), QStringLiteral("Local Output 8"));

        // A return change on the right half refreshes both labels.
        QSignalSpy left(Input(2), &cInputChannelBackend::insertLabelsChanged);
        QSignalSpy right(Input(3), &cInputChannelBackend::insertLabelsChanged);
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A, 3,
                                             Source(TANDEM_INPUT_SOURCE, 9)));
        // Only the right half's return was patched, but the left label includes it and so must be
        // refreshed too.
        QTRY_VERIFY_WITH_TIMEOUT(left.count() > 0 && right.count() > 0, WAIT_MS);
        // The pair's label names what each half returns.
        QCOMPARE(Input(2)->insertAReturnLabel(), QStringLiteral("Local Input 3/Tandem Input 10"));

        // "Unassigned" clears both returns, then everything of both.
        Input(2)->gridItemChosen(cInputChannelBackend::INSERT_A_RETURN_GRID, 1, 0);
        // Source type 1 with number 0 is "Unassigned" in a return grid, the same pair of values as
        // in the unit's empty record. Sends use -1 instead.
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A, 2), Source(NO_SOURCE, 0));
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A, 3), Source(NO_SOURCE, 0));
        Input(2)->gridItemChosen(cInputChannelBackend::INSERT_A_RETURN_GRID, 8, 6);
        // By now both halves have a send and a return, from Tandem inputs 7 and 8. One call on the
        // left half must remove all four patches.
        Input(2)->unassignInsert(0);
        for (int d : {7, 8})
            QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, d), Source(NO_SOURCE, 0));
        for (int ch : {2, 3})
            QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A, ch), Source(NO_SOURCE, 0));
        QTRY_COMPARE_WITH_TIMEOUT(Record(RETURN_A_TABLE, 3), Bytes({0x01, 0x00, 0x00}), WAIT_MS);
        QCOMPARE(Input(2)->insertAReturnLabel(), QStringLiteral("Unassigned"));
        QVERIFY(!Input(2)->insertASendAssigned());
        // Clearing the router does not undo the pairing, and later tests expect these inputs to be
        // mono.
        Manager()->InputStereoChanged(1, false);
    }

    // A return choice the router cannot take leaves both halves as they
    // were.
    void badReturnChoices_data()
    {
        QTest::addColumn<int>("param1");
        QTest::addColumn<int>("param2");
        // The left half would get input 11, the last one, but the right half would need 12. The
        // choice must be refused as a whole, not applied to the left half alone.
        QTest::newRow("pair past the last input") << 0 << 11;
        QTest::newRow("negative number") << 8 << -2;
        QTest::newRow("no such type") << 40 << 0;
        // 0x10002 cut to 16 bits is 2, a valid input, so the range has to be checked before the
        // number is narrowed.
        QTest::newRow("wrapping number") << 0 << 0x10002;
    }
    void badReturnChoices()
    {
        QFETCH(int, param1);
        QFETCH(int, param2);
        Manager()->InputStereoChanged(2, true);
        // A good choice comes first, I/O-port inputs 1 and 2. Without it, a bad choice that
        // wrongly cleared the returns would look the same as one that was ignored.
        Input(4)->gridItemChosen(cInputChannelBackend::INSERT_B_RETURN_GRID, 7, 0);
        Input(4)->gridItemChosen(cInputChannelBackend::INSERT_B_RETURN_GRID, param1, param2);
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_B, 4), Source(IO_PORT_INPUT_SOURCE, 0));
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_B, 5), Source(IO_PORT_INPUT_SOURCE, 1));
        Manager()->InputStereoChanged(2, false);
    }

    // ------------------------------------------------------- zone inserts

    void monoZoneSendAndReturn()
    {
        cZoneChannelBackend* zone = Zone(3);
        QVERIFY(!zone->IsStereoLHS() && !zone->IsStereoRHS());
        zone->gridItemChosen(cZoneChannelBackend::INSERT_SEND_GRID, 7, 9);
        // The first byte now stands for a zone's insert send and the last is the zone index 3; the
        // record's place, 9, is the output.
        QTRY_COMPARE_WITH_TIMEOUT(Record(IO_PORT_OUTPUT_TABLE, 9), Bytes({0x0E, 0x00, 0x03}), WAIT_MS);
        QCOMPARE(zone->insertASendLabel(), QStringLiteral("I/O Port Output 10"));
        QVERIFY(zone->insertASendAssigned());

        QSignalSpy labels(zone, &cZoneChannelBackend::insertLabelsChanged);
        zone->gridItemChosen(cZoneChannelBackend::INSERT_RETURN_GRID, 8, 4);
        QTRY_COMPARE_WITH_TIMEOUT(Record(ZONE_RETURN_TABLE, 3), Bytes({0x08, 0x00, 0x04}), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(labels.count() > 0, WAIT_MS);
        QCOMPARE(zone->insertAReturnLabel(), QStringLiteral("Tandem Input 5"));
        QVERIFY(zone->insertAReturnAssigned());

        std::unique_ptr<cGridSelectionTabsBackend> popup(zone->createInsertReturnGridSelection(0));
        QCOMPARE(popup->title(), QStringLiteral("Insert Return 4"));
        QCOMPARE(popup->gridType(), int(cZoneChannelBackend::INSERT_RETURN_GRID));
        QCOMPARE(popup->initialTab(), 1);
        // A mono channel gets all 12 local inputs one by one in 6 columns, where a pair gets 6
        // couples.
        QCOMPARE(popup->grids()->at(0)->items()->count(), 12);
        QCOMPARE(popup->grids()->at(0)->columns(), 6);
        // The highlight needs both type and number to match: item 4 is lit in the Tandem tab, but
        // not in the local or I/O-port tab.
        QVERIFY(Item(popup.get(), 1, 4)->highlighted());
        QVERIFY(!Item(popup.get(), 0, 4)->highlighted());
        QVERIFY(!Item(popup.get(), 2, 4)->highlighted());

        popup.reset(zone->createInsertSendGridSelection(0));
        QCOMPARE(popup->gridType(), int(cZoneChannelBackend::INSERT_SEND_GRID));
        QCOMPARE(popup->initialTab(), 2);
        QVERIFY(Item(popup.get(), 2, 9)->highlighted());
    }

    void returnFromAnEchoCanceller()
    {
        // One echo-canceller output feeds a zone and an input at the same time, as a source may
        // have several destinations.
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, 3,
                                             Source(AEC_OUTPUT_SOURCE, 4)));
        QVERIFY(Patches()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_INSERT_RETURN_A, 3,
                                             Source(AEC_OUTPUT_SOURCE, 4)));
        for (cGridSelectionTabsBackend* raw :
             {Zone(3)->createInsertReturnGridSelection(0), Input(3)->createInsertReturnGridSelection(0)}) {
            std::unique_ptr<cGridSelectionTabsBackend> popup(raw);
            QCOMPARE(popup->initialTab(), 0);
            // Unlike a send that goes only to an echo canceller, this return counts as assigned,
            // so "Unassigned" is not active. No tab lists the source, so no item may be
            // highlighted either.
            QVERIFY(!popup->topLevelChoiceActive());
            for (int g = 0; g < popup->grids()->count(); ++g)
                for (int i = 0; i < popup->grids()->at(g)->items()->count(); ++i)
                    QVERIFY(!Item(popup.get(), g, i)->highlighted());
        }
        QCOMPARE(Zone(3)->insertAReturnLabel(), QStringLiteral("AEC 5"));
    }

    void leftZoneClearsThePair()
    {
        // Pair 2 is zones 4 and 5, shown as 5/6.
        PairZones({2});
        cZoneChannelBackend* left = Zone(4);
        QVERIFY(left->IsStereoLHS());
        std::unique_ptr<cGridSelectionTabsBackend> popup(left->createInsertReturnGridSelection(0));
        QCOMPARE(popup->title(), QStringLiteral("Insert Return 5/6"));
        QCOMPARE(popup->grids()->at(0)->items()->count(), 6);
        QCOMPARE(popup->grids()->at(2)->items()->count(), 64);
        QCOMPARE(popup->grids()->at(2)->columns(), 8);

        left->gridItemChosen(cZoneChannelBackend::INSERT_RETURN_GRID, 0, 2);
        // The choice (0, 2) on the left zone gives local input 2 to zone 4 and input 3 to zone 5.
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, 4), Source(LOCAL_INPUT_SOURCE, 2));
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, 5), Source(LOCAL_INPUT_SOURCE, 3));
        QCOMPARE(left->insertAReturnLabel(), QStringLiteral("Local Input 3/4"));
        left->gridItemChosen(cZoneChannelBackend::INSERT_RETURN_GRID, 1, 0);
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, 4), Source(NO_SOURCE, 0));
        QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, 5), Source(NO_SOURCE, 0));

        // The right zone's send: the pair counts as assigned, and a patch
        // change of the right's insert reaches the left's labels.
        QSignalSpy leftLabels(left, &cZoneChannelBackend::insertLabelsChanged);
        Zone(5)->gridItemChosen(cZoneChannelBackend::INSERT_SEND_GRID, 4, 1);
        // The left zone has no send of its own yet; the right zone's send alone makes the pair
        // count as assigned.
        QVERIFY(left->insertASendAssigned());
        QTRY_VERIFY_WITH_TIMEOUT(leftLabels.count() > 0, WAIT_MS);
        left->gridItemChosen(cZoneChannelBackend::INSERT_SEND_GRID, 4, 0);
        left->gridItemChosen(cZoneChannelBackend::INSERT_RETURN_GRID, 7, 10);
        // The pair now has sends to local outputs 0 and 1 and returns from I/O-port inputs 10 and
        // 11. The call on the left zone must clear all four.
        left->unassignInsert(0);
        for (int d : {0, 1})
            QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, d), Source(NO_SOURCE, 0));
        for (int z : {4, 5})
            QCOMPARE(Patched(cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, z), Source(NO_SOURCE, 0));
        QVERIFY(!left->insertASendAssigned());
        // Puts the zones back to mono, since init() resets only the patches.
        PairZones({});
    }
};

// The test class needs a cSystemStartup to be constructed, so the usual QTEST_MAIN, which
// default-constructs the test object, cannot be used.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_Inserts>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_inserts.moc"
