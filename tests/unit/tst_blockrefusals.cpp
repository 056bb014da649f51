// Every message of every processing block and intermediate, sent one byte
// short and shorter down to empty: refused with a trace, nothing stored,
// written, relayed or informed.
#include "BlockTestSupport.h"
#include "processing/cCompressor.h"
#include "processing/cCompressorIntermediate.h"
#include "processing/cGate.h"
#include "processing/cGraphicEQUnit.h"
#include "processing/cGraphicEqIntermediate.h"
#include "processing/cLimiter.h"
#include "processing/cParametricEQ.h"
#include "processing/cParametricEqIntermediate.h"
#include "processing/cSideChainPEQIntermediate.h"
#include "processing/cSideChainPEQNetObject.h"
#include "processing/cSideChainSelect.h"
#include "processing/cXOverIntermediate.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

// Sample period in seconds for the 96000.0 rate passed beside it below, about 10.4 microseconds;
// the two describe the same clock and have to change together.
constexpr double T = 1.0 / 96000.0;

class cNullRouter : public cSideChainSelectRouter
{
public:
    bool SetSideChainSelect(bool, eAudioChannelType, UBYTE, eAudioChannelType, UBYTE) override { return true; }
};

// One of every object, linked and synced.
struct sAllBlocks {
    // Has to stay the first member: members are initialised in declaration order, and the
    // initialisers below read f.mStorage, f.mInput and f.mMix.
    sBlockFixture& f;
    // Declared ahead of mSelect, which keeps company with its address; destruction runs in
    // reverse, so the router also goes after it.
    cNullRouter mRouter;
    cParametricEQDriver mPEQ{"Parametric EQ, Input Channel 01", 8, *f.mStorage, 1.0, T, 96000.0, 0x10000000, 24,
                             &f.mInput, false, true, false};
    // The two way equalisers differ only in name, in 3 against 259 and in the final index 0 or 1.
    // Neither can be picked in Object(); they are here so that State() can show a change in them.
    cParametricEQDriver mWay0{"Parametric EQ, XOver Zone 01 Way 01 - 02", 8, *f.mStorage, 1.0, T, 96000.0,
                              0x10000000, 3, &f.mMix, false, true, true, 2, 0};
    cParametricEQDriver mWay1{"Parametric EQ, XOver Zone 01 Way 02 - 02", 8, *f.mStorage, 1.0, T, 96000.0,
                              0x10000000, 259, &f.mMix, false, true, true, 2, 1};
    cSideChainPEQDriver mSCF{"SCF Gate, Input Channel 01", 2, *f.mStorage, 1.0, T, 96000.0, 0x10000000, 4,
                             &f.mInput, false};
    cSideChainSelectDriver mSelect{"Gate side chain, Input Channel 01", &mRouter, AUDIO_CHANNEL_INPUT, 0, false,
                                   false, *f.mStorage, &f.mInput, 0, 1, false};
    cGateDriver mGate{"Gate Input Channel 01", *f.mStorage, &f.mInput, 0};
    cCompressorDriver mCompressor{"Compressor Input Channel 01", *f.mStorage, &f.mInput,
                                  f.mInput.GetCompressorParamAddressList(0), 64, 0, false};
    cGraphicEQDriver mGEQ{"GEQ, Zone 01", &f.mMix, 43, 183, 184, *f.mStorage, nullptr, false};
    cLimiterDriver mLimiter{"Limiter, ZoneChannel 01", *f.mStorage, &f.mMix, 215, 218, 216, 217, false};
    // An intermediate is given its block's name, not a pointer to it, so the second string must
    // match the driver's name above letter for letter.
    cParametricEqIntermediate mPEQInter{"Parametric EQ, Input Channel 01 - Intermediate",
                                        8, "Parametric EQ, Input Channel 01", nullptr, 1.0, true, false, 96000.0,
                                        T, 0x10000000};
    cXOverIntermediate mXOver{"XOver 01 - Intermediate", 0, 2, false};
    cSideChainPEQIntermediate mSCFInter{"SCF Gate, Input Channel 01 - Intermediate", 2, "SCF Gate, Input Channel 01",
                                        nullptr};
    cSideChainSelectIntermediate mSelectInter{"SC Select Gate, Input Channel 01 - Intermediate",
                                              "Gate side chain, Input Channel 01", nullptr};
    cGateIntermediate mGateInter{"Gate Input Channel 01 - Intermediate", "Gate Input Channel 01", nullptr};
    cCompressorIntermediate mCompressorInter{"Compressor Input Channel 01 - Intermediate",
                                             "Compressor Input Channel 01", nullptr};
    // The target name is the one mGEQ carries, "GEQ, Zone 01", which differs from the "Zone
    // Channel 01" in this object's own name.
    cGraphicEqIntermediate mGEQInter{"GEQ, Zone Channel 01 - Intermediate", "GEQ, Zone 01", nullptr};
    cLimiterIntermediate mLimiterInter{"Limiter, ZoneChannel 01 - Intermediate", "Limiter, ZoneChannel 01", nullptr};

