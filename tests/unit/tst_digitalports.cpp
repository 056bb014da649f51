// The digital input and output pair objects of a Tandem link: their stored
// blocks, what reaches the driver, scene messages, recall filters and
// parameter sets.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cInputDriverBase.h"
#include "audio/cOutputDriverBase.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cDigitalInput.h"
#include "expansion/cDigitalOutput.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Records what the port objects hand their driver, as "b<pair>=<v>" and
// "r<pair>=<v>".
class cRecordingPortDriver : public cInputDriverBase, public cOutputDriverBase
{
public:
    void SetGain(UWORD, GAIN) override {}
    void SetPad(UWORD, bool) override {}
    void SetPhPwr(UWORD, bool) override {}
    // The bool is formatted as 0 or 1, so bypass on for pair 5 is recorded as "b5=1".
    void SetSRCBypass(UWORD pair, bool bypass) override { mCalls << QString("b%1=%2").arg(pair).arg(bypass); }
    cAnalogueInput* GetAnalogueInput(UWORD) const override { return nullptr; }
    // Only index 0 resolves to the input, although the fixture gives the port itself the number 5.
    // Recall filters are therefore set through the driver with 0, while the recorded calls say 5.
    cDigitalInput* GetDigitalInput(UWORD pair) const override { return pair == 0 ? mInput : nullptr; }
    void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate) override
    {
        mCalls << QString("r%1=%2").arg(pair).arg(int(rate));
    }
    cDigitalOutput* GetDigitalOutput(UWORD pair) const override { return pair == 0 ? mOutput : nullptr; }

    // Both ports append here, so the order of the entries is the order of the calls. It grows
    // until a test clears it.
    QStringList mCalls;
    cDigitalInput* mInput = nullptr;
    cDigitalOutput* mOutput = nullptr;
};

// Members are built in declaration order and destroyed in reverse. The registry comes first and
// outlives the objects in it, the directory exists before the storage file is opened in it, and
// the ports go before the driver and storage they were built on.
struct sPortFixture {
    sPortFixture()
        : storage(dir.filePath("nv"), 4096, false, true)
    {
        Build();
    }
    // The input's block first, then the output's, at the start of storage.
    void Build()
    {
        // Both old ports must be gone before their blocks are handed out again, or two generations
        // of objects would share the same bytes.
        output.reset();
        input.reset();
        // Going back to offset 0 makes the new ports claim the very bytes the previous pair used.
        // That is how a second Build() acts as a restart: the input finds its old block at 0 and
        // the output finds its own at 24.
        storage.SetNextFreeOffset(0);
        input.reset(new cDigitalInput(storage, &driver, 5, "Digital Input Under Test"));
        output.reset(new cDigitalOutput(storage, &driver, 5, "Digital Output Under Test"));
        // The driver holds plain pointers, which would still point at the destroyed ports if they
        // were not renewed after each Build().
        driver.mInput = input.get();
        driver.mOutput = output.get();
    }
    // Posts one message to a port in the probe's name, so that any reply lands in probe.mReceived,
    // where Received() looks for it.
    void Send(cNetObject& to, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = to.GetHandle();
        m.mSource = probe.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    }
    // Payloads the probe received with this method.
    QList<QByteArray> Received(UWORD method)
    {
        // Nothing is cleared here, so the list covers the whole test so far. A repeated check sees
        // the earlier replies too.
        QList<QByteArray> out;
        for (const cTBNetMessage& m : probe.mReceived)
            if (m.mMethod == method)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return out;
    }
    // The offset counts bytes from the start of the storage, where Build() places the input's
    // block.
    QByteArray Stored(int offset, int length) const
    {
        return QByteArray(reinterpret_cast<const char*>(storage.GetStartAddress()) + offset, length);
    }

    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage;
    cRecordingPortDriver driver;
    cProbeObject probe{"Port Probe"};
    std::unique_ptr<cDigitalInput> input;
    std::unique_ptr<cDigitalOutput> output;
};
} // namespace

class tst_DigitalPorts : public QObject
{
    Q_OBJECT
private slots:
    void freshStoreAndRestart();
    void recallOfTheSameValue();
    void recallFilter_data();
    void recallFilter();
    void parameterSetsAndDefaults();
    void statusBlobs();
};

