/*
 * Starts parentless, as moveToThread requires; InitOnThread does nothing unless overridden.
 */
#include "cThreadWorker.h"

cThreadWorker::cThreadWorker()
    : QObject(nullptr)
{
}

cThreadWorker::~cThreadWorker() = default;

void cThreadWorker::InitOnThread()
{
}
