// The I/O patch grid on the offline application against the in-process
// unit: mode words, headers of each mode, clicks and line gestures through
// the channel mapper, patches made elsewhere, the rebuild rules, positions
// from outside the grid and the header pop-up's subjects. An observer net
// object plays another client of "Channel Mapper" and of the input objects.
#include "TBNetTestSupport.h"
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cEventLogger.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cIOGridBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "TraceRecorder.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>

namespace ZRM_TOPIC
{

namespace
{
// Upper bound for the polling waits. A QTRY check returns as soon as its condition holds, so the
// large value costs time only when a test fails.
constexpr int WAIT_MS = 60000;
// Long enough for a second 50 ms rebuild to have come, were there one.
constexpr int QUIET_MS = 200;
// The zone count that initTestCase sets up and zeroZones restores. The row expectations in
// rowLabels count on it.
constexpr int ZONES = 8;
// Local outputs are also the columns of the grid in most modes here, and the records of the output
// table: 12 records of 3 bytes make 36 bytes.
constexpr int LOCAL_OUTPUTS = 12;

} // namespace

// Qt Test runs the private slots in the order they are declared, against one unit that keeps its
// configuration and patches from one slot to the next. Tests therefore clear the outputs they rely
// on and put back the zones, names and socket type they change.
class tst_IOGrid : public QObject
{
    Q_OBJECT
public:
    // The startup object is held by reference and must outlive the test object.
    explicit tst_IOGrid(cSystemStartup& startup) : mStartup(startup) {}

private:
    // The accessors ask the manager afresh on each call instead of storing pointers, because the
    // grid comes and goes with the connection: cleanupTestCase expects ioGrid() to be null once
    // disconnected.
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cIOGridBackend* Grid() const { return Manager()->ioGrid(); }
    cChannelMapperManager* Mapper() const { return Manager()->ChannelMapperManager(); }
    cInputChannelBackend* Input(int i) const { return Manager()->inputChannelBackend(i); }
    cZoneChannelBackend* Zone(int z) const { return Manager()->zoneChannelBackend(z); }
    // A QTRY check that fails inside a helper returns only from the helper. The test is marked as
    // failed, but the calling function runs on.
    void WaitForBuilder() { QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS); }

    // Takes a fresh snapshot of the left axis from top to bottom, so it can be polled while a
    // rebuild is awaited, as rebuilds() does.
    QStringList RowLabels() const
    {
        QStringList labels;
        for (int r = 0; r < Grid()->leftAxis()->count(); ++r)
            labels << Grid()->leftAxis()->at(r)->label();
        return labels;
    }
    // Whether the spy saw the change of that destination to that source.
    static bool Announced(const QSignalSpy& spy, int patchType, int index, const sAudioSource& source)
    {
        // Searches all recorded signals, not just the last, since changes to other patches may be
        // announced in between. The arguments are patch type, destination index, source type and
        // source number.
        for (const QList<QVariant>& args : spy)
            if (args.at(0).toInt() == patchType && args.at(1).toInt() == index &&
                args.at(2).toInt() == int(source.mSourceType) && args.at(3).toInt() == source.mSourceNumber)
                return true;
        return false;
    }
    // Patches through the manager and waits until the change has been
    // announced to the grid.
    void Patch(int patchType, int index, const sAudioSource& source)
    {
        // The spy has to exist before the patch is set, or an announcement made during the call
        // itself would be missed.
        QSignalSpy changed(Mapper(), &cChannelMapperManager::PatchSourceChanged);
        QVERIFY(Mapper()->SetSourceForPatch(patchType, UWORD(index), source));
        QTRY_VERIFY_WITH_TIMEOUT(Announced(changed, patchType, index, source), WAIT_MS);
    }
    // A default-constructed sAudioSource stands for "unpatched". Only outputs that differ from it
    // are patched, so an output that is already clear costs no wait for an announcement.
    void ClearLocalOutputs()
    {
        // Patch type 4 is the local outputs, the value modeWords expects for the word "Local
        // Outputs".
        for (int d = 0; d < LOCAL_OUTPUTS; ++d)
            if (Mapper()->GetSourceForPatch(4, UWORD(d)) != sAudioSource())
                Patch(4, d, sAudioSource());
    }
    // The "Channel Mapper" local-output table as the unit would send it,
    // one record changed.
    QByteArray LocalOutputTable(int record, const sAudioSource& source) const
    {
        // Record d starts at byte d * 3, so output index 7 takes bytes 21 to 23, the slice
        // directOutputClick reads back.
        QByteArray table(LOCAL_OUTPUTS * 3, '\0');
        for (int d = 0; d < LOCAL_OUTPUTS; ++d) {
            // The parameter carries the whole table, so the other records are filled from the
            // manager's present patches. Left at zero, they would overwrite the other outputs
            // along with the one meant to change.
            const sAudioSource s = d == record ? source : Mapper()->GetSourceForPatch(4, UWORD(d));
            s.ToWire(reinterpret_cast<UBYTE*>(table.data()) + d * 3);
        }
        return table;
    }

