// XmlDocument and XmlElement in a real script VM: trees built, walked, changed, loaded and
// saved by scripts, with elements that outlive the trees they were removed from.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api/script_api.h"
#include "core/xml_read.h"
#include "unit/api/script_eval.h"
#include "unit/file_text.h"
#include "unit/script/script_fixture.h"

namespace {

// One row of a test table: script source and the exact text Eval must return for it. A value reads
// as its type, a colon and the value, as in "string:5"; null reads as plain "null", and a script
// error as "ERR:" followed by its message.
struct Case {
    std::string code;
    std::string result;
};

// Gives each test a script with the XML classes installed and one loaded script object, so
// everything a test's rows create lives in the same place.
class XmlClassesTest : public ScriptTest {
protected:
    // The order matters: the base fixture is set up first, the API is installed on top of it, and
    // only then is the script loaded that uses it. A failed ASSERT here is fatal, so the test body
    // is not run with a null m_script.
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        m_script = Load("xml.nut", EVAL_SCRIPT_SOURCE);
        ASSERT_NE(m_script, nullptr);
    }
    // Rows run in order in the same script, so a global made with `<-` in one row is there for the
    // later ones, while a `local` ends with its row. EXPECT_EQ lets the table go on after a
    // mismatch, and the streamed source tells which row failed; rows after it may then fail only
    // because they build on it.
    void RunCases(const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(Eval(m_script, cases[i].code), cases[i].result) << cases[i].code;
    }
    // Gives well-formed text of the asked depth: Nested(2) is "<a><a></a></a>", and Nested(0) is
    // empty.
    static std::string Nested(int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<a>";
        for (int i = 0; i < levels; ++i) text += "</a>";
        return text;
    }

    // Null until SetUp has loaded the script; gtest makes a new fixture object for each test, so
    // no globals are expected to carry over from another test.
    CScript* m_script = nullptr;
};

}  // namespace

