#include "AppTestSupport.h"

#include <cstdio>

void cOfflineManagerServices::SetConnectedUnitPath(char* destination, const char* objectName)
{
    snprintf(destination, PATH_SIZE, "%s", objectName);
}

void cOfflineManagerServices::SetIsBusy(bool busy)
{
    mBusy = busy;
    mJournal << (busy ? "busy" : "idle");
}

void cOfflineManagerServices::CheckUnitTimeAutoSync()
{
    mJournal << "check";
}
