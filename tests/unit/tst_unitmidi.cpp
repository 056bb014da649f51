// "MIDI Manager" and "Scene Custom MIDI" in the in-process unit: MIDI
// changes stashed and applied to the real mixer once a tick, the value
// conversions, notes, steps, scenes, the System Exclusive commands with
// their bounds, the reports of non-MIDI changes, and the scene MIDI string
// stored, answered and played into the map on recall. Two stream objects
// stand for TCP MIDI connections, linked both ways on parameters 0 and 1.
#include "ParamWriteWatch.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cAudioCoreDM.h"
#include "audio/cMixer.h"
#include "audio/cMixerDriver.h"
#include "audio/cSourceSelectorController.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "cSoftControlSetting.h"
#include "cSystemBuilder.h"
#include "midi/cSceneCustomMIDI.h"
#include "midi/cUnitMIDIManager.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

using L = QList<QByteArray>;

// Looks the object up by its registered name on each call, so no pointer is kept past the life of
// the box.
cNetObject* Find(const char* name)
{
    return gRegistryRouter->FindObjectByName(name);
}

// Polls until the system builder has finished its queued work. The first poll lets messages
// already posted reach the builder before it is asked whether it is busy, and the last delivers
// what its final step sent. The bound of 20000 rounds keeps a builder that stays busy from hanging
// the test run, and the null check allows calls when there is no builder.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

// High byte first, as word parameters travel in messages: 300 becomes 01 2C.
QByteArray Word(UWORD value)
{
    return QByteArray() + char(value >> 8) + char(value & 0xFF);
}

// The System Exclusive head of our reports and commands.
QByteArray Head()
{
    return Bytes({0xF0, cUnitMIDIManager::MANUFACTURER_ID[0], cUnitMIDIManager::MANUFACTURER_ID[1],
                  cUnitMIDIManager::MANUFACTURER_ID[2], 0x50, 0x12, 0x01, 0x00});
}

// Expected values come from the map's own conversion, so tests that use this check which value
// arrives. The conversion itself is pinned to literal numbers in conversions().
int Cc(int byte)
{
    return cUnitMIDIManager::MIDIByteToCCValue(UBYTE(byte));
}

} // namespace

// All tests share one unit, built in initTestCase, and Qt Test runs the slots in the order
// declared here. State such as the bank, the NRPN numbers, gains and mutes therefore carries over
// from one test to the next. A test that changes the configuration has to put it back.
class tst_UnitMIDI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void gainEntryReachesTheMixerOnTheNextTick();
    void conversions();
    void notes_data();
    void notes();
    void steps();
    void scenes();
    void streamsBehindAWaitingRestAreBounded();
    void sysexTakenOrNot_data();
    void sysexTakenOrNot();
    void sysexCommandsReachTheirTargets();
    void reports();
    void queryAnswersAfterASetOfTheSameTick_data();
    void queryAnswersAfterASetOfTheSameTick();

    void sceneStringStoredAndAnswered();
    void sceneStringRecalled();
    void sceneStringRefusals();

private:
    void Tick();
    // A byte stream from the first client to the map.
    void Stream(const QByteArray& bytes);
    // Sends as the watcher, so a reply to the write lands in mWatcher->mReceived beside the
    // informed values. The scene string tests read their answers there.
    void Write(const char* object, UWORD method, const QByteArray& payload)
    {
        WriteParam(*mWatcher, object, method, payload);
    }
    // Subscribes the watcher to method of object.
    void Watch(const char* object, UWORD method) { WatchParam(*mWatcher, object, method); }
    // The values informed to the watcher on method (words or bytes), oldest
    // first; emptied.
    QList<int> Informed(UWORD method);
    // The byte streams a client received on parameter 0 or 1; emptied.
    L Received(cProbeObject& client);
    // The cast is unchecked and relies on this name being registered by the unit's own map. It is
    // valid only while the box exists.
    cUnitMIDIManager* Map() const { return static_cast<cUnitMIDIManager*>(Find("MIDI Manager")); }
    // The mixer belongs to the box, so the pointer must not be kept beyond cleanupTestCase.
    cMixer* Mixer() const { return mBox->GetAudioCore()->GetMixerDriver()->GetMixer(); }

    // These are declared in the order in which they are created. cleanupTestCase releases the
    // probes first, then the box, then the logger and the registry scope, so the box is still
    // logged and registered while it shuts down.
    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mClient;
    std::unique_ptr<cProbeObject> mClient2;
    std::unique_ptr<cProbeObject> mWatcher;
};

void tst_UnitMIDI::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    // Set before the box is built, so that the unit's files go to the temporary directory from the
    // start.
    cFileLocations::SetUnitDataRoot(mData->path());
    cKVBox::SetTCPMIDIPorts(0, 0);
    mScope.reset(new cRegistryScope(true));
    mLogger.reset(new cRecordingLogger());
    {
        // The inner block releases the lock before Settle begins to poll.
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr, nullptr));
    }
    Settle();
    QVERIFY(Map());
    // The names must match the destination paths of the links made below.
    mClient.reset(new cProbeObject("MIDI Client 01"));
    mClient2.reset(new cProbeObject("MIDI Client 02"));
    mWatcher.reset(new cProbeObject("Watcher"));
    for (const char* client : {"MIDI Client 01", "MIDI Client 02"})
        for (UWORD method : {UWORD(0x1000), UWORD(0x1001)}) {
            // Two clients times two parameters makes four commands. Each joins a parameter of the
            // map to the same parameter number of the client.
            sParameterLinkingCommand command;
            command.SetSourcePath("MIDI Manager");
            command.SetDestinationPath(client);
            command.mSourceParameter = method;
            command.mDestinationParameter = method;
            gSystemBuilder->AddLinkCommandToList(command, true);
        }
    Settle();
    // One entry for each client. This confirms that the links exist before a test relies on
    // relayed streams.
    QCOMPARE(int(Map()->GetNumberOfInformListItems(0x1000)), 2);
}

