// Scene headers, scene data and scenes: their message forms, their stream
// forms, the scene file they make, and what a damaged file does to them.
#include "TBNetTestSupport.h"
#include "cScene.h"
#include "cTBNetMessage.h"
#include "TestMain.h"

#include <QBuffer>
#include <QtTest>

#include <cstring>

namespace
{
// Takes the scene as its base type, yet a cUnitScene passed in still writes its filter block: the
// file lengths checked in sceneFileLayout include it.
QByteArray Stream(const cScene& scene)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    buffer << scene;
    return bytes;
}

// For records that are written through their own Write, such as a header without its scene around
// it.
template <typename T> QByteArray StreamOf(const T& record)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    record.Write(buffer);
    return bytes;
}

// Sets the length first, then writes a pattern straight into the buffer. The step of 7 is odd, so
// the bytes repeat only after 256 and data that is shifted or cut does not match.
void Fill(cSceneData& data, ULONG length, UBYTE seed)
{
    QVERIFY(data.SetLength(length));
    for (ULONG i = 0; i < length; ++i)
        data.GetBuffer()[i] = UBYTE(seed + i * 7);
}

// The scene a fixture file holds, and a different one it is read into.
void MakeFileScene(cUnitScene& scene)
{
    scene.mHeader.SetName("File scene");
    scene.mHeader.SetDescription("written by the fixture");
    // The only header flag set here; sceneFileLayout expects it as the second of the four flag
    // bytes.
    scene.mHeader.mHasData = true;
    scene.mFilter.mZones[3].mFlags[sMixSceneSafeRecallFilter::MUTE] = false;
    scene.mFilter.mANC[63] = false;
    // Ten bytes: the traces expected for damaged data name this length.
    Fill(scene.mData, 10, 1);
}

// Fills every block with values that neither the file scene nor a fresh scene has, so whatever a
// read leaves behind is noticed.
void MakeBeforeScene(cUnitScene& scene)
{
    scene.mHeader.SetName("Before");
    scene.mHeader.mLocked = true;
    scene.mFilter.mInputs[0].mFlags[sInputSceneSafeRecallFilter::LEVEL] = false;
    Fill(scene.mData, 3, 100);
}

// Compares two sets through their message form. Each message is exactly as long as the block, so
// memcmp covers every flag.
bool SameFilters(const cUnitSceneSafesOrRecallFilter& a, const cUnitSceneSafesOrRecallFilter& b)
{
    cTBNetMessage ma{UWORD(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS)};
    cTBNetMessage mb{UWORD(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS)};
    int oa = 0;
    int ob = 0;
    a.AddSceneSafesOrRecallFilterToTBNetMessage(ma, oa);
    b.AddSceneSafesOrRecallFilterToTBNetMessage(mb, ob);
    return memcmp(ma.GetDataBuffer(), mb.GetDataBuffer(), ma.GetLength()) == 0;
}

// Offsets in a unit scene file.
constexpr int HEADER_AT = 1;
// One byte of scene version and 326 of header put the filters at 327.
constexpr int FILTER_AT = HEADER_AT + cSceneHeader::STREAM_LENGTH;        // 327
// One byte of filter version, then 26,914 flags and their marker: 327 + 1 + 26,915.
constexpr int DATA_AT = FILTER_AT + 1 + cUnitSceneSafesOrRecallFilter::STREAM_BLOCK_LENGTH; // 27,243
// The data block adds six bytes of its own: a version, a length of four bytes and a closing
// marker.
constexpr int FILE_OVERHEAD = DATA_AT + cSceneData::STREAM_OVERHEAD;     // 27,249
} // namespace

class tst_SceneRecords : public QObject
{
    Q_OBJECT
private slots:
    void headerStreamForm();
    void headerMessageForm();
    void headerMessageTextsAreBounded();
    void dataSlices_data();
    void dataSlices();
    void dataSliceRefusedPastCapacity();
    void emptyDataStream();
    void sceneFileLayout_data();
    void sceneFileLayout();
    void plainSceneHasNoFilterBlock();
    void damagedSceneFiles_data();
    void damagedSceneFiles();
};

