// "Embedded Scene Recall" on the in-process unit, driven by a probe client
// with ticks posted by the test: the settings command and the status read
// back, statuses that start nothing, the countdown and the recall on this
// unit, workers started from a scene's records and their numbering after
// reaping, and how a target name resolves among the units found on the LAN.

#include "OtherUnitsSupport.h"
#include "ParamWriteWatch.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cMultiUnitFinder.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "scenes/cEmbeddedPatchRecall.h"
#include "scenes/cUnitSceneManager.h"
#include "system/cKVIdentification.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Sent to the "Unit Scene Manager" with a scene number to recall that scene.
constexpr UWORD RECALL = 0x1000;
constexpr UWORD LAST_NO_UNDO_SCENE = 0x1006;

// Polls once before asking whether the builder is busy, since a message still waiting may be what
// gives it work. The cap keeps a stuck builder from hanging the test.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

// High byte first, as scene and delay travel in the messages.
QByteArray Word(int value)
{
    return QByteArray() + char((value >> 8) & 0xFF) + char(value & 0xFF);
}

// Command 256: scene, delay, name with its NUL.
QByteArray Settings(int scene, int delay, const QByteArray& name)
{
    // The NUL is appended as a byte of its own, so even an empty name makes five bytes.
    return Word(scene) + Word(delay) + name + '\0';
}

// A status: version, then the settings.
QByteArray Status(int scene, int delay, const QByteArray& name, int version = 1)
{
    return char(version) + Settings(scene, delay, name);
}

// The number is padded to two digits, so 1 gives "Embedded Scene Recall Worker 01".
QString WorkerName(int number)
{
    return QStringLiteral("Embedded Scene Recall Worker %1").arg(number, 2, 10, QChar('0'));
}

bool Registered(const QString& name)
{
    return gRegistryRouter->FindObjectByName(qPrintable(name)) != nullptr;
}
} // namespace

// Each data row gets a new box, registry and data directory from init(). Tests act through the
// client, move time only with Tick(), and read results from the client's messages, the worker list
// and the log.
class tst_EmbeddedRecall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsReadBack_data();
    void settingsReadBack();
    void statusesThatStartNothing_data();
    void statusesThatStartNothing();
    void delayInTicks_data();
    void delayInTicks();
    void localRecallAfterTheCountdown_data();
    void localRecallAfterTheCountdown();
    void targetConnectionEndingStopsTheRecall();
    void sceneRecordsStartWorkersInOrder();
    void numberingAfterReaping_data();
    void numberingAfterReaping();
    void targetNameAmongFoundUnits_data();
    void targetNameAmongFoundUnits();

private:
    cEmbeddedPatchRecall* Object() const;
    // Delivers from the client to an object and settles.
    void SendTo(const char* object, UWORD method, const QByteArray& payload);
    void Tick();
    QList<QByteArray> Got(UWORD method) const;
    QList<int> Scenes() const;

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mClient;
};

void tst_EmbeddedRecall::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    // Has to come before the first box is built, so that its files go into the temporary
    // directory.
    cFileLocations::SetUnitDataRoot(mData->path());
    cKVBox::SetTCPMIDIPorts(0, 0);
}

// Both data directories are removed first, so that no scene or setting of an earlier row is found
// by the new box.
void tst_EmbeddedRecall::init()
{
    QDir(cFileLocations::DataDirectory()).removeRecursively();
    QDir(cFileLocations::PersistentDataDirectory()).removeRecursively();
    mLogger.reset(new cRecordingLogger());
    mScope.reset(new cRegistryScope(true));
    {
        // The lock covers only the construction and is released at the end of this block, before
        // Settle() starts polling.
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr));
        mClient.reset(new cProbeObject("Embedded Recall Test Client", 16));
    }
    Settle();
    QVERIFY(Object());
    // The client follows the scene manager's last recall without undo.
    const UWORD manager = mBox->GetUnitSceneManager()->GetHandle();
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, manager, 0, mClient->GetHandle(), LAST_NO_UNDO_SCENE,
                                LAST_NO_UNDO_SCENE, 0, 0));
    Settle();
    // Drops what start-up and linking produced, so that Got(), Scenes() and the log checks see
    // only what the test causes.
    mClient->mReceived.clear();
    mLogger->Clear();
}

// Takes down in the reverse order of init(). The registry scope is still alive for the Settle()
// after the box is gone, and the logger goes last.
void tst_EmbeddedRecall::cleanup()
{
    {
        cSyscallPollLocker lock;
        mClient.reset();
        mBox.reset();
    }
    Settle();
    mScope.reset();
    mLogger.reset();
}

