// The recall filter set: its message form (send flags interleaved per
// zone), its stream form, and which flags count for a configuration.
#include "TBNetTestSupport.h"
#include "cMixerConfiguration.h"
#include "cTBNetMessage.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "TestMain.h"

#include <QBuffer>
#include <QtTest>

#include <cstring>

namespace
{
using tFilter = cUnitSceneSafesOrRecallFilter;
using tFlag = bool& (*)(tFilter&);
// Each flag takes one byte in the message, so this is a count of flags and a length in bytes at
// once.
constexpr int FLAGS = tFilter::NUMBER_OF_FLAGS;

// Gives the set's message form, the common yardstick of these tests. A refused write, or one that
// does not end exactly at FLAGS, gives an empty array, which fails each comparison with a full
// block.
QByteArray MessageBytes(const tFilter& filter)
{
    cTBNetMessage message(FLAGS);
    int offset = 0;
    if (!filter.AddSceneSafesOrRecallFilterToTBNetMessage(message, offset) || offset != FLAGS)
        return QByteArray();
    // The array copies the bytes, so it stays valid after the message is gone.
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), FLAGS);
}

// A set read from a message of zeros with a single 1 at offset (none when
// offset is negative).
void ReadWithOneFlag(tFilter& filter, int offset)
{
    cTBNetMessage message(FLAGS);
    memset(message.GetDataBuffer(), 0, FLAGS);
    if (offset >= 0)
        message.SetDataBufferUBYTE(1, offset);
    int at = 0;
    // A failure here returns from the helper alone; the caller goes on with whatever the set then
    // holds.
    QVERIFY(filter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, at));
    QCOMPARE(at, FLAGS);
}

// Turns every flag off by reading a message of zeros. Tests that set single flags need this first,
// since a fresh set has all of them on.
void Clear(tFilter& filter)
{
    ReadWithOneFlag(filter, -1);
}
} // namespace

// Needed to carry the function pointer through addColumn and QFETCH; the macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(tFlag)

class tst_RecallFilter : public QObject
{
    Q_OBJECT
private slots:
    void freshSet();
    void flagPlaces_data();
    void flagPlaces();
    void partsAlone();
    void shortMessagesRefused();
    void bytesOtherThanOneOrZero();
    void streamVersion();
    void areAnyFiltersSet_data();
    void areAnyFiltersSet();
};

void tst_RecallFilter::freshSet()
{
    tFilter filter;
    // The sum of the parts: 64 inputs of 204, 64 zones of 206, 32 groups of 3, then 12, 128, 128,
    // 96, 128, 3, 19 and 64.
    QCOMPARE(tFilter::GetMessageLength(), 26914);
    QCOMPARE(MessageBytes(filter), QByteArray(FLAGS, '\x01'));

    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    buffer << filter;
    // The stream adds two bytes to the block: a version in front and the marker 0xBA behind.
    QCOMPARE(stream.size(), 26916);
    // The version byte is 1 like the flags, so version and block together make one run of FLAGS +
    // 1 ones.
    QCOMPARE(stream, QByteArray(1 + FLAGS, '\x01') + '\xBA');

    cMixerConfiguration configuration;
    QVERIFY(filter.AreAnyFiltersSet(configuration));

    // Reset after a change brings every flag back.
    Clear(filter);
    filter.Reset();
    QCOMPARE(MessageBytes(filter), QByteArray(FLAGS, '\x01'));
}

