#pragma once
// The "Script.xml" manifest of a script folder: top-level <script>, <sound> and <sprite>
// elements (nothing nested is read), and the rule that names from it stay in their folder.
//
// Thread: any.  Lock: none (pure functions).

#include <string>
#include <vector>

struct ScriptManifestEntry {
    enum Kind { SCRIPT, SOUND, SPRITE };
    Kind kind = SCRIPT;
    std::string file;     // the "file" attribute; empty when absent
    bool client = false;  // <script client="...">
};

// Parses manifest text. False when it is no XML document (error, when given, then says why);
// entries in document order.
bool ParseScriptManifest(const char* text, std::vector<ScriptManifestEntry>& out, std::string* error = nullptr);

// A "client" value: lower-cased, true when it begins with '1' or 'y' or equals "on" or "true".
bool ParseManifestBool(const char* text);

// A relative name that cannot leave the folder it is joined to: no ".." component (with '/'
// or '\\' as separators), not absolute, no drive letter, no control characters. Empty names
// are contained (they name the folder itself).
bool IsContainedName(const std::string& name);
