// The input channel backends on the offline application against the
// in-process unit: what their controls send and receive, stereo pairing,
// the group summary and the late links to the channel's intermediates. An
// observer net object plays another client of the unit's objects.
//
// A channel's intermediates are linked only while a view shows it; what
// must happen to a channel whose links were not made yet is done at the
// end of the backends' construction.
#include "TBNetTestSupport.h"
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "cSystemBuilder.h"
#include "editors/cCompressorBackend.h"
#include "editors/cGateBackend.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/nGroupSummary.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QPair>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;

ULONG RequestedLinks()
{
    cSyscallPollLocker lock;
    return gSystemBuilder ? gSystemBuilder->GetNumberOfRequestedLinks() : 0;
}

// Queued links between "Mixer" and the mixer hub for an input's fader, mute
// and 32 memberships: {unlinks, links}. The caller holds the dispatch lock,
// so the builder takes nothing off its queue meanwhile.
QPair<int, int> QueuedMixerLinks(int input)
{
    QSet<int> params;
    for (int k = 0; k < cInputChannelBackend::GROUPS; ++k)
        params << cInputChannelBackend::GROUP_MEMBER_BASE + input * cInputChannelBackend::GROUPS + k;
    params << cInputChannelBackend::FADER_BASE + input << cInputChannelBackend::MUTE_BASE + input;
    QPair<int, int> counts(0, 0);
    for (const sParameterLinkingCommand& command : gSystemBuilder->GetQueuedCommands()) {
        if (qstrcmp(command.mSourcePath, "Mixer") != 0 || qstrcmp(command.mDestinationPath, "SM Mixer Hub") != 0
            || !params.contains(command.mSourceParameter))
            continue;
        ++(command.mRemove ? counts.first : counts.second);
    }
    return counts;
}

} // namespace

