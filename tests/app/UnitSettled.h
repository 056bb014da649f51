#pragma once
// A zone configuration change ends at the application when the unit's new
// configuration arrives; the in-process unit then recalls the settings it
// carried across the change, which puts back what was written to it in
// between. Tests that write right after such a change wait for that recall:
//
//     const sCarryMark mark = MarkSettingsCarry(*Manager());
//     Manager()->setZonesConfig(...);
//     ... wait until the manager is no longer busy ...
//     QVERIFY(WaitForSettingsCarried(*Manager(), mark));

#include "Syscall.h"
#include "cKVBox.h"
#include "scenes/cSceneManagerIntermediate.h"
#include "scenes/cUnitSceneManager.h"
#include "shell/cSystemManager.h"

#include <QtTest>

struct sCarryMark
{
    ULONG mCarries = 0;
    ULONG mRecalls = 0;
};

inline sCarryMark MarkSettingsCarry(const cSystemManager& manager)
{
    cSyscallPollLocker lock;
    sCarryMark mark;
    if (cKVBox* box = manager.UnitCore()) {
        if (box->GetSceneManagerIntermediate())
            mark.mCarries = box->GetSceneManagerIntermediate()->GetCarriesStarted();
        if (box->GetUnitSceneManager())
            mark.mRecalls = box->GetUnitSceneManager()->GetCurrentSettingsRecalls();
    }
    return mark;
}

// Whether a change since mark carried the settings and their recall is
// still to come or running. Call once the manager is no longer busy: the
// carry starts before the unit sends its new configuration.
inline bool SettingsCarryPending(const cSystemManager& manager, const sCarryMark& mark)
{
    cSyscallPollLocker lock;
    cKVBox* box = manager.UnitCore();
    cSceneManagerIntermediate* carrier = box ? box->GetSceneManagerIntermediate() : nullptr;
    cUnitSceneManager* scenes = box ? box->GetUnitSceneManager() : nullptr;
    if (!carrier || !scenes || carrier->GetCarriesStarted() == mark.mCarries)
        return false;
    return scenes->GetCurrentSettingsRecalls() == mark.mRecalls || !scenes->IsIdle();
}

inline bool WaitForSettingsCarried(const cSystemManager& manager, const sCarryMark& mark,
                                   int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return !SettingsCarryPending(manager, mark); }, timeoutMs);
}
