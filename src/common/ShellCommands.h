#pragma once
// External commands of the unit's operating system. On the desktop nothing
// is run: every call answers as a failed command ("RunShellCommand only
// supported on Linux", exit code 1), so callers take their failure path.

#include <QString>

// Runs command; the exit code, output and error output come back through
// the pointers that are not null.
bool RunShellCommand(const QString& command, int* exitCode = nullptr, QString* output = nullptr,
                     QString* errorOutput = nullptr, bool background = false, int commandNumber = 0);
// How many times RunShellCommand was asked to run a command in this
// process; lets tests check that a path never reaches the shell.
int RunShellCommandCallCount();
// Whether the numbered background command has ended.
bool CheckShellCommand(int commandNumber, bool remove = false);
// Exit code and outputs of the numbered background command.
bool GetShellCommandOutput(int* exitCode, QString* output, QString* errorOutput, int commandNumber);
bool StartRunShellCommandChildProcess();
