// Arbitrary datagrams into the announcement intake of the unit finder,
// with the application's five find strings registered. The seen list is
// aged every 64 inputs so that found, refreshed and lost units all occur.

#include "cEventLogger.h"
#include "cMultiUnitFinder.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {
struct sWorld {
    sWorld()
    {
        static int argc = 1;
        static char name[] = "fuzz_discovery_announcement";
        static char* argv[] = {name, nullptr};
        mApp = new QCoreApplication(argc, argv);
        // Port 0: the listener takes any free port; nothing is sent.
        mFinder = new cMultiUnitFinder(nullptr, 0, 0, false);
        for (const char* s : {"Tamarind Find", "WC 1 Find", "WC 6 Find", "WC 8 Find", "PORT-8 Find"})
            mFinder->StartFindingUnits(s, false);
    }
    QCoreApplication* mApp;
    cMultiUnitFinder* mFinder;
    unsigned mRuns = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sWorld* world = new sWorld;
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    world->mFinder->AnnouncementReceived(datagram, QHostAddress(quint32(0x7F000001 + (size & 3))));
    if (++world->mRuns % 64 == 0)
        world->mFinder->TimerFired();
    return 0;
}
