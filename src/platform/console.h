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
// Forces terminal detection one way; used by tests.
void ConsoleForceTerminal(int mode);  // -1 auto, 0 plain, 1 terminal

}  // namespace qf
