#pragma once
// The standard libraries every script VM gets, with this server's changes: "sqrtf" in math,
// "readline" on files and blobs, and a system library of only clock, time and date, where
// clock is wall time since the server started (seconds, monotonic).
//
// Thread: the thread that creates the VM.  Lock: none.

#include <squirrel.h>

// Registers io, math, blob, string and the reduced system library in the VM's root table.
void RegisterScriptStandardLibraries(HSQUIRRELVM vm);