// Looked up by name on each call, since the object is replaced with the box for each row. Gives
// null when it is not registered.
cEmbeddedPatchRecall* tst_EmbeddedRecall::Object() const
{
    return dynamic_cast<cEmbeddedPatchRecall*>(gRegistryRouter->FindObjectByName("Embedded Scene Recall"));
}

// A missing target marks the test as failed but returns only from this helper, so the calling test
// goes on to its next line.
void tst_EmbeddedRecall::SendTo(const char* object, UWORD method, const QByteArray& payload)
{
    cNetObject* target = gRegistryRouter->FindObjectByName(object);
    QVERIFY2(target, object);
    gRegistryRouter->PostLocalMessage(Message(target->GetHandle(), mClient->GetHandle(), method, payload));
    Settle();
}

void tst_EmbeddedRecall::Tick()
{
    gRegistryRouter->RegistryTick();
    Settle();
}

// Collects in order of arrival since init() or since the test last emptied the client's list.
QList<QByteArray> tst_EmbeddedRecall::Got(UWORD method) const
{
    QList<QByteArray> out;
    for (const cTBNetMessage& m : mClient->mReceived)
        if (m.mMethod == method)
            out << Payload(m);
    return out;
}

// The scenes the scene manager reported as recalled, in order. This is how a test sees that a
// worker's recall really arrived.
QList<int> tst_EmbeddedRecall::Scenes() const
{
    QList<int> scenes;
    for (const QByteArray& p : Got(LAST_NO_UNDO_SCENE))
        if (p.size() >= 2)
            scenes << ((UBYTE(p[0]) << 8) | UBYTE(p[1]));
    return scenes;
}

// ---------------------------------------------------------------------------

void tst_EmbeddedRecall::settingsReadBack_data()
{
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("trace");

    // The reply reads as version 01, scene 0004, delay 0200 (512), the five letters and the
    // closing NUL.
    QTest::newRow("five letters") << QList<QByteArray>{Settings(4, 512, "ABCDE")}
                                  << QByteArray::fromHex("0100040200414243444500") << QString();
    QTest::newRow("fresh object") << QList<QByteArray>{} << QByteArray::fromHex("010000000000") << QString();
    // 499 is 0x01F3 and 65535 is 0xFFFF. Of the twenty letters A to T only the sixteen up to P are
    // kept, and the NUL follows them.
    QTest::newRow("name cut to 16")
        << QList<QByteArray>{Settings(499, 65535, "ABCDEFGHIJKLMNOPQRST")}
        << QByteArray::fromHex("0101F3FFFF") + "ABCDEFGHIJKLMNOP" + '\0' << QString();
    // The second command must leave nothing of "ABCDE" behind.
    QTest::newRow("empty name") << QList<QByteArray>{Settings(4, 512, "ABCDE"), Settings(1, 2, "")}
                                << QByteArray::fromHex("010001000200") << QString();
    // A refused command leaves the settings as they were.
    QTest::newRow("short") << QList<QByteArray>{Settings(4, 512, "ABCDE"), QByteArray::fromHex("00070008")}
                           << QByteArray::fromHex("0100040200414243444500")
                           << QStringLiteral("Embedded recall settings of 4 bytes refused");
    // Scene 7 and delay 8 are readable here, but the name "AB" has no end. The reply still shows
    // scene 4, so nothing is taken over in part.
    QTest::newRow("name without NUL")
        << QList<QByteArray>{Settings(4, 512, "ABCDE"), QByteArray::fromHex("000700084142")}
        << QByteArray::fromHex("0100040200414243444500")
        << QStringLiteral("Embedded recall of 6 bytes without a terminated unit name refused");
}

void tst_EmbeddedRecall::settingsReadBack()
{
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QByteArray, reply);
    QFETCH(QString, trace);

    for (const QByteArray& command : commands)
        SendTo("Embedded Scene Recall", cEmbeddedPatchRecall::SET_SETTINGS, command);
    // Command 256 is not answered.
    QVERIFY(mClient->mReceived.empty());
    SendTo("Embedded Scene Recall", M_ALL_GET_CURRENT_STORE, QByteArray());
    QCOMPARE(Got(M_REPLY_OK), QList<QByteArray>{reply});
    if (!trace.isEmpty())
        QVERIFY2(mLogger->Contains(trace.toStdString()), qPrintable(trace));
    // Setting the object never starts a recall.
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(0));
}

