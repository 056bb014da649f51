#pragma once
// Records the error traces (the console's "ERROR:" lines, the event log's
// red rows) reported while it is installed, and hands every trace on to
// the logger it stands in for. Traces come from any thread.

#include "cEventLogger.h"

#include <QString>
#include <QStringList>

#include <mutex>

class cTraceRecorder : public cEventLogger
{
public:
    cTraceRecorder() : mPrevious(cEventLogger::Instance()) { cEventLogger::SetInstance(this); }
    ~cTraceRecorder() override { Uninstall(); }
    cTraceRecorder(const cTraceRecorder&) = delete;
    cTraceRecorder& operator=(const cTraceRecorder&) = delete;

    // Gives the logger it stood in for back; recording stops. The recorder
    // may still be handed a trace a thread was reporting meanwhile, so it
    // is deleted later than this, once no other thread reports.
    void Uninstall()
    {
        if (mInstalled)
            cEventLogger::SetInstance(mPrevious);
        mInstalled = false;
    }

    void EventLoggerReportEvent(const char* text) override { Forward(text, &cEventLogger::EventLoggerReportEvent); }
    void EventLoggerReportNotification(const char* text) override
    {
        Forward(text, &cEventLogger::EventLoggerReportNotification);
    }
    void EventLoggerReportErrorEvent(const char* text) override
    {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mErrors << QString::fromLocal8Bit(text);
        }
        Forward(text, &cEventLogger::EventLoggerReportErrorEvent);
    }
    void EventLoggerReportHistory(const char* text) override { Forward(text, &cEventLogger::EventLoggerReportHistory); }

    QStringList Errors() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mErrors;
    }
    // How many of the error traces contain text.
    int ErrorsContaining(const QString& text) const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        int count = 0;
        for (const QString& error : mErrors)
            count += error.contains(text) ? 1 : 0;
        return count;
    }

private:
    void Forward(const char* text, void (cEventLogger::*report)(const char*))
    {
        if (mPrevious)
            (mPrevious->*report)(text);
    }

    cEventLogger* mPrevious;
    bool mInstalled = true;
    mutable std::mutex mMutex;
    QStringList mErrors;
};