    // The body runs once all members exist, so settling here covers the whole set before a test
    // takes its first snapshot.
    explicit sAllBlocks(sBlockFixture& fixture) : f(fixture) { sBlockFixture::Settle(); }

    // Turns the short key of a table row into the object that will receive the message.
    cNetObject* Object(const QString& name)
    {
        const std::map<QString, cNetObject*> objects = {
            {"peq", mPEQ.GetParametricEQ()}, {"scf", mSCF.GetNetObject()},   {"select", mSelect.GetSelect()},
            {"gate", mGate.GetGate()},       {"peqinter", &mPEQInter},      {"xover", &mXOver},
            {"scfinter", &mSCFInter},        {"selectinter", &mSelectInter}, {"gateinter", &mGateInter},
            {"limiter", mLimiter.GetLimiter()}, {"limiterinter", &mLimiterInter},
            {"compressor", mCompressor.GetCompressor()}, {"compinter", &mCompressorInter},
            {"geq", mGEQ.GetUnit()}, {"geqinter", &mGEQInter}};
        // A misspelt key makes at() throw, so a wrong row cannot hand back a null target.
        return objects.at(name);
    }
    // Every block's status blob: the state of the blocks and, through
    // them, of what the intermediates send on.
    QByteArray State()
    {
        // The blobs are joined in a fixed order so that two snapshots compare as one byte string.
        // Intermediates add no blob of their own.
        return f.Status(*mPEQ.GetParametricEQ()) + f.Status(*mWay0.GetParametricEQ())
               + f.Status(*mWay1.GetParametricEQ()) + f.Status(*mSCF.GetNetObject()) + f.Status(*mSelect.GetSelect())
               + f.Status(*mGate.GetGate()) + f.Status(*mLimiter.GetLimiter())
               + f.Status(*mCompressor.GetCompressor()) + f.Status(*mGEQ.GetUnit());
    }
};

} // namespace

class tst_BlockRefusals : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the two slots by the _data suffix and runs shortPayloads() once for each row.
    void shortPayloads_data();
    void shortPayloads();
};

