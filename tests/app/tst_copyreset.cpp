// Channel copy and reset on the offline application against the in-process
// unit: the copy pop-ups and their grid types, copies and resets that reach
// the unit's blocks (compared through an observer's status requests), the
// queue going on after a failed step with one main-dialog message, and
// replies and requests that must change nothing.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "editors/cGEQFormBackend.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cGridSelectionTabsBackend.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "editors/cCopyResetBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "TickCounter.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QHash>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace ZRM_TOPIC
{

namespace {
// Puts unit blocks into a known state, asks a copy and reset backend to copy or reset them, and
// reads the blocks back to see what arrived. The reading goes through one shared observer, whose
// helpers load defaults, change a parameter and fetch a status. Most tests use the application's
// own backend; the failure and stray-reply tests build a second one whose object paths lead to
// fake blocks. Net objects are made and destroyed under the poll lock. The first slot sets up
// eight zones without ways and one stereo input pair, which the later slots rely on.
constexpr int WAIT_MS = 60000;
using cCR = cCopyResetBackend;

// A block of the test's own under a name no unit object has. It answers a
// status request with its blob, refuses it, or (silent) swallows it; with an
// intruder, another handle answers first.
class cFakeBlock : public cNetObject
{
public:
    // The intruder is only pointed to, not owned, so it has to outlive this block; the stray-reply
    // test makes it first and destroys it last.
    cFakeBlock(const char* name, bool refuse, const QByteArray& blob, cNetObject* intruder = nullptr)
        : cNetObject(name, 0, false, false), mRefuse(refuse), mBlob(blob), mIntruder(intruder)
    {
    }
    // Leaves the net here, while the mutex and the list that message handling uses still exist;
    // they are destroyed right after this body.
    ~cFakeBlock() override
    {
        // Tests destroy these blocks with a poll locker already held, so this lock nests inside
        // theirs.
        cSyscallPollLocker lock;
        Unregister();
    }
    // Handles two methods itself, the status request and the store set, and hands the rest to the
    // base class, so the block otherwise behaves as an ordinary net object.
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_ALL_GET_CURRENT_STORE) {
            // Counted before the silent check, so a swallowed request shows too; the silent source
            // test expects exactly one.
            ++mRequests;
            if (mSilent)
                return;
            // The intruder's reply carries an OK and goes out before the block's own, so a
            // receiver that took the first answer without looking at the sender would copy
            // "intruder".
            if (mIntruder)
                Reply(message, mIntruder->GetHandle(), M_REPLY_OK, QByteArray("intruder"));
            // A refusal carries no payload; only the method tells it from a good reply with an
            // empty blob.
            Reply(message, GetHandle(), mRefuse ? M_REPLY_FAIL : M_REPLY_OK, mRefuse ? QByteArray() : mBlob);
            return;
        }
        if (message.mMethod == M_ALL_SET_CURRENT_STORE) {
            std::lock_guard<std::mutex> guard(mMutex);
            // This QByteArray constructor copies the bytes, so the entry stays valid once the
            // message is gone. Sets are appended in order, so a repeated or wrong one would show
            // in the comparison.
            mReceived << QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    // Returns a copy taken under the mutex, so the test can poll it while a set is being
    // delivered.
    QList<QByteArray> Received() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mReceived;
    }
    // Atomic because the tests read the count and set the silent flag without taking the mutex.
    std::atomic<int> mRequests{0};
    std::atomic<bool> mSilent{false};

private:
    // Turns the request round: its source becomes the destination and the connection is kept. The
    // sender is a separate argument so that a reply can bear another block's handle.
    static void Reply(const cTBNetMessage& request, UWORD source, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage reply;
        // The length is set before the bytes are filled in and is narrowed to UWORD, so a payload
        // has to fit that; the ones used here are a few bytes long.
        reply.SetLength(UWORD(payload.size()));
        for (int i = 0; i < payload.size(); ++i)
            reply.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
        reply.mConnectionId = request.mConnectionId;
        reply.mDestination = request.mSource;
        reply.mSource = source;
        reply.mMethod = method;
        SyscallSendMessage(reply);
    }

    bool mRefuse;
    QByteArray mBlob;
    cNetObject* mIntruder;
    // Guards the received list; mutable so that the const reader can lock it.
    mutable std::mutex mMutex;
    QList<QByteArray> mReceived;
};

// The backend with some object paths led elsewhere: to no object, or to a
// fake block.
class cRedirectedCopyReset : public cCopyResetBackend
{
public:
    // Keys are the paths the base class builds, values the names to use instead.
    cRedirectedCopyReset(cSystemManager& manager, QHash<QString, QString> redirects)
        : cCopyResetBackend("SM Copy Reset Test", manager), mRedirects(std::move(redirects))
    {
    }
    // Lets the base class build the path first and then swaps it if the table has an entry.
    // "Delay, Input Channel 10" can so become "No Such Delay" while its neighbours keep their real
    // blocks.
    bool SetObjectPath(char* destination, const sCopyResetLocation& location,
                       eChannelCopyResetObject object) const override
    {
        // A location the base class refuses stays refused, and the destination is not read in that
        // case.
        if (!cCopyResetBackend::SetObjectPath(destination, location, object))
            return false;
        // The whole path has to match a key exactly, so a test must spell the block name as the
        // base class does, with its two-digit number.
        const auto it = mRedirects.constFind(QString::fromLatin1(destination));
        // The size limit cuts a longer replacement and still ends it with a zero.
        if (it != mRedirects.constEnd())
            std::snprintf(destination, PATH_SIZE, "%s", it->toLatin1().constData());
        return true;
    }
    // Counts the tick before passing it on, so it is counted whether or not the base class finds
    // work to do.
    void ActionTick() override
    {
        mTicks.fetch_add(1);
        cCopyResetBackend::ActionTick();
    }
    std::atomic<int> mTicks{0};

private:
    // Fixed at construction, so lookups need no lock of their own.
    const QHash<QString, QString> mRedirects;
};

// Block names count channels from one while the backend's calls count from zero: "Delay, Input
// Channel 07" is the block that resetInputElement(6, ...) resets.
QString Name(const char* format, int n)
{
    return QString::asprintf(format, n);
}
} // namespace

