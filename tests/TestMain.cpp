// main of the test programs. A folder's one test program runs the topic its
// first argument names ("<folder>_tests <topic> [QtTest arguments...]"), as
// that topic's program of its own runs with the arguments after the topic.
#include "TestMain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
std::map<std::string, nTestMain::tEntry>& Entries()
{
    static std::map<std::string, nTestMain::tEntry> entries;
    return entries;
}

// "…/tst_<topic>.cpp" -> "<topic>"
std::string TopicOf(const char* file)
{
    std::string name(file);
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.compare(0, 4, "tst_") == 0)
        name.erase(0, 4);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s TOPIC [test arguments...]\ntopics:", program);
    for (const auto& entry : Entries())
        std::fprintf(stderr, " %s", entry.first.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}
} // namespace

bool nTestMain::Register(const char* file, tEntry entry)
{
    Entries()[TopicOf(file)] = entry;
    return true;
}

// A mount namespace of the program's own, every mount in it private, taken
// before any thread starts so that all the program's threads share it: a
// test can then mount a small volume or a read-only binding
// (FullVolume.h, ReadOnlyMount.h) that nothing outside the program sees and
// that ends with the program, however it ends. Root may, and so may root of
// a user namespace: scripts/test.sh and tests/own-network.sh run an
// ordinary account's tests in one. When either step fails nothing may be
// mounted: without the namespace a mount would be the machine's, and with
// its mounts still shared it would reach the machine's through them.
static std::string gNoOwnMounts;

static void TakeOwnMounts()
{
    const char* step = nullptr;
    if (::unshare(CLONE_NEWNS) != 0)
        step = "unshare";
    else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        step = "making its mounts private";
    if (!step)
        return;
    const int error = errno;
    gNoOwnMounts = std::string("the test program has no mount namespace of its own to mount in (") + step + ": "
                   + std::strerror(error)
                   + "); run it through scripts/test.sh, which gives it a user namespace where the machine "
                     "allows one, or as root, as CI does";
}

const char* nTestMain::NoOwnMounts() { return gNoOwnMounts.empty() ? nullptr : gNoOwnMounts.c_str(); }

int main(int argc, char** argv)
{
    TakeOwnMounts();
#ifndef ZRM_TEST_MERGED
    // A topic's program of its own.
    if (Entries().size() != 1)
        return Usage(argv[0]);
    return Entries().begin()->second(argc, argv);
#else
    if (argc < 2)
        return Usage(argv[0]);
    const auto found = Entries().find(argv[1]);
    if (found == Entries().end()) {
        std::fprintf(stderr, "%s: no test topic \"%s\"\n", argv[0], argv[1]);
        return Usage(argv[0]);
    }
    // The topic's own arguments, after the program's name; argv stays
    // null-terminated as main's is.
    std::vector<char*> arguments;
    arguments.push_back(argv[0]);
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    return found->second(argc - 1, arguments.data());
#endif
}
