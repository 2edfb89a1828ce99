#pragma once
// Compile-time checks for the program's fact tables (one row per value of an enum, e.g. the
// send table and the event names): used in static_asserts beside each table.

#include <cstddef>

// Row i is the enum's value i, and there is a row for every value below `count`.
template <typename Row, size_t N, typename Enum>
constexpr bool RowsFollowEnum(const Row (&rows)[N], Enum count) {
    for (size_t i = 0; i < N; ++i)
        if (static_cast<size_t>(rows[i].id) != i) return false;
    return N == static_cast<size_t>(count);
}

constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// No two rows hold the same text in the given column.
template <typename Row, size_t N>
constexpr bool TextColumnUnique(const Row (&rows)[N], const char* const Row::*column) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (SameText(rows[i].*column, rows[j].*column)) return false;
    return true;
}