// Qt Test runs the private slots in the order they are declared. Blocks keep what a test leaves in
// them, so the tests load defaults into the blocks they compare instead of relying on what an
// earlier slot left.
class tst_CopyReset : public QObject
{
    Q_OBJECT
public:
    explicit tst_CopyReset(cSystemStartup& startup) : mStartup(startup) {}

private:
    // Asked of the start-up on each call, not stored; the first slot checks it for null before
    // using it.
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cCopyResetBackend* Backend() const { return Manager()->copyResetBackend(); }

    // Fetches a block's present content: sends a status request through the observer and waits
    // until its reply count has moved. The count is not kept per block, so only one request may be
    // out at a time.
    QByteArray Status(const QString& block)
    {
        // Read before the request goes out; read afterwards, it could already include the reply
        // and the wait would run into its time limit.
        const int before = mObserver->statusReplies();
        mObserver->requestStatus(block);
        // The macro leaves its function with a plain return on failure, which a function returning
        // a value cannot hold, hence the lambda. After a time-out the failure is recorded and the
        // last status seen is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(mObserver->statusReplies() > before, WAIT_MS); }();
        return mObserver->lastStatus();
    }
    // Leaves the block at its defaults and returns that content, so a caller can use the result as
    // the expected value of a later reset.
    QByteArray Defaults(const QString& block)
    {
        mObserver->setParameter(block, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
        return Status(block);
    }
    // Sets a parameter to each payload in turn until the block's status
    // moves off what it was; the status request follows the set in the
    // block's queue, so no waiting on time is needed.
    QByteArray Change(const QString& block, int param, const QList<QByteArray>& payloads)
    {
        // Callers pass two values because the block may already hold the first: a delay standing
        // at 120 is moved by 240.
        const QByteArray before = Status(block);
        for (const QByteArray& payload : payloads) {
            mObserver->setParameter(block, param, payload);
            const QByteArray after = Status(block);
            if (after != before)
                return after;
        }
        // Empty means that none of the payloads moved the block, so callers check for that before
        // they use the result as a source.
        return QByteArray();
    }
    // High byte first: Word(300), which is 0x012C, gives the bytes 0x01 and 0x2C.
    static QByteArray Word(int value) { return QByteArray().append(char((value >> 8) & 0xFF)).append(char(value & 0xFF)); }
    // Both parts are needed: a backend in state 0 may still have actions waiting in its queue.
    bool Idle(cCopyResetBackend* backend) const { return backend->State() == 0 && backend->QueuedActions() == 0; }

    cSystemStartup& mStartup;
    // Made after the channels' links are in place and destroyed before the disconnect, each time
    // under the poll lock.
    std::unique_ptr<cPEQObserver> mObserver;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // Taken before the zone change because the wait below is measured from it; without that
        // wait, settings the unit carries across the change could overwrite what a test sets.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // The pop-up test counts on both parts of this: eight zone items, and no tab for ways
        // because no zone has any.
        Manager()->setZonesConfig(8, Pairs({}), Ways({}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == 8 && !Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        // Inputs 3/4 a stereo pair.
        QList<bool> inputPairs;
        // Entry k stands for inputs 2k and 2k+1, so k = 1 pairs indexes 2 and 3, which are shown
        // as 3 and 4.
        for (int k = 0; k < 32; ++k)
            inputPairs << (k == 1);
        Manager()->setInputsStereoConfig(inputPairs);
        // Input index 3 is the right half of that pair; its flag shows that the change has come
        // back.
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->inputChannelBackend(3)->IsStereoRHS(), WAIT_MS);
        // The channels' links are made before blocks are set: a link's
        // first exchange could otherwise meet a value set here.
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Copy Reset Test Observer");
        }
        QVERIFY(Backend());
    }
    void cleanupTestCase()
    {
        {
            // The observer goes first, while the unit is still connected.
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // ------------------------------------------------------------ grid types

    void gridTypes_data()
    {
        // A grid type is 32768 * (input + 1) or 256 * (zone + 1), plus 32 * (way + 1) for a way,
        // plus the mode. An absent part adds nothing and decodes to -1.
        QTest::addColumn<int>("gridType");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("mode");
        // 1026 is 256 * 4 + 2, so zone index 3 and mode 2, with no input and no way.
        QTest::newRow("zone 3 delay") << 1026 << true << -1 << 3 << -1 << 2;
        QTest::newRow("input 0 PEQ") << 32768 << true << 0 << -1 << -1 << 0;
        QTest::newRow("input 63 ANC") << 32768 * 64 + 8 << true << 63 << -1 << -1 << 8;
        // 256 * 5 + 32 * 2 + 3 is 1347: zone index 4, way index 1, mode 3.
        QTest::newRow("zone 4 way 1 limiter") << 256 * 5 + 32 * 2 + 3 << true << -1 << 4 << 1 << 3;
        QTest::newRow("zone 63 way 3 GEQ") << 256 * 64 + 32 * 4 + 4 << true << -1 << 63 << 3 << 4;
        // From here on the types are refused: a mode above 8, no origin, a way above 3, an input
        // above 63, a negative number. The four columns after "valid" are not compared for these
        // rows.
        QTest::newRow("mode 9") << 256 + 9 << false << -1 << 0 << -1 << 9;
        QTest::newRow("no origin") << 2 << false << -1 << -1 << -1 << 2;
        QTest::newRow("way 4") << 256 + 32 * 5 << false << -1 << 0 << 4 << 0;
        QTest::newRow("input beyond 63") << 32768 * 65 << false << 64 << -1 << -1 << 0;
        QTest::newRow("negative") << -1 << false << -1 << -1 << -1 << -1;
    }
    void gridTypes()
    {
        QFETCH(int, gridType);
        QFETCH(bool, valid);
        {
            // Only the verdict is checked here; what a refused type leaves in the four outputs is
            // not looked at.
            int i, z, w, m;
            QCOMPARE(cCR::DecodeGridType(gridType, i, z, w, m), valid);
        }
        if (!valid)
            return;
        QFETCH(int, input);
        QFETCH(int, zone);
        QFETCH(int, way);
        QFETCH(int, mode);
        int i, z, w, m;
        QVERIFY(cCR::DecodeGridType(gridType, i, z, w, m));
        QCOMPARE(QList<int>({i, z, w, m}), QList<int>({input, zone, way, mode}));
        // Encoding the decoded parts has to give the same number again, which holds the two
        // functions to one layout.
        QCOMPARE(cCR::GridType(input, zone, way, mode), gridType);
    }

    // ------------------------------------------------------------ pop-ups

    void popups()
    {
        // Named on the left half of the stereo pair; the inputs grid below has to show it as "3/4:
        // Lectern".
        Manager()->inputChannelBackend(2)->setName(QStringLiteral("Lectern"));
        std::unique_ptr<cGridSelectionTabsBackend> tabs(Backend()->createZoneCopyFromGridSelection(3, cCR::CHANNEL_COPY_DELAY));
        QVERIFY(tabs);
        QCOMPARE(tabs->gridType(), 1026);
        // The pop-up opens on the tab of the asking channel's kind: Zones, tab 1, for a zone, and
        // tab 0 for an input.
        QCOMPARE(tabs->initialTab(), 1);
        QVERIFY(tabs->isSingleSelectionMode());
        QCOMPARE(tabs->title(), QStringLiteral("Delay Settings: Select location to copy from"));
        QCOMPARE(tabs->resultObject(), Backend());
        // No zone has ways: no XOver Ways tab, even for the delay.
        QCOMPARE(tabs->grids()->count(), 2);
        QCOMPARE(tabs->grids()->at(0)->title(), QStringLiteral("Inputs"));
        cGridSelectionBackend* zones = tabs->grids()->at(1);
        QCOMPARE(zones->title(), QStringLiteral("Zones"));
        QCOMPARE(zones->items()->count(), 8);
        // Item 3 is the zone that asked, and a channel cannot be copied from itself.
        QVERIFY(!zones->items()->at(3)->selectable());
        QVERIFY(zones->items()->at(2)->selectable());
        // An item reports its channel index and its kind: 0 for an input, 1 for a zone, and 2 plus
        // the way index for a crossover way.
        QCOMPARE(zones->items()->at(3)->param1(), 3);
        QCOMPARE(zones->items()->at(3)->param2(), 1);

        // Inputs: a pair's left half labelled for both, its right half hidden.
        cGridSelectionBackend* inputs = tabs->grids()->at(0);
        // Hidden right halves still have items, so an item's position stays equal to its channel
        // index.
        QCOMPARE(inputs->items()->count(), 64);
        QCOMPARE(inputs->items()->at(2)->text(), QStringLiteral("3/4: Lectern"));
        QVERIFY(!inputs->items()->at(3)->visible());
        QVERIFY(!inputs->items()->at(3)->selectable());
        QVERIFY(inputs->items()->at(4)->text().startsWith(QStringLiteral("5: ")));
        QCOMPARE(inputs->items()->at(4)->minimumPixelSize(), 10);

        // A gate copy-to of an input: inputs only, several chosen, its own
        // item not selectable.
        tabs.reset(Backend()->createInputCopyToGridSelection(4, cCR::CHANNEL_COPY_GATE));
        QVERIFY(tabs);
        // A zone has no gate to copy to, so the Zones tab is left out.
        QCOMPARE(tabs->grids()->count(), 1);
        QCOMPARE(tabs->mode(), cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE);
        QCOMPARE(tabs->title(), QStringLiteral("Gate Settings: Select locations to copy to"));
        QVERIFY(!tabs->grids()->at(0)->items()->at(4)->selectable());
        QCOMPARE(tabs->initialTab(), 0);

        // Refused: mode 9, an input out of range, a zone not configured.
        QVERIFY(!Backend()->createInputCopyFromGridSelection(0, 9));
        QVERIFY(!Backend()->createInputCopyFromGridSelection(64, 0));
        // With eight zones, index 8 is the first that is not configured. The call after it asks
        // for way 0 of a zone that has no ways.
        QVERIFY(!Backend()->createZoneCopyFromGridSelection(8, 0));
        QVERIFY(!Backend()->createZoneWayCopyFromGridSelection(0, 0, 3));
    }

    // ------------------------------------------------------------ copies and resets

    void copyInputPEQToPair()
    {
        const QString source = Name("Parametric EQ, Input Channel %02d", 1);
        // Both targets start at defaults, which differ from the edited source, so the comparisons
        // below cannot be met before the copy arrives.
        Defaults(Name("Parametric EQ, Input Channel %02d", 3));
        Defaults(Name("Parametric EQ, Input Channel %02d", 4));
        Defaults(source);
        // Band 2 cut by 6 dB (gain at 20 of its 28-byte record after the
        // version byte).
        QByteArray blob = Status(source);
        // Guards the writes at offsets 49 and 50 below, which lie in the second record: 1 + 28 +
        // 20 and 1 + 28 + 21.
        QVERIFY(blob.size() > 1 + 28 * 2);
        // The gain is a signed word in steps of 1/256 dB, high byte first: 0xFA00 is -1536, and
        // -1536 / 256 is -6 dB.
        blob[1 + 28 + 20] = char(0xFA);
        blob[1 + 28 + 21] = 0;
        mObserver->setParameter(source, M_ALL_SET_CURRENT_STORE, blob);
        // Makes sure that the source took the blob unchanged; otherwise the copies would be
        // compared with something the source does not hold.
        QCOMPARE(Status(source), blob);
        // The grid type names the source, input index 0. The list holds pairs of index and kind,
        // so {2, 0} is input index 2. Only the left half is named, yet the right half has to
        // receive the copy as well.
        Backend()->gridItemsChosen(cCR::GridType(0, -1, -1, cCR::CHANNEL_COPY_PEQ), {2, 0});
        QTRY_COMPARE_WITH_TIMEOUT(Status(Name("Parametric EQ, Input Channel %02d", 3)), blob, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Status(Name("Parametric EQ, Input Channel %02d", 4)), blob, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Idle(Backend()), WAIT_MS);
        // Input 3's editor, and so its graph, draws what input 1's draws.
        cPEQBandDriverInterface* from = Manager()->inputChannelBackend(0)->bandDriverInterface();
        cPEQBandDriverInterface* to = Manager()->inputChannelBackend(2)->bandDriverInterface();
        QVERIFY(from && to);
        // Flattens the eight bands into one list so that two editors can be compared in one step;
        // index 1 is band 2.
        auto bands = [](cPEQBandDriverInterface* peq) {
            QList<int> values;
            for (uint b = 0; b < 8; ++b)
                values << int(peq->GetGain(b)) << peq->GetFreq(b) << peq->GetType(b) << peq->IsBypassed(b);
            return values;
        };
        // The last condition rules out two editors that agree only because neither has taken the
        // new gain yet.
        QTRY_VERIFY_WITH_TIMEOUT(from->GetGain(1) == to->GetGain(1) && bands(from) == bands(to)
                                     && to->GetGain(1) != 0, WAIT_MS);
    }

    void copyGateFrom()
    {
        // Input 6 takes input 1's gate and its side-chain filter.
        const QString gate = Name("Gate Input Channel %02d", 1);
        // A gate setting is spread over two blocks, so one copy action has to carry both.
        const QString filter = Name("SCF Gate, Input Channel %02d", 1);
        Defaults(Name("Gate Input Channel %02d", 6));
        Defaults(Name("SCF Gate, Input Channel %02d", 6));
        const QByteArray gateBlob = Change(gate, 0x1001, {Word(0x5123), Word(0x4321)});
        const QByteArray filterBlob = Change(filter, 0x1000, {QByteArray(1, 1), QByteArray(1, 0)});
        QVERIFY(!gateBlob.isEmpty());
        QVERIFY(!filterBlob.isEmpty());
        // In a copy-from, the roles are the other way round: the grid type names the receiving
        // channel, input index 5, and the chosen item, index 0 of kind 0, is the source.
        Backend()->gridItemChosen(cCR::GridType(5, -1, -1, cCR::CHANNEL_COPY_GATE), 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Status(Name("Gate Input Channel %02d", 6)), gateBlob, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Status(Name("SCF Gate, Input Channel %02d", 6)), filterBlob, WAIT_MS);
    }

    void geqResetFollowsTheForm()
    {
        const QString geq = QStringLiteral("GEQ, Zone 04");
        const QString geqPeq = QStringLiteral("GEQ-PEQ, Zone 04");
        // Both equalisers of the zone are set to defaults and then moved off them, so it shows
        // which of the two the reset reaches.
        const QByteArray geqPeqDefaults = Defaults(geqPeq);
        const QByteArray geqDefaults = Defaults(geq);
        QVERIFY(!Change(geq, 0x1020, {Word(0x9000), Word(0x7000)}).isEmpty());
        QVERIFY(!Change(geqPeq, 0x1002, {QByteArray(1, 1), QByteArray(1, 0)}).isEmpty());

        cGEQFormBackend* form = Manager()->zoneChannelBackend(3)->geqFormBackend();
        QVERIFY(form);
        form->setUnitTypeIsGEQ(false);
        // The reset depends on the form's choice, so the new type has to be in force before the
        // reset is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!form->unitTypeIsGEQ(), WAIT_MS);
        Backend()->resetZoneElement(3, cCR::CHANNEL_COPY_GEQ);
        QTRY_COMPARE_WITH_TIMEOUT(Status(geqPeq), geqPeqDefaults, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Idle(Backend()), WAIT_MS);
        // Every method 12 went out before the backend fell idle; the graphic
        // EQ's coefficients may still be moving towards its fader.
        QVERIFY(Status(geq) != geqDefaults);
        // Puts the form back to the graphic EQ for whatever runs later.
        form->setUnitTypeIsGEQ(true);
    }

    void twoQuickResets()
    {
        const QString first = Name("Delay, Input Channel %02d", 7);
        const QString second = Name("Delay, Input Channel %02d", 8);
        const QByteArray defaults = Defaults(first);
        // The two inputs share one default content, so a single blob serves as the expected value
        // for both.
        QCOMPARE(Defaults(second), defaults);
        QVERIFY(!Change(first, 0x1000, {Word(120), Word(240)}).isEmpty());
        QVERIFY(!Change(second, 0x1000, {Word(120), Word(240)}).isEmpty());
        // No wait between the two calls: the second arrives while the first may still be running
        // and has to be queued, not dropped.
        Backend()->resetInputElement(6, cCR::CHANNEL_COPY_DELAY);
        Backend()->resetInputElement(7, cCR::CHANNEL_COPY_DELAY);
        QTRY_COMPARE_WITH_TIMEOUT(Status(first), defaults, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Status(second), defaults, WAIT_MS);
    }

    // ------------------------------------------------------------ failed steps

    void failedStepsEndVisibly_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing target") << "missing target";
        QTest::newRow("refusing source") << "refusing source";
        QTest::newRow("silent source") << "silent source";
        QTest::newRow("missing reset object") << "missing reset object";
    }
    // Each row makes one step fail in its own way and then queues a good reset behind it. The good
    // reset has to arrive, the backend has to fall idle, and exactly one message has to name the
    // object that failed.
    void failedStepsEndVisibly()
    {
        QFETCH(QString, failure);
        const QString delay10 = Name("Delay, Input Channel %02d", 10);
        const QString delay11 = Name("Delay, Input Channel %02d", 11);
        const QString delay12 = Name("Delay, Input Channel %02d", 12);
        // This blob also stands for the defaults of inputs 11 and 12 in the checks below.
        const QByteArray defaults = Defaults(delay10);
        Defaults(delay11);
        Defaults(delay12);
        // Input 9 is moved off its defaults, so a copy that arrives on input 11 can be told from
        // no copy.
        const QByteArray source = Change(Name("Delay, Input Channel %02d", 9), 0x1000, {Word(300), Word(310)});
        QVERIFY(!source.isEmpty());

        std::unique_ptr<cFakeBlock> refusing;
        std::unique_ptr<cFakeBlock> silent;
        std::unique_ptr<cRedirectedCopyReset> backend;
        {
            cSyscallPollLocker lock;
            refusing = std::make_unique<cFakeBlock>("Test Refusing Delay", true, QByteArray());
            silent = std::make_unique<cFakeBlock>("Test Silent Delay", false, QByteArray());
            silent->mSilent = true;
            // Input 10 leads to no object, 13 to the refusing block and 14 to the silent one.
            // Inputs 9, 11 and 12 keep their real blocks.
            backend = std::make_unique<cRedirectedCopyReset>(
                *Manager(), QHash<QString, QString>{{delay10, QStringLiteral("No Such Delay")},
                                                    {Name("Delay, Input Channel %02d", 13), refusing->GetName()},
                                                    {Name("Delay, Input Channel %02d", 14), silent->GetName()}});
        }
        std::unique_ptr<cTickCounter> clock;
        {
            cSyscallPollLocker lock;
            clock = std::make_unique<cTickCounter>("Copy Reset Test Clock");
        }
        // Idle, the backend is out of the tick walk (a source's silence is
        // timed by ticks only while its reply is awaited).
        QVERIFY(StaysOutOfTheTickWalk(*clock, *backend, WAIT_MS));
        // Set up before the failing action starts, so that its message cannot be missed.
        QSignalSpy messages(Manager(), &cSystemManager::showMainDialogSignal);
        QString named;
        if (failure == "missing target") {
            // Inputs 10 (led nowhere) and 11 from input 9: 11 still takes it.
            backend->gridItemsChosen(cCR::GridType(8, -1, -1, cCR::CHANNEL_COPY_DELAY), {9, 0, 10, 0});
            named = QStringLiteral("No Such Delay");
        } else if (failure == "refusing source") {
            // Input index 12, led to the refusing block, is the source; input 11 is the target and
            // has to keep its defaults.
            backend->gridItemChosen(cCR::GridType(10, -1, -1, cCR::CHANNEL_COPY_DELAY), 12, 0);
            named = QString::fromLatin1(refusing->GetName());
        } else if (failure == "silent source") {
            // Given up after 200 ms, not the product's 5 s.
            backend->SetReplyTicks(10);
            backend->gridItemChosen(cCR::GridType(10, -1, -1, cCR::CHANNEL_COPY_DELAY), 13, 0);
            named = QString::fromLatin1(silent->GetName());
        } else {
            // Input index 9 is the one led to no object, so here the reset itself finds nothing.
            backend->resetInputElement(9, cCR::CHANNEL_COPY_DELAY);
            named = QStringLiteral("No Such Delay");
        }
        // The next queued action still runs.
        QVERIFY(!Change(delay12, 0x1000, {Word(50), Word(60)}).isEmpty());
        // Input 12 is not redirected, so its return to defaults shows that the queue went on past
        // the failure.
        backend->resetInputElement(11, cCR::CHANNEL_COPY_DELAY);
        QTRY_COMPARE_WITH_TIMEOUT(Status(delay12), defaults, WAIT_MS);
        // Once the queue is empty nothing can change input 11 any more, so its status is compared
        // once, without retrying.
        QTRY_VERIFY_WITH_TIMEOUT(Idle(backend.get()), WAIT_MS);
        if (failure == "missing target")
            QCOMPARE(Status(delay11), source);
        else
            QCOMPARE(Status(delay11), defaults);
        // One request means that the refusal was taken as final and not tried again.
        if (failure == "refusing source")
            QCOMPARE(refusing->mRequests.load(), 1);
        if (failure == "silent source")
            QCOMPARE(silent->mRequests.load(), 1);

        // The count has to be exactly one, although two actions ran.
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, WAIT_MS);
        QVERIFY2(messages.at(0).at(0).toString().contains(named), qPrintable(messages.at(0).at(0).toString()));
        QVERIFY(StaysOutOfTheTickWalk(*clock, *backend, WAIT_MS));
        {
            // The backend leaves the net before the blocks its paths lead to are destroyed, in one
            // hold of the lock. The backend itself is deleted after the lock is released.
            cSyscallPollLocker lock;
            backend->Unregister();
            refusing.reset();
            silent.reset();
            clock.reset();
        }
        backend.reset();
    }