void tst_UnitMIDI::cleanupTestCase()
{
    // The probes go first, while the objects they are linked to still exist.
    mClient.reset();
    mClient2.reset();
    mWatcher.reset();
    {
        cSyscallPollLocker lock;
        mBox.reset();
    }
    Settle();
    mLogger.reset();
    mScope.reset();
}

// Runs before each test and each data row. Settling comes first so that late messages of the
// previous test arrive before the lists are emptied. Subscriptions made by earlier tests are not
// ended here, which is one reason Informed filters by method.
void tst_UnitMIDI::init()
{
    Settle();
    mClient->mReceived.clear();
    mClient2->mReceived.clear();
    mWatcher->mReceived.clear();
    mLogger->Clear();
}

// Posts the registry's tick by hand, so a test decides when stashed changes are applied and can
// look at the state before that. The second poll delivers what the tick itself sent.
void tst_UnitMIDI::Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
    Poll();
}

// The first client is given as the source, which lets the map leave it out when it relays the
// stream. The bytes arrive as one message, so everything in them is handled in the same tick.
void tst_UnitMIDI::Stream(const QByteArray& bytes)
{
    PostAndPoll(Message(Map()->GetHandle(), mClient->GetHandle(), 0x1000, bytes));
    Poll();
}

// A payload of two bytes or more is read as a word, a shorter one as a byte, so it must hold at
// least one byte. Messages with other methods are kept in their order, which lets a test ask for
// several parameters one after the other.
QList<int> tst_UnitMIDI::Informed(UWORD method)
{
    QList<int> out;
    std::vector<cTBNetMessage> rest;
    for (const cTBNetMessage& m : mWatcher->mReceived) {
        if (m.mMethod == method)
            out << (m.GetLength() >= 2 ? int(m.GetDataBufferUWORD(0)) : int(m.GetDataBufferUBYTE(0)));
        else
            rest.push_back(m);
    }
    mWatcher->mReceived = rest;
    return out;
}

// Unlike Informed, this empties the whole list, including messages of other methods. Tests also
// call it without using the result, to discard reports caused by their own preparation.
L tst_UnitMIDI::Received(cProbeObject& client)
{
    L out;
    for (const cTBNetMessage& m : client.mReceived)
        if (m.mMethod == 0x1000 || m.mMethod == 0x1001)
            out << Payload(m);
    client.mReceived.clear();
    return out;
}

// ---------------------------------------------------------------------------
// The map

void tst_UnitMIDI::gainEntryReachesTheMixerOnTheNextTick()
{
    Watch("Mixer", 0x7005);
    // One status byte serves three controller pairs: 63 05 chooses input 5, 62 17 its gain, and 06
    // 40 enters the value 64.
    Stream(Bytes({0xB0, 0x63, 0x05, 0x62, 0x17, 0x06, 0x40}));
    // The entry is only stashed so far. The mixer must see nothing until the tick.
    QVERIFY(Informed(0x7005).isEmpty());
    Tick();
    QCOMPARE(Informed(0x7005), QList<int>{27962});
    // The parameter is the gain offset by 0x8000, so 27962 is stored as 27962 - 32768 = -4806.
    QCOMPARE(int(Mixer()->GetInputAttributes(5).mGain.mTargetGain), 27962 - 0x8000);

    // Two entries in one tick reach the mixer once, with the second value;
    // the other client gets the stream, the sender no echo.
    Stream(Bytes({0xB0, 0x06, 0x10, 0x06, 0x50}));
    Tick();
    QCOMPARE(Informed(0x7005), QList<int>{Cc(0x50)});
    QVERIFY(Received(*mClient).isEmpty());
    // This stream named no input or parameter and used the numbers kept from the first one. The
    // second client gets both streams byte for byte, including the value 0x10 that never reached
    // the mixer.
    QCOMPARE(Received(*mClient2), (L{Bytes({0xB0, 0x63, 0x05, 0x62, 0x17, 0x06, 0x40}), Bytes({0xB0, 0x06, 0x10, 0x06, 0x50})}));
}

