// Placeholder until the script host lands.
#include "script/host_api.h"

// Empty bodies satisfy the linker for these host calls; each returns at once and ignores its
// arguments.
void RaiseServerStart() {}
void RaiseConsoleInput(const char*, const char*) {}
void ConsoleLoadScript(const char*) {}
void ConsoleUnloadScript(const char*) {}
void UnloadAllScriptResources() {}
void PulseScriptTimers() {}
void PulseScriptSockets() {}
void PulseScriptModules() {}
