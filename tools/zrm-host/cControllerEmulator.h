#pragma once
// Stands in for a wall controller or GPIO interface on the object network:
// its "IP Controller Identity" and the device objects of its type, each
// printing what it receives as one tab-separated line. Runs in its own
// process (one registry per process).

#include <QString>

struct sControllerEmulatorOptions {
    int mType = 1;            // unit type reported (1-8)
    QString mListen;          // address the TBNet server binds
    int mPort = 51321;
    QString mName = QStringLiteral("Emulated");
    QString mVersion = QStringLiteral("V1.00");
    int mFailBlock = 0;       // firmware block (1-based) refused; 0 none
    // Hostile replies, for tests of the unit's checks.
    bool mReplyFromOther = false;   // identity replies come from another object
    bool mShortUnitType = false;    // unit type reply without its byte
    bool mLongVersion = false;      // 300-byte version
    bool mLongName = false;         // 300-byte name
    bool mSlashName = false;        // name with "/"
    bool mStaleFind = false;        // a find answer sent again before the name
};

class QCoreApplication;
class QStringList;

// Serves until SIGINT/SIGTERM or the end of standard input; 0 on a clean end.
int RunControllerEmulator(QCoreApplication& app, const sControllerEmulatorOptions& options);
// Parses "emulate-controller ..." (args as the program got them) and runs.
int RunControllerEmulatorCommand(QCoreApplication& app, const QStringList& args);
