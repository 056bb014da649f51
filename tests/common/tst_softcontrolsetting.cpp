// Soft-control and continuous-control setting records: their message
// records, stored images and comparisons.
#include "TBNetTestSupport.h"
#include "cIPCtlrContinuousControllerSetting.h"
#include "cSoftControlSetting.h"
#include "cTBNetMessage.h"
#include "TestMain.h"

#include <QtTest>

#include <cstring>

namespace ZRM_TOPIC
{

namespace
{
// Test records are given as raw payload bytes, so a record can be cut or damaged in ways that
// packing a setting would not produce.
cTBNetMessage Message(const QByteArray& bytes)
{
    cTBNetMessage message(UWORD(bytes.size()));
    // The copy is skipped for an empty payload, because memcpy needs valid pointers on both sides
    // even for zero bytes.
    if (!bytes.isEmpty())
        memcpy(message.GetDataBuffer(), bytes.constData(), size_t(bytes.size()));
    return message;
}

// The explicit length matters: records are full of zero bytes, and a QByteArray built from a bare
// pointer would end at the first of them.
QByteArray Payload(const cTBNetMessage& message)
{
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
}

// Builds a paging record of 67 bytes: code 0x15 (21), version 1, input 9, then one byte for each
// of 64 zones. Zones 0, 3, 6 and so on up to 63 are set, so the first and the last flag are both
// on and a shift by one zone would show.
QByteArray Paging()
{
    QByteArray bytes = QByteArray::fromHex("150109");
    for (int z = 0; z < 64; ++z)
        bytes += char(z % 3 == 0 ? 1 : 0);
    return bytes;
}

// A record of each kind that differs from a fresh one in every field.
cSoftControlSetting Filled()
{
    // Tests read into this record to show that a successful read leaves no old value behind, and
    // that a refused one leaves the old values in place.
    cSoftControlSetting setting;
    setting.SetMuteData(cSoftControlSetting::ZONE_XP_MUTE, {4, 9, cSoftControlSetting::SET_MUTE_OFF, true});
    return setting;
}
} // namespace

// Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each row.
// Renaming one of a pair without the other would leave QFETCH with no data.
class tst_SoftControlSetting : public QObject
{
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void levelRecordLayout();
    void versionMismatchKeepsFields();
    void unknownCodes();
    void cutRecordsRefused_data();
    void cutRecordsRefused();
    void longMIDIStringKeepsFifty();
    void equality();
    void accessorsOfOtherCodes();
    void continuousRecords_data();
    void continuousRecords();
    void continuousVersionAndCuts();
};

// "bytes" is the record as sent; "table" is the length GetMessageLength gives for its code. The
// two differ for MIDI strings shorter than 50 bytes, so they are separate columns.
void tst_SoftControlSetting::records_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("table");
    // Code 0 is a lone byte with no version after it; the other rows have version 1 as their
    // second byte.
    QTest::newRow("0 unused") << QByteArray(1, '\0') << 1;
    QTest::newRow("1 input mute") << QByteArray::fromHex("010102050601") << 6;
    QTest::newRow("2 zone mute") << QByteArray::fromHex("020100070000") << 6;
    QTest::newRow("3 preset recall") << QByteArray::fromHex("030101F3") << 4;
    // An empty string takes 3 bytes (code, version, length 0), but the table length stays at the
    // maximum for the code: 3 + 50 = 53.
    QTest::newRow("4 empty MIDI string") << QByteArray::fromHex("040100") << 53;
    QTest::newRow("4 MIDI string") << QByteArray::fromHex("040103F07FF7") << 53;
    QTest::newRow("4 MIDI string of 50") << (QByteArray::fromHex("040132") + QByteArray(50, '\x90')) << 53;
    QTest::newRow("5 layer change") << QByteArray::fromHex("050104") << 3;
    QTest::newRow("6 audio playback") << QByteArray::fromHex("0601002A01") << 5;
    QTest::newRow("7 group mute") << QByteArray::fromHex("0701011F0000") << 6;
    QTest::newRow("8 level sensing") << QByteArray::fromHex("08010E03F600EC000032") << 10;
    QTest::newRow("9 input XP mute") << QByteArray::fromHex("090100023F01") << 6;
    QTest::newRow("10 zone XP mute") << QByteArray::fromHex("0A0101050600") << 6;
    // Codes 11 to 20 share one layout, so a single body serves them all: version, two channels,
    // minimum 0x6000, maximum 0x8A00 and the minus-infinity flag. With the code in front that
    // makes 9 bytes.
    for (int code = 11; code <= 20; ++code) {
        QByteArray bytes = QByteArray::fromHex("01020360008A0001");
        bytes.prepend(char(code));
        QTest::newRow(qPrintable(QString("%1 level").arg(code))) << bytes << 9;
    }
    QTest::newRow("21 paging") << Paging() << 67;
}

