/*
 * Checks the two forms a trace event can take: a binary message payload and a line of text. The
 * binary tests pin exact bytes, lengths and offsets, and then feed in payloads whose length word
 * does not fit. The text tests send events through a QTextStream and back, covering escaping,
 * missing or extra parts and line breaks. Targets are often filled with old values first, so a
 * field that was reset can be told from one left alone. The sequence number travels in the binary
 * form but not in the line.
 */
#include "cTBNetMessage.h"
#include "sTraceEvent.h"
#include "TestMain.h"

#include <QTextStream>
#include <QtTest>

namespace ZRM_TOPIC
{

class tst_TraceEvent : public QObject
{
    Q_OBJECT

private slots:
    void packsGoldenBytes();
    void emptyTextAndNullDate();
    void unpackRefusesShortPayloads_data();
    void unpackRefusesShortPayloads();
    void escapedLineRoundTrip_data();
    void escapedLineRoundTrip();
    void readsLines_data();
    void readsLines();
    void lineBreakGivesTwoRecords();
};

static QByteArray Payload(const cTBNetMessage& message)
{
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
}

// Level and sequence are taken as plain integers and cast, so tests can pass level 9 or a sequence
// of -3, which is stored as 0xFFFFFFFD.
static sTraceEvent MakeEvent(const QDateTime& time, const char* text, int level, SLONG value,
                             SLONG sequence)
{
    sTraceEvent event;
    event.mTime = time;
    event.SetText(text);
    event.mLevel = EventLogger::eEventLogLevel(level);
    event.mValue = value;
    event.mSequence = ULONG(sequence);
    return event;
}

void tst_TraceEvent::packsGoldenBytes()
{
    const sTraceEvent event =
        MakeEvent(QDateTime(QDate(1970, 1, 1), QTime(0, 0)), "AB", 2, -1, -3);
    // The fixed part is 23 bytes and the text ends with a nul: 23 + 2 + 1 = 26. Packing at offset
    // 4 therefore ends at 30, the value returned.
    QCOMPARE(event.PackTBNetMessageLength(), UWORD(26));
    cTBNetMessage message(30);
    QCOMPARE(event.PackTBNetMessage(message, 4), UWORD(30));
    // In order: the date in 8 bytes (0x253d8c is 2440588, the Julian day of 1970-01-01), 4 zero
    // bytes for midnight, level, value, sequence, text length 2, "AB" and the nul. The length does
    // not count the nul.
    QCOMPARE(Payload(message).mid(4).toHex(),
             QByteArray("0000000000253d8c0000000002fffffffffffffffd0002414200"));

    sTraceEvent back;
    QCOMPARE(back.UnpackTBNetMessage(message, 4), UWORD(30));
    QCOMPARE(back.mTime, event.mTime);
    QCOMPARE(QByteArray(back.mText), QByteArray("AB"));
    QCOMPARE(int(back.mLevel), 2);
    QCOMPARE(back.mValue, -1);
    QCOMPARE(SLONG(back.mSequence), -3);
    QVERIFY(back.IsOld());
}

void tst_TraceEvent::emptyTextAndNullDate()
{
    const sTraceEvent event = MakeEvent(QDateTime(), "", 0, 7, 9);
    QCOMPARE(event.PackTBNetMessageLength(), UWORD(24));
    cTBNetMessage message(24);
    QCOMPARE(event.PackTBNetMessage(message, 0), UWORD(24));
    QCOMPARE(Payload(message).left(12).toHex(), QByteArray("800000008000000000000000"));
    // Offset 21 holds the length word 0, and the closing nul is still sent after it.
    QCOMPARE(Payload(message).mid(21).toHex(), QByteArray("000000"));

    sTraceEvent back = MakeEvent(QDateTime::currentDateTime(), "old", 1, 1, 1);
    QCOMPARE(back.UnpackTBNetMessage(message, 0), UWORD(24));
    QVERIFY(back.mTime.date().isNull());
    QCOMPARE(back.mText[0], '\0');
    QCOMPARE(back.mSequence, ULONG(9));
}

// An expected end of 0 means refused, and -1 means the old text must survive. A payload fits if 23
// + length + 1 does not exceed it: length 7 needs 31 of 30 bytes, length 3 needs exactly 27. With
// 600 the end is still 624, though the text is cut to 511.
void tst_TraceEvent::unpackRefusesShortPayloads_data()
{
    QTest::addColumn<int>("payloadLength");
    QTest::addColumn<int>("lengthWord");
    QTest::addColumn<int>("expectedEnd");
    QTest::addColumn<int>("keptText");

    QTest::newRow("shorter than the head") << 20 << 0 << 0 << -1;
    QTest::newRow("text runs past the payload") << 30 << 7 << 0 << -1;
    QTest::newRow("nul runs past the payload") << 26 << 3 << 0 << -1;
    QTest::newRow("exact fit") << 27 << 3 << 27 << 3;
    QTest::newRow("length above 511 that fits") << 624 << 600 << 624 << 511;
}

void tst_TraceEvent::unpackRefusesShortPayloads()
{
    QFETCH(int, payloadLength);
    QFETCH(int, lengthWord);
    QFETCH(int, expectedEnd);
    QFETCH(int, keptText);

    cTBNetMessage message{UWORD(payloadLength)};
    // With 'x' everywhere, the place of the closing nul holds an 'x' too. The kept length of 3
    // then shows that unpacking ends the text itself.
    memset(message.GetDataBuffer(), 'x', size_t(payloadLength));
    // A 20-byte payload has no room for the length word at offset 21, so it is not written there.
    if (payloadLength >= 23)
        message.SetDataBufferUWORD(UWORD(lengthWord), 21);
    message.SetDataBufferULONG(0, 0);
    message.SetDataBufferULONG(2440588, 4);
    message.SetDataBufferULONG(0, 8);

    sTraceEvent event = MakeEvent(QDateTime(), "kept", 1, 5, 6);
    QCOMPARE(int(event.UnpackTBNetMessage(message, 0)), expectedEnd);
    if (keptText < 0) {
        QCOMPARE(QByteArray(event.mText), QByteArray("kept"));
        QCOMPARE(event.mValue, 5);
    } else {
        QCOMPARE(int(strlen(event.mText)), keptText);
    }
}

// The delimiter includes its spaces, and ampersands are escaped as well, so text that already
// contains "&delim;" comes back unchanged. Escaping the delimiter before the ampersands would
// damage the "&delim;" just inserted.
void tst_TraceEvent::escapedLineRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    QTest::newRow("delimiter") << "a :: b" << "a&delim;b";
    QTest::newRow("ampersand") << "x & y" << "x &amp; y";
    QTest::newRow("escaped delimiter") << "keep &delim; as is" << "keep &amp;delim; as is";
    QTest::newRow("both") << "&amp; :: &" << "&amp;amp;&delim;&amp;";
    // The literal is split before "d" because a hex escape takes all the hex digits that follow;
    // unsplit, \xbc and d would be read as one number.
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zone S\xc3\xbc" "d \xe2\x80\x93 5 \xe2\x82\xac")
                               << QString::fromUtf8("Zone S\xc3\xbc" "d \xe2\x80\x93 5 \xe2\x82\xac");
}

