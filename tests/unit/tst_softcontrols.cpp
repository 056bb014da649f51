// Soft controls and soft LEDs on the in-process unit: the factory, mutes,
// scene recall, MIDI strings, level steps and ramps, playback, paging and
// level sensing, then the unit's three owners ("GPIO Manager", "MIDI Soft
// Control Manager", "level Sensing Soft Switch Manager") with their
// settings, status and recall filters. Ticks and meter updates are posted
// by hand; a probe stands for the owner of directly made soft LEDs.
#include "ParamWriteWatch.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cMeteringRepeaterBase.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cGPIOManager.h"
#include "controllers/cLevelSensingSoftSwitches.h"
#include "controllers/cLevelSoftControl.h"
#include "controllers/cMIDISoftControlManager.h"
#include "controllers/cUnitSoftControlSetting.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Exercises soft controls and soft LEDs against one cKVBox that initTestCase builds and all tests
// share, so mutes, levels and settings written by one test remain for the next unless it restores
// them. Input goes in through Write, Press and Tick. Two probes collect the results: the watcher
// gets the parameters a test subscribed to, the owner probe gets LED colours. Informed,
// InformedPayloads and Colours take matching messages out of the probes, so a check sees what
// arrived since the previous one. Registering the enum here lets it be a test data column.
Q_DECLARE_METATYPE(cSoftControlSetting::eSoftControlFunction)

namespace {

using tFunction = cSoftControlSetting::eSoftControlFunction;

// Returns null for a name that is not registered, as midiBankSettingsAndStatus relies on. Callers
// cast the result with static_cast, so nothing checks that the name belongs to the class they
// expect.
cNetObject* Find(const char* name)
{
    return gRegistryRouter->FindObjectByName(name);
}

// Polls until the system builder is idle, at most 20000 times so that a test cannot hang here. The
// last poll hands over messages that the finishing work left queued.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

// The payload serves as a parameter write, as one record inside a status, and as the expected
// value of a comparison.
QByteArray Packed(const cSoftControlSetting& setting)
{
    cTBNetMessage m;
    setting.SetLengthAndPackMessage(m);
    return Payload(m);
}

QByteArray Word(UWORD value)
{
    return QByteArray() + char(value >> 8) + char(value & 0xFF);
}

// Type 0 toggles, 1 sets and 2 clears the mute, as the rows of muteSwitch_data show. The second
// channel matters for the crosspoint functions, where it is the destination zone.
cUnitSoftControlSetting Mute(tFunction function, int type, int first, int second = 0, bool invert = false)
{
    cUnitSoftControlSetting s;
    s.SetMuteData(function, {UBYTE(first), UBYTE(second), cSoftControlSetting::eMuteType(type), invert});
    return s;
}

// Takes minimum before maximum, while the struct lists maximum first; the initialiser below
// follows the struct's order.
cUnitSoftControlSetting Level(tFunction function, int first, UWORD minimum, UWORD maximum, bool minusInfinity)
{
    cUnitSoftControlSetting s;
    s.SetLevelData(function, {UBYTE(first), 0, maximum, minimum, minusInfinity});
    return s;
}

// Zones are used directly as indexes into mZones, so callers must pass numbers within the array.
cUnitSoftControlSetting Paging(int input, std::initializer_list<int> zones)
{
    cSoftControlSetting::sPagingData d{};
    d.mInput = UBYTE(input);
    for (int z : zones)
        d.mZones[z] = true;
    cUnitSoftControlSetting s;
    s.SetPagingData(d);
    return s;
}

// The cast lets a test ask for codes the factory refuses, with no data set for them.
cUnitSoftControlSetting Code(int code)
{
    cUnitSoftControlSetting s;
    s.SetFunction(tFunction(code));
    return s;
}

} // namespace

// Qt Test runs the slots in declaration order, and some depend on it: gpioStatus expects the slots
// that gpioInputsAndOutputs emptied, and levelSensingDefaults must come before
// levelSensingSwitchesAMute, which leaves its settings in the bank.
class tst_SoftControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void factory_data();
    void factory();
    void muteSwitch_data();
    void muteSwitch();
    void muteTakenOver();
    void muteLED_data();
    void muteLED();
    void sceneSwitchAndLED();
    void midiString_data();
    void midiString();
    void levelSteps_data();
    void levelSteps();
    void levelRampUp();
    void levelDown_data();
    void levelDown();
    void playback_data();
    void playback();
    void playbackLED();
    void paging_data();
    void paging();
    void pagingUndoesMutesAndShowsLED();
    void pagingMarksOnlyItsUsersRequests_data();
    void pagingMarksOnlyItsUsersRequests();
    void levelSensingLED();

    void gpioInputsAndOutputs();
    void gpioStatus();
    void gpioLayerGuard();
    void midiBank();
    void midiBankSettingsAndStatus();
    void levelSensingDefaults();
    void levelSensingSwitchesAMute();
    void levelSensingStatusAndSync();

private:
    void Tick(int count = 1);
    void Write(const char* object, UWORD method, const QByteArray& payload)
    {
        WriteParam(*mWatcher, object, method, payload);
    }
    void Watch(const char* object, UWORD method) { WatchParam(*mWatcher, object, method); }
    // Values informed to the watcher on method (words when two bytes or
    // more, else bytes), oldest first; taken out of the watcher.
    QList<int> Informed(UWORD method);
    QList<QByteArray> InformedPayloads(UWORD method);
    // Colours the owner probe got on parameter index.
    QList<int> Colours(UWORD index = 0);
    // A soft control or LED made and linked, kept until cleanup.
    cSoftControl* Switch(const cUnitSoftControlSetting& setting, bool actOnState = true);
    cSoftControl* LED(const cUnitSoftControlSetting& setting, const char* paired = "");
    void Press(cSoftControl* control, bool state);
    cTBNetMessage Status(const char* object);

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mWatcher;
    std::unique_ptr<cProbeObject> mOwner;
    // Owns what Switch and LED return. The cleanup slot empties it after each test, so those raw
    // pointers are valid within one test.
    std::vector<std::unique_ptr<cSoftControl>> mMade;
    // Not reset between tests, so each control made by Switch or LED gets a name of its own.
    int mNames = 0;
};

void tst_SoftControls::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    // Must precede the making of the box, so that the unit's files are looked for in the empty
    // temporary directory.
    cFileLocations::SetUnitDataRoot(mData->path());
    cKVBox::SetTCPMIDIPorts(0, 0);
    mScope.reset(new cRegistryScope(true));
    mLogger.reset(new cRecordingLogger());
    {
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr, nullptr));
    }
    Settle();
    mWatcher.reset(new cProbeObject("Watcher", 4));
    mOwner.reset(new cProbeObject("Test Owner", 8));
}

