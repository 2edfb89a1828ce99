#pragma once
// Console commands and the configuration file. The configuration file is a list of console
// lines run once at start-up (live = false); the operator types the same lines later (live =
// true). A word the table does not know goes to the scripts as "onConsoleInput".
// Thread: main while the configuration file runs, game loop afterwards.

#include <cstdio>

// argc is 1 for an empty argument text, otherwise 2 + the number of blanks in it.
using ConsoleHandler = void (*)(int argc, char* args, bool live);

struct ConsoleCommand {
    ConsoleHandler handler;
    char name[32];
    char help[256];
};

constexpr int MAX_CONSOLE_COMMANDS = 64;

// Stores the command in the first free slot; false when all slots are taken.
bool RegisterConsoleCommand(const char* name, ConsoleHandler handler, const char* help);
// The server's 49 commands, in table order.
void RegisterConsoleCommands();
// Exact, case-sensitive match; null when unknown.
ConsoleHandler FindConsoleCommand(const char* word);
int ConsoleCommandCount();
const ConsoleCommand* ConsoleCommandAt(int index);
void FreeConsoleCommands();

// Splits a console line in place. False for an empty line, a comment, or a command word of more
// than 32 characters (all ignored). Otherwise word and args point into the line, args is cut at
// the first CR or LF, and argc is counted as ConsoleHandler says.
bool SplitConsoleLine(char* line, char** word, char** args, int* argc);
// Runs one line; the line is modified in place.
void ProcessConsoleLine(char* line, bool live);
// Runs every line of the open file, read in pieces of at most 254 characters, with live = false.
void ExecuteConfigFile(FILE* file);
