/*
 * Keeps the bans in an XML document and applies them through two lookup sets and the network
 * peer's own address list. LoadBanList fills only the document; ApplyBanList then copies its
 * entries into the sets and the peer, so a loaded ban has no effect before that call. Additions
 * and removals change the document, write it out whole, and update the matching set or the peer in
 * the same call. IsPlayerBanned looks only at the sets, since address bans are enforced by the
 * peer.
 */
#include "net/banlist.h"

#include <tinyxml.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "RakPeerInterface.h"
#include "core/log.h"
#include "core/xml_read.h"
#include "net/peer_handle.h"
#include "platform/fs.h"
#include "world/player_pool.h"

namespace {

using CBanSet = std::unordered_set<std::string>;

std::string g_path = "banlist.xml";
// The document is what gets saved; the two sets hold copies of its name and QFID bans for quick
// lookup. All three are null before LoadBanList and after FreeBanList.
std::unique_ptr<TiXmlDocument> g_document;
std::unique_ptr<CBanSet> g_names;
std::unique_ptr<CBanSet> g_qfids;
// The list's own file did not parse: it is never written; saves go beside it.
bool g_fileUnreadable = false;

std::string BesidePath() {
    return g_path + ".new";
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    // Binary mode hands the bytes to the parser without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Parses a file into a new document; false (document untouched) when it does not parse.
bool ParseFile(const std::string& path, TiXmlDocument& document, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        error = "cannot be opened";
        return false;
    }
    // TinyXML reports an empty document as an error. Returning early makes a blank file count as
    // an empty list instead of an unreadable one.
    if (IsBlank(text)) return true;
    return ParseXmlText(text, document, error);
}

const char* Attribute(const TiXmlElement* element, const char* name) {
    // Gives "" for a missing attribute, because TinyXML returns null there and the callers build
    // strings from the value or pass it to strcmp.
    const char* value = element->Attribute(name);
    return value ? value : "";
}

int BanTypeOf(const TiXmlElement* element) {
    int type = 0;
    // A missing or non-numeric type gives 0, which matches no BanType, so ApplyBanList passes over
    // the entry while the document keeps it.
    return element->QueryIntAttribute("type", &type) == TIXML_SUCCESS ? type : 0;
}

const char* FieldOfType(int type) {
    switch (type) {
        case BANTYPE_NAME:
            return "name";
        case BANTYPE_IP:
            return "ip";
        case BANTYPE_QFID:
            return "qfid";
        default:
            // Null marks a type without a field; RemoveBan refuses such a request.
            return nullptr;
    }
}

bool Ready() {
    return g_document && g_names && g_qfids;
}

TiXmlElement* BansElement(bool create) {
    TiXmlElement* bans = g_document->FirstChildElement("bans");
    // LinkEndChild takes ownership of the new element. Callers that only read pass false, so
    // looking something up never adds an element to the document.
    if (!bans && create) bans = g_document->LinkEndChild(new TiXmlElement("bans"))->ToElement();
    return bans;
}

void SaveDocument() {
    TiXmlPrinter printer;
    g_document->Accept(&printer);
    // Asked for at each save, since the target depends on whether the list's own file could be
    // parsed.
    const std::string target = BanListSavePath();
    // A failed write is only reported: the ban stays in the document, and the next successful save
    // writes it too.
    if (!qf::WriteFileAtomic(target, printer.Str())) {
        const std::string shown = SanitizeText(target);
        PrintAndLog({"WARNING", CONSOLE_RED, LOG_WARNING}, "Could not write the ban list to \"%s\"", shown.c_str());
    }
}

// Appends a ban with its four fields and saves; the caller applies it.
void AppendBan(const char* ip, const char* qfid, const char* name, int type) {
    auto ban = std::make_unique<TiXmlElement>("ban");
    ban->SetAttribute("ip", ip);
    ban->SetAttribute("qfid", qfid);
    ban->SetAttribute("name", name);
    ban->SetAttribute("type", type);
    // BansElement(true) creates the parent for the first ban. release() hands the element to the
    // document, which frees it from then on.
    BansElement(true)->LinkEndChild(ban.release());
    SaveDocument();
}

}  // namespace

void SetBanListPath(const std::string& path) {
    // Call this before LoadBanList. The document is not read again here, yet later saves would
    // already go to the new path.
    g_path = path;
}

std::string BanListSavePath() {
    return g_fileUnreadable ? BesidePath() : g_path;
}

void LoadBanList() {
    // Everything is replaced, so a second load starts with empty sets, and ApplyBanList has to run
    // again to fill them.
    g_document = std::make_unique<TiXmlDocument>();
    g_names = std::make_unique<CBanSet>();
    g_qfids = std::make_unique<CBanSet>();
    g_fileUnreadable = false;
    if (!qf::FileExists(g_path)) return;  // the first ban creates it

    std::string error;
    if (ParseFile(g_path, *g_document, error)) return;

    // From here on BanListSavePath names the ".new" file, so no save can overwrite the file the
    // operator has to repair.
    g_fileUnreadable = true;
    const std::string shown = SanitizeText(g_path);
    const std::string beside = SanitizeText(BesidePath());
    const std::string reason = SanitizeText(error);
    PrintTagLine("WARNING", CONSOLE_RED,
                 "The ban list \"%s\" could not be read (%s); it is left as it is and bans are saved to \"%s\" until "
                 "it is repaired",
                 shown.c_str(), reason.c_str(), beside.c_str());
    LogServerMessage(
        "[WARNING] The ban list \"%s\" could not be read (%s); it is left as it is and bans are saved to \"%s\" until "
        "it is repaired",
        LOG_WARNING, shown.c_str(), reason.c_str(), beside.c_str());
    // Bans saved beside it by an earlier run carry on.
    if (qf::FileExists(BesidePath()) && !ParseFile(BesidePath(), *g_document, error))
        g_document = std::make_unique<TiXmlDocument>();
}

