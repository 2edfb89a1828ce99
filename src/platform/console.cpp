/*
 * Writes text, colours and the window title to standard output. Colours and title are dropped
 * unless the output counts as a terminal, while text is written either way. One mutex covers each
 * write, so a title sequence or a text block is not split by another thread using these functions.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace qf {

namespace {
// -1 lets isatty decide; 0 and 1 override it.
int g_forced = -1;
std::mutex g_consoleMutex;

// Windows console attribute (low nibble: foreground) to an ANSI sequence.
const char* AnsiFor(int attribute) {
    // The high nibble is masked off: 0x1A selects colour 10.
    switch (attribute & 0x0F) {
        case 2: return "\x1b[0;32m";
        case 7: return "\x1b[0;37m";
        case 9: return "\x1b[1;34m";
        case 10: return "\x1b[1;32m";
        case 11: return "\x1b[1;36m";
        case 12: return "\x1b[1;31m";
        case 13: return "\x1b[1;35m";
        case 14: return "\x1b[1;33m";
        case 15: return "\x1b[1;37m";
        default: return "\x1b[0m";
    }
}
}  // namespace

bool ConsoleIsTerminal() {
    if (g_forced >= 0) return g_forced == 1;
    // isatty is asked once and remembered; the forced mode is tested before it and can still
    // change.
    static const bool tty = isatty(STDOUT_FILENO) == 1;
    return tty;
}

void ConsoleForceTerminal(int mode) { g_forced = mode; }

void ConsoleInitOutput() {
    if (isatty(STDOUT_FILENO) != 1) setvbuf(stdout, nullptr, _IOLBF, 0);
}

void ConsoleSetAttribute(int attribute) {
    if (!ConsoleIsTerminal()) return;
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    fputs(AnsiFor(attribute), stdout);
}

void ConsoleWrite(const char* text, size_t length) {
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    fwrite(text, 1, length, stdout);
    if (length > 0 && memchr(text, '\n', length) != nullptr) fflush(stdout);
}

void ConsoleWrite(const char* text) { ConsoleWrite(text, strlen(text)); }

void ConsoleSetTitle(const char* title) {
    if (!ConsoleIsTerminal()) return;
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    // Control characters in the title would end the sequence early.
    fputs("\x1b]0;", stdout);
    for (const char* p = title; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        fputc(c < 32 || c == 127 ? '?' : c, stdout);
    }
    // The BEL byte ends the title sequence, and without a newline it needs its own flush.
    fputs("\x07", stdout);
    fflush(stdout);
}

}  // namespace qf
