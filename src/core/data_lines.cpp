/*
 * Reads text files line by line and splits the lines into fields and numbers. ReadDataLine fills
 * the caller's buffer, NextDataField moves a pointer through it, and the two parsers convert a
 * field, leaving the output untouched when they fail.
 */
#include "core/data_lines.h"

#include <cstdlib>
#include <cstring>

bool ReadDataLine(FILE* file, char* line, size_t size) {
    if (size == 0) return false;
    const size_t limit = size - 1 < DATA_LINE_CHARS ? size - 1 : DATA_LINE_CHARS;
    size_t length = 0;
    int c = std::fgetc(file);
    // Only an end of file before the first character gives false, so an empty line and a last line
    // without a line feed both count as read.
    if (c == EOF) return false;
    bool ended = false;
    while (c != EOF) {
        if (c == '\n') {
            ended = true;
            break;
        }
        if (length < limit) {
            line[length++] = static_cast<char>(c);
        } else {
            break;  // the piece is full: the rest of this line is skipped below
        }
        c = std::fgetc(file);
    }
    // Skips the rest of a cut line, so the next call starts on a fresh one.
    if (!ended && c != EOF) {
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    if (length > 0 && line[length - 1] == '\r') --length;
    line[length] = '\0';
    return true;
}

bool NextDataField(const char*& text, const char* separators, char* out, size_t size) {
    text += std::strspn(text, separators);
    if (*text == '\0') {
        if (size > 0) out[0] = '\0';
        return false;
    }
    const size_t run = std::strcspn(text, separators);
    // With size 4 the field "abcdef" gives "abc", and the text still moves past the "f".
    const size_t copied = size > 0 && run > size - 1 ? size - 1 : run;
    if (size > 0) {
        std::memcpy(out, text, copied);
        out[copied] = '\0';
    }
    text += run;
    return true;
}

bool ParseDataInt(const char* text, int32_t& out) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start when it finds no digits. Anything after the number is
    // ignored, so "12abc" gives 12.
    if (end == text) return false;
    out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    return true;
}

bool ParseDataFloat(const char* text, float& out) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text) return false;
    out = value;
    return true;
}
