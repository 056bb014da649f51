/*
 * Converts an event record to and from two serial forms: a binary record inside a message payload
 * and a line of text. The text lives in a NUL-terminated byte buffer, and the paths that fill it
 * cut at 511 bytes. Packing and unpacking rely on the same fixed offsets, so they must change
 * together. On bad input the wire reader returns 0, while the line reader empties the text.
 */
#include "sTraceEvent.h"

#include "cTBNetMessage.h"

#include <QLocale>
#include <QTextStream>

#include <cstring>

const char* const EVENT_LOG_SUPPRESSION_MARKER = "EVENT_LOG_SUPPRESSION_MARKER";

namespace {

const char* const TIME_FORMAT = "ddd MMM d yyyy hh:mm:ss.zzz";
const QString FIELD_SEPARATOR = QStringLiteral(" :: ");

// The date travels as a 64-bit Julian day split by 0xFFFFFFFF (not 2^32):
// every real date has a high part of 0, and a null date (Julian day -2^63)
// gives 0x80000000 in both parts.
constexpr qint64 DATE_DIVISOR = 0xFFFFFFFFLL;
// One past the largest Julian day a QDate holds.
constexpr quint64 FIRST_INVALID_JULIAN_DAY = 784354017365ULL;

} // namespace

sTraceEvent::sTraceEvent()
    : mLevel(EventLogger::EVENT_LOG_HISTORY)
    , mValue(-1)
    , mSequence(0)
{
    // The other bytes stay uninitialised, so a reader has to stop at the first NUL.
    mText[0] = '\0';
}

void sTraceEvent::SetText(const char* text)
{
    if (!text) {
        mText[0] = '\0';
        return;
    }
    const size_t length = strnlen(text, MAX_EVENT_TEXT_LENGTH);
    memcpy(mText, text, length);
    mText[length] = '\0';
}

void sTraceEvent::SetText(const QByteArray& text)
{
    const int length = qMin(text.size(), MAX_EVENT_TEXT_LENGTH);
    memcpy(mText, text.constData(), size_t(length));
    mText[length] = '\0';
}

UWORD sTraceEvent::PackTBNetMessageLength() const
{
    return UWORD(strnlen(mText, MAX_EVENT_TEXT_LENGTH) + EVENT_WIRE_OVERHEAD);
}

UWORD sTraceEvent::PackTBNetMessage(cTBNetMessage& message, UWORD offset) const
{
    const qint64 julianDay = mTime.date().toJulianDay();
    message.SetDataBufferULONG(ULONG(SLONG(julianDay / DATE_DIVISOR)), offset);
    message.SetDataBufferULONG(ULONG(SLONG(julianDay % DATE_DIVISOR)), offset + 4);
    const QTime time = mTime.time();
    message.SetDataBufferULONG(time.isValid() ? ULONG(time.msecsSinceStartOfDay()) : 0, offset + 8);
    message.SetDataBufferUBYTE(UBYTE(mLevel), offset + 12);
    message.SetDataBufferSLONG(mValue, offset + 13);
    message.SetDataBufferULONG(mSequence, offset + 17);
    const UWORD length = UWORD(strnlen(mText, MAX_EVENT_TEXT_LENGTH));
    message.SetDataBufferUWORD(length, offset + 21);
    memcpy(message.GetDataBuffer() + offset + 23, mText, length);
    message.SetDataBufferUBYTE(0, offset + 23 + length);
    // For "abc" packed at offset 10, the text starts at 33, its NUL sits at 36 and the result is
    // 37.
    return UWORD(offset + length + EVENT_WIRE_OVERHEAD);
}