// Each row pairs a flag's place in memory with its byte in the message. In memory an input has 12
// plain flags, then 64 send levels, 64 send ons and 64 send mutes; the message puts level, on and
// mute of one zone side by side. For zone index z they sit at 12 + 3z, 13 + 3z and 14 + 3z. Zone
// sections do the same after 14 plain flags.
void tst_RecallFilter::flagPlaces_data()
{
    // Each lambda has a type of its own, so the rows convert it to tFlag explicitly to match the
    // column's type.
    QTest::addColumn<tFlag>("flag");
    QTest::addColumn<int>("offset");
    // Zone index 1: 12 + 3 * 1 = 15 in the message, against 13 in memory.
    QTest::newRow("input 1 send level to zone 2")
        << tFlag([](tFilter& f) -> bool& { return f.mInputs[0].mFlags[12 + 1]; }) << 15;
    QTest::newRow("input 1 send on to zone 1")
        << tFlag([](tFilter& f) -> bool& { return f.mInputs[0].mFlags[76]; }) << 13;
    QTest::newRow("input 1 group assigns")
        << tFlag([](tFilter& f) -> bool& { return f.mInputs[0].mFlags[11]; }) << 11;
    // Zone index 63: 12 + 3 * 63 + 2 = 203, the last byte of an input. With 63 inputs before it
    // this is byte 13,055, the last of the input block.
    QTest::newRow("input 64 send mute to zone 64")
        << tFlag([](tFilter& f) -> bool& { return f.mInputs[63].mFlags[140 + 63]; }) << 63 * 204 + 203;
    // 13,056 + 14 + 3 * 63 + 2 = 13,261, the last byte of the first zone section.
    QTest::newRow("zone 1 send mute to zone 64")
        << tFlag([](tFilter& f) -> bool& { return f.mZones[0].mFlags[142 + 63]; }) << 13261;
    // The first send level is at 14 both in memory and in the message; the row checks the step of
    // 206 from one zone to the next.
    QTest::newRow("zone 2 send level to zone 1")
        << tFlag([](tFilter& f) -> bool& { return f.mZones[1].mFlags[14]; }) << 13056 + 206 + 14;
    // Flag 13 is the last one before the sends and is not interleaved.
    QTest::newRow("zone 64 reserved")
        << tFlag([](tFilter& f) -> bool& { return f.mZones[63].mFlags[13]; }) << 13056 + 63 * 206 + 13;
    // From here on, memory order and message order agree. Most of these rows take the last flag of
    // a part, since a wrong length in any part before it would move that byte.
    QTest::newRow("group 32 name") << tFlag([](tFilter& f) -> bool& { return f.mGroups[31].mFlags[2]; })
                                   << 26240 + 31 * 3 + 2;
    QTest::newRow("mic pre 12") << tFlag([](tFilter& f) -> bool& { return f.mUnitMicPres[11]; }) << 26347;
    QTest::newRow("Tandem 1") << tFlag([](tFilter& f) -> bool& { return f.mTandemIO[0]; }) << 26348;
    QTest::newRow("Port B 128") << tFlag([](tFilter& f) -> bool& { return f.mPortBIO[127]; }) << 26603;
    QTest::newRow("WC1 64") << tFlag([](tFilter& f) -> bool& { return f.mIPControllers.mFlags[95]; }) << 26699;
    // Eight controllers of 16 flags from 26,700: 26,700 + 7 * 16 + 15 = 26,827.
    QTest::newRow("WCGPIO 8 output 8")
        << tFlag([](tFilter& f) -> bool& { return f.mGPIOControllers[7].mFlags[15]; }) << 26827;
    QTest::newRow("output patchbay") << tFlag([](tFilter& f) -> bool& { return f.mChannelMapper.mFlags[2]; })
                                     << 26830;
    QTest::newRow("level sensing 10") << tFlag([](tFilter& f) -> bool& { return f.mOther.mFlags[18]; }) << 26849;
    QTest::newRow("noise compensator 64") << tFlag([](tFilter& f) -> bool& { return f.mANC[63]; }) << 26913;
}

