// Linked into every fuzz target (fuzz/CMakeLists.txt): before any other
// initialiser runs, the process moves into a scratch folder of its own under
// TMPDIR (or /tmp) and removes it at exit, so a run leaves neither the
// working folder nor TMPDIR changed:
//  - HOME and TMPDIR point into the folder (file locations read HOME during
//    static initialisation; QTemporaryDir and friends read TMPDIR), the XDG
//    data and config folders are unset;
//  - the working folder is the scratch folder, so a file the code opens by a
//    relative name lands there; the registry's message-pool dump
//    ("Messpools.txt", appended to on every request) goes to /dev/null;
//  - standard output goes to /dev/null: the trace writes its console lines
//    there, several per input, while libFuzzer reports on standard error.
#include "FuzzSupport.h"

#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace {

char gScratch[PATH_MAX];
pid_t gOwner = 0;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

} // namespace

void fuzz::RemoveTree(const char* path)
{
    nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

namespace {

// Runs after the static destructors of everything initialised later (a
// target's store flushing on destruction included). A forked child leaves
// the folder to its parent.
void RemoveScratch()
{
    if (gScratch[0] && getpid() == gOwner)
        fuzz::RemoveTree(gScratch);
}

__attribute__((constructor(101))) void EnterScratch()
{
    const char* base = getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    const int n = snprintf(gScratch, sizeof gScratch, "%s/zrm-%s-XXXXXX", base, program_invocation_short_name);
    if (n <= 0 || size_t(n) >= sizeof gScratch || !mkdtemp(gScratch)) {
        fprintf(stderr, "fuzz set-up: cannot make a scratch folder under %s: %s\n", base, strerror(errno));
        abort();
    }
    gOwner = getpid();
    atexit(RemoveScratch);
    if (chdir(gScratch) != 0 || symlink("/dev/null", "Messpools.txt") != 0)
        abort();
    setenv("HOME", gScratch, 1);
    setenv("TMPDIR", gScratch, 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
    if (!freopen("/dev/null", "w", stdout))
        abort();
}

} // namespace

const char* fuzz::ScratchFolder()
{
    return gScratch;
}