void tst_UnitMIDI::conversions()
{
    // Byte 0 stands apart from the rest: 1 already gives 20596. A straight line from 20480 at 0 to
    // 35328 at 127 gives 27962 at 64, but about 32756 at 105, where exactly 0x8000 is expected.
    // Byte 105 must therefore hit 0x8000, which is a gain of 0.
    const int bytes[][2] = {{0, 0}, {1, 20596}, {64, 27962}, {105, 0x8000}, {127, 35328}};
    for (const auto& b : bytes)
        QCOMPARE(int(cUnitMIDIManager::MIDIByteToCCValue(UBYTE(b[0]))), b[1]);
    // Only word 0 gives byte 0. Any other word up to 20480 is raised to 1, so a small level is not
    // reported as off, and words above 35328 are held at 127.
    const int words[][2] = {{0, 0}, {1, 1}, {20480, 1}, {0x8000, 105}, {35328, 127}, {0xFFFF, 127}};
    for (const auto& w : words)
        QCOMPARE(int(cUnitMIDIManager::CCValueToMIDIByte(UWORD(w[0]))), w[1]);
    // The round trip must return each byte unchanged, otherwise a step or a report would drift. It
    // also shows that no two bytes share a value. Zero is covered by the tables above.
    for (int b = 1; b <= 127; ++b)
        QCOMPARE(int(cUnitMIDIManager::CCValueToMIDIByte(cUnitMIDIManager::MIDIByteToCCValue(UBYTE(b)))), b);
}

void tst_UnitMIDI::notes_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("velocity");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("method"); // the mixer's mute parameter, 0 none
    QTest::addColumn<int>("muted");  // what it is informed, -1 nothing

    // The mute parameter is a base plus the note: 0x7080 for inputs on the first channel, 0x7180
    // for zones on the next, 0x7280 for groups on the third. Note 6 on the first is therefore
    // 0x7086.
    QTest::newRow("velocity 0 is taken, changes nothing") << 0 << 6 << 0 << true << 0x7086 << -1;
    QTest::newRow("velocity 1 unmutes") << 0 << 6 << 1 << true << 0x7086 << 0;
    // The input is already unmuted by the row before, yet the mixer is expected to inform 0 again.
    // A repeated mute state is passed on, not filtered out.
    QTest::newRow("velocity 63 unmutes") << 0 << 6 << 63 << true << 0x7086 << 0;
    QTest::newRow("velocity 64 mutes") << 0 << 6 << 64 << true << 0x7086 << 1;
    QTest::newRow("velocity 127 mutes") << 0 << 6 << 127 << true << 0x7086 << 1;
    QTest::newRow("input 63") << 0 << 63 << 127 << true << 0x70BF << 1;
    QTest::newRow("note 64 on inputs") << 0 << 64 << 127 << false << 0 << -1;
    QTest::newRow("zone Z - 1") << 1 << 51 << 127 << true << 0x7180 + 51 << 1;
    // Zones end at 51, so 52 is the first note refused, as 64 is for inputs and 32 for groups.
    QTest::newRow("zone Z") << 1 << 52 << 127 << false << 0 << -1;
    QTest::newRow("group 31") << 2 << 31 << 100 << true << 0x7280 + 31 << 1;
    QTest::newRow("group 32") << 2 << 32 << 100 << false << 0 << -1;
    QTest::newRow("channel B+3") << 3 << 1 << 100 << false << 0 << -1;
}

void tst_UnitMIDI::notes()
{
    QFETCH(int, channel);
    QFETCH(int, note);
    QFETCH(int, velocity);
    QFETCH(bool, taken);
    QFETCH(int, method);
    QFETCH(int, muted);

    // Rows with method 0 are refused notes. They have no parameter to watch and check the return
    // value alone.
    if (method)
        Watch("Mixer", UWORD(method));
    // Calls the map directly, past the stream parser, because the parser does not show whether a
    // note was taken.
    QCOMPARE(Map()->ProcessNoteOn(UBYTE(channel), UBYTE(note), UBYTE(velocity)), taken);
    Tick();
    if (method)
        QCOMPARE(Informed(UWORD(method)), muted < 0 ? QList<int>{} : QList<int>{muted});

    // A note off is never taken, whatever it addresses.
    QVERIFY(!Map()->ProcessNoteOff(UBYTE(channel), UBYTE(note), UBYTE(velocity)));
}

