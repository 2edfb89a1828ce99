// Feeds arbitrary files to the XML document loader, then walks, changes, prints and reparses
// the tree the way scripts can.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/xml_read.h"
#include "script/xml_tree.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qf_fuzz_xml_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_dir = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = g_dir + "/in.xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CXmlNode* document = new CXmlNode(XmlNodeType::Document, path);
    if (LoadXmlDocumentFile(document, path)) {
        if (XmlSubtreeHeight(document) > MAX_XML_DEPTH) std::abort();
        // Move the first element of the root into a tree of its own and back as the last child.
        CXmlNode* root = document->FirstChildElement();
        CXmlNode* first = root ? root->FirstChildElement() : nullptr;
        if (first) {
            first->AddRef();
            root->RemoveChild(first);
            if (first->Parent()) std::abort();
            CXmlNode* holder = new CXmlNode(XmlNodeType::Element, "holder");
            if (!LinkXmlElement(holder, first)) std::abort();
            if (LinkXmlElement(root, first)) std::abort();  // a second parent
            holder->RemoveChild(first);
            if (!LinkXmlElement(root, first)) std::abort();
            first->Release();
            holder->Release();
        }
        const std::string printed = PrintXmlDocument(document);
        CXmlNode* again = new CXmlNode(XmlNodeType::Document);
        ParseXmlIntoDocument(again, printed);
        again->Release();
    }
    document->Release();
    return 0;
}
