#include "cEventLogItem.h"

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