    // ------------------------------------------------------------ nothing changes

    void refusedRequestsQueueNothing_data()
    {
        QTest::addColumn<QString>("request");
        // The rows break one rule each: a mode beyond 8, an element the channel lacks, a target of
        // the wrong kind, a zone beyond the eight configured, a list that is not made of pairs, an
        // item kind of 9, and a way of a zone without ways.
        QTest::newRow("mode 9 reset") << "mode 9 reset";
        QTest::newRow("input GEQ reset") << "input GEQ reset";
        QTest::newRow("gate onto a zone") << "gate onto a zone";
        QTest::newRow("zone not configured") << "zone not configured";
        QTest::newRow("odd item list") << "odd item list";
        QTest::newRow("bad item") << "bad item";
        QTest::newRow("way without ways") << "way without ways";
    }
    void refusedRequestsQueueNothing()
    {
        QFETCH(QString, request);
        QSignalSpy messages(Manager(), &cSystemManager::showMainDialogSignal);
        // The backend has to be idle beforehand, or the check after the request could fail over an
        // earlier action.
        QTRY_VERIFY_WITH_TIMEOUT(Idle(Backend()), WAIT_MS);
        if (request == "mode 9 reset")
            Backend()->resetInputElement(0, 9);
        else if (request == "input GEQ reset")
            Backend()->resetInputElement(0, cCR::CHANNEL_COPY_GEQ);
        else if (request == "gate onto a zone")
            Backend()->gridItemsChosen(cCR::GridType(0, -1, -1, cCR::CHANNEL_COPY_GATE), {1, 1});
        else if (request == "zone not configured")
            Backend()->resetZoneElement(20, cCR::CHANNEL_COPY_DELAY);
        else if (request == "odd item list")
            Backend()->gridItemsChosen(cCR::GridType(0, -1, -1, cCR::CHANNEL_COPY_DELAY), {1, 0, 2});
        else if (request == "bad item")
            Backend()->gridItemChosen(cCR::GridType(0, -1, -1, cCR::CHANNEL_COPY_DELAY), 1, 9);
        else
            Backend()->resetWayElement(0, 0, cCR::CHANNEL_COPY_LIMITER);
        // Checked at once and not polled: a wait would give a wrongly queued action time to finish
        // unseen. For the odd list this also means that its complete first pair was not queued.
        QVERIFY(Idle(Backend()));
        QCOMPARE(messages.count(), 0);
    }

