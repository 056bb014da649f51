/*
 * Builds the file logger from the folders cFileLocations names, installs it and runs it on its own
 * thread; destruction uninstalls it before the thread ends.
 */
#include "cEventLoggerController.h"

#include "cBaseEventLogger.h"
#include "cFileEventLogger.h"
#include "cFileLocations.h"

cBaseEventLogger* cBaseEventLogger::CreateEventLogger()
{
    return new cFileEventLogger(QDir(cFileLocations::EventLogDirectory()),
                                cFileLocations::SystemManagerEventLogFileName(),
                                QDir(cFileLocations::EventExportDirectory()));
}

cEventLoggerController* cEventLoggerController::InitEventLogger()
{
    return new cEventLoggerController(cBaseEventLogger::CreateEventLogger());
}

cEventLoggerController::cEventLoggerController(cBaseEventLogger* logger)
    : cThreadController(QThread::NormalPriority)
    , mLogger(logger)
{
    cBaseEventLogger::SetBaseEventLoggerInstance(mLogger);
    SetThreadWorkerAndStartThread(mLogger);
    // Must follow the thread start: InitOnThread, which ends this wait, runs on that thread.
    mLogger->WaitForInitComplete();
}

cEventLoggerController::~cEventLoggerController()
{
    // Uninstall before the base destructor ends the thread, which deletes
    // the logger on its own thread.
    cBaseEventLogger::ClearBaseEventLoggerInstance(mLogger);
    // The last use of mLogger here, as the base destructor that follows lets the thread delete it.
    mLogger->MarkStopping();
}
