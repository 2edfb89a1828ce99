#pragma once
// The bounded copy of the records' text fields: at most `limit` characters, then a NUL; a null
// source gives an empty text. The field must hold limit + 1 characters.

#include <cstddef>

template <size_t Size>
inline void SetBoundedText(char (&field)[Size], const char* source, size_t limit = Size - 1) {
    static_assert(Size > 0, "field needs room for the NUL");
    if (limit > Size - 1) limit = Size - 1;
    size_t n = 0;
    if (source)
        while (n < limit && source[n]) {
            field[n] = source[n];
            ++n;
        }
    field[n] = '\0';
}