void tst_EmbeddedRecall::statusesThatStartNothing_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("trace");

    // The in-process unit's own name replaces "<own>".
    QTest::newRow("own name") << Status(3, 0, "<own>") << QString();
    QTest::newRow("unknown unit") << Status(3, 0, "Nowhere") << QString();
    QTest::newRow("version 2") << Status(3, 0, "Local Unit", 2) << QStringLiteral("Mismatched version numbers");
    QTest::newRow("version 0") << Status(3, 0, "Local Unit", 0) << QStringLiteral("Mismatched version numbers");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Empty embedded recall status refused");
    // Version, scene and delay without a name: one byte short of the six that an empty name with
    // its NUL would need.
    QTest::newRow("five bytes") << QByteArray::fromHex("0100030000")
                                << QStringLiteral("Embedded recall status of 5 bytes refused");
    QTest::newRow("name without NUL") << QByteArray::fromHex("0100030000") + "Local Unit"
                                      << QStringLiteral("without a terminated unit name refused");
}

void tst_EmbeddedRecall::statusesThatStartNothing()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, trace);
    // The name is put in here because the row is made before init() has built the box that knows
    // it.
    status.replace("<own>", mBox->GetIdentification()->GetUnitName());
    // With an empty unit name the "own name" row would test an empty target instead.
    QVERIFY(std::strlen(mBox->GetIdentification()->GetUnitName()) > 0);

    // Both recall methods must refuse alike, so each expected trace is counted twice below.
    for (UWORD method : {M_ALL_SET_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED})
        SendTo("Embedded Scene Recall", method, status);
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(0));
    QVERIFY(!Registered(WorkerName(1)));
    if (trace.isEmpty())
        QVERIFY(mLogger->Records().empty());
    else
        QCOMPARE(mLogger->Count(trace.toStdString()), 2);
    // A worker without delay would send on the first tick, so three are enough to expose one
    // started by mistake.
    for (int i = 0; i < 3; ++i)
        Tick();
    QVERIFY(Scenes().isEmpty());
}

void tst_EmbeddedRecall::delayInTicks_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("ticks");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("5") << 5 << 0;
    QTest::newRow("6") << 6 << 1;
    QTest::newRow("255") << 255 << 49;
    QTest::newRow("256") << 256 << 50;
    QTest::newRow("257") << 257 << 50;
    QTest::newRow("65535") << 65535 << 12799;
}

void tst_EmbeddedRecall::delayInTicks()
{
    QFETCH(int, delay);
    QFETCH(int, ticks);
    QCOMPARE(int(cEmbeddedPatchRecallWorker::DelayTicks(UWORD(delay))), ticks);
    // The integer form of the same product.
    QCOMPARE(int(cEmbeddedPatchRecallWorker::DelayTicks(UWORD(delay))), delay * 50 / 256);
}

// The recall goes out on the tick after the countdown, so 0 ticks of delay send on tick 1 and 50
// ticks send on tick 51.
void tst_EmbeddedRecall::localRecallAfterTheCountdown_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("sendingTick");
    QTest::newRow("no delay") << 0 << 1;
    QTest::newRow("one second") << 256 << 51;
}

void tst_EmbeddedRecall::localRecallAfterTheCountdown()
{
    QFETCH(int, delay);
    QFETCH(int, sendingTick);

    SendTo("Embedded Scene Recall", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(7, delay, "Local Unit"));
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(1));
    const cEmbeddedPatchRecallWorker* worker = Object()->Worker(0);
    QVERIFY(worker);
    QCOMPARE(QString::fromLatin1(worker->GetName()), WorkerName(1));
    QCOMPARE(worker->BoxType(), BOX_LOCAL);
    QCOMPARE(worker->Address(), QHostAddress(QHostAddress::LocalHost));
    // The look-up of this unit's "Unit Scene Manager" has been answered.
    QCOMPARE(worker->TargetConnection(), UWORD(0));
    // The status does not become the settings.
    SendTo("Embedded Scene Recall", M_ALL_GET_CURRENT_STORE, QByteArray());
    QCOMPARE(Got(M_REPLY_OK), QList<QByteArray>{QByteArray::fromHex("010000000000")});

    // Checks each tick before the sending one, so that a recall sent too early is reported with
    // its tick number.
    for (int tick = 1; tick < sendingTick; ++tick) {
        Tick();
        QVERIFY2(Scenes().isEmpty(), qPrintable(QString::number(tick)));
    }
    Tick();
    QCOMPARE(Scenes(), QList<int>{7});
    // A worker that has sent is only marked as finished. It keeps its slot until the next tick
    // removes it.
    QVERIFY(Object()->Worker(0)->IsFinished());
    // Reaped on the next tick, and sent only once.
    Tick();
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(0));
    QVERIFY(!Registered(WorkerName(1)));
    for (int i = 0; i < 3; ++i)
        Tick();
    QCOMPARE(Scenes(), QList<int>{7});
}

