// The expander status manager: device records taken from the link status
// object's parameters, the hooks they call, the queries the router asks,
// and records it must refuse.
#include "TBNetTestSupport.h"
#include "cLariatStatusManager.h"
#include "cSystemBuilder.h"
#include "TestMain.h"

#include <QtTest>

#include <cstring>

namespace ZRM_TOPIC
{

namespace
{
// Writes into the manager's own list, so calls to the parent and the manager's hooks stand in one
// list in the order they happened. mCalls has to be set before the first record change, since it
// is used without a check.
class cRecordingParent : public cLariatStatusManagerParent
{
public:
    // Receives the record as it was before the change: a device that has just appeared gives
    // present=0 here and present=1 in DeviceRecordChanged().
    void DeviceRecordChanging(eLariatLocation, const sLariatDeviceStatus& before) override
    {
        (*mCalls) << QString("parentChanging present=%1").arg(before.mPresent);
    }
    void DeviceRecordChanged(eLariatLocation, const sLariatDeviceStatus& after) override
    {
        (*mCalls) << QString("parentChanged present=%1").arg(after.mPresent);
    }
    QStringList* mCalls = nullptr;
};

// Turns each overridden hook into a text with its name and device position, so a test can compare
// the exact calls and their order.
class cRecordingManager : public cLariatStatusManager
{
public:
    explicit cRecordingManager(cLariatStatusManagerParent* parent, const char* name = "Status Manager Under Test")
        : cLariatStatusManager(parent, LARIAT_LOCATION_TANDEM_PORT, name, 10)
    {
    }
    QStringList mCalls;

protected:
    void Note(const char* what, UBYTE d) { mCalls << QString("%1(%2)").arg(what).arg(d); }
    void InformPresentChanged(UBYTE d) override { Note("present", d); }
    void InformBoardIdChanged(UBYTE d) override { Note("boardId", d); }
    void InformUpdateStateChanged(UBYTE d) override { Note("updateState", d); }
    void InformLockedChanged(UBYTE d) override { Note("locked", d); }
    void InformPSU1GoodChanged(UBYTE d) override { Note("psu1", d); }
    void InformPSU2GoodChanged(UBYTE d) override { Note("psu2", d); }
    void InformLinkAChanged(UBYTE d) override { Note("linkA", d); }
    void InformLinkBChanged(UBYTE d) override { Note("linkB", d); }
    void InformIOCardsChanged(UBYTE d) override { Note("cards", d); }
    void InformThruModeChanged(UBYTE d) override { Note("thru", d); }
    void InformMeActiveChanged(UBYTE d) override { Note("meActive", d); }
    void InformRecordChanging(UBYTE d) override { Note("recordChanging", d); }
    void InformStatusChanged(UBYTE d) override { Note("statusChanged", d); }
};

// A device record as raw bytes, 31 long. Byte 9 is the present flag, 17 the second PSU, 22 onwards
// the card types, 28 and 29 the first input and output port, 30 the product. The other bytes set
// here make the board id, locked, PSU 1 and link A hooks fire on first receipt; fields left at 0
// announce nothing.
struct sRecord {
    UBYTE bytes[cLariatStatusManager::DEVICE_RECORD_LENGTH] = {};
    sRecord(UBYTE product, std::initializer_list<UBYTE> cards, UBYTE firstInput = 0, UBYTE firstOutput = 0)
    {
        bytes[9] = 1;
        bytes[10] = 0x01;
        bytes[15] = 1;
        bytes[16] = 1;
        bytes[18] = 1;
        // Card types start at byte 22, so six fit; a seventh would land on the first input port at
        // 28.
        int i = 0;
        for (UBYTE c : cards)
            bytes[22 + i++] = c;
        bytes[28] = firstInput;
        bytes[29] = firstOutput;
        bytes[30] = product;
    }
};

sAudioSource Tandem(UWORD number)
{
    sAudioSource s;
    s.mSourceType = TANDEM_INPUT_SOURCE;
    s.mSourceNumber = number;
    return s;
}

// Members are built in the order written: the registry before the objects with handles, and the
// parent before the manager that gets its address. They are destroyed the other way round.
struct sFixture {
    sFixture()
    {
        // Runs after all members exist, so the address of the manager's list is valid.
        parent.mCalls = &manager.mCalls;
    }
    // Sends the record to the manager as a parameter message. The method number picks the device:
    // PARAMETER_BASE + 4 is device 4. A smaller length gives a cut record and 0 an empty message;
    // more than DEVICE_RECORD_LENGTH would read past r.bytes.
    void Feed(UBYTE device, const sRecord& r, UWORD length = cLariatStatusManager::DEVICE_RECORD_LENGTH)
    {
        cTBNetMessage m(length);
        if (length)
            std::memcpy(m.GetDataBuffer(), r.bytes, length);
        m.mConnectionId = 0;
        m.mDestination = manager.GetHandle();
        m.mSource = probe.GetHandle();
        m.mMethod = UWORD(cLariatStatusManager::PARAMETER_BASE + device);
        PostAndPoll(m);
    }
    cRegistryScope registry{true};
    cProbeObject probe{"Status Probe"};
    cRecordingParent parent;
    cRecordingManager manager{&parent};
};
} // namespace

class tst_LariatStatus : public QObject
{
    Q_OBJECT
private slots:
    void hooksInOrder();
    void onlyTheChangedFieldIsAnnounced();
    void routerQueries_data();
    void routerQueries();
    void productFamiliesAndCards();
    void badRecordsChangeNothing_data();
    void badRecordsChangeNothing();
    void linksToTheStatusObject();
};

// Fixes the whole sequence for a device that appears: the parent hears first, with the old record,
// then come the manager's hooks, and statusChanged is last, after the parent has seen the new
// record.
void tst_LariatStatus::hooksInOrder()
{
    sFixture f;
    f.Feed(0, sRecord(PRODUCT_RB32, {1, 1, 2, 3}));
    const QStringList expected{"parentChanging present=0", "recordChanging(0)", "present(0)", "boardId(0)",
                               "locked(0)",  "psu1(0)", "linkA(0)", "cards(0)", "parentChanged present=1",
                               "statusChanged(0)"};
    QCOMPARE(f.manager.mCalls, expected);
    const sLariatDeviceStatus& d = f.manager.GetDeviceStatus(0);
    QVERIFY(d.mPresent);
    QCOMPARE(int(d.mProductType), int(PRODUCT_RB32));
    QCOMPARE(int(d.mIOCardTypes[3]), 3);

    f.manager.mCalls.clear();
    // The same bytes differ in nothing from the stored record, so no call is made.
    f.Feed(0, sRecord(PRODUCT_RB32, {1, 1, 2, 3}));
    QVERIFY(f.manager.mCalls.isEmpty());

    // Without a parent the hooks of the record change are skipped too.
    cRecordingManager orphan(nullptr, "Orphan Status Manager");
    orphan.DeviceStatusMessageRecieved(2, sRecord(PRODUCT_RB168, {9, 9}).bytes, 31);
    // Only the pair around the change is missing; the field hooks still come, as present(2) shows.
    QVERIFY(!orphan.mCalls.contains("recordChanging(2)"));
    QVERIFY(!orphan.mCalls.contains("statusChanged(2)"));
    QVERIFY(orphan.mCalls.contains("present(2)"));
}

void tst_LariatStatus::onlyTheChangedFieldIsAnnounced()
{
    sFixture f;
    sRecord r(PRODUCT_RB32, {1, 1, 2, 3});
    f.Feed(4, r);
    f.manager.mCalls.clear();
    // The only byte that differs from the stored record. A PSU change calls its own hook and
    // leaves the parent out.
    r.bytes[17] = 1;
    f.Feed(4, r);
    QCOMPARE(f.manager.mCalls, QStringList{"psu2(4)"});

    // Ports and product type are stored without a call.
    f.manager.mCalls.clear();
    // Moves the first input port from 0 to 64. Nobody is told, so code that depends on the port
    // has to ask the manager again.
    r.bytes[28] = 64;
    f.Feed(4, r);
    QVERIFY(f.manager.mCalls.isEmpty());
    QCOMPARE(int(f.manager.GetDeviceStatus(4).mFirstInputPort), 64);

    // A card change is announced once and goes through the parent.
    r.bytes[23] = 7;
    // Bytes 23 and 24 are the second and third card, 1 and 2 before. present=1 on both sides shows
    // that the parent is also called for a device that was already there.
    r.bytes[24] = 7;
    f.Feed(4, r);
    QCOMPARE(f.manager.mCalls, (QStringList{"parentChanging present=1", "recordChanging(4)", "cards(4)",
                                            "parentChanged present=1", "statusChanged(4)"}));
}

// The inputs per card lead from a source number to its card. With 8 inputs, 9 / 8 gives index 1,
// 17 / 8 index 2 and 25 / 8 index 3, whose types 1, 2 and 3 decide the analogue and digital
// columns.
void tst_LariatStatus::routerQueries_data()
{
    QTest::addColumn<int>("product");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("analogue");
    QTest::addColumn<bool>("digital");
    // RB32 at 0, cards 1, 1, 2, 3 (8 inputs a card).
    QTest::newRow("rb32 first") << int(PRODUCT_RB32) << 0 << true << true << false;
    QTest::newRow("rb32 card 2") << int(PRODUCT_RB32) << 9 << true << true << false;
    QTest::newRow("rb32 line out card") << int(PRODUCT_RB32) << 17 << true << false << false;
    QTest::newRow("rb32 card 4") << int(PRODUCT_RB32) << 25 << true << false << true;
    QTest::newRow("rb32 last") << int(PRODUCT_RB32) << 31 << true << false << true;
    // Four cards of 8 inputs cover 0 to 31, so 32 belongs to no device.
    QTest::newRow("rb32 past end") << int(PRODUCT_RB32) << 32 << false << false << false;
    // Only the number's low byte counts.
    QTest::newRow("rb32 high byte") << int(PRODUCT_RB32) << 0x109 << true << true << false;
    // Connected, yet neither analogue nor digital: a hub has 0 inputs per card, so no card type
    // applies.
    QTest::newRow("hub") << int(PRODUCT_RB_HUB) << 100 << true << false << false;
    QTest::newRow("rb012 no inputs") << int(PRODUCT_RB012) << 0 << false << false << false;
    // The present byte is set in this record as well, but without a product that is not enough to
    // count as connected.
    QTest::newRow("no product") << int(PRODUCT_NONE) << 0 << false << false << false;
}

void tst_LariatStatus::routerQueries()
{
    QFETCH(int, product);
    QFETCH(int, number);
    sFixture f;
    f.Feed(0, sRecord(UBYTE(product), {1, 1, 2, 3}));
    const sAudioSource source = Tandem(UWORD(number));
    QTEST(f.manager.IsDeviceConnected(source), "connected");
    QTEST(f.manager.IsAnalogueInputCard(source), "analogue");
    QTEST(f.manager.IsDigitalInputCard(source), "digital");
    // The cast cuts 0x109 to 9, so the lookup by port number has to agree with the query by
    // source.
    QTEST(f.manager.GetDeviceStatusForInputPortNumber(UBYTE(number)) != nullptr, "connected");

    // A device that leaves connects nothing.
    sRecord gone(UBYTE(product), {1, 1, 2, 3});
    // Product, cards and ports stay as they were, so the present flag alone has to end the
    // connection.
    gone.bytes[9] = 0;
    f.Feed(0, gone);
    QVERIFY(!f.manager.IsDeviceConnected(source));
}

// Feeds one manager step by step with an RB unit, an SB unit and a dual master. The checks in
// between depend on what has been fed so far, so their order matters.
void tst_LariatStatus::productFamiliesAndCards()
{
    sFixture f;
    // RB1608 at outputs 8-15, behind an SB4816 on the secondary hub.
    f.Feed(1, sRecord(PRODUCT_RB168, {9, 9}, 32, 8));
    // A first output of 8 and eight outputs give 8 to 15. The test takes both ends and the first
    // number beyond.
    QVERIFY(f.manager.IsOutputConnected(8));
    QVERIFY(f.manager.IsOutputConnected(15));
    QVERIFY(!f.manager.IsOutputConnected(16));
    // Compares addresses: the lookup returns the manager's own record, not a copy.
    QCOMPARE(f.manager.GetDeviceStatusForOutputPortNumber(9), &f.manager.GetDeviceStatus(1));
    QVERIFY(f.manager.AreAnyLariatDevicesPresent());
    QVERIFY(!f.manager.AreAnyRivetDevicesPresent());
    QVERIFY(!f.manager.GetIsSBPresent());
    // Position 9 is the secondary hub, as the line bay query shows. LARIAT_RB4_PRIMARY has had no
    // record and reads as PRODUCT_NONE.
    f.Feed(9, sRecord(PRODUCT_SB4816, {11, 11, 11, 11}, 64, 64));
    QVERIFY(f.manager.GetIsSBPresent());
    QCOMPARE(int(f.manager.GetLineBayProductType(LARIAT_SECONDARY_HUB)), int(PRODUCT_SB4816));
    QCOMPARE(int(f.manager.GetLineBayProductType(LARIAT_RB4_PRIMARY)), int(PRODUCT_NONE));

    // Dual masters count only at position 0 and belong to neither family.
    QVERIFY(!f.manager.IsDualMasterDevicePresent());
    f.Feed(0, sRecord(PRODUCT_RIVET_DUAL_MASTER, {0xFD}, 200, 200));
    QVERIFY(f.manager.IsDualMasterDevicePresent());
    for (ULONG t : {9u, 10u, 11u})
        QVERIFY(!cLariatStatusManager::IsLariatDevice(t) && !cLariatStatusManager::IsRivetDevice(t));

    // These functions are static and depend on their arguments alone, not on the records fed
    // above. For an SB4816, 4 cards of 12 inputs make 48.
    QCOMPARE(int(cLariatStatusManager::GetNumberOfCards(PRODUCT_LB2412)), 3);
    QCOMPARE(int(cLariatStatusManager::GetNumberOfInputsPerCard(PRODUCT_SB4816)), 12);
    // 0 is a regular answer, so a caller must check it before dividing a port number by it.
    QCOMPARE(int(cLariatStatusManager::GetNumberOfInputsPerCard(PRODUCT_RB_HUB)), 0);
    QCOMPARE(int(cLariatStatusManager::GetNumberOfInputsPerCard(PRODUCT_NONE)), 0);
    QVERIFY(!cLariatStatusManager::HasLocalIO(PRODUCT_RB_HUB));
    QVERIFY(cLariatStatusManager::HasLocalIO(PRODUCT_RIVET_DUAL_MASTER));
    // The result is null for no product and for a number outside the table, so it needs a check
    // before mName is read.
    QVERIFY(!cLariatStatusManager::GetLineBayDevice(PRODUCT_NONE));
    QVERIFY(!cLariatStatusManager::GetLineBayDevice(40));
    QCOMPARE(QString(cLariatStatusManager::GetLineBayDevice(PRODUCT_RB012)->mName), QString("RB-012"));
    // Device ids and device numbers are two numberings that must not be mixed: id 12 is device 10,
    // while device number 12 gives id 0.
    QCOMPARE(int(cLariatStatusManager::GetLariatDeviceFromDeviceID(12)), 10);
    QCOMPARE(int(cLariatStatusManager::GetLariatDeviceIDFromDevice(12)), 0);
    // The same source belongs to the tandem port and not to IO port 1, because its type is
    // TANDEM_INPUT_SOURCE.
    QVERIFY(cLariatStatusManager::IsAudioSourcedFromLariatLocation(LARIAT_LOCATION_TANDEM_PORT, Tandem(3)));
    QVERIFY(!cLariatStatusManager::IsAudioSourcedFromLariatLocation(LARIAT_LOCATION_IO_PORT_1, Tandem(3)));
    QVERIFY(cLariatStatusManager::CardHasDigitalAssistance(CARD_RIVET));
    QVERIFY(!cLariatStatusManager::CardHasDigitalAssistance(CARD_MIC_IN_DLX));
}

// Covers both grounds for refusal. 30 bytes is one short of a full record; products 200 and 13
// come at the right length but are not accepted as products.
void tst_LariatStatus::badRecordsChangeNothing_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("product");
    QTest::newRow("30 bytes") << 30 << int(PRODUCT_RB32);
    QTest::newRow("empty") << 0 << int(PRODUCT_RB32);
    QTest::newRow("product 200") << 31 << 200;
    QTest::newRow("product 13") << 31 << 13;
}