void tst_UnitMIDI::steps()
{
    // Parameter 0x17 enters a level and 0x20 makes a step, where 0x7F goes up and 0x3F goes down.
    // Each input first gets its end value and is then pushed past it within the same tick, so the
    // step must work on the stashed level.
    Watch("Mixer", 0x7007);
    Watch("Mixer", 0x7008);
    // 63 at 0 stays 0; 127 at 127 stays 127.
    Stream(Bytes({0xB0, 0x63, 0x07, 0x62, 0x17, 0x06, 0x00, 0x62, 0x20, 0x06, 0x3F,
                  0xB0, 0x63, 0x08, 0x62, 0x17, 0x06, 0x7F, 0x62, 0x20, 0x06, 0x7F}));
    Tick();
    QCOMPARE(Informed(0x7007), QList<int>{0});
    QCOMPARE(Informed(0x7008), QList<int>{35328});
    // Other values are no step; the fine data entry is taken and ignored.
    QVERIFY(!Map()->ProcessControlChange(0, 6, 64, true));
    QVERIFY(Map()->ProcessControlChange(0, 38, 5, true));
    // Controller 7 is none that the map handles.
    QVERIFY(!Map()->ProcessControlChange(0, 7, 5, true));
    // The port and the streams keep their own NRPN numbers.
    QVERIFY(Map()->ProcessControlChange(0, 99, 9, false));
    QVERIFY(Map()->ProcessControlChange(0, 98, 0x17, false));
    // The last argument selects which NRPN numbers are used. Here 0x30 replaces the streams'
    // parameter only. The entry of 64 is then refused with true, while with false the pair 9 and
    // 0x17 still stands and the same entry is taken as a gain.
    QVERIFY(Map()->ProcessControlChange(0, 98, 0x30, true));
    QVERIFY(!Map()->ProcessControlChange(0, 6, 64, true));
    QVERIFY(Map()->ProcessControlChange(0, 6, 64, false));
    // Applies the entry just taken, so that it does not stay stashed into the checks below.
    Tick();

    // A step on input 5 of the stereo pair 4/5 moves input 4, and the mixer
    // sets the pair.
    Write("Mixer Configuration", 0x1003, QByteArray(1, 1));
    // Waits for the pairing to be complete before gains are sent to either half.
    Settle();
    Watch("Mixer", 0x7004);
    Stream(Bytes({0xB0, 0x63, 0x04, 0x62, 0x17, 0x06, 0x40}));
    Tick();
    QCOMPARE(Informed(0x7004), QList<int>{Cc(0x40)});
    Stream(Bytes({0xB0, 0x63, 0x05, 0x62, 0x20, 0x06, 0x7F}));
    Tick();
    // Input 4 stood at 0x40, so one step up sent to input 5 must show as 0x41 on input 4.
    QCOMPARE(Informed(0x7004), QList<int>{Cc(0x41)});
    QCOMPARE(int(Mixer()->GetInputAttributes(5).mGain.mTargetGain), Cc(0x41) - 0x8000);
    // Undoes the pairing, because later tests treat input 5 as a single channel.
    Write("Mixer Configuration", 0x1003, QByteArray(1, 0));
    Settle();
}

void tst_UnitMIDI::scenes()
{
    // Parameter 0x1002 carries the scene number, which is bank * 128 + program: 3 * 128 + 116 =
    // 500. The watcher gets it without a tick.
    Watch("MIDI Manager", 0x1002);
    // Bank 3, program 116: scene 500, passed on; 117 makes 501, dropped.
    Stream(Bytes({0xB0, 0x00, 0x03, 0xC0, 0x74}));
    QCOMPARE(Informed(0x1002), QList<int>{500});
    // No bank select this time, so bank 3 still counts and the result is 501.
    Stream(Bytes({0xC0, 0x75}));
    QVERIFY(Informed(0x1002).isEmpty());
    // Bank 4 is not taken and leaves bank 3; a program change on B+1 is
    // never offered.
    QVERIFY(!Map()->ProcessControlChange(0, 0, 4, true));
    Stream(Bytes({0xB0, 0x00, 0x04, 0xC0, 0x10, 0xC1, 0x11}));
    // Gives 400. Had bank 4 been accepted it would be 528, which is past the limit, and nothing
    // would have been informed.
    QCOMPARE(Informed(0x1002), QList<int>{3 * 128 + 0x10});
    // A recall made by MIDI is not reported back.
    QVERIFY(Received(*mClient).isEmpty());

    // A recall from elsewhere is reported as bank select and program change.
    Received(*mClient2);
    Write("MIDI Manager", 0x1002, Word(300));
    // 300 is 2 * 128 + 44, hence bank 2 and program 0x2C. The two parts arrive as separate
    // messages, bank first.
    QCOMPARE(Received(*mClient), (L{Bytes({0xB0, 0x00, 0x02}), Bytes({0xC0, 0x2C})}));
    // A recall from elsewhere also moves the map's own bank, so a program change that follows by
    // MIDI counts from there.
    QCOMPARE(int(Map()->GetCurrentBank()), 2);
    // A scene above 500 is not reported, and neither is a payload too short to hold a word.
    Write("MIDI Manager", 0x1002, Word(501));
    QVERIFY(Received(*mClient).isEmpty());
    Write("MIDI Manager", 0x1002, QByteArray(1, 1));
    QVERIFY(Received(*mClient).isEmpty());
    // Returns to bank 0, since the next test sends a program change without a bank select.
    Stream(Bytes({0xB0, 0x00, 0x00}));
}

// While the rest of a stream waits behind its program change's recall
// (its turn still queued: the streams here are delivered at once), the
// streams that come wait behind it up to a bound; one past it is dropped,
// and told once.
void tst_UnitMIDI::streamsBehindAWaitingRestAreBounded()
{
    // Large, to reach the bound with few messages, but still within the 65535 that a 16-bit length
    // can hold.
    constexpr int STREAM = 60000;
    const auto deliver = [this](const QByteArray& bytes) {
        // Delivers at once without polling. PostAndPoll would let the recall finish in between,
        // and nothing would be left waiting.
        cTBNetMessage m = Message(Map()->GetHandle(), mClient->GetHandle(), 0x1000, bytes);
        gRegistryRouter->SendLocalMessage(m);
    };
    // 0xFE is MIDI active sensing, a single-byte message that changes no level. It serves as
    // padding that fills the queue without side effects.
    const QByteArray sensing(STREAM, char(0xFE));
    Watch("Mixer", 0x7005);
    Watch("Mixer", 0x7006);
    // The program change starts the recall, and the gain for input 5 behind it becomes the waiting
    // rest.
    deliver(Bytes({0xC0, 0x07, 0xB0, 0x63, 0x05, 0x62, 0x17, 0x06, 0x40}));
    // The division rounds down, so these streams alone stay within the bound. What remains of it
    // is less than one stream, and the next of the same size cannot fit.
    for (size_t i = 0; i < cMIDIManager::WAITING_BYTES_BOUND / STREAM; ++i)
        deliver(sensing);
    // The stream past the bound starts with a gain for input 6, so if it were played after all,
    // 0x7006 would show it.
    const QByteArray past = Bytes({0xB0, 0x63, 0x06, 0x62, 0x17, 0x06, 0x20});
    for (int i = 0; i < 2; ++i)
        deliver(past + sensing.left(STREAM - past.size()));
    Settle();
    Tick();
    // Two streams were dropped, but the log holds a single line.
    QCOMPARE(mLogger->Count("dropped"), 1);
    // Dropping later streams must not cost the rest that was already waiting.
    QCOMPARE(Informed(0x7005), QList<int>{27962});
    QVERIFY(Informed(0x7006).isEmpty());
}