class tst_InputChannels : public QObject
{
    Q_OBJECT
public:
    explicit tst_InputChannels(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cInputChannelBackend* Input(int i) const { return Manager()->inputChannelBackend(i); }

    // Connects offline; onBuilt runs once the backends exist, before the
    // connection completes (and before any background linking).
    void Connect(const std::function<void()>& onBuilt)
    {
        ConnectOffline(*Manager(), [this] { return Input(63) != nullptr; }, onBuilt);
    }
    void Disconnect() { DisconnectOffline(*Manager()); }
    void WaitForBuilder() { QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS); }
    // The unit's input pairs: these pairs stereo, the others mono; waits
    // until the backends follow.
    void SetPairs(const QList<int>& stereo)
    {
        QList<bool> pairs;
        for (int k = 0; k < 32; ++k)
            pairs << stereo.contains(k);
        Manager()->setInputsStereoConfig(pairs);
        for (int k = 0; k < 32; ++k)
            QTRY_COMPARE_WITH_TIMEOUT(Input(2 * k + 1)->IsStereoRHS(), pairs.at(k), WAIT_MS);
        WaitForBuilder();
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;

    // What the construction hook saw.
    bool mAwaitedAfterShow = false;
    bool mCompleteAfterShow = true;
    ULONG mLinksOfShow = 0;
    ULONG mLinksOfSecondShow = 1;
    bool mRightCompleteAtOnce = false;
    bool mRightCompressorTargeted = true;
    bool mRightGateTargeted = true;
    bool mRightConstructed = false;
    bool mRefreshedUnlinked = true;
    std::unique_ptr<QSignalSpy> mCompressorFirstValue;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        // The unit keeps its pairing between runs: start from inputs 31/32
        // paired, all others mono.
        Connect([] {});
        SetPairs({15});
        Disconnect();
        Connect([this] {
            // A right half unpaired before its links were made has nothing
            // to refresh.
            {
                cSyscallPollLocker lock;
                const QPair<int, int> before = QueuedMixerLinks(31);
                mRightConstructed = Input(31)->IsStereoRHS() && !Input(31)->AreLinksMade();
                Input(30)->SetStereoLHS(false);
                Input(31)->SetStereoRHS(false);
                mRefreshedUnlinked = QueuedMixerLinks(31) != before;
                // Back as the unit has them, until it is told otherwise.
                Input(30)->SetStereoLHS(true);
                Input(31)->SetStereoRHS(true);
            }

            cInputChannelBackend* input = Input(9);
            mCompressorFirstValue =
                std::make_unique<QSignalSpy>(input->compressorBackend(), &cCompressorBackend::initialLinksCompleted);
            cSyscallPollLocker lock;
            const ULONG before = RequestedLinks();
            input->becameVisible(true);
            mLinksOfShow = RequestedLinks() - before;
            mAwaitedAfterShow = Manager()->InputLinkAwaited() == input;
            mCompleteAfterShow = input->IsInitialLinkingComplete();
            const ULONG again = RequestedLinks();
            input->becameVisible(true);
            input->becameVisible(false);
            mLinksOfSecondShow = RequestedLinks() - again;

            // A channel that becomes a right half has no links of its own.
            Input(62)->SetStereoLHS(true);
            Input(63)->SetStereoRHS(true);
            Input(63)->becameVisible(false);
            mRightCompleteAtOnce = Input(63)->AreLinksMade() && Input(63)->IsInitialLinkingComplete();
            mRightCompressorTargeted = Input(63)->compressorBackend()->CompressorHub()->IsTargeted();
            mRightGateTargeted = Input(63)->gateBackend()->GateHub()->IsTargeted();
            // Mono again, as the unit has them.
            Input(62)->SetStereoLHS(false);
            Input(63)->SetStereoRHS(false);
        });
        SetPairs({});
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Input Test Observer");
        }
    }
    void cleanupTestCase()
    {
        WaitForBuilder();
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Disconnect();
    }

    // The unit's inputs stay mono; a test that failed half-way leaves no
    // pair of its own behind.
    void cleanup()
    {
        for (int i = 0; i < cSystemManager::NUMBER_OF_INPUTS; i += 2) {
            if (Input(i + 1) && Input(i + 1)->IsStereoRHS() && !Manager()->IsInputStereoRight(i + 1)) {
                Input(i)->SetStereoLHS(false);
                Input(i + 1)->SetStereoRHS(false);
            }
        }
    }

    // ------------------------------------------------------------- links

    void shownChannelKeepsTheWindowBusyUntilItsCompressorAnswers()
    {
        QVERIFY(mAwaitedAfterShow);
        QVERIFY(!mCompleteAfterShow);
        QVERIFY(mLinksOfShow > 0);
        QCOMPARE(mLinksOfSecondShow, ULONG(0));
        // The compressor intermediate's first value completed the channel.
        QTRY_VERIFY_WITH_TIMEOUT(Input(9)->IsInitialLinkingComplete(), WAIT_MS);
        QCOMPARE(mCompressorFirstValue->count(), 1);
        QVERIFY(Manager()->InputLinkAwaited() == nullptr);
        QVERIFY(!Manager()->isBusy());

        QVERIFY(mRightConstructed);
        QVERIFY(!mRefreshedUnlinked);
        QVERIFY(mRightCompleteAtOnce);
        QVERIFY(!mRightCompressorTargeted);
        QVERIFY(!mRightGateTargeted);
    }

    // Unpaired again, a former right half asks the unit for its own fader,
    // mute and memberships again: an unlink and a link of each of the 34
    // mixer parameters, queued with the channel's other links.
    void unpairingRefreshesTheChannelsMixerLinks()
    {
        // Input 31 shows (its links are made).
        Input(31)->becameVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(Input(31)->IsInitialLinkingComplete(), WAIT_MS);
        Input(30)->SetStereoLHS(true);
        Input(31)->SetStereoRHS(true);
        WaitForBuilder();
        QPair<int, int> before;
        QPair<int, int> after;
        {
            cSyscallPollLocker lock;
            before = QueuedMixerLinks(31);
            Input(31)->SetStereoRHS(false);
            after = QueuedMixerLinks(31);
        }
        const int unlinks = after.first - before.first;
        const int links = after.second - before.second;
        QCOMPARE(unlinks, 34);
        QCOMPARE(links, 34);
        Input(30)->SetStereoLHS(false);
        WaitForBuilder();
    }

    // ---------------------------------------------------------- controls

    void faderBothWays()
    {
        cInputChannelBackend* input = Input(9);
        mObserver->subscribe(QStringLiteral("Mixer"), 0x7009);
        WaitForBuilder();
        input->faderDriver()->setValue(0.5f);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(0x7009).contains(Bytes({0x67, 0x00})), WAIT_MS);

        // Another client's value moves the fader and is not sent back.
        QSignalSpy moved(input->faderDriver(), &cParamHubCCDriver::valueChanged);
        const int sent = mObserver->receivedPayloads(0x7009).size();
        mObserver->setUWORD(QStringLiteral("Mixer"), 0x7009, 0x7800);
        QTRY_COMPARE_WITH_TIMEOUT(input->faderDriver()->valueUWORD(), 0x7800, WAIT_MS);
        QCOMPARE(moved.count(), 1);
        // A later change of ours still goes out, after the one we did not
        // echo: only it arrives.
        input->faderDriver()->setValueUWORD(0x7000);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(0x7009).size() > sent, WAIT_MS);
        QCOMPARE(mObserver->receivedPayloads(0x7009).mid(sent), QList<QByteArray>{Bytes({0x70, 0x00})});
    }

    void attenuatorPolarityAndTrim()
    {
        cInputChannelBackend* input = Input(9);
        const QString attenuator = QStringLiteral("Digital Attenuator Input Channel 10");
        mObserver->subscribe(attenuator, 4096);
        mObserver->subscribe(attenuator, 4097);
        WaitForBuilder();
        input->polarityDriver()->setValue(true);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4097).contains(Bytes({0x01})), WAIT_MS);
        // The unit's trim may stand at 0 dB already: move it away first.
        input->trimDriver()->SetValue(0.25f);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4096).contains(Bytes({0x74, 0x00})), WAIT_MS);
        input->trimDriver()->SetValue(0.5f);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4096).contains(Bytes({0x80, 0x00})), WAIT_MS);
        input->polarityDriver()->setValue(false);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4097).endsWith(Bytes({0x00})), WAIT_MS);
    }

    // The left half's direct-out level drives both halves' direct outputs.
    void pairedDirectOut()
    {
        cInputChannelBackend* left = Input(8);
        cInputChannelBackend* right = Input(9);
        std::unique_ptr<cPEQObserver> second;
        {
            cSyscallPollLocker lock;
            second = std::make_unique<cPEQObserver>("Input Test Observer 2");
        }
        mObserver->subscribe(QStringLiteral("Direct Output, Input Channel 09"), 4097);
        second->subscribe(QStringLiteral("Direct Output, Input Channel 10"), 4097);
        left->SetStereoLHS(true);
        right->SetStereoRHS(true);
        WaitForBuilder();
        // The unit keeps its levels between runs: send one it does not hold.
        const int level = left->directOutLevelDriver()->networkValue() == 0x7100 ? 0x7200 : 0x7100;
        left->directOutLevelDriver()->SetNetworkValue(level);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(4097).contains(level), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(second->received(4097).contains(level), WAIT_MS);
        left->SetStereoLHS(false);
        right->SetStereoRHS(false);
        WaitForBuilder();
        cSyscallPollLocker lock;
        second.reset();
    }

    // ----------------------------------------------------- names and pairs

    void namesAndPairs_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("numbered");
        QTest::addColumn<bool>("hasRight");
        QTest::newRow("left of 9/10") << true << 8 << "9/10: Choir" << true;
        QTest::newRow("right of 9/10") << true << 9 << "10: Organ" << false;
        QTest::newRow("mono 9") << false << 8 << "9: Choir" << false;
        QTest::newRow("mono 10") << false << 9 << "10: Organ" << false;
    }
    void namesAndPairs()
    {
        QFETCH(bool, paired);
        QFETCH(int, input);
        QFETCH(QString, numbered);
        QFETCH(bool, hasRight);
        Input(8)->setName(QStringLiteral("Choir"));
        Input(9)->setName(QStringLiteral("Organ"));
        QSignalSpy stereo(Input(8), &cInputChannelBackend::isStereoLHSChanged);
        Input(8)->SetStereoLHS(paired);
        Input(9)->SetStereoRHS(paired);
        QCOMPARE(stereo.count(), paired ? 1 : 0);
        // The same value again changes nothing.
        Input(8)->SetStereoLHS(paired);
        QCOMPARE(stereo.count(), paired ? 1 : 0);

        cInputChannelBackend* backend = Input(input);
        QCOMPARE(backend->numberedName(), numbered);
        QCOMPARE(backend->stereoRHSBackend(), hasRight ? Input(input + 1) : nullptr);
        QCOMPARE(backend->rhsMeterDriver(), hasRight ? Input(input + 1)->meterPostFaderDriver() : nullptr);
        QCOMPARE(backend->meterDriver(), backend->meterPostFaderDriver());
        Input(8)->SetStereoLHS(false);
        Input(9)->SetStereoRHS(false);
    }

    // ------------------------------------------------------ group summary

    void levelText_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("off") << 0 << ": -Inf dB";
        QTest::newRow("bottom step") << 1 << ": -128.0 dB";
        QTest::newRow("-3.5 dB") << 0x7C80 << ": -3.5 dB";
        QTest::newRow("0 dB") << 0x8000 << ": 0.0 dB";
        QTest::newRow("one step above 0 dB") << 0x8001 << ": +0.0 dB";
        QTest::newRow("+1 dB") << 0x8100 << ": +1.0 dB";
    }
    void levelText()
    {
        QFETCH(int, raw);
        QFETCH(QString, text);
        QCOMPARE(nGroupSummary::LevelText(UWORD(raw)), text);
    }

    void groupSummary()
    {
        cInputChannelBackend* input = Input(9);
        // Groups G0 to G6: 1 and 4 muted, the others at these faders.
        const int faders[7] = {0x8000, 0x8000, 0x7600, 0x8680, 0x8000, 0, 0x8A00};
        for (int g = 0; g < 7; ++g) {
            cGroupBackend* group = Manager()->groupBackend(g);
            group->setName(QStringLiteral("G%1").arg(g));
            group->muteSwitchDriver()->setValueFromHub(g == 1 || g == 4);
            group->faderDriver()->setValueFromHub(UWORD(faders[g]));
        }
        for (int g = 0; g < cInputChannelBackend::GROUPS; ++g)
            input->GroupMemberDriver(g)->setValueFromHub(false);
        QCOMPARE(input->groupGainSummary(), QString());

        QSignalSpy changed(input, &cInputChannelBackend::groupGainSummaryChanged);
        for (int g = 0; g < 7; ++g)
            input->GroupMemberDriver(g)->setValueFromHub(true);
        QCOMPARE(changed.count(), 7);
        QCOMPARE(input->groupGainSummary(),
                 QStringLiteral("Control Groups Assigned:\n\nG1: MUTED\nG4: MUTED\nG0: 0.0 dB\nG2: -10.0 dB\n"
                                "G3: +6.5 dB\n(+2 others...)"));

        // A member group's mute reaches the summary's listeners; another
        // input's does not hear of it.
        QSignalSpy other(Input(10), &cInputChannelBackend::groupGainSummaryChanged);
        Input(10)->GroupMemberDriver(2)->setValueFromHub(false);
        other.clear();
        changed.clear();
        Manager()->groupBackend(2)->muteSwitchDriver()->setValueFromHub(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(other.count(), 0);
        QVERIFY(input->groupGainSummary().contains(QStringLiteral("G2: MUTED")));

        for (int g = 0; g < 7; ++g) {
            input->GroupMemberDriver(g)->setValueFromHub(false);
            Manager()->groupBackend(g)->muteSwitchDriver()->setValueFromHub(false);
        }
        QCOMPARE(input->groupGainSummary(), QString());
    }

    // --------------------------------------------------- pairing mid-link

    // Pairing removes the right input's intermediates on the unit; links
    // still queued to them are traced and dropped, and every link behind
    // them is made (the connection completes).
    void pairingWhileLinksWaitDropsThem()
    {
        Disconnect();
        bool waited = false;
        Connect([this, &waited] {
            Input(9)->becameVisible(true);
            waited = !Input(9)->IsInitialLinkingComplete();
            QList<bool> pairs;
            for (int k = 0; k < 32; ++k)
                pairs << (k == 4);
            // Reaches the unit long before the builder gets to input 10's
            // links, queued behind those of every backend.
            Manager()->setInputsStereoConfig(pairs);
        });
        QVERIFY(waited);
        QTRY_VERIFY_WITH_TIMEOUT(Input(9)->IsStereoRHS(), WAIT_MS);
        WaitForBuilder();
        QVERIFY(Input(9)->IsInitialLinkingComplete());
        QVERIFY(Manager()->InputLinkAwaited() == nullptr);
        QVERIFY(!Manager()->isBusy());

        SetPairs({});
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_InputChannels>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_inputchannels.moc"