void tst_SoftControlSetting::records()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, table);
    cRecordingLogger logger;

    // Two records back to back: the second starts where the first ends.
    const cTBNetMessage message = Message(bytes + bytes);
    // One target starts filled and the other fresh. Their equality after reading the same bytes
    // shows that the result does not depend on what the target held before.
    cSoftControlSetting first = Filled();
    cSoftControlSetting second;
    int position = 0;
    QVERIFY(first.FromMessage(message, position));
    QCOMPARE(position, bytes.size());
    QVERIFY(second.FromMessage(message, position));
    QCOMPARE(position, 2 * bytes.size());
    QVERIFY(first == second);
    // The casts through UBYTE keep the comparison unsigned, as QByteArray holds plain char.
    QCOMPARE(int(first.GetFunction()), int(UBYTE(bytes[0])));
    QCOMPARE(int(first.GetMessageLength()), table);

    // Packed again, byte for byte.
    cTBNetMessage packed(UWORD(bytes.size() + 1));
    // A guard byte sits just behind the record's place. It must still be 0xAB after packing, which
    // shows that PackMessage stays within the record's own length.
    packed.SetDataBufferUBYTE(0xAB, bytes.size());
    position = 0;
    QVERIFY(first.PackMessage(packed, position));
    QCOMPARE(position, bytes.size());
    QCOMPARE(Payload(packed), bytes + '\xAB');

    // A set-length message has the table's length and starts with the record.
    cTBNetMessage single;
    first.SetLengthAndPackMessage(single);
    QCOMPARE(int(single.GetLength()), table);
    // For a short MIDI string the message is longer than the record: 53 bytes against 6 for the
    // three-byte string. The tail is left out of the comparison.
    QCOMPARE(Payload(single).left(bytes.size()), bytes);

    // The stored image: 72 bytes, code first in host order, back the same.
    UBYTE image[cSoftControlSetting::STORED_SIZE];
    // The filler makes a byte that ToStoredImage fails to write hold 0xCC instead of a zero that
    // might pass by luck.
    memset(image, 0xCC, sizeof image);
    first.ToStoredImage(image);
    SLONG code = -1;
    memcpy(&code, image, 4);
    QCOMPARE(code, SLONG(UBYTE(bytes[0])));
    cSoftControlSetting restored = Filled();
    restored.FromStoredImage(image);
    QVERIFY(restored == first);
    // The object image is the stored image.
    cSoftControlSetting fromObject;
    // This raw copy depends on the class having exactly the image's layout. Reordering or resizing
    // its members, or adding a virtual function, would break it even if ToStoredImage and
    // FromStoredImage still agreed with each other.
    memcpy(&fromObject, image, sizeof image);
    QVERIFY(fromObject == first);

    // The logger exists from before the first read, so a trace from reading, packing or the image
    // calls on a good record fails the row.
    QVERIFY(logger.Records().empty());
}