// Checks three things about construction: which defaults a blank store gives, where the blocks
// lie, and that a second construction takes the stored values instead of the defaults.
void tst_DigitalPorts::freshStoreAndRestart()
{
    sPortFixture f;
    QVERIFY(!f.input->GetSRCBypass());
    QCOMPARE(f.output->GetSampleRate(), ULONG(3));
    // Construction alone makes these calls. The input is built first, so its bypass precedes the
    // output's rate.
    QCOMPARE(f.driver.mCalls, (QStringList{"b5=0", "r5=3"}));
    // Sentinels 44016 and 47634 around each value (little-endian words;
    // every claim starts on a multiple of 8).
    QCOMPARE(f.Stored(0, 2) + f.Stored(8, 1) + f.Stored(16, 2), Bytes({0xF0, 0xAB, 0, 0x12, 0xBA}));
    // The input's last claim is 2 bytes at 16, so the next multiple of 8 is 24 and the output's
    // block starts there. Its rate takes four bytes, and 3 is stored as 3, 0, 0, 0.
    QCOMPARE(f.Stored(24, 2) + f.Stored(32, 4) + f.Stored(40, 2), Bytes({0xF0, 0xAB, 3, 0, 0, 0, 0x12, 0xBA}));
    // Values survive a restart over the same store and reach the driver at
    // once.
    f.Send(*f.input, cDigitalInput::PARAMETER_SRC_BYPASS, Bytes({1}));
    f.Send(*f.output, cDigitalOutput::PARAMETER_SAMPLE_RATE, Bytes({1}));
    // Without this, the calls made by the first construction and the two sets would be mixed with
    // those of the restart.
    f.driver.mCalls.clear();
    f.Build();
    QVERIFY(f.input->GetSRCBypass());
    QCOMPARE(f.output->GetSampleRate(), ULONG(1));
    QCOMPARE(f.driver.mCalls, (QStringList{"b5=1", "r5=1"}));
}

