#pragma once
// The object-network runtime of the headless tool, in the program's start-up
// order (registry and system builder, network singleton, keep-alive
// watchdog, syscall thread, action tick) and torn down in reverse. Objects
// are made between the constructor and Start, or later under the dispatch
// lock.

class cActionTickDriver;
class cSyscallThread;

class cHostRuntime
{
public:
    cHostRuntime();
    ~cHostRuntime();
    void Start();

private:
    cSyscallThread* mSyscallThread = nullptr;
    cActionTickDriver* mTickDriver = nullptr;

    cHostRuntime(const cHostRuntime&) = delete;
    cHostRuntime& operator=(const cHostRuntime&) = delete;
};
