/*
 * Takes its outcome once, at construction, from a flag shared by all instances, so changing that
 * flag later leaves existing archivers unaffected.
 */
#include "cScenesArchiverRestorer.h"

std::atomic<bool> cScenesArchiverRestorer::sNextOutcome{true};

cScenesArchiverRestorer::cScenesArchiverRestorer(const char* name, const char*, const QString& folder,
                                                 bool restore)
    : QObject(nullptr)
    , cNetObject(name, 0, false, false)
    , mFolder(folder)
    , mRestore(restore)
    , mCompleted(sNextOutcome.load())
{
}

cScenesArchiverRestorer::~cScenesArchiverRestorer()
{
    Unregister();
}
