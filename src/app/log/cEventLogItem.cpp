#include "cEventLogItem.h"

#include <QLocale>

#include <cstring>

cEventLogItem::cEventLogItem(const sTraceEvent& event, bool unitEvent, QObject* parent)
    : QObject(parent)
    , mTime(event.mTime)
    , mText(QString::fromUtf8(event.mText))
    , mLevel(event.mLevel)
    , mOld(event.IsOld())
    , mUnitEvent(unitEvent)
    , mMarker(strcmp(event.mText, EVENT_LOG_SUPPRESSION_MARKER) == 0)
{
}

cEventLogItem::cEventLogItem(const sContent& content, const QChar* text, int textSize, QObject* parent)
    : QObject(parent)
    , mTime(content.mTime)
    , mText(text, textSize)
    , mLevel(content.mLevel)
    , mOld(content.mOld)
    , mUnitEvent(content.mUnitEvent)
    , mMarker(content.mMarker)
{
}

bool cEventLogItem::error() const
{
    return mLevel == EventLogger::EVENT_LOG_INTERNAL_ERROR || mLevel == EventLogger::EVENT_LOG_EXPLICIT_ERROR;
}

bool cEventLogItem::notification() const
{
    return mLevel == EventLogger::EVENT_LOG_NOTIFICATION;
}

namespace {

// The date and time in the system locale's short formats, in local time.
QString Stamp(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    return QLatin1Char(' ') + local.date().toString(locale.dateFormat(QLocale::ShortFormat)) + QLatin1Char(' ')
        + local.time().toString(locale.timeFormat(QLocale::ShortFormat));
}

// The text without the place an error was traced from: its stored form ends
// in "\t(file:///<source file>:<line>:)", which names the build's folders
// and means nothing to the reader of a log page.
QString WithoutSourceLocation(const QString& text)
{
    static const QLatin1String mark("\t(file:///");
    const int at = text.lastIndexOf(mark);
    if (at < 0 || !text.endsWith(QLatin1String(":)")))
        return text;
    // ":<line>:)" closes it.
    const int lineEnd = text.size() - 2;
    int lineStart = lineEnd;
    while (lineStart > at + mark.size() && text.at(lineStart - 1).isDigit())
        --lineStart;
    if (lineStart == lineEnd || text.at(lineStart - 1) != QLatin1Char(':'))
        return text;
    return text.left(at);
}

} // namespace

QString cEventLogItem::line() const
{
    if (mLine.isNull())
        mLine = Stamp(mTime) + QLatin1String(": ") + WithoutSourceLocation(mText);
    return mLine;
}

QString cEventLogItem::originLine() const
{
    if (mOriginLine.isNull())
        mOriginLine = Stamp(mTime) + QLatin1String(mUnitEvent ? ": [UNIT] " : ": [MNGR] ") + WithoutSourceLocation(mText);
    return mOriginLine;
}