void tst_SoftControlSetting::levelRecordLayout()
{
    cSoftControlSetting setting;
    // The struct takes the maximum before the minimum, while the message carries the minimum
    // first: 0x6000, then 0x8A00. Unequal values make a swap visible.
    setting.SetLevelData(cSoftControlSetting::IP_LEVEL_UP, {7, 9, 0x8A00, 0x6000, true});
    cTBNetMessage message;
    setting.SetLengthAndPackMessage(message);
    QCOMPARE(Payload(message), QByteArray::fromHex("0B0107096000" "8A0001"));

    // Stored: maximum at 6-7 before minimum at 8-9, host order.
    UBYTE image[cSoftControlSetting::STORED_SIZE];
    setting.ToStoredImage(image);
    UWORD maximum = 0;
    UWORD minimum = 0;
    memcpy(&maximum, image + 6, 2);
    memcpy(&minimum, image + 8, 2);
    QCOMPARE(maximum, UWORD(0x8A00));
    QCOMPARE(minimum, UWORD(0x6000));
    // The code fills bytes 0 to 3, so the first channel lands at 4; the minus-infinity flag
    // follows the two limits at 10.
    QCOMPARE(image[4], UBYTE(7));
    QCOMPARE(image[10], UBYTE(1));
}

// A wrong version is handled differently from a cut record: the new code is taken over, but the
// data fields stay as they were.
void tst_SoftControlSetting::versionMismatchKeepsFields()
{
    cRecordingLogger logger;
    cSoftControlSetting setting = Filled();
    const cSoftControlSetting::sMuteData before = setting.GetMuteData();
    const cTBNetMessage message = Message(QByteArray::fromHex("010201020300"));
    int position = 0;
    QVERIFY(!setting.FromMessage(message, position));
    // Code and version are consumed and the four bytes behind them are not, so the position does
    // not point at a next record after this failure.
    QCOMPARE(position, 2);
    QCOMPARE(setting.GetFunction(), cSoftControlSetting::INPUT_MUTE);
    // INPUT_MUTE is itself a mute code, so this accessor adds no trace and the total below stays
    // at the one version mismatch.
    const cSoftControlSetting::sMuteData after = setting.GetMuteData();
    QCOMPARE(after.mFirstChannel, before.mFirstChannel);
    QCOMPARE(after.mSecondChannel, before.mSecondChannel);
    QCOMPARE(int(after.mMuteType), int(before.mMuteType));
    QCOMPARE(after.mInvert, before.mInvert);
    QCOMPARE(logger.Count("Version Mismatch"), 1);
    QCOMPARE(int(logger.Records().size()), 1);
}

void tst_SoftControlSetting::unknownCodes()
{
    cRecordingLogger logger;
    cSoftControlSetting setting;
    // 0x16 is 22, one past paging (21), the highest code used in these tests.
    const cTBNetMessage message = Message(QByteArray::fromHex("16010203"));
    int position = 0;
    QVERIFY(!setting.FromMessage(message, position));
    QCOMPARE(position, 1);
    QCOMPARE(int(setting.GetFunction()), 22);
    QCOMPARE(logger.Count("Unknown soft control number"), 1);

    // The length lookup traces the unknown code by itself, which takes the count from 1 to 2.
    QCOMPARE(int(setting.GetMessageLength()), 0);
    QCOMPARE(logger.Count("Unknown soft control number"), 2);
    // Starting with 10 bytes shows that the message is really resized to 0 and not just left
    // empty.
    cTBNetMessage single(10);
    setting.SetLengthAndPackMessage(single);
    QCOMPARE(single.GetLength(), UWORD(0));

    // Packing writes the code byte alone, with its own trace.
    cTBNetMessage packed(1);
    position = 0;
    QVERIFY(setting.PackMessage(packed, position));
    QCOMPARE(position, 1);
    QCOMPARE(packed.GetDataBufferUBYTE(0), UBYTE(22));
    // The count spans the logger's whole life, so the zero-length call above must not have raised
    // this trace as well.
    QCOMPARE(logger.Count("Unknown soft control function"), 1);
}

