/*
 * Formats printf-style messages into fixed stack buffers and sends them to two log files, the
 * console or both. Both log functions go through AppendLine, which drops lines below the
 * threshold, stamps the rest with local time and opens and closes the file for each line. The tag
 * printers set a colour, write the tag, and return to white before the text. WriteStartBanner has
 * to run first, because the initial threshold lets none of the header's log levels through.
 */
#include "core/log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "core/containers.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {
std::string g_serverLog = "./Logs/ServerLog.log";
std::string g_scriptLog = "./Logs/ScriptLog.log";
// A line is written when its level is at least this value; 7 lies above LOG_BANNER (6).
std::atomic<int> g_threshold{7};
// One writer at a time per file, so two threads' lines never interleave inside a line.
std::mutex g_fileMutex;
// Paths whose failure has been reported. A successful open removes the path, so a later failure is
// reported again.
std::set<std::string> g_unwritablePaths;  // guarded by g_fileMutex

void AppendLine(const std::string& path, int level, const char* format, va_list args) {
    if (level < g_threshold.load()) return;
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    time_t now = time(nullptr);
    tm lt;
    // localtime_r fills the caller's own struct, so threads do not overwrite each other's time.
    // The stamp is taken before the lock, so neighbouring lines of two threads can be slightly out
    // of time order.
    localtime_r(&now, &lt);
    std::lock_guard<std::mutex> lock(g_fileMutex);
    FILE* f = fopen(path.c_str(), "a+");
    if (!f) {
        // Said once per path, on the console only, until the file can be written again.
        if (g_unwritablePaths.insert(path).second) {
            const std::string shown = SanitizeText(path);
            // g_fileMutex is held here and is not recursive, so this must stay a console-only
            // call: PrintAndLog would come back to AppendLine and deadlock.
            PrintTagLine("WARNING", CONSOLE_RED, "The log file \"%s\" cannot be written (%s); its lines are lost",
                         shown.c_str(), strerror(errno));
        }
        return;
    }
    g_unwritablePaths.erase(path);
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 100 print as 03 and 2000.
    fprintf(f, "<%.2d/%.2d/%.2d - %.2d:%.2d:%.2d> %s\n", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900, lt.tm_hour,
            lt.tm_min, lt.tm_sec, text);
    // Closing flushes the line while the mutex is still held, so the next writer appends after it.
    fclose(f);
}

// The format must take exactly six ints, in the order day, month, year, hour, minute, second.
void BannerTime(char* out, size_t size, const char* format) {
    time_t now = time(nullptr);
    tm lt;
    localtime_r(&now, &lt);
    snprintf(out, size, format, lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec);
}
}  // namespace

int ColourAttribute(int colour) {
    static const int kAttributes[] = {15, 7, 12, 10, 9, 14, 11, 13, 2};
    return colour >= 0 && colour < static_cast<int>(sizeof(kAttributes) / sizeof(kAttributes[0])) ? kAttributes[colour]
                                                                                                  : 15;
}

void SetLogPaths(const std::string& serverLog, const std::string& scriptLog) {
    g_serverLog = serverLog;
    g_scriptLog = scriptLog;
}
const std::string& ServerLogPath() {
    return g_serverLog;
}
const std::string& ScriptLogPath() {
    return g_scriptLog;
}
int LogThreshold() {
    return g_threshold.load();
}
void SetLogThreshold(int threshold) {
    g_threshold.store(threshold);
}

void LogServerMessage(const char* format, int level, ...) {
    va_list args;
    va_start(args, level);
    AppendLine(g_serverLog, level, format, args);
    va_end(args);
}

void LogScriptMessage(const char* format, int level, ...) {
    va_list args;
    va_start(args, level);
    AppendLine(g_scriptLog, level, format, args);
    va_end(args);
}

void WriteStartBanner() {
    // Must come before the first banner line, which the initial threshold would drop.
    g_threshold.store(1);
    char line[128];
    LogServerMessage("%s", LOG_BANNER, "------------------------------------------------------------");
    LogServerMessage("%s", LOG_BANNER, "-------------------- Quillfast ---------------------");
    BannerTime(line, sizeof(line), "--------- Logging Started on %.2d/%.2d/%.2d at %.2d:%.2d:%.2d ----------");
    LogServerMessage("%s", LOG_BANNER, line);
    LogServerMessage("%s", LOG_BANNER, "------------------------------------------------------------\n");
}

void WriteEndBanner() {
    char line[128];
    BannerTime(line, sizeof(line), "---------- Logging Ended on %.2d/%.2d/%.2d at %.2d:%.2d:%.2d -----------\n\n");
    LogServerMessage("%s", LOG_BANNER, line);
}

// Adds no new line and leaves the colour's attribute set, unlike the tag printers.
void PrintColoured(const char* format, int colour, ...) {
    char text[256];
    va_list args;
    va_start(args, colour);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    qf::ConsoleSetAttribute(ColourAttribute(colour));
    qf::ConsoleWrite(text);
}

void PrintTagText(const char* tag, unsigned char colour, const char* text) {
    char cut[254];
    CopyStringBounded(cut, text, sizeof(cut));
    char head[128];
    snprintf(head, sizeof(head), "%s: ", tag);
    qf::ConsoleSetAttribute(ColourAttribute(colour));
    qf::ConsoleWrite(head);
    qf::ConsoleSetAttribute(15);
    // The new line is added after the cut, so even a shortened text ends its line.
    std::string line(cut);
    line += '\n';
    qf::ConsoleWrite(line.c_str(), line.size());
}

void PrintTagLine(const char* tag, unsigned char colour, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    char head[128];
    snprintf(head, sizeof(head), "%s: ", tag);
    qf::ConsoleSetAttribute(ColourAttribute(colour));
    qf::ConsoleWrite(head);
    qf::ConsoleSetAttribute(15);
    std::string line(text);
    line += '\n';
    qf::ConsoleWrite(line.c_str(), line.size());
}

// The text is formatted once and passed on through "%s", so percent signs that came in with an
// argument are not read as conversions again. The log tag counts towards AppendLine's 1023
// characters: "[X] " in front of a full text costs its last four.
void PrintAndLog(const SPrintAndLog& line, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (line.print) PrintTagLine(line.tag, line.colour, "%s", text);
    if (!line.log) return;
    if (line.tagInLog)
        LogServerMessage("[%s] %s", line.level, line.tag, text);
    else
        LogServerMessage("%s", line.level, text);
}

// Blocks the calling thread for the whole text: 40 characters at 50 ms take about two seconds.
void PrintTypewriter(const char* format, unsigned char colour, unsigned ms, ...) {
    char text[256];
    va_list args;
    va_start(args, ms);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    qf::ConsoleSetAttribute(ColourAttribute(colour));
    for (const char* p = text; *p; ++p) {
        qf::ConsoleWrite(p, 1);
        fflush(stdout);
        qf::SleepMs(ms);
    }
    qf::ConsoleSetAttribute(15);
    qf::ConsoleWrite("\n", 1);
}

std::string SanitizeText(const char* text) {
    std::string out(text ? text : "");
    ReplaceUnsafeChars(out, CLEAN_FOR_PRINT);
    return out;
}

std::string SanitizeText(const std::string& text) {
    return SanitizeText(text.c_str());
}
