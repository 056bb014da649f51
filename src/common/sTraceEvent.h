#pragma once
// One event of an event log, with its two serial forms.
//
// Log line (log files):  time " :: " escaped text " :: " level " :: " value
//   time "ddd MMM d yyyy hh:mm:ss.zzz" in the user's locale; the sequence
//   number is not written. The text is UTF-8, as in mText.
//
// Wire form (TBNet payloads), big-endian, L + 24 bytes:
//   0  ULONG  Julian day / 0xFFFFFFFF (0 for every real date)
//   4  ULONG  Julian day % 0xFFFFFFFF
//   8  ULONG  milliseconds since midnight (0 for a null time)
//   12 UBYTE  level
//   13 SLONG  value
//   17 ULONG  sequence (two's complement when negative)
//   21 UWORD  L, the text length without its NUL, at most 511
//   23 L + 1  text and one NUL
//
// Sequence numbers: a logger numbers the events it adds 0, 1, 2, ...;
// events read back from earlier runs carry -N .. -1 ("old").

#include "TBNetTypes.h"
#include "sHandOver.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

class cTBNetMessage;
class QTextStream;

namespace EventLogger {
// A fixed underlying type: a level read from a file or a peer may be any
// number and is kept as it came.
enum eEventLogLevel : int {
    EVENT_LOG_HISTORY = 0,
    EVENT_LOG_NOTIFICATION = 1,
    EVENT_LOG_INTERNAL_ERROR = 2,
    EVENT_LOG_DIAGNOSTIC = 3,
    EVENT_LOG_EXPLICIT_ERROR = 4
};
}

// Longest event text in bytes, without its NUL.
constexpr int MAX_EVENT_TEXT_LENGTH = 511;
// Wire size of an event without its text bytes (header, length word, NUL).
constexpr int EVENT_WIRE_OVERHEAD = 24;

// The text of the diagnostic event that marks where the user cleared a log.
extern const char* const EVENT_LOG_SUPPRESSION_MARKER;

struct sTraceEvent {
    sTraceEvent();

    // Copies text, cut to MAX_EVENT_TEXT_LENGTH bytes, and terminates it.
    void SetText(const char* text);
    void SetText(const QByteArray& text);

    UWORD PackTBNetMessageLength() const;
    // Writes the wire form at offset; the caller has sized the payload.
    // Returns offset + PackTBNetMessageLength().
    UWORD PackTBNetMessage(cTBNetMessage& message, UWORD offset) const;
    // Reads the wire form at offset and returns the offset behind it, or 0
    // (and leaves the record unchanged) when the record does not fit in the
    // payload. A length word above 511 keeps the first 511 text bytes.
    UWORD UnpackTBNetMessage(const cTBNetMessage& message, UWORD offset);

    bool IsOld() const { return SLONG(mSequence) < 0; }

    QDateTime mTime;
    char mText[MAX_EVENT_TEXT_LENGTH + 1];
    EventLogger::eEventLogLevel mLevel;
    SLONG mValue;
    ULONG mSequence;
};

// An event, and a list of events, handed to another thread through a
// queued signal (see sHandOver): to the logger's thread as it is reported,
// from the logger's thread to the event-log server, and from an event-log
// client to its subscribers.
struct sTraceEventHandOver : sHandOver<sTraceEvent> {
    using sHandOver::sHandOver;
};
struct sTraceEventListHandOver : sHandOver<QList<sTraceEvent>> {
    using sHandOver::sHandOver;
};

Q_DECLARE_METATYPE(sTraceEvent)
Q_DECLARE_METATYPE(QList<sTraceEvent>)
Q_DECLARE_METATYPE(sTraceEventHandOver)
Q_DECLARE_METATYPE(sTraceEventListHandOver)

// Registers "sTraceEvent", "QList<sTraceEvent>", their hand-overs and the
// integer names used in queued signals of the event log. Safe to call more
// than once.
void RegisterTraceEventMetaTypes();

QString EscapeEventlogCharacters(const QString& text);
QString UnescapeEventlogCharacters(const QString& text);

// One log line, flushed.
QTextStream& operator<<(QTextStream& stream, const sTraceEvent& event);
// Reads one line. 2 to 4 fields fill time, text, level (0 when missing) and
// value (-1 unless there are 4); any other count empties the text and keeps
// the rest. The sequence number is left alone.
QTextStream& operator>>(QTextStream& stream, sTraceEvent& event);