void tst_LariatStatus::badRecordsChangeNothing()
{
    QFETCH(int, length);
    QFETCH(int, product);
    sFixture f;
    f.Feed(3, sRecord(UBYTE(product), {1, 1, 1, 1}), UWORD(length));
    // A refused record must leave no trace: no hook called, no present flag, no product.
    QVERIFY(f.manager.mCalls.isEmpty());
    QVERIFY(!f.manager.GetDeviceStatus(3).mPresent);
    QCOMPARE(int(f.manager.GetDeviceStatus(3).mProductType), int(PRODUCT_NONE));
    // The RB32 rows describe a device that starts at input 0, so source 0 would be connected had
    // the record been taken.
    QVERIFY(!f.manager.IsDeviceConnected(Tandem(0)));
}

void tst_LariatStatus::linksToTheStatusObject()
{
    sFixture f;
    // Only queues link commands with the system builder. The test reads that queue, so no object
    // has to exist at the source path.
    f.manager.CreateAssignments("Unit/SB Net Object");
    const std::vector<sParameterLinkingCommand> queued = gSystemBuilder->GetQueuedCommands();
    QCOMPARE(int(queued.size()), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(QString(queued[size_t(i)].mSourcePath), QString("Unit/SB Net Object"));
        QCOMPARE(QString(queued[size_t(i)].mDestinationPath), QString("Status Manager Under Test"));
        // One link per device position: position 0 takes source parameter 4117 into 0x1000,
        // position 9 takes 4126 into 0x1009.
        QCOMPARE(int(queued[size_t(i)].mSourceParameter), 4117 + i);
        QCOMPARE(int(queued[size_t(i)].mDestinationParameter), 0x1000 + i);
        QVERIFY(queued[size_t(i)].mSync);
        // The links run one way, from the status object to the manager.
        QVERIFY(!queued[size_t(i)].mBidirect);
    }
}

ZRM_TEST_GUILESS_MAIN(tst_LariatStatus)

} // namespace ZRM_TOPIC

#include "tst_lariatstatus.moc"