void tst_EmbeddedRecall::targetConnectionEndingStopsTheRecall()
{
    // The delay of 256 leaves 50 ticks in which the connection can end before the recall is due.
    SendTo("Embedded Scene Recall", M_ALL_SET_CURRENT_STORE, Status(7, 256, "Local Unit"));
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(1));
    cNetObject* worker = gRegistryRouter->FindObjectByName(qPrintable(WorkerName(1)));
    QVERIFY(worker);
    Tick();
    // Another connection ending changes nothing; the target's ends it.
    worker->ConnectionTerminated(5, true);
    QVERIFY(!Object()->Worker(0)->IsFinished());
    // For a target on this unit the connection is 0, so the 5 tried before it belongs to someone
    // else.
    worker->ConnectionTerminated(Object()->Worker(0)->TargetConnection(), true);
    QVERIFY(Object()->Worker(0)->IsFinished());
    QVERIFY(mLogger->Contains("connection to the target ended before the recall"));
    // The recall would have gone out on tick 51, so 60 ticks cover that moment and the removal of
    // the worker.
    for (int i = 0; i < 60; ++i)
        Tick();
    QVERIFY(Scenes().isEmpty());
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(0));
}

// Each add must capture the settings of that moment in the scene's record, as the next round of
// the loop overwrites them. The workers started later show this by holding 10, 11 and 12.
void tst_EmbeddedRecall::sceneRecordsStartWorkersInOrder()
{
    // Three embedded recalls added to scene 1 (0-based), as the editor does:
    // the settings, then the scene manager's request 256.
    const QList<int> targets{10, 11, 12};
    for (int target : targets) {
        SendTo("Embedded Scene Recall", cEmbeddedPatchRecall::SET_SETTINGS, Settings(target, 256, "Local Unit"));
        // The request holds the scene, the object's name with its NUL, and a closing word of 0.
        SendTo("Unit Scene Manager", cSceneManager::M_ADD_OBJECT,
               Word(1) + "Embedded Scene Recall" + '\0' + Word(0));
    }
    // Only the add requests are answered, so three rounds with two messages each give three
    // replies.
    QCOMPARE(Got(M_REPLY_OK).size(), 3);
    QVERIFY(Got(M_REPLY_FAIL).isEmpty());

    SendTo("Unit Scene Manager", RECALL, Word(1));
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(3));
    for (int i = 0; i < 3; ++i) {
        const cEmbeddedPatchRecallWorker* worker = Object()->Worker(size_t(i));
        QVERIFY(worker);
        QCOMPARE(QString::fromLatin1(worker->GetName()), WorkerName(i + 1));
        QCOMPARE(int(worker->Scene()), targets[i]);
        // 256 * 50 / 256 = 50 ticks, with none used yet.
        QCOMPARE(int(worker->RemainingDelay()), 50);
    }
    // Removes the reports made so far, so that Scenes() below lists only what the workers recall.
    mClient->mReceived.clear();
    // The three count down together and all send on tick 51. They must do so in the order of their
    // records, since the last recall decides the final state.
    for (int tick = 0; tick < 51; ++tick)
        Tick();
    QCOMPARE(Scenes(), targets);
}

void tst_EmbeddedRecall::numberingAfterReaping_data()
{
    QTest::addColumn<int>("firstDelay");
    QTest::addColumn<int>("secondDelay");
    QTest::addColumn<int>("slotsLeft");
    QTest::addColumn<int>("nextNumber");
    // The last worker finishes: the list shrinks and its number is free.
    QTest::newRow("second finishes") << 256 << 0 << 1 << 2;
    // The first finishes: its slot stays empty; the next takes 03.
    QTest::newRow("first finishes") << 0 << 256 << 2 << 3;
}