// Takes things down in reverse: the controls and probes before the box, the box before the
// registry scope. Settle runs while there is still a registry to deliver what the teardown posted.
void tst_SoftControls::cleanupTestCase()
{
    mMade.clear();
    mWatcher.reset();
    mOwner.reset();
    {
        cSyscallPollLocker lock;
        mBox.reset();
    }
    Settle();
    mLogger.reset();
    mScope.reset();
}

// Settles before clearing, so that late messages of the previous test are received and dropped
// here and not counted by the next one.
void tst_SoftControls::init()
{
    Settle();
    mWatcher->mReceived.clear();
    mOwner->mReceived.clear();
    mLogger->Clear();
}

void tst_SoftControls::cleanup()
{
    mMade.clear();
    Settle();
}

// Time in these tests is counted in registry ticks. The second Poll after each one gives messages
// that objects posted while handling it another round, so their effects arrive before the next
// tick.
void tst_SoftControls::Tick(int count)
{
    for (int i = 0; i < count; ++i) {
        cTBNetMessage tick;
        tick.mConnectionId = LOCAL_CONNECTION;
        tick.mDestination = REGISTRY_HANDLE;
        tick.mMethod = M_REG_TICK;
        PostAndPoll(tick);
        Poll();
    }
}

QList<QByteArray> tst_SoftControls::InformedPayloads(UWORD method)
{
    QList<QByteArray> out;
    std::vector<cTBNetMessage> rest;
    for (const cTBNetMessage& m : mWatcher->mReceived) {
        if (m.mMethod == method)
            out << Payload(m);
        else
            rest.push_back(m);
    }
    // Messages for other methods stay in their order, so a test can watch several parameters and
    // read them one after the other.
    mWatcher->mReceived = rest;
    return out;
}

QList<int> tst_SoftControls::Informed(UWORD method)
{
    QList<int> out;
    // -1 stands for an empty payload, which keeps it apart from a zero. Bytes after the second are
    // dropped, so longer payloads need InformedPayloads.
    for (const QByteArray& p : InformedPayloads(method))
        out << (p.size() >= 2 ? (UBYTE(p[0]) << 8 | UBYTE(p[1])) : p.isEmpty() ? -1 : int(UBYTE(p[0])));
    return out;
}

QList<int> tst_SoftControls::Colours(UWORD index)
{
    QList<int> out;
    std::vector<cTBNetMessage> rest;
    for (const cTBNetMessage& m : mOwner->mReceived) {
        // Anything else sent to the owner, such as a relayed setting, stays in the probe for the
        // test to inspect.
        if (m.mMethod == PARAMETER_BASE + index && m.GetLength() == 1)
            out << m.GetDataBufferUBYTE(0);
        else
            rest.push_back(m);
    }
    mOwner->mReceived = rest;
    return out;
}

// Returns null when the factory makes nothing. Settling before the return lets the control link to
// its target and learn the current value, which toggles depend on.
cSoftControl* tst_SoftControls::Switch(const cUnitSoftControlSetting& setting, bool actOnState)
{
    const QByteArray name = "Test Soft Switch " + QByteArray::number(++mNames);
    cSoftControl* made = setting.CreateSoftControl(name.constData(), actOnState, "Test Owner");
    if (made)
        mMade.emplace_back(made);
    Settle();
    return made;
}

// When it returns, the colour of the first sync is already waiting in the owner probe; tests
// either check it or drop it with a call to Colours.
cSoftControl* tst_SoftControls::LED(const cUnitSoftControlSetting& setting, const char* paired)
{
    const QByteArray name = "Test Soft LED " + QByteArray::number(++mNames);
    cSoftControl* made = setting.CreateSoftLED(name.constData(), paired, "Test Owner", PARAMETER_BASE);
    if (made)
        mMade.emplace_back(made);
    Settle();
    return made;
}

// Calls the control directly, then polls so that the requests it posted reach their target and the
// watcher. The control must not be null.
void tst_SoftControls::Press(cSoftControl* control, bool state)
{
    control->SwitchStateChanged(state);
    Poll();
}

// Empties the whole watcher before asking and again once the reply is found, so informs a test
// still needs must be read first. Without an OK reply the result is a default message.
cTBNetMessage tst_SoftControls::Status(const char* object)
{
    mWatcher->mReceived.clear();
    Write(object, M_ALL_GET_CURRENT_STORE, QByteArray());
    for (const cTBNetMessage& m : mWatcher->mReceived)
        if (m.mMethod == M_REPLY_OK) {
            // m refers into mReceived, so it is copied before that list is cleared.
            cTBNetMessage copy = m;
            mWatcher->mReceived.clear();
            return copy;
        }
    return cTBNetMessage();
}

// ---------------------------------------------------------------------------
// Soft controls

void tst_SoftControls::factory_data()
{
    QTest::addColumn<bool>("led");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("trace");
    QTest::newRow("switch 0: none, silent") << false << 0 << QString();
    QTest::newRow("switch 8: refused") << false << 8 << "Invalid Soft Control Function = 8";
    QTest::newRow("switch 22: refused") << false << 22 << "Invalid Soft Control Function = 22";
    QTest::newRow("LED 4: none, silent") << true << 4 << QString();
    QTest::newRow("LED 12: refused") << true << 12 << "Invalid Soft LED Function = 12";
    QTest::newRow("LED 22: refused") << true << 22 << "Invalid Soft LED Function = 22";
}

// No row yields an object. The rows differ in the log: an empty trace demands that nothing was
// recorded since init cleared the logger, any other demands its line exactly once.
void tst_SoftControls::factory()
{
    QFETCH(bool, led);
    QFETCH(int, code);
    QFETCH(QString, trace);
    const cUnitSoftControlSetting setting = Code(code);
    cSoftControl* made = led ? setting.CreateSoftLED("Factory LED", "", "Test Owner", PARAMETER_BASE)
                             : setting.CreateSoftControl("Factory Switch", true, "Test Owner");
    QVERIFY(!made);
    if (trace.isEmpty())
        QVERIFY(mLogger->Records().empty());
    else
        QCOMPARE(mLogger->Count(trace.toStdString()), 1);
}

