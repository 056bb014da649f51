/*
 * Answers shell requests without starting a process; the two calls that hand back outputs share
 * one helper that fills in the failure.
 */
#include "ShellCommands.h"

#include <atomic>

namespace {

std::atomic<int> gRunShellCommandCalls{0};

const char* const UNSUPPORTED = "RunShellCommand only supported on Linux";

bool Unsupported(int* exitCode, QString* output, QString* errorOutput)
{
    if (exitCode)
        *exitCode = 1;
    if (output)
        output->clear();
    if (errorOutput)
        *errorOutput = QLatin1String(UNSUPPORTED);
    return false;
}

} // namespace

bool RunShellCommand(const QString&, int* exitCode, QString* output, QString* errorOutput, bool, int)
{
    // Counted before the refusal, so a request shows up although nothing ran; atomic, so that
    // calls from several threads are not lost.
    ++gRunShellCommandCalls;
    return Unsupported(exitCode, output, errorOutput);
}

int RunShellCommandCallCount()
{
    return gRunShellCommandCalls.load();
}

bool CheckShellCommand(int, bool)
{
    return false;
}

bool GetShellCommandOutput(int* exitCode, QString* output, QString* errorOutput, int)
{
    return Unsupported(exitCode, output, errorOutput);
}

bool StartRunShellCommandChildProcess()
{
    return true;
}
