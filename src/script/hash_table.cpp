/*
 * Keeps string tables that are found by name or by id, and reads and writes them as text files in
 * which a key line is followed by a value line. The store owns the tables through the id map,
 * while the name map only points to them, so a pointer from a lookup holds until DeleteHashTable.
 * Within a table, reads by key and the integer steps go through Slot, which creates a missing
 * pair. Changed is called when pairs are added or removed, and GetValueAt relies on a remembered
 * position between calls.
 */
#include "script/hash_table.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "core/log.h"
#include "platform/fs.h"
#include "script/owned_entities.h"
#include "script/script_entity.h"

namespace {

struct CHashTableStore {
    // The registry: a name leads to the table last created under it, or to nothing once a
    // table of that name was deleted.
    std::unordered_map<std::string, CHashTable*> byName;
    // Every live table, also those whose name leads elsewhere.
    std::unordered_map<uint32_t, std::unique_ptr<CHashTable>> byId;
    uint32_t nextId = 1;
};

// Never destroyed: tables may still be deleted by scripts unloading at exit, after the static
// objects of this file would have gone.
CHashTableStore& Store() {
    static CHashTableStore* store = new CHashTableStore();
    return *store;
}

// The constructor and LookupHashTable both cut this way, so an overlong name still finds the table
// created with it.
std::string CutName(const std::string& name) {
    return name.size() > HASHTABLE_NAME_CHARS ? name.substr(0, HASHTABLE_NAME_CHARS) : name;
}

}  // namespace

// Accepts an optional minus and decimal digits, nothing else: "-12" gives -12, while "", "-", "+5"
// and " 5" are refused. from_chars refuses what does not fit, such as 9223372036854775808. When
// the result is false, out is unchanged.
bool ParseHashTableInteger(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '-' && text.size() == 1) return false;
    for (const char* p = *begin == '-' ? begin + 1 : begin; p < end; ++p)
        if (*p < '0' || *p > '9') return false;
    const auto result = std::from_chars(begin, end, out);
    return result.ec == std::errc() && result.ptr == end;
}

namespace {

bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

void WarnUnsaved(const CHashTable& table, const std::string& key) {
    std::string shownKey = SanitizeText(key.size() > 100 ? key.substr(0, 100) + "..." : key);
    std::string shownName = SanitizeText(table.Name());
    PrintAndLog({"WARNING", CONSOLE_YELLOW, LOG_WARNING},
                "HashTable \"%s\": the pair \"%s\" holds a line break, not saved", shownName.c_str(), shownKey.c_str());
}

// The table may already be gone; the lookup then gives null, which DeleteHashTable ignores.
void DestroyOwnedTable(const ScriptEntityRef& ref) {
    DeleteHashTable(LookupHashTableById(ref.id));
}

}  // namespace

CHashTable::CHashTable(uint32_t id, const std::string& name) : m_id(id), m_name(CutName(name)) {}

// An overlong file name is refused and the old one kept, unlike a table name, which is cut. An
// empty one is accepted and makes Save and Load return false.
bool CHashTable::SetFileName(const std::string& fileName) {
    if (fileName.size() > HASHTABLE_FILE_CHARS) return false;
    m_fileName = fileName;
    return true;
}

bool CHashTable::Add(const std::string& key, const std::string& value) {
    auto result = m_pairs.insert_or_assign(key, value);
    // Replacing the value of an existing key moves no pair, so only a new pair counts as a change.
    if (result.second) Changed();
    return true;
}

// Reading a missing key adds it with an empty value, so a read can raise the number of pairs. Save
// leaves such a pair out.
const std::string& CHashTable::GetValue(const std::string& key) {
    return Slot(key);
}

std::string& CHashTable::Slot(const std::string& key) {
    auto result = m_pairs.try_emplace(key);
    if (result.second) Changed();
    return result.first->second;
}

// Reading positions in rising order costs one step per call: after 5, position 6 only advances the
// cursor, while 3 walks again from the beginning. A position outside the table gives an empty
// string and leaves the cursor alone.
std::string CHashTable::GetValueAt(int64_t n) const {
    if (n < 0 || static_cast<uint64_t>(n) >= m_pairs.size()) return std::string();
    const size_t index = static_cast<size_t>(n);
    if (m_cursorValid && index == m_cursorIndex + 1) {
        ++m_cursor;
    } else if (!m_cursorValid || index != m_cursorIndex) {
        m_cursor = std::next(m_pairs.begin(), static_cast<std::ptrdiff_t>(index));
    }
    m_cursorIndex = index;
    m_cursorValid = true;
    return m_cursor->second;
}

bool CHashTable::Remove(const std::string& key) {
    if (m_pairs.erase(key) > 0) Changed();
    return true;
}

bool CHashTable::Increment(const std::string& key, int64_t amount) {
    return Step(key, amount, true);
}

bool CHashTable::Decrement(const std::string& key, int64_t amount) {
    return Step(key, amount, false);
}

