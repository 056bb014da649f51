#include "cEventLogItem.h"

#include <QLocale>

#include <cstring>

cEventLogItem::cEventLogItem(const sTraceEvent& event, bool unitEvent, QObject* parent)
    : QObject(parent)
    , mEvent(event)
    , mUnitEvent(unitEvent)
    , mMarker(strcmp(event.mText, EVENT_LOG_SUPPRESSION_MARKER) == 0)
{
}

bool cEventLogItem::error() const
{
    return mEvent.mLevel == EventLogger::EVENT_LOG_INTERNAL_ERROR
        || mEvent.mLevel == EventLogger::EVENT_LOG_EXPLICIT_ERROR;
}

bool cEventLogItem::notification() const
{
    return mEvent.mLevel == EventLogger::EVENT_LOG_NOTIFICATION;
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
        mLine = Stamp(mEvent.mTime) + QLatin1String(": ") + text();
    return mLine;
}

QString cEventLogItem::originLine() const
{
    if (mOriginLine.isNull())
        mOriginLine = Stamp(mEvent.mTime) + QLatin1String(mUnitEvent ? ": [UNIT] " : ": [MNGR] ") + text();
    return mOriginLine;
}
