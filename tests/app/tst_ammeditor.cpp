// The automatic mic mixer editor on the offline application against the
// in-process unit: the channel table both ways, the input chooser and its
// validation, the destructive-change test, the output-gain bars, presence
// and bypass, and the side-chain filter as a two-band graph source. An
// observer net object plays another client of "Automatic Mic Mixer".
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cGridSelectionTabsBackend.h"
#include "cPEQQmlBackEnd2.h"
#include "cPEQQmlBand2.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "editors/cAMMManagerBackend.h"
#include "editors/cFilterPEQDriverInterface.h"
#include "routing/cInputChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
const char* const AMM_OBJECT = "Automatic Mic Mixer";

QList<int> Range(int first, int count)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list << first + i;
    return list;
}

QList<int> Table(std::initializer_list<int> head)
{
    QList<int> table(head);
    while (table.size() < 64)
        table << 254;
    return table;
}
} // namespace

class tst_AMMEditor : public QObject
{
    Q_OBJECT
public:
    explicit tst_AMMEditor(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cAMMManagerBackend* Backend() const { return Manager()->ammManagerBackend(); }
    cParamHubMultiValDriver* TableDriver() const
    {
        return Backend()->Hub()->MultiUBYTEDriverForParam(cAMMManagerBackend::CHANNEL_TABLE_PARAM, 64);
    }
    // The unit set to n AMMs with its table empty, and the editor
    // following. The table goes first: with it empty, the new number moves
    // nothing. The unit answers the status request after it has sent the
    // editor what the two writes made it send, so that nothing arrives later
    // to overwrite what a test assigns next.
    void SetUnitAMMs(int n)
    {
        mObserver->setParameter(AMM_OBJECT, cAMMManagerBackend::CHANNEL_TABLE_PARAM, QByteArray(64, char(254)));
        mObserver->setUBYTE(AMM_OBJECT, cAMMManagerBackend::NUMBER_OF_AMMS_PARAM, n);
        const int replies = mObserver->statusReplies();
        mObserver->requestStatus(AMM_OBJECT);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->statusReplies() > replies, WAIT_MS);
        QCoreApplication::processEvents();
        QCOMPARE(int(Backend()->numberOfAMMsDriver()->value()), n);
        QCOMPARE(TableDriver()->value(), Table({}));
        // What the editor assigned itself beyond the unit's table goes too.
        TableDriver()->setValueFromHub(Table({0}));
        TableDriver()->setValueFromHub(Table({}));
        for (int k = 0; k < 8; ++k)
            QVERIFY(Backend()->AMM(k)->inputBackends().isEmpty());
    }
    void Assign(int amm, const QList<int>& inputs)
    {
        Choose(amm, inputs);
        QCOMPARE(Backend()->AMM(amm)->inputBackends().size(), inputs.size());
    }
    // Chooses inputs for an AMM and waits until the unit has the editor's
    // new table: a table the unit is set to later (SetUnitAMMs) then comes
    // after it, where one arriving before the editor's had reached the unit
    // would give way to it.
    void Choose(int amm, const QList<int>& inputs)
    {
        const QList<int> before = TableDriver()->value();
        const int received = mObserver->receivedPayloads(cAMMManagerBackend::CHANNEL_TABLE_PARAM).size();
        Backend()->AMM(amm)->gridItemsChosen(0, inputs);
        const QList<int> table = TableDriver()->value();
        if (table == before)
            return;
        QByteArray bytes;
        for (int slot : table)
            bytes.append(char(slot));
        QTRY_VERIFY_WITH_TIMEOUT(
            mObserver->receivedPayloads(cAMMManagerBackend::CHANNEL_TABLE_PARAM).mid(received).contains(bytes), WAIT_MS);
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
    std::unique_ptr<cRecordingLogger> mLogger;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Backend());
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("AMM Test Observer");
        }
        mObserver->subscribe(AMM_OBJECT, cAMMManagerBackend::CHANNEL_TABLE_PARAM);
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
        // The unit answered the editor's links: its number of AMMs is known.
        QTRY_VERIFY_WITH_TIMEOUT(Backend()->ValidNumberOfAMMs() != 0, WAIT_MS);
        for (int i = 0; i < 8; ++i)
            Manager()->inputChannelBackend(i)->setName(QStringLiteral("Mic %1").arg(i + 1));
    }
    void cleanupTestCase()
    {
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
        QVERIFY(!Manager()->ammManagerBackend());
    }
    void init() { mLogger = std::make_unique<cRecordingLogger>(); }
    void cleanup() { mLogger.reset(); }

    void everyInputHasItsBackend()
    {
        for (int i : {0, 17, 63}) {
            cAMMInputBackend* input = Backend()->InputBackend(i);
            QVERIFY(input);
            QCOMPARE(Manager()->inputChannelBackend(i)->ammInputBackend(), static_cast<QObject*>(input));
            QCOMPARE(Backend()->inputBackend(i), static_cast<QObject*>(input));
            QCOMPARE(input->onDriver(), Backend()->onDriver(i));
        }
        QCOMPARE(Backend()->ammList().size(), 8);
        // Out-of-range requests from QML get nothing.
        QCOMPARE(Backend()->inputBackend(64), nullptr);
        QCOMPARE(Backend()->inputBackend(-1), nullptr);
        QCOMPARE(Backend()->onDriver(64), nullptr);
        QCOMPARE(Backend()->priorityLevelDriver(-1), nullptr);
        QCOMPARE(Backend()->bypassDriver(8), nullptr);
    }

    // Assigning inputs writes the table; the unit's answer keeps it.
    void assignedInputsReachTheUnit()
    {
        SetUnitAMMs(4);
        const int before = mObserver->receivedPayloads(cAMMManagerBackend::CHANNEL_TABLE_PARAM).size();
        Assign(0, {0, 1, 2});
        QByteArray expected(64, char(254));
        expected[0] = 0;
        expected[1] = 1;
        expected[2] = 2;
        // Informs of the unit's own may come around it: the table is among
        // what the observer got.
        auto seen = [this, before] {
            QStringList tables;
            for (const QByteArray& table : mObserver->receivedPayloads(cAMMManagerBackend::CHANNEL_TABLE_PARAM).mid(before))
                tables << QString::fromLatin1(table.left(20).toHex(' '));
            return tables.join(QStringLiteral(" | "));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            mObserver->receivedPayloads(cAMMManagerBackend::CHANNEL_TABLE_PARAM).mid(before).contains(expected),
            qPrintable(seen() + QStringLiteral(" editor ") + QString::number(TableDriver()->value()[0])), WAIT_MS);
        QCOMPARE(Backend()->ammPresence(1), 0);
        QCOMPARE(Backend()->ammPresence(3), -1);
        // A second AMM takes the next share of slots.
        Assign(1, {5});
        QTRY_COMPARE_WITH_TIMEOUT(TableDriver()->value()[16], 5, WAIT_MS);
        QCOMPARE(Backend()->ammPresence(5), 1);
    }

    void tooManyInputsAreRefused()
    {
        SetUnitAMMs(4);
        QCOMPARE(Backend()->AMM(1)->validateGridItemsChosen(0, Range(0, 17)),
                 QStringLiteral("Invalid selection: 17 Inputs selected, maximum for current AMM configuration is 16"));
        QCOMPARE(Backend()->AMM(1)->validateGridItemsChosen(0, Range(0, 16)), QString());
        // Beyond the share: dropped from the table, and so from the AMM.
        Choose(0, Range(0, 20));
        QCOMPARE(TableDriver()->value().mid(0, 16), Range(0, 16));
        QCOMPARE(TableDriver()->value()[16], 254);
        QCOMPARE(Backend()->AMM(0)->inputBackends().size(), 16);
        QCOMPARE(Backend()->ammPresence(17), -1);
    }

    void destructiveChanges()
    {
        SetUnitAMMs(2);
        Assign(0, Range(0, 20));
        QVERIFY(Backend()->changeToNumberOfAMMsIsDestructive(4));
        QVERIFY(!Backend()->changeToNumberOfAMMsIsDestructive(2));
        QVERIFY(!Backend()->changeToNumberOfAMMsIsDestructive(1));
        Assign(1, {30});
        QVERIFY(Backend()->changeToNumberOfAMMsIsDestructive(1));
        // Only 1, 2, 4 and 8 are numbers of AMMs.
        QVERIFY(!Backend()->changeToNumberOfAMMsIsDestructive(3));
        QVERIFY(!Backend()->changeToNumberOfAMMsIsDestructive(0));
        QVERIFY(!Backend()->changeToNumberOfAMMsIsDestructive(-8));

        SetUnitAMMs(4);
        for (int k = 0; k < 4; ++k)
            Assign(k, Range(k * 16, 8));
        QVERIFY(!Backend()->changeToNumberOfAMMsIsDestructive(8));
        Assign(3, Range(48, 9));
        QVERIFY(Backend()->changeToNumberOfAMMsIsDestructive(8));
    }

    void chooserShowsWhatMayBeChosen()
    {
        SetUnitAMMs(4);
        Assign(0, {0, 1});
        cInputChannelBackend* left = Manager()->inputChannelBackend(4);
        cInputChannelBackend* right = Manager()->inputChannelBackend(5);
        left->SetStereoLHS(true);
        right->SetStereoRHS(true);
        std::unique_ptr<cGridSelectionTabsBackend> tabs(Backend()->AMM(1)->createAssignedInputsGridSelection());
        left->SetStereoLHS(false);
        right->SetStereoRHS(false);
        QVERIFY(tabs);
        QCOMPARE(tabs->title(), QStringLiteral("Select Inputs for AMM 2 (Maximum 16)"));
        QVERIFY(tabs->hasValidation());
        QCOMPARE(tabs->mode(), cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM);
        QCOMPARE(tabs->grids()->count(), 1);
        QQmlObjectListModel<cGridSelectionBackendItem>* items = tabs->grids()->at(0)->items();
        QCOMPARE(items->count(), 64);
        // Another AMM's input is shown but greyed.
        QCOMPARE(items->at(0)->text(), QStringLiteral("1: Mic 1"));
        QVERIFY(!items->at(0)->selectable());
        QVERIFY(!items->at(0)->selected());
        QVERIFY(items->at(2)->selectable());
        // Neither half of a stereo pair can join.
        QVERIFY(!items->at(4)->visible());
        QVERIFY(!items->at(5)->visible());
        QCOMPARE(items->at(4)->text(), QString());

        std::unique_ptr<cGridSelectionTabsBackend> own(Backend()->AMM(0)->createAssignedInputsGridSelection());
        QVERIFY(own->grids()->at(0)->items()->at(1)->selected());
        QVERIFY(own->grids()->at(0)->items()->at(1)->selectable());
    }

    void outputGainBars_data()
    {
        QTest::addColumn<int>("gain");
        QTest::addColumn<double>("fraction");
        QTest::newRow("off") << -32767 << 0.0;
        QTest::newRow("-60 dB") << -15360 << 0.0;
        QTest::newRow("0 dB") << 0 << 6.0 / 7.0;
        QTest::newRow("+10 dB") << 2560 << 1.0;
        QTest::newRow("+20 dB") << 5120 << 1.0;
    }
    void outputGainBars()
    {
        QFETCH(int, gain);
        QFETCH(double, fraction);
        cParamHubMultiValDriver* gains = Backend()->Hub()->MultiSWORDDriverForParam(cAMMManagerBackend::OUTPUT_GAINS_PARAM, 64);
        QList<int> values;
        for (int i = 0; i < 64; ++i)
            values << (i == 7 ? gain : -100);
        gains->setValueFromHub(values);
        QVERIFY(std::abs(Backend()->InputBackend(7)->outputGainZeroToOne() - fraction) < 1e-6);
        // The same value again changes nothing.
        QSignalSpy changed(Backend()->InputBackend(7), &cAMMInputBackend::outputGainZeroToOneChanged);
        Backend()->InputBackend(7)->SetOutputGain(gain);
        QCOMPARE(changed.count(), 0);
    }

    // A channel table from the unit refreshes every input's AMM number and
    // bypass; switching an input off bypasses it.
    void presenceAndBypass()
    {
        SetUnitAMMs(2);
        cAMMInputBackend* input = Backend()->InputBackend(9);
        QSignalSpy presence(input, &cAMMInputBackend::ammPresenceChanged);
        QSignalSpy bypassed(input, &cAMMInputBackend::bypassedChanged);
        mObserver->setParameter(AMM_OBJECT, cAMMManagerBackend::CHANNEL_TABLE_PARAM,
                                QByteArray(32, char(254)) + QByteArray(1, char(9)) + QByteArray(31, char(254)));
        QTRY_COMPARE_WITH_TIMEOUT(input->ammPresence(), 1, WAIT_MS);
        QVERIFY(presence.count() > 0);
        QVERIFY(bypassed.count() > 0);
        QCOMPARE(Backend()->AMM(1)->inputBackends(), QList<QObject*>{input});

        cParamHubBoolDriver* ammBypass = Backend()->bypassDriver(1);
        ammBypass->setValue(false);
        input->onDriver()->setValue(true);
        QVERIFY(!input->bypassed());
        bypassed.clear();
        input->onDriver()->setValue(false);
        QCOMPARE(bypassed.count(), 1);
        QVERIFY(input->bypassed());
        input->onDriver()->setValue(true);
        bypassed.clear();
        ammBypass->setValue(true);
        QCOMPARE(bypassed.count(), 1);
        QVERIFY(input->bypassed());
        ammBypass->setValue(false);
        // Not in any AMM: bypassed.
        QVERIFY(Backend()->InputBackend(10)->bypassed());
    }

    // Tables the editor cannot read change nothing.
    void unreadableTablesAreIgnored()
    {
        SetUnitAMMs(4);
        Assign(0, {3});
        cParamHubUBYTEDriver* number = Backend()->numberOfAMMsDriver();
        number->setValueFromHub(0);
        TableDriver()->setValueFromHub(Table({1, 2}));
        QCOMPARE(Backend()->ammPresence(3), 0);
        QCOMPARE(Backend()->ammPresence(1), -1);
        QVERIFY(mLogger->Contains("channel table ignored"));
        QVERIFY(!Backend()->changeToNumberOfAMMsIsDestructive(8));
        QCOMPARE(Backend()->AMM(0)->createAssignedInputsGridSelection(), nullptr);
        number->setValueFromHub(4);

        TableDriver()->setValueFromHub(Table({70, 6}));
        QVERIFY(mLogger->Contains("channel table slot 0 holds 70"));
        QCOMPARE(Backend()->ammPresence(6), 0);
        QCOMPARE(Backend()->AMM(0)->inputBackends().size(), 1);
        TableDriver()->setValueFromHub(Table({1, 2, 3}).mid(0, 10));
        QCOMPARE(Backend()->ammPresence(6), 0);
    }

    void filterIsATwoBandSource()
    {
        cFilterPEQDriverInterface* filter = Backend()->filterBackend();
        cParamHubCCDriver* hp = Backend()->hpfDriver();
        cParamHubCCDriver* lp = Backend()->lpfDriver();
        QCOMPARE(filter->GetType(0), UBYTE(10));
        QCOMPARE(filter->GetType(1), UBYTE(4));
        QCOMPARE(filter->GetType(5), UBYTE(4));
        QCOMPARE(filter->GetFreqMin(0), UWORD(10699));
        QCOMPARE(filter->GetFreqMax(0), UWORD(47406));
        QCOMPARE(filter->GetFreqMin(1), UWORD(22611));
        QCOMPARE(filter->GetFreqMax(1), UWORD(56622));

        // On a graph, each band is its prototype: -3.0103 dB at its own
        // frequency.
        cPEQQmlBackEnd2 graph;
        graph.setAllowSizeChanges(true);
        graph.setWidth(300.0);
        graph.setHeight(150.0);
        cPEQQmlBand2 high;
        cPEQQmlBand2 low;
        graph.AppendBand(&high);
        graph.AppendBand(&low);
        graph.setDriver(filter);
        QSignalSpy freq(filter, &cPEQDriverInterface::FreqChanged);
        const UWORD highWord = graph.GetFreqFromGraphPos(60);
        const UWORD lowWord = graph.GetFreqFromGraphPos(250);
        filter->SetBandFreq(0, highWord);
        filter->SetBandFreq(1, lowWord);
        QCOMPARE(hp->valueUWORD(), int(highWord));
        QCOMPARE(lp->valueUWORD(), int(lowWord));
        QCOMPARE(freq.count(), 2);
        QCOMPARE(freq.at(0).at(0).toUInt(), 0u);
        QCOMPARE(freq.at(1).at(0).toUInt(), 1u);
        QCOMPARE(high.GetType(), UBYTE(10));
        graph.InternalActionTick();
        QVERIFY2(std::abs(high.Response()[60] + 3.0103) < 1e-3, qPrintable(QString::number(high.Response()[60])));
        QVERIFY2(std::abs(low.Response()[250] + 3.0103) < 1e-3, qPrintable(QString::number(low.Response()[250])));
        // Gains, widths and types stay as they are.
        filter->SetBandGain(0, 512);
        filter->SetBandType(0, 4);
        QCOMPARE(filter->GetGain(0), GAIN(0));
        QCOMPARE(filter->GetType(0), UBYTE(10));
        graph.setDriver(nullptr);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_AMMEditor>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_ammeditor.moc"