void tst_SceneRecords::headerStreamForm()
{
    cSceneHeader empty;
    // A header's 326 bytes in order: version 1, a name of 20 and a description of 300, four flags,
    // and the marker ';'.
    QByteArray expected(1, '\x01');
    expected += QByteArray(320, '\0');
    expected += QByteArray(4, '\0');
    expected += ';';
    QCOMPARE(StreamOf(empty), expected);

    // A full-length name goes without a terminator and comes back whole;
    // the setter never lets a 21st character through.
    cSceneHeader header;
    header.SetName(QString("ABCDEFGHIJKLMNOPQRSTU"));
    QCOMPARE(header.Name(), QString("ABCDEFGHIJKLMNOPQRST"));
    // One character more than the field holds; the stream must keep the first 300 and still have
    // its fixed length.
    header.SetDescription(QString(301, 'd'));
    header.mHasData = true;
    header.mHasEmbeddedRecall = true;
    const QByteArray bytes = StreamOf(header);
    QCOMPARE(bytes.size(), 326);
    QCOMPARE(bytes.mid(1, 20), QByteArray("ABCDEFGHIJKLMNOPQRST"));
    QCOMPARE(bytes.mid(21, 300), QByteArray(300, 'd'));
    // The second flag byte is the data flag and the fourth the embedded recall flag. The length is
    // given because the literal starts with a NUL and would otherwise count as empty.
    QCOMPARE(bytes.mid(321, 5), QByteArray("\x00\x01\x00\x01;", 5));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    cSceneHeader back;
    buffer >> back;
    QVERIFY(back == header);
    QCOMPARE(back.Name().size(), 20);

    // A shorter name after a longer one leaves nothing of the old behind.
    header.SetName("AB");
    // The field is padded with zeros to its full 20 bytes, so equal headers also give equal bytes.
    QCOMPARE(StreamOf(header).mid(1, 20), QByteArray("AB") + QByteArray(18, '\0'));
}

void tst_SceneRecords::headerMessageForm()
{
    cSceneHeader header;
    header.SetName("Evening");
    header.SetDescription("Bar and terrace");
    header.mLocked = true;
    header.mFiltersSet = true;
    cTBNetMessage message;
    header.CreateTBNetMessage(message);
    // As long as the stream form but laid out differently: there is no version and no marker, and
    // each text has room for a terminator, 21 + 301 + 4 = 326.
    QCOMPARE(message.GetLength(), UWORD(326));
    QCOMPARE(QByteArray(message.GetDataBufferString(0)), QByteArray("Evening"));
    QCOMPARE(QByteArray(message.GetDataBufferString(21)), QByteArray("Bar and terrace"));
    // The flags start behind both texts, at 21 + 301 = 322.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()) + 322, 4),
             QByteArray("\x01\x00\x01\x00", 4));

    cSceneHeader back;
    QVERIFY(back.UnpackTBNetMessage(message));
    QVERIFY(back == header);

    // One byte short: refused, the header kept, one trace.
    cRecordingLogger logger;
    // Only the length shrinks; the bytes are still the valid header that was just unpacked, so the
    // length must be the reason for the refusal.
    message.SetLength(325);
    cSceneHeader kept;
    kept.SetName("Kept");
    QVERIFY(!kept.UnpackTBNetMessage(message));
    QCOMPARE(kept.Name(), QString("Kept"));
    QCOMPARE(int(logger.Records().size()), 1);
}

void tst_SceneRecords::headerMessageTextsAreBounded()
{
    // No NUL anywhere: the texts stop at 20 and 300 characters.
    cTBNetMessage message(326);
    memset(message.GetDataBuffer(), 'x', 326);
    cSceneHeader header;
    cRecordingLogger logger;
    QVERIFY(header.UnpackTBNetMessage(message));
    QCOMPARE(header.Name(), QString(20, 'x'));
    QCOMPARE(header.Description(), QString(300, 'x'));
    // Each flag byte is 'x' here, so a flag reads as true for values other than 1 as well.
    QVERIFY(header.mLocked && header.mHasData && header.mFiltersSet && header.mHasEmbeddedRecall);
}

