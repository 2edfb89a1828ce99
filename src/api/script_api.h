#pragma once
// Installs the script API into the script host, once at start-up before any script loads:
// the natives registrar every new VM runs, the integer constants, and the hooks through
// which event and call arguments reach the entity tables.
// Thread: main, during start-up.

void InstallScriptApi();