// Covers one element at a time: its members, attributes, constructor arguments, and calls made on
// the wrong kind of instance.
TEST_F(XmlClassesTest, ElementsTextAndAttributes) {
    // The rows share `e`, made in the first one, so they can't be reordered freely: the name is
    // "renamed" from the fifth row on, and "s" must be set before the row that removes it. Numbers
    // given to SetAttribute come back as strings, so 5 reads as "string:5", and removing an
    // attribute that isn't there still returns true.
    const Case cases[] = {
        {"e <- XmlElement(\"item\"); return typeof e", "string:XmlElement"},
        {"return e.Name", "string:item"},
        {"return e.Text", "null"},
        {"e.Text = \"a\"; e.Text = \"b\"; return e.Text", "string:a"},  // appended; the first stays
        {"e.Name = \"renamed\"; return e.Name", "string:renamed"},
        {"return e.Colour", "ERR:'Colour' is not a member of XmlElement"},
        {"e.Colour = 1", "ERR:'Colour' is not a member of XmlElement"},
        {"e.SetAttribute(\"n\", 5); return e.GetAttribute(\"n\")", "string:5"},
        {"e.SetAttribute(\"n\", 1.5); return e.GetAttribute(\"n\")", "string:1.5"},
        {"e.SetAttribute(\"n\", 1e20); return e.GetAttribute(\"n\")", "string:1e+20"},
        {"e.SetAttribute(\"n\", 4294967296 * 2); return e.GetAttribute(\"n\")", "string:8589934592"},
        {"e.SetAttribute(\"s\", \"text\"); return e.GetAttribute(\"s\")", "string:text"},
        {"return e.GetAttribute(\"missing\")", "null"},
        {"return e.RemoveAttribute(\"missing\")", "bool:true"},
        {"e.RemoveAttribute(\"s\"); return e.GetAttribute(\"s\")", "null"},
        {"return XmlElement()", "ERR:XmlElement() failed"},
        {"return XmlElement(\"a\", \"b\")", "ERR:XmlElement() failed"},
        {"return XmlElement(5).Name", "string:"},  // a name that is no string counts as empty
        {"return XmlElement(\"x\").Parent()", "null"},
        {"return e.FirstChild(\"a\", \"b\")", "ERR:XmlElement::FirstChild() failed"},
        {"return e.NextSibling(\"a\", \"b\")", "ERR:XmlElement::NextSibling() failed"},
        {"return e.FirstChild()", "null"},  // only text children
        // Instances without their node, and of another class.
        {"return XmlElement.instance().FirstChild()", "ERR:'self' is not an instance of XmlElement"},
        {"return XmlElement.instance().Name", "ERR:'self' is not an instance of XmlElement"},
        {"return XmlDocument.instance().Clear()", "ERR:'self' is not an instance of XmlDocument"},
        {"return XmlElement.FirstChild.call(XmlDocument())", "ERR:invalid instance type"},
        {"return XmlElement.Clear.call(Vector(1, 2, 3))", "ERR:invalid instance type"},
        {"return e.LinkChild(Vector(1, 2, 3))", "ERR:invalid instance type"},
        {"return e.LinkChild(XmlDocument())", "ERR:invalid instance type"},
        {"return e.LinkChild(XmlElement.instance())", "ERR:XmlElement::LinkChild() failed"},
        {"return e.LinkSibling(XmlElement(\"s\"))", "ERR:XmlElement::LinkSibling() failed"},  // no parent
        {"return XmlElement.constructor.call(Vector(1, 2, 3), \"x\")", "ERR:invalid instance type"},
    };
    // The division gives the row count only while `cases` is a real array; inside RunCases it is
    // just a pointer, which is why the count is passed along.
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // The failing rows above can leave an error in the VM. Clearing it first means that the text
    // read below can come only from the next Eval.
    sq_reseterror(m_script->VM());
    // A null name behaves differently from a missing one: XmlElement() fails, but XmlElement(null)
    // still yields an element with an empty name. The script sees no error, so the complaint has
    // to be looked up in the VM's last error afterwards.
    EXPECT_EQ(Eval(m_script, "return XmlElement(null).Name"), "string:");
    EXPECT_EQ(LastErrorText(m_script), "wrong argument type, expected 'string' got 'null'");
}

