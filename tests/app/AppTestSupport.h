#pragma once
// Shared pieces of the application tests: the manager object's services as
// the offline application gives them (bare object paths), recording what
// the backends ask of it.

#include "shell/cSystemManagerServices.h"

#include <QStringList>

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
