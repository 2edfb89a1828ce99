/*
 * Tests a depth check that scans raw XML text, first alone and then as the gate in front of the
 * parser. The table pins which markup counts as a level. The second test shows that parsing
 * accepts text at the limit, refuses text beyond it, and reports an ordinary syntax error with its
 * position instead.
 */
#include "core/xml_read.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int levels, const std::string& open = "<a>", const std::string& close = "</a>") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(XmlDepth, CountsOnlyRealOpenings) {
    struct Case {
        const char* name;
        std::string text;
        int limit;
        bool within;
    };
    // The quoted /> in b must not end it: b then counts as level 2, over the limit of 1.
    const Case cases[] = {
        {"at the limit", Nested(3), 3, true},
        {"one past", Nested(4), 3, false},
        {"siblings do not add", "<r><a></a><a></a><a></a><a></a></r>", 2, true},
        {"empty elements do not nest", "<r><a/><a /><a x='1'/></r>", 1, true},
        {"comments are skipped", "<r><!-- <a><a><a> --></r>", 1, true},
        {"CDATA is skipped", "<r><![CDATA[<a><a><a>]]></r>", 1, true},
        {"declarations are skipped", "<?xml version=\"1.0\"?><!DOCTYPE r><r></r>", 1, true},
        {"a > inside an attribute", "<r a=\"x>y\"><b c='>'></b></r>", 2, true},
        {"a /> inside an attribute is no empty element", "<r a=\"/\"><b c='/>'>", 1, false},
        {"an unterminated tag is the parser's", "<r><b", 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlDepthWithin(c.text.data(), c.text.size(), c.limit), c.within) << c.name;
}

TEST(XmlDepth, ParseRefusesDeepDocumentsBeforeTinyXml) {
    TiXmlDocument doc;
    std::string error;
    EXPECT_TRUE(ParseXmlText(Nested(MAX_XML_DEPTH), doc, error)) << error;
    EXPECT_NE(doc.FirstChildElement("a"), nullptr);
    for (int levels : {MAX_XML_DEPTH + 1, 50000}) {
        EXPECT_FALSE(ParseXmlText(Nested(levels), doc, error)) << levels;
        EXPECT_EQ(error, "nested deeper than 1000 levels");
        // The first parse left a tree in doc, so a refusal must also leave the document empty.
        EXPECT_EQ(doc.FirstChild(), nullptr);
    }
    EXPECT_FALSE(ParseXmlText("<a><b></a>", doc, error));
    EXPECT_NE(error.find("at line"), std::string::npos) << error;
}

}  // namespace
