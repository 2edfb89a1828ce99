#pragma once
// Named string-to-string tables that scripts share by name and save to and load from text
// files, and the process-wide registry that finds a table by its name.
//
// File format: one item a line, each line ended by a line feed: the key of the first pair, its
// value, the key of the second pair, its value, and so on. Pairs are kept and written in the
// byte order of their keys; index access uses the same order.
//
// Thread: the thread that runs scripts.  Lock: none (only script code uses the store).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// A name keeps at most this many characters; longer names are cut before they are compared.
constexpr size_t HASHTABLE_NAME_CHARS = 127;
// The longest file name Load and Save accept.
constexpr size_t HASHTABLE_FILE_CHARS = 259;

class CHashTable {
public:
    CHashTable(uint32_t id, const std::string& name);
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    // Never 0; no two tables of one run share it.
    uint32_t Id() const { return m_id; }
    const std::string& Name() const { return m_name; }
    const std::string& FileName() const { return m_fileName; }
    // False (the file name kept) for a name longer than HASHTABLE_FILE_CHARS.
    bool SetFileName(const std::string& fileName);

    // Sets the key to the value, inserting it when new. True.
    bool Add(const std::string& key, const std::string& value);
    // The key's value; a missing key is inserted with the empty value.
    const std::string& GetValue(const std::string& key);
    // The value of the n-th pair in key order; empty when there is no such pair. A walk from 0
    // upwards takes one step per call, not n.
    std::string GetValueAt(int64_t n) const;
    // True, also when the key was not there.
    bool Remove(const std::string& key);
    // A missing key is inserted empty first; an empty value becomes +amount (Increment) or
    // -amount (Decrement). A value that is not a 64-bit decimal integer, and a result beyond the
    // 64-bit range, give false with the value kept.
    bool Increment(const std::string& key, int64_t amount);
    bool Decrement(const std::string& key, int64_t amount);

    // Writes every pair whose key and value are non-empty to the file name. A pair whose key or
    // value holds a line feed or carriage return would read back as other pairs: it is left out
    // with a warning, and the result is false (the other pairs are written). False also when
    // there is no file name or the file cannot be written.
    bool Save();
    // Replaces the pairs with the file's. False, the table unchanged, when there is no file name
    // or the file cannot be read. Lines are read whole; a final CR LF or LF is removed; blank key
    // lines are skipped; a last key line without a value line gives no pair.
    bool Load();
    // The same reading from text already in memory.
    void LoadFromText(const std::string& text);

    size_t Size() const { return m_pairs.size(); }
    const std::map<std::string, std::string>& Pairs() const { return m_pairs; }

private:
    bool Step(const std::string& key, int64_t amount, bool increment);
    // The key's value, inserted empty when missing.
    std::string& Slot(const std::string& key);
    // A pair was added or removed: the walk cursor no longer knows its index.
    void Changed() { m_cursorValid = false; }

    uint32_t m_id;
    std::string m_name;
    std::string m_fileName;
    std::map<std::string, std::string> m_pairs;
    // The pair GetValueAt gave last, and its index.
    mutable std::map<std::string, std::string>::const_iterator m_cursor;
    mutable size_t m_cursorIndex = 0;
    mutable bool m_cursorValid = false;
};

// A new empty table under the name (cut to HASHTABLE_NAME_CHARS), entered in the registry; an
// entry of the same name is overwritten, so the name then leads to the new table.
CHashTable* CreateHashTable(const std::string& name);
// The registered table of that name (cut first), or null.
CHashTable* LookupHashTable(const std::string& name);
// The live table with that ID (registered or not), or null.
CHashTable* LookupHashTableById(uint32_t id);
// The table's name leads to nothing afterwards; the table is destroyed. Null does nothing.
void DeleteHashTable(CHashTable* table);
// Live tables.
size_t HashTableCount();

// An optional "-" and decimal digits only, within the 64-bit range (leading zeros allowed).
bool ParseHashTableInteger(const std::string& text, int64_t& out);

// Lets a script's ownership record destroy the tables it lists (reference {HASHTABLE, id, -1}).
void InstallHashTableOwnership();
