#pragma once
// One way in for every XML document the server reads (ban list, script manifests, the content
// file, script XML documents). TinyXML recurses once per nesting level while it parses, prints
// and frees a document, so a hostile file of a few hundred kilobytes could exhaust the stack;
// documents nested deeper than MAX_XML_DEPTH are refused before TinyXML sees them.

#include <tinyxml.h>

#include <cstddef>
#include <string>

constexpr int MAX_XML_DEPTH = 1000;

// True when no element in the text is nested deeper than maxDepth. A linear scan of the tags:
// comments, CDATA sections, declarations and quoted attribute values are skipped; a text that
// ends inside a construct is left to the parser to report.
bool XmlDepthWithin(const char* text, std::size_t length, int maxDepth = MAX_XML_DEPTH);

// Parses text into document. False when the text is nested too deep or does not parse; error
// then says why ("nested deeper than 1000 levels", or TinyXML's description with its line) and
// the document is left empty.
bool ParseXmlText(const std::string& text, TiXmlDocument& document, std::string& error,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
