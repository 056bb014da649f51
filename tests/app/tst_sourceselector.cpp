// A zone's source selector mirror on the offline application against the
// in-process unit: the links it queues, what its edits send, what it makes
// of the unit's messages, the add pop-ups' choices and malformed input.
//
// The selector under test is made here for zone 6 under a name of its own
// and linked with the unit's selector of that zone. One observer listens to
// everything the selector sends (it subscribes to the selector's own
// parameters) and feeds it messages as the unit would; another writes the
// unit object's parameters.
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "TBNetTestSupport.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "routing/cAdaptingCCDriver.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cSourceSelectorBackend.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;
constexpr int ZONE = 5;
const char* const OWN_NAME = "Test Source Select Ctlr 06";
const char* const UNIT_OBJECT = "Source Select Controller 06";

// A list payload: one (type, number) per used entry, the rest unused.
QByteArray ListPayload(const QList<QPair<int, int>>& used, int entries = 20)
{
    QByteArray bytes(4 * entries, '\0');
    for (int i = 0; i < used.size() && i < entries; ++i) {
        bytes[4 * i] = 1;
        bytes[4 * i + 1] = char(used[i].first);
        bytes[4 * i + 2] = char(used[i].second >> 8);
        bytes[4 * i + 3] = char(used[i].second & 0xFF);
    }
    return bytes;
}

// The parameters the selector sends that the listener can take (it has 64).
QList<int> SentParams()
{
    QList<int> params;
    for (int p = cSourceSelectorBackend::LIST_PARAM; p <= cSourceSelectorBackend::OFF_FADE_PARAM; ++p)
        params << p;
    return params;
}
} // namespace

class tst_SourceSelector : public QObject
{
    Q_OBJECT
public:
    explicit tst_SourceSelector(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }

    void WaitForBuilder() { QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS); }
    int SentCount() const
    {
        int count = 0;
        for (int p : SentParams())
            if (p != cSourceSelectorBackend::ON_FADE_PARAM)
                count += mListener->receivedPayloads(p).size();
        return count;
    }
    // Everything the selector sent before reaches the listener: an
    // on-fade time set to a marker and back, which the test waits for,
    // and the unit has taken every edit, so that what the tests feed the
    // selector is not held against an edit. SentCount leaves these out.
    void SyncSends()
    {
        const UWORD time = mSelector->onFadeTime();
        const UWORD marker = time == 499 ? 498 : 499;
        const auto last = [this] {
            const QList<int> values = mListener->received(cSourceSelectorBackend::ON_FADE_PARAM);
            return values.isEmpty() ? -1 : values.last();
        };
        mSelector->setOnFadeTime(marker);
        QTRY_COMPARE_WITH_TIMEOUT(last(), int(marker), WAIT_MS);
        mSelector->setOnFadeTime(time);
        QTRY_COMPARE_WITH_TIMEOUT(last(), int(time), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->PendingEdits(), 0, WAIT_MS);
    }
    // Feeds the selector a message as the unit would send it.
    void Deliver(int param, const QByteArray& payload)
    {
        mListener->setParameter(QString::fromLatin1(OWN_NAME), param, payload);
    }
    void Empty()
    {
        mSelector->resetAll();
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->sourcesList()->count(), 0, WAIT_MS);
        SyncSends();
    }
    cSourceSelectorSourceBackend* Item(int k) const { return mSelector->sourcesList()->at(k); }

    cSystemStartup& mStartup;
    cSourceSelectorBackend* mSelector = nullptr;
    std::unique_ptr<cPEQObserver> mListener;
    std::unique_ptr<cPEQObserver> mUnitWriter;
    QList<sParameterLinkingCommand> mQueuedAtConstruction;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        WaitForBuilder();
        {
            cSyscallPollLocker lock;
            const size_t before = gSystemBuilder->GetQueuedCommands().size();
            char unitPath[cSystemManagerServices::PATH_SIZE] = {};
            Manager()->SetConnectedUnitPath(unitPath, UNIT_OBJECT);
            mSelector = new cSourceSelectorBackend(Manager(), *Manager(), ZONE, OWN_NAME, unitPath);
            const std::vector<sParameterLinkingCommand> queued = gSystemBuilder->GetQueuedCommands();
            for (size_t k = before; k < queued.size(); ++k)
                mQueuedAtConstruction << queued[k];
            mListener = std::make_unique<cPEQObserver>("Selector Send Listener");
            mUnitWriter = std::make_unique<cPEQObserver>("Selector Unit Writer");
            for (int p : SentParams())
                mListener->subscribe(QString::fromLatin1(OWN_NAME), p);
        }
        WaitForBuilder();
        // The mirror holds the unit's values before the tests edit them: a
        // sync that came after an edit would send the edit again, among
        // the sends the tests count.
        QTRY_VERIFY_WITH_TIMEOUT(!mSelector->AwaitsSync(), WAIT_MS);
        Empty();
    }
    void cleanupTestCase()
    {
        // The unit keeps its list between runs: leave it empty.
        if (mSelector)
            Empty();
        WaitForBuilder();
        delete mSelector;
        {
            cSyscallPollLocker lock;
            mListener.reset();
            mUnitWriter.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    void linksQueuedInOrder()
    {
        QList<int> expected{4096, 4157, 4158, 4160};
        for (int i = 0; i < 20; ++i)
            expected << 4097 + i << 4117 + i << 4137 + i;
        QList<int> params;
        for (const sParameterLinkingCommand& command : mQueuedAtConstruction) {
            QCOMPARE(QByteArray(command.mSourcePath), QByteArray(UNIT_OBJECT));
            QCOMPARE(QByteArray(command.mDestinationPath), QByteArray(OWN_NAME));
            QCOMPARE(command.mSourceParameter, command.mDestinationParameter);
            QVERIFY(command.mSync);
            QVERIFY(!command.mRemove);
            QVERIFY(!command.mDataGram);
            params << command.mSourceParameter;
        }
        QCOMPARE(params, expected);
    }

    void addedSourcesReachTheUnit()
    {
        Empty();
        cInputChannelBackend* input = Manager()->inputChannelBackend(3);
        cGroupBackend* group = Manager()->groupBackend(1);
        QVERIFY(input && group);
        const int before = SentCount();
        const int listsBefore = mListener->receivedPayloads(4096).size();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 3, 1, 1});
        QTRY_COMPARE_WITH_TIMEOUT(SentCount(), before + 2 * cSourceSelectorBackend::FULL_UPDATE_MESSAGES, WAIT_MS);
        QCOMPARE(mListener->receivedPayloads(4096).size(), listsBefore + 2);

        QByteArray list = Bytes({1, 0, 0, 3, 1, 1, 0, 1});
        list.append(QByteArray(72, '\0'));
        QCOMPARE(mListener->receivedPayloads(4096).last(), list);
        const auto nameField = [](const QString& name) {
            QByteArray field = name.toUtf8();
            return field.append(QByteArray(17 - field.size(), '\0'));
        };
        QCOMPARE(mListener->receivedPayloads(4117).last(), nameField(input->name()));
        QCOMPARE(mListener->receivedPayloads(4118).last(), nameField(group->name()));
        QCOMPARE(mListener->receivedPayloads(4097).last(), Bytes({0x80, 0x00}));
        QCOMPARE(mListener->receivedPayloads(4098).last(), Bytes({0x80, 0x00}));
        QCOMPARE(mListener->receivedPayloads(4137).last(), QByteArray(1, char(input->colourIndex())));

        QCOMPARE(mSelector->sourcesList()->count(), 2);
        QVERIFY(Item(0)->isInputChannel());
        QCOMPARE(Item(0)->channel(), 3);
        QCOMPARE(Item(0)->onLevel(), 0x8000);
        QVERIFY(Item(1)->isGroupChannel());
        QCOMPARE(Item(1)->name(), group->name());
        QCOMPARE(Item(1)->channelName(), QStringLiteral("2: ") + group->name());
        QVERIFY(mSelector->InputPresentInSources(3));
        QVERIFY(mSelector->GroupPresentInSources(1));
        QVERIFY(!mSelector->GroupPresentInSources(3));
    }

    void fadeTimesAndLevels()
    {
        if (mSelector->sourcesList()->count() < 2)
            mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 3, 1, 1});
        QSignalSpy changed(mSelector->onFadeTimeDriver(), &cAdaptingCCDriver::networkValueChanged);
        const int fades = mListener->receivedPayloads(4157).size();
        mSelector->onFadeTimeDriver()->setNetworkValue(25);
        mSelector->onFadeTimeDriver()->setNetworkValue(25);
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4157).size(), fades + 2, WAIT_MS);
        QCOMPARE(mListener->receivedPayloads(4157).mid(fades), (QList<QByteArray>{Bytes({0, 25}), Bytes({0, 25})}));
        QCOMPARE(mSelector->onFadeTime(), UWORD(25));
        QVERIFY(changed.size() >= 2);

        const int offFades = mListener->receivedPayloads(4158).size();
        mSelector->offFadeTimeDriver()->setValueUWORD(500);
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4158).size(), offFades + 1, WAIT_MS);
        QCOMPARE(mListener->receivedPayloads(4158).last(), Bytes({0x01, 0xF4}));

        // The same level through the item's driver sends nothing; another
        // one sends the place's level only.
        const int levels = mListener->receivedPayloads(4098).size();
        const int all = SentCount();
        Item(1)->onLevelDriver()->setNetworkValue(Item(1)->onLevel());
        SyncSends();
        QCOMPARE(SentCount(), all);
        Item(1)->onLevelDriver()->setNetworkValue(0x7000);
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4098).size(), levels + 1, WAIT_MS);
        QCOMPARE(mListener->receivedPayloads(4098).last(), Bytes({0x70, 0x00}));
        QCOMPARE(mSelector->SourceOnLevel(1), UWORD(0x7000));
        QCOMPARE(Item(1)->onLevelDriver()->networkValue(), 0x7000);
    }

    void anEditBeforeTheLinksAreMadeHoldsAgainstTheirSync()
    {
        // A second mirror of the same unit object, edited before its links
        // are made: the edit goes to nobody, and the links' sync (the
        // unit's older value) follows it.
        SyncSends();
        // The unit's side is watched before the second mirror is made: its
        // links are queued ahead of a watch queued after them, and the edit
        // it sends again once they are made could reach the unit before
        // such a watch, unseen.
        {
            cSyscallPollLocker lock;
            mUnitWriter->subscribe(QString::fromLatin1(UNIT_OBJECT), cSourceSelectorBackend::ON_FADE_PARAM);
        }
        WaitForBuilder();
        std::unique_ptr<cSourceSelectorBackend> other;
        {
            cSyscallPollLocker lock;
            char unitPath[cSystemManagerServices::PATH_SIZE] = {};
            Manager()->SetConnectedUnitPath(unitPath, UNIT_OBJECT);
            other.reset(new cSourceSelectorBackend(nullptr, *Manager(), ZONE, "Test Source Select Ctlr 06 B", unitPath));
        }
        const UWORD before = mSelector->onFadeTime();
        const UWORD edit = before == 321 ? 322 : 321;
        other->setOnFadeTime(edit);
        const auto unitTime = [this] {
            const QList<int> values = mUnitWriter->received(cSourceSelectorBackend::ON_FADE_PARAM);
            return values.isEmpty() ? -1 : values.last();
        };
        // The unit takes the edit, and both mirrors show it.
        QTRY_COMPARE_WITH_TIMEOUT(unitTime(), int(edit), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->onFadeTime(), edit, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!other->AwaitsSync(), WAIT_MS);
        QCOMPARE(other->onFadeTime(), edit);
        other.reset();
        mSelector->setOnFadeTime(before);
        QTRY_COMPARE_WITH_TIMEOUT(unitTime(), int(before), WAIT_MS);
    }

    void currentSourceFromTheUnit()
    {
        if (mSelector->sourcesList()->count() < 2)
            mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 3, 1, 1});
        SyncSends();
        mUnitWriter->setUBYTE(QString::fromLatin1(UNIT_OBJECT), 4160, 1);
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->currentSource(), 1, WAIT_MS);
        // Outside the list: refused here, nothing changes.
        mSelector->setCurrentSource(5);
        QCOMPARE(mSelector->currentSource(), 1);
    }

    void listFromTheUnit()
    {
        Empty();
        // Entries 0-2 in use, 3 not, 4 in use: three sources.
        QList<QPair<int, int>> used{{0, 7}, {1, 2}, {2, 11}, {0, 0}, {0, 9}};
        QByteArray list = ListPayload(used);
        list[12] = 0;
        Deliver(4096, list);
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->sourcesList()->count(), 3, WAIT_MS);
        QCOMPARE(mSelector->NumberOfSources(), 3);
        QCOMPARE(Item(2)->channel(), 11);
        cSceneManagerBackend* scenes = Manager()->sceneManager();
        QVERIFY(scenes && scenes->SceneNames());
        QCOMPARE(Item(2)->channelName(), scenes->SceneNames()->sceneLabelForIndex(11));
        QVERIFY(!Item(2)->isInputChannel() && !Item(2)->isGroupChannel());

        // A name for place 5 is kept until the list reaches it.
        Deliver(4117 + 5, QByteArray("Lobby\0", 6));
        Deliver(4137 + 5, Bytes({9}));
        Deliver(4097 + 5, Bytes({0x78, 0x00}));
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->SourceName(5), QStringLiteral("Lobby"), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->SourceOnLevel(5), UWORD(0x7800), WAIT_MS);
        QCOMPARE(mSelector->sourcesList()->count(), 3);
        Deliver(4096, ListPayload({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 6}}));
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->sourcesList()->count(), 6, WAIT_MS);
        QCOMPARE(Item(5)->name(), QStringLiteral("Lobby"));
        QCOMPARE(Item(5)->colourIndex(), 9);
        QCOMPARE(Item(5)->onLevel(), 0x7800);
        QVERIFY(Item(5)->isGroupChannel());
        for (int k = 0; k < 6; ++k)
            QCOMPARE(Item(k)->Index(), k);

        // A name as long as the payload, without its NUL, is taken whole.
        Deliver(4117 + 5, QByteArray("Stage"));
        QTRY_COMPARE_WITH_TIMEOUT(Item(5)->name(), QStringLiteral("Stage"), WAIT_MS);
        // No entry in use empties the list.
        Deliver(4096, ListPayload({}));
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->sourcesList()->count(), 0, WAIT_MS);
    }

    void allOffSource()
    {
        Empty();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0xFFFF, 0});
        QCOMPARE(mSelector->sourcesList()->count(), 1);
        QCOMPARE(Item(0)->name(), QStringLiteral("Off"));
        QCOMPARE(Item(0)->colourIndex(), 0);
        QCOMPARE(Item(0)->channel(), 0xFFFF);
        QVERIFY(Item(0)->channelOff());
        QVERIFY(Item(0)->isInputChannel());
        QCOMPARE(Item(0)->channelName(), QStringLiteral("All Off"));
    }

    void fullListAsksFirst()
    {
        Empty();
        QList<int> seventeen;
        for (int g = 0; g < 17; ++g)
            seventeen << 1 << g;
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, seventeen);
        QCOMPARE(mSelector->sourcesList()->count(), 17);
        const QList<int> five{0, 10, 0, 11, 0, 12, 0, 13, 0, 14};
        QCOMPARE(mSelector->shouldConfirmGridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, five),
                 QStringLiteral("\nUnable to add all selected sources, some sources will not be added\n\n"
                                "(Available source slots: 3)\n\nAdd anyway?"));
        QCOMPARE(mSelector->shouldConfirmGridItemsChosen(cSourceSelectorBackend::PRESETS_GRID, {1, 2, 3, 4}),
                 QStringLiteral("\nUnable to add all selected presets, some presets will not be added\n\n"
                                "(Available source slots: 3)\n\nAdd anyway?"));
        QCOMPARE(mSelector->shouldConfirmGridItemsChosen(cSourceSelectorBackend::PRESETS_GRID, {1, 2, 3}),
                 QString());
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, five);
        QCOMPARE(mSelector->sourcesList()->count(), 20);
        QCOMPARE(Item(19)->channel(), 12);
        QVERIFY(!mSelector->InputPresentInSources(13));
    }

    void removeAndMove()
    {
        Empty();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 1, 0, 2, 0, 3});
        cSourceSelectorSourceBackend* second = Item(1);
        cSourceSelectorSourceBackend* third = Item(2);
        mSelector->setSourceName(2, QStringLiteral("Bar"));
        SyncSends();
        const int before = SentCount();
        mSelector->removeSource(0);
        QCOMPARE(mSelector->sourcesList()->count(), 2);
        QCOMPARE(Item(0), second);
        QCOMPARE(Item(1), third);
        QCOMPARE(second->Index(), 0);
        QCOMPARE(third->Index(), 1);
        QCOMPARE(mSelector->SourceName(1), QStringLiteral("Bar"));
        QCOMPARE(mSelector->SourceChannel(1), UWORD(3));
        QTRY_COMPARE_WITH_TIMEOUT(SentCount(), before + cSourceSelectorBackend::FULL_UPDATE_MESSAGES, WAIT_MS);
        // The places behind move up as well, out of use.
        const QByteArray list = mListener->receivedPayloads(4096).last();
        QCOMPARE(list.size(), 80);
        QCOMPARE(list.left(9), Bytes({1, 0, 0, 2, 1, 0, 0, 3, 0}));

        // Moves swap the places and the items.
        mSelector->moveSourceDown(0);
        QCOMPARE(Item(0), third);
        QCOMPARE(third->Index(), 0);
        QCOMPARE(mSelector->SourceChannel(0), UWORD(3));
        mSelector->moveSourceUp(1);
        QCOMPARE(Item(0), second);
        QCOMPARE(second->Index(), 0);
        QCOMPARE(mSelector->SourceName(1), QStringLiteral("Bar"));
        // Nothing to move or remove: no change, nothing sent.
        SyncSends();
        const int steady = SentCount();
        mSelector->moveSourceUp(0);
        mSelector->moveSourceDown(1);
        mSelector->removeSource(2);
        mSelector->removeSource(-1);
        SyncSends();
        QCOMPARE(SentCount(), steady);
        QCOMPARE(Item(0), second);
    }

    void itemEditsGoThroughTheSelector()
    {
        Empty();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 4});
        SyncSends();
        const int names = mListener->receivedPayloads(4117).size();
        Item(0)->setName(QStringLiteral("Bar"));
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4117).size(), names + 1, WAIT_MS);
        QCOMPARE(mListener->receivedPayloads(4117).last(), QByteArray("Bar").append(QByteArray(14, '\0')));
        const int colours = mListener->receivedPayloads(4137).size();
        Item(0)->setColourIndex(Item(0)->colourIndex() + 1);
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4137).size(), colours + 1, WAIT_MS);
        QCOMPARE(int(mSelector->SourceColourIndex(0)), Item(0)->colourIndex());

        // The item's channel pop-up answers through the selector.
        const int lists = mListener->receivedPayloads(4096).size();
        Item(0)->gridItemChosen(cSourceSelectorSourceBackend::GROUP_GRID, 7, 0);
        QVERIFY(Item(0)->isGroupChannel());
        QCOMPARE(Item(0)->channel(), 7);
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4096).size(), lists + 1, WAIT_MS);
    }

    void malformedInputRefused()
    {
        Empty();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 1, 0, 2});
        SyncSends();
        // A 6-byte list holds one whole entry only.
        Deliver(4096, Bytes({1, 0, 0, 9, 1, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->sourcesList()->count(), 1, WAIT_MS);
        QCOMPARE(Item(0)->channel(), 9);
        // A 1-byte level is dropped; the colour after it still arrives.
        const UWORD level = mSelector->SourceOnLevel(0);
        Deliver(4097, Bytes({0x12}));
        Deliver(4137, Bytes({3}));
        QTRY_COMPARE_WITH_TIMEOUT(int(mSelector->SourceColourIndex(0)), 3, WAIT_MS);
        QCOMPARE(mSelector->SourceOnLevel(0), level);
        // Empty fades and current source are dropped too.
        Deliver(4157, QByteArray());
        Deliver(4160, QByteArray());
        Deliver(4137, Bytes({4}));
        QTRY_COMPARE_WITH_TIMEOUT(int(mSelector->SourceColourIndex(0)), 4, WAIT_MS);
        QCOMPARE(mSelector->onFadeTime(), mSelector->onFadeTimeDriver()->networkValue());

        // Places outside 0-19 and incomplete pairs from the page. (The
        // unit's status after the marker edits has set the list again: the
        // unit never held what was fed here.)
        SyncSends();
        const int before = SentCount();
        const int sources = mSelector->sourcesList()->count();
        mSelector->setSourceName(20, QStringLiteral("x"));
        mSelector->setSourceColourIndex(-1, 2);
        mSelector->setSourceOnLevel(20, 0x7000);
        mSelector->setSourceChannel(25, SOURCE_GROUP_CHANNEL, 1);
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0});
        SyncSends();
        QCOMPARE(SentCount(), before);
        QCOMPARE(mSelector->sourcesList()->count(), sources);
    }

    void namesCutToTheField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ascii 16") << QStringLiteral("ABCDEFGHIJKLMNOP") << QStringLiteral("ABCDEFGHIJKLMNOP");
        QTest::newRow("ascii 20") << QStringLiteral("ABCDEFGHIJKLMNOPQRST") << QStringLiteral("ABCDEFGHIJKLMNOP");
        QTest::newRow("two-byte") << QString(10, QChar(0x00A3)) << QString(8, QChar(0x00A3));
        QTest::newRow("three-byte") << QString(6, QChar(0x20AC)) << QString(5, QChar(0x20AC));
        QTest::newRow("mixed") << QStringLiteral("A") + QString(8, QChar(0x00A3)) << QStringLiteral("A") +
                                                                                     QString(7, QChar(0x00A3));
    }
    void namesCutToTheField()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        mSelector->setSourceName(7, QString());
        SyncSends();
        const int names = mListener->receivedPayloads(4117 + 7).size();
        mSelector->setSourceName(7, name);
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4117 + 7).size(), names + 1, WAIT_MS);
        QByteArray field = stored.toUtf8();
        field.append(QByteArray(17 - field.size(), '\0'));
        QCOMPARE(mListener->receivedPayloads(4117 + 7).last(), field);
        QCOMPARE(mSelector->SourceName(7), stored);

        mSelector->addSource(SOURCE_INPUT_CHANNEL, 0, name, 0);
        QCOMPARE(mSelector->sourcesList()->toList().last()->name(), stored);
        mSelector->removeSource(mSelector->NumberOfSources() - 1);
    }

    void resetKeepsPlacesUnused()
    {
        Empty();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 5, 1, 3});
        mSelector->setOnFadeTime(40);
        SyncSends();
        const int before = SentCount();
        mSelector->resetAll();
        QCOMPARE(mSelector->sourcesList()->count(), 0);
        QCOMPARE(mSelector->onFadeTime(), UWORD(0));
        QCOMPARE(mSelector->offFadeTime(), UWORD(0));
        // The off-fade and a full update (the on-fade is not counted); the
        // places are sent as they stand, none in use.
        QTRY_COMPARE_WITH_TIMEOUT(SentCount(), before + 1 + cSourceSelectorBackend::FULL_UPDATE_MESSAGES, WAIT_MS);
        const QByteArray list = mListener->receivedPayloads(4096).last();
        QCOMPARE(list.size(), 80);
        QCOMPARE(list.left(8), Bytes({0, 0, 0, 5, 0, 1, 0, 3}));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(int(list.at(4 * i)), 0);
        QCOMPARE(mSelector->SourceChannel(0), UWORD(5));
    }

    // Another client writes the unit's list (and then its off-fade time,
    // to show when the unit's tellings have reached the mirror) just before
    // edit A reaches the unit: the list the unit tells for it arrives after
    // A was made here, older than A. Edits: "set P T.N" gives place P
    // channel type T, number N; "down P", "remove P"; "add N" adds input N.
    // Lists: the used entries, T.N each. From inputs 2, 3, 4 (0.1 0.2 0.3).
    void aListToldBeforeAnEditNeverComesBack_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("editA");
        QTest::addColumn<QString>("editB");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a place's source") << "0.9 0.2 0.3" << "set 0 1.4" << "set 1 1.5" << "1.4 1.5 0.3";
        QTest::newRow("a move") << "0.1 0.2 0.3" << "down 0" << "set 2 1.5" << "0.2 0.1 1.5";
        QTest::newRow("a removal") << "0.1 0.2 0.3" << "remove 0" << "set 1 1.5" << "0.2 1.5";
        QTest::newRow("an add") << "0.1 0.2 0.3" << "add 4" << "set 0 1.5" << "1.5 0.2 0.3 0.4";
        QTest::newRow("another client's list") << "1.8 1.9" << "down 1" << "remove 0" << "0.3 0.2";
    }
    void aListToldBeforeAnEditNeverComesBack()
    {
        QFETCH(QString, other);
        QFETCH(QString, editA);
        QFETCH(QString, editB);
        QFETCH(QString, expected);
        const auto list = [](const QString& text) {
            QList<QPair<int, int>> used;
            for (const QString& entry : text.split(' ', Qt::SkipEmptyParts))
                used << qMakePair(entry.section('.', 0, 0).toInt(), entry.section('.', 1, 1).toInt());
            return used;
        };
        const auto edit = [this](const QString& text) {
            const QStringList words = text.split(' ');
            const int place = words.at(1).toInt();
            if (words.at(0) == "set")
                mSelector->setSourceChannel(place, eSourceSelectorChannelTypes(words.at(2).section('.', 0, 0).toInt()),
                                            words.at(2).section('.', 1, 1).toInt());
            else if (words.at(0) == "down")
                mSelector->moveSourceDown(place);
            else if (words.at(0) == "remove")
                mSelector->removeSource(place);
            else
                mSelector->addSource(SOURCE_INPUT_CHANNEL, UWORD(place), QStringLiteral("Added"), 0);
        };
        Empty();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 1, 0, 2, 0, 3});
        SyncSends();
        const UWORD marker = mSelector->offFadeTime() == 77 ? 78 : 77;
        {
            // Held, so that the unit takes the other client's writes first.
            cSyscallPollLocker lock;
            mUnitWriter->setParameter(QString::fromLatin1(UNIT_OBJECT), 4096, ListPayload(list(other)));
            mUnitWriter->setUWORD(QString::fromLatin1(UNIT_OBJECT), cSourceSelectorBackend::OFF_FADE_PARAM, marker);
            edit(editA);
        }
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->offFadeTime(), marker, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->PendingEdits(), 0, WAIT_MS);
        const int lists = mListener->receivedPayloads(4096).size();
        edit(editB);
        QTRY_COMPARE_WITH_TIMEOUT(mListener->receivedPayloads(4096).size(), lists + 1, WAIT_MS);
        // The write for B holds A as well; unused places are left out.
        const QList<QPair<int, int>> chosen = list(expected);
        QByteArray written = mListener->receivedPayloads(4096).last();
        for (int i = chosen.size(); i < 20; ++i)
            written.replace(4 * i, 4, QByteArray(4, '\0'));
        QCOMPARE(written, ListPayload(chosen));
        // The unit holds the user's last choice, and so does the mirror.
        QTRY_COMPARE_WITH_TIMEOUT(mSelector->PendingEdits(), 0, WAIT_MS);
        const int replies = mUnitWriter->statusReplies();
        mUnitWriter->requestStatus(QString::fromLatin1(UNIT_OBJECT));
        QTRY_COMPARE_WITH_TIMEOUT(mUnitWriter->statusReplies(), replies + 1, WAIT_MS);
        QByteArray unit = mUnitWriter->lastStatus().mid(1, 80);
        for (int i = chosen.size(); i < 20; ++i)
            unit.replace(4 * i, 4, QByteArray(4, '\0'));
        QCOMPARE(unit, ListPayload(chosen));
        QCOMPARE(mSelector->NumberOfSources(), chosen.size());
        for (int i = 0; i < chosen.size(); ++i) {
            QCOMPARE(int(mSelector->SourceChannelType(i)), chosen.at(i).first);
            QCOMPARE(int(mSelector->SourceChannel(i)), chosen.at(i).second);
        }
    }

    void addPopups()
    {
        Empty();
        mSelector->gridItemsChosen(cSourceSelectorBackend::SOURCES_GRID, {0, 2, 1, 4});
        std::unique_ptr<cGridSelectionTabsBackend> tabs(mSelector->createAddSourcesGridSelection());
        QVERIFY(tabs);
        QVERIFY(tabs->mayNeedConfirm());
        QCOMPARE(tabs->topLevelChoice(), QStringLiteral("All off"));
        QCOMPARE(tabs->topLevelChoiceParam1(), 0xFFFF);
        QCOMPARE(tabs->grids()->count(), 2);
        cGridSelectionBackend* inputs = tabs->grids()->at(0);
        cGridSelectionBackend* groups = tabs->grids()->at(1);
        QCOMPARE(inputs->items()->count(), 64);
        QCOMPARE(groups->items()->count(), 32);
        QVERIFY(!inputs->items()->at(2)->selectable());
        QVERIFY(inputs->items()->at(3)->selectable());
        QCOMPARE(inputs->items()->at(3)->param2(), 3);
        QVERIFY(!groups->items()->at(4)->selectable());
        QCOMPARE(groups->items()->at(5)->param1(), 1);

        std::unique_ptr<cGridSelectionTabsBackend> presets(mSelector->createAddPresetsGridSelection());
        QVERIFY(presets);
        QVERIFY(presets->mayNeedConfirm());
        QCOMPARE(presets->title(), QStringLiteral("Select Presets"));

        std::unique_ptr<cGridSelectionTabsBackend> groupGrid(Item(1)->createSourceSelectGrid());
        cGridSelectionBackend* grid = groupGrid->grids()->at(0);
        QCOMPARE(grid->items()->count(), 32);
        QVERIFY(grid->items()->at(4)->highlighted());
        QVERIFY(!grid->items()->at(4)->selectable());
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_SourceSelector>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_sourceselector.moc"