void FreeBanList() {
    g_document.reset();
    g_names.reset();
    g_qfids.reset();
}

void ApplyBanList(RakNet::RakPeerInterface* peer) {
    // Does nothing without a loaded list, so LoadBanList has to come first.
    if (!Ready() || !peer) return;
    TiXmlElement* bans = BansElement(false);
    if (!bans) return;
    for (TiXmlElement* ban = bans->FirstChildElement("ban"); ban; ban = ban->NextSiblingElement("ban")) {
        switch (BanTypeOf(ban)) {
            case BANTYPE_NAME:
                // Inserting an entry that is already there changes nothing, so applying the same
                // document to another peer leaves the sets as they were.
                g_names->insert(Attribute(ban, "name"));
                break;
            case BANTYPE_IP:
                // A duration of 0 makes the ban permanent in RakNet.
                peer->AddToBanList(Attribute(ban, "ip"), 0);
                break;
            case BANTYPE_QFID:
                g_qfids->insert(Attribute(ban, "qfid"));
                break;
            default:
                break;
        }
    }
}

void DetachBanList() {}

bool IsPlayerBanned(const CPlayerPool& player) {
    if (!g_names || !g_qfids) return false;
    // Both lookups are exact and case-sensitive: a ban on "Bob" does not match "bob".
    return g_names->count(player.GetName()) != 0 || g_qfids->count(player.m_clientId) != 0;
}

bool AddPlayerBan(const CPlayerPool& player, int type) {
    if (!Ready()) return false;
    return WithPeer([&](RakNet::RakPeerInterface* peer) {
        // Address, QFID and name are all recorded whatever the type, so RemoveBan can find the
        // entry by any of them. The type alone decides which one is enforced, here and at the next
        // ApplyBanList.
        AppendBan(player.m_addressText, player.m_clientId, player.GetName().c_str(), type);
        switch (type) {
            case BANTYPE_NAME:
                g_names->insert(player.GetName());
                break;
            case BANTYPE_IP:
                peer->AddToBanList(player.m_addressText, 0);
                break;
            case BANTYPE_QFID:
                g_qfids->insert(player.m_clientId);
                break;
            default:
                break;
        }
    });
}

bool AddBan(const char* text, bool isAddress) {
    if (!Ready() || !text) return false;
    return WithPeer([&](RakNet::RakPeerInterface* peer) {
        if (isAddress) {
            // "0" fills the fields this ban does not use; RemoveBan knows this marker and skips it
            // unless the field is the one the ban acts on.
            AppendBan(text, "0", "0", BANTYPE_IP);
            peer->AddToBanList(text, 0);
        } else {
            AppendBan("0", text, "0", BANTYPE_QFID);
            g_qfids->insert(text);
        }
    });
}

bool RemoveBan(int type, const char* text) {
    // Null for an unknown type, which the next line turns into false.
    const char* field = FieldOfType(type);
    if (!Ready() || !text || !field) return false;
    // Set inside the callback, because a completed call to WithPeer does not say whether a ban
    // matched.
    bool removed = false;
    WithPeer([&](RakNet::RakPeerInterface* peer) {
        TiXmlElement* bans = BansElement(false);
        if (!bans) return;
        for (TiXmlElement* ban = bans->FirstChildElement("ban"); ban; ban = ban->NextSiblingElement("ban")) {
            // The compared field need not be the one the ban acts on: a name ban made from a
            // player also carries the address, so a search by that address finds and lifts it.
            const char* value = Attribute(ban, field);
            const int ownType = BanTypeOf(ban);
            if (std::strcmp(value, text) != 0) continue;
            // "0" stands for a field this ban does not use; it must not lift, say, a QFID ban
            // through "unban_ip 0".
            if (std::strcmp(value, "0") == 0 && ownType != type) continue;

            // Done by the ban's own type, not the searched one, so a name ban found by its address
            // also leaves g_names. These lines read attributes of the element and must stay before
            // RemoveChild.
            if (ownType == BANTYPE_NAME) g_names->erase(Attribute(ban, "name"));
            if (ownType == BANTYPE_QFID) g_qfids->erase(Attribute(ban, "qfid"));
            // Found by name or QFID, an address ban stays in the running peer until its next start.
            if (type == BANTYPE_IP) peer->RemoveFromBanList(Attribute(ban, "ip"));
            // RemoveChild deletes the element, so ban and value are invalid afterwards. The
            // function returns instead of asking the deleted element for its next sibling.
            bans->RemoveChild(ban);
            SaveDocument();
            removed = true;
            return;
        }
    });
    return removed;
}

size_t BanEntryCount() {
    if (!g_document) return 0;
    TiXmlElement* bans = BansElement(false);
    size_t count = 0;
    // Counts every "ban" element, including those whose type ApplyBanList passes over.
    for (TiXmlElement* ban = bans ? bans->FirstChildElement("ban") : nullptr; ban; ban = ban->NextSiblingElement("ban"))
        ++count;
    return count;
}

void ConsoleBanIp(const char* address) {
    AddBan(address, true);
}
void ConsoleUnbanIp(const char* address) {
    RemoveBan(BANTYPE_IP, address);
}
void ConsoleBanQfid(const char* qfid) {
    AddBan(qfid, false);
}
void ConsoleUnbanQfid(const char* qfid) {
    RemoveBan(BANTYPE_QFID, qfid);
}
