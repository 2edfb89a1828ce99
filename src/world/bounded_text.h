#pragma once
// The records' text fields, through the one bounded copy (CopyStringBounded): at most `limit` characters, then a NUL; a
// null source gives an empty text. The field must hold limit + 1 characters.

#include <cstddef>

#include "core/containers.h"

template <size_t Size>
inline void SetBoundedText(char (&field)[Size], const char* source, size_t limit = Size - 1) {
    static_assert(Size > 0, "field needs room for the NUL");
    if (limit > Size - 1) limit = Size - 1;
    CopyStringBounded(field, source, limit + 1);
}