void tst_RecallFilter::flagPlaces()
{
    QFETCH(tFlag, flag);
    QFETCH(int, offset);
    // Written: the one set flag lands at its offset.
    tFilter filter;
    // Without this the other flags would all be on and the one set below could not be told apart.
    Clear(filter);
    flag(filter) = true;
    QByteArray expected(FLAGS, '\0');
    expected[offset] = '\x01';
    QCOMPARE(MessageBytes(filter), expected);

    // Read: a message with one set byte sets that flag and no other.
    tFilter read;
    ReadWithOneFlag(read, offset);
    QVERIFY(flag(read));
    // Writing the set out again shows that no second flag was touched, which the check of one flag
    // cannot.
    QCOMPARE(MessageBytes(read), expected);

    // The stream carries the same block.
    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    buffer << filter;
    // The first stream byte is the version, so the block starts at 1.
    QCOMPARE(stream.mid(1, FLAGS), expected);
    buffer.close();
    // Opening the buffer again puts it back at its start, so reading begins with the version byte.
    buffer.open(QIODevice::ReadOnly);
    tFilter fromStream;
    buffer >> fromStream;
    QCOMPARE(MessageBytes(fromStream), expected);
}

void tst_RecallFilter::partsAlone()
{
    using tAdd = bool (tFilter::*)(cTBNetMessage&, int&) const;
    using tGet = bool (tFilter::*)(const cTBNetMessage&, int&);
    // The parts in message order, each with its first byte in the whole block and its length.
    // Every mFirst is the previous mFirst plus mLength, and the last part ends at 26,850 + 64 =
    // 26,914.
    const struct {
        tAdd mAdd;
        tGet mGet;
        int mFirst;
        int mLength;
    } parts[] = {
        {&tFilter::AddInputSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetInputSceneSafesOrRecallFilterFromTBNetMessage, 0, 13056},
        {&tFilter::AddMixSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetMixSceneSafesOrRecallFilterFromTBNetMessage, 13056, 13184},
        {&tFilter::AddGroupSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetGroupSceneSafesOrRecallFilterFromTBNetMessage, 26240, 96},
        {&tFilter::AddUnitMicPreSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetUnitMicPreSceneSafesOrRecallFilterFromTBNetMessage, 26336, 12},
        {&tFilter::AddTandemIOSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetTandemIOSceneSafesOrRecallFilterFromTBNetMessage, 26348, 128},
        {&tFilter::AddPortBIOSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetPortBIOSceneSafesOrRecallFilterFromTBNetMessage, 26476, 128},
        {&tFilter::AddIPControllerSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetIPControllerSceneSafesOrRecallFilterFromTBNetMessage, 26604, 96},
        {&tFilter::AddGPIOControllerSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetGPIOControllerSceneSafesOrRecallFilterFromTBNetMessage, 26700, 128},
        {&tFilter::AddChannelMapperSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetChannelMapperSceneSafesOrRecallFilterFromTBNetMessage, 26828, 3},
        {&tFilter::AddOtherSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetOtherSceneSafesOrRecallFilterFromTBNetMessage, 26831, 19},
        {&tFilter::AddANCSceneSafesOrRecallFilterToTBNetMessage,
         &tFilter::GetANCSceneSafesOrRecallFilterFromTBNetMessage, 26850, 64},
    };
    // A set with a pattern in every part.
    tFilter source;
    cTBNetMessage pattern(FLAGS);
    // Integer division makes the bits run 0 1 1 1 0 0 and repeat every six bytes, so a part
    // written one byte off does not match.
    for (int i = 0; i < FLAGS; ++i)
        pattern.SetDataBufferUBYTE(UBYTE((i * 5 / 3) & 1), i);
    int at = 0;
    QVERIFY(source.GetSceneSafesOrRecallFilterFromTBNetMessage(pattern, at));
    const QByteArray whole = MessageBytes(source);

    // Parts written one after the other from an odd offset make the whole
    // block; read back one by one into a clear set they rebuild it.
    constexpr int START = 7;
    cTBNetMessage message(START + FLAGS);
    // 0xEE is neither 0 nor 1, so a byte that no part writes shows up in the comparison with the
    // whole block.
    memset(message.GetDataBuffer(), 0xEE, START + FLAGS);
    int offset = START;
    for (const auto& part : parts) {
        // A part has to advance the offset by exactly its own length, because the next part starts
        // from there.
        QCOMPARE(offset, START + part.mFirst);
        QVERIFY((source.*part.mAdd)(message, offset));
        QCOMPARE(offset, START + part.mFirst + part.mLength);
    }
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()) + START, FLAGS), whole);
    tFilter rebuilt;
    Clear(rebuilt);
    offset = START;
    for (const auto& part : parts)
        QVERIFY((rebuilt.*part.mGet)(message, offset));
    // The readers advance the same shared offset, so ending here means they took every byte once.
    QCOMPARE(offset, START + FLAGS);
    QCOMPARE(MessageBytes(rebuilt), whole);
}

