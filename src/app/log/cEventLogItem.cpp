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

} // namespace

QString cEventLogItem::line() const
{
    if (mLine.isNull())
        mLine = Stamp(mTime) + QLatin1String(": ") + mText;
    return mLine;
}

QString cEventLogItem::originLine() const
{
    if (mOriginLine.isNull())
        mOriginLine = Stamp(mTime) + QLatin1String(mUnitEvent ? ": [UNIT] " : ": [MNGR] ") + mText;
    return mOriginLine;
}
