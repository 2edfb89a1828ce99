#pragma once
// Start-up, the main thread's input loop and the once-only shutdown.

#include <cstdio>
#include <string>
#include <vector>

struct CStartupOptions;

// Reads the command line (from argv[1] on) into the options. Values that cannot be stored
// (a negative or too large "-maxplayers" or "-port") are left at their defaults and get a line
// in the warnings for the caller to print.
void ParseCommandLine(int argc, const char* const* argv, CStartupOptions& options, std::vector<std::string>& warnings);

int ServerMain(int argc, char** argv);

// Creates "./Logs" (and each missing component); true when it exists afterwards.
bool CreateLogsDirectory();

// The console event handler: close (SIGHUP), log-off (SIGTERM) and interrupt (SIGINT) end the
// process with exit code 0. Thread: the signal thread.
bool ConsoleCtrlHandler(int event);

// The exit routine, registered with atexit; runs once, on whichever thread ends the process.
void ShutdownServer();

// Ends the process with the code through exit(), so ShutdownServer runs. Only the first caller
// exits; a later caller on the main thread waits for the process to end, and on any other
// thread returns so that its thread can finish (and be joined by the exiting one).
// Never call it (or exit()) while holding the world lock: the exiting thread joins the sync
// thread, which may be waiting for that lock. To stop the server, clear g_running instead.
void EndProcess(int code);

// Product name and version shown in the title, the summary and the log banner.
constexpr const char* QF_PRODUCT_NAME = "Quillfast";
constexpr const char* QF_VERSION = "0.1";