// Each row stops short at a different point: before the code, the version, the string length, or
// inside the data. The MIDI row announces 0x0A (10) bytes but holds 3, and the level sensing row
// lacks just the last of its 10 bytes.
void tst_SoftControlSetting::cutRecordsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty payload") << QByteArray();
    QTest::newRow("no version") << QByteArray::fromHex("01");
    QTest::newRow("mute cut") << QByteArray::fromHex("01010205");
    QTest::newRow("level cut") << QByteArray::fromHex("0B0107096000");
    QTest::newRow("no MIDI length") << QByteArray::fromHex("0401");
    QTest::newRow("MIDI string cut") << QByteArray::fromHex("04010AF07FF7");
    QTest::newRow("paging cut") << Paging().left(40);
    QTest::newRow("level sensing cut") << QByteArray::fromHex("08010E03F600EC0000");
}

// A cut record is refused as a whole: the setting keeps its old code too, the position moves to
// the end of the payload, and one trace is written.
void tst_SoftControlSetting::cutRecordsRefused()
{
    QFETCH(QByteArray, bytes);
    cRecordingLogger logger;
    const cTBNetMessage message = Message(bytes);
    const cSoftControlSetting before = Filled();
    cSoftControlSetting setting = Filled();
    int position = 0;
    QVERIFY(!setting.FromMessage(message, position));
    QCOMPARE(position, bytes.size());
    QVERIFY(setting == before);
    QCOMPARE(setting.GetFunction(), before.GetFunction());
    QCOMPARE(int(logger.Records().size()), 1);

    // A position already past the end stays refused.
    position = bytes.size() + 5;
    // Starting 5 bytes beyond the end must not be taken for room left, as a subtraction in
    // unsigned arithmetic could do.
    QVERIFY(!setting.FromMessage(message, position));
    QVERIFY(setting == before);
}

void tst_SoftControlSetting::longMIDIStringKeepsFifty()
{
    cRecordingLogger logger;
    // The length byte 0x3C announces 60 bytes, 10 more than a setting can hold. The values 0 to 59
    // are all different, so the test can tell which 50 were kept.
    QByteArray bytes = QByteArray::fromHex("04013C");
    for (int i = 0; i < 60; ++i)
        bytes += char(i);
    bytes += QByteArray::fromHex("050107");
    const cTBNetMessage message = Message(bytes);
    cSoftControlSetting setting;
    int position = 0;
    QVERIFY(setting.FromMessage(message, position));
    // The position moves by the announced length, not the kept one: 3 + 60 = 63. Stopping at 53
    // would make the next read start inside the string.
    QCOMPARE(position, 63);
    const cSoftControlSetting::sSoftSwitchMIDIStringData midi = setting.GetSoftSwitchMIDIStringData();
    QCOMPARE(int(midi.mLength), 50);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(midi.mBytes), 50), bytes.mid(3, 50));
    QCOMPARE(int(logger.Records().size()), 1);

    // The record after it is read from the right place.
    cSoftControlSetting next;
    QVERIFY(next.FromMessage(message, position));
    QCOMPARE(next.GetLayerData().mLayer, UBYTE(7));
    QCOMPARE(position, bytes.size());

    // Packed, it holds the 50 bytes it kept.
    cTBNetMessage packed;
    setting.SetLengthAndPackMessage(packed);
    // The length byte is now 0x32 (50), so the packed record agrees with its own contents and is
    // 53 bytes long.
    QCOMPARE(Payload(packed), QByteArray::fromHex("040132") + bytes.mid(3, 50));
}

