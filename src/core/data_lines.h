#pragma once
// Line reading shared by the game data readers (weapon.dat, carcols.dat, surface.dat).
//
// A line is read in one piece of at most 254 characters; the rest of a longer line is
// skipped, not read as a line of its own. The line feed is dropped, and so is a carriage
// return before it, so files saved with CR LF line ends read like LF files (a CR LF line is
// empty). Thread: the caller's.

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t DATA_LINE_CHARS = 254;

// False at the end of the file. `line` holds at least DATA_LINE_CHARS + 1 bytes.
bool ReadDataLine(FILE* file, char* line, size_t size);

// Copies the next run of characters that are not in `separators` (after skipping those that
// are), at most size - 1 of them (the rest of the run is passed over), and advances the text.
// False when only separators remain.
bool NextDataField(const char*& text, const char* separators, char* out, size_t size);

// A field that begins with a decimal integer, clamped to 32 bits; false when it does not begin
// a number.
bool ParseDataInt(const char* text, int32_t& out);
// A field that begins with a float; false when it does not begin a number.
bool ParseDataFloat(const char* text, float& out);
