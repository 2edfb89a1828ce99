/*
 * Turns manifest text into entries, one for each recognised top-level element. ParseManifestBool
 * decides a script entry's client flag. File names are copied as written, so a caller needs
 * IsContainedName before joining one to a folder path.
 */
#include "script/manifest.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>

#include "core/xml_read.h"

bool ParseManifestBool(const char* text) {
    if (!text) return false;
    std::string lower;
    for (const char* p = text; *p && lower.size() < 63; ++p) lower += (char)tolower((unsigned char)*p);
    if (lower.empty()) return false;
    // Only the first character counts for '1' and 'y', so "10" and "Yes" are true; "only" is false
    // because "on" must match whole.
    return lower[0] == '1' || lower[0] == 'y' || lower == "on" || lower == "true";
}

bool IsContainedName(const std::string& name) {
    if (name.empty()) return true;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // "C:..." on the clients' systems
    for (char c : name)
        if ((unsigned char)c < 32 || c == 127) return false;
    size_t start = 0;
    // The bound includes the end, so the piece after a trailing separator is looked at too. For
    // "a/../b" the pieces start at 0 and 2, and the second, "..", gives false.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool ParseScriptManifest(const char* text, std::vector<ScriptManifestEntry>& out, std::string* error) {
    // Cleared first, so a failed parse leaves no entries of an earlier one.
    out.clear();
    if (!text) return false;
    TiXmlDocument doc;
    std::string reason;
    if (!ParseXmlText(text, doc, reason, TIXML_ENCODING_UNKNOWN)) {
        if (error) *error = reason;
        return false;
    }
    for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) {
        ScriptManifestEntry entry;
        const char* value = e->Value();
        if (!value) continue;
        if (strcmp(value, "script") == 0) {
            entry.kind = ScriptManifestEntry::SCRIPT;
            entry.client = ParseManifestBool(e->Attribute("client"));
        } else if (strcmp(value, "sound") == 0) {
            entry.kind = ScriptManifestEntry::SOUND;
        } else if (strcmp(value, "sprite") == 0) {
            entry.kind = ScriptManifestEntry::SPRITE;
        } else {
            continue;
        }
        const char* file = e->Attribute("file");
        entry.file = file ? file : "";
        out.push_back(entry);
    }
    return true;
}