void tst_SoftControls::muteSwitch_data()
{
    QTest::addColumn<tFunction>("function");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("actOnState");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QList<int>>("mutes"); // after press, release, press, release; -1 none

    // Input mutes sit at 0x7080 plus the channel, zone mutes at 0x7180 and group mutes at 0x7280.
    // A toggle acting on press yields 1, nothing, 0, nothing.
    QTest::newRow("input 5 toggle on press") << cSoftControlSetting::INPUT_MUTE << 0 << true << 5 << 0 << "Mixer"
                                             << 0x7085 << QList<int>{1, -1, 0, -1};
    QTest::newRow("zone 2 set on release") << cSoftControlSetting::ZONE_MUTE << 1 << false << 2 << 0 << "Mixer"
                                           << 0x7182 << QList<int>{-1, 1, -1, 1};
    // The mute is already 0 when the switch first sets it off, and the 0 is informed all the same.
    QTest::newRow("group 1 set off on press")
        << cSoftControlSetting::CONTROL_GROUP_MUTE << 2 << true << 1 << 0 << "Mixer" << 0x7281
        << QList<int>{0, -1, 0, -1};
    // A crosspoint is 0x4000 + source * 64 + zone, here 0x4000 + 3 * 64 + 5 = 0x40C5. The row
    // below uses the same number on another object, so the object has to be a column too.
    QTest::newRow("input 3 to zone 5") << cSoftControlSetting::IP_XP_MUTE << 0 << true << 3 << 5 << "Mixer"
                                       << 0x40C5 << QList<int>{1, -1, 0, -1};
    QTest::newRow("zone 3 to zone 5") << cSoftControlSetting::ZONE_XP_MUTE << 0 << true << 3 << 5 << "Mix Mixer"
                                      << 0x40C5 << QList<int>{1, -1, 0, -1};
}

void tst_SoftControls::muteSwitch()
{
    QFETCH(tFunction, function);
    QFETCH(int, type);
    QFETCH(bool, actOnState);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, object);
    QFETCH(int, parameter);
    QFETCH(QList<int>, mutes);
    const QByteArray target = object.toLatin1();
    Write(target.constData(), UWORD(parameter), QByteArray(1, 0));
    // Watching starts before the control is made, so a write caused by the mere making would show
    // up in the first comparison.
    Watch(target.constData(), UWORD(parameter));
    cSoftControl* control = Switch(Mute(function, type, first, second), actOnState);
    QVERIFY(control);
    bool state = true;
    for (int expected : mutes) {
        Press(control, state);
        QCOMPARE(Informed(UWORD(parameter)), expected < 0 ? QList<int>{} : QList<int>{expected});
        state = !state;
    }
}

void tst_SoftControls::muteTakenOver()
{
    Write("Mixer", 0x7086, QByteArray(1, 0));
    cSoftControl* control = Switch(Mute(cSoftControlSetting::INPUT_MUTE, 0, 6));
    Watch("Mixer", 0x7086);
    // The toggle must follow the mute's real state: it learned 0 when made, then 1 from this
    // write, so the press yields 0. The watcher's own write is not informed back to it, hence the
    // single value expected below.
    Write("Mixer", 0x7086, QByteArray(1, 1)); // another client mutes
    Press(control, true);
    QCOMPARE(Informed(0x7086), QList<int>{0});
}

void tst_SoftControls::muteLED_data()
{
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("muted");
    QTest::addColumn<int>("unmuted");
    QTest::newRow("plain: red muted, off unmuted") << false << int(LED_RED) << int(LED_OFF);
    QTest::newRow("inverted: off muted, green unmuted") << true << int(LED_OFF) << int(LED_GREEN);
}

void tst_SoftControls::muteLED()
{
    QFETCH(bool, invert);
    QFETCH(int, muted);
    QFETCH(int, unmuted);
    // Muted before the LED exists, so the first colour comes from the sync and not from a change.
    Write("Mixer", 0x7087, QByteArray(1, 1));
    cSoftControl* led = LED(Mute(cSoftControlSetting::INPUT_MUTE, 0, 7, 0, invert));
    QVERIFY(led);
    QCOMPARE(Colours(), QList<int>{muted}); // the sync
    Write("Mixer", 0x7087, QByteArray(1, 0));
    QCOMPARE(Colours(), QList<int>{unmuted});
    QCOMPARE(int(led->GetLEDColour()), unmuted);
}

// The switch and the LED share scene 7. Press and release together recall it once, and the LED is
// green while 7 is the current scene; a recall of 3 puts it off. The LED is made first so that its
// sync colour can be dropped before the recall.
void tst_SoftControls::sceneSwitchAndLED()
{
    cUnitSoftControlSetting scene;
    scene.SetSceneRecallData({7});
    cSoftControl* led = LED(scene);
    Colours();
    cSoftControl* control = Switch(scene);
    Watch("Unit Scene Manager", PARAMETER_BASE);
    Press(control, true);
    Press(control, false);
    QCOMPARE(Informed(PARAMETER_BASE), QList<int>{7});
    QCOMPARE(Colours(), QList<int>{LED_GREEN});
    Write("Unit Scene Manager", PARAMETER_BASE, Word(3));
    QCOMPARE(Colours(), QList<int>{LED_OFF});
    QCOMPARE(int(led->GetLEDColour()), int(LED_OFF));
}

void tst_SoftControls::midiString_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("whole");
    QTest::newRow("49 bytes whole") << 49 << true;
    QTest::newRow("50 bytes: empty") << 50 << false;
}

void tst_SoftControls::midiString()
{
    QFETCH(int, length);
    QFETCH(bool, whole);
    cSoftControlSetting::sSoftSwitchMIDIStringData d{};
    d.mLength = UBYTE(length);
    // Note-offs on channel 16 of note 0: harmless to the MIDI map.
    for (int i = 0; i < length; ++i)
        d.mBytes[i] = i % 3 == 0 ? 0x8F : 0;
    cUnitSoftControlSetting setting;
    setting.SetSoftSwitchMIDIStringData(d);
    cSoftControl* control = Switch(setting);
    QVERIFY(control);
    Watch(control->GetName(), PARAMETER_BASE);
    Press(control, true);
    // At 50 bytes the press still sends one message, but with an empty payload and not a shortened
    // string.
    const QByteArray expected = whole ? QByteArray(reinterpret_cast<const char*>(d.mBytes), length) : QByteArray();
    QCOMPARE(InformedPayloads(PARAMETER_BASE), QList<QByteArray>{expected});
    // The map is linked: it and the watcher subscribe to the switch.
    QCOMPARE(int(control->GetNumberOfInformListItems(PARAMETER_BASE)), 2);
}