void tst_UnitMIDI::sysexTakenOrNot_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("taken");

    const QByteArray head = Head();
    // Channel byte, command, arguments: each taken whole and refused one
    // byte short.
    const struct {
        const char* mName;
        QByteArray mBody;
    } commands[] = {
        {"mute query", Bytes({0, 1, 9, 3})},
        {"mute query, high bits of the kind ignored", Bytes({0, 1, 0x19, 3})},
        {"gain query", Bytes({1, 1, 11, 0x17, 3})},
        {"send query", Bytes({0, 1, 15, 2, 3, 1, 2})},
        {"zone send query", Bytes({1, 1, 15, 3, 3, 1, 2})},
        {"send level", Bytes({0, 2, 3, 1, 2, 64})},
        {"zone send level", Bytes({1, 2, 3, 1, 2, 64})},
        {"send mute", Bytes({0, 3, 3, 1, 2, 127})},
        {"send step", Bytes({0, 4, 3, 1, 2, 127})},
        {"playback on channel 2, no effect", Bytes({0, 6, 2, 5})},
        {"soft control", Bytes({0, 7, 4})},
        {"source select", Bytes({0, 8, 63, 0})},
    };
    // Every body gives two rows. The second drops the last argument but keeps the closing F7, so
    // the command must notice that its data ends early and must not take F7 for an argument.
    for (const auto& c : commands) {
        QTest::newRow(c.mName) << head + c.mBody + Bytes({0xF7}) << true;
        QTest::newRow(qPrintable(QString("%1, one byte short").arg(c.mName)))
            << head + c.mBody.left(c.mBody.size() - 1) + Bytes({0xF7}) << false;
    }
    QTest::newRow("channel byte B+3") << head + Bytes({3, 2, 3, 1, 2, 64, 0xF7}) << false;
    QTest::newRow("command 5") << head + Bytes({0, 5, 3, 1, 2, 64, 0xF7}) << false;
    QTest::newRow("command 9") << head + Bytes({0, 9, 0xF7}) << false;
    QTest::newRow("send level to zone Z") << head + Bytes({0, 2, 3, 1, 52, 64, 0xF7}) << false;
    // The fourth body byte names the channel of the destination, and only 1 is accepted there.
    QTest::newRow("send level to a channel other than B+1") << head + Bytes({0, 2, 3, 0, 2, 64, 0xF7}) << false;
    QTest::newRow("group send level") << head + Bytes({2, 2, 3, 1, 2, 64, 0xF7}) << false;
    QTest::newRow("send step of another value") << head + Bytes({0, 4, 3, 1, 2, 64, 0xF7}) << false;
    // The selector number counts from 0, so 63, used in the table above, is the last one.
    QTest::newRow("source selector 64") << head + Bytes({0, 8, 64, 0, 0xF7}) << false;
    QTest::newRow("gain query of another parameter") << head + Bytes({0, 1, 11, 0x18, 3, 0xF7}) << false;
    QTest::newRow("mute query of zone Z") << head + Bytes({1, 1, 9, 52, 0xF7}) << false;
    // Apart from the manufacturer bytes this is the soft control message from the table, so the
    // identity alone must cause the refusal.
    QTest::newRow("another manufacturer") << Bytes({0xF0, 0x7D, 0x00, 0x00, 0x50, 0x12, 0x01, 0x00, 0, 7, 4, 0xF7})
                                           << false;
    // The message ends right after the channel byte.
    QTest::newRow("no command") << head + Bytes({0, 0xF7}) << false;
}

void tst_UnitMIDI::sysexTakenOrNot()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, taken);
    // Exactly as long as the message, so that a read past it is a read past
    // the payload.
    const cTBNetMessage m = Message(0, 0, 0x1000, message);
    int position = 0;
    const cMIDIManager::eSysexResult result = Map()->ProcessSystemExclusive(m, position);
    QCOMPARE(int(result), int(taken ? cMIDIManager::SYSEX_TAKEN : cMIDIManager::SYSEX_NOT_TAKEN));
    // Whether taken or refused, the message must be consumed up to and including F7. Otherwise the
    // caller would go on reading MIDI in the middle of it.
    QCOMPARE(position, message.size());
    // Applies the levels that the taken rows stashed, so that they do not spill into the next row
    // or test.
    Tick();
}