UWORD sTraceEvent::UnpackTBNetMessage(const cTBNetMessage& message, UWORD offset)
{
    // The fixed 24 bytes must be there before the length word can be read; the second check then
    // covers the text. Both precede the first assignment, which keeps the record intact on
    // failure.
    if (!message.HasBytes(offset, EVENT_WIRE_OVERHEAD))
        return 0;
    const int length = message.GetDataBufferUWORD(offset + 21);
    if (!message.HasBytes(offset, length + EVENT_WIRE_OVERHEAD))
        return 0;

    // A null date arrives as 0x80000000 twice, and 0x80000000 * 0xFFFFFFFF + 0x80000000 is 2^63,
    // above the limit, so it becomes a null QDate. Unsigned 64-bit arithmetic holds even the
    // largest pair.
    const quint64 julianDay = quint64(message.GetDataBufferULONG(offset)) * quint64(DATE_DIVISOR)
        + quint64(message.GetDataBufferULONG(offset + 4));
    const QDate date = julianDay >= FIRST_INVALID_JULIAN_DAY ? QDate()
                                                             : QDate::fromJulianDay(qint64(julianDay));
    // Without the clamp a count above the int range could turn negative in the cast; the clamped
    // value is longer than a day and gives an invalid time.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(qMin<ULONG>(
        message.GetDataBufferULONG(offset + 8), ULONG(std::numeric_limits<int>::max()))));
    mTime = QDateTime(date, time);
    mLevel = EventLogger::eEventLogLevel(message.GetDataBufferUBYTE(offset + 12));
    mValue = message.GetDataBufferSLONG(offset + 13);
    mSequence = message.GetDataBufferULONG(offset + 17);
    const int kept = qMin(length, MAX_EVENT_TEXT_LENGTH);
    memcpy(mText, message.GetDataBuffer() + offset + 23, size_t(kept));
    mText[kept] = '\0';
    return UWORD(offset + length + EVENT_WIRE_OVERHEAD);
}

void RegisterTraceEventMetaTypes()
{
    qRegisterMetaType<sTraceEvent>("sTraceEvent");
    qRegisterMetaType<QList<sTraceEvent>>("QList<sTraceEvent>");
    qRegisterMetaType<sTraceEventHandOver>("sTraceEventHandOver");
    qRegisterMetaType<sTraceEventListHandOver>("sTraceEventListHandOver");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<SLONG>("SLONG");
    qRegisterMetaType<ULONG>("ULONG");
}

QString EscapeEventlogCharacters(const QString& text)
{
    QString escaped = text;
    // Ampersands go first, or the one in a fresh "&delim;" would be escaped again. "a :: b&c"
    // becomes "a&delim;b&amp;c".
    escaped.replace(QLatin1String("&"), QLatin1String("&amp;"));
    escaped.replace(FIELD_SEPARATOR, QLatin1String("&delim;"));
    return escaped;
}

QString UnescapeEventlogCharacters(const QString& text)
{
    QString unescaped = text;
    // The reverse order of escaping: a literal "&delim;" was stored as "&amp;delim;", and
    // restoring the ampersand first would turn it into a separator.
    unescaped.replace(QLatin1String("&delim;"), FIELD_SEPARATOR);
    unescaped.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return unescaped;
}

QTextStream& operator<<(QTextStream& stream, const sTraceEvent& event)
{
    stream << QLocale().toString(event.mTime, QLatin1String(TIME_FORMAT)) << FIELD_SEPARATOR
           << EscapeEventlogCharacters(QString::fromUtf8(event.mText)) << FIELD_SEPARATOR
           << int(event.mLevel) << FIELD_SEPARATOR << event.mValue << '\n';
    stream.flush();
    return stream;
}

QTextStream& operator>>(QTextStream& stream, sTraceEvent& event)
{
    // At the end of the stream readLine gives an empty string, which splits into one part and
    // takes the rejection path below.
    const QStringList parts = stream.readLine().split(FIELD_SEPARATOR, Qt::KeepEmptyParts);
    if (parts.size() < 2 || parts.size() > 4) {
        event.mText[0] = '\0';
        return stream;
    }
    event.mTime = QLocale().toDateTime(parts.at(0), QLatin1String(TIME_FORMAT));
    event.SetText(UnescapeEventlogCharacters(parts.at(1)).toUtf8());
    event.mLevel = EventLogger::eEventLogLevel(parts.size() >= 3 ? parts.at(2).toInt() : 0);
    event.mValue = parts.size() == 4 ? parts.at(3).toInt() : -1;
    return stream;
}