void tst_SoftControls::levelSteps_data()
{
    // Levels have 256 steps to the dB, and 0x8000 is 0 dB: 0x5800 is 40 * 256 below it. Level 0 is
    // off, not a point on that scale, so stepping up from it lands on the minimum.
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("minusInfinity");
    QTest::addColumn<bool>("stepped");
    QTest::addColumn<int>("result");
    // Limits 0x5800 (-40 dB) to 0x8A00 (+10 dB).
    QTest::newRow("up from off: minimum") << true << 0 << 256 << false << true << 0x5800;
    QTest::newRow("up in range") << true << 0x6000 << 256 << false << true << 0x6100;
    QTest::newRow("up near maximum stops there") << true << 0x89F0 << 256 << false << true << 0x8A00;
    QTest::newRow("up at maximum: nothing") << true << 0x8A00 << 256 << false << false << 0;
    QTest::newRow("up above maximum drops to it") << true << 0x9000 << 76 << false << true << 0x8A00;
    // A level that is low but not off takes a plain step, 0x5000 + 0x100 = 0x5100, even though the
    // result is still below the minimum.
    QTest::newRow("up below minimum adds the step") << true << 0x5000 << 256 << false << true << 0x5100;
    // 100 - 256 would wrap round in a UWORD to 65380, so the step has to be compared with the
    // level and not just subtracted.
    QTest::newRow("down from 100: minimum") << false << 100 << 256 << false << true << 0x5800;
    QTest::newRow("down from 100: off with -inf") << false << 100 << 256 << true << true << 0;
    QTest::newRow("down below minimum rises to it") << false << 0x5000 << 256 << false << true << 0x5800;
    QTest::newRow("down below minimum: off with -inf") << false << 0x5000 << 256 << true << true << 0;
    QTest::newRow("down in range") << false << 0x6000 << 76 << false << true << 0x6000 - 76;
    QTest::newRow("down at off: nothing") << false << 0 << 256 << false << false << 0;
}

// StepUp and StepDown are static and need no control. A false return means there is nothing to
// send, and the row's result is then not compared.
void tst_SoftControls::levelSteps()
{
    QFETCH(bool, up);
    QFETCH(int, current);
    QFETCH(int, step);
    QFETCH(bool, minusInfinity);
    QFETCH(bool, stepped);
    QFETCH(int, result);
    UWORD out = 0;
    const bool did = up ? cLevelSoftControl::StepUp(UWORD(current), UWORD(step), 0x5800, 0x8A00, out)
                        : cLevelSoftControl::StepDown(UWORD(current), UWORD(step), 0x5800, minusInfinity, out);
    QCOMPARE(did, stepped);
    if (stepped)
        QCOMPARE(int(out), result);
}

void tst_SoftControls::levelRampUp()
{
    Write("Mixer", 0x7009, Word(0));
    cSoftControl* control = Switch(Level(cSoftControlSetting::IP_LEVEL_UP, 9, 0x5800, 0x8A00, false));
    Watch("Mixer", 0x7009);
    Press(control, true);
    QCOMPARE(Informed(0x7009), QList<int>{0x5800});
    // Each tick adds 76: after 168 ticks the level is 0x5800 + 12768 = 0x89E0, 32 short of the
    // maximum, so the next tick is clipped to 0x8A00.
    Tick(168);
    QList<int> ramp = Informed(0x7009);
    QCOMPARE(ramp.size(), 168);
    QCOMPARE(ramp.last(), 0x5800 + 168 * 76);
    Tick();
    QCOMPARE(Informed(0x7009), QList<int>{0x8A00});
    // At the maximum a held switch sends nothing more, and neither does a fresh press.
    Tick(5);
    QVERIFY(Informed(0x7009).isEmpty());
    Press(control, false);
    Press(control, true);
    Tick(3);
    QVERIFY(Informed(0x7009).isEmpty());
}

void tst_SoftControls::levelDown_data()
{
    QTest::addColumn<bool>("minusInfinity");
    QTest::addColumn<QList<int>>("levels"); // press, then two held ticks
    QTest::newRow("to off with -inf") << true << QList<int>{0};
    QTest::newRow("minimum every held tick") << false << QList<int>{0x5800, 0x5800, 0x5800};
}

void tst_SoftControls::levelDown()
{
    QFETCH(bool, minusInfinity);
    QFETCH(QList<int>, levels);
    // The start is 100 above the minimum, less than one press step, so the press already goes past
    // it. With minus infinity the level is then off and nothing follows; without it, each held
    // tick sends the minimum again.
    Write("Mixer", 0x7104, Word(0x5800 + 100));
    cSoftControl* control = Switch(Level(cSoftControlSetting::ZONE_LEVEL_DOWN, 4, 0x5800, 0x8A00, minusInfinity));
    Watch("Mixer", 0x7104);
    Press(control, true);
    Tick(2);
    QCOMPARE(Informed(0x7104), levels);
    Press(control, false);
    Tick();
    QVERIFY(Informed(0x7104).isEmpty());
}

void tst_SoftControls::playback_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<QList<QByteArray>>("requests");
    QList<QByteArray> stops;
    // A stop is requested on each tick past 50, ten times here, with one more for the release. In
    // the payload the first byte is the slot, then 2 for stop or 1 for pause.
    for (int tick = 51; tick <= 60; ++tick)
        stops << Bytes({1, 2});
    stops << Bytes({1, 2}); // and on release
    QTest::newRow("held 60 ticks: stop") << 60 << stops;
    QTest::newRow("released at 30: pause") << 30 << QList<QByteArray>{Bytes({1, 1})};
}

void tst_SoftControls::playback()
{
    QFETCH(int, held);
    QFETCH(QList<QByteArray>, requests);
    cUnitSoftControlSetting setting;
    setting.SetAudioPlaybackData({5, 0});
    cSoftControl* control = Switch(setting);
    QVERIFY(control);
    auto* playback = static_cast<cPlaybackSoftControl*>(control);
    Watch(control->GetName(), PARAMETER_BASE + 3);
    // Track 5 plays on channel 0 in slot 1; the same track on the other
    // channel is somebody else's.
    Write(control->GetName(), PARAMETER_BASE, Bytes({1, 0, 5, 0, 0}) + "Track\0");
    // The bytes are slot, track in two bytes, channel and state. This message comes second, so had
    // the switch taken it, GetSlot would return 2 and not 1.
    Write(control->GetName(), PARAMETER_BASE, Bytes({2, 0, 5, 1, 1}) + "Track\0");
    QCOMPARE(int(playback->GetSlot()), 1);
    QCOMPARE(int(playback->GetPlaybackState()), 0);
    Press(control, true);
    Tick(held);
    Press(control, false);
    QCOMPARE(InformedPayloads(PARAMETER_BASE + 3), requests);
}