void tst_TraceEvent::escapedLineRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, written);

    const QDateTime time(QDate(2026, 12, 10), QTime(20, 44, 51, 123));
    sTraceEvent event = MakeEvent(time, text.toUtf8().constData(), 4, 12, 3);
    QString line;
    QTextStream out(&line);
    out << event;
    // The expected time is formatted with the same default QLocale, so day and month names match
    // on a machine set to another language.
    QCOMPARE(line, QLocale().toString(time, "ddd MMM d yyyy hh:mm:ss.zzz") + " :: " + written
                 + " :: 4 :: 12\n");

    QTextStream in(&line);
    sTraceEvent back;
    in >> back;
    QCOMPARE(back.mTime, time);
    QCOMPARE(QString::fromUtf8(back.mText), text);
    QCOMPARE(int(back.mLevel), 4);
    QCOMPARE(back.mValue, 12);
}

void tst_TraceEvent::readsLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("timeValid");

    const QString time = QLocale().toString(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)),
                                            "ddd MMM d yyyy hh:mm:ss.zzz");
    // A record that held level 9, value 99 and text "before" is read into.
    QTest::newRow("one part") << "just text" << QByteArray() << 9 << 99 << false;
    // With one part or five the line is not used: level 9 and value 99 stay, but the old text is
    // emptied.
    QTest::newRow("five parts") << time + " :: a :: 1 :: 2 :: 3" << QByteArray() << 9 << 99 << false;
    // Parts missing at the end get defaults, level 0 and value -1, instead of keeping the old 9
    // and 99.
    QTest::newRow("two parts") << time + " :: hello" << QByteArray("hello") << 0 << -1 << true;
    QTest::newRow("three parts") << time + " :: hello :: 2" << QByteArray("hello") << 2 << -1 << true;
    QTest::newRow("four parts") << time + " :: hello :: 1 :: 8" << QByteArray("hello") << 1 << 8 << true;
    // A part that cannot be read affects just its own field: a bad level becomes 0 and a bad time
    // invalid, while the rest is still taken.
    QTest::newRow("level no number") << time + " :: t :: x :: 8" << QByteArray("t") << 0 << 8 << true;
    QTest::newRow("bad time") << "Someday :: t :: 3 :: 4" << QByteArray("t") << 3 << 4 << false;
    QTest::newRow("600 bytes") << time + " :: " + QString(600, 'q') << QByteArray(511, 'q') << 0
                               << -1 << true;
}

void tst_TraceEvent::readsLines()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(int, value);
    QFETCH(bool, timeValid);

    sTraceEvent event = MakeEvent(QDateTime(), "before", 9, 99, 42);
    QTextStream in(&line);
    in >> event;
    QCOMPARE(QByteArray(event.mText), text);
    QCOMPARE(int(event.mLevel), level);
    QCOMPARE(event.mValue, value);
    QCOMPARE(event.mTime.isValid(), timeValid);
    QCOMPARE(event.mSequence, ULONG(42));
}

void tst_TraceEvent::lineBreakGivesTwoRecords()
{
    QString file;
    QTextStream out(&file);
    // The line break is written unescaped, so one event fills two lines: the time with "first",
    // then "second :: 1 :: -1".
    out << MakeEvent(QDateTime(QDate(2026, 5, 6), QTime(7, 8)), "first\nsecond", 1, -1, 0);

    QTextStream in(&file);
    sTraceEvent a, b;
    in >> a >> b;
    QCOMPARE(QByteArray(a.mText), QByteArray("first"));
    // "second :: 1 :: -1": the tail of the text takes the time's place.
    QVERIFY(!b.mTime.isValid());
    // The second line has three parts, so the written level 1 is read as the text.
    QCOMPARE(QByteArray(b.mText), QByteArray("1"));
    QVERIFY(in.atEnd());
}

ZRM_TEST_GUILESS_MAIN(tst_TraceEvent)

} // namespace ZRM_TOPIC

#include "tst_traceevent.moc"