void tst_SceneRecords::dataSlices_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("slices");
    // A message carries at most 35,000 bytes of scene data, so 80,000 are split into two full
    // slices and 10,000.
    QTest::newRow("80,000 bytes") << 80000 << QList<int>{35000, 35000, 10000};
    QTest::newRow("exactly one slice") << 35000 << QList<int>{35000};
    QTest::newRow("one byte over") << 35001 << QList<int>{35000, 1};
    // 11 * 35,000 = 385,000, which leaves 14,999.
    QTest::newRow("largest scene") << 399999 << QList<int>{35000, 35000, 35000, 35000, 35000, 35000,
                                                           35000, 35000, 35000, 35000, 35000, 14999};
}

void tst_SceneRecords::dataSlices()
{
    QFETCH(int, length);
    QFETCH(QList<int>, slices);
    cSceneData sent;
    Fill(sent, ULONG(length), 3);
    cSceneData received;
    ULONG sendOffset = 0;
    ULONG receiveOffset = 0;
    QList<int> seen;
    // Sender and receiver keep separate offsets and each call moves its own on by the slice it
    // handled. The loop runs on the sender's offset, so a call that did not move it would never
    // end.
    while (sendOffset < sent.GetLength()) {
        cTBNetMessage message;
        sent.CreateTBNetMessage(message, sendOffset);
        seen << message.GetLength();
        QVERIFY(received.UnpackTBNetMessage(message, receiveOffset));
    }
    QCOMPARE(seen, slices);
    QCOMPARE(receiveOffset, ULONG(length));
    // The receiver's length is set once all slices are in, from the offset they reached; the
    // comparison with the sent data depends on it.
    QVERIFY(received.SetLength(receiveOffset));
    QVERIFY(received == sent);

    // At the end the next message is empty and the offset stays.
    cTBNetMessage after;
    sent.CreateTBNetMessage(after, sendOffset);
    QCOMPARE(after.GetLength(), UWORD(0));
    QCOMPARE(sendOffset, ULONG(length));
}

void tst_SceneRecords::dataSliceRefusedPastCapacity()
{
    cRecordingLogger logger;
    cSceneData data;
    // Marks the last 20,000 bytes of the 400,000 byte buffer, the part a slice copied before the
    // check would overwrite.
    memset(data.GetBuffer() + 380000, 0x5A, 20000);
    cTBNetMessage message(35000);
    memset(message.GetDataBuffer(), 0xEE, 35000);
    ULONG offset = 380000;
    // 380,000 + 35,000 = 415,000 is past the capacity. The slice is refused as a whole, not cut to
    // the 20,000 bytes that would fit.
    QVERIFY(!data.UnpackTBNetMessage(message, offset));
    QCOMPARE(offset, ULONG(380000));
    QCOMPARE(data.GetBuffer()[380000], UBYTE(0x5A));
    QCOMPARE(data.GetBuffer()[399999], UBYTE(0x5A));
    QCOMPARE(int(logger.Records().size()), 1);

    // An offset already past the capacity cannot wrap around either.
    offset = 0xFFFFFFF0;
    QVERIFY(!data.UnpackTBNetMessage(message, offset));
    QCOMPARE(offset, ULONG(0xFFFFFFF0));

    // Up to the last byte of the capacity is fine.
    message.SetLength(20000);
    offset = 380000;
    QVERIFY(data.UnpackTBNetMessage(message, offset));
    // A slice may end at 400,000 exactly, although the largest scene has one byte less.
    QCOMPARE(offset, cSceneData::CAPACITY);
}

void tst_SceneRecords::emptyDataStream()
{
    cUnitScene scene;
    const QByteArray bytes = Stream(scene);
    // An empty data block is still written in full: version 1, a length of zero in four bytes, and
    // the marker 'I'.
    QVERIFY(bytes.endsWith(QByteArray("\x01\x00\x00\x00\x00I", 6)));
}

