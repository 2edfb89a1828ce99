#pragma once
// What the server core asks of the script host. The host implements these; the core never
// reaches into the host's internals.

#include <atomic>

// Set by the ReloadScripts native; the game loop does the reload at the end of the tick.
extern std::atomic<bool> g_scriptReloadRequested;

// Raises "onServerStart" on the calling (main) thread while the game loop runs no script code.
void RaiseServerStart();
// Raises "onConsoleInput"(word, arguments); both are cut to 255 characters by the caller.
void RaiseConsoleInput(const char* word, const char* arguments);
// Console "load_script" / "unload_script": find or load the folder, print the result lines.
void ConsoleLoadScript(const char* name);
void ConsoleUnloadScript(const char* name);
// Unloads every script folder (reload and shutdown).
void UnloadAllScriptResources();
// Unloads the folders whose unload had to wait for a running call (end of the tick).
void RunPendingScriptUnloads();
// Frees the script data, which outlive every script (shutdown).
void ReleaseAllScriptData();
// Game-loop pulses of timers, sockets and modules.
void PulseScriptTimers();
void PulseScriptSockets();
void PulseScriptModules();