    void strayRepliesAreIgnored()
    {
        // The source is a fake block whose status request is answered first
        // by another handle; the target, another fake block, must get the
        // source's own blob.
        std::unique_ptr<cFakeBlock> intruder;
        std::unique_ptr<cFakeBlock> source;
        std::unique_ptr<cFakeBlock> target;
        std::unique_ptr<cRedirectedCopyReset> backend;
        {
            // The source keeps a plain pointer to the intruder, which is why the intruder is made
            // first.
            cSyscallPollLocker lock;
            intruder = std::make_unique<cFakeBlock>("Test Intruder", false, QByteArray());
            source = std::make_unique<cFakeBlock>("Test Source Delay", false, QByteArray("source blob"), intruder.get());
            target = std::make_unique<cFakeBlock>("Test Target Delay", false, QByteArray());
            backend = std::make_unique<cRedirectedCopyReset>(
                *Manager(), QHash<QString, QString>{{Name("Delay, Input Channel %02d", 20), source->GetName()},
                                                    {Name("Delay, Input Channel %02d", 21), target->GetName()}});
        }
        {
            // A short find reply while the source's find is out changes
            // nothing; the registry's own reply then carries on.
            cSyscallPollLocker lock;
            // The lock stays held from here to the end of the block, so the registry's real reply
            // cannot be handled before the forged one has been tried.
            backend->gridItemsChosen(cCR::GridType(19, -1, -1, cCR::CHANNEL_COPY_DELAY), {20, 0});
            QCOMPARE(backend->State(), int(cCR::STATE_SOURCE_FIND));
            // Sender, connection and method are those of a genuine registry reply; only the length
            // of one byte gives it away.
            cTBNetMessage shortReply;
            shortReply.SetLength(1);
            shortReply.SetDataBufferUBYTE(1, 0);
            shortReply.mConnectionId = LOCAL_CONNECTION;
            shortReply.mDestination = backend->GetHandle();
            shortReply.mSource = REGISTRY_HANDLE;
            shortReply.mMethod = M_REPLY_OK;
            // Handed over by a direct call, so the state can be compared straight afterwards.
            backend->EntrypointMessage(shortReply);
            QCOMPARE(backend->State(), int(cCR::STATE_SOURCE_FIND));
        }
        // Comparing the whole list demands exactly one set: neither the intruder's payload nor a
        // second copy may reach the target.
        QTRY_COMPARE_WITH_TIMEOUT(target->Received(), QList<QByteArray>{QByteArray("source blob")}, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Idle(backend.get()), WAIT_MS);
        QCOMPARE(source->mRequests.load(), 1);
        {
            // Taken down in the reverse order, with the source gone before the intruder it points
            // to.
            cSyscallPollLocker lock;
            backend->Unregister();
            target.reset();
            source.reset();
            intruder.reset();
        }
        backend.reset();
    }