void tst_BlockRefusals::shortPayloads_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    // mLength is the first length that is not sent: a row with 29 sends payloads of 0 to 28 bytes,
    // and a row with 1 sends just the empty one.
    struct sRow {
        const char* mObject;
        int mMethod;
        int mLength;
    };
    const sRow rows[] = {
        {"peq", 0x1000, 29},      {"peq", 0x1001, 225},      {"peq", 0x1002, 1},       {"peq", 10, 226},
        {"peqinter", 0x1000, 29}, {"peqinter", 0x1001, 225}, {"peqinter", 0x1002, 1},  {"peqinter", 0x1003, 1},
        {"peqinter", 0x1005, 1},  {"peqinter", 0x1006, 2},   {"peqinter", 0x100E, 2},  {"peqinter", 0x1016, 2},
        {"peqinter", 0x101E, 1},  {"peqinter", 0x1026, 1},   {"peqinter", 0x102E, 5},  {"xover", 0x1002, 1},
        {"xover", 0x1007, 225},   {"xover", 0x100B, 1},      {"xover", 0x1011, 2},     {"xover", 0x1014, 1},
        {"scf", 0x1000, 1},       {"scf", 0x1001, 1},        {"scf", 0x1002, 2},       {"scf", 0x1003, 62},
        {"scf", 0x1004, 29},      {"scf", 0x1006, 2},        {"scf", 0x1008, 2},       {"scf", 0x100A, 2},
        {"scf", 0x100C, 1},       {"scf", 0x100E, 1},        {"scf", 0x1010, 1},       {"scf", 10, 63},
        {"scfinter", 0x1000, 1},  {"scfinter", 0x1002, 2},   {"scfinter", 0x1003, 62}, {"scfinter", 0x1004, 29},
        {"scfinter", 0x1006, 2},  {"scfinter", 0x100C, 1},   {"select", 0x1000, 2},    {"select", 10, 3},
        {"selectinter", 0x1000, 2}, {"gate", 0x1000, 1},     {"gate", 0x1001, 2},      {"gate", 0x1003, 2},
        {"gate", 0x1006, 1},      {"gate", 10, 25},          {"gateinter", 0x1000, 1}, {"gateinter", 0x1005, 2},
        {"limiter", 0x1000, 2},   {"limiter", 0x1001, 2},    {"limiter", 0x1002, 2},   {"limiter", 0x1003, 1},
        {"limiter", 10, 8},       {"limiterinter", 0x1000, 2}, {"limiterinter", 0x1003, 1},
        {"compressor", 0x1000, 2}, {"compressor", 0x1001, 1}, {"compressor", 0x1002, 2}, {"compressor", 0x1005, 5},
        {"compressor", 0x1008, 1}, {"compressor", 0x100E, 2}, {"compressor", 0x1023, 1}, {"compressor", 0x1025, 2},
        {"compressor", 0x1026, 62}, {"compressor", 0x1027, 29}, {"compressor", 0x1029, 2}, {"compressor", 0x1030, 1},
        {"compressor", 10, 116},  {"compinter", 0x1000, 2}, {"compinter", 0x1001, 1}, {"compinter", 0x1005, 5},
        {"compinter", 0x1025, 2}, {"compinter", 0x1026, 62}, {"compinter", 0x1027, 29}, {"compinter", 0x1029, 2},
        {"compinter", 0x1033, 1}, {"geq", 0x1000, 1}, {"geq", 0x1001, 618}, {"geq", 0x1002, 1},
        {"geq", 0x1004, 22},      {"geq", 0x1020, 2},       {"geq", 10, 619},
        {"geqinter", 0x1000, 1},  {"geqinter", 0x1001, 618}, {"geqinter", 0x1003, 21}, {"geqinter", 0x1005, 22},
        {"geqinter", 0x1021, 2},
    };
    // The tag is the key and the method in hex, so method 10 shows up as "peq 0xa".
    for (const sRow& r : rows)
        QTest::newRow(qPrintable(QString("%1 0x%2").arg(r.mObject).arg(r.mMethod, 0, 16)))
            << QString(r.mObject) << r.mMethod << r.mLength;
}

// Each row builds its own fixture and blocks, so rows cannot affect each other, while all lengths
// of one row hit the same objects.
void tst_BlockRefusals::shortPayloads()
{
    QFETCH(QString, object);
    QFETCH(int, method);
    QFETCH(int, length);
    sBlockFixture f;
    sAllBlocks all(f);
    cNetObject* target = all.Object(object);
    // Plays a subscriber: if the target informed anyone about the method, the message would land
    // in mReceived.
    cProbeObject watcher("watcher", 4);
    // Methods below PARAMETER_BASE get no subscription, so for those rows the watcher's empty list
    // proves little and the other checks carry the test.
    if (method >= PARAMETER_BASE)
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, target->GetHandle(), 0, watcher.GetHandle(),
                                    UWORD(method), UWORD(method), 0, 0));
    // Taken after the subscription, so that linking the watcher cannot count as a change.
    const QByteArray before = all.State();
    // The result is dropped on purpose: this takes away the writes made while the blocks were
    // built and synced, which would otherwise fail the check in the loop.
    f.Writes();
    for (int n = 0; n < length; ++n) {
        // A new logger for each length, so a refusal traced for an earlier one cannot satisfy the
        // check.
        cRecordingLogger logger;
        watcher.mReceived.clear();
        f.mApp.mReceived.clear();
        // 0x01 bytes: a version byte, a band 1, a set bool - read, they would change state.
        f.Send(*target, UWORD(method), QByteArray(n, 1));
        Poll();
        // Shows that the message arrived and was turned down; without it, a message that got lost
        // would pass all the checks below. The length is printed on failure.
        QVERIFY2(logger.Contains("refused"), qPrintable(QString::number(n)));
        QVERIFY(watcher.mReceived.empty());
        QVERIFY(f.mApp.mReceived.empty());
        QVERIFY(f.Writes().empty());
    }
    // Compared once after all lengths, this catches a stored value that caused neither a write nor
    // an inform, but it does not tell which length did it.
    QCOMPARE(all.State(), before);
}

ZRM_TEST_GUILESS_MAIN(tst_BlockRefusals)

} // namespace ZRM_TOPIC

#include "tst_blockrefusals.moc"
