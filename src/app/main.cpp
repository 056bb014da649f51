#include <cstdio>

// The application's start-up grows here; for now it names itself and ends.
int main()
{
    std::printf("ZRM V1.03 - Rev. 62957\n");
    return 0;
}