// A new worker takes the number after the last slot. Slots are removed only from the end of the
// list, so an empty one in front is not used again while a later worker is alive.
void tst_EmbeddedRecall::numberingAfterReaping()
{
    QFETCH(int, firstDelay);
    QFETCH(int, secondDelay);
    QFETCH(int, slotsLeft);
    QFETCH(int, nextNumber);

    SendTo("Embedded Scene Recall", M_ALL_SET_CURRENT_STORE, Status(20, firstDelay, "Local Unit"));
    SendTo("Embedded Scene Recall", M_ALL_SET_CURRENT_STORE, Status(21, secondDelay, "Local Unit"));
    QVERIFY(Registered(WorkerName(1)) && Registered(WorkerName(2)));
    Tick(); // the worker without delay sends
    Tick(); // and is reaped
    QCOMPARE(int(Object()->NumberOfWorkerSlots()), slotsLeft);
    SendTo("Embedded Scene Recall", M_ALL_SET_CURRENT_STORE, Status(22, 256, "Local Unit"));
    QVERIFY(Registered(WorkerName(nextNumber)));
    // One slot left gives number 2, and two slots left, the first of them empty, give number 3.
    // The new list is as long as the new number.
    QCOMPARE(int(Object()->NumberOfWorkerSlots()), nextNumber);
    QCOMPARE(Registered(WorkerName(1)), firstDelay != 0);
}

void tst_EmbeddedRecall::targetNameAmongFoundUnits_data()
{
    QTest::addColumn<QStringList>("announcements"); // address, find string, name
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("boxType");
    QTest::addColumn<QString>("address");

    // Another unit announces this unit's name, yet the name still resolves to this unit at
    // 127.0.0.1.
    QTest::newRow("local unit") << QStringList{"127.0.0.2", "Tamarind Find", "Local Unit"} << "Local Unit"
                                << int(BOX_LOCAL) << "127.0.0.1";
    QTest::newRow("found") << QStringList{"127.0.0.2", "Tamarind Find", "UnitB"} << "UnitB" << int(BOX_NETWORK)
                           << "127.0.0.2";
    // The name matches but was announced under the other find string, so it does not count as a
    // target.
    QTest::newRow("other find string only")
        << QStringList{"127.0.0.5", "WC 1 Find", "UnitB"} << "UnitB" << int(BOX_NOT_FOUND) << "";
    // The search must not stop at the first unit with the right name. It goes on to the one that
    // also has the right find string.
    QTest::newRow("second of the name answers")
        << QStringList{"127.0.0.5", "WC 1 Find", "UnitB", "127.0.0.3", "Tamarind Find", "UnitB"} << "UnitB"
        << int(BOX_NETWORK) << "127.0.0.3";
    // "UnitB" is only the beginning of "UnitB2", so a comparison by prefix would wrongly find it.
    QTest::newRow("names compare whole") << QStringList{"127.0.0.2", "Tamarind Find", "UnitB2"} << "UnitB"
                                         << int(BOX_NOT_FOUND) << "";
}

void tst_EmbeddedRecall::targetNameAmongFoundUnits()
{
    QFETCH(QStringList, announcements);
    QFETCH(QString, target);
    QFETCH(int, boxType);
    QFETCH(QString, address);

    cTestUnitFinder finder({"Tamarind Find", "WC 1 Find"});
    QVERIFY(finder.Port() != 0);
    // The list is read in groups of three: address, find string, name. Announce() takes the name
    // before the find string, hence i + 2 before i + 1.
    for (int i = 0; i + 2 < announcements.size(); i += 3) {
        QVERIFY(finder.Announce(announcements[i], announcements[i + 2], announcements[i + 1]));
        // Announcements arrive over the network, so the unit must be known before its name is
        // looked up.
        QVERIFY(finder.WaitForUnit(announcements[i], announcements[i + 2], announcements[i + 1]));
    }

    QHostAddress resolved;
    // The box type is the return value and the address comes back through the second argument,
    // which is compared only when the name was found.
    QCOMPARE(int(Object()->ConvertNameAddrToHostAddr(qPrintable(target), resolved)), boxType);
    if (boxType != BOX_NOT_FOUND)
        QCOMPARE(resolved, QHostAddress(address));

    // A status naming the target starts a worker only when it resolves;
    // the worker seeks the found address.
    SendTo("Embedded Scene Recall", M_ALL_SET_CURRENT_STORE, Status(3, 0, target.toLatin1()));
    QCOMPARE(Object()->NumberOfWorkerSlots(), size_t(boxType == BOX_NOT_FOUND ? 0 : 1));
    if (boxType == BOX_NETWORK) {
        QCOMPARE(Object()->Worker(0)->BoxType(), BOX_NETWORK);
        QCOMPARE(Object()->Worker(0)->Address(), QHostAddress(address));
    }
}

ZRM_TEST_MAIN(tst_EmbeddedRecall)

} // namespace ZRM_TOPIC

#include "tst_embeddedrecall.moc"