void tst_SceneRecords::sceneFileLayout_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("no data") << 0;
    QTest::newRow("1,000 bytes") << 1000;
    QTest::newRow("largest") << int(cSceneData::MAX_LENGTH);
}

void tst_SceneRecords::sceneFileLayout()
{
    QFETCH(int, length);
    cUnitScene scene;
    MakeFileScene(scene);
    // Replaces the ten bytes from MakeFileScene, and their length, with the row's own.
    Fill(scene.mData, ULONG(length), 9);
    const QByteArray file = Stream(scene);
    QCOMPARE(file.size(), FILE_OVERHEAD + length);
    // The offsets above are built from the classes' constants; the plain numbers here pin them, so
    // a changed constant cannot quietly move the file layout.
    QCOMPARE(FILE_OVERHEAD, 27249);
    QCOMPARE(UBYTE(file[0]), UBYTE(1));
    QCOMPARE(UBYTE(file[HEADER_AT]), UBYTE(1));
    // The header starts at 1; its version byte and 320 bytes of text put the four flags at 322.
    QCOMPARE(file.mid(322, 4), QByteArray("\x00\x01\x00\x00", 4));
    QCOMPARE(file[326], ';');
    QCOMPARE(FILTER_AT, 327);
    QCOMPARE(UBYTE(file[FILTER_AT]), UBYTE(1));
    QCOMPARE(UBYTE(file[27242]), UBYTE(0xBA));
    // Zone 4's mute (a zone section's flag 8) and the last noise
    // compensator, the only clear flags, in their places.
    const int zone4Mute = 328 + 13056 + 3 * 206 + 8;
    // Exactly two zeros in the whole block, so the checks of the two places below leave no room
    // for a third.
    QCOMPARE(file.mid(328, 26914).count('\0'), 2);
    QCOMPARE(UBYTE(file[zone4Mute]), UBYTE(0));
    QCOMPARE(UBYTE(file[27241]), UBYTE(0));
    QCOMPARE(DATA_AT, 27243);
    QCOMPARE(UBYTE(file[DATA_AT]), UBYTE(1));
    const QByteArray lengthField = file.mid(27244, 4);
    // The length is stored high byte first: 1,000 is 00 00 03 E8, and 3 * 256 + 232 = 1,000.
    QCOMPARE(ULONG(UBYTE(lengthField[0])) << 24 | ULONG(UBYTE(lengthField[1])) << 16
                 | ULONG(UBYTE(lengthField[2])) << 8 | ULONG(UBYTE(lengthField[3])),
             ULONG(length));
    QCOMPARE(file.back(), 'I');

    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    cUnitScene back;
    // Started after the scene was written, so a trace found below can only come from reading.
    cRecordingLogger logger;
    buffer >> back;
    QVERIFY(logger.Records().empty());
    QVERIFY(back.mHeader == scene.mHeader);
    QVERIFY(SameFilters(back.mFilter, scene.mFilter));
    QVERIFY(back.mData == scene.mData);
    // The reader stops right behind the closing marker and takes no byte more than the scene has.
    QCOMPARE(buffer.pos(), qint64(file.size()));
}

void tst_SceneRecords::plainSceneHasNoFilterBlock()
{
    cRecordingLogger logger;
    cScene scene;
    scene.mHeader.SetName("Plain");
    Fill(scene.mData, 5, 0);
    const QByteArray bytes = Stream(scene);
    // Scene version, header, six bytes around the data, and the five data bytes; nothing stands
    // between header and data.
    QCOMPARE(bytes.size(), 1 + 326 + 6 + 5);
    // The base class has no filters to write and traces the call instead; reading makes the same
    // trace, which gives the two counted below.
    QCOMPARE(logger.Count("Base class should never be called"), 1);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    cScene back;
    buffer >> back;
    QCOMPARE(logger.Count("Base class should never be called"), 2);
    QVERIFY(back.mHeader == scene.mHeader);
    QVERIFY(back.mData == scene.mData);
}