// A missing or empty value counts as 0, so adding 5 to a new key stores "5". A value that is no
// integer, or a result outside 64 bits, returns false and leaves the text as it was; the key
// itself has been created by then if it was missing. Subtraction has its own overflow check
// because negating the smallest int64_t would itself overflow.
bool CHashTable::Step(const std::string& key, int64_t amount, bool increment) {
    std::string& value = Slot(key);
    int64_t current = 0;
    if (!value.empty() && !ParseHashTableInteger(value, current)) return false;
    int64_t result = 0;
    const bool overflow =
        increment ? __builtin_add_overflow(current, amount, &result) : __builtin_sub_overflow(current, amount, &result);
    if (overflow) return false;
    value = std::to_string(result);
    return true;
}

// Opening with "wb" empties an existing file before the first pair is written. Pairs with an empty
// key or value are left out without affecting the result; a pair holding a line break is left out
// and makes it false, though the remaining pairs are still written.
bool CHashTable::Save() {
    if (m_fileName.empty()) return false;
    FILE* file = std::fopen(m_fileName.c_str(), "wb");
    if (!file) return false;
    bool allWritten = true;
    bool ioOk = true;
    for (const auto& pair : m_pairs) {
        // LoadFromText passes over an empty line where it expects a key, and would then take the
        // value for the key.
        if (pair.first.empty() || pair.second.empty()) continue;
        if (HoldsLineBreak(pair.first) || HoldsLineBreak(pair.second)) {
            WarnUnsaved(*this, pair.first);
            allWritten = false;
            continue;
        }
        // Once a write has failed, the && skips all further writes, but the loop still warns about
        // unsaved pairs.
        ioOk = ioOk && std::fwrite(pair.first.data(), 1, pair.first.size(), file) == pair.first.size() &&
               std::fputc('\n', file) != EOF &&
               std::fwrite(pair.second.data(), 1, pair.second.size(), file) == pair.second.size() &&
               std::fputc('\n', file) != EOF;
    }
    // Buffered data may reach the disk only here, so a failed close counts as a failed save.
    if (std::fclose(file) != 0) ioOk = false;
    return ioOk && allWritten;
}

bool CHashTable::Load() {
    if (m_fileName.empty()) return false;
    std::string text;
    // The pairs are replaced only after the read succeeded; a failed read keeps them.
    if (!qf::ReadFileBytes(m_fileName, text)) return false;
    LoadFromText(text);
    return true;
}

void CHashTable::LoadFromText(const std::string& text) {
    m_pairs.clear();
    Changed();
    size_t pos = 0;
    // The next line without its ending; false at the end of the text.
    auto nextLine = [&](std::string& line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        const bool ended = end != std::string::npos;
        if (!ended) end = text.size();
        line.assign(text, pos, end - pos);
        // At a last line without an ending this is one past the text size, which the >= test above
        // covers.
        pos = end + 1;
        // Only a CR LF ending goes; a CR anywhere else belongs to the text.
        if (ended && !line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    std::string key;
    std::string value;
    for (;;) {
        // Empty lines are skipped only before a key; after a key, an empty line is its value.
        // "k\n\nx\ny\n" gives k an empty value and x the value y. A key without a following line
        // is dropped, and a repeated key keeps its last value.
        do {
            if (!nextLine(key)) return;
        } while (key.empty());
        if (!nextLine(value)) return;
        m_pairs[key] = value;
    }
}

CHashTable* CreateHashTable(const std::string& name) {
    CHashTableStore& store = Store();
    // Skips 0 and ids still in use, which matters once the counter has wrapped: after 4294967295
    // it holds 0, and the search goes on from 1.
    uint32_t id = store.nextId;
    while (id == 0 || store.byId.count(id)) ++id;
    store.nextId = id + 1;
    auto table = std::make_unique<CHashTable>(id, name);
    CHashTable* raw = table.get();
    store.byId[id] = std::move(table);
    // An earlier table of this name stays alive and can still be found by its id.
    store.byName[raw->Name()] = raw;
    return raw;
}

CHashTable* LookupHashTable(const std::string& name) {
    CHashTableStore& store = Store();
    auto it = store.byName.find(CutName(name));
    return it == store.byName.end() ? nullptr : it->second;
}

CHashTable* LookupHashTableById(uint32_t id) {
    CHashTableStore& store = Store();
    auto it = store.byId.find(id);
    return it == store.byId.end() ? nullptr : it->second.get();
}

void DeleteHashTable(CHashTable* table) {
    if (!table) return;
    CHashTableStore& store = Store();
    // The name goes first, because erasing the id entry destroys the table that Name and Id are
    // read from.
    store.byName.erase(table->Name());
    store.byId.erase(table->Id());
}

size_t HashTableCount() {
    return Store().byId.size();
}

void InstallHashTableOwnership() {
    OwnedKindHooks hooks;
    hooks.destroy = DestroyOwnedTable;
    SetOwnedKindHooks(OWNED_HASHTABLE, hooks);
}
