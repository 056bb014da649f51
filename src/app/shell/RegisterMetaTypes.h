#pragma once
// Registers every meta type and QML type of the application, one function
// per subsystem. Called once by start-up on the GUI thread, before any QML
// engine exists.

void RegisterMetaTypes();