void tst_RecallFilter::shortMessagesRefused()
{
    cRecordingLogger logger;
    tFilter filter;
    Clear(filter);
    const QByteArray clear = MessageBytes(filter);

    // The whole set needs offset + 26,914 bytes.
    cTBNetMessage message(10 + FLAGS - 1);
    // The message is one byte short for offset 10. It is full of ones while the set is clear, so
    // even a partly taken block would change the set.
    memset(message.GetDataBuffer(), 1, message.GetLength());
    int offset = 10;
    QVERIFY(!filter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset));
    QCOMPARE(offset, 10);
    QCOMPARE(MessageBytes(filter), clear);
    // The refusal is traced once for the whole set, not once for each part.
    QCOMPARE(int(logger.Records().size()), 1);

    // So does one part alone; a negative offset is no way in either.
    offset = 10 + FLAGS - 64;
    QVERIFY(!filter.GetANCSceneSafesOrRecallFilterFromTBNetMessage(message, offset));
    QCOMPARE(offset, 10 + FLAGS - 64);
    offset = -1;
    QVERIFY(!filter.GetOtherSceneSafesOrRecallFilterFromTBNetMessage(message, offset));
    QCOMPARE(MessageBytes(filter), clear);

    // A writer refuses a message it does not fit, writing nothing.
    offset = 10;
    QVERIFY(!filter.AddSceneSafesOrRecallFilterToTBNetMessage(message, offset));
    QCOMPARE(offset, 10);
    // The set is all zeros, so a writer that had started before checking the length would have
    // left a 0 here.
    QCOMPARE(message.GetDataBufferUBYTE(10), UBYTE(1));

    // One byte more and it is taken.
    cTBNetMessage longer(10 + FLAGS);
    memset(longer.GetDataBuffer(), 1, longer.GetLength());
    offset = 10;
    QVERIFY(filter.GetSceneSafesOrRecallFilterFromTBNetMessage(longer, offset));
    QCOMPARE(offset, 10 + FLAGS);
    // The set was clear until now, so all ones can only have come from this message.
    QCOMPARE(MessageBytes(filter), QByteArray(FLAGS, '\x01'));
}

void tst_RecallFilter::bytesOtherThanOneOrZero()
{
    // Any non-zero byte sets its flag; a block full of them costs one trace.
    cRecordingLogger logger;
    cTBNetMessage message(FLAGS);
    memset(message.GetDataBuffer(), 0x7F, FLAGS);
    // One zero among the 0x7F bytes shows that the flags are really read and not just all switched
    // on.
    message.SetDataBufferUBYTE(0, 5);
    tFilter filter;
    Clear(filter);
    int offset = 0;
    QVERIFY(filter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset));
    // The odd value is not kept: when written again a set flag is always 1.
    QByteArray expected(FLAGS, '\x01');
    expected[5] = '\0';
    QCOMPARE(MessageBytes(filter), expected);
    QCOMPARE(int(logger.Records().size()), 1);
}

void tst_RecallFilter::streamVersion()
{
    cRecordingLogger logger;
    QByteArray stream(1, '\x02');
    // Apart from the version the stream is whole, with the right length and marker, so only the
    // version can be the reason to refuse it.
    stream += QByteArray(FLAGS, '\0') + '\xBA';
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    tFilter filter;
    QVERIFY(!filter.Read(buffer));
    // The block in the stream is all zeros; a set still all ones shows that none of it was taken.
    QCOMPARE(MessageBytes(filter), QByteArray(FLAGS, '\x01'));
    QCOMPARE(logger.Count("Unknown scene safes version: 2"), 1);
    QCOMPARE(int(logger.Records().size()), 1);
}

