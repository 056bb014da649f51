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

QList<bool> Pairs(std::initializer_list<int> stereo)
{
    QList<bool> pairs;
    for (int k = 0; k < 32; ++k)
        pairs << false;
    for (int k : stereo)
        pairs[k] = true;
    return pairs;
}

QList<int> Ways(std::initializer_list<std::pair<int, int>> ways)
{
    QList<int> list;
    for (int z = 0; z < 64; ++z)
        list << 0;
    for (const auto& w : ways)
        list[w.first] = w.second;
    return list;
}
