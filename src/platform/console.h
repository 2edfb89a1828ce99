#pragma once
#include <cstddef>

namespace qf {

// Console attributes as the server's colour table names them (7 grey, 10 light green, ...).
// On a terminal they become ANSI colour sequences; anywhere else output is plain text.
bool ConsoleIsTerminal();
void ConsoleSetAttribute(int attribute);
// Writes text as it is (never as a format) and flushes when a line ends.
void ConsoleWrite(const char* text, size_t length);
void ConsoleWrite(const char* text);
// Sets the terminal window title (OSC 0); does nothing when output is not a terminal.
void ConsoleSetTitle(const char* title);
// Makes standard output line-buffered when it is not a terminal (a pipe or a file), so every
// finished line, the network library's own included, is out before the process could die.
// Call once at start-up, before anything is printed.
void ConsoleInitOutput();
// Forces terminal detection one way; used by tests.
void ConsoleForceTerminal(int mode);  // -1 auto, 0 plain, 1 terminal

}  // namespace qf
