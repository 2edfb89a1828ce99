#pragma once
// The fuzz input for the readers that take a FILE: a private copy of the bytes opened for
// reading, null for an empty input or when it cannot be opened, closed at the end of the scope.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class CFuzzFile {
public:
    CFuzzFile(const uint8_t* data, size_t size) : m_copy(data, data + size) {
        if (size != 0) m_file = fmemopen(m_copy.data(), m_copy.size(), "r");
    }
    ~CFuzzFile() {
        if (m_file) std::fclose(m_file);
    }
    CFuzzFile(const CFuzzFile&) = delete;
    CFuzzFile& operator=(const CFuzzFile&) = delete;

    FILE* get() const { return m_file; }

private:
    std::vector<uint8_t> m_copy;
    FILE* m_file = nullptr;
};
