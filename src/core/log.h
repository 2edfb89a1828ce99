#pragma once
// Server log, script log and the console's coloured tag lines.
// Thread: any.  Lock: none (the console writer serialises whole writes).

#include <cstddef>
#include <string>

enum LogLevel { LOG_DEBUG = 2, LOG_WARNING = 3, LOG_PROGRESS = 4, LOG_EVENT = 5, LOG_BANNER = 6 };

enum ConsoleColour : unsigned char {
    CONSOLE_WHITE = 0,
    CONSOLE_GREY = 1,
    CONSOLE_RED = 2,
    CONSOLE_GREEN = 3,
    CONSOLE_BLUE = 4,
    CONSOLE_YELLOW = 5,
    CONSOLE_CYAN = 6,
    CONSOLE_MAGENTA = 7,
    CONSOLE_DARKGREEN = 8,
};

// Console attribute (7 grey, 15 white, ...) of a message colour code; unknown codes are white.
int ColourAttribute(int colour);

// The two log files. Defaults are "./Logs/ServerLog.log" and "./Logs/ScriptLog.log".
void SetLogPaths(const std::string& serverLog, const std::string& scriptLog);
const std::string& ServerLogPath();
const std::string& ScriptLogPath();

// Appends "<dd/mm/yyyy - hh:mm:ss> text" to the log; the message is cut at 1023 characters.
// Text from outside the program goes in as the argument of "%s", never as the format.
void LogServerMessage(const char* format, int level, ...) __attribute__((format(printf, 1, 3)));
void LogScriptMessage(const char* format, int level, ...) __attribute__((format(printf, 1, 3)));

void WriteStartBanner();  // also lowers the threshold so every later line is written
void WriteEndBanner();
int LogThreshold();
void SetLogThreshold(int threshold);  // tests only

// Console output: at most 255 formatted characters in the colour's attribute.
void PrintColoured(const char* format, int colour, ...) __attribute__((format(printf, 1, 3)));
// "TAG: " in the colour, then the text and a new line in white.
void PrintTagLine(const char* tag, unsigned char colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
// As PrintTagLine for a ready text (cut at 253 characters), printed as it is.
void PrintTagText(const char* tag, unsigned char colour, const char* text);
// One character at a time with a pause after each, then a new line.
void PrintTypewriter(const char* format, unsigned char colour, unsigned ms, ...) __attribute__((format(printf, 1, 4)));

// One line for both the console and the server log: "TAG: text" at the console (at most 255
// characters, when print is set) and, when log is set, "[TAG] text" in the log at the level (the
// text alone when tagInLog is cleared). Outside text goes in as an argument of "%s".
struct SPrintAndLog {
    const char* tag;
    unsigned char colour;
    int level;
    bool print = true;
    bool tagInLog = true;
    bool log = true;
};
void PrintAndLog(const SPrintAndLog& line, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Replaces control characters (below 32, and 127) by '?', so text from players, files and
// scripts cannot forge log lines or drive the operator's terminal.
std::string SanitizeText(const char* text);
std::string SanitizeText(const std::string& text);