// Follows one tree through its whole life, from linking and walking through refused links and
// removal to clearing and reuse of the pieces.
TEST_F(XmlClassesTest, TreesAreBuiltWalkedAndChanged) {
    // Each row depends on the tree the earlier ones left. Root gets a, item, b, item; LinkSibling
    // on "a" then puts "last" at the end of the list, not right after "a". `i2` holds the first
    // "item", so the first RemoveChild(\"item\") detaches that one, the second takes the other and
    // the third finds none. A document takes one root: "second" is refused while root is there,
    // yet `held` is accepted once doc.Clear() has run.
    const Case cases[] = {
        {"doc <- XmlDocument(\"tree.xml\"); root <- XmlElement(\"root\"); return doc.LinkChild(root)", "bool:true"},
        {"return typeof root.Parent()", "string:XmlDocument"},
        {"return root.Parent().Name", "string:tree.xml"},
        {"return doc.LinkChild(XmlElement(\"second\"))", "ERR:XmlDocument::LinkChild() failed"},
        {"foreach (n in [\"a\", \"item\", \"b\", \"item\"]) root.LinkChild(XmlElement(n)); return "
         "root.FirstChild().Name",
         "string:a"},
        {"return root.FirstChild(\"item\").NextSibling().Name", "string:b"},
        {"return root.FirstChild(\"item\").NextSibling(\"item\").Name", "string:item"},
        {"return root.FirstChild(\"nothing\")", "null"},
        {"return root.FirstChild(\"Item\")", "null"},  // names are exact
        // Two instances of one element: each holds it.
        {"i1 <- root.FirstChild(\"item\"); i2 <- root.FirstChild(\"item\"); i1.SetAttribute(\"k\", \"v\"); "
         "return i2.GetAttribute(\"k\")",
         "string:v"},
        {"i1 = null; return i2.GetAttribute(\"k\") + i2.Parent().Name", "string:vroot"},
        {"return root.FirstChild(\"a\").LinkSibling(XmlElement(\"last\"))", "bool:true"},
        {"local n = root.FirstChild(); local s = \"\"; while (n) { s += n.Name + \" \"; n = n.NextSibling(); } "
         "return s",
         "string:a item b item last "},
        // Refused links: a second parent, a cycle, the same parent again.
        {"return XmlElement(\"other\").LinkChild(i2)", "ERR:XmlElement::LinkChild() failed"},
        {"return i2.LinkChild(root)", "ERR:XmlElement::LinkChild() failed"},
        {"return i2.LinkChild(i2)", "ERR:XmlElement::LinkChild() failed"},
        {"local c = XmlElement(\"c\"); i2.LinkChild(c); return c.LinkChild(root)",
         "ERR:XmlElement::LinkChild() failed"},
        {"return root.LinkChild(i2)", "ERR:XmlElement::LinkChild() failed"},
        {"return i2.LinkSibling(root)", "ERR:XmlElement::LinkSibling() failed"},
        // Removal: the element held keeps its contents, loses its tree and can go elsewhere.
        {"return root.RemoveChild(\"item\")", "bool:true"},
        {"return i2.Parent()", "null"},
        {"return i2.NextSibling()", "null"},
        {"return i2.GetAttribute(\"k\") + i2.FirstChild(\"c\").Name", "string:vc"},
        {"other <- XmlElement(\"other\"); return other.LinkChild(i2)", "bool:true"},
        {"return i2.Parent().Name", "string:other"},
        {"return root.RemoveChild(\"item\")", "bool:true"},  // the second item
        {"return root.RemoveChild(\"item\")", "bool:false"},
        {"return root.FirstChild(\"a\").RemoveSibling(\"last\")", "bool:true"},
        {"return root.FirstChild(\"a\").RemoveSibling(\"last\")", "bool:false"},
        {"return XmlElement(\"alone\").RemoveSibling(\"x\")", "bool:false"},
        // Clearing: children go, held ones live on.
        {"held <- root.FirstChild(\"b\"); return root.Clear()", "null"},
        {"return root.FirstChild()", "null"},
        {"return held.Name + (held.Parent() == null)", "string:btrue"},
        {"doc.Clear(); return root.Parent()", "null"},
        {"return doc.LinkChild(held)", "bool:true"},
        // Documents.
        {"return typeof doc + doc.Name", "string:XmlDocumenttree.xml"},
        {"doc.Name = \"renamed.xml\"; return doc.Name", "string:renamed.xml"},
        {"return doc.Text", "ERR:'Text' is not a member of XmlDocument"},
        {"doc.Text = \"x\"", "ERR:'Text' is not a member of XmlDocument"},
        {"return XmlDocument(\"a\", \"b\").Name", "string:"},
        {"return XmlDocument().Name", "string:"},
        {"return doc.FirstChild(\"a\", \"b\")", "ERR:XmlDocument::FirstChild() failed"},
        {"return doc.LoadFile(\"a\", \"b\")", "ERR:XmlDocument::LoadFile() failed"},
        {"return doc.SaveFile(\"a\", \"b\")", "ERR:XmlDocument::SaveFile() failed"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Pins the depth limit from both ends: adding below the deepest element and putting a new parent
// above the top one are both refused.
TEST_F(XmlClassesTest, LinksStopAtAThousandLevels) {
    // `top` is level 1 and the loop adds 999 more, so `deepest` sits at level 1000 and a child of
    // it would be level 1001. Linking `top` under `above` would also make 1001, so the check has
    // to count the levels inside the linked subtree too. A sibling adds no level, and neither does
    // the document. The last row reads back the file saved by the row before, so a tree at the
    // limit survives a round trip.
    const Case cases[] = {
        {"top <- XmlElement(\"top\"); local at = top; for (local i = 1; i < 1000; ++i) { local n = "
         "XmlElement(\"a\"); at.LinkChild(n); at = n; } deepest <- at; return deepest.Parent().Name",
         "string:a"},
        {"return deepest.LinkChild(XmlElement(\"one too many\"))", "ERR:XmlElement::LinkChild() failed"},
        {"local above = XmlElement(\"above\"); return above.LinkChild(top)", "ERR:XmlElement::LinkChild() failed"},
        {"return deepest.LinkSibling(XmlElement(\"beside\"))", "bool:true"},
        {"local d = XmlDocument(\"deep.xml\"); d.LinkChild(top); return d.SaveFile()", "bool:true"},
        {"local d = XmlDocument(\"deep.xml\"); return d.LoadFile()", "bool:true"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Checks loading and saving through files, and what a document holds after each way a load can
// fail.
TEST_F(XmlClassesTest, FilesLoadAndSave) {
    // The input has CR LF line ends, two-space indents and comments, while the text expected after
    // saving has LF and four spaces; the saved form is thus the writer's own and no copy of the
    // input.
    WriteFile("in.xml",
              "<?xml version=\"1.0\" ?>\r\n<!-- settings -->\r\n<root>\r\n  <only>text</only>\r\n  <a n=\"1\"/>\r\n"
              "  <!-- between -->\r\n  <b/>\r\n</root>\r\n");
    WriteFile("broken.xml", "<root><a></root>");
    // This text is well-formed, unlike broken.xml, so the false that LoadFile returns for it comes
    // from its depth, far beyond the thousand levels a script may link.
    WriteFile("deep.xml", Nested(100000));
    // The document's name is state that LoadFile(name) sets even when it fails, and SaveFile(name)
    // leaves alone. After the missing file, a plain SaveFile() therefore writes the tree from
    // in.xml to missing.xml. The failed parses come after both saves because they empty the
    // document.
    const Case cases[] = {
        {"doc <- XmlDocument(); return doc.LoadFile(\"in.xml\")", "bool:true"},
        {"return doc.Name", "string:in.xml"},
        {"return doc.FirstChild().Name", "string:root"},
        {"return typeof doc.FirstChild().Parent()", "string:XmlDocument"},
        {"return doc.FirstChild().FirstChild(\"only\").FirstChild()", "null"},  // text only
        {"return doc.FirstChild().FirstChild(\"only\").Text", "string:text"},
        {"return doc.FirstChild().FirstChild(\"a\").NextSibling().Name", "string:b"},  // the comment skipped
        {"return doc.LinkChild(XmlElement(\"x\"))", "ERR:XmlDocument::LinkChild() failed"},
        {"doc.FirstChild().FirstChild(\"b\").SetAttribute(\"added\", 2); return doc.SaveFile(\"out.xml\")",
         "bool:true"},
        {"return doc.Name", "string:in.xml"},  // saving elsewhere keeps the name
        // A missing file: false, the name taken, the children kept; SaveFile then writes there.
        {"return doc.LoadFile(\"missing.xml\")", "bool:false"},
        {"return doc.Name + \" \" + doc.FirstChild().Name", "string:missing.xml root"},
        {"return doc.SaveFile()", "bool:true"},
        // Files that do not parse: false, the document emptied.
        {"return doc.LoadFile(\"broken.xml\")", "bool:false"},
        {"return doc.FirstChild()", "null"},
        {"return doc.LoadFile(\"deep.xml\")", "bool:false"},
        {"return doc.FirstChild()", "null"},
        {"return doc.SaveFile(\"no-such-folder/x.xml\")", "bool:false"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // Comments appear here although NextSibling passes over them, so they stay in the tree and are
    // written back. An element with a single text stays on one line, and the integer 2 set by the
    // script becomes added="2".
    const std::string saved =
        "<?xml version=\"1.0\" ?>\n<!-- settings -->\n<root>\n    <only>text</only>\n    <a n=\"1\" />\n"
        "    <!-- between -->\n    <b added=\"2\" />\n</root>\n";
    // Both files were written from the same tree, one by explicit name and one by the name the
    // failed load left, so they must be equal byte for byte.
    EXPECT_EQ(ReadFile("out.xml"), saved);
    EXPECT_EQ(ReadFile("missing.xml"), saved);
}

// An element a script still holds must stay usable after its document has gone, with its own
// subtree but without parent or siblings.
TEST_F(XmlClassesTest, HeldElementsOutliveTheirDocument) {
    WriteFile("list.xml", "<list><item id=\"1\"><sub/></item><item id=\"2\"/></list>");
    // `d` is local to the first row, so nothing in the script names the document once that row
    // returns, while the global `kept` still holds the first item. Collecting garbage before
    // asking for the parent also removes objects kept alive only by reference cycles. Linking
    // `kept` under "new" then shows that it is free to take another parent.
    const Case cases[] = {
        {"local d = XmlDocument(\"list.xml\"); d.LoadFile(); kept <- d.FirstChild().FirstChild(\"item\"); "
         "return kept.GetAttribute(\"id\")",
         "string:1"},
        // The document and its root are gone; the item lives on without them.
        {"collectgarbage(); return kept.Parent()", "null"},
        {"return kept.NextSibling()", "null"},
        {"return kept.FirstChild().Name", "string:sub"},
        {"local e = XmlElement(\"new\"); e.LinkChild(kept); return kept.Parent().Name", "string:new"},
        // Texts of one element are all written.
        {"local d = XmlDocument(\"texts.xml\"); local r = XmlElement(\"r\"); d.LinkChild(r); r.Text = \"a\"; "
         "r.Text = \"b\"; return d.SaveFile()",
         "bool:true"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // Two texts go on lines of their own, where a single one stays inline. There is no XML
    // declaration because this document was built by script and none was loaded into it.
    EXPECT_EQ(ReadFile("texts.xml"), "<r>\n    a\n    b\n</r>\n");
}

// Repeats the load, edit and save cycle so often that a leaked node or a piece of text added per
// pass would show.
TEST_F(XmlClassesTest, RepeatedLoadsEditsAndSavesOfOneDocument) {
    // Run under LeakSanitizer: every node released by a load, a clear or an instance is freed.
    WriteFile("loop.xml", "<?xml version=\"1.0\" ?><!-- c --><root><item n=\"0\"/></root>");
    // Each pass detaches the item while `it` holds it, links it back, and clears it before adding
    // "t". Clear drops the children but keeps the attribute, as the final n="9999" shows; without
    // it, the text loaded from the previous pass would stay and a second "t" would join it. A
    // failed load returns i and a failed save -i, so the mismatch tells the pass.
    const Case cases[] = {
        {"local d = XmlDocument(\"loop.xml\"); for (local i = 0; i < 10000; ++i) { if (!d.LoadFile()) return i; "
         "local r = d.FirstChild(); local it = r.FirstChild(\"item\"); it.SetAttribute(\"n\", i); "
         "r.RemoveChild(\"item\"); r.LinkChild(it); it.Clear(); it.Text = \"t\"; local x = XmlElement(\"x\"); "
         "r.LinkChild(x); "
         "r.RemoveChild(\"x\"); if (!d.SaveFile()) return -i; } return d.FirstChild().FirstChild().GetAttribute(\"n\")",
         "string:9999"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // After 10000 round trips the declaration and comment are still there once, with one item, one
    // text and no trace of "x".
    EXPECT_EQ(ReadFile("loop.xml"),
              "<?xml version=\"1.0\" ?>\n<!-- c -->\n<root>\n    <item n=\"9999\">t</item>\n</root>\n");
}
