#pragma once
// The XML trees behind the script classes XmlDocument and XmlElement. TinyXML deletes every
// node it unlinks, so the classes keep trees of their own that TinyXML only parses into and
// writes out: each node is reference counted, a parent holds one reference on each child and
// every script instance holds one on its node. A node removed from its tree (or left by a
// parent that was destroyed) loses its parent and siblings and lives on while anything holds it.
//
// Trees never nest elements deeper than MAX_XML_DEPTH, never give a node two parents and never
// hold a cycle: links that would do so are refused, deeper files are not loaded. Destroying a
// tree does not recurse, whatever its depth.
//
// Thread: the thread that runs scripts.  Lock: none (only script code uses the trees).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "world/ref_counter.h"

enum class XmlNodeType { Document, Element, Text, Comment, Declaration, Unknown };

class CXmlNode : public IRefCounter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // A node with one reference, its creator's. value: a document's name (its file), an
    // element's tag, the text of a text or comment node, the inside of an unknown node.
    explicit CXmlNode(XmlNodeType type, std::string value = std::string());
    // Releases the reference of each child (without recursing); children that live on are
    // left without parent and siblings.
    ~CXmlNode() override;

    XmlNodeType Type() const { return m_type; }
    bool IsElement() const { return m_type == XmlNodeType::Element; }
    const std::string& Value() const { return m_value; }
    void SetValue(const std::string& value) { m_value = value; }

    // Text nodes written as CDATA; documents written with a byte order mark.
    bool m_cdata = false;
    bool m_byteOrderMark = false;
    // Declarations.
    std::string m_version, m_encoding, m_standalone;

    // Attributes of an element, in the order they were first set.
    const Attributes& GetAttributes() const { return m_attributes; }
    const std::string* FindAttribute(const std::string& name) const;
    void SetAttribute(const std::string& name, const std::string& value);
    void RemoveAttribute(const std::string& name);

    CXmlNode* Parent() const { return m_parent; }
    CXmlNode* FirstChild() const { return m_first; }
    CXmlNode* NextSibling() const { return m_next; }
    // Element nodes only; name null: any element, else that exact name.
    CXmlNode* FirstChildElement(const char* name = nullptr) const;
    CXmlNode* NextSiblingElement(const char* name = nullptr) const;

    // Appends a node without parent as the last child, taking over the caller's reference.
    void AdoptChild(CXmlNode* child);
    // Unlinks a child of this node and releases the reference this node held on it.
    void RemoveChild(CXmlNode* child);
    // Removes every child.
    void ClearChildren();

private:
    void Unlink(CXmlNode* child);

    XmlNodeType m_type;
    std::string m_value;
    Attributes m_attributes;
    CXmlNode* m_parent = nullptr;
    CXmlNode* m_first = nullptr;
    CXmlNode* m_last = nullptr;
    CXmlNode* m_prev = nullptr;
    CXmlNode* m_next = nullptr;
};

// Levels of elements from the node up to its root, the node included when it is an element.
int XmlElementDepth(const CXmlNode* node);
// Levels of elements in the node's subtree, the node included when it is an element.
int XmlSubtreeHeight(const CXmlNode* node);

// Appends element as the last child of parent with a reference of the tree. False, nothing
// changed, when element is no element, already has a parent, is parent or one of its
// ancestors, or would nest the tree deeper than MAX_XML_DEPTH.
bool LinkXmlElement(CXmlNode* parent, CXmlNode* element);

// Replaces the document's children with the parsed text. False, the document left empty, when
// the text is nested too deep or does not parse; line ends are read as TinyXML's file loader
// reads them (CR LF and a lone CR become LF).
bool ParseXmlIntoDocument(CXmlNode* document, const std::string& text);
// Reads the file as raw bytes and parses it into the document. False when the file cannot be
// read (the document keeps its children) or does not parse (the document is left empty).
bool LoadXmlDocumentFile(CXmlNode* document, const std::string& path);
// The document as TinyXML prints it.
std::string PrintXmlDocument(const CXmlNode* document);
// Writes the printed document to the file. False when it cannot be written.
bool SaveXmlDocumentFile(const CXmlNode* document, const std::string& path);