void tst_SoftControlSetting::equality()
{
    // MIDI strings: bytes past the length do not count.
    cSoftControlSetting::sSoftSwitchMIDIStringData midi{};
    midi.mLength = 3;
    midi.mBytes[0] = 0xF0;
    midi.mBytes[1] = 0x10;
    midi.mBytes[2] = 0xF7;
    cSoftControlSetting a;
    a.SetSoftSwitchMIDIStringData(midi);
    // Indexes 3 and 49 lie behind the length of 3, so they must not matter; index 2, changed
    // further down, lies inside it and must.
    midi.mBytes[3] = 0x55;
    midi.mBytes[49] = 0x66;
    cSoftControlSetting b;
    b.SetSoftSwitchMIDIStringData(midi);
    QVERIFY(a == b);
    midi.mBytes[2] = 0xF6;
    b.SetSoftSwitchMIDIStringData(midi);
    QVERIFY(a != b);

    // Paging: every one of the 64 zone flags counts, the last included.
    cSoftControlSetting::sPagingData paging{};
    paging.mInput = 3;
    cSoftControlSetting p;
    p.SetPagingData(paging);
    cSoftControlSetting q = p;
    QVERIFY(p == q);
    // Zone 63 is the sole difference here, so a comparison that stopped one flag early would still
    // call the two equal.
    paging.mZones[63] = true;
    q.SetPagingData(paging);
    QVERIFY(p != q);

    // Mutes: the invert flag counts; the code must match too.
    cSoftControlSetting m = Filled();
    cSoftControlSetting n = Filled();
    QVERIFY(m == n);
    cSoftControlSetting::sMuteData mute = n.GetMuteData();
    mute.mInvert = false;
    n.SetMuteData(cSoftControlSetting::ZONE_XP_MUTE, mute);
    QVERIFY(m != n);
    // The data is now the same on both sides again, which leaves the code as the one difference.
    n.SetMuteData(cSoftControlSetting::IP_XP_MUTE, m.GetMuteData());
    QVERIFY(m != n);

    // Code 0 compares nothing more.
    cSoftControlSetting unused = Filled();
    unused.SetFunction(cSoftControlSetting::UNUSED);
    QVERIFY(unused == cSoftControlSetting());
}

void tst_SoftControlSetting::accessorsOfOtherCodes()
{
    cRecordingLogger logger;
    cSoftControlSetting paging;
    // The request for level data must give a zeroed struct and not the paging bytes read as
    // levels; input 5 would otherwise be able to turn up as the first channel.
    paging.SetPagingData({5, {true, true}});
    const cSoftControlSetting::sLevelData level = paging.GetLevelData();
    QCOMPARE(logger.Count("Invalid request for Level Data in SoftControlSetting"), 1);
    QCOMPARE(level.mFirstChannel, UBYTE(0));
    QCOMPARE(level.mMaximum, UWORD(0));
    QCOMPARE(level.mMinimum, UWORD(0));
    QVERIFY(!level.mMinusInfinity);

    cSoftControlSetting unused;
    // The results are dropped on purpose: each call is made for its trace, and the loop below
    // expects exactly one per kind.
    unused.GetMuteData();
    unused.GetSceneRecallData();
    unused.GetSoftSwitchMIDIStringData();
    unused.GetLayerData();
    unused.GetAudioPlaybackData();
    unused.GetLevelSensingData();
    unused.GetPagingData();
    for (const char* text : {"Mute Data", "Scene Recall Data", "MIDI String Data", "Layer Data",
                             "Audio Playback Data", "Level Sensing Data", "Paging"})
        QCOMPARE(logger.Count(std::string("Invalid request for ") + text + " in SoftControlSetting"), 1);
    QCOMPARE(paging.GetPagingData().mInput, UBYTE(5));
}

// These records have a fixed 12 bytes and put the version before the function, the reverse of
// soft-control records. Two channels, the low and high range and four single bytes follow.
void tst_SoftControlSetting::continuousRecords_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0 unused") << 0 << QByteArray::fromHex("010000000000FFFF00000000");
    QTest::newRow("1 input level") << 1 << QByteArray::fromHex("0101050060008A0001000100");
    QTest::newRow("2 zone output level") << 2 << QByteArray::fromHex("0102400000008A0000000001");
    QTest::newRow("3 zone source select") << 3 << QByteArray::fromHex("010300000000FFFF00200000");
    QTest::newRow("4 preset select") << 4 << QByteArray::fromHex("01040000006463D800000000");
    QTest::newRow("5 group level") << 5 << QByteArray::fromHex("01051F001000800001000101");
    QTest::newRow("6 input XP") << 6 << QByteArray::fromHex("0106023F00018A0000000100");
    QTest::newRow("7 zone XP") << 7 << QByteArray::fromHex("010701020000FFFF01000101");
}