// The LED reads playback states on PARAMETER_BASE + 1, where the switch reads them on
// PARAMETER_BASE. The last write carries state 0, which is blue on the LED's own channel, and must
// bring no colour at all from the other one.
void tst_SoftControls::playbackLED()
{
    cUnitSoftControlSetting setting;
    setting.SetAudioPlaybackData({5, 0});
    cSoftControl* led = LED(setting);
    QVERIFY(led);
    Colours();
    for (auto [state, colour] : {std::pair<int, int>{0, LED_BLUE}, {1, LED_WHITE}, {2, LED_OFF}}) {
        Write(led->GetName(), PARAMETER_BASE + 1, Bytes({1, 0, 5, 0, state}) + "Track\0");
        QCOMPARE(Colours(), QList<int>{colour});
    }
    Write(led->GetName(), PARAMETER_BASE + 1, Bytes({1, 0, 5, 1, 0}) + "Track\0"); // other channel
    QVERIFY(Colours().isEmpty());
}

void tst_SoftControls::paging_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("activeAfterRelease");
    QTest::newRow("10 ticks latch") << 10 << true;
    QTest::newRow("20 ticks momentary") << 20 << false;
}

// The press unmutes the crosspoint from input 2 to zone 1, 0x4000 + 2 * 64 + 1 = 0x4081. A long
// hold mutes it again on release; a short one keeps it open until another press. The two rows lie
// on either side of the limit and do not pin it.
void tst_SoftControls::paging()
{
    QFETCH(int, held);
    QFETCH(bool, activeAfterRelease);
    Write("Mixer", 0x4000 + 2 * 64 + 1, QByteArray(1, 1));
    cSoftControl* control = Switch(Paging(2, {1}));
    auto* paging = static_cast<cPagingSoftControl*>(control);
    Watch("Mixer", 0x4000 + 2 * 64 + 1);
    Press(control, true);
    QCOMPARE(Informed(0x4081), QList<int>{0});
    Tick(held);
    Press(control, false);
    QCOMPARE(paging->IsActive(), activeAfterRelease);
    QCOMPARE(Informed(0x4081), activeAfterRelease ? QList<int>{} : QList<int>{1});
    if (!activeAfterRelease)
        return;
    // Time alone does not end a latched page: 30 ticks pass, and the single 1 informed must still
    // come from the next press.
    Tick(30);
    Press(control, true); // ends it at once
    QVERIFY(!paging->IsActive());
    QCOMPARE(Informed(0x4081), QList<int>{1});
}

void tst_SoftControls::pagingUndoesMutesAndShowsLED()
{
    Write("Mixer", 0x4000 + 4 * 64 + 9, QByteArray(1, 1));
    cSoftControl* control = Switch(Paging(4, {9}));
    // The LED follows the switch whose name it is given, so the switch is made first.
    cSoftControl* led = LED(Paging(4, {9}), control->GetName());
    QCOMPARE(Colours(), QList<int>{LED_OFF});
    Press(control, true);
    QCOMPARE(Colours(), QList<int>{LED_GREEN});
    Watch("Mixer", 0x4109);
    // While the page is active the switch answers a mute from elsewhere by unmuting again, and the
    // LED is sent green once more.
    Write("Mixer", 0x4109, QByteArray(1, 1)); // muted elsewhere
    QCOMPARE(Informed(0x4109), QList<int>{0});
    QCOMPARE(Colours(), QList<int>{LED_GREEN});
    Press(control, true);
    QCOMPARE(Colours(), QList<int>{LED_OFF});
    QCOMPARE(int(led->GetLEDColour()), int(LED_OFF));
}

void tst_SoftControls::pagingMarksOnlyItsUsersRequests_data()
{
    // While a hold on another object lasts, the paging switch's press is
    // its user's request and waits; its own unmute of a crosspoint muted
    // elsewhere is internal and reaches the mixer at once.
    QTest::addColumn<bool>("press");
    QTest::addColumn<ULONG>("held");
    QTest::addColumn<QList<int>>("informed");
    QTest::newRow("press") << true << ULONG(1) << QList<int>{};
    QTest::newRow("unmute after a mute elsewhere") << false << ULONG(0) << QList<int>{0};
}

void tst_SoftControls::pagingMarksOnlyItsUsersRequests()
{
    QFETCH(bool, press);
    QFETCH(ULONG, held);
    QFETCH(QList<int>, informed);
    Write("Mixer", 0x4000 + 5 * 64 + 3, QByteArray(1, 1));
    cSoftControl* control = Switch(Paging(5, {3}));
    // Starts the page in both rows, before the hold. The press under the hold is then the one that
    // ends it, and its mute is the request that has to wait.
    Press(control, true);
    Watch("Mixer", 0x4143);
    {
        cSyscallPollLocker lock;
        gRegistryRouter->HoldPeerMessages(mOwner->GetHandle(), 1,
                                          std::make_shared<const std::vector<UWORD>>(1, mOwner->GetHandle()));
    }
    if (press)
        Press(control, true);
    else
        Write("Mixer", 0x4143, QByteArray(1, 1));
    // Both values are read while the hold still lasts, since releasing it lets the waiting request
    // through.
    const ULONG heldNow = gRegistryRouter->GetHeldUserRequests(control->GetHandle());
    const QList<int> informedNow = Informed(0x4143);
    // The hold ends before any check, so that a failed one leaves no later
    // test behind it.
    {
        cSyscallPollLocker lock;
        gRegistryRouter->ReleasePeerMessages(1, true);
    }
    Settle();
    const QList<int> informedAfter = Informed(0x4143);
    // The page is still active in this row. It is ended after informedAfter was taken, so its mute
    // is not counted.
    if (!press)
        Press(control, true);
    QCOMPARE(heldNow, held);
    QCOMPARE(informedNow, informed);
    QCOMPARE(informedAfter, press ? QList<int>{1} : QList<int>{});
}