void tst_UnitMIDI::sysexCommandsReachTheirTargets()
{
    const QByteArray head = Head();
    // A crosspoint parameter is base + source * 64 + destination, here 0x2000 + 640 + 3 = 0x2283.
    // Mutes use the same layout from 0x4000, and the zones' sends have it in a mixer object of
    // their own.
    const UWORD send = UWORD(0x2000 + 10 * 64 + 3);
    const UWORD sendMute = UWORD(0x4000 + 10 * 64 + 3);
    const UWORD zoneSend = UWORD(0x2000 + 4 * 64 + 5);
    Watch("Mixer", send);
    Watch("Mixer", sendMute);
    Watch("Mix Mixer", zoneSend);

    // Two levels in one tick reach the mixer once, with the second.
    Stream(head + Bytes({0, 2, 10, 1, 3, 64, 0xF7}) + head + Bytes({0, 2, 10, 1, 3, 70, 0xF7})
           + head + Bytes({0, 3, 10, 1, 3, 100, 0xF7}) + head + Bytes({1, 2, 4, 1, 5, 90, 0xF7}));
    QVERIFY(Informed(send).isEmpty());
    Tick();
    // The first level, 64, was replaced while stashed and is never informed.
    QCOMPARE(Informed(send), QList<int>{Cc(70)});
    QCOMPARE(Informed(sendMute), QList<int>{1});
    QCOMPARE(Informed(zoneSend), QList<int>{Cc(90)});
    Stream(head + Bytes({0, 4, 10, 1, 3, 127, 0xF7}) + head + Bytes({1, 4, 4, 1, 5, 63, 0xF7}));
    Tick();
    // The steps start from the levels just applied: 70 goes up to 71 for the input, and 90 goes
    // down to 89 for the zone.
    QCOMPARE(Informed(send), QList<int>{Cc(71)});
    QCOMPARE(Informed(zoneSend), QList<int>{Cc(89)});

    // The soft control reaches its manager with its number: soft control 5
    // mutes input 13.
    cSoftControlSetting mute;
    // Index 12 is input 13, whose mute parameter is 0x7080 + 12 = 0x708C.
    mute.SetMuteData(cSoftControlSetting::INPUT_MUTE, {12, 0, cSoftControlSetting::SET_MUTE_ON, false});
    cTBNetMessage packed;
    mute.SetLengthAndPackMessage(packed);
    // Unmuted first, so that the soft control has a visible change to make.
    Write("Mixer", 0x708C, QByteArray(1, 0));
    // The setting of soft control 5 is parameter 0x1000 + 5 of its manager.
    Write("MIDI Soft Control Manager", 0x1005, Payload(packed));
    Settle();
    Watch("Mixer", 0x708C);
    Stream(head + Bytes({2, 7, 5, 0xF7}));
    // No tick comes before this: a soft control acts at once and is not stashed with the levels.
    QCOMPARE(Informed(0x708C), QList<int>{1});
    Write("MIDI Soft Control Manager", 0x1005, QByteArray(1, 0));
    Settle();

    // A source selector with two entries selects the second and reports it.
    QByteArray list(80, 0);
    // Two entries, four bytes apart, with the input in the last byte of each.
    list[0] = 1;
    list[3] = 2; // input 2
    list[4] = 1;
    list[7] = 3; // input 3
    Write("Source Select Controller 01", 4096, list);
    // Discards whatever the new list made the map report, so that only the effects of the
    // selection are examined.
    Received(*mClient);
    Stream(head + Bytes({0, 8, 0, 1, 0xF7}));
    // Index 0 is the selector registered as number 01, the same one the message addresses with 0.
    cSourceSelectorController* selector = mBox->GetAudioCore()->GetSourceSelector(0);
    QCOMPARE(int(selector->GetSelectedSource()), 1);
    // The report carries at most 16 bytes of the name.
    const QByteArray name = QByteArray(selector->GetEntryName(1)).left(16);
    // Among the reports of the levels the selector moves: head, channel
    // byte, command, selector, source, colour, name, F7.
    L reports;
    for (const QByteArray& r : Received(*mClient))
        if (r.startsWith(head + Bytes({0, 8})))
            reports << r;
    QCOMPARE(reports.size(), 1);
    // Eight bytes of head, four for channel, command, selector and source, one for the colour and
    // one for F7 make 14, plus the name.
    QCOMPARE(reports[0].size(), 14 + name.size());
    QCOMPARE(reports[0].left(12), head + Bytes({0, 8, 0, 1}));
    // Starts at 13 to step over the colour at 12, whose value is not checked.
    QCOMPARE(reports[0].mid(13), name + Bytes({0xF7}));
}