void tst_SoftControlSetting::continuousRecords()
{
    QFETCH(int, function);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytes.size(), 12);
    cRecordingLogger logger;
    // Three bytes of 9 in front make a read that ignores the position fail, since it would see
    // version 9. The record then ends at 3 + 12 = 15.
    const cTBNetMessage message = Message(QByteArray(3, '\x09') + bytes);
    cIPCtlrContinuousControllerSetting setting;
    int position = 3;
    QVERIFY(setting.FromMessage(message, position));
    QCOMPARE(position, 15);
    QCOMPARE(int(setting.mFunction), function);
    // Each byte goes through UBYTE before the shift, because 0x8A in a signed char is negative and
    // would spoil the result; 0x8A and 0x00 must give 0x8A00.
    QCOMPARE(setting.mRangeHigh, UWORD(UBYTE(bytes[6]) << 8 | UBYTE(bytes[7])));

    cTBNetMessage packed;
    setting.SetLengthAndPackMessage(packed);
    QCOMPARE(Payload(packed), bytes);
    QCOMPARE(cIPCtlrContinuousControllerSetting::GetSizeofData(), 12);

    const cIPCtlrContinuousControllerSetting same(setting.mFunction, setting.mFirstChannel, setting.mSecondChannel,
                                                  setting.mRangeLow, setting.mRangeHigh, setting.mMinusInfinity,
                                                  setting.mSourceSelectZone, setting.mAudioTaper,
                                                  setting.mShowValues);
    QVERIFY(same == setting);

    UBYTE image[cIPCtlrContinuousControllerSetting::STORED_SIZE];
    memset(image, 0xCC, sizeof image);
    setting.ToStoredImage(image);
    // Bytes 14 to 23 of the image must be written as zero, and the 0xCC filler proves that they
    // are.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(image) + 14, 10), QByteArray(10, '\0'));
    cIPCtlrContinuousControllerSetting restored;
    restored.FromStoredImage(image);
    QVERIFY(restored == setting);
    QVERIFY(logger.Records().empty());
}

void tst_SoftControlSetting::continuousVersionAndCuts()
{
    cRecordingLogger logger;
    // Version 0: traced, and all 12 bytes read all the same.
    const cTBNetMessage message = Message(QByteArray::fromHex("0001050060008A0001000100"));
    cIPCtlrContinuousControllerSetting setting;
    int position = 0;
    // Unlike a soft-control record, a version mismatch here does not stop the read, so the fields
    // and the position are what gets checked.
    setting.FromMessage(message, position);
    QCOMPARE(position, 12);
    QCOMPARE(int(setting.mFunction), 1);
    QCOMPARE(setting.mRangeLow, UWORD(0x6000));
    QCOMPARE(logger.Count("Version number mismatch, Version  = 0"), 1);

    // Cut: refused, unchanged, position at the end.
    logger.Clear();
    // The cut record has 5 of its 12 bytes and ends inside the low range, after a valid version,
    // function and both channels. None of these may reach the setting.
    const cTBNetMessage cut = Message(QByteArray::fromHex("0107010200"));
    const cIPCtlrContinuousControllerSetting before = setting;
    position = 0;
    QVERIFY(!setting.FromMessage(cut, position));
    QCOMPARE(position, 5);
    QVERIFY(setting == before);
    QCOMPARE(int(logger.Records().size()), 1);

    // Reset: range 0 to 0xFFFF, the rest 0.
    setting.Reset();
    QVERIFY(setting == cIPCtlrContinuousControllerSetting(CC_UNUSED, 0, 0, 0, 0xFFFF, false, 0, false, false));
}

ZRM_TEST_GUILESS_MAIN(tst_SoftControlSetting)

} // namespace ZRM_TOPIC

#include "tst_softcontrolsetting.moc"
