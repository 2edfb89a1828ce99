/*
 * Keeps reference-counted XML trees and converts them to and from TinyXML for parsing and
 * printing. Loading normalises the line ends, lets TinyXML parse the text and copies the result
 * node by node; saving builds a TinyXML tree from ours and writes its printed form. Nodes that
 * lose their parent go through one shared pending list, where DrainPendingReleases gives up the
 * parent's reference. Tree walks use loops or explicit stacks, so depth does not use up the call
 * stack here.
 */
#include "script/xml_tree.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "core/xml_read.h"
#include "platform/fs.h"

namespace {

constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

// Children whose parent let go of them, waiting for their reference to be released. Draining
// this list in one loop keeps the destruction of a deep tree from recursing. Never destroyed:
// trees may still be released while the program exits.
std::vector<CXmlNode*>& PendingReleases() {
    static std::vector<CXmlNode*>* pending = new std::vector<CXmlNode*>();
    return *pending;
}
bool g_draining = false;

// Releasing the last reference to a node runs its destructor, which queues the children and calls
// this again; that inner call returns at once and the outer loop goes on. For a chain a, b, c the
// loop releases a, finds b queued, releases b, then finds c, with the stack no deeper for c than
// for a.
void DrainPendingReleases() {
    if (g_draining) return;  // the loop further up the stack releases them
    g_draining = true;
    std::vector<CXmlNode*>& pending = PendingReleases();
    while (!pending.empty()) {
        // Taken off the list before the release, because Release can append to the same vector.
        CXmlNode* node = pending.back();
        pending.pop_back();
        node->Release();
    }
    g_draining = false;
}

// CR LF and a lone CR become LF, as TinyXML's own file loader does.
std::string NormaliseLineEnds(const std::string& text) {
    // "a\r\nb\rc" becomes "a\nb\nc". The result is at most as long as the input, so one
    // reservation is enough.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A node of ours for a parsed TinyXML node; null for a kind that has none.
CXmlNode* FromTiXml(const TiXmlNode& source) {
    // The new node carries one reference, which the caller passes on through AdoptChild. Children
    // are not copied here; ParseXmlIntoDocument walks them.
    switch (source.Type()) {
        case TiXmlNode::TINYXML_ELEMENT: {
            auto* node = new CXmlNode(XmlNodeType::Element, source.ValueStr());
            for (const TiXmlAttribute* a = source.ToElement()->FirstAttribute(); a; a = a->Next())
                node->SetAttribute(a->NameTStr(), a->ValueStr());
            return node;
        }
        case TiXmlNode::TINYXML_TEXT: {
            auto* node = new CXmlNode(XmlNodeType::Text, source.ValueStr());
            node->m_cdata = source.ToText()->CDATA();
            return node;
        }
        case TiXmlNode::TINYXML_COMMENT:
            return new CXmlNode(XmlNodeType::Comment, source.ValueStr());
        case TiXmlNode::TINYXML_DECLARATION: {
            const TiXmlDeclaration* d = source.ToDeclaration();
            auto* node = new CXmlNode(XmlNodeType::Declaration);
            node->m_version = d->Version();
            node->m_encoding = d->Encoding();
            node->m_standalone = d->Standalone();
            return node;
        }
        case TiXmlNode::TINYXML_UNKNOWN:
            return new CXmlNode(XmlNodeType::Unknown, source.ValueStr());
        default:
            return nullptr;
    }
}

// Converts a single node without its children. The caller owns the result until it links it into a
// TinyXML tree; a Document node gives null.
TiXmlNode* ToTiXml(const CXmlNode& source) {
    switch (source.Type()) {
        case XmlNodeType::Element: {
            auto* element = new TiXmlElement(source.Value());
            for (const auto& a : source.GetAttributes()) element->SetAttribute(a.first, a.second);
            return element;
        }
        case XmlNodeType::Text: {
            auto* text = new TiXmlText(source.Value());
            text->SetCDATA(source.m_cdata);
            return text;
        }
        case XmlNodeType::Comment: {
            auto* comment = new TiXmlComment();
            comment->SetValue(source.Value());
            return comment;
        }
        case XmlNodeType::Declaration:
            return new TiXmlDeclaration(source.m_version, source.m_encoding, source.m_standalone);
        case XmlNodeType::Unknown: {
            auto* unknown = new TiXmlUnknown();
            unknown->SetValue(source.Value());
            return unknown;
        }
        default:
            return nullptr;
    }
}

}  // namespace

CXmlNode::CXmlNode(XmlNodeType type, std::string value) : m_type(type), m_value(std::move(value)) {}

CXmlNode::~CXmlNode() {
    std::vector<CXmlNode*>& pending = PendingReleases();
    for (CXmlNode* child = m_first; child;) {
        // Saved first, because the next line clears the child's own link.
        CXmlNode* next = child->m_next;
        child->m_parent = child->m_prev = child->m_next = nullptr;
        pending.push_back(child);
        child = next;
    }
    m_first = m_last = nullptr;
    DrainPendingReleases();
}

// The pointer refers into the attribute vector, so it holds only until the attributes are next
// changed.
const std::string* CXmlNode::FindAttribute(const std::string& name) const {
    for (const auto& a : m_attributes)
        if (a.first == name) return &a.second;
    return nullptr;
}

// An existing name gets its new value in place, which keeps its position and keeps names unique.
// RemoveAttribute can therefore stop at the first match.
void CXmlNode::SetAttribute(const std::string& name, const std::string& value) {
    for (auto& a : m_attributes) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

void CXmlNode::RemoveAttribute(const std::string& name) {
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
        if (it->first == name) {
            m_attributes.erase(it);
            return;
        }
    }
}

CXmlNode* CXmlNode::FirstChildElement(const char* name) const {
    for (CXmlNode* c = m_first; c; c = c->m_next)
        if (c->IsElement() && (!name || c->m_value == name)) return c;
    return nullptr;
}

CXmlNode* CXmlNode::NextSiblingElement(const char* name) const {
    for (CXmlNode* c = m_next; c; c = c->m_next)
        if (c->IsElement() && (!name || c->m_value == name)) return c;
    return nullptr;
}

void CXmlNode::AdoptChild(CXmlNode* child) {
    // A refused child is not taken over: its reference stays with the caller. Cycles and depth are
    // not checked here; LinkXmlElement does that before it calls this.
    if (!child || child->m_parent) return;
    child->m_parent = this;
    child->m_prev = m_last;
    child->m_next = nullptr;
    if (m_last) {
        m_last->m_next = child;
    } else {
        m_first = child;
    }
    m_last = child;
}

// The child must belong to this node, since the ends of the list are patched from its links. The
// parent's reference is not released here; the callers queue the child for that.
void CXmlNode::Unlink(CXmlNode* child) {
    if (child->m_prev) {
        child->m_prev->m_next = child->m_next;
    } else {
        m_first = child->m_next;
    }
    if (child->m_next) {
        child->m_next->m_prev = child->m_prev;
    } else {
        m_last = child->m_prev;
    }
    child->m_parent = child->m_prev = child->m_next = nullptr;
}

void CXmlNode::RemoveChild(CXmlNode* child) {
    if (!child || child->m_parent != this) return;
    Unlink(child);
    // The queued entry stands for the reference this node held. The child may be destroyed by the
    // drain, so a caller that still needs it must hold a reference of its own.
    PendingReleases().push_back(child);
    DrainPendingReleases();
}

void CXmlNode::ClearChildren() {
    std::vector<CXmlNode*>& pending = PendingReleases();
    // The whole list is unlinked before the first release, so this node has no children left by
    // the time any of them is destroyed.
    while (m_first) {
        CXmlNode* child = m_first;
        Unlink(child);
        pending.push_back(child);
    }
    DrainPendingReleases();
}

// A Document node is not counted: for an element b inside an element a inside a document, the
// depth of b is 2.
int XmlElementDepth(const CXmlNode* node) {
    int depth = 0;
    for (; node; node = node->Parent())
        if (node->IsElement()) ++depth;
    return depth;
}

int XmlSubtreeHeight(const CXmlNode* node) {
    if (!node) return 0;
    int height = 0;
    // Each entry pairs a node with its level. A document starts at 0 and an element at 1, so a
    // holding b holding c gives levels 1, 2, 3 and height 3.
    std::vector<std::pair<const CXmlNode*, int>> stack{{node, node->IsElement() ? 1 : 0}};
    while (!stack.empty()) {
        auto [current, level] = stack.back();
        stack.pop_back();
        if (level > height) height = level;
        for (const CXmlNode* c = current->FirstChild(); c; c = c->NextSibling())
            if (c->IsElement()) stack.emplace_back(c, level + 1);
    }
    return height;
}

bool LinkXmlElement(CXmlNode* parent, CXmlNode* element) {
    if (!parent || !element || !element->IsElement() || element->Parent()) return false;
    if (parent->Type() != XmlNodeType::Element && parent->Type() != XmlNodeType::Document) return false;
    // The element has no parent, so a cycle could arise only if it were the root of the tree that
    // parent is in. Walking up from parent finds that case, including parent itself.
    for (const CXmlNode* p = parent; p; p = p->Parent())
        if (p == element) return false;
    // Below a parent at depth 3, an element of height 2 would reach level 5, and that sum must not
    // exceed the limit.
    if (XmlElementDepth(parent) + XmlSubtreeHeight(element) > MAX_XML_DEPTH) return false;
    // AdoptChild takes over a reference, so one is added for the tree and the caller keeps its
    // own.
    element->AddRef();
    parent->AdoptChild(element);
    return true;
}

bool ParseXmlIntoDocument(CXmlNode* document, const std::string& text) {
    if (!document) return false;
    // Cleared before parsing, so a failed parse leaves no old children behind.
    document->ClearChildren();
    TiXmlDocument parsed;
    std::string error;
    if (!ParseXmlText(NormaliseLineEnds(text), parsed, error)) return false;
    // Compares the text as it was passed in. A text shorter than three bytes does not match, and
    // after a failed parse the flag keeps its earlier value.
    document->m_byteOrderMark = text.compare(0, 3, BYTE_ORDER_MARK) == 0;
    // Walked with a list of its own, so the copy does not recurse; the levels are counted again,
    // so no tree of ours is deeper than its links allow, whatever the text scan let through.
    struct Step {
        const TiXmlNode* source;
        CXmlNode* target;
        int level;  // elements from the root down to target
    };
    std::vector<Step> work{{&parsed, document, 0}};
    while (!work.empty()) {
        const Step step = work.back();
        work.pop_back();
        for (const TiXmlNode* child = step.source->FirstChild(); child; child = child->NextSibling()) {
            CXmlNode* node = FromTiXml(*child);
            if (!node) continue;
            // Adopted before the depth test, so that ClearChildren on the document releases this
            // node too when the load is given up.
            step.target->AdoptChild(node);
            if (!node->IsElement()) continue;
            // The root element sits at level 1. An element at exactly MAX_XML_DEPTH is accepted;
            // one level more empties the document.
            if (step.level + 1 > MAX_XML_DEPTH) {
                document->ClearChildren();
                return false;
            }
            // All children of a node are adopted in one pass, so siblings keep their order even
            // though the stack takes the last subtree first.
            work.push_back({child, node, step.level + 1});
        }
    }
    return true;
}

bool LoadXmlDocumentFile(CXmlNode* document, const std::string& path) {
    if (!document || path.empty()) return false;
    std::string text;
    if (!qf::ReadFileBytes(path, text)) return false;
    return ParseXmlIntoDocument(document, text);
}

std::string PrintXmlDocument(const CXmlNode* document) {
    if (!document) return std::string();
    TiXmlDocument out;
    std::vector<std::pair<const CXmlNode*, TiXmlNode*>> work{{document, &out}};
    while (!work.empty()) {
        auto [source, target] = work.back();
        work.pop_back();
        for (const CXmlNode* child = source->FirstChild(); child; child = child->NextSibling()) {
            TiXmlNode* node = ToTiXml(*child);
            if (!node) continue;
            // LinkEndChild hands over the node itself instead of a copy. The pointer queued below
            // therefore stays valid, and out frees the whole tree at the end.
            target->LinkEndChild(node);
            if (child->IsElement()) work.emplace_back(child, node);
        }
    }
    TiXmlPrinter printer;
    out.Accept(&printer);
    std::string text = document->m_byteOrderMark ? BYTE_ORDER_MARK : "";
    text += printer.Str();
    return text;
}

bool SaveXmlDocumentFile(const CXmlNode* document, const std::string& path) {
    if (!document || path.empty()) return false;
    // Printed before the file is opened, because opening with "wb" empties an existing file.
    // Binary mode also keeps line ends as printed.
    const std::string text = PrintXmlDocument(document);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed even after a short write, since fclose is evaluated first. Its result
    // counts because buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}