void tst_UnitMIDI::reports()
{
    const QByteArray head = Head();
    Write("Mixer", 0x7005, Word(0x8000));
    // 0x8000 converts to byte 105, which is 0x69. The change came from neither client, so both are
    // told.
    QCOMPARE(Received(*mClient), (L{Bytes({0xB0, 0x63, 0x05, 0x62, 0x17, 0x06, 0x69})}));
    QCOMPARE(Received(*mClient2), (L{Bytes({0xB0, 0x63, 0x05, 0x62, 0x17, 0x06, 0x69})}));
    Write("Mixer", 0x7085, QByteArray(1, 1));
    // A mute is reported as a note on with velocity 7F, followed under the same status byte by
    // velocity 0 for the same note. An unmute uses 3F. The closing 0 changes nothing when played
    // back, as notes() shows.
    QCOMPARE(Received(*mClient), (L{Bytes({0x90, 0x05, 0x7F, 0x05, 0x00})}));
    Write("Mixer", 0x7085, QByteArray(1, 0));
    QCOMPARE(Received(*mClient), (L{Bytes({0x90, 0x05, 0x3F, 0x05, 0x00})}));
    Write("Mixer", UWORD(0x2000 + 5 * 64 + 2), Word(GainToUWORD(-512)));
    const QList<QByteArray> crosspoint = Received(*mClient);
    // A send is reported in the form of the command that sets it, so a client can return the bytes
    // unchanged to restore the level.
    QCOMPARE(crosspoint, (L{head + Bytes({0, 2, 5, 1, 2, cUnitMIDIManager::CCValueToMIDIByte(GainToUWORD(-512)), 0xF7})}));
    // Eight bytes of head, six of body and F7.
    QCOMPARE(crosspoint[0].size(), 15);

    // A query is answered by the ordinary report.
    Stream(Bytes({0xB0, 0x63, 0x09, 0x62, 0x17, 0x06, 0x40}));
    // The gain is applied before it is asked for. Query and set within one tick are the subject of
    // the next test.
    Tick();
    Stream(head + Bytes({0, 1, 11, 0x17, 9, 0xF7}) + head + Bytes({2, 1, 9, 4, 0xF7}));
    // The answers come in the order of the queries. Group 4 has not been muted, so it answers 3F.
    QCOMPARE(Received(*mClient), (L{Bytes({0xB0, 0x63, 0x09, 0x62, 0x17, 0x06, 0x40}),
                                    Bytes({0x92, 0x04, 0x3F, 0x04, 0x00})}));
}

void tst_UnitMIDI::queryAnswersAfterASetOfTheSameTick_data()
{
    const QByteArray head = Head();
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("applied");
    QTest::addColumn<QByteArray>("answer");
    // The answer to a gain query has the same bytes as the command that set it, which is why the
    // rows below use each set as its own expected answer. The values 0x33 to 0x37 differ so that
    // one row cannot pass on another's level.
    const QByteArray inputGain = Bytes({0xB0, 0x63, 11, 0x62, 0x17, 0x06, 0x33});
    const QByteArray zoneGain = Bytes({0xB1, 0x63, 2, 0x62, 0x17, 0x06, 0x34});
    const QByteArray groupGain = Bytes({0xB2, 0x63, 6, 0x62, 0x17, 0x06, 0x35});
    const QByteArray inputSend = head + Bytes({0, 2, 11, 1, 2, 0x36, 0xF7});
    const QByteArray zoneSend = head + Bytes({1, 2, 2, 1, 3, 0x37, 0xF7});
    // Main gains are a base plus the index: 0x7000 + 11 for the input, 0x7100 + 2 for the zone and
    // 0x7240 + 6 for the group.
    QTest::newRow("input main gain") << inputGain << head + Bytes({0, 1, 11, 0x17, 11, 0xF7}) << "Mixer" << 0x700B
                                     << Cc(0x33) << inputGain;
    QTest::newRow("zone main gain") << zoneGain << head + Bytes({1, 1, 11, 0x17, 2, 0xF7}) << "Mixer" << 0x7102
                                    << Cc(0x34) << zoneGain;
    QTest::newRow("group gain") << groupGain << head + Bytes({2, 1, 11, 0x17, 6, 0xF7}) << "Mixer" << 0x7246
                                << Cc(0x35) << groupGain;
    QTest::newRow("input send gain") << inputSend << head + Bytes({0, 1, 15, 2, 11, 1, 2, 0xF7}) << "Mixer"
                                     << 0x2000 + 11 * 64 + 2 << Cc(0x36) << inputSend;
    QTest::newRow("zone send gain") << zoneSend << head + Bytes({1, 1, 15, 2, 2, 1, 3, 0xF7}) << "Mix Mixer"
                                    << 0x2000 + 2 * 64 + 3 << Cc(0x37) << zoneSend;
    // The mute is the exception: its answer carries the closing velocity 0 that the set did not
    // have.
    QTest::newRow("input mute") << Bytes({0x90, 11, 0x7F}) << head + Bytes({0, 1, 9, 11, 0xF7}) << "Mixer"
                                << 0x708B << 1 << Bytes({0x90, 11, 0x7F, 11, 0x00});
}

void tst_UnitMIDI::queryAnswersAfterASetOfTheSameTick()
{
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, query);
    QFETCH(QString, object);
    QFETCH(int, method);
    QFETCH(int, applied);
    QFETCH(QByteArray, answer);
    Watch(object.toLatin1().constData(), UWORD(method));
    // One stream message: the set and the query reach the map in one tick.
    Stream(set + query);
    Tick();
    // Applied once: the query must neither lose the stashed value nor send it to the mixer a
    // second time.
    QCOMPARE(Informed(UWORD(method)), QList<int>{applied});
    // One answer, holding the new value. An answer taken from the mixer before the stash was
    // applied would still show the old one.
    QCOMPARE(Received(*mClient), L{answer});
}

// ---------------------------------------------------------------------------
// The scene MIDI string