void tst_SoftControls::levelSensingLED()
{
    cUnitSoftControlSetting setting;
    // Thresholds are signed, in 1/256 dB: -18 dB is -4608, which a meter update carries as the
    // word 0xEE00.
    setting.SetLevelSensingData({METER_INPUT_POST_PEQ, 3, SWORD(-18 * 256), SWORD(-30 * 256), 50});
    auto* led = static_cast<cLevelSensingSoftLED*>(LED(setting));
    QVERIFY(led);
    Colours();
    auto feed = [&](int dB, int times = 1) {
        for (int i = 0; i < times; ++i)
            Write(led->GetName(), PARAMETER_BASE + 1, Word(UWORD(SWORD(dB * 256))));
    };
    feed(-10);
    QCOMPARE(Colours(), QList<int>{1});
    // Falling below -30 starts the count, which goes on between the thresholds. The reading of -35
    // and 40 more stay short of the hold of 50, and -18 cancels them. In the second run -35 and 48
    // more make 49, still on; two further readings pass the hold and send a single 0.
    feed(-25);
    feed(-35);
    feed(-20, 40);
    feed(-18); // reaching the on threshold starts the count again
    QVERIFY(Colours().isEmpty());
    feed(-35);
    feed(-20, 48);
    QVERIFY(Colours().isEmpty());
    feed(-20, 2);
    QCOMPARE(Colours(), QList<int>{0});
    QCOMPARE(int(led->GetLEDColour()), 0);
}

// ---------------------------------------------------------------------------
// Owners

void tst_SoftControls::gpioInputsAndOutputs()
{
    auto* gpio = static_cast<cGPIOManager*>(Find("GPIO Manager"));
    QVERIFY(gpio);
    // Offline nothing is pressed: the inputs read inactive.
    QCOMPARE(gpio->GetObject(cGPIOManager::PRESS_TABLE, 0), nullptr);
    Write("Mixer", 0x7084, QByteArray(1, 0));
    Watch("Mixer", 0x7084);
    // The owner probe subscribes to the setting parameter itself, to see whether writes are passed
    // on; the watcher is the writer here and could not tell.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, gpio->GetHandle(), 0, mOwner->GetHandle(), 0x1004,
                                0x1004, 0, 0));
    const QByteArray press = Bytes({1, 1, 0, 4, 0, 0}); // toggle input 5 (channel 4)
    // Written twice: made once, both writes passed on.
    Write("GPIO Manager", 0x1004, press);
    cSoftControl* first = gpio->GetObject(cGPIOManager::PRESS_TABLE, 0);
    QVERIFY(first);
    QCOMPARE(QByteArray(first->GetName()), QByteArray("GPIO Mgr Soft Switch Press 01"));
    // An equal setting must not remake the control: the pointer stays the same, while the write is
    // still relayed to subscribers.
    Write("GPIO Manager", 0x1004, press);
    QCOMPARE(gpio->GetObject(cGPIOManager::PRESS_TABLE, 0), first);
    int relayed = 0;
    for (const cTBNetMessage& m : mOwner->mReceived)
        relayed += m.mMethod == 0x1004 && Payload(m) == press;
    QCOMPARE(relayed, 2);
    Settle();

    // The press setting acts on 1 and not on 0, so four states give two toggles.
    for (int state : {1, 0, 1, 0})
        Write("GPIO Manager", 0x1000, QByteArray(1, char(state)));
    QCOMPARE(Informed(0x7084), (QList<int>{1, 0}));

    // Output sync: 1 for a green LED, 0 for code 0.
    Write("Mixer", 0x7088, QByteArray(1, 0));
    // 0x1009 is the LED setting of the second output. Inverted and unmuted, the LED is green, so
    // the output's parameter 0x1003 reads 1; 0x1002 belongs to the first output, which has no LED,
    // and reads 0.
    Write("GPIO Manager", 0x1009, Packed(Mute(cSoftControlSetting::INPUT_MUTE, 0, 8, 0, true)));
    Settle();
    QCOMPARE(int(gpio->GetObject(cGPIOManager::LED_TABLE, 1)->GetLEDColour()), int(LED_GREEN));
    for (auto [parameter, value] : {std::pair<int, int>{0x1003, 1}, {0x1002, 0}}) {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, gpio->GetHandle(), 0, mWatcher->GetHandle(),
                                    UWORD(parameter), UWORD(parameter), 0, 1));
        Poll();
        QCOMPARE(Informed(UWORD(parameter)), QList<int>{value});
    }
    // Empties both slots, because gpioStatus starts by expecting a status without settings.
    Write("GPIO Manager", 0x1009, Bytes({0}));
    Write("GPIO Manager", 0x1004, Bytes({0}));
}

