#pragma once
// Shared pieces of the application tests: the manager object's services as
// the offline application gives them (bare object paths), recording what
// the backends ask of it.

#include "sAudioSource.h"
#include "shell/cSystemManagerServices.h"

#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class cOfflineManagerServices : public cSystemManagerServices
{
public:
    void SetConnectedUnitPath(char* destination, const char* objectName) override;
    void SetIsBusy(bool busy) override;
    void CheckUnitTimeAutoSync() override;

    bool mBusy = false;
    // "busy", "idle" and "check", in the order asked.
    QStringList mJournal;
};

// A mixer configuration's 32 stereo flags (input or zone pairs), the listed
// pairs stereo.
QList<bool> Pairs(std::initializer_list<int> stereo);

// A mixer configuration's 64 zone way counts: 0 but for the listed
// (zone, ways) pairs.
QList<int> Ways(std::initializer_list<std::pair<int, int>> ways);

// The preset numbers a log row names, from its first "preset" to the
// colon after the list ("presets 1-8, 12 and 40", "preset 3"); "the
// current settings" counts as 0xFFFF (0xFFFE + 1).
QSet<int> PresetsNamed(const QString& row);

// An audio source of the given type and number.
sAudioSource Source(ULONG type, int number);

// A headless unit host child ("zrm-host serve") on loopback, serving on
// port (0: a free one) with its data below dataRoot; terminated (then
// killed) when destroyed. Port() is 0 when it did not come up.
class cUnitHost
{
public:
    cUnitHost(const QString& program, const QString& dataRoot, quint16 port = 0);
    ~cUnitHost();
    void Kill();
    quint16 Port() const { return mPort; }

private:
    QProcess mProcess;
    quint16 mPort = 0;
};
