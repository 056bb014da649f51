#pragma once
// The process-wide event logger as the trace functions see it. The logger
// proper lives above this library; it installs itself with SetInstance and
// removes itself (SetInstance(nullptr)) before it goes away. Every Report
// call must return at once (the logger hands the record to its own thread).

class cEventLogger
{
public:
    virtual ~cEventLogger() = default;

    // The installed logger, or null (after writing "Event Logger has not been
    // created yet!" to the Qt debug log). Any thread.
    static cEventLogger* Instance();
    static void SetInstance(cEventLogger* logger);

    virtual void EventLoggerReportEvent(const char* text) = 0;        // level 3, diagnostic
    virtual void EventLoggerReportNotification(const char* text) = 0; // level 1
    virtual void EventLoggerReportErrorEvent(const char* text) = 0;   // level 2, internal error
    virtual void EventLoggerReportHistory(const char* text) = 0;      // level 0
};