void tst_SoftControls::gpioStatus()
{
    auto* gpio = static_cast<cGPIOManager*>(Find("GPIO Manager"));
    // Version 1, then one zero byte for each of the six empty settings.
    QCOMPARE(Payload(Status("GPIO Manager")), Bytes({1, 0, 0, 0, 0, 0, 0}));
    Watch("GPIO Manager", 0x1005);
    const QByteArray press2 = Packed(Mute(cSoftControlSetting::ZONE_MUTE, 1, 3));
    // Records go input by input, press then release, so the press of input 2 is the third record
    // although its parameter 0x1005 is the second in number.
    const QByteArray status = Bytes({1, 0, 0}) + press2 + Bytes({0, 0, 0});

    const bool safe[] = {false, true};
    const bool outputs[] = {false, false};
    // The second flag protects input 2, so the recall below must leave its press setting empty.
    gpio->SetSceneFilters(safe, outputs);
    Write("GPIO Manager", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status);
    QVERIFY(Informed(0x1005).isEmpty());
    QCOMPARE(int(gpio->GetSetting(cGPIOManager::PRESS_TABLE, 1).GetFunction()), 0);

    const bool clear[] = {false, false};
    gpio->SetSceneFilters(clear, outputs);
    Write("GPIO Manager", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status);
    QCOMPARE(InformedPayloads(0x1005), QList<QByteArray>{press2});
    Write("GPIO Manager", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status); // equal: nothing
    QVERIFY(InformedPayloads(0x1005).isEmpty());

    // The plain set method ignores the filter: input 2 is protected again, and still it is cleared
    // and the change informed. The flag stays set after this test; a write to a single parameter,
    // as in gpioLayerGuard, is not held back by it.
    gpio->SetSceneFilters(safe, outputs);
    Write("GPIO Manager", M_ALL_SET_CURRENT_STORE, Bytes({1, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(InformedPayloads(0x1005), QList<QByteArray>{Bytes({0})});

    // Wrong version, and a status cut inside a record: nothing applied
    // beyond the records that fit.
    Write("GPIO Manager", M_ALL_SET_CURRENT_STORE, Bytes({2}) + press2);
    QVERIFY(mLogger->Contains("Version number mismatch, Version  = 2"));
    // Three bytes are too few for the mute record, so the setting of input 2 stays empty and
    // nothing is informed.
    Write("GPIO Manager", M_ALL_SET_CURRENT_STORE, Bytes({1, 0, 0}) + press2.left(3));
    QCOMPARE(int(gpio->GetSetting(cGPIOManager::PRESS_TABLE, 1).GetFunction()), 0);
    QVERIFY(InformedPayloads(0x1005).isEmpty());
}

void tst_SoftControls::gpioLayerGuard()
{
    auto* gpio = static_cast<cGPIOManager*>(Find("GPIO Manager"));
    cSoftControlSetting layer;
    layer.SetLayerData({3});
    // The owner keeps a layer change setting but makes no control for it and logs that. Pressing
    // and releasing the input must then leave the setting as it was, with layer 3.
    Write("GPIO Manager", 0x1005, Packed(layer));
    QCOMPARE(gpio->GetObject(cGPIOManager::PRESS_TABLE, 1), nullptr);
    QVERIFY(mLogger->Contains("Layer Change"));
    Write("GPIO Manager", 0x1001, QByteArray(1, 1));
    Write("GPIO Manager", 0x1001, QByteArray(1, 0));
    QCOMPARE(int(gpio->GetSetting(cGPIOManager::PRESS_TABLE, 1).GetFunction()), int(cSoftControlSetting::LAYER_CHANGE));
    QCOMPARE(int(gpio->GetSetting(cGPIOManager::PRESS_TABLE, 1).GetLayerData().mLayer), 3);
    Write("GPIO Manager", 0x1005, Bytes({0}));
}

void tst_SoftControls::midiBank()
{
    auto* bank = static_cast<cMIDISoftControlManager*>(Find("MIDI Soft Control Manager"));
    QVERIFY(bank);
    Write("Mixer", 0x7081, QByteArray(1, 0));
    Write("Mixer", 0x7082, QByteArray(1, 0));
    Write("Mixer", 0x700A, Word(0x7000));
    Write("Mixer", 0x4000 + 6 * 64 + 2, QByteArray(1, 1));
    Write("MIDI Soft Control Manager", 0x1000, Packed(Mute(cSoftControlSetting::INPUT_MUTE, 0, 1)));
    Write("MIDI Soft Control Manager", 0x1001, Packed(Mute(cSoftControlSetting::INPUT_MUTE, 1, 2)));
    Write("MIDI Soft Control Manager", 0x1002, Packed(Level(cSoftControlSetting::IP_LEVEL_UP, 10, 0x5800, 0x8200, false)));
    Write("MIDI Soft Control Manager", 0x1003, Packed(Paging(6, {2})));
    Settle();
    Watch("Mixer", 0x7081);
    Watch("Mixer", 0x7082);
    Watch("Mixer", 0x4182);
    Watch("Mixer", 0x700A);
    // A received command has no matching release, so each counts as a full activation: the toggle
    // gives 1, 0, 1 and the set gives 1 three times.
    for (int i = 0; i < 3; ++i) {
        bank->MIDISoftControlRxed(0);
        bank->MIDISoftControlRxed(1);
        Poll();
    }
    QCOMPARE(Informed(0x7081), (QList<int>{1, 0, 1}));
    QCOMPARE(Informed(0x7082), (QList<int>{1, 1, 1}));

    bank->MIDISoftControlRxed(3);
    Poll();
    // Forty ticks would be a long hold for a pressed switch in the paging test, yet here the page
    // stays open until the next command.
    Tick(40);
    QCOMPARE(Informed(0x4182), QList<int>{0});
    bank->MIDISoftControlRxed(3);
    Poll();
    QCOMPARE(Informed(0x4182), QList<int>{1});

    bank->MIDISoftControlRxed(2);
    Poll();
    // From 0x7000 the command itself steps by 256 to 0x7100; the remaining 0x1100 takes 58 ticks
    // of 76, so 200 ticks are ample. The control still counts as ramping after it has reached the
    // maximum.
    Tick(200);
    QList<int> levels = Informed(0x700A);
    QCOMPARE(levels.first(), 0x7100);
    QCOMPARE(levels.last(), 0x8200);
    QVERIFY(static_cast<cLevelSoftControl*>(bank->GetObject(0, 2))->IsRamping());

    bank->MIDISoftControlRxed(0);
    bank->MIDISoftControlRxed(20); // no such switch: nothing
    Poll();
    QCOMPARE(Informed(0x7081), QList<int>{0});
    Tick();
    mWatcher->mReceived.clear();
    bank->MIDISoftControlRxed(20);
    Poll();
    QVERIFY(mWatcher->mReceived.empty());
    for (int i = 0; i < 4; ++i)
        Write("MIDI Soft Control Manager", UWORD(0x1000 + i), Bytes({0}));
}

void tst_SoftControls::midiBankSettingsAndStatus()
{
    auto* bank = static_cast<cMIDISoftControlManager*>(Find("MIDI Soft Control Manager"));
    cUnitSoftControlSetting scene;
    scene.SetSceneRecallData({12});
    Write("MIDI Soft Control Manager", 0x1003, Packed(scene));
    QCOMPARE(QByteArray(bank->GetObject(0, 3)->GetName()), QByteArray("MIDI Soft Control 04"));
    QVERIFY(Find("MIDI Soft Control 04"));

    // Method 14 applies every setting, with no filter.
    QByteArray status = Bytes({1});
    for (int i = 0; i < 20; ++i)
        status += Packed(Mute(cSoftControlSetting::ZONE_MUTE, 0, i));
    Watch("MIDI Soft Control Manager", 0x1013);
    Write("MIDI Soft Control Manager", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status);
    QCOMPARE(InformedPayloads(0x1013).size(), 1);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(bank->GetSetting(0, i), cUnitSoftControlSetting(Mute(cSoftControlSetting::ZONE_MUTE, 0, i)));
        QVERIFY(bank->GetObject(0, i));
    }
    QCOMPARE(Payload(Status("MIDI Soft Control Manager")), status);
    QByteArray cleared = Bytes({1});
    for (int i = 0; i < 20; ++i)
        cleared += Bytes({0});
    // Empty settings destroy the controls too, so the name found earlier is gone from the
    // registry.
    Write("MIDI Soft Control Manager", M_ALL_SET_CURRENT_STORE, cleared);
    QVERIFY(!Find("MIDI Soft Control 04"));
}

// Each switch defaults to the channel of its own number, with sensing set up but no press action.
// This has to run before a test changes the bank.
void tst_SoftControls::levelSensingDefaults()
{
    auto* bank = static_cast<cLevelSensingSoftSwitches*>(Find("level Sensing Soft Switch Manager"));
    QVERIFY(bank);
    for (int i = 0; i < 10; ++i) {
        const cSoftControlSetting& s = bank->GetSetting(cLevelSensingSoftSwitches::SENSING_TABLE, i);
        QCOMPARE(int(s.GetFunction()), int(cSoftControlSetting::LEVEL_SENSING));
        const auto d = s.GetLevelSensingData();
        QCOMPARE(int(d.mMeterType), 2);
        QCOMPARE(int(d.mChannel), i);
        QCOMPARE(d.mOnThreshold, SWORD(-18 * 256));
        QCOMPARE(d.mOffThreshold, SWORD(-30 * 256));
        QCOMPARE(int(d.mHold), 50);
        QCOMPARE(int(bank->GetSetting(cLevelSensingSoftSwitches::PRESS_TABLE, i).GetFunction()), 0);
    }
}

void tst_SoftControls::levelSensingSwitchesAMute()
{
    auto* bank = static_cast<cLevelSensingSoftSwitches*>(Find("level Sensing Soft Switch Manager"));
    Write("Mixer", 0x7180, QByteArray(1, 0));
    // 0x1000 is the press action and 0x100A the release action of switch 0: sensing on sets the
    // mute, sensing off clears it. The sensed state is at 0x101E, after three tables of ten
    // settings.
    Write("level Sensing Soft Switch Manager", 0x1000, Packed(Mute(cSoftControlSetting::ZONE_MUTE, 1, 0)));
    Write("level Sensing Soft Switch Manager", 0x100A, Packed(Mute(cSoftControlSetting::ZONE_MUTE, 2, 0)));
    Settle();
    Watch("Mixer", 0x7180);
    Watch("level Sensing Soft Switch Manager", 0x101E);
    // Meter updates straight to the switch's LED, as the repeater sends them.
    auto* led = bank->GetObject(cLevelSensingSoftSwitches::SENSING_TABLE, 0);
    QVERIFY(led);
    auto feed = [&](int dB, int times = 1) {
        for (int i = 0; i < times; ++i)
            Write(led->GetName(), PARAMETER_BASE + 1, Word(UWORD(SWORD(dB * 256))));
    };
    feed(-10);
    QCOMPARE(Informed(0x7180), QList<int>{1});
    QCOMPARE(Informed(0x101E), QList<int>{1});
    // The hold is 50, as in levelSensingLED: the first run of 31 readings is cancelled by -18, the
    // second stands at 49 after 48 readings of -20, and two more release the switch.
    feed(-25);
    feed(-35);
    feed(-20, 30);
    feed(-18);
    feed(-35);
    feed(-20, 48);
    QVERIFY(Informed(0x7180).isEmpty());
    feed(-20, 2);
    QCOMPARE(Informed(0x7180), QList<int>{0});
    QCOMPARE(Informed(0x101E), QList<int>{0});

    // A mute LED as the sensing setting: the switch follows that mute.
    Write("Mixer", 0x7183, QByteArray(1, 0));
    Write("level Sensing Soft Switch Manager", 0x1015, Packed(Mute(cSoftControlSetting::ZONE_MUTE, 0, 3)));
    Settle();
    Watch("level Sensing Soft Switch Manager", 0x101F);
    Write("Mixer", 0x7183, QByteArray(1, 1));
    QCOMPARE(Informed(0x101F), QList<int>{1});
    Write("Mixer", 0x7183, QByteArray(1, 0));
    QCOMPARE(Informed(0x101F), QList<int>{0});

    // A paging LED here has no switch to follow: it is made and stays off.
    Write("level Sensing Soft Switch Manager", 0x1016, Packed(Paging(1, {1})));
    Settle();
    cSoftControl* paging = bank->GetObject(cLevelSensingSoftSwitches::SENSING_TABLE, 2);
    QVERIFY(paging);
    QCOMPARE(int(paging->GetLEDColour()), int(LED_OFF));
    QCOMPARE(Packed(bank->GetSetting(cLevelSensingSoftSwitches::SENSING_TABLE, 2)), Packed(Paging(1, {1})));
}

void tst_SoftControls::levelSensingStatusAndSync()
{
    auto* bank = static_cast<cLevelSensingSoftSwitches*>(Find("level Sensing Soft Switch Manager"));
    // Sync of a sensed state yields nothing.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, bank->GetHandle(), 0, mWatcher->GetHandle(), 0x101E,
                                0x101E, 0, 1));
    Poll();
    QVERIFY(Informed(0x101E).isEmpty());

    // A scene changes only the switches whose flag is clear.
    QByteArray status = Bytes({1});
    // The status holds press and release for each switch, then the ten sensing settings. Those are
    // sent back as they are, so the recall changes the actions alone.
    for (int i = 0; i < 10; ++i)
        status += Packed(Mute(cSoftControlSetting::INPUT_MUTE, 0, 20 + i)) + Bytes({0});
    for (int i = 0; i < 10; ++i)
        status += Packed(bank->GetSetting(cLevelSensingSoftSwitches::SENSING_TABLE, i));
    bool flags[10] = {};
    std::vector<cUnitSoftControlSetting> kept;
    for (int i = 0; i < 10; ++i) {
        // Even switches are protected: switch 0 keeps its old press action, while switch 1 gets
        // the mute of channel 21.
        flags[i] = i % 2 == 0;
        kept.push_back(bank->GetSetting(cLevelSensingSoftSwitches::PRESS_TABLE, i));
    }
    bank->SetPresetFilters(flags);
    Write("level Sensing Soft Switch Manager", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(bank->GetSetting(cLevelSensingSoftSwitches::PRESS_TABLE, i),
                 i % 2 == 0 ? kept[size_t(i)] : Mute(cSoftControlSetting::INPUT_MUTE, 0, 20 + i));
    // The plain set ignores the flags, so all ten switches now hold input mutes.
    Write("level Sensing Soft Switch Manager", M_ALL_SET_CURRENT_STORE, status);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(int(bank->GetSetting(cLevelSensingSoftSwitches::PRESS_TABLE, i).GetFunction()),
                 int(cSoftControlSetting::INPUT_MUTE));
    // Compares over the length sent; whatever the reply carries after the settings is left out.
    QCOMPARE(Payload(Status("level Sensing Soft Switch Manager")).left(status.size()), status);
}

ZRM_TEST_GUILESS_MAIN(tst_SoftControls)
#include "tst_softcontrols.moc"
