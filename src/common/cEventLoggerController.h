#pragma once
// Starts the process's event logger on a thread of its own and stops it.
//
// InitEventLogger is called once by main before any other thread exists; it
// returns only when the logger thread is running, so every later report is
// queued to a running logger. Deleting the controller first uninstalls the
// logger (later reports go to the Qt debug log), then ends the thread; the
// logger writes what is pending and is deleted on its own thread.

#include "cThreadController.h"

class cBaseEventLogger;

class cEventLoggerController : public cThreadController
{
    Q_OBJECT
public:
    // The application's logger (cBaseEventLogger::CreateEventLogger).
    static cEventLoggerController* InitEventLogger();

    // Runs logger (no parent, not yet started) and installs it as the
    // process's logger; returns when its InitOnThread has completed.
    explicit cEventLoggerController(cBaseEventLogger* logger);
    ~cEventLoggerController() override;

    cBaseEventLogger* Logger() const { return mLogger; }

private:
    cBaseEventLogger* mLogger;
};