void tst_UnitMIDI::sceneStringStoredAndAnswered()
{
    cNetObject* scene = Find("Scene Custom MIDI");
    QVERIFY(scene);
    // The first byte is the length of the MIDI data that follows.
    Write("Scene Custom MIDI", 0x100, Bytes({3, 0x90, 0x03, 0x7F}));
    Tick();
    // Storing a string does not play it. Only a recall does.
    QVERIFY(Received(*mClient).isEmpty());
    // Removes anything the write itself sent back, so that the count below covers the answer to
    // the query alone.
    mWatcher->mReceived.clear();
    Write("Scene Custom MIDI", M_ALL_GET_CURRENT_STORE, QByteArray());
    QCOMPARE(int(mWatcher->mReceived.size()), 1);
    QCOMPARE(mWatcher->mReceived[0].mMethod, UWORD(M_REPLY_OK));
    // The stored form puts a version byte, 1, ahead of the length and the data.
    QCOMPARE(Payload(mWatcher->mReceived[0]), Bytes({1, 3, 0x90, 0x03, 0x7F}));
}

void tst_UnitMIDI::sceneStringRecalled()
{
    // Unmutes input 3 so that the recall has something to change. The reports this causes are
    // discarded before the recall.
    Write("Mixer", 0x7083, QByteArray(1, 0));
    Watch("Mixer", 0x7083);
    Received(*mClient);
    Received(*mClient2);
    // A recall plays the string into the map, which mutes input 3 on its
    // tick and relays the bytes to every stream object; again on every
    // recall.
    for (UWORD method : {UWORD(M_ALL_SET_CURRENT_STORE), UWORD(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED)}) {
        Write("Scene Custom MIDI", method, Bytes({1, 3, 0x90, 0x03, 0x7F}));
        Tick();
        // On the second pass the input is already muted, and the mute is informed again all the
        // same.
        QCOMPARE(Informed(0x7083), QList<int>{1});
        // The string comes from no client, so neither is left out of the relay, unlike with
        // Stream.
        QCOMPARE(Received(*mClient), (L{Bytes({0x90, 0x03, 0x7F})}));
        QCOMPARE(Received(*mClient2), (L{Bytes({0x90, 0x03, 0x7F})}));
    }
    // Version 1 with length 0 is a valid empty string, and recalling it plays nothing.
    Write("Scene Custom MIDI", M_ALL_SET_CURRENT_STORE, Bytes({1, 0}));
    Tick();
    QVERIFY(Received(*mClient).isEmpty());
    QVERIFY(Informed(0x7083).isEmpty());
}

void tst_UnitMIDI::sceneStringRefusals()
{
    // Asks the object for its current store and returns the payload of the last reply, or an empty
    // array when none came. The watcher's list is emptied first, so older replies cannot be
    // mistaken for the answer.
    const auto stored = [this]() {
        mWatcher->mReceived.clear();
        Write("Scene Custom MIDI", M_ALL_GET_CURRENT_STORE, QByteArray());
        return mWatcher->mReceived.empty() ? QByteArray() : Payload(mWatcher->mReceived.back());
    };
    Write("Scene Custom MIDI", 0x100, Bytes({2, 0xC0, 0x01}));
    // Every refusal below must leave exactly this string in place.
    const QByteArray kept = Bytes({1, 2, 0xC0, 0x01});
    QCOMPARE(stored(), kept);

    Write("Scene Custom MIDI", M_ALL_SET_CURRENT_STORE, Bytes({2, 1, 0x90}));
    QVERIFY(mLogger->Contains("Mismatched version numbers: 2"));
    QCOMPARE(stored(), kept);

    mLogger->Clear();
    // One byte over the limit of 49. The data is complete, so the length alone causes the refusal.
    Write("Scene Custom MIDI", 0x100, QByteArray(1, 50) + QByteArray(50, 0x01));
    QVERIFY(mLogger->Contains("Length 50 greater max allowed MIDI string length"));
    QCOMPARE(stored(), kept);
    // The same limit must hold on the recall path, which has the version byte in front.
    Write("Scene Custom MIDI", M_ALL_SET_CURRENT_STORE, Bytes({1, 50}) + QByteArray(50, 0x01));
    QCOMPARE(stored(), kept);
    // Shorter than its header and length, or empty.
    Write("Scene Custom MIDI", M_ALL_SET_CURRENT_STORE, Bytes({1, 4, 0x90, 0x03}));
    // Announces three bytes but carries one, so copying by the announced length would read past
    // the payload.
    Write("Scene Custom MIDI", 0x100, Bytes({3, 0x90}));
    Write("Scene Custom MIDI", 0x100, QByteArray());
    Write("Scene Custom MIDI", M_ALL_SET_CURRENT_STORE, QByteArray());
    QCOMPARE(stored(), kept);
    Tick();
    // None of the refused recalls may have played a part of its data to the clients.
    QVERIFY(Received(*mClient).isEmpty());

    // The longest string is taken.
    Write("Scene Custom MIDI", 0x100, QByteArray(1, 49) + QByteArray(49, 0x01));
    // 49 is accepted and replaces the kept string, which also shows that the object still works
    // after the refusals.
    QCOMPARE(stored(), Bytes({1, 49}) + QByteArray(49, 0x01));
}

ZRM_TEST_GUILESS_MAIN(tst_UnitMIDI)

} // namespace ZRM_TOPIC

#include "tst_unitmidi.moc"
