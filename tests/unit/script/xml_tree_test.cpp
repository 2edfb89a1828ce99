#include "script/xml_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "core/xml_read.h"

namespace {

// Holds one reference for the test and releases it at the end.
struct Held {
    explicit Held(CXmlNode* n) : node(n) {}
    ~Held() {
        if (node) node->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    CXmlNode* operator->() const { return node; }
    CXmlNode* node;
};

CXmlNode* NewElement(const char* name) {
    return new CXmlNode(XmlNodeType::Element, name);
}

// A chain of elements, each the only child of the one before; gives the deepest.
CXmlNode* Chain(CXmlNode* top, int levels) {
    CXmlNode* at = top;
    for (int i = 0; i < levels; ++i) {
        CXmlNode* next = NewElement("a");
        at->AdoptChild(next);
        at = next;
    }
    return at;
}

std::string Nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

}  // namespace

TEST(XmlTree, LinksNeverMakeTwoParentsACycleOrATreeTooDeep) {
    Held root(NewElement("root"));
    Held child(NewElement("child"));
    Held other(NewElement("other"));
    ASSERT_TRUE(LinkXmlElement(root.node, child.node));
    EXPECT_EQ(child->RefCount(), 2);  // the test's and the tree's
    EXPECT_EQ(child->Parent(), root.node);

    EXPECT_FALSE(LinkXmlElement(other.node, child.node));  // a second parent
    EXPECT_FALSE(LinkXmlElement(root.node, child.node));   // the same parent again
    EXPECT_FALSE(LinkXmlElement(root.node, root.node));    // into itself
    EXPECT_FALSE(LinkXmlElement(child.node, root.node));   // into its own subtree
    Held text(new CXmlNode(XmlNodeType::Text, "t"));
    EXPECT_FALSE(LinkXmlElement(root.node, text.node));  // only elements are linked
    EXPECT_EQ(child->RefCount(), 2);
    EXPECT_EQ(root->FirstChild(), child.node);
    EXPECT_EQ(child->NextSibling(), nullptr);

    // Depth: a chain of MAX_XML_DEPTH elements takes no further level, below or above.
    Held top(NewElement("top"));
    CXmlNode* deepest = Chain(top.node, MAX_XML_DEPTH - 1);
    EXPECT_EQ(XmlElementDepth(deepest), MAX_XML_DEPTH);
    EXPECT_EQ(XmlSubtreeHeight(top.node), MAX_XML_DEPTH);
    Held leaf(NewElement("leaf"));
    EXPECT_FALSE(LinkXmlElement(deepest, leaf.node));
    EXPECT_FALSE(LinkXmlElement(leaf.node, top.node));
    EXPECT_TRUE(LinkXmlElement(deepest->Parent(), leaf.node));  // a sibling of the deepest: still 1000
}

TEST(XmlTree, RemovedNodesLiveOnWithoutTheirTree) {
    Held kept(nullptr);
    {
        Held root(NewElement("root"));
        CXmlNode* a = NewElement("a");
        CXmlNode* b = NewElement("b");
        root->AdoptChild(a);
        root->AdoptChild(b);
        b->SetAttribute("k", "v");
        b->AdoptChild(NewElement("inner"));
        b->AddRef();  // a holder outside the tree
        kept.node = b;
        root->RemoveChild(a);  // the tree's only reference: destroyed
        EXPECT_EQ(root->FirstChild(), b);
        EXPECT_EQ(b->Parent(), root.node);
    }
    // The root went; b is left without parent or siblings, with its own contents.
    EXPECT_EQ(kept->Parent(), nullptr);
    EXPECT_EQ(kept->NextSibling(), nullptr);
    EXPECT_EQ(kept->RefCount(), 1);
    ASSERT_NE(kept->FindAttribute("k"), nullptr);
    EXPECT_EQ(*kept->FindAttribute("k"), "v");
    ASSERT_NE(kept->FirstChildElement("inner"), nullptr);
    Held elsewhere(NewElement("elsewhere"));
    EXPECT_TRUE(LinkXmlElement(elsewhere.node, kept.node));
}

TEST(XmlTree, DestroyingAVeryDeepTreeDoesNotRecurse) {
    // Far deeper than links or files allow; built directly to show the release loop.
    CXmlNode* top = NewElement("top");
    Chain(top, 200000);
    top->Release();
    SUCCEED();
}

TEST(XmlTree, ParsedDocumentsPrintBackWithCommentsAndDeclaration) {
    Held doc(new CXmlNode(XmlNodeType::Document, "file.xml"));
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<!-- top -->\r\n<!DOCTYPE r>\n"
        "<root a=\"1\" b='x&amp;y\"'><!--inner--><item>t&lt;</item><e/><![CDATA[raw<>\r\nline]]>"
        "<m>one\r\ntwo<x/>three</m></root>";
    ASSERT_TRUE(ParseXmlIntoDocument(doc.node, text));
    EXPECT_EQ(doc->Value(), "file.xml");  // the name is not the parser's
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<!-- top -->\n"
        "<!DOCTYPE r>\n"
        "<root a=\"1\" b='x&amp;y&quot;'>\n"
        "    <!--inner-->\n"
        "    <item>t&lt;</item>\n"
        "    <e />\n"
        "    <![CDATA[raw<>\nline]]>\n"
        "    <m>\n"
        "        one two\n"  // TinyXML condenses white space in text
        "        <x />\n"
        "        three\n"
        "    </m>\n"
        "</root>\n";
    EXPECT_EQ(PrintXmlDocument(doc.node), expected);

    // Printed and parsed again, it prints the same.
    Held again(new CXmlNode(XmlNodeType::Document));
    ASSERT_TRUE(ParseXmlIntoDocument(again.node, expected));
    EXPECT_EQ(PrintXmlDocument(again.node), expected);

    // A byte order mark read is written again.
    ASSERT_TRUE(ParseXmlIntoDocument(again.node, "\xEF\xBB\xBF<r/>"));
    EXPECT_EQ(PrintXmlDocument(again.node), "\xEF\xBB\xBF<r />\n");
}

TEST(XmlTree, DocumentsThatDoNotParseLeaveItEmpty) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"nested past the limit", Nested(MAX_XML_DEPTH + 1)},
        {"nested 100000 deep", Nested(100000)},
        {"unclosed", "<a><b></a>"},
        {"duplicate attribute", "<a x='1' x='2'/>"},
    };
    for (const auto& c : cases) {
        Held doc(new CXmlNode(XmlNodeType::Document));
        ASSERT_TRUE(ParseXmlIntoDocument(doc.node, "<old/>"));
        EXPECT_FALSE(ParseXmlIntoDocument(doc.node, c.text)) << c.name;
        EXPECT_EQ(doc->FirstChild(), nullptr) << c.name;
    }
    Held doc(new CXmlNode(XmlNodeType::Document));
    EXPECT_TRUE(ParseXmlIntoDocument(doc.node, Nested(MAX_XML_DEPTH)));
    EXPECT_EQ(XmlSubtreeHeight(doc.node), MAX_XML_DEPTH);

    // A file that cannot be read keeps what the document held.
    ASSERT_TRUE(ParseXmlIntoDocument(doc.node, "<kept/>"));
    EXPECT_FALSE(LoadXmlDocumentFile(doc.node, "/nonexistent/file.xml"));
    EXPECT_FALSE(LoadXmlDocumentFile(doc.node, "/"));
    ASSERT_NE(doc->FirstChildElement("kept"), nullptr);
}