    // Last: it gives zone 5 two ways.
    void wayPopup()
    {
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // Zone index 4 gets two ways and the other zones none, so the ways grid below has exactly
        // two items.
        Manager()->setZonesConfig(8, Pairs({}), Ways({{4, 2}}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->zoneChannelBackend(4)->NumberOfXOverWays() == 2 && !Manager()->isBusy(),
                                 WAIT_MS);
        // The name below must not be put back by the unit's recall of the
        // settings it carried across the change.
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        Manager()->zoneChannelBackend(4)->setName(QStringLiteral("Hall"));
        std::unique_ptr<cGridSelectionTabsBackend> tabs(
            Backend()->createZoneWayCopyToGridSelection(4, 1, cCR::CHANNEL_COPY_LIMITER));
        QVERIFY(tabs);
        QCOMPARE(tabs->gridType(), 256 * 5 + 32 * 2 + 3);
        QCOMPARE(tabs->grids()->count(), 2);
        QCOMPARE(tabs->initialTab(), 1);
        cGridSelectionBackend* ways = tabs->grids()->at(1);
        QCOMPARE(ways->title(), QStringLiteral("XOver Ways"));
        QCOMPARE(ways->itemWidth(), 110);
        QCOMPARE(ways->items()->count(), 2);
        QCOMPARE(ways->items()->at(0)->text(), QStringLiteral("5: Hall X1"));
        QVERIFY(ways->items()->at(0)->selectable());
        // Way index 1 is the one that asked, so it cannot be chosen as its own target.
        QVERIFY(!ways->items()->at(1)->selectable());
        // Way index 1 is reported as kind 2 + 1 = 3.
        QCOMPARE(ways->items()->at(1)->param2(), 3);

        // A delay pop-up of an input now has all three tabs.
        tabs.reset(Backend()->createInputCopyFromGridSelection(0, cCR::CHANNEL_COPY_DELAY));
        // The same mode gave two tabs while no zone had ways; now XOver Ways is added.
        QCOMPARE(tabs->grids()->count(), 3);
        QCOMPARE(tabs->initialTab(), 0);

        // A way's limiter copied to the other way.
        const QString from = QStringLiteral("Limiter, XOver Zone 05 Way 02 - 02");
        const QString to = QStringLiteral("Limiter, XOver Zone 05 Way 01 - 02");
        Defaults(to);
        const QByteArray blob = Change(from, 0x1000, {Word(0xF000), Word(0xE000)});
        QVERIFY(!blob.isEmpty());
        // The grid type names way index 1 of zone index 4 as the source; the pair {4, 2} is the
        // same zone's way index 0.
        Backend()->gridItemsChosen(cCR::GridType(-1, 4, 1, cCR::CHANNEL_COPY_LIMITER), {4, 2});
        QTRY_COMPARE_WITH_TIMEOUT(Status(to), blob, WAIT_MS);
    }
};

// Hands over to RunOnStartup, which is given the test class and returns the exit code.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_CopyReset>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_copyreset.moc"