void tst_RecallFilter::areAnyFiltersSet_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<int>("offset"); // the one set flag; -1 for none
    QTest::addColumn<bool>("expected");

    const int input = 204;
    const int zone = 206;
    const int zones = 13056;
    QTest::newRow("none, mono") << 64 << false << -1 << false;
    QTest::newRow("none, stereo") << 64 << true << -1 << false;
    // The second input of a pair does not count, so a flag set only there leaves the set without
    // effect.
    QTest::newRow("stereo image of input 2 in a pair") << 0 << true << input + 1 << false;
    QTest::newRow("stereo image of input 1 in a pair") << 0 << true << 1 << true;
    // The same flag of input 1 counts when the input is in a pair and not when it is mono.
    QTest::newRow("stereo image of mono input 1") << 0 << false << 1 << false;
    // Offset 204 is flag 0 of the second input. It counts here because the input stands alone, and
    // not in the next row, where it is the second of a pair.
    QTest::newRow("trim of mono input 2") << 0 << false << input << true;
    QTest::newRow("trim of input 2 in a pair") << 0 << true << input << false;
    // The number of zones limits only the zone sections: an input's send flags count even with no
    // zone configured.
    QTest::newRow("send mute of input 64 to zone 64") << 0 << false << 63 * input + 203 << true;
    // Zone 10 has index 9, so its section starts at 13,056 + 9 * 206 = 14,910. It counts only once
    // at least ten zones are configured.
    QTest::newRow("zone 10 of 8") << 8 << false << zones + 9 * zone + 7 << false;
    QTest::newRow("zone 10 of 10") << 10 << false << zones + 9 * zone + 7 << true;
    // Zone 8 is the second of its pair and is left out although it is within the eight zones; zone
    // 7, the first of that pair, counts.
    QTest::newRow("zone 8 of 8 in a pair") << 8 << true << zones + 7 * zone << false;
    QTest::newRow("zone 7 of 8 in a pair") << 8 << true << zones + 6 * zone + 205 << true;
    QTest::newRow("zone 1 with no zones") << 0 << false << zones << false;
    // Reserved flags are not skipped: a set one makes the answer true like any other.
    QTest::newRow("reserved flag 13 of zone 1") << 1 << false << zones + 13 << true;
    QTest::newRow("reserved other flag 4") << 0 << false << 26831 + 4 << true;
    // Parts behind the zone sections do not depend on the number of zones.
    QTest::newRow("noise compensator 64, no zones") << 0 << false << 26913 << true;
    QTest::newRow("group 1 level") << 0 << false << 26240 << true;
    QTest::newRow("Port B 1") << 0 << false << 26476 << true;
    QTest::newRow("WCGPIO 1 input 1") << 0 << false << 26700 << true;
}

void tst_RecallFilter::areAnyFiltersSet()
{
    QFETCH(int, zones);
    QFETCH(bool, stereo);
    QFETCH(int, offset);
    QFETCH(bool, expected);
    cMixerConfiguration configuration;
    *configuration.mNumberOfZones = UBYTE(zones);
    // All pairs get the same setting, so a row's result does not hang on which pair its input or
    // zone belongs to.
    for (int pair = 0; pair < cMixerConfigurationBase::NUMBER_OF_PAIRS; ++pair) {
        configuration.mInputStereoPairs[pair] = stereo;
        configuration.mZoneStereoPairs[pair] = stereo;
    }
    tFilter filter;
    // Exactly one flag, or none, is on, so a true answer can only come from that flag.
    ReadWithOneFlag(filter, offset);
    QCOMPARE(filter.AreAnyFiltersSet(configuration), expected);
}

ZRM_TEST_GUILESS_MAIN(tst_RecallFilter)
#include "tst_recallfilter.moc"