    cSystemStartup& mStartup;
    // Created and destroyed while a cSyscallPollLocker is held; see initTestCase and
    // cleanupTestCase.
    std::unique_ptr<cPEQObserver> mObserver;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        // The order matters: go offline, wait for the connection, then for the manager to stop
        // being busy, and only then expect a grid.
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Grid());
        {
            // The braces end the lock right after the construction, so it is not held during the
            // waits that follow.
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("IO Grid Observer");
        }
        // Zones 1-8: zone 3 "Foyer" mono with two ways, zones 5 and 6 a
        // stereo pair "Hall" with three ways; inputs 1 and 2 a stereo pair
        // "Lectern", input 3 "Choir".
        Manager()->setInputsStereoConfig(Pairs({0}));
        // Pairs are given by pair index: pair 0 is inputs 0 and 1, so Input(1) becomes the right
        // half. Input(3) is checked too, so that a leftover configuration with more pairs does not
        // pass for the new one.
        QTRY_VERIFY_WITH_TIMEOUT(Input(1)->IsStereoRHS() && !Input(3)->IsStereoRHS(), WAIT_MS);
        // The mark must be taken before the zones are reconfigured, as the wait further down is
        // measured against it.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // Pair 2 is zone indices 4 and 5, shown as zones 5 and 6. The ways are given as zone index
        // and count: index 2 gets two, index 4 gets three.
        Manager()->setZonesConfig(ZONES, Pairs({2}), Ways({{2, 2}, {4, 3}}));
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->numberOfZones(), ZONES, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Zone(5)->IsStereoRHS() && Zone(2)->NumberOfXOverWays() == 2 &&
                                     Zone(4)->NumberOfXOverWays() == 3,
                                 WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        // Names are set only after the configuration has settled and the builder is idle.
        WaitForBuilder();
        // Only the left half of a stereo pair is named here. The headers of both halves show that
        // name, as in "5: Hall L" and "6: Hall R".
        Zone(2)->setName(QStringLiteral("Foyer"));
        Zone(4)->setName(QStringLiteral("Hall"));
        Input(0)->setName(QStringLiteral("Lectern"));
        Input(2)->setName(QStringLiteral("Choir"));
        // Waits until the names read back, since the labels in rowLabels are built from them.
        QTRY_VERIFY_WITH_TIMEOUT(Zone(2)->name() == QLatin1String("Foyer") && Zone(4)->name() == QLatin1String("Hall") &&
                                     Input(0)->name() == QLatin1String("Lectern") &&
                                     Input(2)->name() == QLatin1String("Choir"),
                                 WAIT_MS);
        // The unit keeps its patches between runs.
        ClearLocalOutputs();
        // Eight inputs are enough: the tests patch grid rows 0 to 4, and as row 0 covers a stereo
        // pair, these are input indices 0 to 5.
        for (int i = 0; i < 8; ++i)
            if (Mapper()->GetSourceForPatch(0, UWORD(i)) != sAudioSource())
                Patch(0, i, sAudioSource());
    }
    // Takes things down in the reverse order: hide the grid, let the builder finish, remove the
    // observer, and disconnect last.
    void cleanupTestCase()
    {
        // The grid is missing if initTestCase failed before the connection was up, so it is
        // checked before use.
        if (Grid())
            Grid()->setShowing(false);
        WaitForBuilder();
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
        QVERIFY(!Manager()->ioGrid());
    }
    // Runs after each test function and each data row, even a failed one. Each test thus starts
    // with a hidden grid, and its setShowing(true) is a real change that builds the axes and
    // cells.
    void cleanup()
    {
        if (Grid())
            Grid()->setShowing(false);
    }

    // ------------------------------------------------------------ modes

    void modeWords_data()
    {
        // The operation picks the setter that modeWords calls, and "second" is used only for tie
        // lines. The two numbers are the mode expected afterwards. An empty trace means the words
        // are accepted; otherwise it is the error text to look for.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("patchType");
        QTest::addColumn<int>("sourceType");
        QTest::addColumn<QString>("trace");
        const QString none;
        // For input channels the destination stays patch type 0 and the word selects the source
        // type.
        QTest::newRow("input local") << "input" << "Local Inputs" << none << 0 << 0 << none;
        QTest::newRow("input mix") << "input" << "Mix" << none << 0 << 2 << none;
        QTest::newRow("input serial") << "input" << "Serial I/O" << none << 0 << 4 << none;
        QTest::newRow("input siggen") << "input" << "SigGen" << none << 0 << 5 << none;
        QTest::newRow("input aec") << "input" << "AEC" << none << 0 << 6 << none;
        QTest::newRow("input port") << "input" << "I/O Port" << none << 0 << 7 << none;
        QTest::newRow("input tandem") << "input" << "Tandem" << none << 0 << 8 << none;
        // For zones it is the other way round: the source type stays 9 and the word selects the
        // patch type. Direct outputs and listen outputs work alike, with source types 3 and 11.
        QTest::newRow("zone local") << "zone" << "Local Outputs" << none << 4 << 9 << none;
        QTest::newRow("zone serial") << "zone" << "Serial I/O" << none << 5 << 9 << none;
        QTest::newRow("zone tandem") << "zone" << "Tandem" << none << 6 << 9 << none;
        QTest::newRow("zone aec") << "zone" << "AEC" << none << 8 << 9 << none;
        QTest::newRow("zone port") << "zone" << "I/O Port" << none << 7 << 9 << none;
        QTest::newRow("direct port") << "direct" << "I/O Port" << none << 7 << 3 << none;
        QTest::newRow("listen tandem") << "listen" << "Tandem" << none << 6 << 11 << none;
        // The first word names the source and the second the output: "SigGen" gives source type 5,
        // as in the input rows, and "AEC" gives patch type 8, as in the zone rows.
        QTest::newRow("tie line") << "tie" << "SigGen" << "AEC" << 8 << 5 << none;
        // Refusals keep the mode (local outputs fed by zones).
        QTest::newRow("input case") << "input" << "local inputs" << none << 4 << 9
                                    << "Invalid param 'local inputs' to cIOGridBackend::setForInput";
        // A word that is valid for one setter can be refused by another: "Mix" is a source for
        // input channels but no output for zones.
        QTest::newRow("zone mix") << "zone" << "Mix" << none << 4 << 9
                                  << "Invalid param 'Mix' to cIOGridBackend::setForZone";
        QTest::newRow("direct empty") << "direct" << "" << none << 4 << 9
                                      << "Invalid param '' to cIOGridBackend::setForDirectOut";
        QTest::newRow("listen aec") << "listen" << "AEC" << none << 4 << 9
                                    << "Invalid param 'AEC' to cIOGridBackend::setForListenOut";
        // The message names the output word first, the reverse of the argument order.
        QTest::newRow("tie bad output") << "tie" << "Mix" << "Zones" << 4 << 9
                                        << "Invalid param 'Zones' or 'Mix' to cIOGridBackend::setForTieLine";
        QTest::newRow("tie bad input") << "tie" << "Zones" << "Tandem" << 4 << 9
                                       << "Invalid param 'Tandem' or 'Zones' to cIOGridBackend::setForTieLine";
    }
    void modeWords()
    {
        QFETCH(QString, operation);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, patchType);
        QFETCH(int, sourceType);
        QFETCH(QString, trace);
        // Every row starts from patch type 4 and source type 9, the values that the refusal rows
        // expect to find unchanged.
        Grid()->setForZone(QStringLiteral("Local Outputs"));
        // Created after the starting mode is set, so that it records only what the operation under
        // test traces.
        cTraceRecorder traces;
        if (operation == QLatin1String("input"))
            Grid()->setForInput(first);
        else if (operation == QLatin1String("zone"))
            Grid()->setForZone(first);
        else if (operation == QLatin1String("direct"))
            Grid()->setForDirectOut(first);
        else if (operation == QLatin1String("listen"))
            Grid()->setForListenOut(first);
        else
            Grid()->setForTieLine(first, second);
        const QStringList errors = traces.Errors();
        const bool traced = !trace.isEmpty() && !errors.filter(trace).isEmpty();
        QCOMPARE(Grid()->PatchType(), patchType);
        QCOMPARE(Grid()->SourceType(), sourceType);
        // Only an accepted tie line sets the flag; a refused one leaves the grid in the ordinary
        // zone mode.
        QCOMPARE(Grid()->IsTieLine(), operation == QLatin1String("tie") && trace.isEmpty());
        if (trace.isEmpty()) {
            QCOMPARE(errors, QStringList());
        } else {
            QVERIFY2(traced, qPrintable(trace));
            // A refusal names the file that traced it as it lies in the tree.
            QVERIFY2(errors.filter(trace).first().contains("\t(file:///src/app/routing/cIOGridBackend.cpp:"),
                     qPrintable(errors.filter(trace).first()));
        }
    }

    // ------------------------------------------------------------ headers

    void rowLabels_data()
    {
        // The labels and indices describe the leading rows only; rowLabels checks the total row
        // count separately where it matters.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("indices");
        // A way row has the index zone * 256 + 64 + way: the second way of zone 3 is 2 * 256 + 65
        // = 577. The 64 belongs to the row index only, as the source patched from that row is 2 *
        // 256 + 1 = 513.
        QTest::newRow("zones") << "zone"
                               << QStringList{"1: " + QString(), "2: ", "3: Foyer", "3: Foyer X1", "3: Foyer X2", "4: ",
                                              "5: Hall L", "5: Hall LX1", "5: Hall LX2", "5: Hall LX3", "6: Hall R"}
                               << QList<int>{0, 1, 2, 2 * 256 + 64, 2 * 256 + 65, 3, 4, 4 * 256 + 64, 4 * 256 + 65,
                                             4 * 256 + 66, 5};
        // Each half of a stereo input has its own row here, and an input without a name shows its
        // bare number.
        QTest::newRow("direct outputs") << "direct" << QStringList{"1: Lectern L", "2: Lectern R", "3", "4"}
                                        << QList<int>{0, 1, 2, 3};
        // A stereo pair shares one row under the index of its left half, so the next row has index
        // 2, not 1.
        QTest::newRow("input channels") << "input" << QStringList{"1/2: Lectern", "3: Choir"} << QList<int>{0, 2};
        QTest::newRow("monitor outputs") << "listen" << QStringList{"Monitor L", "Monitor R"} << QList<int>{0, 1};
    }
    void rowLabels()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, indices);
        if (mode == QLatin1String("zone"))
            Grid()->setForZone(QStringLiteral("Local Outputs"));
        else if (mode == QLatin1String("direct"))
            Grid()->setForDirectOut(QStringLiteral("Local Outputs"));
        else if (mode == QLatin1String("input"))
            Grid()->setForInput(QStringLiteral("Local Inputs"));
        else
            Grid()->setForListenOut(QStringLiteral("Local Outputs"));
        // Showing the grid builds it at once, so the axes can be read on the next line without a
        // wait.
        Grid()->setShowing(true);
        QStringList shown = RowLabels();
        // Zones 1, 2 and 4 keep whatever names the unit has.
        if (mode == QLatin1String("zone")) {
            // Cuts the label after the colon and the space, so that "4: " is left of "4: " plus
            // any name.
            for (int r : {0, 1, 5})
                shown[r] = shown[r].left(shown[r].indexOf(QLatin1Char(':')) + 2);
        }
        QCOMPARE(shown.mid(0, labels.size()), labels);
        for (int r = 0; r < indices.size(); ++r)
            QCOMPARE(Grid()->leftAxis()->at(r)->Index(), indices.at(r));
        // Zones 7 and 8 follow, and the right half's own ways.
        if (mode == QLatin1String("zone"))
            QCOMPARE(RowLabels().size(), labels.size() + 2 + Zone(5)->NumberOfXOverWays());
        // 64 input channels less one, because inputs 1 and 2 share a row.
        if (mode == QLatin1String("input"))
            QCOMPARE(RowLabels().size(), 63);
        // Output columns of the kind, unlabelled but for their number; the
        // source columns of the input channels carry their sources.
        const int columns = mode == QLatin1String("input") ? 12 : LOCAL_OUTPUTS;
        QCOMPARE(Grid()->topAxis()->count(), columns);
        // The last column is checked because a wrong count or an offset by one shows there: label
        // "12", channel 11.
        const cIOGridTopAxisItemBackend* last = Grid()->topAxis()->at(columns - 1);
        QCOMPARE(last->label(), QString::number(columns));
        if (mode == QLatin1String("input")) {
            // A source column has source type 0 and patch type 9, while an output column has
            // source type 1 and its real patch type. These are the same fillers that popupSubjects
            // passes to preparePopup for the side that does not apply.
            QCOMPARE(last->audioSourceType(), 0);
            QCOMPARE(last->audioSourceChannel(), 11);
            QCOMPARE(last->patchType(), 9);
        } else {
            QCOMPARE(last->audioSourceType(), 1);
            QCOMPARE(last->patchType(), 4);
            QCOMPARE(last->patchChannel(), 11);
        }
        QVERIFY(last->available());
        // There is one cell per destination, not one per crossing. Input mode has 64 cells for 63
        // rows, as each half of the pair keeps its own.
        QCOMPARE(Grid()->cells().size(), mode == QLatin1String("input") ? 64 : LOCAL_OUTPUTS);
    }

    // Zero zones: only the output columns, and no cell is displayed even
    // where a zone feeds an output.
    void zeroZones()
    {
        ClearLocalOutputs();
        // Feeds output 4 from zone 1, so that there is a patch whose source row disappears with
        // the zones.
        Patch(4, 3, Source(ZONE_SOURCE, 0));
        Grid()->setForZone(QStringLiteral("Local Outputs"));
        const sCarryMark none = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(0, Pairs({}), Ways({}));
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->numberOfZones(), 0, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), none));
        Grid()->setShowing(true);
        QCOMPARE(Grid()->leftAxis()->count(), 0);
        QCOMPARE(Grid()->topAxis()->count(), LOCAL_OUTPUTS);
        // The cells still exist, one per output, but with no row to stand in they must not be
        // displayed.
        for (QObject* cell : Grid()->cells())
            QVERIFY(!qobject_cast<cIOGridCellBackend*>(cell)->displayed());
        QVERIFY(!Grid()->valueAt(0, 3));
        Grid()->setShowing(false);
        const sCarryMark back = MarkSettingsCarry(*Manager());
        // Restores the configuration of initTestCase, which the tests after this one count on for
        // their row numbers.
        Manager()->setZonesConfig(ZONES, Pairs({2}), Ways({{2, 2}, {4, 3}}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == ZONES && Zone(4)->NumberOfXOverWays() == 3 &&
                                     Zone(5)->IsStereoRHS(),
                                 WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), back));
        ClearLocalOutputs();
    }

    // ------------------------------------------------------------ patching

    // Direct outputs: a click writes the whole local-output table with the
    // input's direct output; the cell follows only when the change comes
    // back; a second click unpatches.
    void directOutputClick()
    {
        ClearLocalOutputs();
        // Parameter 4100 of this object is the local-output table, so the observer sees what the
        // unit's other clients would receive.
        mObserver->subscribe(QStringLiteral("Channel Mapper"), 4100);
        WaitForBuilder();
        Grid()->setForDirectOut(QStringLiteral("Local Outputs"));
        Grid()->setShowing(true);
        QSignalSpy changed(Mapper(), &cChannelMapperManager::PatchSourceChanged);
        // clicked() returns false here although the click does write, so its result says nothing
        // about success. The payload and the cell are what is checked.
        QVERIFY(!Grid()->clicked(4, 7));
        QVERIFY(!Grid()->valueAt(4, 7));
        // Output index 7 starts at byte 21. The record is the source type 3, a direct output,
        // followed by the number 4 in two bytes, high byte first.
        QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedPayloads(4100).isEmpty() &&
                                     mObserver->receivedPayloads(4100).last().mid(21, 3) == Bytes({3, 0, 4}),
                                 WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), WAIT_MS);
        QVERIFY(Grid()->valueAt(4, 7));
        QVERIFY(!Grid()->valueAt(5, 7));
        QVERIFY(!Grid()->clicked(4, 7));
        // The unpatched record has source type 1 and number 0.
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4100).last().mid(21, 3) == Bytes({1, 0, 0}), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Grid()->valueAt(4, 7), WAIT_MS);
        QCOMPARE(Grid()->textAt(4, 7), QString());
    }

    // Zone mode: a table sent by another client moves the cell; a hidden
    // grid ignores the change and shows it at its next show. A way row
    // patches the crossover way.
    void zoneModeFollowsTheUnit()
    {
        ClearLocalOutputs();
        Grid()->setForZone(QStringLiteral("Local Outputs"));
        Grid()->setShowing(true);
        QSignalSpy changed(Mapper(), &cChannelMapperManager::PatchSourceChanged);
        mObserver->setParameter(QStringLiteral("Channel Mapper"), 4100, LocalOutputTable(7, Source(ZONE_SOURCE, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(Announced(changed, 4, 7, Source(ZONE_SOURCE, 1)), WAIT_MS);
        QVERIFY(Grid()->valueAt(1, 7));
        // In zone mode a cell belongs to an output: cell 7 stays in column 7 and moves to the row
        // of its source.
        auto* cell = qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(7));
        QCOMPARE(cell->row(), 1);
        QCOMPARE(cell->column(), 7);
        QVERIFY(cell->displayed() && cell->active());
        QCOMPARE(cell->colour(), QColor(221, 221, 221));

        Grid()->setShowing(false);
        mObserver->setParameter(QStringLiteral("Channel Mapper"), 4100, LocalOutputTable(7, Source(ZONE_SOURCE, 0)));
        // The announcement has to be waited for even though the grid ignores it. Otherwise the
        // next check would pass simply because the change had not arrived yet.
        QTRY_VERIFY_WITH_TIMEOUT(Announced(changed, 4, 7, Source(ZONE_SOURCE, 0)), WAIT_MS);
        QVERIFY(Grid()->valueAt(1, 7));
        Grid()->setShowing(true);
        QVERIFY(Grid()->valueAt(0, 7));
        QVERIFY(!Grid()->valueAt(1, 7));

        // Row 4 is zone 3's second way; row 10 is zone 6, the right half.
        QVERIFY(!Grid()->clicked(4, 2));
        QTRY_VERIFY_WITH_TIMEOUT(Grid()->valueAt(4, 2), WAIT_MS);
        // A crossover way is numbered zone * 256 + way, both counted from 0, so zone 3's second
        // way is 513.
        QCOMPARE(Mapper()->GetSourceForPatch(4, 2), Source(XOVER_WAY_SOURCE, 2 * 256 + 1));
        QVERIFY(!Grid()->clicked(10, 2));
        QTRY_VERIFY_WITH_TIMEOUT(Grid()->valueAt(10, 2), WAIT_MS);
        // An output has a single source, so the zone replaces the way patched just before.
        QCOMPARE(Mapper()->GetSourceForPatch(4, 2), Source(ZONE_SOURCE, 5));
        // A way beyond its zone's ways, and a zone beyond the zones, hide
        // the cell.
        Patch(4, 2, Source(XOVER_WAY_SOURCE, 2 * 256 + 2));
        // Zone 3 has two ways, 0 and 1, so way 2 has no row.
        QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(2))->displayed(), WAIT_MS);
        // Zone 8 exists but was given no ways, so not even its way 0 has a row.
        Patch(4, 2, Source(XOVER_WAY_SOURCE, 7 * 256 + 0));
        Patch(4, 3, Source(ZONE_SOURCE, 20));
        QVERIFY(!qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(2))->displayed());
        QVERIFY(!qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(3))->displayed());
        // A full rebuild must come to the same result as the single-cell updates above.
        Grid()->RefreshCurrentMode();
        QVERIFY(!qobject_cast<cIOGridCellBackend*>(Grid()->cells().at(2))->displayed());
        ClearLocalOutputs();
    }

    // Input channels: a stereo pair reads and patches at the even column,
    // except for signal-generator sources.
    void inputStereoPairs()
    {
        Grid()->setForInput(QStringLiteral("Local Inputs"));
        Grid()->setShowing(true);
        // Column 3 is rounded down to the even column 2. The pair then takes sources 2 and 3, so
        // both columns read as patched.
        QVERIFY(!Grid()->clicked(0, 3));
        QTRY_VERIFY_WITH_TIMEOUT(Grid()->valueAt(0, 2), WAIT_MS);
        QVERIFY(Grid()->valueAt(0, 3));
        QVERIFY(!Grid()->valueAt(0, 4));
        QCOMPARE(Mapper()->GetSourceForPatch(0, 0), Source(LOCAL_INPUT_SOURCE, 2));
        QCOMPARE(Mapper()->GetSourceForPatch(0, 1), Source(LOCAL_INPUT_SOURCE, 3));

        Grid()->setForInput(QStringLiteral("SigGen"));
        // No rounding for signal generators: column 3 stays column 3, and the right half gets
        // source 3 as well.
        QVERIFY(!Grid()->clicked(0, 3));
        QTRY_VERIFY_WITH_TIMEOUT(Grid()->valueAt(0, 3), WAIT_MS);
        QVERIFY(!Grid()->valueAt(0, 2));
        QCOMPARE(Mapper()->GetSourceForPatch(0, 1), Source(SIGNAL_GENERATOR_SOURCE, 3));
        // A click on a patched cell clears it, which also leaves the pair unpatched for the tests
        // that follow.
        QVERIFY(!Grid()->clicked(0, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!Grid()->valueAt(0, 3), WAIT_MS);
    }

    // A line that holds an unpatched cell patches only that one; the same
    // line, now fully patched, is cleared.
    void shiftLine()
    {
        Grid()->setForInput(QStringLiteral("Local Inputs"));
        Grid()->setShowing(true);
        // Rows 1 to 4 are the mono inputs 3 to 6; row 0 is left out because it holds the stereo
        // pair.
        const QVector<int> rows{1, 2, 3, 4};
        const QVector<int> columns{5, 5, 5, 5};
        // Row 3 is skipped on purpose, so that the line holds both patched and unpatched cells.
        for (int r : {1, 2, 4})
            Grid()->clicked(r, 5);
        QTRY_VERIFY_WITH_TIMEOUT(Grid()->valueAt(1, 5) && Grid()->valueAt(2, 5) && Grid()->valueAt(4, 5), WAIT_MS);
        // 1 means that a click on the line would patch, 0 that it would clear. An empty or invalid
        // line gives 0 as well.
        QCOMPARE(Grid()->getLineColour(rows, columns), 1);
        QSignalSpy writes(Mapper(), &cChannelMapperManager::SourceChangedSignal);
        QCOMPARE(Grid()->shiftLineClick(rows, columns), nullptr);
        // The three cells already patched are not written again.
        QCOMPARE(writes.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(Grid()->valueAt(3, 5), WAIT_MS);
        QCOMPARE(Grid()->getLineColour(rows, columns), 0);
        Grid()->shiftLineClick(rows, columns);
        // One write from the first line click plus four to clear the whole line. The count is read
        // straight away, without waiting for the unit.
        QCOMPARE(writes.count(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(!Grid()->valueAt(1, 5) && !Grid()->valueAt(2, 5) && !Grid()->valueAt(3, 5) &&
                                     !Grid()->valueAt(4, 5),
                                 WAIT_MS);
        QCOMPARE(Grid()->getLineColour({}, {}), 0);
        // The forbidden direction follows the destination, which can have only one source: the
        // rows in input mode, the columns in zone mode.
        QVERIFY(Grid()->shiftLineForbidRowDupes() && !Grid()->shiftLineForbidColumnDupes());
        QVERIFY(!Grid()->shiftBoxPermitted());
        Grid()->setForZone(QStringLiteral("Local Outputs"));
        QVERIFY(!Grid()->shiftLineForbidRowDupes() && Grid()->shiftLineForbidColumnDupes());
    }

    // Positions from QML outside the grid, and line lists of unequal
    // length, write nothing.
    void outsideTheGrid_data()
    {
        QTest::addColumn<QVector<int>>("rows");
        QTest::addColumn<QVector<int>>("columns");
        QTest::newRow("row -1") << QVector<int>{-1} << QVector<int>{0};
        QTest::newRow("column -1") << QVector<int>{0} << QVector<int>{-1};
        // Input mode has 63 rows and 12 columns, so row 63 and column 12 are the first positions
        // past the end.
        QTest::newRow("row past") << QVector<int>{63} << QVector<int>{0};
        QTest::newRow("column past") << QVector<int>{0} << QVector<int>{12};
        // The largest int, for which adding even 1 to the row or column would overflow.
        QTest::newRow("huge") << QVector<int>{0x7FFFFFFF} << QVector<int>{0x7FFFFFFF};
        QTest::newRow("more rows") << QVector<int>{0, 1, 2} << QVector<int>{};
        QTest::newRow("more columns") << QVector<int>{} << QVector<int>{0, 1, 2};
    }
    void outsideTheGrid()
    {
        QFETCH(QVector<int>, rows);
        QFETCH(QVector<int>, columns);
        Grid()->setForInput(QStringLiteral("Local Inputs"));
        Grid()->setShowing(true);
        QSignalSpy writes(Mapper(), &cChannelMapperManager::SourceChangedSignal);
        // The rows with unequal lists have no position to pass to the single-cell calls, and
        // indexing their empty list would be out of range.
        if (rows.size() == 1 && columns.size() == 1) {
            QVERIFY(!Grid()->valueAt(rows[0], columns[0]));
            QCOMPARE(Grid()->textAt(rows[0], columns[0]), QString());
            QVERIFY(!Grid()->clicked(rows[0], columns[0]));
        }
        QCOMPARE(Grid()->getLineColour(rows, columns), 0);
        QCOMPARE(Grid()->shiftLineClick(rows, columns), nullptr);
        // The calls above return the same values for a valid position, so only the write count
        // proves that nothing was patched.
        QCOMPARE(writes.count(), 0);
    }

    // ------------------------------------------------------------ rebuilds

    void rebuilds()
    {
        Grid()->setForZone(QStringLiteral("Local Outputs"));
        QSignalSpy rebuilt(Grid(), &cIOGridBackend::cellsChanged);
        QSignalSpy shown(Grid(), &cIOGridBackend::showingChanged);
        // Hidden: nothing is built, nothing scheduled.
        Grid()->ScheduleRefresh();
        QVERIFY(!Grid()->IsRefreshPending());
        // A mode change while hidden only stores the mode; the count of 0 on the next line shows
        // that the cells wait for the next show.
        Grid()->setForTieLine(QStringLiteral("Mix"), QStringLiteral("Tandem"));
        QCOMPARE(rebuilt.count(), 0);
        Grid()->setShowing(true);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(shown.count(), 1);
        // This tie line has 128 rows and 64 columns but only 128 cells, again far fewer than the
        // crossings.
        QCOMPARE(Grid()->leftAxis()->count(), 128);
        QCOMPARE(Grid()->topAxis()->count(), 64);
        QCOMPARE(Grid()->cells().size(), 128);
        // A mode change while showing rebuilds at once.
        Grid()->setForZone(QStringLiteral("Local Outputs"));
        QCOMPARE(rebuilt.count(), 2);
        // Three requests within 50 ms cost one rebuild.
        for (int k = 0; k < 3; ++k)
            Grid()->ScheduleRefresh();
        QVERIFY(Grid()->IsRefreshPending());
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 3, WAIT_MS);
        // QUIET_MS is four times the 50 ms delay, so a second rebuild would have shown up in the
        // count by then.
        QTest::qWait(QUIET_MS);
        QCOMPARE(rebuilt.count(), 3);
        // Names arriving from the unit schedule a rebuild through the
        // manager.
        Zone(2)->setName(QStringLiteral("Lobby"));
        QTRY_VERIFY_WITH_TIMEOUT(RowLabels().contains(QStringLiteral("3: Lobby X1")), WAIT_MS);
        // Puts the name back, and waits for it so that its rebuild does not fall into the count
        // taken below.
        Zone(2)->setName(QStringLiteral("Foyer"));
        QTRY_VERIFY_WITH_TIMEOUT(RowLabels().contains(QStringLiteral("3: Foyer X1")), WAIT_MS);
        // Hidden again: a request is dropped.
        Grid()->setShowing(false);
        // The renames cause rebuilds of their own, so the check compares with the present count
        // instead of a fixed number.
        const int count = rebuilt.count();
        Grid()->ScheduleRefresh();
        QTest::qWait(QUIET_MS);
        QCOMPARE(rebuilt.count(), count);
    }

    // ------------------------------------------------------------ pop-up

    void popupSubjects()
    {
        ClearLocalOutputs();
        // Both indices count from 0: zone 3 feeds local output 3, as the title and info text below
        // show.
        Patch(4, 2, Source(ZONE_SOURCE, 2));
        QSignalSpy details(Grid(), &cIOGridBackend::popupDetailsChanged);
        // An output column header.
        QVERIFY(Grid()->preparePopup(1, 0, 4, 2));
        // One call may change the title, the info text and the drivers, but it announces them with
        // a single signal.
        QCOMPARE(details.count(), 1);
        QCOMPARE(Grid()->popupTitle(), QStringLiteral("Local Output 3"));
        QCOMPARE(Grid()->popupInfo(), QStringLiteral("Assigned to:\nZone 3"));
        QVERIFY(Grid()->popupOutputPolarityDriver());
        // The pop-up hands out the manager's own driver for that output, not a second one.
        QCOMPARE(Grid()->popupOutputPolarityDriver(), Manager()->OutputPolarityDriver(4, 2));
        QVERIFY(!Grid()->popupMicPreGainDriver() && !Grid()->popupSRCBypassDriver());
        QVERIFY(Grid()->preparePopup(1, 0, 4, 5));
        QCOMPARE(Grid()->popupInfo(), QStringLiteral("Unassigned"));
        // Patch type 8, the AEC outputs, can be a subject but has no polarity driver.
        QVERIFY(Grid()->preparePopup(1, 0, 8, 5));
        QVERIFY(!Grid()->popupOutputPolarityDriver());
        // Zone, input and monitor rows are neither source nor destination.
        QVERIFY(!Grid()->preparePopup(1, 0, 9, -1));
        // A refused subject also clears the title left by the previous one.
        QCOMPARE(Grid()->popupTitle(), QString());

        // A local input: the mic preamp drivers reach that input's object.
        mObserver->subscribe(QStringLiteral("Unit Analogue Input, Number 03"), 4097);
        // Source type 0 with channel 2 is local input 3, whose unit object is "Number 03". The
        // observer subscribes to that object first, so that it sees the writes below.
        QVERIFY(Grid()->preparePopup(0, 2, 9, -1));
        QCOMPARE(Grid()->popupTitle(), QStringLiteral("Local Input 3"));
        QVERIFY(Grid()->popupMicPrePadDriver() && Grid()->popupMicPre48VDriver());
        cParamHubCCDriver* gain = Grid()->popupMicPreGainDriver();
        QVERIFY(gain);
        // The values written below, 0x8A00, 0x8B00 and 0x9000, all lie within this range.
        QCOMPARE(gain->min(), 0x8500);
        QCOMPARE(gain->max(), 0xBC00);
        WaitForBuilder();
        // Written at once, while the first syncs of the pop-up's links may
        // still be on their way: first a value other than the one shown, so
        // that 0x9000 is a change whatever the unit had stored.
        const UWORD first = gain->valueUWORD() == 0x8A00 ? 0x8B00 : 0x8A00;
        gain->setValueUWORD(first);
        // Looks through all payloads, because a late first sync may arrive after the written
        // value. Both candidate values have a low byte of 0.
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4097).contains(Bytes({first >> 8, 0x00})), WAIT_MS);
        gain->setValueUWORD(0x9000);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4097).last() == Bytes({0x90, 0x00}), WAIT_MS);
        // Closing drops the subject and its drivers; gain is not used after this point.
        Grid()->popupClosed();
        QCOMPARE(Grid()->popupTitle(), QString());
        QVERIFY(!Grid()->popupMicPreGainDriver());

        // I/O port input 5 on a digital socket: its converter pair object.
        mObserver->setUBYTE(QStringLiteral("Port B Socket Type"), 4096 + 4, 1);
        // The socket type must have reached the channel status backend first, as the pop-up for
        // this input is expected to offer converter controls instead of preamp controls.
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->ChannelStatusBackend()->AudioSourceInputType(Source(IO_PORT_INPUT_SOURCE, 4)),
                                  1, WAIT_MS);
        // One digital input object serves two channels: index 4 is the first channel of the third
        // pair, hence "Number 03".
        mObserver->subscribe(QStringLiteral("Port B Digital Input, Number 03"), 4096);
        QVERIFY(Grid()->preparePopup(7, 4, 9, -1));
        QCOMPARE(Grid()->popupTitle(), QStringLiteral("I/O Port Input 5"));
        cParamHubBoolDriver* bypass = Grid()->popupSRCBypassDriver();
        QVERIFY(bypass);
        QVERIFY(!Grid()->popupMicPreGainDriver());
        WaitForBuilder();
        // Inverts the present value, so that the write is a change whatever the unit had stored.
        bypass->setValue(!bypass->value());
        QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedPayloads(4096).isEmpty(), WAIT_MS);
        Grid()->popupClosed();
        // Puts the socket type back to 0, since the unit keeps its state after the test.
        mObserver->setUBYTE(QStringLiteral("Port B Socket Type"), 4096 + 4, 0);
        ClearLocalOutputs();
    }
};

// RunOnStartup creates the test object with the startup object its constructor asks for. As the
// Q_OBJECT class is defined in a .cpp file, its moc output has to be included at the end.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_IOGrid>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_iogrid.moc"
