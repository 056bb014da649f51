#pragma once
// Registers the QML control drivers with the QML module "TBDrivers" 1.0
// and the types that their queued signals and typed properties carry.
// Called once by main before QML loads; a second call does nothing.

void RegisterControlDriverTypes();