// What a file does to a scene already holding other values ("before"):
// each block ends up as in the file, (data) empty, or, when the file is no
// whole scene, the whole scene reset: nothing read before stands for it.
enum eExpect { FILE_VALUE, EMPTY, RESET };
// Lets the expectations travel through addColumn and QFETCH as values of their own type.
Q_DECLARE_METATYPE(eExpect)

void tst_SceneRecords::damagedSceneFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<eExpect>("header");
    QTest::addColumn<eExpect>("filters");
    QTest::addColumn<eExpect>("data");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<int>("stopsAt"); // the device position afterwards; -1: the end

    cUnitScene scene;
    MakeFileScene(scene);
    const QByteArray file = Stream(scene);

    QTest::newRow("whole") << file << FILE_VALUE << FILE_VALUE << FILE_VALUE << QString() << -1;
    // Reading stops right behind the refused version byte, so the position is 1.
    QTest::newRow("scene version 2") << (QByteArray(1, '\x02') + file.mid(1)) << RESET << RESET << RESET
                                     << "Invalid Scene Version: 2" << 1;
    QTest::newRow("empty file") << QByteArray() << RESET << RESET << RESET << "Truncated Scene" << -1;
    // Of the 101 bytes one is the scene version and one the header version, which leaves 99 of the
    // 325 that should follow.
    QTest::newRow("cut inside the header") << file.left(HEADER_AT + 100) << RESET << RESET << RESET
                                           << "Truncated Scene Header (Expected 325, got 99)" << -1;
    QTest::newRow("header version 3") << (file.left(HEADER_AT) + '\x03' + file.mid(HEADER_AT + 1)) << RESET
                                      << RESET << RESET << "Invalid Scene Header Version: 3" << 2;
    // The file ends at 1,327 and the flags start at 328, so 999 bytes are left of the 26,914 flags
    // and their marker.
    QTest::newRow("cut inside the filters") << file.left(FILTER_AT + 1000) << RESET << RESET << RESET
                                            << "Truncated SceneSafesOrRecallFilter (Expected 26915, got 999)"
                                            << -1;
    QTest::newRow("cut before the filters") << file.left(FILTER_AT) << RESET << RESET << RESET
                                            << "Truncated SceneSafesOrRecallFilter" << -1;

    QByteArray marker = file;
    // A wrong marker behind the filters is only traced (0xBB is 187): the lengths before it were
    // fixed, so the data that follows is still read and kept.
    marker[DATA_AT - 1] = '\xBB';
    QTest::newRow("filter marker BB") << marker << FILE_VALUE << FILE_VALUE << FILE_VALUE
                                      << "Unexpected safes sentinel = 187" << -1;

    QByteArray headerMarker = file;
    // The header's marker is treated the same way; ':' is 58.
    headerMarker[FILTER_AT - 1] = ':';
    QTest::newRow("header marker") << headerMarker << FILE_VALUE << FILE_VALUE << FILE_VALUE
                                   << "Unexpected SceneHeader Data sentinel: 58" << -1;

    // Lengths past the largest scene are refused before any byte is read.
    const QByteArray few("abcdefgh");
    // 00 07 A1 20 is 500,000. The position stays at DATA_AT + 5, behind the data version and the
    // four length bytes.
    QTest::newRow("length 500,000") << (file.left(DATA_AT + 1) + QByteArray("\x00\x07\xA1\x20", 4) + few)
                                    << RESET << RESET << RESET << "exceeds the maximum" << DATA_AT + 5;
    QTest::newRow("length FFFFFFFF") << (file.left(DATA_AT + 1) + QByteArray("\xFF\xFF\xFF\xFF", 4) + few)
                                     << RESET << RESET << RESET << "exceeds the maximum" << DATA_AT + 5;
    // 00 06 1A 80 is 400,000, the smallest length refused; 399,999 is read back whole in
    // sceneFileLayout.
    QTest::newRow("length 400,000") << (file.left(DATA_AT + 1) + QByteArray("\x00\x06\x1A\x80", 4) + few)
                                    << RESET << RESET << RESET << "exceeds the maximum" << DATA_AT + 5;
    // The cut takes the marker and three of the ten data bytes, which leaves seven.
    QTest::newRow("data cut short") << file.left(file.size() - 4) << RESET << RESET << RESET
                                    << "Truncated Scene Required 10 Actual 7" << -1;
    // Behind the data version only two of the four length bytes are left.
    QTest::newRow("length field cut") << file.left(DATA_AT + 3) << RESET << RESET << RESET
                                      << "Truncated Scene Required 4 Actual 2" << -1;

    QByteArray dataMarker = file;
    // Unlike the two markers before it, a wrong one behind the data resets the whole scene, header
    // and filters included; 'J' is 74.
    dataMarker[dataMarker.size() - 1] = 'J';
    QTest::newRow("data marker J") << dataMarker << RESET << RESET << RESET
                                   << "Invalid Scene SentinelData: 74, Bytes: 10" << -1;
    QByteArray dataVersion = file;
    dataVersion[DATA_AT] = '\x00';
    QTest::newRow("data version 0") << dataVersion << RESET << RESET << RESET
                                    << "Invalid Scene Data Version: 0" << DATA_AT + 1;

    // Texts that fill their fields: the name and description stop at 20 and
    // 300 characters.
    QByteArray texts = file;
    // Overwrites the 20 bytes of the name and the 300 of the description; version, flags and
    // marker stay as they were.
    for (int i = HEADER_AT + 1; i < HEADER_AT + 1 + 320; ++i)
        texts[i] = 'n';
    cUnitScene longTexts;
    MakeFileScene(longTexts);
    longTexts.mHeader.SetName(QString(20, 'n'));
    longTexts.mHeader.SetDescription(QString(300, 'n'));
    // Shows that the patched bytes are what a scene with these texts writes, so reading them must
    // give that scene without a trace.
    QCOMPARE(Stream(longTexts), texts);
    QTest::newRow("texts without NUL") << texts << FILE_VALUE << FILE_VALUE << FILE_VALUE << QString() << -1;
}