// The two ports differ here on purpose. A recall of the value already held marks the output as
// changed but not the input, and neither passes it to the driver.
void tst_DigitalPorts::recallOfTheSameValue()
{
    sPortFixture f;
    for (cNetObject* object : {static_cast<cNetObject*>(f.input.get()), static_cast<cNetObject*>(f.output.get())})
        f.Send(*object, M_CURRENT_STORE_TRACKING_CHANGES, Bytes({1}));
    f.driver.mCalls.clear();
    f.Send(*f.input, M_ALL_SET_CURRENT_STORE, Bytes({1, 0}));
    // The blob is the version 1 followed by the value, and 3 is the rate the output already has.
    f.Send(*f.output, M_ALL_SET_CURRENT_STORE, Bytes({1, 3}));
    QVERIFY(!f.input->IsChangedSinceTracking());
    QVERIFY(f.output->IsChangedSinceTracking());
    QVERIFY(f.driver.mCalls.isEmpty());
    // Tracking with nothing changed answers a fail without payload.
    f.Send(*f.input, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
    QCOMPARE(f.Received(M_REPLY_FAIL), QList<QByteArray>{QByteArray()});
    f.Send(*f.output, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
    // The output answers with version and value although the rate is still 3, because the recall
    // alone set its changed flag.
    QCOMPARE(f.Received(M_REPLY_OK), QList<QByteArray>{Bytes({1, 3})});
    // A different value is a change on both.
    f.Send(*f.input, M_ALL_SET_CURRENT_STORE, Bytes({1, 1}));
    f.Send(*f.output, M_ALL_SET_CURRENT_STORE, Bytes({1, 2}));
    QVERIFY(f.input->IsChangedSinceTracking());
    // The input went from 0 to 1 and the output from 3 to 2, so now each makes exactly one driver
    // call.
    QCOMPARE(f.driver.mCalls, (QStringList{"b5=1", "r5=2"}));
}

void tst_DigitalPorts::recallFilter_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("applied");
    QTest::newRow("set if not safed") << int(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) << false;
    QTest::newRow("set") << int(M_ALL_SET_CURRENT_STORE) << true;
}

// With the filter on, the "if not safed" recall leaves the port alone while the plain recall still
// goes through.
void tst_DigitalPorts::recallFilter()
{
    QFETCH(int, method);
    QFETCH(bool, applied);
    sPortFixture f;
    // The index 0 is the one the recording driver resolves to the port. The two checks that follow
    // prove that the filter arrived there.
    f.driver.SetDigitalInputRecallFilter(0, true);
    f.driver.SetDigitalOutputRecallFilter(0, true);
    QVERIFY(f.input->GetRecallFilter());
    QVERIFY(f.output->GetRecallFilter());
    f.Send(*f.input, UWORD(method), Bytes({1, 1}));
    // The recalled values, bypass 1 and rate 0, both differ from the defaults 0 and 3, so the
    // result shows clearly whether the recall was applied.
    f.Send(*f.output, UWORD(method), Bytes({1, 0}));
    QCOMPARE(f.input->GetSRCBypass(), applied);
    QCOMPARE(f.output->GetSampleRate(), ULONG(applied ? 0 : 3));
}

void tst_DigitalPorts::parameterSetsAndDefaults()
{
    sPortFixture f;
    cProbeObject subscriber("Port Subscriber");
    // The final 1 asks for the current value when the link is made, which is why values() already
    // holds the default 0 before anything was sent.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.input->GetHandle(), 0, subscriber.GetHandle(),
                                0x1000, 0x1000, 0, 1));
    // Takes the one-byte values informed since the previous call and empties the list, so each
    // comparison covers only the step before it.
    auto values = [&subscriber]() {
        QList<int> out;
        for (const cTBNetMessage& m : subscriber.mReceived)
            if (m.mMethod == 0x1000 && m.GetLength() == 1)
                out << m.GetDataBufferUBYTE(0);
        subscriber.mReceived.clear();
        return out;
    };
    QCOMPARE(values(), QList<int>{0});
    // Any non-zero byte is true, stored and passed on.
    f.Send(*f.input, cDigitalInput::PARAMETER_SRC_BYPASS, Bytes({2}));
    QVERIFY(f.input->GetSRCBypass());
    QCOMPARE(f.driver.mCalls.last(), QString("b5=1"));
    // Subscribers get the byte as it was sent, 2, while the driver gets the plain bool 1.
    QCOMPARE(values(), QList<int>{2});
    // Defaults come back, reach the driver and are informed.
    f.Send(*f.output, cDigitalOutput::PARAMETER_SAMPLE_RATE, Bytes({0}));
    f.Send(*f.input, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    f.Send(*f.output, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QVERIFY(!f.input->GetSRCBypass());
    QCOMPARE(f.output->GetSampleRate(), ULONG(3));
    // Only the last two calls count, as the earlier ones come from construction and the sets. The
    // output had been moved to rate 0 first, so that going back to 3 is a real change.
    QCOMPARE(f.driver.mCalls.mid(f.driver.mCalls.size() - 2), (QStringList{"b5=0", "r5=3"}));
    QCOMPARE(values(), QList<int>{0});
}

void tst_DigitalPorts::statusBlobs()
{
    sPortFixture f;
    f.Send(*f.output, cDigitalOutput::PARAMETER_SAMPLE_RATE, Bytes({2}));
    f.Send(*f.input, M_ALL_GET_CURRENT_STORE, QByteArray());
    f.Send(*f.output, M_ALL_GET_CURRENT_STORE, QByteArray());
    // Replies stay in sending order: the input's untouched default 0, then the rate 2 just set,
    // each after the version byte 1.
    QCOMPARE(f.Received(M_REPLY_OK), (QList<QByteArray>{Bytes({1, 0}), Bytes({1, 2})}));
    // Another version, or a blob without its value, changes nothing.
    cRecordingLogger logger;
    f.driver.mCalls.clear();
    // The value byte 1 would switch the bypass on if the version 2 were not refused.
    f.Send(*f.input, M_ALL_SET_CURRENT_STORE, Bytes({2, 1}));
    f.Send(*f.output, M_ALL_SET_CURRENT_STORE, Bytes({1}));
    f.Send(*f.input, M_ALL_SET_CURRENT_STORE, QByteArray());
    QVERIFY(!f.input->GetSRCBypass());
    QCOMPARE(f.output->GetSampleRate(), ULONG(2));
    // A refused blob must not reach the driver either, not even with the value already held.
    QVERIFY(f.driver.mCalls.isEmpty());
    QVERIFY(logger.Contains("Mismatched version numbers"));
    // Two of the three blobs lack a value: the one holding only the version, and the empty one.
    QCOMPARE(logger.Count("status of"), 2);
}

ZRM_TEST_GUILESS_MAIN(tst_DigitalPorts)

} // namespace ZRM_TOPIC

#include "tst_digitalports.moc"