void tst_SceneRecords::damagedSceneFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(eExpect, header);
    QFETCH(eExpect, filters);
    QFETCH(eExpect, data);
    QFETCH(QString, trace);
    QFETCH(int, stopsAt);

    // A scene nothing was read into; this is what the reset rows have to look like.
    const cUnitScene reset;
    cUnitScene fromFile;
    MakeFileScene(fromFile);
    // The row with the long texts is known by its own bytes, and the expected scene gets the same
    // texts.
    if (bytes.mid(HEADER_AT + 1, 320) == QByteArray(320, 'n')) {
        fromFile.mHeader.SetName(QString(20, 'n'));
        fromFile.mHeader.SetDescription(QString(300, 'n'));
    }

    cRecordingLogger logger;
    cUnitScene scene;
    // The scene must hold other values before the read, or a reset that never happened would go
    // unnoticed.
    MakeBeforeScene(scene);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer >> scene;

    if (trace.isEmpty()) {
        QVERIFY(logger.Records().empty());
    } else {
        // A damaged file leaves exactly one trace, however many blocks it ruins. The count is
        // checked first because front() below needs a record.
        QCOMPARE(int(logger.Records().size()), 1);
        QVERIFY2(logger.Contains(trace.toStdString()), logger.Records().front().mText.c_str());
    }
    // A negative stopsAt means that the device was read to its end.
    QCOMPARE(buffer.pos(), qint64(stopsAt < 0 ? bytes.size() : stopsAt));

    // Header and filters are compared in full, with the file's scene or with a fresh one.
    QVERIFY(scene.mHeader == (header == RESET ? reset : fromFile).mHeader);
    QVERIFY(SameFilters(scene.mFilter, (filters == RESET ? reset : fromFile).mFilter));
    if (data == FILE_VALUE)
        QVERIFY(scene.mData == fromFile.mData);
    else
        QCOMPARE(scene.mData.GetLength(), ULONG(0));
}

ZRM_TEST_GUILESS_MAIN(tst_SceneRecords)
#include "tst_scenerecords.moc"
